// The configuration program's start, each as a ratio to a yardstick of the same run: the start
// of the built program with 200 rules until its window is painted, against the smallest program
// that shows and paints a window; and a second start until the first instance is in front,
// against the first instance's own start.
#include <windows.h>

#include <cstdio>
#include <string>

#include "config/app/uCBApp.h"
#include "support/Handles.h"
#include "tests/config/ConfigAppBenchFixture.h"
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

namespace {

constexpr char kProductKeyPath[] = "SOFTWARE\\Velmora Tools\\Zelquar";

double Seconds() {
  LARGE_INTEGER f, c;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

TUniqueHandle Start(const std::string& program, const std::string& args) {
  std::string commandLine = "\"" + program + "\" " + args;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
    return TUniqueHandle();
  ::CloseHandle(info.hThread);
  return TUniqueHandle(info.hProcess);
}

void PrintRatio(const char* name, double measured, double yardstick) {
  std::printf("BENCH\t%s\t%.1f\t0\t%.2f\n", name, measured * 1e9, yardstick > 0 ? measured / yardstick : 0);
  std::fflush(stdout);
}

struct TFound {
  DWORD Process;
  HWND Window;
};

BOOL CALLBACK FindShownWindow(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<TFound*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != found->Process || !::IsWindowVisible(window)) return TRUE;
  if (!(::GetWindowLongPtrA(window, GWL_STYLE) & WS_CAPTION)) return TRUE;
  found->Window = window;
  return FALSE;
}

// The first captioned window of the process once it is shown and has nothing left to paint.
HWND PaintedWindowOf(DWORD process) {
  TFound found{process, nullptr};
  ::EnumWindows(&FindShownWindow, reinterpret_cast<LPARAM>(&found));
  if (!found.Window || ::GetUpdateRect(found.Window, nullptr, FALSE)) return nullptr;
  return found.Window;
}

// The configuration folder of the runs: 200 rules saved as the program saves them.
class TConfigWith200Rules {
 public:
  TConfigWith200Rules() {
    FFixture = std::make_unique<configbench::TAppWith200Rules>();
    FFolder = FFixture->Folder.Config();
    HKEY key = nullptr;
    ::RegCreateKeyExA(HKEY_CURRENT_USER, kProductKeyPath, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr,
                      &key, nullptr);
    if (key) {
      char old[MAX_PATH] = {};
      DWORD size = sizeof(old) - 1;
      FHadValue = ::RegQueryValueExA(key, "ConfigFilesLocation", nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                                     &size) == ERROR_SUCCESS;
      FOldValue = old;
      ::RegSetValueExA(key, "ConfigFilesLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(FFolder.c_str()),
                       static_cast<DWORD>(FFolder.size() + 1));
      ::RegCloseKey(key);
    }
  }
  ~TConfigWith200Rules() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kProductKeyPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      if (FHadValue)
        ::RegSetValueExA(key, "ConfigFilesLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(FOldValue.c_str()),
                         static_cast<DWORD>(FOldValue.size() + 1));
      else
        ::RegDeleteValueA(key, "ConfigFilesLocation");
      ::RegCloseKey(key);
    }
  }

 private:
  std::unique_ptr<configbench::TAppWith200Rules> FFixture;
  std::string FFolder;
  bool FHadValue = false;
  std::string FOldValue;
};

}  // namespace

ZQ_WINBENCH(ConfigStartToFirstPaintVsMinimalProgram) {
  TConfigWith200Rules config;
  const std::string program = zqtest::ThisProgramFolder() + "ZelquarConfig.exe";
  const std::string minimal = zqtest::ThisProgramFolder() + "ZqMinimalWindow.exe";
  double startTotal = 0, minimalTotal = 0, secondTotal = 0;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    double started = Seconds();
    auto first = Start(program, "");
    const DWORD id = ::GetProcessId(first.get());
    HWND window = nullptr;
    zqtest::PumpUntil([&] { return (window = PaintedWindowOf(id)) != nullptr; }, std::chrono::milliseconds(60000));
    startTotal += Seconds() - started;

    // A second start hands over to the first: until the first is in front and the second gone.
    ::SetForegroundWindow(::GetDesktopWindow());
    started = Seconds();
    auto second = Start(program, "");
    ::WaitForSingleObject(second.get(), 30000);
    zqtest::PumpUntil([&] { return ::GetForegroundWindow() == window; }, std::chrono::milliseconds(10000));
    secondTotal += Seconds() - started;

    auto unload = Start(program, "UNLOAD");
    ::WaitForSingleObject(unload.get(), 30000);
    ::WaitForSingleObject(first.get(), 30000);

    started = Seconds();
    auto small = Start(minimal, "");
    ::WaitForSingleObject(small.get(), 30000);
    minimalTotal += Seconds() - started;
  }
  PrintRatio("MinimalProgramToFirstPaint", minimalTotal / kRounds, 0);
  PrintRatio("ConfigStartWith200RulesToFirstPaint_ratio_to_minimal", startTotal / kRounds, minimalTotal / kRounds);
  PrintRatio("SecondStartToFirstInFront_ratio_to_first_start", secondTotal / kRounds, startTotal / kRounds);
  state.Run([] {});
}
