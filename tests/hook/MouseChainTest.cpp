// Mouse input in other programs, through the whole road: the test center starts from a
// configuration folder written here, with the drag and scroll plugins switched on in the
// registry, and starts the 64-bit host, whose hook library enters the target programs (children
// of this program). Real input from SendInput then drags and sizes a window of another process
// with Alt held, turns the wheel over an inactive window of another process, and presses on a
// child window that another process placed inside the target (the press is seen in the child's
// process and goes to the target's process through the center). When the center goes, a
// running corner resize ends and nothing acts on the mouse any longer.
//
// Known differences under Wine (recorded here, checked on Windows by the same code):
// - Windows joins the input queues of a parent and a child window of different threads; Wine
//   does not, so the process that places its child inside the target joins them itself.
// - Wine delivers a real wheel notch to the window under the pointer (as Windows 10 does with
//   "scroll inactive windows" on), never to the focus window of the program in front: the
//   delivery the plugin redirects is made by the front program posting the notch to itself.
// - Wine keeps a window's scroll bars in its own process: another process reads none of them
//   (GetScrollBarInfo fails), so the plugin sees no bar and posts no lines there.
// - Wine now and then takes synthesized modifier keys back when it syncs the desktop's keyboard
//   with the display's (after a move loop): a press made without them is made again.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/AskCenter.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RealInput.h"
#include "tests/hook/RuleXmlBuilder.h"
#include "tests/hook/WholeRoad.h"
#include "tests/testlib/TestProgram.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace std::chrono_literals;
using zqtest::ChildProcess;
using zqtest::HasExtender;
using zqtest::SendKey;
using zqtest::SendMouseAt;
using zqtest::WaitForExtender;
using zqtest::PumpUntil;
using zqtest::TProgram;
using zqtest::WriteNumber;
using zqtest::WriteString;
using zqtest::TempFolder;

constexpr char kTargetClass[] = "ZqMouseChainTarget";
constexpr char kFrontClass[] = "ZqMouseChainFront";
constexpr char kInsetClass[] = "ZqMouseChainInset";
constexpr RECT kTargetPlace{420, 160, 900, 560};
constexpr RECT kFrontPlace{20, 40, 380, 400};
constexpr int kScrollSpeed = 3;

const std::string kPluginsKey = std::string(kCommandCenterKey) + "\\Plugins";

// Questions the test asks a window of a child about what reached it (its own process counts).
enum : UINT {
  kAskCount = WM_APP + 1,  // wParam: a message id; answers how often it arrived
  kAskLastWParam,          // wParam: a message id; answers its last wParam
  kAskClear,               // forgets what arrived
  kAskHeld,                // answers the modifiers this thread sees held (kShift, kAlt)
  kAskPostWheel,           // wParam: a wheel delta; posts that notch to the asked window itself
  kHeldAtPress = WM_APP + 100,  // with kAskLastWParam: the modifiers held at the last press
};

// Rules for the target and the front window: an empty caption-button trigger each, so that an
// extender answering tells that the hook library is in the process and talks to the center.
std::string RulesFile() {
  return zqtest::RulesFileXml({zqtest::WindowRuleXml("Mouse target", kTargetClass, {}),
                               zqtest::WindowRuleXml("Mouse front", kFrontClass, {})});
}

// The options file declares the drag plugin's modifier option, which the center's built-in
// options leave to the file the configuration program saves; the values come from the registry.
constexpr char kOptionsFile[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Options>
  <content>
    <Options name="Registry" type="REGISTRYOPTIONS">
      <content>
        <object name="PluginsOptions" type="PLUGINSOPTIONS">
          <content>
            <object name="DragWindow" type="PLUGINOPTIONS">
              <content>
                <object name="modifiers" type="PLUGINOPTIONS"><params><param name="ParamType">String</param><param name="ParamValue">Win+Ctrl+0</param></params></object>
              </content>
            </object>
          </content>
        </object>
      </content>
    </Options>
  </content>
</Options>
)";

LRESULT Ask(HWND wnd, UINT question, WPARAM about = 0) {
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutW(wnd, question, about, 0, SMTO_ABORTIFHUNG, 5000, &answer);
  return static_cast<LRESULT>(answer);
}

int Count(HWND wnd, UINT message) {
  return static_cast<int>(Ask(wnd, kAskCount, message));
}

