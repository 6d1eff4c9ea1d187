// The shipped user-interface description (UI.ini and UI_Templates.ini) against the program: every
// type name is a registered class, every enumeration text is one the form library (or the control)
// takes, every template and picture it names exists, and the paths that code, contexts and the
// description's own links rely on lead to a control of the expected type.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_Containers.h"
#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/BOM_UI_NavBar.h"
#include "config/controls/BOM_UI_NavControls.h"
#include "config/controls/BOM_UI_OneOf.h"
#include "config/controls/BOM_UI_TabControl.h"
#include "config/controls/BOM_UI_Tables.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/windows/BOM_UI_FormRegistry.h"
#ifdef _WIN32
#include "config/windows/BOM_UI_GeometryCommands.h"
#endif
#include "config/controls/BOM_UI_ToolItems.h"
#include "config/forms/FormsText.h"
#include "uicore/BOM_UI_Classes.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_PageSearch.h"
#include "config/windows/BOM_UI_ProgramCommands.h"
#include "config/windows/BOM_UI_Root.h"
#include "support/GeneralClasses.h"
#include "support/XmlDocument.h"
#include "tests/testlib/TestFiles.h"

namespace {

// The list library's control types: checked like the others once that library registers them
// in this program (until then the description may name them ahead of it).
const std::set<std::string> kListLibraryTypes = {"listview", "treeview"};
#ifndef _WIN32
// Controls and commands that exist only in the Windows build.
const std::set<std::string> kWindowsOnlyTypes = {"skinpreview", "skinpicker", "uiupdatesizeparamscommand",
                                                 "uiupdatealignparamscommand"};
#else
const std::set<std::string> kWindowsOnlyTypes;
#endif

std::string Data(const char* name) {
  return zqtest::ReadWholeFile(std::string(ZQ_SOURCE_DIR) + "/data/iniresource/" + name);
}

void Walk(const TXmlNode* node, const std::function<void(const TXmlNode&)>& visit) {
  for (const TXmlNode* child = node->FirstChild(); child; child = child->Next()) {
    if (child->Kind() != TXmlNodeKind::Element) continue;
    visit(*child);
    Walk(child, visit);
  }
}

// The named elements of the description as "a/b/c" paths of control names (content lists,
// readers and commands are not steps of a control path).
struct TDescription {
  TXmlDocument Doc;
  std::map<std::string, const TXmlNode*> Controls;  // path -> element
  std::map<std::string, const TXmlNode*> Templates;

  explicit TDescription(const std::string& ui, const std::string& templates) {
    Doc.LoadXML(ui);
    Collect(Doc.DocumentElement(), "");
    TemplateDoc.LoadXML(templates);
    Walk(TemplateDoc.DocumentElement(), [&](const TXmlNode& n) {
      // The template library loads "object" elements only: a template under another name is lost.
      if (n.Name() == "object" && n.Parent() && n.Parent()->Parent() == TemplateDoc.DocumentElement())
        Templates[n.GetAttrText("name").value_or("")] = &n;
    });
  }
  // The control at a path below a control, ".." stepping up one control.
  std::string Resolve(const std::string& from, const std::string& path) const {
    std::vector<std::string> parts;
    std::string base = from;
    size_t start = 0;
    while (start <= path.size()) {
      const size_t slash = path.find('/', start);
      const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (part == "..") {
        const size_t cut = base.rfind('/');
        base = cut == std::string::npos ? std::string() : base.substr(0, cut);
      } else if (!part.empty()) {
        base = base.empty() ? part : base + "/" + part;
      }
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return base;
  }
  std::string TypeAt(const std::string& path) const {
    auto it = Controls.find(path);
    if (it == Controls.end()) return std::string();
    if (auto type = it->second->GetAttrText("type")) return *type;
    if (auto name = it->second->GetAttrText("template"))
      if (auto t = Templates.find(*name); t != Templates.end()) return t->second->GetAttrText("type").value_or("");
    return std::string();
  }

 private:
  TXmlDocument TemplateDoc;
  void Collect(const TXmlNode* node, const std::string& path) {
    for (const TXmlNode* child = node->FirstChild(); child; child = child->Next()) {
      if (child->Kind() != TXmlNodeKind::Element) continue;
      const std::string tag = child->Name();
      if (tag == "readers" || tag == "commands" || tag == "writers") continue;
      if (tag == "control" || tag == "page") {
        const std::string p = path.empty() ? child->GetAttrText("name").value_or("")
                                           : path + "/" + child->GetAttrText("name").value_or("");
        Controls[p] = child;
        Collect(child, p);
      } else {
        Collect(child, path);
      }
    }
  }
};

class UIDescription : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUIFrameworkClasses();
    RegisterUIControlClasses();
    RegisterUITableClasses();
    RegisterUIContainerClasses();
    RegisterUIOneOfClasses();
    RegisterUIEditControlClasses();
    RegisterUIButtonControlClasses();
    RegisterUIDisplayControlClasses();
    RegisterUITabControlClass();
    RegisterUIToolItemClasses();
    RegisterUIToolBarClass();
    RegisterUINavBarClass();
    RegisterUINavControlClasses();
    RegisterUIRootClasses();
    RegisterUICommandTypeClasses();
    RegisterUIPageSearchClasses();
    RegisterUIProgramCommandClasses();
    RegisterUIFormCommandClasses();
#ifdef _WIN32
    RegisterUIGeometryCommandClasses();
#endif
  }
};

