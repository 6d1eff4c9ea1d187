#include "center/uCCApp.h"

#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "center/uMessengerServer.h"
#include "center/uPlugins.h"
#include "model/uWindowRules.h"
#include "modelbase/uConverterRules.h"
#include "modelbase/uModelGeneralClasses.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/uMultiMonitorCenter.h"
#include "objectmodel/uShellRoutines.h"
#include "objectmodel/uMessengerRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/GeneralClasses.h"
#include "support/InitLog.h"
#include "support/RegistryRoutines.h"
#include "support/Roads.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/TrayIconRoutines.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/XMLStorage.h"

namespace {

std::mutex gApplicationLock;
ICCApplicationPtr gApplication;
std::unique_ptr<THookLibrary::TSettings> gHookSettings;
std::mutex gPreparerLock;
TRulesPreparer gRulesPreparer;

void PrepareRules(const IBOMObjectPtr& rulesRoot) {
  TRulesPreparer preparer;
  {
    std::lock_guard<std::mutex> guard(gPreparerLock);
    preparer = gRulesPreparer;
  }
  if (preparer && rulesRoot) preparer(rulesRoot);
}

// A second center: construction ends here, and the start routine ends the program without a word.
struct ESecondInstance {};

double NowAsDays() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  FILETIME file;
  ::SystemTimeToFileTime(&local, &file);
  const uint64_t ticks = (uint64_t{file.dwHighDateTime} << 32) | file.dwLowDateTime;
  // 100 ns ticks since 1601-01-01; day 0 of the stored dates is 1899-12-30 (109205 days later).
  return static_cast<double>(ticks) / 864000000000.0 - 109205.0;
}

std::string FormatRunTime(double days) {
  if (days < 0) days = 0;
  const auto whole = static_cast<long long>(days);
  long long seconds = std::llround((days - static_cast<double>(whole)) * 86400.0);
  if (seconds >= 86400) seconds = 86399;
  char text[64];
  wsprintfA(text, "%dd %02d:%02d:%02d", static_cast<int>(whole), static_cast<int>(seconds / 3600),
            static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}



UINT ServiceMessage() {
  return RegisterSharedMessages().ServiceMessage;
}

UINT ShellHookMessage() {
  static const UINT message = ::RegisterWindowMessageA("SHELLHOOK");
  return message;
}

using TRegisterShellHook = BOOL(WINAPI*)(HWND, DWORD);
TRegisterShellHook RegisterShellHookRoutine() {
  static const auto routine = reinterpret_cast<TRegisterShellHook>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "RegisterShellHook")));
  return routine;
}
constexpr DWORD kRshUnregister = 0, kRshRegister = 1, kRshRegisterTaskman = 3;

void RegisterShellHookFor(HWND window, DWORD mode) {
  if (auto routine = RegisterShellHookRoutine()) {
    routine(window, mode);
  } else if (window) {
    // Where the undocumented entry is missing, the documented pair does the window's part.
    if (mode == kRshUnregister)
      ::DeregisterShellHookWindow(window);
    else
      ::RegisterShellHookWindow(window);
  }
}

VOID CALLBACK ExplorerEnded(PVOID context, BOOLEAN) {
  ::PostMessageA(static_cast<HWND>(context), kMsgExplorerEnded, 0, 0);
}

bool RegistryReadDword(HKEY root, const std::string& key, const std::string& name, DWORD& value) {
  DWORD size = sizeof(value), type = 0;
  return ::RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, &type, &value, &size) == ERROR_SUCCESS;
}

}  // namespace

std::string InstanceNameTakenText(const EInstanceNameTaken& taken) {
  return "Zelquar cannot start: another program holds the name by which Zelquar finds its running copy (" +
         taken.Name + "), and that program is not Zelquar: " + taken.Holder +
         ".\r\n\r\nClose that program and start Zelquar again.";
}

std::string CommandPipeTakenText(const std::string& holder) {
  return "Another program holds the name through which Zelquar takes commands from its own programs: " + holder +
         ".\r\n\r\nZelquar runs, but its configuration program cannot reload it and its switches cannot close, "
         "suspend or resume it. Close that program, close Zelquar from its tray icon and start it again.";
}

UINT DaysToTimerInterval(double days) {
  if (!(days > 0)) return 1;
  const double ms = std::floor(days * 86400000.0);
  const double limit = static_cast<double>(USER_TIMER_MAXIMUM);
  if (ms >= limit) return USER_TIMER_MAXIMUM;
  return std::max<UINT>(1, static_cast<UINT>(static_cast<int64_t>(ms)));
}

ICCApplicationPtr GetCCApplication() {
  std::lock_guard<std::mutex> guard(gApplicationLock);
  return gApplication;
}

