#include "center/uCenterStart.h"

#include <windows.h>

#include <aclapi.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uHookLibrary.h"
#include "center/uLockedFileRetry.h"
#include "center/uOptionsSkinManager.h"
#include "center/uMessengerServer.h"
#include "center/uPlugins.h"
#include "center/uEventLoggerPlugin.h"
#include "center/uLogConsoleWindowPlugin.h"
#include "center/uMenuManagerPlugin.h"
#include "center/uRuleDispatcherPlugin.h"
// Thumbnails and snap assist.
#include "center/uAeroSnapPlugin.h"
#include "center/uHotkeysPlugin.h"
#include "center/uInputPlugins.h"
#include "center/uMacrosPlugin.h"
#include "center/uPreviewPlugin.h"
#include "center/uQuickSettingsPlugin.h"
#include "center/uUnhideWindowPlugin.h"
#include "model/uCenterWindowRules.h"
#include "model/uModelLoadClasses.h"
#include "model/uModelWinServices.h"
#include "model/uOptions.h"
#include "model/uRegistryOptions.h"
#include "model/uRuleImage.h"
#include "model/uWindowRules.h"
#include "modelbase/uConverterRules.h"
#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/core/BOMStorageFiles.h"
#include "objectmodel/core/BOMTemplates.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uMultiMonitorCenter.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/GeneralClasses.h"
#include "support/InitLog.h"
#include "support/LoadedModuleMarks.h"
#include "support/MonitorDataMapping.h"
#include "support/RegistryRoutines.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/SharedSecurity.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "uicore/BOM_UI_Application.h"

namespace {

// A thread that is joined when it goes.
class TJoinedThread {
 public:
  template <typename Body>
  explicit TJoinedThread(Body body) : FThread(std::move(body)) {}
  ~TJoinedThread() {
    if (FThread.joinable()) FThread.join();
  }
  TJoinedThread(const TJoinedThread&) = delete;
  TJoinedThread& operator=(const TJoinedThread&) = delete;

