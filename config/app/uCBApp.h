// The configuration program's application object "App": one instance per user, the hidden
// handler window that a second start and the center talk to, the question to the center about
// why it started the program (the settings of one window, an exclusion, or a page of the main
// window), one save command for options and window rules, the monitor list of the user
// interface, and the periodic refresh of command states. What it needs of the system comes
// through replaceable services, so the object also runs without windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <exception>

#include "uicore/BOM_UI_Application.h"
#include "model/uModelServices.h"

class TUI;
class TUIWindow;
class TCBApp;

// The handler window's class and title.
constexpr char kConfigHandlerWindowClass[] = "VelmoraTools_ConfigBuilderHandlerWindow";
constexpr char kConfigHandlerWindowTitle[] = "Zelquar";

// The commands of the center's code-12 answer and of a delayed command.
constexpr int32_t kCenterCommandBringToFront = 0x08000000;
enum : int32_t {
  kPendingNewRule = 1,
  kPendingBestRule = 2,
  kPendingExclusion = 4,
  kPendingMainWindow = 5,
};

// The handler window's timers.
enum : uintptr_t {
  kTimerSkinChanged = 3,
  kTimerDisplayChange = 131,
  kTimerWorkArea = 132,
  kTimerUpdateCommands = 200,
};

// The context that a delayed command 6 opens: the screen-saver page of the main window.
extern const char kScreenSaverPageParameters[];

// The center's code-12 answer, read with every field checked.
struct TCenterPendingCommand {
  int32_t Command = 0;
  bool HasWindow = false;  // false for an empty window text
  TModelWindowInfo Window;
  std::string MainWindowName = "main_wnd";
  std::string MainWindowUIContext;
};
// Empty for an answer that is short or malformed (a window text that is present must be whole).
std::optional<TCenterPendingCommand> ParseCenterPendingCommand(const std::string& data);
// The parameter string's keys ("\MainWindowName=...\MainWindowUIContext={...}").
void ReadPendingCommandParameters(const std::string& parameters, TCenterPendingCommand& command);

// What "AppSave" sends to the center for the reload flags of one save: (code, data) in order.
struct TCenterCommandToSend {
  int32_t Code;
  std::string Data;
  friend bool operator==(const TCenterCommandToSend&, const TCenterCommandToSend&) = default;
};
std::vector<TCenterCommandToSend> AppSaveCenterCommands(int flags);

// The monitor list text for "MonitorList" from the display devices of a monitor menu.
struct TMonitorMenuItem {
  int DisplayNumber = 0;
  std::string MonitorName;
  int MirrorsIndex = -1;  // index of the device it mirrors, -1 for none
};
std::string BuildMonitorList(const std::vector<TMonitorMenuItem>& items, const std::string& monitorText,
                             const std::string& multipleText);
// The monitors the system reports, as a monitor menu takes them (active devices, mirrors included).
std::vector<TMonitorMenuItem> DisplayDeviceMonitorMenuItems();

struct TCBAppServices {
  // Whether this process may be the program's instance; a later start hands the running one the
  // plain-start command and answers false.
  std::function<bool()> BecomeFirstInstance;
  // Creates the messenger client and the handler window's filters; run once the tree is ready.
  std::function<void(TCBApp& app)> StartMessenger;
  std::function<void(TCBApp& app)> StopMessenger;
  // Asks the center for its pending command; the answer comes to OnCenterAnswer.
  std::function<void(TCBApp& app)> RequestCenterCommand;
  // Asks the center for the commands it has waiting for this program (it posted that some
  // wait); the answer comes to OnCenterAnswer.
  std::function<void(TCBApp& app)> RequestWaitingCommands;
  // A center command with data, without waiting for a reply.
  std::function<void(int32_t code, const std::string& data)> SendCenterCommand;
  // Sends again what the center could not be told, once it can be reached (called by the update
  // timer; each try bounded).
  std::function<void()> RetryCenterCommands;
  std::function<bool()> IsRemoteSession;
  std::function<std::vector<TMonitorMenuItem>()> MonitorMenuItems;
  std::function<void()> TrimWorkingSet;
  // Starts and stops the update timer of command states (interval in ms).
  std::function<void(TCBApp& app, unsigned interval)> SetUpdateTimer;
  std::function<void(TCBApp& app)> KillUpdateTimer;
  // The interval the update timer should have now (fast while the program is active).
  std::function<unsigned()> WantedUpdateInterval;
  std::function<void(const std::string& line)> Log;
};
void SetCBAppServices(const TCBAppServices& services);
const TCBAppServices& CBAppServices();

