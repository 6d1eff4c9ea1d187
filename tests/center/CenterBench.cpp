// The center's start and its configuration reload, each as a ratio to a yardstick of the same
// run: the start of the built program with its 64-bit host until it runs (the running event
// follows application event 33) against the start of a minimal Windows program; a reload of
// options and 200 rules (the work of options-saved code 4 with "1") against the first load of the
// same description.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "center/uApplicationRoutines.h"
#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Objects.h"
#include "model/uWindowRules.h"
#include "objectmodel/core/BOMTemplates.h"
#include "objectmodel/MultiLanguages.h"
#include "support/Handles.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/testlib/ProgramBench.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

namespace {

using zqbench::PrintRatio;
using zqbench::Seconds;
using zqbench::Start;

constexpr char kDescription[] = R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options name="Options" type="Options" ownstorage="\file=options.ini"><content>
    <Options name="General" type="GENERALOPTIONS"/>
    <Options name="UserInterface" type="UserInterfaceOptions"/>
  </content></Options>
  <plugins type="plugins"/>
  <BL template="BLPredefinedStructure" ownstorage="\file=WindowRules.ini">
    <SystemExclusions type="SYSTEMEXCLUSIONS" partial_load="\file=res:iniresource/SystemExclusions.ini"/>
  </BL>
</App>)";

// The in-process center of a folder of its own over the description.
class TCenterFolder {
 public:
  explicit TCenterFolder(const char* tag) : FConfig(tag) {
    RegisterCenterClasses();
    LoadLanguage("");
    SetCenterProgramFolder(FConfig.Path().string());
    SetCenterConfigFolder(FConfig.Path().string());
    FConfig.Write("center.ini", kDescription);
    FSettings.ProgramFolder = zqtest::ThisProgramFolder();
    FSettings.TempFolder = FConfig.Path().string() + "\\";
    FSettings.OwnLibrary = "zqfakehook.dll";
    FSettings.Is64BitWindows = false;
    TCCApp::SetHookLibrarySettings(&FSettings);
  }
  ~TCenterFolder() { TCCApp::SetHookLibrarySettings(nullptr); }
  TCenterFolder(const TCenterFolder&) = delete;
  TCenterFolder& operator=(const TCenterFolder&) = delete;

  IBOMObjectPtr MakeApp() const {
    auto object = CreateBOMObject("App", "App");
    std::dynamic_pointer_cast<TCCApp>(object)->SetDocumentPath(FConfig.File("center.ini"));
    return object;
  }

  // count rules, saved as the model saves them.
  void SaveRules(int count) const {
    auto object = MakeApp();
    Supports<IBOMObjectSlave>(object)->Initialize(nullptr);
    auto rules = Supports<IUIElement>(object->FindObject("BL/window_rules"));
    for (int r = 0; r < count && rules; ++r) {
      const std::string name = "Rule " + std::to_string(r);
      auto rule = RunAddListItemCommand(&name, rules, false);
      if (!rule) break;
      if (auto criterion = rule->FindObject(std::string(ModelPaths::kRuleCriterions) + "/WINDOWCLASSNAMECRITERION"))
        criterion->SetParam("criterion_text", Variant("Class" + std::to_string(r)));
    }
    auto root = Supports<IUIElement>(object->FindObject("BL"));
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "SaveSettings"));
    command->AddParam("no_center_notify", Variant("-1"), 0);
    root->HandleCommand(command, root);
    Supports<IBOMObjectSlave>(object)->Finalize();
  }

  const zqtest::TempFolder& Folder() const { return FConfig; }

 private:
  zqtest::TempFolder FConfig;
  THookLibrary::TSettings FSettings;
};

std::string RulesFile(int count) {
  TCenterFolder folder("zq_bench_rules_");
  folder.SaveRules(count);
  return folder.Folder().Read("WindowRules.ini");
}

