// The list view and tree view controls without windows: each over a stand-in widget that keeps
// rows or nodes the way the system controls do, reports selection changes like them and lets the
// test play the user's part (clicks, keys, drags).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_TreeView.h"
#include "uicore/BOM_UI_Classes.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_MultiSourceProxy.h"
#include "modelbase/uModelGeneralClasses.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/UIFakeTreeWidget.h"
#include "tests/config/UIFakeWidgets.h"

namespace {

using uitest::TFakeTreeWidget;

// ---- stand-in widgets ---------------------------------------------------------------------------

// Rows are 10 pixels high; the check image is the first 16 pixels of a row.
class TFakeListWidget : public uitest::TFakeControlWidget, public IListViewWidget {
 public:
  struct TRow {
    std::vector<std::string> Texts;
    int Image = -1, State = -1;
    bool Selected = false;
  };
  std::vector<TRow> Rows;
  int Focused = -1;
  IListViewEvents* Events = nullptr;
  int Updates = 0, Sorts = 0;
  bool CheckImages = false;
  bool Icons = false;
  std::vector<std::string> IconTexts;
  int ViewHeight = 0;
  TColor Color = 0, FontColor = 0;
  std::map<int, int> Widths;
  TFakeListWidget() : TFakeControlWidget({0, 0, 100, 100}, true) {}

  // IControlWidget beyond the base
  void SetColor(TColor c) override { Color = c; }
  void SetFontColor(TColor c) override { FontColor = c; }

  // IListViewWidget
  void SetEvents(IListViewEvents* events) override { Events = events; }
  void BeginUpdate() override { ++Updates; }
  void EndUpdate() override {}
  void SetColumns(int) override {}
  void SetColumnWidth(int column, int width) override {
    Widths[column] = width;
    // The system list reports every width change, also those made by code.
    if (Events) Events->ListColumnResized(column, width);
  }
  int GetColumnWidth(int column) const override {
    auto it = Widths.find(column);
    return it == Widths.end() ? 50 : it->second;
  }
  void SetColumnCaption(int, const std::string&) override {}
  void SetColumnAlignment(int, TUIColumnAlignment) override {}
  void SetColumnAutoSize(int, bool) override {}
  void InsertRow(int index) override { Rows.insert(Rows.begin() + index, TRow{}); }
  void DeleteRow(int index) override {
    Rows.erase(Rows.begin() + index);
    if (Focused == index)
      Focused = -1;
    else if (Focused > index)
      --Focused;
  }
  void ClearRows() override {
    Rows.clear();
    Focused = -1;
  }
  int GetRowCount() const override { return static_cast<int>(Rows.size()); }
  void ReorderRows(const std::vector<int>& newIndexOfOld) override {
    ++Sorts;
    std::vector<TRow> sorted(Rows.size());
    for (size_t i = 0; i < Rows.size(); ++i) sorted[newIndexOfOld[i]] = Rows[i];
    if (Focused >= 0) Focused = newIndexOfOld[Focused];
    Rows.swap(sorted);
  }
  void SetCellText(int row, int column, const std::string& text, bool) override {
    auto& texts = Rows.at(row).Texts;
    if (static_cast<int>(texts.size()) <= column) texts.resize(column + 1);
    texts[column] = text;
  }
  void SetRowImage(int row, int image) override { Rows.at(row).Image = image; }
  void SetRowStateImage(int row, int state) override { Rows.at(row).State = state; }
  void RedrawRow(int) override {}
  bool IsRowSelected(int row) const override { return Rows.at(row).Selected; }
  void SetRowSelected(int row, bool selected) override {
    if (Rows.at(row).Selected == selected) return;
    Rows[row].Selected = selected;
    if (Events) Events->ListSelectItem(row, selected);
  }
  int GetFocusedRow() const override { return Focused; }
  void SetFocusedRow(int row) override { Focused = row; }
  void MakeRowVisible(int) override {}
  int HitTest(int x, int y, bool& onStateIcon) const override {
    const int row = y / 10;
    onStateIcon = x < 16;
    return y >= 0 && row < static_cast<int>(Rows.size()) ? row : -1;
  }
  bool GetRowPoint(int row, int& x, int& y) const override {
    x = 40;
    y = row * 10 + 5;
    return true;
  }
  void GetCursorPoint(int& x, int& y) const override { x = y = 0; }
  void SetCheckImages(bool on, int) override { CheckImages = on; }
  void SetIconList(bool on, int) override { Icons = on; }
  bool HasIconList() const override { return Icons; }
  int AddIcon(const std::string& text) override {
    IconTexts.push_back(text);
    return static_cast<int>(IconTexts.size()) - 1;
  }
  void ReplaceIcon(int index, const std::string& text) override { IconTexts.at(index) = text; }
  int ApproximateViewHeight() const override { return ViewHeight; }
  void SetShowSelectionAlways(bool) override {}
  void SetDropTarget(int) override {}
  void DragScroll(int) override {}
  int CursorAgainstClient() const override { return 0; }
  void StartDragTimer(bool) override {}

