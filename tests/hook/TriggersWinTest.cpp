// The message, hot-key, window-menu, synchronize, automation and hover triggers on real windows
// of this process, through the real window extender: what reaches the window, what runs, and what
// the window keeps when the rule lets go of it.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hook/buttons/AutomationTrigger.h"
#include "hook/buttons/CaptionButtonClasses.h"
#include "hook/buttons/HotKeysTrigger.h"
#include "hook/buttons/HoverTriggers.h"
#include "hook/buttons/MessageActivators.h"
#include "hook/buttons/NotepadTitlePatch.h"
#include "hook/buttons/WindowMenuTrigger.h"
#include "hook/core/Actions.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/EmbeddedApplication.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/WindowExtender.h"
#include "hook/core/WindowExtenderOwner.h"
#include "support/KeyboardRoutines.h"
#include "support/Roads.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/ExtenderOwner.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace hook;
using namespace std::chrono_literals;
using zqtest::AttachExtender;
using zqtest::PumpPending;
using zqtest::PumpUntil;
using zqtest::TestWindow;
using zqtest::TTestExtenderOwner;

// What the test actions did, in order: "<action>:<operation>", "<action>:menu:<item>:<kind>",
// "<action>:hover:<operation>", "<action>:unhover".
std::vector<std::string> gLog;

// Two operations, ON and OFF; a plain menu of two items and an options menu of one.
class TTestAction : public TAction {
 public:
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override { return kind != TMenuKind::mkCaptionButton; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override {
    const auto item = [](const std::string& entry) { return "\\item={" + entry + "}"; };
    if (kind == TMenuKind::mkNormal)
      return item(FormatMenuItem("first", "First", true, false, false)) +
             item(FormatMenuItem("second", "Second", false, false, false));
    if (kind == TMenuKind::mkOptions) return item(FormatMenuItem("opt", "Opt", true, true, false));
    return {};
  }
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override {
    TAction::ExecuteMenuCommand(name, context, kind);
    gLog.push_back(GetName() + ":menu:" + name + ":" + std::to_string(static_cast<int>(kind)));
    return true;
  }
  bool ApplyHoverEffect(const std::string& operation, const std::shared_ptr<IEAAgent>& context) override {
    gLog.push_back(GetName() + ":hover:" + operation);
    return TAction::ApplyHoverEffect(operation, context);
  }
  bool RemoveHoverEffect(const std::shared_ptr<IEAAgent>& context) override {
    gLog.push_back(GetName() + ":unhover");
    return TAction::RemoveHoverEffect(context);
  }

 protected:
  void AddOperations() override {
    GetOperations().Add(CreateOperation("ON", "", "", "On", 0));
    GetOperations().Add(CreateOperation("OFF", "", "", "Off", 0));
    SetCurrentOperation(GetOperations().GetItems(1));
    SetNextOperation(GetOperations().GetItems(0));
  }
  bool DoExecute(const std::string& operation, const std::shared_ptr<IEAAgent>&) override {
    gLog.push_back(GetName() + ":" + operation);
    return true;
  }
};

[[maybe_unused]] UINT ServiceMsg() { return RegisterSharedMessages().ServiceMessage; }

// The service codes that reached the window's handlers, in order.
std::vector<WPARAM> gHandledCodes;

// A handler that only notes every service code the window's dispatcher lets through.
class TCodeRecorderAction : public TMessageHandlerAction {
 public:
  bool BeforeMessage(TMessage& message) override {
    if (message.Msg == ServiceMsg()) gHandledCodes.push_back(message.WParam);
    return TMessageHandlerAction::BeforeMessage(message);
  }

 protected:
  void AddOperations() override {}
};

// Sets or clears the held state of keys for this thread (GetKeyState reads it).
void HoldKeys(std::initializer_list<BYTE> keys, bool down) {
  BYTE state[256]{};
  ::GetKeyboardState(state);
  for (BYTE key : keys) state[key] = down ? 0x80 : 0;
  ::SetKeyboardState(state);
}

class TriggersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitSharedIdentifiers();
    RegisterWindowExtenderClass();
    RegisterCaptionButtonClasses();
    if (!FindItemClass("TESTTRIGGERACTION")) RegisterItemClass<TTestAction>("TESTTRIGGERACTION");
    if (!FindItemClass("TESTCODERECORDER")) RegisterItemClass<TCodeRecorderAction>("TESTCODERECORDER");
  }
  void SetUp() override {
    gLog.clear();
    gHandledCodes.clear();
    FOwner = std::make_shared<TTestExtenderOwner>();
  }
  void TearDown() override {
    Detach();
    HoldKeys({VK_SHIFT, VK_LSHIFT, VK_CONTROL, VK_LCONTROL, VK_MENU, VK_LMENU}, false);
  }

  std::shared_ptr<TWindowExtender> Attach(HWND wnd, const std::string& parts) {
    return AttachExtender(FOwner, wnd, "\\window_rule_name=" + StrToHex("Triggers") + parts);
  }
  void Detach() {
    FOwner->Close();
  }
  template <class T>
  std::shared_ptr<T> TriggerNamed(const std::string& name) const {
    return std::dynamic_pointer_cast<T>(FOwner->Extender->GetTriggers()->GetItemByName(name));
  }
  static std::string Actions() {
    return "\\action=TESTTRIGGERACTION{\\name=A}\\action=TESTTRIGGERACTION{\\name=B}";
  }
  static size_t Count(const std::string& entry) { return static_cast<size_t>(std::count(gLog.begin(), gLog.end(), entry)); }

  std::shared_ptr<TTestExtenderOwner> FOwner;
};

