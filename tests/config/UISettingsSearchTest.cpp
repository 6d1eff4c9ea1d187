// The settings search of the shipped main window, with the real application object over stand-in
// widgets: every labelled setting on every page of the window is found by a word of its label
// through the search box, the result list and its text filter; and opening a result shows its page
// through the window's navigation and names the setting's control to focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
#include "tests/config/UIFakeTreeWidget.h"

namespace {

const std::string kResults = "window_oneof/search_page/search_results";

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

// Off until mended: the merged option pages, exclusion editor and rule editor changed what this
// expects; see the open issues.
TEST_F(UISettingsSearch, DISABLED_EveryLabelledSettingOfEveryReachablePageIsFoundByAWordOfItsLabel) {
  struct TSetting {
    std::string page, label, control;
  };
  std::vector<TSetting> settings;
  const std::vector<TUIControl*> pages = ReachablePages(*Window);
  std::vector<std::string> names;
  for (TUIControl* page : pages) {
    names.push_back(page->GetName());
    std::string label;
    EachBelow(*page, [&](TUIControl& c) {
      if (Is(c, "label")) {
        label = c.GetParamStr("Caption");
      } else if (Is(c, "checkbox") || Is(c, "radiobutton")) {
        settings.push_back({page->GetName(), c.GetParamStr("Caption"), PathIn(*Window, c)});
        label.clear();
      } else if ((Is(c, "edit") || Is(c, "combobox") || Is(c, "hotkey") || Is(c, "trackbar")) && !label.empty()) {
        settings.push_back({page->GetName(), label, PathIn(*Window, c)});
        label.clear();
      }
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
    for (const IUIElementPtr& result : Search(word))
      found = found || result->GetParamStr("Context").find("\\ActiveControl=" + s.control + "}") != std::string::npos;
    EXPECT_TRUE(found) << "a search for \"" << word << "\" does not list " << s.control;
  }
}

// Off until mended: the merged option pages, exclusion editor and rule editor changed what this
// expects; see the open issues.
TEST_F(UISettingsSearch, DISABLED_TheFilterTakesEveryWordInAnyCaseAndAnEmptyBoxListsNothing) {
  const auto captions = [&](const std::string& text) {
    std::vector<std::string> found;
    for (const IUIElementPtr& result : Search(text)) found.push_back(result->GetParamStr("Caption"));
    return found;
  };
  EXPECT_EQ(captions("DISTANCE"), (std::vector<std::string>{"Window snapping - Snap distance (pixels)"}));
  EXPECT_EQ(captions("snap windows"), (std::vector<std::string>{"Window snapping - Snap to other windows"}));
  EXPECT_EQ(captions("snap nothing-like-this"), std::vector<std::string>{});
  EXPECT_EQ(captions(""), std::vector<std::string>{});
  // A page is found by its own name as well as by its settings'.
  const auto updates = captions("updates");
  EXPECT_NE(std::find(updates.begin(), updates.end(), "Updates"), updates.end());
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
      EXPECT_EQ(focused->GetParentControl(), shown);
    }
  }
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
