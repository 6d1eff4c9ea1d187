// The shipped description's option pages, section bar, list-editing toolbar and priority combo,
// loaded with the real application object, model and templates over stand-in widgets: each
// control shows its option and a change made in the control lands in the window's edit buffer
// (through "convert_hotkey" for the hot keys), and every tool item and link finds what it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/app/uCBApp.h"
#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_Context.h"
#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_NavBar.h"
#include "config/controls/BOM_UI_NavControls.h"
#include "config/controls/BOM_UI_OneOf.h"
#include "config/controls/BOM_UI_Tables.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_Objects.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_Root.h"
#include "support/Routines.h"
#include "tests/config/ConfigAppFixture.h"
#include "tests/config/UIFakeTreeWidget.h"
#include "tests/testlib/TestFiles.h"
#ifdef _WIN32
#include "config/controls/BOM_UI_FindWindow.h"
#include "config/windows/BOM_UI_FormRegistry.h"
#include "config/windows/BOM_UI_GeometryCommands.h"
#include "support/Routines.h"
#include "tests/testlib/WinTest.h"
// The program's own windows are found by name here, not the system's.
#undef FindWindow
#endif

namespace {

const std::string kMain = "window_oneof/main_window_container/";
const std::string kPages = kMain + "main_oneof/";

class UIShippedPages : public ::testing::Test {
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
#ifdef _WIN32
    // As the program does: the commands of the window pickers beside the geometry settings.
    RegisterUIFormCommandClasses();
    RegisterUIGeometryCommandClasses();
#endif
    // As the program does: a dynamic container (the custom items' action part) makes its child
    // from the UI description.
    SetDescribedControlFactory([](TUIControl& container, const std::string& name) -> IBOMObjectPtr {
      auto ui = FindUIRoot(container.Self());
      return ui ? ui->CreateControl(name) : nullptr;
    });
    App = configtest::StartConfigApp();
    ASSERT_TRUE(App);
    ASSERT_TRUE(App->IsInitialized());
  }
  void TearDown() override {
    configtest::StopConfigApp(App);
    SetDescribedControlFactory(nullptr);
  }

  TUIWindowPtr Open(const std::string& name, const std::string& context = std::string()) {
    return App->GetUI()->ShowWindow(name, App->SelfElement(), nullptr, context, nullptr);
  }
  static IBOMObjectPtr Find(const TUIWindowPtr& window, const std::string& path) {
    return window ? window->FindObject(path) : nullptr;
  }
};

// One control of a page against the option it edits: what it shows first, and the stored text
// after the control takes a new value (as the user's click or key would set it).
struct TOptionCase {
  std::string control, param;
  std::string option, optionParam;
  std::function<void(const Variant&)> shows;
  Variant set;
  std::string stored;
};

TEST_F(UIShippedPages, EveryOptionControlShowsItsOptionAndWritesItIntoTheEditBuffer) {
  auto window = Open("main_wnd");
  ASSERT_TRUE(window);
  const auto isTrue = [](const Variant& v) { EXPECT_TRUE(v.ToBooleanDef(false)); };
  const auto isFalse = [](const Variant& v) { EXPECT_FALSE(v.ToBooleanDef(true)); };
  const auto is = [](int n) { return [n](const Variant& v) { EXPECT_EQ(v.ToIntegerDef(-1), n); }; };
  const std::string hotKeys = kPages + "hotkeys_options_panel/";
  const TOptionCase cases[] = {
      {kPages + "general_options_panel/run_at_startup", "Checked", "Options/General", "run_at_startup", isTrue,
       Variant(false), "False"},
      {kPages + "general_options_panel/quick_settings_via_window_menu", "Checked", "Options/General",
       "quick_settings_via_window_menu", isTrue, Variant(false), "False"},
      {hotKeys + "hotkeys_enabled_row/hotkeys_enabled", "Checked", "Options/HotKeys", "Enabled", isTrue, Variant(false), "False"},
      // Win+83: the key field shows the bare key, the Win box is checked, the others are not.
      {hotKeys + "stay_on_top/key", "Shortcut", "Options/HotKeys/StayOnTop", "hotkey", is(83), Variant(75),
       "Win+75"},
      {hotKeys + "alt_minimize/ctrl", "Checked", "Options/HotKeys/AltMinimize", "hotkey", isFalse, Variant(true),
       "Win+Ctrl+190"},
      {hotKeys + "move_to_monitor/win", "Checked", "Options/HotKeys/MoveToMonitor", "hotkey", isTrue,
       Variant(false), "191"},
      {hotKeys + "move_to_monitor/enabled", "Checked", "Options/HotKeys/MoveToMonitor", "Enabled", isTrue,
       Variant(false), "False"},
      {kPages + "snapping_options_panel/snap_to_windows", "Checked", "Options/WindowSnapping", "snap_to_windows",
       isFalse, Variant(true), "True"},
      {kPages + "snapping_options_panel/snap_margin", "Caption", "Options/WindowSnapping", "snap_margin", is(10),
       Variant(25), "25"},
  };
  auto edited = window->GetEditedElement();
  ASSERT_TRUE(edited);
  for (const TOptionCase& c : cases) {
    SCOPED_TRACE(c.control);
    auto control = Find(window, c.control);
    ASSERT_TRUE(control);
    c.shows(control->GetParam(c.param, Variant()));
    control->SetParam(c.param, c.set);
    auto option = edited->FindObject(c.option);
    ASSERT_TRUE(option);
    const Variant stored = option->GetParam(c.optionParam, Variant());
    if (c.stored == "True" || c.stored == "False")
      EXPECT_EQ(stored.ToBooleanDef(c.stored != "True"), c.stored == "True");
    else
      EXPECT_EQ(stored.ToStringDef(), c.stored);
  }
  // Nothing reached the model before the window applies its buffer.
  EXPECT_EQ(App->FindObject("Options/HotKeys/StayOnTop")->GetParamStr("hotkey"), "Win+83");
  window->Apply();
  EXPECT_EQ(App->FindObject("Options/HotKeys/StayOnTop")->GetParamStr("hotkey"), "Win+75");
}

TEST_F(UIShippedPages, ToolItemsAndTheSectionBarFindWhatTheyName) {
  auto window = Open("main_wnd");
  ASSERT_TRUE(window);
  const std::string list = kPages + "window_rules_detail_panel/rules_list";
  int items = 0;
  // Every command a button or menu item shows has its text, and its tooltip (the list's) or its
  // picture (the section bar's), none blank.
  const auto checkItems = [&](const IBOMObjectPtr& holder, bool pictures = false) {
    ASSERT_TRUE(holder);
    auto content = holder->GetContent();
    ASSERT_TRUE(content);
    for (int i = 0; i < content->GetCount(); ++i) {
      auto item = content->GetItem(i);
      const std::string command = item->GetParamStr("Command", "");
      if (command.empty()) continue;
      ++items;
      auto found = Supports<IUICommand>(item->FindObject(command));
      EXPECT_TRUE(found) << item->GetName() << ": " << command;
      if (!found) continue;
      EXPECT_NE(found->GetCaption(), "") << item->GetName() << ": " << command;
      EXPECT_NE(pictures ? found->GetIcon() : found->GetHint(), "") << item->GetName() << ": " << command;
    }
  };
  checkItems(Find(window, kPages + "window_rules_detail_panel/rules_toolbar"));
  checkItems(Find(window, list + "/popupmenu"));
  EXPECT_EQ(items, 7 + 11);
  checkItems(Find(window, kPages + "excluded_windows_detail_panel/excluded_windows_toolbar"));
  EXPECT_EQ(items, 7 + 11 + 2);

  // The section bar's link shows the container's page, which comes back as the lead button.
  auto link = Find(window, "main_navbar/commands/ShowRulesAndOptions");
  ASSERT_TRUE(link);
  auto page = Find(window, "window_oneof/main_window_container");
  EXPECT_EQ(Supports<IBOMObject>(link->GetParam("UIControl", Variant()).AsInterface()), page);
  EXPECT_EQ(link->GetParamStr("Caption"), "Rules and options");
  EXPECT_EQ(Supports<IBOMObject>(Find(window, "main_navbar")->GetParam("LeadControlChild", Variant()).AsInterface()),
            page);
  checkItems(Find(window, "main_navbar/fixedbuttons"), true);
  EXPECT_EQ(items, 22);
}

TEST_F(UIShippedPages, ThePriorityComboEditsTheRulesPriorityButton) {
  const std::string context =
      "\\control={\\name=window_oneof/main_panel/readers/UIElement/converter\\context={\\params={\\UIElementName="
      "BL/DefaultWindowRule}}}";
  auto window = Open("single_settings_window", context);
  ASSERT_TRUE(window);
  auto combo = Find(window, "window_oneof/main_panel/window_rule_detail_panel/detailed_panel/caption_buttons_panel/priority_row/priority");
  ASSERT_TRUE(combo);
  EXPECT_NE(combo->GetParamStr("ValuesMapping").find("128=High;256=Real time"), std::string::npos)
      << combo->GetParamStr("ValuesMapping");
  EXPECT_EQ(combo->GetParamStr("Position"), "32");
  combo->SetParam("Position", Variant("128"));
  auto agent = window->GetEditedElement()->FindObject(
      "BL/DefaultWindowRule/triggers/CaptionButtons/agents/ChangeProgramPriority");
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->GetParamStr("new_priority"), "128");
}

// ---- saving, the program's commands, the quick setup ----------------------------------------------

