#include "center/uAeroSnapPlugin.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "center/uMessengerServer.h"
#include "center/uMoveToMonitor.h"
#include "center/uWindowRegistryPlugin.h"
#include "objectmodel/uMultiMonitorCenter.h"
#include "support/GeneralClasses.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/Routines.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/uAeroSnapWindows.h"

TAeroSnapPlugin::TAeroSnapPlugin() {
  FTypeName = "AeroSnapPlugin";
}

TAeroSnapPlugin::~TAeroSnapPlugin() = default;

void TAeroSnapPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TPlugin::Init(owner);
  if (!IsInitialized()) return;
  if (auto* server = GetMessengerServer()) {
    server->RegisterReceiver(kAeroSnapReceiver, ReceiverRef());
    FReceiverRegistered = true;
  }
  if (FApplication)
    if (auto self = std::dynamic_pointer_cast<ICCWindowMessageListener>(Self())) {
      FApplication->AddWindowMessageListener(self);
      FListening = true;
    }
}

void TAeroSnapPlugin::Done() {
  FSwitcher.reset();
  if (FListening && FApplication) FApplication->RemoveWindowMessageListener(this);
  FListening = false;
  if (FReceiverRegistered)
    if (auto* server = GetMessengerServer()) server->UnregisterReceiver(this);
  FReceiverRegistered = false;
  TPlugin::Done();
}

int TAeroSnapPlugin::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  if (commandCode != kAeroSnapCode) return TPlugin::HandleMessage(commandCode, commandData, reply);
  // Admitted only for a registered client that names the window of its own it snapped.
  const TRequestSender sender = GetCurrentRequestSender();
  int32_t index = 0;
  if (!ReadFirstIntegerField(commandData, index)) {
    LogEvent("SnapAssistRefused", {"no monitor index", std::to_string(sender.ProcessId)});
    return 0;
  }
  FMonitorIndex = index;
  HWND handler = GetHandlerWindow();
  if (!handler || !::PostMessageA(handler, kShowSnapAssistMsg, static_cast<WPARAM>(static_cast<uint32_t>(index)),
                                  static_cast<LPARAM>(sender.ProcessId)))
    LogEvent("SnapAssistNotShown", {std::to_string(index), "no handler window to post to", "-"});
  return 0;
}

void TAeroSnapPlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
  if (message == kShowSnapAssistMsg)
    ShowSnapAssist(static_cast<int32_t>(static_cast<uint32_t>(wParam)), static_cast<DWORD>(lParam));
}

