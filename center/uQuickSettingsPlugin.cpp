#include "center/uQuickSettingsPlugin.h"

#include <mutex>

#include "center/uHotkeyRoutines.h"
#include "center/uMessengerServer.h"
#include "center/uMoveToMonitor.h"
#include "center/uQuickSettingsDialog.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uPluginParams.h"
#include "support/GeneralClasses.h"
#include "support/Routines.h"
#include "support/WinFuncs.h"

namespace {

std::atomic<TQuickSettingsPlugin::TOpenDialog> gOpener{nullptr};
std::atomic<unsigned> gOpenDelayMs{500};

// Gives the pending request back on every way out of the deferred work, unless the dialog's
// thread took it over.
struct TPendingRelease {
  std::atomic<int>& Count;
  bool HandedOver = false;
  ~TPendingRelease() {
    if (HandedOver) return;
    int busy = 1;
    Count.compare_exchange_strong(busy, 0);
  }
};

}  // namespace

TQuickSettingsPlugin::TQuickSettingsPlugin() {
  FTypeName = "QuickSettingsPlugin";
  FSharesSettings = true;
}

TQuickSettingsPlugin::~TQuickSettingsPlugin() = default;

void TQuickSettingsPlugin::SetDialogOpener(TOpenDialog opener) { gOpener = opener; }
void TQuickSettingsPlugin::SetOpenDelay(unsigned milliseconds) { gOpenDelayMs = milliseconds; }

bool TQuickSettingsPlugin::IsHookWanted() {
  auto mouse = FindObject("/Options/Mouse");
  if (!mouse || !mouse->GetParamBool("Enabled", false)) return false;
  auto quick = mouse->FindObject("QuickSettings");
  return quick && quick->GetParamBool("Enabled", false);
}

void TQuickSettingsPlugin::GetSettingsText(std::string& text) {
  text.clear();
  if (!IsHookWanted()) return;
  TQuickSettingsPluginParams params;
  if (auto quick = FindObject("/Options/Mouse/QuickSettings")) {
    params.Enabled = true;
    params.HotSpot = quick->GetParamInt("hot_spot", params.HotSpot);
    params.Modifiers = quick->GetParamInt("modifiers", params.Modifiers);
    params.DoubleClick = quick->GetParamBool("doubleclick", params.DoubleClick);
  }
  text = params.SaveToDataBlock();
}

void TQuickSettingsPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TMouseHookPlugin::Init(owner);
  if (!IsInitialized() || !FApplication) return;
  if (auto self = std::dynamic_pointer_cast<ICCWindowMessageListener>(Self())) {
    FApplication->AddWindowMessageListener(self);
    FListening = true;
  }
}

void TQuickSettingsPlugin::Done() {
  if (FListening && FApplication) FApplication->RemoveWindowMessageListener(this);
  FListening = false;
  CloseQuickSettingsDialog();
  if (FDialogThread.joinable()) FDialogThread.join();
  // No window stays click-through or see-through because of a center that is gone.
  RestoreQuickSettingsChanges();
  TMouseHookPlugin::Done();
}

void TQuickSettingsPlugin::ReleasePending() {
  int busy = 1;
  FPending.compare_exchange_strong(busy, 0);
}

void TQuickSettingsPlugin::OpenDialog(HWND target) {
  if (!IsActive() || !::IsWindow(target) || BringQuickSettingsDialogToFront() || FDialogTarget.load()) {
    ReleasePending();
    return;
  }
  auto snapshot = std::make_shared<TQuickSettingsSnapshot>(TakeQuickSettingsSnapshot(FindObject("/"), GetHandlerWindow(), target));
  if (FDialogThread.joinable()) FDialogThread.join();
  FDialogTarget = target;
  try {
    FDialogThread = std::thread([this, snapshot] {
      try {
        if (auto opener = gOpener.load())
          opener(*snapshot);
        else
          ShowQuickSettingsDialog(*snapshot);
      } catch (...) {
      }
      FDialogTarget = nullptr;
      ReleasePending();
    });
  } catch (...) {
    FDialogTarget = nullptr;
    ReleasePending();
  }
}

