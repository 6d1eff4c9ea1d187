// The handler window of the application object: its message table, timers, notification-area
// icon, balloons and tray menu.
#include <windows.h>

#include <memory>

#include "center/HtmlHelpRoutines.h"
#include "center/uApplicationRoutines.h"
#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uHotkeysPlugin.h"
#include "center/uMessengerServer.h"
#include "center/uUserInputWatch.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/uMessengerRoutines.h"
#include "objectmodel/uMultiMonitorCenter.h"
#include "support/DwmApi.h"
#include "support/InitLog.h"
#include "support/RegistryRoutines.h"
#include "support/Roads.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/TrayIconRoutines.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Text(const char* key, const std::string& def, const std::string& version = std::string()) {
  std::string text = GetLanguageString(key, def);
  if (!version.empty())
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, version);
  return ExpandLanguageText(text, false);
}

constexpr UINT kBalloonTimeoutMs = 30000;

TCCMenuItemInfo Item(const char* caption, intptr_t value, const char* image = "", const char* hotKey = "",
                     bool enabled = true, bool isDefault = false, bool subMenu = false) {
  TCCMenuItemInfo info;
  info.Caption = caption;
  info.Value = value;
  info.Image = image;
  info.HotKeyName = hotKey;
  info.Enabled = enabled;
  info.Default = isDefault;
  info.SubMenu = subMenu;
  return info;
}

}  // namespace

