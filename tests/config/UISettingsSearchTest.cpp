// The settings search of the shipped main window, with the real application object over stand-in
// widgets: every labelled setting on every page of the window is found by a word of its label
// through the search box, the result list and its text filter; and opening a result shows its page
// through the window's navigation and names the setting's control to focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_TreeView.h"
#include "config/windows/BOM_UI_PageSearch.h"
#include "config/windows/BOM_UI_ProgramCommands.h"
#include "support/Routines.h"
#include "tests/config/ConfigAppFixture.h"
#include "uicore/BOM_UI_EventLog.h"
#include "tests/config/UIFakeTreeWidget.h"

namespace {

const std::string kResults = "window_oneof/search_page/search_results";
const std::string kPages = "window_oneof/main_window_container/main_oneof/";

// A rule of the user's (the exclusions are the factory's).
constexpr char kRules[] = R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>
      <window_rule name="Alpha notes" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
      </window_rule>
    </content>
  </window_rules>
</BL>
)";

// The user's own size, program to start and combination, each found by its name.
constexpr char kOptions[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Options version="8.14.6">
  <content>
    <Options name="ResizeAction" type="RESIZEACTIONOPTIONS">
      <content>
        <object name="own_size" type="RESIZEACTIONOPTIONSITEM"><params><param name="window_size">1234x567</param></params></object>
      </content>
    </Options>
    <Options name="ShellExecute" type="SHELLEXECUTEOPTIONS">
      <content>
        <object name="Morning notes" type="SHELLEXECUTEOPTIONSITEM"><params><param name="filename">notepad.exe</param></params></object>
      </content>
    </Options>
    <Options name="ComboAction" type="COMBOACTIONOPTIONS">
      <content>
        <object name="quiet_corner" type="COMBOACTIONOPTIONSITEM"><params><param name="Enabled">-1</param><param name="Caption">Quiet corner</param></params><agents type="COMBOAGENTS"/></object>
      </content>
    </Options>
  </content>
</Options>
)";

class UISettingsSearch : public ::testing::Test {
 protected:
  omtest::PackedData Data;
  omtest::TempFolder Folder;
  configtest::TConfigAppSeams Seams{Folder, Services()};
  std::shared_ptr<TCBApp> App;
  TUIWindowPtr Window;

  static TCBAppServices Services() {
    TCBAppServices services;
    services.SendCenterCommand = [](int32_t, const std::string&) {};
    services.RequestCenterCommand = [](TCBApp&) {};
    return services;
  }
  void SetUp() override {
    Folder.Write("WindowRules.ini", kRules);
    Folder.Write("options.ini", kOptions);
    // The search logger writes only while the event log is on: on from the start, here.
    SetUIEventLogSink([this](const std::vector<std::string>& fields) { Logged.push_back(fields); });
    configtest::RegisterShownPageControlClasses();
    // Trees with a stand-in window, so that their nodes are made and chosen as in the program.
    SetControlWidgetFactory([](TUIControl& control) -> std::unique_ptr<IControlWidget> {
      if (control.WidgetKind() == "treeview") return std::make_unique<uitest::TFakeTreeWidget>();
      return std::make_unique<uitest::TFakeControlWidget>();
    });
    App = configtest::StartConfigApp();
    ASSERT_TRUE(App);
    Window = App->GetUI()->ShowWindow("main_wnd", App->SelfElement(), nullptr, std::string(), nullptr);
    ASSERT_TRUE(Window);
  }
  void TearDown() override {
    Window.reset();
    configtest::StopConfigApp(App);
    SetUIEventLogSink(nullptr);
  }

