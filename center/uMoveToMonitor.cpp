#include "center/uMoveToMonitor.h"

#include "center/uMessengerServer.h"
#include "center/uWindowRegistryPlugin.h"
#include "model/uRuleParamStrings.h"
#include "support/WinFuncs.h"

namespace {

constexpr int32_t kAutomationCode = 32;
constexpr char kAutomationReceiver[] = "plugins/RuleDispatcher/Automation";

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

// The monitors in the order the system enumerates them (the order the dialog lists them).
std::vector<HMONITOR> Monitors() {
  std::vector<HMONITOR> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

void MoveNormalRect(HWND window, const RECT& source, const RECT& target) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!::GetWindowPlacement(window, &placement)) return;
  const RECT mapped = MapRectToMonitor(placement.rcNormalPosition, source, target);
  placement.rcNormalPosition = mapped;
  ::SetWindowPlacement(window, &placement);
}

}  // namespace

RECT MapRectToMonitor(const RECT& window, const RECT& source, const RECT& target) {
  RECT result = window;
  const int sourceWidth = Width(source), sourceHeight = Height(source);
  const int left = sourceWidth ? target.left + ::MulDiv(Width(target), window.left - source.left, sourceWidth) : target.left;
  const int top = sourceHeight ? target.top + ::MulDiv(Height(target), window.top - source.top, sourceHeight) : target.top;
  result.left = left;
  result.top = top;
  result.right = left + Width(window);
  result.bottom = top + Height(window);
  return result;
}

bool SendAutomationRequest(HWND window, const std::string& actionName, const std::string& operationName,
                           const std::vector<std::pair<std::string, std::string>>& extra) {
  auto* server = GetMessengerServer();
  if (!server) return false;
  server->SendToWindow(window, kAutomationReceiver, AutomationRequestText(actionName, operationName, extra),
                       kAutomationCode);
  return true;
}

bool MoveWindowToMonitor(HWND window, int index, const IBOMObjectPtr& model) {
  if (IsWindowHandledByRule(window, model)) {
    SendAutomationRequest(window, "MoveToMonitor", "MOVETOMONITOR",
                          {{"monitor_index", std::to_string(index + 1)}, {"monitor_indexing_mode", ""}});
    return true;
  }
  auto options = model ? model->FindObject("/Options/MoveToMonitor") : nullptr;
  const bool compatibility = options && options->GetParamBool("compatibility_mode", false);
  return MoveWindowToMonitorByCenter(window, index + 1, compatibility);
}

bool MoveWindowToMonitorByCenter(HWND window, int number, bool restoreMaximized) {
  const std::vector<HMONITOR> monitors = Monitors();
  const int count = static_cast<int>(monitors.size());
  if (count <= 1 || count < number) return false;
  bool maximizeAgain = false;
  if (restoreMaximized && GetWindowShowState(window) == wsMaximized) {
    ::ShowWindow(window, SW_RESTORE);
    maximizeAgain = true;
  }
  HMONITOR source = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  HMONITOR target = source;
  if (number > 0) {
    target = monitors[static_cast<size_t>(number - 1)];
  } else if (number < 0) {
    for (int i = 0; i < count; ++i)
      if (monitors[static_cast<size_t>(i)] == source) target = monitors[static_cast<size_t>((i + 1) % count)];
  }
  MONITORINFO targetInfo{}, sourceInfo{};
  targetInfo.cbSize = sizeof targetInfo;
  sourceInfo.cbSize = sizeof sourceInfo;
  ::GetMonitorInfoW(target, &targetInfo);
  ::GetMonitorInfoW(source, &sourceInfo);
  const RECT& t = targetInfo.rcWork;
  const RECT& s = sourceInfo.rcWork;
  RECT r{};
  ::GetWindowRect(window, &r);
  constexpr UINT kFlags = SWP_NOACTIVATE | SWP_NOZORDER;
  switch (GetWindowShowState(window)) {
    case wsMinimized:
      MoveNormalRect(window, s, t);
      break;
    case wsMaximized: {
      const int dl = r.left - s.left, dt = r.top - s.top, dr = r.right - s.right, db = r.bottom - s.bottom;
      if (targetInfo.dwFlags & MONITORINFOF_PRIMARY)
        ::SetWindowPos(window, nullptr, t.left, t.top, Width(t), Height(t) - 1, kFlags);
      ::SetWindowPos(window, nullptr, t.left + dl, t.top + dt, Width(t) - dl + dr, Height(t) - dt + db, kFlags);
      MoveNormalRect(window, s, t);
      break;
    }
    default: {
      const RECT mapped = MapRectToMonitor(r, s, t);
      ::SetWindowPos(window, nullptr, mapped.left, mapped.top, Width(r), Height(r), kFlags | SWP_NOSIZE);
      break;
    }
  }
  if (maximizeAgain) ::ShowWindow(window, SW_SHOWMAXIMIZED);
  return true;
}