 private:
  std::thread FThread;
};

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Arg(const std::vector<std::string>& args, size_t index) {
  return index < args.size() ? args[index] : std::string();
}

HKEY ScopeRoot(const std::string& scope) {
  return AsciiUpperCase(scope) == "-ALL" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string QuotedCenterPath() {
  return "\"" + GetCenterProgramFolder() + kCenterProgramName + "\"";
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SameTextNoCase(const std::string& a, const std::string& b) {
  return AsciiUpperCase(a) == AsciiUpperCase(b);
}

DWORD gForegroundLockTimeout = 200000;
bool gUnitStarted = false;

void ShowError(const std::string& text, const char* caption) {
  CenterMessageBox(text, caption, MB_TOPMOST | MB_ICONERROR);
}

int gSwitchExitCode = 0;
constexpr ULONGLONG kEndingCenterWaitMs = 5000;

// A switch that steers the running center: tried through its pipe within the pipe's bound. One
// that could not reach a running center says so in a box, a log line and the exit code 2; with no
// center at all there is nobody to tell, which the log line and the exit code 1 say.
void SendSwitchToCenter(const std::string& command, int32_t code) {
  if (SendRequestToMessengerWindow(siMain, std::string(), std::string(), code)) return;
  // A center that is ending (another UNLOAD, the user's Exit) closes its pipe before its instance
  // goes: that is no center to tell, and a box would wait for a click nobody owes it.
  bool present = IsCenterInstancePresent();
  for (ULONGLONG since = ::GetTickCount64(); present && ::GetTickCount64() - since < kEndingCenterWaitMs;) {
    ::Sleep(100);
    present = IsCenterInstancePresent();
  }
  if (!present && AsciiUpperCase(command) == "UNLOAD") {
    WriteInitLogFields({"ControlCenter", "Switch", "CenterEnded", command});
    return;
  }
  gSwitchExitCode = present ? 2 : 1;
  WriteInitLogFields({"ControlCenter", "Switch", present ? "CenterNotTold" : "NoCenter", command});
  if (present)
    CenterMessageBox("Zelquar could not be told to " + AsciiLowerCase(command) +
                         ": its command pipe did not take the request in time. Another program may be "
                         "keeping the pipe busy. Try again, or use the tray icon's menu.",
                     kCenterCaption, MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

bool Restore(const std::string& archive) {
  const bool centerWasRunning = IsCenterInstancePresent();
  if (centerWasRunning) {
    SendCenterCommand(3, 0, nullptr);
    for (unsigned waited = 0; waited < kRestoreWaitMs && IsCenterInstancePresent(); waited += 500) ::Sleep(500);
    // A center still running would write its settings over the restored ones.
    if (IsCenterInstancePresent()) {
      ShowError(kRestoreCenterStillRuns, "Error restoring the configuration");
      return true;
    }
  }
  std::string error, report;
  bool declined = false;
  // The user sees what the archive can start before anything is written.
  const auto confirm = [&](const std::string& question) {
    declined = CenterMessageBox(question, kRestoreCaption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING | MB_TOPMOST) !=
               IDYES;
    return !declined;
  };
  if (!MaintenanceServices().RestoreConfiguration(archive, error, confirm, report)) {
    if (!declined) ShowError(error, "Error restoring the configuration");
  } else if (!report.empty()) {
    CenterMessageBox(report, kRestoreCaption, MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
  }
  return !centerWasRunning;
}

// One box at a time per file: further reports of that file meanwhile are only logged.
std::atomic<bool> gRulesBoxOpen{false};
std::atomic<bool> gOptionsBoxOpen{false};

// The reader's error without the storage's "Cannot open ... file:" line, and on one line.
std::string ReadingError(const std::string& error) {
  std::string reason = error;
  if (reason.rfind("Cannot open ", 0) == 0)
    if (const size_t lineEnd = reason.find("\r\n"); lineEnd != std::string::npos) reason.erase(0, lineEnd + 2);
  for (char& c : reason)
    if (c == '\r' || c == '\n') c = ' ';
  return std::string(TrimText(reason));
}

// A file that another program keeps locked is no damaged file: the box says so, and the file is
// read again once the lock is let go.
std::string LockedFileText(const char* what, const char* builtIn, const std::string& path) {
  return std::string("The ") + what + " file is locked by another program:\r\n" + path +
         "\r\n\r\nZelquar uses its built-in " + builtIn +
         " meanwhile and reads the file again as soon as that program lets it go.";
}

// The box names the file, the reason and what the center runs on meanwhile.
std::string UnreadableFileText(const char* what, const char* builtIn, const std::string& path,
                               const std::string& error) {
  if (IsFileLockedError(error)) return LockedFileText(what, builtIn, path);
  return std::string("The ") + what + " file cannot be read:\r\n" + path + "\r\n\r\n" + ReadingError(error) +
         "\r\n\r\nZelquar uses its built-in " + builtIn +
         " until the file is mended; the file is left as it is. "
         "Once it is mended, reload the configuration or start Zelquar again.";
}

// The box in a thread of its own, so that neither the start nor a reload waits for the user; one
// per file at a time.
void ShowReportBox(std::string text, std::atomic<bool>& boxOpen) {
  if (boxOpen.exchange(true)) return;
  try {
    std::thread([text = std::move(text), &boxOpen]() noexcept {
      try {
        CenterMessageBox(text, kCenterCaption, MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
      } catch (...) {
      }
      boxOpen = false;
    }).detach();
  } catch (...) {
    boxOpen = false;  // no thread: the log line stands alone
  }
}

// Asks the running center to load the file again (false before its window exists).
bool AskForReload(bool optionsToo) {
  const auto application = GetCCApplication();
  const auto receiver = std::dynamic_pointer_cast<ICCMessageReceiver>(application);
  if (!receiver || !application->GetHandlerWindow()) return false;
  // The reload of the rules (code 2), or of the options and rules (code 4, flag 1).
  receiver->HandleDeferredMessage(optionsToo ? 4 : 2, optionsToo ? "1" : "");
  return true;
}

// The log line and the box; a locked file is also watched until it is free.
void ReportUnreadableFile(const char* logName, const char* what, const char* builtIn, std::atomic<bool>& boxOpen,
                          const std::string& path, const std::string& error, bool optionsToo) {
  if (IsFileLockedError(error)) {
    WriteInitLogFields({"ControlCenter", logName, "Locked", path, "locked by another program"});
    ReadAgainWhenUnlocked(path, [optionsToo] { return AskForReload(optionsToo); });
  } else {
    WriteInitLogFields({"ControlCenter", logName, "Unreadable", path, ReadingError(error)});
  }
  ShowReportBox(UnreadableFileText(what, builtIn, path, error), boxOpen);
}

}  // namespace

// ---- A rules or options file that does not read

std::string UnreadableRulesFileText(const std::string& path, const std::string& error) {
  return UnreadableFileText("window rules", "rules", path, error);
}

void ReportUnreadableRulesFile(const std::string& path, const std::string& error) {
  ReportUnreadableFile("WindowRules", "window rules", "rules", gRulesBoxOpen, path, error, false);
}

std::string UnreadableOptionsFileText(const std::string& path, const std::string& error) {
  return UnreadableFileText("options", "options", path, error);
}

void ReportUnreadableOptionsFile(const std::string& path, const std::string& error) {
  ReportUnreadableFile("Options", "options", "options", gOptionsBoxOpen, path, error, true);
}

// ---- Command line

bool HandleConfigFolderSwitch(const std::string& path) {
  std::string folder = path;
  if (FileExists(folder)) folder = FolderOf(folder);
  if (IsCenterRunning()) {
    if (!folder.empty() && IsExistingDirectory(folder))
      SendCenterCommand(2, static_cast<int32_t>(folder.size()), folder.data());
    else
      SendCenterCommand(2, 0, nullptr);
    return true;
  }
  if (!folder.empty() && IsExistingDirectory(folder)) SetCenterConfigFolder(folder);
  return false;
}

bool HandleUninstallSwitch(const std::string& argument) {
  if (argument.empty()) OpenProductWebPage(2, "");
  // Its answer does not change how the switch ends.
  UploadUninstallReport();
  return true;
}

bool RunPendingUpdateAtLogon() {
  std::string version;
  if (!MaintenanceServices().FindPendingUpdate(version)) return false;
  std::string runValue;
  if (!RegistryReadString(HKEY_CURRENT_USER, kRunKey, kRunValueName, runValue)) return false;
  if (!SameTextNoCase(runValue, QuotedCenterPath())) return false;
  return MaintenanceServices().RunUpdateInstaller(true, true);
}

bool HandleCommandLineSwitches(const std::vector<std::string>& args) {
  const std::string command = AsciiUpperCase(Arg(args, 0));
  const std::string second = Arg(args, 1);
  if (command == "I+" || command == "I-") {
    RegistryWriteBool(ScopeRoot(second), kCommandCenterKey, "TrayIcon", command == "I+");
    return true;
  }
  if (command == "L+" || command == "L-") {
    RegistryWriteBool(ScopeRoot(second), kCommandCenterKey, "force_ea_in_program_folder", command == "L+");
    return true;
  }
  if (command == "S+") {
    RegistryWriteString(ScopeRoot(second), kRunKey, kRunValueName, QuotedCenterPath());
    return true;
  }
  if (command == "S-") {
    RegistryDeleteValue(ScopeRoot(second), kRunKey, kRunValueName);
    return true;
  }
  if (command == "C") return HandleConfigFolderSwitch(std::string(TrimText(second)));
  if (command == "UNLOAD" || command == "SUSPEND" || command == "RESUME") {
    SendSwitchToCenter(command, command == "UNLOAD" ? 3 : command == "SUSPEND" ? 10 : 11);
    return true;
  }
  if (command == "U") return true;
  if (command == "UN") return HandleUninstallSwitch(second);
  if (command == "BACKUP") {
    std::string error;
    if (!MaintenanceServices().BackupConfiguration(second, error))
      ShowError(error, "Error backing up the configuration");
    return true;
  }
  if (command == "RESTORE") return Restore(second);
  // Multi-monitor profiles are not part of this system: the switch ends without effect.
  if (command == "DP") return true;
  if (command == "START_CC_IN_MIL")
    return StartCenterUnelevated();
  if (command == "CFL") {
    if (args.size() < 2) return false;
    const std::string location = second;
    const HKEY root = ScopeRoot(Arg(args, 2));
    if (location == "-")
      RegistryDeleteValue(root, kProductKey, "ConfigFilesLocation");
    else if (IsPredefinedConfigLocation(location) || IsExistingDirectory(location))
      RegistryWriteString(root, kProductKey, "ConfigFilesLocation", location);
    return true;
  }
  return false;
}

// ---- Privileges

bool HasDebugPrivilege() {
  HANDLE rawToken = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return false;
  TUniqueHandle token(rawToken);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenPrivileges, nullptr, 0, &size);
  if (size == 0) return false;
  std::vector<BYTE> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenPrivileges, buffer.data(), size, &size)) return false;
  LUID debug{};
  if (!::LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &debug)) return false;
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
    if (privileges->Privileges[i].Luid.LowPart == debug.LowPart &&
        privileges->Privileges[i].Luid.HighPart == debug.HighPart)
      return true;
  return false;
}

void PrepareWindowRulesKey() {
  const std::string key = std::string(kProductKey) + "\\WindowRules";
  HKEY raw = nullptr;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &raw, nullptr) ==
      ERROR_SUCCESS)
    ::RegCloseKey(raw);
  auto* label = SharedSecurityDescriptors().LowIntegrityLabel;
  if (!label) return;
  BOOL present = FALSE, defaulted = FALSE;
  PACL sacl = nullptr;
  if (!::GetSecurityDescriptorSacl(label->Get(), &present, &sacl, &defaulted) || !present || !sacl) return;
  std::string name = "CURRENT_USER\\" + key;
  ::SetNamedSecurityInfoA(name.data(), SE_REGISTRY_KEY, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                          sacl);
}

