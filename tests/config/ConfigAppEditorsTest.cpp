// The exclusion editor of the shipped description, with the real application object and model over
// stand-in widgets: it edits the chosen exclusion in each window that shows it, inside that
// window's own edits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_FindWindow.h"
#include "config/controls/BOM_UI_ListView.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_Window.h"
#include "model/uModelServices.h"
#include "model/uWindowRules.h"
#include "tests/config/ConfigAppFixture.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_UndoRedo.h"

namespace {

const std::string kMainExclusions = "window_oneof/main_window_container/main_oneof/excluded_windows_detail_panel/";
const std::string kSettingsExclusions = "window_oneof/main_panel/excluded_windows_detail_panel/";
const std::string kEditorInPanel = "excluded_window_bottom_panel/excluded_window_rule_panel/";
const std::string kCriteria = "name_criterions_wrapper/criterions_group/";

class ConfigAppEditors : public ::testing::Test {
 protected:
  omtest::PackedData Data;
  omtest::TempFolder Folder;
  configtest::TConfigAppSeams Seams{Folder, Services()};
  std::shared_ptr<TCBApp> App;

  static TCBAppServices Services() {
    TCBAppServices services;
    services.SendCenterCommand = [](int32_t, const std::string&) {};
    services.RequestCenterCommand = [](TCBApp&) {};
    return services;
  }
  void SetUp() override {
    configtest::RegisterShownPageControlClasses();
    App = configtest::StartConfigApp();
    ASSERT_TRUE(App);
    ASSERT_TRUE(App->IsInitialized());
    // Two exclusions in the model: "Editor" for the class "ZqEditor" and "Viewer" by file name.
    auto exclusions = Supports<IUIList>(App->FindObject("BL/DefaultWindowRule/conditions"));
    ASSERT_TRUE(exclusions);
    for (const char* name : {"Editor", "Viewer"}) {
      auto condition = Supports<IUIElement>(CreateBOMObject("condition", name));
      ASSERT_TRUE(condition);
      exclusions->AddItem(condition);
    }
    Criterion(App, "Editor", "WINDOWCLASSNAMECRITERION")->SetParam("criterion_text", Variant("ZqEditor"));
    Criterion(App, "Viewer", "WINDOWFILENAMECRITERION")->SetParam("criterion_text", Variant("VIEWER.EXE"));
  }
  TUIWindowPtr MainWindow() {
    if (auto shown = App->GetUI()->FindWindow("main_wnd")) return shown;
    return App->GetUI()->ShowWindow("main_wnd", App->SelfElement(), nullptr, "", nullptr);
  }
  void TearDown() override {
    configtest::StopConfigApp(App);
  }

  static IBOMObjectPtr Exclusion(const IBOMObjectPtr& root, const std::string& name) {
    return root ? root->FindObject("BL/DefaultWindowRule/conditions/" + name) : nullptr;
  }
  static IBOMObjectPtr Criterion(const IBOMObjectPtr& root, const std::string& name, const std::string& type) {
    auto exclusion = Exclusion(root, name);
    return exclusion ? exclusion->FindObject("criterions/" + type) : nullptr;
  }
  // What the list does when the user chooses the exclusion's row (stand-in widgets have no rows to
  // choose).
  static void Choose(const TUIWindowPtr& window, const std::string& list, const std::string& name) {
    auto control = window->FindObject(list);
    auto exclusion = Exclusion(window->GetEditedElement(), name);
    ASSERT_TRUE(control && exclusion) << list << " " << name;
    control->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(exclusion)));
  }
  static std::vector<std::string> Names(const IBOMObjectPtr& root) {
    std::vector<std::string> names;
    auto list = Supports<IUIList>(root->FindObject("BL/DefaultWindowRule/conditions"));
    for (int i = 0; list && i < list->GetItemCount(); ++i) names.push_back(list->GetItem(Variant(i))->GetName());
    return names;
  }
};

