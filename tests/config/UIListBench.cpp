// The list view control's cost over the plain system list: filling 1,000 rules (two columns)
// against inserting the same texts directly, and paging from the top to the end, painted, in each.
// The two lists look alike: the same place and size on the screen, the same styles, font,
// columns and texts, each in a shown top-level window, so that a page paints the same in both.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIListWidgets.h"
#include "config/forms/Forms.h"
#include "uicore/BOM_UI_Classes.h"
#include "modelbase/uModelGeneralClasses.h"
#include "objectmodel/core/BOMObjects.h"
#include "support/AnsiCodePage.h"
#include "tests/testlib/WinBench.h"

namespace {

constexpr int kRules = 1000;

class TBenchRule : public TEnabledItem {
 public:
  TBenchRule() {
    FTypeName = "benchrule";
    AddParam("Caption", Variant(std::string()), BOM_PARAM_STORED);
    AddParam("Key", Variant(std::string()), BOM_PARAM_STORED);
  }
};

std::string CaptionOf(int i) {
  return "Window rule number " + std::to_string(i);
}

std::string KeyOf(int i) {
  return "rule" + std::to_string(i);
}

// Where both lists' windows stand, and the list inside.
constexpr RECT kWindow{0, 0, 500, 400};
constexpr RECT kList{0, 0, 480, 380};

// The look the list control gives the system list, given to the plain one too.
constexpr DWORD kListStyle = LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | LVS_SINGLESEL;
constexpr DWORD kListExStyle = LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_LABELTIP;

// A row's texts as the list shows them (for the check that a fill filled).
std::wstring CellText(HWND list, int row, int column) {
  wchar_t text[128] = L"";
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 128;
  ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

// Reported when a fixture does not show what it should, so that a figure is not taken from it.
void CheckFilled(HWND list, const char* name) {
  const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  const int last = kRules - 1;
  if (!::IsWindowVisible(list) || count != kRules || CellText(list, last, 0) != AnsiToWide(CaptionOf(last)) ||
      CellText(list, last, 1) != AnsiToWide(KeyOf(last)))
    std::fprintf(stderr, "%s: the list is not shown with its %d rows\n", name, kRules);
}

std::shared_ptr<TModelBaseObject> MakeRules() {
  auto rules = std::make_shared<TModelBaseObject>();
  rules->SetName("rules");
  for (int i = 0; i < kRules; ++i) {
    auto rule = std::make_shared<TBenchRule>();
    rule->SetName("rule" + std::to_string(i));
    rule->SetParam("Caption", Variant(CaptionOf(i)));
    rule->SetParam("Key", Variant(KeyOf(i)));
    rules->AddContentItem(rule);
  }
  rules->Initialize(nullptr);
  return rules;
}

// The classes first: the list control makes its columns object when it is made.
struct TRegisteredClasses {
  TRegisteredClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
      RegisterUIListControlClasses();
      RegisterUIFrameworkClasses();
      RegisterObjectClass<TBenchRule>("benchrule");
    });
  }
};

struct TListFixture {
  TRegisteredClasses Classes;
  TForm Form;
  std::shared_ptr<TModelBaseObject> Rules = MakeRules();
  std::shared_ptr<TUIListViewControl> View = std::make_shared<TUIListViewControl>();
  HWND List = nullptr;
  TListFixture() {
    InstallFormsWidgets();
    SetElementDPIProvider([](const IBOMObject*) { return 96; });
    Form.SetBounds(kWindow.left, kWindow.top, kWindow.right - kWindow.left, kWindow.bottom - kWindow.top);
    Form.Handle();
    LoadObjectFromString(View, R"(<control name="list"><columns><content>
        <column name="c0" Width="200"><cell SourceParam="Caption"/></column>
        <column name="c1" Width="100"><cell SourceParam="Key"/></column></content></columns></control>)");
    View->Initialize(nullptr);
    TWinControl* control = ListWindowOf(View->GetVCLControl());
    control->SetParent(&Form);
    control->SetBounds(kList.left, kList.top, kList.right - kList.left, kList.bottom - kList.top);
    List = control->Handle();
    View->ShowTree();
    ::ShowWindow(Form.Handle(), SW_SHOWNOACTIVATE);
    View->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(Rules)));
    ::UpdateWindow(Form.Handle());
  }
  ~TListFixture() {
    View->Finalize();
    Rules->Finalize();
  }
};