HWND WaitForWindow(const char* className) {
  HWND wnd = nullptr;
  PumpUntil([&] { return (wnd = ::FindWindowA(className, nullptr)) != nullptr && ::IsWindowVisible(wnd); }, 20000ms);
  return wnd;
}

RECT RectOf(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return r;
}

// ---- input

// Puts the pointer at the point where every program of the desktop will read it. Under Wine a
// window's move or sizing loop holds X's pointer, so X never hears of the moves made meanwhile (Wine
// refuses to warp a pointer another client holds); afterwards any program that reads the pointer
// more than 100 ms after its last move (the hook library does, for the parts of the target's rule)
// takes X's old place back, and a press then starts its loop from there. So the pointer is placed
// again until a read that went to X finds it at the point.
bool PointerTo(POINT at) {
  SendMouseAt(0, at);
  ULONGLONG since = 0;
  return PumpUntil([&] {
    if (!since || !zqtest::CursorAt(at)) {
      if (!zqtest::PlacePointer(at, 2000ms)) return false;
      since = ::GetTickCount64();
      return false;
    }
    // Unmoved for longer than Wine answers from its own copy: the last read was X's.
    return ::GetTickCount64() - since > 150;
  }, 10000ms);
}

// Moves the pointer until the window's rectangle is the expected one (Wine now and then drops a
// move that comes while the window itself moves: sent again).
bool MoveUntilRect(HWND wnd, POINT to, const RECT& expected) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    SendMouseAt(0, to);
    if (PumpUntil([&] {
          const RECT now = RectOf(wnd);
          return ::EqualRect(&now, &expected) != FALSE;
        }, 1000ms))
      return true;
  }
  return false;
}

// Modifier sets as the plugins read them (one bit per key: Win, Ctrl, Shift, Alt).
constexpr int kShift = 4, kAlt = 8;

void SendModifiers(int mask, bool up) {
  if (mask & kShift) SendKey(VK_SHIFT, up);
  if (mask & kAlt) SendKey(VK_MENU, up);
}

// What became of a press with modifiers held.
struct TPress {
  bool LoopStarted = false;  // the pressed window's move or sizing loop runs
  bool Reached = false;      // the press reached the window under the pointer
  int Held = 0;              // the modifiers that window's thread saw at the press
};

// Holds the modifiers until the thread of `pressed` sees them, presses the button at the point
// and waits for the outcome; a press that did not start a loop is let go with its keys. Wine now
// and then takes synthesized keys back when it syncs the desktop's keyboard with the display's
// (after a move loop): a press that reached the window without all of them is made again.
TPress PressWith(HWND moved, HWND pressed, POINT at, bool right, int modifiers) {
  const DWORD down = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  const DWORD up = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  const UINT reached = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
  TPress press;
  for (int attempt = 0; attempt < 5; ++attempt) {
    Ask(moved, kAskClear);
    Ask(pressed, kAskClear);
    for (int again = 0; again < 5 && Ask(pressed, kAskHeld) != modifiers; ++again) {
      SendModifiers(modifiers, false);
      PumpUntil([&] { return Ask(pressed, kAskHeld) == modifiers; }, 1000ms);
    }
    SendMouseAt(down, at);
    PumpUntil([&] { return Count(moved, WM_ENTERSIZEMOVE) > 0 || Count(pressed, reached) > 0; }, 5000ms);
    press.LoopStarted = Count(moved, WM_ENTERSIZEMOVE) > 0;
    press.Reached = Count(pressed, reached) > 0;
    press.Held = static_cast<int>(Ask(pressed, kAskLastWParam, kHeldAtPress));
    if (press.LoopStarted) return press;
    SendMouseAt(up, at);
    SendModifiers(modifiers, true);
    if (!press.Reached || press.Held == modifiers) return press;
  }
  return press;
}

// ---- the fixture

class MouseChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSharedIdentifiers();
    FConfig.Write("WindowRules.ini", RulesFile());
    FConfig.Write("options.ini", kOptionsFile);
    WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
    // The library from the shared program folder, the one every whole-road test of the session
    // loads, whatever other tests left in the shared registry (its temporary copy would be a
    // foreign copy beside the one the earlier tests left in the long-lived processes).
    zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", 1);
    WriteNumber(HKEY_CURRENT_USER, kPluginsKey + "\\DragWindow", "Enabled", 1);
    WriteString(HKEY_CURRENT_USER, kPluginsKey + "\\DragWindow", "modifiers", "Alt+0");
    WriteNumber(HKEY_CURRENT_USER, kPluginsKey + "\\ScrollWindow", "Enabled", 1);
  }
  void TearDown() override {
    SendModifiers(kShift | kAlt, true);
    // Later centers of this session must not find the mouse plugins on.
    ::RegDeleteTreeA(HKEY_CURRENT_USER, (kPluginsKey + "\\DragWindow").c_str());
    ::RegDeleteTreeA(HKEY_CURRENT_USER, (kPluginsKey + "\\ScrollWindow").c_str());
  }
  std::string Log() { return FConfig.Read("CenterEvents.log"); }

  void StartCenter() {
    ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
    FCenter = std::make_unique<TProgram>(FProgram.File("ZelquarCenter.exe"));
    ASSERT_TRUE(FCenter->Started());
    ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  }

  // An Alt+left press at a point: the drag plugin of the process that sees the press starts the
  // move loop of `moved`. Until that plugin has its settings the press reaches `pressed`: pressed
  // again. True once the move loop runs (Alt and the button still held).
  bool StartAltDrag(HWND moved, HWND pressed, POINT at) {
    if (!PointerTo(at)) return false;
    return PumpUntil([&] { return PressWith(moved, pressed, at, false, kAlt).LoopStarted; }, 60000ms);
  }

  // Moves a window held in its move loop by (dx, dy), lets go, and waits for the loop to end.
  bool DragBy(HWND moved, POINT from, int dx, int dy) {
    RECT expected = RectOf(moved);
    ::OffsetRect(&expected, dx, dy);
    const bool followed = MoveUntilRect(moved, {from.x + dx, from.y + dy}, expected);
    const RECT reached = RectOf(moved);
    const int endedEarly = Count(moved, WM_EXITSIZEMOVE), sizing = Count(moved, WM_SIZING);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    SendMouseAt(MOUSEEVENTF_LEFTUP, {from.x + dx, from.y + dy});
    const bool ended = PumpUntil([&] { return Count(moved, WM_EXITSIZEMOVE) > 0; }, 10000ms);
    SendModifiers(kAlt, true);
    EXPECT_TRUE(followed) << "the window did not follow the pointer: at " << reached.left << "," << reached.top
                          << " instead of " << expected.left << "," << expected.top << "; the loop ended "
                          << endedEarly << " times before the release, " << sizing << " sizing steps, pointer at "
                          << cursor.x << "," << cursor.y;
    EXPECT_TRUE(ended) << "the release did not end the move loop";
    return followed && ended;
  }

  zqtest::ChainProgramFolder FProgram;
  TempFolder FConfig{"zq_mouse_chain_conf_"};
  std::unique_ptr<TProgram> FCenter;
};