  // The user's part.
  void ClickRow(int row, bool onCheck = false) {
    for (int i = 0; i < static_cast<int>(Rows.size()); ++i)
      if (i != row) SetRowSelected(i, false);
    if (row >= 0) {
      SetRowSelected(row, true);
      Focused = row;
    }
    Events->ListClick(onCheck ? 5 : 40, row * 10 + 5);
  }
  void CtrlClickRow(int row) {
    SetRowSelected(row, !Rows[row].Selected);
    Focused = row;
    Events->ListClick(40, row * 10 + 5);
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (const auto& row : Rows)
      texts.push_back(static_cast<int>(row.Texts.size()) > column ? row.Texts[column] : "");
    return texts;
  }
  int SelectedRow() const {
    for (int i = 0; i < static_cast<int>(Rows.size()); ++i)
      if (Rows[i].Selected) return i;
    return -1;
  }
};

// The navigation history of the window: counts its groups.
class TCountingHistory : public TBOMObject, public IUIBaseUndoRedo {
 public:
  int Begun = 0, Ended = 0;
  void BeginGroup() override { ++Begun; }
  void EndGroup() override { ++Ended; }
  void Clear() override {}
  IUIWindowPtr GetWindow() override { return nullptr; }
  void SetWindow(const IUIWindowPtr&) override {}
  void Suspend() override {}
  bool Resume() override { return true; }
  bool IsSuspended() override { return false; }
};

class TFakeWindow : public TUIControl, public IUIWindow {
 public:
  std::shared_ptr<uitest::TCountingEngine> Engine = std::make_shared<uitest::TCountingEngine>();
  std::shared_ptr<TCountingHistory> History = std::make_shared<TCountingHistory>();
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override { return Engine; }
  IBOMObjectPtr FindChild(std::string_view name) override {
    if (name == "navigation_history") return History;
    return TUIControl::FindChild(name);
  }
  std::string GetUIContext(bool) override { return std::string(); }
  void ApplyUIContext(const std::string&) override {}
  IUIElementPtr GetWindowElement() override { return nullptr; }
};

// ---- model fixtures -----------------------------------------------------------------------------

// A rule-like item: caption, a check param, an order and a command it enables by its own param.
class TRow : public TEnabledItem {
 public:
  TRow() {
    FTypeName = "testrow";
    AddParam("Caption", Variant(std::string()), BOM_PARAM_STORED);
    AddParam("item_index", Variant(0), BOM_PARAM_STORED);
  }
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override {
    if (command && command->GetName() == "Frob") {
      command->SetEnabled(GetParamBool("Frobbable", true));
      command->SetResult(UI_RESULT_HANDLED);
      return;
    }
    TEnabledItem::UpdateCommand(command, target);
  }
};

class TRows : public TModelBaseObject {
 public:
  TRows() {
    FTypeName = "testrows";
    FContentType = "testrow";
  }
  IUIListPtr GetEditedList(const IUIElementPtr&) override { return SelfRef<IUIList>(this); }
  std::string GetMultiSelectionCaption() override { return "3 rules"; }
};

std::shared_ptr<TRow> MakeRow(const std::string& name, const std::string& caption, int index = 0) {
  auto row = std::make_shared<TRow>();
  row->SetName(name);
  row->SetParam("Caption", Variant(caption));
  row->SetParam("item_index", Variant(index));
  return row;
}

void RegisterFixtures() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIListControlClasses();
    RegisterUIFrameworkClasses();
    RegisterObjectClass<TRow>("testrow");
    RegisterObjectClass<TRows>("testrows");
  });
}

// ---- the list view ------------------------------------------------------------------------------

class UIListView : public ::testing::Test {
 protected:
  std::shared_ptr<TFakeWindow> Window = std::make_shared<TFakeWindow>();
  std::shared_ptr<TRows> List = std::make_shared<TRows>();
  std::shared_ptr<TUIListViewControl> View;

  void SetUp() override {
    RegisterFixtures();
    SetControlWidgetFactory([](TUIControl& control) -> std::unique_ptr<IControlWidget> {
      if (control.WidgetKind() == "listview") return std::make_unique<TFakeListWidget>();
      return nullptr;
    });
    Window->SetName("window");
    List->SetName("rules");
    List->Initialize(nullptr);
  }
  void TearDown() override {
    Window->Finalize();
    List->Finalize();
    SetControlWidgetFactory(nullptr);
  }
  void AddRows(const std::vector<std::pair<std::string, std::string>>& rows) {
    int index = 0;
    for (const auto& [name, caption] : rows) List->AddItem(MakeRow(name, caption, index++));
  }
  // A list view described by the attributes and columns given, bound to the list.
  TFakeListWidget& Show(const std::string& attributes,
                        const std::string& columns =
                            R"(<column name="c0"><cell SourceParam="Caption"/></column>
                                                              <column name="c1"><cell SourceParam="item_index"/></column>)") {
    View = std::make_shared<TUIListViewControl>();
    LoadObjectFromString(View, "<control name=\"list\" " + attributes + "><columns><content>" + columns +
                                   "</content></columns><commands><content>"
                                   "<command name=\"DeleteListItem\" type=\"uicontrolcommand\"/>"
                                   "<command name=\"Frob\" type=\"uicontrolcommand\"/>"
                                   "<command name=\"SelectAllItems\" type=\"uicontrolcommand\"/>"
                                   "<command name=\"SortListAscending\" type=\"uicontrolcommand\"/>"
                                   "<command name=\"SortListDescending\" type=\"uicontrolcommand\"/>"
                                   "<command name=\"MoveDownListItem\" type=\"uicontrolcommand\"/>"
                                   "<command name=\"EditListItem\" type=\"counting\"/>"
                                   "</content></commands></control>");
    Window->AddContentItem(View);
    Window->Initialize(nullptr);
    View->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(List)));
    return *dynamic_cast<TFakeListWidget*>(View->GetVCLControl());
  }
  IUICommandPtr Command(const std::string& name) {
    return Supports<IUICommand>(View->FindObject("commands/" + name));
  }
};

