#include "center/uAeroSnapPlugin.h"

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
  int32_t index = 0;
  if (!ReadFirstIntegerField(commandData, index)) return 0;
  FMonitorIndex = index;
  if (HWND handler = GetHandlerWindow())
    ::PostMessageA(handler, kShowSnapAssistMsg, static_cast<WPARAM>(static_cast<uint32_t>(index)), 0);
  return 0;
}

void TAeroSnapPlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
  if (message == kShowSnapAssistMsg) ShowSnapAssist(static_cast<int32_t>(static_cast<uint32_t>(wParam)));
}

void TAeroSnapPlugin::ShowSnapAssist(int monitorIndex) {
  if (!TPreviewClientWindow::IsPreviewServiceActive()) return;
  if (!FSwitcher) {
    FSwitcher = CreateAeroExposeSwitcher();
    FSwitcher->SetSelectHandler([this](HWND window) { SnapChosenWindow(window); });
  }
  TMonitors monitors;
  GetMonitors(monitors);
  if (monitorIndex < 0 || monitorIndex >= static_cast<int>(monitors.size())) return;
  TRects workAreas;
  GetWorkAreasFromCenter(workAreas);
  if (workAreas.size() != monitors.size()) return;
  TDesktopSnapLayout layout;
  GetDesktopSnapRects(monitors, workAreas, nullptr, layout);
  const size_t i = static_cast<size_t>(monitorIndex);
  TRect free;
  const TSnapKind kind = FindFreeSnapZone(layout.SnapRects[i], workAreas[i], free);
  if (!IsHalfOrQuarterSnapKind(kind)) return;
  THandles resizable, snapped, candidates;
  for (TWindowHandle w : layout.ResizableWindows) resizable.push_back(static_cast<HWND>(w));
  for (TWindowHandle w : layout.SnappedWindows[i]) snapped.push_back(static_cast<HWND>(w));
  SubtractHandles(resizable, snapped, candidates);
  if (candidates.empty()) return;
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
