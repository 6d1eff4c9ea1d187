// The configuration program's tree from the shipped description without windows, with 200 rules
// saved once: the fixture of the program's benchmarks.
#pragma once

#include <memory>
#include <string>

#include "config/app/uCBApp.h"
#include "config/controls/BOM_UI_Containers.h"
#include "config/controls/BOM_UI_OneOf.h"
#include "config/ui/BOM_UI_Commands.h"
#include "config/ui/BOM_UI_Objects.h"
#include "config/ui/windows/BOM_UI_CommandTypes.h"
#include "config/ui/windows/BOM_UI_ProgramCommands.h"
#include "config/ui/windows/BOM_UI_Root.h"
#include "config/ui/windows/BOM_UI_Window.h"
#include "config/uimodel/BOM_UI_Transaction.h"
#include "model/uModelLoadClasses.h"
#include "model/uModelServices.h"
#include "model/uOptions.h"
#include "model/uRegistryOptions.h"
#include "model/uWindowRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMTemplates.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

namespace configbench {

class TBenchWidget : public IControlWidget {
 public:
  TBounds Bounds{0, 0, 100, 80};
  TBounds GetBounds() const override { return Bounds; }
  void SetBounds(const TBounds& b) override { Bounds = b; }
  TExtent GetClientSize() const override { return {Bounds.Width, Bounds.Height}; }
  void SetConstraints(const TSizeConstraints&) override {}
  bool GetEnabled() const override { return true; }
  void SetEnabled(bool) override {}
  bool GetVisible() const override { return false; }
  void SetVisible(bool) override {}
  bool IsWindowed() const override { return true; }
  void DisableAlign() override {}
  void EnableAlign() override {}
};

// The program's tree from the shipped description, without windows, with 200 rules saved once.
struct TAppWith200Rules {
  omtest::PackedData Data;
  omtest::TempFolder Folder;
  std::shared_ptr<TCBApp> App;
  IBOMObjectPtr Rules;
  int Sent = 0;

  TAppWith200Rules() {
    FindTemplate("");  // the process's template list first, so that it outlives the tree
    RegisterWindowRuleModelClasses();
    RegisterVelmoraWindowsClass();
    RegisterOptionsClasses();
    RegisterRegistryOptionsClasses();
    RegisterUITransactionClasses();
    RegisterUIRootClasses();
    RegisterUIOneOfClasses();
    RegisterUIContainerClasses();
    RegisterUICommandTypeClasses();
    RegisterUIProgramCommandClasses();
    RegisterCBAppClass();
    ResetModelServices();
    TBOMObject::SetConfigFolder(Folder.Config());
    LoadLanguage("");
    SetControlWidgetFactory([](TUIControl&) { return std::make_unique<TBenchWidget>(); });
    SetUIMessageLoop({[] {}, [] {}});
    SetUIPreferencesFolderProvider([this] { return Folder.Path().string() + "/"; });
    TCBAppServices services;
    services.SendCenterCommand = [this](int32_t, const std::string&) { ++Sent; };
    services.RequestCenterCommand = [](TCBApp&) {};
    SetCBAppServices(services);
    App = std::dynamic_pointer_cast<TCBApp>(CreateBOMObject("App", "App"));
    App->SetDocumentPath("res:iniresource/config.ini");
    App->Initialize(nullptr);
    auto list = Supports<IUIElement>(App->FindObject("BL/window_rules"));
    for (int r = 0; r < 200; ++r) {
      const std::string name = "Rule " + std::to_string(r);
      RunAddListItemCommand(&name, list, false);
    }
    Rules = App->FindObject("BL/window_rules");
    Save();
  }
  ~TAppWith200Rules() {
    App->Finalize();
    App.reset();
    SetCBAppServices({});
    SetUIPreferencesFolderProvider(nullptr);
    SetUIMessageLoop({});
    SetControlWidgetFactory(nullptr);
    TBOMObject::SetConfigFolder("");
    ResetModelServices();
  }
  // One rule's change, different every round, so each save has something to write.
  void ChangeOneRule(int round) {
    IBOMObjectPtr rule = Rules->FindObject("Rule " + std::to_string(round % 200));
    IBOMObjectPtr criterion = rule->FindObject(ModelPaths::kRuleCriterions)->FindObject("WINDOWCLASSNAMECRITERION");
    criterion->SetParam("criterion_text", Variant("Class" + std::to_string(round)));
  }
  void Save() {
    auto save = std::dynamic_pointer_cast<IUICommand>(CreateBOMObject("bomuicommand", "AppSave"));
    App->HandleCommand(save, App->SelfElement());
  }
};

}  // namespace configbench
