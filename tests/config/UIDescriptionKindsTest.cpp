// Every command, converter, data-flow, content-filter and search kind that the configuration
// program registers is used by the shipped user-interface description (UI.ini with its templates),
// so that a user meets what the kind does; a kind with no place a user needs stands in the table of
// exceptions below with its reason.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/app/uConfigForms.h"
#include "config/app/uConfigProgram.h"
#include "config/windows/BOM_UI_PageSearch.h"
#include "support/GeneralClasses.h"
#include "support/RegisteredClassNames.h"
#include "support/XmlDocument.h"
#include "tests/testlib/TestFiles.h"
#include "uicore/BOM_UI_ContentAccessor.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "uicore/BOM_UI_Interfaces.h"
#include "uicore/BOM_UI_Search.h"
#include "uicore/uConverterOperators.h"

namespace {

// Registered kinds that the description leaves out on purpose. Add a line with the reason when a
// kind is registered for other callers or has no place in this program's windows.
const std::map<std::string, std::string> kUnusedOnPurpose = {
    // Framework kinds that no setting of this program needs.
    {"uiupdatepositionparamscommand", "no setting stores a window's edge distances"},
    {"uishowframerectcommand", "no setting shows a rectangle on the screen"},
    {"uiupdatecenterparamscommand", "no setting stores a window's centre"},
    {"uiselectregioncommand", "no setting takes a dragged screen rectangle"},
    {"uiselectcolorcommand", "no setting holds a colour"},
    {"uigetwin32majorversion", "no page differs by the Windows version through a command"},
    {"bomuicommand", "the plain command is what code runs by name (\"OnCreate\", \"uigetdisplayvalue\")"},
    {"uicontrolcommandgroup", "no command group of the description needs its element to answer first"},
    {"uicontrolclickcommand", "every button runs its own command: no control needs another one clicked"},
    {"uiforceflowcommand", "every flow follows its source: none needs running on demand"},
    // The search's list of pages is read from the pages themselves ("pagesearchablelist").
    {"SimpleSearchableList", "the pages' list is made from the pages and their labels, not kept by hand"},
    // Converters and flows that no setting of this program calls for.
    {"if_unequal", "every two-way choice is an \"if_equal\" with an else value"},
    {"alter_source", "no shown value is computed from a stored one"},
    {"scale", "no setting is a zoom factor"},
    {"check_to_set", "the lists show their items by name: a criterion's text shows only in its editor"},
    {"os_version_check", "no page differs by the running Windows version"},
    {"get_display_value", "no control shows an element's display value as a summary"},
    {"file_path", "no field shows a part of a stored path"},
    {"file_folders_path_converter", "no page edits the folder menu's list of folders"},
    {"changescale", "the form layer scales the description's sizes with the screen"},
    {"dataflow_any", "every flow of the description reads a param of its source"},
    {"reader_default", "every field shows its setting as stored, without a default of its own"},
    {"reader_accum", "no control combines several settings into one value"},
    {"writer_sum", "the bit sets are written by \"bitset\" flows, one per box"},
    {"writer_strsum", "no setting is joined from several fields"},
    // The lists are filtered by words only (the search page), not by exact values.
    {"bomuiadvancedcontentaccessor", "no list is filtered by exact values"},
    {"not_advanced_access", "no page edits an element that it reached through a filtered list"},
};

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

// The list ("readers" or "writers") that holds a data flow element: <readers><content><dataflow>.
std::string FlowList(const TXmlNode& flow) {
  const TXmlNode* content = flow.Parent();
  const TXmlNode* list = content ? content->Parent() : nullptr;
  return list && content->Name() == "content" ? list->Name() : std::string();
}

bool HasChildElement(const TXmlNode& node, const std::string& name) {
  for (const TXmlNode* child = node.FirstChild(); child; child = child->Next())
    if (child->Kind() == TXmlNodeKind::Element && child->Name() == name) return true;
  return false;
}

// The kinds that the description's elements create, as the loader makes them: the type attribute,
// or else the element's name (sub-objects) or its list's content type (readers and writers); a data
// flow without a converter gets "direct_copy"; "advanced_access" makes the accessor it names.
std::set<std::string> UsedKinds() {
  std::set<std::string> used;
  for (const char* file : {"UI.ini", "UI_Templates.ini"}) {
    TXmlDocument doc;
    doc.LoadXML(Data(file));
    Walk(doc.DocumentElement(), [&](const TXmlNode& n) {
      const std::string tag = n.Name();
      std::string type = n.GetAttrText("type").value_or("");
      if (type.empty() && tag == "dataflow") {
        const std::string list = FlowList(n);
        type = list == "writers" ? "writer" : list == "readers" ? "reader" : "dataflow";
      }
      if (type.empty() && tag == "command") type = "bomuicommand";  // the command lists' content type
      if (type.empty()) type = tag;
      used.insert(type);
      if (tag == "dataflow" && !HasChildElement(n, "converter")) used.insert("direct_copy");
      if (type == "advanced_access")
        used.insert(n.GetAttrText("AccessorClass").value_or("bomuiadvancedcontentaccessor"));
    });
  }
  return used;
}

// The family a registered kind belongs to, by what its objects are; empty for other kinds.
std::string FamilyOf(const std::string& name) {
  const TClassRecord* record = ClassesRegistry().Find(name);
  if (!record) return std::string();
  const std::shared_ptr<TAbstractObject> object = record->Factory();
  TAbstractObject* o = object.get();
  if (dynamic_cast<IUICommand*>(o)) return "command";
  // The configuration upgrade's operators are converters of its own rules (ConfigUpgrade.ini), not
  // of the description.
  if (dynamic_cast<TYesNoToBoolean*>(o) || dynamic_cast<TMultiArgConverter*>(o) ||
      dynamic_cast<TNegAndShiftConverter*>(o) || dynamic_cast<TCaseOperator*>(o) || dynamic_cast<TSequenceOperator*>(o) ||
      dynamic_cast<TOldHotkeyConverter*>(o) || dynamic_cast<TValueMapper*>(o) || dynamic_cast<TPrefixOperator*>(o) ||
      dynamic_cast<TRecentFoldersUTFToHex*>(o))
    return std::string();
  if (dynamic_cast<IUIDataConverter*>(o)) return "converter";
  if (dynamic_cast<IUIDataflow*>(o) || dynamic_cast<TUIElementReaders*>(o) || dynamic_cast<TUIElementWriters*>(o))
    return "data flow";
  if (dynamic_cast<TUIAdvancedContentAccessor*>(o)) return "content filter";
  if (dynamic_cast<TUIIndexer*>(o) || dynamic_cast<TUIIndexerSource*>(o) || dynamic_cast<TSimpleSearchableList*>(o) ||
      dynamic_cast<TUIPageSearchableList*>(o) || dynamic_cast<TUISearchLogger*>(o))
    return "search";
  return std::string();
}

class UIDescriptionKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterConfigProgramClasses();
    RegisterConfigForms();
  }
};

