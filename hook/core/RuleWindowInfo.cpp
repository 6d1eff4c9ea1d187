#include "hook/core/RuleWindowInfo.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "support/RuleImageLayout.h"
#include "support/crc_32.h"

namespace hook {

namespace {

using namespace ruleimage;

int32_t Field(const TRuleImage& image, size_t block, int32_t offset) {
  const size_t at = block + static_cast<size_t>(offset);
  if (at < block || at > image.Size || image.Size - at < 4) throw ERuleImageDamaged{};
  return ReadInt32(image.Data + at);
}

int32_t Kind(const TRuleImage& image, size_t block) { return Field(image, block, kKindOffset); }

// A relative offset taken from a field, checked to lead forward to a block header inside the
// image. Forward only: a chain can then never loop.
size_t Advance(const TRuleImage& image, size_t block, int32_t fieldOffset) {
  const int32_t delta = Field(image, block, fieldOffset);
  if (delta < kCommonHeaderSize) throw ERuleImageDamaged{};
  const size_t target = block + static_cast<size_t>(delta);
  if (target < block || target > image.Size || image.Size - target < kCommonHeaderSize)
    throw ERuleImageDamaged{};
  return target;
}

size_t FirstChild(const TRuleImage& image, size_t block) { return Advance(image, block, kSizeOffset); }
size_t NextBlock(const TRuleImage& image, size_t block) { return Advance(image, block, kNextOffset); }

// Start of the item at offset from the block (past its int32 length or count); none for offset 0.
// Forward only, as every offset of the image.
std::optional<size_t> ItemAt(const TRuleImage& image, size_t block, int32_t offset) {
  if (offset == 0) return std::nullopt;
  if (offset < 0) throw ERuleImageDamaged{};
  const size_t at = block + static_cast<size_t>(offset);
  if (at < block || at > image.Size || image.Size - at < 4) throw ERuleImageDamaged{};
  return at + 4;
}

// Start of the string a field points to (past its length); none for offset 0.
std::optional<size_t> BlockItem(const TRuleImage& image, size_t block, int32_t fieldOffset) {
  return ItemAt(image, block, Field(image, block, fieldOffset));
}

// A zero-terminated text, in place: the terminator must lie inside the image. The writer puts it
// right after the length it stores before the text, so that is looked at first; only a text whose
// length does not lead to its terminator is searched byte by byte.
std::string_view ZViewAt(const TRuleImage& image, size_t start) {
  const auto* text = reinterpret_cast<const char*>(image.Data + start);
  const int32_t length = ReadInt32(image.Data + start - 4);
  if (length >= 0 && static_cast<size_t>(length) < image.Size - start && text[length] == 0)
    return std::string_view(text, static_cast<size_t>(length));
  const void* zero = std::memchr(image.Data + start, 0, image.Size - start);
  if (!zero) throw ERuleImageDamaged{};
  return std::string_view(reinterpret_cast<const char*>(image.Data + start),
                          static_cast<size_t>(static_cast<const uint8_t*>(zero) - (image.Data + start)));
}

std::optional<std::string_view> ZView(const TRuleImage& image, size_t block, int32_t fieldOffset) {
  const auto start = BlockItem(image, block, fieldOffset);
  if (!start) return std::nullopt;
  return ZViewAt(image, *start);
}

// A rule's parameter string in its pieces, read in place: calls take with each piece's text in
// order. Every count and offset is checked; a damaged one throws.
template <typename Take>
void ForParamPieces(const TRuleImage& image, size_t rule, const Take& take) {
  const auto list = BlockItem(image, rule, kRuleParamsOffset);
  if (!list) return;
  const int32_t count = ReadInt32(image.Data + *list - 4);
  if (count < 0 || static_cast<size_t>(count) > (image.Size - *list) / 4) throw ERuleImageDamaged{};
  for (int32_t i = 0; i < count; ++i) {
    const auto piece = ItemAt(image, rule, ReadInt32(image.Data + *list + 4 * static_cast<size_t>(i)));
    if (piece) take(ZViewAt(image, *piece));
  }
}

// A rule's string is made of texts of the image, each named about once: one longer than the image
// names its pieces over and over, and a reader would build it for every window.
size_t MaxParamsLength(const TRuleImage& image) {
  return image.Size;
}

// The pieces of a matched rule's parameter string, checked, with their whole length.
struct TParams {
  const TRuleImage* Image = nullptr;
  size_t Rule = 0;
  size_t Length = 0;

