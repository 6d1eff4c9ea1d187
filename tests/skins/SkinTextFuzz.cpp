// Fuzzes the skin text readers of the hook side: pairs and icon records never read past the
// text, and what they read writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "skins/SkinText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto pairs = skins::ReadTextPairs(text);
  const std::string again = skins::WriteTextPairs(pairs);
  if (again.size() > text.size() || text.compare(0, again.size(), again) != 0) std::abort();
  for (const auto& [name, managerText] : pairs)
    for (const auto& [image, value] : skins::ReadTextPairs(managerText)) {
      const auto record = skins::ReadSkinIconRecord(value);
      if (record && (value.size() != 40 || skins::WriteSkinIconRecord(*record) != value)) std::abort();
    }
  return 0;
}
