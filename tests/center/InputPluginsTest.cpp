// Hot keys, macros, quick settings, the unhide list and the drag relay inside a real application
// object, with this test program registered at the center's server as a hook library would be.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "center/uHotkeyRoutines.h"
#include "center/uHotkeysPlugin.h"
#include "center/uInputPlugins.h"
#include "center/uMacrosPlugin.h"
#include "center/uMenuManagerPlugin.h"
#include "center/res/QuickSettingsIds.h"
#include "center/uQuickSettingsDialog.h"
#include "center/uQuickSettingsPlugin.h"
#include "center/uUnhideWindowPlugin.h"
#include "center/uUserInputWatch.h"
#include "center/uWindowRegistryPlugin.h"
#include "model/uModelServices.h"
#include "model/uRuleParamStrings.h"
#include "objectmodel/uMessengerProtocol.h"
#include "support/GeneralClasses.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncsPlacement.h"
#include "tests/center/CenterAppHarness.h"
#include "tests/center/HookClientWindow.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

using namespace zqtest;

namespace {

// A shown edit window of the class that a macro is typed into, and its text.
TestWindow::Options EditWindowOptions(const char* className) {
  TestWindow::Options options;
  options.className = className;
  options.caption = "";
  options.style = WS_OVERLAPPEDWINDOW | ES_AUTOHSCROLL;
  return options;
}

std::string EditText(HWND edit) {
  char buffer[64] = {};
  ::GetWindowTextA(edit, buffer, sizeof buffer);
  return std::string(buffer);
}

constexpr char kDescription[] = R"(<App>
  <Options name="Options" type="Options"><content>
    <Options name="HotKeys" type="HOTKEYSTRIGGEROPTIONS"><params><param name="Enabled">-1</param></params><content>
      <object name="One" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Enabled">-1</param><param name="hotkey">Ctrl+Alt+75</param><param name="command_id">4001</param></params></object>
      <object name="Two" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Enabled">-1</param><param name="hotkey">Alt+Ctrl+75</param><param name="command_id">4002</param></params></object>
      <object name="None" type="HOTKEYSTRIGGEROPTIONSITEM"><params><param name="Enabled">-1</param><param name="hotkey">0</param><param name="command_id">4003</param></params></object>
    </content></Options>
    <Options name="Mouse" type="MOUSEOPTIONS"><params><param name="Enabled">-1</param></params><content>
      <object name="QuickSettings" type="MOUSEOPTIONSITEM"><params><param name="Enabled">-1</param><param name="hot_spot">2</param><param name="modifiers">16</param></params></object>
    </content></Options>
    <Options name="Registry" type="REGISTRYOPTIONS"><content>
      <object name="PluginsOptions" type="PLUGINSOPTIONS"><content>
        <object name="DragWindow" type="PLUGINSOPTIONS"><content>
          <object name="Enabled" type="PLUGINOPTIONS" ParamType="Bool" ParamValue="-1" RegKey="SOFTWARE\Velmora Tools\Zelquar Tests\InputPlugins"/>
          <object name="modifiers" type="PLUGINOPTIONS" ParamType="String" ParamValue="Win+Ctrl+0" RegKey="SOFTWARE\Velmora Tools\Zelquar Tests\InputPlugins"/>
        </content></object>
      </content></object>
    </content></Options>
  </content></Options>
  <plugins type="plugins"><content>
    <plugin name="WindowRegistry" type="WindowRegistryPlugin"/>
    <plugin name="MenuManager" type="MenuManagerPlugin"/>
    <plugin name="UnhideWindow" type="UnhideWindowPlugin"/>
    <plugin name="Hotkeys" type="HotkeysPlugin" need_broadcasts="-1"/>
    <plugin name="Macros" type="MacrosPlugin"/>
    <plugin name="QuickSettings" type="QuickSettingsPlugin" need_broadcasts="-1"/>
    <plugin name="DragWindow" type="DragWindowPlugin" has_registry_options="-1" need_broadcasts="-1"/>
  </content></plugins>
  <BL type="object"/>
</App>)";

std::string EventName(const char* what, DWORD testProcess) {
  return std::string("ZqInputPlugins_") + what + "_" + std::to_string(testProcess);
}

HWND HandleArg(const std::string& arg) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(arg)));
}

// A foreign program's made-up hot keys (args: the handler window, a registered id, its keys): a
// post with other keys, a post of an id nobody registered, the right id and keys posted with no
// key pressed, and the right id and keys sent rather than posted.
ZQ_TEST_CHILD(hotkey_forger) {
  if (args.size() < 3) return 2;
  const HWND handler = HandleArg(args[0]);
  const WPARAM id = std::stoul(args[1]);
  const LPARAM keys = static_cast<LPARAM>(std::stol(args[2]));
  ::PostMessageA(handler, WM_HOTKEY, id, MAKELPARAM(MOD_CONTROL, 'K'));
  ::PostMessageA(handler, WM_HOTKEY, 4001, keys);
  // The registered id and its keys, posted as the system posts them, while no key is down.
  ::PostMessageA(handler, WM_HOTKEY, id, keys);
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(handler, WM_HOTKEY, id, keys, SMTO_NORMAL, 5000, &answer);
  return 0;
}

