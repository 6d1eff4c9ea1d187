// Makes a window partly transparent through four priority layers (the window's own level, the
// operations' default, automatic triggers, the hover effect), optionally fading, with a level
// popup on a thread of its own that hands every change to the window's thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "hook/actions/ActionRoutines.h"
#include "hook/core/Actions.h"
#include "support/UtilityWindows.h"

namespace hook {

// What the popup thread asks of the window's thread (service sub-code 43). Only records listed
// in the process's table of live requests are accepted: the lParam could come from anywhere.
struct TSyncExecuteOperationParams {
  enum TKind { skOperation, skPopupOpened, skPopupClosed };
  TKind Kind = skOperation;
  std::string OperationName;
  std::shared_ptr<IEAAgent> Context;
  void* Action = nullptr;  // the action meant
  int StartLevel = 0;      // answers of skPopupOpened
  bool IsConsole = false;
};
void RegisterLiveRequest(TSyncExecuteOperationParams* request);
void UnregisterLiveRequest(TSyncExecuteOperationParams* request);
bool IsLiveRequest(const void* request);

// Registered as "TRANSPARENTWINDOWACTION".
class TTransparentWindowAction : public TMessageHandlerAction, public IPropChangeSubscriber {
 public:
  ~TTransparentWindowAction() override;
  std::string GetActionClassName() const override { return "TTransparentWindowAction"; }
  void SetParam(const std::string& key, const Variant& value) override;
  void Bind() override;
  void Unbind() override;
  bool IsProperWindow(HWND) override;
  void AttachWindow() override;
  void DetachWindow() override;
  void UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) override;
  bool RemoveHoverEffect(const std::shared_ptr<IEAAgent>& context) override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override { return kind == TMenuKind::mkNormal; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  bool HasExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>&) override {
    return uiContext == TUIContext::ucCaptionButton || uiContext == TUIContext::ucHotkey;
  }
  bool BeforeMessage(TMessage& message) override;
  void OnPropChanged(const std::string& name, uintptr_t value) override;

  const TTransparencyLayers& Layers() const { return FLayers; }
  HWND LevelPopup() const { return FTrackbarWnd.load(); }
  HWND LevelTrackbar() const { return FTrackbarControlWnd.load(); }
  HWND LevelLabel() const { return FCurrentLevelWnd.load(); }
  bool AutoActionDisabled() const { return FAutoActionDisabled; }
  void CloseLevelPopup();

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
  void DoShowExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context) override;
  void DoCloseExtendedUI() override { CloseLevelPopup(); }

 private:
  void InitStartingTransparency();
  void ApplyTransparencyLevel(int level);
  void SmoothTransparencyStep();
  static DWORD LevelPopupThreadProc(void* param);
  void RunLevelPopup();
  void LevelPopupWndProc(HWND wnd, TWindowMessage& message);
  // Sends a request to the window's thread and waits for its answer.
  LRESULT SendRequest(TSyncExecuteOperationParams& request);

  bool FSmoothTransition = false;
  TTimer* FSmoothTimer = nullptr;
  int FSmoothStep = 1;
  int FCurrentLevel = 0;
  int FFinalLevel = 0;
  bool FIsWinXPStartMenu = false;
  std::atomic<HWND> FTrackbarWnd{nullptr};
  std::atomic<HWND> FTrackbarControlWnd{nullptr};
  std::atomic<HWND> FCurrentLevelWnd{nullptr};
  std::string FTrackbarContextFullName;  // written before the popup thread starts
  bool FInsideActivate = false;          // popup thread only
  bool FAutoActionDisabled = false;      // window thread only
  bool FAutoActionDisabled_StoredValue = false;
  TTransparencyLayers FLayers;
  int FStartingTransparentLevel = 0;
  bool FStartingColorKeySet = false;
  bool FStartingTransparencyInitialized = false;
  std::string FLastOperationInTrackWnd;
  std::shared_ptr<IEAAgent> FLastContextInTrackWnd;
  TTimer* FDelayedTransparencyTimer = nullptr;
  std::shared_ptr<IEAAgent> FDelayedContext;
  bool FDetaching = false;
  HWND FTargetWnd = nullptr;  // for the popup thread: read-only while it runs
  HANDLE FPopupThread = nullptr;
  std::atomic<DWORD> FPopupThreadId{0};
};

}  // namespace hook