  // What the search box writes after a pause in typing, and the results the list then shows.
  std::vector<IUIElementPtr> Search(const std::string& text) {
    auto box = Window->FindObject("search_row/search_cell/search_box");
    EXPECT_TRUE(box);
    if (!box) return {};
    box->SetParam("Caption", Variant(text));
    auto list = Window->FindObject(kResults);
    auto shown = list ? list->GetParam("UIElement", Variant()).AsIntf<IUIList>() : nullptr;
    std::vector<IUIElementPtr> results;
    for (int i = 0; shown && i < shown->GetItemCount(); ++i)
      if (auto item = shown->GetItem(Variant(i))) results.push_back(item);
    return results;
  }
  TUIControl* Control(const std::string& path) { return dynamic_cast<TUIControl*>(Window->FindObject(path).get()); }
  // Every item the index holds, unfiltered.
  std::vector<IUIElementPtr> Indexed() {
    auto index = Supports<IUIList>(Window->FindObject("indexer"));
    std::vector<IUIElementPtr> items;
    for (int i = 0; index && i < index->GetItemCount(); ++i)
      if (auto item = index->GetItem(Variant(i))) items.push_back(item);
    return items;
  }
  // Opens the result with that caption as a double click on it does; false when none is listed.
  bool Open(const std::string& typed, const std::string& caption) {
    IUIElementPtr chosen;
    for (const IUIElementPtr& result : Search(typed))
      if (result->GetParamStr("Caption") == caption) chosen = result;
    if (!chosen) return false;
    auto list = Window->FindObject(kResults);
    list->SetParam("CurrentUIElement", Variant(chosen));
    auto open = Supports<IUICommand>(list->FindObject("commands/OpenResult"));
    if (!open) return false;
    open->Execute();
    return true;
  }
  std::vector<std::vector<std::string>> Logged;
};

std::string PathIn(const TUIControl& window, const TUIControl& control) {
  std::string path;
  for (const TUIControl* c = &control; c && c != &window; c = c->GetParentControl())
    path = path.empty() ? c->GetName() : c->GetName() + "/" + path;
  return path;
}

void EachChild(TUIControl& control, const std::function<void(TUIControl&)>& visit) {
  IBOMCollectionPtr content = control.GetContent();
  for (int i = 0; content && i < content->GetCount(); ++i)
    if (auto* child = dynamic_cast<TUIControl*>(content->GetItemAt(i).get())) visit(*child);
}

void EachBelow(TUIControl& control, const std::function<void(TUIControl&)>& visit) {
  EachChild(control, [&](TUIControl& child) {
    visit(child);
    EachBelow(child, visit);
  });
}

bool Is(const TUIControl& control, const char* type) { return SameTextAscii(control.GetTypeName(), type); }

// The longest word of a label, as a user would type it.
std::string WordOf(const std::string& label) {
  std::string best, word;
  for (char c : label + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += c;
      continue;
    }
    if (word.size() > best.size()) best = word;
    word.clear();
  }
  return best;
}

