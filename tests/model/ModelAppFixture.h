// The application tree of a description over the built-in data packed by the build and a
// temporary configuration folder, loaded again as often as a test likes. The fixture that derives
// sets the model's seams up and calls Unload before it puts them back.
#pragma once

#include <string>

#include "uicore/BOM_UI_Commands.h"
#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/core/BOMTemplates.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

namespace mtest {

class TModelApp {
 public:
  TModelApp(const TModelApp&) = delete;
  TModelApp& operator=(const TModelApp&) = delete;

  // Loads the description (again, after letting go of the previous tree).
  void Load(const std::string& description) {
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

  IUIElementPtr Rules() const { return Supports<IUIElement>(App->FindObject("BL/window_rules")); }
  // A new rule added to the list as the user interface adds one (it copies the default rule's
  // settings on "OnCreate").
  IUIElementPtr AddRule(const std::string& name) { return RunAddListItemCommand(&name, Rules(), false); }

  omtest::PackedData Data;
  omtest::TempFolder Folder;
  IBOMObjectPtr App;

 protected:
  TModelApp() = default;
  ~TModelApp() = default;
};

}  // namespace mtest