void ClearCCApplication() {
  std::lock_guard<std::mutex> guard(gApplicationLock);
  gApplication.reset();
}

void TCCApp::SetHookLibrarySettings(const THookLibrary::TSettings* settings) {
  gHookSettings = settings ? std::make_unique<THookLibrary::TSettings>(*settings) : nullptr;
}

// ---- Construction and lifecycle

TCCApp::TCCApp() {
  TakeSingleInstanceName();
  FStartTime = NowAsDays();
}

// Windows keeps no name for us: any program of the user's session can create the single-instance
// mapping first, and the goal is not a wall against such a program but that no name taken first
// stops the center silently. So a later start ends without a word only where the mapping names a
// running copy of this program file (the user's second start, which the first one serves); a name
// held by anything else is told to the user and logged. A mapping that names no live process is
// looked at again for a moment: a first center writes its id just after it creates the mapping, and
// an ending one (or a program that only looks) may still hold it.
void TCCApp::TakeSingleInstanceName() {
  constexpr ULONGLONG kSettleMs = 2000;
  TSingleAppInstance instance(kCenterAppId);
  const ULONGLONG deadline = ::GetTickCount64() + kSettleMs;
  std::string why;
  while (instance.AppAlreadyExist()) {
    if (instance.FirstInstanceIsThisProgram(why)) throw ESecondInstance{};
    if (::GetTickCount64() >= deadline) throw EInstanceNameTaken{instance.MappingName(), why};
    ::Sleep(100);
  }
}

TCCApp::~TCCApp() {
  RemoveTrayIcon();
}

std::shared_ptr<TCCApp> TCCApp::SelfApp() {
  auto self = Self();
  return self ? std::dynamic_pointer_cast<TCCApp>(self) : nullptr;
}

void TCCApp::SetDocumentPath(const std::string& path) {
  // Objects with a file of their own find the application while they load.
  {
    std::lock_guard<std::mutex> guard(gApplicationLock);
    gApplication = SelfApp();
  }
  TUIApplication::SetDocumentPath(path);
}