// The pages a user reaches: each node of each navigation tree chosen as a click chooses it (its bar
// opened first), and each page of a one-of that the navigation bar shows; the page the window then
// shows is recorded. The search's own list takes no part in this.
std::vector<TUIControl*> ReachablePages(TUIControl& window) {
  std::vector<TUIControl*> pages;
  const auto note = [&](TUIControl* page) {
    if (page && std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  };
  auto* content = dynamic_cast<TUIControl*>(window.FindObject("window_oneof/main_window_container/main_oneof").get());
  std::vector<TUITreeViewControl*> trees;
  EachBelow(window, [&](TUIControl& c) {
    if (auto* tree = dynamic_cast<TUITreeViewControl*>(&c)) trees.push_back(tree);
  });
  window.FindObject("window_oneof")->SetParam("CurrentChild", Variant("main_window_container"));
  for (TUITreeViewControl* tree : trees) {
    for (TUIControl* c = tree; c; c = c->GetParentControl())
      if (Is(*c, "xpbar")) c->GetParentControl()->SetParam("CurrentPage", Variant(c->GetName()));
    TUITreeItem* root = tree->RootItem();
    if (!root) continue;
    tree->ExpandItem(root, false);
    for (const auto& item : root->Children) {
      tree->SetParam("CurrentPath", Variant(TUITreeViewControl::NodeOf(item.get())->GetNodePath()));
      if (content)
        note(dynamic_cast<TUIControl*>(content->GetParam("CurrentChildObject", Variant()).AsIntf<IBOMObject>().get()));
    }
  }
  auto oneof = window.FindObject("window_oneof");
  EachChild(*dynamic_cast<TUIControl*>(oneof.get()), [&](TUIControl& page) {
    if (page.GetName() != "main_window_container" && page.GetName() != "search_page") note(&page);
  });
  return pages;
}

TEST_F(UISettingsSearch, EveryLabelledSettingOfEveryReachablePageIsFoundByAWordOfItsLabel) {
  struct TSetting {
    std::string page, label, control;
  };
  std::vector<TSetting> settings;
  const std::vector<TUIControl*> pages = ReachablePages(*Window);
  std::vector<std::string> names;
  for (TUIControl* page : pages) {
    names.push_back(page->GetName());
    std::string label;
    const TUIControl* labelled = nullptr;  // the label's container and line
    int labelTop = 0;
    const TUIControl* line = nullptr;  // the container and line of the setting before
    int lineTop = 0;
    EachBelow(*page, [&](TUIControl& c) {
      const bool placed = c.GetParamStr("Align", "alNone") == "alNone";
      const TUIControl* parent = c.GetParentControl();
      const int top = SearchLineTop(c);
      // A label names the next control that takes input, a list too, and the boxes right beside or
      // below it (its choices); a box names itself; the controls on the line of a setting are its
      // parts (the modifiers of a hot key) and are found through it.
      if (Is(c, "label")) {
        label = c.GetParamStr("Caption");
        labelled = placed ? parent : nullptr;
        labelTop = top;
        line = nullptr;
        return;
      }
      const bool box = Is(c, "checkbox") || Is(c, "radiobutton");
      if (!box && !Is(c, "edit") && !Is(c, "combobox") && !Is(c, "hotkey") && !Is(c, "trackbar") &&
          !Is(c, "listview") && !Is(c, "treeview"))
        return;
      if (placed && parent == line && std::abs(top - lineTop) <= 8) return;
      const bool choice = placed && parent == labelled && top - labelTop >= -8 && top - labelTop <= 28;
      std::string name = box ? c.GetParamStr("Caption") : std::string();
      if (name.empty() || (choice && !label.empty())) name = label;
      label.clear();
      if (name.empty() || WordOf(name).empty()) return;
      line = placed ? parent : nullptr;
      lineTop = top;
      settings.push_back({page->GetName(), name, PathIn(*Window, c)});
    });
  }
  for (const char* page : {"window_rules_detail_panel", "general_options_panel", "snapping_options_panel",
                           "check_for_updates_options_panel", "monitors_options_panel", "about_panel"})
    EXPECT_NE(std::find(names.begin(), names.end(), page), names.end()) << page << " is not reached";
  ASSERT_GE(settings.size(), 9u);
  for (const TSetting& s : settings) {
    SCOPED_TRACE(s.page + ": " + s.label);
    const std::string word = WordOf(s.label);
    bool found = false;
    for (const IUIElementPtr& result : Search(word)) {
      found = found || result->GetParamStr("Context").find("\\ActiveControl=" + s.control + "}") != std::string::npos;
      // A hot key's row on the page is the hot key's one row, which chooses it in the list of keys.
      const std::string caption = result->GetParamStr("Caption");
      found = found || (result->GetName().rfind("Hotkey Actions => ", 0) == 0 && caption.size() > s.label.size() &&
                        caption.compare(caption.size() - s.label.size(), std::string::npos, s.label) == 0);
    }
    EXPECT_TRUE(found) << "a search for \"" << word << "\" does not list " << s.control;
  }
}

// A row stands for one setting: no two rows of a search are alike, the modifier boxes of a hot key
// or of the monitor choice are no rows of their own, and the label of those boxes names their row.
TEST_F(UISettingsSearch, EachRowStandsForOneSettingAndNoTwoRowsAreAlike) {
  const struct {
    const char* Typed;
    const char* Among;
  } cases[] = {
      {"hot key", "Hot keys - Use hot keys"},
      {"keys", "Move to monitor - Keys that choose the monitor when the button is clicked"},
      {"win", nullptr},
      {"ctrl", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    std::vector<std::string> captions;
    for (const IUIElementPtr& result : Search(c.Typed)) captions.push_back(result->GetParamStr("Caption"));
    std::vector<std::string> sorted = captions;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << ::testing::PrintToString(sorted);
    for (const std::string& caption : captions)
      for (const char* part : {" - Win", " - Ctrl", " - Shift", " - Alt"})
        EXPECT_FALSE(caption.size() > std::strlen(part) &&
                     caption.compare(caption.size() - std::strlen(part), std::string::npos, part) == 0)
            << caption;
    if (c.Among) {
      EXPECT_NE(std::find(captions.begin(), captions.end(), c.Among), captions.end()) << ::testing::PrintToString(captions);
    }
  }
}

// The list shows exactly the indexed items whose keywords hold every typed word, in any case,
// whatever pages and items the window and the model hold.
TEST_F(UISettingsSearch, TheFilterTakesEveryWordInAnyCaseAndAnEmptyBoxListsNothing) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const auto captions = [&](const std::string& text) {
    std::vector<std::string> found;
    for (const IUIElementPtr& result : Search(text)) found.push_back(result->GetParamStr("Caption"));
    return found;
  };
  Search("x");  // a search starts: the index gathers its items
  const std::vector<IUIElementPtr> all = Indexed();
  ASSERT_GT(all.size(), 50u);
  const auto holding = [&](const std::vector<std::string>& words) {
    std::vector<std::string> found;
    for (const IUIElementPtr& item : all) {
      const std::string keywords = lower(item->GetParamStr("Keywords"));
      if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return keywords.find(w) != std::string::npos; }))
        found.push_back(item->GetParamStr("Caption"));
    }
    return found;
  };
  const struct {
    const char* Typed;
    std::vector<std::string> Words;
    const char* Among;
  } cases[] = {
      {"DISTANCE", {"distance"}, "Window snapping - Snap distance (pixels)"},
      {"snap WINDOWS", {"snap", "windows"}, "Window snapping - Snap to other windows"},
      {"  Alpha   notes ", {"alpha", "notes"}, "Window rule - Alpha notes"},
      {"updates", {"updates"}, "Updates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    const auto listed = captions(c.Typed);
    EXPECT_EQ(listed, holding(c.Words));
    EXPECT_NE(std::find(listed.begin(), listed.end(), c.Among), listed.end()) << ::testing::PrintToString(listed);
    EXPECT_LT(listed.size(), all.size());
  }
  EXPECT_EQ(captions("snap nothing-like-this"), std::vector<std::string>{});
  EXPECT_EQ(captions(""), std::vector<std::string>{});
}