// The editor follows the exclusion chosen in the list and writes into the window's own copy: the
// name, the switch, a criterion's switch and pattern and the caption's match mode. The same
// description serves the main window's page, the settings window that "Exclude" opens and the
// exclusion's own window that a double click (its "EditListItem") opens over the main window's
// edits; each commits on Apply.
TEST_F(ConfigAppEditors, TheExclusionEditorEditsTheChosenExclusionInEveryWindowThatShowsIt) {
  TUIWindowPtr main;
  struct TCase {
    std::string window, editor;
    std::function<TUIWindowPtr()> open;
  };
  const TCase cases[] = {
      {"main window", kMainExclusions + kEditorInPanel,
       [&] {
         main = MainWindow();
         if (main) Choose(main, kMainExclusions + "excluded_windows_list", "Editor");
         return main;
       }},
      {"exclusion window", "exclusion_oneof/exclusion_detail_panel/",
       [&] {
         // What a double click on the exclusion's row runs on it; the window commits into the
         // main window's edits.
         main = MainWindow();
         auto exclusion = main ? Supports<IUIElement>(Exclusion(main->GetEditedElement(), "Editor")) : nullptr;
         if (!exclusion) return TUIWindowPtr();
         CreateAndRunCommand(exclusion, exclusion, "EditListItem", "bomuicommand");
         return App->GetUI()->FindWindow("exclusion_details_window_Editor");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.window);
    auto window = c.open();
    ASSERT_TRUE(window);
    auto copy = window->GetEditedElement();
    const auto control = [&](const std::string& path) { return window->FindObject(c.editor + path); };

    ASSERT_TRUE(control("name_criterions_wrapper/enabled_item_wrapper/item_name"));
    EXPECT_EQ(control("name_criterions_wrapper/enabled_item_wrapper/item_name")->GetParamStr("Caption"), "Editor");
    EXPECT_EQ(control(kCriteria + "class_text")->GetParamStr("Caption"), "ZqEditor");
    EXPECT_TRUE(control(kCriteria + "class_enabled")->GetParamBool("Checked", false));
    EXPECT_TRUE(control("name_criterions_wrapper/enabled_item_wrapper/item_enabled")->GetParamBool("Checked", false));

    control(kCriteria + "class_text")->SetParam("Caption", Variant("ZqEditorFrame"));
    control(kCriteria + "caption_enabled")->SetParam("Checked", Variant(true));
    control(kCriteria + "caption_text")->SetParam("Caption", Variant("Draft"));
    control(kCriteria + "caption_mode")->SetParam("Position", Variant("0"));
    control("name_criterions_wrapper/enabled_item_wrapper/item_enabled")->SetParam("Checked", Variant(false));
    EXPECT_EQ(Criterion(copy, "Editor", "WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"), "ZqEditorFrame");
    EXPECT_EQ(Criterion(copy, "Editor", "WINDOWCAPTIONCRITERION")->GetParamStr("criterion_text"), "Draft");
    EXPECT_EQ(Criterion(copy, "Editor", "WINDOWCAPTIONCRITERION")->GetParamInt("exact_search", -1), 0);
    EXPECT_TRUE(Criterion(copy, "Editor", "WINDOWCAPTIONCRITERION")->GetParamBool("Enabled", false));
    EXPECT_FALSE(Exclusion(copy, "Editor")->GetParamBool("Enabled", true));
    EXPECT_EQ(Criterion(App, "Editor", "WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"), "ZqEditor")
        << "the model waits for the window's Apply";

    window->Apply();
    if (main != window) {
      EXPECT_EQ(Criterion(main->GetEditedElement(), "Editor", "WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"),
                "ZqEditorFrame");
      main->Apply();
    }
    EXPECT_EQ(Criterion(App, "Editor", "WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"), "ZqEditorFrame");
    EXPECT_EQ(Criterion(App, "Editor", "WINDOWCAPTIONCRITERION")->GetParamStr("criterion_text"), "Draft");
    EXPECT_FALSE(Exclusion(App, "Editor")->GetParamBool("Enabled", true));
    // Back as it was for the next window.
    Exclusion(App, "Editor")->SetParam("Enabled", Variant(true));
    Criterion(App, "Editor", "WINDOWCLASSNAMECRITERION")->SetParam("criterion_text", Variant("ZqEditor"));
    Criterion(App, "Editor", "WINDOWCAPTIONCRITERION")->SetParam("Enabled", Variant(false));
    Criterion(App, "Editor", "WINDOWCAPTIONCRITERION")->SetParam("criterion_text", Variant(""));
  }
}

// The exclusion's own window saves as the rule's does: its OK commits into the main window's
// edits and applies them, so the edit reaches the model and the files (and the center is told)
// without a second step in the main window.
TEST_F(ConfigAppEditors, TheExclusionWindowsOKSavesItsEdit) {
  int told = 0;
  TCBAppServices services = Services();
  services.SendCenterCommand = [&](int32_t, const std::string&) { ++told; };
  SetCBAppServices(services);
  auto main = MainWindow();
  ASSERT_TRUE(main);
  auto exclusion = Supports<IUIElement>(Exclusion(main->GetEditedElement(), "Editor"));
  ASSERT_TRUE(exclusion);
  CreateAndRunCommand(exclusion, exclusion, "EditListItem", "bomuicommand");
  auto window = App->GetUI()->FindWindow("exclusion_details_window_Editor");
  ASSERT_TRUE(window);
  window->FindObject("exclusion_oneof/exclusion_detail_panel/" + kCriteria + "class_text")
      ->SetParam("Caption", Variant("ZqEditorSaved"));
  Supports<IUICommand>(window->FindObject("commands/OK"))->Execute();
  EXPECT_FALSE(App->GetUI()->FindWindow("exclusion_details_window_Editor")) << "OK closes the window";
  EXPECT_EQ(Criterion(App, "Editor", "WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"), "ZqEditorSaved");
  EXPECT_GE(told, 1) << "nothing was saved";
  EXPECT_FALSE(main->HasUnsavedChanges());
  SetCBAppServices(Services());
}

// "Exclude this window" opens the settings window on a new exclusion made from the window: the
// list there has it chosen, its editor shows the window's facts, and the picker refills them.
TEST_F(ConfigAppEditors, ExcludeOpensTheEditorOnTheNewExclusionAndThePickerRefillsIt) {
  SetPickedWindowReader([](uintptr_t wnd) {
    TModelWindowInfo info;
    info.Wnd = wnd;
    info.WindowClass = "ZqPicked";
    info.WindowCaption = "Picked";
    info.FileName = "C:\\Tools\\PICKED.EXE";
    return info;
  });
  struct TReaderReset {
    ~TReaderReset() { SetPickedWindowReader(nullptr); }
  } reset;
  TModelWindowInfo notepad;
  notepad.Wnd = 0x4321;
  notepad.WindowClass = "Notepad";
  notepad.WindowCaption = "notes - Notepad";
  notepad.FileName = "C:\\Windows\\NOTEPAD.EXE";
  auto window = App->OpenWindowExclusion(notepad);
  ASSERT_TRUE(window);
  auto copy = window->GetEditedElement();
  const std::vector<std::string> names = Names(copy);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "notes - Notepad") << "a new exclusion in the window's copy";
  const std::string editor = kSettingsExclusions + kEditorInPanel;
  EXPECT_EQ(window->FindObject(kSettingsExclusions + "excluded_windows_list")->GetParamStr("UIElementName"),
            "notes - Notepad");
  Choose(window, kSettingsExclusions + "excluded_windows_list", "notes - Notepad");
  auto name = window->FindObject(editor + "name_criterions_wrapper/enabled_item_wrapper/item_name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->GetParamStr("Caption"), "notes - Notepad");
  EXPECT_EQ(window->FindObject(editor + kCriteria + "class_text")->GetParamStr("Caption"), "Notepad");

  auto* picker = dynamic_cast<TUIFindWindowControl*>(window->FindObject(editor + kCriteria + "window_picker").get());
  ASSERT_TRUE(picker);
  picker->AimStarted();
  picker->AfterSelect(0x1111);
  picker->AimEnded();
  EXPECT_EQ(Criterion(copy, "notes - Notepad", "WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"), "ZqPicked");
  EXPECT_EQ(window->FindObject(editor + kCriteria + "class_text")->GetParamStr("Caption"), "ZqPicked");
  EXPECT_FALSE(Exclusion(App, "notes - Notepad")) << "nothing reaches the model before Apply";
  window->Apply();
  EXPECT_EQ(Criterion(App, "notes - Notepad", "WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"),
            "ZqPicked");
}

// The log window's context for an exclusion ("Modify" on an event of an excluded window) reaches the
// main window's exclusions: the navigation node, the exclusion to choose, and the name field it
// focuses.
TEST_F(ConfigAppEditors, TheContextOfAnExclusionShowsItInTheMainWindowsEditor) {
  const std::string context =
      "\\MainWindowUIContext={\\control={\\name=window_oneof\\context={\\params={\\CurrentChild=main_window_"
      "container}\\control={\\name=main_window_container/main_navigation_panel/navigation_panel\\context={\\params="
      "{\\CurrentPage=window_rules_page}\\control={\\name=window_rules_page/navigation_tree\\context={\\params={"
      "\\CurrentPath=conditions}}}}}\\control={\\name=main_window_container/main_oneof/excluded_windows_detail_panel/"
      "excluded_windows_list\\context={\\params={\\UIElementName=Viewer}}}}}\\control={\\name=/UI/main_wnd\\context="
      "{\\params={\\ActiveControl=main_control/main_oneof/excluded_windows_detail_panel/excluded_window_bottom_panel/"
      "excluded_window_rule_panel/name_criterions_wrapper/enabled_item_wrapper/item_name}}}}";
  auto main = MainWindow();
  ASSERT_TRUE(main);
  TCenterPendingCommand command;
  command.Command = kPendingMainWindow;
  ReadPendingCommandParameters(context, command);
  ASSERT_EQ(App->RunPendingCommand(command), main);
  auto tree = main->FindObject(
      "window_oneof/main_window_container/main_navigation_panel/navigation_panel/window_rules_page/navigation_tree");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetParamStr("CurrentPath"), "conditions");
  EXPECT_EQ(main->FindObject(kMainExclusions + "excluded_windows_list")->GetParamStr("UIElementName"), "Viewer");
  // The field the context focuses, found the way the window finds it.
  auto field = main->FindObject("main_control/main_oneof/excluded_windows_detail_panel/excluded_window_bottom_panel/"
                                "excluded_window_rule_panel/name_criterions_wrapper/enabled_item_wrapper/item_name");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->GetTypeName(), "edit");
}

