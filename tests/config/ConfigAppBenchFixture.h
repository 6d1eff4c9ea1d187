// The configuration program's tree from the shipped description without windows, with 200 rules
// saved once: the fixture of the program's benchmarks.
#pragma once

#include <memory>
#include <string>

#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Objects.h"
#include "model/uWindowRules.h"
#include "tests/config/ConfigAppFixture.h"

namespace configbench {

// The program's tree from the shipped description, without windows, with rules (200 unless asked)
// saved once.
struct TAppWithRules {
  omtest::PackedData Data;
  omtest::TempFolder Folder;
  int Sent = 0;
  configtest::TConfigAppSeams Seams{Folder, Services()};
  std::shared_ptr<TCBApp> App;
  IBOMObjectPtr Rules;

  TCBAppServices Services() {
    TCBAppServices services;
    services.SendCenterCommand = [this](int32_t, const std::string&) { ++Sent; };
    services.RequestCenterCommand = [](TCBApp&) {};
    return services;
  }
  int Count;

  explicit TAppWithRules(int count = 200) : Count(count) {
    App = configtest::StartConfigApp();
    auto list = Supports<IUIElement>(App->FindObject("BL/window_rules"));
    for (int r = 0; r < count; ++r) {
      const std::string name = "Rule " + std::to_string(r);
      RunAddListItemCommand(&name, list, false);
    }
    Rules = App->FindObject("BL/window_rules");
    Save();
  }
  ~TAppWithRules() { configtest::StopConfigApp(App); }
  // One rule's change, different every round, so each save has something to write.
  void ChangeOneRule(int round) {
    IBOMObjectPtr rule = Rules->FindObject("Rule " + std::to_string(round % Count));
    IBOMObjectPtr criterion = rule->FindObject(ModelPaths::kRuleCriterions)->FindObject("WINDOWCLASSNAMECRITERION");
    criterion->SetParam("criterion_text", Variant("Class" + std::to_string(round)));
  }
  void Save() {
    auto save = std::dynamic_pointer_cast<IUICommand>(CreateBOMObject("bomuicommand", "AppSave"));
    App->HandleCommand(save, App->SelfElement());
  }
};
using TAppWith200Rules = TAppWithRules;

}  // namespace configbench
