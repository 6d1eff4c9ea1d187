// The snapped-window layout of the real desktop: the top-level windows in z order read into the
// records of uAeroSnapRoutines.
#pragma once

#include <windows.h>

#include "support/uAeroSnapRoutines.h"

// The window property that keeps a window out of the layout (any non-zero value).
inline constexpr char kAeroSnapExcludeProp[] = "VT_AeroSnap_Exclude";

// One pass over the top-level windows, topmost first: visible, not cloaked, with a client area or
// minimized, in an ordinary window band, without parent, not a tool window and without the
// exclusion property. Obscured windows are marked.
void CollectWindowLayout(TWindowLayout& layout);

// The snap rectangles, the snapped windows per monitor and the candidate (sizable) windows of
// the desktop. The left-out window (may be null) carries the exclusion property while the
// windows are read and comes first among the candidates; the property goes again on every path.
void CollectSnappedWindows(const TMonitors& monitors, const TRects& workAreas, HWND leftOut, TDesktopSnapLayout& out);
inline void GetDesktopSnapRects(const TMonitors& monitors, const TRects& workAreas, HWND leftOut,
                                TDesktopSnapLayout& out) {
  CollectSnappedWindows(monitors, workAreas, leftOut, out);
}