// ---- Unit start and stop

void RegisterCenterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    TBOMObject::SetCenterBuild(true);
    RegisterBOMObjectClasses();
    RegisterCenterUIElementClass();
    RegisterTemplateLibraryClass();
    RegisterWindowRuleModelClasses();
    RegisterOptionsClasses();
    RegisterRegistryOptionsClasses();
    RegisterConfigUpgradeRuleClasses();
    RegisterPluginClasses();
    RegisterCCAppClass();
    // The center's own rule root (it writes the rule image) and the two publishing plugins; the
    // rules keep only what publishing needs after every load.
    RegisterCenterVelmoraWindowsClass();
    // The options file is the user's too, and the center never writes it: one that does not read
    // is told and kept as the rules file is, and the options root loads the built-in options.
    SetOwnStorageReadFailure(
        [rules = SetOwnStorageReadFailure(nullptr)](IBOMObject& object, const std::string& path,
                                                    const std::string& error) {
          if (rules && rules(object, path, error)) return true;
          if (!dynamic_cast<TGlobalOptions*>(&object)) return false;
          ReportUnreadableOptionsFile(path, error);
          return true;
        });
    RegisterRulePublishingPlugins();
    SetRulesPreparer(PrepareRulesForPublishing);
    // Thumbnails of windows and snap assist.
    RegisterPreviewServicePluginClass();
    RegisterAeroSnapPluginClass();
    RegisterMenuManagerPluginClass();
    RegisterEventLoggerPluginClass();
    RegisterLogConsoleWindowPluginClass();
    // Hot keys, macros, quick settings, the unhide list and the mouse plugins.
    RegisterHotkeysPluginClass();
    RegisterMacrosPluginClass();
    RegisterQuickSettingsPluginClass();
    RegisterUnhideWindowPluginClass();
    RegisterInputPluginClasses();
    if (!ClassesRegistry().Find("BL")) RegisterVelmoraWindowsClass();
  });
}