TEST_F(UIListView, HeaderClicksSortAndNumericOrderStaysAscending) {
  AddRows({{"r1", "beta"}, {"r2", "Alpha"}, {"r3", "gamma"}});
  TFakeListWidget& w = Show(R"(ColumnClick="-1")");
  using Texts = std::vector<std::string>;
  EXPECT_EQ(w.Column(0), (Texts{"Alpha", "beta", "gamma"}))
      << "sorted ascending after the fill, case ignored";
  struct Step {
    int column;
    Texts order;
    int direction;
  } steps[] = {
      {0, {"gamma", "beta", "Alpha"}, -1},  // the sort column again reverses
      {0, {"Alpha", "beta", "gamma"}, 1},
      {1, {"beta", "Alpha", "gamma"}, 1},  // another column sorts ascending by it (texts "0", "1", "2")
      {1, {"gamma", "Alpha", "beta"}, -1},
  };
  for (const Step& step : steps) {
    w.Events->ListColumnClick(step.column);
    EXPECT_EQ(w.Column(0), step.order) << "column " << step.column;
    EXPECT_EQ(View->GetParamInt("SortDirection", 0), step.direction);
  }
  EXPECT_EQ(View->GetParamStr("UIElementName"), "r2") << "the selection moved with its row";
}

TEST_F(UIListView, ItemIndexWithSortNumericStaysAscendingWhenDescending) {
  List->AddItem(MakeRow("a", "A", 10));
  List->AddItem(MakeRow("b", "B", 2));
  List->AddItem(MakeRow("c", "C", 7));
  TFakeListWidget& w = Show(R"(SortParam="item_index" SortNumeric="" SortDirection="-1")");
  using Texts = std::vector<std::string>;
  EXPECT_EQ(w.Column(0), (Texts{"B", "C", "A"})) << "numerically, not as texts, and ascending at -1";
  // A changed order param re-sorts once, at the next command update.
  std::dynamic_pointer_cast<TRow>(List->GetItem(Variant("a")))->SetParam("item_index", Variant(1));
  EXPECT_EQ(w.Column(0), (Texts{"B", "C", "A"}));
  const int sorts = w.Sorts;
  View->UpdateCommand(Command("Frob"), nullptr);
  View->UpdateCommand(Command("Frob"), nullptr);
  EXPECT_EQ(w.Column(0), (Texts{"A", "B", "C"}));
  EXPECT_EQ(w.Sorts, sorts + 1) << "merged into one sort";
}

TEST_F(UIListView, DeletingTheLastRowSelectsTheNewLastAndTheOnlyRowNothing) {
  AddRows({{"r1", "one"}, {"r2", "two"}, {"r3", "three"}});
  TFakeListWidget& w = Show("");
  w.ClickRow(2);
  ASSERT_EQ(View->GetParamStr("UIElementName"), "r3");
  Command("DeleteListItem")->Execute();
  ASSERT_EQ(List->GetItemCount(), 2);
  EXPECT_EQ(w.SelectedRow(), 1);
  EXPECT_EQ(View->GetParamStr("UIElementName"), "r2");
  EXPECT_EQ(View->GetParamInt("ItemCount", 0), 2);
  w.ClickRow(0);
  Command("DeleteListItem")->Execute();
  EXPECT_EQ(View->GetParamStr("UIElementName"), "r2") << "the row now at the deleted index";
  Command("DeleteListItem")->Execute();
  EXPECT_EQ(w.GetRowCount(), 0);
  EXPECT_EQ(View->GetParamStr("UIElementName"), "-undefined-");
  EXPECT_TRUE(View->GetParam("CurrentUIElement", Variant()).IsEmpty()) << "no pointer to a deleted rule";
}

TEST_F(UIListView, CheckStatesAndAClickOnTheBoxIsOneUndoStep) {
  AddRows({{"r1", "one"}, {"r2", "two"}, {"r3", "three"}});
  List->GetItem(Variant("r1"))->SetParam("Enabled", Variant(true));
  List->GetItem(Variant("r2"))->SetParam("Enabled", Variant(false));
  List->GetItem(Variant("r3"))->SetParam("Enabled", Variant());
  TFakeListWidget& w = Show(R"(Checkbox="-1" CheckedName="Enabled")");
  auto states = [&] {
    std::vector<int> s;
    for (const auto& row : w.Rows) s.push_back(row.State);
    return s;
  };
  EXPECT_EQ(states(), (std::vector<int>{1, 0, 2})) << "checked, unchecked, undefined";
  View->SetParam("Enabled", Variant(false));
  EXPECT_EQ(states(), (std::vector<int>{4, 3, 5})) << "disabled images";
  EXPECT_EQ(w.Color, clBtnFace);
  View->SetParam("Enabled", Variant(true));
  EXPECT_EQ(states(), (std::vector<int>{1, 0, 2}));

  const int groups = Window->Engine->Groups;
  w.ClickRow(1, /*onCheck=*/false);
  EXPECT_FALSE(List->GetItem(Variant("r2"))->GetParamBool("Enabled", true))
      << "a click beside the box only selects";
  w.ClickRow(1, /*onCheck=*/true);
  EXPECT_TRUE(List->GetItem(Variant("r2"))->GetParamBool("Enabled", false));
  EXPECT_EQ(w.Rows[1].State, 1);
  EXPECT_EQ(Window->Engine->Groups, groups + 1) << "one undo step";
  w.Focused = 0;
  w.Events->ListKeyUp(32);
  EXPECT_FALSE(List->GetItem(Variant("r1"))->GetParamBool("Enabled", true))
      << "Space toggles the focused row";
}

