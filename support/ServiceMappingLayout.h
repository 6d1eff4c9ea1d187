// The service mapping and the rule-image mapping names: what the center's rule publisher writes
// and every hook library reads. One layout for both sides, platform-free, so writer and reader
// cannot drift apart.
//
// The service mapping is created once per center run and holds 567 bytes, little-endian, with
// no alignment (the int32 fields sit at odd offsets: read and write them byte-wise, for example
// with ruleimage::ReadInt32 / WriteInt32 of support/RuleImageLayout.h):
//
//   offset  size  field
//   0       522   program folder of the center, UTF-16LE, with its trailing "\", zero-terminated
//                 (at most 260 characters plus the terminator); the rest zero
//   522     4     the center's messenger server window, uint32 (window handles are significant in
//                 32 bits for 32-bit and 64-bit programs alike); 0 before the server runs
//   526     4     the center's process id, uint32
//   530     4     the center's handler window, uint32
//   534     8     the valid rule image's name key, uint64: a random number drawn for each
//                 publication, part of the image's name (0 while no image was published)
//   542     13    reserved, zero
//   555     4     event-log switch, int32: -1 on, 0 off (readers take non-zero as on)
//   559     4     system DPI of the center's screen, int32
//   563     4     generation of the valid rule-image mapping, int32 (read as uint32);
//                 0 = no rules published (before the first publication, suspended, closed)
//
// The rule-image mapping is created anew for every publication, named kParamStringsMappingPrefix
// followed by the generation as eight upper-case hexadecimal digits, "_" and the name key as
// sixteen. The key is drawn afresh and written beside the generation only once the image is made,
// so no other program can make the next image's name first. It starts with the int32 size of the
// whole mapping (ruleimage::kMappingPrefixSize), then the rule image.
//
// The center writes the key before the generation, and keeps an image's mapping until the service
// mapping names another: a reader that reads the generation and the key, opens the image, and
// reads both again unchanged has opened the center's own mapping, not one that another program
// made under a name the center had let go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace servicemapping {

inline constexpr char kServiceMappingName[] =
    "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_ServiceMapping_8146";
inline constexpr char kParamStringsMappingPrefix[] =
    "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_ParamStrings_";

inline constexpr size_t kServiceMappingSize = 567;

inline constexpr size_t kProgramFolderOffset = 0;
inline constexpr size_t kProgramFolderChars = 261;  // including the terminating zero
inline constexpr size_t kProgramFolderBytes = kProgramFolderChars * 2;  // 522
inline constexpr size_t kServerWindowOffset = 522;
inline constexpr size_t kCenterProcessIdOffset = 526;
inline constexpr size_t kHandlerWindowOffset = 530;
inline constexpr size_t kImageKeyOffset = 534;
inline constexpr size_t kReservedOffset = 542;
inline constexpr size_t kReservedSize = 13;
inline constexpr size_t kEventLogOffset = 555;
inline constexpr size_t kDpiOffset = 559;
inline constexpr size_t kGenerationOffset = 563;

static_assert(kProgramFolderOffset + kProgramFolderBytes == kServerWindowOffset);
static_assert(kHandlerWindowOffset + 4 == kImageKeyOffset);
static_assert(kImageKeyOffset + 8 == kReservedOffset);
static_assert(kReservedOffset + kReservedSize == kEventLogOffset);
static_assert(kGenerationOffset + 4 == kServiceMappingSize);

// Values of the event-log switch as the center writes them.
inline constexpr int32_t kEventLogOn = -1;
inline constexpr int32_t kEventLogOff = 0;

// The name of the rule-image mapping of one generation and name key.
inline std::string ParamStringsMappingName(uint32_t generation, uint64_t key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = kParamStringsMappingPrefix;
  for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(generation >> shift) & 0xF];
  name += '_';
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(key >> shift) & 0xF];
  return name;
}

// The name key as stored (little-endian, byte-wise: the field sits at an even but unaligned place).
inline uint64_t ReadImageKey(const uint8_t* bytes) {
  uint64_t key = 0;
  for (int i = 7; i >= 0; --i) key = key << 8 | bytes[kImageKeyOffset + i];
  return key;
}
inline void WriteImageKey(uint8_t* bytes, uint64_t key) {
  for (int i = 0; i < 8; ++i) bytes[kImageKeyOffset + i] = static_cast<uint8_t>(key >> (8 * i));
}

}  // namespace servicemapping
