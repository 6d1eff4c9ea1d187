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
#include <unordered_map>
#include <vector>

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
  // A pattern of a UTF-8 criterion (one the ANSI code page cannot hold), already checked to be
  // well-formed UTF-8; kind is the ANSI kind it stands for (caption, file or class name) and mode
  // the caption mode. A matcher without the window's Unicode texts matches none of them.
  virtual bool MatchUtf8(int32_t kind, std::string_view pattern, int mode) const {
    (void)kind, (void)pattern, (void)mode;
    return false;
  }
  // The window's class name and program file, for the image's index. A matcher that offers them
  // promises the window tests of WindowInfoRoutines: a class pattern matches only when it occurs in
  // the class name (or both are MFC names), a file pattern only when it occurs in the upper-cased
  // file name or matches the whole of it as a shell wildcard pattern. Without them (nullptr) every
  // rule is tested.
  virtual const std::string* ClassNameText() const { return nullptr; }
  virtual const std::string* FileNameText() const { return nullptr; }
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

// The blocks of an image that a window can match, found without walking every rule: built once
// per image (per generation) by walking and checking all of it. Each listed block (exclusion,
// rule, default rule) is filed under one rare three-byte piece of one of its class-name or
// file-name patterns, which every window that the pattern matches has in its class name, or in
// its file name folded to upper case; a block with no such pattern is tested for every window. A
// window's candidates are then the blocks filed under the pieces of its own texts, tested in the
// image's order, so the first match is the same as the walk's. An image that is damaged anywhere
// gives an index that finds no rule for anyone.
class TRuleImageIndex {
 public:
  TRuleImageIndex() = default;
  explicit TRuleImageIndex(const TRuleImage& image) noexcept;

  bool Damaged() const { return FDamaged; }
  size_t BlockCount() const { return FBlocks.size(); }

  // The same result as the walk of GetRuleParams (damaged: none).
  std::string GetRuleParams(const IRuleWindowMatcher& window, TRuleInfo& info) const;
  // The rule info alone, without the parameter string built.
  void GetRuleInfo(const IRuleWindowMatcher& window, TRuleInfo& info) const;

 private:
  struct TList {
    size_t Block;        // the rule list's offset
    uint32_t First = 0;  // its listed blocks in FBlocks
    uint32_t Count = 0;
  };
  void Build();
  template <typename Take>
  void ForListMatches(const IRuleWindowMatcher& window, const Take& take) const;
  // Calls test with the ordinals of [first, first + count) that the window can match, in order,
  // until test answers true.
  template <typename Test>
  bool ForCandidates(const IRuleWindowMatcher& window, uint32_t first, uint32_t count, const Test& test) const;
  bool MayHold(uint32_t key) const { return (FPieceFilter[(key * 2654435761u) >> 26] >> (key & 63)) & 1; }

  TRuleImage FImage;
  bool FDamaged = true;
  std::vector<TList> FLists;
  std::vector<size_t> FBlocks;                             // offsets of the listed blocks, in order
  std::vector<uint32_t> FAlways;                           // ordinals tested for every window
  std::unordered_map<uint32_t, std::vector<uint32_t>> FByPiece;  // ordinals by piece key, ascending
  uint64_t FPieceFilter[64] = {};  // a bit per filed key's hash: most pieces of a window are no key
  bool FClassPieces = false, FFilePieces = false;
};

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
