// The rules model as the center loads it: the center's root under "BL" (image writer, parameter
// strings, priority order), the templates and built-in data, the system exclusions, and an options
// subtree that the tests fill, over a WindowRules.ini in a temporary configuration folder.
#pragma once

#include <memory>
#include <string>

#include "uicore/BOM_UI_Commands.h"
#include "model/uCenterWindowRules.h"
#include "model/uModelLoadClasses.h"
#include "model/uRuleParamStrings.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMTemplates.h"
#include "tests/model/ModelAppFixture.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

namespace mtest {

// options: children of "Options"; rulesFile: the rules stored in WindowRules.ini of the
// configuration folder, as the center loads them.
inline std::string CenterDescription(const std::string& options = "", bool defaultRuleEnabled = false,
                                     bool systemExclusions = false, bool rulesFile = false) {
  return std::string(R"(<App>
  <Templates partial_load="\file=res:iniresource/BL_templates.ini"/>
  <Options type="object">)") + options + R"(</Options>
  <BL template="BLPredefinedStructure")" +
         (rulesFile ? R"( ownstorage="\file=WindowRules.ini")" : "") + ">" +
         (systemExclusions
              ? R"(<SystemExclusions type="SYSTEMEXCLUSIONS" partial_load="\file=res:iniresource/SystemExclusions.ini"/>)"
              : "") +
         R"(<DefaultWindowRule><params><param name="Enabled">)" + (defaultRuleEnabled ? "-1" : "0") +
         R"(</param></params></DefaultWindowRule>
  </BL>
</App>)";
}

class CenterRules : public TModelApp {
 public:
  CenterRules() {
    RegisterWindowRuleModelClasses();
    RegisterCenterVelmoraWindowsClass();
    TBOMObject::SetCenterBuild(true);
    ResetModelServices();
    TBOMObject::SetConfigFolder(Folder.Config());
    LoadLanguage("");
  }
  ~CenterRules() {
    Unload();
    TBOMObject::SetConfigFolder("");
    TBOMObject::SetCenterBuild(false);
    ResetModelServices();
  }

  std::shared_ptr<TCenterVelmoraWindows> Root() const {
    return std::dynamic_pointer_cast<TCenterVelmoraWindows>(App->FindObject("BL"));
  }
  IBOMObjectPtr DefaultRule() const { return App->FindObject("BL/DefaultWindowRule"); }
};

}  // namespace mtest
