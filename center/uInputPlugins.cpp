#include "center/uInputPlugins.h"

#include <mutex>

#include "center/uHotkeyRoutines.h"
#include "center/uMessengerServer.h"
#include "center/uMonitorMouseRoutines.h"
#include "objectmodel/uMultiMonitorCenter.h"
#include "objectmodel/uPluginParams.h"
#include "support/GeneralClasses.h"
#include "support/KeyboardRoutines.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/Routines.h"
#include "support/WinFuncs.h"
#include "support/uRectangleRoutines.h"

namespace {

constexpr size_t kMaxQueuedRelays = 64;

TPluginKeyInfo KeyInfo(uint32_t hotKey) {
  TPluginKeyInfo info;
  info.vk = static_cast<uint16_t>(hotKey & 0xFFFF);
  info.state = static_cast<uint8_t>((hotKey >> 16) & 0xFF);
  return info;
}

}  // namespace

// ---- drag

TDragWindowPlugin::TDragWindowPlugin() {
  FTypeName = "DragWindowPlugin";
  FSharesSettings = true;
}

void TDragWindowPlugin::GetSettingsText(std::string& text) {
  text.clear();
  if (!IsActive() || !GetOption("Enabled", Variant(false)).ToBooleanDef(false)) return;
  text = PackMessageFields({int32_t{1}, GetOption("modifiers", Variant(std::string("0"))).AsString()});
}

int TDragWindowPlugin::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  if (commandCode != kStartDragCode) return TMouseHookPlugin::HandleMessage(commandCode, commandData, reply);
  if (!IsActive() || !IsMessengerServerActive() || !GetOption("Enabled", Variant(false)).ToBooleanDef(false)) return 4;
  HWND window = nullptr;
  if (!ReadFirstHandleField(commandData, window) || !window) return 3;
  // The messenger admits only a registered client's request for a window of its own (or the one
  // its window lives in); one drag a client at a time.
  const TRequestSender sender = GetCurrentRequestSender();
  if (sender.ProcessId == 0) return 4;
  std::lock_guard lock(FRelayLock);
  if (FRelaying.count(sender.ProcessId) || FQueued.size() >= kMaxQueuedRelays) return 1;
  FRelaying.insert(sender.ProcessId);
  FQueued.emplace_back(commandData, sender.ProcessId);
  // Relayed from a delivery thread, where the send completes before the sender may ask again.
  return kHandleLater;
}

DWORD TDragWindowPlugin::TakeRelay(const std::string& data) {
  std::lock_guard lock(FRelayLock);
  for (auto it = FQueued.begin(); it != FQueued.end(); ++it)
    if (it->first == data) {
      const DWORD process = it->second;
      FQueued.erase(it);
      return process;
    }
  return 0;
}

void TDragWindowPlugin::HandleDeferredMessage(int32_t commandCode, const std::string& commandData) {
  if (commandCode != kStartDragCode) return;
  const DWORD sender = TakeRelay(commandData);
  if (!sender) return;
  HWND window = nullptr;
  if (ReadFirstHandleField(commandData, window))
    if (auto* server = GetMessengerServer()) server->SendToWindow(window, "plugins/DragWindow", commandData, kStartDragCode);
  std::lock_guard lock(FRelayLock);
  FRelaying.erase(sender);
}

void TDragWindowPlugin::DeferredMessageDropped(int32_t commandCode, const std::string& commandData) {
  if (commandCode != kStartDragCode) return;
  const DWORD sender = TakeRelay(commandData);
  std::lock_guard lock(FRelayLock);
  FRelaying.erase(sender);
}

// ---- scroll

TScrollWindowPlugin::TScrollWindowPlugin() {
  FTypeName = "ScrollWindowPlugin";
  FSharesSettings = true;
}

bool TScrollWindowPlugin::IsHookWanted() {
  return GetOption("Enabled", Variant(false)).ToBooleanDef(false) ||
         GetOption("EnabledDragToScroll", Variant(false)).ToBooleanDef(false);
}

