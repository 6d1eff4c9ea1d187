#include "hook/actions/PlacementSystem.h"

#include <mutex>

#include "hook/support/HookWinFuncs.h"
#include "hook/support/MMCRoutines.h"
#include "support/DwmApi.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/WindowsXPLib.h"

namespace hook {

namespace {

std::mutex& SystemLock() {
  static std::mutex lock;
  return lock;
}
TPlacementSystem& System() {
  static TPlacementSystem system;
  return system;
}
TPlacementSystem CurrentSystem() {
  std::lock_guard<std::mutex> guard(SystemLock());
  return System();
}

struct TAnimationState {
  std::mutex Lock;
  int Guards = 0;
  int Previous = 0;
  bool SwitchedOff = false;
};
TAnimationState& Animation() {
  static TAnimationState state;
  return state;
}

int CallSetMinimizeAnimation(int value) {
  const auto system = CurrentSystem();
  return system.SetMinimizeAnimation ? system.SetMinimizeAnimation(value) : SetMinimizeAnimation(value);
}

}  // namespace

TPlacementSystem SetPlacementSystem(TPlacementSystem system) {
  std::lock_guard<std::mutex> guard(SystemLock());
  std::swap(System(), system);
  return system;
}

BOOL PlacementSetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  const auto system = CurrentSystem();
  if (system.SetWindowPos) return system.SetWindowPos(window, after, x, y, cx, cy, flags);
  return ::SetWindowPos(window, after, x, y, cx, cy, flags);
}

bool PlacementThemeActive() {
  const auto system = CurrentSystem();
  if (system.IsThemeActive) return system.IsThemeActive();
  const auto& xp = UxThemeBindings();
  return xp.IsThemeActive && xp.IsThemeActive();
}

void PlacementSendAltEscape() {
  const auto system = CurrentSystem();
  if (system.SendAltEscape)
    system.SendAltEscape();
  else
    SendAltEscapeKeys();
}

BOOL PlacementEnableChildWindowDpiMessage(HWND window, BOOL enable) {
  const auto system = CurrentSystem();
  if (system.EnableChildWindowDpiMessage) return system.EnableChildWindowDpiMessage(window, enable);
  return DynEnableChildWindowDpiMessage(window, enable);
}

bool PlacementCompositionEnabled() {
  const auto system = CurrentSystem();
  if (system.IsCompositionEnabled) return system.IsCompositionEnabled();
  return IsCompositionEnabled();
}

TMinimizeAnimationOff::TMinimizeAnimationOff() {
  auto& state = Animation();
  std::lock_guard<std::mutex> guard(state.Lock);
  if (state.Guards++ == 0) {
    state.Previous = CallSetMinimizeAnimation(0);
    state.SwitchedOff = state.Previous != 0;
  }
}

TMinimizeAnimationOff::~TMinimizeAnimationOff() {
  auto& state = Animation();
  std::lock_guard<std::mutex> guard(state.Lock);
  if (--state.Guards == 0 && state.SwitchedOff) {
    state.SwitchedOff = false;
    try {
      CallSetMinimizeAnimation(state.Previous);
    } catch (...) {
    }
  }
}

TCloakGuard::TCloakGuard(HWND window, bool active) {
  if (!active || !window) return;
  const auto system = CurrentSystem();
  const bool canCloak = system.CanCloak ? system.CanCloak() : IsWindowsVersionAtLeast(6, 2);
  if (!canCloak) return;
  if (system.Cloak) {
    system.Cloak(window, true);
  } else {
    const BOOL on = TRUE;
    SetWindowAttribute(window, 13 /* DWMWA_CLOAK */, &on, sizeof(on));
  }
  FWindow = window;
}

TCloakGuard::~TCloakGuard() {
  if (!FWindow) return;
  try {
    const auto system = CurrentSystem();
    if (system.Cloak) {
      system.Cloak(FWindow, false);
    } else {
      const BOOL off = FALSE;
      SetWindowAttribute(FWindow, 13 /* DWMWA_CLOAK */, &off, sizeof(off));
    }
  } catch (...) {
  }
}

TMonitors PlacementMonitors() {
  return MMCGetDesktopMonitors();
}

int PlacementMonitorCount() {
  return static_cast<int>(PlacementMonitors().size());
}