// Alt and the left button move another program's window from anywhere inside it; Alt and the
// right button in its lower left quarter size it from that corner; Alt+Shift does nothing.
TEST_F(MouseChainTest, AltDragsMoveAndSizeAnotherProgramsWindow) {
  ChildProcess target("Target");
  const HWND wnd = WaitForWindow(kTargetClass);
  ASSERT_TRUE(wnd);
  StartCenter();
  ASSERT_TRUE(WaitForExtender(wnd)) << "the hook library never entered the target\n" << Log();
  ::SetForegroundWindow(wnd);
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == wnd; }, 5000ms));

  const RECT before = RectOf(wnd);
  const POINT grab{before.left + 150, before.top + 150};
  ASSERT_TRUE(StartAltDrag(wnd, wnd, grab)) << "Alt and a left press never moved the target\n" << Log();
  ASSERT_TRUE(DragBy(wnd, grab, 60, 40));
  EXPECT_EQ(Count(wnd, WM_LBUTTONDOWN), 0) << "the press reached the window";
  RECT after = RectOf(wnd);
  EXPECT_EQ(after.left - before.left, 60);
  EXPECT_EQ(after.top - before.top, 40);
  EXPECT_EQ(after.right - after.left, before.right - before.left);

  // The right button in the lower left quarter: the system's sizing loop from that corner, ended
  // by the right release.
  const RECT moved = RectOf(wnd);
  const POINT corner{moved.left + 40, moved.bottom - 40};
  ASSERT_TRUE(PointerTo(corner));
  const TPress sizing = PressWith(wnd, wnd, corner, true, kAlt);
  ASSERT_TRUE(sizing.LoopStarted) << "no sizing loop; the right press reached the window: " << sizing.Reached
                                  << ", modifiers held " << sizing.Held;
  const RECT sized{moved.left - 30, moved.top, moved.right, moved.bottom + 20};
  EXPECT_TRUE(MoveUntilRect(wnd, {corner.x - 30, corner.y + 20}, sized));
  SendMouseAt(MOUSEEVENTF_RIGHTUP, {corner.x - 30, corner.y + 20});
  EXPECT_TRUE(PumpUntil([&] { return Count(wnd, WM_EXITSIZEMOVE) > 0; }, 10000ms))
      << "the right release did not end the sizing loop";
  SendModifiers(kAlt, true);
  EXPECT_EQ(Ask(wnd, kAskLastWParam, WM_SIZING), static_cast<LRESULT>(WMSZ_BOTTOMLEFT));
  EXPECT_EQ(Count(wnd, WM_RBUTTONDOWN), 0) << "the right press reached the window";
  after = RectOf(wnd);
  EXPECT_TRUE(::EqualRect(&after, &sized)) << after.left << "," << after.top << "," << after.right << "," << after.bottom;

  // Alt with Shift is not the configured combination: the press reaches the window.
  const POINT inside{after.left + 150, after.top + 150};
  ASSERT_TRUE(PointerTo(inside));
  const TPress shifted = PressWith(wnd, wnd, inside, false, kShift | kAlt);
  EXPECT_FALSE(shifted.LoopStarted);
  EXPECT_TRUE(shifted.Reached);
  EXPECT_EQ(shifted.Held, kShift | kAlt);
}

// A child window that another program placed inside the target: the press is seen in the
// child's process, which sends it to the center (command 45); the center passes it on to the
// target's process, whose drag plugin runs the move or the sizing loop. The child never sees
// the press.
TEST_F(MouseChainTest, APressOnAnotherProcesssWindowIsRelayedThroughTheCenter) {
  ChildProcess target("Target");
  const HWND wnd = WaitForWindow(kTargetClass);
  ASSERT_TRUE(wnd);
  ChildProcess insetProcess("Inset");
  HWND inset = nullptr;
  PumpUntil([&] {
    return (inset = ::FindWindowExA(wnd, nullptr, kInsetClass, nullptr)) != nullptr && ::IsWindowVisible(inset);
  }, 20000ms);
  ASSERT_TRUE(inset);
  ASSERT_EQ(::GetAncestor(inset, GA_ROOT), wnd);
  StartCenter();
  ASSERT_TRUE(WaitForExtender(wnd)) << Log();
  ::SetForegroundWindow(wnd);
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == wnd; }, 5000ms));

  const RECT before = RectOf(wnd);
  const RECT insetRect = RectOf(inset);
  const POINT grab{(insetRect.left + insetRect.right) / 2, (insetRect.top + insetRect.bottom) / 2};
  ASSERT_TRUE(PumpUntil([&] { return ::WindowFromPoint(grab) == inset; }, 5000ms));
  ASSERT_TRUE(StartAltDrag(wnd, inset, grab)) << "the relayed press never moved the target\n" << Log();
  ASSERT_TRUE(DragBy(wnd, grab, 50, 30));
  EXPECT_EQ(Count(inset, WM_LBUTTONDOWN), 0) << "the press reached the child";
  const RECT after = RectOf(wnd);
  EXPECT_EQ(after.left - before.left, 50);
  EXPECT_EQ(after.top - before.top, 30);

  // Alt and the right button on the child: the target sizes from its corner nearest the pointer
  // (the child sits in the upper left quarter), and the right release ends it.
  const RECT insetNow = RectOf(inset);
  const POINT press{(insetNow.left + insetNow.right) / 2, (insetNow.top + insetNow.bottom) / 2};
  ASSERT_TRUE(PointerTo(press));
  const TPress sizing = PressWith(wnd, inset, press, true, kAlt);
  if (!sizing.LoopStarted) {
    // Where the press went: to the target itself, through the relay (the posted non-client press),
    // or nowhere in time.
    const int ownPress = Count(wnd, WM_RBUTTONDOWN), relayed = Count(wnd, WM_NCLBUTTONDOWN);
    const bool late = PumpUntil([&] { return Count(wnd, WM_ENTERSIZEMOVE) > 0; }, 15000ms);
    ADD_FAILURE() << "no sizing loop: the target got the press " << ownPress << " times, the relayed press "
                  << relayed << " times (" << Count(wnd, WM_NCLBUTTONDOWN) << " after 15 s more), the loop started "
                  << (late ? "later" : "never");
  }
  ASSERT_TRUE(sizing.LoopStarted) << "no sizing loop; the right press reached the child: " << sizing.Reached << Log();
  const RECT sized{after.left - 20, after.top - 10, after.right, after.bottom};
  EXPECT_TRUE(MoveUntilRect(wnd, {press.x - 20, press.y - 10}, sized));
  SendMouseAt(MOUSEEVENTF_RIGHTUP, {press.x - 20, press.y - 10});
  EXPECT_TRUE(PumpUntil([&] { return Count(wnd, WM_EXITSIZEMOVE) > 0; }, 10000ms))
      << "the right release did not end the sizing loop";
  SendModifiers(kAlt, true);
  EXPECT_EQ(Ask(wnd, kAskLastWParam, WM_SIZING), static_cast<LRESULT>(WMSZ_TOPLEFT));
  EXPECT_EQ(Count(inset, WM_RBUTTONDOWN), 0) << "the right press reached the child";
}

