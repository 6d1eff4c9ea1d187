#include "hook/core/plugins/MouseInputPlugins.h"

#include "hook/core/EmbeddedApplication.h"
#include "hook/core/MouseHook.h"
#include "hook/support/HookWinFuncs.h"
#include "objectmodel/uPluginParams.h"
#include "support/Routines.h"
#include "support/WinFuncs.h"

namespace hook {

namespace {

template <class T>
std::shared_ptr<IPlugin> MakePlugin(const std::string& name) {
  auto plugin = std::make_shared<T>();
  plugin->SetName(name);
  return plugin;
}

constexpr int32_t kStopCode = 3;
constexpr int32_t kRegisteredCode = 33;
constexpr int32_t kSettingsCode = 39;
constexpr int32_t kUnloadCode = 44;
constexpr int32_t kQuickSettingsRequestCode = 37;

}  // namespace

void RegisterMouseInputPlugins() {
  if (!HasPluginFactory(TDragWindowPlugin::kPluginName))
    RegisterPluginFactory(TDragWindowPlugin::kPluginName, &MakePlugin<TDragWindowPlugin>);
  if (!HasPluginFactory(TQuickSettingsPlugin::kPluginName))
    RegisterPluginFactory(TQuickSettingsPlugin::kPluginName, &MakePlugin<TQuickSettingsPlugin>);
  if (!HasPluginFactory(TScrollWindowPlugin::kPluginName))
    RegisterPluginFactory(TScrollWindowPlugin::kPluginName, &MakePlugin<TScrollWindowPlugin>);
}

// ---- the shared part

void TMouseInputPlugin::Done() {
  Stop();
  TAbstractPlugin::Done();
}

void TMouseInputPlugin::OnMessageProcessed(int32_t commandCode, uintptr_t, const std::string& result) {
  if (commandCode == kSettingsCode) OnMessageFromServer(kSettingsCode, result);
}

void TMouseInputPlugin::OnSendMessageFailed(int32_t commandCode, uintptr_t) {
  if (commandCode == kSettingsCode) OnMessageFromServer(kStopCode, std::string());
}

std::shared_ptr<void> TMouseInputPlugin::SlotOwner() {
  return shared_from_this();
}

void TMouseInputPlugin::RequestSettings() {
  const auto client = GetProcessMessengerClient();
  if (!client) return;
  const auto self = std::dynamic_pointer_cast<TMouseInputPlugin>(shared_from_this());
  client->SendMessage(GetName(), kSettingsCode, std::string(), 0, self, siMain);
}

void TMouseInputPlugin::SendToCenter(const std::string& receiver, int32_t commandCode, const std::string& data) {
  if (const auto client = GetProcessMessengerClient()) client->SendMessage(receiver, commandCode, data, 0, nullptr, siMain);
}

// ---- quick settings

TQuickSettingsPlugin::~TQuickSettingsPlugin() = default;

TQuickSettings TQuickSettingsPlugin::Settings() const {
  return *FSettings.load();
}

void TQuickSettingsPlugin::Stop() {
  auto settings = std::make_shared<TQuickSettings>(*FSettings.load());
  settings->Enabled = false;
  FSettings.store(settings);
  SetMouseHookHandler(kMouseSlotQuickSettings, nullptr, nullptr);
}

void TQuickSettingsPlugin::OnMessageFromServer(int32_t commandCode, const std::string& commandData) {
  switch (commandCode) {
    case kStopCode:
    case kUnloadCode:
      Stop();
      return;
    case kRegisteredCode:
      Stop();
      RequestSettings();
      return;
    case kSettingsCode: {
      TQuickSettingsPluginParams params;
      params.LoadFromDataBlock(commandData);
      auto settings = std::make_shared<TQuickSettings>(*FSettings.load());
      settings->Enabled = params.Enabled;
      if (params.Enabled) {
        settings->HotSpot = params.HotSpot;
        settings->Modifiers = params.Modifiers;
        settings->DoubleClick = params.DoubleClick;
      }
      FSettings.store(settings);
      if (settings->Enabled) SetMouseHookHandler(kMouseSlotQuickSettings, &MouseHandler, this, SlotOwner());
      else SetMouseHookHandler(kMouseSlotQuickSettings, nullptr, nullptr);
      return;
    }
    default:
      return;
  }
}

LRESULT TQuickSettingsPlugin::MouseHandler(void* userData, UINT message, const MOUSEHOOKSTRUCT* data) {
  auto* self = static_cast<TQuickSettingsPlugin*>(userData);
  if (self && data && self->FSettings.load()->Enabled)
    self->QuickSettingsClick(data->hwnd, message, static_cast<int>(data->wHitTestCode));
  // The click always goes on to the window.
  return 0;
}

void TQuickSettingsPlugin::QuickSettingsClick(HWND wnd, UINT message, int hitTest) {
  const auto settings = FSettings.load();
  if (!settings->Enabled) return;
  bool nonClient = false;
  switch (message) {
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONUP:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONUP:
    case WM_NCMBUTTONDBLCLK:
      nonClient = true;
      break;
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      break;
    default:
      return;
  }
  const auto client = GetProcessMessengerClient();
  if (!client) return;
  uint32_t flags = 0;
  bool isDouble = false;
  if (nonClient) {
    if (!IsMouseHookTargetWindow(wnd)) return;
    MouseMessageToKeyState(message, flags, isDouble);
    if (hitTest != settings->HotSpot || static_cast<int32_t>(flags) != settings->Modifiers ||
        isDouble != settings->DoubleClick)
      return;
    // A store app's title bar stands for its frame.
    if (GetNormalizedWindowClassName(wnd) == "ApplicationFrameTitleBarWindow") wnd = ::GetParent(wnd);
  } else {
    // Client messages count only on a store app's title bar (its input sink).
    if (GetNormalizedWindowClassName(wnd) != "ApplicationFrameInputSinkWindow") return;
    MouseMessageToKeyState(message, flags, isDouble);
    if (settings->HotSpot != HTCAPTION || static_cast<int32_t>(flags) != settings->Modifiers ||
        isDouble != settings->DoubleClick)
      return;
    wnd = ::GetParent(wnd);
  }
  if (!wnd) return;
  // The center may then bring its quick settings to the front.
  if (const DWORD center = client->GetServerProcessId()) ::AllowSetForegroundWindow(center);
  client->SendMessage(kPluginName, kQuickSettingsRequestCode, PackHandleField(wnd), 0, nullptr, siMain);
}

}  // namespace hook
