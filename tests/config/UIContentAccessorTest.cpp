// Content filter accessors: which items pass, edits through the accessor and from the source, filter
// changes, and accessors that the "advanced_access" converter replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "uicore/BOM_UI_ContentAccessor.h"
#include "uicore/BOM_UI_Dataflow.h"
#include "tests/config/UITestElements.h"

namespace {

using namespace uitest;

class UIContentAccessor : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUIFrameworkClasses();
    Root = std::make_shared<TList>();
    Root->SetName("root");
    Items = std::make_shared<TList>();
    Items->SetName("items");
    const struct {
      const char* Name;
      const char* Popular;
      const char* Keywords;
    } rows[] = {
        {"Snap", "-1", "Snap windows to the grid"},
        {"Ghost", "0", "Ghost window click through"},
        {"", "0", "no name"},
        {"Grid", "-1", "grid SNAP size"},
    };
    for (const auto& row : rows) {
      auto item = MakeItem(row.Name);
      item->AddParam("IsPopular", Variant(row.Popular), BOM_PARAM_STORED);
      item->AddParam("Keywords", Variant(row.Keywords), BOM_PARAM_STORED);
      Items->AddContentItem(item);
    }
    Root->GetSubObjects()->Add(Items);
    Root->Initialize(nullptr);
  }
  void TearDown() override { Root->Finalize(); }

  std::shared_ptr<TUIAdvancedContentAccessor> Accessor(const char* type, const std::string& mode,
                                                       const std::string& param, const std::string& value) {
    auto accessor = std::dynamic_pointer_cast<TUIAdvancedContentAccessor>(CreateBOMObject(type, "items"));
    accessor->SetParam("FilteringMode", Variant(mode));
    accessor->SetParam("ParamName", Variant(param));
    accessor->SetParam("ValueToCheck", Variant(value));
    // Under the source's owner, as the converter places it.
    accessor->Initialize(Root);
    return accessor;
  }
  // Items shown, with "(none)" for the one without a name.
  static std::vector<std::string> Shown(const IUIListPtr& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list->GetItemCount(); ++i) {
      auto item = list->GetItem(Variant(i));
      names.push_back(!item ? "?" : item->GetName().empty() ? "(none)" : item->GetName());
    }
    return names;
  }

  std::shared_ptr<TList> Root, Items;
};

TEST_F(UIContentAccessor, WhichItemsPass) {
  const struct {
    const char* Type;
    const char* Mode;
    const char* Param;
    const char* Value;
    bool CaseSensitive;
    bool EmptyMatches;
    std::vector<std::string> Expected;
  } cases[] = {
      {"bomuiadvancedcontentaccessor", "accept", "IsPopular", "-1", false, false, {"Snap", "Grid"}},
      {"bomuiadvancedcontentaccessor", "reject", "name", "", false, false, {"Snap", "Ghost", "Grid"}},
      {"bomuiadvancedcontentaccessor", "accept", "name", "Ghost;Grid", false, false, {"Ghost", "Grid"}},
      {"bomuitextfilteraccessor", "", "Keywords", "grid snap", false, false, {"Snap", "Grid"}},
      {"bomuitextfilteraccessor", "", "Keywords", "SNAP grid", true, false, {"Grid"}},
      {"bomuitextfilteraccessor", "", "Keywords", "  ", false, true, {"Snap", "Ghost", "(none)", "Grid"}},
      {"bomuitextfilteraccessor", "", "Keywords", "  ", false, false, {}},
      {"bomuitextfilteraccessor", "", "Keywords", "{click through}", false, false, {"Ghost"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Mode + " " + c.Param + " '" + c.Value + "'");
    auto accessor = Accessor(c.Type, c.Mode, c.Param, c.Value);
    if (std::string(c.Type) == "bomuitextfilteraccessor") {
      accessor->SetParam("CaseSensitive", Variant(c.CaseSensitive));
      accessor->SetParam("EmptyStringMatches", Variant(c.EmptyMatches));
    }
    accessor->Open(Items);
    EXPECT_EQ(accessor->GetItemCount(), static_cast<int>(c.Expected.size()));
    EXPECT_EQ(Shown(accessor), c.Expected);
    accessor->Finalize();
    EXPECT_FALSE(accessor->IsOpen());
  }
}

// Names beyond the code page are stored with character references ("&#1055;" for a Cyrillic letter):
// the filter compares the text the user sees, so the digits of a reference are no part of the name,
// and a typed word beyond the code page (stored the same way) finds the name.
TEST_F(UIContentAccessor, TheTextFilterComparesTheNamesAsShown) {
  // "Pravilo" in Cyrillic and two CJK letters; "Sample window 108".
  const std::string cyrillic = "&#1055;&#1088;&#1072;&#1074;&#1080;&#1083;&#1086; &#35215;&#21063;";
  Items->AddContentItem(MakeItem(cyrillic));
  Items->AddContentItem(MakeItem("Sample window 108"));
  Items->AddContentItem(MakeItem("Fish &#38;#38; chips"));  // a typed "&#38;" stored as text
  const struct {
    std::string Words;
    std::vector<std::string> Expected;
  } cases[] = {
      {"108", {"Sample window 108"}},
      {"#", {"Fish &#38;#38; chips"}},
      {"&#38;", {"Fish &#38;#38; chips"}},  // a typed "&"
      {"&#1088;&#1072;", {cyrillic}},       // a typed Cyrillic word
      {"&#35215;", {cyrillic}},
#ifdef _WIN32
      {"&#1087;&#1088;&#1072;", {cyrillic}},  // another case of the first letter (the system's mapping)
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Words);
    auto accessor = Accessor("bomuitextfilteraccessor", "", "name", c.Words);
    accessor->Open(Items);
    EXPECT_EQ(Shown(accessor), c.Expected);
    accessor->Finalize();
  }
}