void TCCApp::WindowProc(TUIWindowMessage& message) {
  // Nothing may escape into the system's dispatch: every failure ends here, logged.
  try {
    HWND window = GetHandlerWindow();
    const UINT msg = message.Msg;
    const auto& shared = RegisterSharedMessages();
    bool callDefault = true;
    bool callListeners = true;
    if (msg == shared.TaskbarCreated && msg != 0) {
      ::PostMessageA(window, kMsgTrayIconGone, 0, 0);
      if (FShellHookCount > 0) {
        const int count = FShellHookCount;
        FShellHookCount = 1;
        ReleaseShellHook();
        AcquireShellHook();
        FShellHookCount = count;
      }
      if (FExplorerAffinityMask) SetWindowProcessAffinity(GetTaskbarWindow(), FExplorerAffinityMask);
    } else if (msg == ::RegisterWindowMessageA("SHELLHOOK") && FShellHookCount > 0) {
      if (message.WParam == 14 /* HSHELL_WINDOWREPLACING */ && IsCompositionEnabled()) {
        HWND ghost = reinterpret_cast<HWND>(message.LParam);
        char className[16] = {};
        if (::GetClassNameA(ghost, className, sizeof(className)) && std::string(className) == "Ghost")
          if (HWND hung = CallHungWindowFromGhostWindow(ghost))
            if (::GetClassLongPtrA(hung, GCW_ATOM) ==
                static_cast<ULONG_PTR>(RegisterClassNameIds().FloatingButtonWindow))
              ::ShowWindow(ghost, SW_HIDE);
      }
    } else if (msg == shared.ServiceMessage && msg != 0) {
      HandleServiceMessage(message.WParam, message.LParam, message);
      callDefault = false;
    } else {
      switch (msg) {
        case WM_DESTROY:
          FQuitPosted = true;
          ::PostQuitMessage(0);
          message.Result = 0;
          return;
        case WM_SYSCOMMAND:
          if ((message.WParam & 0xFFF0) == SC_CLOSE) FCloseVia = "WM_SYSCOMMAND SC_CLOSE";
          break;
        case WM_CLOSE:
          // How Windows asks a program to end (taskkill without /F, a tool): any program can send
          // it, and it is kept; the center ends as on its own close, restoring every window, and
          // says what ended it.
          if (IsEventLoggerEnabled())
            WriteInitLogFields({"ControlCenter", "TCCApp", "CloseMessage", FCloseVia,
                                "a close message ended the center; every window is restored"});
          FCloseVia = "WM_CLOSE";
          break;
        case WM_QUERYENDSESSION:
          message.Result = 1;
          callDefault = false;
          break;
        case WM_ENDSESSION:
          message.Result = 0;
          callDefault = false;
          break;
        case WM_SETTINGCHANGE:
          if (message.WParam == SPI_SETWORKAREA) SetHandlerTimer(kTimerWorkArea, 500, true);
          break;
        case WM_DISPLAYCHANGE:
          KillHandlerTimer(kTimerWorkArea);
          SetHandlerTimer(kTimerDisplayChange, 500, true);
          break;
        case WM_COMMAND:
          // Windows does not separate two programs of one user: any of them can post or send
          // this window a WM_COMMAND, and would close the center, suspend it or start the
          // configuration program with it. The center's own commands never come this way: the
          // menus hand back the chosen item (TPM_RETURNCMD) and every caller uses RunCommand.
          // So a WM_COMMAND here is acted on by nobody, the listeners included.
          callListeners = false;
          break;
        case WM_HOTKEY:
          // The system posts a registered hot key's press to this window's queue; one sent from
          // another thread, or with an id or keys that no registration of ours has, is made up.
          // (A post that names a registered id and its keys cannot be told apart in Win32.)
          if (!IsSystemHotKey(message.WParam, message.LParam)) callListeners = false;
          break;
        case WM_TIMER:
          // Any program can post a WM_TIMER with any id: it acts, here and in the listeners, only
          // for a timer the center set and that is due.
          if (TakeDueTimer(message.WParam))
            HandleTimer(message.WParam);
          else
            callListeners = false;
          break;
        case kMsgArmTimers:
          ArmRequestedTimers();
          break;
        case kMsgSetRunningEvent:
          // Only a nudge to show the center's own state: any program can post this, and the
          // event tells our other programs (and the switches) whether the center runs.
          SetCenterRunningEvent(IsRunning());
          break;
        case kMsgTrayIcon:
          // Any program can post this too: each notification acts only on a click the center's
          // input watch saw (HandleTrayNotification). The balloon click's own value comes only
          // from timer 201, never through the window.
          if (message.WParam == 0 &&
              roads::RequiredProof(roads::TProgram::Center, roads::TRoadKind::TrayNotification,
                                   static_cast<uint32_t>(message.LParam)) == roads::TProof::RealInput)
            HandleTrayNotification(message.LParam);
          break;
        case kMsgTrayIconGone:
          FTrayIconShown = false;
          UpdateTrayIcon();
          break;
        case kMsgShowTrayIcon:
          UpdateTrayIcon();
          break;
        case kMsgExplorerEnded:
          RegisterShellHookWindow(window);
          break;
        case kMsgMergeMenu:
          message.Result = MergeMenuManagerMenu(reinterpret_cast<HMENU>(message.WParam),
                                                static_cast<int16_t>(LOWORD(message.LParam)),
                                                static_cast<int16_t>(HIWORD(message.LParam)));
          return;
        case kMsgRunMergedMenuCommand:
          // A merged item's command would run the tray menu's commands for whoever posts it: no
          // program of ours sends it, and a foreign one cannot prove itself. The center's own code
          // calls RunMenuManagerCommand.
          break;
        case kMsgDeferredReload:
          RunDeferredReloads();
          break;
        case kMsgQueuedCommands:
          RunQueuedCommands();
          break;
        default:
          break;
      }
    }
    if (callDefault) message.Result = ::DefWindowProcA(window, msg, message.WParam, message.LParam);
    if (callListeners) NotifyWindowMessageListeners(message);
  } catch (const std::exception& error) {
    if (IsEventLoggerEnabled())
      WriteInitLogException("ControlCenter", "TCCApp", error.what(), "WindowProc", std::to_string(message.Msg));
  } catch (...) {
    if (IsEventLoggerEnabled())
      WriteInitLogException("ControlCenter", "TCCApp", "unknown exception", "WindowProc", std::to_string(message.Msg));
  }
}

void TCCApp::NotifyWindowMessageListeners(TUIWindowMessage& message) {
  const auto listeners = FWindowMessageListeners;
  for (const auto& listener : listeners) {
    LRESULT result = message.Result;
    try {
      listener->OnWindowMessage(message.Msg, message.WParam, message.LParam, result);
      message.Result = result;
    } catch (const std::exception& error) {
      if (IsEventLoggerEnabled()) {
        char detail[16];
        wsprintfA(detail, "$%04X", message.Msg & 0xFFFF);
        auto object = std::dynamic_pointer_cast<IBOMObject>(listener);
        WriteInitLogException("ControlCenter", "TCCApp", error.what(), "NotifyWindowMessageListeners",
                              std::string(detail) + "," + (object ? object->GetName() : std::string()));
      }
    }
  }
}