  TParams() = default;
  TParams(const TRuleImage& image, size_t rule) : Image(&image), Rule(rule) {
    const size_t most = MaxParamsLength(image);
    ForParamPieces(image, rule, [&](std::string_view piece) {
      if (piece.size() > most - Length) throw ERuleImageDamaged{};
      Length += piece.size();
    });
  }
  bool empty() const { return Length == 0; }
  void AppendTo(std::string& text) const {
    if (Length) ForParamPieces(*Image, Rule, [&](std::string_view piece) { text.append(piece); });
  }
  bool StartsWith(std::string_view prefix) const {
    if (Length < prefix.size()) return false;
    bool same = true;
    ForParamPieces(*Image, Rule, [&](std::string_view piece) {
      const size_t n = std::min(piece.size(), prefix.size());
      if (!same || n == 0) return;
      same = piece.substr(0, n) == prefix.substr(0, n);
      prefix.remove_prefix(n);
    });
    return same;
  }
};

// The same text copied (what outlives the image: names, parameter strings).
std::optional<std::string> ZText(const TRuleImage& image, size_t block, int32_t fieldOffset) {
  const auto view = ZView(image, block, fieldOffset);
  if (!view) return std::nullopt;
  return std::string(*view);
}

// A text read by its length.
std::string LengthText(const TRuleImage& image, size_t block, int32_t fieldOffset) {
  const auto start = BlockItem(image, block, fieldOffset);
  if (!start) return {};
  const int32_t length = ReadInt32(image.Data + *start - 4);
  if (length < 0 || static_cast<size_t>(length) > image.Size - *start) throw ERuleImageDamaged{};
  return std::string(reinterpret_cast<const char*>(image.Data + *start), static_cast<size_t>(length));
}

bool Fits(const TRuleImage& image, size_t block) {
  return block <= image.Size && image.Size - block >= kCommonHeaderSize;
}

std::optional<size_t> FindBlockOfKind(const TRuleImage& image, size_t block, int32_t kind) {
  while (Fits(image, block)) {
    const int32_t k = Kind(image, block);
    if (k == kEnd) break;
    if (k == kind) return block;
    block = NextBlock(image, block);
  }
  return std::nullopt;
}

// "\Enabled=" followed by the hexadecimal form of "1".
const std::string& EnabledPrefix() {
  static const std::string prefix = "\\Enabled=" + StrToHex("1");
  return prefix;
}

}  // namespace

TRuleImage TRuleImage::FromMapping(const void* mapping, size_t mappingSize) noexcept {
  if (!mapping || mappingSize < static_cast<size_t>(kMappingPrefixSize)) return {};
  const int32_t total = ReadInt32(mapping);
  if (total < kMappingPrefixSize || static_cast<size_t>(total) > mappingSize) return {};
  return {static_cast<const uint8_t*>(mapping) + kMappingPrefixSize,
          static_cast<size_t>(total - kMappingPrefixSize)};
}

bool MatchCondition(const TRuleImage& image, size_t condition, const IRuleWindowMatcher& window) {
  const int32_t kind = Kind(image, condition);
  const int32_t ansiKind = AnsiCriterionKind(kind);
  if (ansiKind == kEnd) return false;
  // Compared in place: a copy per criterion was most of the cost of a walk over many rules.
  const std::string_view pattern = ZView(image, condition, kCriterionTextOffset).value_or(std::string_view());
  if (IsUtf8CriterionKind(kind)) {
    // Outside input: a pattern that is no UTF-8 matches nothing.
    if (pattern.empty() || !IsWellFormedUtf8(pattern)) return false;
    return window.MatchUtf8(ansiKind, pattern,
                            ansiKind == kCaptionCriterion ? Field(image, condition, kCaptionModeOffset) : 0);
  }
  switch (kind) {
    case kCaptionCriterion:
      return window.MatchCaption(pattern, Field(image, condition, kCaptionModeOffset));
    case kFileNameCriterion:
      return window.MatchFileName(pattern);
    default:
      return window.MatchClassName(pattern);
  }
}

namespace {

// Whether all criteria of a listed block match (a block without criteria: only the default rule).
bool BlockMatches(const TRuleImage& image, size_t rule, const IRuleWindowMatcher& window) {
  const int32_t kind = Kind(image, rule);
  const int32_t count = Field(image, rule, kRuleCriterionCountOffset);
  if (count <= 0) return kind == kDefaultRule;
  size_t condition = FirstChild(image, rule);
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) condition = NextBlock(image, condition);
    if (!MatchCondition(image, condition, window)) return false;
  }
  return true;
}