// The application's saves, as the center hears of them, and the files on disk.
class UIShippedSaving : public UIShippedPages {
 protected:
  std::vector<std::pair<int32_t, std::string>> Sent;
  void SetUp() override {
    Folder.Write("WindowRules.ini", R"(<?xml version="1.0" encoding="utf-8"?>
<BL><window_rules type="WINDOWRULES"><content>
  <window_rule name="Alpha notes" type="WINDOWRULE">
    <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
  </window_rule>
</content></window_rules></BL>
)");
    UIShippedPages::SetUp();
    TCBAppServices services = Services();
    services.SendCenterCommand = [this](int32_t code, const std::string& data) { Sent.emplace_back(code, data); };
    SetCBAppServices(services);
  }
  std::string File(const std::string& name) const {
    return zqtest::ReadWholeFile((Folder.Path() / name).string());
  }
  // Renames the rule in the window's copy.
  static void Rename(const TUIWindowPtr& window, const std::string& rule, const std::string& name) {
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->GetEditedElement());
    auto copy = window->GetEditedElement()->FindObject("BL/window_rules/" + rule);
    ASSERT_TRUE(copy) << rule;
    copy->SetParam("name", Variant(name));
  }
  static void Run(const TUIWindowPtr& window, const std::string& command) {
    auto found = Supports<IUICommand>(window->FindObject("commands/" + command));
    ASSERT_TRUE(found) << command;
    found->Execute();
  }
  // A rule's settings window as the center opens it (over the application) or as the rule list
  // opens it (over the main window's copy).
  TUIWindowPtr OpenRule(const IUIElementPtr& over, const std::string& rule) {
    const std::string context =
        "\\control={\\name=window_oneof/main_panel/readers/UIElement/converter\\context={\\params={\\UIElementName="
        "BL/window_rules/" + rule + "}}}";
    return App->GetUI()->OpenWindow(rule, context, nullptr, over, "single_settings_window");
  }
  std::string FirstRule() const {
    auto rules = App->FindObject("BL/window_rules");
    return rules && !rules->ContentEmpty() && rules->GetContent()->GetCount() > 0
               ? rules->GetContent()->GetItem(0)->GetName()
               : std::string();
  }
};

// Every way out that keeps the edit commits it, saves the file and tells the center once; the ways
// that drop it write and send nothing.
TEST_F(UIShippedSaving, EveryWayOutThatKeepsTheEditSavesItAndTellsTheCenterOnce) {
  // A rule's name is its key: each way starts from the model's one rule as it is named now.
  std::string rule;
  struct Case {
    const char* way;
    bool saves;
    std::function<void(const std::string& name)> run;
  };
  const auto settings = [&](const char* command) {
    return [this, &rule, command](const std::string& name) {
      auto window = OpenRule(App->SelfElement(), rule);
      ASSERT_NO_FATAL_FAILURE(Rename(window, rule, name));
      Run(window, command);
      if (std::string(command) == "Apply") window->Close(true);
    };
  };
  // The close box: the question is answered with the button's code.
  const auto closed = [&](int answer) {
    return [this, &rule, answer](const std::string& name) {
      auto window = OpenRule(App->SelfElement(), rule);
      ASSERT_NO_FATAL_FAILURE(Rename(window, rule, name));
      SetUIMessageBox([answer](void*, const std::string&, const std::string&, unsigned) { return answer; });
      window->Close(false);
      SetUIMessageBox(nullptr);
      EXPECT_FALSE(App->GetUI()->FindWindow(window->GetName())) << "the window closed";
    };
  };
  const Case cases[] = {
      {"settings window OK", true, settings("OK")},
      {"settings window Apply", true, settings("Apply")},
      {"settings window Cancel", false, settings("Cancel")},
      {"settings window closed, Yes to the question", true, closed(6)},
      {"settings window closed, No to the question", false, closed(7)},
      {"rule list's settings window OK, over the main window's copy", true,
       [&](const std::string& name) {
         auto main = Open("main_wnd");
         ASSERT_TRUE(main);
         auto window = OpenRule(main->GetEditedElement(), rule);
         ASSERT_NO_FATAL_FAILURE(Rename(window, rule, name));
         Run(window, "OK");
         EXPECT_FALSE(main->HasUnsavedChanges()) << "the main window committed its copy to save it";
         main->Close(true);
       }},
      {"rule list's settings window closed, Yes to the question", true,
       [&](const std::string& name) {
         auto main = Open("main_wnd");
         ASSERT_TRUE(main);
         auto window = OpenRule(main->GetEditedElement(), rule);
         ASSERT_NO_FATAL_FAILURE(Rename(window, rule, name));
         SetUIMessageBox([](void*, const std::string&, const std::string&, unsigned) { return 6; });
         window->Close(false);
         SetUIMessageBox(nullptr);
         EXPECT_FALSE(main->HasUnsavedChanges()) << "the main window committed its copy to save it";
         main->Close(true);
       }},
      {"main window Save", true,
       [&](const std::string& name) {
         auto main = Open("main_wnd");
         ASSERT_NO_FATAL_FAILURE(Rename(main, rule, name));
         Run(main, "Save");
         main->Close(true);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    const std::string name = "Renamed rule " + std::to_string(++n);
    rule = FirstRule();
    ASSERT_NE(rule, "");
    const std::string before = File("WindowRules.ini");
    auto model = App->FindObject("BL/window_rules/" + rule);
    ASSERT_TRUE(model) << rule;
    Sent.clear();
    c.run(name);
    if (c.saves) {
      EXPECT_NE(File("WindowRules.ini").find(name), std::string::npos) << "the file holds the edit";
      EXPECT_EQ(Sent, (std::vector<std::pair<int32_t, std::string>>{{2, ""}})) << "one reload of the rules";
    } else {
      EXPECT_EQ(File("WindowRules.ini"), before);
      EXPECT_TRUE(Sent.empty());
      EXPECT_EQ(FirstRule(), rule) << "the model kept its name";
    }
  }
}

// The Tools page's buttons and the menu run the main window's program commands; the center's
// buttons and labels follow its state, and the backup's picker starts in the folder of the last
// backup and remembers the new one.
TEST_F(UIShippedSaving, TheToolsPageRunsTheProgramCommandsAndFollowsTheCenter) {
  auto window = Open("main_wnd");
  ASSERT_TRUE(window);
  const std::string tools = kPages + "tools_panel/";
  const struct {
    const char* button;
    const char* command;
  } buttons[] = {{"backup_button", "BackupConfigPick"}, {"restore_button", "RestoreConfigQuery"},
                 {"send_button", "SendConfig"}, {"load_unload_button", "LoadUnloadCenter"},
                 {"suspend_resume_button", "SuspendResumeCenter"}, {"unhide_taskbars_button", "UnhideTaskbars"}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button);
    auto button = std::dynamic_pointer_cast<TUICommandButtonControl>(Find(window, tools + b.button));
    ASSERT_TRUE(button);
    EXPECT_EQ(Supports<IBOMObject>(button->GetCommand()), Find(window, std::string("commands/") + b.command));
  }

  bool present = false, running = false;
  std::vector<std::string> backups;
  TUIProgramServices services;
  services.IsCenterInstancePresent = [&] { return present; };
  services.IsCenterRunning = [&] { return running; };
  services.BackupConfiguration = [&](const std::string& file, std::string&) {
    backups.push_back(file);
    return true;
  };
  SetUIProgramServices(services);
  const auto label = [&](const char* name) { return Find(window, tools + name)->GetParamStr("Caption"); };
  const auto update = [&] {
    for (const char* c : {"LoadUnloadCenter", "SuspendResumeCenter"})
      Supports<IUICommand>(Find(window, std::string("commands/") + c))->Update();
  };
  update();
  EXPECT_EQ(label("load_unload_button"), "Start Zelquar");
  EXPECT_NE(label("load_unload_state").find("not running"), std::string::npos);
  EXPECT_NE(Find(window, "commands/LoadUnloadCenter")->GetParamStr("Icon").find("ActionsLaunch"), std::string::npos);
  present = running = true;
  update();
  EXPECT_EQ(label("load_unload_button"), "Close Zelquar");
  EXPECT_EQ(label("load_unload_state"), "Zelquar is running.");
  EXPECT_NE(Find(window, "commands/LoadUnloadCenter")->GetParamStr("Icon").find("ActionsUnload"), std::string::npos);
  EXPECT_EQ(label("suspend_resume_button"), "Suspend Zelquar");
  EXPECT_NE(Find(window, "commands/SuspendResumeCenter")->GetParamStr("Icon").find("ActionsStop"), std::string::npos);
  running = false;
  update();
  EXPECT_EQ(label("suspend_resume_button"), "Resume Zelquar");

  // The picker: it opens in the remembered folder and keeps the folder of the chosen file.
  std::vector<TUIFileDialogRequest> asked;
  SetUIFileDialog([&](void*, const TUIFileDialogRequest& request, std::vector<std::string>& files) {
    asked.push_back(request);
    files = {"C:\\Backups\\New\\zelquar.zip"};
    return true;
  });
  SetUIPathProbe([](const std::string& path) { return path == "C:\\Backups\\Old" ? 2 : 0; });
  window->SetParam("LastUsedBackupDir", Variant("C:\\Backups\\Old"));
  Supports<IUICommand>(Find(window, "commands/BackupConfigPick"))->Execute();
  SetUIFileDialog(nullptr);
  SetUIPathProbe(nullptr);
  SetUIProgramServices({});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].Save);
  EXPECT_EQ(asked[0].InitialDir, "C:\\Backups\\Old");
  EXPECT_NE(asked[0].Filter.find("*.zip"), std::string::npos);
  EXPECT_EQ(backups, std::vector<std::string>{"C:\\Backups\\New\\zelquar.zip"});
  EXPECT_EQ(window->GetParamStr("LastUsedBackupDir"), "C:\\Backups\\New");
  EXPECT_NE(window->GetParamStr("IntersessionParams").find("LastUsedBackupDir"), std::string::npos);
}