// An exclusion deleted in the main window (as its list deletes the chosen row) leaves the model
// alone until the window commits, and is one step of the window's undo: the undo brings it back
// and leaves an older edit of the window alone.
TEST_F(ConfigAppEditors, AnExclusionDeletedInTheMainWindowComesBackWithOneUndo) {
  auto main = MainWindow();
  ASSERT_TRUE(main);
  auto copy = main->GetEditedElement();
  auto general = copy->FindObject("Options/WindowSnapping");
  ASSERT_TRUE(general);
  const bool was = general->GetParamBool("snap_to_windows", false);
  general->SetParam("snap_to_windows", Variant(!was));
  auto exclusions = Supports<IUIElement>(copy->FindObject("BL/DefaultWindowRule/conditions"));
  auto viewer = Supports<IUIElement>(Exclusion(copy, "Viewer"));
  ASSERT_TRUE(exclusions && viewer);
  auto engine = std::dynamic_pointer_cast<TUIBaseUndoRedo>(exclusions->GetUndoRedoEngine());
  ASSERT_TRUE(engine) << "the exclusions record their changes";
  auto command = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "DeleteListItem"));
  ASSERT_TRUE(command);

  viewer->HandleCommand(command, viewer);
  if (command->GetResult() == UI_RESULT_NOT_HANDLED) exclusions->HandleCommand(command, viewer);
  ASSERT_FALSE(Exclusion(copy, "Viewer")) << "deleted";
  EXPECT_TRUE(Exclusion(App, "Viewer")) << "in the window's edits only: the model keeps it until Apply";
  engine->Undo();
  EXPECT_TRUE(Exclusion(copy, "Viewer")) << "the undo brings it back";
  EXPECT_NE(general->GetParamBool("snap_to_windows", false), was) << "and leaves the older edit";
}

