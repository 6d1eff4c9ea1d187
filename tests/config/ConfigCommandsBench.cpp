// One pass of the configuration program's command update (its timer runs it every 100 ms while
// the program is in front) over the shipped description, with the main window shown on real
// forms and 50 or 200 rules in the model. A pass well under 5 ms keeps the idle program quiet.
// Also measured: the pass right after a model list gained an item, which walks the whole tree.
// ZQ_COMMANDS_BENCH_BREAKDOWN=1 prints where such a whole walk spends its time: by top-level
// sub-object, and the costliest commands by type and name.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/app/uCBApp.h"
#include "config/app/uConfigForms.h"
#include "config/app/uConfigProgram.h"
#include "config/controls/BOM_UI_ListView.h"
#include "config/forms/Forms.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Objects.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMListChanges.h"
#include "objectmodel/core/BOMTemplates.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"
#include "tests/testlib/WinBench.h"

namespace {

double Now() {
  LARGE_INTEGER f, c;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

void Pump() {
  for (int i = 0; i < 50; ++i) Application().ProcessMessages();
}

// The program as it runs: its classes, forms and services, the application object from the
// shipped description over a temporary configuration folder, the rules, and the main window.
class TRunningProgram {
 public:
  explicit TRunningProgram(int rules) {
    FindTemplate("");
    RegisterConfigProgramClasses();
    InstallConfigProgramServices();
    RegisterConfigForms();
    TBOMObject::SetConfigFolder(FFolder.Config());
    LoadLanguage("");
    SetUIPreferencesFolderProvider([preferences = FFolder.Config() + "\\"] { return preferences; });
    // No center, no messenger, no timer of its own: the benchmark runs the passes.
    TCBAppServices services;
    services.SendCenterCommand = [](int32_t, const std::string&) {};
    services.RequestCenterCommand = [](TCBApp&) {};
    SetCBAppServices(services);
    App = std::dynamic_pointer_cast<TCBApp>(CreateBOMObject("App", "App"));
    App->SetDocumentPath("res:iniresource/config.ini");
    App->Initialize(nullptr);
    auto list = Supports<IUIElement>(App->FindObject("BL/window_rules"));
    for (int r = 0; r < rules; ++r) {
      const std::string name = "Rule " + std::to_string(r);
      RunAddListItemCommand(&name, list, false);
    }
    Window = App->GetUI()->ShowWindow("main_wnd", App->SelfElement(), nullptr, std::string(), nullptr);
    Pump();
  }
  ~TRunningProgram() {
    if (Window) Window->Close(true);
    Window.reset();
    Pump();
    if (App && App->IsInitialized()) App->Finalize();
    App.reset();
    ReleaseTemplateList();
    SetCBAppServices({});
    SetUIPreferencesFolderProvider(nullptr);
    TBOMObject::SetConfigFolder("");
  }

  std::shared_ptr<TCBApp> App;
  TUIWindowPtr Window;

 private:
  omtest::PackedData FData;
  omtest::TempFolder FFolder;
};

// The walk of UpdateCommands, timed: each command's Update by "type name/name", and the whole
// walk by top-level sub-object of the application.
struct TBreakdown {
  std::map<std::string, double> ByCommand;
  std::map<std::string, int> Calls;
  int Elements = 0;

  void Walk(const IBOMObjectPtr& object) {
    auto element = std::dynamic_pointer_cast<TUIElement>(object);
    if (!element) return;
    ++Elements;
    if (auto commands = element->GetCommands(); commands && !commands->ContentEmpty()) {
      auto content = commands->GetContent();
      for (int i = 0; i < content->GetCount(); ++i) {
        auto command = content->ItemSupports<IUICommand>(i);
        if (!command) continue;
        const double started = Now();
        command->Update();
        const std::string key = command->GetTypeName() + "/" + command->GetName();
        ByCommand[key] += Now() - started;
        ++Calls[key];
      }
    }
    if (!object->SubObjectsEmpty())
      for (int i = 0, n = object->GetSubObjects()->GetCount(); i < n; ++i) Walk(object->GetSubObjects()->GetItemAt(i));
    if (!object->ContentEmpty())
      for (int i = 0, n = object->GetContent()->GetCount(); i < n; ++i) Walk(object->GetContent()->GetItemAt(i));
  }
};

void PrintBreakdown(const std::shared_ptr<TCBApp>& app) {
  TBreakdown breakdown;
  std::printf("where one pass goes:\n");
  auto subObjects = app->GetSubObjects();
  for (int i = 0; i < subObjects->GetCount(); ++i) {
    auto object = subObjects->GetItemAt(i);
    const int before = breakdown.Elements;
    const double started = Now();
    breakdown.Walk(object);
    std::printf("  %-20s %9.3f ms  %6d elements\n", object->GetName().c_str(), (Now() - started) * 1e3,
                breakdown.Elements - before);
  }
  std::vector<std::pair<double, std::string>> costly;
  double total = 0;
  for (const auto& [key, seconds] : breakdown.ByCommand) {
    costly.emplace_back(seconds, key);
    total += seconds;
  }
  std::sort(costly.rbegin(), costly.rend());
  std::printf("  commands' Update together %.3f ms; the costliest:\n", total * 1e3);
  for (size_t i = 0; i < costly.size() && i < 25; ++i)
    std::printf("  %9.3f ms %4d x %s\n", costly[i].first * 1e3, breakdown.Calls[costly[i].second],
                costly[i].second.c_str());
  std::fflush(stdout);
}

void MeasurePasses(zqbench::State& state, int rules, bool afterAChange) {
  TRunningProgram program(rules);
  if (!program.App || !program.App->IsInitialized() || !program.Window) {
    std::printf("the program did not start\n");
    return;
  }
  // As the user finds it: the rule list's first rule is selected, so the list commands ask the
  // rule as well as the list.
  auto list = std::dynamic_pointer_cast<TUIListViewControl>(program.Window->FindObject(
      "window_oneof/main_window_container/main_oneof/window_rules_detail_panel/rules_list"));
  if (!list || list->Rows().size() != static_cast<size_t>(rules) || list->SelectedRows() != std::vector<int>{0}) {
    std::printf("the rule list does not show the rules with the first selected\n");
    return;
  }
  // The first pass settles what a start leaves to it; the figure is the idle pass after it.
  program.App->UpdateCommands();
  Pump();
  if (const char* breakdown = std::getenv("ZQ_COMMANDS_BENCH_BREAKDOWN"); breakdown && *breakdown == '1')
    PrintBreakdown(program.App);
  // Anything added to a model list makes the next pass walk the whole tree again.
  const uint64_t before = BOMListsGeneration();
  program.App->UpdateCommands();
  Pump();
  program.App->UpdateCommands();
  std::printf("items added to lists by two idle passes and the messages between: %llu\n",
              static_cast<unsigned long long>(BOMListsGeneration() - before));
  state.Run([&] {
    if (afterAChange) NoteBOMListsChanged();
    program.App->UpdateCommands();
  });
}

}  // namespace

ZQ_WINBENCH(OneCommandUpdatePassOfTheMainWindowWith50Rules) { MeasurePasses(state, 50, false); }

ZQ_WINBENCH(OneCommandUpdatePassOfTheMainWindowWith200Rules) { MeasurePasses(state, 200, false); }

ZQ_WINBENCH(OneCommandUpdatePassAfterAChangeWith200Rules) { MeasurePasses(state, 200, true); }
