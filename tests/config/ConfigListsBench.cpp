// The rule list's cost at the two ends of an edit, each as a ratio to a yardstick of the same run:
// - the built program's start on 200 rules until the rule list shows all 200 and the window has
//   nothing left to paint, against the smallest program that shows and paints a window;
// - "AppSave" of one changed rule among 200 until a running center has reloaded and published
//   the rules again (its new generation in the service mapping), against the same save with no
//   center to tell.
// The center runs from a folder of its own with a stub 64-bit host, so no hook enters the
// session's processes.
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "objectmodel/uMessengerClient.h"
#include "support/Handles.h"
#include "support/ServiceMappingLayout.h"
#include "support/SharedIdentifiers.h"
#include "tests/config/ConfigAppBenchFixture.h"
#include "tests/testlib/ProgramBench.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace std::chrono_literals;
using zqtest::PublishedGeneration;

constexpr char kProductKeyPath[] = "SOFTWARE\\Velmora Tools\\Zelquar";
constexpr char kCenterKeyPath[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center";
constexpr int kRules = 200;

double Now() {
  LARGE_INTEGER f, c;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

void PrintFigure(const char* name, double seconds, double yardstick) {
  std::printf("BENCH\t%s\t%.1f\t0\t%.2f\n", name, seconds * 1e9, yardstick > 0 ? seconds / yardstick : 0);
  std::fflush(stdout);
}

class TProcess {
 public:
  // quiet: no standard handles (a copy of this program prints no figures of its own).
  TProcess(const std::string& program, const std::string& args, bool quiet = false) {
    std::string commandLine = "\"" + program + "\"" + (args.empty() ? "" : " " + args);
    const std::string folder = program.substr(0, program.find_last_of('\\') + 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    if (quiet) startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info{};
    if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                         &startup, &info)) {
      ::CloseHandle(info.hThread);
      FProcess.reset(info.hProcess);
      FPid = info.dwProcessId;
    }
  }
  ~TProcess() {
    if (FProcess && ::WaitForSingleObject(FProcess.get(), 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(FProcess.get(), 1);
      ::WaitForSingleObject(FProcess.get(), 5000);
    }
  }
  bool Wait(DWORD ms) const { return FProcess && ::WaitForSingleObject(FProcess.get(), ms) == WAIT_OBJECT_0; }
  DWORD Pid() const { return FPid; }

 private:
  TUniqueHandle FProcess;
  DWORD FPid = 0;
};

// A registry value set for the run and put back as it was.
class TRegistryValue {
 public:
  TRegistryValue(const char* key, const char* name, DWORD type, const void* data, DWORD size)
      : FKey(key), FName(name) {
    HKEY opened = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &opened,
                          nullptr) != ERROR_SUCCESS)
      return;
    DWORD oldSize = sizeof(FOld);
    FHad = ::RegQueryValueExA(opened, name, nullptr, &FOldType, FOld, &oldSize) == ERROR_SUCCESS;
    FOldSize = oldSize;
    ::RegSetValueExA(opened, name, 0, type, static_cast<const BYTE*>(data), size);
    ::RegCloseKey(opened);
  }
  ~TRegistryValue() {
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, FKey.c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
    if (FHad)
      ::RegSetValueExA(opened, FName.c_str(), 0, FOldType, FOld, FOldSize);
    else
      ::RegDeleteValueA(opened, FName.c_str());
    ::RegCloseKey(opened);
  }

 private:
  std::string FKey, FName;
  bool FHad = false;
  DWORD FOldType = 0, FOldSize = 0;
  BYTE FOld[1024] = {};
};

// The configuration folder with 200 rules saved as the program saves them, as the folder of the
// session's programs.
struct TConfigWith200Rules {
  configbench::TAppWith200Rules App;
  std::string Folder = App.Folder.Config();
  TRegistryValue Location{kProductKeyPath, "ConfigFilesLocation", REG_SZ, Folder.c_str(),
                          static_cast<DWORD>(Folder.size() + 1)};
};

