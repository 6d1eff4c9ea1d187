// Reference figures under Wine: what a window message costs, for comparing hook costs later.
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

ZQ_WINBENCH(SendMessageToOwnWindow) {
  zqtest::TestWindow window(zqtest::TestWindow::Options{.show = false});
  state.SetItemsPerCall(1000);
  state.Run([&] {
    for (int i = 0; i < 1000; ++i) ::SendMessageA(window.hwnd(), WM_NULL, 0, 0);
  });
}