// The quick setup: Next and Back walk the four steps, each step's check boxes edit the window's
// copy of the options; Finish saves them, Cancel drops them.
TEST_F(UIShippedSaving, TheQuickSetupWalksItsStepsAndFinishSavesTheChoices) {
  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "Finish" : "Cancel");
    auto wizard = Open("quick_setup_wizard_window");
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->GetParamStr("Caption"), "Zelquar Quick Setup");
    auto steps = Find(wizard, "wizard_steps");
    ASSERT_TRUE(steps);
    const char* order[] = {"step_welcome", "step_title_bars", "step_hot_keys", "step_start"};
    const auto button = [&](const std::string& step, const std::string& name) {
      auto control =
          std::dynamic_pointer_cast<TUICommandButtonControl>(Find(wizard, "wizard_steps/" + step + "/wizard_buttons/" + name));
      EXPECT_TRUE(control) << step << "/" << name;
      return control;
    };
    const auto click = [&](const std::string& name) {
      auto control = button(steps->GetParamStr("CurrentChild"), name);
      ASSERT_TRUE(control && control->GetCommand()) << name;
      ASSERT_TRUE(control->GetEnabled()) << name;
      control->GetCommand()->Execute();
    };
    const auto check = [&](const std::string& path, bool checked) {
      auto box = Find(wizard, "wizard_steps/" + path);
      ASSERT_TRUE(box) << path;
      box->SetParam("Checked", Variant(checked));
    };
    EXPECT_EQ(steps->GetParamStr("CurrentChild"), order[0]);
    EXPECT_FALSE(button("step_welcome", "back_button")->GetEnabled()) << "the first step has no way back";
    for (int i = 1; i < 4; ++i) {
      click("next_button");
      EXPECT_EQ(steps->GetParamStr("CurrentChild"), order[i]);
    }
    EXPECT_FALSE(button("step_start", "next_button")->GetEnabled()) << "the last step has no next one";
    click("back_button");
    EXPECT_EQ(steps->GetParamStr("CurrentChild"), "step_hot_keys");
    check("step_hot_keys/hotkeys_enabled", false);
    click("next_button");
    check("step_start/run_at_startup", false);
    Sent.clear();
    click(finish ? "finish_button" : "cancel_button");
    EXPECT_FALSE(App->GetUI()->FindWindow("quick_setup_wizard_window")) << "the wizard closed";
    EXPECT_EQ(App->FindObject("Options/General")->GetParamBool("run_at_startup", true), !finish);
    EXPECT_EQ(App->FindObject("Options/HotKeys")->GetParamBool("Enabled", true), !finish);
    EXPECT_EQ(Sent.size(), finish ? 1u : 0u);
    if (finish) {
      EXPECT_NE(File("options.ini"), "") << "the options file was written";
    }
  }
}

// ---- every option on a page ----------------------------------------------------------------------

// The options path of a model object ("Options/HotKeys/StayOnTop"), whatever tree holds it.
std::string OptionsPath(const IBOMObjectPtr& object) {
  if (!object) return std::string();
  const std::string path = object->GetPath();
  const size_t at = path.find("Options");
  return at == std::string::npos ? path : path.substr(at);
}

std::vector<IBOMObjectPtr> ContentOf(const IBOMObjectPtr& object) {
  std::vector<IBOMObjectPtr> items;
  IBOMCollectionPtr content = object ? object->GetContent() : nullptr;
  for (int i = 0; content && i < content->GetCount(); ++i)
    if (IBOMObjectPtr item = content->GetItemAt(i)) items.push_back(item);
  return items;
}

// The model object a control edits, as the description binds it: the path of its element, with
// "*" for "the item chosen in that list" (any item of the list's group). Read from the control's
// "UIElement" reader, so that it holds for items not chosen now; a control bound without one (a
// page under the navigation's element) takes the element it holds.
std::string EditedPath(const IBOMObjectPtr& control, int depth = 0) {
  if (!control || depth > 16) return std::string();
  IBOMObjectPtr reader = control->FindObject("readers/UIElement");
  // The page a dynamic part makes for its element edits what that part is bound to (the chosen item).
  if (!reader && control->FindObject("..") && control->FindObject("..")->GetTypeName() == "dynamic")
    return EditedPath(control->FindObject(".."), depth + 1);
  if (!reader) {
    IBOMObjectPtr element = Supports<IBOMObject>(control->GetParam("UIElement", Variant()).AsInterface());
    return OptionsPath(element);
  }
  const std::string source = reader->GetParamStr("SourceObject", ""), param = reader->GetParamStr("SourceParam", "");
  std::string base;
  if (source != "uiwindow") {
    IBOMObjectPtr from = control->FindObject(source);
    if (!from) return "<unresolved " + source + ">";
    base = EditedPath(from, depth + 1);
    if (param == "CurrentUIElement") base += "/*";
  }
  if (IBOMObjectPtr converter = reader->FindObject("converter")) {
    const std::string name = converter->GetParamStr("UIElementName", "");
    if (!name.empty()) base = base.empty() ? name : base + "/" + name;
  }
  return base;
}

struct TWrite {
  std::string Path, Param, Control;
  IBOMObjectPtr Object;
};

// What the controls under the object write into the model: their writers' targets, a list's
// check boxes (its "CheckedName" on every item) and its order (moving items rewrites their
// "item_index").
void CollectWrites(const IBOMObjectPtr& control, std::vector<TWrite>& writes) {
  for (const IBOMObjectPtr& writer : ContentOf(control->FindObject("writers")))
    if (writer->GetParamStr("TargetObject", "") == "uielement")
      writes.push_back({EditedPath(control), writer->GetParamStr("TargetParam", ""), control->GetPath(), control});
  if (control->GetTypeName() == "listview") {
    const std::string items = EditedPath(control) + "/*";
    if (control->GetParamBool("Checkbox", false))
      writes.push_back({items, control->GetParamStr("CheckedName", ""), control->GetPath(), control});
    if (control->FindObject("commands/MoveUpListItem")) writes.push_back({items, "item_index", control->GetPath(), control});
  }
  for (const IBOMObjectPtr& child : ContentOf(control))
    if (std::dynamic_pointer_cast<TUIControl>(child)) CollectWrites(child, writes);
}

// A "*" of the written path stands for any one item (the steps of any combination: "*/agents/*").
bool Covers(const TWrite& write, const std::string& path, const std::string& param) {
  if (write.Param != param) return false;
  size_t w = 0, p = 0;
  while (w <= write.Path.size() && p <= path.size()) {
    const size_t wEnd = std::min(write.Path.find('/', w), write.Path.size());
    const size_t pEnd = std::min(path.find('/', p), path.size());
    const std::string_view part(write.Path.data() + w, wEnd - w);
    if (part != "*" && part != std::string_view(path.data() + p, pEnd - p)) return false;
    if (wEnd == write.Path.size() || pEnd == path.size()) return wEnd == write.Path.size() && pEnd == path.size();
    w = wEnd + 1, p = pEnd + 1;
  }
  return false;
}

// Stored values that no page edits, each with the reason. By param name: what the template fixes
// about an item, or marks it as.
const std::map<std::string, std::string> kInternalParams = {
    {"ParamType", "the type of a registry-backed value, fixed by the template"},
    {"RegKey", "where a registry-backed value lives, fixed by the template"},
    {"HK_Group", "the group the hot-keys list files a built-in key under"},
    {"IsPopular", "marks the built-in keys the quick setup offers"},
    {"command_id", "the center command a built-in key runs"},
    {"action_name", "the action of a custom item, fixed by the template it was made from"},
    {"action_kind", "the action of a custom item, fixed by the template it was made from"},
    {"operation_name", "the action of a custom item, fixed by the template it was made from"},
    {"transient", "the action of a custom item, fixed by the template it was made from"},
    {"Custom", "marks an item the user made; written when it is made"},
    {"native_element", "marks the template's own window-menu items"},
    {"CaptionValue", "the language text a new combination's name starts from"},
    {"combination_name", "the name of the combination a custom item took its steps from; written by the taking"},
    {"standard_window_sizes", "the own sizes' list for the center, rebuilt from them at every save"},
};
// By object: values that the programs keep for themselves.
const std::map<std::string, std::string> kInternalObjects = {
    {"Options/Registry/AutoUpdateLastCheckDateTime", "when the update check last ran; the check writes it"},
    {"Options/Registry/PluginsOptions/LogConsoleWindow/window_position", "the log window's place, kept by it"},
    {"Options/Registry/PluginsOptions/LogConsoleWindow/column_widths", "the log window's columns, kept by it"},
    {"Options/Registry/PluginsOptions/LogConsoleWindow/columns_enabled", "the log window's columns, kept by it"},
    {"Options/Registry/PluginsOptions/EventLogger/LastSendDateTime", "when the event log was last sent"},
};

void CollectStored(const IBOMObjectPtr& object, std::vector<std::pair<std::string, std::string>>& stored) {
  const std::string path = OptionsPath(object);
  // A registry item that holds others (the plugins' settings) has a value of its own that nothing reads.
  const bool holder = !ContentOf(object).empty();
  for (const std::string& name : object->GetParamNames(BOM_PARAM_STORED, BOM_PARAM_STORED))
    if (!kInternalParams.count(name) && !kInternalObjects.count(path) && !(holder && name == "ParamValue"))
      stored.emplace_back(path, name);
  for (const IBOMObjectPtr& item : ContentOf(object)) CollectStored(item, stored);
  // The steps of a combination.
  if (IBOMObjectPtr agents = object->FindObject("agents"); agents && agents->GetTypeName() == "COMBOAGENTS")
    CollectStored(agents, stored);
}

