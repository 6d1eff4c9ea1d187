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

// ---- routines of the hook library's build ----

int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const bool negative = (product < 0) != (c < 0);
  const uint64_t magnitude = product < 0 ? static_cast<uint64_t>(-product) : static_cast<uint64_t>(product);
  const uint64_t divisor = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  const uint64_t quotient = (magnitude + divisor / 2) / divisor;
  if (quotient > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return -1;
  return negative ? -static_cast<int32_t>(quotient) : static_cast<int32_t>(quotient);
}

TRect RectFromBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return TRect{left, top, left + width, top + height};
}

bool SameTopLeft(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top;
}

void ScaleRect(TRect& r, int32_t numerator, int32_t denominator) {
  r.left = MulDivRound(r.left, numerator, denominator);
  r.top = MulDivRound(r.top, numerator, denominator);
  r.right = MulDivRound(r.right, numerator, denominator);
  r.bottom = MulDivRound(r.bottom, numerator, denominator);
}

int32_t RectCenterX(const TRect& r) {
  return static_cast<int32_t>(r.left + (static_cast<int64_t>(r.right) - r.left) / 2);
}

int InsertRect(TRects& rects, const TRect& r, int index) {
  const int count = static_cast<int>(rects.size());
  if (index >= count) return -1;
  if (index >= 0) {
    rects.insert(rects.begin() + index, r);
    return index;
  }
  rects.push_back(r);
  return count;
}

bool PointInAnyRect(const TRects& rects, const TPoint& p) {
  for (const TRect& r : rects)
    if (r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom) return true;
  return false;
}

namespace {

struct TSegment {
  int32_t Start = 0;
  int32_t End = 0;
};

bool IsEmptySegment(const TSegment& s) {
  return s.Start >= s.End;
}

TSegment IntersectSegments(const TSegment& a, const TSegment& b) {
  if (IsEmptySegment(a) || IsEmptySegment(b)) return {};
  return {std::max(a.Start, b.Start), std::min(a.End, b.End)};
}

TSegment UnionSegments(const TSegment& a, const TSegment& b) {
  if (IsEmptySegment(a)) return b;
  if (IsEmptySegment(b)) return a;
  return {std::min(a.Start, b.Start), std::max(a.End, b.End)};
}

void AddUnique(std::vector<int32_t>& values, int32_t value) {
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

}  // namespace

bool GetSpanningRect(const TRects& rects, TRect& out) {
  if (rects.empty()) return false;
  TSegment hIntersection{rects[0].left, rects[0].right}, hUnion = hIntersection;
  TSegment vIntersection{rects[0].top, rects[0].bottom}, vUnion = vIntersection;
  for (size_t i = 1; i < rects.size(); ++i) {
    const TSegment h{rects[i].left, rects[i].right}, v{rects[i].top, rects[i].bottom};
    hIntersection = IntersectSegments(hIntersection, h);
    hUnion = UnionSegments(hUnion, h);
    vIntersection = IntersectSegments(vIntersection, v);
    vUnion = UnionSegments(vUnion, v);
  }
  if (!IsEmptySegment(vIntersection) && !IsEmptySegment(hUnion)) {
    out = TRect{hUnion.Start, vIntersection.Start, hUnion.End, vIntersection.End};
    return true;
  }
  if (!IsEmptySegment(hIntersection) && !IsEmptySegment(vUnion)) {
    out = TRect{hIntersection.Start, vUnion.Start, hIntersection.End, vUnion.End};
    return true;
  }
  return GetLargestCoveredRect(rects, out);
}

bool GetLargestCoveredRect(const TRects& rects, TRect& out) {
  if (rects.empty()) return false;
  int32_t minRight = rects[0].right, minBottom = rects[0].bottom, maxLeft = rects[0].left, maxTop = rects[0].top;
  for (const TRect& r : rects) {
    minRight = std::min(minRight, r.right);
    minBottom = std::min(minBottom, r.bottom);
    maxLeft = std::max(maxLeft, r.left);
    maxTop = std::max(maxTop, r.top);
  }
  std::vector<int32_t> lefts, tops, rights, bottoms;
  for (const TRect& r : rects) {
    if (r.left < minRight) AddUnique(lefts, r.left);
    if (r.top < minBottom) AddUnique(tops, r.top);
    if (r.right > maxLeft) AddUnique(rights, r.right);
    if (r.bottom > maxTop) AddUnique(bottoms, r.bottom);
  }
  const size_t total = lefts.size() * tops.size() * rights.size() * bottoms.size();
  int64_t best = 0;
  bool found = false;
  for (size_t k = 0; k < total; ++k) {
    const int32_t left = lefts[k % lefts.size()];
    const size_t k1 = k / lefts.size();
    const int32_t top = tops[k1 % tops.size()];
    const size_t k2 = k1 / tops.size();
    const int32_t right = rights[k2 % rights.size()];
    const int32_t bottom = bottoms[k2 / rights.size()];
    if (!PointInAnyRect(rects, {left, top}) || !PointInAnyRect(rects, {left, bottom}) ||
        !PointInAnyRect(rects, {right, bottom}) || !PointInAnyRect(rects, {right, top}))
      continue;
    const int64_t area = (static_cast<int64_t>(right) - left) * (static_cast<int64_t>(bottom) - top);
    if (area > best) {
      best = area;
      out = TRect{left, top, right, bottom};
      found = true;
    }
  }
  return found;
}

void MapPointProportionally(TPoint& p, const TRect& source, const TRect& target) {
  p.x = MulDivRound(p.x - source.left, target.right - target.left, source.right - source.left) + target.left;
  p.y = MulDivRound(p.y - source.top, target.bottom - target.top, source.bottom - source.top) + target.top;
}

void MapRectProportionally(TRect& r, const TRect& source, const TRect& target) {
  TPoint topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
  MapPointProportionally(topLeft, source, target);
  MapPointProportionally(bottomRight, source, target);
  r = TRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

std::string PackRectField(const TRect& r) {
  std::string field(20, '\0');
  auto put = [&](size_t offset, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) field[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  };
  put(0, 16);
  put(4, r.left);
  put(8, r.top);
  put(12, r.right);
  put(16, r.bottom);
  return field;
}
