#include "host64/Center64Main.h"

#include <shellapi.h>

#include <exception>

#include "host64/HostLibraryFile.h"
#include "host64/HostRules.h"
#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/uMessengerRoutines.h"
#include "objectmodel/uShellRoutines.h"
#include "support/InitLog.h"
#include "support/LibraryCopyFolder.h"
#include "support/LoadedModuleMarks.h"
#include "support/RegistryRoutines.h"
#include "support/Roads.h"
#include "support/RunToken.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"

namespace host64 {

namespace {

constexpr char kProductKey[] = "SOFTWARE\\Velmora Tools\\Zelquar";
constexpr char kLogComponent[] = "ControlCenter64";
constexpr char kLogClass[] = "TCCApp";

std::string OwnFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path, n);
  const size_t slash = text.find_last_of('\\');
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

// The temporary copy, in the folder the center puts its copies in; empty when there is none.
std::string TempCopyPath() {
  const std::string folder = HookLibraryCopyFolder();
  return folder.empty() ? std::string() : folder + kHookLibraryFileName;
}

}  // namespace

TCC64Events CreateCC64Events() {
  SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
  TCC64Events events;
  for (auto* event : {&events.Startup, &events.Shutdown, &events.NeedRelogin, &events.Proceed})
    event->reset(::CreateEventA(&inherited, FALSE, FALSE, nullptr));
  return events;
}

std::string CC64EventsArgument(const TCC64Events& events) {
  std::string text;
  for (const auto* event : {&events.Startup, &events.Shutdown, &events.NeedRelogin, &events.Proceed}) {
    if (!text.empty()) text += ',';
    text += std::to_string(reinterpret_cast<uintptr_t>(event->get()));
  }
  return text;
}

TCC64Events InheritedCC64Events(const std::string& argument) {
  uint64_t values[4] = {};
  if (!ParseEventHandles(argument, values)) return {};
  TCC64Events events;
  TUniqueHandle* slots[4] = {&events.Startup, &events.Shutdown, &events.NeedRelogin, &events.Proceed};
  for (int i = 0; i < 4; ++i) {
    const auto handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(values[i]));
    DWORD flags = 0;
    if (values[i] > UINTPTR_MAX || !::GetHandleInformation(handle, &flags)) return {};
    // Nothing this host starts needs them.
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    slots[i]->reset(handle);
  }
  return events;
}

std::string GetConfigFolder(const std::string& programFolder) {
  std::string location;
  if (!RegistryReadString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", location) &&
      !RegistryReadString(HKEY_LOCAL_MACHINE, kProductKey, "ConfigFilesLocation", location))
    location = "3";
  TConfigFolderSources sources;
  sources.ProgramFolder = programFolder;
  sources.CommonDataFolder = [] { return GetCommonDataFolder(); };
  sources.UserDataFolder = [] { return GetUserDataFolder(); };
  sources.FolderExists = [](const std::string& folder) { return IsExistingDirectory(folder); };
  return ResolveConfigFolder(location, sources);
}

TCenter64::TCenter64(std::vector<std::string> arguments) : FArguments(std::move(arguments)) {
  FProgramFolder = OwnFolder();
}

TCenter64::~TCenter64() {
  // Whatever way the run ended, no hook of ours stays behind.
  UnloadHookLibrary64();
}

void TCenter64::Log(const std::string& step, const std::string& detail, bool succeeded) {
  if (IsEventLoggerEnabled()) WriteInitLogResult(kLogComponent, kLogClass, step, detail, succeeded);
}

int TCenter64::Center64Main() {
  SetProcessConfigFolder(GetConfigFolder(FProgramFolder));
  switch (ClassifyHostArguments(FArguments.size())) {
    case THostStart::StartCenter:
      StartCenter();
      return 0;
    case THostStart::Quit:
      return 0;
    case THostStart::Serve:
      break;
  }
  {
    TSingleAppInstance instance(kHostAppId);
    if (instance.AppAlreadyExist()) return 0;
  }
  Serve();
  return 0;
}

void TCenter64::StartCenter() {
  const std::string center = FProgramFolder + kCenterFileName;
  ::ShellExecuteA(nullptr, nullptr, center.c_str(), nullptr, FProgramFolder.c_str(), SW_HIDE);
}