TEST_F(UISettingsSearch, OpeningAResultShowsItsPageThroughTheNavigation) {
  const struct {
    const char* Typed;
    const char* Caption;
    const char* Page;
    const char* Focused;
  } cases[] = {
      {"distance", "Window snapping - Snap distance (pixels)", "snapping_options_panel", "snap_margin"},
      {"beta", "Updates - Also look for beta versions", "check_for_updates_options_panel", "check_for_betas"},
      {"pointer", "Move to monitor - Move the mouse pointer along with the window", "monitors_options_panel",
       "move_mouse_to_window"},
      {"default rule", "Default rule", "excluded_windows_detail_panel", nullptr},
      {"start windows", "General - Start Zelquar with Windows", "general_options_panel", "run_at_startup"},
      // A page one level down, in a one-of of its own.
      {"visual style", "Title-bar buttons - Use the skin that fits the window's visual style",
       "global_options_detail_panel", "use_default_skin"},
  };
  auto oneof = Window->FindObject("window_oneof");
  auto pages = Window->FindObject("window_oneof/main_window_container/main_oneof");
  ASSERT_TRUE(oneof && pages);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    // Away from the pages first: the About page of the navigation bar.
    oneof->SetParam("CurrentChild", Variant("about_panel"));
    IUIElementPtr chosen;
    for (const IUIElementPtr& result : Search(c.Typed))
      if (result->GetParamStr("Caption") == c.Caption) chosen = result;
    ASSERT_TRUE(chosen);
    auto list = Window->FindObject(kResults);
    list->SetParam("CurrentUIElement", Variant(chosen));
    auto open = Supports<IUICommand>(list->FindObject("commands/OpenResult"));
    ASSERT_TRUE(open);
    open->Execute();
    EXPECT_EQ(oneof->GetParamStr("CurrentChild"), "main_window_container");
    auto* shown = dynamic_cast<TUIControl*>(
        pages->GetParam("CurrentChildObject", Variant()).AsIntf<IBOMObject>().get());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetName(), c.Page);
    if (c.Focused) {
      const std::string context = chosen->GetParamStr("Context");
      const std::string path = context.substr(context.rfind("\\ActiveControl=") + 15);
      auto* focused = Control(path.substr(0, path.size() - 1));
      ASSERT_TRUE(focused) << context;
      EXPECT_EQ(focused->GetName(), c.Focused);
      const TUIControl* on = focused->GetParentControl();
      while (on && on != shown) on = on->GetParentControl();
      EXPECT_EQ(on, shown) << "the focused control lies on the page shown";
    }
  }
}

