// The cost the library adds to every message of every hooked thread: the message hook for a
// message no rule concerns, against a procedure that only passes the call on; a call through the
// per-thread stub, against a direct call of its target; and the memory the library adds to an
// idle process (this program started again, before and after loading the library).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "hook/core/EmbeddedApplication.h"
#include "hook/core/HookProcedures.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/ThreadHooks.h"
#include "tests/testlib/WinBench.h"

namespace {

LRESULT CALLBACK PassOnlyProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND BenchWindow() {
  static HWND window = ::CreateWindowExA(0, "STATIC", "bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  return window;
}

void PrepareLibraryState() {
  static const bool ready = [] {
    hook::OpenProcessLocalStorage();
    hook::ClassifyHostForHooks();
    hook::CreateThreadHookList();
    return true;
  }();
  (void)ready;
}

volatile LRESULT gSink = 0;

ZQ_WINBENCH(GetMsgHook_PassOnly) {
  MSG msg{BenchWindow(), WM_TIMER, 1, 0, 0, {0, 0}};
  state.Run([&] { gSink = PassOnlyProc(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg)); });
}

ZQ_WINBENCH(GetMsgHook_NoRuleMatches) {
  PrepareLibraryState();
  MSG msg{BenchWindow(), WM_TIMER, 1, 0, 0, {0, 0}};
  state.Run([&] {
    msg.message = WM_TIMER;
    gSink = hook::GetMsgHookProc(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
  });
}

ZQ_WINBENCH(CallWndProc_Direct) {
  PrepareLibraryState();
  CWPSTRUCT call{0, 0, WM_NULL, BenchWindow()};
  state.Run([&] { gSink = hook::CallWndProcHookProc(HC_ACTION, 0, reinterpret_cast<LPARAM>(&call)); });
}

ZQ_WINBENCH(CallWndProc_ThroughStub) {
  PrepareLibraryState();
  const hook::THookRecord* record = hook::HookRecord();
  if (!record || !record->Enabled) return;
  const auto stub = reinterpret_cast<HOOKPROC>(static_cast<uintptr_t>(record->Stub1));
  CWPSTRUCT call{0, 0, WM_NULL, BenchWindow()};
  state.Run([&] { gSink = stub(HC_ACTION, 0, reinterpret_cast<LPARAM>(&call)); });
}

// Committed private memory of the process, summed over its address space (the process counters
// are not kept by every implementation of the system).
SIZE_T PrivateBytes() {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION info{};
  for (const char* p = nullptr; ::VirtualQuery(p, &info, sizeof(info)) == sizeof(info);
       p = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < p) break;
  }
  return total;
}

constexpr char kIdleSwitch[] = "--zq-idle-memory";

// In a fresh copy of this program: private memory before and after the library is loaded and
// its start ran (an idle hooked process: the client thread exists but waits to be released).
[[maybe_unused]] const bool gIdleChild = [] {
  if (!std::strstr(::GetCommandLineA(), kIdleSwitch)) return false;
  const SIZE_T before = PrivateBytes();
  HMODULE library = ::LoadLibraryA("zqlemb64.dll");
  const SIZE_T after = PrivateBytes();
  std::printf("%s %.1f\n", library ? "loaded" : "missing",
              (static_cast<double>(after) - static_cast<double>(before)) / 1024.0);
  std::fflush(stdout);
  ::ExitProcess(0);
}();

ZQ_WINBENCH(IdleProcessMemory) {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string command = std::string("\"") + path + "\" " + kIdleSwitch;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) return;
  ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process) != FALSE;
  ::CloseHandle(write);
  std::string output;
  char buffer[256];
  DWORD n = 0;
  while (started && ::ReadFile(read, buffer, sizeof(buffer), &n, nullptr) && n > 0) output.append(buffer, n);
  ::CloseHandle(read);
  if (started) {
    ::WaitForSingleObject(process.hProcess, 30000);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  std::printf("IdleProcessMemory (KB added): %s", output.c_str());
  state.Run([] {});
}

}  // namespace
