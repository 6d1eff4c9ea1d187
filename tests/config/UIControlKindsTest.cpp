// Every control and tool-item kind that the control units register is used by the shipped user
// interface description (UI.ini with UI_Templates.ini), or is named below with the reason why no
// window needs it. The kinds are read from the units' registrations, so a new kind must be placed
// or named here; the elements' kinds are resolved as the loader resolves them (the "type"
// attribute, a template's type, a sub-object the owner already has, the owner's content type).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "config/app/uConfigProgram.h"
#include "config/controls/BOM_UI_Controls.h"
#include "config/controls/BOM_UI_ToolItems.h"
#include "objectmodel/core/BOMObjects.h"
#include "support/XmlDocument.h"
#include "tests/testlib/TestFiles.h"

namespace {

// Kinds that no window of the description needs, each with the reason.
const std::map<std::string, std::string> kUnplaced = {
    {"bomuicontrol", "the base of every control: the description names the concrete kinds"},
    {"navpanel", "the navigation column is the XP bars control; of the navigation pane kinds the main windows "
                 "use only the header and the style manager"},
    {"navpage", "a page of the navigation pane, which no window uses (see navpanel)"},
    {"controlbar", "no window lets the user rearrange bands of toolbars"},
    {"group", "every group box of the windows lays its controls out by a table (\"tabulargroup\"), so that "
              "labels align and nothing is cut at any DPI"},
    {"statusbar", "no window has a status line: hints show as tooltips"},
    {"richedit", "every text of the windows is plain and shown by labels; none is formatted"},
    {"twostatebutton", "no command of the description acts while a button is held down"},
    {"toolitemdropdown", "where a toolbar groups commands under one button, the group's menu is made of tool "
                         "items (toolitemgroup); no toolbar shows a menu described apart"},
};

std::string SourceDir() { return ZQ_SOURCE_DIR; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every type name that the control units register, read from their sources.
std::set<std::string> RegisteredNames() {
  std::set<std::string> names;
  const std::regex registration(R"re(RegisterObjectClass<\s*\w+\s*>\(\s*"([^"]+)"\s*\))re");
  for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/config/controls")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = zqtest::ReadWholeFile(entry.path().string());
    for (std::sregex_iterator it(text.begin(), text.end(), registration), end; it != end; ++it)
      names.insert((*it)[1].str());
  }
  return names;
}

// The kinds the description's elements make, resolved as the loader resolves them.
class TKindWalk {
 public:
  std::set<std::string> Used;  // lower case: the class registry ignores case

  // The templates stand in the root's content.
  void LoadTemplates(const TXmlNode* root) {
    for (const TXmlNode* child = root->FirstChild(); child; child = child->Next()) {
      if (child->Kind() != TXmlNodeKind::Element) continue;
      if (child->Name() == "content") LoadTemplates(child);
      else if (auto name = child->GetAttrText("name")) FTemplates[*name] = child;
    }
  }
  void WalkRoot(const TXmlNode* root) {
    const std::string type = root->GetAttrText("type").value_or(root->Name());
    Note(type);
    WalkObject(root, CreateBOMObject(type, root->GetAttrText("name").value_or(type)));
  }

 private:
  std::map<std::string, const TXmlNode*> FTemplates;

  void Note(const std::string& type) {
    if (!type.empty()) Used.insert(Lower(type));
  }
  std::string TemplateType(const TXmlNode& element) const {
    const auto name = element.GetAttrText("template");
    if (!name) return std::string();
    auto it = FTemplates.find(*name);
    return it == FTemplates.end() ? std::string() : it->second->GetAttrText("type").value_or("");
  }
  void WalkObject(const TXmlNode* node, const IBOMObjectPtr& object) {
    auto* owner = dynamic_cast<TBOMObject*>(object.get());
    for (const TXmlNode* child = node->FirstChild(); child; child = child->Next()) {
      if (child->Kind() != TXmlNodeKind::Element || child->Name() == "params") continue;
      if (child->Name() == "content") {
        const std::string contentType = owner ? owner->GetContentType() : std::string();
        for (const TXmlNode* item = child->FirstChild(); item; item = item->Next())
          if (item->Kind() == TXmlNodeKind::Element) WalkContentItem(*item, contentType, *node);
        continue;
      }
      const std::string name = child->GetAttrText("name").value_or(child->Name());
      IBOMObjectPtr existing;
      if (owner) {
        if (auto list = owner->GetSubObjects()) {
          existing = list->GetItemByName(name);
          if (!existing && name == child->Name()) existing = list->FindByElementName(child->Name());
        }
      }
      std::string type = child->GetAttrText("type").value_or("");
      if (type.empty()) type = existing ? existing->GetTypeName() : child->Name();
      Note(type);
      WalkObject(child, existing ? existing : CreateBOMObject(type, name));
    }
  }
  // The kind of the item of the same name in the template the owner is made from: an untyped item
  // there changes that item rather than adding one.
  std::string TemplateItemType(const TXmlNode& owner, const TXmlNode& item) const {
    const auto name = owner.GetAttrText("template");
    const auto itemName = item.GetAttrText("name");
    auto it = name ? FTemplates.find(*name) : FTemplates.end();
    if (it == FTemplates.end() || !itemName) return std::string();
    for (const TXmlNode* child = it->second->FirstChild(); child; child = child->Next()) {
      if (child->Kind() != TXmlNodeKind::Element || child->Name() != "content") continue;
      for (const TXmlNode* same = child->FirstChild(); same; same = same->Next())
        if (same->Kind() == TXmlNodeKind::Element && same->GetAttrText("name") == itemName)
          return same->GetAttrText("type").value_or("");
    }
    return std::string();
  }
  void WalkContentItem(const TXmlNode& item, const std::string& contentType, const TXmlNode& owner) {
    std::string type = item.GetAttrText("type").value_or("");
    if (type.empty()) type = TemplateType(item);
    if (type.empty()) type = TemplateItemType(owner, item);
    if (type.empty()) type = contentType.empty() ? item.Name() : contentType;
    if ((type == "BOMOBJECT" || type == "object") && !contentType.empty()) type = contentType;
    Note(type);
    WalkObject(&item, CreateBOMObject(type, item.GetAttrText("name").value_or("")));
  }
};

class UIControlKinds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterConfigProgramClasses(); }