// The rule info of a matched block; its parameter string in place.
TParams TakeRule(const TRuleImage& image, size_t rule, TRuleInfo& info) {
  const int32_t kind = Kind(image, rule);
  const TParams params(image, rule);
  info.Name = ZText(image, rule, kRuleNameOffset).value_or(std::string());
  info.Enabled = true;
  switch (kind) {
    case kRule:
      info.RuleType = rtSpecific;
      break;
    case kDefaultRule:
      info.RuleType = rtDefault;
      info.Enabled = params.StartsWith(EnabledPrefix());
      break;
    case kExclusion:
      info.RuleType = rtExclusion;
      break;
    default:
      break;
  }
  info.ParamsCRC ^= static_cast<uint32_t>(Field(image, rule, kRuleCrcOffset));
  info.SpecialIconStr = ZText(image, rule, kRuleSpecialIconsOffset);
  return params;
}

// A matched rule's parameter string with what its list adds to it (nothing for an empty one),
// and the list's text mixed into the check value; without text the string is not built.
std::string FinishSection(const TRuleImage& image, size_t section, const TParams& params, TRuleInfo& info,
                          bool buildText) {
  if (params.empty()) return {};
  const std::string_view common = ZView(image, section, kListCommonOffset).value_or(std::string_view());
  info.ParamsCRC = BufCrc32(common.data(), common.size(), info.ParamsCRC);
  if (!buildText) return {};
  std::string text;
  text.reserve(params.Length + common.size() +
               (info.SpecialIconStr ? info.SpecialIconStr->size() + 15 : 0));
  params.AppendTo(text);
  text.append(common);
  if (info.SpecialIconStr) text.append("\\special_icons=").append(*info.SpecialIconStr);
  return text;
}

}  // namespace

std::string MatchRule(const TRuleImage& image, size_t rule, const IRuleWindowMatcher& window,
                      TRuleInfo& info) {
  if (!BlockMatches(image, rule, window)) return {};
  std::string text;
  const TParams params = TakeRule(image, rule, info);
  text.reserve(params.Length);
  params.AppendTo(text);
  return text;
}

std::string MatchRuleSection(const TRuleImage& image, size_t section, const IRuleWindowMatcher& window,
                             TRuleInfo& info) {
  const int32_t count = Field(image, section, kListCountOffset);
  if (count > 0) {
    size_t rule = FirstChild(image, section);
    // The first matching rule of the list decides for it (the info of an earlier list's
    // exclusion is no reason to stop here).
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) rule = NextBlock(image, rule);
      if (BlockMatches(image, rule, window))
        return FinishSection(image, section, TakeRule(image, rule, info), info, true);
    }
  }
  return {};
}

std::string GetRuleParams(const TRuleImage& image, const IRuleWindowMatcher& window, TRuleInfo& info) {
  info = TRuleInfo();
  std::string params;
  try {
    size_t block = 0;
    // The first rule list that yields a parameter string ends the walk. A list whose matching
    // block has none (an exclusion) leaves its info and lets the later lists decide; the info
    // stays when none of them does. Other kinds are skipped, the reserved built-in kind included.
    while (params.empty() && Fits(image, block)) {
      const int32_t kind = Kind(image, block);
      if (kind == kEnd) break;
      if (kind == kRuleList) params = MatchRuleSection(image, block, window, info);
      block = NextBlock(image, block);
    }
  } catch (const ERuleImageDamaged&) {
    info = TRuleInfo();
    return {};
  }
  return params;
}