// The built center with the 64-bit host beside it as installed (the start waits for the host's
// report), in the one program folder of every test center of the session (ChainProgramFolder.h:
// the library of the first start stays loaded in the desktop, and a center from another folder
// would refuse to start beside it), and a configuration folder of its own holding count rules;
// 0 rules is the goal's row, 50, 200 and 1,000 show how the start grows with the rules.
void CenterStartVsMinimalProgram(int count) {
  const zqtest::ChainProgramFolder program;
  zqtest::TempFolder config("zq_bench_conf_");
  if (count > 0) {
    // Written by a process of its own: the in-process center keeps the center's objects of this
    // process (its single instance among them), and the started center would hand over to it.
    ::SetEnvironmentVariableA("ZQ_BENCH_RULES_FILE", config.File("WindowRules.ini").c_str());
    ::SetEnvironmentVariableA("ZQ_BENCH_RULES_COUNT", std::to_string(count).c_str());
    auto writer = Start(zqtest::ThisProgramFolder() + "winbench_center.exe", "WriteRulesFileForTheStart");
    ::WaitForSingleObject(writer.get(), 120000);
    ::SetEnvironmentVariableA("ZQ_BENCH_RULES_FILE", nullptr);
    std::printf("# %d rules: %zu bytes of rules\n", count, config.Read("WindowRules.ini").size());
    std::fflush(stdout);
  }
  const zqbench::TRegistryStringSetting location(kProductKey, "ConfigFilesLocation", config.Path().string());
  const std::string center = program.File("ZelquarCenter.exe");
  const std::string minimal = zqtest::ThisProgramFolder() + "ZqStubHost.exe";
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", "relogin");
  double centerTotal = 0, minimalTotal = 0;
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    double started = Seconds();
    auto process = Start(center, "");
    zqtest::PumpUntil([] { return IsCenterRunning(); }, std::chrono::milliseconds(60000));
    centerTotal += Seconds() - started;
    auto unload = Start(center, "UNLOAD");
    ::WaitForSingleObject(unload.get(), 30000);
    ::WaitForSingleObject(process.get(), 30000);

    started = Seconds();
    auto small = Start(minimal, "0 0 1");
    ::WaitForSingleObject(small.get(), 30000);
    minimalTotal += Seconds() - started;
  }
  ::SetEnvironmentVariableA("ZQ_STUB_HOST_MODE", nullptr);
  const std::string suffix = "_" + std::to_string(count) + "_rules";
  PrintRatio(("MinimalProgramStart" + suffix).c_str(), minimalTotal / kRounds, 0);
  PrintRatio(("CenterStartWithHostToRunning" + suffix + "_ratio_to_minimal").c_str(), centerTotal / kRounds,
             minimalTotal / kRounds);
}

// Only as the child of the start benchmark: writes the rules file it names.
ZQ_WINBENCH(WriteRulesFileForTheStart) {
  char path[MAX_PATH] = {}, count[16] = {};
  if (!::GetEnvironmentVariableA("ZQ_BENCH_RULES_FILE", path, MAX_PATH) ||
      !::GetEnvironmentVariableA("ZQ_BENCH_RULES_COUNT", count, sizeof(count))) {
    state.SetNote("(the start benchmark's helper)");
    return;
  }
  zqtest::WriteWholeFile(std::filesystem::path(path), RulesFile(std::atoi(count)));
  state.Run([] {});
}

ZQ_WINBENCH(CenterStartToRunningVsMinimalProgram) {
  const char* only = std::getenv("ZQ_BENCH_RULE_COUNT");
  for (int count : {0, 50, 200, 1000})
    if (!only || std::atoi(only) == count) CenterStartVsMinimalProgram(count);
  state.Run([] {});
}

ZQ_WINBENCH(ReloadOf200RulesVsFirstLoad) {
  TCenterFolder folder("zq_bench_reload_");
  const auto makeApp = [&] { return folder.MakeApp(); };
  folder.SaveRules(200);
  const double firstStarted = Seconds();
  constexpr int kRounds = 5;
  for (int i = 0; i < kRounds; ++i) makeApp();
  const double firstLoad = (Seconds() - firstStarted) / kRounds;

  auto object = makeApp();
  Supports<IBOMObjectSlave>(object)->Initialize(nullptr);
  auto app = std::dynamic_pointer_cast<TCCApp>(object);
  const double reloadStarted = Seconds();
  for (int i = 0; i < kRounds; ++i) app->ReloadConfiguration(true);
  const double reload = (Seconds() - reloadStarted) / kRounds;
  const int rules = object->FindObject("BL/window_rules") ? object->FindObject("BL/window_rules")->GetContent()->GetCount() : 0;
  Supports<IBOMObjectSlave>(object)->Finalize();
  std::printf("# rules loaded: %d\n", rules);
  PrintRatio("FirstLoadOfTheDescription", firstLoad, 0);
  PrintRatio("Reload_ratio_to_first_load", reload, firstLoad);
  state.Run([] {});
}

}  // namespace