// The wheel over an inactive window of another program scrolls that window: the front program's
// hook sends it the notch times the window's speed, and lines when it did not move; the front
// window gets nothing. A real notch, which Wine delivers to the window under the pointer itself,
// the plugin leaves alone.
TEST_F(MouseChainTest, TheWheelOverAnInactiveWindowOfAnotherProgramScrollsIt) {
  ChildProcess target("Target");
  const HWND wnd = WaitForWindow(kTargetClass);
  ASSERT_TRUE(wnd);
  ChildProcess frontProcess("Front");
  const HWND front = WaitForWindow(kFrontClass);
  ASSERT_TRUE(front);
  StartCenter();
  ASSERT_TRUE(WaitForExtender(wnd)) << Log();
  ASSERT_TRUE(WaitForExtender(front)) << Log();
  ::SetForegroundWindow(front);
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == front; }, 5000ms));

  // Lines only where another process can read the bar (not under Wine: see the top).
  SCROLLBARINFO bar{};
  bar.cbSize = sizeof(bar);
  const bool barReadable = ::GetScrollBarInfo(wnd, OBJID_VSCROLL, &bar) != FALSE;
  const int lines = barReadable ? kScrollSpeed : 0;
  RECT client{};
  ::GetClientRect(wnd, &client);
  POINT inside{client.right / 2, client.bottom / 2};
  ::ClientToScreen(wnd, &inside);
  ASSERT_TRUE(PointerTo(inside));
  // Until the front program's scroll plugin has its settings, the front window keeps the notch.
  ASSERT_TRUE(PumpUntil([&] {
    Ask(wnd, kAskClear);
    Ask(front, kAskClear);
    Ask(front, kAskPostWheel, static_cast<WPARAM>(-WHEEL_DELTA));
    PumpUntil([&] { return Count(wnd, WM_MOUSEWHEEL) > 0 || Count(front, WM_MOUSEWHEEL) > 0; }, 5000ms);
    return Count(wnd, WM_MOUSEWHEEL) > 0;
  }, 60000ms)) << "the wheel never reached the inactive window\n" << Log();

  Ask(wnd, kAskClear);
  Ask(front, kAskClear);
  Ask(front, kAskPostWheel, static_cast<WPARAM>(-WHEEL_DELTA));
  EXPECT_TRUE(PumpUntil([&] { return Count(wnd, WM_MOUSEWHEEL) > 0 && Count(wnd, WM_VSCROLL) >= lines; }, 10000ms))
      << "lines " << Count(wnd, WM_VSCROLL);
  EXPECT_EQ(Count(wnd, WM_MOUSEWHEEL), 1);
  EXPECT_EQ(static_cast<short>(HIWORD(Ask(wnd, kAskLastWParam, WM_MOUSEWHEEL))), -WHEEL_DELTA * kScrollSpeed);
  EXPECT_EQ(Count(wnd, WM_VSCROLL), lines);
  if (lines) {
    EXPECT_EQ(Ask(wnd, kAskLastWParam, WM_VSCROLL), static_cast<LRESULT>(SB_LINEDOWN));
  }
  EXPECT_EQ(Count(front, WM_MOUSEWHEEL), 0) << "the front window got the wheel too";
  EXPECT_EQ(::GetForegroundWindow(), front) << "the scrolled window came to the front";

  // A real notch, which Wine itself delivers to the window under the pointer: once, as it is.
  Ask(wnd, kAskClear);
  Ask(front, kAskClear);
  SendMouseAt(MOUSEEVENTF_WHEEL, inside, static_cast<DWORD>(-WHEEL_DELTA));
  EXPECT_TRUE(PumpUntil([&] { return Count(wnd, WM_MOUSEWHEEL) + Count(front, WM_MOUSEWHEEL) > 0; }, 5000ms));
  EXPECT_EQ(Count(wnd, WM_MOUSEWHEEL) + Count(front, WM_MOUSEWHEEL), 1);
  EXPECT_EQ(static_cast<short>(HIWORD(Ask(wnd, kAskLastWParam, WM_MOUSEWHEEL))), -WHEEL_DELTA);
}

