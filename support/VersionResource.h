// The version resource of a module read from its bytes (an RT_VERSION resource of a loaded
// module), without the system's version library: its code is loaded into other programs, and
// parts of it run where no further library may be loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TFixedVersion {
  uint32_t FileMS = 0, FileLS = 0, ProductMS = 0, ProductLS = 0;
};

// The fixed file information of the block; false when it has none.
bool ReadFixedVersion(const void* block, size_t size, TFixedVersion& fixed);
// The string of the name in the string table of the block's first translation, as UTF-16 up to
// its end or first NUL; empty when the block has no translation, no such table or no such string.
std::u16string ReadVersionString(const void* block, size_t size, const std::u16string& name);
