// Small pure routines over rectangles, points and rectangle lists, used for monitor choice,
// window placement and layout. They need no window, so the monitor logic built on them runs
// (and is tested) anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A rectangle as the system has it: signed 32-bit edges, right and bottom exclusive.
struct TRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

using TRects = std::vector<TRect>;

// Conversions from and to the platform's records of the same shape (RECT, POINT), without
// naming them here.
template <typename R>
TRect ToTRect(const R& r) {
  return TRect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
               static_cast<int32_t>(r.bottom)};
}
template <typename R>
R FromTRect(const TRect& r) {
  R result{};
  result.left = r.left;
  result.top = r.top;
  result.right = r.right;
  result.bottom = r.bottom;
  return result;
}
template <typename P>
TPoint ToTPoint(const P& p) {
  return TPoint{static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)};
}

inline int32_t RectWidth(const TRect& r) {
  return r.right - r.left;
}
inline int32_t RectHeight(const TRect& r) {
  return r.bottom - r.top;
}
// Empty as the system counts it: no width or no height.
inline bool IsRectEmpty(const TRect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}
inline bool PtInRect(const TRect& r, const TPoint& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
// The common part of two rectangles; false (and an all-zero rectangle) when they share nothing.
bool IntersectRect(TRect& out, const TRect& a, const TRect& b);
void OffsetRect(TRect& r, int32_t dx, int32_t dy);

bool IsRectPortrait(const TRect& r);
// True when exactly one of two display orientations (0-3 for 0, 90, 180, 270 degrees) is a
// quarter turn.
bool IsOrientationSwapped(int32_t a, int32_t b);
TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
TPoint MakePointXY(int32_t x, int32_t y);
int32_t RectCenterY(const TRect& r);
TPoint RectCenter(const TRect& r);

int IndexOfRect(const TRects& list, const TRect& r);
// The entry that contains the point, else the nearest one (the earlier on ties); -1 for an
// empty list.
int FindNearestRect(const TRects& list, const TPoint& p);
bool GetNearestRect(const TRects& list, const TPoint& p, TRect& out);
// The entry that shares the largest area with the rectangle, else the nearest one; -1 only
// for an empty list.
int FindMostOverlappingRect(const TRects& list, const TRect& r);
bool GetMostOverlappingRect(const TRects& list, const TRect& r, TRect& out);
// Moves (never resizes) the rectangle into the container; a rectangle larger than the
// container ends on its left and top edges. True when it moved.
bool MoveRectInside(const TRect& container, TRect& r);

// ---- routines of the hook library's build ----

// (a * b) / c rounded half away from zero, as the system's MulDiv: -1 when c is 0 or the result
// does not fit 32 bits.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c);
TRect RectFromBounds(int32_t left, int32_t top, int32_t width, int32_t height);
bool SameTopLeft(const TRect& a, const TRect& b);
// Each edge through MulDivRound, in the order left, top, right, bottom.
void ScaleRect(TRect& r, int32_t numerator, int32_t denominator);
// The middle, truncated toward zero, without overflow for any edges.
int32_t RectCenterX(const TRect& r);
// Inserts at index (moving the rest up) or appends for a negative index; -1 (nothing changed)
// for an index at or past the end. Returns where the rectangle went.
int InsertRect(TRects& rects, const TRect& r, int index);
// All four edges inclusive.
bool PointInAnyRect(const TRects& rects, const TPoint& p);
// One rectangle the monitors cover together: side by side, stacked, or the largest covered one.
bool GetSpanningRect(const TRects& rects, TRect& out);
// The largest rectangle of monitor edges whose four corners all lie on some monitor; the first
// of equal areas wins. False (out untouched) when none qualifies.
bool GetLargestCoveredRect(const TRects& rects, TRect& out);
void MapPointProportionally(TPoint& p, const TRect& source, const TRect& target);
void MapRectProportionally(TRect& r, const TRect& source, const TRect& target);
// One message field: the length 16 and the rectangle's four edges, little-endian.
std::string PackRectField(const TRect& r);

// Reads one 16-byte field of a message field string at the 1-based running position; on
// success the position moves past the field. False (nothing changed) when the field is not
// exactly 16 bytes or the data is too short.
bool ReadMessageRectField(const std::string& block, int& position, TRect& out);
