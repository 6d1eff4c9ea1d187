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
//   534     21    reserved, zero
//   555     4     event-log switch, int32: -1 on, 0 off (readers take non-zero as on)
//   559     4     system DPI of the center's screen, int32
//   563     4     generation of the valid rule-image mapping, int32 (read as uint32);
//                 0 = no rules published (before the first publication, suspended, closed)
//
// The rule-image mapping is created anew for every publication, named kParamStringsMappingPrefix
// followed by the generation as eight upper-case hexadecimal digits. It starts with the int32 size
// of the whole mapping (ruleimage::kMappingPrefixSize), then the rule image.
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
inline constexpr size_t kReservedOffset = 534;
inline constexpr size_t kReservedSize = 21;
inline constexpr size_t kEventLogOffset = 555;
inline constexpr size_t kDpiOffset = 559;
inline constexpr size_t kGenerationOffset = 563;

static_assert(kProgramFolderOffset + kProgramFolderBytes == kServerWindowOffset);
static_assert(kHandlerWindowOffset + 4 == kReservedOffset);
static_assert(kReservedOffset + kReservedSize == kEventLogOffset);
static_assert(kGenerationOffset + 4 == kServiceMappingSize);

// Values of the event-log switch as the center writes them.
inline constexpr int32_t kEventLogOn = -1;
inline constexpr int32_t kEventLogOff = 0;

// The name of the rule-image mapping of one generation.
inline std::string ParamStringsMappingName(uint32_t generation) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = kParamStringsMappingPrefix;
  for (int shift = 28; shift >= 0; shift -= 4) name += kHex[(generation >> shift) & 0xF];
  return name;
}

}  // namespace servicemapping