void CenterUnitStart() {
  if (gUnitStarted) return;
  gUnitStarted = true;
  RegisterCenterClasses();
  DetectRTLDesktop();
  if (IsRTLDesktop()) ::SetProcessDefaultLayout(LAYOUT_RTL);
  DWORD timeout = 0;
  gForegroundLockTimeout =
      ::SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0) ? timeout : 200000;
  // For this session only: the user's stored profile keeps its own value.
  ::SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
  if (IsWindowsVersionAtLeast(6, 0))
    if (auto* wait = SharedSecurityDescriptors().Wait) {
      BOOL present = FALSE, defaulted = FALSE;
      PACL dacl = nullptr, sacl = nullptr;
      ::GetSecurityDescriptorDacl(wait->Get(), &present, &dacl, &defaulted);
      SECURITY_INFORMATION what = present && dacl ? DACL_SECURITY_INFORMATION : 0;
      if (auto* label = SharedSecurityDescriptors().LowIntegrityLabel) {
        BOOL labelPresent = FALSE;
        if (::GetSecurityDescriptorSacl(label->Get(), &labelPresent, &sacl, &defaulted) && labelPresent && sacl)
          what |= LABEL_SECURITY_INFORMATION;
      }
      if (what)
        ::SetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT, what, nullptr, nullptr,
                          (what & DACL_SECURITY_INFORMATION) ? dacl : nullptr,
                          (what & LABEL_SECURITY_INFORMATION) ? sacl : nullptr);
    }
  if (IsWindowsVersionExactly(6, 0)) {
    using TFilter = BOOL(WINAPI*)(UINT, DWORD);
    if (auto filter = reinterpret_cast<TFilter>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "ChangeWindowMessageFilter"))))
      filter(RegisterSharedMessages().WinEventMessage, 1 /* MSGFLT_ADD */);
  }
}

