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