void TCCApp::Init(const IBOMObjectOwnerPtr& owner) {
  {
    std::lock_guard<std::mutex> guard(gApplicationLock);
    gApplication = SelfApp();
  }
  TUIApplication::Init(owner);
  if (!FInitialized) return;
  if (IsEventLoggerEnabled()) WriteInitLogFields({"ControlCenter", "TCCApp", "Started"});
  bool ok = ReadSettings() && CreateHandle();
  if (ok) {
    // The host's process starts here, so that its start runs beside the messenger's and the
    // library's; it loads nothing before the hook library's load below lets it proceed.
    THookLibrary::TSettings settings = gHookSettings ? *gHookSettings : THookLibrary::TSettings{};
    settings.DeferHostReport = true;
    FHookLibrary = std::make_unique<THookLibrary>(std::move(settings));
    FHookLibrary->PrepareHost(FHookLibraryFromProgramFolder, GetHandlerWindow());
    try {
      StartMessengerServer();
      auto* server = GetMessengerServer();
      ok = server && server->Resume();
      if (ok) {
        std::weak_ptr<TCCApp> weak = SelfApp();
        server->SetApplicationRunningTest([weak] {
          auto app = weak.lock();
          return app && app->IsRunning();
        });
        FMessengerStarted = true;
        // The log line was written as the pipe was refused; the user is told too.
        if (server->CommandPipeNameTaken())
          CenterMessageBox(CommandPipeTakenText(server->CommandPipeHolder()), kCenterCaption,
                           MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
      }
    } catch (...) {
      ok = false;
    }
  }
  if (ok) {
    // The libraries read the published monitors when they start: the reading begun at the
    // program's start is over before any of them can.
    WaitForMultiMonitorCenterCreation();
    // The host starts while the center loads its configuration; Run awaits its report.
    ok = FHookLibrary->Init(FHookLibraryFromProgramFolder, GetHandlerWindow());
  } else if (FHookLibrary) {
    FHookLibrary->Unload();
  }
  if (auto self = SelfApp()) {
    SubscribeMultiMonitorCenter(self);
    FSubscribedToMonitors = true;
  }
  FInitialized = ok;
}

void TCCApp::InitSubObjects() {
  TUIApplication::InitSubObjects();
  PrepareRules(FindObject("BL"));
  FRulesReusable = true;
  ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

void TCCApp::AfterInit() {
  TUIApplication::AfterInit();
  if (auto* server = GetMessengerServer()) {
    auto self = SelfApp();
    std::shared_ptr<ICCMessageReceiver> receiver(self, static_cast<ICCMessageReceiver*>(this));
    server->RegisterReceiver("ControlCenter", receiver);
    server->RegisterReceiver("", receiver);
  }
  FMenuReady = true;
}

void TCCApp::LoadCustom(const IHierStoragePtr& node) {
  TUIApplication::LoadCustom(node);
  bool upgrade = false;
  for (const auto& [name, item] : FVersionedItems)
    if (ItemNeedsUpgrade(item)) {
      upgrade = true;
      break;
    }
  if (upgrade) UpgradeConfiguration(Self());
  FreeConfigUpgradeRules();
  FVersionedItems.clear();
}

void TCCApp::Done() {
  if (FSubscribedToMonitors) {
    if (auto self = SelfApp()) UnsubscribeMultiMonitorCenter(self);
    FSubscribedToMonitors = false;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(FSubscriberLock);
    FSubscribers.clear();
  }
  FMenuContributors.clear();
  FWindowMessageListeners.clear();
  RemoveTrayIcon();
  if (FMessengerStarted) {
    try {
      if (auto* server = GetMessengerServer()) server->UnregisterReceiver(this);
      StopMessengerServer();
    } catch (const std::exception&) {
    }
    FMessengerStarted = false;
  }
  if (FMouseHookCount.load() > 0) {
    FMouseHookCount = 1;
    ReleaseMouseHook();
  }
  if (FShellHookCount > 0) {
    FShellHookCount = 1;
    ReleaseShellHook();
  }
  DestroyHandle();
  if (FHookLibrary) {
    FHookLibrary->Unload();
    FHookLibrary.reset();
  }
  ClearCCApplication();
  if (IsEventLoggerEnabled())
    WriteInitLogFields({"ControlCenter", "TCCApp", "Finished", FormatRunTime(NowAsDays() - FStartTime)});
  TUIApplication::Done();
}

// ---- Settings

bool TCCApp::ReadSettings() {
  FHookLibraryFromProgramFolder = true;
  FTrayIconWanted = true;
  FDoubleClick = true;
  const auto readBool = [this](const char* name, bool& value) {
    if (RegistryReadBool(HKEY_CURRENT_USER, kCommandCenterKey, name, value)) return;
    if (RegistryReadBool(HKEY_LOCAL_MACHINE, kCommandCenterKey, name, value)) return;
    if (auto option = FindObject(std::string("/Options/Registry/") + name))
      value = option->GetParamBool("ParamValue", value);
  };
  readBool("force_ea_in_program_folder", FHookLibraryFromProgramFolder);
  readBool("TrayIcon", FTrayIconWanted);
  readBool("doubleclick", FDoubleClick);

  std::string language = "en";
  if (!RegistryReadString(HKEY_CURRENT_USER, kProductKey, "Language", language))
    if (auto option = FindObject("/Options/Registry/Language")) language = option->GetParamStr("ParamValue", "en");
  // The first reading compares with the language the start cycle has just selected: the same one
  // is not loaded and published a second time.
  const std::string previous = FSettingsReadOnce ? FLanguage : ProductFactsLanguage();
  FLanguage = language;
  if (language != previous) InitProductFacts();

  FExplorerAffinityMask = 0;
  if (!FSettingsReadOnce && !FHandle) {
    DWORD_PTR processMask = 0, systemMask = 0;
    DWORD mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &processMask, &systemMask) &&
        (RegistryReadDword(HKEY_CURRENT_USER, kCommandCenterKey, "AffinityMask", mask) ||
         RegistryReadDword(HKEY_LOCAL_MACHINE, kCommandCenterKey, "AffinityMask", mask))) {
      const DWORD_PTR applied = mask & systemMask;
      if (applied) {
        ::SetProcessAffinityMask(::GetCurrentProcess(), applied);
        ::SetThreadAffinityMask(::GetCurrentThread(), applied);
        DWORD setExplorer = 0;
        if ((RegistryReadDword(HKEY_CURRENT_USER, kCommandCenterKey, "SetExplorerAffinity", setExplorer) ||
             RegistryReadDword(HKEY_LOCAL_MACHINE, kCommandCenterKey, "SetExplorerAffinity", setExplorer)) &&
            setExplorer) {
          SetWindowProcessAffinity(GetTaskbarWindow(), applied);
          FExplorerAffinityMask = static_cast<DWORD>(applied);
        }
      }
    }
  }
  FSettingsReadOnce = true;

  if (!RegistryReadBool(HKEY_CURRENT_USER, kProductKey, "AutoUpdateEnabled", FAutoUpdateEnabled))
    FAutoUpdateEnabled = true;
  DWORD interval = 0;
  FAutoUpdateInterval = RegistryReadDword(HKEY_CURRENT_USER, kProductKey, "AutoUpdateInterval", interval)
                            ? static_cast<int32_t>(interval)
                            : 7;
  std::string lastCheck;
  char* end = nullptr;
  double last = 0;
  if (RegistryReadString(HKEY_CURRENT_USER, kProductKey, "AutoUpdateLastCheckDateTime", lastCheck))
    last = std::strtod(lastCheck.c_str(), &end);
  FLastAutoUpdateCheck = (end && end != lastCheck.c_str()) ? last : NowAsDays() - FAutoUpdateInterval - 0.1;
  if (FHandle) ScheduleAutoUpdate();
  return true;
}

