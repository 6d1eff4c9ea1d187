// Reading the rule image inside a hooked process: which rule applies to one window, with which
// parameter string and check value. The image comes from another process's shared memory, so
// every offset, length and count is checked against the image's size; a damaged image gives
// "no rule" and never reads outside it. No window is touched here: the window's three tests come
// in through IRuleWindowMatcher, which keeps this unit free of the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hook {

enum TRuleType : int {
  rtNone = 0,
  rtDefault = 1,
  rtSpecific = 2,
  rtExclusion = 3,
  rtVirtualDesktop = 4,
  rtNevasco = 5,
};

// The rule decision for one window. Name and special-icon texts are copies: the mapping they came
// from may be replaced by a newer image at any time.
struct TRuleInfo {
  std::optional<std::string> Name;  // none when no rule matched
  TRuleType RuleType = rtNone;
  uint32_t ParamsCRC = 0;
  bool Enabled = false;
  std::optional<std::string> SpecialIconStr;
  friend bool operator==(const TRuleInfo&, const TRuleInfo&) = default;
};

// The window's side of the criteria.
class IRuleWindowMatcher {
 public:
  virtual ~IRuleWindowMatcher() = default;
  // The patterns are read in place from the image (zero-terminated there).
  virtual bool MatchCaption(std::string_view pattern, int mode) const = 0;
  virtual bool MatchFileName(std::string_view pattern) const = 0;
  virtual bool MatchClassName(std::string_view pattern) const = 0;
};

// A bounded view of an image (its first block at Data).
struct TRuleImage {
  const uint8_t* Data = nullptr;
  size_t Size = 0;

  // The image inside a mapping of mappingSize bytes whose first int32 is the size the publisher
  // wrote. A prefix that does not fit the mapping gives the empty image (no rule for anyone).
  static TRuleImage FromMapping(const void* mapping, size_t mappingSize) noexcept;
};

// The parameter string for the window and its rule info: the first rule list of the top-level
// chain whose first matching block yields a parameter string. Empty with the empty info when
// nothing matched or the image is damaged; empty with the info filled for an exclusion that no
// later list overrides.
std::string GetRuleParams(const TRuleImage& image, const IRuleWindowMatcher& window, TRuleInfo& info);

// The skin text of the first rule list, read by its length (may hold zero bytes); empty when
// there is none or it does not fit the image.
std::string GetRuleImageSkin(const TRuleImage& image);

// The steps, for blocks given by their offset in the image. They throw ERuleImageDamaged on a
// field outside the image; GetRuleParams turns that into "no rule".
struct ERuleImageDamaged {};
std::string MatchRuleSection(const TRuleImage& image, size_t section, const IRuleWindowMatcher& window,
                             TRuleInfo& info);
std::string MatchRule(const TRuleImage& image, size_t rule, const IRuleWindowMatcher& window,
                      TRuleInfo& info);
bool MatchCondition(const TRuleImage& image, size_t condition, const IRuleWindowMatcher& window);

}  // namespace hook