std::string GetRuleImageSkin(const TRuleImage& image) {
  try {
    const auto section = FindBlockOfKind(image, 0, kRuleList);
    return section ? LengthText(image, *section, kListSkinOffset) : std::string();
  } catch (const ERuleImageDamaged&) {
    return {};
  }
}

// ---- the index

namespace {

constexpr size_t kPiece = 3;
constexpr uint32_t kFilePiece = 1u << 24;

uint32_t PieceKey(const char* at, uint32_t tag) {
  return tag | uint32_t(uint8_t(at[0])) << 16 | uint32_t(uint8_t(at[1])) << 8 | uint32_t(uint8_t(at[2]));
}

char FoldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The pieces of a pattern that every text it matches holds: a class pattern occurs in the class
// name as it is (MFC names compare otherwise: none); a file pattern of plain printable ASCII, no
// wildcard and no list separator occurs in the upper-cased file name or equals it but for case.
void PatternPieces(int32_t kind, std::string_view pattern, std::vector<uint32_t>& pieces) {
  if (pattern.size() < kPiece) return;
  if (kind == kClassNameCriterion) {
    if (pattern.starts_with("Afx:")) return;
    for (size_t i = 0; i + kPiece <= pattern.size(); ++i) pieces.push_back(PieceKey(pattern.data() + i, 0));
    return;
  }
  if (kind != kFileNameCriterion) return;
  std::string folded(pattern);
  for (char& c : folded) {
    if (c <= ' ' || c > '~' || c == '*' || c == '?' || c == ';') return;
    c = FoldAscii(c);
  }
  for (size_t i = 0; i + kPiece <= folded.size(); ++i) pieces.push_back(PieceKey(folded.data() + i, kFilePiece));
}

}  // namespace

TRuleImageIndex::TRuleImageIndex(const TRuleImage& image) noexcept : FImage(image) {
  try {
    Build();
    FDamaged = false;
  } catch (...) {
    // A field outside the image, or no memory: no rule for anyone.
    FLists.clear();
    FBlocks.clear();
    FAlways.clear();
    FByPiece.clear();
    std::fill(std::begin(FPieceFilter), std::end(FPieceFilter), 0);
    FClassPieces = FFilePieces = false;
  }
}

namespace {

// What building an index may read. The center writes every block and text once (the texts of
// parameter pieces that rules share once per list), so a sound image is read in about its own
// size; blocks and texts that many referrers share would make the work and the memory grow with
// the square of the image. Past the budget the image counts as damaged.
class TReadBudget {
 public:
  explicit TReadBudget(const TRuleImage& image) : FLeft(2 * image.Size + 4096) {}
  void Spend(size_t bytes) {
    if (bytes > FLeft) throw ERuleImageDamaged{};
    FLeft -= bytes;
  }
  // A text read whole: its bytes and its terminator.
  std::string_view Text(std::optional<std::string_view> text) {
    Spend(text ? text->size() + 1 : 0);
    return text.value_or(std::string_view());
  }

 private:
  size_t FLeft;
};

// The parameter pieces of a rule, checked as TParams checks them, each shared text read once.
void CheckParams(const TRuleImage& image, size_t rule, TReadBudget& budget,
                 std::unordered_map<size_t, size_t>& pieceLengths) {
  const auto list = BlockItem(image, rule, kRuleParamsOffset);
  if (!list) return;
  const int32_t count = ReadInt32(image.Data + *list - 4);
  if (count < 0 || static_cast<size_t>(count) > (image.Size - *list) / 4) throw ERuleImageDamaged{};
  budget.Spend(4 * static_cast<size_t>(count));
  const size_t most = MaxParamsLength(image);
  size_t length = 0;
  for (int32_t i = 0; i < count; ++i) {
    const auto piece = ItemAt(image, rule, ReadInt32(image.Data + *list + 4 * static_cast<size_t>(i)));
    if (!piece) continue;
    const auto [known, fresh] = pieceLengths.try_emplace(*piece, 0);
    if (fresh) known->second = budget.Text(ZViewAt(image, *piece)).size();
    if (known->second > most - length) throw ERuleImageDamaged{};
    length += known->second;
  }
}

}  // namespace

