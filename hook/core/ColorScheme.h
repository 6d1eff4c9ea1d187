// The colours of a store app's title bar and its buttons, shared by the icon manager and the
// caption buttons.
#pragma once

#include <cstdint>

namespace hook {

using TRGBAColor = uint32_t;
using TBGRAColor = uint32_t;
struct TButtonColors {
  TBGRAColor Background = 0;
  TBGRAColor Foreground = 0;
  bool operator==(const TButtonColors&) const = default;
};
// Buttons by state: 0 main, 1 pressed, 2 hot, 3 inactive, 4 inactive hot.
struct TWin10ColorScheme {
  TRGBAColor TitleBar[2] = {0, 0};  // base, accent
  TButtonColors Buttons[5];
  bool operator==(const TWin10ColorScheme&) const = default;
};

}  // namespace hook