void TCenter64::Serve() {
  // Taken before this process opens anything itself, so that the numbers can only name what it
  // inherited.
  FEvents = InheritedCC64Events(FArguments[3]);
  if (!FEvents.Startup) {
    // Not started by the center: no events to report through, and nothing to serve.
    Log("Events", "\"" + FArguments[3] + "\" names no events of this process", false);
    return;
  }
  // The run's token, which every request to this host carries; the center hands it over by
  // inheritance only.
  FToken = TakeInheritedToken(FArguments[4]);
  if (FToken == 0) {
    Log("Token", "\"" + FArguments[4] + "\" names no token of this process", false);
    return;
  }
  const uint64_t processId = ParseDecimalArgument(FArguments[0]);
  if (processId == 0 || processId > 0xFFFFFFFFull) return;
  FCenterProcessId = static_cast<DWORD>(processId);

  ::SetLastError(0);
  FCenterProcess.reset(::OpenProcess(SYNCHRONIZE, FALSE, FCenterProcessId));
  Log("OpenProcess", std::to_string(FCenterProcessId), static_cast<bool>(FCenterProcess));
  if (!FCenterProcess) return;

  const uint64_t window = ParseDecimalArgument(FArguments[1]);
  if (window == 0) {
    FCenterProcess.reset();
    return;
  }
  FCenterWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
  FServiceMessage = RegisterSharedMessages().ServiceMessage;

  try {
    if (AwaitProceed() && LoadHookLibrary64()) {
      SendThreadIdToCenter();
      if (FEvents.Startup) ::SetEvent(FEvents.Startup.get());
      MessageLoop();
    }
  } catch (const std::exception& error) {
    WriteInitLogException(kLogComponent, kLogClass, error.what(), "Center64Main", "");
  } catch (...) {
    WriteInitLogException(kLogComponent, kLogClass, "unknown error", "Center64Main", "");
  }
  UnloadHookLibrary64();
  if (FEvents.Shutdown) ::SetEvent(FEvents.Shutdown.get());
  FCenterProcess.reset();
}