class UIOptionPages : public UIShippedPages {
 protected:
  void SetUp() override {
    UIShippedPages::SetUp();
    Window = Open("main_wnd");
    ASSERT_TRUE(Window);
    Edited = Window->GetEditedElement();
    ASSERT_TRUE(Edited);
    Options = Edited->FindObject("Options");
    ASSERT_TRUE(Options);
  }
  // Every page of the main window's page container and every top-level page the description
  // holds for the custom items' actions.
  std::vector<TWrite> AllWrites() {
    std::vector<TWrite> writes;
    CollectWrites(Find(Window, kPages.substr(0, kPages.size() - 1)), writes);
    return writes;
  }
  // Adds a custom item of every kind the choice beside the list offers, as the user does with the
  // choice and "Add", and chooses each, so that the list's action part shows that kind's editor.
  // Answers the new items by kind.
  std::map<std::string, IBOMObjectPtr> AddCustomItemOfEveryKind(const std::string& group) {
    std::map<std::string, IBOMObjectPtr> made;
    auto list = Find(Window, group + "/" + ListOf(group));
    auto items = Supports<IBOMObject>(list->GetParam("UIElement", Variant()).AsInterface());
    if (!items) return made;
    for (const char* kind : kCustomKinds) {
      Find(Window, group + "/add_kind")->SetParam("Position", Variant(std::string(kind)));
      Supports<IUICommand>(list->FindObject("commands/CreateNewElement"))->Execute();
      const auto content = ContentOf(items);
      if (content.empty()) continue;
      auto item = content.back();
      list->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(item)));
      made[kind] = item;
    }
    return made;
  }
  static std::string ListOf(const std::string& group) {
    return group.find("hotkeys") != std::string::npos ? "hotkeys_list" : "clicks_list";
  }
  static constexpr const char* kCustomKinds[] = {"AlignWindow", "TransparentWindow", "MoveToMonitor",
                                                 "ResizeWindow", "RunMacro",          "ShellExecute",
                                                 "ComboAction"};
  const std::string kHotKeysGroup = kPages + "hotkeys_options_panel/all_hotkeys";
  const std::string kClicksGroup = kPages + "mouse_options_panel/clicks_group";
  // The page the main window's page container shows.
  IBOMObjectPtr ShownPage() {
    auto container = Find(Window, kPages.substr(0, kPages.size() - 1));
    return Supports<IBOMObject>(container->GetParam("CurrentChildObject", Variant()).AsInterface());
  }
  TUIWindowPtr Window;
  IUIElementPtr Edited;
  IBOMObjectPtr Options;
};

TEST_F(UIOptionPages, EveryStoredOptionIsWrittenByAControlOfAPage) {
  // The lists that start empty get an item of their own, so that their item editors count.
  for (const char* group : {"Options/ShellExecute", "Options/ResizeAction"})
    EXPECT_TRUE(RunAddListItemCommand(nullptr, Supports<IUIElement>(Edited->FindObject(group)), false)) << group;
  // A custom hot key and click of every kind, each chosen once, so that the editors of their
  // actions' own settings count.
  for (const std::string& group : {kHotKeysGroup, kClicksGroup})
    EXPECT_EQ(AddCustomItemOfEveryKind(group).size(), std::size(kCustomKinds)) << group;
  for (const std::string list : {"hotkeys_options_panel/all_hotkeys/hotkeys_list",
                           "mouse_options_panel/clicks_group/clicks_list",
                           "combo_action_options_panel/combos_group/combos_list"}) {
    auto create = Supports<IUICommand>(Find(Window, kPages + list + "/commands/CreateNewElement"));
    ASSERT_TRUE(create) << list;
    auto listControl = Find(Window, kPages + list);
    auto group = Supports<IUIElement>(listControl->GetParam("UIElement", Variant()).AsInterface());
    ASSERT_TRUE(group) << list;
    auto items = Supports<IUIList>(group);
    ASSERT_TRUE(items) << list;
    const int before = items->GetItemCount();
    // The kind chosen in the choice beside the list (the custom keys' and clicks'), as the user
    // chooses it before Add.
    if (auto kind = Find(Window, kPages + list.substr(0, list.rfind('/')) + "/add_kind"))
      kind->SetParam("Position", Variant(std::string("AlignWindow")));
    create->Execute();
    EXPECT_EQ(items->GetItemCount(), before + 1) << list;
  }
  // The new combination gets an action, so that its steps' editor counts.
  const std::string combos = kPages + "combo_action_options_panel/";
  auto combo = ContentOf(Edited->FindObject("Options/ComboAction")).back();
  Find(Window, combos + "combos_group/combos_list")->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(combo)));
  Find(Window, combos + "steps_group/add_kind")->SetParam("Position", Variant(std::string("StayOnTop")));
  Supports<IUICommand>(Find(Window, combos + "steps_group/steps_list/commands/CreateNewElement"))->Execute();
  EXPECT_EQ(ContentOf(combo->FindObject("agents")).size(), 1u);
  // The new items reach the model, which holds every stored value.
  Window->Apply();
  const std::vector<TWrite> writes = AllWrites();
  std::vector<std::pair<std::string, std::string>> stored;
  // The model itself (the window's edit buffer holds only what was touched).
  for (const IBOMObjectPtr& group : ContentOf(App->FindObject("Options"))) CollectStored(group, stored);
  ASSERT_GT(stored.size(), 80u);
  std::string missing;
  for (const auto& [path, param] : stored) {
#ifndef _WIN32
    // The skin list, which writes the skin, exists only in the Windows build.
    if (path == "Options/CaptionButtons" && param == "skin") continue;
#endif
    bool covered = false;
    for (const TWrite& w : writes) covered = covered || Covers(w, path, param);
    if (!covered) missing += "  " + path + " " + param + "\n";
  }
  EXPECT_EQ(missing, "") << "stored options that no control writes:\n" << missing;
  // Every write lands on an option the model has (a mistyped name would write nothing).
  for (const TWrite& w : writes) {
    bool known = false;
    for (const auto& [path, param] : stored)
      known = known || Covers(w, path, param);
    if (w.Path.rfind("Options/", 0) != 0) continue;  // the rules' pages
    EXPECT_TRUE(known || w.Param == "Caption") << w.Control << " writes " << w.Path << " " << w.Param;
  }
}

TEST_F(UIOptionPages, EveryOptionsEntryLeadsToALabelledPageBoundToItsGroup) {
  int entries = 0;
  for (const char* bar : {"options_page", "multiple_monitors_page"}) {
    const std::string tree = kMain + "main_navigation_panel/navigation_panel/" + bar + "/navigation_tree";
    auto types = Find(Window, tree + "/nodetypes");
    ASSERT_TRUE(types) << tree;
    for (const IBOMObjectPtr& def : ContentOf(types->FindObject("Options/nodedefs"))) {
      SCOPED_TRACE(def->GetName());
      const bool pseudo = def->GetParamBool("Pseudo", false);
      std::string assignment, groupPath;
      if (pseudo) {
        auto type = types->FindObject(def->GetParamStr("NodeTypeName", ""));
        ASSERT_TRUE(type);
        assignment = type->GetParamStr("ControlToContextAssignment", "");
      } else {
        IBOMObjectPtr group = Options->FindObject(def->GetParamStr("ObjectName", ""));
        // The screen saver's settings have no object in this model: the entry stays hidden.
        if (!group && def->GetParamStr("ObjectName", "") == "ScreensaverSettings") continue;
        ASSERT_TRUE(group);
        EXPECT_TRUE(types->FindObject(group->GetTypeName())) << "no node type " << group->GetTypeName();
        assignment = group->GetParamStr("ControlToContextAssignment", "");
        groupPath = OptionsPath(group);
      }
      ASSERT_EQ(assignment.rfind("default=", 0), 0u) << assignment;
      auto page = Find(Window, kPages + assignment.substr(8));
      ASSERT_TRUE(page) << assignment;
      ++entries;
      EXPECT_NE(page->GetParamStr("Caption", ""), "") << "a page without a heading";
      std::vector<TWrite> writes;
      CollectWrites(page, writes);
      EXPECT_FALSE(writes.empty()) << "an empty page";
      // Bound to its group: what the page edits lies in the group the entry names, or is one of the
      // program's registry-backed options shown beside the settings it belongs to.
      for (const TWrite& w : writes)
        if (!groupPath.empty()) {
          EXPECT_TRUE(w.Path.rfind(groupPath, 0) == 0 || w.Path.rfind("Options/Registry/", 0) == 0)
              << w.Control << " edits " << w.Path;
        }
      // The entry opens it: the page container shows the page for the element the entry's node
      // hands it (the group, or the node type of an entry without one). The clicks on the nodes
      // themselves are the road test's (the stand-in tree here has no nodes to click).
      IBOMObjectPtr element = pseudo ? types->FindObject(def->GetParamStr("NodeTypeName", ""))
                                     : Edited->FindObject("Options/" + def->GetParamStr("ObjectName", ""));
      ASSERT_TRUE(Supports<IUIElement>(element));
      Find(Window, kPages.substr(0, kPages.size() - 1))->SetParam("UIElement", Variant(Supports<IUIElement>(element)));
      EXPECT_EQ(ShownPage(), page) << "the entry shows another page";
      // Shown so, each of its controls is bound to the option it edits (the chosen items' editors
      // wait for a choice).
      for (const TWrite& w : writes) {
        if (w.Path.find('*') == std::string::npos) {
          EXPECT_TRUE(w.Object->GetParam("UIElement", Variant()).AsInterface()) << w.Control << " edits nothing";
        }
      }
    }
  }
  EXPECT_GE(entries, 20);
}

