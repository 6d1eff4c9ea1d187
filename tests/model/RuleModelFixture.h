// A rules model as the programs load it: the built-in data packed by the build, the template
// library filled from "res:iniresource/BL_templates.ini", and "/BL" over a WindowRules.ini in a
// temporary configuration folder.
#pragma once

#include <memory>
#include <string>

#include "config/ui/BOM_UI_Commands.h"
#include "model/uModelLoadClasses.h"
#include "model/uWindowRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMTemplates.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

namespace mtest {

inline constexpr char kDescription[] = R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <BL template="BLPredefinedStructure" ownstorage="\file=WindowRules.ini"/>
</App>)";

class RuleModel {
 public:
  RuleModel() {
    RegisterWindowRuleModelClasses();
    RegisterVelmoraWindowsClass();
    ResetModelServices();
    TBOMObject::SetConfigFolder(Folder.Config());
    // The built-in English texts, for the texts the model shows.
    LoadLanguage("");
  }
  ~RuleModel() {
    Unload();
    TBOMObject::SetConfigFolder("");
    ResetModelServices();
  }
  RuleModel(const RuleModel&) = delete;
  RuleModel& operator=(const RuleModel&) = delete;

  // Loads the application description (again, after letting go of the previous tree).
  void Load(const std::string& description = kDescription) {
    Unload();
    App = CreateBOMObject("object", "App");
    LoadObjectFromString(App, description);
    if (auto slave = Supports<IBOMObjectSlave>(App)) slave->Initialize(nullptr);
  }
  void Unload() {
    if (auto slave = Supports<IBOMObjectSlave>(App); slave && App->IsInitialized()) slave->Finalize();
    App.reset();
    ReleaseTemplateList();
  }

  IBOMObjectPtr Root() const { return App->FindObject("BL"); }
  IUIElementPtr Rules() const { return Supports<IUIElement>(App->FindObject("BL/window_rules")); }
  IUIElementPtr DefaultRule() const { return Supports<IUIElement>(App->FindObject("BL/DefaultWindowRule")); }

  // A new rule added to the list as the user interface adds one (it copies the default rule's
  // settings on "OnCreate").
  IUIElementPtr AddRule(const std::string& name) {
    return RunAddListItemCommand(&name, Rules(), false);
  }

  // Runs a command of type "bomuicommand" with params on the element.
  static IUICommandPtr Run(const IUIElementPtr& element, const IUIElementPtr& target, const std::string& name,
                           std::initializer_list<std::pair<const char*, Variant>> params = {}) {
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", name));
    for (const auto& [key, value] : params) command->AddParam(key, value, 0);
    element->HandleCommand(command, target);
    return command;
  }

  omtest::PackedData Data;
  omtest::TempFolder Folder;
  IBOMObjectPtr App;
};

}  // namespace mtest