BOOL CALLBACK FindFullList(HWND child, LPARAM data) {
  char name[64] = {};
  ::GetClassNameA(child, name, sizeof(name));
  if (std::strcmp(name, "SysListView32") != 0 || !::IsWindowVisible(child)) return TRUE;
  if (::SendMessageW(child, LVM_GETITEMCOUNT, 0, 0) != kRules) return TRUE;
  *reinterpret_cast<HWND*>(data) = child;
  return FALSE;
}

// The process's main window once its rule list shows the 200 rules and neither has anything
// left to paint.
bool PaintedWithFullList(DWORD process) {
  const HWND window = zqbench::ShownWindowOf(process);
  if (!window) return false;
  HWND list = nullptr;
  ::EnumChildWindows(window, &FindFullList, reinterpret_cast<LPARAM>(&list));
  return list && !::GetUpdateRect(window, nullptr, FALSE) && !::GetUpdateRect(list, nullptr, FALSE);
}


// The application object's services with the center told for real (or not at all).
void TellTheCenter(bool really) {
  TCBAppServices services;
  if (really)
    services.SendCenterCommand = [](int32_t code, const std::string& data) {
      SendCenterCommand(code, static_cast<int32_t>(data.size()), data.data());
    };
  else
    services.SendCenterCommand = [](int32_t, const std::string&) {};
  services.RequestCenterCommand = [](TCBApp&) {};
  SetCBAppServices(services);
}

// The center started from this program's folder (requests are taken only from the programs of
// the center's own folder), with the configuration folder set for the session.
class TRunningCenter {
 public:
  explicit TRunningCenter(const std::string& configFolder)
      : FLocation(kProductKeyPath, "ConfigFilesLocation", REG_SZ, configFolder.c_str(),
                  static_cast<DWORD>(configFolder.size() + 1)) {
    FCenter = std::make_unique<TProcess>(zqtest::ThisProgramFolder() + "ZelquarCenter.exe", "");
  }
  bool Published() const {
    return zqtest::PumpUntil([] { return PublishedGeneration() != 0; }, 60000ms);
  }

 private:
  static constexpr DWORD kShown = 1;
  TRegistryValue FWizard{kCenterKeyPath, "QuickSetupWizardShown", REG_DWORD, &kShown, sizeof(kShown)};
  TRegistryValue FLocation;
  std::unique_ptr<TProcess> FCenter;
};

constexpr char kSaveResultsVariable[] = "ZQ_LISTS_BENCH_SAVE_RESULTS";

// The measured saves, in the copy of this program beside the center; the figures go to the file.
void MeasureSavesBesideTheCenter(const std::string& results) {
  InitSharedIdentifiers();
  configbench::TAppWith200Rules app;
  TRunningCenter center(app.Folder.Config());
  double alone = 0, reloaded = 0;
  int missed = 0;
  constexpr int kRounds = 10;
  if (center.Published()) {
    int round = 1000;
    for (int i = 0; i < kRounds; ++i) {
      TellTheCenter(false);
      app.ChangeOneRule(++round);
      double started = Now();
      app.Save();
      alone += Now() - started;

      TellTheCenter(true);
      const uint32_t before = PublishedGeneration();
      app.ChangeOneRule(++round);
      started = Now();
      app.Save();
      // Two misses say the center does not take the saves: no use waiting for the rest.
      if (!zqtest::PumpUntil([&] { return PublishedGeneration() != before; }, 10000ms) && ++missed > 1) break;
      reloaded += Now() - started;
    }
    TellTheCenter(false);
  } else {
    missed = kRounds;
  }
  // The center's event lines, for the message when it refused the saves.
  ::CopyFileA((app.Folder.Config() + "\\CenterEvents.log").c_str(), (results + ".log").c_str(), FALSE);
  if (FILE* out = std::fopen(results.c_str(), "w")) {
    std::fprintf(out, "%.9f %.9f %d\n", alone / kRounds, reloaded / kRounds, missed);
    std::fclose(out);
  }
}

}  // namespace

