#include "model/uRuleImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "model/uConditions.h"
#include "model/uCriterions.h"
#include "model/uWindowRules.h"
#include "support/AnsiCodePage.h"
#include "support/RuleImageLayout.h"
#include "support/crc_32.h"

using namespace ruleimage;

// ---- TRuleImageStream ----

TRuleImageStream::TRuleImageStream(uint8_t* begin, size_t size) : FBegin(begin), FPosition(begin), FEnd(begin + size) {}

uint8_t* TRuleImageStream::Reserve(size_t bytes) {
  uint8_t* start = Take(bytes);
  std::memset(start, 0, bytes);
  return start;
}

uint8_t* TRuleImageStream::Take(size_t bytes) {
  if (bytes > static_cast<size_t>(FEnd - FPosition))
    throw ERuleImageOverrun("rule image: a writer passed the size its query gave (" + std::to_string(Written()) +
                            " + " + std::to_string(bytes) + " > " + std::to_string(Capacity()) + ")");
  uint8_t* start = FPosition;
  FPosition += bytes;
  return start;
}

void TRuleImageStream::WriteBytes(const uint8_t* bytes, size_t count) {
  uint8_t* at = Take(count);
  if (count) std::memcpy(at, bytes, count);
}

int32_t TRuleImageStream::WriteString(const uint8_t* block, std::string_view text) {
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 5))
    throw ERuleImageOverrun("rule image: a text is too long");
  // Every byte is written here: the text is not zeroed first.
  uint8_t* at = Take(text.size() + 5);
  WriteInt32(at, static_cast<int32_t>(text.size()));
  if (!text.empty()) std::memcpy(at + 4, text.data(), text.size());
  at[4 + text.size()] = 0;
  return static_cast<int32_t>(at - block);
}

void TRuleImageStream::SetBlockSize(uint8_t* block) const {
  ruleimage::SetBlockSize(block, FPosition);
}

void TRuleImageStream::SetNextBlockOffset(uint8_t* block) const {
  ruleimage::SetNextBlockOffset(block, FPosition);
}

void TRuleImageStream::WriteEndBlock() {
  uint8_t* block = Reserve(kEndBlockSize);
  WriteInt32(block + kKindOffset, kEnd);
  WriteInt32(block + kSizeOffset, kEndBlockSize);
  WriteInt32(block + kNextOffset, kEndBlockSize);
}

// ---- Texts ----

TRuleText::TRuleText(std::string text, std::string skin)
    : Text(std::move(text)), Crc(StrCrc32(Text)), Shift(Crc32Shift(Text.size())), Skin(std::move(skin)) {}

void TRuleImageTexts::Add(const TRuleTextPieces& pieces) {
  for (const auto& piece : pieces) Add(*piece);
}

void TRuleImageTexts::Add(const TRuleText& piece) {
  const auto [byObject, newObject] = FByObject.try_emplace(&piece, FSize);
  if (!newObject) return;
  const auto [byText, newText] = FByText.try_emplace(std::string_view(piece.Text), FSize);
  if (!newText) {
    byObject->second = byText->second;
    return;
  }
  FTexts.push_back(piece.Text);
  FSize += GetBlockStringSize(piece.Text);
  if (FSize > std::numeric_limits<int32_t>::max() / 2) throw ERuleImageOverrun("rule image: the texts are too large");
}

int64_t TRuleImageTexts::GetBlockSize() const {
  return FTexts.empty() ? 0 : kTextsHeaderSize + FSize;
}

int32_t TRuleImageTexts::OffsetFrom(const uint8_t* block, const TRuleText& piece) const {
  const auto found = FByObject.find(&piece);
  if (found == FByObject.end() || !FStart)
    throw std::logic_error("rule image: a rule names a text that its list does not hold");
  const int64_t offset = (FStart - block) + kTextsHeaderSize + found->second;
  if (offset <= 0 || offset > std::numeric_limits<int32_t>::max())
    throw ERuleImageOverrun("rule image: a text lies out of its rule's reach");
  return static_cast<int32_t>(offset);
}