// A foreign program that makes a window of the client class, registers it and so gets a token,
// then asks for a macro into its own window in front (args: the server window, the macro id, the
// test's process). Ends with 1 when the macro was typed into its window.
ZQ_TEST_CHILD(macro_forger) {
  if (args.size() < 3) return 2;
  const HWND server = HandleArg(args[0]);
  const auto id = static_cast<uint32_t>(std::stoul(args[1]));
  const auto test = static_cast<DWORD>(std::stoul(args[2]));
  THookClientWindow client;
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(server, MessengerHandshakeMessage(), MAKEWPARAM(hcRegister, siMain),
                        reinterpret_cast<LPARAM>(client.hwnd()), SMTO_NORMAL, 5000, &answer);
  if (answer != kRegisterAccepted || !PumpUntil([&] { return !client.Token.empty(); })) return 3;
  TestWindow edit(EditWindowOptions("EDIT"));
  ::SetForegroundWindow(edit.hwnd());
  ::SetFocus(edit.hwnd());
  const std::string packet = client.Request(
      "Macros", kRunMacroCode, PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(edit.hwnd())), id}));
  COPYDATASTRUCT copy{kRequestPacketCode, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
  ::SendMessageTimeoutA(server, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 5000, &answer);
  TUniqueHandle sent(::OpenEventA(EVENT_MODIFY_STATE, FALSE, EventName("Sent", test).c_str()));
  TUniqueHandle done(::OpenEventA(SYNCHRONIZE, FALSE, EventName("Done", test).c_str()));
  if (!sent || !done) return 4;
  ::SetEvent(sent.get());
  // Until the test's own macro was typed, which comes after ours had it been taken.
  PumpUntil([&] { return ::WaitForSingleObject(done.get(), 0) == WAIT_OBJECT_0; }, std::chrono::seconds(30));
  PumpPending();
  return ::GetWindowTextLengthA(edit.hwnd()) == 0 ? 0 : 1;
}

// Records what the handler window hears.
class TRecorder : public ICCWindowMessageListener {
 public:
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) override {
    if (message == WM_COMMAND && wParam >= 4000 && wParam < 5000) Commands.push_back(static_cast<int>(wParam));
    if (message == WM_HOTKEY) ++HotKeys;
  }
  std::vector<int> Commands;
  int HotKeys = 0;
};

class InputPluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Velmora Tools\\Zelquar Tests\\InputPlugins");
    ASSERT_TRUE(Center.Start());
    App = Center.App;
    FObject = Center.Object;
    Server = GetMessengerServer();
    ASSERT_NE(Server, nullptr);
    Server->SetActive(true);
    App->SetRunning(true);
    App->AddWindowMessageListener(Recorder);
    ASSERT_EQ(Handshake(hcRegister, reinterpret_cast<LPARAM>(Client.hwnd())), kRegisterAccepted);
    ASSERT_TRUE(PumpUntil([&] { return !Client.Token.empty(); }));
  }
  void TearDown() override {
    TQuickSettingsPlugin::SetDialogOpener(nullptr);
    TQuickSettingsPlugin::SetOpenDelay(500);
    if (App) App->RemoveWindowMessageListener(Recorder.get());
    App.reset();
    FObject.reset();
    Center.Stop();
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\Velmora Tools\\Zelquar Tests\\InputPlugins");
  }
  template <class T>
  std::shared_ptr<T> Plugin(const char* name) {
    return std::dynamic_pointer_cast<T>(FObject->FindObject(std::string("plugins/") + name));
  }
  LRESULT Handshake(THandshakeCode code, LPARAM lParam) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(Server->GetServerWindow(), MessengerHandshakeMessage(), MAKEWPARAM(code, siMain), lParam,
                          SMTO_NORMAL, 5000, &answer);
    return static_cast<LRESULT>(answer);
  }
  // A request as this process's hook library sends it.
  void Request(const std::string& receiver, int32_t code, const std::string& data) {
    const std::string packet = Client.Request(receiver, code, data);
    COPYDATASTRUCT copy{kRequestPacketCode, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(Server->GetServerWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                          5000, &answer);
  }
  static void BringToFront(HWND window) {
    ::SetForegroundWindow(window);
    ::SetActiveWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == window; })) << ::GetForegroundWindow();
  }
  // Spins without looking at this thread's queue until the condition holds (at most 10 s): the
  // handler thread busy.
  static bool WaitWithoutPumping(const std::function<bool()>& condition) {
    for (const ULONGLONG end = ::GetTickCount64() + 10000; ::GetTickCount64() < end; ::Sleep(5))
      if (condition()) return true;
    return condition();
  }
  // A real click into the window (dx from its middle: two clicks at one spot would be a double
  // click, which selects the text), once the center's watch has seen it.
  static bool ClickInto(HWND window, LONG dx = 0) {
    RECT r{};
    ::GetWindowRect(window, &r);
    const uint64_t before = TUserInputWatch::Instance().Cost().Events;
    return zqtest::x::Click(POINT{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2}) &&
           PumpUntil([&] { return TUserInputWatch::Instance().Cost().Events > before; });
  }
  static void PressCtrlAlt(WORD key) {
    INPUT inputs[6] = {};
    const WORD keys[3] = {VK_CONTROL, VK_MENU, key};
    for (int i = 0; i < 3; ++i) {
      inputs[i].type = inputs[5 - i].type = INPUT_KEYBOARD;
      inputs[i].ki.wVk = inputs[5 - i].ki.wVk = keys[i];
      inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    ::SendInput(6, inputs, sizeof(INPUT));
  }

  TCenterAppHarness Center{"zq_ip", kDescription};
  IBOMObjectPtr FObject;
  std::shared_ptr<TCCApp> App;
  TMessengerServer* Server = nullptr;
  std::shared_ptr<TRecorder> Recorder = std::make_shared<TRecorder>();
  zqtest::THookClientWindow Client;
};