TEST_F(UIListView, ARowWithoutTheCheckedParamShowsUnchecked) {
  auto bare = std::make_shared<TRows>();  // not an enabled item: no "Enabled" param at all
  AddRows({{"r1", "one"}});
  TFakeListWidget& w = Show(R"(Checkbox="-1" CheckedName="Missing")");
  EXPECT_EQ(w.Rows[0].State, 0);
}

TEST_F(UIListView, ACommandDisabledForOneSelectedRowIsDisabled) {
  AddRows({{"r1", "one"}, {"r2", "two"}, {"r3", "three"}});
  TFakeListWidget& w = Show(R"(MultiSelect="-1")");
  for (const char* blocked : {"r1", "r3"}) {
    for (const char* name : {"r1", "r2", "r3"})
      List->GetItem(Variant(name))->AddParam("Frobbable", Variant(true), 0);
    List->GetItem(Variant(blocked))->SetParam("Frobbable", Variant(false));
    for (int i = 0; i < 3; ++i) w.SetRowSelected(i, true);
    auto frob = Command("Frob");
    frob->SetEnabled(true);
    View->UpdateCommand(frob, nullptr);
    EXPECT_FALSE(frob->GetEnabled()) << "blocked row " << blocked;
    List->GetItem(Variant(blocked))->SetParam("Frobbable", Variant(true));
    View->UpdateCommand(frob, nullptr);
    EXPECT_TRUE(frob->GetEnabled());
  }
}

TEST_F(UIListView, SeveralSelectedRowsStandAsOneProxy) {
  AddRows({{"r1", "one"}, {"r2", "two"}, {"r3", "three"}});
  TFakeListWidget& w = Show(R"(MultiSelect="-1")");
  w.ClickRow(0);
  w.CtrlClickRow(1);
  w.CtrlClickRow(2);
  auto proxy = View->GetParam("CurrentUIElement", Variant()).AsIntf<IUIMultiSourceProxy>();
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->GetSources().size(), 3u);
  EXPECT_EQ(View->GetParamStr("UIElementName"), "3 rules");
  w.ClickRow(1);
  EXPECT_FALSE(proxy->HasSources()) << "the proxy was finalized";
  EXPECT_EQ(View->GetParamStr("UIElementName"), "r2");
}

// A sort from the list's menu moves rows, not the choice: the chosen row stays the one chosen and
// no row it moved is chosen with it (a Delete after the sort would take them all). A move down
// keeps the moved row chosen.
TEST_F(UIListView, ASortMovesTheRowsAndKeepsTheChoiceOnItsRow) {
  AddRows({{"b", "b"}, {"A", "A"}, {"d", "d"}, {"c", "c"}});
  TFakeListWidget& w = Show(R"(MultiSelect="-1")");
  using Texts = std::vector<std::string>;
  ASSERT_EQ(w.Column(0), (Texts{"b", "A", "d", "c"}));
  w.ClickRow(3);
  const auto chosen = [&] {
    Texts texts;
    for (const auto& row : w.Rows)
      if (row.Selected) texts.push_back(row.Texts.empty() ? "" : row.Texts[0]);
    return texts;
  };
  struct Step {
    const char* command;
    Texts order, chosen;
  } steps[] = {
      {"SortListDescending", {"d", "c", "b", "A"}, {"c"}},
      {"SortListAscending", {"A", "b", "c", "d"}, {"c"}},
      {"MoveDownListItem", {"A", "b", "d", "c"}, {"c"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    auto command = Command(step.command);
    ASSERT_TRUE(command);
    command->Execute();
    EXPECT_EQ(w.Column(0), step.order);
    EXPECT_EQ(chosen(), step.chosen);
    EXPECT_EQ(View->GetParamStr("UIElementName"), "c");
  }
}

TEST_F(UIListView, SelectAllDoesNothingOnASingleSelectList) {
  AddRows({{"r1", "one"}, {"r2", "two"}});
  TFakeListWidget& w = Show("");
  Command("SelectAllItems")->Execute();
  EXPECT_FALSE(w.Rows[1].Selected);
  EXPECT_EQ(View->GetParamStr("UIElementName"), "r1");
}

class TCountingCommand : public TUICommand {
 public:
  int Runs = 0;
  std::string Value;
  void Execute() override {
    ++Runs;
    Value = GetParamStr("ParamValue");
  }
};

TEST_F(UIListView, ADoubleClickRunsTheCommandWithTheRowsPathAndOnEmptySpaceNothing) {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TCountingCommand>("counting"); });
  AddRows({{"r1", "one"}, {"r2", "two"}});
  TFakeListWidget& w = Show(R"(DoubleClickCommand="commands/EditListItem")");
  auto edit = std::dynamic_pointer_cast<TCountingCommand>(View->FindObject("commands/EditListItem"));
  ASSERT_TRUE(edit);
  w.ClickRow(1);
  w.Events->ListDoubleClick();
  EXPECT_EQ(edit->Runs, 1);
  EXPECT_EQ(edit->Value, "rules/r2");
  w.Events->ListClick(40, 95);  // below the rows
  w.Events->ListDoubleClick();
  EXPECT_EQ(edit->Runs, 1);
  w.Focused = 0;
  w.SetRowSelected(1, false);
  w.SetRowSelected(0, true);
  w.Events->ListKeyUp(13);
  EXPECT_EQ(edit->Value, "rules/r1") << "Enter opens the focused row";
}