void TCCApp::HandleServiceMessage(WPARAM code, LPARAM value, TUIWindowMessage& message) {
  message.Result = 0;
  if (code == kServiceConfirmHotKey &&
      roads::RequiredProof(roads::TProgram::Center, roads::TRoadKind::ServiceCode, static_cast<uint32_t>(code)) ==
          roads::TProof::CenterTicket) {
    // A window's library redeems the ticket its hot key's code 15 carried. Anyone may ask; only
    // the number of a post answers, and a wrong one uses nothing up.
    if (const auto hotkeys = std::dynamic_pointer_cast<THotkeysPlugin>(GetPlugin("Hotkeys")))
      message.Result = hotkeys->TakePostedHotKey(static_cast<uint32_t>(value));
    return;
  }
  if (!FHookLibrary) return;
  switch (code) {
    case kServiceHostStarted:
      // Only the host this center started may name the thread that gets the mouse-hook orders.
      if (FHookLibrary->AcceptHostThread(static_cast<DWORD>(value)) && FMouseHookPendingForHost.exchange(false) &&
          FMouseHookCount.load() > 0)
        ::PostThreadMessageA(FHookLibrary->GetHostThreadId(), RegisterSharedMessages().ServiceMessage,
                             kServiceInstallMouseHook, FHookLibrary->GetServiceToken());
      break;
    case kServiceInstallMouseHook:
    case kServiceUninstallMouseHook:
      if (value == FHookLibrary->GetServiceToken())
        CallHookExport(code == kServiceInstallMouseHook ? "InstallMouseHook" : "UninstallMouseHook");
      break;
    default:
      break;
  }
}

void TCCApp::RunCommand(WPARAM command) {
  if (!IsHandlerThread()) {
    QueueCommand(command);
    return;
  }
  // What a WM_COMMAND did: the table, then the listeners (plugins serve their own commands).
  TUIWindowMessage message{};
  message.Msg = WM_COMMAND;
  message.WParam = command;
  message.LParam = 0;
  message.Result = 0;
  try {
    HandleCommand(command);
    NotifyWindowMessageListeners(message);
  } catch (const std::exception& error) {
    if (IsEventLoggerEnabled())
      WriteInitLogException("ControlCenter", "TCCApp", error.what(), "RunCommand", std::to_string(command));
  }
}

void TCCApp::QueueCommand(WPARAM command) {
  HWND window = GetHandlerWindow();
  if (!window) return;
  {
    std::lock_guard<std::mutex> guard(FQueuedCommandsLock);
    // A bounded queue: a flood of requests cannot grow it without end.
    if (FQueuedCommands.size() >= 64) return;
    FQueuedCommands.push_back(command);
  }
  ::PostMessageA(window, kMsgQueuedCommands, 0, 0);
}

void TCCApp::RunQueuedCommands() {
  for (;;) {
    WPARAM command = 0;
    {
      std::lock_guard<std::mutex> guard(FQueuedCommandsLock);
      if (FQueuedCommands.empty()) return;
      command = FQueuedCommands.front();
      FQueuedCommands.erase(FQueuedCommands.begin());
    }
    RunCommand(command);
  }
}

bool TCCApp::IsSystemHotKey(WPARAM id, LPARAM keys) {
  // Sent by another thread: the system posts hot keys, it never sends them.
  if ((::InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_CALLBACK)) != 0) return false;
  const auto hotkeys = std::dynamic_pointer_cast<THotkeysPlugin>(GetPlugin("Hotkeys"));
  if (!hotkeys || !hotkeys->IsRegisteredPress(static_cast<int>(id), keys)) return false;
  // A post of a registered id with its keys looks like the system's own: it counts only when
  // the keys were really pressed (see uUserInputWatch.h), a press the hook saw or keys held now.
  UINT modifiers = 0, key = 0;
  if (!hotkeys->KeysOf(static_cast<int>(id), modifiers, key)) return false;
  if (TUserInputWatch::Instance().TakeKeyPress(modifiers, key) || KeysHeldNow(modifiers, key)) return true;
  static TDropLog refused("ControlCenter", "HotKey");
  refused.Dropped("refused", "no press of its keys");
  return false;
}