void TCCApp::ApplySettingsChange(bool flag) {
  // The rules' strings read the options: the next reload builds every rule again.
  FRulesReusable = false;
  ++FReloadCounter;
  try {
    ReadSettings();
    if (FTrayIconWanted)
      UpdateTrayIcon();
    else
      RemoveTrayIcon();
    if (auto options = FindObject("/Options/Registry/PluginsOptions")) options->Notify(15, 0, "");
    if (auto plugins = FindObject("plugins"))
      for (int i = 0; i < plugins->GetContent()->GetCount(); ++i)
        if (auto plugin = plugins->GetContent()->ItemSupports<ICCPlugin>(i)) plugin->OptionsChanged(flag);
  } catch (...) {
    --FReloadCounter;
    throw;
  }
  --FReloadCounter;
}

void TCCApp::ReloadConfiguration(bool optionsToo) {
  ++FReloadCounter;
  struct TDecrement {
    std::atomic<int>& Counter;
    ~TDecrement() { --Counter; }
  } decrement{FReloadCounter};

  auto forEachPlugin = [this](const std::function<void(ICCPlugin&)>& action) {
    if (auto plugins = FindObject("plugins"))
      for (int i = 0; i < plugins->GetContent()->GetCount(); ++i)
        if (auto plugin = plugins->GetContent()->ItemSupports<ICCPlugin>(i)) action(*plugin);
  };
  forEachPlugin([optionsToo](ICCPlugin& plugin) { plugin.UnbindOptions(optionsToo); });

  std::vector<std::string> names;
  if (optionsToo) names.push_back("Options");
  names.push_back(ModelPaths::kRootName);
  // A reload of the rules alone keeps every rule whose stored text is unchanged as it was prepared;
  // with the options reloaded too, every rule is built again from them.
  TPreparedRulePool unchangedRules;
  const bool keepUnchanged = !optionsToo && FRulesReusable;
  FRulesReusable = false;
  auto subObjects = GetSubObjects();
  for (const auto& name : names)
    if (auto old = subObjects->GetItemByName(name)) {
      if (auto slave = Supports<IBOMObjectSlave>(old); slave && old->IsInitialized()) slave->Finalize();
      if (keepUnchanged && name == ModelPaths::kRootName) unchangedRules.TakeFrom(old);
      if (auto persist = Supports<IBOMPersistObject>(old)) persist->Clear();
      subObjects->Delete(Variant(name));
    }

  std::vector<IBOMObjectPtr> loaded;
  auto storage = std::make_shared<TXMLStorage>();
  if (storage->LoadFromFile(FDocumentPath)) {
    const TPreparedRuleOffer offer(unchangedRules);
    const int count = storage->GetChildCount("");
    for (int i = 0; i < count; ++i) {
      auto child = storage->GetChild("", i);
      if (!child) continue;
      const std::string element = child->GetName();
      if (element.empty() || element.front() == '#') continue;
      const std::string name = child->GetParamValue("name", TXmlValue(element));
      if (std::find(names.begin(), names.end(), name) == names.end()) continue;
      auto item = CreateBOMObject(child->GetParamValue("type", TXmlValue(name)), name);
      if (!item || !subObjects->Add(item)) continue;
      LoadItem(item, child);
      loaded.push_back(item);
    }
  }
  auto self = SelfRef<IBOMObjectOwner>(this);
  for (const auto& item : loaded)
    if (auto slave = Supports<IBOMObjectSlave>(item)) slave->Initialize(self);
  PrepareRules(FindObject("BL"));
  FRulesReusable = true;
  forEachPlugin([optionsToo](ICCPlugin& plugin) { plugin.BindOptions(optionsToo); });
}

// ---- Run, suspend, resume, close

void TCCApp::SetRunning(bool running) {
  FRunning = running;
  if (FHandle) ::PostMessageA(GetHandlerWindow(), kMsgSetRunningEvent, 0, 0);
}

