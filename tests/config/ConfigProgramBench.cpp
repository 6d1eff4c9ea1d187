// The configuration program's start, each as a ratio to a yardstick of the same run: the start
// of the built program with 200 rules until its window is painted, against the smallest program
// that shows and paints a window; and a second start until the first instance is in front,
// against the first instance's own start.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/app/uCBApp.h"
#include "support/Handles.h"
#include "tests/config/ConfigAppBenchFixture.h"
#include "tests/testlib/ProgramBench.h"
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

namespace {

constexpr char kProductKeyPath[] = "SOFTWARE\\Velmora Tools\\Zelquar";

using zqbench::PrintRatio;
using zqbench::Seconds;
using zqbench::Start;

// The first captioned window of the process once it is shown and has nothing left to paint.
HWND PaintedWindowOf(DWORD process) {
  HWND window = zqbench::ShownWindowOf(process);
  return window && !::GetUpdateRect(window, nullptr, FALSE) ? window : nullptr;
}

// The configuration folder of the runs: rules (200 unless asked) saved as the program saves them.
class TConfigWithRules {
 public:
  explicit TConfigWithRules(int count = 200)
      : FFixture(std::make_unique<configbench::TAppWithRules>(count)),
        FLocation(kProductKeyPath, "ConfigFilesLocation", FFixture->Folder.Config()) {}

 private:
  std::unique_ptr<configbench::TAppWithRules> FFixture;
  zqbench::TRegistryStringSetting FLocation;
};

// The private (committed) bytes of a process, in MB; 0 when the system does not say. Windows
// reports them as PrivateUsage and PagefileUsage alike; Wine fills only the second.
double PrivateMegabytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  if (!::K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters)))
    return 0;
  return static_cast<double>(std::max(counters.PrivateUsage, counters.PagefileUsage)) / (1024.0 * 1024.0);
}

}  // namespace

ZQ_WINBENCH(ConfigStartToFirstPaintVsMinimalProgram) {
  TConfigWithRules config;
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

// The program's private memory once its window is painted, with 50, 200 and 1,000 rules: how it
// grows with the rules (the goal is 25 MB with 200).
ZQ_WINBENCH(ConfigPrivateMemoryWithRules) {
  const std::string program = zqtest::ThisProgramFolder() + "ZelquarConfig.exe";
  std::string note;
  for (const int count : {50, 200, 1000}) {
    TConfigWithRules config(count);
    auto process = Start(program, "");
    const DWORD id = ::GetProcessId(process.get());
    zqtest::PumpUntil([&] { return PaintedWindowOf(id) != nullptr; }, std::chrono::milliseconds(120000));
    const double megabytes = PrivateMegabytes(process.get());
    std::printf("BENCH\tConfigPrivateMemory/%d\t0\t0\t%.1f MB private\n", count, megabytes);
    std::fflush(stdout);
    auto unload = Start(program, "UNLOAD");
    ::WaitForSingleObject(unload.get(), 30000);
    ::WaitForSingleObject(process.get(), 30000);
  }
  state.Run([] {});
}
