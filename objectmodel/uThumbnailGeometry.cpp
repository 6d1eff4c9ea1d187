#include "objectmodel/uThumbnailGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

TThumbnailSize FitThumbnailSize(int32_t sourceWidth, int32_t sourceHeight, int32_t maxWidth, int32_t maxHeight) {
  if (sourceWidth < 1 || sourceHeight < 1 || maxWidth < 1 || maxHeight < 1) return {};
  if (sourceWidth <= maxWidth && sourceHeight <= maxHeight) return {sourceWidth, sourceHeight};
  const int64_t sw = sourceWidth, sh = sourceHeight, w = maxWidth, h = maxHeight;
  if (h * sw < w * sh)
    return {static_cast<int32_t>(std::nearbyint(static_cast<double>(h * sw) / static_cast<double>(sh))), maxHeight};
  return {maxWidth, static_cast<int32_t>(std::nearbyint(static_cast<double>(w * sh) / static_cast<double>(sw)))};
}

TRect PlaceRectNearIconAndTooltip(const TRect& icon, const TRect& tooltip, const TRect& workArea, int32_t edge,
                                  TRect wnd) {
  TRect u = icon;
  if (!IsRectEmpty(tooltip)) {
    if (IsRectEmpty(u)) {
      u = tooltip;
    } else {
      u.left = std::min(u.left, tooltip.left);
      u.top = std::min(u.top, tooltip.top);
      u.right = std::max(u.right, tooltip.right);
      u.bottom = std::max(u.bottom, tooltip.bottom);
    }
  }
  const int32_t width = RectWidth(wnd), height = RectHeight(wnd);
  wnd = RectFromBounds(icon.left, u.bottom + edge, width, height);
  if (wnd.left < workArea.left)
    OffsetRect(wnd, workArea.left - wnd.left, 0);
  else if (wnd.right > workArea.right)
    OffsetRect(wnd, workArea.right - wnd.right, 0);
  if (wnd.bottom > workArea.bottom) OffsetRect(wnd, 0, (u.top - edge) - wnd.bottom);
  return wnd;
}

TRect ExposeContentArea(const TRect& area) {
  // Exact quotients of integers, so that a margin of x.5 rounds to even as intended.
  const auto margin = [](int32_t length) {
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(int64_t{length} * 5) / 100.0));
  };
  const int32_t dx = margin(RectWidth(area)), dy = margin(RectHeight(area));
  return {area.left + dx, area.top + dy, area.right - dx, area.bottom - dy};
}

TRects LayoutExposeCells(const TRect& area, int count, int32_t iconHeight) {
  TRects cells;
  if (count <= 0) return cells;
  const TRect a = ExposeContentArea(area);
  int root = static_cast<int>(std::sqrt(static_cast<double>(count)));
  while (root * root > count) --root;
  while ((root + 1) * (root + 1) <= count) ++root;
  const int columns = root * root == count ? root : root + 1;
  const int rows = (count - 1) / columns + 1;
  const int32_t rowHeight = RectHeight(a) / rows;
  const int lastRowCount = count - (rows - 1) * columns;
  cells.reserve(static_cast<size_t>(count));
  for (int g = 0; g < count; ++g) {
    const int i = g / columns, j = g % columns;
    const int32_t w = RectWidth(a) / (i == rows - 1 ? lastRowCount : columns);
    TRect cell;
    cell.left = a.left + w * j;
    cell.right = a.left + w * (j + 1);
    cell.top = a.top + rowHeight * i;
    cell.bottom = cell.top + rowHeight - iconHeight - 26;
    cells.push_back({cell.left + 4, cell.top + 4, cell.right - 4, cell.bottom - 4});
  }
  return cells;
}

TRect ShrinkByFrame(const TRect& cell, const TRect& frame) {
  return {cell.left - frame.left, cell.top - frame.top, cell.right - frame.right, cell.bottom - frame.bottom};
}

TPoint CenterInCell(const TRect& cell, int32_t width, int32_t height) {
  return {(cell.left + cell.right - width) / 2, (cell.top + cell.bottom - height) / 2};
}

namespace {

int32_t Overlap(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
  return std::max(0, std::min(a2, b2) - std::max(a1, b1));
}
bool SameRow(const TRect& a, const TRect& b) {
  return a.top == b.top && a.bottom == b.bottom;
}

}  // namespace