TEST_F(InputPluginsTest, AHotKeySendsEveryCommandOfItsKeyAndReachesARuleWindowWithItsAtom) {
  auto hotkeys = Plugin<THotkeysPlugin>("Hotkeys");
  ASSERT_NE(hotkeys, nullptr);
  hotkeys->HandleMessage(kAppEventStarted, "", *std::make_unique<std::string>());
  // Two items on one key (written two ways): one registration; "0" registers nothing.
  const auto ids = hotkeys->RegisteredIds();
  ASSERT_EQ(ids.size(), 1u);
  const int id = ids[0];
  EXPECT_EQ(hotkeys->CommandsOf(id), "4001;4002");
  char atomName[256] = {};
  ::GlobalGetAtomNameA(static_cast<ATOM>(id), atomName, sizeof atomName);
  EXPECT_EQ(std::string(atomName), std::string("VTHotkey_") + kProductGuid + "Ctrl+Alt+75");
  EXPECT_EQ(FObject->FindObject("/Options/HotKeys/Two")->GetParamInt("handle", 0), id);

  // A window a rule handles is in front: it gets service code 15 with a ticket for the key's id.
  LPARAM serviceId = 0;
  const UINT service = RegisterSharedMessages().ServiceMessage;
  TestWindow target(TestWindow::Options{}, [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT&) {
    if (message == service && wParam == kServiceHotKey) serviceId = lParam;
    return false;
  });
  FindWindowRegistry(FObject)->GetOrCreateEntry(target.hwnd())->SetParam(kWindowRuleNameParam, "Rule");
  BringToFront(target.hwnd());

  // A foreign program's made-up presses run nothing: no command, no service code, no program.
  {
    ChildProcess forger("hotkey_forger", {std::to_string(reinterpret_cast<uintptr_t>(App->GetHandlerWindow())),
                                          std::to_string(id),
                                          std::to_string(MAKELPARAM(MOD_CONTROL | MOD_ALT, 'K'))});
    ASSERT_EQ(forger.Wait(), 0u);
    PumpPending();
    EXPECT_TRUE(Recorder->Commands.empty());
    EXPECT_EQ(Recorder->HotKeys, 0);
    EXPECT_EQ(serviceId, 0);
  }
  // A quick tap on a busy center: the keys are up again before the handler thread (this one)
  // looks at its queue; the press the center's watch saw still counts.
  PressCtrlAlt('K');
  ASSERT_TRUE(WaitWithoutPumping([] {
    return ::GetAsyncKeyState('K') >= 0 && ::GetAsyncKeyState(VK_CONTROL) >= 0 && ::GetAsyncKeyState(VK_MENU) >= 0;
  }));
  ASSERT_TRUE(PumpUntil([&] { return Recorder->Commands.size() == 2 && serviceId != 0; }));
  EXPECT_EQ(Recorder->Commands, (std::vector<int>{4001, 4002}));
  // The window's library redeems the ticket the post carried: the id, once. What another program
  // has to ask with (the window, the id, a near number) redeems nothing and uses nothing up.
  const auto redeem = [&](LPARAM value) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(App->GetHandlerWindow(), service, kServiceConfirmHotKey, value, SMTO_NORMAL, 5000, &answer);
    return static_cast<int>(answer);
  };
  const auto ticket = static_cast<uint32_t>(serviceId);
  EXPECT_NE(serviceId, id) << "the post carried the id, which anyone can look up";
  for (const LPARAM guess : {static_cast<LPARAM>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.hwnd()))),
                             static_cast<LPARAM>(id), static_cast<LPARAM>(ticket + 1), static_cast<LPARAM>(ticket - 1),
                             LPARAM{0}})
    EXPECT_EQ(redeem(guess), 0) << guess;
  EXPECT_EQ(redeem(static_cast<LPARAM>(ticket)), id);
  EXPECT_EQ(redeem(static_cast<LPARAM>(ticket)), 0) << "a ticket redeems once";
  // A real key press, through the X server.
  ASSERT_TRUE(zqtest::x::Available());
  ASSERT_TRUE(zqtest::x::Key(L"ctrl+alt+k"));
  ASSERT_TRUE(PumpUntil([&] { return Recorder->Commands.size() == 4; }));
  const TUserInputWatch::TCost cost = TUserInputWatch::Instance().Cost();
  std::printf("keyboard watch: %llu events, %llu us inside the hook\n", static_cast<unsigned long long>(cost.Events),
              static_cast<unsigned long long>(cost.Microseconds));

  // Suspended: the press arrives, but commands other than configuration and resume are not sent.
  App->SetRunning(false);
  const int seen = Recorder->HotKeys;
  PressCtrlAlt('K');
  ASSERT_TRUE(PumpUntil([&] { return Recorder->HotKeys > seen; }));
  EXPECT_EQ(Recorder->Commands.size(), 4u);
  App->SetRunning(true);

  // Closing gives the key and the atom back.
  hotkeys->HandleMessage(kAppEventClosing, "", *std::make_unique<std::string>());
  EXPECT_TRUE(hotkeys->RegisteredIds().empty());
  EXPECT_TRUE(::RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'K')) << "the key is free again";
  ::UnregisterHotKey(nullptr, 1);
}