TEST_F(UIDescriptionKinds, EveryRegisteredKindIsUsedOrNamedAsAnException) {
  const std::set<std::string> used = UsedKinds();
  std::map<std::string, std::vector<std::string>> unused;  // family -> kinds
  std::map<std::string, int> families;
  for (const std::string& name : RegisteredClassNames()) {
    const std::string family = FamilyOf(name);
    if (family.empty()) continue;
    ++families[family];
    if (!used.count(name) && !kUnusedOnPurpose.count(name)) unused[family].push_back(name);
  }
  // The families are found at all (a registration that moved elsewhere would empty the check).
  for (const char* family : {"command", "converter", "data flow", "content filter", "search"})
    EXPECT_GT(families[family], 0) << family;
  EXPECT_EQ(families["converter"], 27);
  EXPECT_TRUE(unused.empty()) << "registered kinds that no element of the description uses: "
                              << ::testing::PrintToString(unused);
}

// An exception that the description now uses, or that names no registered kind, is stale.
TEST_F(UIDescriptionKinds, EveryExceptionIsRegisteredAndStillUnused) {
  const std::set<std::string> used = UsedKinds();
  for (const auto& [name, reason] : kUnusedOnPurpose) {
    SCOPED_TRACE(name + ": " + reason);
    EXPECT_FALSE(FamilyOf(name).empty()) << "not a registered kind of the checked families";
    EXPECT_FALSE(used.count(name)) << "the description uses it now: drop the exception";
  }
}

}  // namespace
