// Small routines of the hook library: integer lists, string pairs from message fields, memory
// search, the import slot of a function in a loaded module image, and the colour names of
// store-app title bars.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hook {

int IndexOfInteger(const std::vector<int32_t>& values, int32_t value);

// Reads two string fields from the 1-based position: the position after them, or -1 (both
// outputs cleared first).
int ReadMessageStringPair(std::string_view block, int position, std::string& name, std::string& value);
// All complete pairs of string fields from the start; returns their number.
int MessageFieldsToAnsiPairs(std::string_view block, std::vector<std::array<std::string, 2>>& pairs);

const uint8_t* FindBytes(const uint8_t* block, size_t blockSize, const void* pattern, size_t patternSize);
const uint8_t* FindInt32(const uint8_t* block, size_t blockSize, uint32_t value);

// The slot of the module's import tables (ordinary, then delay-load) that holds the function
// address; null when none does. The image is a module as the loader mapped it; its layout is
// that of the image (32-bit images have 4-byte slots and their directories at other offsets).
// imageSize bounds every read.
const uint8_t* FindImportSlot(const uint8_t* base, size_t imageSize, uint64_t functionAddress);

// An opaque colour (0xAARRGGBB) for a colour name, compared without regard to ASCII case.
bool ColorNameToArgb(std::string_view name, uint32_t& argb);
size_t NamedColorCount();

}  // namespace hook