// A menu item named after a hot key shows that key while the key is on; a key of "0" or an
// unknown name shows nothing.
TEST_F(InputPluginsTest, MenuItemsShowTheKeysOfTheirHotKeys) {
  class TOwner : public ICCMenuOwner {
   public:
    bool FillMenu(int, int, TCCMenuItemRef parent, ICCMenuManager& manager) override {
      const std::pair<const char*, const char*> items[] = {{"With key", "One"}, {"No key", "None"}, {"Unknown", "Gone"}};
      for (const auto& [caption, hotKey] : items) manager.SetMenuItemHotKey(manager.AddMenuItem(parent, caption, this, 1), hotKey);
      return true;
    }
    void ExecuteMenuItem(int, int, intptr_t) override {}
  };
  auto menus = Plugin<TMenuManagerPlugin>("MenuManager");
  ASSERT_NE(menus, nullptr);
  auto owner = std::make_shared<TOwner>();
  HMENU menu = menus->BuildMenuHandle(0, 0, owner, false);
  ASSERT_NE(menu, nullptr);
  auto text = [&](int position) {
    char buffer[128] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(position), buffer, sizeof buffer, MF_BYPOSITION);
    return std::string(buffer);
  };
  const std::string shortCut = HotKeyTextToShortCutText("Ctrl+Alt+75");
  ASSERT_FALSE(shortCut.empty());
  EXPECT_EQ(text(0), "With key\t" + shortCut);
  EXPECT_EQ(text(1), "No key");
  EXPECT_EQ(text(2), "Unknown");
  ::DestroyMenu(menu);
}

TEST_F(InputPluginsTest, AMacroTypesIntoTheAskingProcessesWindowOnly) {
  auto macros = Plugin<TMacrosPlugin>("Macros");
  ASSERT_NE(macros, nullptr);
  // What Ctrl+V pastes.
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, 2);
  std::memcpy(::GlobalLock(memory), "X", 2);
  ::GlobalUnlock(memory);
  ::SetClipboardData(CF_TEXT, memory);
  ::CloseClipboard();

  TestWindow edit(EditWindowOptions("EDIT"));
  auto text = [&] { return EditText(edit.hwnd()); };
  const uint32_t id = macros->AddMacro("a<Ctrl+V>b");
  EXPECT_EQ(macros->AddMacro("a<Ctrl+V>b"), id) << "one text, one macro";

  // A foreign program with a client window of its own and a token, but without our library: its
  // window in front gets nothing typed. The test's own macro below comes after it.
  const DWORD self = ::GetCurrentProcessId();
  TUniqueHandle sent(::CreateEventA(nullptr, TRUE, FALSE, EventName("Sent", self).c_str()));
  TUniqueHandle done(::CreateEventA(nullptr, TRUE, FALSE, EventName("Done", self).c_str()));
  ChildProcess forger("macro_forger", {std::to_string(reinterpret_cast<uintptr_t>(Server->GetServerWindow())),
                                       std::to_string(id), std::to_string(self)});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(sent.get(), 0) == WAIT_OBJECT_0; }, std::chrono::seconds(30)));

  // Another process's window (the desktop's): nothing is typed anywhere.
  BringToFront(edit.hwnd());
  ::SetFocus(edit.hwnd());
  HWND foreign = ::GetShellWindow() ? ::GetShellWindow() : ::GetDesktopWindow();
  Request("Macros", kRunMacroCode, PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(foreign)), id}));
  // The user clicks the window (a real click, through the X server), which asks: typed.
  ASSERT_TRUE(zqtest::x::Available());
  ASSERT_TRUE(ClickInto(edit.hwnd()));
  Request("Macros", kRunMacroCode, PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(edit.hwnd())), id}));
  ASSERT_TRUE(PumpUntil([&] { return text() == "aXb"; })) << text();
  ::SetEvent(done.get());
  EXPECT_EQ(forger.Wait(), 0u) << "the macro was typed for a foreign program";
  // An id no macro has, and "no macro", type nothing.
  Request("Macros", kRunMacroCode, PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(edit.hwnd())), id + 1}));
  Request("Macros", kRunMacroCode, PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(edit.hwnd())), kNoMacroId}));
  // One click asks for one macro: the next request needs a click of its own.
  Request("Macros", kRunMacroCode, PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(edit.hwnd())), id}));
  PumpPending();
  EXPECT_EQ(text(), "aXb");
  ASSERT_TRUE(ClickInto(edit.hwnd(), 40));
  Request("Macros", kRunMacroCode, PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(edit.hwnd())), id}));
  ASSERT_TRUE(PumpUntil([&] { return text().size() == 6; })) << text();
  // The click put the caret where it fell (at the end of the short text): the text comes after.
  EXPECT_EQ(text(), "aXbaXb");
  // Options unbound: the macros go until the rules are published again.
  macros->UnbindOptions(true);
  EXPECT_EQ(macros->MacroCount(), 0u);
}