TEST_F(UIDescription, EveryTypeNameIsARegisteredClass) {
  for (const char* file : {"UI.ini", "UI_Templates.ini"}) {
    TXmlDocument doc;
    doc.LoadXML(Data(file));
    std::set<std::string> missing;
    Walk(doc.DocumentElement(), [&](const TXmlNode& n) {
      const auto type = n.GetAttrText("type");
      if (!type || ClassesRegistry().Find(*type)) return;
      if (!kListLibraryTypes.count(*type) && !kWindowsOnlyTypes.count(*type)) missing.insert(*type);
    });
    EXPECT_TRUE(missing.empty()) << file << ": " << ::testing::PrintToString(missing);
  }
}

TEST_F(UIDescription, EveryEnumerationTextIsOneTheControlsTake) {
  const std::set<std::string> viewStyles = {"vsIcon", "vsSmallIcon", "vsList", "vsReport"};
  for (const char* file : {"UI.ini", "UI_Templates.ini"}) {
    TXmlDocument doc;
    doc.LoadXML(Data(file));
    int checked = 0;
    Walk(doc.DocumentElement(), [&](const TXmlNode& n) {
      for (size_t i = 0; i < n.AttrCount(); ++i) {
        const std::string name = n.AttrName(i), text = n.AttrText(i);
        SCOPED_TRACE(std::string(file) + " " + n.GetAttrText("name").value_or("?") + "." + name + "=" + text);
        const std::map<std::string, std::function<void()>> readers = {
            {"Align", [&] { AlignFromText(text); }},
            {"Anchors", [&] { AnchorsFromText(text); }},
            // A combo box's "Position" is its chosen value, not a window's place.
            {"Position", [&] { if (n.GetAttrText("type").value_or("") != "combobox") PositionFromText(text); }},
            {"BorderStyle", [&] { BorderStyleFromText(text); }},
            {"BevelOuter", [&] { EnumFromText(kBevelCutNames, text); }},
            {"ViewStyle", [&] { if (!viewStyles.count(text)) throw EConvertError("not a view style"); }},
        };
        if (auto it = readers.find(name); it != readers.end()) {
          EXPECT_NO_THROW(it->second());
          ++checked;
        }
      }
    });
    EXPECT_GT(checked, 0) << file;
  }
}