TEST_F(UIListView, VisibleItemsAutoHeightAndCells) {
  AddRows({{"r1", "a"}, {"r2", "b"}, {"r3", "c"}, {"r4", "d"}, {"r5", "e"}});
  TFakeListWidget& w =
      Show(R"(VisibleItems="2")", R"(<column name="c0" Width="120"><cell SourceParam="Caption"/></column>
      <column name="c1"><cell/></column>)");
  EXPECT_EQ(View->GetParamInt("ItemCount", 0), 2);
  EXPECT_EQ(w.GetRowCount(), 2);
  EXPECT_EQ(w.Column(1), (std::vector<std::string>{"", ""})) << "no source param and a plain copy: empty";
  // AutoHeight: 30 for three rows gives 30 + 30 / 4 / 2 = 33.75, rounded to 34.
  w.ViewHeight = 30;
  View->SetParam("AutoHeight", Variant(true));
  View->SetParam("VisibleItems", Variant(3));
  EXPECT_EQ(View->GetParamInt("ItemCount", 0), 3);
  EXPECT_EQ(View->GetParamInt("Height", 0), 34);
  // A width from the model stays the model's; a drag writes it.
  auto column = std::dynamic_pointer_cast<TUILVColumn>(View->FindObject("columns/c0"));
  ASSERT_TRUE(column);
  column->SetParam("Width", Variant(90));
  EXPECT_EQ(w.GetColumnWidth(0), 90);
  EXPECT_EQ(column->GetParamInt("Width", 0), 90);
  w.Events->ListColumnResized(0, 70);
  EXPECT_EQ(column->GetParamInt("Width", 0), 70);
  column->SetParam("AutoSize", Variant(true));
  w.Events->ListColumnResized(0, 60);
  EXPECT_EQ(column->GetParamInt("Width", 0), 70) << "a self-sizing column's drags are not followed";
  // Texts follow the element.
  List->GetItem(Variant("r1"))->SetParam("Caption", Variant("renamed"));
  EXPECT_EQ(w.Rows[0].Texts[0], "renamed");
}

TEST_F(UIListView, DroppingInASortedListRunsMoveElementElseMovesDirectly) {
  AddRows({{"r1", "one"}, {"r2", "two"}, {"r3", "three"}});
  TFakeListWidget& w = Show("");
  w.ClickRow(0);
  w.Events->ListStartDrag();
  EXPECT_TRUE(w.Events->ListDragOver(2));
  const int groups = Window->Engine->Groups;
  w.Events->ListDragDrop(2);
  w.Events->ListEndDrag();
  EXPECT_EQ(List->IndexOfItem("r1"), 2);
  EXPECT_EQ(w.Column(0), (std::vector<std::string>{"two", "three", "one"}));
  EXPECT_EQ(w.SelectedRow(), 2) << "the moved row stays selected";
  EXPECT_EQ(Window->Engine->Groups, groups + 1);
}

// ---- the tree view ------------------------------------------------------------------------------

// An options-like model: a root with pages below it and a list of buttons on one page.
class TPage : public TModelBaseObject {
 public:
  explicit TPage(const std::string& type = "PAGE") {
    FTypeName = type;
    AddParam("Caption", Variant(std::string()), BOM_PARAM_STORED);
  }
  // A page edits its own items only.
  IUIListPtr GetEditedList(const IUIElementPtr& target) override {
    return target && target.get() != static_cast<IUIElement*>(this) && IndexOfItem(target->GetName()) >= 0
               ? SelfRef<IUIList>(this)
               : nullptr;
  }
  std::string GetMultiSelectionCaption() override { return "several buttons"; }
};

std::shared_ptr<TPage> MakePage(const std::string& name, const std::string& type,
                                const std::string& caption) {
  auto page = std::make_shared<TPage>(type);
  page->SetName(name);
  page->SetParam("Caption", Variant(caption));
  return page;
}

// Root "Options" with "General", "Buttons" (items b1..b4), "Other" (items o1) and a pseudo page.
std::shared_ptr<TPage> MakeOptions() {
  auto root = MakePage("Options", "OPTIONS", "Options");
  root->AddContentItem(MakePage("General", "PAGE", "General"));
  auto buttons = MakePage("Buttons", "LIST", "Buttons");
  for (const char* name : {"b1", "b2", "b3", "b4"}) buttons->AddContentItem(MakePage(name, "BUTTON", name));
  root->AddContentItem(buttons);
  auto other = MakePage("Other", "LIST", "Other");
  other->AddContentItem(MakePage("b1", "BUTTON", "b1"));
  root->AddContentItem(other);
  root->Initialize(nullptr);
  return root;
}