// Records the messages the window's own procedure sees.
struct TSeen {
  std::vector<UINT> Messages;
  std::vector<WPARAM> ServiceCodes;
  std::vector<WPARAM> SysCommands;
  bool GrayAtInitMenu = false;
  bool Saw(UINT message) const { return std::find(Messages.begin(), Messages.end(), message) != Messages.end(); }
};

[[maybe_unused]] TestWindow::Handler Recorder(TSeen& seen) {
  return [&seen](HWND wnd, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
    seen.Messages.push_back(msg);
    if (msg == RegisterSharedMessages().ServiceMessage) seen.ServiceCodes.push_back(wParam);
    // Recorded, not acted on: the system's own answers (the system menu of a right click on the
    // caption, the move and size loops, the commands) would open modal loops here.
    if (msg == WM_SYSCOMMAND) {
      seen.SysCommands.push_back(wParam);
      return true;
    }
    if (msg == WM_CONTEXTMENU || (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCMBUTTONDBLCLK)) return true;
    if (msg == WM_INITMENUPOPUP && seen.GrayAtInitMenu) {
      // Some programs gray every system-menu item they do not know.
      const auto menu = reinterpret_cast<HMENU>(wParam);
      for (int i = 0; i < ::GetMenuItemCount(menu); ++i) ::EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED);
    }
    (void)wnd;
    (void)result;
    return false;
  };
}

#ifndef ZQ_POINTER_TESTS

// ---- window menu

std::vector<std::string> MenuTexts(HMENU menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    char text[128]{};
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = sizeof(text) - 1;
    ::GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
    texts.push_back((info.fType & MFT_SEPARATOR) ? "-" : info.hSubMenu ? std::string(text) + ">" : std::string(text));
  }
  return texts;
}

UINT IdOf(HMENU menu, const std::string& text) {
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    char buffer[128]{};
    ::GetMenuStringA(menu, static_cast<UINT>(i), buffer, sizeof(buffer), MF_BYPOSITION);
    if (text == buffer) return ::GetMenuItemID(menu, i);
  }
  return 0;
}

