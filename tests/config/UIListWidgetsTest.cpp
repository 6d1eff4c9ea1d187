// The list view and tree view controls on the system's own report list and tree: rows and texts
// as the system list holds them, sorting that keeps the states, check images and a click on one,
// the selection followed through the list's notifications, and the tree built lazily into the
// system tree.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_TreeView.h"
#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIListWidgets.h"
#include "config/forms/Forms.h"
#include "config/ui/BOM_UI_Classes.h"
#include "objectmodel/base/uModelGeneralClasses.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/config/UIFakeWidgets.h"

namespace {

class TRule : public TEnabledItem {
 public:
  TRule() {
    FTypeName = "wlrule";
    AddParam("Caption", Variant(std::string()), BOM_PARAM_STORED);
  }
};

class TRules : public TModelBaseObject {
 public:
  TRules() { FTypeName = "wlrules"; }
  IUIListPtr GetEditedList(const IUIElementPtr&) override { return SelfRef<IUIList>(this); }
};

class TEngineWindow : public TUIControl {
 public:
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override { return Engine; }
  std::shared_ptr<uitest::TCountingEngine> Engine = std::make_shared<uitest::TCountingEngine>();
};

std::wstring CellText(HWND list, int row, int column) {
  wchar_t buffer[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 255;
  ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

int StateImage(HWND list, int row) {
  return static_cast<int>(
      (::SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_STATEIMAGEMASK) &
       LVIS_STATEIMAGEMASK) >>
      12);
}

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

class UIListWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] {
      RegisterUIListControlClasses();
      RegisterUIFrameworkClasses();
      RegisterObjectClass<TRule>("wlrule");
    });
    InstallFormsWidgets();
    SetElementDPIProvider([](const IBOMObject*) { return 96; });
    Form.SetBounds(0, 0, 500, 400);
    Form.Handle();
    Rules->SetName("rules");
    const char* captions[] = {"Notepad", "calculator", "Browser"};
    for (int i = 0; i < 3; ++i) {
      auto rule = std::make_shared<TRule>();
      rule->SetName("rule" + std::to_string(i + 1));
      rule->SetParam("Caption", Variant(std::string(captions[i])));
      rule->SetParam("Enabled", Variant(i != 1));
      Rules->AddContentItem(rule);
    }
    Rules->Initialize(nullptr);
    Window->SetName("window");
  }
  void TearDown() override {
    Window->Finalize();
    Rules->Finalize();
    SetControlWidgetFactory(nullptr);
  }
  HWND ShowList(const std::string& attributes) {
    View = std::make_shared<TUIListViewControl>();
    LoadObjectFromString(
        View, "<control name=\"list\" Width=\"300\" Height=\"200\" " + attributes +
                  "><columns><content><column name=\"c0\" Width=\"120\"><cell SourceParam=\"Caption\"/>"
                  "</column><column name=\"c1\"><cell SourceParam=\"name\" Unicode=\"\"/></column>"
                  "</content></columns></control>");
    Window->AddContentItem(View);
    Window->Initialize(nullptr);
    View->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(Rules)));
    TWinControl* list = ListWindowOf(View->GetVCLControl());
    EXPECT_TRUE(list);
    if (!list) return nullptr;
    list->SetParent(&Form);
    return list->Handle();
  }
  TForm Form;
  std::shared_ptr<TRules> Rules = std::make_shared<TRules>();
  std::shared_ptr<TEngineWindow> Window = std::make_shared<TEngineWindow>();
  std::shared_ptr<TUIListViewControl> View;
};