// Each source of the index finds an item of its kind by a word of its name: the pages' settings,
// the user's own sizes, programs to start and combinations, the default rule's title-bar buttons
// and window-menu entries (by their actions' names), the exclusions (also by the text of their
// criteria), the rules, the hot keys and the mouse clicks. A result shows the page where its item is
// edited with the item chosen in its list and the list focused; a rule, an exclusion or the default
// rule's entry then opens in its editor.
TEST_F(UISettingsSearch, EverySourceOfTheIndexFindsItsKindAndOpensWhereItIsEdited) {
  const struct {
    const char* Source;
    const char* Typed;
    const char* CaptionStart;
    const char* Page;
    const char* Focused;  // below the page
    const char* Item;     // chosen in the focused list
    const char* Editor;
  } cases[] = {
      {"Panel List", "distance", "Window snapping - Snap distance (pixels)", "snapping_options_panel",
       "snap_margin", nullptr, nullptr},
      {"Predefined Sizes", "1234", "Window sizes - 1234", "resize_options_panel", "sizes_group/sizes_list",
       "own_size", nullptr},
      {"Predefined Shortcuts", "morning", "Programs to start - Morning notes", "shell_execute_options_panel",
       "shortcuts_group/shortcuts_list", "Morning notes", nullptr},
      {"Predefined Combos", "quiet", "Combinations of actions - Quiet corner", "combo_action_options_panel",
       "combos_group/combos_list", "quiet_corner", nullptr},
      {"Exclusions", "combolbox", "Excluded windows - Standard Windows Comboboxes", "excluded_windows_detail_panel",
       "excluded_windows_list", "Standard Windows Comboboxes and Dropdown lists",
       "exclusion_details_window_Standard Windows Comboboxes and Dropdown lists"},
      {"Window Rules", "alpha", "Window rule - Alpha notes", "window_rules_detail_panel", "rules_list", "Alpha notes",
       "single_settings_window_Alpha notes"},
      {"Hotkey Actions", "send to bottom", "Hot keys - Send to bottom", "hotkeys_options_panel",
       "all_hotkeys/hotkeys_list", "SendToBottom", nullptr},
      // A hot key with a row of its own on the page too: one row, which chooses it in the list.
      {"Hotkey Actions", "stay on top", "Hot keys - Stay on top", "hotkeys_options_panel",
       "all_hotkeys/hotkeys_list", "StayOnTop", nullptr},
      {"Caption Buttons Agents in DWR", "title-bar paste", "Default Settings - Title-bar buttons - ",
       "excluded_windows_detail_panel", "default_rule_settings_row/edit_default_rule", nullptr,
       "single_settings_window_DefaultWindowRule"},
      {"Window Menu Agents in DWR", "window menu snap", "Default Settings - Window menu - Snap window",
       "excluded_windows_detail_panel", "default_rule_settings_row/edit_default_rule", nullptr,
       "single_settings_window_DefaultWindowRule"},
      {"Mouse Actions", "mouse clicks roll", "Mouse clicks - Roll up window", "mouse_options_panel",
       "clicks_group/clicks_list", "TitleBarRollup", nullptr},
  };
  auto oneof = Window->FindObject("window_oneof");
  auto pages = Window->FindObject("window_oneof/main_window_container/main_oneof");
  ASSERT_TRUE(oneof && pages);
  auto ui = FindUIRoot(Window);
  ASSERT_TRUE(ui);
  // The setting among the title-bar button agents is left out; the buttons are in.
  Search("x");
  std::vector<std::string> names;
  for (const IUIElementPtr& item : Indexed()) names.push_back(item->GetName());
  EXPECT_NE(std::find(names.begin(), names.end(), "Caption Buttons Agents in DWR => StayOnTop"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Caption Buttons Agents in DWR => ShowDisabledButtons"), names.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    oneof->SetParam("CurrentChild", Variant("about_panel"));
    std::string caption, context, name;
    for (const IUIElementPtr& result : Search(c.Typed))
      if (result->GetParamStr("Caption").rfind(c.CaptionStart, 0) == 0) {
        caption = result->GetParamStr("Caption");
        context = result->GetParamStr("Context");
        name = result->GetName();
      }
    ASSERT_FALSE(caption.empty()) << "nothing listed for \"" << c.Typed << "\" starts with " << c.CaptionStart;
    EXPECT_EQ(name.rfind(std::string(c.Source) + " => ", 0), 0u) << name;
    ASSERT_TRUE(Open(c.Typed, caption));
    EXPECT_EQ(oneof->GetParamStr("CurrentChild"), "main_window_container");
    auto* shown = dynamic_cast<TUIControl*>(
        pages->GetParam("CurrentChildObject", Variant()).AsIntf<IBOMObject>().get());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetName(), c.Page);
    const std::string focused = kPages + c.Page + "/" + c.Focused;
    auto* control = Control(focused);
    ASSERT_TRUE(control);
    // The list is told which item to choose (which row that is, the road test sees).
    if (c.Item) {
      EXPECT_EQ(control->GetParamStr("UIElementName"), c.Item);
    }
    EXPECT_NE(context.find("\\ActiveControl=" + focused + "}"), std::string::npos) << context;
    // Stand-in lists have no rows to choose: the editors' opening is the road test's.
    if (c.Editor)
      if (const auto editor = ui->FindWindow(c.Editor)) editor->Close(true);
  }
}

