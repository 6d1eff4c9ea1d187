#include "hook/support/HookRoutines.h"

#include <cstring>

#include "support/Routines.h"

namespace hook {

int IndexOfInteger(const std::vector<int32_t>& values, int32_t value) {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == value) return static_cast<int>(i);
  return -1;
}

int ReadMessageStringPair(std::string_view block, int position, std::string& name, std::string& value) {
  name.clear();
  value.clear();
  std::string first, second;
  if (!ReadMessageStringField(block, position, first) || !ReadMessageStringField(block, position, second)) return -1;
  name = std::move(first);
  value = std::move(second);
  return position;
}

int MessageFieldsToAnsiPairs(std::string_view block, std::vector<std::array<std::string, 2>>& pairs) {
  pairs.clear();
  int position = 1;
  std::string name, value;
  while ((position = ReadMessageStringPair(block, position, name, value)) != -1) pairs.push_back({name, value});
  return static_cast<int>(pairs.size());
}

const uint8_t* FindBytes(const uint8_t* block, size_t blockSize, const void* pattern, size_t patternSize) {
  if (!block || !pattern || patternSize == 0 || patternSize > blockSize) return nullptr;
  for (size_t i = 0; i + patternSize <= blockSize; ++i)
    if (std::memcmp(block + i, pattern, patternSize) == 0) return block + i;
  return nullptr;
}

const uint8_t* FindInt32(const uint8_t* block, size_t blockSize, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return FindBytes(block, blockSize, bytes, sizeof(bytes));
}

namespace {

bool ReadU32(const uint8_t* base, size_t size, uint64_t offset, uint32_t& value) {
  if (offset > size || size - offset < 4) return false;
  std::memcpy(&value, base + offset, 4);
  return true;
}

bool ReadU16(const uint8_t* base, size_t size, uint64_t offset, uint16_t& value) {
  if (offset > size || size - offset < 2) return false;
  std::memcpy(&value, base + offset, 2);
  return true;
}

// Scans one import address table from its RVA up to the first zero slot.
const uint8_t* ScanTable(const uint8_t* base, size_t size, uint32_t rva, size_t slotSize, uint64_t address) {
  for (uint64_t offset = rva; offset <= size && size - offset >= slotSize; offset += slotSize) {
    uint64_t slot = 0;
    std::memcpy(&slot, base + offset, slotSize);
    if (slot == 0) return nullptr;
    if (slot == address) return base + offset;
  }
  return nullptr;
}

}  // namespace

const uint8_t* FindImportSlot(const uint8_t* base, size_t imageSize, uint64_t functionAddress) {
  if (!base || functionAddress == 0) return nullptr;
  uint16_t mz = 0;
  uint32_t ntOffset = 0, signature = 0;
  uint16_t magic = 0;
  if (!ReadU16(base, imageSize, 0, mz) || mz != 0x5A4D || !ReadU32(base, imageSize, 0x3C, ntOffset) ||
      !ReadU32(base, imageSize, ntOffset, signature) || signature != 0x00004550 ||
      !ReadU16(base, imageSize, uint64_t{ntOffset} + 24, magic))
    return nullptr;
  // The data directories follow the optional header's fixed part: 96 bytes into it for 32-bit
  // images, 112 for 64-bit ones; import address slots are pointer-sized in the image.
  const bool pe32Plus = magic == 0x20B;
  if (!pe32Plus && magic != 0x10B) return nullptr;
  const uint64_t directories = uint64_t{ntOffset} + 24 + (pe32Plus ? 112 : 96);
  const size_t slotSize = pe32Plus ? 8 : 4;

  uint32_t importRva = 0;
  if (ReadU32(base, imageSize, directories + 1 * 8, importRva) && importRva != 0) {
    for (uint64_t d = importRva;; d += 20) {
      uint32_t firstThunk = 0;
      if (!ReadU32(base, imageSize, d + 16, firstThunk) || firstThunk == 0) break;
      if (const uint8_t* slot = ScanTable(base, imageSize, firstThunk, slotSize, functionAddress)) return slot;
    }
  }
  uint32_t delayRva = 0;
  if (!ReadU32(base, imageSize, directories + 13 * 8, delayRva) || delayRva == 0) return nullptr;
  for (uint64_t d = delayRva;; d += 32) {
    uint32_t iat = 0;
    if (!ReadU32(base, imageSize, d + 12, iat) || iat == 0) break;
    if (const uint8_t* slot = ScanTable(base, imageSize, iat, slotSize, functionAddress)) return slot;
  }
  return nullptr;
}

