#include "support/uAeroSnapRoutines.h"

#include <algorithm>
#include <cstdlib>

bool IsRectNearlyEqual(const TRect& a, const TRect& b, int32_t tolerance) {
  return std::abs(int64_t{a.left} - b.left) <= tolerance && std::abs(int64_t{a.top} - b.top) <= tolerance &&
         std::abs(int64_t{a.right} - b.right) <= tolerance && std::abs(int64_t{a.bottom} - b.bottom) <= tolerance;
}

TSnapKind GetSnapKindOfRect(const TRect& rect, const TRect& work) {
  TRect common;
  IntersectRect(common, rect, work);
  if (!IsRectNearlyEqual(common, rect, 1)) return skNone;
  const auto close = [](int32_t a, int32_t b) { return std::abs(int64_t{a} - b) <= 1; };
  int mask = 0;
  if (close(rect.left, work.left)) mask |= 1;
  if (close(rect.top, work.top)) mask |= 2;
  if (close(rect.right, work.right)) mask |= 4;
  if (close(rect.bottom, work.bottom)) mask |= 8;
  switch (mask) {
    case 15: return skMax;
    case 11: return skLeft;
    case 14: return skRight;
    case 10: return skVert;
    case 5: return skHorz;
    case 3: return skTopLeft;
    case 6: return skTopRight;
    case 9: return skBottomLeft;
    case 12: return skBottomRight;
    default: return skNone;
  }
}

bool IsHalfOrQuarterSnapKind(TSnapKind kind) {
  switch (kind) {
    case skLeft:
    case skRight:
    case skTopLeft:
    case skTopRight:
    case skBottomLeft:
    case skBottomRight:
      return true;
    default:
      return false;
  }
}

namespace {

// Adds to out the parts of piece outside cut (at most four, disjoint).
void SubtractRect(const TRect& piece, const TRect& cut, TRects& out) {
  TRect common;
  if (!IntersectRect(common, piece, cut)) {
    out.push_back(piece);
    return;
  }
  if (common.top > piece.top) out.push_back({piece.left, piece.top, piece.right, common.top});
  if (common.bottom < piece.bottom) out.push_back({piece.left, common.bottom, piece.right, piece.bottom});
  if (common.left > piece.left) out.push_back({piece.left, common.top, common.left, common.bottom});
  if (common.right < piece.right) out.push_back({common.right, common.top, piece.right, common.bottom});
}

}  // namespace

TSnapKind FindFreeSnapZone(const TSnapRects& snapRects, const TRect& work, TRect& freeRect) {
  freeRect = TRect{};
  if (IsRectEmpty(work)) return skNone;
  TRects pieces{work};
  for (const TRect& r : snapRects) {
    if (IsRectEmpty(r)) continue;
    TRects next;
    for (const TRect& piece : pieces) SubtractRect(piece, r, next);
    pieces.swap(next);
    if (pieces.empty()) return skNone;
  }
  // The pieces are disjoint: they form one rectangle exactly when they fill their bounds.
  TRect bounds = pieces.front();
  int64_t area = 0;
  for (const TRect& piece : pieces) {
    bounds.left = std::min(bounds.left, piece.left);
    bounds.top = std::min(bounds.top, piece.top);
    bounds.right = std::max(bounds.right, piece.right);
    bounds.bottom = std::max(bounds.bottom, piece.bottom);
    area += int64_t{RectWidth(piece)} * RectHeight(piece);
  }
  if (area != int64_t{RectWidth(bounds)} * RectHeight(bounds)) return skNone;
  const TSnapKind kind = GetSnapKindOfRect(bounds, work);
  if (!IsHalfOrQuarterSnapKind(kind)) return skNone;
  freeRect = bounds;
  return kind;
}

void MarkObscuredWindows(TWindowLayout& layout) {
  for (size_t i = 0; i < layout.size(); ++i) {
    TSnappedWindowInfo& info = layout[i];
    info.IsObscured = info.IsMinimized;
    for (size_t j = 0; j < i && !info.IsObscured; ++j) {
      TRect common;
      if (IntersectRect(common, info.WndRc, layout[j].WndRc)) info.IsObscured = true;
    }
  }
}

