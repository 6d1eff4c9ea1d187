// The center's application object ("App"): the root of the center's model (templates, options,
// plugins, window rules) and the owner of its run time: the handler window with its timers and
// notification-area icon, the messenger server and the receivers "ControlCenter" and "", the
// hook library and the 64-bit host, the message loop, the application events, configuration
// reloads, suspend, resume and close. Plugins see it only through ControlCenterInterfaces.h.
//
// Threads: the model belongs to the main thread (the handler window's). HandleMessage runs on the
// messenger thread and only posts to the handler window or reads atomic state; deferred reloads
// (codes 2 and 4) are posted to the handler window and run there.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "center/ControlCenterInterfaces.h"
#include "center/MenuManagerIntf.h"
#include "center/uHookLibrary.h"
#include "uicore/BOM_UI_Application.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/OwnTimers.h"

// Private messages of the handler window.
enum : UINT {
  kMsgSetRunningEvent = 33768,
  kMsgTrayIcon = 33769,
  kMsgTrayIconGone = 33770,
  kMsgExplorerEnded = 33771,
  kMsgShowTrayIcon = 33772,
  kTrayBalloonClicked = 33775,  // lParam of kMsgTrayIcon
  kMsgMergeMenu = 34368,
  kMsgRunMergedMenuCommand = 34369,
  // The deferred part of codes 2 and 4 waits in the application's queue: this message only says
  // that there is work (it carries nothing, so a message from elsewhere can do no harm).
  kMsgDeferredReload = 33790,
  // The commands that other threads of the center ask for wait in the application's queue; this
  // message only says that there are some (it carries nothing either).
  kMsgQueuedCommands = 33791,
  // Timers that other threads asked for wait in the application's record; this message only says
  // that there are some to set (it carries nothing either).
  kMsgArmTimers = 33792,
};

// Commands of the handler window.
enum : WPARAM {
  kCmdClose = 1000,
  kCmdConfigure = 1002,
  kCmdHelp = 1003,
  kCmdToggle = 1005,
  kCmdAbout = 1008,
  kCmdCheckForUpdates = 1017,
  kCmdQuickSetup = 10021,
  kCmdHelpTrayIcon = 10041,
  kCmdHelpUninstall = 10042,
};

// Timers of the handler window.
enum : UINT_PTR {
  kTimerTrim = 4,
  kTimerTrayRetry = 7,
  kTimerAutoUpdate = 12,
  kTimerUpdateBalloon = 21,
  kTimerTrayPointer = 23,
  kTimerDisplayChange = 131,
  kTimerWorkArea = 132,
  kTimerBalloonClick = 201,
};

constexpr char kHandlerWindowClass[] = "VelmoraTools_ControlCenterHandlerWindow";
constexpr char kHandlerWindowTitle[] = "Zelquar";
constexpr char kTrayTip[] = "Zelquar (8.15.3)";

// Interval of a timer counted in days, in milliseconds: computed in 64 bits and held within what a
// Windows timer takes (USER_TIMER_MAXIMUM, about 24.8 days); at least 1 ms.
UINT DaysToTimerInterval(double days);

// The center's single-instance name is held by a program that is no running center: the
// application's construction ends with this, and the start routine tells the user and logs why.
struct EInstanceNameTaken {
  std::string Name;    // the mapping's name
  std::string Holder;  // what holds it, in words
};
// The text of that message.
std::string InstanceNameTakenText(const EInstanceNameTaken& taken);
// The box's text when another program held the name of the center's command pipe at the start.
std::string CommandPipeTakenText(const std::string& holder);

