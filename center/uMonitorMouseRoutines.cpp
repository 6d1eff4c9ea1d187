#include "center/uMonitorMouseRoutines.h"

#include <cmath>

int NeighbourMonitorIndex(int index, int count, bool next) {
  if (count <= 0) return -1;
  if (index < 0 || index >= count) return next ? 0 : count - 1;
  return next ? (index + 1) % count : (index + count - 1) % count;
}

TPoint MapPointBetweenRects(TPoint point, const TRect& from, const TRect& to) {
  const double fromWidth = from.right - from.left, fromHeight = from.bottom - from.top;
  if (fromWidth <= 0 || fromHeight <= 0) return {(to.left + to.right) / 2, (to.top + to.bottom) / 2};
  const double x = (point.x - from.left) * static_cast<double>(to.right - to.left) / fromWidth + to.left;
  const double y = (point.y - from.top) * static_cast<double>(to.bottom - to.top) / fromHeight + to.top;
  return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
}
