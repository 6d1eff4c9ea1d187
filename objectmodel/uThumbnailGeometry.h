// Geometry of window thumbnails: fitting a source into a box, placing a thumbnail below an icon,
// and the expose switcher's grid of cells with its keyboard moves. No window is needed here, so
// all of it runs and is tested anywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "support/uRectangleRoutines.h"

struct TThumbnailSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TThumbnailSize&, const TThumbnailSize&) = default;
};

// The source fitted into the box keeping its aspect ratio (rounded, halves to even); a source
// that fits in both directions keeps its own size. 0 x 0 for an empty source or box.
TThumbnailSize FitThumbnailSize(int32_t sourceWidth, int32_t sourceHeight, int32_t maxWidth, int32_t maxHeight);

// wnd moved below the icon and its tooltip: left edge on the icon's, top below the union of icon
// and tooltip by edge pixels, shifted sideways back into the work area, and above the union when
// it would leave the work area at the bottom.
TRect PlaceRectNearIconAndTooltip(const TRect& icon, const TRect& tooltip, const TRect& workArea, int32_t edge,
                                  TRect wnd);

// --- Expose switcher -------------------------------------------------------------------------

// The area less 5 % of its width left and right and 5 % of its height top and bottom.
TRect ExposeContentArea(const TRect& area);
// The cells of count groups in the area: a grid of ceil(sqrt(count)) columns whose last row
// spreads over the whole width; each cell leaves room for a caption below (iconHeight + 26) and
// 4 pixels on every side.
TRects LayoutExposeCells(const TRect& area, int count, int32_t iconHeight);
// The cell less a window frame (frame: the frame rectangle of an empty client area, so its left
// and top are negative).
TRect ShrinkByFrame(const TRect& cell, const TRect& frame);
// Top-left corner of a width x height rectangle centred in the cell.
TPoint CenterInCell(const TRect& cell, int32_t width, int32_t height);

enum TExposeDirection : int { edLeft = 0, edUp = 1, edRight = 2, edDown = 3 };

// The next cell from cell `from` in the direction, -1 when there is none in this area. thumbnail
// is the selected thumbnail's rectangle (it decides between two cells below or above).
int NextExposeCell(const TRects& cells, int from, TExposeDirection direction, const TRect& thumbnail);
// The area the selection moves to when it leaves `current` in the direction from the cell: one
// that lies wholly on that side and overlaps the cell's span across, nearest first; -1 for none.
// Areas without groups are passed with hasGroups false and never chosen.
int FindExposeAreaInDirection(const TRects& areas, const std::vector<bool>& hasGroups, int current,
                              const TRect& cell, TExposeDirection direction);
// In the area moved to, the cell on the facing side nearest to the selection: first among the
// cells sharing the highlighted thumbnail's span across the move, then among those sharing the
// old cell's span; -1 when none shares either.
int FindFacingExposeCell(const TRects& cells, TExposeDirection direction, const TRect& highlight,
                         const TRect& currentCell);