// A "when the window appears" macro of a program the user started from another one has no press
// behind it: it goes to a window that a rule holding the macro applies to, by the center's own
// window matching. A window only another rule applies to, a foreign program's own window and a
// window of a rule that is gone get nothing.
TEST_F(InputPluginsTest, AMacroWithNoPressGoesOnlyToAWindowOfARuleThatHoldsIt) {
  auto macros = Plugin<TMacrosPlugin>("Macros");
  ASSERT_NE(macros, nullptr);
  ASSERT_TRUE(ModelServices().Match.ClassName);
  // An edit control of a class of its own, as a rule names a program's windows.
  WNDCLASSEXA edits{};
  edits.cbSize = sizeof edits;
  ASSERT_TRUE(::GetClassInfoExA(nullptr, "EDIT", &edits));
  edits.hInstance = ::GetModuleHandleA(nullptr);
  edits.lpszClassName = "ZqMacroTarget";
  ::RegisterClassExA(&edits);
  TestWindow edit(EditWindowOptions("ZqMacroTarget"));
  auto text = [&] { return EditText(edit.hwnd()); };
  // Two rules as the rule publishing registers them: each names a window class.
  auto rule = [](const std::shared_ptr<int>& alive, std::string windowClass) {
    TMacroHolder holder;
    holder.Rule = alive.get();
    holder.Alive = alive;
    holder.Matches = [windowClass](const TModelWindowInfo& info) {
      return ModelServices().Match.ClassName(info, windowClass);
    };
    return holder;
  };
  auto target = std::make_shared<int>(0), other = std::make_shared<int>(0);
  const uint32_t held = macros->AddMacro("abc", rule(target, "ZqMacroTarget"));
  const uint32_t otherRules = macros->AddMacro("xyz", rule(other, "ZqSomeOtherProgram"));

  // A foreign program asks for the macro into its own window (an "EDIT", which the rule does not name).
  const DWORD self = ::GetCurrentProcessId();
  TUniqueHandle sent(::CreateEventA(nullptr, TRUE, FALSE, EventName("Sent", self).c_str()));
  TUniqueHandle done(::CreateEventA(nullptr, TRUE, FALSE, EventName("Done", self).c_str()));
  ChildProcess forger("macro_forger", {std::to_string(reinterpret_cast<uintptr_t>(Server->GetServerWindow())),
                                       std::to_string(held), std::to_string(self)});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(sent.get(), 0) == WAIT_OBJECT_0; }, std::chrono::seconds(30)));

  // No press of the user backs what follows.
  TUserInputWatch::Instance().TakeUserAction(self);
  BringToFront(edit.hwnd());
  ::SetFocus(edit.hwnd());
  const auto asking = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(edit.hwnd()));
  // The macro of a rule that does not apply to the window: nothing; and no window named: nothing.
  Request("Macros", kRunMacroCode, PackMessageFields({asking, otherRules}));
  Request("Macros", kRunMacroCode, PackMessageFields({0u, held}));
  PumpPending();
  EXPECT_EQ(text(), "");
  // The window's own rule holds the macro: typed without a click.
  Request("Macros", kRunMacroCode, PackMessageFields({asking, held}));
  ASSERT_TRUE(PumpUntil([&] { return text() == "abc"; })) << text();
  ::SetEvent(done.get());
  EXPECT_EQ(forger.Wait(), 0u) << "the macro was typed for a foreign program";
  // The rule is gone: its macro is no longer typed on the window's word.
  target.reset();
  Request("Macros", kRunMacroCode, PackMessageFields({asking, held}));
  PumpPending();
  EXPECT_EQ(text(), "abc");
  // A click still lets it be typed (after the end of the short text, where the click puts the caret).
  ASSERT_TRUE(zqtest::x::Available());
  ASSERT_TRUE(ClickInto(edit.hwnd()));
  Request("Macros", kRunMacroCode, PackMessageFields({asking, held}));
  ASSERT_TRUE(PumpUntil([&] { return text().size() == 6; })) << text();
  EXPECT_EQ(text(), "abcabc");
}

