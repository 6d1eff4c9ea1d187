// The arithmetic of the placing actions (move to monitor, the monitor selector, maximize over
// monitors, resize, align) on plain rectangles, so that it runs and is tested without windows.
// The actions gather the rectangles from the monitor client and hand the results to the system.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/uAeroSnapRoutines.h"
#include "support/uRectangleRoutines.h"

namespace hook {

// ---- moving to another monitor ----

enum TMoveToMonitorMode : int32_t {
  mtmAsIs = 0,         // position mapped, size kept
  mtmKeepRatio = 1,    // position and size scaled by the work areas' ratio
  mtmKeepVisible = 2,  // position mapped, then pushed (and if need be shrunk) into the target
};

// The rectangle carried from one work area to another. dpiFrom/dpiTo scale the rectangle and the
// source area first (a per-monitor-aware process; pass equal values otherwise). sizeChanged is
// set when the result's size differs from the rectangle's.
TRect MapRectBetweenWorkAreas(TMoveToMonitorMode mode, bool sizeable, TRect sourceWork, const TRect& targetWork,
                              TRect rect, int32_t dpiFrom, int32_t dpiTo, bool& sizeChanged);

// The position in the monitor list that "monitor_index" names: 1..N that monitor, -1 the next
// after the current one, -2 the one before (both cyclic); -1 for no move (0, other negatives,
// beyond N, or no monitors).
int ResolveMonitorPosition(int monitorIndex, int currentPosition, int count);

// skLeft or skRight when the rectangle fills that half of the work area (1 pixel of slack at the
// centre) and a pre-snap size is kept; skNone otherwise.
TSnapKind GetHalfSnapKind(const TRect& work, const TRect& rect, bool haveNormalPosition);
// skMax the whole area, skLeft / skRight its halves; empty for other kinds.
TRect HalfSnapRect(TSnapKind kind, const TRect& work);

// A rectangle of the given size centred on the point; each axis snaps to a work-area edge it
// comes within 50 pixels (at 96 DPI) of, the near edge first.
TRect DragPreviewRect(int32_t width, int32_t height, const TPoint& point, const TRect& work, int32_t dpi);

// ---- the monitor selector's miniature ----

struct TSelectorLayout {
  TRects MonitorRects;  // client rectangles, one per desktop monitor
  TRect UnionRect;      // their union, at (0, 0)
  TPoint UnionOrigin;   // the union's top-left before it was moved
  int32_t FrameSize = 1;
  int32_t Dpi = 96;
  bool RightToLeft = false;
  TRect VirtualScreen;
};

int32_t SelectorFrameSize(int32_t dpi);
// One tenth of the screen at 96 DPI (dpi / 960), mirrored inside the virtual screen on a
// right-to-left desktop, each monitor offset by the frame.
TSelectorLayout CalcSelectorLayout(const TRects& monitorRects, const TRect& virtualScreen, int32_t dpi,
                                   bool rightToLeft);
// A screen rectangle (the thumbnail, the shadow) in client coordinates, at least two frames wide
// and high; raised thumbnails are 2 pixels larger.
TRect SelectorScreenToClientRect(const TSelectorLayout& layout, TRect screen, bool raised);
TPoint SelectorClientToScreenPoint(const TSelectorLayout& layout, const TPoint& p);
int SelectorMonitorIndexAt(const TSelectorLayout& layout, const TPoint& p);
// The number drawn on each desktop monitor: 1 + the position of its rectangle in the device list
// with clones filtered (0 when it is not there).
std::vector<int> SelectorDisplayNumbers(const TRects& desktopRects, const TRects& deviceRects);
// Square n (0..8, row-major 3 x 3) of the given side in the area, the outer ones pushed out by
// the frame.
TRect LayoutActionRect(const TRect& area, int n, int32_t size, int32_t frameSize);
// The monitors (ascending) a band from first to last touches; a band of no width or no height is
// one pixel thick in that direction.
std::vector<int> SelectedMonitorsIndexes(const TRects& monitorRects, const TPoint& first, const TPoint& last);

// ---- maximizing over several monitors ----

// "monitor_mask": eight hexadecimal digits, the mask's bytes lowest first ("03000000" = 3); any
// other text is 0.
uint32_t MonitorMaskFromText(const std::string& text);
std::string MonitorMaskToText(uint32_t mask);

struct TDesktopMaximizeArea {
  TRect Area;
  uint32_t Mask = 0;
  bool FrameMode = false;  // every monitor chosen: frames go beyond the area
};
// The area the chosen work areas span (mask 0: all); without a spanning rectangle the window's
// own work area (ownIndex) alone.
TDesktopMaximizeArea CalcDesktopMaximizeArea(const TRects& workRects, uint32_t mask, int ownIndex);
// The window rectangle of a frame pushed beyond the area, except at the top, where only the side
// frame is added so the caption stays inside. frame: the insets AdjustWindowRectEx adds.
TRect FramedAreaRect(const TRect& area, const TRect& frameInsets);
// The selector's choice from the monitor pressed to the monitor hovered: every monitor whose work
// area meets their union, and the rectangle those span (else the first one's alone).
TRect CalcSelectionRect(const TRects& monitorRects, const TRects& workRects, int first, int current, uint32_t& mask);

// ---- resizing ----

enum TMeasureUnit : int32_t { muPixels = 0, muPercentOfCurrentMonitor = 1, muPercentOfDesktop = 2 };

// Truncating conversion of one dimension between units.
int32_t ConvertDimension(int32_t value, int fromUnit, int toUnit, int32_t monitorSize, int32_t desktopSize);

// One dimension of the size dialog: ticked or not, the value in each unit, the chosen unit.
struct TSizeDialogDimension {
  bool Checked = false;
  int Unit = -1;  // no radio button chosen
  std::array<int32_t, 3> Values{};
};
using TSizeDialogState = std::array<TSizeDialogDimension, 2>;
// The dialog's controls for a size text; an unreadable part stops the filling there.
TSizeDialogState ParseSizeDialogText(const std::string& text, const std::array<int32_t, 2>& monitorSize,
                                     const std::array<int32_t, 2>& desktopSize);
std::string ComposeSizeDialogText(const TSizeDialogState& state);

// Pushes the rectangle into the area per axis (cut at the start when larger); true when it moved.
bool MakeRectVisibleIn(TRect& rect, const TRect& area);

// The console screen buffer a window of that size needs; true when it must grow (cols, rows get
// the new size, never smaller than before).
bool ConsoleBufferForWindow(int32_t clientWidth, int32_t clientHeight, int32_t visibleCols, int32_t visibleRows,
                            int32_t windowWidth, int32_t windowHeight, int32_t nonClientWidth,
                            int32_t nonClientHeight, int32_t& cols, int32_t& rows);

// ---- aligning ----

// A shift in pixels: "monitor_percents" of the area's extent, "percents" of the desktop's.
int32_t ShiftToPixels(int32_t value, int unit, int32_t areaExtent, int32_t desktopExtent);
// The new top-left of the rectangle for an alignment code (0-8 the 3 x 3 grid, 9/10 left/right
// edge, 11/12 top/bottom edge, others no change); shifts point inwards from the aligned edge.
TPoint AlignRectTopLeft(int code, const TRect& area, const TRect& rect, int32_t xShift, int32_t yShift);
// A shift edit takes digits anywhere and one minus sign, only in front.
bool IsAcceptedShiftChar(const std::wstring& text, size_t selStart, size_t selEnd, wchar_t ch);
// The shift an edit's text gives, or the old one when the text is no integer.
int32_t ReadShiftText(const std::wstring& text, int32_t oldValue);

}  // namespace hook