TEST_F(TriggersTest, WindowMenuItemsComeAndGoWithTheSystemMenu) {
  TSeen seen;
  seen.GrayAtInitMenu = true;
  TestWindow window(TestWindow::Options{.className = "ZqTriggersMenu"}, Recorder(seen));
  const HMENU sysMenu = ::GetSystemMenu(window.hwnd(), FALSE);
  ASSERT_TRUE(sysMenu);
  const std::vector<std::string> own = MenuTexts(sysMenu);
  const auto separator = std::find(own.begin(), own.end(), "-");
  ASSERT_NE(separator, own.end()) << "the standard system menu has a separator above Close";
  ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=WINDOWMENUTRIGGER{\\name=Menu\\Caption=" +
                                        StrToHex("Options") + "\\agent={\\action_name=A}}"));
  // Opened twice: one set of items, between the window's items and the separator above Close.
  for (int open = 0; open < 2; ++open)
    ::SendMessageW(window.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sysMenu), MAKELPARAM(0, TRUE));
  std::vector<std::string> expected(own.begin(), separator);
  for (const char* text : {"-", "First", "Second", "Options>"}) expected.push_back(text);
  expected.insert(expected.end(), separator, own.end());
  EXPECT_EQ(MenuTexts(sysMenu), expected);

  // The program grayed everything in its own handling: our enabled items are enabled again,
  // our disabled one and the program's own stay grayed.
  const UINT first = IdOf(sysMenu, "First"), second = IdOf(sysMenu, "Second");
  ASSERT_NE(first, 0u);
  EXPECT_LT(first, 0xF000u) << "inserted ids stay below the system's commands";
  EXPECT_EQ(::GetMenuState(sysMenu, first, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(::GetMenuState(sysMenu, second, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(::GetMenuState(sysMenu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0u);

  // Choosing an item runs its command; the window never sees it.
  ::SendMessageW(window.hwnd(), WM_SYSCOMMAND, first, 0);
  EXPECT_EQ(gLog, std::vector<std::string>{"A:menu:first:0"});
  EXPECT_TRUE(seen.SysCommands.empty());

  // Closing the menu takes the items out; so does letting go of the window while it is open.
  ::SendMessageW(window.hwnd(), WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(sysMenu), 0);
  EXPECT_EQ(MenuTexts(sysMenu), own);
  // The system sends the chosen command after the menu has closed: it still runs.
  ::SendMessageW(window.hwnd(), WM_SYSCOMMAND, first, 0);
  EXPECT_EQ(Count("A:menu:first:0"), 2u);
  EXPECT_TRUE(seen.SysCommands.empty());
  ::SendMessageW(window.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sysMenu), MAKELPARAM(0, TRUE));
  EXPECT_EQ(MenuTexts(sysMenu).size(), expected.size());
  Detach();
  EXPECT_EQ(MenuTexts(sysMenu), own);
}

TEST_F(TriggersTest, WindowMenuWithoutOptionsOrSeparator) {
  TestWindow window(TestWindow::Options{.className = "ZqTriggersMenu2"});
  const HMENU sysMenu = ::GetSystemMenu(window.hwnd(), FALSE);
  ASSERT_TRUE(sysMenu);
  // A system menu without separator gets the items at the end.
  while (int separator = FindFirstSeparator(sysMenu)) {
    if (separator < 0) break;
    ::DeleteMenu(sysMenu, static_cast<UINT>(separator), MF_BYPOSITION);
  }
  const std::vector<std::string> own = MenuTexts(sysMenu);
  // An agent whose action is missing adds nothing; the options submenu is left out when no agent
  // fills it (the action here has options, but the agent names the plain menu only through B).
  ASSERT_TRUE(Attach(window.hwnd(), "\\action=TESTTRIGGERACTION{\\name=A}\\trigger=WINDOWMENUTRIGGER{\\name=Menu"
                                    "\\agent={\\action_name=Missing}\\agent={\\name=a\\action_name=A}}"));
  ::SendMessageW(window.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sysMenu), MAKELPARAM(0, TRUE));
  std::vector<std::string> expected = own;
  for (const char* text : {"-", "First", "Second", ">"}) expected.push_back(text);
  EXPECT_EQ(MenuTexts(sysMenu), expected);
  {
    SCOPED_TRACE("no agent with a menu: the system menu stays as it is");
    Detach();
    ASSERT_TRUE(Attach(window.hwnd(), "\\trigger=WINDOWMENUTRIGGER{\\name=Menu\\agent={\\action_name=Missing}}"));
    ::SendMessageW(window.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sysMenu), MAKELPARAM(0, TRUE));
    EXPECT_EQ(MenuTexts(sysMenu), own);
  }
}

// ---- message triggers

TEST_F(TriggersTest, CreateAndDestroyTriggersRunOncePerAttachAndEnd) {
  {
    SCOPED_TRACE("destroyed while attached: once, in the before-phase of WM_DESTROY");
    auto window = std::make_unique<TestWindow>(TestWindow::Options{.className = "ZqTriggersLife"});
    ASSERT_TRUE(Attach(window->hwnd(), Actions() +
                                           "\\trigger=WMCREATEMESSAGETRIGGER{\\name=C\\agent={\\action_name=A}}"
                                           "\\trigger=WMDESTROYMESSAGETRIGGER{\\name=D\\agent={\\action_name=B}}"));
    ASSERT_TRUE(PumpUntil([] { return Count("A:ON") == 1; }));
    PumpPending();
    EXPECT_EQ(Count("A:ON"), 1u);
    window.reset();
    PumpPending();
    EXPECT_EQ(Count("B:ON"), 1u);
  }
  {
    SCOPED_TRACE("the rule lets go of a living window: once, a lagged agent at once");
    gLog.clear();
    TestWindow window(TestWindow::Options{.className = "ZqTriggersLife2"});
    ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=WMDESTROYMESSAGETRIGGER{\\name=D\\agent={\\action_name=B"
                                                  "\\lag_enabled=True\\lag_interval=60000}}"));
    Detach();
    EXPECT_EQ(gLog, std::vector<std::string>{"B:ON"});
    PumpPending();
    EXPECT_EQ(gLog.size(), 1u);
  }
}

TEST_F(TriggersTest, FrameClicksReachTheWindowOnlyWhenNoAgentClaimsThem) {
  TSeen seen;
  TestWindow window(TestWindow::Options{.className = "ZqTriggersClicks"}, Recorder(seen));
  const LPARAM at = MAKELPARAM(150, 110);
  {
    SCOPED_TRACE("a plain right click on the caption runs the default agent at the release");
    ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=WMNCHITTESTMESSAGETRIGGER{\\name=H\\agent={\\action_name=A}}"));
    ::SendMessageW(window.hwnd(), WM_NCRBUTTONDOWN, HTCAPTION, at);
    EXPECT_TRUE(gLog.empty());
    ::SendMessageW(window.hwnd(), WM_NCRBUTTONUP, HTCAPTION, at);
    EXPECT_EQ(gLog, std::vector<std::string>{"A:ON"});
    EXPECT_FALSE(seen.Saw(WM_NCRBUTTONDOWN));
    EXPECT_FALSE(seen.Saw(WM_NCRBUTTONUP));
  }
  {
    SCOPED_TRACE("Shift+right click reaches the window unchanged");
    HoldKeys({VK_SHIFT, VK_LSHIFT}, true);
    ::SendMessageW(window.hwnd(), WM_NCRBUTTONDOWN, HTCAPTION, at);
    ::SendMessageW(window.hwnd(), WM_NCRBUTTONUP, HTCAPTION, at);
    HoldKeys({VK_SHIFT, VK_LSHIFT}, false);
    EXPECT_TRUE(seen.Saw(WM_NCRBUTTONDOWN));
    EXPECT_TRUE(seen.Saw(WM_NCRBUTTONUP));
    EXPECT_EQ(gLog.size(), 1u);
  }
  Detach();
  {
    SCOPED_TRACE("single and double click agents on the minimize button: the window is never minimized");
    gLog.clear();
    seen.Messages.clear();
    ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=WMNCHITTESTMESSAGETRIGGER{\\name=H"
                                                  "\\agent={\\name=single\\action_name=A\\hot_spot=8\\modifiers=1}"
                                                  "\\agent={\\name=double\\action_name=B\\hot_spot=8\\modifiers=1"
                                                  "\\doubleclick=True}}"));
    ::SendMessageW(window.hwnd(), WM_NCLBUTTONDOWN, HTMINBUTTON, at);
    ::SendMessageW(window.hwnd(), WM_NCLBUTTONUP, HTMINBUTTON, at);
    EXPECT_TRUE(gLog.empty()) << "a double click may still follow";
    ASSERT_TRUE(PumpUntil([] { return !gLog.empty(); }));
    EXPECT_EQ(gLog, std::vector<std::string>{"A:ON"});
    gLog.clear();
    ::SendMessageW(window.hwnd(), WM_NCLBUTTONDOWN, HTMINBUTTON, at);
    ::SendMessageW(window.hwnd(), WM_NCLBUTTONUP, HTMINBUTTON, at);
    ::SendMessageW(window.hwnd(), WM_NCLBUTTONDBLCLK, HTMINBUTTON, at);
    ::SendMessageW(window.hwnd(), WM_NCLBUTTONUP, HTMINBUTTON, at);
    EXPECT_EQ(gLog, std::vector<std::string>{"B:ON"});
    // The single click's wait was stopped: it will not run later.
    const auto trigger = TriggerNamed<TWMNCHitTestMessageTrigger>("H");
    ASSERT_TRUE(trigger);
    EXPECT_FALSE(trigger->SingleClickPending());
    EXPECT_FALSE(seen.Saw(WM_NCLBUTTONDOWN));
    EXPECT_FALSE(seen.Saw(WM_NCLBUTTONUP));
    EXPECT_FALSE(seen.Saw(WM_NCLBUTTONDBLCLK));
    EXPECT_FALSE(::IsIconic(window.hwnd()));
  }
}