TEST_F(UIDescription, HardWiredPathsLeadToControlsOfTheirType) {
  TDescription d(Data("UI.ini"), Data("UI_Templates.ini"));
  const std::string main = "main_wnd/window_oneof/main_window_container";
  // Paths that code and the contexts of other programs name.
  struct Case {
    std::string path, type;
  } cases[] = {
      {main + "/main_navigation_panel/navigation_panel", "xpbars"},
      {main + "/main_navigation_panel/navigation_panel/window_rules_page", "xpbar"},
      {main + "/main_navigation_panel/navigation_panel/window_rules_page/navigation_tree", "treeview"},
      {main + "/main_navigation_panel/navigation_panel/options_page/navigation_tree", "treeview"},
      {main + "/main_navigation_panel/navigation_panel/multiple_monitors_page", "xpbar"},
      {main + "/main_oneof/window_rules_detail_panel/rules_list", "listview"},
      {main + "/main_oneof/excluded_windows_detail_panel/excluded_windows_list", "listview"},
      {main + "/nav_panel_style_manager", "navpanelstylemanager"},
      {"single_settings_window/window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/criterions_group/window_picker",
       "findwindow"},
      {"single_settings_window/window_oneof/main_panel/window_rule_detail_panel/detailed_panel/caption_buttons_panel/skin_preview", "skinpreview"},
      {"single_settings_window/window_oneof/main_panel", "oneof"},
      {"single_settings_window/window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/criterions_group/caption_text", "edit"},
      {"single_settings_window/button_row/dialog_buttons/okbutton", "commandbutton"},
      {"single_settings_window/button_row/dialog_buttons/cancelbutton", "commandbutton"},
      {main + "/main_oneof", "dynamic"},
      {"main_wnd/window_oneof/about_panel", "panel"},
      // The exclusion editor, where the log window's context for an exclusion and the program look.
      {main + "/main_oneof/excluded_windows_detail_panel/excluded_window_bottom_panel/excluded_window_rule_panel",
       "panel"},
      {"single_settings_window/window_oneof/main_panel/excluded_windows_detail_panel/excluded_windows_list",
       "listview"},
      {"exclusion_details_window/exclusion_oneof", "dynamic"},
      {"exclusion_details_window/exclusion_oneof/exclusion_detail_panel", "panel"},
      // The rule the details window shows, and the copy dialog's lists.
      {"rule_details_window/rule_panel", "panel"},
      {"copy_rule_window/rules_panel/source_list", "listview"},
      {"copy_rule_window/rules_panel/target_list", "listview"},
  };
  for (const Case& c : cases) EXPECT_EQ(d.TypeAt(c.path), c.type) << c.path;

  // The description's own links: style managers, readers' controls, the current page and the
  // one-of's current child, the templates.
  int links = 0;
  for (const auto& [path, node] : d.Controls) {
    SCOPED_TRACE(path);
    if (auto t = node->GetAttrText("template")) {
      EXPECT_TRUE(d.Templates.count(*t)) << *t;
    }
    const std::string type = d.TypeAt(path);
    std::string style = node->GetAttrText("StyleManager").value_or("");
    if (style.empty())
      if (auto t = node->GetAttrText("template"); t && d.Templates.count(*t))
        style = d.Templates.at(*t)->GetAttrText("StyleManager").value_or("");
    if (!style.empty()) {
      // From a control, ".." is its owner control (as TUIControl::FindControl reads it).
      EXPECT_EQ(d.TypeAt(d.Resolve(path, style)), "navpanelstylemanager") << style;
      ++links;
    }
    if (type == "xpbars" || type == "oneof") {
      const std::string current = node->GetAttrText(type == "xpbars" ? "CurrentPage" : "CurrentChild").value_or("");
      EXPECT_TRUE(d.Controls.count(path + "/" + current)) << current;
      ++links;
    }
    if (type == "xpbar") {
      // The bar's reader reads its own tree.
      EXPECT_EQ(d.TypeAt(path + "/navigation_tree"), "treeview");
      ++links;
    }
  }
  EXPECT_GE(links, 8);
  // The caption field takes its rule from the editor's one-of container.
  const std::string caption =
      "single_settings_window/window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/criterions_group/caption_text";
  Walk(d.Controls.at(caption), [&](const TXmlNode& n) {
    if (n.Name() == "dataflow" && n.GetAttrText("name").value_or("") == "UIElement") {
      EXPECT_EQ(d.TypeAt(d.Resolve(caption, n.GetAttrText("SourceObject").value_or(""))), "oneof");
    }
  });
  // The readers of the page header read the main one-of container.
  const TXmlNode* header = d.Controls.at(main + "/header_row/page_header");
  Walk(header, [&](const TXmlNode& n) {
    if (n.Name() != "dataflow") return;
    const std::string source = n.GetAttrText("SourceObject").value_or("");
    EXPECT_EQ(d.TypeAt(d.Resolve(main + "/header_row/page_header", source)), "dynamic") << source;
  });
}

TEST_F(UIDescription, TheSkinPreviewShowsTheNineteenButtonKinds) {
  TDescription d(Data("UI.ini"), Data("UI_Templates.ini"));
  const TXmlNode* preview =
      d.Controls.at("single_settings_window/window_oneof/main_panel/window_rule_detail_panel/detailed_panel/caption_buttons_panel/skin_preview");
  std::set<std::string> kinds;
  Walk(preview, [&](const TXmlNode& n) {
    const std::string name = n.GetAttrText("name").value_or("");
    if (n.Name() == "param" && name.starts_with("IconValue_")) {
      kinds.insert(name);
      EXPECT_EQ(n.GetAttrText("persistable").value_or(""), "0") << name;
    }
  });
  EXPECT_EQ(kinds.size(), 19u);
  for (const char* kind : {"IconValue_MinToTray", "IconValue_RunMacro", "IconValue_ShowDisabledButtons"})
    EXPECT_TRUE(kinds.count(kind)) << kind;
}

