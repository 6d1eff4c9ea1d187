// The shipped description's option pages, section bar, list-editing toolbar and priority combo,
// loaded with the real application object, model and templates over stand-in widgets: each
// control shows its option and a change made in the control lands in the window's edit buffer
// (through "convert_hotkey" for the hot keys), and every tool item and link finds what it names.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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

  // The section bar's link shows the container's page, which comes back as the lead button.
  auto link = Find(window, "main_navbar/commands/ShowRulesAndOptions");
  ASSERT_TRUE(link);
  auto page = Find(window, "window_oneof/main_window_container");
  EXPECT_EQ(Supports<IBOMObject>(link->GetParam("UIControl", Variant()).AsInterface()), page);
  EXPECT_EQ(link->GetParamStr("Caption"), "Rules and options");
  EXPECT_EQ(Supports<IBOMObject>(Find(window, "main_navbar")->GetParam("LeadControlChild", Variant()).AsInterface()),
            page);
  checkItems(Find(window, "main_navbar/fixedbuttons"), true);
  EXPECT_EQ(items, 14);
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

}  // namespace
