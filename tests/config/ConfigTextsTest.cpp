// The texts a user reads in the configuration program, with the program's own named texts and the
// shipped description over stand-in widgets: every window the description opens (and every page
// its navigation reaches) is walked, and no caption, hint or label holds a raw "%name%"
// placeholder or a gap where the program's name belongs; every language text that names the
// program shows its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "config/app/uConfigProgram.h"
#include "config/controls/BOM_UI_TreeView.h"
#include "support/ProductAddresses.h"
#include "support/Routines.h"
#include "tests/config/ConfigAppFixture.h"
#include "tests/config/UIFakeTreeWidget.h"

namespace {

// The top-level windows of the description.
std::vector<std::string> DescribedWindows() {
  std::vector<std::string> names;
  const std::string text = omtest::DataFile("UI.ini");
  const std::regex window("\n  <control name=\"([a-z_]+)\" type=\"window\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), window); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

// What is wrong with a text a user reads; empty when nothing is.
std::string Fault(const std::string& text) {
  static const std::regex placeholder("%[A-Za-z_][A-Za-z0-9_]*%");
  if (std::regex_search(text, placeholder)) return "a raw placeholder";
  // An empty name leaves its blanks behind: " is running", "version of .", "Close  now".
  for (const char* gap : {"  ", " .", " ,", " :", "()", "\"\""})
    if (text.find(gap) != std::string::npos) return std::string("a gap \"") + gap + "\"";
  if (!text.empty() && text.front() == ' ') return "a leading blank";
  return {};
}

void EachObject(const IBOMObjectPtr& object, const std::function<void(const IBOMObjectPtr&)>& visit) {
  if (!object) return;
  visit(object);
  for (const auto& list : {object->SubObjectsEmpty() ? nullptr : object->GetSubObjects(),
                           object->ContentEmpty() ? nullptr : object->GetContent()})
    for (int i = 0; list && i < list->GetCount(); ++i) EachObject(list->GetItemAt(i), visit);
}

void EachControlBelow(TUIControl& control, const std::function<void(TUIControl&)>& visit) {
  IBOMCollectionPtr content = control.ContentEmpty() ? nullptr : control.GetContent();
  for (int i = 0; content && i < content->GetCount(); ++i)
    if (auto* child = dynamic_cast<TUIControl*>(content->GetItemAt(i).get())) {
      visit(*child);
      EachControlBelow(*child, visit);
    }
}

// Shows every page of the window that a user reaches: each node of each navigation tree chosen,
// its bar opened first, and each page of the window's one-of.
void ShowEveryPage(TUIControl& window, const std::function<void()>& check) {
  auto* outer = dynamic_cast<TUIControl*>(window.FindObject("window_oneof").get());
  if (!outer) return;
  std::vector<TUITreeViewControl*> trees;
  EachControlBelow(window, [&](TUIControl& c) {
    if (auto* tree = dynamic_cast<TUITreeViewControl*>(&c)) trees.push_back(tree);
  });
  outer->SetParam("CurrentChild", Variant("main_window_container"));
  for (TUITreeViewControl* tree : trees) {
    for (TUIControl* c = tree; c; c = c->GetParentControl())
      if (SameTextAscii(c->GetTypeName(), "xpbar")) c->GetParentControl()->SetParam("CurrentPage", Variant(c->GetName()));
    TUITreeItem* root = tree->RootItem();
    if (!root) continue;
    tree->ExpandItem(root, false);
    for (const auto& item : root->Children) {
      tree->SetParam("CurrentPath", Variant(TUITreeViewControl::NodeOf(item.get())->GetNodePath()));
      check();
    }
  }
  std::vector<std::string> pages;
  IBOMCollectionPtr content = outer->GetContent();
  for (int i = 0; content && i < content->GetCount(); ++i) pages.push_back(content->GetItemAt(i)->GetName());
  for (const std::string& page : pages) {
    outer->SetParam("CurrentChild", Variant(page));
    check();
  }
}

class ConfigTexts : public ::testing::Test {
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
    // The language and the named texts exactly as the program's start publishes them.
    PublishConfigProgramTexts();
    configtest::RegisterShownPageControlClasses();
    SetControlWidgetFactory([](TUIControl& control) -> std::unique_ptr<IControlWidget> {
      if (control.WidgetKind() == "treeview") return std::make_unique<uitest::TFakeTreeWidget>();
      return std::make_unique<uitest::TFakeControlWidget>();
    });
    App = configtest::StartConfigApp();
    ASSERT_TRUE(App && App->IsInitialized());
  }
  void TearDown() override { configtest::StopConfigApp(App); }
};

TEST_F(ConfigTexts, NoWindowShowsAPlaceholderOrAnEmptyProgramName) {
  const std::vector<std::string> windows = DescribedWindows();
  ASSERT_GE(windows.size(), 5u);
  std::set<std::string> faults;
  size_t texts = 0;
  for (const std::string& name : windows) {
    SCOPED_TRACE(name);
    auto window = App->GetUI()->ShowWindow(name, App->SelfElement(), nullptr, std::string(), nullptr);
    ASSERT_TRUE(window) << name << " does not open";
    const auto check = [&] {
      // Commands take their state's texts as they are updated, as the program's timer does.
      App->UpdateCommands();
      EachObject(window, [&](const IBOMObjectPtr& object) {
        for (const char* param : {"Caption", "Hint", "LabelCaption", "Title"}) {
          Variant value;
          if (!object->FindParam(param, value) || !value.TryAsString()) continue;
          const std::string text = *value.TryAsString();
          ++texts;
          if (const std::string fault = Fault(text); !fault.empty())
            faults.insert(object->GetPath() + " " + param + " \"" + text + "\": " + fault);
        }
      });
    };
    check();
    if (name == "main_wnd") ShowEveryPage(*window, check);
    window->Close(true);
  }
  // Every page of the main window is walked (some thirty thousand texts with the shipped pages).
  EXPECT_GT(texts, 10000u);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

// The texts that name the program (the center's menu and balloons, the update check's messages)
// show its name in this program too.
TEST_F(ConfigTexts, EveryTextThatNamesTheProgramShowsItsName) {
  const std::string language = omtest::DataFile("default.lng");
  const std::regex named("<string name=\"([A-Za-z0-9_]+)\">[^<]*%appname%");
  size_t count = 0;
  for (auto it = std::sregex_iterator(language.begin(), language.end(), named); it != std::sregex_iterator(); ++it) {
    const std::string text = GetLanguageString((*it)[1].str(), std::string());
    ++count;
    EXPECT_NE(text.find("Zelquar"), std::string::npos) << (*it)[1] << ": " << text;
    EXPECT_EQ(text.find("%appname%"), std::string::npos) << text;
  }
  EXPECT_GE(count, 10u);
}

// The maker's addresses live in one place: the description's send command names the support
// address the code marks as support's, and no shipped data file or help topic holds an address on
// any other domain (but for an illustration on a domain reserved for examples).
TEST_F(ConfigTexts, EveryAddressInTheShippedDataIsTheMakersOne) {
  const std::string description = omtest::DataFile("UI.ini");
  const std::regex send("<command name=\"SendConfig\"[^>]*SendToAddress=\"([^\"]*)\"");
  std::smatch sent;
  ASSERT_TRUE(std::regex_search(description, sent, send));
  EXPECT_EQ(sent[1].str(), kSupportMailAddress);

  const std::regex address(R"(([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]+)|(https?://[^\s"'<>]+))");
  const std::regex example(R"([@./](example\.(com|net|org)|[A-Za-z0-9-]+\.(example|invalid|test))(/|$))");
  size_t files = 0;
  for (const char* folder : {"data/iniresource", "data/help"})
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(ZQ_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".ini" && extension != ".lng" && extension != ".htm")) continue;
      ++files;
      const std::string text = zqtest::ReadWholeFile(entry.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), address); it != std::sregex_iterator(); ++it) {
        std::string found = it->str();
        while (!found.empty() && found.back() == '.') found.pop_back();  // the sentence's full stop
        EXPECT_TRUE(IsOnMakerDomain(found) || std::regex_search(found, example))
            << entry.path().string() << ": " << found;
      }
    }
  EXPECT_GT(files, 10u);
}

}  // namespace
