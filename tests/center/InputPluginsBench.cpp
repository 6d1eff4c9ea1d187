// Speed of typing a macro beside typing the same key events with one plain SendInput, measured in
// the same run (the keys go to an edit window of this program).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "center/uMacroRoutines.h"
#include "center/uMacrosPlugin.h"
#include "tests/testlib/WinBench.h"

namespace {

struct TEditTarget {
  TEditTarget() {
    Window = ::CreateWindowExA(0, "EDIT", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE | ES_MULTILINE, 10, 10, 300, 200,
                               nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ::SetForegroundWindow(Window);
    ::SetFocus(Window);
  }
  ~TEditTarget() { ::DestroyWindow(Window); }
  // Lets the typed keys arrive, so that queues do not grow across runs.
  void Drain() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    ::SetWindowTextA(Window, "");
  }
  HWND Window = nullptr;
};

const std::string kHundred = [] {
  std::string text;
  while (text.size() < 100) text += "abc<Shift+X>de ";
  return text.substr(0, 100);
}();

}  // namespace

ZQ_WINBENCH(Macro100CharactersPlayed) {
  TEditTarget target;
  auto plugin = std::make_shared<TMacrosPlugin>();
  const uint32_t id = plugin->AddMacro(kHundred);
  state.Run([&] {
    plugin->PlayMacro(id);
    target.Drain();
  });
}

ZQ_WINBENCH(Macro100CharactersOneSendInput) {
  TEditTarget target;
  const auto plan = MacroKeyPlan(ParseMacroText(kHundred, [](char c) { return static_cast<int16_t>(::VkKeyScanA(c)); }), {});
  std::vector<INPUT> inputs(plan.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = plan[i].Key;
    inputs[i].ki.dwFlags = plan[i].Up ? KEYEVENTF_KEYUP : 0;
  }
  state.Run([&] {
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    target.Drain();
  });
}