// ---- hot keys

// Another program (args: the window, a held hot key's atom) posts the library's service message
// as it likes: "attached" (would run the "when the window appears" actions again), the hot key
// (its atom found by name), and "close" with every unregister kind (1 would take every title-bar
// button away for good).
ZQ_TEST_CHILD(service_code_forger) {
  if (args.size() < 2) return 2;
  const auto wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args[0])));
  const auto atom = static_cast<LPARAM>(std::stoul(args[1]));
  const UINT service = RegisterSharedMessages().ServiceMessage;
  ::PostMessageW(wnd, service, svcWindowAttached, 0);
  ::PostMessageW(wnd, service, svcHotKey, atom);
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutW(wnd, service, svcHotKey, atom, SMTO_ABORTIFHUNG, 5000, &answer);
  for (LPARAM kind = 0; kind <= 5; ++kind) ::PostMessageW(wnd, service, svcCloseExtender, kind);
  ::SendMessageTimeoutW(wnd, service, svcCloseExtender, ukDetachAll, SMTO_ABORTIFHUNG, 5000, &answer);
  return 0;
}

TEST_F(TriggersTest, AnotherProgramsAttachHotKeyAndCloseCodesRunNothing) {
  TestWindow window(TestWindow::Options{.className = "ZqTriggersForged"});
  ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=WMCREATEMESSAGETRIGGER{\\name=C\\agent={\\action_name=A}}"
                                                "\\trigger=HOTKEYSTRIGGER{\\name=K\\agent={\\action_name=B"
                                                "\\hotkey=Ctrl+Alt+70}}"));
  ASSERT_TRUE(PumpUntil([] { return Count("A:ON") == 1; }));
  const ATOM atom = ::GlobalFindAtomA(HotKeyAtomName(kHotKeyCtrl | kHotKeyAlt | 70).c_str());
  ASSERT_NE(atom, 0);
  zqtest::ChildProcess forger("service_code_forger",
                              {std::to_string(reinterpret_cast<uintptr_t>(window.hwnd())), std::to_string(atom)});
  ASSERT_EQ(forger.Wait(), 0u);  // served while waiting: the posts came before the last send
  PumpPending();
  EXPECT_EQ(Count("A:ON"), 1u) << "the attach actions ran again";
  EXPECT_EQ(Count("B:ON"), 0u) << "the hot key ran";
  ASSERT_NE(FOwner->Extender, nullptr) << "the extender was closed";

  // The library's own codes still work: the hot key, then the close.
  SendOwnServiceCode(window.hwnd(), svcHotKey, atom);
  EXPECT_EQ(Count("B:ON"), 1u);
  PostOwnServiceCode(window.hwnd(), svcCloseExtender, ukDetachAll);
  EXPECT_TRUE(PumpUntil([&] { return FOwner->Extender == nullptr; }));
}

