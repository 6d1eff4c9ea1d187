// The shipped description's option pages, section bar, list-editing toolbar and priority combo,
// loaded with the real application object, model and templates over stand-in widgets: each
// control shows its option and a change made in the control lands in the window's edit buffer
// (through "convert_hotkey" for the hot keys), and every tool item and link finds what it names.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_NavBar.h"
#include "config/controls/BOM_UI_NavControls.h"
#include "config/controls/BOM_UI_Tables.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "uicore/BOM_UI_Commands.h"
#include "tests/config/ConfigAppFixture.h"
#include "tests/testlib/TestFiles.h"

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
    App = configtest::StartConfigApp();
    ASSERT_TRUE(App);
    ASSERT_TRUE(App->IsInitialized());
  }
  void TearDown() override { configtest::StopConfigApp(App); }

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
      {hotKeys + "hotkeys_enabled", "Checked", "Options/HotKeys", "Enabled", isTrue, Variant(false), "False"},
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
  EXPECT_EQ(items, 5 + 7);
  checkItems(Find(window, kPages + "excluded_windows_detail_panel/excluded_windows_toolbar"));
  EXPECT_EQ(items, 5 + 7 + 2);

  // The section bar's link shows the container's page, which comes back as the lead button.
  auto link = Find(window, "main_navbar/commands/ShowRulesAndOptions");
  ASSERT_TRUE(link);
  auto page = Find(window, "window_oneof/main_window_container");
  EXPECT_EQ(Supports<IBOMObject>(link->GetParam("UIControl", Variant()).AsInterface()), page);
  EXPECT_EQ(link->GetParamStr("Caption"), "Rules and options");
  EXPECT_EQ(Supports<IBOMObject>(Find(window, "main_navbar")->GetParam("LeadControlChild", Variant()).AsInterface()),
            page);
  checkItems(Find(window, "main_navbar/fixedbuttons"), true);
  EXPECT_EQ(items, 16);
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

}  // namespace
