// The rule editor over the shipped description, the real application object and model, with
// stand-in widgets: every setting a rule stores is written by some control of the editor (the
// settings of the chosen button, automatic action or action included), an edit on each page
// reaches the main window's copy after OK and WindowRules.ini after Save, and the default rule
// opens from the main window without a name to change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_OneOf.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "uicore/BOM_UI_Commands.h"
#include "tests/config/ConfigAppFixture.h"
#include "support/Routines.h"
#ifdef _WIN32
#include "config/controls/BOM_UI_FindWindow.h"
#include "config/windows/BOM_UI_FormRegistry.h"
#include "config/windows/BOM_UI_GeometryCommands.h"
#include "tests/testlib/WinTest.h"
// The program's own windows are found by name here, not the system's.
#undef FindWindow
#endif

namespace {

const std::string kPages = "window_oneof/main_panel/window_rule_detail_panel/detailed_panel/";

class RuleEditor : public ::testing::Test {
 protected:
  omtest::PackedData Data;
  omtest::TempFolder Folder;
  configtest::TConfigAppSeams Seams{Folder, Services()};
  std::shared_ptr<TCBApp> App;
  TUIWindowPtr Main;

  static TCBAppServices Services() {
    TCBAppServices services;
    services.SendCenterCommand = [](int32_t, const std::string&) {};
    services.RequestCenterCommand = [](TCBApp&) {};
    return services;
  }
  void SetUp() override {
    ModelServices().NotifyCenterRulesSaved = [] { return TCenterNotifyResult::Sent; };
    configtest::RegisterShownPageControlClasses();
#ifdef _WIN32
    // As the program does: the commands of the window pickers beside the geometry settings.
    RegisterUIFormCommandClasses();
    RegisterUIGeometryCommandClasses();
#endif
    // As the program does: a dynamic container makes its child from the UI description.
    SetDescribedControlFactory([](TUIControl& container, const std::string& name) -> IBOMObjectPtr {
      auto ui = FindUIRoot(container.Self());
      return ui ? ui->CreateControl(name) : nullptr;
    });
    App = configtest::StartConfigApp();
    ASSERT_TRUE(App);
    ASSERT_TRUE(App->IsInitialized());
    Main = App->GetUI()->ShowWindow("main_wnd", App->SelfElement(), nullptr, "", nullptr);
    ASSERT_TRUE(Main);
  }
  void TearDown() override {
    Main.reset();
    configtest::StopConfigApp(App);
    SetDescribedControlFactory(nullptr);
  }

  // A new rule in the main window's copy, and its editor.
  IUIElementPtr AddRule() {
    auto rules = Supports<IUIElement>(Main->GetEditedElement()->FindObject("BL/window_rules"));
    if (!rules) return nullptr;
    CreateAndRunCommand(rules, rules, "AddListItem", "bomuicommand");
    auto list = Supports<IUIList>(rules);
    return list && list->GetItemCount() > 0 ? list->GetItem(Variant(list->GetItemCount() - 1)) : nullptr;
  }
  TUIWindowPtr Edit(const IUIElementPtr& rule) {
    CreateAndRunCommand(rule, rule, "EditListItem", "bomuicommand");
    return App->GetUI()->FindWindow("single_settings_window_" + rule->GetName());
  }
  static void Ok(const TUIWindowPtr& editor) {
    // What OK runs (its links outlive a window that a stand-in form closes at once).
    Supports<IUICommand>(editor->FindObject("commands/Apply"))->Execute();
    Supports<IUICommand>(editor->FindObject("commands/Close"))->Execute();
  }
  static void Choose(const TUIWindowPtr& editor, const std::string& list, const IBOMObjectPtr& item) {
    auto control = editor->FindObject(kPages + list);
    ASSERT_TRUE(control) << list;
    control->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(item)));
  }
  static IBOMObjectPtr Control(const TUIWindowPtr& editor, const std::string& path) {
    auto found = editor->FindObject(kPages + path);
    EXPECT_TRUE(found) << path;
    return found ? found : CreateBOMObject("bomuicommand", "missing");
  }
};

// The items of a list as a user interface lists them: a rule's lists may still share their items
// with the template, which the raw content does not show.
std::vector<IBOMObjectPtr> ItemsOf(const IBOMObjectPtr& object) {
  std::vector<IBOMObjectPtr> items;
  if (auto list = Supports<IUIList>(object))
    for (int i = 0; i < list->GetItemCount(); ++i)
      if (auto item = list->GetItem(Variant(i))) items.push_back(item);
  return items;
}

// Every object of a rule's tree, with its path below the rule: its sub-objects and its items.
void Walk(const IBOMObjectPtr& object, const std::string& path,
          const std::function<void(const IBOMObjectPtr&, const std::string&)>& visit) {
  visit(object, path);
  std::vector<IBOMObjectPtr> children = ItemsOf(object);
  if (!object->SubObjectsEmpty())
    for (int i = 0; i < object->GetSubObjects()->GetCount(); ++i) children.push_back(object->GetSubObjects()->GetItemAt(i));
  for (const auto& item : children)
    if (item) Walk(item, path.empty() ? item->GetName() : path + "/" + item->GetName(), visit);
}

// The settings a control's data flows write into the rule, as "path below the rule|param": its
// writers into its element, and a checked list's check name on every row.
std::set<std::string> WrittenSettings(const TUIWindowPtr& editor, const IBOMObjectPtr& rule) {
  std::set<std::string> written;
  const std::string root = rule->GetPath();
  const auto below = [&](const IBOMObjectPtr& element) -> std::optional<std::string> {
    if (!element) return std::nullopt;
    const std::string path = element->GetPath();
    if (path == root) return std::string();
    if (path.compare(0, root.size() + 1, root + "/") != 0) return std::nullopt;
    return path.substr(root.size() + 1);
  };
  const auto visit = [&](const IBOMObjectPtr& control) {
    const auto element = Supports<IBOMObject>(control->GetParam("UIElement", Variant()).AsInterface());
    const auto at = below(element);
    if (!at) return;
    if (control->GetTypeName() == "listview" && control->GetParamBool("Checkbox", false))
      for (const auto& row : ItemsOf(element))
        written.insert((at->empty() ? "" : *at + "/") + row->GetName() + "|" + control->GetParamStr("CheckedName"));
    auto writers = control->SubObjectsEmpty() ? nullptr : control->GetSubObjects()->GetItemByName("writers");
    if (!writers || writers->ContentEmpty()) return;
    auto flows = writers->GetContent();
    for (int i = 0; i < flows->GetCount(); ++i) {
      auto flow = flows->GetItemAt(i);
      if (flow->GetParamStr("TargetObject") == "uielement") written.insert(*at + "|" + flow->GetParamStr("TargetParam"));
    }
  };
  // The shown controls: of a one-of, only its current child.
  std::function<void(const IBOMObjectPtr&)> shown = [&](const IBOMObjectPtr& control) {
    visit(control);
    const bool oneOf = control->GetTypeName() == "oneof";
    for (const auto& list : {control->SubObjectsEmpty() ? nullptr : control->GetSubObjects(),
                             control->ContentEmpty() ? nullptr : control->GetContent()})
      if (list)
        for (int i = 0; i < list->GetCount(); ++i)
          if (auto item = list->GetItemAt(i);
              item && (!oneOf || list != control->GetContent() || item->GetName() == control->GetParamStr("CurrentChild")))
            shown(item);
  };
  shown(editor);
  return written;
}