TEST_F(UIListWidgets, RowsSortingAndCheckImagesInTheSystemList) {
  HWND list = ShowList(R"(Checkbox="-1" CheckedName="Enabled" ColumnClick="-1")");
  ASSERT_TRUE(list);
  ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_EQ(CellText(list, 0, 0), L"Browser") << "sorted by the first column, case ignored";
  EXPECT_EQ(CellText(list, 1, 0), L"calculator");
  EXPECT_EQ(CellText(list, 2, 0), L"Notepad");
  EXPECT_EQ(CellText(list, 2, 1), L"rule1") << "a wide cell through the list's own procedure";
  EXPECT_EQ(StateImage(list, 0), 2) << "checked (image 1, one-based in the state mask)";
  EXPECT_EQ(StateImage(list, 1), 1) << "unchecked";
  EXPECT_EQ(::SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0), 120);

  // A header click on the sort column reverses; texts and check states move with their rows.
  View->ListColumnClick(0);
  EXPECT_EQ(CellText(list, 0, 0), L"Notepad");
  EXPECT_EQ(CellText(list, 2, 0), L"Browser");
  EXPECT_EQ(StateImage(list, 1), 1) << "calculator stays unchecked after the sort";
  EXPECT_EQ(StateImage(list, 0), 2);

  // The user selects a row: the control follows the list's notification.
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  ::SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(View->GetParamStr("UIElementName"), "rule2");

  // A click on the row's check image toggles the rule as one undo step.
  RECT bounds{};
  bounds.left = LVIR_BOUNDS;
  ASSERT_TRUE(::SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&bounds)));
  LVHITTESTINFO hit{};
  hit.pt = {bounds.left + 4, (bounds.top + bounds.bottom) / 2};
  ::SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON) << "the state image sits at the row's left edge";
  const int steps = Window->Engine->Groups;
  View->ListClick(hit.pt.x, hit.pt.y);
  EXPECT_TRUE(Rules->GetItem(Variant("rule2"))->GetParamBool("Enabled", false));
  EXPECT_EQ(StateImage(list, 1), 2);
  EXPECT_EQ(Window->Engine->Groups, steps + 1);

  // Disabled: the greyed images.
  View->SetParam("Enabled", Variant(false));
  EXPECT_EQ(StateImage(list, 1), 5);
  Pump();
}

TEST_F(UIListWidgets, TheTreeIsBuiltLazilyIntoTheSystemTree) {
  auto root = std::make_shared<TRules>();
  root->SetName("root");
  auto group = std::make_shared<TRules>();
  group->SetName("group");
  auto leaf = std::make_shared<TRule>();
  leaf->SetName("leaf");
  leaf->SetParam("Caption", Variant(std::string("Leaf")));
  group->AddContentItem(leaf);
  root->AddContentItem(group);
  root->Initialize(nullptr);
  auto tree = std::make_shared<TUITreeViewControl>();
  LoadObjectFromString(
      tree, R"(<control name="tree" Width="200" Height="200" CurrentPath="group/leaf"><nodetypes><content>
      <nodetype name="wlrules" CaptionType="param" CaptionValue="name" HasChildren="-1" ChildrenType="list"/>
      <nodetype name="wlrule" CaptionType="param" CaptionValue="Caption"/>
    </content></nodetypes></control>)");
  Window->AddContentItem(tree);
  Window->Initialize(nullptr);
  tree->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(root)));
  TWinControl* control = ListWindowOf(tree->GetVCLControl());
  ASSERT_TRUE(control);
  control->SetParent(&Form);
  HWND h = control->Handle();
  ASSERT_EQ(::SendMessageW(h, TVM_GETCOUNT, 0, 0), 2) << "the group and, from the path walk, its leaf";
  auto selected = reinterpret_cast<HTREEITEM>(::SendMessageW(h, TVM_GETNEXTITEM, TVGN_CARET, 0));
  ASSERT_TRUE(selected);
  wchar_t text[64] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_HANDLE;
  item.hItem = selected;
  item.pszText = text;
  item.cchTextMax = 63;
  ::SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, L"Leaf");
  EXPECT_EQ(tree->GetParamStr("UserFriendlyContext"), "group > Leaf");
  Pump();
  Window->DeleteContentItem(Variant("tree"));
  root->Finalize();
}

}  // namespace