// Raised by the constructor of a second instance, after it has handed the running one its start:
// the start routine ends quietly.
class ECBAppSecondInstance : public std::exception {
 public:
  const char* what() const noexcept override { return "another instance runs"; }
};

class TCBApp : public TUIApplication {
 public:
  TCBApp();
  ~TCBApp() override;

  // The start parameters of the command line ("-ui_context"), handed to the UI root's Run.
  static void SetStartParameters(const std::string& parameters);
  static const std::string& GetStartParameters();

  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void InitSubObjects() override;
  void AfterInit() override;
  void Done() override;
  void LoadCustom(const IHierStoragePtr& node) override;
  bool IsChanged() const override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override { return nullptr; }
  void WindowProc(TUIWindowMessage& message) override;
  std::string GetWindowClassName() override { return kConfigHandlerWindowClass; }
  std::string GetWindowTitle() override { return kConfigHandlerWindowTitle; }
  void Run() override;

  std::shared_ptr<TUI> GetUI() const { return FUI; }
  void RequestCenterCommand();
  // The center's answer to a request (code, data).
  void OnCenterAnswer(int32_t code, const std::string& data);
  // The center's commands (request 14's answer), each run on the object it names.
  void RunCenterCommands(const std::string& commands);
  // Runs a pending command as the center would have answered it; the window it opened, or null.
  std::shared_ptr<TUIWindow> RunPendingCommand(const TCenterPendingCommand& command);
  std::shared_ptr<TUIWindow> OpenWindowSettings(const TModelWindowInfo& info, bool useMatchingRule);
  std::shared_ptr<TUIWindow> OpenWindowExclusion(const TModelWindowInfo& info);
  // A delayed command that the handler window accepted (wParam, activation asked for).
  void DelayedCommand(uintptr_t command, bool activate);
  void UpdateTimer();
  void UpdateMonitorList();
  void UpdateDisplayLayout();
  void RecalcDividerRects();
  void SystemSettingsChanged(int code);
  // Suspends (or resumes) undo recording in every open window.
  void SuspendWindowUndo(bool suspend);
  void RunOnEveryWindow(const std::string& commandName);
  bool FirstRequestPending() const { return FPendingRequest; }
  // The documents ("Options", "BL") that the load brought up from an older version.
  const std::vector<std::string>& UpgradedDocuments() const { return FUpgradedDocuments; }

 private:
  std::shared_ptr<TUI> FUI;
  bool FPendingRequest = true;
  bool FStartContextApplied = false;
  unsigned FUpdateInterval = 0;
  int64_t FStartTime = 0;
  std::vector<std::string> FUpgradedDocuments;
};

// Registers "App" (once per process).
void RegisterCBAppClass();

// The user32 entry points the message filter needs, by name (nullptr when the system lacks one);
// nullptr: the running system's.
using TUser32Lookup = std::function<void*(const char* name)>;
// A system that lets messages through per window (Windows 7 and later) has that done by Run for
// the handler window. A system with only the process-wide filter (Vista) gets "DelayedCBCommand"
// added to it here, so a second start at another integrity level still reaches the running one.
// True when the process-wide filter was changed.
bool AllowDelayedCommandThroughProcessFilter(const TUser32Lookup& lookup);