// The context settings of each action, as its agents carry them: what the user sets for one
// button, automatic action or click of that action.
const std::map<std::string, std::set<std::string>> kContextSettings = {
    {"TransparentWindow", {"transparency_level"}},
    {"AlignWindow",
     {"window_alignment", "align_x_shift_value", "align_x_shift_measure", "align_y_shift_value", "align_y_shift_measure"}},
    {"ResizeWindow", {"window_size"}},
    {"ChangeProgramPriority", {"new_priority"}},
    {"MoveToMonitor", {"monitor_index", "monitor_indexing_mode"}},
    {"ShellExecute", {"filename", "path", "params", "show_command", "verb"}},
    {"AltMinimize", {"minimize_mode"}},
    {"RuleSettings", {"menu_on_left_click"}},
};

// Stored values that are no user's setting, and why no control writes them.
const std::map<std::string, std::string> kInternal = {
    {"native_element", "marks the items this system ships"},
    {"item_index", "the lists' order (the buttons' arrows move it; menus follow the options' order)"},
    {"action_name", "which action an agent runs, fixed by its template"},
    {"action_kind", "how an agent runs its action, fixed by its template"},
    {"operation_name", "which operation an agent runs, fixed by its template"},
    {"transient", "an agent's operation leaves no state, fixed by its template"},
    {"overridable_context", "whether the window menu may override a button's context"},
    {"level", "the transparency layer an agent works on"},
    {"auto_action", "marks the automatic agents' runs"},
    {"source_action", "the action a synchronisation follows, fixed by its template"},
    {"operation_name_map", "a synchronisation's operation pairs, fixed by its template"},
    {"hot_spot", "the frame part of a click agent, fixed by its template"},
};

// Whole subtrees that other pages or other windows edit.
const std::map<std::string, std::string> kElsewhere = {
    {"|Enabled", "the rule's check box in the rule list"},
    {"conditions/DefaultCondition|", "the rule's one condition: always on, described by the rule"},
    {"triggers/HotKeys", "hot keys follow the options' hot-key page"},
    {"triggers/DestroyMessage", "its one agent runs an action of another edition"},
    {"triggers/Automation", "always on: the automation of other programs runs through it"},
    {"triggers/GhostInteraction|Enabled", "ghost interaction follows the ghost option's keys"},
    {"triggers/GhostInteraction/agents", "the trigger's one agent"},
    {"triggers/RollupSync/agents", "switched with their trigger"},
    {"triggers/TransparencySync/agents", "switched with their trigger"},
};

TEST_F(RuleEditor, EverySettingOfARuleIsWrittenByAControlOfTheEditor) {
  auto rule = AddRule();
  ASSERT_TRUE(rule);
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName());
  ASSERT_TRUE(copy);

  // What the editor writes: the controls of each page, shown in turn, and the settings panel of
  // every row of every list that has one.
  auto pages = editor->FindObject(kPages.substr(0, kPages.size() - 1));
  ASSERT_TRUE(pages);
  std::set<std::string> written;
  for (int i = 0; i < pages->GetContent()->GetCount(); ++i) {
    pages->SetParam("CurrentChild", Variant(pages->GetContent()->GetItemAt(i)->GetName()));
    const auto more = WrittenSettings(editor, copy);
    written.insert(more.begin(), more.end());
  }
  for (const std::string list : {"caption_buttons_panel/caption_buttons_list", "automatic_actions_panel/automatic_list",
                                 "window_menu_panel/window_menu_list", "actions_panel/actions_list",
                                 "frame_clicks_panel/frame_clicks_list"}) {
    pages->SetParam("CurrentChild", Variant(list.substr(0, list.find('/'))));
    auto control = Control(editor, list);
    const auto rows = ItemsOf(Supports<IBOMObject>(control->GetParam("UIElement", Variant()).AsInterface()));
    ASSERT_FALSE(rows.empty()) << list;
    for (const auto& row : rows) {
      Choose(editor, list, row);
      const auto more = WrittenSettings(editor, copy);
      written.insert(more.begin(), more.end());
    }
  }

  // Every stored setting of a rule, as the template of a new rule gives it (registered types only:
  // the loader skipped the others). The template, since a rule's copy takes its settings from it
  // only as they are reached.
  std::set<std::string> missing;
  int settings = 0;
  const auto structure = FindTemplate("WindowRulePredefinedStructure");
  ASSERT_TRUE(structure);
  Walk(structure, "", [&](const IBOMObjectPtr& object, const std::string& path) {
    for (const std::string& param : object->GetParamNames(0, 0)) {
      if (!object->IsParamStored(param) || param == "name") continue;
      const std::string key = path + "|" + param;
#ifndef _WIN32
      // The skin list, which writes the skin, exists only in the Windows build.
      if (key == "triggers/CaptionButtons|skin") continue;
#endif
      if (kInternal.count(param) || written.count(key)) {
        ++settings;
        continue;
      }
      bool elsewhere = false;
      for (const auto& [prefix, why] : kElsewhere) {
        const size_t bar = prefix.find('|');
        elsewhere = elsewhere || (bar == std::string::npos ? path.compare(0, prefix.size(), prefix) == 0
                                                           : key.compare(0, prefix.size(), prefix) == 0);
      }
      if (!elsewhere) missing.insert(key);
    }
  });
  EXPECT_GT(settings, 150);
  EXPECT_TRUE(missing.empty()) << [&] {
    std::string text = "no control writes:";
    for (const auto& key : missing) text += "\n  " + key;
    return text;
  }();

  // Each action's context settings, on every button and automatic action of that action; and
  // the table names every context setting the template gives an agent.
  const std::set<std::string> common = {"name", "Enabled",   "native_element", "action_name",     "action_kind",
                                        "item_index", "operation_name", "transient",       "overridable_context",
                                        "level",      "auto_action",    "lag_enabled",     "lag_interval"};
  for (const char* trigger : {"triggers/CaptionButtons/agents", "triggers/CreateMessage/agents"}) {
    const auto agents = ItemsOf(structure->FindObject(trigger));
    ASSERT_FALSE(agents.empty()) << trigger;
    for (const auto& agent : agents) {
      const std::string action = agent->GetParamStr("action_name");
      const auto table = kContextSettings.find(action);
      for (const std::string& param : agent->GetParamNames(0, 0)) {
        if (!agent->IsParamStored(param) || common.count(param)) continue;
        EXPECT_TRUE(table != kContextSettings.end() && table->second.count(param))
            << trigger << "/" << agent->GetName() << ": " << param << " is missing from the table";
      }
      if (table == kContextSettings.end()) continue;
      for (const std::string& param : table->second) {
        if (!agent->ParamExists(param)) continue;
        EXPECT_TRUE(written.count(std::string(trigger) + "/" + agent->GetName() + "|" + param))
            << trigger << "/" << agent->GetName() << ": " << param;
      }
    }
  }
}