// The search finds a setting by its label: every control that writes an option is labelled, by
// its own caption, a label beside it named after it or just before it (as the search reads a
// page), or the check box that switches what it edits (a hot-key row's, a window criterion's).
TEST_F(UIOptionPages, EveryControlThatWritesAnOptionIsLabelled) {
  // The editors of the custom items' actions too.
  for (const std::string& group : {kHotKeysGroup, kClicksGroup}) AddCustomItemOfEveryKind(group);
  std::string unlabelled;
  for (const TWrite& w : AllWrites()) {
    const IBOMObjectPtr& control = w.Object;
    if (control->GetTypeName() == "listview") {
      auto column = ContentOf(control->FindObject("columns"));
      if (column.empty() || column.front()->GetParamStr("Caption", "") == "") unlabelled += w.Control + "\n";
      continue;
    }
    if (control->GetParamStr("Caption", "") != "" && control->GetTypeName() != "edit") continue;
    // A check box that shows the name of the item it edits (the chosen hot key's).
    if (control->GetTypeName() == "checkbox" && control->FindObject("readers/Caption")) continue;
    // A field of a compound field (a delay with its unit box) is labelled as its panel is.
    const IBOMObjectPtr field =
        control->GetName() == "delay_edit" ? control->FindObject("..") : control;
    auto parent = field->FindObject("..");
    bool labelled = false;
    IBOMObjectPtr before;
    for (const IBOMObjectPtr& sibling : ContentOf(parent)) {
      const std::string name = sibling->GetName();
      const bool captioned = sibling->GetParamStr("Caption", "") != "";
      // "snap_margin_label" labels "snap_margin" and its up-down; a row's check box labels the row.
      const bool label = name.size() > 6 && name.compare(name.size() - 6, 6, "_label") == 0 &&
                         field->GetName().rfind(name.substr(0, name.size() - 6), 0) == 0;
      if (label && captioned) labelled = true;
      // A hot-key row's fields: its check box shows the name of the key's item.
      if (name == "enabled" && sibling != field && sibling->FindObject("readers/Caption")) labelled = true;
      // The check box that switches the criterion or item the field edits.
      if (sibling != field && sibling->GetTypeName() == "checkbox" && captioned &&
          EditedPath(sibling) == w.Path)
        labelled = true;
      if (sibling == field && before && before->GetTypeName() == "label" &&
          before->GetParamStr("Caption", "") != "")
        labelled = true;
      before = sibling;
    }
    if (!labelled) unlabelled += w.Control + "\n";
  }
  EXPECT_EQ(unlabelled, "");
}

// A combination's actions are added from the kinds offered, in the order they run; one moves up
// and down by its rank and goes with Delete, whether the list or one of its actions is chosen.
TEST_F(UIOptionPages, ACombinationsActionsAreAddedOrderedAndRemovedOnItsPage) {
  const std::string page = kPages + "combo_action_options_panel/";
  Supports<IUICommand>(Find(Window, page + "combos_group/combos_list/commands/CreateNewElement"))->Execute();
  auto combo = ContentOf(Edited->FindObject("Options/ComboAction")).back();
  ASSERT_TRUE(combo);
  Find(Window, page + "combos_group/combos_list")->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(combo)));
  auto steps = Find(Window, page + "steps_group/steps_list");
  EXPECT_EQ(OptionsPath(Supports<IBOMObject>(steps->GetParam("UIElement", Variant()).AsInterface())),
            OptionsPath(combo) + "/agents");
  const auto command = [&](const char* name) {
    return Supports<IUICommand>(Find(Window, page + "steps_group/steps_list/commands/" + name));
  };
  // Moving and deleting act on the chosen row, which the stand-in list has none of: the list's
  // element takes them with the step as the row would hand it (the journey clicks the rows).
  auto list = Supports<IUIElement>(steps->GetParam("UIElement", Variant()).AsInterface());
  ASSERT_TRUE(list);
  const auto run = [&](const char* name, const IBOMObjectPtr& step) {
    CreateAndRunCommand(list, Supports<IUIElement>(step), name, "bomuicommand");
  };
  // The order the list shows: by rank.
  const auto order = [&] {
    std::map<int, std::string> ranked;
    for (const IBOMObjectPtr& step : ContentOf(combo->FindObject("agents")))
      ranked[step->GetParamInt("item_index", -1)] = step->GetParamStr("action_name", "");
    std::string text;
    for (const auto& [rank, action] : ranked) text += std::to_string(rank) + ":" + action + " ";
    return text;
  };
  for (const char* kind : {"StayOnTop", "WindowRollup", "TransparentWindow"}) {
    Find(Window, page + "steps_group/add_kind")->SetParam("Position", Variant(std::string(kind)));
    command("CreateNewElement")->Execute();
  }
  ASSERT_EQ(order(), "0:StayOnTop 1:WindowRollup 2:TransparentWindow ");
  auto agents = ContentOf(combo->FindObject("agents"));
  EXPECT_TRUE(agents[0]->GetParamBool("Enabled", false));
  EXPECT_EQ(agents[0]->GetParamStr("DisplayName", ""), "%Action_StayOnTop_Caption%");

  run("MoveUpListItem", agents[2]);
  EXPECT_EQ(order(), "0:StayOnTop 1:TransparentWindow 2:WindowRollup ");
  auto update = Supports<IUICommand>(CreateBOMObject("bomuicommand", "MoveUpListItem"));
  list->UpdateCommand(update, Supports<IUIElement>(agents[0]));
  EXPECT_FALSE(update->GetEnabled()) << "the first one goes no higher";
  run("DeleteListItem", agents[0]);
  EXPECT_EQ(order(), "0:TransparentWindow 1:WindowRollup ");

  // Saved, the steps keep their actions and ranks, not the texts the template shows them with.
  Window->Apply();
  auto saved = App->FindObject(OptionsPath(combo) + "/agents");
  ASSERT_TRUE(saved);
  EXPECT_EQ(ContentOf(saved).size(), 2u);
  for (const IBOMObjectPtr& step : ContentOf(saved)) {
    const auto stored = step->GetParamNames(BOM_PARAM_STORED, BOM_PARAM_STORED);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "DisplayName"), 0) << step->GetName();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "action_name"), 1) << step->GetName();
  }
}

// The "Font..." button hands the system's font dialog the interface font and writes back what the
// user chose; a cancelled dialog changes nothing.
TEST_F(UIOptionPages, TheFontButtonWritesTheChosenFont) {
  std::string shownName;
  int32_t shownSize = 0;
  bool choose = true;
  SetUIFontDialog([&](void*, std::string& name, int32_t& size, const std::string&) {
    shownName = name, shownSize = size;
    if (!choose) return false;
    name = "Verdana", size = 11;
    return true;
  });
  const std::string group = kPages + "user_interface_options_panel/font_group/";
  auto button = Find(Window, group + "choose_font");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->GetParamStr("Command", ""), "../commands/ChooseFont");
  auto command = Supports<IUICommand>(Find(Window, group + "commands/ChooseFont"));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->GetCaption(), "Font...");
  auto options = Edited->FindObject("Options/UserInterface");
  const std::string name = options->GetParamStr("FontName", "");
  const int size = options->GetParamInt("FontSize", 0);
  choose = false;
  command->Execute();
  EXPECT_EQ(shownName, name);
  EXPECT_EQ(shownSize, size);
  EXPECT_EQ(options->GetParamStr("FontName", ""), name) << "cancelled";
  choose = true;
  command->Execute();
  EXPECT_EQ(options->GetParamStr("FontName", ""), "Verdana");
  EXPECT_EQ(options->GetParamInt("FontSize", 0), 11);
  // The fields beside the button show it; the group itself keeps the page's font.
  EXPECT_NE(Find(Window, group.substr(0, group.size() - 1))->GetParamStr("FontName", ""), "Verdana");
  EXPECT_EQ(Find(Window, group + "font_name")->GetParamStr("Caption", ""), "Verdana");
  EXPECT_EQ(Find(Window, group + "font_size")->GetParamStr("Caption", ""), "11");
  SetUIFontDialog(nullptr);
}

// The hold delay of the title-bar buttons page, stored in milliseconds, is edited in the unit
// chosen beside it; a change of unit shows the value again and never stores the text that the field
// still holds in the old unit.
TEST_F(UIOptionPages, ADelayIsEditedInTheChosenUnitAndAChangeOfUnitKeepsIt) {
  const std::string row = kPages + "global_options_detail_panel/global_options_oneof/caption_button_options_detail_panel/"
                                   "menu_group/menu_on_left_click_delay/";
  auto field = Find(Window, row + "delay_edit");
  auto unit = Find(Window, row + "delay_unit");
  ASSERT_TRUE(field && unit);
  auto options = Supports<IBOMObject>(field->GetParam("UIElement", Variant()).AsInterface());
  ASSERT_TRUE(options);
  options->SetParam("menu_on_left_click_delay", Variant(200));
  // The decimal separator is the locale's.
  const auto shown = [&] {
    std::string text = field->GetParamStr("Caption", "");
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
  };
  const auto stored = [&] { return options->GetParamInt("menu_on_left_click_delay", 0); };
  EXPECT_EQ(unit->GetParamStr("Position", ""), "ms");
  EXPECT_EQ(shown(), "200");
  struct Step {
    const char* Unit;   // chosen, or null
    const char* Typed;  // typed into the field, or null
    const char* Shown;
    int Stored;
  } steps[] = {
      {"s", nullptr, "0.2", 200},  {nullptr, "1.5", "1.5", 1500}, {"m", nullptr, "0.025", 1500},
      {"s", nullptr, "1.5", 1500}, {nullptr, "2", "2", 2000},     {"ms", nullptr, "2000", 2000},
      {nullptr, "750", "750", 750}, {"s", nullptr, "0.75", 750},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.Unit ? step.Unit : "") + "|" + (step.Typed ? step.Typed : ""));
    if (step.Unit) unit->SetParam("Position", Variant(std::string(step.Unit)));
    if (step.Typed) field->SetParam("Caption", Variant(std::string(step.Typed)));
    EXPECT_EQ(shown(), step.Shown);
    EXPECT_EQ(stored(), step.Stored);
  }
  // A value from elsewhere (undo, another page) shows in the chosen unit.
  options->SetParam("menu_on_left_click_delay", Variant(1250));
  EXPECT_EQ(shown(), "1.25");
}