// The log learns whether a search led somewhere: a query typed on and opened is one success; a
// query replaced by another without opening anything is a failure, and so is leaving the results.
TEST_F(UISettingsSearch, TheSearchLoggerWritesWhetherASearchLedSomewhere) {
  const auto kinds = [&] {
    std::vector<std::string> lines;
    for (const auto& fields : Logged)
      if (fields.size() > 1 && fields[0] == "search_logger") lines.push_back(fields[1] + ":" + fields.back());
    return lines;
  };
  Logged.clear();
  Search("al");
  Search("alp");
  ASSERT_TRUE(Open("alpha", "Window rule - Alpha notes"));
  if (auto editor = FindUIRoot(Window)->FindWindow("single_settings_window_Alpha notes"))
    editor->Close(true);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"Success:alpha"}));
  for (const auto& fields : Logged)
    if (fields.size() > 4 && fields[1] == "Success") {
      EXPECT_EQ(fields[3], "main_wnd");
      EXPECT_NE(fields[4].find("rules_list"), std::string::npos) << fields[4];
    }

  Logged.clear();
  auto oneof = Window->FindObject("window_oneof");
  oneof->SetParam("CurrentChild", Variant("search_page"));
  Search("snap");
  Search("ghost");
  EXPECT_EQ(kinds(), (std::vector<std::string>{"Fail:snap"}));
  oneof->SetParam("CurrentChild", Variant("about_panel"));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"Fail:snap", "Fail:ghost"}));
}

// F1: the topic of the focused control, else of its nearest owner that names one, up to its window;
// with nothing focused, the window's own.
TEST_F(UISettingsSearch, F1FindsTheTopicOfTheFocusedControlOrItsOwners) {
  const std::string rule =
      "\\control={\\name=window_oneof/main_panel/readers/UIElement/converter\\context={\\params={\\UIElementName="
      "BL/DefaultWindowRule}}}";
  auto editor = App->GetUI()->ShowWindow("single_settings_window", App->SelfElement(), nullptr, rule, nullptr);
  ASSERT_TRUE(editor);
  const std::string pages = "window_oneof/main_window_container/main_oneof/";
  const struct {
    TUIWindowPtr Window;
    std::string Focused;
    const char* Topic;
  } cases[] = {
      {Window, pages + "snapping_options_panel/snap_margin", "userinterface/opt_snapping.htm"},
      {Window, pages + "window_rules_detail_panel/rules_list", "userinterface/window_rules.htm"},
      {Window, pages + "check_for_updates_options_panel/interval", "userinterface/opt_updates.htm"},
      {Window, "window_oneof/about_panel/title", "userinterface/about.htm"},
      {Window, "search_row/search_cell/search_box", "userinterface/search.htm"},
      {Window, "window_oneof/search_page/search_results", "userinterface/search.htm"},
      {Window, "main_navbar", "userinterface/center.htm"},
      {Window, "", "userinterface/center.htm"},
      {editor, "window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/criterions_group/caption_text",
       "userinterface/rule_editor.htm"},
      {editor, "", "userinterface/rule_editor.htm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Window->GetName() + ": " + c.Focused);
    IBOMObjectPtr focused = c.Focused.empty() ? nullptr : c.Window->FindObject(c.Focused);
    ASSERT_TRUE(c.Focused.empty() || focused);
    SetUIFocusedObjectProvider([&] { return focused; });
    auto help = std::dynamic_pointer_cast<TUIShowHelpCommand>(c.Window->FindObject("commands/Help"));
    ASSERT_TRUE(help);
    EXPECT_EQ(help->HelpTopic(), c.Topic);
  }
  SetUIFocusedObjectProvider(nullptr);
  editor->Close(true);
}

}  // namespace
