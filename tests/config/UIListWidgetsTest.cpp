// The list view and tree view controls on the system's own report list and tree: rows and texts
// as the system list holds them, sorting that keeps the states, check images and a click on one,
// the selection followed through the list's notifications, and the tree built lazily into the
// system tree.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <mutex>
#include <string>
#include <algorithm>
#include <cstring>
#include <vector>

#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_TreeView.h"
#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIListWidgets.h"
#include "config/forms/Forms.h"
#include "uicore/BOM_UI_Classes.h"
#include "skins/ImageSources.h"
#include "modelbase/uModelGeneralClasses.h"
#include "objectmodel/core/BOMObjects.h"
#include "support/Handles.h"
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

// A 16-pixel icon: with a partly transparent alpha channel, or (alpha none) cut out by its mask.
HICON MakeIcon(bool alpha, COLORREF colour) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  TUniqueGdiObject color(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  auto* pixels = static_cast<uint32_t*>(bits);
  const uint32_t rgb = GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = rgb | (alpha ? uint32_t(x < 8 ? 0x60 : 0xFF) << 24 : 0);
  std::vector<uint8_t> maskBits(16 * 2, 0);
  if (!alpha)
    for (int y = 0; y < 4; ++y) maskBits[y * 2] = maskBits[y * 2 + 1] = 0xFF;  // the top rows transparent
  TUniqueGdiObject mask(::CreateBitmap(16, 16, 1, 1, maskBits.data()));
  ICONINFO icon{TRUE, 0, 0, static_cast<HBITMAP>(mask.get()), static_cast<HBITMAP>(color.get())};
  return ::CreateIconIndirect(&icon);
}

std::string IconText(bool alpha, COLORREF colour) {
  TUniqueIcon icon(MakeIcon(alpha, colour));
  std::string text;
  skins::IconToImageSource(icon.get(), std::string(), std::string(), text, -1);
  return text;
}

// The pixels of an image list's picture drawn over grey.
std::vector<uint32_t> Drawn(HIMAGELIST list, int index) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  TUniqueGdiObject canvas(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  std::fill_n(static_cast<uint32_t*>(bits), 256, 0x808080u);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, canvas.get());
  ::ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  const auto* pixels = static_cast<const uint32_t*>(bits);
  return std::vector<uint32_t>(pixels, pixels + 256);
}

// The picture as a list shows it when it reads the text itself.
std::vector<uint32_t> ReadAlone(const std::string& text) {
  HIMAGELIST list = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  ::ImageList_AddIcon(list, skins::LoadNamedIconFromList(text, std::string(), true));
  auto pixels = Drawn(list, 0);
  ::ImageList_Destroy(list);
  return pixels;
}

int RowImage(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

int RowOf(HWND list, const std::wstring& caption) {
  const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row)
    if (CellText(list, row, 0) == caption) return row;
  return -1;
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

// The selection the list's commands see is the system list's, whichever rows the user took.
TEST_F(UIListWidgets, TheSelectedRowsAreTheSystemListsSelection) {
  HWND list = ShowList(R"(MultiSelect="-1")");
  ASSERT_TRUE(list);
  const std::vector<int> selections[] = {{}, {0}, {2}, {0, 2}, {1, 2}, {0, 1, 2}};
  for (const auto& selection : selections) {
    SCOPED_TRACE(::testing::PrintToString(selection));
    for (int row = 0; row < 3; ++row) {
      LVITEMW state{};
      state.stateMask = LVIS_SELECTED;
      state.state = std::find(selection.begin(), selection.end(), row) != selection.end() ? LVIS_SELECTED : 0;
      ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }
    EXPECT_EQ(View->SelectedRows(), selection);
  }
  Pump();
}

// Rows of one icon text: the list reads the text once and puts the picture in again for the
// others; each row's picture is still the one a fresh reading gives, for an alpha icon and a
// masked one, after a row's icon changes, and for rows added afterwards.
TEST_F(UIListWidgets, RowsOfOneIconShowThePictureTheTextGives) {
  const std::string a = IconText(true, RGB(200, 30, 30)), b = IconText(false, RGB(30, 160, 40)),
                    c = IconText(true, RGB(40, 40, 220));
  ASSERT_FALSE(a.empty() || b.empty() || c.empty());
  const auto pictureA = ReadAlone(a), pictureB = ReadAlone(b), pictureC = ReadAlone(c);
  ASSERT_NE(pictureA, pictureB);
  ASSERT_NE(pictureA, pictureC);
  const std::string* icons[] = {&a, &b, &a};
  for (int i = 0; i < 3; ++i)
    Rules->GetItem(Variant("rule" + std::to_string(i + 1)))->AddParam("IconValue", Variant(*icons[i]), 0);
  HWND list = ShowList(R"(ShowIcons="-1")");
  ASSERT_TRUE(list);
  const auto images = reinterpret_cast<HIMAGELIST>(::SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  ASSERT_TRUE(images);
  int width = 0, height = 0;
  ::ImageList_GetIconSize(images, &width, &height);
  ASSERT_EQ(width, 16) << "the pictures are compared at the small icon size of 96 dpi";
  auto picture = [&](const wchar_t* caption) {
    const int row = RowOf(list, caption);
    EXPECT_GE(row, 0) << caption;
    return row < 0 ? std::vector<uint32_t>() : Drawn(images, RowImage(list, row));
  };
  EXPECT_EQ(picture(L"Notepad"), pictureA);
  EXPECT_EQ(picture(L"calculator"), pictureB);
  EXPECT_EQ(picture(L"Browser"), pictureA) << "put in again from the first reading";
  EXPECT_NE(RowImage(list, RowOf(list, L"Notepad")), RowImage(list, RowOf(list, L"Browser")))
      << "each row keeps a picture of its own";

  // A row's icon changes: only that row shows the new one, and rows added later show theirs.
  Rules->GetItem(Variant("rule1"))->SetParam("IconValue", Variant(c));
  EXPECT_EQ(picture(L"Notepad"), pictureC);
  EXPECT_EQ(picture(L"Browser"), pictureA);
  // No icon, or a text that gives none: a blank that shows nothing.
  const std::string none, missing = "\\icon={\\type=icofile\\value=Z:\\nowhere\\missing.ico}";
  const std::vector<uint32_t> blank(256, 0x808080u);
  const struct {
    const char* name;
    const wchar_t* caption;
    const std::string& icon;
    const std::vector<uint32_t>& expected;
  } added[] = {{"rule4", L"Editor", a, pictureA},    {"rule5", L"Mail", b, pictureB},
               {"rule6", L"Player", c, pictureC},    {"rule7", L"Viewer", none, blank},
               {"rule8", L"Shell", missing, blank}, {"rule9", L"Pad", none, blank}};
  for (const auto& row : added) {
    auto rule = std::make_shared<TRule>();
    rule->SetName(row.name);
    rule->SetParam("Caption", Variant(std::string(row.caption, row.caption + std::wcslen(row.caption))));
    rule->AddParam("IconValue", Variant(row.icon), 0);
    Rules->AddItem(rule);
    EXPECT_EQ(picture(row.caption), row.expected) << row.name;
  }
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