void ComputeDesktopSnapLayout(const TWindowLayout& layout, const TMonitors& monitors, const TRects& workAreas,
                              TWindowHandle leftOut, TDesktopSnapLayout& out) {
  out.SnapRects.assign(monitors.size(), TSnapRects{});
  out.SnappedWindows.assign(monitors.size(), TSnapHandles{});
  out.ResizableWindows.clear();
  if (leftOut) out.ResizableWindows.push_back(leftOut);
  for (const TSnappedWindowInfo& info : layout)
    if (info.IsResizable && info.Wnd != leftOut) out.ResizableWindows.push_back(info.Wnd);
  for (const TSnappedWindowInfo& info : layout) {
    if (info.IsObscured) continue;
    const auto it = std::find(monitors.begin(), monitors.end(), info.Monitor);
    if (it == monitors.end()) continue;
    const size_t index = static_cast<size_t>(it - monitors.begin());
    if (index >= workAreas.size()) continue;
    const TSnapKind kind = GetSnapKindOfRect(info.WndRc, workAreas[index]);
    if (!IsHalfOrQuarterSnapKind(kind)) continue;
    out.SnapRects[index][kind] = info.WndRc;
    out.SnappedWindows[index].push_back(info.Wnd);
  }
}

namespace {

bool FacesLeftHalf(TSnapKind kind) { return kind == skLeft || kind == skTopLeft || kind == skBottomLeft; }

// The side of a snapped rectangle that faces the free part horizontally (its right side when it
// sits on the left) and vertically (its bottom when it sits at the top).
int32_t FacingX(TSnapKind kind, const TRect& r) { return FacesLeftHalf(kind) ? r.right : r.left; }
int32_t FacingY(TSnapKind kind, const TRect& r) {
  return kind == skTopLeft || kind == skTopRight ? r.bottom : r.top;
}

enum class TCombine { First, Min, Max };

// The value over the listed kinds that are present, combined by the rule; fallback when none is.
template <size_t N, class Edge>
int32_t ZoneValue(const TSnapRects& snapped, const TSnapKind (&kinds)[N], TCombine rule, int32_t fallback, Edge edge) {
  bool found = false;
  int32_t value = fallback;
  for (TSnapKind kind : kinds) {
    const TRect& r = snapped[kind];
    if (IsRectEmpty(r)) continue;
    const int32_t v = edge(kind, r);
    if (!found) {
      value = v;
      found = true;
    } else if (rule == TCombine::Min) {
      value = std::min(value, v);
    } else if (rule == TCombine::Max) {
      value = std::max(value, v);
    }
  }
  return value;
}

}  // namespace

TSnapRects CalcSnapZones(const TRect& work, const TSnapRects& snapped) {
  TSnapRects zones{};
  const int32_t cx = static_cast<int32_t>(work.left + (int64_t{work.right} - work.left) / 2);
  const int32_t cy = static_cast<int32_t>(work.top + (int64_t{work.bottom} - work.top) / 2);
  const auto x = [&](auto const& kinds, TCombine rule) { return ZoneValue(snapped, kinds, rule, cx, FacingX); };
  const auto y = [&](auto const& kinds) { return ZoneValue(snapped, kinds, TCombine::First, cy, FacingY); };
  using K = TSnapKind;
  static constexpr K kLeftX[] = {skTopRight, skBottomRight, skRight};
  static constexpr K kRightX[] = {skTopLeft, skBottomLeft, skLeft};
  static constexpr K kTopLeftX[] = {skBottomLeft, skTopRight, skBottomRight, skRight};
  static constexpr K kTopLeftY[] = {skBottomLeft, skTopRight, skBottomRight};
  static constexpr K kTopRightX[] = {skBottomRight, skTopLeft, skBottomLeft, skLeft};
  static constexpr K kTopRightY[] = {skBottomRight, skTopLeft, skBottomLeft};
  static constexpr K kBottomLeftX[] = {skTopLeft, skBottomRight, skTopRight, skRight};
  static constexpr K kBottomLeftY[] = {skTopLeft, skBottomRight, skTopRight};
  static constexpr K kBottomRightX[] = {skTopRight, skBottomLeft, skTopLeft, skLeft};
  static constexpr K kBottomRightY[] = {skTopRight, skBottomLeft, skTopLeft};
  zones[skLeft] = {work.left, work.top, x(kLeftX, TCombine::Min), work.bottom};
  zones[skRight] = {x(kRightX, TCombine::Max), work.top, work.right, work.bottom};
  zones[skTopLeft] = {work.left, work.top, x(kTopLeftX, TCombine::First), y(kTopLeftY)};
  zones[skTopRight] = {x(kTopRightX, TCombine::First), work.top, work.right, y(kTopRightY)};
  zones[skBottomLeft] = {work.left, y(kBottomLeftY), x(kBottomLeftX, TCombine::First), work.bottom};
  zones[skBottomRight] = {x(kBottomRightX, TCombine::First), y(kBottomRightY), work.right, work.bottom};
  return zones;
}

void GetWorkRectSnapRects(TSnapRectsInfo& info, const TRect& workRect) {
  info.Monitors.assign(1, reinterpret_cast<TMonitorHandle>(uintptr_t{1}));
  info.MonitorRects.assign(1, workRect);
  info.SnapRects.assign(1, CalcSnapZones(workRect, TSnapRects{}));
}
