// The form library's cost over plain Win32: making a form of 200 children against the same
// windows made with CreateWindowEx, and an alignment pass or a DPI rescale over 500 aligned
// and anchored controls against one DeferWindowPos batch of the same rectangles.
#include <windows.h>

#include <vector>

#include "config/forms/BaseModalForm.h"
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
  wc.lpszClassName = "ZqBenchPlain";
  ::RegisterClassExA(&wc);
}

// 500 controls: half stacked at the top, half anchored to both sides.
struct TBigForm {
  TForm Form;
  std::vector<TPanel*> Panels;
  TBigForm() {
    Form.SetBounds(0, 0, 820, 1040);
    Form.Handle();
    Form.DisableAlign();
    for (int i = 0; i < 500; ++i) {
      auto& panel = Form.Add<TPanel>();
      panel.SetBevelOuter(bvNone);
      if (i % 2 == 0) {
        panel.SetHeight(2);
        panel.SetAlign(alTop);
      } else {
        panel.SetBounds(10, 600 + i / 2, 400, 2);
        panel.SetAnchors(akLeft | akTop | akRight);
      }
      Panels.push_back(&panel);
    }
    Form.EnableAlign();
  }
};

}  // namespace

ZQ_WINBENCH(FormWith200ChildrenThroughTheLayer) {
  state.SetItemsPerCall(200);
  state.Run([] {
    TForm form;
    for (int i = 0; i < 200; ++i) form.Add<TPanel>().SetBounds(i, i, 50, 20);
    form.Handle();
  });
}

ZQ_WINBENCH(FormWith200ChildrenByCreateWindowEx) {
  RegisterPlainClass();
  state.SetItemsPerCall(200);
  state.Run([] {
    HWND top = ::CreateWindowExA(0, "ZqBenchPlain", "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 100, 100, 400,
                                 300, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    for (int i = 0; i < 200; ++i)
      ::CreateWindowExA(0, "ZqBenchPlain", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, i, i, 50, 20, top, nullptr,
                        ::GetModuleHandleA(nullptr), nullptr);
    ::DestroyWindow(top);
  });
}

ZQ_WINBENCH(AlignPassOver500Controls) {
  TBigForm big;
  int width = 800;
  state.SetItemsPerCall(500);
  state.Run([&] {
    width = width == 800 ? 801 : 800;
    big.Form.SetClientSize(width, 1000);
  });
}

ZQ_WINBENCH(ScaleFormDPIOver500Controls) {
  TBigForm big;
  bool up = true;
  state.SetItemsPerCall(500);
  state.Run([&] {
    if (up) ScaleFormDPI(big.Form, 144, 96);
    else ScaleFormDPI(big.Form, 96, 144);
    up = !up;
  });
}

ZQ_WINBENCH(DeferWindowPosBatchOf500Rectangles) {
  TBigForm big;
  std::vector<std::pair<HWND, TBounds>> a, b;
  for (TPanel* panel : big.Panels) a.emplace_back(panel->WindowHandle(), panel->Bounds());
  big.Form.SetClientSize(801, 1000);
  for (TPanel* panel : big.Panels) b.emplace_back(panel->WindowHandle(), panel->Bounds());
  bool first = true;
  state.SetItemsPerCall(500);
  state.Run([&] {
    const auto& rects = first ? a : b;
    first = !first;
    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(rects.size()));
    for (const auto& [window, r] : rects)
      batch = ::DeferWindowPos(batch, window, nullptr, r.Left, r.Top, r.Width, r.Height, SWP_NOZORDER | SWP_NOACTIVATE);
    ::EndDeferWindowPos(batch);
  });
}
