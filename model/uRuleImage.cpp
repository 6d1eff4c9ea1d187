#include "model/uRuleImage.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "model/uConditions.h"
#include "model/uCriterions.h"
#include "model/uWindowRules.h"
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

bool IsWrittenChild(const IBOMObjectPtr& item) {
  if (auto criterion = std::dynamic_pointer_cast<TCriterion>(item)) return criterion->IsWrittenToImage();
  auto enabled = Supports<IEnabledItem>(item);
  return enabled && enabled->IsEnabled();
}

IRuleImageWriter& WriterOf(const IBOMObjectPtr& item) {
  auto* writer = dynamic_cast<IRuleImageWriter*>(item.get());
  if (!writer) throw std::logic_error("rule image: the item " + item->GetPath() + " cannot write itself");
  return *writer;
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
  for (int i = 0; i < content->GetCount(); ++i) {
    auto item = content->GetItemAt(i);
    if (item && IsWrittenChild(item)) size += WriterOf(item).GetImageSize();
  }
  return CheckedSum(size);
}

int WriteEnabledChildren(const IBOMObjectPtr& object, TRuleImageStream& stream) {
  auto content = ContentOf(object);
  if (!content) return 0;
  int written = 0;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto item = content->GetItemAt(i);
    if (!item || !IsWrittenChild(item)) continue;
    WriterOf(item).WriteImage(stream);
    ++written;
  }
  return written;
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

int32_t TCriterion::GetImageSize() {
  return CriterionBlock(*this).second + GetBlockStringSize(GetText());
}

void TCriterion::WriteImage(TRuleImageStream& stream) {
  const auto [kind, header] = CriterionBlock(*this);
  uint8_t* block = stream.Reserve(static_cast<size_t>(header));
  WriteInt32(block + kKindOffset, kind);
  WriteInt32(block + kCriterionTextOffset, stream.WriteString(block, GetText()));
  stream.SetBlockSize(block);
  stream.SetNextBlockOffset(block);
  if (kind == kCaptionCriterion) WriteInt32(block + kCaptionModeOffset, GetParamInt("exact_search", -1));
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

// The writers read the rule's cached string in place (several kilobytes for a rule with many
// buttons), building it first when needed: building it may make the icons listed beside it.
int32_t TWindowRule::GetImageSize() {
  if (!FParamStringCached) GetParameterString();
  const int32_t params = GetBlockStringSize(FParamString);
  return CheckedSum(int64_t(kRuleHeaderSize) + GetBlockStringSize(GetName()) + params +
                    GetBlockStringSize(FSpecialIcons) +
                    GetEnabledChildrenSize(Criterions()));
}

void TWindowRule::WriteImage(TRuleImageStream& stream) {
  if (!FParamStringCached) GetParameterString();
  const std::string& params = FParamString;
  uint8_t* block = stream.Reserve(kRuleHeaderSize);
  WriteInt32(block + kKindOffset, kRule);
  WriteInt32(block + kRuleNameOffset, stream.WriteString(block, GetName()));
  WriteInt32(block + kRuleParamsOffset, stream.WriteString(block, params));
  WriteInt32(block + kRuleCrcOffset, static_cast<int32_t>(params.empty() ? 0 : StrCrc32(params)));
  WriteInt32(block + kRuleSpecialIconsOffset, stream.WriteString(block, FSpecialIcons));
  stream.SetBlockSize(block);
  WriteInt32(block + kRuleCriterionCountOffset, WriteEnabledChildren(Criterions(), stream));
  stream.SetNextBlockOffset(block);
  for (const auto& keeper : FSpecialIconKeepers) stream.KeepAlive(keeper);
}

int32_t TDefaultWindowRule::GetImageSize() {
  if (!FParamStringCached) GetParameterString();
  return CheckedSum(int64_t(kRuleHeaderSize) + GetBlockStringSize(GetName()) + GetBlockStringSize(FParamString));
}

void TDefaultWindowRule::WriteImage(TRuleImageStream& stream) {
  if (!FParamStringCached) GetParameterString();
  const std::string& params = FParamString;
  uint8_t* block = stream.Reserve(kRuleHeaderSize);
  WriteInt32(block + kKindOffset, kDefaultRule);
  WriteInt32(block + kRuleNameOffset, stream.WriteString(block, GetName()));
  WriteInt32(block + kRuleParamsOffset, stream.WriteString(block, params));
  WriteInt32(block + kRuleCrcOffset, static_cast<int32_t>(params.empty() ? 0 : StrCrc32(params)));
  stream.SetBlockSize(block);
  stream.SetNextBlockOffset(block);
}
