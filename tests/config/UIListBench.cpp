// The list view control's cost over the plain system list: filling 1,000 rules (two columns)
// against inserting the same texts directly, and paging from the top to the end, painted, in each.
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIListWidgets.h"
#include "config/forms/Forms.h"
#include "config/ui/BOM_UI_Classes.h"
#include "objectmodel/base/uModelGeneralClasses.h"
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
  }
};

std::string CaptionOf(int i) {
  return "Window rule number " + std::to_string(i);
}

std::shared_ptr<TModelBaseObject> MakeRules() {
  auto rules = std::make_shared<TModelBaseObject>();
  rules->SetName("rules");
  for (int i = 0; i < kRules; ++i) {
    auto rule = std::make_shared<TBenchRule>();
    rule->SetName("rule" + std::to_string(i));
    rule->SetParam("Caption", Variant(CaptionOf(i)));
    rules->AddContentItem(rule);
  }
  rules->Initialize(nullptr);
  return rules;
}

struct TListFixture {
  TForm Form;
  std::shared_ptr<TModelBaseObject> Rules = MakeRules();
  std::shared_ptr<TUIListViewControl> View = std::make_shared<TUIListViewControl>();
  HWND List = nullptr;
  TListFixture() {
    static std::once_flag once;
    std::call_once(once, [] {
      RegisterUIListControlClasses();
      RegisterUIFrameworkClasses();
      RegisterObjectClass<TBenchRule>("benchrule");
    });
    InstallFormsWidgets();
    SetElementDPIProvider([](const IBOMObject*) { return 96; });
    Form.SetBounds(0, 0, 500, 400);
    Form.Handle();
    LoadObjectFromString(View, R"(<control name="list"><columns><content>
        <column name="c0" Width="200"><cell SourceParam="Caption"/></column>
        <column name="c1" Width="100"><cell SourceParam="name"/></column></content></columns></control>)");
    View->Initialize(nullptr);
    TWinControl* control = ListWindowOf(View->GetVCLControl());
    control->SetParent(&Form);
    control->SetBounds(0, 0, 480, 380);
    List = control->Handle();
    ::ShowWindow(Form.Handle(), SW_SHOWNOACTIVATE);
    View->SetParam("UIElement", Variant(std::static_pointer_cast<IUIElement>(Rules)));
  }
  ~TListFixture() {
    View->Finalize();
    Rules->Finalize();
  }
};

struct TPlainFixture {
  HWND Parent = nullptr;
  HWND List = nullptr;
  std::vector<std::wstring> Captions, Names;
  TPlainFixture() {
    Parent = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    List = ::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 480, 380, Parent,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
    for (int i = 0; i < 2; ++i) {
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH;
      column.cx = i == 0 ? 200 : 100;
      ::SendMessageW(List, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    for (int i = 0; i < kRules; ++i) {
      Captions.push_back(AnsiToWide(CaptionOf(i)));
      Names.push_back(L"rule" + std::to_wstring(i));
    }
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
  }
};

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
}

ZQ_WINBENCH(PlainListFillOf1000Rows) {
  TPlainFixture fixture;
  state.SetItemsPerCall(kRules);
  state.Run([&] { fixture.Fill(); });
}

ZQ_WINBENCH(ListViewPagingToTheEnd) {
  TListFixture fixture;
  state.Run([&] { PageToTheEnd(fixture.List); });
}

ZQ_WINBENCH(PlainListPagingToTheEnd) {
  TPlainFixture fixture;
  fixture.Fill();
  state.Run([&] { PageToTheEnd(fixture.List); });
}