// Another program (args: the window) posts and sends every service code below 128, each with the
// arguments a guesser would try.
ZQ_TEST_CHILD(every_code_forger) {
  if (args.empty()) return 2;
  const auto wnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args[0])));
  const UINT service = RegisterSharedMessages().ServiceMessage;
  for (WPARAM code = 0; code < 128; ++code) {
    for (LPARAM argument : {LPARAM{0}, LPARAM{1}, LPARAM{-1}, reinterpret_cast<LPARAM>(wnd)})
      ::PostMessageW(wnd, service, code, argument);
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(wnd, service, code, 0, SMTO_ABORTIFHUNG, 5000, &answer);
  }
  return 0;
}

// Every acting code needs its proof before any handler hears it: what another program posts or
// sends reaches the handlers only where the code is harmless; the library's own codes, with their
// notes, still do.
TEST_F(TriggersTest, ServiceCodesOfAnotherProgramReachTheHandlersOnlyWhereHarmless) {
  TestWindow window(TestWindow::Options{.className = "ZqTriggersEveryCode"});
  ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\action=TESTCODERECORDER{\\name=R}"
                                                "\\trigger=WMCREATEMESSAGETRIGGER{\\name=C\\agent={\\action_name=A}}"));
  ASSERT_TRUE(PumpUntil([] { return Count("A:ON") == 1; }));
  gHandledCodes.clear();
  zqtest::ChildProcess forger("every_code_forger", {std::to_string(reinterpret_cast<uintptr_t>(window.hwnd()))});
  ASSERT_EQ(forger.Wait(), 0u);
  PumpPending();
  for (const WPARAM code : gHandledCodes)
    EXPECT_EQ(roads::RequiredProof(roads::TProgram::HookLibrary, roads::TRoadKind::ServiceCode,
                                   static_cast<uint32_t>(code)),
              roads::TProof::Harmless)
        << "code " << code << " reached a handler";
  EXPECT_EQ(gLog, std::vector<std::string>{"A:ON"}) << "an action ran";
  ASSERT_NE(FOwner->Extender, nullptr) << "the extender was closed";

  // The library's own: each acting code with its note reaches the handlers once.
  gHandledCodes.clear();
  const std::vector<WPARAM> own = {svcReapplyRule, svcMoveToMonitorDeferred, svcSelectedMonitors,
                                   svcRunAutomationAgent, svcDragStep};
  for (const WPARAM code : own) PostOwnServiceCode(window.hwnd(), code, 0);
  ASSERT_TRUE(PumpUntil([&] { return gHandledCodes.size() >= own.size(); }));
  EXPECT_EQ(gHandledCodes, own);
}