void TRuleImageTexts::WriteBlock(TRuleImageStream& stream) const {
  if (FTexts.empty()) return;
  if (stream.Position() != FStart) throw ERuleImageOverrun("rule image: the texts block is not where its rules name it");
  uint8_t* block = stream.Reserve(kTextsHeaderSize);
  WriteInt32(block + kKindOffset, kTexts);
  for (const std::string_view text : FTexts) stream.WriteString(block, text);
  stream.SetBlockSize(block);
  stream.SetNextBlockOffset(block);
}

// ---- TRuleImageComposer ----

void TRuleImageComposer::AddImageSource(const std::shared_ptr<IRuleImageWriter>& source, int index) {
  if (index < 0 || static_cast<size_t>(index) >= FSources.size())
    FSources.push_back(source);
  else
    FSources.insert(FSources.begin() + index, source);
}

void TRuleImageComposer::RemoveImageSource(const IRuleImageWriter* source) {
  for (size_t i = FSources.size(); i-- > 0;) {
    if (FSources[i].lock().get() == source) {
      FSources.erase(FSources.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

int32_t TRuleImageComposer::GetImageSize() const {
  int64_t size = kEndBlockSize;
  for (const auto& weak : FSources)
    if (auto source = weak.lock()) size += source->GetImageSize();
  if (size > std::numeric_limits<int32_t>::max() - kMappingPrefixSize)
    throw ERuleImageOverrun("rule image: the image is too large");
  return static_cast<int32_t>(size);
}

void TRuleImageComposer::WriteImage(TRuleImageStream& stream) const {
  for (const auto& weak : FSources)
    if (auto source = weak.lock()) source->WriteImage(stream);
  stream.WriteEndBlock();
}

std::vector<uint8_t> BuildRuleImageMapping(const TRuleImageComposer& composer) {
  const int32_t imageSize = composer.GetImageSize();
  std::vector<uint8_t> mapping(static_cast<size_t>(imageSize) + kMappingPrefixSize);
  WriteInt32(mapping.data(), static_cast<int32_t>(mapping.size()));
  TRuleImageStream stream(mapping.data() + kMappingPrefixSize, static_cast<size_t>(imageSize));
  composer.WriteImage(stream);
  if (stream.Written() != static_cast<size_t>(imageSize))
    throw ERuleImageOverrun("rule image: the writers wrote " + std::to_string(stream.Written()) +
                            " bytes where the size query gave " + std::to_string(imageSize));
  return mapping;
}

// ---- Children ----

namespace {

// The writer of a child that its list writes; null for one it leaves out. One cast per child:
// the lists are walked several times for every publication.
IRuleImageWriter* WrittenChild(const IBOMObjectPtr& item) {
  if (!item) return nullptr;
  if (auto* writer = dynamic_cast<IRuleImageWriter*>(item.get())) return writer->IsWrittenToImage() ? writer : nullptr;
  auto enabled = Supports<IEnabledItem>(item);
  if (enabled && enabled->IsEnabled())
    throw std::logic_error("rule image: the item " + item->GetPath() + " cannot write itself");
  return nullptr;
}

IBOMCollectionPtr ContentOf(const IBOMObjectPtr& object) {
  return object && !object->ContentEmpty() ? object->GetContent() : nullptr;
}

// Kind and header size of a criterion block, by class.
std::pair<int32_t, int32_t> CriterionBlock(const TCriterion& criterion) {
  if (dynamic_cast<const TWindowCaptionCriterion*>(&criterion)) return {kCaptionCriterion, kCaptionHeaderSize};
  if (dynamic_cast<const TWindowFileNameCriterion*>(&criterion)) return {kFileNameCriterion, kCriterionHeaderSize};
  return {kClassNameCriterion, kCriterionHeaderSize};
}

int32_t CheckedSum(int64_t size) {
  if (size > std::numeric_limits<int32_t>::max() / 2) throw ERuleImageOverrun("rule image: a block is too large");
  return static_cast<int32_t>(size);
}

}  // namespace

int32_t GetEnabledChildrenSize(const IBOMObjectPtr& object) {
  auto content = ContentOf(object);
  if (!content) return 0;
  int64_t size = 0;
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto* writer = WrittenChild(content->GetItemAt(i))) size += writer->GetImageSize();
  return CheckedSum(size);
}

TWrittenChildren GetWrittenChildren(const IBOMObjectPtr& object) {
  TWrittenChildren children;
  auto content = ContentOf(object);
  if (!content) return children;
  children.reserve(static_cast<size_t>(content->GetCount()));
  for (int i = 0; i < content->GetCount(); ++i) {
    auto item = content->GetItemAt(i);
    if (auto* writer = WrittenChild(item)) children.push_back({std::move(item), writer});
  }
  return children;
}

int32_t GetWrittenChildrenSize(const TWrittenChildren& children) {
  int64_t size = 0;
  for (const auto& child : children) size += child.Writer->GetImageSize();
  return CheckedSum(size);
}

int WriteWrittenChildren(const TWrittenChildren& children, TRuleImageStream& stream) {
  for (const auto& child : children) child.Writer->WriteImage(stream);
  return static_cast<int>(children.size());
}

int WriteEnabledChildren(const IBOMObjectPtr& object, TRuleImageStream& stream) {
  auto content = ContentOf(object);
  if (!content) return 0;
  int written = 0;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto* writer = WrittenChild(content->GetItemAt(i));
    if (!writer) continue;
    writer->WriteImage(stream);
    ++written;
  }
  return written;
}

void AddEnabledChildrenTexts(const IBOMObjectPtr& object, TRuleImageTexts& texts) {
  auto content = ContentOf(object);
  if (!content) return;
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto* rule = dynamic_cast<TWindowRule*>(WrittenChild(content->GetItemAt(i)))) AddRuleTexts(*rule, texts);
}

void AddRuleTexts(TWindowRule& rule, TRuleImageTexts& texts) {
  texts.Add(rule.GetParameterPieces());
  if (const auto& icons = rule.GetSpecialIconsPiece()) texts.Add(*icons);
}

// ---- Skin text ----

namespace {
TSkinTextSource& SkinTextSource() {
  static TSkinTextSource source;
  return source;
}
}  // namespace

void SetRuleImageSkinTextSource(TSkinTextSource source) {
  SkinTextSource() = std::move(source);
}

std::string GetRuleImageSkinText() {
  const auto& source = SkinTextSource();
  return source ? source() : std::string();
}

namespace {
TSkinPreparer& SkinPreparer() {
  static TSkinPreparer preparer;
  return preparer;
}
}  // namespace

void SetRuleImageSkinPreparer(TSkinPreparer preparer) {
  SkinPreparer() = std::move(preparer);
}

void PrepareRuleImageSkins(const std::vector<std::string>& names) {
  if (const auto& preparer = SkinPreparer(); preparer && !names.empty()) preparer(names);
}

// ---- Criteria ----

bool TCriterion::IsWrittenToImage() {
  if (!IsEnabled() || GetText().empty()) return false;
  if (auto* caption = dynamic_cast<TWindowCaptionCriterion*>(this); caption && caption->GetMode() == -2) {
    const auto& compiles = ModelServices().RegexCompiles;
    try {
      return compiles && compiles(GetText());
    } catch (...) {
      return false;
    }
  }
  return true;
}

namespace {
// A pattern that the code page cannot hold goes to the image whole, as UTF-8, under the UTF-8
// kind of its criterion: written as ANSI it would hold "?" or references and match other windows.
std::pair<int32_t, std::string> ImagePattern(int32_t kind, std::string text) {
  if (!HasCharReference(text)) return {kind, std::move(text)};
  const int32_t utf8 = kind == kCaptionCriterion    ? kCaptionCriterionUtf8
                       : kind == kFileNameCriterion ? kFileNameCriterionUtf8
                                                    : kClassNameCriterionUtf8;
  return {utf8, WideToUtf8(AnsiTextToWide(text))};
}
}  // namespace

int32_t TCriterion::GetImageSize() {
  const auto [kind, header] = CriterionBlock(*this);
  return header + GetBlockStringSize(ImagePattern(kind, GetText()).second);
}

void TCriterion::WriteImage(TRuleImageStream& stream) {
  const auto [ansiKind, header] = CriterionBlock(*this);
  const auto [kind, pattern] = ImagePattern(ansiKind, GetText());
  uint8_t* block = stream.Reserve(static_cast<size_t>(header));
  WriteInt32(block + kKindOffset, kind);
  WriteInt32(block + kCriterionTextOffset, stream.WriteString(block, pattern));
  stream.SetBlockSize(block);
  stream.SetNextBlockOffset(block);
  if (ansiKind == kCaptionCriterion) WriteInt32(block + kCaptionModeOffset, GetParamInt("exact_search", -1));
}

// ---- Exclusion conditions ----

int32_t TCondition::GetImageSize() {
  return CheckedSum(int64_t(kRuleHeaderSize) + GetBlockStringSize(GetName()) +
                    GetEnabledChildrenSize(FindObject("criterions")));
}

void TCondition::WriteImage(TRuleImageStream& stream) {
  uint8_t* block = stream.Reserve(kRuleHeaderSize);
  WriteInt32(block + kKindOffset, kExclusion);
  WriteInt32(block + kRuleNameOffset, stream.WriteString(block, GetName()));
  stream.SetBlockSize(block);
  WriteInt32(block + kRuleCriterionCountOffset, WriteEnabledChildren(FindObject("criterions"), stream));
  stream.SetNextBlockOffset(block);
}

// ---- Rules ----

namespace {

// The piece list of a rule: each piece named where its rule list's texts block holds it.
void WritePieceList(uint8_t* block, TRuleImageStream& stream, const TRuleTextPieces& pieces) {
  const TRuleImageTexts* texts = stream.Texts();
  if (!texts) throw std::logic_error("rule image: a rule is written outside its rule list");
  const auto count = static_cast<int32_t>(pieces.size());
  uint8_t* list = stream.Reserve(static_cast<size_t>(GetPieceListSize(count)));
  WriteInt32(block + kRuleParamsOffset, static_cast<int32_t>(list - block));
  WriteInt32(list, count);
  uint8_t* at = list + 4;
  for (const auto& piece : pieces) {
    WriteInt32(at, texts->OffsetFrom(block, *piece));
    at += 4;
  }
}

}  // namespace

// The rule's strings are built before its size is known: building them may make the icons listed
// beside it. Its parameter texts and its icons' text are its list's (in the texts block); the rule
// holds their names.
int32_t TWindowRule::GetImageSize() {
  const auto pieces = static_cast<int32_t>(GetParameterPieces().size());
  TWrittenChildren scratch;
  return CheckedSum(int64_t(kRuleHeaderSize) + GetBlockStringSize(GetName()) + GetPieceListSize(pieces) +
                    GetWrittenChildrenSize(WrittenCriteria(scratch)));
}

void TWindowRule::WriteImage(TRuleImageStream& stream) {
  const TRuleTextPieces& pieces = GetParameterPieces();
  uint8_t* block = stream.Reserve(kRuleHeaderSize);
  WriteInt32(block + kKindOffset, kRule);
  WriteInt32(block + kRuleNameOffset, stream.WriteString(block, GetName()));
  WritePieceList(block, stream, pieces);
  WriteInt32(block + kRuleCrcOffset, static_cast<int32_t>(FParamCrc));
  // Every rule of a template names the same icons (their pictures run to kilobytes): the text
  // is the list's, written once among its texts.
  if (const auto& icons = GetSpecialIconsPiece())
    WriteInt32(block + kRuleSpecialIconsOffset, stream.Texts()->OffsetFrom(block, *icons));
  stream.SetBlockSize(block);
  TWrittenChildren scratch;
  WriteInt32(block + kRuleCriterionCountOffset, WriteWrittenChildren(WrittenCriteria(scratch), stream));
  stream.SetNextBlockOffset(block);
  for (const auto& keeper : FSpecialIconKeepers) stream.KeepAlive(keeper);
}

int32_t TDefaultWindowRule::GetImageSize() {
  const auto pieces = static_cast<int32_t>(GetParameterPieces().size());
  return CheckedSum(int64_t(kRuleHeaderSize) + GetBlockStringSize(GetName()) + GetPieceListSize(pieces));
}

void TDefaultWindowRule::WriteImage(TRuleImageStream& stream) {
  const TRuleTextPieces& pieces = GetParameterPieces();
  uint8_t* block = stream.Reserve(kRuleHeaderSize);
  WriteInt32(block + kKindOffset, kDefaultRule);
  WriteInt32(block + kRuleNameOffset, stream.WriteString(block, GetName()));
  WritePieceList(block, stream, pieces);
  WriteInt32(block + kRuleCrcOffset, static_cast<int32_t>(FParamCrc));
  stream.SetBlockSize(block);
  stream.SetNextBlockOffset(block);
}