namespace {

TRects MonitorRectsOf(const TMonitors& monitors) {
  TRects rects;
  for (TMonitorHandle m : monitors) {
    TRect r{};
    MMCGetDesktopMonitorRect(m, r);
    rects.push_back(r);
  }
  return rects;
}

}  // namespace

TMonitorHandle PlacementMonitorOfWindow(HWND window) {
  const TMonitors monitors = PlacementMonitors();
  const int i = FindMostOverlappingRect(MonitorRectsOf(monitors), WindowRectOf(window));
  return i < 0 ? nullptr : monitors[i];
}

TMonitorHandle PlacementMonitorOfPoint(const POINT& point) {
  const TMonitors monitors = PlacementMonitors();
  const int i = FindNearestRect(MonitorRectsOf(monitors), TPoint{point.x, point.y});
  return i < 0 ? nullptr : monitors[i];
}

TMonitorHandle PlacementPrimaryMonitor() {
  for (TMonitorHandle m : PlacementMonitors())
    if (MMCIsPrimaryMonitor(m)) return m;
  return nullptr;
}

TRect PlacementWorkRect(TMonitorHandle monitor) {
  TRect r{};
  MMCGetDesktopMonitorWorkRect(monitor, r);
  return r;
}

int PlacementMonitorPosition(TMonitorHandle monitor) {
  const TMonitors monitors = PlacementMonitors();
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i] == monitor) return static_cast<int>(i);
  return -1;
}

int PlacementMonitorDpi(TMonitorHandle monitor) {
  const int dpi = GetMonitorDpi(static_cast<HMONITOR>(monitor), 0);
  return dpi > 0 ? dpi : GetScreenDpi();
}

TRect PlacementWorkRectOfWindow(HWND window) {
  if (const TMonitorHandle m = PlacementMonitorOfWindow(window)) return PlacementWorkRect(m);
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return ToTRect(work);
}

TRect PlacementVirtualScreen() {
  TRect r{};
  MMCGetVirtualScreenRect(r);
  return r;
}

namespace {

TPoint WorkspaceOffset(HWND window, TMonitorHandle monitor) {
  if (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return {};
  TRect full{}, work{};
  if (!MMCGetDesktopMonitorRect(monitor, full) || !MMCGetDesktopMonitorWorkRect(monitor, work)) return {};
  return TPoint{work.left - full.left, work.top - full.top};
}

}  // namespace

TRect WorkspaceToScreenRect(HWND window, TMonitorHandle monitor, TRect rect) {
  const TPoint d = WorkspaceOffset(window, monitor);
  OffsetRect(rect, d.x, d.y);
  return rect;
}

TRect ScreenToWorkspaceRect(HWND window, TMonitorHandle monitor, TRect rect) {
  const TPoint d = WorkspaceOffset(window, monitor);
  OffsetRect(rect, -d.x, -d.y);
  return rect;
}

TRect GetWindowNormalRect(HWND window) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  ::GetWindowPlacement(window, &wp);
  return ToTRect(wp.rcNormalPosition);
}

bool SetWindowNormalRect(HWND window, const TRect& rect, bool maximized) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  if (!::GetWindowPlacement(window, &wp)) return false;
  wp.rcNormalPosition = FromTRect<RECT>(rect);
  if (maximized) {
    wp.showCmd = SW_SHOWMAXIMIZED;
  } else if (wp.showCmd == SW_SHOWMAXIMIZED && !::IsZoomed(window)) {
    wp.showCmd = SW_SHOWNORMAL;
  }
  // Minimized windows stay minimized; only the rectangle they come back to changes.
  if (::IsIconic(window)) wp.showCmd = SW_SHOWMINNOACTIVE;
  wp.flags = 0;
  return ::SetWindowPlacement(window, &wp) != FALSE;
}

TRect WindowRectOf(HWND window) {
  RECT rc{};
  ::GetWindowRect(window, &rc);
  return ToTRect(rc);
}

TRect InvisibleFrameMargins(HWND window) {
  RECT rc{};
  ::GetWindowRect(window, &rc);
  RECT visible = rc;
  AdjustRectForFrameBounds(window, visible, 1);
  return TRect{visible.left - rc.left, visible.top - rc.top, rc.right - visible.right, rc.bottom - visible.bottom};
}

}  // namespace hook