int NextExposeCell(const TRects& cells, int from, TExposeDirection direction, const TRect& thumbnail) {
  const int n = static_cast<int>(cells.size());
  if (from < 0 || from >= n) return -1;
  const TRect& p = cells[static_cast<size_t>(from)];
  switch (direction) {
    case edLeft:
      return from > 0 && SameRow(cells[static_cast<size_t>(from - 1)], p) ? from - 1 : -1;
    case edRight:
      return from + 1 < n && SameRow(cells[static_cast<size_t>(from + 1)], p) ? from + 1 : -1;
    case edUp: {
      int found = -1;
      for (int k = from - 1; k >= 0; --k) {
        const TRect& c = cells[static_cast<size_t>(k)];
        if (c.bottom > p.top) continue;
        if (c.left == p.left && c.right == p.right) return k;
        if (c.left >= p.left && c.left < p.right) {
          found = k;
          break;
        }
      }
      if (found < 0) return -1;
      int best = found;
      int32_t bestOverlap = -1;
      const TRect& row = cells[static_cast<size_t>(found)];
      for (int k = found; k >= 0; --k) {
        const TRect& c = cells[static_cast<size_t>(k)];
        if (!SameRow(c, row) || c.right <= p.left) break;
        const int32_t overlap = Overlap(c.left, c.right, thumbnail.left, thumbnail.right);
        if (overlap >= bestOverlap) {  // walking leftwards: equal overlaps end on the leftmost
          best = k;
          bestOverlap = overlap;
        }
      }
      return best;
    }
    case edDown:
      for (int k = from + 1; k < n; ++k) {
        const TRect& c = cells[static_cast<size_t>(k)];
        if (c.top < p.bottom) continue;
        if (c.left <= p.left && c.right >= p.right) return k;
        if (c.left < p.left && c.right > p.left) {
          if (k + 1 < n && SameRow(cells[static_cast<size_t>(k + 1)], c)) {
            const TRect& d1 = cells[static_cast<size_t>(k + 1)];
            return thumbnail.right - d1.left >= c.right - thumbnail.left ? k + 1 : k;
          }
          return k;
        }
        if (c.left >= p.left && c.left < p.right) return k;
      }
      return -1;
  }
  return -1;
}

int FindExposeAreaInDirection(const TRects& areas, const std::vector<bool>& hasGroups, int current,
                              const TRect& cell, TExposeDirection direction) {
  int best = -1;
  int64_t bestGap = std::numeric_limits<int64_t>::max();
  for (size_t k = 0; k < areas.size(); ++k) {
    if (static_cast<int>(k) == current || k >= hasGroups.size() || !hasGroups[k]) continue;
    const TRect& a = areas[k];
    int64_t gap = -1;
    switch (direction) {
      case edLeft:
        if (a.right <= cell.left && Overlap(a.top, a.bottom, cell.top, cell.bottom) > 0) gap = cell.left - a.right;
        break;
      case edRight:
        if (a.left >= cell.right && Overlap(a.top, a.bottom, cell.top, cell.bottom) > 0) gap = a.left - cell.right;
        break;
      case edUp:
        if (a.bottom <= cell.top && Overlap(a.left, a.right, cell.left, cell.right) > 0) gap = cell.top - a.bottom;
        break;
      case edDown:
        if (a.top >= cell.bottom && Overlap(a.left, a.right, cell.left, cell.right) > 0) gap = a.top - cell.bottom;
        break;
    }
    if (gap < 0 || gap >= bestGap) continue;
    best = static_cast<int>(k);
    bestGap = gap;
    if (gap == 0) break;
  }
  return best;
}

int FindFacingExposeCell(const TRects& cells, TExposeDirection direction, const TRect& highlight,
                         const TRect& currentCell) {
  const bool horizontal = direction == edLeft || direction == edRight;
  const auto nearest = [&](const TRect& span) {
    int best = -1;
    int64_t bestGap = std::numeric_limits<int64_t>::max();
    for (size_t k = 0; k < cells.size(); ++k) {
      const TRect& c = cells[k];
      const bool shares = horizontal ? Overlap(c.top, c.bottom, span.top, span.bottom) > 0
                                     : Overlap(c.left, c.right, span.left, span.right) > 0;
      if (!shares) continue;
      int64_t gap = 0;
      switch (direction) {
        case edLeft: gap = int64_t{currentCell.left} - c.right; break;
        case edRight: gap = int64_t{c.left} - currentCell.right; break;
        case edUp: gap = int64_t{currentCell.top} - c.bottom; break;
        case edDown: gap = int64_t{c.top} - currentCell.bottom; break;
      }
      if (gap < 0) gap = -gap;
      if (gap < bestGap) {
        best = static_cast<int>(k);
        bestGap = gap;
      }
    }
    return best;
  };
  const int byHighlight = nearest(highlight);
  return byHighlight >= 0 ? byHighlight : nearest(currentCell);
}