TEST_F(InputPluginsTest, QuickSettingsOpensForTheWindowMovesItAndClosesWhenAnotherWindowIsActivated) {
  TQuickSettingsPlugin::SetOpenDelay(0);
  auto quick = Plugin<TQuickSettingsPlugin>("QuickSettings");
  ASSERT_NE(quick, nullptr);
  TestWindow::Options options;
  options.caption = "Target";
  options.rect = {300, 200, 700, 500};
  TestWindow target(options);
  TestWindow other;
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.hwnd()));
  Request("QuickSettings", kQuickSettingsHotSpotCode, PackMessageFields({handle}));
  ASSERT_TRUE(PumpUntil([] { return GetQuickSettingsDialogWindow() != nullptr; }));
  HWND dialog = GetQuickSettingsDialogWindow();
  char title[128] = {};
  ASSERT_TRUE(PumpUntil([&] {
    ::GetWindowTextA(dialog, title, sizeof title);
    return std::string(title) == "Quick window settings: Target";
  })) << title;
  // Busy while the dialog is open.
  EXPECT_EQ(quick->PendingCount(), 1);
  // The labels beside the transparency slider hold their texts whole ("fully transparent" from
  // the language data) and leave the slider its place.
  {
    RECT bar{};
    ::GetWindowRect(::GetDlgItem(dialog, IDC_QS_TRANSPARENCY_BAR), &bar);
    for (int id : {IDC_QS_OPAQUE_LABEL, IDC_QS_INVISIBLE_LABEL}) {
      HWND label = ::GetDlgItem(dialog, id);
      wchar_t text[128] = {};
      const int length = ::GetWindowTextW(label, text, 127);
      HDC dc = ::GetDC(label);
      const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
      SIZE extent{};
      ::GetTextExtentPoint32W(dc, text, length, &extent);
      ::SelectObject(dc, old);
      ::ReleaseDC(label, dc);
      RECT box{};
      ::GetWindowRect(label, &box);
      EXPECT_LE(extent.cx, box.right - box.left) << id;
      EXPECT_TRUE(box.right <= bar.left || box.left >= bar.right) << id << " over the slider";
    }
    char invisible[64] = {};
    ::GetDlgItemTextA(dialog, IDC_QS_INVISIBLE_LABEL, invisible, sizeof invisible);
    EXPECT_STREQ(invisible, "fully transparent");
  }
  RECT work{};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // It opens centred on the target's work area (one monitor here), with 18 x 16 alignment pictures.
  RECT box{};
  ::GetWindowRect(dialog, &box);
  EXPECT_NEAR((box.left + box.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((box.top + box.bottom) / 2, (work.top + work.bottom) / 2, 1);
  HWND alignBar = ::GetDlgItem(dialog, 1003);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(::SendMessageA(alignBar, TB_GETIMAGELIST, 0, 0)), &cx, &cy);
  EXPECT_EQ(cx, 18);
  EXPECT_EQ(cy, 16);
  // A DPI change: the placement bars are rebuilt with buttons of 32 x DPI / 96, all nine again.
  RECT suggested = box;
  ::SendMessageA(dialog, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  ASSERT_TRUE(PumpUntil([&] {
    return LOWORD(::SendMessageA(alignBar, TB_GETBUTTONSIZE, 0, 0)) == 48 && ::IsWindowVisible(alignBar) &&
           ::SendMessageA(alignBar, TB_BUTTONCOUNT, 0, 0) == 9;
  }));
  EXPECT_EQ(::SendMessageA(::GetDlgItem(dialog, 1036), TB_BUTTONCOUNT, 0, 0), 9);
  ::SendMessageA(dialog, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
  ASSERT_TRUE(PumpUntil([&] {
    return LOWORD(::SendMessageA(alignBar, TB_GETBUTTONSIZE, 0, 0)) == 32 && ::IsWindowVisible(alignBar);
  }));
  // "left only": the window goes to the left edge of its work area.
  ::PostMessageA(dialog, WM_COMMAND, 1103, 0);
  ASSERT_TRUE(PumpUntil([&] {
    RECT r{};
    ::GetWindowRect(target.hwnd(), &r);
    RECT visible = r;
    AdjustRectForFrameBounds(target.hwnd(), visible, 1);
    return visible.left <= work.left + 1 && r.top == 200;
  }));
  // Ghost: the window lets clicks through.
  const LONG_PTR both = WS_EX_LAYERED | WS_EX_TRANSPARENT;
  ::SendMessageA(::GetDlgItem(dialog, 1019), TB_CHECKBUTTON, 1301, TRUE);
  ::SendMessageA(dialog, WM_COMMAND, 1301, 0);
  EXPECT_EQ(::GetWindowLongPtrA(target.hwnd(), GWL_EXSTYLE) & both, both);
  // Another window comes to the front: the dialog closes and the next request is served again.
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == dialog; }));
  ForceForegroundWindow(other.hwnd(), false);
  ASSERT_TRUE(PumpUntil([] { return GetQuickSettingsDialogWindow() == nullptr; }));
  ASSERT_TRUE(PumpUntil([&] { return quick->PendingCount() == 0; }));
  EXPECT_EQ(::GetWindowLongPtrA(target.hwnd(), GWL_EXSTYLE) & both, both) << "a change stays while the center runs";
  // The center stops: the window gets its style back.
  quick.reset();
  Supports<IBOMObjectSlave>(FObject)->Finalize();
  EXPECT_EQ(::GetWindowLongPtrA(target.hwnd(), GWL_EXSTYLE) & both, 0);
}

