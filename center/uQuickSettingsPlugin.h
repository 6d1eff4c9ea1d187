// The center's side of quick settings: a click on the hot spot of a window (seen by the hook
// libraries' mouse hook, code 37), a rule's quick-settings action (code 31) or the quick-settings
// hot key (command 1012, sent to the center's own server as code 31) opens the quick settings
// dialog for that window. At most one request is under way at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "center/ControlCenterInterfaces.h"
#include "center/uPlugins.h"
#include "center/uQuickSettingsDialog.h"
#include "center/uQuickSettingsRoutines.h"

// Posted to the handler window by the deferred request: take the snapshot, start the dialog.
constexpr UINT kQuickSettingsOpenMsg = 34120;

class TQuickSettingsPlugin : public TMouseHookPlugin, public ICCWindowMessageListener {
 public:
  TQuickSettingsPlugin();
  ~TQuickSettingsPlugin() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void GetSettingsText(std::string& text) override;
  void UnbindOptions(bool optionsToo) override;
  void BindOptions(bool optionsToo) override;
  void OptionsChanged(bool flag) override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;
  void HandleDeferredMessage(int32_t commandCode, const std::string& commandData) override;
  void DeferredMessageDropped(int32_t commandCode, const std::string& commandData) override;
  bool IsHookWanted() override;
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  int PendingCount() const { return FPending.load(); }
  // How the dialog is shown on its thread (tests put a stand-in here); by default
  // ShowQuickSettingsDialog.
  using TOpenDialog = void (*)(const TQuickSettingsSnapshot& snapshot);
  static void SetDialogOpener(TOpenDialog opener);
  // The wait before the dialog opens (500 ms; tests shorten it).
  static void SetOpenDelay(unsigned milliseconds);

 private:
  std::atomic<int> FPending{0};
  // The dialog's thread and its window (handler thread only).
  std::thread FDialogThread;
  std::atomic<HWND> FDialogTarget{nullptr};
  void ReleasePending();
  void OpenDialog(HWND target);
  bool FListening = false;
};

void RegisterQuickSettingsPluginClass();