// The plain list in a plain top-level window, with the look of the list control's system list.
struct TPlainFixture {
  HWND Parent = nullptr;
  HWND List = nullptr;
  std::vector<std::wstring> Captions, Names;
  explicit TPlainFixture(HFONT font) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"ZqPlainListBench";
    ::RegisterClassW(&wc);
    Parent = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, kWindow.left,
                               kWindow.top, kWindow.right - kWindow.left, kWindow.bottom - kWindow.top, nullptr,
                               nullptr, wc.hInstance, nullptr);
    List = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | kListStyle, kList.left,
                             kList.top, kList.right - kList.left, kList.bottom - kList.top, Parent, nullptr,
                             wc.hInstance, nullptr);
    ::SendMessageW(List, LVM_SETEXTENDEDLISTVIEWSTYLE, ~0u, kListExStyle);
    ::SendMessageW(List, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (int i = 0; i < 2; ++i) {
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH | LVCF_TEXT;
      column.cx = i == 0 ? 200 : 100;
      column.pszText = const_cast<wchar_t*>(L"");
      ::SendMessageW(List, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    for (int i = 0; i < kRules; ++i) {
      Captions.push_back(AnsiToWide(CaptionOf(i)));
      Names.push_back(AnsiToWide(KeyOf(i)));
    }
    ::ShowWindow(Parent, SW_SHOWNOACTIVATE);
    ::UpdateWindow(Parent);
  }
  ~TPlainFixture() { ::DestroyWindow(Parent); }
  void Fill() {
    ::SendMessageW(List, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(List, LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < kRules; ++i) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = const_cast<wchar_t*>(Captions[i].c_str());
      ::SendMessageW(List, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      item.iSubItem = 1;
      item.pszText = const_cast<wchar_t*>(Names[i].c_str());
      ::SendMessageW(List, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    ::SendMessageW(List, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(List, nullptr, TRUE);
  }
};

// The font the list control's system list shows its rows in.
HFONT ListControlFont() {
  static HFONT font = [] {
    TListFixture fixture;
    LOGFONTW log{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(fixture.List, WM_GETFONT, 0, 0)), sizeof(log), &log);
    return ::CreateFontIndirectW(&log);
  }();
  return font;
}

// From the top to the last page, each page painted.
void PageToTheEnd(HWND list) {
  ::SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
  ::UpdateWindow(list);
  const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int guard = 0; guard < count; ++guard) {
    const int top = static_cast<int>(::SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    const int page = static_cast<int>(::SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    if (top + page >= count) break;
    ::SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    ::UpdateWindow(list);
  }
}

}  // namespace

ZQ_WINBENCH(ListViewRefillOf1000Rules) {
  TListFixture fixture;
  state.SetItemsPerCall(kRules);
  state.Run([&] { fixture.View->Refill(); });
  ::UpdateWindow(fixture.List);
  CheckFilled(fixture.List, "ListViewRefillOf1000Rules");
}

ZQ_WINBENCH(PlainListFillOf1000Rows) {
  TPlainFixture fixture(ListControlFont());
  state.SetItemsPerCall(kRules);
  state.Run([&] { fixture.Fill(); });
  ::UpdateWindow(fixture.List);
  CheckFilled(fixture.List, "PlainListFillOf1000Rows");
}

ZQ_WINBENCH(ListViewPagingToTheEnd) {
  TListFixture fixture;
  CheckFilled(fixture.List, "ListViewPagingToTheEnd");
  state.Run([&] { PageToTheEnd(fixture.List); });
}

ZQ_WINBENCH(PlainListPagingToTheEnd) {
  TPlainFixture fixture(ListControlFont());
  fixture.Fill();
  ::UpdateWindow(fixture.List);
  CheckFilled(fixture.List, "PlainListPagingToTheEnd");
  state.Run([&] { PageToTheEnd(fixture.List); });
}