TEST_F(UIContentAccessor, EditsGoToTheSourceAndComeBack) {
  auto accessor = Accessor("bomuiadvancedcontentaccessor", "accept", "IsPopular", "-1");
  accessor->Open(Items);
  auto shown = std::make_shared<TContentLog>();
  accessor->AddContentListener(shown);
  EXPECT_EQ(Shown(accessor), (std::vector<std::string>{"Snap", "Grid"}));

  // A rejected item lands in the source only.
  auto plain = MakeItem("Plain");
  plain->AddParam("IsPopular", Variant("0"), BOM_PARAM_STORED);
  EXPECT_EQ(accessor->AddItem(plain), nullptr);
  EXPECT_EQ(Items->GetItemCount(), 5);
  EXPECT_EQ(accessor->GetItemCount(), 2);
  EXPECT_TRUE(shown->Events.empty());

  // An accepted one shows up, as an accessor of its own.
  auto star = MakeItem("Star");
  star->AddParam("IsPopular", Variant("-1"), BOM_PARAM_STORED);
  auto added = Supports<IUISingleSourceProxy>(accessor->AddItem(star));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->GetSource(), star);
  EXPECT_EQ(Items->GetItemCount(), 6);

  // A deletion in the source removes the item's accessor and tells the listeners.
  Items->DeleteItem(Items->GetItem(Variant("Snap")));
  EXPECT_EQ(Shown(accessor), (std::vector<std::string>{"Grid", "Star"}));
  EXPECT_EQ(shown->Events, (std::vector<std::string>{"+Star", "-Snap"}));

  // Params other than the filter's pass through.
  accessor->GetItem(Variant("Grid"))->SetParam("Value", Variant("through"));
  EXPECT_EQ(Items->GetItem(Variant("Grid"))->GetParamStr("Value"), "through");

  // A rename through the accessor renames the item, and the accessor follows it under the new name.
  accessor->GetItem(Variant("Grid"))->SetParam("name", Variant("Raster"));
  EXPECT_TRUE(Items->GetItem(Variant("Raster")));
  auto renamed = accessor->GetItem(Variant("Raster"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->GetParamStr("name"), "Raster");
  EXPECT_FALSE(accessor->GetItem(Variant("Grid")));
  accessor->RemoveContentListener(shown.get());
}