  // The registered kinds that are controls or tool items.
  static std::set<std::string> ControlKinds() {
    std::set<std::string> kinds;
    for (const std::string& name : RegisteredNames()) {
      const IBOMObjectPtr object = CreateBOMObject(name, name);
      if (dynamic_cast<TUIControl*>(object.get()) || dynamic_cast<TUIToolItem*>(object.get())) kinds.insert(name);
    }
    return kinds;
  }
  static TKindWalk WalkShipped() {
    TXmlDocument ui, templates;
    ui.LoadXML(zqtest::ReadWholeFile(SourceDir() + "/data/iniresource/UI.ini"));
    templates.LoadXML(zqtest::ReadWholeFile(SourceDir() + "/data/iniresource/UI_Templates.ini"));
    TKindWalk walk;
    walk.LoadTemplates(templates.DocumentElement());
    walk.WalkRoot(ui.DocumentElement());
    walk.WalkRoot(templates.DocumentElement());
    return walk;
  }
};

TEST_F(UIControlKinds, EveryRegisteredKindIsUsedByTheDescriptionOrNamedWithItsReason) {
  const std::set<std::string> kinds = ControlKinds();
  // The walk reaches the kinds that the description names only through tags and owners.
  ASSERT_GT(kinds.size(), 40u) << ::testing::PrintToString(kinds);
  ASSERT_TRUE(kinds.count("unlimited_splitter") && kinds.count("toolitemdynamicdropdown"));
  const TKindWalk walk = WalkShipped();
  for (const char* implicit : {"uilistviewcolumn", "uilistviewcolumns", "navpanelheader", "xpbar"})
    EXPECT_TRUE(walk.Used.count(implicit)) << implicit << " is made by a tag or an owner";
  std::set<std::string> unused, placedAnyway;
  for (const std::string& kind : kinds) {
    const bool used = walk.Used.count(Lower(kind)) != 0;
    if (!used && !kUnplaced.count(kind)) unused.insert(kind);
    if (used && kUnplaced.count(kind)) placedAnyway.insert(kind);
  }
  EXPECT_TRUE(unused.empty()) << "kinds no element uses: " << ::testing::PrintToString(unused);
  // A named kind that the description came to use is named no longer.
  EXPECT_TRUE(placedAnyway.empty()) << "used, yet named as unplaced: " << ::testing::PrintToString(placedAnyway);
  for (const auto& [kind, reason] : kUnplaced) EXPECT_TRUE(kinds.count(kind)) << kind << " is no registered kind";
}

// The resolution rules themselves, on a small description: a kind given by a tag or an owner
// counts, a kind only mentioned in a text or a comment does not.
TEST_F(UIControlKinds, TheWalkResolvesKindsAsTheLoaderDoes) {
  TXmlDocument ui, templates;
  templates.LoadXML(R"(<templates><object name="framed" type="bevel"/></templates>)");
  ui.LoadXML(R"(<UI>
    <control name="w" type="window">
      <content>
        <control name="framed_one" template="framed"/>
        <control name="list" type="listview"><columns><content><column name="c"/></content></columns></control>
        <control name="bar" type="toolbar" Caption="shape"><content><toolitem name="d" type="toolitemdivider"/></content></control>
        <!-- <control name="x" type="statusbar"/> -->
      </content>
    </control>
  </UI>)");
  TKindWalk walk;
  walk.LoadTemplates(templates.DocumentElement());
  walk.WalkRoot(ui.DocumentElement());
  for (const char* kind : {"window", "bevel", "listview", "uilistviewcolumns", "uilistviewcolumn", "toolbar",
                           "toolitemdivider"})
    EXPECT_TRUE(walk.Used.count(kind)) << kind;
  for (const char* kind : {"shape", "statusbar"}) EXPECT_FALSE(walk.Used.count(kind)) << kind;
}

}  // namespace
