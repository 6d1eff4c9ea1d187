// Moving the pointer between monitors without the system: which monitor comes next and where on
// it the pointer lands.
#pragma once

#include "support/uRectangleRoutines.h"

// The monitor after (or before) the one at index in a list of count monitors, wrapping at both
// ends. A pointer on no listed monitor (index -1, a list not yet refreshed) goes to the first
// monitor on "next" and to the last on "previous". -1 when there are no monitors.
int NeighbourMonitorIndex(int index, int count, bool next);

// The point at the same proportional place in the target rectangle, rounded to the nearest pixel.
TPoint MapPointBetweenRects(TPoint point, const TRect& from, const TRect& to);