const char* const kNodeTypes = R"(<nodetypes><content>
  <nodetype name="OPTIONS" CaptionValue="Options" HasChildren="-1" ChildrenType="static"><nodedefs><content>
    <nodedef name="d1" ObjectName="General"/>
    <nodedef name="d2" ObjectName="Buttons"/>
    <nodedef name="d3" ObjectName="Other"/>
    <nodedef name="d4" Pseudo="-1" NodeTypeName="CheckForUpdatesOptions"/>
    <nodedef name="d5" ObjectName="Missing"/>
  </content></nodedefs></nodetype>
  <nodetype name="PAGE" CaptionType="param" CaptionValue="Caption"/>
  <nodetype name="LIST" CaptionType="param" CaptionValue="Caption" HasChildren="-1" ChildrenType="list"/>
  <nodetype name="BUTTON" CaptionType="param" CaptionValue="Caption" Checkbox="-1" CheckedName=""/>
  <nodetype name="CheckForUpdatesOptions" CaptionValue="%TreeTest_Updates%" IconValue="updates-icon"/>
</content></nodetypes>)";

class UITreeView : public ::testing::Test {
 protected:
  std::shared_ptr<TFakeWindow> Window = std::make_shared<TFakeWindow>();
  std::shared_ptr<TUITreeViewControl> Tree;
  std::shared_ptr<TPage> Options = MakeOptions();

  void SetUp() override {
    RegisterFixtures();
    SetControlWidgetFactory([](TUIControl& control) -> std::unique_ptr<IControlWidget> {
      if (control.WidgetKind() == "treeview") return std::make_unique<TFakeTreeWidget>();
      return nullptr;
    });
    Window->SetName("window");
  }
  void TearDown() override {
    Window->Finalize();
    Options->Finalize();
    SetControlWidgetFactory(nullptr);
  }
  TFakeTreeWidget& Show(const std::string& attributes = R"(MultiSelect="-1")",
                        const IUIElementPtr& root = nullptr) {
    Tree = std::make_shared<TUITreeViewControl>();
    LoadObjectFromString(Tree,
                         "<control name=\"tree\" " + attributes + ">" + kNodeTypes +
                             "<commands><content><command name=\"DeleteListItem\" type=\"uicontrolcommand\"/>"
                             "</content></commands></control>");
    Window->AddContentItem(Tree);
    Window->Initialize(nullptr);
    Tree->SetParam("UIElement", Variant(root ? root : std::static_pointer_cast<IUIElement>(Options)));
    return *dynamic_cast<TFakeTreeWidget*>(Tree->GetVCLControl());
  }
  // The top-level item of that node name (the root is not visible).
  TUITreeItem* Top(const std::string& name) {
    for (const auto& child : Tree->RootItem()->Children)
      if (child->Data && child->Data->GetNodeName() == name) return child.get();
    return nullptr;
  }
  static TUITreeItem* Child(TUITreeItem* item, size_t index) {
    return index < item->Children.size() ? item->Children[index].get() : nullptr;
  }
  static std::vector<std::string> Names(TUITreeItem* item) {
    std::vector<std::string> names;
    for (const auto& child : item->Children) names.push_back(child->Data ? child->Data->GetNodeName() : "?");
    return names;
  }
};

TEST_F(UITreeView, NodesFromTypesDefinitionsAndPseudoPages) {
  // A fixed caption is the language's text.
  GetMultiLanguages()->SetString("TreeTest_Updates", "Updates");
  Show();
  using Names_ = std::vector<std::string>;
  EXPECT_EQ(Names(Tree->RootItem()), (Names_{"General", "Buttons", "Other", "CheckForUpdatesOptions"}))
      << "a missing object makes no node";
  TUITreeItem* pseudo = Top("CheckForUpdatesOptions");
  ASSERT_TRUE(pseudo);
  EXPECT_EQ(pseudo->Text, "Updates") << "the language's text";
  EXPECT_FALSE(pseudo->Data->GetNodeElement());
  EXPECT_TRUE(Top("Buttons")->Children.empty()) << "children are made when needed";
  EXPECT_EQ(Top("General")->Text, "General");
  Options->GetItem(Variant("General"))->SetParam("Caption", Variant("Basics"));
  EXPECT_EQ(Top("General")->Text, "Basics") << "a param caption follows the element";
}

