// Starting the 64-bit host until its start-up event, with its shutdown and end, against starting
// a minimal program until its end, in the same run. The host runs from a folder of its own with
// the stand-in library (the real library's start is measured with the library itself).
#include <windows.h>

#include <filesystem>
#include <string>

#include "host64/Center64Main.h"
#include "support/Handles.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinBench.h"

namespace fs = std::filesystem;

namespace {

std::string BinFolder() {
  char path[MAX_PATH + 1] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path().string() + "\\";
}

TUniqueHandle Start(const std::string& command, const std::string& folder) {
  std::string line = command;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &info))
    return {};
  ::CloseHandle(info.hThread);
  return TUniqueHandle(info.hProcess);
}

// Waits for the handle while answering sent messages (the host's code 73 is sent to us).
void WaitPumping(HANDLE handle) {
  for (;;) {
    const DWORD r = ::MsgWaitForMultipleObjects(1, &handle, FALSE, 20000, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) return;
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
  }
}

struct THostFolder {
  zqtest::TempFolder Folder{"zqhostbench_"};
  THostFolder() {
    const std::string bin = BinFolder();
    fs::copy_file(bin + "ZelquarCenter64.exe", Folder.Path() / "ZelquarCenter64.exe");
    fs::copy_file(bin + "zqhosttestlib.dll", Folder.Path() / "zqlemb64.dll");
    fs::copy_file(bin + "zqhostfakecenter.exe", Folder.Path() / "minimal.exe");
  }
};

THostFolder& Folder() {
  static THostFolder folder;
  return folder;
}

ZQ_WINBENCH(ProgramStart_Minimal) {
  const std::string folder = Folder().Folder.Path().string();
  const std::string command = "\"" + Folder().Folder.File("minimal.exe") + "\"";
  state.Run([&] {
    TUniqueHandle process = Start(command, folder);
    ::WaitForSingleObject(process.get(), 20000);
  });
}

ZQ_WINBENCH(HostStart_UntilStartupEvent) {
  const std::string folder = Folder().Folder.Path().string();
  static HWND window = ::CreateWindowExA(0, "STATIC", "center", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const std::string command = "\"" + Folder().Folder.File("ZelquarCenter64.exe") + "\" " +
                              std::to_string(::GetCurrentProcessId()) + " " +
                              std::to_string(reinterpret_cast<uintptr_t>(window)) + " 1";
  host64::TCC64Events events = host64::CreateCC64Events();
  state.Run([&] {
    ::ResetEvent(events.Startup.get());
    TUniqueHandle process = Start(command, folder);
    WaitPumping(events.Startup.get());
    ::SetEvent(events.Shutdown.get());
    WaitPumping(process.get());
  });
}

}  // namespace