TEST_F(TriggersTest, HotKeyAgentsHoldTheirAtomsAndRunOnlyTheirKey) {
  TSeen seen;
  TestWindow window(TestWindow::Options{.className = "ZqTriggersKeys"}, Recorder(seen));
  const std::string nameA = HotKeyAtomName(kHotKeyCtrl | kHotKeyAlt | 65);
  const std::string nameB = HotKeyAtomName(kHotKeyCtrl | 66);
  EXPECT_EQ(nameA, "VTHotkey_{0FB69C10-4AB2-45C6-BF5A-067655B0311A}Ctrl+Alt+65");
  ASSERT_EQ(::GlobalFindAtomA(nameA.c_str()), 0);
  // A stored text in another order names the same key.
  ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=HOTKEYSTRIGGER{\\name=K"
                                                "\\agent={\\name=a\\action_name=A\\hotkey=Alt+Ctrl+65}"
                                                "\\agent={\\name=b\\action_name=B\\hotkey=Ctrl+66}}"));
  const ATOM atomA = ::GlobalFindAtomA(nameA.c_str());
  const ATOM atomB = ::GlobalFindAtomA(nameB.c_str());
  ASSERT_NE(atomA, 0);
  ASSERT_NE(atomB, 0);
  // The library's own code (the raw-input road's, with its note) runs the key's action.
  SendOwnServiceCode(window.hwnd(), svcHotKey, atomA);
  EXPECT_EQ(gLog, std::vector<std::string>{"A:ON"});
  // The same code without a note (any process may post one; no center confirms it) runs nothing.
  ::SendMessageW(window.hwnd(), ServiceMsg(), svcHotKey, atomA);
  EXPECT_EQ(gLog, std::vector<std::string>{"A:ON"});
  // An atom that no agent holds runs nothing either; all are consumed.
  const ATOM stranger = ::GlobalAddAtomA("ZqTriggersStrangerAtom");
  SendOwnServiceCode(window.hwnd(), svcHotKey, stranger);
  ::GlobalDeleteAtom(stranger);
  EXPECT_EQ(gLog, std::vector<std::string>{"A:ON"});
  EXPECT_EQ(std::count(seen.ServiceCodes.begin(), seen.ServiceCodes.end(), WPARAM{svcHotKey}), 0);
  // The operations show the key.
  const auto action = std::dynamic_pointer_cast<IEAAction>(FOwner->Extender->GetActions()->GetItemByName("A"));
  ASSERT_TRUE(action);
  EXPECT_EQ(action->GetOperations().GetItems(0)->GetHotKeyInfo(), kHotKeyCtrl | kHotKeyAlt | 65u);
  Detach();
  EXPECT_EQ(::GlobalFindAtomA(nameA.c_str()), 0) << "the atom lives only while attached";
  EXPECT_EQ(::GlobalFindAtomA(nameB.c_str()), 0);
}

TEST_F(TriggersTest, HotKeyAgentOfAShowUIKindWithoutMenuLosesItsKey) {
  TestWindow window(TestWindow::Options{.className = "ZqTriggersKeys2"});
  // The test action has no caption-button menu, so no extended UI for the key.
  ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=HOTKEYSTRIGGER{\\name=K\\agent={\\name=a\\action_name=A"
                                                "\\action_kind=show_ui\\hotkey=Ctrl+Shift+67}}"));
  EXPECT_EQ(::GlobalFindAtomA(HotKeyAtomName(kHotKeyCtrl | kHotKeyShift | 67).c_str()), 0);
}

// ---- synchronized actions

