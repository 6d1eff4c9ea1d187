#include "config/app/uConfigProgram.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <mutex>

#include "center/services/uAboutDialog.h"
#include "center/services/uBackupRestoreConfig.h"
#include "center/uApplicationRoutines.h"
#include "center/uOptionsSkinManager.h"
#include "config/app/uCBApp.h"
#include "config/app/uConfigForms.h"
#include "config/app/uConfigStartup.h"
#include "config/app/uSendConfiguration.h"
#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_Containers.h"
#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_NavControls.h"
#include "config/controls/BOM_UI_NavBar.h"
#include "config/controls/BOM_UI_OneOf.h"
#include "config/controls/BOM_UI_TabControl.h"
#include "config/controls/BOM_UI_Tables.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "config/controls/UIControlWidgets.h"
#include "config/forms/Forms.h"
#include "uicore/BOM_UI_Classes.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_PageSearch.h"
#include "config/windows/BOM_UI_ProgramCommands.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/UIWindowForms.h"
#include "config/uimodel/BOM_UI_Transaction.h"
#include "model/uModelLoadClasses.h"
#include "model/uModelWinServices.h"
#include "model/uOptions.h"
#include "model/uRegistryOptions.h"
#include "model/uWindowRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/SingleAppInstance.h"
#include "modelbase/uConverterRules.h"
#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/core/BOMTemplates.h"
#include "objectmodel/uConfigFolder.h"
#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uMultiMonitorCenter.h"
#include "objectmodel/uShellRoutines.h"
#include "skins/SkinImages.h"
#include "support/AnsiCodePage.h"
#include "support/InitLog.h"
#include "support/RegistryRoutines.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"