// No window lost: a corner resize runs when the center goes (it exits, or it is killed); the
// sizing loop ends though the right button is still held, and afterwards Alt and a press reach
// the window, and the wheel stays with the front window.
enum class TEnding { Exit, Kill };

void EndCenter(TProgram& center, TEnding ending, const zqtest::ChainProgramFolder& folder) {
  if (ending == TEnding::Kill) {
    center.Kill();
    return;
  }
  EXPECT_TRUE(zqtest::AskCenter(folder, kAskCenterClose)) << "the close request was not served";
}

class MouseChainEndingTest : public MouseChainTest, public ::testing::WithParamInterface<TEnding> {};

TEST_P(MouseChainEndingTest, NoWindowLostWhenTheCenterGoes) {
  ChildProcess target("Target");
  const HWND wnd = WaitForWindow(kTargetClass);
  ASSERT_TRUE(wnd);
  ChildProcess frontProcess("Front");
  const HWND front = WaitForWindow(kFrontClass);
  ASSERT_TRUE(front);
  StartCenter();
  ASSERT_TRUE(WaitForExtender(wnd)) << Log();
  ASSERT_TRUE(WaitForExtender(front)) << Log();
  ::SetForegroundWindow(wnd);
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == wnd; }, 5000ms));

  // A corner resize that the center's end meets (pressed again until the plugin has its settings).
  RECT place = RectOf(wnd);
  const POINT corner{place.left + 40, place.bottom - 40};
  ASSERT_TRUE(PointerTo(corner));
  ASSERT_TRUE(PumpUntil([&] { return PressWith(wnd, wnd, corner, true, kAlt).LoopStarted; }, 60000ms))
      << "no sizing loop\n" << Log();
  SendModifiers(kAlt, true);

  EndCenter(*FCenter, GetParam(), FProgram);
  if (GetParam() == TEnding::Exit) {
    EXPECT_TRUE(FCenter->Ended()) << "the center did not end";
  }
  EXPECT_TRUE(PumpUntil([&] { return Count(wnd, WM_EXITSIZEMOVE) > 0; }, 30000ms))
      << "the sizing loop still runs after the center went";
  SendMouseAt(MOUSEEVENTF_RIGHTUP, corner);
  ASSERT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms)) << "the library still serves the target";

  // Nothing acts any longer: Alt and a press reach the window.
  place = RectOf(wnd);
  const POINT inside{place.left + 150, place.top + 150};
  ASSERT_TRUE(PointerTo(inside));
  const TPress press = PressWith(wnd, wnd, inside, false, kAlt);
  EXPECT_FALSE(press.LoopStarted);
  EXPECT_TRUE(press.Reached);
  EXPECT_EQ(press.Held, kAlt);
  const RECT after = RectOf(wnd);
  EXPECT_TRUE(::EqualRect(&after, &place));

  // The wheel over the inactive target stays with the front window.
  ::SetForegroundWindow(front);
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == front; }, 5000ms));
  Ask(wnd, kAskClear);
  Ask(front, kAskClear);
  Ask(front, kAskPostWheel, static_cast<WPARAM>(-WHEEL_DELTA));
  EXPECT_TRUE(PumpUntil([&] { return Count(front, WM_MOUSEWHEEL) > 0; }, 5000ms));
  EXPECT_EQ(Count(wnd, WM_MOUSEWHEEL), 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, MouseChainEndingTest, ::testing::Values(TEnding::Exit, TEnding::Kill),
                         [](const auto& info) { return info.param == TEnding::Exit ? "Exit" : "Kill"; });

