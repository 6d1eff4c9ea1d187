// The center's hook library: it makes Windows map the library into every GUI process. By default
// the library runs from a copy in a folder of its own in the user's temporary folder (so that an
// installer can replace the program folder's file while hooked programs still hold the old one);
// on 64-bit Windows the
// 64-bit host program is started beside it and reports back through four events it inherits and
// the service message.
//
// The center's own bitness decides who installs hooks: the 32-bit center installs the 32-bit
// library's hooks itself; the 64-bit center leaves the hooks of 64-bit processes to the host and
// installs none of its own (both would hook every process twice).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "support/Handles.h"

constexpr char kHookLibrary32[] = "zqlemb.dll";
constexpr char kHookLibrary64[] = "zqlemb64.dll";
constexpr char kHostProgramName[] = "ZelquarCenter64.exe";

// Service-message codes of the handler window and the host.
enum : WPARAM {
  kServiceHostStarted = 73,        // lParam: the host's thread id
  kServiceInstallMouseHook = 74,   // lParam: the run's token
  kServiceUninstallMouseHook = 75  // lParam: the run's token
};

// The events of the host, created once at program start and closed at its end. They have no name:
// the host inherits them, and its command line's fourth argument gives their handles in this order
// (HostEventsArgument).
void CreateHostEvents();
void CloseHostEvents();
HANDLE GetHostEvent(int index);  // 0 start-up, 1 shut-down, 2 need relogin, 3 proceed (set by the center)
// "startup,shutdown,relogin,proceed": the four handles as decimal numbers.
std::string HostEventsArgument();
bool Is64BitWindows();

// Makes or checks the temporary copy of the program folder's file: a copy is used only when its
// bytes equal the program file's, read through the handle that then stays open to keep others
// from replacing it. A copy that differs is deleted and made again. True: path is the copy. False
// (with a log line): path is the program folder's file, because the copy could not be had (no
// folder, a file of its name held open by another program, a copy that cannot be written).
bool CopyHookLibraryToTemp(const std::string& programFolder, const std::string& tempFolder,
                           const std::string& fileName, std::string& path, TUniqueFile& handle);

class THookLibrary {
 public:
  struct TSettings {
    std::string ProgramFolder;
    std::string TempFolder;                          // with "\"; HookLibraryCopyFolder() when empty
    std::string HostProgram = kHostProgramName;      // in the program folder
    std::string OwnLibrary = sizeof(void*) == 8 ? kHookLibrary64 : kHookLibrary32;
    bool Is64BitWindows = ::Is64BitWindows();
    bool InstallOwnHooks = sizeof(void*) == 4;
    DWORD HostWaitMs = 5000;
    // Load starts the host and returns at once; AwaitHostReport waits for its report later (the
    // center does its own start meanwhile).
    bool DeferHostReport = false;
  };

  THookLibrary();
  explicit THookLibrary(TSettings settings);
  ~THookLibrary();
  THookLibrary(const THookLibrary&) = delete;
  THookLibrary& operator=(const THookLibrary&) = delete;

  // The whole start: from the temporary copy unless fromProgramFolder, asking to fall back to the
  // program folder when that fails (a Yes sets fromProgramFolder for this run). False: the center
  // must not start.
  bool Init(bool& fromProgramFolder, HWND handlerWindow);
  // Starts the host's process ahead of the load, so that its start runs beside the center's: the
  // host waits, before it loads anything, until the load lets it proceed. A host the load does not
  // take is ended. Nothing without 64-bit Windows.
  void PrepareHost(bool fromProgramFolder, HWND handlerWindow);
  bool Load(bool fromProgramFolder, bool& needRestart, HWND handlerWindow);
  // The host's report of a load with DeferHostReport (at once without a host awaited): false, with
  // the warning shown and needRestart set, when the host asks for a new logon (the center must not
  // start); true after its start-up or once the wait is over (the center runs without it).
  bool AwaitHostReport(bool& needRestart, HWND handlerWindow);
  void Unload();
  void CloseTempCopies();
  // Calls an argument-free Boolean export; false without library or export.
  bool CallExport(const std::string& exportName);

  HMODULE GetModule() const { return FModule.get(); }
  const std::string& GetLoadedPath() const { return FLoadedPath; }
  bool HoldsTempCopy(int index) const { return static_cast<bool>(FTempCopies[index]); }
  // The host's thread as reported with service code 73; 0 until then.
  DWORD GetHostThreadId() const { return FHostThreadId.load(); }
  // Service code 73: taken only from a thread of the host this center started.
  bool AcceptHostThread(DWORD threadId);
  DWORD GetHostProcessId() const { return FHostProcessId; }
  // Token carried by the mouse-hook service codes 74 and 75 of this run; the host gets it through
  // an inherited handle.
  LPARAM GetServiceToken() const { return FToken; }
  // Whether the 64-bit host owns the global hooks of this run.
  bool UsesHost() const { return FSettings.Is64BitWindows; }

 private:
  // Starts the host (the prepared one when it was made for the same library) and lets it proceed.
  bool StartHost(bool fromProgramFolder, HWND handlerWindow);
  // The host program started through the shell; its process handle, or null.
  HANDLE LaunchHost(bool fromProgramFolder, HWND handlerWindow) const;
  // The events of the handshake unset and no host thread known, before a host starts.
  void ResetHandshake();
  // Ends a prepared host that was never let go (it has loaded nothing and reported nothing).
  void DropPreparedHost();
  // Sets the shut-down event and waits, with a time-out, for the host to end (letting sent
  // messages through); one that does not is ended.
  void StopHost(HWND handlerWindow);

  TSettings FSettings;
  TUniqueModule FModule;
  std::string FLoadedPath;
  TUniqueFile FTempCopies[2];
  TUniqueHandle FHostProcess;
  TUniqueHandle FPreparedHost;  // started ahead, not yet let go
  bool FPreparedFromProgramFolder = false;
  DWORD FHostProcessId = 0;
  std::string FHostLibraryPath;  // the file the started host loads
  bool FHostAwaited = false;  // started, its report not yet waited for
  ULONGLONG FHostStarted = 0;
  std::atomic<DWORD> FHostThreadId{0};
  LPARAM FToken = 0;
};