// Closed with Escape or its Close button (each through the X server), Quick window settings gives
// the foreground back to the window it was opened for. Left to the system, it went to the topmost
// window left above that one: the hook library's floating buttons, a no-activate window, which
// takes no keys, so what the user typed next was lost.
TEST_F(InputPluginsTest, QuickSettingsClosedGivesTheForegroundBackToItsWindow) {
  ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the X display";
  TQuickSettingsPlugin::SetOpenDelay(0);
  auto quick = Plugin<TQuickSettingsPlugin>("QuickSettings");
  ASSERT_NE(quick, nullptr);
  std::wstring typed;
  TestWindow::Options options;
  options.caption = "Target";
  options.rect = {300, 200, 700, 500};
  TestWindow target(options, [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message == WM_CHAR) typed += static_cast<wchar_t>(wParam);
    return false;
  });
  // Stands for the floating buttons over the target's title bar.
  TestWindow::Options floating;
  floating.className = "ZqTestFloatingButtons";
  floating.caption = "";
  floating.style = WS_POPUP;
  floating.exStyle = WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  floating.rect = {600, 205, 680, 225};
  TestWindow buttons(floating);
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.hwnd()));
  const std::function<bool(HWND)> closes[] = {
      [](HWND dialog) {
        RECT close{};
        ::GetWindowRect(::GetDlgItem(dialog, IDCANCEL), &close);
        return zqtest::x::Click({(close.left + close.right) / 2, (close.top + close.bottom) / 2});
      },
      [](HWND) { return zqtest::x::Key(L"Escape"); },
  };
  int round = 0;
  for (const auto& close : closes) {
    SCOPED_TRACE(round++ == 0 ? "Close" : "Escape");
    // The user works in the window: a click into it.
    ASSERT_TRUE(zqtest::x::Click({400, 400}));
    ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == target.hwnd(); }));
    Request("QuickSettings", kQuickSettingsHotSpotCode, PackMessageFields({handle}));
    ASSERT_TRUE(PumpUntil([] { return GetQuickSettingsDialogWindow() != nullptr; }));
    HWND dialog = GetQuickSettingsDialogWindow();
    ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == dialog; }));
    ASSERT_TRUE(close(dialog));
    ASSERT_TRUE(PumpUntil([] { return GetQuickSettingsDialogWindow() == nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return quick->PendingCount() == 0; }));
    EXPECT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == target.hwnd(); }))
        << "the foreground is on " << ::GetForegroundWindow() << ", the floating window is "
        << buttons.hwnd();
    typed.clear();
    // Known difference: under this Wine the keys typed right after a click on a window that then
    // went away reach no window until the pointer moves (the foreground and the focus are right).
    ASSERT_TRUE(zqtest::x::MoveTo({400, 400}));
    ASSERT_TRUE(zqtest::x::Run({L"type", L"abc"}));
    EXPECT_TRUE(PumpUntil([&] { return typed == L"abc"; }))
        << "typed after closing reaches the window; it took \"" << std::string(typed.begin(), typed.end())
        << "\", the foreground is " << ::GetForegroundWindow() << ", the focus " << ::GetFocus();
  }
}

TEST_F(InputPluginsTest, QuickSettingsRefusesForeignWindowsAndTheTaskbarKeepsNothingPending) {
  TQuickSettingsPlugin::SetOpenDelay(0);
  static std::atomic<int> opened{0};
  TQuickSettingsPlugin::SetDialogOpener([](const TQuickSettingsSnapshot&) { ++opened; });
  auto quick = Plugin<TQuickSettingsPlugin>("QuickSettings");
  HWND foreign = ::GetShellWindow() ? ::GetShellWindow() : ::GetDesktopWindow();
  Request("QuickSettings", kQuickSettingsRequestCode,
          PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(foreign))}));
  EXPECT_EQ(quick->PendingCount(), 0) << "another process's window is refused at once";
  // A taskbar-class window of ours: accepted, then dropped without a dialog; the count comes back.
  TestWindow::Options options;
  options.className = "Shell_TrayWnd";
  TestWindow tray(options);
  Request("QuickSettings", kQuickSettingsRequestCode,
          PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tray.hwnd()))}));
  ASSERT_TRUE(PumpUntil([&] { return quick->PendingCount() == 0; }));
  TestWindow plain;
  Request("QuickSettings", kQuickSettingsRequestCode,
          PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(plain.hwnd()))}));
  ASSERT_TRUE(PumpUntil([&] { return opened.load() == 1 && quick->PendingCount() == 0; }));
  // Malformed: no window.
  Request("QuickSettings", kQuickSettingsRequestCode, "");
  EXPECT_EQ(quick->PendingCount(), 0);
}

TEST_F(InputPluginsTest, HiddenWindowsAreListedAndComeBackFromTheMenu) {
  auto registry = FindWindowRegistry(FObject);
  TestWindow::Options options;
  options.caption = "Hidden one";
  options.show = false;
  TestWindow hidden(options);
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hidden.hwnd()));
  Request("UnhideWindow", kUnhideWindowHidden, PackMessageFields({handle, "tray", L"Hidden one"}));
  Request("UnhideWindow", kUnhideWindowHidden, PackMessageFields({handle, "tray", L"Hidden \x0416"}));
  ASSERT_TRUE(PumpUntil([&] {
    auto entry = registry->FindEntry(hidden.hwnd());
    return entry && entry->GetParamDef(kUnhideIconParam, "") != "";
  })) << registry->GetCount() << " " << (registry->FindEntry(hidden.hwnd()) ? registry->FindEntry(hidden.hwnd())->GetParamDef(kUnhideModeParam, "?") : "none");
  EXPECT_EQ(registry->GetCount(), 1) << "one entry for a window reported twice";
  // Another process's window is not taken.
  HWND foreign = ::GetShellWindow() ? ::GetShellWindow() : ::GetDesktopWindow();
  Request("UnhideWindow", kUnhideWindowHidden,
          PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(foreign)), "edge", L"x"}));
  EXPECT_EQ(registry->FindEntry(foreign), nullptr);

  auto unhide = Plugin<TUnhideWindowPlugin>("UnhideWindow");
  auto menus = App->GetMenuManager();
  ASSERT_NE(menus, nullptr);
  HMENU menu = menus->BuildMenuHandle(2, kCmdShowUnhideMenu, ICCMenuOwnerPtr(unhide, static_cast<ICCMenuOwner*>(unhide.get())));
  ASSERT_NE(menu, nullptr);
  const int count = ::GetMenuItemCount(menu);
  ASSERT_EQ(count, 3) << "Unhide all, a separator, the window";
  wchar_t caption[128] = {};
  ::GetMenuStringW(menu, 2, caption, 128, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(caption), L"Hidden \x0416");
  EXPECT_NE(::GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  const UINT command = ::GetMenuItemID(menu, 2);
  ::DestroyMenu(menu);
  menus->ExecuteCommand(command);
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(hidden.hwnd()) != FALSE; }));

  // Restored: the entry's list data goes; an empty list is disabled.
  Request("UnhideWindow", kUnhideWindowRestored, PackMessageFields({handle}));
  EXPECT_EQ(registry->FindEntry(hidden.hwnd())->GetParamDef(kUnhideModeParam, ""), "");
  menu = menus->BuildMenuHandle(2, kCmdShowUnhideMenu, ICCMenuOwnerPtr(unhide, static_cast<ICCMenuOwner*>(unhide.get())));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(::GetMenuItemCount(menu), 2);
  EXPECT_EQ(::GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  ::DestroyMenu(menu);

  // A window still listed when the center stops is shown again.
  TestWindow::Options stillOptions;
  stillOptions.caption = "Still hidden";
  stillOptions.show = false;
  TestWindow still(stillOptions);
  Request("UnhideWindow", kUnhideWindowHidden,
          PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(still.hwnd())), "edge", L"Still hidden"}));
  ASSERT_NE(registry->FindEntry(still.hwnd()), nullptr);
  unhide.reset();
  registry.reset();
  menus.reset();
  Supports<IBOMObjectSlave>(FObject)->Finalize();
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(still.hwnd()) != FALSE; }));
}