// An edit on each page reaches the editor's copy, the main window's copy after OK (not before),
// and the rules file after Save.
TEST_F(RuleEditor, AnEditOnEveryPageReachesTheMainWindowAndTheFile) {
  auto rule = AddRule();
  ASSERT_TRUE(rule);
  const std::string name = rule->GetName();
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + name);
  ASSERT_TRUE(copy);
  const auto agent = [](const IBOMObjectPtr& of, const std::string& path) { return of->FindObject("triggers/" + path); };

  struct TEdit {
    std::string list, row;     // a row chosen first (its settings panel shows), or none
    std::string control, param;  // the control and the value it takes
    Variant value;
    std::string element, setting;  // where it lands below the rule
    std::string stored;
  };
  const TEdit edits[] = {
      {"", "", "window_rule_panel/about_row/description", "Caption", Variant("Notes and drafts"), "", "description",
       "Notes and drafts"},
      {"caption_buttons_panel/caption_buttons_list", "triggers/CaptionButtons/agents/TransparentWindow",
       "caption_buttons_panel/button_settings/TransparentWindow/transparency_level", "Position", Variant(50),
       "triggers/CaptionButtons/agents/TransparentWindow", "transparency_level", "50"},
      {"", "", "caption_buttons_panel/skin_row/use_default_skin", "Checked", Variant(false), "triggers/CaptionButtons",
       "use_default_skin", "0"},
      {"automatic_actions_panel/automatic_list", "triggers/CreateMessage/agents/MoveToMonitor",
       "automatic_actions_panel/agent_settings/MoveToMonitor/monitor_index", "Position", Variant("1"),
       "triggers/CreateMessage/agents/MoveToMonitor", "monitor_index", "1"},
      {"automatic_actions_panel/automatic_list", "triggers/CreateMessage/agents/StayOnTop",
       "automatic_actions_panel/delay_row/lag_interval/delay_edit", "Caption", Variant(250), "triggers/CreateMessage/agents/StayOnTop",
       "lag_interval", "250"},
      {"", "", "window_menu_panel/info_row/window_menu_enabled", "Checked", Variant(false), "triggers/WindowMenu",
       "Enabled", "0"},
      {"", "", "ghost_sync_panel/hover_lag_interval/delay_edit", "Caption", Variant(700), "triggers/GhostInteraction",
       "hover_lag_interval", "700"},
      {"actions_panel/actions_list", "actions/StayOnTop", "actions_panel/action_settings/StayOnTop/prevent_side_change",
       "Checked", Variant(true), "actions/StayOnTop", "prevent_side_change", "-1"},
  };
  for (const TEdit& e : edits) {
    SCOPED_TRACE(e.control);
    if (!e.list.empty()) Choose(editor, e.list, copy->FindObject(e.row));
    Control(editor, e.control)->SetParam(e.param, e.value);
    auto target = e.element.empty() ? copy : copy->FindObject(e.element);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetParam(e.setting, Variant()).ToStringDef(), e.value.ToStringDef()) << "the editor's copy";
    auto main = e.element.empty() ? IBOMObjectPtr(rule) : rule->FindObject(e.element);
    EXPECT_NE(main->GetParam(e.setting, Variant()).ToStringDef(), e.value.ToStringDef()) << "the main copy waits";
  }
  // The rows a list's check box switches: an automatic action and a window-menu item.
  agent(copy, "CreateMessage/agents/StayOnTop")->SetParam("Enabled", Variant(true));
  agent(copy, "WindowMenu/agents/SendToBottom")->SetParam("Enabled", Variant(false));

  Ok(editor);
  ASSERT_FALSE(App->GetUI()->FindWindow("single_settings_window_" + name));
  for (const TEdit& e : edits) {
    auto main = e.element.empty() ? IBOMObjectPtr(rule) : rule->FindObject(e.element);
    ASSERT_TRUE(main) << e.element;
    EXPECT_EQ(main->GetParam(e.setting, Variant()).ToStringDef(), e.value.ToStringDef())
        << e.element << "|" << e.setting << " did not reach the main window's copy";
  }
  EXPECT_TRUE(agent(rule, "CreateMessage/agents/StayOnTop")->GetParamBool("Enabled", false));
  EXPECT_FALSE(agent(rule, "WindowMenu/agents/SendToBottom")->GetParamBool("Enabled", true));

  auto save = Supports<IUICommand>(Main->FindObject("commands/Save"));
  ASSERT_TRUE(save);
  save->Execute();
  auto stored = App->FindObject("BL/window_rules/" + name);
  ASSERT_TRUE(stored) << "the rule reached the model";
  EXPECT_EQ(stored->FindObject("triggers/CreateMessage/agents/StayOnTop")->GetParamStr("Enabled"), "-1");
  const std::string file = Folder.Read("WindowRules.ini");
  for (const TEdit& e : edits) {
    const std::string param = "<param name=\"" + e.setting + "\">" + e.stored + "</param>";
    EXPECT_NE(file.find(param), std::string::npos) << param << " is not in the file";
  }
}

// The default rule opens from the main window's default-rule page, titled with its display name
// and without a name field; its name stays whatever is typed into its copy.
TEST_F(RuleEditor, TheDefaultRuleOpensFromTheMainWindowAndCannotBeRenamed) {
  auto button = Main->FindObject(
      "window_oneof/main_window_container/main_oneof/excluded_windows_detail_panel/default_rule_settings_row/"
      "edit_default_rule");
  ASSERT_TRUE(button);
  auto command = Supports<IUICommand>(button->FindObject("commands/EditListItem"));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->GetCaption(), "Edit the default settings...");
  command->Update();
  EXPECT_TRUE(command->GetEnabled());
  command->Execute();
  auto editor = App->GetUI()->FindWindow("single_settings_window_DefaultWindowRule");
  ASSERT_TRUE(editor) << "the default rule's editor opened";
  EXPECT_EQ(editor->FindObject("window_oneof/main_panel")->GetParamStr("RuleCaption"), "Default Settings");
  EXPECT_FALSE(Control(editor, "window_rule_panel/name_row")->GetParamBool("Visible", true)) << "no name field";
  auto copy = editor->GetEditedElement()->FindObject("BL/DefaultWindowRule");
  ASSERT_TRUE(copy);
  EXPECT_EQ(Control(editor, "caption_buttons_panel/caption_buttons_list")->GetParam("UIElement", Variant()).AsIntf<IBOMObject>(),
            copy->FindObject("triggers/CaptionButtons/agents"))
      << "the pages edit the default rule";

  // The name stays: the model's default rule refuses another, even one typed into the editor's
  // copy and applied with OK (the editor offers no field for it).
  copy->SetParam("name", Variant(std::string("Renamed")));
  Ok(editor);
  auto model = App->FindObject("BL/DefaultWindowRule");
  ASSERT_TRUE(model);
  model->SetParam("name", Variant(std::string("Renamed")));
  EXPECT_EQ(model->GetName(), "DefaultWindowRule");
  EXPECT_TRUE(Main->GetEditedElement()->FindObject("BL/DefaultWindowRule")) << "the main window's copy";
  EXPECT_FALSE(App->FindObject("BL/Renamed"));
}