// Reads every field that a match can read, so that no lookup meets a damaged field later.
void TRuleImageIndex::Build() {
  const TRuleImage& image = FImage;
  TReadBudget budget(image);
  std::unordered_map<size_t, size_t> pieceLengths;  // by the piece's offset
  std::vector<std::vector<uint32_t>> blockPieces;
  std::unordered_map<uint32_t, uint32_t> frequency;
  size_t block = 0;
  while (Fits(image, block)) {
    budget.Spend(kCommonHeaderSize);
    const int32_t kind = Kind(image, block);
    if (kind == kEnd) break;
    if (kind == kRuleList) {
      TList list{block, static_cast<uint32_t>(FBlocks.size()), 0};
      budget.Spend(LengthText(image, block, kListSkinOffset).size());
      (void)budget.Text(ZView(image, block, kListCommonOffset));
      const int32_t count = Field(image, block, kListCountOffset);
      size_t rule = count > 0 ? FirstChild(image, block) : 0;
      for (int32_t i = 0; i < count; ++i) {
        if (i > 0) rule = NextBlock(image, rule);
        budget.Spend(kCommonHeaderSize);
        (void)Kind(image, rule);
        CheckParams(image, rule, budget, pieceLengths);
        (void)budget.Text(ZView(image, rule, kRuleNameOffset));
        (void)Field(image, rule, kRuleCrcOffset);
        // Rules of one template name the same icons' text: each text is read once.
        if (const auto icons = BlockItem(image, rule, kRuleSpecialIconsOffset)) {
          const auto [known, fresh] = pieceLengths.try_emplace(*icons, 0);
          if (fresh) known->second = budget.Text(ZViewAt(image, *icons)).size();
        }
        std::vector<uint32_t> pieces;
        const int32_t criteria = Field(image, rule, kRuleCriterionCountOffset);
        size_t condition = criteria > 0 ? FirstChild(image, rule) : 0;
        for (int32_t c = 0; c < criteria; ++c) {
          if (c > 0) condition = NextBlock(image, condition);
          budget.Spend(kCommonHeaderSize);
          const int32_t criterion = Kind(image, condition);
          const int32_t ansiKind = AnsiCriterionKind(criterion);
          if (ansiKind == kEnd) continue;
          const std::string_view pattern = budget.Text(ZView(image, condition, kCriterionTextOffset));
          if (ansiKind == kCaptionCriterion) (void)Field(image, condition, kCaptionModeOffset);
          // A UTF-8 pattern gives no pieces: the index's pieces are those of the ANSI texts.
          if (!IsUtf8CriterionKind(criterion)) PatternPieces(criterion, pattern, pieces);
        }
        std::sort(pieces.begin(), pieces.end());
        pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
        for (uint32_t key : pieces) ++frequency[key];
        blockPieces.push_back(std::move(pieces));
        FBlocks.push_back(rule);
        ++list.Count;
      }
      FLists.push_back(list);
    }
    block = NextBlock(image, block);
  }
  // Each block under its rarest piece: a window then meets few blocks that do not match it.
  for (uint32_t ordinal = 0; ordinal < FBlocks.size(); ++ordinal) {
    const auto& pieces = blockPieces[ordinal];
    if (pieces.empty()) {
      FAlways.push_back(ordinal);
      continue;
    }
    uint32_t best = pieces.front();
    for (uint32_t key : pieces)
      if (frequency[key] < frequency[best]) best = key;
    FByPiece[best].push_back(ordinal);
    FPieceFilter[(best * 2654435761u) >> 26] |= uint64_t(1) << (best & 63);
    (best & kFilePiece ? FFilePieces : FClassPieces) = true;
  }
}