namespace {

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

constexpr char kProductKeyPath[] = "SOFTWARE\\Velmora Tools\\Zelquar";
// The taskbar plugin's key: the plugin is not ours, its value is only edited here.
constexpr char kTaskbarPluginKeyPath[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center\\Plugins\\ZevezeveRadudaz";
constexpr char kEnabledTaskbarsValue[] = "enabled_taskbars";

// The center's answers reach the application object through the messenger client's window, on
// the same thread; the object may be gone by then.
class TCenterAnswerSink : public IMessageSender {
 public:
  explicit TCenterAnswerSink(std::weak_ptr<IBOMObject> app) : FApp(std::move(app)) {}
  void OnMessageProcessed(int32_t code, uint32_t, const std::string& result) override {
    if (auto app = std::dynamic_pointer_cast<TCBApp>(FApp.lock())) app->OnCenterAnswer(code, result);
  }
  void OnSendMessageFailed(int32_t, uint32_t) override {}

 private:
  std::weak_ptr<IBOMObject> FApp;
};

std::shared_ptr<TMessengerClient> gClient;
std::unique_ptr<TSingleAppInstance> gInstance;

// Request 14 one at a time: any program can post the news that commands wait, and each news
// asked anew would let it keep the center's pipe busy. News that comes while a request is out
// makes one more request after its answer. A request that never came back (the client stopped)
// holds no later news back for longer than the pipe's own wait.
std::atomic<ULONGLONG> gWaitingRequestSince{0};
std::atomic<bool> gWaitingAskAgain{false};

void RequestWaitingCommands(TCBApp& application);

class TWaitingCommandsSink : public IMessageSender {
 public:
  explicit TWaitingCommandsSink(std::weak_ptr<IBOMObject> app) : FApp(std::move(app)) {}
  void OnMessageProcessed(int32_t code, uint32_t, const std::string& result) override {
    auto app = std::dynamic_pointer_cast<TCBApp>(FApp.lock());
    if (app) app->OnCenterAnswer(code, result);
    Done(app);
  }
  void OnSendMessageFailed(int32_t, uint32_t) override { Done(std::dynamic_pointer_cast<TCBApp>(FApp.lock())); }

 private:
  static void Done(const std::shared_ptr<TCBApp>& app) {
    gWaitingRequestSince = 0;
    if (app && gWaitingAskAgain.exchange(false)) RequestWaitingCommands(*app);
  }
  std::weak_ptr<IBOMObject> FApp;
};

void RequestWaitingCommands(TCBApp& application) {
  if (!gClient) return;
  const ULONGLONG now = ::GetTickCount64(), since = gWaitingRequestSince;
  if (since != 0 && now - since < 2 * kPipeClientTimeoutMs) {
    gWaitingAskAgain = true;
    return;
  }
  gWaitingRequestSince = now;
  auto sink = std::make_shared<TWaitingCommandsSink>(application.Self());
  gClient->SendMessage("ControlCenter", 14, std::string(), gClient->NextMessageId(), sink, siMain);
}

void PumpMessagesFor(unsigned milliseconds) {
  const ULONGLONG end = ::GetTickCount64() + milliseconds;
  for (;;) {
    Application().ProcessMessages();
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) break;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}

std::string LanguageText(const std::string& key, const std::string& fallback) {
  return GetLanguageString(key, fallback);
}

}  // namespace

void PublishConfigProgramTexts() {
  std::string language;
  RegistryReadString(HKEY_CURRENT_USER, kProductKeyPath, "Language", language);
  // The language files present now are the ones the language choice offers.
  UpdateLanguageList(nullptr);
  LoadLanguage(language);
  // The same named texts as the center's ("appname", "appver", ...), which the texts ask for.
  for (const auto& [name, value] : GetProductFacts()) SetLanguageVariable(name, value);
}

void ScaleHintFontToForm(THintWindow& window, const TControl& control) {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return;
  HDC screen = ::GetDC(nullptr);
  const int systemDpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  const TForm* form = GetParentForm(control);
  const int formDpi = form ? form->PixelsPerInch() : systemDpi;
  int height = metrics.lfStatusFont.lfHeight;
  if (formDpi != systemDpi && systemDpi > 0) height = ::MulDiv(height, formDpi, systemDpi);
  window.Font().SetName(metrics.lfStatusFont.lfFaceName);
  if (window.Font().Height() != height) window.Font().SetHeight(height);
}

void RegisterConfigControlClasses() {
  // One line per control unit.
  RegisterUIControlClasses();
  RegisterUITableClasses();
  RegisterUIContainerClasses();
  RegisterUIOneOfClasses();
  RegisterUIEditControlClasses();
  RegisterUIButtonControlClasses();
  RegisterUIDisplayControlClasses();
  RegisterUITabControlClass();
  RegisterUIToolItemClasses();
  RegisterUIToolBarClass();
  RegisterUINavBarClass();
  RegisterUIListControlClasses();
  RegisterUINavControlClasses();
}

void RegisterConfigProgramClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterBOMObjectClasses();
    RegisterTemplateLibraryClass();
    RegisterUIFrameworkClasses();
    RegisterUITransactionClasses();
    RegisterWindowRuleModelClasses();
    RegisterVelmoraWindowsClass();
    RegisterOptionsClasses();
    RegisterRegistryOptionsClasses();
    RegisterConfigUpgradeRuleClasses();
    RegisterConfigControlClasses();
    RegisterUIRootClasses();
    RegisterUICommandTypeClasses();
    RegisterUIPageSearchClasses();
    RegisterUIProgramCommandClasses();
    RegisterCBAppClass();
  });
}

