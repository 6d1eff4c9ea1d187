// The UI controls' cost over plain windows: a relayout of a 40-control page in nested tables
// against one SetWindowPos per control, and the realize and first show of 200 described controls
// against creating the same windows directly.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "config/controls/BOM_UI_Tables.h"
#include "config/controls/UIControlWidgets.h"
#include "config/forms/Forms.h"
#include "objectmodel/core/BOMObjects.h"
#include "tests/testlib/WinBench.h"

namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ::DefWindowProcA(hwnd, msg, wp, lp);
}

void RegisterPlainClass() {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &PlainProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZqBenchControlsPlain";
  ::RegisterClassExA(&wc);
}

void Prepare() {
  RegisterUITableClasses();
  InstallFormsWidgets();
  SetElementDPIProvider([](const IBOMObject*) { return 96; });
}

// Four rows, each a nested table of ten controls spread over the row.
std::string NestedPage() {
  std::string rows, content;
  for (int r = 0; r < 4; ++r) {
    const std::string name = "row" + std::to_string(r);
    rows += "<tr name=\"" + std::to_string(r) + "\"><td name=\"" + name + "\"/></tr>";
    std::string cells, items;
    for (int c = 0; c < 10; ++c) {
      const std::string item = "c" + std::to_string(c);
      cells += "<td name=\"" + item + "\"/>";
      items += "<control name=\"" + item + "\" MinWidth=\"20\" Height=\"20\"/>";
    }
    content += "<control name=\"" + name + "\" type=\"tabular\"><table halign=\"justify\" hspacing=\"4\" " +
               "sync=\"MinWidth;Height\"><tr>" + cells + "</tr></table><content>" + items + "</content></control>";
  }
  return "<control name=\"page\" type=\"tabular\" Width=\"600\"><table halign=\"justify\" vspacing=\"4\">" + rows +
         "</table><content>" + content + "</content></control>";
}

}  // namespace

ZQ_WINBENCH(RelayoutOf40ControlsInNestedTables) {
  Prepare();
  TForm form;
  form.SetBounds(0, 0, 800, 400);
  form.Handle();
  auto page = std::make_shared<TUITabularContainerControl>();
  LoadObjectFromString(page, NestedPage());
  page->Initialize(nullptr);
  FormsControlOf(page->GetVCLControl())->SetParent(&form);
  page->ShowTree();
  int width = 600;
  state.SetItemsPerCall(40);
  state.Run([&] {
    // Each round changes the page's width; the justified rows follow it, so every control moves.
    width = width == 600 ? 640 : 600;
    page->SetParam("Width", Variant(width));
  });
  page->Finalize();
}

ZQ_WINBENCH(SetWindowPosOf40Windows) {
  RegisterPlainClass();
  HWND parent = ::CreateWindowExA(0, "ZqBenchControlsPlain", "", WS_POPUP, 0, 0, 800, 400, nullptr, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
  std::vector<HWND> windows;
  for (int i = 0; i < 40; ++i)
    windows.push_back(::CreateWindowExA(0, "ZqBenchControlsPlain", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, parent,
                                        nullptr, ::GetModuleHandleA(nullptr), nullptr));
  int width = 600;
  state.SetItemsPerCall(40);
  state.Run([&] {
    width = width == 600 ? 640 : 600;
    const int cell = (width - 36) / 10;
    for (int i = 0; i < 40; ++i)
      ::SetWindowPos(windows[i], nullptr, (i % 10) * (cell + 4), (i / 10) * 24, cell, 20,
                     SWP_NOZORDER | SWP_NOACTIVATE);
  });
  ::DestroyWindow(parent);
}

ZQ_WINBENCH(RealizeAndShow200DescribedControls) {
  Prepare();
  TForm form;
  form.SetBounds(0, 0, 800, 600);
  form.Handle();
  state.SetItemsPerCall(200);
  state.Run([&] {
    auto root = std::make_shared<TUIControl>();
    root->SetName("root");
    for (int i = 0; i < 200; ++i) {
      auto c = std::make_shared<TUIControl>();
      c->SetName("c" + std::to_string(i));
      c->SetParam("Left", Variant(i));
      c->SetParam("Top", Variant(i));
      c->SetParam("Width", Variant(50));
      c->SetParam("Height", Variant(20));
      root->AddContentItem(c);
    }
    root->Initialize(nullptr);
    FormsControlOf(root->GetVCLControl())->SetParent(&form);
    root->ShowTree();
    root->Finalize();
  });
}

ZQ_WINBENCH(CreateWindowExOf200Windows) {
  RegisterPlainClass();
  HWND parent = ::CreateWindowExA(0, "ZqBenchControlsPlain", "", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
  state.SetItemsPerCall(200);
  state.Run([&] {
    HWND frame = ::CreateWindowExA(0, "ZqBenchControlsPlain", "", WS_CHILD, 0, 0, 800, 600, parent, nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
    for (int i = 0; i < 200; ++i)
      ::CreateWindowExA(0, "ZqBenchControlsPlain", "", WS_CHILD | WS_VISIBLE, i, i, 50, 20, frame, nullptr,
                        ::GetModuleHandleA(nullptr), nullptr);
    ::ShowWindow(frame, SW_SHOW);
    ::DestroyWindow(frame);
  });
  ::DestroyWindow(parent);
}