template <typename Test>
bool TRuleImageIndex::ForCandidates(const IRuleWindowMatcher& window, uint32_t first, uint32_t count,
                                    const Test& test) const {
  const uint32_t end = first + count;
  const std::string* className = window.ClassNameText();
  const std::string* fileName = window.FileNameText();
  bool plainFile = fileName != nullptr;
  if (fileName)
    for (char c : *fileName)
      if (static_cast<unsigned char>(c) >= 0x80) plainFile = false;  // its upper case may differ from ours
  if (!className || !plainFile) {
    for (uint32_t ordinal = first; ordinal < end; ++ordinal)
      if (test(ordinal)) return true;
    return false;
  }
  // Most windows meet a handful of candidates: kept on the stack, more on the heap.
  uint32_t local[64];
  std::vector<uint32_t> more;
  size_t n = 0;
  const auto add = [&](const std::vector<uint32_t>& ordinals) {
    for (auto it = std::lower_bound(ordinals.begin(), ordinals.end(), first); it != ordinals.end() && *it < end;
         ++it) {
      if (n < std::size(local))
        local[n++] = *it;
      else
        more.push_back(*it);
    }
  };
  const auto lookUp = [&](uint32_t key) {
    if (!MayHold(key)) return;
    if (const auto it = FByPiece.find(key); it != FByPiece.end()) add(it->second);
  };
  add(FAlways);
  if (FClassPieces)
    for (size_t i = 0; i + kPiece <= className->size(); ++i) lookUp(PieceKey(className->data() + i, 0));
  if (FFilePieces) {
    char folded[kPiece];
    for (size_t i = 0; i + kPiece <= fileName->size(); ++i) {
      for (size_t k = 0; k < kPiece; ++k) folded[k] = FoldAscii((*fileName)[i + k]);
      lookUp(PieceKey(folded, kFilePiece));
    }
  }
  if (!more.empty()) {
    more.insert(more.end(), local, local + n);
    std::sort(more.begin(), more.end());
    more.erase(std::unique(more.begin(), more.end()), more.end());
    for (uint32_t ordinal : more)
      if (test(ordinal)) return true;
    return false;
  }
  std::sort(local, local + n);
  n = static_cast<size_t>(std::unique(local, local + n) - local);
  for (size_t i = 0; i < n; ++i)
    if (test(local[i])) return true;
  return false;
}

// Each list's first matching block, in the image's order, until `take` ends the walk: as in the
// walk of GetRuleParams, a list whose match has no parameter string (an exclusion) lets the later
// lists decide.
template <typename Take>
void TRuleImageIndex::ForListMatches(const IRuleWindowMatcher& window, const Take& take) const {
  if (FDamaged) return;
  for (const TList& l : FLists) {
    size_t block = 0;
    const bool found = ForCandidates(window, l.First, l.Count, [&](uint32_t ordinal) {
      if (!BlockMatches(FImage, FBlocks[ordinal], window)) return false;
      block = FBlocks[ordinal];
      return true;
    });
    if (found && take(l.Block, block)) return;
  }
}

std::string TRuleImageIndex::GetRuleParams(const IRuleWindowMatcher& window, TRuleInfo& info) const {
  info = TRuleInfo();
  std::string params;
  try {
    ForListMatches(window, [&](size_t list, size_t block) {
      params = FinishSection(FImage, list, TakeRule(FImage, block, info), info, true);
      return !params.empty();
    });
  } catch (const ERuleImageDamaged&) {
    info = TRuleInfo();
    return {};
  }
  return params;
}

void TRuleImageIndex::GetRuleInfo(const IRuleWindowMatcher& window, TRuleInfo& info) const {
  info = TRuleInfo();
  try {
    ForListMatches(window, [&](size_t list, size_t block) {
      const TParams params = TakeRule(FImage, block, info);
      FinishSection(FImage, list, params, info, false);
      return !params.empty();
    });
  } catch (const ERuleImageDamaged&) {
    info = TRuleInfo();
  }
}

}  // namespace hook
