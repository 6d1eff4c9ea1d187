// The cost of mouse input handling: the mouse hook for a move no plugin acts on with all three
// plugins on, against a procedure that only passes the call on; a message other than the wheel
// through the message hook's handlers with the scroll slot set and empty; and a wheel turn
// redirected to an inactive window, against sending it there directly.
#include <windows.h>

#include <memory>

#include "hook/core/HookProcedures.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/MouseHook.h"
#include "hook/core/plugins/MouseInputPlugins.h"
#include "objectmodel/uPluginParams.h"
#include "support/Routines.h"
#include "tests/testlib/WinBench.h"

namespace {

volatile LRESULT gSink = 0;

LRESULT CALLBACK PassOnlyProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND MakeWindow(const char* caption, int x, DWORD style) {
  return ::CreateWindowExA(0, "STATIC", caption, style | WS_VISIBLE, x, 100, 300, 300, nullptr, nullptr, nullptr,
                           nullptr);
}

struct TPlugins {
  std::shared_ptr<hook::TDragWindowPlugin> Drag = std::make_shared<hook::TDragWindowPlugin>();
  std::shared_ptr<hook::TScrollWindowPlugin> Scroll = std::make_shared<hook::TScrollWindowPlugin>();
  std::shared_ptr<hook::TQuickSettingsPlugin> Quick = std::make_shared<hook::TQuickSettingsPlugin>();
  TPlugins() {
    hook::OpenProcessLocalStorage();
    Drag->OnMessageFromServer(39, PackMessageFields({1, "Alt+0"}));
    TScrollWindowPluginParams scroll;
    scroll.ScrollEnabled = scroll.DragToScrollEnabled = true;
    Scroll->OnMessageFromServer(39, scroll.SaveToDataBlock());
    TQuickSettingsPluginParams quick;
    quick.Enabled = true;
    Quick->OnMessageFromServer(39, quick.SaveToDataBlock());
  }
};

TPlugins& Plugins() {
  static TPlugins plugins;
  return plugins;
}

ZQ_WINBENCH(MouseHook_PassOnly) {
  static HWND window = MakeWindow("move", 100, WS_OVERLAPPEDWINDOW);
  MOUSEHOOKSTRUCT data{{150, 150}, window, HTCLIENT, 0};
  state.Run([&] { gSink = PassOnlyProc(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&data)); });
}

ZQ_WINBENCH(MouseHook_MoveAllPluginsOn) {
  Plugins();
  static HWND window = MakeWindow("move", 100, WS_OVERLAPPEDWINDOW);
  MOUSEHOOKSTRUCT data{{150, 150}, window, HTCLIENT, 0};
  state.Run([&] { gSink = hook::MouseHookProc(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&data)); });
}

ZQ_WINBENCH(GetMsgHandlers_ScrollSlotEmpty) {
  Plugins().Scroll->OnMessageFromServer(3, {});
  static HWND window = MakeWindow("msg", 100, WS_OVERLAPPEDWINDOW);
  MSG msg{window, WM_TIMER, 1, 0, 0, {0, 0}};
  state.Run([&] { gSink = hook::CallGetMsgHandlers(msg); });
}

ZQ_WINBENCH(GetMsgHandlers_ScrollSlotSet) {
  TScrollWindowPluginParams scroll;
  scroll.ScrollEnabled = true;
  Plugins().Scroll->OnMessageFromServer(39, scroll.SaveToDataBlock());
  static HWND window = MakeWindow("msg", 100, WS_OVERLAPPEDWINDOW);
  MSG msg{window, WM_TIMER, 1, 0, 0, {0, 0}};
  state.Run([&] { gSink = hook::CallGetMsgHandlers(msg); });
}

HWND gFront = nullptr, gTarget = nullptr;
void MakeWheelWindows() {
  if (gFront) return;
  gFront = MakeWindow("front", 20, WS_OVERLAPPEDWINDOW);
  gTarget = MakeWindow("target", 400, WS_OVERLAPPEDWINDOW | WS_VSCROLL);
  ::SetScrollRange(gTarget, SB_VERT, 0, 100, TRUE);
  ::SetForegroundWindow(gFront);
}

ZQ_WINBENCH(Wheel_DirectSend) {
  MakeWheelWindows();
  state.Run([&] { gSink = ::SendMessageW(gTarget, WM_MOUSEWHEEL, 120u << 16, (250 << 16) | 500); });
}

ZQ_WINBENCH(Wheel_InactiveRedirect) {
  MakeWheelWindows();
  TScrollWindowPluginParams scroll;
  scroll.ScrollEnabled = true;
  Plugins().Scroll->OnMessageFromServer(39, scroll.SaveToDataBlock());
  RECT r{};
  ::GetClientRect(gTarget, &r);
  POINT inside{r.right / 2, r.bottom / 2};
  ::ClientToScreen(gTarget, &inside);
  state.Run([&] {
    MSG msg{gFront, WM_MOUSEWHEEL, 120u << 16, (inside.y << 16) | inside.x, 0, inside};
    gSink = hook::CallGetMsgHandlers(msg);
    // The scroll lines the plugin posts when nothing moved are part of the cost; drained here.
    MSG drained;
    while (::PeekMessageW(&drained, gTarget, WM_VSCROLL, WM_VSCROLL, PM_REMOVE)) {
    }
  });
}

}  // namespace