void TCCApp::Run() {
  HWND window = GetHandlerWindow();
  // A host that asks for a new logon stops the start before anyone sees the center run.
  bool needRestart = false;
  if (FHookLibrary && !FHookLibrary->AwaitHostReport(needRestart, window)) return;
  if (FStartRefused) return;
  if (IsWindowsVersionAtLeast(6, 1)) ::ChangeWindowMessageFilterEx(window, RegisterSharedMessages().WinEventMessage, MSGFLT_ALLOW, nullptr);
  auto* server = GetMessengerServer();
  if (server) server->SetActive(true);
  SetRunning(true);
  NotifyBroadcastSubscribers(kAppEventStarted, "");
  if (server) server->AnnounceToClients();
  // After the running flag and what the plugins posted on the start (their hot keys among
  // them), which come first: the shell's answer takes a while.
  ::PostMessageA(window, kMsgShowTrayIcon, 0, 0);
  SetHandlerTimer(kTimerTrim, 300000, false);
  ScheduleAutoUpdate();
  bool shown = false;
  if (!RegistryReadBool(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", shown) || !shown) {
    RegistryWriteBool(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", true);
    QueueCommand(kCmdQuickSetup);
  }
  MSG message;
  for (;;) {
    const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // The center ends only on its own close.
      static TDropLog foreign("ControlCenter", "TCCApp");
      if (CenterLoopQuitIsOurs(FQuitPosted.load(), foreign)) break;
      continue;
    }
    if (FModelessDialog && ::IsDialogMessageA(FModelessDialog, &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  if (IsRunning()) Close();
  if (auto* active = GetMessengerServer()) active->SetActive(false);
}

void TCCApp::Suspend() {
  if (!IsRunning()) return;
  SetRunning(false);
  if (auto* server = GetMessengerServer()) server->UnregisterAllClients(false);
  NotifyBroadcastSubscribers(kAppEventSuspended, "");
  if (IsEventLoggerEnabled()) WriteInitLogFields({"ControlCenter", "TCCApp", "Suspended"});
}

void TCCApp::Resume() {
  auto* server = GetMessengerServer();
  if (!server || !server->IsActive() || IsRunning()) return;
  SetRunning(true);
  NotifyBroadcastSubscribers(kAppEventResumed, "");
  server->AnnounceToClients();
  if (IsEventLoggerEnabled()) WriteInitLogFields({"ControlCenter", "TCCApp", "Resumed"});
}

void TCCApp::Close() {
  SetRunning(false);
  if (auto* server = GetMessengerServer()) {
    server->UnregisterAllClients(true);
    server->NotifyMessengerClientsShutdown();
  }
  NotifyBroadcastSubscribers(kAppEventClosing, "");
  KillHandlerTimer(kTimerTrim);
  KillHandlerTimer(kTimerUpdateBalloon);
  FQuitPosted = true;
  ::PostQuitMessage(0);
}

// ---- Application events

void TCCApp::AddBroadcastSubscriber(const std::shared_ptr<ICCMessageReceiver>& receiver) {
  if (!receiver) return;
  std::lock_guard<std::recursive_mutex> guard(FSubscriberLock);
  FSubscribers.push_back(receiver);
}

void TCCApp::RemoveBroadcastSubscriber(const ICCMessageReceiver* receiver) {
  std::lock_guard<std::recursive_mutex> guard(FSubscriberLock);
  for (auto it = FSubscribers.rbegin(); it != FSubscribers.rend(); ++it)
    if (it->get() == receiver) {
      FSubscribers.erase(std::next(it).base());
      return;
    }
}

void TCCApp::NotifyBroadcastSubscribers(int32_t code, const std::string& text) {
  std::lock_guard<std::recursive_mutex> guard(FSubscriberLock);
  const auto subscribers = FSubscribers;
  for (const auto& subscriber : subscribers) {
    std::string reply;
    try {
      subscriber->HandleMessage(code, text, reply);
    } catch (const std::exception& error) {
      if (IsEventLoggerEnabled()) {
        auto object = std::dynamic_pointer_cast<IBOMObject>(subscriber);
        WriteInitLogException("ControlCenter", "TCCApp", error.what(), "NotifyBroadcastSubscribers",
                              std::to_string(code) + "," + (object ? object->GetName() : std::string()));
      }
    } catch (...) {
      if (IsEventLoggerEnabled())
        WriteInitLogException("ControlCenter", "TCCApp", "unknown exception", "NotifyBroadcastSubscribers",
                              std::to_string(code));
    }
  }
}

void TCCApp::MonitorsChanged(TMMCenterUpdateType updateType) {
  if (auto* server = GetMessengerServer(); server && server->IsActive())
    server->Broadcast("", updateType == mmcutAllInfo ? 82 : 83, "");
}

// ---- Requests

int TCCApp::HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) {
  switch (commandCode) {
    case 2:
    case 4:
      return kHandleLater;
    case 3:
      QueueCommand(kCmdClose);
      return 1;
    case 10:
      if (!IsRunning()) return 0;
      QueueCommand(kCmdToggle);
      return 1;
    case 11:
      if (IsRunning()) return 0;
      QueueCommand(kCmdToggle);
      return 1;
    case 12: {
      std::lock_guard<std::mutex> guard(FPendingLock);
      reply = std::move(FPendingConfiguratorCommand);
      FPendingConfiguratorCommand.clear();
      return 1;
    }
    case 14:
      reply = TakeConfiguratorCommands();
      return 1;
    case 51: {
      const TRequestSender sender = GetCurrentRequestSender();
      ApplyWindowRegion(commandData, sender.RegisteredClient ? sender.ProcessId : 0);
      return 1;
    }
    default:
      break;
  }
  if (!IsRunning()) {
    reply.clear();
    return 1;
  }
  // Application events and the codes the center itself serves never come from a client; a
  // client's request reaches the subscribers only for the codes they serve as requests.
  if (!IsSubscriberRequestCode(commandCode)) return 0;
  int result = 0;
  std::lock_guard<std::recursive_mutex> guard(FSubscriberLock);
  const auto subscribers = FSubscribers;
  for (const auto& subscriber : subscribers) {
    try {
      if (subscriber->HandleMessage(commandCode, commandData, reply) == 1) result = 1;
    } catch (const std::exception& error) {
      if (IsEventLoggerEnabled())
        WriteInitLogException("ControlCenter", "TCCApp", error.what(), "HandleMessage", std::to_string(commandCode));
    } catch (...) {
    }
  }
  return result;
}

void TCCApp::HandleDeferredMessage(int32_t commandCode, const std::string& commandData) {
  // The model belongs to the handler thread: the reload is handed over to it.
  HWND window = GetHandlerWindow();
  if (!window) return;
  {
    std::lock_guard<std::mutex> guard(FDeferredLock);
    FDeferred.emplace_back(commandCode, commandData);
  }
  ::PostMessageA(window, kMsgDeferredReload, 0, 0);
}

void TCCApp::RunDeferredReloads() {
  for (;;) {
    std::pair<int32_t, std::string> work;
    {
      std::lock_guard<std::mutex> guard(FDeferredLock);
      if (FDeferred.empty()) return;
      work = std::move(FDeferred.front());
      FDeferred.erase(FDeferred.begin());
    }
    RunDeferredReload(work.first, work.second);
  }
}

void TCCApp::RunDeferredReload(int32_t code, const std::string& data) {
  std::lock_guard<std::recursive_mutex> guard(FReloadLock);
  if (code == 2) {
    bool optionsToo = false;
    if (!data.empty() && IsExistingDirectory(data)) {
      SetCenterConfigFolder(data);
      ::SetCurrentDirectoryW(AnsiTextToWide(GetCenterConfigFolder()).c_str());
      optionsToo = true;
    }
    ReloadConfiguration(optionsToo);
    NotifyBroadcastSubscribers(kAppEventConfigurationReloaded, "1");
    TrimWorkingSet();
  } else if (code == 4) {
    char* end = nullptr;
    const long flags = data.empty() ? 0 : std::strtol(data.c_str(), &end, 10);
    const long value = (end && *end == '\0') ? flags : 0;
    if (value & 2) ApplySettingsChange((value & 1) != 0);
    if (value & 1) {
      ReloadConfiguration(true);
      NotifyBroadcastSubscribers(kAppEventConfigurationReloaded, data);
      TrimWorkingSet();
    }
  }
}

// ---- Services to plugins

std::string TCCApp::GetPendingConfiguratorCommand() {
  std::lock_guard<std::mutex> guard(FPendingLock);
  return FPendingConfiguratorCommand;
}

void TCCApp::RunConfiguratorCommand(uint32_t command, const std::string& value, const std::string& context) {
  {
    std::lock_guard<std::mutex> guard(FPendingLock);
    FPendingConfiguratorCommand = PackMessageFields({static_cast<int32_t>(command), value, context});
  }
  RunConfigurator(command, context.empty() ? std::string() : "-ui_context \"" + context + "\"");
}

void TCCApp::RunConfigurator(uint32_t command, const std::string& parameters) {
  TSingleAppInstance configurator(kConfiguratorAppId);
  if (configurator.CheckApp()) {
    configurator.ActivateFirstApp(static_cast<int32_t>(command));
    return;
  }
  const std::string folder = GetCenterProgramFolder();
  const std::string program = folder + kConfiguratorProgramName;
  const std::wstring wideProgram = AnsiTextToWide(program), wideParameters = AnsiTextToWide(parameters),
                     wideFolder = AnsiTextToWide(folder);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // A missing configuration program is no reason for an error box from the background center.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = GetHandlerWindow();
  info.lpFile = wideProgram.c_str();
  info.lpParameters = parameters.empty() ? nullptr : wideParameters.c_str();
  info.lpDirectory = wideFolder.c_str();
  info.nShow = SW_SHOW;
  ::ShellExecuteExW(&info);
}

void TCCApp::SendConfiguratorCommand(const std::string& objectPath, const std::string& commandName,
                                     const std::string& commandData) {
  HWND window = ::FindWindowA("VelmoraTools_ConfigBuilderHandlerWindow", "Zelquar");
  if (!window) return;
  std::string text = "\\ObjectName=" + objectPath + "\\CommandName=" + commandName;
  if (!commandData.empty()) text += "\\CommandData={" + commandData + "}";
  // A command holding the answer's separator could not be read back as itself.
  if (text.find(kConfiguratorCommandEnd) != std::string::npos) return;
  {
    std::lock_guard<std::mutex> guard(FPendingLock);
    // A program that never asks does not make the center hold commands without end.
    constexpr size_t kMaxWaitingCommands = 64;
    if (FConfiguratorCommands.size() >= kMaxWaitingCommands) FConfiguratorCommands.erase(FConfiguratorCommands.begin());
    FConfiguratorCommands.push_back(std::move(text));
  }
  // Only the news: the program fetches the commands through the command pipe (request 14).
  ::PostMessageA(window, kMsgConfiguratorCommandsWaiting, 0, 0);
}

std::string TCCApp::TakeConfiguratorCommands() {
  std::lock_guard<std::mutex> guard(FPendingLock);
  std::string answer;
  for (const auto& command : FConfiguratorCommands) answer += command + kConfiguratorCommandEnd;
  FConfiguratorCommands.clear();
  return answer;
}

void TCCApp::AddWindowMessageListener(const ICCWindowMessageListenerPtr& listener) {
  if (listener) FWindowMessageListeners.push_back(listener);
}

void TCCApp::RemoveWindowMessageListener(const ICCWindowMessageListener* listener) {
  for (auto it = FWindowMessageListeners.rbegin(); it != FWindowMessageListeners.rend(); ++it)
    if (it->get() == listener) {
      FWindowMessageListeners.erase(std::next(it).base());
      return;
    }
}

bool TCCApp::IsHandlerThread() {
  HWND window = GetHandlerWindow();
  return window && ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId();
}

bool TCCApp::CallHookExport(const std::string& exportName) {
  return FHookLibrary && FHookLibrary->CallExport(exportName);
}

void TCCApp::CallMouseHookExport(bool install) {
  const WPARAM code = install ? kServiceInstallMouseHook : kServiceUninstallMouseHook;
  if (!FHookLibrary) return;
  if (FHookLibrary->UsesHost()) {
    // The host owns the mouse hook; until it reported its thread the request waits for it.
    if (const DWORD host = FHookLibrary->GetHostThreadId()) {
      FMouseHookPendingForHost = false;
      ::PostThreadMessageA(host, ServiceMessage(), code, FHookLibrary->GetServiceToken());
    } else {
      FMouseHookPendingForHost = install;
    }
    return;
  }
  if (IsHandlerThread())
    CallHookExport(install ? "InstallMouseHook" : "UninstallMouseHook");
  else if (HWND window = GetHandlerWindow(); window && ::IsWindow(window))
    ::SendNotifyMessageA(window, ServiceMessage(), code, FHookLibrary->GetServiceToken());
}

void TCCApp::AcquireMouseHook() {
  if (++FMouseHookCount == 1) CallMouseHookExport(true);
}

void TCCApp::ReleaseMouseHook() {
  int count = FMouseHookCount.load();
  // A release without an acquire leaves the count at 0.
  while (count > 0 && !FMouseHookCount.compare_exchange_weak(count, count - 1)) {
  }
  if (count == 1) CallMouseHookExport(false);
}

void TCCApp::AcquireShellHook() {
  if (FShellHookCount++ > 0) return;
  HWND window = GetHandlerWindow();
  ShellHookMessage();
  RegisterShellHookFor(nullptr, kRshRegister);
  RegisterShellHookFor(window, kRshRegisterTaskman);
  if (HWND taskSwitch = GetTaskSwitchWindow()) RegisterShellHookFor(taskSwitch, kRshRegisterTaskman);
  if (!IsWindowsVersionAtLeast(6, 2)) {
    DWORD explorer = 0;
    if (HWND taskbar = GetTaskbarWindow()) ::GetWindowThreadProcessId(taskbar, &explorer);
    if (explorer) FExplorerProcess = ::OpenProcess(SYNCHRONIZE, FALSE, explorer);
    if (FExplorerProcess &&
        !::RegisterWaitForSingleObject(&FExplorerWait, FExplorerProcess, &ExplorerEnded, window, INFINITE,
                                       WT_EXECUTEONLYONCE))
      FExplorerWait = nullptr;
  }
}

void TCCApp::ReleaseShellHook() {
  if (FShellHookCount <= 0) return;
  if (--FShellHookCount > 0) return;
  RegisterShellHookFor(GetHandlerWindow(), kRshUnregister);
  if (FExplorerWait) {
    ::UnregisterWaitEx(FExplorerWait, INVALID_HANDLE_VALUE);
    FExplorerWait = nullptr;
  }
  if (FExplorerProcess) {
    ::CloseHandle(FExplorerProcess);
    FExplorerProcess = nullptr;
  }
}

void TCCApp::ShowUpdateBalloonSoon() {
  SetHandlerTimer(kTimerUpdateBalloon, 5000, false);
}

ICCPluginPtr TCCApp::GetPlugin(const std::string& name) {
  return Supports<ICCPlugin>(FindObject("plugins/" + name));
}

ICCMenuManagerPtr TCCApp::GetMenuManager() {
  return std::dynamic_pointer_cast<ICCMenuManager>(GetPlugin("MenuManager"));
}

// ---- Versioned items

void TCCApp::RegisterNamedItem(const IBOMObjectPtr& object) {
  if (!object) return;
  const std::string name = object->GetName();
  FVersionedItems.erase(std::remove_if(FVersionedItems.begin(), FVersionedItems.end(),
                                       [&](const auto& entry) { return entry.first == name; }),
                        FVersionedItems.end());
  FVersionedItems.emplace_back(name, object);
}

bool TCCApp::NamedItemNeedsUpgrade(const std::string& name) {
  for (const auto& [itemName, item] : FVersionedItems)
    if (itemName == name) return ItemNeedsUpgrade(item);
  return false;
}

bool TCCApp::ItemNeedsUpgrade(const IBOMObjectPtr& object) {
  if (!object) return false;
  auto rules = GetConfigUpgradeRules();
  if (!rules) return false;
  auto content = rules->GetContent();
  for (int i = 0; i < content->GetCount(); ++i) {
    auto converter = content->GetItemAt(i);
    if (!converter || !converter->ParamExists("version")) continue;
    auto versionObject = FindObject(converter->GetParamStr("VersionObject"));
    if (versionObject.get() != object.get()) continue;
    if (VersionToNumber(converter->GetParamStr("version"), 0) > VersionToNumber(object->GetParamStr("version", "3.0"), 0))
      return true;
  }
  return false;
}

// ---- Window regions (code 51)

bool TCCApp::ApplyWindowRegion(const std::string& data, DWORD senderProcessId) {
  int position = 1;
  HWND window = nullptr;
  int32_t rect[4] = {};
  int32_t redraw = 0;
  if (!ReadMessageHandleField(data, position, window) ||
      !ReadMessageBlockField(data, position, rect, sizeof(rect)) ||
      !ReadMessageIntegerField(data, position, redraw))
    return false;
  if (!window || !::IsWindow(window) || senderProcessId == 0) return false;
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != senderProcessId) return false;
  const RECT r{rect[0], rect[1], rect[2], rect[3]};
  if (::IsRectEmpty(&r)) {
    ::SetWindowRgn(window, nullptr, FALSE);
    RECT own;
    if (::GetWindowRect(window, &own))
      ::SetWindowPos(window, nullptr, 0, 0, own.right - own.left, own.bottom - own.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING | SWP_DEFERERASE);
    if (redraw)
      ::RedrawWindow(window, nullptr, nullptr,
                     RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    return true;
  }
  HRGN region = ::CreateRectRgnIndirect(&r);
  if (!region) return false;
  if (!::SetWindowRgn(window, region, TRUE)) {
    ::DeleteObject(region);
    return false;
  }
  return true;
}

void SetRulesPreparer(TRulesPreparer preparer) {
  std::lock_guard<std::mutex> guard(gPreparerLock);
  gRulesPreparer = std::move(preparer);
}

namespace {
std::mutex gRequestCodesLock;
std::vector<int32_t> gRequestCodes{1, 15};
}  // namespace

void RegisterSubscriberRequestCode(int32_t code) {
  switch (code) {
    case 2: case 3: case 10: case 11: case 33:
      return;
    default:
      break;
  }
  std::lock_guard<std::mutex> guard(gRequestCodesLock);
  if (std::find(gRequestCodes.begin(), gRequestCodes.end(), code) == gRequestCodes.end()) gRequestCodes.push_back(code);
}

bool IsSubscriberRequestCode(int32_t code) {
  std::lock_guard<std::mutex> guard(gRequestCodesLock);
  return std::find(gRequestCodes.begin(), gRequestCodes.end(), code) != gRequestCodes.end();
}

void RegisterCCAppClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TCCApp>("App");
    // Objects with a file of their own register with the application as they load.
    TModelBaseObject::SetNamedItemRegistrar([](const std::string&, const IBOMObjectPtr& object) {
      if (auto host = std::dynamic_pointer_cast<ICCNamedItemHost>(GetCCApplication())) host->RegisterNamedItem(object);
    });
  });
}