void TCCApp::HandleCommand(WPARAM command) {
  switch (command) {
    case kCmdClose:
      Close();
      break;
    case kCmdConfigure:
      RunConfiguratorCommand(kConfiguratorOpenMainWindow, "", "\\MainWindowName=main_wnd");
      break;
    case kCmdHelp:
      ShowHelp("");
      break;
    case kCmdToggle:
      if (IsRunning())
        Suspend();
      else
        Resume();
      break;
    case kCmdAbout:
      if (const auto& about = MaintenanceServices().ShowAboutBox) about(nullptr);
      break;
    case kCmdCheckForUpdates:
      MaintenanceServices().StartUpdateCheck(false, nullptr);
      break;
    case kCmdQuickSetup:
      RunConfiguratorCommand(kConfiguratorOpenMainWindow, "",
                             "\\MainWindowName=quick_setup_wizard_window\\MainWindowUIElementName=/");
      break;
    case kCmdHelpTrayIcon:
      ShowHelp("userinterface/opt_general.htm#showtrayicon");
      break;
    case kCmdHelpUninstall:
      ShowHelp("howto/uninstall.htm");
      break;
    default:
      break;
  }
}

void TCCApp::HandleTimer(UINT_PTR id) {
  HWND window = GetHandlerWindow();
  switch (id) {
    case kTimerTrim:
      TrimWorkingSet();
      break;
    case kTimerTrayRetry:
      ::PostMessageA(window, kMsgTrayIconGone, 0, 0);
      break;
    case kTimerAutoUpdate:
      SetHandlerTimer(kTimerAutoUpdate, DaysToTimerInterval(FAutoUpdateInterval), false);
      // A check that could not finish is tried again in ten minutes.
      MaintenanceServices().StartUpdateCheck(true, [] {
        if (const auto app = GetCCApplication()) app->SetHandlerTimer(kTimerAutoUpdate, 600000, false);
      });
      break;
    case kTimerUpdateBalloon: {
      std::string version;
      if (FTrayIconShown && MaintenanceServices().FindPendingUpdate(version))
        FNewVersionBalloonShown = ShowBalloon(Text("AppCCBalloon_NewVersionAvailable_Text", "", version));
      SetHandlerTimer(kTimerUpdateBalloon, 86400000, false);
      break;
    }
    case kTimerDisplayChange:
    case kTimerWorkArea: {
      auto* server = GetMessengerServer();
      bool done = false;
      if (FInitialized && IsRunning() && FReloadCounter.load() == 0 && server && server->IsActive())
        done = id == kTimerDisplayChange ? RecreateMultiMonitorCenter() : UpdateMultiMonitorCenter();
      if (!done) SetHandlerTimer(id, 500, true);
      break;
    }
    case kTimerTrayPointer:
      UpdateTrayPointerWatch();
      break;
    case kTimerBalloonClick:
      // At once rather than posted: the click's value runs the installer and ends the center,
      // and must not be something any program can post.
      HandleTrayNotification(kTrayBalloonClicked);
      break;
    default:
      break;
  }
}

void TCCApp::TrimWorkingSet() {
  ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
  LogMessengerThreadStats();
}

void TCCApp::SetHandlerTimer(UINT_PTR id, UINT intervalMs, bool oneShot) {
  HWND window = GetHandlerWindow();
  if (!window) return;
  if (!IsHandlerThread()) {
    // A window's timers are set by its own thread: the request waits for it there.
    {
      std::lock_guard<std::mutex> guard(FTimerRequestsLock);
      std::erase_if(FTimerRequests, [id](const auto& request) { return std::get<0>(request) == id; });
      FTimerRequests.emplace_back(id, intervalMs, oneShot);
    }
    ::PostMessageA(window, kMsgArmTimers, 0, 0);
    return;
  }
  FTimers.Set(id, intervalMs, oneShot, ::GetTickCount64());
  ::SetTimer(window, id, intervalMs, nullptr);
}

void TCCApp::KillHandlerTimer(UINT_PTR id) {
  {
    std::lock_guard<std::mutex> guard(FTimerRequestsLock);
    std::erase_if(FTimerRequests, [id](const auto& request) { return std::get<0>(request) == id; });
  }
  FTimers.Kill(id);
  // From another thread the system's timer stays; its next WM_TIMER finds no record and ends it.
  if (HWND window = GetHandlerWindow(); window && IsHandlerThread()) ::KillTimer(window, id);
}