void CenterUnitStop() {
  if (!gUnitStarted) return;
  gUnitStarted = false;
  ::SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(gForegroundLockTimeout)), 0);
  ClearCCApplication();
}

// ---- The program's life

bool PrepareCenterRun(const std::vector<std::string>& args) {
  SetCenterConfigFolder(GetConfigFilesFolder());
  PrepareConfigurationFolder(GetCenterProgramFolder(), GetCenterConfigFolder());
  return HandleCommandLineSwitches(args) || RunPendingUpdateAtLogon();
}

void RunApplication(const std::string& descriptionPath, const std::vector<std::string>& args,
                    bool firstRunPrepared) {
  try {
    SetCenterProgramFolder(GetProgramFolder());
    bool restart = true;
    bool prepared = firstRunPrepared;
    while (restart) {
      restart = false;
      // A restart takes the folders and a "C" switch's folder again.
      if (!std::exchange(prepared, false) && PrepareCenterRun(args)) break;
      InitProductFacts();
      ReloadCurrentSkin();
      // So is the default skin (built from the visual style, another slow step): the first image's
      // skin text waits only for what is left of it.
      const TJoinedThread skinAhead([] {
        try {
          GetRuleImageSkinText();
        } catch (...) {
        }
      });
      const auto& os = GetOSVersionData();
      if (os.Major >= 10 && os.Build < 21277) {
        DynUser32Ordinal2577();
        CallUser32Ordinal2702();
      }
      try {
        auto object = CreateBOMObject("App", "App");
        auto application = Supports<IUIApplication>(object);
        auto slave = Supports<IBOMObjectSlave>(object);
        if (!application || !slave) break;
        ::SetCurrentDirectoryW(AnsiTextToWide(GetCenterConfigFolder()).c_str());
        application->SetDocumentPath(descriptionPath);
        slave->Initialize(nullptr);
        if (object->IsInitialized()) {
          application->Run();
          restart = object->GetParamBool("NeedToRestart", false);
          slave->Finalize();
        }
      } catch (const EInstanceNameTaken& taken) {
        // Not a second center: the user is told why none starts.
        WriteInitLogFields({"ControlCenter", "TCCApp", "InstanceNameTaken", taken.Name, taken.Holder});
        CenterMessageBox(InstanceNameTakenText(taken), kCenterCaption,
                         MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
        restart = false;
      } catch (const std::exception& error) {
        // A failure that ends the center leaves its reason in the log.
        WriteInitLogException("ControlCenter", "TCCApp", error.what(), "RunApplication", "");
        restart = false;
      } catch (...) {
        // A second instance ends here, silently.
        restart = false;
      }
    }
  } catch (...) {
  }
}

int RunCenterProgram(const std::vector<std::string>& args) {
  InitSharedIdentifiers();
  InstallWindowsModelServices(true);
  SetUnreadableRulesFileReport(ReportUnreadableRulesFile);
  InstallOptionsSkinManager();
  CenterUnitStart();
  PrepareWindowRulesKey();
  CreateHostEvents();
  CreateCenterRunningEvent();
  // The bindings and the right-to-left flag are taken here, on the main thread, before the
  // monitors' thread starts the system's display support (which holds the loader meanwhile).
  StartWinFuncsUnit();
  // The switches need no monitor data, and a switch program is over before a thread of its own
  // could meet its main thread at the window system's start.
  bool ended = false;
  try {
    SetCenterProgramFolder(GetProgramFolder());
    ended = PrepareCenterRun(args);
  } catch (...) {
    ended = true;
  }
  if (!ended) {
    TMultiMonitorCenterSettings monitors;
    monitors.Build = mmcbCenter;
    monitors.MakePublisher = [] { return CreateMonitorDataMappingPublisher(); };
    // The devices are read beside the description's load; whoever needs them first waits.
    const TJoinedThread monitorsReader(BeginMultiMonitorCenter(monitors));
    RunApplication(kCenterDescription, args, true);
    StopLockedFileRetries();
  }
  FreeMultiMonitorCenter();
  CloseCenterRunningEvent();
  CloseHostEvents();
  CenterUnitStop();
  CloseSingleInstanceMapping();
  return gSwitchExitCode;
}
