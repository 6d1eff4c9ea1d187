// Starting the 64-bit host until its start-up event, with its shutdown and end, against starting
// a minimal program until its end, paired in the same run. The host starts as the center starts it
// with its default settings: from the program folder of the session's test centers, through the
// shell, told to load the library of that folder ("1", the center's "force_ea_in_program_folder"
// that is on unless switched off), and let proceed at once. A host told to take the copy in the
// folder of temporary files would find the program folder's library, which the other benchmarks'
// centers left in the session's long-lived processes, as a foreign copy and refuse to start.
#include <windows.h>


#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host64/Center64Main.h"
#include "support/Handles.h"
#include "support/RunToken.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/testlib/ProgramBench.h"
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

// As the center launches the host: directly, hidden, inheriting the events, keeping the process
// handle.
TUniqueHandle StartHost(const std::string& file, const std::string& arguments, const std::string& folder) {
  std::string command = "\"" + file + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessA(file.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                        &info))
    return {};
  ::CloseHandle(info.hThread);
  return TUniqueHandle(info.hProcess);
}

// Waits for one of the handles while answering sent messages (the host's code 73 is sent to us);
// the index of the one that came, or -1 after the time-out.
int WaitPumping(const HANDLE* handles, DWORD count, DWORD timeoutMs = 20000) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return -1;
    const DWORD r = ::MsgWaitForMultipleObjects(count, handles, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    if (r < WAIT_OBJECT_0 + count) return static_cast<int>(r - WAIT_OBJECT_0);
    if (r != WAIT_OBJECT_0 + count) return -1;
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
  }
}

struct TMinimalFolder {
  zqtest::TempFolder Folder{"zqhostbench_"};
  TMinimalFolder() { fs::copy_file(BinFolder() + "zqhostfakecenter.exe", Folder.Path() / "minimal.exe"); }
};

ZQ_WINBENCH(ProgramStart_Minimal) {
  const TMinimalFolder minimal;
  const std::string folder = minimal.Folder.Path().string();
  const std::string command = "\"" + minimal.Folder.File("minimal.exe") + "\"";
  state.Run([&] {
    TUniqueHandle process = Start(command, folder);
    ::WaitForSingleObject(process.get(), 20000);
  });
}

// Rounds of the host's start and the minimal program's in turn; the median of each. A round whose
// host did not report its start (refused, or silent within the time-out) ends the row with a note
// instead of a figure: its time would be the time-out's.
ZQ_WINBENCH(HostStart_UntilStartupEvent) {
  const zqtest::ChainProgramFolder program;
  const TMinimalFolder minimal;
  static HWND window = ::CreateWindowExA(0, "STATIC", "center", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  const std::string folder = program.Path().string() + "\\";
  const std::string file = program.File("ZelquarCenter64.exe");
  host64::TCC64Events events = host64::CreateCC64Events();
  const TUniqueHandle token = CreateInheritedToken(NewRunToken());
  const std::string arguments = std::to_string(::GetCurrentProcessId()) + " " +
                                std::to_string(reinterpret_cast<uintptr_t>(window)) + " 1 " +
                                host64::CC64EventsArgument(events) + " " +
                                std::to_string(reinterpret_cast<uintptr_t>(token.get()));
  const std::string minimalCommand = "\"" + minimal.Folder.File("minimal.exe") + "\"";
  constexpr int kRounds = 7;
  double host[kRounds], small[kRounds];
  for (int round = 0; round < kRounds; ++round) {
    for (const auto* event : {&events.Startup, &events.Shutdown, &events.NeedRelogin, &events.Proceed})
      ::ResetEvent(event->get());
    double started = zqbench::Seconds();
    TUniqueHandle process = StartHost(file, arguments, folder);
    // As the center does where it starts the host: it may proceed at once.
    ::SetEvent(events.Proceed.get());
    const HANDLE reports[3] = {events.Startup.get(), events.NeedRelogin.get(), process.get()};
    const int report = process ? WaitPumping(reports, 3) : -1;
    host[round] = zqbench::Seconds() - started;
    ::SetEvent(events.Shutdown.get());
    if (process) {
      const HANDLE end = process.get();
      if (WaitPumping(&end, 1) < 0) ::TerminateProcess(process.get(), 1);
    }
    if (report != 0) {
      state.SetNote(report == 1   ? "not measured: the host refused to start (a foreign copy of the library)"
                    : report == 2 ? "not measured: the host ended without its start-up report"
                                  : "not measured: no start-up report within 20 s");
      return;
    }
    started = zqbench::Seconds();
    TUniqueHandle other = Start(minimalCommand, minimal.Folder.Path().string());
    ::WaitForSingleObject(other.get(), 20000);
    small[round] = zqbench::Seconds() - started;
  }
  std::sort(host, host + kRounds);
  std::sort(small, small + kRounds);
  state.Record(host[kRounds / 2] * 1e9);
  state.SetRatioTo("ProgramStart_Minimal", host[kRounds / 2] / small[kRounds / 2]);
}

}  // namespace
