// The 64-bit hook host: loads zqlemb64.dll, installs its global hooks, tells the center its thread,
// serves the center's mouse-hook requests and lives exactly as long as the center.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Handles.h"

namespace host64 {

inline constexpr char kHostAppId[] = "{0F6F07E1-6B99-4BE0-962D-27EDEA00D9B0}_64";
inline constexpr char kHookLibraryFileName[] = "zqlemb64.dll";
inline constexpr char kCenterFileName[] = "ZelquarCenter.exe";
inline constexpr WPARAM kSvcHostThreadId = 73;
inline constexpr WPARAM kSvcInstallMouseHook = 74;
inline constexpr WPARAM kSvcUninstallMouseHook = 75;

// The center's four auto-reset events. They have no name (a name could be taken or signalled by
// any program of the user): the center makes them inheritable, and the host gets them by
// inheritance, their handles given on its command line.
struct TCC64Events {
  // Proceed: set by the center when a host it started ahead of its time may load its library.
  TUniqueHandle Startup, Shutdown, NeedRelogin, Proceed;
};
// The center's side: four unnamed, inheritable events.
TCC64Events CreateCC64Events();
// Their handles as the host's fourth argument: "startup,shutdown,relogin,proceed" in decimal.
std::string CC64EventsArgument(const TCC64Events& events);
// The host's side: the events named by the argument, taken only when all four are handles of this
// process (else none, and the host serves nothing).
TCC64Events InheritedCC64Events(const std::string& argument);

// The "ConfigFilesLocation" value of the product key (current user, then local machine; "3"
// when neither has it) resolved to a folder.
std::string GetConfigFolder(const std::string& programFolder);

class TCenter64 {
 public:
  // The arguments after the program name.
  explicit TCenter64(std::vector<std::string> arguments);
  ~TCenter64();
  TCenter64(const TCenter64&) = delete;
  TCenter64& operator=(const TCenter64&) = delete;

  // The whole run; the exit code (always 0).
  int Center64Main();

  bool LoadHookLibrary64();
  bool HookExportExists(const char* name) const;
  bool CallHookExport64(const char* name);
  // Every message posted to this thread with no window: codes 74 and 75 are served when they carry
  // the run's token; anything else is dropped (one log line a second). False for window messages.
  bool HandleHostThreadMessage(const MSG& message);
  void UnloadHookLibrary64();

 private:
  void StartCenter();
  void Serve();
  // Until the center lets this host proceed; false when it ends first or asks the host to stop.
  bool AwaitProceed();
  void SendThreadIdToCenter();
  void MessageLoop();
  void Log(const std::string& step, const std::string& detail, bool succeeded);

  std::vector<std::string> FArguments;
  std::string FProgramFolder;
  HMODULE FLibrary = nullptr;
  bool FMouseHookInstalled = false;
  TCC64Events FEvents;
  TUniqueHandle FCenterProcess;
  DWORD FCenterProcessId = 0;
  HWND FCenterWindow = nullptr;
  UINT FServiceMessage = 0;
  uint32_t FToken = 0;
};

}  // namespace host64
