#include "support/uAeroSnapWindows.h"

#include <cstring>

#include "support/DwmApi.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

// The shell's taskbars are tool windows on Windows; a shell that draws them as ordinary windows
// inside the work area (Wine's desktop) would have them obscure the windows snapped beside them.
bool IsTaskbarWindow(HWND window) {
  char cls[32] = {};
  ::GetClassNameA(window, cls, sizeof cls);
  return std::strcmp(cls, "Shell_TrayWnd") == 0 || std::strcmp(cls, "Shell_SecondaryTrayWnd") == 0;
}

bool IsLayoutWindow(HWND window) {
  if (::GetPropA(window, kAeroSnapExcludeProp)) return false;
  if (!::IsWindowVisible(window) || IsWindowCloaked(window)) return false;
  RECT client{};
  ::GetClientRect(window, &client);
  if ((client.right <= client.left || client.bottom <= client.top) && !::IsIconic(window)) return false;
  if (IsWindowsVersionAtLeast(6, 2)) {
    const int band = CallGetWindowBand(window);
    if (band != 1 && band != 2 && band != 16) return false;
  }
  if (::GetParent(window)) return false;
  if (::GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return false;
  return !IsTaskbarWindow(window);
}

BOOL CALLBACK CollectProc(HWND window, LPARAM param) noexcept {
  try {
    if (!IsLayoutWindow(window)) return TRUE;
    auto& layout = *reinterpret_cast<TWindowLayout*>(param);
    TSnappedWindowInfo info;
    info.Wnd = window;
    RECT r{};
    GetWindowVisibleRect(window, r);
    info.WndRc = ToTRect(r);
    info.Monitor = ::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
    info.IsMinimized = ::IsIconic(window) != FALSE;
    info.IsResizable = (::GetWindowLongPtrA(window, GWL_STYLE) & WS_THICKFRAME) != 0;
    layout.push_back(info);
  } catch (...) {
    // A window whose record cannot be made is left out; the pass goes on.
  }
  return TRUE;
}

// Puts the exclusion property on the window and takes it off again when the scope ends,
// whichever way it ends.
class TExcludeGuard {
 public:
  explicit TExcludeGuard(HWND window) : FWindow(window) {
    if (FWindow && !::SetPropA(FWindow, kAeroSnapExcludeProp, reinterpret_cast<HANDLE>(1))) FWindow = nullptr;
  }
  ~TExcludeGuard() {
    if (FWindow) ::RemovePropA(FWindow, kAeroSnapExcludeProp);
  }
  TExcludeGuard(const TExcludeGuard&) = delete;
  TExcludeGuard& operator=(const TExcludeGuard&) = delete;

 private:
  HWND FWindow;
};

}  // namespace

void CollectWindowLayout(TWindowLayout& layout) {
  layout.clear();
  ::EnumWindows(CollectProc, reinterpret_cast<LPARAM>(&layout));
  MarkObscuredWindows(layout);
}

void CollectSnappedWindows(const TMonitors& monitors, const TRects& workAreas, HWND leftOut, TDesktopSnapLayout& out) {
  out.SnapRects.assign(monitors.size(), TSnapRects{});
  out.SnappedWindows.assign(monitors.size(), TSnapHandles{});
  out.ResizableWindows.clear();
  TWindowLayout layout;
  {
    TExcludeGuard exclude(leftOut);
    CollectWindowLayout(layout);
  }
  ComputeDesktopSnapLayout(layout, monitors, workAreas, leftOut, out);
}