ZQ_WINBENCH(ConfigStartTo200RulesPaintedVsMinimalProgram) {
  TConfigWith200Rules config;
  const std::string program = zqtest::ThisProgramFolder() + "ZelquarConfig.exe";
  const std::string minimal = zqtest::ThisProgramFolder() + "ZqMinimalWindow.exe";
  double startTotal = 0, minimalTotal = 0;
  constexpr int kRounds = 3;
  int painted = 0;
  for (int round = 0; round < kRounds; ++round) {
    double started = Now();
    {
      TProcess first(program, "");
      if (zqtest::PumpUntil([&] { return PaintedWithFullList(first.Pid()); }, 60000ms)) ++painted;
      startTotal += Now() - started;
      TProcess unload(program, "UNLOAD");
      unload.Wait(30000);
      first.Wait(30000);
    }
    started = Now();
    TProcess small(minimal, "");
    small.Wait(30000);
    minimalTotal += Now() - started;
  }
  if (painted != kRounds) std::fprintf(stderr, "the rule list did not show its %d rules in every round\n", kRules);
  PrintFigure("MinimalProgramToFirstPaint", minimalTotal / kRounds, 0);
  PrintFigure("ConfigStartTo200RulesPainted_ratio_to_minimal", startTotal / kRounds, minimalTotal / kRounds);
  state.Run([] {});
}

ZQ_WINBENCH(AppSaveOfOneRuleToCenterReloadVsSaveAlone) {
  char results[MAX_PATH] = {};
  if (::GetEnvironmentVariableA(kSaveResultsVariable, results, MAX_PATH) > 0) {
    MeasureSavesBesideTheCenter(results);
    return;
  }
  // A program folder with the center, its stub host and a copy of this program.
  zqtest::TempFolder folder{"zq_lists_bench_center_"};
  const auto place = [&](const std::string& from, const std::string& to) {
    const std::string target = folder.File(to);
    if (!::CreateHardLinkA(target.c_str(), from.c_str(), nullptr)) ::CopyFileA(from.c_str(), target.c_str(), FALSE);
  };
  for (const char* name : {"ZelquarCenter.exe", "zqlemb64.dll", "pcre64.dll"})
    place(zqtest::ThisProgramFolder() + name, name);
  place(zqtest::ThisProgramFolder() + "ZqStubHost.exe", "ZelquarCenter64.exe");
  char self[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  // A copy, not a link: under Wine the center refused every save of a hard-linked copy as coming
  // from outside its folder.
  ::CopyFileA(self, folder.File("ZqListsSaveBench.exe").c_str(), FALSE);
  const std::string resultFile = folder.File("save-figures.txt");
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "ok");
  ::SetEnvironmentVariableA(kSaveResultsVariable, resultFile.c_str());
  {
    TProcess copy(folder.File("ZqListsSaveBench.exe"), "AppSaveOfOneRuleToCenterReloadVsSaveAlone", true);
    copy.Wait(600000);
  }
  ::SetEnvironmentVariableA(kSaveResultsVariable, nullptr);
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", nullptr);
  double alone = 0, reloaded = 0;
  int missed = -1;
  if (FILE* in = std::fopen(resultFile.c_str(), "r")) {
    if (std::fscanf(in, "%lf %lf %d", &alone, &reloaded, &missed) != 3) missed = -1;
    std::fclose(in);
  }
  if (missed != 0)
    std::fprintf(stderr, "saves not published again by the center: %d\n%s\n", missed,
                 zqtest::ReadWholeFile(resultFile + ".log").c_str());
  PrintFigure("AppSaveOfOneRuleAmong200Alone", alone, 0);
  PrintFigure("AppSaveToCenterReload_ratio_to_save_alone", reloaded, alone);
  state.Run([] {});
}
