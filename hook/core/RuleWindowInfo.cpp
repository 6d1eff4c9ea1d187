#include "hook/core/RuleWindowInfo.h"

#include <cstring>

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

// Start of the string a field points to (past its length); none for offset 0.
std::optional<size_t> BlockItem(const TRuleImage& image, size_t block, int32_t fieldOffset) {
  const int32_t offset = Field(image, block, fieldOffset);
  if (offset == 0) return std::nullopt;
  if (offset < 0) throw ERuleImageDamaged{};
  const size_t at = block + static_cast<size_t>(offset);
  if (at < block || at > image.Size || image.Size - at < 4) throw ERuleImageDamaged{};
  return at + 4;
}

// A zero-terminated text, in place: the terminator must lie inside the image. The writer puts it
// right after the length it stores before the text, so that is looked at first; only a text whose
// length does not lead to its terminator is searched byte by byte.
std::optional<std::string_view> ZView(const TRuleImage& image, size_t block, int32_t fieldOffset) {
  const auto start = BlockItem(image, block, fieldOffset);
  if (!start) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(image.Data + *start);
  const int32_t length = ReadInt32(image.Data + *start - 4);
  if (length >= 0 && static_cast<size_t>(length) < image.Size - *start && text[length] == 0)
    return std::string_view(text, static_cast<size_t>(length));
  const void* zero = std::memchr(image.Data + *start, 0, image.Size - *start);
  if (!zero) throw ERuleImageDamaged{};
  return std::string_view(reinterpret_cast<const char*>(image.Data + *start),
                          static_cast<size_t>(static_cast<const uint8_t*>(zero) - (image.Data + *start)));
}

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
  if (kind != kCaptionCriterion && kind != kFileNameCriterion && kind != kClassNameCriterion)
    return false;
  // Compared in place: a copy per criterion was most of the cost of a walk over many rules.
  const std::string_view pattern = ZView(image, condition, kCriterionTextOffset).value_or(std::string_view());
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

// Whether every criterion of the rule matches; a rule without criteria matches only as the default.
bool RuleMatches(const TRuleImage& image, size_t rule, const IRuleWindowMatcher& window) {
  const int32_t count = Field(image, rule, kRuleCriterionCountOffset);
  if (count <= 0) return Kind(image, rule) == kDefaultRule;
  size_t condition = FirstChild(image, rule);
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) condition = NextBlock(image, condition);
    if (!MatchCondition(image, condition, window)) return false;
  }
  return true;
}

// The parameter string of a matching rule; its name, kind and check value go to the info.
std::string TakeRule(const TRuleImage& image, size_t rule, TRuleInfo& info) {
  const int32_t kind = Kind(image, rule);
  std::string params = ZText(image, rule, kRuleParamsOffset).value_or(std::string());
  info.Name = ZText(image, rule, kRuleNameOffset).value_or(std::string());
  info.Enabled = true;
  switch (kind) {
    case kRule:
      info.RuleType = rtSpecific;
      break;
    case kDefaultRule:
      info.RuleType = rtDefault;
      info.Enabled = params.compare(0, EnabledPrefix().size(), EnabledPrefix()) == 0;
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

}  // namespace

std::string MatchRule(const TRuleImage& image, size_t rule, const IRuleWindowMatcher& window,
                      TRuleInfo& info) {
  return RuleMatches(image, rule, window) ? TakeRule(image, rule, info) : std::string();
}

std::string MatchRuleSection(const TRuleImage& image, size_t section, const IRuleWindowMatcher& window,
                             TRuleInfo& info) {
  std::string text;
  const int32_t count = Field(image, section, kListCountOffset);
  if (count > 0) {
    size_t rule = FirstChild(image, section);
    // The first matching rule of the list decides for it (the info of an earlier list's
    // exclusion is no reason to stop here).
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) rule = NextBlock(image, rule);
      if (RuleMatches(image, rule, window)) {
        text = TakeRule(image, rule, info);
        break;
      }
    }
  }
  if (text.empty()) return text;
  const std::string common = ZText(image, section, kListCommonOffset).value_or(std::string());
  text += common;
  info.ParamsCRC = BufCrc32(common.data(), common.size(), info.ParamsCRC);
  if (info.SpecialIconStr) text += "\\special_icons=" + *info.SpecialIconStr;
  return text;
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

}  // namespace hook
