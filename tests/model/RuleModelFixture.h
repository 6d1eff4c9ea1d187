// A rules model as the programs load it: the built-in data packed by the build, the template
// library filled from "res:iniresource/BL_templates.ini", and "/BL" over a WindowRules.ini in a
// temporary configuration folder.
#pragma once

#include <memory>
#include <string>

#include "uicore/BOM_UI_Commands.h"
#include "model/uModelLoadClasses.h"
#include "model/uWindowRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMTemplates.h"
#include "tests/model/ModelAppFixture.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

namespace mtest {

inline constexpr char kDescription[] = R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <BL template="BLPredefinedStructure" ownstorage="\file=WindowRules.ini"/>
</App>)";

class RuleModel : public TModelApp {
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

  void Load(const std::string& description = kDescription) { TModelApp::Load(description); }

  IBOMObjectPtr Root() const { return App->FindObject("BL"); }
  IUIElementPtr DefaultRule() const { return Supports<IUIElement>(App->FindObject("BL/DefaultWindowRule")); }

  // Runs a command of type "bomuicommand" with params on the element.
  static IUICommandPtr Run(const IUIElementPtr& element, const IUIElementPtr& target, const std::string& name,
                           std::initializer_list<std::pair<const char*, Variant>> params = {}) {
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", name));
    for (const auto& [key, value] : params) command->AddParam(key, value, 0);
    element->HandleCommand(command, target);
    return command;
  }
};

}  // namespace mtest