// "Restore the default settings..." on the general page asks first; Yes gives the rule's actions
// and triggers the default rule's settings in the editor's copy (its name and criteria stay), No
// changes nothing; the default rule's own editor has the button off.
TEST_F(RuleEditor, RestoreToDefaultAsksAndGivesTheRuleTheDefaultRulesSettings) {
  const std::string level = "triggers/CreateMessage/agents/TransparentWindow";
  auto rule = AddRule();
  ASSERT_TRUE(rule);
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName());
  ASSERT_TRUE(copy);
  // The default rule as the model holds it.
  auto defaults = App->FindObject("BL/DefaultWindowRule");
  ASSERT_TRUE(defaults);
  defaults->FindObject(level)->SetParam("transparency_level", Variant(40));
  copy->FindObject(level)->SetParam("transparency_level", Variant(70));
  copy->FindObject("triggers/CreateMessage/agents/StayOnTop")->SetParam("Enabled", Variant(true));
  copy->FindObject("conditions/DefaultCondition/criterions/WINDOWCLASSNAMECRITERION")
      ->SetParam("criterion_text", Variant(std::string("Notepad")));
  copy->SetParam("description", Variant(std::string("Mine")));

  auto query = Supports<IUICommand>(Control(editor, "window_rule_panel/defaults_row")->FindObject("commands/RestoreToDefaultQuery"));
  ASSERT_TRUE(query);
  query->Update();
  EXPECT_TRUE(query->GetEnabled());
  EXPECT_EQ(query->GetCaption(), "Restore the default settings...");
  for (const int answer : {7, 6}) {
    SCOPED_TRACE(answer);
    std::vector<std::string> asked;
    SetUIMessageBox([&](void*, const std::string& text, const std::string&, unsigned) {
      asked.push_back(text);
      return answer;
    });
    query->Execute();
    SetUIMessageBox(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("default settings"), std::string::npos) << asked[0];
    EXPECT_EQ(copy->FindObject(level)->GetParamInt("transparency_level", 0), answer == 6 ? 40 : 70);
    EXPECT_EQ(copy->FindObject("triggers/CreateMessage/agents/StayOnTop")->GetParamBool("Enabled", true), answer != 6);
  }
  EXPECT_EQ(copy->GetName(), rule->GetName());
  EXPECT_EQ(copy->GetParamStr("description"), "Mine");
  EXPECT_EQ(copy->FindObject("conditions/DefaultCondition/criterions/WINDOWCLASSNAMECRITERION")->GetParamStr("criterion_text"),
            "Notepad");
  EXPECT_NE(rule->FindObject(level)->GetParamInt("transparency_level", 0), 70) << "the main copy waits for OK";
  Ok(editor);

  auto command = Supports<IUICommand>(Main->FindObject(
      "window_oneof/main_window_container/main_oneof/excluded_windows_detail_panel/default_rule_settings_row/"
      "edit_default_rule/commands/EditListItem"));
  ASSERT_TRUE(command);
  command->Execute();
  auto own = App->GetUI()->FindWindow("single_settings_window_DefaultWindowRule");
  ASSERT_TRUE(own);
  auto off = Supports<IUICommand>(Control(own, "window_rule_panel/defaults_row")->FindObject("commands/RestoreToDefaultQuery"));
  ASSERT_TRUE(off);
  off->Update();
  EXPECT_FALSE(off->GetEnabled()) << "the default rule has no default to go back to";
}

// The default settings a rule goes back to are the default rule as the user sees it: with an edit
// of the default rule in the main window not yet saved, the rule's editor takes the edited value,
// not the one in the files.
TEST_F(RuleEditor, RestoreToDefaultTakesTheDefaultRuleWithItsUnsavedEdits) {
  const std::string level = "triggers/CreateMessage/agents/TransparentWindow";
  App->FindObject("BL/DefaultWindowRule")->FindObject(level)->SetParam("transparency_level", Variant(40));
  auto mainDefaults = Main->GetEditedElement()->FindObject("BL/DefaultWindowRule");
  ASSERT_TRUE(mainDefaults);
  mainDefaults->FindObject(level)->SetParam("transparency_level", Variant(55));
  auto rule = AddRule();
  ASSERT_TRUE(rule);
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName());
  ASSERT_TRUE(copy);
  copy->FindObject(level)->SetParam("transparency_level", Variant(70));
  auto query = Supports<IUICommand>(Control(editor, "window_rule_panel/defaults_row")->FindObject("commands/RestoreToDefaultQuery"));
  ASSERT_TRUE(query);
  SetUIMessageBox([](void*, const std::string&, const std::string&, unsigned) { return 6; });
  query->Execute();
  SetUIMessageBox(nullptr);
  EXPECT_EQ(copy->FindObject(level)->GetParamInt("transparency_level", 0), 55);
  EXPECT_EQ(App->FindObject("BL/DefaultWindowRule")->FindObject(level)->GetParamInt("transparency_level", 0), 40)
      << "nothing was saved";
}

