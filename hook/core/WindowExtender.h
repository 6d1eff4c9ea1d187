// The window extender: one per window that a rule matches. It owns the rule's actions and
// triggers for that window, subclasses the window (or only marks it, for programs that break
// when subclassed), hands every message to the message handlers of its parts and offers them
// the window handler's services.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hook/core/ItemBase.h"
#include "hook/core/ProcessHook.h"
#include "hook/core/WindowExtenderOwner.h"
#include "hook/core/WindowPart.h"
#include "hook/support/Hooks.h"
#include "hook/support/MultiMonitorCenterClient.h"
#include "hook/support/Timers.h"

namespace hook {

// Parts of one kind in creation order, found by name (ignoring ASCII case).
template <class T>
class TWindowPartList : public IWindowPartList<T> {
 public:
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  std::shared_ptr<T> GetItem(int index) const override {
    return index >= 0 && index < GetCount() ? FItems[static_cast<size_t>(index)].second : nullptr;
  }
  std::shared_ptr<T> GetItemByName(const std::string& name) const override;
  void Add(const std::string& name, std::shared_ptr<T> item) {
    if (item) FItems.emplace_back(name, std::move(item));
  }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::pair<std::string, std::shared_ptr<T>>> FItems;
};

// A re-entrant lock for one thread at a time.
class TCriticalSection {
 public:
  TCriticalSection() { ::InitializeCriticalSection(&FSection); }
  ~TCriticalSection() { ::DeleteCriticalSection(&FSection); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;
  void Enter() { ::EnterCriticalSection(&FSection); }
  void Leave() { ::LeaveCriticalSection(&FSection); }

 private:
  CRITICAL_SECTION FSection;
};

class TWindowExtender : public TAbstractItem,
                        public IWindowExtender,
                        public IWindowPartOwner,
                        public IWindowHandler,
                        public IMessageHandler,
                        public IChildMessageHandler,
                        public IServerMessageRedirector,
                        public IHookedWindow {
 public:
  TWindowExtender();
  ~TWindowExtender() override;

  // TAbstractObject
  void Initialize() override;
  void SetParam(const std::string& key, const Variant& value) override;

  // IWindowExtender
  void Init(const std::shared_ptr<IWindowExtenderOwner>& owner) override;
  void Done() override;
  void Bind() override;
  void Unbind() override;
  HWND GetWnd() const override { return FWnd; }
  void AttachWindow(HWND wnd) override;
  void DetachWindow() override;
  int WindowProcNestingCount() const override { return FWindowProcNesting.load(); }
  void RequestExclusiveAccess() override { FExclusiveAccessLock.Enter(); }
  void ReleaseExclusiveAccess() override { FExclusiveAccessLock.Leave(); }
  void ReapplyRule() override;
  std::string GetParamDefault(const std::string& name, const std::string& defaultValue) const override;
  bool CaptionButtonsTakeWindow(HWND wnd) override;
  bool CaptionButtonsAttached() override;

  // IWindowPartOwner
  std::shared_ptr<IWindowHandler> GetWindowHandler() const override;
  std::shared_ptr<IActions> GetActions() const override { return FActions; }
  std::shared_ptr<ITriggers> GetTriggers() const override { return FTriggers; }

  // IMessageHandler and IHookedWindow
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;
  void ActionAfterMessage(const char* actionName, TMessage& message, bool beforeHandled) override;

  // IChildMessageHandler (the store-app input sink and the title-bar menu bar)
  bool BeforeChildMessage(HWND wnd, TMessage& message) override;
  void AfterChildMessage(HWND wnd, TMessage& message, bool beforeHandled) override;

  // IServerMessageRedirector: center messages addressed to this window, by receiver name.
  void OnRedirectedMessage(uintptr_t receiverWnd, const std::string& receiver, int32_t commandCode,
                           const std::string& commandData) override;

  // IWindowHandler
  std::string GetWndClassName() const override { return FWindowClassName; }
  void AttachMessageHandler(const std::shared_ptr<IMessageHandler>& handler) override;
  void DetachMessageHandler(const std::shared_ptr<IMessageHandler>& handler) override;
  void CallOriginalWndProc(TMessage& message) override;
  TTimer* CreateNewTimer() override;
  void SetProp(const std::string& name, uintptr_t value) override;
  uintptr_t GetProp(const std::string& name, uintptr_t defValue) const override;
  void RemoveProp(const std::string& name) override;
  void PropChangeSubscribe(const std::shared_ptr<IPropChangeSubscriber>& subscriber) override;
  void PropChangeUnsubscribe(const std::shared_ptr<IPropChangeSubscriber>& subscriber) override;
  void InitializeTransparency() override;
  void FinalizeTransparency() override;
  void Subscribe(const std::string& name, const std::shared_ptr<IServerMessageReceiver>& receiver) override;
  void Unsubscribe(const std::string& name) override;
  void Unsubscribe(const std::shared_ptr<IServerMessageReceiver>& receiver) override;
  bool IsConsole() const override;
  bool IsMDI() const override { return FIsMDI; }
  bool IsMetroFrame() const override { return FIsMetroFrame; }
  bool IsApplicationFrameWindow() const override { return FIsApplicationFrameWindow; }
  bool IsNevascoContainerWindow() const override { return FIsNevascoContainerWindow; }
  bool IsGoogleChromeWindow() const override { return FIsGoogleChromeWindow; }
  void SubclassChildWindow(HWND childWnd, const std::shared_ptr<IChildMessageHandler>& handler) override;
  void UnsubclassChildWindow(HWND childWnd, const std::shared_ptr<IChildMessageHandler>& handler) override;
  HWND GetServiceWnd() const override { return FServiceWnd; }
  void Office2007SubclassingSubscribe(const std::shared_ptr<IOffice2007MenuBarMessageHandler>& handler) override;
  void Office2007SubclassingUnsubscribe(const std::shared_ptr<IOffice2007MenuBarMessageHandler>& handler) override;
  HWND GetOffice2007MenuBarWnd() const override { return FOffice2007MenubarWindow; }
  void RegisterSpecialAgent(const std::shared_ptr<IAgent>& agent, uintptr_t id) override;
  void UnregisterSpecialAgent(const std::shared_ptr<IAgent>& agent) override;
  std::shared_ptr<IAgent> GetSpecialAgent(uintptr_t id) const override;
  void ShowSizeMoveTooltip(int index, const std::string& caption) override;
  void HideSizeMoveTooltip(int index) override { ShowSizeMoveTooltip(index, {}); }
  HWND GetSizeMoveTooltipWindow() const override { return FToolTipWnd; }
  HICON GetSpecialIcon(const std::string& name) const override;
  std::shared_ptr<IToolbox> GetToolbox() const override { return FToolbox; }
  void ResetHook() override;
  std::string GetRegistryParamsPath() const override;
  bool InSizeMoveLoop() const override { return FInSizeMoveLoop; }
  int GetWindowDPI() override;
  int GetWindowNonClientDPI() override;
  void SetTargetRectForDPIChange(const RECT& rc) override;
  void ResetTargetRectForDPIChange() override { FTargetRectForDPIChangeValid = false; }

  // Monitor changes: the parts hear of them in the window's thread (sub-codes 40 and 41).
  void OnMMCenterUpdate(TMMCenterUpdateType reason);

  // For tests and the liveness check.
  TWHook* WHook() const { return FWHook.get(); }
  int RehookCount() const { return FRehookCount; }
  bool LivenessCheckRunning() const { return FCheckExtenderTimer && FCheckExtenderTimer->Enabled(); }
  int ChildRecordCount() const;
  // Searches for a menu bar over the title made since the last subscription, and whether another
  // is due.
  int MenuBarSearchCount() const { return FOffice2007SearchCount; }
  bool MenuBarSearchRunning() const { return FOffice2007Timer && FOffice2007Timer->Enabled(); }

  // The installed window procedure and the service window's procedure.
  void WindowProc(HWND wnd, TWindowMessage& message);
  void ServiceWindowProc(HWND wnd, TWindowMessage& message);
  void ChildWindowProc(HWND wnd, TWindowMessage& message);

 private:
  struct TChildRecord {
    std::unique_ptr<TWHook> Hook;
    std::vector<std::shared_ptr<IChildMessageHandler>> Handlers;
  };

  std::shared_ptr<TWindowExtender> Self() const;
  std::shared_ptr<IWindowExtenderOwner> Owner() const;
  void CloseByOwner(uint32_t unregKind);
  void AttachPart(const std::shared_ptr<IWindowPart>& part);
  bool IsNoninvasiveWindow() const;
  void CheckExtenderTimerNotify();
  void ColorizationTimerNotify();
  void LogLine(const char* method, const char* text) const;
  void InitImmersiveIcons();

  // Size/move tooltip.
  void UpdateSizeMoveTooltip();
  void CreateSizeMoveTooltip();
  void PositionSizeMoveTooltip();
  void DestroySizeMoveTooltip();

  // Title-bar menu bar.
  void Office2007TimerNotify();
  void Office2007RecheckTimerNotify();
  void StartOffice2007Search();
  void StopOffice2007Subclassing();

  std::shared_ptr<IMMCenterSubscriber> FMonitorSubscriber;  // holds the extender weakly
  std::shared_ptr<TWindowPartList<IAction>> FActions;
  std::shared_ptr<TWindowPartList<ITrigger>> FTriggers;
  std::vector<std::shared_ptr<IMessageHandler>> FMessageHandlers;
  // The list as it was after its last change, shared by the calls that walk it: one reference per
  // message keeps every handler alive, where one per handler and call cost more than the rest of
  // the extender's work on an idle message.
  std::shared_ptr<const std::vector<std::shared_ptr<IMessageHandler>>> FMessageHandlersSnapshot;
  uint64_t FMessageHandlersVersion = 0;
  // Walks of the list running now (nested calls of the window's thread) and the snapshots
  // replaced while they ran, freed when the last one ends.
  int FMessageHandlerWalks = 0;
  std::vector<std::shared_ptr<const std::vector<std::shared_ptr<IMessageHandler>>>> FRetiredHandlerSnapshots;
  template <class Call>
  void ForEachMessageHandler(const Call& call);
  void RenewMessageHandlersSnapshot();
  std::shared_ptr<IWindowExtenderOwner> FOwner;
  std::shared_ptr<IToolbox> FToolbox;
  TCriticalSection FExclusiveAccessLock;
  HWND FWnd = nullptr;
  std::string FWindowClassName;
  std::unique_ptr<TWHook> FWHook;
  // Attached without subclassing: counted process-wide until detached.
  bool FNoninvasive = false;
  std::atomic<int> FWindowProcNesting{0};
  int FDetachTryCount = 0;
  TTimer* FCheckExtenderTimer = nullptr;
  int FCheckExtenderTryCount = 0;
  int FRehookCount = 0;
  std::unique_ptr<TTimerCollection> FTimerCollection;
  std::map<std::string, uintptr_t> FProperties;  // by upper-case name
  std::vector<std::pair<std::string, std::string>> FParams;
  std::vector<std::shared_ptr<IPropChangeSubscriber>> FPropChangeSubscribers;
  std::vector<std::pair<std::string, std::shared_ptr<IServerMessageReceiver>>> FServerMessageSubscribers;
  bool FIsMDI = false;
  bool FIsMetroFrame = false;
  bool FIsApplicationFrameWindow = false;
  bool FIsNevascoContainerWindow = false;
  bool FIsGoogleChromeWindow = false;
  std::map<HWND, TChildRecord> FSubclassedWindowsInfo;
  mutable TCriticalSection FSubclassedWindowsLock;
  HWND FServiceWnd = nullptr;
  HWND FToolTipWnd = nullptr;
  std::wstring FToolTipCaption;
  std::string FSizeMoveTooltipCaptions[2];
  int FToolTipFontHeight = 0;
  HFONT FToolTipFont = nullptr;
  int FToolTipFontDpi = 0;
  bool FOffice2007SubclassingEnabled = false;
  std::vector<std::shared_ptr<IOffice2007MenuBarMessageHandler>> FOffice2007MenuBarHandlers;
  HWND FOffice2007MenubarWindow = nullptr;
  TTimer* FOffice2007Timer = nullptr;
  int FOffice2007TimerHitsLeft = 0;
  int FOffice2007SearchCount = 0;
  TTimer* FOffice2007RecheckTimer = nullptr;
  DWORD FOffice2007FullRecheckTime = 0;
  std::vector<std::pair<uintptr_t, std::shared_ptr<IAgent>>> FSpecialAgents;
  std::string FSpecialIcons;
  bool FInSizeMoveLoop = false;
  int FWindowDPI = 0;
  int FWindowNonClientDPI = 0;
  bool FImmersiveIconsInitialized = false;
  std::vector<HICON> FImmersiveIcons;  // the app icons this extender set on the window
  TTimer* FColorizationChangeTimer = nullptr;
  RECT FTargetRectForDPIChange{};
  bool FTargetRectForDPIChangeValid = false;
  HWND FAppFrameInputSinkWnd = nullptr;
  UINT FInputSinkButtonDownMsg = 0;
  DWORD FInputSinkButtonDownTime = 0;
};

// Registers "WINDOWEXTENDER" in the library's item registry (once per process).
void RegisterWindowExtenderClass();

// The menu-bar search runs 20 times at most: first after firstMs, then every retryMs (300 and
// 1000). Tests shorten the wait; 0 restores the defaults.
void SetMenuBarSearchIntervals(UINT firstMs, UINT retryMs);

// The registry path of a rule's own settings (under HKEY_CURRENT_USER).
std::string RuleRegistryParamsPath(const std::string& ruleName);
// The icon handle of a name in a "name=handle;..." list; 0 when absent or not 8 hex digits.
uintptr_t FindSpecialIconHandle(const std::string& specialIcons, const std::string& name);
// A new icon of this process for a name of that list, owned by the caller: made from the pictures
// the list carries for it (the center's icon handles are of no use in another process), or a copy
// of the handle an older center wrote. Null when absent or unreadable.
HICON MakeSpecialIcon(const std::string& specialIcons, const std::string& name);
// Whether a window is only marked, never subclassed, by its class, its program's path (lower
// case) and whether the process has the module that breaks on subclassing.
bool IsNoninvasiveClass(const std::string& className, const std::string& hostPathLower, bool hasBreakingModule);
// Makes OleSetMenuDescriptor of the process's ole32 return -1 at once (32-bit Visual Basic
// programs only; once per process). False when nothing was patched.
bool PatchOleSetMenuDescriptor();
// Whether the id is one of the system's predefined cursors (IDC_ARROW ...).
bool IsSystemCursorId(uintptr_t id);

}  // namespace hook