TEST_F(UIDescription, PicturesNamedByImageControlsArePackaged) {
  const std::string rc = zqtest::ReadWholeFile(std::string(ZQ_SOURCE_DIR) + "/config/controls/ControlImages.rc");
  TXmlDocument doc;
  doc.LoadXML(Data("UI.ini"));
  int images = 0;
  Walk(doc.DocumentElement(), [&](const TXmlNode& n) {
    if (n.GetAttrText("type").value_or("") != "image") return;
    const std::string name = n.GetAttrText("ImageName").value_or("");
    ++images;
    EXPECT_NE(rc.find(name + " BITMAP"), std::string::npos) << name;
  });
  EXPECT_EQ(images, 3);
}

// The rule editor's picker and regular-expression tester, and the navigation trees: each finds
// the element or control it works on, and the trees keep their chosen node between runs.
TEST_F(UIDescription, PickerTesterAndTreesFindWhatTheyWorkOn) {
  TDescription d(Data("UI.ini"), Data("UI_Templates.ini"));
  const std::string group = "single_settings_window/window_oneof/main_panel/window_rule_detail_panel/detailed_panel/window_rule_panel/criterions_group";
  const auto flows = [&](const std::string& path) {
    std::map<std::string, const TXmlNode*> found;
    Walk(d.Controls.at(path), [&](const TXmlNode& n) {
      if (n.Name() == "dataflow") found[n.GetAttrText("name").value_or("")] = &n;
    });
    return found;
  };
  // The picker works on the rule of the editor's one-of container, as the caption field does.
  const auto picker = flows(group + "/window_picker");
  ASSERT_TRUE(picker.count("UIElement"));
  EXPECT_EQ(d.TypeAt(d.Resolve(group + "/window_picker", picker.at("UIElement")->GetAttrText("SourceObject").value_or(""))),
            "oneof");

  // The tester: its button runs the group's command, which opens the form for the button, and the
  // button reads and writes the caption field.
  const std::string button = group + "/regexp_test";
  ASSERT_EQ(d.TypeAt(button), "commandbutton");
  const std::string command = d.Resolve(button, d.Controls.at(button)->GetAttrText("Command").value_or(""));
  EXPECT_EQ(command, group + "/commands/TestRegexp");
  const TXmlNode* test = nullptr;
  Walk(d.Controls.at(group), [&](const TXmlNode& n) {
    if (n.Name() == "command" && n.GetAttrText("name").value_or("") == "TestRegexp") test = &n;
  });
  ASSERT_TRUE(test);
  EXPECT_EQ(test->GetAttrText("type").value_or(""), "uirunvclformcommand");
  EXPECT_EQ(test->GetAttrText("ControlName").value_or(""), "TRegexpTestForm");
  EXPECT_EQ(d.Resolve(group, test->GetAttrText("ObjectName").value_or("")), button);
  const auto tester = flows(button);
  ASSERT_TRUE(tester.count("InputRegexp") && tester.count("OutputRegexp"));
  EXPECT_EQ(d.TypeAt(d.Resolve(button, tester.at("InputRegexp")->GetAttrText("SourceObject").value_or(""))), "edit");
  EXPECT_EQ(tester.at("InputRegexp")->GetAttrText("SourceParam").value_or(""), "Caption");
  EXPECT_EQ(d.TypeAt(d.Resolve(button, tester.at("OutputRegexp")->GetAttrText("TargetObject").value_or(""))), "edit");
  EXPECT_EQ(tester.at("OutputRegexp")->GetAttrText("TargetParam").value_or(""), "Caption");

  // The trees read their part of the window's element and keep "CurrentPath".
  const std::string bars = "main_wnd/window_oneof/main_window_container/main_navigation_panel/navigation_panel";
  const struct {
    std::string page, element;
  } trees[] = {{"window_rules_page", "BL"}, {"options_page", "Options"}};
  for (const auto& t : trees) {
    const std::string tree = bars + "/" + t.page + "/navigation_tree";
    SCOPED_TRACE(tree);
    EXPECT_EQ(d.Controls.at(tree)->GetAttrText("IntersessionParams").value_or(""), "CurrentPath");
    const auto read = flows(tree);
    ASSERT_TRUE(read.count("UIElement"));
    EXPECT_EQ(read.at("UIElement")->GetAttrText("SourceObject").value_or(""), "uiwindow");
    std::string named;
    Walk(read.at("UIElement"), [&](const TXmlNode& n) {
      if (n.Name() == "converter") named = n.GetAttrText("UIElementName").value_or("");
    });
    EXPECT_EQ(named, t.element);
  }
}

}  // namespace

