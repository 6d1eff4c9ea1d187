// Speed of typing a macro beside typing the same key events with one plain SendInput, measured in
// the same run (the keys go to an edit window of this program).
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "center/uHotkeysPlugin.h"
#include "center/uMacroRoutines.h"
#include "center/uMacrosPlugin.h"
#include "center/uUserInputWatch.h"
#include "support/GeneralClasses.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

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

// ---- The keyboard watch of the hot keys and macros

namespace {

// 100 characters typed into the edit with one SendInput, until all of them are in it: the time the
// system takes to bring key events to a window, which a low-level hook lengthens.
void TypeHundredAndWait(TEditTarget& target) {
  static const std::vector<INPUT> inputs = [] {
    std::vector<INPUT> keys(200);
    for (size_t i = 0; i < keys.size(); ++i) {
      keys[i].type = INPUT_KEYBOARD;
      keys[i].ki.wVk = 'A';
      keys[i].ki.dwFlags = i % 2 ? KEYEVENTF_KEYUP : 0;
    }
    return keys;
  }();
  ::SendInput(static_cast<UINT>(inputs.size()), const_cast<INPUT*>(inputs.data()), sizeof(INPUT));
  const ULONGLONG end = ::GetTickCount64() + 10000;
  while (::GetWindowTextLengthA(target.Window) < 100 && ::GetTickCount64() < end) {
    MSG msg;
    if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    } else {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  target.Drain();
}

}  // namespace

ZQ_WINBENCH(Type100KeysUnwatched) {
  TEditTarget target;
  state.Run([&] { TypeHundredAndWait(target); });
}

ZQ_WINBENCH(Type100KeysWatched) {
  TEditTarget target;
  if (!TUserInputWatch::Instance().AcquireKeyboard()) ::ExitProcess(3);
  state.Run([&] { TypeHundredAndWait(target); });
  TUserInputWatch::Instance().ReleaseKeyboard();
}

// ---- Hot key to action

namespace {

constexpr char kHotKeyDescription[] = R"(<App>
  <Options name="Options" type="Options"><content>
    <Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS"><params><param name="Enabled">-1</param></params><content>
      <object name="One" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Enabled">-1</param><param name="hotkey">Ctrl+Alt+75</param><param name="command_id">4001</param></params></object>
    </content></Options>
  </content></Options>
  <plugins type="plugins"><content>
    <plugin name="WindowRegistry" type="WindowRegistryPlugin"/>
    <plugin name="MenuManager" type="MenuManagerPlugin"/>
    <plugin name="Hotkeys" type="HotkeysPlugin" need_broadcasts="-1"/>
  </content></plugins>
  <BL type="object"/>
</App>)";

class TCommandCounter : public ICCWindowMessageListener {
 public:
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
    if (message == WM_COMMAND && wParam == 4001) ++Commands;
  }
  int Commands = 0;
};

void PressCtrlAltK() {
  INPUT inputs[6] = {};
  const WORD keys[3] = {VK_CONTROL, VK_MENU, 'K'};
  for (int i = 0; i < 3; ++i) {
    inputs[i].type = inputs[5 - i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = inputs[5 - i].ki.wVk = keys[i];
    inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  ::SendInput(6, inputs, sizeof(INPUT));
}

// Pumps this thread's messages until the condition holds (at most 10 s).
template <class F>
void PumpFor(F done) {
  const DWORD start = ::GetTickCount();
  MSG msg;
  while (!done() && ::GetTickCount() - start < 10000) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
}

}  // namespace

// A pressed hot key until the center's handler window runs its command: the Hotkeys plugin of a
// real application object, keys typed with SendInput.
ZQ_WINBENCH(HotKeyToCommand) {
  zqtest::TempFolder program{"zq_hkbprog_"}, config{"zq_hkbconf_"};
  RegisterCenterClasses();
  SetCenterProgramFolder(program.Path().string());
  SetCenterConfigFolder(config.Path().string());
  config.Write("center.ini", kHotKeyDescription);
  THookLibrary::TSettings settings;
  settings.ProgramFolder = zqtest::ThisProgramFolder();
  settings.TempFolder = config.Path().string() + "\\";
  settings.OwnLibrary = "zqfakehook.dll";
  settings.Is64BitWindows = false;
  settings.InstallOwnHooks = true;
  TCCApp::SetHookLibrarySettings(&settings);
  {
    IBOMObjectPtr object = CreateBOMObject("App", "App");
    auto app = std::dynamic_pointer_cast<TCCApp>(object);
    app->SetDocumentPath(config.File("center.ini"));
    Supports<IBOMObjectSlave>(object)->Initialize(nullptr);
    app->SetRunning(true);
    // The program's start announcement registers the keys.
    if (auto hotkeys = std::dynamic_pointer_cast<ICCMessageReceiver>(object->FindObject("plugins/Hotkeys"))) {
      std::string reply;
      hotkeys->HandleMessage(kAppEventStarted, "", reply);
    }
    auto counter = std::make_shared<TCommandCounter>();
    app->AddWindowMessageListener(counter);
    state.Run([&] {
      const int before = counter->Commands;
      PressCtrlAltK();
      PumpFor([&] { return counter->Commands > before; });
    });
    app->RemoveWindowMessageListener(counter.get());
    Supports<IBOMObjectSlave>(object)->Finalize();
  }
  TCCApp::SetHookLibrarySettings(nullptr);
  SetCenterConfigFolder("");
}

// The same keys registered with RegisterHotKey straight on this thread, until WM_HOTKEY.
ZQ_WINBENCH(HotKeyPlainRegisterHotKey) {
  ::RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT, 'K');
  int seen = 0;
  state.Run([&] {
    const int before = seen;
    PressCtrlAltK();
    const DWORD start = ::GetTickCount();
    MSG msg;
    while (seen == before && ::GetTickCount() - start < 10000) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_HOTKEY) ++seen;
    }
  });
  ::UnregisterHotKey(nullptr, 7);
}

// A message posted to a window of this thread until its procedure has it.
ZQ_WINBENCH(PostMessageRoundTrip) {
  HWND window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  ::GetModuleHandleA(nullptr), nullptr);
  state.Run([&] {
    ::PostMessageA(window, WM_NULL, 0, 0);
    MSG msg;
    while (!::PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    ::DispatchMessageA(&msg);
  });
  ::DestroyWindow(window);
}
