// Fuzzes skin documents and the chain built from them: whatever a package holds, loading ends,
// margins stay in range and every fitted size stays small and positive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "skins/SkinTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The same document under every name, so that any include comes back to it.
  skins::TSkinTable table([&](const std::string&) { return std::optional<std::string>(input); }, true);
  table.LoadSkin("Fuzz");
  for (const auto& entry : table.Entries()) {
    if (entry.Margins < skins::kMinMargins || entry.Margins > skins::kMaxMargins) std::abort();
    const auto fitted = skins::FitBackgroundSize(entry.Name, entry.Margins, {20, 16}, {12, 10}, 14);
    if (fitted.cx < 5 || fitted.cy < 5 || fitted.cx > 256 || fitted.cy > 256) std::abort();
  }
  return 0;
}
