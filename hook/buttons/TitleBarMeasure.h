// The title-bar measurement of windows that draw their own title bars (browsers, ribbons, chat
// programs), without windows: grouping the rectangles that accessibility reports in the title
// band, how deep the client walk goes per program, and how often the check runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hook/support/AccessibleWalk.h"

namespace hook {

struct TBandRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Every rectangle is widened to the right by width and flattened to one row; overlapping ones
// merge. One group: false. Otherwise left := the left edge of the rightmost group (the window's
// own buttons) and right := the largest right edge of the other groups (without the widening);
// gaps narrower than width are no free space.
bool SplitButtonGroups(const std::vector<TBandRect>& rects, int32_t width, int32_t& right, int32_t& left);

// How deep the client walk goes: 4 outside Chromium-type windows; per browser and version else
// (0: top-level elements only).
int ClientWalkDepth(bool chromiumWindow, const std::string& hostExeName, uint32_t majorVersion, uint32_t minorVersion);

// The next check: ten times this one's duration, at least 500 ms (1000 ms in an Office process),
// at most 5000 ms.
uint32_t NextAccessibilityCheckInterval(uint32_t durationMs, bool officeProcess);

// Accessible roles the measurement looks at (the system's ROLE_SYSTEM_* values).
namespace acc_role {
constexpr int32_t kTitleBar = 1, kPopupMenu = 11, kMenuItem = 12, kGrouping = 20, kPageTab = 37, kPushButton = 43,
                  kDropDownButton = 56, kMenuButton = 57, kDropDownGridButton = 58, kPageTabList = 60;
}

// An element kept beyond a walk (a chat program's boundary elements): where it is now.
struct TAccElementRef {
  std::shared_ptr<IAccNode> Node;
  TAccChild Child;
  explicit operator bool() const { return Node != nullptr; }
  bool Location(TBandRect& rect) const;
};

// What the per-element collector fills during one walk (one record for all walks of a check).
struct TControlEnumProcParams {
  int MaxSearchDepth = 0;
  TBandRect ClipRc;
  std::vector<TBandRect> Rects;
  bool SkipUnnamedButtons = false;
  int32_t LeftmostButtonCoord = INT32_MAX;
  TAccElementRef LeftBoundary, RightBoundary;
  bool LocateOfficeTitleBarControl = false;
  TBandRect OfficeTitleBarControlRect;
  bool ChromeWindow = false;
  TBandRect ChromeRealClientRc, ChromeMSAAClientRc;
  bool ChromeScalingRequired = false;
  TBandRect ChromeNewTabButtonRect;
  int ChromeNewTabButtonIndex = -1;
  std::string HostExeName;  // lower-case file name of the program
};

// Called for every visible element a walk reports; element is the element itself (for a
// boundary that is kept).
void ControlEnumProc(TControlEnumProcParams& params, const std::wstring& name, int32_t role, int32_t parentRole,
                     const TBandRect& rect, const TAccElementRef& element, int remainingDepth);

// The roots the check walks (0 client area, 1 system menu, 2 title bar, as the walk numbers
// them), and the screen-reader switch around a chat program's client walk: the seam over the
// system's accessibility.
class ITitleBarAccessibility {
 public:
  virtual ~ITitleBarAccessibility() = default;
  virtual std::shared_ptr<IAccNode> Root(uintptr_t wnd, int rootIndex) = 0;
  // Held for the client walk; released (and the switch put back) when the walk ends or fails.
  virtual std::shared_ptr<void> ScreenReaderScope() = 0;
};

// What one check needs to know of the window, in screen coordinates.
struct TTitleBarCheckFacts {
  uintptr_t Window = 0;
  bool Mozilla = false, Chromium = false, NetUI = false, Office = false;
  bool Rtl = false, Vista = true, Windows10 = true;
  uint32_t Build = 0;
  std::string HostExeName;  // lower case
  uint32_t HostMajor = 0, HostMinor = 0;
  bool SystemMenuShown = false;
  TBandRect ClipRc;        // the title band
  TBandRect VisibleRect;   // the visible window rectangle (mirroring)
  int WindowRight = 0;
  int StandardSystemButtonsWidth = 0;  // the standard width of the window's own buttons
  int NonClientDpi = 96, WindowDpi = 96;
  uintptr_t RibbonWindow = 0;  // visible ribbon child, 0 when none
  int ToggleWidth = 0, ToggleHeight = 0, StandardButtonWidth = 0, ButtonsShift = 0;
  bool ShouldPickColor = false;
  int CyFrame = 0;          // scaled frame height
  TBandRect WorkArea;       // of the window's monitor
  bool ToggleBusy = false;  // toggle window open or sliding, or a size/move loop runs
};

// What the measurement keeps between checks.
struct TTitleBarMeasureState {
  bool Valid = false;
  int SystemButtonsWidth = 0;
  int TitleBarControlsWidth = 0;
  bool ChildrenEnumeratedInMozilla = false;
  TAccElementRef CachedLeftBoundary, CachedRightBoundary;
};

struct TTitleBarCheckResult {
  bool Changed = false;      // valid flag or a width changed: lay out and repaint
  bool PickColor = false;    // post the colour pick
  bool PickPointSet = false;
  int32_t PickX = 0, PickY = 0;
  std::vector<TBandRect> Rects;  // what was collected (for tests and logs)
};

// Walks the title bar, the system menu, the client area and the ribbon, then splits what it found
// into the window's own buttons on the right and its other controls on the left.
TTitleBarCheckResult MeasureTitleBar(const TTitleBarCheckFacts& facts, ITitleBarAccessibility& accessibility,
                                     TTitleBarMeasureState& state);

}  // namespace hook