void TQuickSettingsPlugin::UnbindOptions(bool optionsToo) {
  TMouseHookPlugin::UnbindOptions(optionsToo);
  FHookWanted = IsHookWanted();
}

void TQuickSettingsPlugin::BindOptions(bool optionsToo) {
  TMouseHookPlugin::BindOptions(optionsToo);
  const bool wanted = IsHookWanted();
  if (wanted != FHookWanted && FApplication) {
    if (FHookWanted)
      Release();
    else if (FApplication->IsRunning())
      Acquire();
    FHookWanted = wanted;
  }
  if (optionsToo) BroadcastSettings();
}

void TQuickSettingsPlugin::OptionsChanged(bool) {}

int TQuickSettingsPlugin::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  if (commandCode != kQuickSettingsRequestCode && commandCode != kQuickSettingsHotSpotCode)
    return TMouseHookPlugin::HandleMessage(commandCode, commandData, reply);
  // The messenger's admission let only a registered client's request for its own window through,
  // or the center's own hot key's for any window.
  HWND window = nullptr;
  const bool hasWindow = ReadFirstHandleField(commandData, window) && window;
  return QuickSettingsAnswer(IsActive(), commandCode, IsHookWanted(), hasWindow, FPending);
}

void TQuickSettingsPlugin::DeferredMessageDropped(int32_t commandCode, const std::string&) {
  if (commandCode != kQuickSettingsRequestCode && commandCode != kQuickSettingsHotSpotCode) return;
  int busy = 1;
  FPending.compare_exchange_strong(busy, 0);
}

void TQuickSettingsPlugin::HandleDeferredMessage(int32_t commandCode, const std::string& commandData) {
  if (commandCode != kQuickSettingsRequestCode && commandCode != kQuickSettingsHotSpotCode) return;
  TPendingRelease release{FPending};
  try {
    HWND window = nullptr;
    if (!ReadFirstHandleField(commandData, window) || !window) return;
    const std::string className = GetNormalizedWindowClassName(window);
    if (IsQuickSettingsExcludedClass(className)) return;
    if (className == "NetUIHWND") window = GetRootOwner(window);
    ::Sleep(gOpenDelayMs.load());
    // The dialog is made on the handler thread's word (it reads the model there) and runs on a
    // thread of its own; the pending request goes with it.
    HWND handler = GetHandlerWindow();
    if (handler && ::PostMessageW(handler, kQuickSettingsOpenMsg, reinterpret_cast<WPARAM>(window), 0))
      release.HandedOver = true;
  } catch (...) {
    LogEvent("QuickSettings", {"failed"});
  }
}

void TQuickSettingsPlugin::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
  if (message == kQuickSettingsOpenMsg) {
    // Only while a request is under way (anyone on the desktop can post here).
    if (FPending.load() == 1) OpenDialog(reinterpret_cast<HWND>(wParam));
    return;
  }
  if (message == kQuickSettingsMoveToMonitorMsg) {
    // Only for the window the open dialog works on (anyone on the desktop can post here).
    HWND target = reinterpret_cast<HWND>(wParam);
    if (target && target == FDialogTarget.load()) MoveWindowToMonitor(target, static_cast<int>(lParam), Self());
    return;
  }
  if (message != WM_COMMAND || LOWORD(wParam) != kCmdQuickSettings || HIWORD(wParam) != 0) return;
  if (!IsMessengerServerActive()) return;
  HWND window = GetEffectiveForegroundWindow();
  if (!window || !::IsWindow(window)) return;
  // Through the center's own server, so that the hot key takes the same checks and road.
  if (auto* server = GetMessengerServer())
    server->SendOwnRequest("QuickSettings", kQuickSettingsRequestCode, PackHandleField(window), window);
}

void RegisterQuickSettingsPluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TQuickSettingsPlugin>("QuickSettingsPlugin"); });
}
