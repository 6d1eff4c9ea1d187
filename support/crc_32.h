// CRC-32 of the zlib / IEEE 802.3 standard, and a case-insensitive variant that is the key
// identity of the keyed collections and the class registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// CRC-32 of the bytes, continuing from a previous result (0 to start).
uint32_t BufCrc32(const void* buffer, size_t length, uint32_t previous = 0);

// CRC-32 of the string's bytes; 0 for an empty string.
uint32_t StrCrc32(std::string_view text);

// The same over the bytes with "a" to "z" upper-cased (nothing else changes).
uint32_t StrCrc32NoCase(std::string_view text);

// CRC-32 of a whole file; 0 when it cannot be opened (and for an empty file).
uint32_t FileCrc32(const std::string& path);
