// What a window shows, as pixels: kept apart from the form library's test kit so that tests of
// other processes' windows can compare pictures without it.
#pragma once

#include <cstdint>
#include <vector>

namespace formstest {

// The pixels of a window (client area or whole window) as 0x00RRGGBB values, row by row.
struct TPixels {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Data;
  uint32_t At(int x, int y) const { return Data[static_cast<size_t>(y) * Width + x]; }
  bool operator==(const TPixels&) const = default;
};

}  // namespace formstest
