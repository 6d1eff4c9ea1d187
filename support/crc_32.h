// CRC-32 of the zlib / IEEE 802.3 standard, and a case-insensitive variant that is the key
// identity of the keyed collections and the class registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// CRC-32 of the bytes, continuing from a previous result (0 to start).
uint32_t BufCrc32(const void* buffer, size_t length, uint32_t previous = 0);

// What continuing a CRC-32 over length further bytes does to it (for CombineCrc32): worked out
// once per text that is joined to others many times.
uint32_t Crc32Shift(size_t length);
// CRC-32 of two byte runs one after the other, from the CRC of each and the second's shift.
uint32_t CombineCrc32(uint32_t first, uint32_t second, uint32_t secondShift);

// CRC-32 of the string's bytes; 0 for an empty string.
uint32_t StrCrc32(std::string_view text);

// The same over the bytes with "a" to "z" upper-cased (nothing else changes).
uint32_t StrCrc32NoCase(std::string_view text);

// CRC-32 of a whole file; 0 when it cannot be opened (and for an empty file).
uint32_t FileCrc32(const std::string& path);