// The rules list and the default rule's exclusions sort by name from their menus, both ways, as
// one command whatever row is chosen.
TEST_F(UIOptionPages, TheRulesAndTheExclusionsSortByNameFromTheirMenus) {
  for (const std::string& path :
       {kPages + "window_rules_detail_panel/rules_list", kPages + "excluded_windows_detail_panel/excluded_windows_list"}) {
    SCOPED_TRACE(path);
    auto list = Find(Window, path);
    ASSERT_TRUE(list);
    auto items = Supports<IBOMObject>(list->GetParam("UIElement", Variant()).AsInterface());
    ASSERT_TRUE(items);
    // A filtered list shows stand-ins of the items: the order is read from the list they stand for.
    if (auto proxy = Supports<IUISingleSourceProxy>(items)) items = Supports<IBOMObject>(proxy->GetSource());
    ASSERT_TRUE(items);
    const auto command = [&](const char* name) { return Supports<IUICommand>(list->FindObject(std::string("commands/") + name)); };
    for (const char* name : {"b", "A", "c"}) {
      auto add = command("AddListItem");
      ASSERT_TRUE(add);
      add->Execute();
      ASSERT_FALSE(ContentOf(items).empty());
      ContentOf(items).back()->SetParam("name", Variant(std::string(name)));
    }
    const auto names = [&] {
      std::vector<std::string> seen;
      for (const IBOMObjectPtr& item : ContentOf(items))
        if (item->GetName().size() == 1) seen.push_back(item->GetName());
      return seen;
    };
    ASSERT_EQ(names(), (std::vector<std::string>{"b", "A", "c"}));
    // The menu offers both sorts, over the list's own commands.
    std::set<std::string> offered;
    for (const IBOMObjectPtr& item : ContentOf(list->FindObject("popupmenu")))
      offered.insert(item->GetParamStr("Command", ""));
    EXPECT_TRUE(offered.count("../../commands/SortListAscending") && offered.count("../../commands/SortListDescending"));
    for (auto [name, order] : {std::pair{"SortListDescending", std::vector<std::string>{"c", "b", "A"}},
                               std::pair{"SortListAscending", std::vector<std::string>{"A", "b", "c"}}}) {
      auto sort = command(name);
      ASSERT_TRUE(sort) << name;
      sort->Update();
      EXPECT_TRUE(sort->GetEnabled()) << name;
      EXPECT_NE(sort->GetCaption(), "") << name;
      sort->Execute();
      EXPECT_EQ(names(), order) << name;
    }
  }
}

// The language choice offers what the language element found (the built-in English first), not a
// fixed list of its own.
TEST_F(UIOptionPages, TheLanguageChoiceOffersTheLanguagesFound) {
  auto choice = Find(Window, kPages + "program_options_panel/language_group/language");
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->GetParamStr("ValuesMapping", ""), App->FindObject("ML")->GetParamStr("LanguagesList", ""));
  EXPECT_EQ(choice->GetParamStr("ValuesMapping", "").rfind("en=English", 0), 0u);
}

// The chosen custom hot key's or click's own action settings: each kind's editor shows the value
// its template gives and writes the user's value into that item (not into another of the list).
struct TCustomActionCase {
  std::string kind, control, param;  // the control under the kind's editor, and its param
  std::string shown;                  // what it shows for a new item
  Variant set;
  std::string option, stored;         // the item's param and its text afterwards
};

TEST_F(UIOptionPages, TheChosenCustomItemsActionSettingsAreEditedOnItsPage) {
  const TCustomActionCase cases[] = {
      {"AlignWindow", "window_alignment", "Position", "0", Variant(std::string("8")), "window_alignment", "8"},
      {"AlignWindow", "align_x_shift_value", "Caption", "0", Variant(std::string("-12")), "align_x_shift_value",
       "-12"},
      {"AlignWindow", "align_y_shift_measure", "Position", "pixels", Variant(std::string("percents")),
       "align_y_shift_measure", "percents"},
      {"TransparentWindow", "transparency_level", "Caption", "25", Variant(std::string("60")), "transparency_level",
       "60"},
      {"TransparentWindow", "transparency_level_updown", "Position", "60", Variant(70), "transparency_level", "70"},
      {"MoveToMonitor", "monitor_index", "Position", "-1", Variant(std::string("1")), "monitor_index", "1"},
      {"MoveToMonitor", "monitor_indexing_mode", "Position", "", Variant(std::string("mouse")),
       "monitor_indexing_mode", "mouse"},
      {"ResizeWindow", "window_size", "Position", "100%mx100%m", Variant(std::string("800x600")),
       "window_size", "800x600"},
      // The keys as the user types them; the item keeps them as hexadecimal text ("ab<Enter>").
      {"RunMacro", "macro_text", "Lines", "", Variant(std::string("ab<Enter>")), "macro_text",
       "61623C456E7465723E"},
      // The program and its parameters as typed; the item keeps them as hexadecimal text.
      {"ShellExecute", "filename", "Caption", "", Variant(std::string("C:\\Tools\\run.exe")), "filename",
       "433A5C546F6F6C735C72756E2E657865"},
      {"ShellExecute", "params", "Caption", "", Variant(std::string("/x")), "params", "2F78"},
      {"ShellExecute", "show_command", "Position", "1", Variant(std::string("3")), "show_command", "3"},
      {"ShellExecute", "verb", "Caption", "open", Variant(std::string("runas")), "verb", "runas"},
  };
  for (const std::string& group : {kHotKeysGroup, kClicksGroup}) {
    SCOPED_TRACE(group);
    const auto items = AddCustomItemOfEveryKind(group);
    auto list = Find(Window, group + "/" + ListOf(group));
    const std::string panelPrefix = group == kHotKeysGroup ? "custom_hotkey_" : "custom_mouse_";
    for (const TCustomActionCase& c : cases) {
      SCOPED_TRACE(c.kind + " " + c.control);
      auto item = items.at(c.kind);
      list->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(item)));
      std::string panel = c.kind;
      std::transform(panel.begin(), panel.end(), panel.begin(), [](unsigned char ch) { return std::tolower(ch); });
      auto editor = Find(Window, group + "/custom_action/" + panelPrefix + panel + "_panel/settings");
      ASSERT_TRUE(editor);
      auto control = editor->FindObject(c.control);
      ASSERT_TRUE(control);
      EXPECT_EQ(control->GetParam(c.param, Variant()).ToStringDef(), c.shown);
      control->SetParam(c.param, c.set);
      EXPECT_EQ(item->GetParamStr(c.option, ""), c.stored);
    }
    // Each item kept its own value: the other items of the kind's editor were not touched.
    EXPECT_EQ(items.at("TransparentWindow")->GetParamStr("transparency_level", ""), "70");
    EXPECT_EQ(items.at("AlignWindow")->GetParamStr("transparency_level", "none"), "none");
  }
  // Saved, the values reach the model.
  Window->Apply();
  int saved = 0;
  for (const char* group : {"Options/HotKeys", "Options/Mouse"})
    for (const IBOMObjectPtr& item : ContentOf(App->FindObject(group)))
      if (item->ParamExists("Custom") && item->GetParamStr("action_name", "") == "TransparentWindow") {
        EXPECT_EQ(item->GetParamStr("transparency_level", ""), "70") << item->GetPath();
        ++saved;
      }
  EXPECT_EQ(saved, 2);
}

// "Browse..." beside the program's file picks the file with the open dialog, starting from the file
// already named, and writes the chosen one into the chosen item; a cancelled dialog changes nothing.
TEST_F(UIOptionPages, TheProgramOfACustomItemIsPickedWithTheOpenDialog) {
  const auto items = AddCustomItemOfEveryKind(kHotKeysGroup);
  auto item = items.at("ShellExecute");
  Find(Window, kHotKeysGroup + "/hotkeys_list")->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(item)));
  const std::string editor = kHotKeysGroup + "/custom_action/custom_hotkey_shellexecute_panel/settings/";
  auto button = Find(Window, editor + "browse_program");
  ASSERT_TRUE(button);
  auto command = Supports<IUICommand>(Find(Window, editor + "commands/BrowseProgram"));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->GetCaption(), "Browse...");
  TUIFileDialogRequest shown;
  bool choose = false;
  SetUIFileDialog([&](void*, const TUIFileDialogRequest& request, std::vector<std::string>& files) {
    shown = request;
    if (choose) files = {"C:\\Tools\\picked.exe"};
    return choose;
  });
  SetUIPathProbe([](const std::string& path) { return path == "C:\\Tools\\old.exe" ? 1 : 0; });
  item->SetParam("filename", Variant(StrToHex("C:\\Tools\\old.exe")));
  command->Execute();
  EXPECT_FALSE(shown.Save);
  EXPECT_EQ(shown.FileName, "C:\\Tools\\old.exe");
  EXPECT_NE(shown.Filter.find("*.exe"), std::string::npos);
  EXPECT_EQ(item->GetParamStr("filename", ""), StrToHex("C:\\Tools\\old.exe")) << "cancelled";
  choose = true;
  command->Execute();
  EXPECT_EQ(item->GetParamStr("filename", ""), StrToHex("C:\\Tools\\picked.exe"));
  EXPECT_EQ(Find(Window, editor + "filename")->GetParamStr("Caption", ""), "C:\\Tools\\picked.exe");
  SetUIFileDialog(nullptr);
  SetUIPathProbe(nullptr);
}