// The copy dialog edits a copy of the main window's copy: the settings copied there from one rule
// into another (its OK: "CopyRuleSettings" on the target, then Apply) reach the main window's copy,
// and the model when that commits; the source and the target's own conditions stay as they were.
TEST_F(ConfigAppEditors, RuleSettingsCopiedInTheCopyDialogReachTheModelThroughTheMainWindow) {
  auto rules = Supports<IUIElement>(App->FindObject("BL/window_rules"));
  ASSERT_TRUE(rules);
  for (const std::string name : {"Alpha", "Beta"}) ASSERT_TRUE(RunAddListItemCommand(&name, rules, false));
  const std::string buttons = "triggers/CaptionButtons";
  App->FindObject("BL/window_rules/Alpha/" + buttons)->SetParam("skin", Variant("Office2007_Silver"));
  App->FindObject("BL/window_rules/Alpha/" + buttons + "/agents/StayOnTop")->SetParam("Enabled", Variant(false));
  App->FindObject("BL/window_rules/Beta/conditions/DefaultCondition/criterions/WINDOWCLASSNAMECRITERION")
      ->SetParam("criterion_text", Variant("BetaClass"));
  const std::string before = App->FindObject("BL/window_rules/Beta/" + buttons)->GetParamStr("skin");
  ASSERT_NE(before, "Office2007_Silver");

  auto main = MainWindow();
  ASSERT_TRUE(main);
  auto dialog = App->GetUI()->ShowWindow("copy_rule_window", main->GetEditedElement(), nullptr, "", nullptr);
  ASSERT_TRUE(dialog);
  auto copy = dialog->GetEditedElement();
  auto target = Supports<IUIElement>(copy->FindObject("BL/window_rules/Beta"));
  ASSERT_TRUE(target);
  auto command = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "CopyRuleSettings"));
  command->AddParam("SourceRuleName", Variant("Alpha"), 0);
  target->HandleCommand(command, target);
  ASSERT_EQ(command->GetResult(), UI_RESULT_HANDLED);
  EXPECT_EQ(copy->FindObject("BL/window_rules/Beta/" + buttons)->GetParamStr("skin"), "Office2007_Silver");
  EXPECT_EQ(App->FindObject("BL/window_rules/Beta/" + buttons)->GetParamStr("skin"), before) << "not yet";

  auto apply = Supports<IUICommand>(dialog->FindObject("commands/Apply"));
  ASSERT_TRUE(apply);
  apply->Execute();
  const auto beta = [&](const std::string& path) { return App->FindObject("BL/window_rules/Beta/" + path); };
  ASSERT_TRUE(beta(buttons));
  EXPECT_EQ(beta(buttons)->GetParamStr("skin"), "Office2007_Silver");
  ASSERT_TRUE(beta(buttons + "/agents/StayOnTop"));
  EXPECT_FALSE(beta(buttons + "/agents/StayOnTop")->GetParamBool("Enabled", true));
  EXPECT_EQ(beta("conditions/DefaultCondition/criterions/WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"),
            "BetaClass");
  // One of each trigger, as before.
  auto triggers = Supports<IUIList>(beta("triggers"));
  auto alphaTriggers = Supports<IUIList>(App->FindObject("BL/window_rules/Alpha/triggers"));
  ASSERT_TRUE(triggers && alphaTriggers);
  EXPECT_EQ(triggers->GetItemCount(), alphaTriggers->GetItemCount());
  EXPECT_EQ(App->FindObject("BL/window_rules/Alpha/" + buttons)->GetParamStr("skin"), "Office2007_Silver");
}

// The window's theme-change command reaches the navigation's style manager (it names its command).
TEST_F(ConfigAppEditors, TheMainWindowsThemeChangeCommandReachesTheStyleManager) {
  auto main = MainWindow();
  ASSERT_TRUE(main);
  auto link = main->FindObject("commands/" + main->GetParamStr("ThemeChangedCommand"));
  ASSERT_TRUE(link);
  auto bound = link->GetParam("UICommand", Variant()).AsIntf<IBOMObject>();
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->FindObject("../.."), main->FindObject("window_oneof/main_window_container/nav_panel_style_manager"));
  EXPECT_EQ(bound->GetName(), "ThemeChanged");
}

}  // namespace
