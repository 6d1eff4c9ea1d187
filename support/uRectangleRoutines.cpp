#include "support/uRectangleRoutines.h"

#include <algorithm>
#include <limits>

#include "support/Routines.h"

namespace {

// Squared distances are taken in 64 bits: gaps across a large desktop would overflow 32.
uint64_t SquaredDistance(int64_t dx, int64_t dy) {
  const uint64_t ux = static_cast<uint64_t>(dx < 0 ? -dx : dx);
  const uint64_t uy = static_cast<uint64_t>(dy < 0 ? -dy : dy);
  return ux * ux + uy * uy;
}

}  // namespace

bool IntersectRect(TRect& out, const TRect& a, const TRect& b) {
  TRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
  if (IsRectEmpty(a) || IsRectEmpty(b) || IsRectEmpty(r)) {
    out = TRect{};
    return false;
  }
  out = r;
  return true;
}

void OffsetRect(TRect& r, int32_t dx, int32_t dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}

bool IsRectPortrait(const TRect& r) {
  return RectWidth(r) < RectHeight(r);
}

bool IsOrientationSwapped(int32_t a, int32_t b) {
  const bool quarterA = a == 1 || a == 3;
  const bool quarterB = b == 1 || b == 3;
  return quarterA != quarterB;
}

TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {left, top, right, bottom};
}

TPoint MakePointXY(int32_t x, int32_t y) {
  return {x, y};
}

int32_t RectCenterY(const TRect& r) {
  return r.top + (r.bottom - r.top) / 2;
}

TPoint RectCenter(const TRect& r) {
  return {r.left + (r.right - r.left) / 2, RectCenterY(r)};
}

int IndexOfRect(const TRects& list, const TRect& r) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == r) return static_cast<int>(i);
  return -1;
}

int FindNearestRect(const TRects& list, const TPoint& p) {
  int best = -1;
  uint64_t bestDistance = std::numeric_limits<uint64_t>::max();
  for (size_t i = 0; i < list.size(); ++i) {
    const TRect& r = list[i];
    int64_t gx = 0, gy = 0;
    if (p.x < r.left)
      gx = int64_t{r.left} - p.x;
    else if (p.x >= r.right)
      gx = int64_t{p.x} - r.right + 1;
    if (p.y < r.top)
      gy = int64_t{r.top} - p.y;
    else if (p.y >= r.bottom)
      gy = int64_t{p.y} - r.bottom + 1;
    if (gx == 0 && gy == 0) return static_cast<int>(i);
    const uint64_t d = SquaredDistance(gx, gy);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

bool GetNearestRect(const TRects& list, const TPoint& p, TRect& out) {
  const int i = FindNearestRect(list, p);
  if (i < 0) return false;
  out = list[i];
  return true;
}

int FindMostOverlappingRect(const TRects& list, const TRect& r) {
  int best = -1;
  int64_t bestMeasure = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    TRect common;
    if (!IntersectRect(common, list[i], r)) continue;
    const int64_t measure = (int64_t{RectWidth(common)} + 1) * (int64_t{RectHeight(common)} + 1);
    if (best < 0 || measure > bestMeasure) {
      best = static_cast<int>(i);
      bestMeasure = measure;
    }
  }
  if (best >= 0) return best;

  uint64_t bestDistance = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const TRect& e = list[i];
    int64_t gx = 0, gy = 0;
    if (e.right <= r.left)
      gx = int64_t{r.left} - e.right + 1;
    else if (e.left >= r.right)
      gx = int64_t{e.left} - r.right + 1;
    if (e.bottom <= r.top)
      gy = int64_t{r.top} - e.bottom + 1;
    else if (e.top >= r.bottom)
      gy = int64_t{e.top} - r.bottom + 1;
    const uint64_t d = SquaredDistance(gx, gy);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

bool GetMostOverlappingRect(const TRects& list, const TRect& r, TRect& out) {
  const int i = FindMostOverlappingRect(list, r);
  if (i < 0) return false;
  out = list[i];
  return true;
}

bool MoveRectInside(const TRect& container, TRect& r) {
  bool moved = false;
  if (r.right > container.right) {
    OffsetRect(r, container.right - r.right, 0);
    moved = true;
  }
  if (r.bottom > container.bottom) {
    OffsetRect(r, 0, container.bottom - r.bottom);
    moved = true;
  }
  if (r.left < container.left) {
    OffsetRect(r, container.left - r.left, 0);
    moved = true;
  }
  if (r.top < container.top) {
    OffsetRect(r, 0, container.top - r.top);
    moved = true;
  }
  return moved;
}

bool ReadMessageRectField(const std::string& block, int& position, TRect& out) {
  int32_t edges[4];
  if (!ReadMessageBlockField(block, position, edges, sizeof(edges))) return false;
  out = TRect{edges[0], edges[1], edges[2], edges[3]};
  return true;
}