// A title-bar button the user adds shows the panel its kind names below the list, in place of the
// panel of the rule's own buttons; the added button carries the settings of the rule's own button
// of its action, and the panel edits them. The buttons are added as the list's toolbar adds them:
// a kind chosen in the Add drop-down (the kinds the options know), the separator by its own item.
TEST_F(RuleEditor, AnAddedButtonShowsThePanelOfItsKindWithItsSettings) {
  auto rule = AddRule();
  ASSERT_TRUE(rule);
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName());
  ASSERT_TRUE(copy);
  auto pages = editor->FindObject(kPages.substr(0, kPages.size() - 1));
  pages->SetParam("CurrentChild", Variant(std::string("caption_buttons_panel")));
  auto list = Control(editor, "caption_buttons_panel/caption_buttons_list");
  auto addSeparator = Supports<IUICommand>(list->FindObject("commands/CreateNewElement"));
  ASSERT_TRUE(addSeparator);
  EXPECT_EQ(addSeparator->GetCaption(), "Add separator");
  auto dropDown = std::dynamic_pointer_cast<TUIToolItemDynamicDropDown>(
      Control(editor, "caption_buttons_panel/buttons_row/buttons_toolbar/add_item"));
  ASSERT_TRUE(dropDown);
  const std::vector<std::string> offered = {"AlignWindow", "TransparentWindow", "MoveToMonitor", "ResizeWindow",
                                            "RunMacro",    "ShellExecute",      "ComboAction"};
  EXPECT_EQ(dropDown->GetParamStr("ValuesMapping"),
            "AlignWindow;TransparentWindow;MoveToMonitor;ResizeWindow;RunMacro;ShellExecute;ComboAction");
  // Each kind is shown by its action's name, as the other lists show it, its language text expanded.
  ASSERT_EQ(dropDown->DisplayValues().size(), offered.size());
  EXPECT_EQ(dropDown->DisplayValues().front(), "Align window");
  EXPECT_EQ(dropDown->DisplayValues().back(), "Combination of actions");
  auto agents = Supports<IUIList>(copy->FindObject("triggers/CaptionButtons/agents"));
  ASSERT_TRUE(agents);
  auto custom = Control(editor, "caption_buttons_panel/custom_button_settings");
  auto own = Control(editor, "caption_buttons_panel/button_settings");

  struct TKind {
    std::string kind, panel;
    std::string setting;  // one of its settings, as the rule's own button of the action starts it
    std::string start;
  };
  const TKind kinds[] = {
      {"AlignWindow", "custom_button_alignwindow_panel", "window_alignment", "0"},
      {"TransparentWindow", "custom_button_transparentwindow_panel", "transparency_level", "25"},
      {"MoveToMonitor", "custom_button_movetomonitor_panel", "monitor_index", "-1"},
      {"ResizeWindow", "custom_button_resizewindow_panel", "window_size", "100%mx100%m"},
      {"ShellExecute", "custom_button_shellexecute_panel", "verb", "open"},
      {"RunMacro", "custom_button_runmacro_panel", "", ""},
      {"ComboAction", "custom_button_comboaction_panel", "", ""},
      {"Separator", "custom_button_separator_panel", "", ""},
  };
  for (const TKind& k : kinds) {
    SCOPED_TRACE(k.kind);
    const int before = agents->GetItemCount();
    if (k.kind == "Separator") {
      addSeparator->Execute();
    } else {
      const auto at = std::find(offered.begin(), offered.end(), k.kind);
      ASSERT_NE(at, offered.end());
      dropDown->MenuItemClick(static_cast<int>(at - offered.begin()));
    }
    ASSERT_EQ(agents->GetItemCount(), before + 1);
    IBOMObjectPtr added;
    for (int i = 0; i < agents->GetItemCount() && !added; ++i)
      if (auto item = agents->GetItem(Variant(i)); item && item->ParamExists("Custom") &&
                                                   item->GetParamStr("ControlToContextAssignment") == "default=" + k.panel)
        added = item;
    ASSERT_TRUE(added);
    Choose(editor, "caption_buttons_panel/caption_buttons_list", added);
    EXPECT_TRUE(custom->GetParamBool("Visible", false));
    EXPECT_FALSE(own->GetParamBool("Visible", true)) << "the own buttons' panel gives way";
    auto current = Supports<IBOMObject>(custom->GetParam("CurrentChildObject", Variant()).AsInterface());
    ASSERT_TRUE(current) << "no panel shown";
    EXPECT_EQ(current->GetName(), k.panel);
    if (k.setting.empty()) {
      EXPECT_TRUE(current->FindObject("action_hint")) << "it says what the button does";
      continue;
    }
    EXPECT_EQ(added->GetParamStr(k.setting), k.start);
    EXPECT_TRUE(added->IsParamStored(k.setting));
  }
  // The panel's control writes the added button's setting, not the rule's own button's.
  IBOMObjectPtr fade;
  for (int i = 0; i < agents->GetItemCount() && !fade; ++i)
    if (auto item = agents->GetItem(Variant(i)); item && item->ParamExists("Custom") &&
                                                 item->GetParamStr("action_name") == "TransparentWindow")
      fade = item;
  ASSERT_TRUE(fade);
  Choose(editor, "caption_buttons_panel/caption_buttons_list", fade);
  auto slider = custom->FindObject("custom_button_transparentwindow_panel/settings/transparency_level");
  ASSERT_TRUE(slider);
  slider->SetParam("Position", Variant(60));
  EXPECT_EQ(fade->GetParamInt("transparency_level", 0), 60);
  EXPECT_EQ(copy->FindObject("triggers/CaptionButtons/agents/TransparentWindow")->GetParamInt("transparency_level", 0), 25);
  // Back on one of the rule's own buttons: its panel again.
  Choose(editor, "caption_buttons_panel/caption_buttons_list", copy->FindObject("triggers/CaptionButtons/agents/AlignWindow"));
  EXPECT_FALSE(custom->GetParamBool("Visible", true));
  EXPECT_TRUE(own->GetParamBool("Visible", false));
  EXPECT_EQ(own->GetParamStr("CurrentChild"), "AlignWindow");
}

// The program-start button's panel has "Browse..." beside the program's file: the open dialog
// starts from the file named and writes the one chosen into the rule's button (as the hexadecimal
// digits of its bytes, the form the button keeps its file in); a cancelled dialog changes nothing.
// The same for a program-start button the user added.
TEST_F(RuleEditor, TheProgramStartPanelsBrowsePicksTheProgram) {
  auto rule = AddRule();
  ASSERT_TRUE(rule);
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName());
  ASSERT_TRUE(copy);
  editor->FindObject(kPages.substr(0, kPages.size() - 1))
      ->SetParam("CurrentChild", Variant(std::string("caption_buttons_panel")));
  auto own = copy->FindObject("triggers/CaptionButtons/agents/ShellExecute");
  ASSERT_TRUE(own);
  Choose(editor, "caption_buttons_panel/caption_buttons_list", own);
  auto panel = Control(editor, "caption_buttons_panel/button_settings/ShellExecute");
  ASSERT_TRUE(panel->FindObject("browse_program"));
  auto browse = Supports<IUICommand>(panel->FindObject("commands/BrowseProgram"));
  ASSERT_TRUE(browse);
  EXPECT_EQ(browse->GetCaption(), "Browse...");
  TUIFileDialogRequest shown;
  bool choose = false;
  SetUIFileDialog([&](void*, const TUIFileDialogRequest& request, std::vector<std::string>& files) {
    shown = request;
    if (choose) files = {"C:\\Tools\\picked.exe"};
    return choose;
  });
  SetUIPathProbe([](const std::string& path) { return path == "C:\\Tools\\old.exe" ? 1 : 0; });
  own->SetParam("filename", Variant(StrToHex("C:\\Tools\\old.exe")));
  browse->Execute();
  EXPECT_FALSE(shown.Save);
  EXPECT_EQ(shown.FileName, "C:\\Tools\\old.exe");
  EXPECT_NE(shown.Filter.find("*.exe"), std::string::npos);
  EXPECT_EQ(own->GetParamStr("filename", ""), StrToHex("C:\\Tools\\old.exe")) << "cancelled";
  choose = true;
  browse->Execute();
  EXPECT_EQ(own->GetParamStr("filename", ""), StrToHex("C:\\Tools\\picked.exe"));
  EXPECT_EQ(panel->FindObject("filename")->GetParamStr("Caption", ""), "C:\\Tools\\picked.exe");

  // A program-start button the user added: its own panel, its own file.
  auto add = Supports<IUICommand>(Control(editor, "caption_buttons_panel/caption_buttons_list")->FindObject("commands/CreateNewElement"));
  ASSERT_TRUE(add);
  add->SetParam("TemplateName", Variant(std::string("ShellExecute")));
  add->Execute();
  auto agents = Supports<IUIList>(copy->FindObject("triggers/CaptionButtons/agents"));
  IBOMObjectPtr added;
  for (int i = 0; i < agents->GetItemCount() && !added; ++i)
    if (auto item = agents->GetItem(Variant(i)); item && item->ParamExists("Custom") &&
                                                 item->GetParamStr("action_name") == "ShellExecute")
      added = item;
  ASSERT_TRUE(added);
  Choose(editor, "caption_buttons_panel/caption_buttons_list", added);
  auto custom = Control(editor, "caption_buttons_panel/custom_button_settings/custom_button_shellexecute_panel/settings");
  auto addedBrowse = Supports<IUICommand>(custom->FindObject("commands/BrowseProgram"));
  ASSERT_TRUE(addedBrowse);
  addedBrowse->Execute();
  EXPECT_EQ(added->GetParamStr("filename", ""), StrToHex("C:\\Tools\\picked.exe"));
  EXPECT_EQ(own->GetParamStr("filename", ""), StrToHex("C:\\Tools\\picked.exe"));
  SetUIFileDialog(nullptr);
  SetUIPathProbe(nullptr);
}