TEST_F(TriggersTest, SynchronizedActionFollowsItsSourceAndRestores) {
  TestWindow window(TestWindow::Options{.className = "ZqTriggersSync"});
  ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=SYNCHRONIZEACTIONSTRIGGER{\\name=S\\source_action=A"
                                                "\\agent={\\action_name=B\\operation_name_map=ON=OFF;OFF=_RESTORE_}}"));
  const auto actions = FOwner->Extender->GetActions();
  const auto a = std::dynamic_pointer_cast<IEAAction>(actions->GetItemByName("A"));
  const auto b = std::dynamic_pointer_cast<IEAAction>(actions->GetItemByName("B"));
  ASSERT_TRUE(a && b);
  b->ExecuteOperation("ON", nullptr);
  gLog.clear();
  // A applies ON: B goes to OFF and remembers ON; A applies OFF: B goes back to ON.
  a->ExecuteOperation("ON", nullptr);
  a->ExecuteOperation("OFF", nullptr);
  EXPECT_EQ(gLog, (std::vector<std::string>{"A:ON", "B:OFF", "A:OFF", "B:ON"}));
  // Nothing remembered now: another OFF of A leaves B alone.
  gLog.clear();
  a->ExecuteOperation("OFF", nullptr);
  EXPECT_EQ(gLog, std::vector<std::string>{"A:OFF"});
  {
    SCOPED_TRACE("a source that does not exist: nothing is observed");
    Detach();
    gLog.clear();
    ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=SYNCHRONIZEACTIONSTRIGGER{\\name=S\\source_action=Gone"
                                                  "\\agent={\\action_name=B\\operation_name_map=ON=OFF}}"));
    std::dynamic_pointer_cast<IEAAction>(FOwner->Extender->GetActions()->GetItemByName("A"))->ExecuteOperation("ON", nullptr);
    EXPECT_EQ(gLog, std::vector<std::string>{"A:ON"});
  }
}

// ---- automation

TEST_F(TriggersTest, AutomationRunsAllowedAgentsInArrivalOrder) {
  TestWindow window(TestWindow::Options{.className = "ZqTriggersAuto"});
  ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=AUTOMATIONTRIGGER{\\name=Automation}"));
  const auto trigger = TriggerNamed<TAutomationTrigger>("Automation");
  ASSERT_TRUE(trigger);
  const auto request = [](const std::string& action, const std::string& operation, const std::string& extra = {}) {
    return "MESSAGEAGENT{\\action_name=" + action + "\\action_kind=concrete\\operation_name=" + operation + extra + "}";
  };
  // Two requests before the window handles either: two runs, in order.
  trigger->OnMessageFromServer(32, request("B", "OFF"));
  trigger->OnMessageFromServer(32, request("A", "ON"));
  // Ignored: other codes and empty data.
  trigger->OnMessageFromServer(31, request("A", "OFF"));
  trigger->OnMessageFromServer(32, "");
  // Refused: a program to start.
  trigger->OnMessageFromServer(32, request("A", "OFF", "\\filename=cmd.exe"));
  ASSERT_TRUE(PumpUntil([&] { return trigger->RefusedCount() == 1; }));
  PumpPending();
  EXPECT_EQ(gLog, (std::vector<std::string>{"B:OFF", "A:ON"}));
}

// ---- the notepad title patch

// Through the import slot at every call: the compiler may keep an import's address it loaded
// once for later calls in the same function.
__attribute__((noinline)) BOOL SetTitle(HWND wnd, const wchar_t* text) { return ::SetWindowTextW(wnd, text); }

