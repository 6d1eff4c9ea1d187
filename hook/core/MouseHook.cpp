#include "hook/core/MouseHook.h"

#include <cstring>
#include <string>

#include "hook/core/EmbeddedApplication.h"
#include "hook/core/HandlerSlots.h"
#include "hook/core/LocalStorage.h"
#include "hook/support/HostProcess.h"
#include "support/WinFuncs.h"
#include "support/Wow64Routines.h"

namespace hook {

namespace {

HHOOK gMouseHook = nullptr;
THandlerSlots<TMouseHookHandler, kMouseHandlerSlots> gMouseHandlers;
std::atomic<TMessageFilterFn> gMessageFilter{nullptr};

// Tray, taskbar, switcher and desktop windows are never dragged, scrolled or clicked for us.
constexpr char kExcludedClasses[] =
    ";NotifyIconOverflowWindow;ToolbarWindow32;Shell_TrayWnd;Shell_SecondaryTrayWnd;"
    "VelmoraTools_MultiMonitorTaskbar;VT_AltTabSwitcher;VT_AltTabSwitcherIcons;VT_ExposeSwitcherWindow;"
    "SideBar_AppBarWindow;SideBar_HTMLHostWindow;BasicWindow;Progman;WorkerW;Direct3D;";

class TActiveCall {
 public:
  TActiveCall() noexcept { IncActiveCallCount(); }
  ~TActiveCall() { DecActiveCallCount(); }
  TActiveCall(const TActiveCall&) = delete;
  TActiveCall& operator=(const TActiveCall&) = delete;
};

}  // namespace

// Only the wheel and scroll messages: opening button or move messages would let any
// lower-integrity program click into this one.
const UINT kMouseHookFilterMessages[4] = {WM_MOUSEWHEEL, WM_MOUSEHWHEEL, WM_VSCROLL, WM_HSCROLL};

void SetMouseHookHandler(int index, TMouseHookHandler handler, void* userData, std::shared_ptr<void> owner) {
  gMouseHandlers.Set(index, handler, userData, std::move(owner));
}

bool AnyMouseHookHandler() {
  return gMouseHandlers.Any();
}

LRESULT CallMouseHookHandlers(UINT message, const MOUSEHOOKSTRUCT* data) {
  for (int i = 0; i < kMouseHandlerSlots; ++i) {
    const auto* pair = gMouseHandlers.Get(i);
    if (!pair) continue;
    if (const LRESULT result = pair->Callback(pair->UserData, message, data)) return result;
  }
  return 0;
}

LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  TActiveCall active;
  try {
    if (code >= 0 && !HostProcessFlags().IsDwm && !HostProcessFlags().IsPluginContainer && !IsApplicationUnloading()) {
      const LRESULT result =
          CallMouseHookHandlers(static_cast<UINT>(wParam & 0xFFFFFFFFu), reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam));
      // Swallowed: the target window does not get the message.
      if (result != 0) return result;
    }
  } catch (...) {
    // Treated as unanswered: the message goes on.
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

bool InstallMouseHookImpl() {
  if (!gMouseHook && !IsCurrentProcessWow64())
    gMouseHook = ::SetWindowsHookExW(WH_MOUSE, &MouseHookProc, ThisModule(), 0);
  return gMouseHook != nullptr;
}

bool UninstallMouseHookImpl() {
  if (!gMouseHook) return true;
  const bool removed = ::UnhookWindowsHookEx(gMouseHook) != FALSE;
  gMouseHook = nullptr;
  return removed;
}

HHOOK CurrentMouseHook() {
  return gMouseHook;
}

bool IsMouseHookExcludedClass(const char* normalizedClassName) {
  if (!normalizedClassName || !*normalizedClassName || std::strchr(normalizedClassName, ';')) return false;
  const std::string needle = std::string(";") + normalizedClassName + ";";
  return std::string_view(kExcludedClasses).find(needle) != std::string_view::npos;
}

bool IsMouseHookTargetWindow(HWND window) {
  if (!window || !::IsWindow(window)) return false;
  // A missing GetWindowBand gives band 1 (an ordinary desktop window).
  const int band = CallGetWindowBand(window);
  if (band != 1 && band != 2 && band != 16) return false;
  return !IsMouseHookExcludedClass(GetNormalizedWindowClassName(window).c_str());
}

void SetMessageFilterFunction(TMessageFilterFn fn) {
  gMessageFilter = fn;
}

namespace {
void ChangeMouseHookFilter(DWORD flag) {
  const TMessageFilterFn filter = gMessageFilter.load();
  for (const UINT message : kMouseHookFilterMessages) {
    if (filter) filter(message, flag);
    else CallChangeWindowMessageFilter(message, flag);
  }
}
}  // namespace

void StartMouseHookUnit() {
  InitHostProcessFlags();
  ChangeMouseHookFilter(MSGFLT_ADD);
}

void StopMouseHookUnit() {
  ChangeMouseHookFilter(MSGFLT_REMOVE);
}

}  // namespace hook