// Keeps its rows as a list view does: a moved row goes to the place of the row it was moved onto.
class TRowMirror : public IUIContentListener {
 public:
  explicit TRowMirror(const IUIListPtr& list) {
    for (int i = 0; i < list->GetItemCount(); ++i) Rows.push_back(list->GetItem(Variant(i)).get());
  }
  void ItemAdded(const IUIElementPtr& item) override { Rows.push_back(item.get()); }
  void ItemDeleted(const IUIElementPtr& item) override { std::erase(Rows, item.get()); }
  void ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) override {
    auto from = std::find(Rows.begin(), Rows.end(), item.get());
    auto to = std::find(Rows.begin(), Rows.end(), target.get());
    if (from == Rows.end() || to == Rows.end()) return;
    const auto index = to - Rows.begin();
    Rows.erase(from);
    Rows.insert(Rows.begin() + index, item.get());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (auto* row : Rows) names.push_back(row->GetName().empty() ? "(none)" : row->GetName());
    return names;
  }
  std::vector<IUIElement*> Rows;
};

// A sort from the list's menu reorders the source; the filtered rows, and a list shown over them,
// follow it whether the box is empty or holds words, also where a row moves past hidden ones.
TEST_F(UIContentAccessor, ASortOfTheSourceShowsInTheFilteredRows) {
  Items->AddContentItem(MakeItem("Gate"));
  Items->AddContentItem(MakeItem("Alpha"));
  const struct {
    const char* Words;
    std::vector<std::string> Descending, Ascending;
  } cases[] = {
      {"", {"Snap", "Grid", "Ghost", "Gate", "Alpha", "(none)"}, {"(none)", "Alpha", "Gate", "Ghost", "Grid", "Snap"}},
      {"g", {"Grid", "Ghost", "Gate"}, {"Gate", "Ghost", "Grid"}},
      {"a", {"Snap", "Gate", "Alpha"}, {"Alpha", "Gate", "Snap"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.Words + "'");
    auto accessor = Accessor("bomuitextfilteraccessor", "", "name", c.Words);
    accessor->SetParam("EmptyStringMatches", Variant(true));
    accessor->Open(Items);
    auto rows = std::make_shared<TRowMirror>(accessor);
    accessor->AddContentListener(rows);
    for (const bool ascending : {false, true}) {
      auto sort = Supports<IUICommand>(
          CreateBOMObject("uicontrolcommand", ascending ? "SortListAscending" : "SortListDescending"));
      ASSERT_TRUE(sort);
      accessor->HandleCommand(sort, accessor);
      const auto& expected = ascending ? c.Ascending : c.Descending;
      EXPECT_EQ(Shown(accessor), expected) << ascending;
      EXPECT_EQ(rows->Names(), expected) << ascending;
    }
    accessor->RemoveContentListener(rows.get());
  }
}

TEST_F(UIContentAccessor, AFilterChangeRefiltersAndLeavesTheSourceAlone) {
  auto accessor = Accessor("bomuitextfilteraccessor", "", "Keywords", "snap");
  accessor->Open(Items);
  auto shown = std::make_shared<TContentLog>();
  accessor->AddContentListener(shown);
  EXPECT_EQ(Shown(accessor), (std::vector<std::string>{"Snap", "Grid"}));
  shown->Events.clear();

  accessor->SetParam("ValueToCheck", Variant("click"));
  EXPECT_EQ(Shown(accessor), (std::vector<std::string>{"Ghost"}));
  EXPECT_EQ(shown->Events, (std::vector<std::string>{"-Grid", "-Snap", "+Ghost"}));
  accessor->SetParam("EmptyStringMatches", Variant(true));
  accessor->SetParam("ValueToCheck", Variant(""));
  EXPECT_EQ(accessor->GetItemCount(), 4);
  for (const char* name :
       {"FilteringMode", "ParamName", "ValueToCheck", "CaseSensitive", "EmptyStringMatches"})
    EXPECT_FALSE(Items->ParamExists(name)) << name;
  accessor->RemoveContentListener(shown.get());
}

// Words typed into a list's filter box pick its rows; a row's own list stays whole, so that what a
// row leads to (an exclusion's conditions) is shown and edited entire. A value filter goes down.
TEST_F(UIContentAccessor, WordsFilterTheRowsOnly) {
  auto row = std::make_shared<TList>();
  row->SetName("Nested");
  row->AddParam("Keywords", Variant("snap nested"), BOM_PARAM_STORED);
  for (const char* name : {"inner_a", "inner_b"}) {
    auto inner = MakeItem(name);
    inner->AddParam("Keywords", Variant(std::string("nothing alike ") + name), BOM_PARAM_STORED);
    inner->AddParam("IsPopular", Variant(std::string(name) == "inner_a" ? "-1" : "0"), BOM_PARAM_STORED);
    row->AddContentItem(inner);
  }
  row->AddParam("IsPopular", Variant("-1"), BOM_PARAM_STORED);
  Items->AddItem(row);

  const struct {
    const char* Type;
    const char* Param;
    const char* Value;
    std::vector<std::string> Rows, Inner;
  } cases[] = {
      {"bomuitextfilteraccessor", "Keywords", "snap", {"Snap", "Grid", "Nested"}, {"inner_a", "inner_b"}},
      {"bomuiadvancedcontentaccessor", "IsPopular", "-1", {"Snap", "Grid", "Nested"}, {"inner_a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    auto accessor = Accessor(c.Type, "accept", c.Param, c.Value);
    accessor->Open(Items);
    EXPECT_EQ(Shown(accessor), c.Rows);
    auto nested = Supports<IUIList>(accessor->GetItem(Variant("Nested")));
    ASSERT_TRUE(nested);
    EXPECT_EQ(Shown(nested), c.Inner);
    accessor->Finalize();
  }
}

// The converter hands the box's options to the accessor it makes: with "EmptyStringMatches" an empty
// box lists every row, without it nothing (the settings search shows no result before a word).
TEST_F(UIContentAccessor, TheConverterPassesTheEmptyBoxOption) {
  for (const bool emptyMatches : {true, false}) {
    SCOPED_TRACE(emptyMatches);
    // As the description's loader makes it: its attributes become its params.
    auto object = std::dynamic_pointer_cast<TBOMObject>(CreateBOMObject("advanced_access", "converter"));
    auto converter = Supports<IUIDataConverter>(object);
    ASSERT_TRUE(converter);
    converter->SetParam("UIElementName", Variant("items"));
    object->AddParam("AccessorClass", Variant("bomuitextfilteraccessor"), BOM_PARAM_STORED);
    converter->SetParam("ParamName", Variant("Keywords"));
    if (emptyMatches) object->AddParam("EmptyStringMatches", Variant("-1"), BOM_PARAM_STORED);
    converter->SetParam("ValueToCheck", Variant("  "));
    Variant result;
    converter->Convert(Variant(IUIElementPtr(Root)), result);
    auto accessor = std::dynamic_pointer_cast<TUIAdvancedContentAccessor>(result.AsIntf<IUIElement>());
    ASSERT_TRUE(accessor);
    EXPECT_EQ(accessor->GetItemCount(), emptyMatches ? 4 : 0);
    accessor->Finalize();
  }
}

TEST_F(UIContentAccessor, AReplacedAccessorLetsGoOfItsSource) {
  auto converter = Supports<IUIDataConverter>(CreateBOMObject("advanced_access", "converter"));
  ASSERT_TRUE(converter);
  converter->SetParam("UIElementName", Variant("items"));
  converter->SetParam("FilteringMode", Variant("accept"));
  converter->SetParam("ParamName", Variant("IsPopular"));
  converter->SetParam("ValueToCheck", Variant("-1"));

  auto bind = [&]() {
    Variant result;
    converter->Convert(Variant(IUIElementPtr(Root)), result);
    return std::dynamic_pointer_cast<TUIAdvancedContentAccessor>(result.AsIntf<IUIElement>());
  };
  auto params = std::make_shared<TParamLog>();
  auto content = std::make_shared<TContentLog>();
  auto first = bind();
  ASSERT_TRUE(first);
  first->AddParamListener(params);
  first->AddContentListener(content);
  EXPECT_EQ(Items->ParamListenerCount(), 1u);
  EXPECT_EQ(Items->ContentListenerCount(), 1u);

  // The flow takes the next accessor and lets go of the old one.
  auto second = bind();
  second->AddParamListener(params);
  second->AddContentListener(content);
  first->RemoveContentListener(content.get());
  first->RemoveParamListener(params.get());
  EXPECT_FALSE(first->IsOpen());
  EXPECT_EQ(Items->ParamListenerCount(), 1u);
  EXPECT_EQ(Items->ContentListenerCount(), 1u);

  second->RemoveParamListener(params.get());
  second->RemoveContentListener(content.get());
  EXPECT_EQ(Items->ParamListenerCount(), 0u);
  EXPECT_EQ(Items->ContentListenerCount(), 0u);
}

}  // namespace
