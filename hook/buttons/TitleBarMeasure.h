// The title-bar measurement of windows that draw their own title bars (browsers, ribbons, chat
// programs), without windows: grouping the rectangles that accessibility reports in the title
// band, how deep the client walk goes per program, and how often the check runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hook {

struct TBandRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Every rectangle is widened to the right by width and flattened to one row; overlapping ones
// merge. One group: false. Otherwise left := the left edge of the rightmost group (the window's
// own buttons) and right := the largest right edge of the other groups (without the widening);
// gaps narrower than width are no free space.
bool SplitButtonGroups(const std::vector<TBandRect>& rects, int32_t width, int32_t& right, int32_t& left);

// How deep the client walk goes: 4 outside Chromium-type windows; per browser and version else
// (0: top-level elements only).
int ClientWalkDepth(bool chromiumWindow, const std::string& hostExeName, uint32_t majorVersion, uint32_t minorVersion);

// The next check: ten times this one's duration, at least 500 ms (1000 ms in an Office process),
// at most 5000 ms.
uint32_t NextAccessibilityCheckInterval(uint32_t durationMs, bool officeProcess);

}  // namespace hook