namespace {

// Every element of the description under a path: named elements by their name, unnamed lists
// ("commands", "popupmenu", "toolitems", "fixedbuttons") by their tag; "content", "readers" and
// "writers" are no steps, as the objects they hold live right in their owner.
void CollectPaths(const TXmlNode* node, const std::string& path,
                  std::vector<std::pair<std::string, const TXmlNode*>>& found) {
  for (const TXmlNode* child = node->FirstChild(); child; child = child->Next()) {
    if (child->Kind() != TXmlNodeKind::Element) continue;
    const std::string tag = child->Name();
    if (tag == "readers" || tag == "writers") continue;
    std::string step = tag == "content" ? std::string() : child->GetAttrText("name").value_or(tag);
    const std::string p = step.empty() ? path : path.empty() ? step : path + "/" + step;
    if (!step.empty()) found.emplace_back(p, child);
    CollectPaths(child, p, found);
  }
}

// Commands that are run by their names from outside the description's own controls: the search
// box's settings name the two that show and hide the results, and the snapping page's command is
// for requests from the other programs.
const std::set<std::string> kRunByName = {"main_wnd/commands/ShowSearchPage", "main_wnd/commands/HideSearchPage",
                                           "main_wnd/commands/ShowSnappingOptionsPanel"};

}  // namespace

// A command a window declares and nothing runs is a dead end the user never reaches (the fault that
// left Save, backup and the center's commands without a way to them): each must be run by a
// control, a tool or menu item, a shortcut, a selector or group of the window, or a window setting
// ("CloseQueryCommand", "SaveCommand", "WindowCloseCommand", "ThemeChangedCommand").
TEST_F(UIDescription, EveryDeclaredWindowCommandIsRunBySomething) {
  TXmlDocument doc;
  doc.LoadXML(Data("UI.ini"));
  std::vector<std::pair<std::string, const TXmlNode*>> all;
  CollectPaths(doc.DocumentElement(), "", all);
  TDescription d(Data("UI.ini"), Data("UI_Templates.ini"));

  // Where every reference leads, resolved from the element that holds it.
  std::set<std::string> reached;
  for (const auto& [path, node] : all) {
    for (const char* attr : {"Command", "DoubleClickCommand"})
      if (auto target = node->GetAttrText(attr)) reached.insert(d.Resolve(path, *target));
    if (auto mapping = node->GetAttrText("ValuesMapping"); mapping && node->GetAttrText("type") == "uiselectorcommand") {
      for (size_t start = 0; start < mapping->size();) {
        const size_t end = std::min(mapping->find(';', start), mapping->size());
        const std::string pair = mapping->substr(start, end - start);
        if (const size_t eq = pair.find('='); eq != std::string::npos) reached.insert(d.Resolve(path, pair.substr(eq + 1)));
        start = end + 1;
      }
    }
    if (node->GetAttrText("type") == "window")
      for (const char* attr : {"CloseQueryCommand", "SaveCommand", "WindowCloseCommand", "ThemeChangedCommand"})
        if (auto name = node->GetAttrText(attr)) reached.insert(path + "/commands/" + *name);
  }

  int windows = 0, commands = 0;
  for (const TXmlNode* w = doc.DocumentElement()->FirstChild(); w; w = w->Next()) {
    if (w->Kind() != TXmlNodeKind::Element || w->GetAttrText("type").value_or("") != "window") continue;
    const std::string window = w->GetAttrText("name").value_or("");
    ++windows;
    for (const auto& [path, node] : all) {
      // The window's own commands: "<window>/commands/<name>".
      const std::string prefix = window + "/commands/";
      if (node->Name() != "command" || !path.starts_with(prefix) || path.find('/', prefix.size()) != std::string::npos)
        continue;
      ++commands;
      const bool run = reached.count(path) || kRunByName.count(path) ||
                       !node->GetAttrText("Shortcut").value_or("").empty();
      EXPECT_TRUE(run) << path << " is declared, but no control, item, key or window setting runs it";
    }
  }
  EXPECT_GE(windows, 6);
  EXPECT_GE(commands, 30);
}