TEST_F(UITreeView, CurrentPathBeforeExpansionAndAfterARebind) {
  TFakeTreeWidget& w = Show(R"(CurrentPath="Buttons/b3")");
  ASSERT_TRUE(w.Selected);
  EXPECT_EQ(w.Selected->Data->GetNodeName(), "b3") << "the walk made the children it needed";
  EXPECT_EQ(Tree->GetParamStr("UIElementName"), "b3");
  EXPECT_EQ(Tree->GetParamStr("UserFriendlyContext"), "Buttons > b3");
  Tree->SetParam("CurrentPath", Variant("General"));
  EXPECT_EQ(w.Selected, Top("General"));
  EXPECT_EQ(Tree->GetParamStr("CurrentPath"), "General");
  // Another options object of the same shape keeps the page.
  auto fresh = MakeOptions();
  Tree->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(fresh)));
  ASSERT_TRUE(w.Selected);
  EXPECT_EQ(w.Selected->Data->GetNodePath(), "General");
  EXPECT_EQ(w.Selected->Data->GetNodeElement().get(), fresh->GetItem(Variant("General")).get());
  struct Case {
    const char* path;
    const char* selected;
  } cases[] = {{"", "General"}, {"Nowhere", "General"}, {"Buttons/nothing", "Buttons"}, {"Other/b1", "b1"}};
  for (const Case& c : cases) {
    Tree->SetParam("CurrentPath", Variant(std::string("Buttons/b2")));
    Tree->SetParam("CurrentPath", Variant(std::string(c.path)));
    ASSERT_TRUE(w.Selected) << c.path;
    EXPECT_EQ(w.Selected->Data->GetNodeName(), c.selected) << c.path;
  }
  fresh->Finalize();
}

TEST_F(UITreeView, CtrlClickMarksSiblingsIntoAProxy) {
  TFakeTreeWidget& w = Show(R"(MultiSelect="-1" CurrentPath="Buttons/b1")");
  TUITreeItem* buttons = Top("Buttons");
  w.Click(Child(buttons, 0));
  w.CtrlClick(Child(buttons, 1));
  w.CtrlClick(Child(buttons, 2));
  EXPECT_EQ(Tree->MarkedCount(), 3);
  auto proxy = Supports<IUIMultiSourceProxy>(Tree->GetCurrentElement());
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->GetSources().size(), 3u);
  EXPECT_EQ(Tree->GetCurrentElement()->GetName(), "several buttons");
  w.CtrlClick(Child(buttons, 2));
  EXPECT_EQ(Tree->MarkedCount(), 2);
  auto second = Supports<IUIMultiSourceProxy>(Tree->GetCurrentElement());
  ASSERT_TRUE(second);
  EXPECT_NE(second, proxy) << "a new proxy";
  EXPECT_FALSE(proxy->HasSources()) << "the old one let go of its sources";
  EXPECT_EQ(second->GetSources().size(), 2u);
  // A node of another kind is not taken into the marking.
  w.CtrlClick(Top("General"));
  EXPECT_EQ(Tree->MarkedCount(), 2);
  // A plain click ends the multi-selection.
  w.Click(Child(buttons, 3));
  EXPECT_EQ(Tree->MarkedCount(), 1);
  EXPECT_FALSE(second->HasSources());
  EXPECT_EQ(Tree->GetCurrentElement()->GetName(), "b4");
}

TEST_F(UITreeView, ShiftDownThreeTimesMarksThreeAndReleasingBuildsOneProxy) {
  TFakeTreeWidget& w = Show(R"(MultiSelect="-1" CurrentPath="Buttons/b1")");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.Events->TreeKeyDown(40, true));
  EXPECT_EQ(Tree->MarkedCount(), 4);
  EXPECT_FALSE(Supports<IUIMultiSourceProxy>(Tree->GetCurrentElement())) << "no proxy while Shift is held";
  w.Events->TreeKeyUp(40);
  auto proxy = Supports<IUIMultiSourceProxy>(Tree->GetCurrentElement());
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->GetSources().size(), 4u);
  EXPECT_TRUE(w.Events->TreeKeyDown(38, true));
  EXPECT_EQ(Tree->MarkedCount(), 3) << "Shift+Up shrinks the run from its far end";
}

// Each deletion selects a sibling of the deleted node, which may be one that is not marked: the
// run still takes exactly the marked nodes, and the chosen node's element stands afterwards.
TEST_F(UITreeView, DeleteOnMarkedNodesTakesExactlyTheMarkedOnes) {
  struct TCase {
    const char* Current;
    std::vector<size_t> CtrlClicked;
    std::vector<std::string> Left;
  };
  const TCase cases[] = {
      {"Buttons/b2", {2, 3}, {"b1"}},        // a run at the end of the list
      {"Buttons/b1", {3}, {"b2", "b3"}},     // the last deleted first selects the unmarked b3
      {"Buttons/b1", {2}, {"b2", "b4"}},     // ... and the unmarked b4
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Current) + " and " + std::to_string(c.CtrlClicked.size()) + " more");
    Options->Finalize();
    Options = MakeOptions();
    TFakeTreeWidget& w = Show(std::string(R"(MultiSelect="-1" CurrentPath=")") + c.Current + "\"");
    TUITreeItem* buttons = Top("Buttons");
    for (size_t index : c.CtrlClicked) w.CtrlClick(Child(buttons, index));
    ASSERT_EQ(Tree->MarkedCount(), static_cast<int>(c.CtrlClicked.size()) + 1);
    auto list = Options->FindList("Buttons");
    Supports<IUICommand>(Tree->FindObject("commands/DeleteListItem"))->Execute();
    EXPECT_EQ(Names(buttons), c.Left);
    EXPECT_EQ(list->GetItemCount(), static_cast<int>(c.Left.size()));
    EXPECT_EQ(Tree->MarkedCount(), 1);
    ASSERT_TRUE(Tree->CurrentItem());
    EXPECT_EQ(Tree->GetCurrentElement(), Tree->CurrentItem()->Data->GetNodeElement()) << "no proxy stays";
    Window->DeleteContentItem(Variant("tree"));
  }
}