namespace {

std::string RectText(const TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// What the center saw on the monitor: each half or quarter held, as kind:rect.
std::string SnapRectsText(const TSnapRects& rects) {
  std::string text;
  for (int kind = 0; kind < kSnapKindCount; ++kind) {
    const TRect& r = rects[static_cast<size_t>(kind)];
    if (IsRectEmpty(r)) continue;
    if (!text.empty()) text += " ";
    text += std::to_string(kind) + ":" + RectText(r);
  }
  return text.empty() ? "-" : text;
}

// The windows read, topmost first (the first few): handle, rectangle, o when obscured.
std::string LayoutText(const TWindowLayout& windows) {
  constexpr size_t kShown = 8;
  std::string text;
  for (size_t n = 0; n < windows.size() && n < kShown; ++n) {
    const TSnappedWindowInfo& w = windows[n];
    char handle[24];
    std::snprintf(handle, sizeof handle, "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(w.Wnd)));
    if (!text.empty()) text += " ";
    text += std::string(handle) + ":" + RectText(w.WndRc) + (w.IsObscured ? ":o" : "");
  }
  if (windows.size() > kShown) text += " +" + std::to_string(windows.size() - kShown);
  return text.empty() ? "-" : text;
}

}  // namespace

void TAeroSnapPlugin::ShowSnapAssist(int monitorIndex, DWORD askingProcess) {
  const std::string index = std::to_string(monitorIndex);
  // Every way out without an offer says why: a snap the user made and no offer after it is
  // otherwise a silent fault.
  const auto notShown = [&](const char* why, const std::string& detail) {
    LogEvent("SnapAssistNotShown", {index, why, detail.empty() ? "-" : detail});
  };
  if (!TPreviewClientWindow::IsPreviewServiceActive()) return notShown("no preview service", {});
  if (!FSwitcher) {
    FSwitcher = CreateAeroExposeSwitcher();
    FSwitcher->SetSelectHandler([this](HWND window) { SnapChosenWindow(window); });
  }
  TMonitors monitors;
  GetMonitors(monitors);
  if (monitorIndex < 0 || monitorIndex >= static_cast<int>(monitors.size()))
    return notShown("no such monitor", std::to_string(monitors.size()) + " monitors");
  TRects workAreas;
  GetWorkAreasFromCenter(workAreas);
  if (workAreas.size() != monitors.size())
    return notShown("work areas do not match the monitors",
                    std::to_string(workAreas.size()) + " work areas, " + std::to_string(monitors.size()) + " monitors");
  // The windows as read are kept for the log line of a desktop that offers no free part.
  TWindowLayout windows;
  CollectWindowLayout(windows);
  // The request comes right after the asking program's window was snapped; another window may
  // stand above it by then (a topmost one, or one the system raised as the drag ended), and the
  // window would count as obscured and the user would get no offer for the snap just made.
  if (askingProcess != 0)
    for (TSnappedWindowInfo& w : windows) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(static_cast<HWND>(w.Wnd), &process);
      if (w.IsMinimized || process != askingProcess ||
          !IsHalfOrQuarterSnapKind(GetSnapKindOfRect(w.WndRc, workAreas[static_cast<size_t>(monitorIndex)])))
        continue;
      w.IsObscured = false;
      break;
    }
  TDesktopSnapLayout layout;
  ComputeDesktopSnapLayout(windows, monitors, workAreas, nullptr, layout);
  const size_t i = static_cast<size_t>(monitorIndex);
  TRect free;
  const TSnapKind kind = FindFreeSnapZone(layout.SnapRects[i], workAreas[i], free);
  if (!IsHalfOrQuarterSnapKind(kind))
    return notShown("no free half or quarter", "work " + RectText(workAreas[i]) + " held " +
                                                   SnapRectsText(layout.SnapRects[i]) + " windows " +
                                                   LayoutText(windows));
  THandles resizable, snapped, candidates;
  for (TWindowHandle w : layout.ResizableWindows) resizable.push_back(static_cast<HWND>(w));
  for (TWindowHandle w : layout.SnappedWindows[i]) snapped.push_back(static_cast<HWND>(w));
  SubtractHandles(resizable, snapped, candidates);
  if (candidates.empty())
    return notShown("no other window to offer", std::to_string(resizable.size()) + " sizable, " +
                                                    std::to_string(snapped.size()) + " snapped");
  FKind = kind;
  FFreeRect = FromTRect<RECT>(free);
  FMonitorIndex = monitorIndex;
  LogEvent("ShowSnapAssist", {std::to_string(monitorIndex), std::to_string(kind), std::to_string(candidates.size())});
  FSwitcher->Show({FFreeRect});
  FSwitcher->SetWindows({candidates});
}

void TAeroSnapPlugin::SnapChosenWindow(HWND window) {
  if (!window || !::IsWindow(window)) return;
  // A foreign window is never waited for: its thread carries out the restore and the move in
  // order when it gets to them.
  const bool own = ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId();
  if (::IsZoomed(window) || ::IsIconic(window)) {
    if (own)
      ::ShowWindow(window, SW_SHOWNORMAL);
    else
      ::ShowWindowAsync(window, SW_SHOWNORMAL);
  }
  ForceForegroundWindow(window, false);
  if (IsWindowHandledByRule(window, Self())) {
    SendAutomationRequest(window, "AeroSnap", "SNAPTORECT",
                          {{"snap_kind", std::to_string(static_cast<int>(FKind))},
                           {"monitor_index", std::to_string(FMonitorIndex)}});
    return;
  }
  ::SetWindowPos(window, HWND_TOP, FFreeRect.left, FFreeRect.top, FFreeRect.right - FFreeRect.left,
                 FFreeRect.bottom - FFreeRect.top, SWP_SHOWWINDOW | (own ? 0 : SWP_ASYNCWINDOWPOS));
}

void RegisterAeroSnapPluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TAeroSnapPlugin>("AeroSnapPlugin"); });
}