void TCCApp::ArmRequestedTimers() {
  std::vector<std::tuple<UINT_PTR, UINT, bool>> requests;
  {
    std::lock_guard<std::mutex> guard(FTimerRequestsLock);
    requests.swap(FTimerRequests);
  }
  for (const auto& [id, intervalMs, oneShot] : requests) SetHandlerTimer(id, intervalMs, oneShot);
}

bool TCCApp::TakeDueTimer(UINT_PTR id) {
  HWND window = GetHandlerWindow();
  const bool listed = roads::RequiredProof(roads::TProgram::Center, roads::TRoadKind::TimerId,
                                           static_cast<uint32_t>(id)) == roads::TProof::OwnTimer;
  if (listed && FTimers.TakeDue(id, ::GetTickCount64())) {
    // A one-shot timer acts once: the system's timer goes with its record.
    if (!FTimers.IsSet(id) && window) ::KillTimer(window, id);
    return true;
  }
  // A timer with no record has nothing to run: if the system still has one, it ends here.
  if (!FTimers.IsSet(id) && window) ::KillTimer(window, id);
  static TDropLog refused("ControlCenter", "Timer");
  refused.Dropped("refused", (listed ? "not set or not due: " : "not ours: ") + std::to_string(id));
  return false;
}

bool TCCApp::IsRealTrayClick(LPARAM notification) {
  // A double click comes a little after its second press, and a busy center takes the notification
  // later still; a press older than this is no proof any more.
  constexpr ULONGLONG kClickLifeMs = 10000;
  const int button = notification == WM_RBUTTONDOWN || notification == WM_RBUTTONUP ? 1
                     : notification == NIN_BALLOONUSERCLICK                        ? TUserInputWatch::kAnyButton
                                                                                   : 0;
  // The right press only marks that the right button is down; its release uses it up.
  if (TUserInputWatch::Instance().SeenShellClick(button, kClickLifeMs, notification != WM_RBUTTONDOWN)) return true;
  static TDropLog refused("ControlCenter", "TrayIcon");
  refused.Dropped("refused", "no click on the notification area: " + std::to_string(notification));
  return false;
}

bool TCCApp::ShowBalloon(const std::string& text) {
  HWND window = GetHandlerWindow();
  return window && ShowTrayBalloon(window, 0, Wide(text), Wide(kCenterCaption), kBalloonTimeoutMs);
}

void TCCApp::UpdateTrayPointerWatch() {
  // A low-level mouse hook passes every mouse event of the session through the center (and under
  // some window systems delays input enough to split double clicks): it is on only while the
  // pointer is where a click is one of ours to prove.
  const bool on = FTrayIconShown && IsPointerOnNotificationArea();
  if (on && !FTrayMouseWatched) {
    TUserInputWatch::Instance().AcquireMouse();
    FTrayMouseWatched = true;
  } else if (!on && FTrayMouseWatched) {
    TUserInputWatch::Instance().ReleaseMouse();
    FTrayMouseWatched = false;
  }
}

void TCCApp::HandleTrayNotification(LPARAM notification) {
  switch (notification) {
    case WM_MOUSEMOVE:
      // Sooner than the poll; the watch goes on only if the pointer really is there.
      UpdateTrayPointerWatch();
      break;
    case WM_LBUTTONUP:
      if (!FDoubleClick && IsRealTrayClick(notification)) HandleCommand(kCmdConfigure);
      break;
    case WM_LBUTTONDBLCLK:
      if (FDoubleClick && IsRealTrayClick(notification)) HandleCommand(kCmdConfigure);
      break;
    case WM_RBUTTONDOWN:
      if (IsRealTrayClick(notification)) FRightButtonPressed = true;
      break;
    case WM_RBUTTONUP:
      // The menu is done with the button: a later balloon click is a left click again.
      if (IsRealTrayClick(notification)) ShowTrayMenu();
      FRightButtonPressed = false;
      break;
    case NIN_BALLOONUSERCLICK:
      if (IsRealTrayClick(notification)) SetHandlerTimer(kTimerBalloonClick, 100, true);
      break;
    case kTrayBalloonClicked:
      if (!FRightButtonPressed && FNewVersionBalloonShown) {
        KillHandlerTimer(kTimerUpdateBalloon);
        if (MaintenanceServices().RunUpdateInstaller(false, true)) {
          MaintenanceServices().RemoveUpdateRunOnce();
          Close();
        }
      }
      break;
    default:
      break;
  }
}