// ---- the children

// What reached a window of this process, for the questions above.
std::map<UINT, int> gCounts;
std::map<UINT, WPARAM> gLastWParams;

bool Recorded(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
    case WM_SIZING:
      return true;
    default:
      return false;
  }
}

int HeldModifiers() {
  const int keys[4][2] = {{VK_LWIN, VK_RWIN}, {VK_LCONTROL, VK_RCONTROL}, {VK_LSHIFT, VK_RSHIFT}, {VK_LMENU, VK_RMENU}};
  int held = 0;
  for (int bit = 0; bit < 4; ++bit)
    if (::GetKeyState(keys[bit][0]) < 0 || ::GetKeyState(keys[bit][1]) < 0) held |= 1 << bit;
  return held;
}

LRESULT CALLBACK RecordingProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) gLastWParams[kHeldAtPress] = static_cast<WPARAM>(HeldModifiers());
  if (Recorded(msg)) {
    ++gCounts[msg];
    gLastWParams[msg] = wParam;
  }
  switch (msg) {
    case kAskCount:
      return gCounts[static_cast<UINT>(wParam)];
    case kAskLastWParam:
      return static_cast<LRESULT>(gLastWParams[static_cast<UINT>(wParam)]);
    case kAskClear:
      gCounts.clear();
      gLastWParams.clear();
      return 1;
    case kAskHeld:
      return HeldModifiers();
    case kAskPostWheel: {
      POINT at{};
      ::GetCursorPos(&at);
      return ::PostMessageA(wnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(wParam))),
                            MAKELPARAM(at.x, at.y));
    }
    // Alt pressed and released alone would open the window menu's keyboard mode; a right press
    // would open a context menu.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_CONTEXTMENU:
      return 0;
    case WM_MOUSEWHEEL:
    case WM_VSCROLL:
      return 0;  // the window never scrolls by itself: the plugin's lines show
    default:
      return ::DefWindowProcA(wnd, msg, wParam, lParam);
  }
}

HWND MakeWindow(const char* className, DWORD style, const RECT& place, HWND parent = nullptr) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = className;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ::RegisterClassA(&wc);
  return ::CreateWindowExA(0, className, className, style, place.left, place.top, place.right - place.left,
                           place.bottom - place.top, parent, nullptr, wc.hInstance, nullptr);
}

// The target: a top-level window with a vertical scroll bar that never scrolls by itself, and a
// wheel speed of three lines per notch.
ZQ_TEST_CHILD(Target) {
  InitSharedIdentifiers();
  const HWND wnd = MakeWindow(kTargetClass, WS_OVERLAPPEDWINDOW | WS_VSCROLL, kTargetPlace);
  if (!wnd) return 1;
  ::SetScrollRange(wnd, SB_VERT, 0, 100, TRUE);
  ::SetPropA(wnd, MAKEINTATOM(AddSharedAtoms().InactiveScrollSpeed), reinterpret_cast<HANDLE>(kScrollSpeed));
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  return zqtest::RunWhileAnyWindow({wnd});
}

// The front program: a plain window that takes the foreground.
ZQ_TEST_CHILD(Front) {
  const HWND wnd = MakeWindow(kFrontClass, WS_OVERLAPPEDWINDOW, kFrontPlace);
  if (!wnd) return 1;
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  ::SetForegroundWindow(wnd);
  return zqtest::RunWhileAnyWindow({wnd});
}

// A program that places a child window of its own inside the target's client area.
ZQ_TEST_CHILD(Inset) {
  HWND target = nullptr;
  if (!PumpUntil([&] { return (target = ::FindWindowA(kTargetClass, nullptr)) != nullptr; }, 20000ms)) return 1;
  const HWND wnd = MakeWindow(kInsetClass, WS_CHILD, RECT{20, 20, 220, 140}, target);
  if (!wnd) return 2;
  // As Windows does for a parent and a child of different threads.
  ::AttachThreadInput(::GetCurrentThreadId(), ::GetWindowThreadProcessId(target, nullptr), TRUE);
  ::ShowWindow(wnd, SW_SHOWNA);
  return zqtest::RunWhileAnyWindow({wnd});
}

}  // namespace