// The program-start settings list the user's shortcuts by name (made in the main window and not
// saved yet, too); the one chosen fills the button's program, parameters, folder, window and verb
// with its own, for the rule's own button and for one the user added alike.
TEST_F(RuleEditor, TheProgramStartPanelsTakeAShortcutOfTheUsersByName) {
  auto shortcuts = Supports<IUIElement>(Main->GetEditedElement()->FindObject("Options/ShellExecute"));
  ASSERT_TRUE(shortcuts);
  const struct {
    const char* Name;
    const char* File;
    const char* Params;
    const char* Folder;
    int Show;
    const char* Verb;
  } made[] = {{"Logs", "C:\\Tools\\logview.exe", "/tail", "C:\\Logs", 3, "open"},
              {"Notes", "C:\\Notes\\today.txt", "", "C:\\Notes", 1, "edit"}};
  for (const auto& m : made) {
    auto item = Supports<IUIList>(shortcuts)->AddItem(
        Supports<IUIElement>(CreateBOMObject("SHELLEXECUTEOPTIONSITEM", m.Name)));
    ASSERT_TRUE(item) << m.Name;
    // The shortcuts keep their texts as the hexadecimal digits of their bytes.
    item->SetParam("filename", Variant(StrToHex(m.File)));
    item->SetParam("params", Variant(StrToHex(m.Params)));
    item->SetParam("path", Variant(StrToHex(m.Folder)));
    item->SetParam("show_command", Variant(m.Show));
    item->SetParam("verb", Variant(std::string(m.Verb)));
  }

  auto rule = AddRule();
  ASSERT_TRUE(rule);
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName());
  ASSERT_TRUE(copy);
  editor->FindObject(kPages.substr(0, kPages.size() - 1))
      ->SetParam("CurrentChild", Variant(std::string("caption_buttons_panel")));
  auto own = copy->FindObject("triggers/CaptionButtons/agents/ShellExecute");
  ASSERT_TRUE(own);
  auto add = Supports<IUICommand>(Control(editor, "caption_buttons_panel/caption_buttons_list")->FindObject("commands/CreateNewElement"));
  ASSERT_TRUE(add);
  add->SetParam("TemplateName", Variant(std::string("ShellExecute")));
  add->Execute();
  IBOMObjectPtr added;
  auto agents = Supports<IUIList>(copy->FindObject("triggers/CaptionButtons/agents"));
  for (int i = 0; agents && i < agents->GetItemCount() && !added; ++i)
    if (auto item = agents->GetItem(Variant(i)); item && item->ParamExists("Custom") &&
                                                 item->GetParamStr("action_name") == "ShellExecute")
      added = item;
  ASSERT_TRUE(added);

  const struct {
    IBOMObjectPtr Button;
    std::string Panel;
    size_t Taken;
  } cases[] = {{own, "caption_buttons_panel/button_settings/ShellExecute/", 1},
               {added, "caption_buttons_panel/custom_button_settings/custom_button_shellexecute_panel/settings/", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Panel);
    Choose(editor, "caption_buttons_panel/caption_buttons_list", c.Button);
    auto list = Supports<IUICommand>(Control(editor, c.Panel + "shortcuts")->FindObject("commands/UpdateValues"));
    ASSERT_TRUE(list);
    list->Update();
    EXPECT_TRUE(list->GetEnabled());
    auto button = Control(editor, c.Panel + "take_shortcut");
    auto take = Supports<IUICommand>(Control(editor, c.Panel + "commands/TakeShortcut"));
    ASSERT_TRUE(take);
    EXPECT_EQ(take->GetCaption(), "Shortcuts...");
    // What the button does when the user picks an entry of its menu.
    list->Execute();
    EXPECT_EQ(list->GetParamStr("DisplayValues"), "Logs;Notes;") << "the shortcuts by name";
    const std::string name = made[c.Taken].Name;
    take->SetParam("ParamValue", Variant(name));
    take->Execute();
    const auto& m = made[c.Taken];
    EXPECT_EQ(c.Button->GetParamStr("filename"), StrToHex(m.File));
    EXPECT_EQ(c.Button->GetParamStr("params"), StrToHex(m.Params));
    EXPECT_EQ(c.Button->GetParamStr("path"), StrToHex(m.Folder));
    EXPECT_EQ(c.Button->GetParamInt("show_command", -1), m.Show);
    EXPECT_EQ(c.Button->GetParamStr("verb"), m.Verb);
    // The fields show the texts themselves.
    EXPECT_EQ(Control(editor, c.Panel + "filename")->GetParamStr("Caption", ""), m.File) << "the field shows it";
    EXPECT_EQ(Control(editor, c.Panel + "params")->GetParamStr("Caption", ""), m.Params);
    EXPECT_EQ(Control(editor, c.Panel + "path")->GetParamStr("Caption", ""), m.Folder);
    ASSERT_TRUE(button);
  }
  // A name that is no shortcut (renamed meanwhile) changes nothing.
  auto take = Supports<IUICommand>(Control(editor, cases[1].Panel + "commands/TakeShortcut"));
  take->SetParam("ParamValue", Variant(std::string("Gone")));
  take->Execute();
  EXPECT_EQ(added->GetParamStr("filename"), StrToHex(made[0].File));
}