namespace {

// A name of ours that another program took first: the user is told who holds it.
void ShowNameTakenBox(const std::wstring& what, bool ends) {
  const std::wstring text =
      std::wstring(ends ? L"The Zelquar configuration program cannot start: another program holds "
                        : L"The Zelquar configuration program runs, but another program holds ") +
      what + (ends ? L".\r\n\r\nClose that program and start the configuration program again."
                   : L".\r\n\r\nStarting the configuration program again will not bring this window forward. "
                     L"Close that program, then close and start the configuration program again.");
  ::MessageBoxW(nullptr, text.c_str(), L"Zelquar", MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

// A command that steers the center and that it could not be told (another program kept its pipe
// busy past the bound): said in the log and sent again once the center can be reached, so that a
// save reaches the running center. Kept on the program's main thread.
struct TUntoldCommand {
  int32_t Code;
  std::string Data;
};
std::vector<TUntoldCommand> gUntold;
ULONGLONG gNextRetry = 0;
constexpr DWORD kRetryEveryMs = 2000;
constexpr DWORD kRetryBoundMs = 1000;

TPipeSendResult TellCenter(int32_t code, const std::string& data, DWORD timeoutMs) {
  return SendRequestThroughPipe(PackRequestBody(std::string(), code, data, ::GetCurrentProcessId()), nullptr,
                                timeoutMs);
}

void SendCenterCommandOrKeep(int32_t code, const std::string& data) {
  if (!NeedsCommandPipe(code)) {
    SendCenterCommand(code, static_cast<int32_t>(data.size()), data.data());
    return;
  }
  // A center that starts later reads everything anew.
  if (!IsCenterInstancePresent()) return;
  if (TellCenter(code, data, kPipeClientTimeoutMs) != TPipeSendResult::NoCenter) return;
  WriteInitLogFields({"Configurator", "TCBApp", "CenterNotTold", std::to_string(code),
                      "sent again once the center can be reached"});
  for (const auto& kept : gUntold)
    if (kept.Code == code && kept.Data == data) return;
  gUntold.push_back({code, data});
  gNextRetry = ::GetTickCount64() + kRetryEveryMs;
}

void RetryUntoldCenterCommands() {
  if (gUntold.empty() || ::GetTickCount64() < gNextRetry) return;
  gNextRetry = ::GetTickCount64() + kRetryEveryMs;
  if (!IsCenterInstancePresent()) {
    // The center ended: its next start reads what was saved.
    WriteInitLogFields({"Configurator", "TCBApp", "CenterGone", std::to_string(gUntold.size()) + " command(s) not sent"});
    gUntold.clear();
    return;
  }
  while (!gUntold.empty()) {
    const TUntoldCommand& next = gUntold.front();
    if (TellCenter(next.Code, next.Data, kRetryBoundMs) == TPipeSendResult::NoCenter) return;
    WriteInitLogFields({"Configurator", "TCBApp", "CenterTold", std::to_string(next.Code)});
    gUntold.erase(gUntold.begin());
  }
}

}  // namespace

void InstallConfigProgramServices() {
  InstallWindowsModelServices(false);
  InstallOptionsSkinManager();
  InstallUIWindowForms();
  // The dynamic containers create their children from the UI description of their window's root.
  SetDescribedControlFactory([](TUIControl& container, const std::string& name) -> IBOMObjectPtr {
    auto ui = FindUIRoot(container.Self());
    return ui ? ui->CreateControl(name) : nullptr;
  });
  SetUIPreferencesFolderProvider([] {
    return IsCustomConfigLocation() ? GetConfigFolder() : GetUserDataFolder();
  });

  TCBAppServices app;
  app.BecomeFirstInstance = [] {
    // A restart within the process (after a restore) is still the instance: without this the new
    // application object took itself for a second start and the program ended.
    if (gInstance) return true;
    auto instance = std::make_unique<TSingleAppInstance>(kConfiguratorAppId);
    // Any program of the session can take our names first. A later start ends quietly only where
    // the mapping names a running copy of this program (the user's second start, which the first
    // one serves); a name held by anything else is told and logged. A mapping that names no live
    // process is looked at again for a moment: a first instance writes its id just after it
    // creates the mapping.
    constexpr ULONGLONG kSettleMs = 2000;
    const ULONGLONG deadline = ::GetTickCount64() + kSettleMs;
    std::string why;
    while (instance->AppAlreadyExist()) {
      if (instance->FirstInstanceIsThisProgram(why)) {
        if (!instance->ActivateFirstApp(kDelayedCommandActivate))
          WriteInitLogFields({"Configurator", "TCBApp", "FirstInstanceNotTold", std::to_string(instance->StoredData().ProcessID)});
        return false;
      }
      if (::GetTickCount64() >= deadline) {
        WriteInitLogFields({"Configurator", "TCBApp", "InstanceNameTaken", instance->MappingName(), why});
        // The holder's path is in the ANSI code page, as the log's other fields of a process.
        ShowNameTakenBox(L"the name by which it finds its running copy (" + AnsiToWide(instance->MappingName()) +
                             L"), and that program is not the configuration program: " + AnsiToWide(why),
                         true);
        return false;
      }
      ::Sleep(100);
    }
    // Later starts hand their commands over through the instance's ticket pipe.
    if (std::string holder; !ListenForDelayedCommands(holder)) {
      const std::wstring name = DelayedCommandPipeName(instance->MappingName());
      WriteInitLogFields({"Configurator", "TCBApp", "TicketPipeNameTaken", WideToUtf8(name), holder});
      std::wstring who;
      if (!Utf8ToWide(holder, who)) who = AnsiToWide(holder);
      ShowNameTakenBox(L"the name through which a later start passes its command to it (" + name + L"): " + who,
                       false);
    }
    gInstance = std::move(instance);
    return true;
  };
  app.StartMessenger = [](TCBApp&) {
    gClient = TMessengerClient::Create();
    SetProcessMessengerClient(gClient);
  };
  app.StopMessenger = [](TCBApp&) {
    SetProcessMessengerClient(nullptr);
    gClient.reset();
  };
  app.RequestCenterCommand = [](TCBApp& application) {
    if (!gClient) return;
    auto sink = std::make_shared<TCenterAnswerSink>(application.Self());
    gClient->SendMessage("ControlCenter", 12, std::string(), gClient->NextMessageId(), sink, siMain);
  };
  app.RequestWaitingCommands = RequestWaitingCommands;
  app.SendCenterCommand = SendCenterCommandOrKeep;
  app.RetryCenterCommands = RetryUntoldCenterCommands;
  app.IsRemoteSession = [] { return ::GetSystemMetrics(SM_REMOTESESSION) != 0; };
  app.MonitorMenuItems = DisplayDeviceMonitorMenuItems;
  app.TrimWorkingSet = [] { ::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1)); };
  app.SetUpdateTimer = [](TCBApp& application, unsigned interval) {
    if (HWND window = reinterpret_cast<HWND>(application.GetHandle()))
      ::SetTimer(window, kTimerUpdateCommands, interval, nullptr);
  };
  app.KillUpdateTimer = [](TCBApp& application) {
    if (HWND window = reinterpret_cast<HWND>(application.GetHandle())) ::KillTimer(window, kTimerUpdateCommands);
  };
  app.WantedUpdateInterval = [] {
    HWND active = ::GetActiveWindow();
    const bool busy = active && ::GetWindowThreadProcessId(active, nullptr) == ::GetCurrentThreadId() &&
                      ::IsWindowVisible(active) && ::IsWindowEnabled(active);
    return busy ? 100u : 2000u;
  };
  SetCBAppServices(app);