void TScrollWindowPlugin::GetSettingsText(std::string& text) {
  text.clear();
  const bool scroll = GetOption("Enabled", Variant(false)).ToBooleanDef(false);
  const bool drag = GetOption("EnabledDragToScroll", Variant(false)).ToBooleanDef(false);
  if (!scroll && !drag) return;
  TScrollWindowPluginParams params;
  params.ScrollEnabled = scroll;
  if (scroll) params.ScrollModifiers = KeyInfo(TextToHotKey(GetOption("ScrollModifiers", Variant(std::string("0"))).AsString()));
  params.DragToScrollEnabled = drag;
  if (drag) {
    params.DragToScrollModifiers = KeyInfo(TextToHotKey(GetOption("modifiers", Variant(std::string("0"))).AsString()));
    params.DragToScrollMouseButton = GetOption("MouseButton", Variant(params.DragToScrollMouseButton)).ToIntegerDef(params.DragToScrollMouseButton);
    params.DragToScrollInverse = GetOption("Inverse", Variant(params.DragToScrollInverse)).ToBooleanDef(params.DragToScrollInverse);
  }
  text = params.SaveToDataBlock();
}

// ---- pointer between monitors

TMultiMonitorMousePlugin::TMultiMonitorMousePlugin() { FTypeName = "MultiMonitorMousePlugin"; }

void TMultiMonitorMousePlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TPlugin::Init(owner);
  if (!IsInitialized() || !FApplication) return;
  if (auto self = std::dynamic_pointer_cast<ICCWindowMessageListener>(Self())) {
    FApplication->AddWindowMessageListener(self);
    FListening = true;
  }
}

void TMultiMonitorMousePlugin::Done() {
  if (FListening && FApplication) FApplication->RemoveWindowMessageListener(this);
  FListening = false;
  TPlugin::Done();
}

void TMultiMonitorMousePlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
  if (message != WM_COMMAND || HIWORD(wParam) != 0 || !IsActive()) return;
  const int command = LOWORD(wParam);
  int direction = 0;
  const char* event = nullptr;
  switch (command) {
    case kCmdMouseToNextMonitor: direction = 1, event = "MoveToNextMonitor"; break;
    case kCmdMouseToPreviousMonitor: direction = -1, event = "MoveToPrevMonitor"; break;
    case kCmdMouseToPrimaryMonitor: direction = 0, event = "MoveToPrimaryMonitor"; break;
    default: return;
  }
  HWND handler = GetHandlerWindow();
  if (handler) ::SendNotifyMessageW(handler, kMouseMoveStartingMsg, 0, 0);
  MovePointer(direction);
  if (handler) ::SendNotifyMessageW(handler, kMouseMoveDoneMsg, 0, 0);
  LogEvent(event, {"Hotkey"});
}

void TMultiMonitorMousePlugin::MovePointer(int direction) {
  POINT cursor{};
  if (!::GetCursorPos(&cursor)) return;
  TPoint target{};
  if (direction == 0) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return;
    const RECT& r = info.rcMonitor;
    target = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  } else {
    if (GetMonitorCount() < 2) return;
    TMonitors monitors;
    GetMonitors(monitors);
    HMONITOR current = ::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    const int index = IndexOfMonitor(monitors, current);
    const int next = NeighbourMonitorIndex(index, static_cast<int>(monitors.size()), direction > 0);
    if (next < 0) return;
    TRect from, to;
    if (!GetMonitorRectFromCenter(current, from) || !GetMonitorRectFromCenter(monitors[static_cast<size_t>(next)], to))
      return;
    target = MapPointBetweenRects(TPoint{cursor.x, cursor.y}, from, to);
  }
  ::SetCursorPos(target.x, target.y);
  if (GetOption("show_mouse_sonar", Variant(false)).ToBooleanDef(false)) ShowMouseSonarWindow(target.x, target.y);
}

void RegisterInputPluginClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TDragWindowPlugin>("DragWindowPlugin");
    RegisterObjectClass<TScrollWindowPlugin>("ScrollWindowPlugin");
    RegisterObjectClass<TMultiMonitorMousePlugin>("MultiMonitorMousePlugin");
  });
}
