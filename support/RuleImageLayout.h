// The rule image: the flat, position-independent block that the center writes from its window
// rules and every hook library reads in place. One layout for both sides, so that writer and
// reader cannot drift apart.
//
// All integers are 32-bit signed little-endian, with no alignment and no padding: any field may
// sit at an odd address, so fields are read and written byte-wise. Every block starts with kind,
// size (offset of the first child: past the block's header and strings) and next (offset of the
// next block on the same level, past all children). A string field holds the offset of its block
// string from the start of its own block, 0 meaning none; a block string is an int32 length L,
// L bytes and one zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ruleimage {

// Block kinds. Kind 8 is reserved and never written; readers skip it like any unknown kind.
enum TBlockKind : int32_t {
  kEnd = 0,
  kRuleList = 1,
  kRule = 2,
  kDefaultRule = 3,
  kExclusion = 4,
  kCaptionCriterion = 5,
  kFileNameCriterion = 6,
  kClassNameCriterion = 7,
  kTexts = 9,
  // The criteria 5, 6 and 7 with a pattern that the ANSI code page cannot hold: the text is UTF-8
  // and is matched against the window's Unicode text. A reader that does not know a kind never
  // matches it, so a rule with such a pattern never matches more than it says.
  kCaptionCriterionUtf8 = 10,
  kFileNameCriterionUtf8 = 11,
  kClassNameCriterionUtf8 = 12,
};

// The kind with an ANSI pattern that a criterion kind stands for (itself for 5, 6, 7); kEnd for
// a kind that is no criterion.
constexpr int32_t AnsiCriterionKind(int32_t kind) noexcept {
  switch (kind) {
    case kCaptionCriterion:
    case kCaptionCriterionUtf8:
      return kCaptionCriterion;
    case kFileNameCriterion:
    case kFileNameCriterionUtf8:
      return kFileNameCriterion;
    case kClassNameCriterion:
    case kClassNameCriterionUtf8:
      return kClassNameCriterion;
    default:
      return kEnd;
  }
}
constexpr bool IsUtf8CriterionKind(int32_t kind) noexcept {
  return kind == kCaptionCriterionUtf8 || kind == kFileNameCriterionUtf8 || kind == kClassNameCriterionUtf8;
}

// Common header.
constexpr int32_t kKindOffset = 0;
constexpr int32_t kSizeOffset = 4;  // the first child starts here
constexpr int32_t kNextOffset = 8;
constexpr int32_t kCommonHeaderSize = 12;

// Rule list (kind 1).
constexpr int32_t kListCountOffset = 12;   // blocks listed (criteria not counted)
constexpr int32_t kListSkinOffset = 16;    // skin text, read by its length (may hold zero bytes)
constexpr int32_t kListCommonOffset = 20;  // trigger text appended to every applied rule
constexpr int32_t kListHeaderSize = 24;

// Rule, default rule, exclusion condition (kinds 2, 3, 4).
constexpr int32_t kRuleNameOffset = 12;
constexpr int32_t kRuleCriterionCountOffset = 16;
// The parameter string in pieces: the field holds the offset (from the block) of an int32 count N
// and N int32 offsets, each from the block to a block string; the string is their texts in order.
// Most pieces are the same in many rules, so the pieces of a rule list's rules are written once,
// in the texts block after the list's blocks, and every rule names them there.
constexpr int32_t kRuleParamsOffset = 20;
constexpr int32_t kRuleCrcOffset = 24;  // CRC-32 of the whole parameter string
constexpr int32_t kRuleSpecialIconsOffset = 28;
constexpr int32_t kRuleHeaderSize = 32;

// Criteria (kinds 5, 6, 7 and their UTF-8 forms 10, 11, 12).
constexpr int32_t kCriterionTextOffset = 12;
constexpr int32_t kCaptionModeOffset = 16;  // 0 substring, -1 exact, -2 regular expression
constexpr int32_t kCaptionHeaderSize = 20;
constexpr int32_t kCriterionHeaderSize = 16;

// Texts (kind 9): a header, then block strings that rules name (kSizeOffset and kNextOffset both
// past the last). It follows the blocks that a rule list counts, so a walk of them never meets it.
constexpr int32_t kTextsHeaderSize = kCommonHeaderSize;

// Bytes of a piece list of count pieces.
constexpr int32_t GetPieceListSize(int32_t count) noexcept {
  return 4 + 4 * count;
}

// The end block is a bare header.
constexpr int32_t kEndBlockSize = 12;

// The mapping that carries an image starts with the int32 size of the whole mapping
// (4 + the image's bytes); the image follows.
constexpr int32_t kMappingPrefixSize = 4;

inline int32_t ReadInt32(const void* at) noexcept {
  const auto* b = static_cast<const uint8_t*>(at);
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                              uint32_t(b[3]) << 24);
}

inline void WriteInt32(void* at, int32_t value) noexcept {
  auto* b = static_cast<uint8_t*>(at);
  const auto v = static_cast<uint32_t>(value);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}

// Writer helpers. The writer sizes its memory from the size queries first, so these do not check
// space; every byte they do not set must already be zero.

// Bytes a block string takes: length, text, zero byte.
inline int32_t GetBlockStringSize(std::string_view text) noexcept {
  return static_cast<int32_t>(text.size()) + 5;
}

// Writes the block string at position, advances it, and returns the field value (offset of the
// string from the block).
inline int32_t WriteBlockString(uint8_t* block, std::string_view text, uint8_t*& position) noexcept {
  const auto field = static_cast<int32_t>(position - block);
  WriteInt32(position, static_cast<int32_t>(text.size()));
  if (!text.empty()) std::memcpy(position + 4, text.data(), text.size());
  position[4 + text.size()] = 0;
  position += GetBlockStringSize(text);
  return field;
}

inline void SetBlockSize(uint8_t* block, const uint8_t* position) noexcept {
  WriteInt32(block + kSizeOffset, static_cast<int32_t>(position - block));
}

inline void SetNextBlockOffset(uint8_t* block, const uint8_t* position) noexcept {
  WriteInt32(block + kNextOffset, static_cast<int32_t>(position - block));
}

// The end block: kind 0, size and next 12.
inline void WriteEndBlock(uint8_t*& position) noexcept {
  WriteInt32(position + kKindOffset, kEnd);
  WriteInt32(position + kSizeOffset, kEndBlockSize);
  WriteInt32(position + kNextOffset, kEndBlockSize);
  position += kEndBlockSize;
}

}  // namespace ruleimage