TEST_F(UITreeView, AShiftDropIntoAnotherListTakesTheNextFreeName) {
  TFakeTreeWidget& w = Show(R"(CurrentPath="Buttons/b1")");
  TUITreeItem* other = Top("Other");
  w.Events->TreeStartDrag();
  const int groups = Window->Engine->Groups;
  w.Events->TreeDragDrop(other, /*shiftHeld=*/true);
  w.Events->TreeEndDrag();
  auto target = Options->FindList("Other");
  EXPECT_EQ(target->GetItemCount(), 2);
  EXPECT_TRUE(target->GetItem(Variant("b1 1"))) << "b1 was taken there";
  EXPECT_FALSE(Options->FindList("Buttons")->GetItem(Variant("b1")));
  EXPECT_EQ(Window->Engine->Groups, groups + 1) << "one undo step";
  EXPECT_EQ(Names(other), (std::vector<std::string>{"b1", "b1 1"}));
}

TEST_F(UITreeView, FastSelectionChangesMakeOneNavigationStep) {
  TFakeTreeWidget& w = Show(R"(CurrentPath="General")");
  const int begun = Window->History->Begun;
  ASSERT_TRUE(w.GroupTimer);
  w.Events->TreeGroupTimer();
  EXPECT_EQ(Window->History->Ended, Window->History->Begun);
  for (const char* name : {"Buttons", "Other", "CheckForUpdatesOptions", "General"}) w.SelectItem(Top(name));
  EXPECT_EQ(Window->History->Begun, begun + 1) << "one group for the burst";
  w.Events->TreeGroupTimer();
  EXPECT_EQ(Window->History->Ended, Window->History->Begun);
  EXPECT_FALSE(w.GroupTimer);
}

TEST_F(UITreeView, AutoHeightFollowsExpansionAndCoalescesThroughTheWindow) {
  TFakeTreeWidget& w = Show(R"(AutoSize="-1")");
  w.Events->TreeAutoHeight();
  EXPECT_EQ(Tree->GetParamInt("Height", 0), 4 * 16);
  Tree->ExpandItem(Top("Buttons"), false);
  EXPECT_EQ(Tree->GetParamInt("Height", 0), 8 * 16) << "four more visible nodes";
  w.Window = true;
  Options->FindList("Other")->AddItem(MakePage("o2", "BUTTON", "o2"));
  Options->FindList("Buttons")->AddItem(MakePage("b5", "BUTTON", "b5"));
  EXPECT_EQ(w.Posts, 2) << "requests go through the window's queue, where the widget merges them";
  EXPECT_EQ(Names(Top("Other")), (std::vector<std::string>{"b1", "o2"})) << "made on need";
  EXPECT_EQ(Child(Top("Buttons"), 4)->StateIndex, 3) << "a check box without a param name: no image";
}

TEST_F(UITreeView, AClickOnEmptySpaceKeepsTheSelectionUnlessEnabled) {
  for (const bool enabled : {false, true}) {
    TFakeTreeWidget& w =
        Show(enabled ? R"(EmptySelectEnabled="-1" CurrentPath="Other")" : R"(CurrentPath="Other")");
    w.Events->TreeMouseDown(nullptr, 5, 90, false, false);
    EXPECT_EQ(w.Selected == nullptr, enabled);
    EXPECT_EQ(Tree->GetParamStr("CurrentPath"), enabled ? "" : "Other");
    Window->DeleteContentItem(Variant("tree"));
  }
}

// A column that shows a param as it is and one that converts it sit side by side: each row's
// texts follow its element through either, and a refilled list starts from the current values.
TEST_F(UIListView, PlainAndConvertedCellsFollowTheirElements) {
  AddRows({{"r1", "a"}, {"r2", "b"}});
  TFakeListWidget& w = Show("", R"(<column name="c0"><cell SourceParam="Caption"/></column>
      <column name="c1"><cell SourceParam="item_index"><converter type="if_equal" ValueToCheck="1"
        ValueToSet="second" ValueToSetElse="other"/></cell></column>
      <column name="c2"><cell SourceParam="item_index"/></column>)");
  using Texts = std::vector<std::string>;
  EXPECT_EQ(w.Column(0), (Texts{"a", "b"}));
  EXPECT_EQ(w.Column(1), (Texts{"other", "second"}));
  EXPECT_EQ(w.Column(2), (Texts{"0", "1"}));
  List->GetItem(Variant("r1"))->SetParam("item_index", Variant(1));
  List->GetItem(Variant("r2"))->SetParam("Caption", Variant("renamed"));
  EXPECT_EQ(w.Column(0), (Texts{"a", "renamed"}));
  EXPECT_EQ(w.Column(1), (Texts{"second", "second"}));
  EXPECT_EQ(w.Column(2), (Texts{"1", "1"}));
  View->Refill();
  EXPECT_EQ(w.Column(0), (Texts{"a", "renamed"}));
  EXPECT_EQ(w.Column(1), (Texts{"second", "second"}));
  // The rows of the refill follow their elements too.
  List->GetItem(Variant("r1"))->SetParam("Caption", Variant("again"));
  EXPECT_EQ(w.Column(0), (Texts{"again", "renamed"}));
  EXPECT_EQ(w.GetRowCount(), 2);
}

}  // namespace
