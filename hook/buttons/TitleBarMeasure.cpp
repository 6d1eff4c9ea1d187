#include "hook/buttons/TitleBarMeasure.h"

#include <algorithm>
#include <climits>

namespace hook {

bool SplitButtonGroups(const std::vector<TBandRect>& rects, int32_t width, int32_t& right, int32_t& left) {
  // Horizontal spans only: the band is one row.
  struct TSpan {
    int64_t Left, Right;
  };
  std::vector<TSpan> groups;
  for (const TBandRect& r : rects) {
    TSpan span{r.Left, int64_t{r.Right} + width};
    // Each later span absorbs every earlier group it touches.
    for (auto it = groups.begin(); it != groups.end();) {
      if (it->Left < span.Right && span.Left < it->Right) {
        span.Left = std::min(span.Left, it->Left);
        span.Right = std::max(span.Right, it->Right);
        it = groups.erase(it);
      } else {
        ++it;
      }
    }
    groups.push_back(span);
  }
  if (groups.size() < 2) return false;
  const auto rightmost =
      std::max_element(groups.begin(), groups.end(), [](const TSpan& a, const TSpan& b) { return a.Left < b.Left; });
  left = static_cast<int32_t>(rightmost->Left);
  int64_t end = INT64_MIN;
  for (auto it = groups.begin(); it != groups.end(); ++it)
    if (it != rightmost) end = std::max(end, it->Right - width);
  right = static_cast<int32_t>(end);
  return true;
}

int ClientWalkDepth(bool chromiumWindow, const std::string& host, uint32_t major, uint32_t minor) {
  if (!chromiumWindow) return 4;
  if (host == "slack.exe" && major >= 4) return minor < 20 ? 9 : 10;
  if ((host == "chrome.exe" || host == "msedge.exe") && major > 74) return 7;
  if (host == "vivaldi.exe" && major > 2) return 14;
  if (host == "opera.exe" && major > 89) return 9;
  return 0;
}

uint32_t NextAccessibilityCheckInterval(uint32_t durationMs, bool officeProcess) {
  const uint64_t next = uint64_t{durationMs} * 10;
  const uint64_t floor = officeProcess ? 1000 : 500;
  return static_cast<uint32_t>(std::clamp<uint64_t>(next, floor, 5000));
}

}  // namespace hook