// Every request that names a window: from a registered client only for a window of its own
// process, never for another's and never without a token. A refusal is counted and logged; the
// receiver named ("Nobody") has no handler, so an admitted request is served as nothing.
TEST_F(InputPluginsTest, ARequestForAnotherProcesssWindowOrWithoutATokenIsRefusedAndLogged) {
  const HWND foreign = ::GetShellWindow() ? ::GetShellWindow() : ::FindWindowA("Shell_TrayWnd", nullptr);
  ASSERT_NE(foreign, nullptr);
  DWORD foreignProcess = 0;
  ::GetWindowThreadProcessId(foreign, &foreignProcess);
  ASSERT_NE(foreignProcess, ::GetCurrentProcessId());
  TestWindow own;
  const auto fields = [](int32_t code, HWND window) {
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    // The snap names its monitor first; the rule forms carry the window's file, class and caption.
    if (code == 88) return PackMessageFields({int32_t{0}, handle});
    if (code == 5 || code == 6 || code == 13) return PackMessageFields({handle, "notepad.exe", "Notepad", "x"});
    return PackMessageFields({handle, int32_t{1}});
  };
  const auto send = [&](const std::string& packet) {
    COPYDATASTRUCT copy{kRequestPacketCode, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(Server->GetServerWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                          5000, &answer);
  };
  for (const int32_t code : {5, 6, 13, 16, 17, 31, 37, 45, 51, 88}) {
    SCOPED_TRACE("code " + std::to_string(code));
    const uint64_t before = Server->RefusedRequestCount();
    // A registered client for another process's window (the desktop too, whose children are
    // every top-level window, this process's among them).
    send(Client.Request("Nobody", code, fields(code, foreign)));
    send(Client.Request("Nobody", code, fields(code, ::GetDesktopWindow())));
    EXPECT_EQ(Server->RefusedRequestCount(), before + 2) << "another process's window";
    // No token, for a window of its own.
    send(PackRequest(kNoRequestId, PackRequestBody("Nobody", code, fields(code, own.hwnd()), ::GetCurrentProcessId())));
    EXPECT_EQ(Server->RefusedRequestCount(), before + 3) << "a sender without a token";
    // A registered client for its own window.
    send(Client.Request("Nobody", code, fields(code, own.hwnd())));
    EXPECT_EQ(Server->RefusedRequestCount(), before + 3) << "its own window";
  }
  // The default rule's settings name no window: a registered client's only.
  const uint64_t before = Server->RefusedRequestCount();
  send(Client.Request("Nobody", 6, fields(6, nullptr)));
  EXPECT_EQ(Server->RefusedRequestCount(), before);
  send(Client.Request("Nobody", 45, fields(45, nullptr)));
  EXPECT_EQ(Server->RefusedRequestCount(), before + 1) << "a drag names its window";
  const std::string log = Center.Config.Read("CenterEvents.log");
  EXPECT_NE(log.find("RefusedRequest;Nobody,5,"), std::string::npos) << log;
  EXPECT_NE(log.find("a window of another process"), std::string::npos) << log;
}

TEST_F(InputPluginsTest, ADragRequestIsRelayedToTheWindowsProcessOneAtATime) {
  TestWindow window;
  const std::string data = PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window.hwnd())), 7});
  Request("DragWindow", kStartDragCode, data);
  ASSERT_TRUE(PumpUntil([&] { return !Client.ServerPackets.empty(); }));
  EXPECT_NE(Client.ServerPackets[0].find("plugins/DragWindow"), std::string::npos);
  EXPECT_NE(Client.ServerPackets[0].find(data), std::string::npos);
  // Settings: the drag record for the hook libraries.
  std::string reply;
  Plugin<TDragWindowPlugin>("DragWindow")->HandleMessage(kPluginSettingsCode, "", reply);
  EXPECT_EQ(reply, PackMessageFields({int32_t{1}, "Win+Ctrl+0"}));
}

}  // namespace