bool TCCApp::UpdateTrayIcon() {
  if (FTrayIconShown || !FTrayIconWanted) return true;
  HWND window = GetHandlerWindow();
  if (!window) return true;
  HICON icon = static_cast<HICON>(
      ::LoadImageA(::GetModuleHandleA(nullptr), "MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  if (!icon) return true;
  if (!AddTrayIcon(window, 0, icon, kMsgTrayIcon, Wide(kTrayTip))) {
    ::DestroyIcon(icon);
    SetHandlerTimer(kTimerTrayRetry, 1000, true);
    return true;
  }
  FTrayIconShown = true;
  // The icon's and the balloon's clicks count only when the center's own mouse watch saw them: the
  // sentinel turns the watch on as the pointer reaches the notification area, and a poll does it
  // as well where raw input is not to be had (the icon's own moves do not always come: under some
  // shells not while a balloon shows).
  TNotificationAreaWatch::Instance().Start();
  SetHandlerTimer(kTimerTrayPointer, 250, false);
  bool balloonShown = false;
  if (!RegistryReadBool(HKEY_CURRENT_USER, kCommandCenterKey, "BaloonShown", balloonShown) || !balloonShown) {
    ShowBalloon(Text("AppCCBalloon_Text", ""));
    RegistryWriteBool(HKEY_CURRENT_USER, kCommandCenterKey, "BaloonShown", true);
    RegistryWriteString(HKEY_CURRENT_USER, kCommandCenterKey, "LastShownVersion", kProductVersion);
  } else {
    std::string last;
    if (!RegistryReadString(HKEY_CURRENT_USER, kCommandCenterKey, "LastShownVersion", last) ||
        VersionToNumber(last, 0) < VersionToNumber(kProductVersion, 0)) {
      ShowBalloon(Text("AppCCBalloon_NewVersionInstalled_Text", "", kProductVersion));
      RegistryWriteString(HKEY_CURRENT_USER, kCommandCenterKey, "LastShownVersion", kProductVersion);
    }
  }
  FTrayIcon = icon;
  std::string version;
  if (MaintenanceServices().FindPendingUpdate(version)) SetHandlerTimer(kTimerUpdateBalloon, 5000, false);
  return true;
}

void TCCApp::RemoveTrayIcon() {
  KillHandlerTimer(kTimerTrayPointer);
  TNotificationAreaWatch::Instance().Stop();
  if (FTrayMouseWatched) {
    TUserInputWatch::Instance().ReleaseMouse();
    FTrayMouseWatched = false;
  }
  if (!FTrayIconShown) return;
  if (HWND window = GetHandlerWindow()) DeleteTrayIcon(window, 0);
  if (FTrayIcon) ::DestroyIcon(FTrayIcon);
  FTrayIcon = nullptr;
  FTrayIconShown = false;
}

void TCCApp::ShowTrayMenu() {
  auto manager = GetMenuManager();
  if (!manager) return;
  POINT at{};
  ::GetCursorPos(&at);
  auto self = SelfApp();
  manager->ShowMenu(at, true, GetHandlerWindow(), 0, 0, ICCMenuOwnerPtr(self, static_cast<ICCMenuOwner*>(this)));
}

void TCCApp::ScheduleAutoUpdate() {
  HWND window = GetHandlerWindow();
  if (!window) return;
  if (!FAutoUpdateEnabled) {
    KillHandlerTimer(kTimerAutoUpdate);
    return;
  }
  UINT delay = 60000;
  const double due = FLastAutoUpdateCheck + FAutoUpdateInterval;
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  FILETIME file;
  ::SystemTimeToFileTime(&local, &file);
  const double now =
      static_cast<double>((uint64_t{file.dwHighDateTime} << 32) | file.dwLowDateTime) / 864000000000.0 - 109205.0;
  if (now < due) delay = DaysToTimerInterval(due - now);
  SetHandlerTimer(kTimerAutoUpdate, delay, false);
}

void TCCApp::ShowHelp(const std::string& topic) {
  ShowHtmlHelp(GetHandlerWindow(), HelpFileForLanguage(GetCenterProgramFolder(), GetCurrentLanguage()), topic);
}

bool TCCApp::FillMenu(int context1, int, TCCMenuItemRef parent, ICCMenuManager& menuManager) {
  ICCMenuOwner* owner = this;
  if (context1 != 1) {
    auto info = menuManager.AddItem(parent, owner, Item("AppCCMenu_Info", 0, "", "", true, false, true));
    menuManager.AddItem(info, owner, Item("AppCCMenu_HelpContent", kCmdHelp, "\\type=icoresource\\value=HelpHelp"));
    auto howTo = menuManager.AddItem(info, owner, Item("AppCCMenu_HelpHowTo", 0, "", "", true, false, true));
    menuManager.AddItem(howTo, owner, Item("AppCCMenu_HideTrayIcon", kCmdHelpTrayIcon));
    menuManager.AddItem(howTo, owner, Item("AppCCMenu_Uninstall", kCmdHelpUninstall));
    menuManager.AddItem(info, owner, Item("AppCCMenu_CheckForUpdates", kCmdCheckForUpdates));
    menuManager.AddItem(info, owner, Item("AppCCMenu_About", kCmdAbout, "\\type=icoresource\\value=MainIcon"));
    menuManager.AddItem(parent, nullptr, Item("-", 0));
  }
  for (const auto& contributor : std::vector<ICCMenuOwnerPtr>(FMenuContributors))
    if (contributor->FillMenu(context1, 0, parent, menuManager)) menuManager.AddItem(parent, nullptr, Item("-", 0));
  if (context1 != 1) {
    menuManager.AddItem(parent, owner, Item("AppCCMenu_QuickSetup", kCmdQuickSetup));
    const bool running = IsRunning();
    menuManager.AddItem(parent, owner,
                        Item(running ? "AppCCMenu_Suspend" : "AppCCMenu_Resume", kCmdToggle,
                             running ? "\\type=icoresource\\value=ActionsStop" : "\\type=icoresource\\value=ActionsStart",
                             "ToggleCenter", FMenuReady.load()));
    menuManager.AddItem(parent, owner, Item("AppCCMenu_Close", kCmdClose, "\\type=icoresource\\value=ActionsUnload"));
    menuManager.AddItem(parent, owner,
                        Item("AppCCMenu_Config", kCmdConfigure, "\\type=icoresource\\value=ActionsOptions",
                             "RunConfigurator", true, true));
  }
  return true;
}

UINT TCCApp::MergeMenuManagerMenu(HMENU destination, int insertPosition, int idBase) {
  if (!IsRunning() || !destination || !::IsMenu(destination)) return 0;
  auto manager = GetMenuManager();
  if (!manager) return 0;
  auto self = SelfApp();
  HMENU menu = manager->BuildMenuHandle(1, 0, ICCMenuOwnerPtr(self, static_cast<ICCMenuOwner*>(this)));
  if (!menu) return 0;
  UINT result = 0;
  if (::GetMenuItemCount(menu) > 0) {
    // Shell_MergeMenus, exported by ordinal only.
    using TMergeMenus = UINT(WINAPI*)(HMENU, HMENU, UINT, UINT, UINT, ULONG);
    static const auto merge = reinterpret_cast<TMergeMenus>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleA("shell32.dll"), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(67)))));
    constexpr ULONG kAddSeparator = 0x1, kSubMenusNumbered = 0x2;
    if (merge)
      result = merge(destination, menu, static_cast<UINT>(insertPosition), static_cast<UINT>(idBase - 701), 0xFFFF,
                     kAddSeparator | kSubMenusNumbered);
  }
  ::DestroyMenu(menu);
  return result;
}

void TCCApp::RunMenuManagerCommand(UINT mergedId) {
  if (auto manager = GetMenuManager()) manager->ExecuteCommand(mergedId + 701);
}

void TCCApp::ExecuteMenuItem(int, int, intptr_t itemValue) {
  // The item chosen in our own menu, handed back by the menu itself.
  RunCommand(static_cast<WPARAM>(itemValue));
}

void TCCApp::Add(const ICCMenuOwnerPtr& owner) {
  if (owner) FMenuContributors.push_back(owner);
}

void TCCApp::Remove(const ICCMenuOwner* owner) {
  for (auto it = FMenuContributors.rbegin(); it != FMenuContributors.rend(); ++it)
    if (it->get() == owner) {
      FMenuContributors.erase(std::next(it).base());
      return;
    }
}