  TConfigStartServices start;
  start.UnloadRunningInstance = [] {
    TSingleAppInstance instance(kConfiguratorAppId);
    if (instance.CheckApp()) instance.ActivateFirstApp(kDelayedCommandActivate | 3);
  };
  // No import form is part of this program: "-import" only ends the start.
  start.ImportConfiguration = [](const std::string&, const std::string&, const std::string&) {};
  start.FileExists = [](const std::string& path) { return FileExists(path); };
  start.SetApplicationInfo = PublishConfigProgramTexts;
  start.UseConfigFolder = [](const std::string& folder) {
    TBOMObject::SetConfigFolder(folder);
    SetProcessConfigFolder(folder);
    ::SetCurrentDirectoryW(AnsiTextToWide(folder).c_str());
  };
  start.StartHook = [](const std::string& program, const std::string& config) {
    PrepareConfigurationFolder(program, config);
  };
  // The caption-button pictures the controls show come from the default skin, which the center
  // or a restored backup may have changed since the last pass. The first pass leaves the reading
  // to the skin's first use: reading it costs a second under Wine and the first view may not
  // show a picture at all.
  start.ReloadSkin = [] { skins::SkinManagerPool().ReloadManager(""); };
  start.DiscardQueuedMessages = [] {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The ended run left the application terminated: the next one would end at once.
    Application().Restart();
  };
  SetConfigStartServices(start);