// A button of a combination takes its actions from one of the user's combinations: its panel's
// button lists the combinations by name (made in the main window and not saved yet, too) and
// copies the chosen one's actions into the button, in their order; OK brings them to the main
// window's copy of the rule.
TEST_F(RuleEditor, AButtonOfACombinationTakesTheActionsOfAUsersCombination) {
  auto combos = Supports<IUIElement>(Main->GetEditedElement()->FindObject("Options/ComboAction"));
  ASSERT_TRUE(combos);
  auto make = Supports<IUICommand>(CreateBOMObject("bomuicommand", "CreateNewElement"));
  combos->HandleCommand(make, combos);
  auto combo = Supports<IUIList>(combos)->GetItem(Variant(0));
  ASSERT_TRUE(combo);
  combo->SetParam("Caption", Variant(std::string("Park it")));
  auto steps = Supports<IUIElement>(combo->FindObject("agents"));
  ASSERT_TRUE(steps);
  for (const char* kind : {"StayOnTop", "TransparentWindow"}) {
    auto step = Supports<IUICommand>(CreateBOMObject("bomuicommand", "CreateNewElement"));
    step->AddParam("TemplatePath", Variant(std::string("CustomComboActionTemplates")), 0);
    step->AddParam("TemplateName", Variant(std::string(kind)), 0);
    step->AddParam("CreatedElementType", Variant(std::string("agent")), 0);
    steps->HandleCommand(step, steps);
    ASSERT_EQ(step->GetResult(), UI_RESULT_HANDLED) << kind;
  }

  auto rule = AddRule();
  ASSERT_TRUE(rule);
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName());
  ASSERT_TRUE(copy);
  editor->FindObject(kPages.substr(0, kPages.size() - 1))->SetParam("CurrentChild", Variant(std::string("caption_buttons_panel")));
  auto add = Supports<IUICommand>(Control(editor, "caption_buttons_panel/caption_buttons_list")->FindObject("commands/CreateNewElement"));
  ASSERT_TRUE(add);
  add->SetParam("TemplateName", Variant(std::string("ComboAction")));
  add->Execute();
  auto agents = Supports<IUIList>(copy->FindObject("triggers/CaptionButtons/agents"));
  IBOMObjectPtr button;
  for (int i = 0; agents && i < agents->GetItemCount() && !button; ++i)
    if (auto item = agents->GetItem(Variant(i)); item && item->ParamExists("Custom") &&
                                                 item->GetParamStr("action_name") == "ComboAction")
      button = item;
  ASSERT_TRUE(button);
  ASSERT_TRUE(button->FindObject("agents")) << "a combination's button holds its own actions";
  Choose(editor, "caption_buttons_panel/caption_buttons_list", button);
  const std::string panel = "caption_buttons_panel/custom_button_settings/custom_button_comboaction_panel/";
  // What the panel's button does when the user picks the one entry of its menu.
  auto list = Supports<IUICommand>(Control(editor, panel + "combinations")->FindObject("commands/UpdateValues"));
  ASSERT_TRUE(list);
  list->Update();
  EXPECT_TRUE(list->GetEnabled());
  list->Execute();
  EXPECT_EQ(list->GetParamStr("DisplayValues"), "Park it;");
  const std::string mapping = list->GetParamStr("ValuesMapping");
  ASSERT_FALSE(mapping.empty());
  auto take = Supports<IUICommand>(Control(editor, panel + "take_combination")->FindObject("commands/CopyFromOptionsItem"));
  ASSERT_TRUE(take);
  take->SetParam("ParamValue", Variant(mapping.substr(0, mapping.find(';'))));
  take->Execute();
  EXPECT_EQ(take->GetResult(), UI_RESULT_HANDLED) << mapping;
  auto taken = Supports<IUIList>(button->FindObject("agents"));
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->GetItemCount(), 2);
  EXPECT_EQ(taken->GetItem(Variant(0))->GetParamStr("action_name"), "StayOnTop");
  EXPECT_EQ(taken->GetItem(Variant(1))->GetParamStr("operation_name"), "TRANSPARENTON");
  // The panel's list shows them by name.
  auto shown = Control(editor, panel + "steps");
  EXPECT_TRUE(Supports<IUIList>(shown->GetParam("UIElement", Variant()).AsInterface()));

  Ok(editor);
  auto saved = Supports<IUIList>(Main->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName() +
                                                                      "/triggers/CaptionButtons/agents/" +
                                                                      button->GetName() + "/agents"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->GetItemCount(), 2);
}

// The click of a border or corner agent is edited on the frame-clicks page: its button, the keys
// held and the double click; a title-bar click (set on the mouse options' page) shows no such row.
TEST_F(RuleEditor, TheFrameClicksPageEditsTheClickOfABorderOrCorner) {
  auto rule = AddRule();
  ASSERT_TRUE(rule);
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName());
  ASSERT_TRUE(copy);
  const std::string list = "frame_clicks_panel/frame_clicks_list";
  auto row = Control(editor, "frame_clicks_panel/click_row");
  EXPECT_FALSE(row->GetParamBool("Visible", true)) << "nothing chosen";
  auto border = copy->FindObject("triggers/NCHitTestMessage/agents/LeftBorderStretch");
  ASSERT_TRUE(border);
  ASSERT_EQ(border->GetParamInt("modifiers", 0), 2) << "the template's right button";
  Choose(editor, list, border);
  EXPECT_TRUE(row->GetParamBool("Visible", false));
  EXPECT_TRUE(row->FindObject("button_right")->GetParamBool("Checked", false));
  EXPECT_TRUE(row->FindObject("doubleclick")->GetParamBool("Checked", false));
  struct TClick {
    std::string control;
    Variant value;
    int modifiers;
    bool doubleClick;
  };
  const TClick steps[] = {
      {"key_ctrl", Variant(true), 2 | 8, true},   // Ctrl joins the right button
      {"button_middle", Variant(true), 16 | 8, true},  // one button at a time; the keys stay
      {"key_shift", Variant(true), 16 | 8 | 4, true},
      {"key_ctrl", Variant(false), 16 | 4, true},
      {"doubleclick", Variant(false), 16 | 4, false},
      {"button_left", Variant(true), 1 | 4, false},
  };
  for (const TClick& step : steps) {
    SCOPED_TRACE(step.control);
    row->FindObject(step.control)->SetParam("Checked", step.value);
    EXPECT_EQ(border->GetParamInt("modifiers", 0), step.modifiers);
    EXPECT_EQ(border->GetParamBool("doubleclick", true), step.doubleClick);
  }
  Choose(editor, list, copy->FindObject("triggers/NCHitTestMessage/agents/TitleBarStayOnTop"));
  EXPECT_FALSE(row->GetParamBool("Visible", true)) << "a title-bar click";
  Choose(editor, list, copy->FindObject("triggers/NCHitTestMessage/agents/BottomRightCornerAlign"));
  EXPECT_TRUE(row->GetParamBool("Visible", false));

  Ok(editor);
  EXPECT_EQ(rule->FindObject("triggers/NCHitTestMessage/agents/LeftBorderStretch")->GetParamInt("modifiers", 0), 1 | 4);
}