// The folder a custom item's program starts in is picked with the folder browser, into the item
// (as hexadecimal text, the item's form), titled from the language file and remembered for the
// next browse.
TEST_F(UIOptionPages, TheFolderOfACustomItemsProgramIsPickedWithTheFolderBrowser) {
  const auto items = AddCustomItemOfEveryKind(kHotKeysGroup);
  auto item = items.at("ShellExecute");
  Find(Window, kHotKeysGroup + "/hotkeys_list")->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(item)));
  const std::string editor = kHotKeysGroup + "/custom_action/custom_hotkey_shellexecute_panel/settings/";
  ASSERT_TRUE(Find(Window, editor + "browse_folder"));
  auto command = Supports<IUICommand>(Find(Window, editor + "commands/BrowseFolder"));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->GetCaption(), "Browse...");
  std::string title, lastUsed;
  bool choose = false, unicode = false;
  SetUIFolderBrowser([&](void*, const std::string& t, const std::string& last, bool wide, std::string& path,
                         std::string& newLast) {
    title = t, lastUsed = last, unicode = wide;
    if (!choose) return false;
    path = "C:\\Tools\\Work";
    newLast = "picked-list";
    return true;
  });
  item->SetParam("path", Variant(StrToHex("C:\\Old")));
  command->Execute();
  EXPECT_EQ(title, "The folder the program starts in");
  EXPECT_TRUE(unicode);
  EXPECT_EQ(item->GetParamStr("path", ""), StrToHex("C:\\Old")) << "cancelled";
  choose = true;
  command->Execute();
  EXPECT_EQ(item->GetParamStr("path", ""), StrToHex("C:\\Tools\\Work")) << "kept as hexadecimal text";
  EXPECT_EQ(Find(Window, editor + "path")->GetParamStr("Caption", ""), "C:\\Tools\\Work");
  command->Execute();
  EXPECT_EQ(lastUsed, "picked-list") << "the next browse starts at the last folder";
  SetUIFolderBrowser(nullptr);
}

// A shortcut on the programs-to-start page: its program, folder and parameters show as the texts
// they are and are kept as the hexadecimal digits of their bytes, the form in which the
// program-start buttons take them over and the hook library starts them.
TEST_F(UIOptionPages, AShortcutsTextsShowAsTextsAndAreKeptAsHexadecimal) {
  auto shortcuts = Supports<IUIList>(Edited->FindObject("Options/ShellExecute"));
  ASSERT_TRUE(shortcuts);
  auto item = shortcuts->AddItem(Supports<IUIElement>(CreateBOMObject("SHELLEXECUTEOPTIONSITEM", "Logs")));
  ASSERT_TRUE(item);
  const std::string group = kPages + "shell_execute_options_panel/shortcut_group/";
  Find(Window, kPages + "shell_execute_options_panel/shortcuts_group/shortcuts_list")
      ->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(item)));
  const struct {
    const char* Param;
    const char* Stored;
    const char* Typed;
  } cases[] = {{"filename", "C:\\Tools\\logview.exe", "D:\\Other tools\\view.exe"},
               {"path", "C:\\Logs", "D:\\Logs"},
               {"params", "/tail \"today.log\"", "/head"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Param);
    auto field = Find(Window, group + c.Param);
    ASSERT_TRUE(field);
    item->SetParam(c.Param, Variant(StrToHex(c.Stored)));
    EXPECT_EQ(field->GetParamStr("Caption", ""), c.Stored);
    field->SetParam("Caption", Variant(std::string(c.Typed)));
    EXPECT_EQ(item->GetParamStr(c.Param, ""), StrToHex(c.Typed));
  }
}

// The combination page's step buttons act on the chosen combination's steps: with none chosen
// they are off, they come on when one is chosen, and once the list has no choice again the steps
// list lets go of the combination it showed.
TEST_F(UIOptionPages, TheStepButtonsWaitForAChosenCombination) {
  const std::string page = kPages + "combo_action_options_panel/";
  const char* const steps[] = {"CreateNewElement", "DeleteListItem", "MoveUpListItem", "MoveDownListItem"};
  const auto enabled = [&](const char* name) {
    auto command = Supports<IUICommand>(Find(Window, page + "steps_group/steps_list/commands/" + name));
    command->Update();
    return command->GetEnabled();
  };
  for (const char* name : steps) EXPECT_FALSE(enabled(name)) << name;
  Supports<IUICommand>(Find(Window, page + "combos_group/combos_list/commands/CreateNewElement"))->Execute();
  auto combo = ContentOf(Edited->FindObject("Options/ComboAction")).back();
  Find(Window, page + "combos_group/combos_list")->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(combo)));
  EXPECT_TRUE(enabled("CreateNewElement"));
  const auto shownSteps = [&] {
    return Find(Window, page + "steps_group/steps_list")->GetParam("UIElement", Variant()).AsIntf<IBOMObject>();
  };
  EXPECT_EQ(shownSteps().get(), combo->FindObject("agents").get());

  // The list loses its choice: the steps list lets go of the combination.
  Find(Window, page + "combos_group/combos_list")->SetParam("CurrentUIElement", Variant(IUIElementPtr()));
  EXPECT_FALSE(shownSteps()) << "the steps list still shows the combination no longer chosen";
  for (const char* name : steps) EXPECT_FALSE(enabled(name)) << name;
}

// Every hot key the hot-keys list shows has its name, the keypad's keys too.
TEST_F(UIOptionPages, EveryHotKeyHasItsCaption) {
  std::string nameless;
  int keys = 0;
  for (const IBOMObjectPtr& item : ContentOf(Options->FindObject("HotKeys"))) {
    ++keys;
    const std::string caption = item->GetParamStr("Caption", "");
    if (caption.empty() || caption.find("Action_") != std::string::npos) nameless += item->GetName() + " ";
  }
  EXPECT_GE(keys, 40);
  EXPECT_EQ(nameless, "");
}

// The command that leads to the snapping options chooses the options bar and its snapping entry,
// as a click on that entry would.
TEST_F(UIOptionPages, ShowSnappingOptionsPanelOpensTheSnappingPage) {
  auto command = Supports<IUICommand>(Find(Window, "commands/ShowSnappingOptionsPanel"));
  ASSERT_TRUE(command);
  EXPECT_TRUE(command->GetEnabled()) << "every part of its context exists";
  command->Execute();
  const std::string bars = kMain + "main_navigation_panel/navigation_panel";
  EXPECT_EQ(Find(Window, bars)->GetParamStr("CurrentPage", ""), "options_page");
  EXPECT_EQ(Find(Window, bars + "/options_page/navigation_tree")->GetParamStr("CurrentPath", ""), "WindowSnapping");
}


#ifdef _WIN32
// The sizes and alignments of the options filled by example: a custom hot key's or click's size or
// alignment, and the chosen own size of the window-sizes page, each from the window picker beside
// it dropped on a window, or from that window chosen in the window list beside it, in the units the
// item already has.
TEST_F(UIOptionPages, TheSizesAndAlignmentsOfTheOptionsAreFilledByExampleFromAPickedWindow) {
  SetUIWindowRecordReader([](const Variant& value) -> HWND {
    auto record = value.IsInterface() ? value.AsIntf<TWindowInfoObject>() : nullptr;
    return record ? reinterpret_cast<HWND>(record->Info.Wnd) : nullptr;
  });
  zqtest::TestWindow::Options o;
  o.className = "ZqOptionPagesPickTarget";
  o.caption = "Pick target";
  o.style = WS_POPUP | WS_CAPTION;
  zqtest::TestWindow target(o);
  SetUIWindowListForm([&](void*, const IUIElementPtr&, TUIWindowListResultHandler done) {
    TModelWindowInfo info;
    info.Wnd = reinterpret_cast<uintptr_t>(target.hwnd());
    done(1, Variant(std::static_pointer_cast<IInterface>(std::make_shared<TWindowInfoObject>(info))));
    return true;
  });
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoA(::MonitorFromWindow(target.hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT work = monitor.rcWork;
  const int halfWidth = (work.right - work.left) / 2, halfHeight = (work.bottom - work.top) / 2;

  const auto keys = AddCustomItemOfEveryKind(kHotKeysGroup);
  const auto clicks = AddCustomItemOfEveryKind(kClicksGroup);
  auto sizesList = Find(Window, kPages + "resize_options_panel/sizes_group/sizes_list");
  ASSERT_TRUE(sizesList);
  ASSERT_TRUE(RunAddListItemCommand(nullptr, Supports<IUIElement>(Edited->FindObject("Options/ResizeAction")), false));
  auto ownSize = ContentOf(Edited->FindObject("Options/ResizeAction")).back();
  // A new size changes the window: both its parts are given.
  sizesList->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(ownSize)));
  EXPECT_EQ(Find(Window, kPages + "resize_options_panel/sizes_group/chosen_size")->GetParamStr("Caption"), "100% x 100%");
  EXPECT_EQ(ownSize->GetParamStr("window_size"), "100%x100%");

  struct TPick {
    std::string list;    // the list whose chosen item the setting is of
    IBOMObjectPtr item;
    std::string picker;  // the picker and list button's panel
    bool fromList;
    std::vector<std::pair<std::string, Variant>> given;
    RECT window;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const TPick picks[] = {
      {kHotKeysGroup + "/hotkeys_list", keys.at("ResizeWindow"),
       kHotKeysGroup + "/custom_action/custom_hotkey_resizewindow_panel/settings/by_example", false,
       {{"window_size", Variant("100%mx100%m")}},
       {work.left + 10, work.top + 10, work.left + 10 + halfWidth, work.top + 10 + halfHeight},
       {{"window_size", "50%mx50%m"}}},
      // Bottom right, 20 pixels left of and 10 above its aligned place: shifts count inwards.
      {kClicksGroup + "/clicks_list", clicks.at("AlignWindow"),
       kClicksGroup + "/custom_action/custom_mouse_alignwindow_panel/settings/by_example", true,
       {{"window_alignment", Variant(8)}, {"align_x_shift_measure", Variant("pixels")},
        {"align_y_shift_measure", Variant("pixels")}},
       {work.right - 320, work.bottom - 250, work.right - 20, work.bottom - 10},
       {{"align_x_shift_value", "20"}, {"align_y_shift_value", "10"}}},
      {kPages + "resize_options_panel/sizes_group/sizes_list", ownSize,
       kPages + "resize_options_panel/sizes_group/chosen_size_by_example/by_example", true,
       {{"window_size", Variant("640x480")}}, {work.left + 10, work.top + 10, work.left + 330, work.top + 250},
       {{"window_size", "320x240"}}},
  };
  for (const TPick& p : picks) {
    SCOPED_TRACE(p.picker);
    ASSERT_TRUE(p.item);
    for (const auto& [name, value] : p.given) {
      if (p.item->ParamExists(name)) p.item->SetParam(name, value);
      else p.item->AddParam(name, value, BOM_PARAM_STORED);
    }
    Find(Window, p.list)->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(p.item)));
    ::SetWindowPos(target.hwnd(), nullptr, p.window.left, p.window.top, p.window.right - p.window.left,
                   p.window.bottom - p.window.top, SWP_NOZORDER | SWP_NOACTIVATE);
    auto picker = std::dynamic_pointer_cast<TUIFindWindowControl>(Find(Window, p.picker + "/window_picker"));
    ASSERT_TRUE(picker);
    if (p.fromList) {
      auto button = Find(Window, p.picker + "/select_from_list");
      ASSERT_TRUE(button);
      auto command = Supports<IUICommand>(button->FindObject(button->GetParamStr("Command")));
      ASSERT_TRUE(command) << "the button runs the picker's list command";
      command->Execute();
    } else {
      picker->AfterSelect(reinterpret_cast<uintptr_t>(target.hwnd()));
    }
    for (const auto& [name, text] : p.expected) EXPECT_EQ(p.item->GetParamStr(name), text) << name;
  }
  // The chosen size's field shows the picked size as the user reads it.
  EXPECT_EQ(Find(Window, kPages + "resize_options_panel/sizes_group/chosen_size")->GetParamStr("Caption"), "320 x 240");
  SetUIWindowListForm(nullptr);
  SetUIWindowRecordReader(nullptr);
}
#endif

