// The cost of mouse input handling: the mouse hook for a move no plugin acts on with all three
// plugins on, against a procedure that only passes the call on; a message other than the wheel
// through the message hook's handlers with the scroll slot set and empty; and a wheel turn
// redirected to an inactive window, against sending it there directly (in this thread, and in
// another thread as the real target is).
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

// The same pair with the target in another thread, as the wheel's real target is (a window of
// another program): the redirect's sends cross threads, and so does the direct send it is
// measured against.
struct TOtherThreadTarget {
  HWND Wnd = nullptr;
  HANDLE Ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  TOtherThreadTarget() {
    ::CloseHandle(::CreateThread(nullptr, 0, &Run, this, 0, nullptr));
    ::WaitForSingleObject(Ready, 10000);
  }
  static DWORD WINAPI Run(void* param) {
    auto* self = static_cast<TOtherThreadTarget*>(param);
    self->Wnd = MakeWindow("other thread target", 400, WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    ::SetScrollRange(self->Wnd, SB_VERT, 0, 100, TRUE);
    ::SetEvent(self->Ready);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    return 0;
  }
};

HWND OtherThreadTarget() {
  static TOtherThreadTarget target;
  return target.Wnd;
}

ZQ_WINBENCH(Wheel_DirectSendOtherThread) {
  MakeWheelWindows();
  const HWND target = OtherThreadTarget();
  state.Run([&] { gSink = ::SendMessageW(target, WM_MOUSEWHEEL, 120u << 16, (250 << 16) | 500); });
}

ZQ_WINBENCH(Wheel_InactiveRedirectOtherThread) {
  MakeWheelWindows();
  const HWND target = OtherThreadTarget();
  // The same-thread target lies under the other one; it goes for this pair.
  ::ShowWindow(gTarget, SW_HIDE);
  ::SetForegroundWindow(gFront);
  TScrollWindowPluginParams scroll;
  scroll.ScrollEnabled = true;
  Plugins().Scroll->OnMessageFromServer(39, scroll.SaveToDataBlock());
  RECT r{};
  ::GetClientRect(target, &r);
  POINT inside{r.right / 2, r.bottom / 2};
  ::ClientToScreen(target, &inside);
  state.Run([&] {
    MSG msg{gFront, WM_MOUSEWHEEL, 120u << 16, (inside.y << 16) | inside.x, 0, inside};
    gSink = hook::CallGetMsgHandlers(msg);
  });
  ::ShowWindow(gTarget, SW_SHOWNA);
}

// What one redirect into another thread is made of: the system calls it cannot do without.
ZQ_WINBENCH(WheelPart_WindowFromPoint) {
  const HWND target = OtherThreadTarget();
  RECT r{};
  ::GetWindowRect(target, &r);
  const POINT inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  state.Run([&] { gSink = reinterpret_cast<LRESULT>(::WindowFromPoint(inside)); });
}

ZQ_WINBENCH(WheelPart_ClassNameOtherThread) {
  const HWND target = OtherThreadTarget();
  char name[64];
  state.Run([&] { gSink = ::GetClassNameA(target, name, sizeof(name)); });
}

ZQ_WINBENCH(WheelPart_ScrollBarInfoOtherThread) {
  const HWND target = OtherThreadTarget();
  SCROLLBARINFO info{};
  info.cbSize = sizeof(info);
  state.Run([&] { gSink = ::GetScrollBarInfo(target, OBJID_VSCROLL, &info); });
}

ZQ_WINBENCH(WheelPart_HitTestSendOtherThread) {
  const HWND target = OtherThreadTarget();
  state.Run([&] {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(target, WM_NCHITTEST, 0, (250 << 16) | 500, SMTO_ABORTIFHUNG, 1000, &answer);
    gSink = static_cast<LRESULT>(answer);
  });
}

ZQ_WINBENCH(WheelPart_PostOtherThread) {
  const HWND target = OtherThreadTarget();
  state.Run([&] { gSink = ::PostMessageW(target, WM_NULL, 0, 0); });
}

}  // namespace
