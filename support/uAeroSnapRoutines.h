// Snapped-window layout: which half or quarter of a monitor's work area a window fills, which
// windows sit snapped on each monitor, and which half or quarter they leave free. Shared by the
// center's snap assist and the hook library's snapping. Everything here works on plain records, so
// the layout logic runs (and is tested) without windows; uAeroSnapWindows reads the real desktop.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/MultiMonDeclarations.h"
#include "support/uRectangleRoutines.h"

enum TSnapKind : int32_t {
  skNone = 0,
  skMax = 1,
  skLeft = 2,
  skRight = 3,
  skVert = 4,
  skHorz = 5,
  skTopLeft = 6,
  skTopRight = 7,
  skBottomLeft = 8,
  skBottomRight = 9,
};
constexpr int kSnapKindCount = 10;

// One rectangle per snap kind (empty where no window holds that kind).
using TSnapRects = std::array<TRect, kSnapKindCount>;
// One TSnapRects per monitor, in the order of the monitor list.
using TDesktopSnapRects = std::vector<TSnapRects>;
using TSnapHandles = std::vector<TWindowHandle>;
using TArrayOfSnapHandles = std::vector<TSnapHandles>;

// Every edge of a differs from the same edge of b by at most the tolerance.
bool IsRectNearlyEqual(const TRect& a, const TRect& b, int32_t tolerance);
inline bool SameRectWithin(const TRect& a, const TRect& b, int32_t tolerance) {
  return IsRectNearlyEqual(a, b, tolerance);
}

// The kind of part of the work area the rectangle fills (edges within 1 pixel count as touching);
// skNone when it sticks out of the work area by more than a pixel or fills no named part.
TSnapKind GetSnapKindOfRect(const TRect& rect, const TRect& work);
inline TSnapKind ClassifySnapRect(const TRect& rect, const TRect& work) {
  return GetSnapKindOfRect(rect, work);
}
// A half (left or right) or a quarter: the kinds snapping fills and snap assist offers.
bool IsHalfOrQuarterSnapKind(TSnapKind kind);

// The part of the work area that the snapped rectangles leave free, when that part is one
// rectangle and a half or a quarter; else skNone and an empty rectangle.
TSnapKind FindFreeSnapZone(const TSnapRects& snapRects, const TRect& work, TRect& freeRect);

// One top-level window as the layout sees it, topmost first.
struct TSnappedWindowInfo {
  TWindowHandle Wnd = nullptr;
  TMonitorHandle Monitor = nullptr;  // the monitor nearest to WndRc
  TRect WndRc;                       // the visible rectangle
  bool IsObscured = false;           // minimized, or overlapped by a window above it
  bool IsMinimized = false;
  bool IsResizable = false;  // has a sizing frame
};
using TWindowLayout = std::vector<TSnappedWindowInfo>;

// Sets IsObscured: minimized, or intersecting any window before it in the list.
void MarkObscuredWindows(TWindowLayout& layout);

struct TDesktopSnapLayout {
  TDesktopSnapRects SnapRects;          // one per monitor
  TArrayOfSnapHandles SnappedWindows;   // per monitor, the windows holding a half or quarter
  TSnapHandles ResizableWindows;        // the left-out window first, then every sizable window
};

// The snap rectangles and handle lists of a collected layout (obscured windows already marked):
// sizable windows (obscured ones too) are candidates; each unobscured window holding a half or
// quarter of its monitor's work area is that monitor's rectangle of its kind (a later one of the
// same kind replaces an earlier one) and one of its snapped windows.
void ComputeDesktopSnapLayout(const TWindowLayout& layout, const TMonitors& monitors, const TRects& workAreas,
                              TWindowHandle leftOut, TDesktopSnapLayout& out);

// ---- Zone layout: where a window dragged to an edge or corner lands ----

// The desktop monitors, their work areas and the zones of each, in the same order.
struct TSnapRectsInfo {
  TMonitors Monitors;
  TRects MonitorRects;
  TDesktopSnapRects SnapRects;
};

// The zones of one monitor from its work area and the rectangles of the windows already snapped
// there (only the half and quarter kinds of snapped count): the halves and quarters end where a
// snapped window begins; the other four kinds stay empty.
TSnapRects CalcSnapZones(const TRect& work, const TSnapRects& snapped);
// One pseudo monitor (handle value 1) for a work rectangle, with no snapped windows.
void GetWorkRectSnapRects(TSnapRectsInfo& info, const TRect& workRect);