#ifdef _WIN32
// A rule's sizes and alignments filled by example: the window picker beside each setting, dropped
// on a window, or that window chosen from the window list beside it, writes the window's size, or
// how far it stands from the place its alignment gives it, into the chosen row's agent in the
// units the agent already has. The size's field shows it as the user reads it.
TEST_F(RuleEditor, TheSizesAndAlignmentsOfARuleAreFilledByExampleFromAPickedWindow) {
  SetUIWindowRecordReader([](const Variant& value) -> HWND {
    auto record = value.IsInterface() ? value.AsIntf<TWindowInfoObject>() : nullptr;
    return record ? reinterpret_cast<HWND>(record->Info.Wnd) : nullptr;
  });
  const auto recordOf = [](HWND window) {
    TModelWindowInfo info;
    info.Wnd = reinterpret_cast<uintptr_t>(window);
    return Variant(std::static_pointer_cast<IInterface>(std::make_shared<TWindowInfoObject>(info)));
  };
  zqtest::TestWindow::Options o;
  o.className = "ZqRuleEditorPickTarget";
  o.caption = "Pick target";
  o.style = WS_POPUP | WS_CAPTION;
  zqtest::TestWindow target(o);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoA(::MonitorFromWindow(target.hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT work = monitor.rcWork;
  const int halfWidth = (work.right - work.left) / 2, halfHeight = (work.bottom - work.top) / 2;

  auto rule = AddRule();
  ASSERT_TRUE(rule);
  auto editor = Edit(rule);
  ASSERT_TRUE(editor);
  auto copy = editor->GetEditedElement()->FindObject("BL/window_rules/" + rule->GetName());
  ASSERT_TRUE(copy);
  auto pages = editor->FindObject(kPages.substr(0, kPages.size() - 1));

  struct TPick {
    std::string list, row, panel;
    bool fromList;                                       // the window list, else the dragged picker
    std::vector<std::pair<std::string, Variant>> given;  // the agent's settings before the pick
    RECT window;                                          // where the picked window stands
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const TPick picks[] = {
      // Neither dimension marked as given: both become given, in the units they had.
      {"caption_buttons_panel/caption_buttons_list", "triggers/CaptionButtons/agents/ResizeWindow",
       "caption_buttons_panel/button_settings/ResizeWindow", false, {{"window_size", Variant("0_100%mx0_100%m")}},
       {work.left + 10, work.top + 10, work.left + 10 + halfWidth, work.top + 10 + halfHeight},
       {{"window_size", "50%mx50%m"}}},
      {"window_menu_panel/window_menu_list", "triggers/WindowMenu/agents/ResizeWindow",
       "window_menu_panel/item_settings/ResizeWindow", true, {{"window_size", Variant("640x0_480")}},
       {work.left + 10, work.top + 10, work.left + 330, work.top + 250}, {{"window_size", "320x0_240"}}},
      // Bottom right, 20 pixels left of and 10 above its aligned place: shifts count inwards.
      {"automatic_actions_panel/automatic_list", "triggers/CreateMessage/agents/AlignWindow",
       "automatic_actions_panel/agent_settings/AlignWindow", false,
       {{"window_alignment", Variant(8)}, {"align_x_shift_measure", Variant("pixels")},
        {"align_y_shift_measure", Variant("pixels")}},
       {work.right - 320, work.bottom - 250, work.right - 20, work.bottom - 10},
       {{"align_x_shift_value", "20"}, {"align_y_shift_value", "10"}}},
      {"caption_buttons_panel/caption_buttons_list", "triggers/CaptionButtons/agents/AlignWindow",
       "caption_buttons_panel/button_settings/AlignWindow", true,
       {{"window_alignment", Variant(0)}, {"align_x_shift_measure", Variant("pixels")},
        {"align_y_shift_measure", Variant("pixels")}},
       {work.left + 30, work.top + 40, work.left + 330, work.top + 240},
       {{"align_x_shift_value", "30"}, {"align_y_shift_value", "40"}}},
  };
  for (const TPick& p : picks) {
    SCOPED_TRACE(p.panel);
    auto agent = copy->FindObject(p.row);
    ASSERT_TRUE(agent);
    for (const auto& [name, value] : p.given) {
      if (agent->ParamExists(name)) agent->SetParam(name, value);
      else agent->AddParam(name, value, BOM_PARAM_STORED);
    }
    pages->SetParam("CurrentChild", Variant(p.list.substr(0, p.list.find('/'))));
    Choose(editor, p.list, agent);
    // Shown, the settings stay as they are (a size's unset parts too).
    for (const auto& [name, value] : p.given) EXPECT_EQ(agent->GetParamStr(name), value.ToStringDef()) << name;
    ::SetWindowPos(target.hwnd(), nullptr, p.window.left, p.window.top, p.window.right - p.window.left,
                   p.window.bottom - p.window.top, SWP_NOZORDER | SWP_NOACTIVATE);
    auto picker = std::dynamic_pointer_cast<TUIFindWindowControl>(Control(editor, p.panel + "/by_example/window_picker"));
    ASSERT_TRUE(picker);
    if (p.fromList) {
      SetUIWindowListForm([&](void*, const IUIElementPtr&, TUIWindowListResultHandler done) {
        done(1, recordOf(target.hwnd()));
        return true;
      });
      auto button = Control(editor, p.panel + "/by_example/select_from_list");
      auto command = Supports<IUICommand>(button->FindObject(button->GetParamStr("Command")));
      ASSERT_TRUE(command) << "the button runs the picker's list command";
      EXPECT_EQ(command->GetCaption(), "List...");
      command->Execute();
    } else {
      // The aim as the picker's widget reports it: started, over the window, ended.
      picker->AimStarted();
      picker->AfterSelect(reinterpret_cast<uintptr_t>(target.hwnd()));
      picker->AimEnded();
    }
    for (const auto& [name, text] : p.expected) EXPECT_EQ(agent->GetParamStr(name), text) << name;
    EXPECT_EQ(picker->GetParamInt("WindowHandle", -1), 0) << "the record is not kept";
  }
  // The size's field beside the list shows the picked size as the user reads it.
  EXPECT_EQ(Control(editor, "window_menu_panel/item_settings/ResizeWindow/window_size_text")->GetParamStr("Caption"),
            "320 x 240");
  SetUIWindowListForm(nullptr);
  SetUIWindowRecordReader(nullptr);
}
#endif

}  // namespace