bool TCenter64::AwaitProceed() {
  // The center starts the host beside its own start-up; the host loads and reports nothing
  // before the center's hook library start lets it.
  if (!FEvents.Proceed) return true;
  HANDLE handles[3] = {FEvents.Proceed.get(), FCenterProcess.get(), FEvents.Shutdown.get()};
  const DWORD count = FEvents.Shutdown ? 3 : 2;
  return ::WaitForMultipleObjects(count, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void TCenter64::SendThreadIdToCenter() {
  // Only the window given on the command line, and only when it belongs to the process the host
  // serves: the thread id is what lets a process post hook requests to the host.
  DWORD owner = 0;
  if (!::IsWindow(FCenterWindow) || !::GetWindowThreadProcessId(FCenterWindow, &owner) ||
      owner != FCenterProcessId) {
    Log("SendMessage", "window " + std::to_string(reinterpret_cast<uintptr_t>(FCenterWindow)) +
                           " is not a window of process " + std::to_string(FCenterProcessId), false);
    return;
  }
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutA(FCenterWindow, FServiceMessage, kSvcHostThreadId,
                        static_cast<LPARAM>(::GetCurrentThreadId()), SMTO_NORMAL, 5000, &ignored);
}

void TCenter64::MessageLoop() {
  const HANDLE handles[2] = {FEvents.Shutdown.get(), FCenterProcess.get()};
  const DWORD count = handles[0] ? 2 : 1;
  const HANDLE* waitOn = handles[0] ? handles : handles + 1;
  const DWORD mask = HostWaitMask(IsWindowsVersionAtLeast(6, 2));
  for (;;) {
    const DWORD result = ::MsgWaitForMultipleObjects(count, waitOn, FALSE, INFINITE, mask);
    if (result != WAIT_OBJECT_0 + count) return;
    MSG message{};
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (HandleHostThreadMessage(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
  }
}

bool TCenter64::LoadHookLibrary64() {
  const std::string programFile = FProgramFolder + kHookLibraryFileName;
  const bool useProgramFolder = FArguments.size() < 3 || UseProgramFolderLibrary(FArguments[2]);
  TLibraryChoice choice = ChooseHookLibraryFile(programFile, useProgramFolder ? std::string() : TempCopyPath(),
                                                useProgramFolder);
  if (!choice.FallBack.empty())
    WriteInitLogFields({kLogComponent, kLogClass, "TempCopy", "\"" + TempCopyPath() + "\"", choice.FallBack,
                        "using \"" + programFile + "\""});
  // A mark is only a hint that anyone can make: the start is refused only when a process's module
  // list shows another copy, and the center's box names it too.
  const TForeignModule foreign = FindForeignModule(choice.Path);
  if (!foreign.UnconfirmedMark.empty())
    WriteInitLogFields({kLogComponent, kLogClass, "ModuleMark", "NotConfirmed", "\"" + foreign.UnconfirmedMark + "\"",
                        "no process has it loaded; passed over"});
  if (foreign.Found) {
    WriteInitLogFields({kLogComponent, kLogClass, "ForeignLibrary", "\"" + foreign.ModulePath + "\"",
                        "loaded by \"" + foreign.ProcessPath + "\" (process " + std::to_string(foreign.ProcessId) +
                            ")"});
    if (FEvents.NeedRelogin) ::SetEvent(FEvents.NeedRelogin.get());
    return false;
  }
  ::SetLastError(0);
  FLibrary = ::LoadLibraryA(choice.Path.c_str());
  Log("LoadLibrary", "\"" + choice.Path + "\"", FLibrary != nullptr);
  choice.Hold.reset();  // the loader's own mapping keeps the file from now on
  if (!FLibrary) return false;
  return CallHookExport64("InstallMainHooks");
}

bool TCenter64::HookExportExists(const char* name) const {
  return FLibrary && ::GetProcAddress(FLibrary, name);
}

bool TCenter64::CallHookExport64(const char* name) {
  if (!FLibrary) return false;
  using TExport = BOOL(WINAPI*)();
  const auto proc = reinterpret_cast<TExport>(reinterpret_cast<void*>(::GetProcAddress(FLibrary, name)));
  if (!proc) return false;
  ::SetLastError(0);
  const bool result = proc() != 0;
  Log("CallEAProc", name, result);
  return result;
}

bool TCenter64::HandleHostThreadMessage(const MSG& message) {
  // Window messages go to their windows; every thread message is a road, and any program can post
  // one to this thread.
  if (message.hwnd) return false;
  const bool service = FServiceMessage != 0 && message.message == FServiceMessage;
  roads::TFacts facts;
  // Compared in 32 bits: a 32-bit center's LPARAM reaches this 64-bit thread widened.
  facts.RunToken = FToken != 0 && static_cast<uint32_t>(message.lParam) == FToken;
  const bool admitted =
      service ? roads::Admit(roads::TProgram::Host, roads::TRoadKind::ServiceCode,
                             static_cast<uint32_t>(message.wParam), facts).Admitted
              : roads::Admit(roads::TProgram::Host, roads::TRoadKind::ThreadMessage, message.message, facts).Admitted;
  if (admitted) {
    if (message.wParam == kSvcInstallMouseHook && !FMouseHookInstalled)
      FMouseHookInstalled = CallHookExport64("InstallMouseHook");
    else if (message.wParam == kSvcUninstallMouseHook && FMouseHookInstalled && CallHookExport64("UninstallMouseHook"))
      FMouseHookInstalled = false;
    return true;
  }
  static TDropLog refused(kLogComponent, "ThreadMessage");
  refused.Dropped("refused", service ? "service code " + std::to_string(message.wParam) + " without the run's token"
                                     : "message " + std::to_string(message.message));
  return true;
}

void TCenter64::UnloadHookLibrary64() {
  if (FMouseHookInstalled && CallHookExport64("UninstallMouseHook")) FMouseHookInstalled = false;
  if (!FLibrary) return;
  CallHookExport64("UninstallMainHooks");
  ::SetLastError(0);
  if (!::FreeLibrary(FLibrary))
    Log("FreeLibrary", FormatModuleHandleDetail(reinterpret_cast<uintptr_t>(FLibrary)), false);
  FLibrary = nullptr;
  FMouseHookInstalled = false;
}

}  // namespace host64