class TCCApp : public TUIApplication,
               public ICCApplication,
               public ICCBroadcaster,
               public ICCMessageReceiver,
               public ICCNamedItemHost,
               public ICCMenuOwner,
               public ICCSecondListenerList,
               public IMMCenterSubscriber {
 public:
  TCCApp();
  ~TCCApp() override;

  // ---- the model object's lifecycle
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void InitSubObjects() override;
  void AfterInit() override;
  void Done() override;
  void LoadCustom(const IHierStoragePtr& node) override;

  // ---- TUIApplication
  void WindowProc(TUIWindowMessage& message) override;
  void SetDocumentPath(const std::string& path) override;
  std::string GetWindowClassName() override { return kHandlerWindowClass; }
  std::string GetWindowTitle() override { return kHandlerWindowTitle; }
  void Run() override;

  bool ReadSettings();
  void Suspend();
  void Resume();
  void Close();
  void SetRunning(bool running);
  void NotifyBroadcastSubscribers(int32_t code, const std::string& text);
  void ReloadConfiguration(bool optionsToo);
  void ApplySettingsChange(bool flag);
  bool UpdateTrayIcon();
  void RemoveTrayIcon();
  void ShowTrayMenu();
  void ScheduleAutoUpdate();
  void ShowHelp(const std::string& topic);
  // The tray-menu contributors' items merged into another menu (message 34368): the next free id,
  // 0 when nothing was merged; and the command of such a merged item (34369).
  UINT MergeMenuManagerMenu(HMENU destination, int insertPosition, int idBase);
  void RunMenuManagerCommand(UINT mergedId);
  // Code 51: a packed window, rectangle and redraw flag; only for windows of senderProcessId.
  bool ApplyWindowRegion(const std::string& data, DWORD senderProcessId);

  // ---- ICCMessageReceiver ("ControlCenter" and "")
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;
  void HandleDeferredMessage(int32_t commandCode, const std::string& commandData) override;

  // ---- ICCBroadcaster
  void AddBroadcastSubscriber(const std::shared_ptr<ICCMessageReceiver>& receiver) override;
  void RemoveBroadcastSubscriber(const ICCMessageReceiver* receiver) override;

  // ---- ICCApplication
  void RunConfiguratorCommand(uint32_t command, const std::string& value, const std::string& context) override;
  void AddWindowMessageListener(const ICCWindowMessageListenerPtr& listener) override;
  void RemoveWindowMessageListener(const ICCWindowMessageListener* listener) override;
  bool IsRunning() override { return FRunning.load(); }
  void RefuseStart() override { FStartRefused = true; }
  void SetModelessDialog(HWND dialog) override { FModelessDialog = dialog; }
  HWND GetHandlerWindow() override { return reinterpret_cast<HWND>(FHandle); }
  bool IsHandlerThread() override;
  void SetHandlerTimer(UINT_PTR id, UINT intervalMs, bool oneShot) override;
  void KillHandlerTimer(UINT_PTR id) override;
  bool CallHookExport(const std::string& exportName) override;
  void AcquireMouseHook() override;
  void ReleaseMouseHook() override;
  void AcquireShellHook() override;
  void ReleaseShellHook() override;
  void RunConfigurator(uint32_t command, const std::string& parameters) override;
  void SendConfiguratorCommand(const std::string& objectPath, const std::string& commandName,
                               const std::string& commandData) override;
  void ShowUpdateBalloonSoon() override;
  ICCPluginPtr GetPlugin(const std::string& name) override;
  ICCMenuManagerPtr GetMenuManager() override;
  void RunCommand(WPARAM command) override;

  // ---- ICCNamedItemHost
  void RegisterNamedItem(const IBOMObjectPtr& object) override;
  bool NamedItemNeedsUpgrade(const std::string& name) override;
  bool ItemNeedsUpgrade(const IBOMObjectPtr& object) override;

  // ---- ICCMenuOwner, ICCSecondListenerList
  bool FillMenu(int context1, int context2, TCCMenuItemRef parent, ICCMenuManager& menuManager) override;
  void ExecuteMenuItem(int context1, int context2, intptr_t itemValue) override;
  void Add(const ICCMenuOwnerPtr& owner) override;
  void Remove(const ICCMenuOwner* owner) override;

  // ---- IMMCenterSubscriber
  void MultiMonitorCenterUpdated(TMMCenterUpdateType updateType) override { MonitorsChanged(updateType); }
  void MonitorsChanged(TMMCenterUpdateType updateType);

  // ---- state read by tests and plugins
  bool IsTrayIconWanted() const { return FTrayIconWanted; }
  bool IsTrayIconShown() const { return FTrayIconShown; }
  bool IsHookLibraryFromProgramFolder() const { return FHookLibraryFromProgramFolder; }
  bool IsDoubleClickOpensConfiguration() const { return FDoubleClick; }
  int GetMouseHookCount() const { return FMouseHookCount.load(); }
  int GetShellHookCount() const { return FShellHookCount; }
  int GetReloadCounter() const { return FReloadCounter.load(); }
  std::string GetPendingConfiguratorCommand();
  // The commands for the configuration program that it has not fetched yet (request 14's answer),
  // taken.
  std::string TakeConfiguratorCommands();
  THookLibrary* GetHookLibrary() { return FHookLibrary.get(); }
  // Settings the hook library starts with (tests use a stub host and other folders).
  static void SetHookLibrarySettings(const THookLibrary::TSettings* settings);

 private:
  // Makes this process the first instance, or raises (a second start, a name taken by another program).
  static void TakeSingleInstanceName();
  void HandleCommand(WPARAM command);
  // A command for the handler thread from any thread: queued, then run there.
  void QueueCommand(WPARAM command);
  void RunQueuedCommands();
  // Whether a hot key the window hears may be acted on (see WindowProc).
  bool IsSystemHotKey(WPARAM id, LPARAM keys);
  void HandleTimer(UINT_PTR id);
  // Whether a WM_TIMER may act: a timer set here and due (a one-shot one is killed then).
  bool TakeDueTimer(UINT_PTR id);
  // The working set trimmed: on timer 4, and at once after a reload (on the handler thread).
  void TrimWorkingSet();
  void ArmRequestedTimers();
  // Whether a tray notification comes from a click the input watch saw (see WindowProc).
  bool IsRealTrayClick(LPARAM notification);
  // The mouse watch that proves the icon's clicks runs only while the pointer is on the
  // notification area or a balloon.
  void UpdateTrayPointerWatch();
  bool ShowBalloon(const std::string& text);
  void HandleTrayNotification(LPARAM notification);
  void HandleServiceMessage(WPARAM code, LPARAM value, TUIWindowMessage& message);
  void NotifyWindowMessageListeners(TUIWindowMessage& message);
  void RunDeferredReload(int32_t code, const std::string& data);
  void RunDeferredReloads();
  void CallMouseHookExport(bool install);
  std::shared_ptr<TCCApp> SelfApp();

  // Settings.
  bool FTrayIconWanted = true;
  bool FDoubleClick = true;
  bool FHookLibraryFromProgramFolder = true;
  std::string FLanguage = "en";
  bool FAutoUpdateEnabled = true;
  int32_t FAutoUpdateInterval = 7;
  double FLastAutoUpdateCheck = 0;
  bool FNewVersionBalloonShown = false;
  DWORD FExplorerAffinityMask = 0;
  bool FSettingsReadOnce = false;

  std::atomic<bool> FRunning{false};
  bool FStartRefused = false;
  double FStartTime = 0;
  std::recursive_mutex FReloadLock;
  std::atomic<bool> FMenuReady{false};
  std::atomic<int> FReloadCounter{0};
  // Whether the prepared rules still match the options they were built from, so that a reload of
  // the rules alone may keep the unchanged ones.
  std::atomic<bool> FRulesReusable{false};
  std::mutex FDeferredLock;
  std::vector<std::pair<int32_t, std::string>> FDeferred;
  std::mutex FPendingLock;
  std::string FPendingConfiguratorCommand;
  std::vector<std::string> FConfiguratorCommands;
  std::mutex FQueuedCommandsLock;
  std::vector<WPARAM> FQueuedCommands;
  HWND FModelessDialog = nullptr;
  std::unique_ptr<THookLibrary> FHookLibrary;
  bool FTrayIconShown = false;
  HICON FTrayIcon = nullptr;
  bool FRightButtonPressed = false;
  bool FTrayMouseWatched = false;
  TOwnTimers FTimers;
  // Set just before the center posts its own WM_QUIT: any other ends no loop of the main thread.
  std::atomic<bool> FQuitPosted{false};
  // How the close message that ends the center came (for its log line).
  const char* FCloseVia = "WM_CLOSE";
  std::mutex FTimerRequestsLock;
  std::vector<std::tuple<UINT_PTR, UINT, bool>> FTimerRequests;  // id, interval, one-shot

  std::recursive_mutex FSubscriberLock;
  std::vector<std::shared_ptr<ICCMessageReceiver>> FSubscribers;
  std::vector<ICCMenuOwnerPtr> FMenuContributors;
  std::vector<ICCWindowMessageListenerPtr> FWindowMessageListeners;
  std::vector<std::pair<std::string, IBOMObjectPtr>> FVersionedItems;
  int FShellHookCount = 0;
  std::atomic<int> FMouseHookCount{0};
  // A first mouse-hook acquire made before the host reported its thread: sent when it does.
  std::atomic<bool> FMouseHookPendingForHost{false};
  HANDLE FExplorerProcess = nullptr;
  HANDLE FExplorerWait = nullptr;
  bool FSubscribedToMonitors = false;
  bool FMessengerStarted = false;
};

// Codes that a client's request to "ControlCenter" or "" hands on to the event subscribers (the
// codes plugins serve as requests: 1 and 15 to begin with). Application events (2, 3, 10, 11, 33)
// are never among them.
void RegisterSubscriberRequestCode(int32_t code);
bool IsSubscriberRequestCode(int32_t code);

// The rule root's preparation for publishing, run after the rules were loaded (at the start and
// after each reload); the center's rule root installs it.
using TRulesPreparer = std::function<void(const IBOMObjectPtr& rulesRoot)>;
void SetRulesPreparer(TRulesPreparer preparer);

// Registers TCCApp as "App" (once per process).
void RegisterCCAppClass();
// Drops the process's reference to the application object.
void ClearCCApplication();