#ifdef _WIN32
// A size has one name: the own size's row and the built-in sizes of a custom key's resize list are
// named as the window's menu names them. A typed text that is no size stores nothing, and the line
// under the chosen size's field says so until a size is typed.
TEST_F(UIOptionPages, ASizeHasOneNameAndATextThatIsNoSizeIsRefused) {
  ASSERT_TRUE(RunAddListItemCommand(nullptr, Supports<IUIElement>(Edited->FindObject("Options/ResizeAction")), false));
  auto ownSize = ContentOf(Edited->FindObject("Options/ResizeAction")).back();
  const std::string group = kPages + "resize_options_panel/sizes_group/";
  Find(Window, group + "sizes_list")->SetParam("CurrentUIElement", Variant(Supports<IUIElement>(ownSize)));
  auto field = Find(Window, group + "chosen_size");
  auto problem = Find(Window, group + "chosen_size_problem");
  ASSERT_TRUE(field && problem);
  EXPECT_EQ(problem->GetParamStr("Caption"), "");
  field->SetParam("Caption", Variant("abc"));
  EXPECT_EQ(ownSize->GetParamStr("window_size"), "100%x100%");
  EXPECT_EQ(problem->GetParamStr("Caption"),
            "\"abc\" is not a size, so nothing was changed. Type a width and a height, such as 640 x 480 or 50%m x "
            "100%m.");
  field->SetParam("Caption", Variant("640 x 400"));
  EXPECT_EQ(ownSize->GetParamStr("window_size"), "640x400");
  EXPECT_EQ(problem->GetParamStr("Caption"), "");
  EXPECT_EQ(Find(Window, kPages.substr(0, kPages.size() - 1))->FindObject("resize_options_panel/resize_group/standard_window_sizes"),
            nullptr)
      << "the list the center reads is derived, not edited";

  const auto keys = AddCustomItemOfEveryKind(kHotKeysGroup);
  Find(Window, kHotKeysGroup + "/hotkeys_list")->SetParam("CurrentUIElement",
                                                          Variant(Supports<IUIElement>(keys.at("ResizeWindow"))));
  auto sizes = Find(Window, kHotKeysGroup + "/custom_action/custom_hotkey_resizewindow_panel/settings/window_size");
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->GetParamStr("ValuesMapping").rfind("100%mx100%m=the whole work area;640x480=640 x 480;800x600=800 x 600;", 0),
            0u)
      << sizes->GetParamStr("ValuesMapping");
}
#endif

// The contexts that other parts of the system hand the configuration program (the log window's
// "Modify", the update dialog's "Settings", the center's delayed command, the description's own
// command, a recorded title-bar buttons context), applied to the main window as the program applies
// them: each shows its page. The navigation trees here have stand-in windows, so choosing a node
// reaches the page container as a click would.
class UIPageContexts : public UIShippedPages {
 protected:
  void SetUp() override {
    SetControlWidgetFactory([](TUIControl& control) -> std::unique_ptr<IControlWidget> {
      if (control.WidgetKind() == "treeview") return std::make_unique<uitest::TFakeTreeWidget>();
      return std::make_unique<uitest::TFakeControlWidget>();
    });
    UIShippedPages::SetUp();
    auto rules = Supports<IUIElement>(App->FindObject("BL/window_rules"));
    ASSERT_TRUE(rules);
    const std::string name = "Notes";
    ASSERT_TRUE(RunAddListItemCommand(&name, rules, false));
    Window = Open("main_wnd");
    ASSERT_TRUE(Window);
  }
  std::string ShownPageName() {
    auto page = Supports<IBOMObject>(
        Find(Window, kPages.substr(0, kPages.size() - 1))->GetParam("CurrentChildObject", Variant()).AsInterface());
    return page ? page->GetName() : "<none>";
  }
  // Hands the program a context as a caller outside it does.
  void Show(const std::string& context) {
    TCenterPendingCommand command;
    command.Command = kPendingMainWindow;
    ReadPendingCommandParameters(context, command);
    ASSERT_EQ(App->RunPendingCommand(command), Window);
  }
  TUIWindowPtr Window;
};

// The context the program's caller wraps in "MainWindowUIContext", with the navigation bar's page and
// the tree's path, and what follows the navigation (a list's item, the focused control).
std::string MainWindowContext(const std::string& bar, const std::string& path, const std::string& after = "",
                              const std::string& active = "") {
  std::string text = "\\MainWindowUIContext={\\control={\\name=window_oneof\\context={\\params={\\CurrentChild="
                     "main_window_container}\\control={\\name=main_window_container/main_navigation_panel/"
                     "navigation_panel\\context={\\params={\\CurrentPage=" + bar + "}\\control={\\name=" + bar +
                     "/navigation_tree\\context={\\params={\\CurrentPath=" + path + "}}}}}" + after + "}}";
  if (!active.empty())
    text += "\\control={\\name=/UI/main_wnd\\context={\\params={\\ActiveControl=" + active + "}}}";
  return text + "}";
}

TEST_F(UIPageContexts, EveryContextHandedToTheProgramShowsItsPage) {
  const std::string rulesList = "\\control={\\name=main_window_container/main_oneof/window_rules_detail_panel/"
                                "rules_list\\context={\\params={\\UIElementName=Notes}}}";
  const std::string updatesField = "main_control/main_oneof/check_for_updates_options_panel/auto_check_enabled";
  struct TCase {
    const char* what;
    std::string context;
    std::string page;
    std::string active;  // the control the context focuses, when it names one
  };
  const TCase cases[] = {
      {"the update dialog's Settings", MainWindowContext("options_page", "CheckForUpdatesOptions", "", updatesField),
       "check_for_updates_options_panel", updatesField},
      // The screen saver has no settings of its own here: its entry is absent, and the multiple
      // monitors bar shows its first page.
      {"the center's delayed command 6", MainWindowContext("multiple_monitors_page", "ScreensaverSettings"),
       "monitors_options_panel", ""},
      {"the log window's default rule", MainWindowContext("window_rules_page", "DefaultWindowRule"),
       "excluded_windows_detail_panel", ""},
      {"the log window's rule", MainWindowContext("window_rules_page", "window_rules", rulesList,
                                                  "main_control/main_oneof/window_rules_detail_panel/rules_list"),
       "window_rules_detail_panel", "main_control/main_oneof/window_rules_detail_panel/rules_list"},
      {"the title-bar buttons' entry", MainWindowContext("options_page", "CaptionButtons"),
       "global_options_detail_panel", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Another page first, so that each context has something to change.
    Show(MainWindowContext("options_page", "General"));
    ASSERT_EQ(ShownPageName(), "general_options_panel");
    Show(c.context);
    EXPECT_EQ(ShownPageName(), c.page);
    // The control it focuses is found where the context says (the stand-in windows take no focus).
    if (!c.active.empty()) {
      EXPECT_TRUE(Window->FindObject(c.active));
    }
  }
  EXPECT_EQ(Find(Window, kPages + "window_rules_detail_panel/rules_list")->GetParamStr("UIElementName"), "Notes");

  // The description's command to the snapping options.
  auto snapping = Supports<IUICommand>(Find(Window, "commands/ShowSnappingOptionsPanel"));
  ASSERT_TRUE(snapping);
  snapping->Execute();
  EXPECT_EQ(ShownPageName(), "snapping_options_panel");

  // A recorded context of the title-bar buttons' page names the one-of that holds it and its child.
  const std::string buttons = "\\control={\\name=main_control/main_oneof/global_options_detail_panel/"
                              "global_options_oneof\\context={\\params={\\CurrentChild=caption_button_options_"
                              "detail_panel}}}";
  Show(MainWindowContext("options_page", "CaptionButtons"));
  ASSERT_TRUE(CanApplyUIContext(Window, buttons));
  ApplyUIContext(Window, buttons);
  EXPECT_EQ(ShownPageName(), "global_options_detail_panel");
  auto holder = Find(Window, kPages + "global_options_detail_panel/global_options_oneof");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->GetParamStr("CurrentChild"), "caption_button_options_detail_panel");
  EXPECT_EQ(Find(Window, kPages + "global_options_detail_panel")->GetParamStr("Caption"), "Title-bar buttons");
}

}  // namespace