namespace {

struct TNamedColor {
  const char* Name;
  uint32_t Rgb;
};

// The named colours of the platform's graphics library, plus "dark" and "light".
constexpr TNamedColor kNamedColors[] = {
    {"aliceblue", 0xF0F8FF},        {"antiquewhite", 0xFAEBD7},      {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},       {"azure", 0xF0FFFF},             {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},           {"black", 0x000000},             {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},             {"blueviolet", 0x8A2BE2},        {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},        {"cadetblue", 0x5F9EA0},         {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},        {"coral", 0xFF7F50},             {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},         {"crimson", 0xDC143C},           {"cyan", 0x00FFFF},
    {"dark", 0x2A2A2A},             {"darkblue", 0x00008B},          {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},    {"darkgray", 0xA9A9A9},          {"darkgreen", 0x006400},
    {"darkkhaki", 0xBDB76B},        {"darkmagenta", 0x8B008B},       {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},       {"darkorchid", 0x9932CC},        {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},       {"darkseagreen", 0x8FBC8B},      {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},    {"darkturquoise", 0x00CED1},     {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},         {"deepskyblue", 0x00BFFF},       {"dimgray", 0x696969},
    {"dodgerblue", 0x1E90FF},       {"firebrick", 0xB22222},         {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},      {"fuchsia", 0xFF00FF},           {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},       {"gold", 0xFFD700},              {"goldenrod", 0xDAA520},
    {"gray", 0x808080},             {"green", 0x008000},             {"greenyellow", 0xADFF2F},
    {"honeydew", 0xF0FFF0},         {"hotpink", 0xFF69B4},           {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},           {"ivory", 0xFFFFF0},             {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},         {"lavenderblush", 0xFFF0F5},     {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},     {"light", 0xFFFFFF},             {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},       {"lightcyan", 0xE0FFFF},         {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},        {"lightgreen", 0x90EE90},        {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},      {"lightseagreen", 0x20B2AA},     {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},   {"lightsteelblue", 0xB0C4DE},    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},             {"limegreen", 0x32CD32},         {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},          {"maroon", 0x800000},            {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},       {"mediumorchid", 0xBA55D3},      {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},   {"mediumslateblue", 0x7B68EE},   {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},  {"mediumvioletred", 0xC71585},   {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},        {"mistyrose", 0xFFE4E1},         {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},      {"navy", 0x000080},              {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},            {"olivedrab", 0x6B8E23},         {"orange", 0xFFA500},
    {"orangered", 0xFF4500},        {"orchid", 0xDA70D6},            {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},        {"paleturquoise", 0xAFEEEE},     {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},       {"peachpuff", 0xFFDAB9},         {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},             {"plum", 0xDDA0DD},              {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},           {"red", 0xFF0000},               {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},        {"saddlebrown", 0x8B4513},       {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},       {"seagreen", 0x2E8B57},          {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},           {"silver", 0xC0C0C0},            {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},        {"slategray", 0x708090},         {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},      {"steelblue", 0x4682B4},         {"tan", 0xD2B48C},
    {"teal", 0x008080},             {"thistle", 0xD8BFD8},           {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},        {"violet", 0xEE82EE},            {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},            {"whitesmoke", 0xF5F5F5},        {"yellow", 0xFFFF00},
};

}  // namespace

bool ColorNameToArgb(std::string_view name, uint32_t& argb) {
  for (const TNamedColor& color : kNamedColors)
    if (SameTextAscii(name, color.Name)) {
      argb = 0xFF000000u | color.Rgb;
      return true;
    }
  return false;
}

size_t NamedColorCount() {
  return std::size(kNamedColors);
}

}  // namespace hook
