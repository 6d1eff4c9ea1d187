// What the placing actions ask of the system, in one place: the desktop monitors through the
// multi-monitor client and the topology seam, the few calls that move, cloak and animate windows
// (replaceable by tests, so that a raising move can be simulated), and the guards that give the
// minimize animation and a cloak back on every way out.
#pragma once

#include <windows.h>

#include <functional>

#include "hook/actions/PlacementGeometry.h"
#include "support/MultiMonDeclarations.h"

namespace hook {

// The calls a move makes; tests replace them (null members fall back to the system).
struct TPlacementSystem {
  std::function<BOOL(HWND, HWND, int, int, int, int, UINT)> SetWindowPos;
  std::function<int(int)> SetMinimizeAnimation;  // returns the previous value
  std::function<void(HWND, bool)> Cloak;
  std::function<bool()> IsThemeActive;
  std::function<bool()> IsCompositionEnabled;
  std::function<bool()> CanCloak;  // Windows 8 and later
  std::function<void()> SendAltEscape;  // synthesized Alt+Esc: the foreground window goes to the back
  std::function<BOOL(HWND, BOOL)> EnableChildWindowDpiMessage;
};
// Replaces the calls and returns the previous set.
TPlacementSystem SetPlacementSystem(TPlacementSystem system);

BOOL PlacementSetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
bool PlacementThemeActive();
bool PlacementCompositionEnabled();
void PlacementSendAltEscape();
BOOL PlacementEnableChildWindowDpiMessage(HWND window, BOOL enable);

// The system-wide minimize animation is off while at least one guard of this process lives;
// the last one to go gives back what the first one found.
class TMinimizeAnimationOff {
 public:
  TMinimizeAnimationOff();
  ~TMinimizeAnimationOff();
  TMinimizeAnimationOff(const TMinimizeAnimationOff&) = delete;
  TMinimizeAnimationOff& operator=(const TMinimizeAnimationOff&) = delete;
};

// Cloaks the window (where the system can) for the guard's life.
class TCloakGuard {
 public:
  explicit TCloakGuard(HWND window, bool active);
  ~TCloakGuard();
  TCloakGuard(const TCloakGuard&) = delete;
  TCloakGuard& operator=(const TCloakGuard&) = delete;

 private:
  HWND FWindow = nullptr;
};

// ---- monitors ----
TMonitors PlacementMonitors();
int PlacementMonitorCount();
// The desktop monitor nearest to the window (its real rectangle, the topology's answer).
TMonitorHandle PlacementMonitorOfWindow(HWND window);
TMonitorHandle PlacementMonitorOfPoint(const POINT& point);
TMonitorHandle PlacementPrimaryMonitor();
TRect PlacementWorkRect(TMonitorHandle monitor);
int PlacementMonitorPosition(TMonitorHandle monitor);
int PlacementMonitorDpi(TMonitorHandle monitor);
// The work area of the window's monitor (or of the only monitor).
TRect PlacementWorkRectOfWindow(HWND window);
TRect PlacementVirtualScreen();

// Workspace coordinates (window placements) from and to screen coordinates on a monitor.
TRect WorkspaceToScreenRect(HWND window, TMonitorHandle monitor, TRect rect);
TRect ScreenToWorkspaceRect(HWND window, TMonitorHandle monitor, TRect rect);
// The normal rectangle of the placement, in workspace coordinates.
TRect GetWindowNormalRect(HWND window);
bool SetWindowNormalRect(HWND window, const TRect& rect, bool maximized);

TRect WindowRectOf(HWND window);
// The invisible frame margins (window rectangle minus visible frame), empty without composition.
TRect InvisibleFrameMargins(HWND window);

}  // namespace hook
