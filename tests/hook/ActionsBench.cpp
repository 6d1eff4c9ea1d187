// What triggers add to a message none of them handles: a window whose procedure offers every
// message to 3 triggers of 5 agents each (both phases, as the extender does) before it passes it
// on, against the same window procedure with no parts. The extender's own cost is measured with
// the extender itself.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "hook/core/Activators.h"
#include "tests/testlib/WinBench.h"

namespace {

std::vector<std::shared_ptr<hook::TTrigger>> gHandlers;

LRESULT CALLBACK PartsProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  hook::TMessage message{msg, wParam, lParam, 0};
  bool handled = false;
  for (const auto& handler : gHandlers) handled = handler->BeforeMessage(message) || handled;
  if (!handled) message.Result = ::DefWindowProcA(wnd, msg, wParam, lParam);
  for (const auto& handler : gHandlers) handler->AfterMessage(message, handled);
  return message.Result;
}

HWND MakeWindow() {
  WNDCLASSA cls{};
  cls.lpfnWndProc = &PartsProc;
  cls.hInstance = ::GetModuleHandleA(nullptr);
  cls.lpszClassName = "ZqActionsBenchWindow";
  ::RegisterClassA(&cls);
  return ::CreateWindowExA(0, cls.lpszClassName, "bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

HWND BenchWindow() {
  static HWND window = MakeWindow();
  return window;
}

volatile LRESULT gSink = 0;

ZQ_WINBENCH(Message_NoParts) {
  gHandlers.clear();
  const HWND wnd = BenchWindow();
  state.Run([&] { gSink = ::SendMessageA(wnd, WM_USER + 7, 1, 2); });
}

ZQ_WINBENCH(Message_ThreeTriggersOfFiveAgents) {
  hook::RegisterActivatorClasses();
  gHandlers.clear();
  for (int t = 0; t < 3; ++t) {
    std::string params = "\\name=T" + std::to_string(t);
    for (int a = 0; a < 5; ++a)
      params += "\\agent={\\type=agent\\name=A" + std::to_string(a) + "\\action_name=Act" + std::to_string(a) + "}";
    gHandlers.push_back(TAbstractObject::Create<hook::TTrigger>(params));
  }
  const HWND wnd = BenchWindow();
  state.Run([&] { gSink = ::SendMessageA(wnd, WM_USER + 7, 1, 2); });
  gHandlers.clear();
}

}  // namespace