TEST(NotepadTitlePatch, OnlyNotepadFromBuild18362AndAnUnchangedTitleIsNotSetAgain) {
  struct Case {
    bool windows10;
    uint32_t build;
    const char* exe;
    bool wanted;
  } cases[] = {
      {true, 18362, "notepad.exe", true},  {true, 19045, "notepad.exe", true},   {true, 18361, "notepad.exe", false},
      {false, 18362, "notepad.exe", false}, {true, 19045, "notepad2.exe", false}, {true, 19045, "wordpad.exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exe) + " " + std::to_string(c.build));
    EXPECT_EQ(NotepadTitlePatchWanted(c.windows10, c.build, c.exe), c.wanted);
  }

  // The in-flight counter, as the library has it in a host (the patched call counts in it).
  if (!HasProcessLocalStorage()) OpenProcessLocalStorage();
  ASSERT_TRUE(HasProcessLocalStorage());
  int setTexts = 0;
  LONG inFlight = -1;
  TestWindow window(TestWindow::Options{.className = "ZqTriggersNotepad", .caption = "Untitled - Notepad"},
                    [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
                      if (msg == WM_SETTEXT) {
                        ++setTexts;
                        inFlight = GetActiveCallCount();
                      }
                      return false;
                    });
  {
    SCOPED_TRACE("not wanted: nothing is patched");
    StartNotepadTitlePatch(false, ::GetModuleHandleW(nullptr));
    EXPECT_FALSE(NotepadTitlePatchInstalled());
    StopNotepadTitlePatch();
  }
  // This program imports SetWindowTextW like notepad does.
  StartNotepadTitlePatch(true, ::GetModuleHandleW(nullptr));
  ASSERT_TRUE(NotepadTitlePatchInstalled());
  EXPECT_TRUE(SetTitle(window.hwnd(), L"Untitled - Notepad")) << "an unchanged title is no failure";
  EXPECT_EQ(setTexts, 0);
  EXPECT_TRUE(SetTitle(window.hwnd(), L"notes.txt - Notepad"));
  EXPECT_EQ(setTexts, 1);
  EXPECT_EQ(inFlight, 1) << "the patched call is not counted as our code in flight";
  {
    SCOPED_TRACE("told to unload: the import is given back at once, and taken again on a reload");
    const auto application = std::make_shared<TEmbeddedApplication>();
    application->OnUnloading();
    SetTitle(window.hwnd(), L"notes.txt - Notepad");
    EXPECT_EQ(setTexts, 2) << "the import still leads into the library";
    EXPECT_EQ(inFlight, 0);
    application->OnReloading();
    SetTitle(window.hwnd(), L"notes.txt - Notepad");
    EXPECT_EQ(setTexts, 2) << "the reload did not redirect the import again";
    setTexts = 1;
  }
  StopNotepadTitlePatch();
  EXPECT_FALSE(NotepadTitlePatchInstalled());
  SetTitle(window.hwnd(), L"notes.txt - Notepad");
  EXPECT_EQ(setTexts, 2) << "the import is given back";
}

#else  // ZQ_POINTER_TESTS: the real pointer and keyboard state, so alone

// ---- hover

void MoveCursor(int x, int y) {
  ASSERT_TRUE(zqtest::PlacePointer(POINT{x, y})) << "the pointer never reached " << x << "," << y;
}

TEST_F(TriggersTest, GhostInteractionAppliesWhileKeysAreHeldOverTheWindow) {
  // The pointer away before the window appears, so that no mouse move enters it.
  MoveCursor(50, 50);
  TestWindow window(TestWindow::Options{.className = "ZqTriggersHover", .rect = {200, 200, 600, 500}});
  PumpPending();
  ASSERT_TRUE(Attach(window.hwnd(), Actions() + "\\trigger=GHOSTINTERACTIONTRIGGER{\\name=G\\modifiers=Ctrl+0"
                                                "\\agent={\\action_name=A\\action_kind=concrete\\operation_name=ON}}"));
  const auto trigger = TriggerNamed<TGhostInteractionTrigger>("G");
  ASSERT_TRUE(trigger);
  // Waits for so many of the trigger's 100 ms checks.
  const auto waitTicks = [&](int count) {
    const int until = trigger->CheckCount() + count;
    ASSERT_TRUE(PumpUntil([&] { return trigger->CheckCount() >= until; }, 5s));
  };
  // Waits until the condition holds, for at most so many checks.
  const auto withinTicks = [&](int count, const std::function<bool()>& condition) {
    const int until = trigger->CheckCount() + count;
    return PumpUntil([&] { return condition() || trigger->CheckCount() >= until; }, 5s) && condition();
  };
  // Held Control outside: nothing.
  HoldKeys({VK_CONTROL, VK_LCONTROL}, true);
  waitTicks(2);
  EXPECT_TRUE(gLog.empty());
  {
    SCOPED_TRACE("Control held, pointer inside: applied at a check");
    MoveCursor(400, 350);
    EXPECT_TRUE(withinTicks(5, [] { return Count("A:hover:ON") == 1; }));
  }
  {
    SCOPED_TRACE("releasing Control over the window keeps it; leaving removes it");
    HoldKeys({VK_CONTROL, VK_LCONTROL}, false);
    waitTicks(2);
    EXPECT_EQ(Count("A:unhover"), 0u);
    MoveCursor(50, 50);
    // Known difference: Wine finds the window under the pointer a check or two after the move.
    EXPECT_TRUE(withinTicks(5, [] { return Count("A:unhover") == 1; }));
  }
  {
    SCOPED_TRACE("Control+Shift is not Control (a window that gets mouse moves enters on them anyway)");
    HoldKeys({VK_CONTROL, VK_LCONTROL, VK_SHIFT, VK_LSHIFT}, true);
    MoveCursor(400, 350);
    EXPECT_FALSE(trigger->IsMouseInside());
    HoldKeys({VK_SHIFT, VK_LSHIFT}, false);
    EXPECT_TRUE(trigger->IsMouseInside());
    HoldKeys({VK_CONTROL, VK_LCONTROL}, false);
    EXPECT_FALSE(trigger->IsMouseInside()) << "no modifiers held: a ghost trigger never enters by its check";
  }
  {
    SCOPED_TRACE("an applied effect is removed when the rule lets go of the window");
    HoldKeys({VK_CONTROL, VK_LCONTROL}, true);
    EXPECT_TRUE(withinTicks(5, [] { return Count("A:hover:ON") == 2; }));
    Detach();
    EXPECT_EQ(Count("A:unhover"), 2u);
  }
  ::SetCursorPos(50, 50);
}

#endif

}  // namespace
