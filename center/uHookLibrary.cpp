#include "center/uHookLibrary.h"

#include <vector>

#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/InitLog.h"
#include "support/LibraryCopyFolder.h"
#include "support/LoadedModuleMarks.h"
#include "support/Routines.h"
#include "support/RunToken.h"
#include "support/SharedIdentifiers.h"

namespace {

HANDLE gHostEvents[4] = {};

bool PathExists(const std::string& path) {
  return ::GetFileAttributesW(AnsiTextToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The whole file through a handle, from its start; false when it cannot be read.
bool ReadAll(HANDLE file, std::string& bytes) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > (int64_t{1} << 30)) return false;
  LARGE_INTEGER zero{};
  if (!::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) return false;
  bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    if (!::ReadFile(file, bytes.data() + done, chunk, &read, nullptr) || read == 0) return false;
    done += read;
  }
  return true;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  TUniqueFile file(::CreateFileW(AnsiTextToWide(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && ReadAll(file.get(), bytes);
}

// Opens the copy so that nobody may write, replace or delete it while the handle lives.
TUniqueFile OpenLocked(const std::string& path) {
  return TUniqueFile(::CreateFileW(AnsiTextToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool EqualsUnderHandle(HANDLE locked, const std::string& sourceBytes) {
  std::string copyBytes;
  return ReadAll(locked, copyBytes) && copyBytes == sourceBytes;
}

void BroadcastNull() {
  ::PostMessageA(HWND_BROADCAST, WM_NULL, 0, 0);
  ::SendNotifyMessageA(HWND_BROADCAST, WM_NULL, 0, 0);
}

std::string LanguageText(const char* key, const std::string& def) {
  return ExpandLanguageText(GetLanguageString(key, def), false);
}

// The detail names what holds the other copy, when a module list showed it.
void ShowRebootWarning(const std::string& detail = {}) {
  std::string text = LanguageText("AppCCRebootWarning_Text",
                                  "Runtime library version mismatch.\nPlease log off and then log on (if it does not "
                                  "help - reboot the computer) to complete the installation of %appname%.");
  if (!detail.empty()) text += "\r\n\r\n" + detail;
  CenterMessageBox(text, kCenterCaption, MB_TOPMOST | MB_TASKMODAL | MB_ICONERROR);
}

// A copy of the library from another folder, in another process: a mark alone is only a hint
// (anyone can make one), so only what a process's module list shows refuses the start. Its box
// and its one log line name the process and the path; a mark nobody confirms is logged and
// passed over.
std::string ForeignLibraryDetail(const std::string& path) {
  const TForeignModule foreign = FindForeignModule(path);
  if (!foreign.UnconfirmedMark.empty())
    WriteInitLogFields({"ControlCenter", "TCCApp", "ModuleMark", "NotConfirmed", "\"" + foreign.UnconfirmedMark + "\"",
                        "no process has it loaded; passed over"});
  if (!foreign.Found) return {};
  WriteInitLogFields({"ControlCenter", "TCCApp", "ForeignLibrary", "\"" + foreign.ModulePath + "\"",
                      "loaded by \"" + foreign.ProcessPath + "\" (process " + std::to_string(foreign.ProcessId) + ")"});
  return "Another copy of the library is loaded from\r\n" + foreign.ModulePath + "\r\nby " + foreign.ProcessPath +
         " (process " + std::to_string(foreign.ProcessId) + ").";
}

// Waits for any of the handles until the deadline (GetTickCount64), letting messages sent to this
// thread through meanwhile: the host's report (code 73) is a sent message, and a host blocked on it
// neither sets its events nor ends. Past the deadline the handles are still looked at once.
DWORD WaitLettingSentMessagesThrough(const HANDLE* handles, DWORD count, ULONGLONG deadline, HWND handlerWindow) {
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    const DWORD result = ::MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_SENDMESSAGE);
    if (result != WAIT_OBJECT_0 + count) return result;
    MSG message;
    ::PeekMessageA(&message, handlerWindow, RegisterSharedMessages().ServiceMessage,
                   RegisterSharedMessages().ServiceMessage, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// Ends a host that was started ahead of its time and never let go: it has loaded nothing,
// installed nothing and reported nothing, so nothing of it needs undoing.
void EndWaitingHost(HANDLE process, DWORD waitMs) {
  const TUniqueHandle host(process);
  ::TerminateProcess(host.get(), 1);
  ::WaitForSingleObject(host.get(), waitMs);
}

}  // namespace

// Windows does not separate two programs of one user at one integrity level, so these events are
// no wall against them; what counts is that no other program can end the host or stop the start by
// a name it took first or signals (a shut-down ended the host silently, a need-relogin made ready
// before the start showed a false "log off" box). So they have no name: only this process and
// the host, which inherits them (CreateProcess below), hold them.
void CreateHostEvents() {
  SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
  for (auto& event : gHostEvents)
    if (!event) event = ::CreateEventA(&inherited, FALSE, FALSE, nullptr);
}

std::string HostEventsArgument() {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(reinterpret_cast<uintptr_t>(gHostEvents[i]));
  }
  return text;
}

void CloseHostEvents() {
  for (auto& event : gHostEvents)
    if (event) {
      ::CloseHandle(event);
      event = nullptr;
    }
}

HANDLE GetHostEvent(int index) {
  return index >= 0 && index < 4 ? gHostEvents[index] : nullptr;
}

bool Is64BitWindows() {
  if (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

bool CopyHookLibraryToTemp(const std::string& programFolder, const std::string& tempFolder,
                           const std::string& fileName, std::string& path, TUniqueFile& handle) {
  handle.reset();
  const std::string source = programFolder + fileName;
  const std::string copy = tempFolder + fileName;
  path = source;
  // Whatever keeps the copy from being ours, the program folder's file serves: a start never
  // stops for a file of that name that another program put or holds there.
  const auto fallBack = [&](const char* why) {
    WriteInitLogFields({"ControlCenter", "TCCApp", "TempCopy", "\"" + copy + "\"", why, FormatLastError(),
                        "using \"" + source + "\""});
    handle.reset();
    return false;
  };
  if (tempFolder.empty()) return fallBack("no folder for the copy");
  std::string sourceBytes;
  if (!ReadFileBytes(source, sourceBytes)) return fallBack("the program folder's file cannot be read");
  if (PathExists(copy)) {
    handle = OpenLocked(copy);
    if (handle && EqualsUnderHandle(handle.get(), sourceBytes)) {
      path = copy;
      return true;
    }
    handle.reset();
    if (!::DeleteFileW(AnsiTextToWide(copy).c_str()))
      return fallBack("another file of that name is held open");
  }
  if (!::CopyFileW(AnsiTextToWide(source).c_str(), AnsiTextToWide(copy).c_str(), FALSE))
    return fallBack("the copy cannot be written");
  ::SetFileAttributesW(AnsiTextToWide(copy).c_str(), FILE_ATTRIBUTE_NORMAL);
  handle = OpenLocked(copy);
  if (!handle || !EqualsUnderHandle(handle.get(), sourceBytes)) return fallBack("the copy changed once written");
  path = copy;
  return true;
}

THookLibrary::THookLibrary() : THookLibrary(TSettings{}) {}

THookLibrary::THookLibrary(TSettings settings) : FSettings(std::move(settings)) {
  if (FSettings.ProgramFolder.empty()) FSettings.ProgramFolder = GetCenterProgramFolder();
  if (FSettings.TempFolder.empty()) FSettings.TempFolder = HookLibraryCopyFolder();
  // Only this center and the host it starts know it (0, when the system gives no random
  // bytes, is refused by the host: the 64-bit mouse hook then stays off).
  FToken = static_cast<LPARAM>(NewRunToken());
}

THookLibrary::~THookLibrary() {
  Unload();
}

bool THookLibrary::Init(bool& fromProgramFolder, HWND handlerWindow) {
  bool loaded = false;
  bool needRestart = false;
  if (!fromProgramFolder) {
    loaded = Load(false, needRestart, handlerWindow);
    if (!loaded && !needRestart) {
      const int answer = CenterMessageBox(
          LanguageText("AppCCCannotLoadDLLFromTempError_Text",
                       "%appname% failed to execute its runtime libraries in the folder of temporary files "
                       "(%%Temp%%)."),
          kCenterCaption, MB_YESNO | MB_TOPMOST | MB_TASKMODAL | MB_ICONERROR);
      if (answer == IDYES) {
        fromProgramFolder = true;
        // The copy that failed is let go before the program folder's file is loaded, so that the
        // process does not end up with both.
        Unload();
      }
    }
  }
  if (fromProgramFolder) loaded = Load(true, needRestart, handlerWindow);
  return loaded;
}

bool THookLibrary::Load(bool fromProgramFolder, bool& needRestart, HWND handlerWindow) {
  BroadcastNull();
  std::string path;
  if (fromProgramFolder) {
    path = FSettings.ProgramFolder + FSettings.OwnLibrary;
  } else {
    if (FSettings.Is64BitWindows)
      CopyHookLibraryToTemp(FSettings.ProgramFolder, FSettings.TempFolder, kHookLibrary64, path, FTempCopies[1]);
    // The 64-bit center's own library is the 64-bit one, copied above already.
    if (!FSettings.Is64BitWindows || FSettings.OwnLibrary != kHookLibrary64)
      CopyHookLibraryToTemp(FSettings.ProgramFolder, FSettings.TempFolder, FSettings.OwnLibrary, path,
                            FTempCopies[0]);
  }
  if (const std::string foreign = ForeignLibraryDetail(path); !foreign.empty()) {
    DropPreparedHost();
    ShowRebootWarning(foreign);
    needRestart = true;
    CloseTempCopies();
    return false;
  }

  // The host starts before this process loads its own library: its process start and its own
  // load run beside ours instead of after them. Should ours fail, the host is stopped again.
  // A 64-bit copy that could not be had sends the host to the program folder's file too.
  if (FSettings.Is64BitWindows && StartHost(fromProgramFolder || !FTempCopies[1], handlerWindow)) {
    FHostAwaited = true;
    FHostStarted = ::GetTickCount64();
  }
  ::SetLastError(0);
  HMODULE module = ::LoadLibraryW(AnsiTextToWide(path).c_str());
  if (IsEventLoggerEnabled())
    WriteInitLogResult("ControlCenter", "TCCApp", "LoadLibrary", "\"" + path + "\"", module != nullptr);
  if (module) {
    FModule.reset(module);
    FLoadedPath = path;
  }
  bool ok = module != nullptr;
  if (ok && FSettings.InstallOwnHooks) ok = CallExport("InstallMainHooks");
  // Programs that sit idle load a library only when a thread of theirs takes a message after its
  // hooks are set: the wake-up waits for the host's hooks too, so with a host still to report it
  // comes from the wait for that report.
  if (ok && FHostAwaited) {
    if (!FSettings.DeferHostReport) ok = AwaitHostReport(needRestart, handlerWindow);
  } else if (ok) {
    BroadcastNull();
  }

  if (!ok) {
    // A failed start leaves no host behind: a later start (the retry from the program folder)
    // resets the events, and a host still running would keep the new one out.
    StopHost(handlerWindow);
    CloseTempCopies();
  }
  return ok;
}

bool THookLibrary::AwaitHostReport(bool& needRestart, HWND handlerWindow) {
  if (!FHostAwaited) return true;
  FHostAwaited = false;
  // Start-up, shut-down (the host ended) or its request for a new logon, whichever comes first.
  // The wait counts from the host's start: what the center did meanwhile is part of it. Past the
  // deadline the events and the messages sent so far are still looked at once.
  HANDLE events[3] = {GetHostEvent(0), GetHostEvent(1), GetHostEvent(2)};
  const DWORD result = WaitLettingSentMessagesThrough(events, 3, FHostStarted + FSettings.HostWaitMs, handlerWindow);
  if (result == WAIT_OBJECT_0 + 2 || ::WaitForSingleObject(GetHostEvent(2), 0) == WAIT_OBJECT_0) {
    ShowRebootWarning(ForeignLibraryDetail(FHostLibraryPath));
    needRestart = true;
    CloseTempCopies();
    return false;
  }
  // The 64-bit hooks are set now (or the host stayed silent and the center goes on without
  // knowing): every GUI thread is woken once more, so that the idle ones load that library too.
  BroadcastNull();
  return true;
}

void THookLibrary::StopHost(HWND handlerWindow) {
  if (!FHostProcess) return;
  // From here on its report (code 73) is not taken.
  const TUniqueHandle host(FHostProcess.release());
  FHostProcessId = 0;
  FHostThreadId = 0;
  FHostAwaited = false;
  if (GetHostEvent(1)) ::SetEvent(GetHostEvent(1));
  // A host still starting reports first (a sent message, let through here), then sees the event.
  HANDLE handles[1] = {host.get()};
  if (WaitLettingSentMessagesThrough(handles, 1, ::GetTickCount64() + FSettings.HostWaitMs, handlerWindow) ==
      WAIT_OBJECT_0)
    return;
  // One that does not end in time is ended: its hooks go with its process.
  ::TerminateProcess(host.get(), 1);
  ::WaitForSingleObject(host.get(), FSettings.HostWaitMs);
}

void THookLibrary::ResetHandshake() {
  for (int i = 0; i < 4; ++i)
    if (GetHostEvent(i)) ::ResetEvent(GetHostEvent(i));
  FHostThreadId = 0;
}

void THookLibrary::PrepareHost(bool fromProgramFolder, HWND handlerWindow) {
  if (!FSettings.Is64BitWindows || FPreparedHost || FHostProcess) return;
  ResetHandshake();
  FPreparedFromProgramFolder = fromProgramFolder;
  FPreparedHost.reset(LaunchHost(fromProgramFolder, handlerWindow));
}

void THookLibrary::DropPreparedHost() {
  if (const HANDLE process = FPreparedHost.release()) EndWaitingHost(process, FSettings.HostWaitMs);
}

HANDLE THookLibrary::LaunchHost(bool fromProgramFolder, HWND handlerWindow) const {
  const std::string file = FSettings.ProgramFolder + FSettings.HostProgram;
  // The run's token goes by inheritance too: a command line is readable by every program of the
  // user, and the host asks for the token on every request it takes.
  const TUniqueHandle token = CreateInheritedToken(static_cast<uint32_t>(FToken));
  if (!token) {
    if (IsEventLoggerEnabled()) WriteInitLogResult("ControlCenter", "TCCApp", "StartHost", "no run token", false);
    return nullptr;
  }
  const std::string arguments = std::to_string(::GetCurrentProcessId()) + " " +
                                std::to_string(reinterpret_cast<uintptr_t>(handlerWindow)) + " " +
                                (fromProgramFolder ? "1" : "0") + " " + HostEventsArgument() + " " +
                                std::to_string(reinterpret_cast<uintptr_t>(token.get()));
  // Started directly, so that it inherits the events (this process starts nothing else that
  // inherits handles). The process handle tells the host's own report from anyone else's; a host
  // that is missing shows no box (the center goes on without the 64-bit hooks, as after a silent
  // host).
  std::wstring commandLine = AnsiTextToWide("\"" + file + "\" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  const bool started =
      ::CreateProcessW(AnsiTextToWide(file).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       AnsiTextToWide(FSettings.ProgramFolder).c_str(), &startup, &info) != FALSE;
  if (started) ::CloseHandle(info.hThread);
  if (IsEventLoggerEnabled())
    WriteInitLogResult("ControlCenter", "TCCApp", "StartHost", "\"" + file + "\" " + arguments, started);
  return started ? info.hProcess : nullptr;
}

bool THookLibrary::StartHost(bool fromProgramFolder, HWND handlerWindow) {
  HANDLE process = FPreparedHost.release();
  if (process && FPreparedFromProgramFolder != fromProgramFolder) {
    // Made for the other library: it goes, and a new one starts.
    EndWaitingHost(process, FSettings.HostWaitMs);
    process = nullptr;
  }
  if (!process) {
    ResetHandshake();
    process = LaunchHost(fromProgramFolder, handlerWindow);
    if (!process) return false;
  }
  FHostProcess.reset(process);
  FHostProcessId = ::GetProcessId(process);
  FHostLibraryPath = fromProgramFolder ? FSettings.ProgramFolder + kHookLibrary64 : FSettings.TempFolder + kHookLibrary64;
  if (GetHostEvent(3)) ::SetEvent(GetHostEvent(3));
  return true;
}

bool THookLibrary::AcceptHostThread(DWORD threadId) {
  if (!FHostProcess || threadId == 0) return false;
  TUniqueHandle thread(::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
  if (!thread || ::GetProcessIdOfThread(thread.get()) != FHostProcessId) return false;
  FHostThreadId = threadId;
  return true;
}

void THookLibrary::Unload() {
  DropPreparedHost();
  if (FSettings.Is64BitWindows && GetHostEvent(1) && FHostProcess) ::SetEvent(GetHostEvent(1));
  if (FSettings.InstallOwnHooks) CallExport("UninstallMainHooks");
  if (FModule || FHostProcess) BroadcastNull();
  if (FModule) {
    HMODULE module = FModule.release();
    ::SetLastError(0);
    if (!::FreeLibrary(module) && IsEventLoggerEnabled()) {
      char detail[32];
      wsprintfA(detail, "$%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(module)));
      WriteInitLogResult("ControlCenter", "TCCApp", "FreeLibrary", detail, false);
    }
  }
  FLoadedPath.clear();
  FHostProcess.reset();
  FHostProcessId = 0;
  FHostThreadId = 0;
  FHostAwaited = false;
  CloseTempCopies();
}

void THookLibrary::CloseTempCopies() {
  FTempCopies[0].reset();
  FTempCopies[1].reset();
}

bool THookLibrary::CallExport(const std::string& exportName) {
  if (!FModule) return false;
  using TExport = BOOL(WINAPI*)();
  auto routine = reinterpret_cast<TExport>(reinterpret_cast<void*>(::GetProcAddress(FModule.get(), exportName.c_str())));
  if (!routine) return false;
  ::SetLastError(0);
  const bool result = routine() != FALSE;
  if (IsEventLoggerEnabled()) WriteInitLogResult("ControlCenter", "TCCApp", "CallEAProc", exportName, result);
  return result;
}