  TUIProgramServices program;
  program.IsCenterInstancePresent = [] { return IsCenterInstancePresent(); };
  // Running is not being there: a suspended center keeps its instance and clears its running
  // event. The event is asked only while the center is there, since a handle that this process
  // holds keeps the event and its last state alive after the center has gone.
  program.IsCenterRunning = [] { return IsCenterInstancePresent() && IsCenterRunning(); };
  program.SendCenterCommand = [](int32_t code) { SendCenterCommandOrKeep(code, std::string()); };
  program.StartCenter = [] {
    const std::string folder = GetConfigProgramFolder();
    const std::string file = folder + "ZelquarCenter.exe";
    ::ShellExecuteW(nullptr, L"open", AnsiTextToWide(file).c_str(), nullptr, AnsiTextToWide(folder).c_str(),
                    SW_SHOWNORMAL);
  };
  program.ShowHelpTopic = [](const std::string& topic) { ShowProductHelpTopic(::GetActiveWindow(), topic); };
  program.OpenProductWebPage = [](int kind, const std::string& source) { OpenProductPage(kind, source); };
  program.BackupConfiguration = [](const std::string& archive, std::string& error) {
    return BackupConfiguration("zql", archive, error);
  };
  program.RestoreConfiguration = [](const std::string& archive, std::string& error) {
    // What the archive can start is named before anything is written.
    TRestoreDialog dialog = AskingRestoreDialog([](const std::string& question) {
      const std::string caption = LanguageText("UI_Query_Caption", "Zelquar");
      return ::MessageBoxW(::GetActiveWindow(), AnsiTextToWide(question).c_str(),
                           AnsiTextToWide(caption).c_str(),
                           MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) == IDYES;
    });
    const bool restored = RestoreConfiguration("zql", archive, error, &dialog);
    if (const std::string note = RestoreReportText(dialog.Report); restored && !note.empty())
      ::MessageBoxW(::GetActiveWindow(), AnsiTextToWide(note).c_str(),
                    AnsiTextToWide(LanguageText("UI_Query_Caption", "Zelquar")).c_str(),
                    MB_OK | MB_ICONINFORMATION);
    return restored;
  };
  program.ShowError = [](const std::string& captionName, const std::string& text) {
    const std::string caption = LanguageText(captionName, "Zelquar");
    // A message may quote a rule's name: its references are the characters they stand for.
    ::MessageBoxW(::GetActiveWindow(), AnsiTextToWide(text).c_str(), AnsiTextToWide(caption).c_str(),
                  MB_OK | MB_ICONERROR);
  };
  program.FileExists = [](const std::string& path) { return FileExists(path); };
  program.SendConfiguration = [](const TUISendConfigRequest& request) {
    auto params = std::make_unique<TSendConfigParams>();
    params->OwnerWindow = static_cast<HWND>(request.MainWindow);
    params->RecipientName = request.RecipientName;
    params->RecipientAddress = request.RecipientAddress;
    params->Diagnostics = request.ToSupport;
    DWORD id = 0;
    if (HANDLE thread = ::CreateThread(nullptr, 0, SendConfigurationThread, params.get(), 0, &id)) {
      params.release();
      ::CloseHandle(thread);
    }
  };
  program.SendToReceiver = [](const std::string& receiver, int32_t code, const std::string& data) {
    if (gClient) gClient->SendMessage(receiver, code, data, gClient->NextMessageId(), nullptr, siMain);
  };
  program.ReadEnabledTaskbars = [] {
    std::string value;
    if (!RegistryReadString(HKEY_CURRENT_USER, kTaskbarPluginKeyPath, kEnabledTaskbarsValue, value)) value.clear();
    return value;
  };
  program.WriteEnabledTaskbars = [](const std::string& value) {
    RegistryWriteString(HKEY_CURRENT_USER, kTaskbarPluginKeyPath, kEnabledTaskbarsValue, value);
  };
  program.Milliseconds = [] { return static_cast<uint64_t>(::GetTickCount64()); };
  program.PumpFor = PumpMessagesFor;
  SetUIProgramServices(program);

  Application().OnShowHint = [](THintWindow& window, TControl& control) { ScaleHintFontToForm(window, control); };
}

int RunConfiguratorProgram(const std::vector<std::string>& args) {
  // This program keeps a log of its own beside the center's, in the configuration folder.
  SetInitLogFileName(kConfigEventLogFileName);
  SetInitLogUtf8(true);
  AllowDelayedCommandThroughProcessFilter(nullptr);
  RegisterConfigProgramClasses();
  InstallConfigProgramServices();
  // The forms and dialogs that commands open by class name.
  RegisterConfigForms();
  SetConfigProgramFolder(GetProgramFolder());
  CreateMultiMonitorCenter();
  RunConfigProgram(kConfigDescription, args);
  FreeMultiMonitorCenter();
  skins::FreeSkinManagers();
  gInstance.reset();
  CloseSingleInstanceMapping();
  return 0;
}
