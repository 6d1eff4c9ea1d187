// The configuration program's application object over the shipped description (config.ini,
// UI.ini, the rule templates) without windows: every seam it reads is set for a temporary
// configuration folder, stand-in widgets and stand-in forms, and put back at the end.
#pragma once

#include <memory>
#include <string>

#include "config/app/uCBApp.h"
#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_Containers.h"
#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_NavBar.h"
#include "config/controls/BOM_UI_NavControls.h"
#include "config/controls/BOM_UI_OneOf.h"
#include "config/controls/BOM_UI_TabControl.h"
#include "config/controls/BOM_UI_Tables.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_PageSearch.h"
#include "config/windows/BOM_UI_ProgramCommands.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "config/uimodel/BOM_UI_Transaction.h"
#include "model/uModelLoadClasses.h"
#include "model/uModelServices.h"
#include "model/uOptions.h"
#include "model/uRegistryOptions.h"
#include "model/uWindowRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMTemplates.h"
#include "tests/config/UIFakeForm.h"
#include "tests/config/UIFakeWidgets.h"
#include "tests/objectmodel/ObjectModelTestFiles.h"

namespace configtest {

// The controls the shipped windows and pages are made of, for tests that show them.
inline void RegisterShownPageControlClasses() {
  RegisterUIControlClasses();
  RegisterUITableClasses();
  RegisterUIEditControlClasses();
  RegisterUIButtonControlClasses();
  RegisterUIDisplayControlClasses();
  RegisterUIToolItemClasses();
  RegisterUIToolBarClass();
  RegisterUINavBarClass();
  RegisterUIListControlClasses();
  RegisterUINavControlClasses();
  RegisterUITabControlClass();
}

// The classes the application object and its windows are made of; the controls of the option
// pages are left to the tests that show them.
inline void RegisterConfigAppClasses() {
  RegisterWindowRuleModelClasses();
  RegisterVelmoraWindowsClass();
  RegisterOptionsClasses();
  RegisterRegistryOptionsClasses();
  RegisterUITransactionClasses();
  RegisterUIRootClasses();
  RegisterUIOneOfClasses();
  RegisterUIContainerClasses();
  RegisterUICommandTypeClasses();
  RegisterUIPageSearchClasses();
  RegisterUIProgramCommandClasses();
  RegisterCBAppClass();
}

// Set while it lives; the services are the test's (what it records of the center's commands).
class TConfigAppSeams {
 public:
  TConfigAppSeams(const omtest::TempFolder& folder, const TCBAppServices& services) {
    FindTemplate("");  // the process's template list first, so that it outlives every tree
    RegisterConfigAppClasses();
    ResetModelServices();
    TBOMObject::SetConfigFolder(folder.Config());
    LoadLanguage("");
    SetControlWidgetFactory([](TUIControl&) { return std::make_unique<uitest::TFakeControlWidget>(); });
    SetUIWindowFormFactory([](IControlWidget*) { return std::make_unique<uitest::TFakeForm>(); });
    SetUIMessageLoop({[] {}, [] {}});
    SetUIPreferencesFolderProvider([preferences = folder.Path().string() + "/"] { return preferences; });
    SetCBAppServices(services);
  }
  ~TConfigAppSeams() {
    SetCBAppServices({});
    SetUIPreferencesFolderProvider(nullptr);
    SetUIMessageLoop({});
    SetUIWindowFormFactory(nullptr);
    SetControlWidgetFactory(nullptr);
    TBOMObject::SetConfigFolder("");
    ResetModelServices();
  }
  TConfigAppSeams(const TConfigAppSeams&) = delete;
  TConfigAppSeams& operator=(const TConfigAppSeams&) = delete;
};

// The application object from the shipped description, initialized (check IsInitialized).
inline std::shared_ptr<TCBApp> StartConfigApp() {
  auto app = std::dynamic_pointer_cast<TCBApp>(CreateBOMObject("App", "App"));
  if (!app) return nullptr;
  app->SetDocumentPath("res:iniresource/config.ini");
  app->Initialize(nullptr);
  return app;
}

// Ends the tree and drops the templates it loaded, so the next start reads them again.
inline void StopConfigApp(std::shared_ptr<TCBApp>& app) {
  if (app && app->IsInitialized()) app->Finalize();
  app.reset();
  ReleaseTemplateList();
}

}  // namespace configtest
