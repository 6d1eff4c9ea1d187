// The whole road, in real processes inside the virtual desktop: the test center starts from a
// configuration folder written here, starts the 64-bit host, which loads the hook library and
// installs the hooks; a window of another process (a child of this program) is matched by the
// published rule, gets its extender, and its title bar shows a stay-on-top button that real
// input clicks. Every window gets back what it had when the rule, the center or its process goes.
//
// Known differences under Wine (recorded here, checked on Windows by the same code):
// - Wine reports desktop composition for Windows 8 and later but does not composite; the target
//   runs as Windows 7 (the prefix's per-program version) so that the buttons paint into the frame.
// - Wine does not draw an icon handle made in another process: the button's face is checked
//   here, its glyph in the one-process test.
// - Wine paints frames with its own caption colour, not its theme's caption picture: where a face's
//   background lets the caption through (its corners), the theme's caption the buttons draw first
//   shows white here.
// - Wine has no immersive colours (the colour scheme's text reads black) and shows a layered
//   window's per-pixel alpha as a shape (the nearly clear background of a face is opaque): a
//   Windows 10 skin's tinted faces in the floating window are black boxes on this screen, so their
//   pixels are checked in the one-process floating-window test.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "hook/core/ServiceCodes.h"
#include "objectmodel/uMessengerClient.h"
#include "support/Handles.h"
#include "support/SharedIdentifiers.h"
#include "tests/config/GoldenImage.h"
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
using zqtest::ClickAt;
using zqtest::HasExtender;
using zqtest::IsTopmost;
using zqtest::ScreenPixels;
using zqtest::WaitForExtender;
using zqtest::PumpUntil;
using zqtest::WindowHeight;
using zqtest::TProgram;
using zqtest::WriteNumber;
using zqtest::WriteString;
using zqtest::TempFolder;

constexpr char kTargetClass[] = "ZqChainTargetWindow";
constexpr char kTargetReady[] = "ZqChainTargetReady";
constexpr char kRuleName[] = "Chain target";
constexpr char kPopupClass[] = "ZqChainWorkerPopup";
// The popup case: the owner starts its worker; the popup answers a ping (after a press); it ends.
constexpr UINT kStartWorkerPopup = WM_APP + 20;
constexpr UINT kPopupPing = WM_APP + 21;
constexpr UINT kPopupEnd = WM_APP + 22;

std::string PopupEventName(const char* what, DWORD pid) {
  return std::string("ZqChainPopup") + what + "_" + std::to_string(pid);
}

// The window-menu agents of the template: only stay-on-top stays on.
std::string WindowMenuAgents() {
  std::string agents;
  for (const char* name : {"AltMinimize", "WindowRollup", "StayOnTop", "SendToBottom", "TransparentWindow", "AlignWindow",
                           "ResizeWindow", "ChangeProgramPriority", "GhostWindow", "MoveToMonitor", "ShellExecute",
                           "SnapWindow", "MaximizeToDesktop"})
    agents += std::string(R"(
                  <agent name=")") + name + R"(" type="WINDOWMENUAGENT">
                    <params><param name="Enabled">)" + (std::string(name) == "StayOnTop" ? "-1" : "0") +
              R"(</param><param name="native_element">-1</param></params>
                  </agent>)";
  return agents;
}

// Questions the test asks the target about its own system menu (menus live in their process).
enum : UINT {
  kAskOwnItemCount = WM_APP + 1,  // items the system menu had at start
  kAskOpenTwice,                  // opens it twice (as the system does), answers the item count
  kAskInsertedItem,               // the first inserted item's id, and 0x10000 when every inserted
                                  // item sits above the separator over Close
  kAskClose,                      // closes it, answers the item count
  kAskSysCommandsSeen,            // WM_SYSCOMMAND of inserted ids that reached the window
  kAskShowInFront,                // shows the window itself and brings it to the front
  kAskPopupMenuItem,              // wParam i: a global atom of the open popup menu's item i text
                                  // (0 past the end); wParam -1 closes the menu
};

// The rules file: one rule for the target's class with a caption-button trigger whose one button
// runs the stay-on-top action, and a window-menu trigger whose one item is stay-on-top.
// The default rule off: it matches every window and would give it the template's default buttons.
std::string WithDefaultRuleOff(std::string xml) {
  xml.insert(xml.find("<BL>") + 4, R"(
  <DefaultWindowRule type="DEFAULTWINDOWRULE"><params><param name="Enabled">0</param></params></DefaultWindowRule>)");
  return xml;
}

std::string RulesFile(bool withRule) {
  // No rule for the target, and no default rule either.
  if (!withRule) return WithDefaultRuleOff(zqtest::RulesFileXml({}));
  const std::string windowMenu = R"(
            <trigger name="WindowMenu" type="WINDOWMENUTRIGGER">
              <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
              <agents>
                <content>)" + WindowMenuAgents() + R"(
                </content>
              </agents>
            </trigger>)";
  return zqtest::RulesFileXml(
      {zqtest::WindowRuleXml(kRuleName, kTargetClass, {{"StayOnTop", true, {}}}, windowMenu)});
}

// What the target's exit raised, in a block the test made (named by the target's argument).
struct TExitFaults {
  volatile LONG Count;
  DWORD FirstCode;
  uint64_t FirstAddress;
  uint64_t LibraryBase;  // the hook library's base in the target, 0 when it was not loaded
};

std::string ExitFaultsName(DWORD pid) {
  return "ZqChainExitFaults_" + std::to_string(pid);
}

UINT ServiceMsg() {
  return RegisterSharedMessages().ServiceMessage;
}

// The left edge of the window's own title-bar buttons, found by their hit-test codes.
int SystemButtonsLeft(HWND wnd) {
  RECT window{};
  ::GetWindowRect(wnd, &window);
  const int y = window.top + ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2;
  int left = window.right;
  for (int x = window.right - 1; x > window.left; --x) {
    const LRESULT hit = ::SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(x, y));
    if (hit == HTCLOSE || hit == HTMAXBUTTON || hit == HTMINBUTTON || hit == HTHELP) left = x;
    else if (left != window.right) break;
  }
  return left;
}

class CaptionButtonChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSharedIdentifiers();
    FConfig.Write("WindowRules.ini", RulesFile(true));
    WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
    // The library from the shared program folder, the one every whole-road test of the session
    // loads, whatever other tests left in the shared registry (its temporary copy would be a
    // foreign copy beside the one the earlier tests left in the long-lived processes).
    zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", 1);
    // The target (this program as a child) runs as Windows 7: no composition reported.
    const std::string self = zqtest::ThisProgramPath();
    WriteString(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\" + self.substr(self.find_last_of('\\') + 1),
                "Version", "win7");
  }
  std::string Log() { return FConfig.Read("CenterEvents.log"); }
  // The target's window in front and its title bar captured, then the center started until the
  // window has its extender; the pointer is left away from the title bar (no face is hot).
  void StartCenterOver(HWND wnd, RECT& titleBar, std::vector<uint32_t>& before, std::optional<TProgram>& center);
  formstest::TPixels FiveFaces(const char* centerWindows, const char* golden);

  zqtest::ChainProgramFolder FProgram;
  TempFolder FConfig{"zq_chain_conf_"};
};

HWND WaitForTarget() {
  HWND wnd = nullptr;
  PumpUntil([&] { return (wnd = ::FindWindowA(kTargetClass, nullptr)) != nullptr && ::IsWindowVisible(wnd); }, 20000ms);
  return wnd;
}

TEST_F(CaptionButtonChainTest, APublishedRuleGivesAForeignWindowAStayOnTopButton) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ChildProcess target("Target");
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  ASSERT_FALSE(HasExtender(wnd));
  ASSERT_FALSE(IsTopmost(wnd));
  RECT window{};
  ::GetWindowRect(wnd, &window);
  const RECT titleBar{window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
  const auto before = ScreenPixels(titleBar);

  TProgram center(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  ASSERT_TRUE(WaitForExtender(wnd)) << "no extender on the target\n" << Log();

  // A button face appears in one box of the caption band, left of the window's own buttons, and
  // nothing else in the title bar changes.
  std::vector<uint32_t> after;
  ASSERT_TRUE(PumpUntil([&] {
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    after = ScreenPixels(titleBar);
    return after != before;
  }, 20000ms)) << "the title bar never changed";
  const int w = titleBar.right - titleBar.left;
  RECT button{titleBar.right, titleBar.bottom, titleBar.left, titleBar.top};
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    const int x = titleBar.left + static_cast<int>(i % w), y = titleBar.top + static_cast<int>(i / w);
    button = RECT{std::min<LONG>(button.left, x), std::min<LONG>(button.top, y), std::max<LONG>(button.right, x + 1),
                  std::max<LONG>(button.bottom, y + 1)};
  }
  const int systemButtonsLeft = SystemButtonsLeft(wnd);
  EXPECT_GT(button.right - button.left, 8);
  EXPECT_LE(button.right - button.left, ::GetSystemMetrics(SM_CXSIZE) + 12);
  EXPECT_LE(button.bottom - button.top, ::GetSystemMetrics(SM_CYCAPTION) + 4);
  EXPECT_LE(button.right, systemButtonsLeft) << "left of the system buttons";
  // The room kept for the system buttons follows the skin's button width, which may be wider
  // than the frame's own buttons: within about three of them.
  EXPECT_GE(button.right, systemButtonsLeft - 3 * ::GetSystemMetrics(SM_CXSIZE)) << "next to the system buttons";
  int changedOutside = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    const POINT p{titleBar.left + static_cast<int>(i % w), titleBar.top + static_cast<int>(i / w)};
    if (!::PtInRect(&button, p)) changedOutside += after[i] != before[i];
  }
  EXPECT_EQ(changedOutside, 0);

  // Hit tests: the button is caption, the right sizing border stays one, the top row is not ours.
  const POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  struct Hit {
    POINT At;
    LRESULT Expected;
  } hits[] = {
      {centre, HTCAPTION},
      {{window.right - 1, (window.top + window.bottom) / 2}, HTRIGHT},
      {{centre.x, window.top}, ::SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(centre.x, window.top))},
  };
  for (const auto& h : hits)
    EXPECT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(h.At.x, h.At.y)), h.Expected) << h.At.x << "," << h.At.y;

  // Real input: a click makes the window topmost, a second one normal again. Nothing of the other
  // tests' windows may cover the button.
  ASSERT_TRUE(PumpUntil([&] { return ::GetAncestor(::WindowFromPoint(centre), GA_ROOT) == wnd; }, 10000ms))
      << "another window covers the button";
  ASSERT_TRUE(ClickAt(centre)) << "the pointer never reached the button";
  EXPECT_TRUE(PumpUntil([&] { return IsTopmost(wnd); }, 10000ms)) << "first click";
  ASSERT_TRUE(ClickAt(centre)) << "the pointer never reached the button";
  EXPECT_TRUE(PumpUntil([&] { return !IsTopmost(wnd); }, 10000ms)) << "second click";
  // The window menu in the target's own process: opened twice, it holds one set of items above
  // the separator over Close; choosing the item runs stay-on-top and never reaches the window;
  // closing it takes the items out.
  auto ask = [&](UINT question) {
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(wnd, question, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    return static_cast<size_t>(answer);
  };
  const size_t own = ask(kAskOwnItemCount);
  ASSERT_GT(own, 0u);
  const size_t opened = ask(kAskOpenTwice);
  EXPECT_GT(opened, own) << "no item inserted";
  const size_t inserted = ask(kAskInsertedItem);
  const UINT item = static_cast<UINT>(inserted & 0xFFFF);
  ASSERT_NE(item, 0u);
  EXPECT_LT(item, 0xF000u);
  EXPECT_TRUE(inserted & 0x10000) << "an inserted item below the separator over Close";
  ::SendMessageTimeoutW(wnd, WM_SYSCOMMAND, item, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return IsTopmost(wnd); }, 10000ms)) << "the window menu's stay-on-top";
  EXPECT_EQ(ask(kAskSysCommandsSeen), 0u);
  EXPECT_EQ(ask(kAskClose), own);
  EXPECT_EQ(ask(kAskOpenTwice), opened) << "a second opening after closing";
  ask(kAskClose);

  // Topmost, it loses that when the center is killed and the client detaches.
  ASSERT_TRUE(IsTopmost(wnd));
  center.Kill();
  EXPECT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms)) << "the extender stays after the center died";
  EXPECT_FALSE(IsTopmost(wnd));
  EXPECT_TRUE(PumpUntil([&] {
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    return ScreenPixels(titleBar) == before;
  }, 10000ms)) << "the frame is painted without the button";
  EXPECT_EQ(ask(kAskOpenTwice), own) << "the window menu keeps items after the center died";
  ask(kAskClose);
}

int gOwnItemCount = 0;
int gSysCommandsSeen = 0;

LRESULT CALLBACK TargetProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const HMENU menu = msg >= kAskOwnItemCount && msg <= kAskClose ? ::GetSystemMenu(wnd, FALSE) : nullptr;
  switch (msg) {
    case kAskOwnItemCount:
      return gOwnItemCount;
    case kAskOpenTwice:
      for (int i = 0; i < 2; ++i) ::SendMessageW(wnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
      return ::GetMenuItemCount(menu);
    case kAskInsertedItem: {
      const int count = ::GetMenuItemCount(menu);
      int close = count;
      for (int i = 0; i < count; ++i)
        if (::GetMenuItemID(menu, i) == SC_CLOSE) close = i;
      UINT first = 0;
      bool above = close > 0 && (::GetMenuState(menu, static_cast<UINT>(close - 1), MF_BYPOSITION) & MF_SEPARATOR);
      for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(menu, i);
        if (id == 0 || id == 0xFFFFFFFFu || id >= 0xF000) continue;
        if (!first && !(::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)) first = id;
        above = above && i < close - 1;
      }
      return static_cast<LRESULT>(first | (above ? 0x10000u : 0u));
    }
    case kAskClose:
      ::SendMessageW(wnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
      return ::GetMenuItemCount(menu);
    case kAskSysCommandsSeen:
      return gSysCommandsSeen;
    case kAskPopupMenuItem: {
      if (static_cast<int>(wParam) == -1) return ::EndMenu();
      const HWND popup = ::FindWindowA("#32768", nullptr);
      const auto items = popup ? reinterpret_cast<HMENU>(::SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
      char text[256] = {};
      if (!items || ::GetMenuStringA(items, static_cast<UINT>(wParam), text, sizeof text, MF_BYPOSITION) <= 0)
        return 0;
      return ::GlobalAddAtomA(text);
    }
    case kAskShowInFront:
      ::ShowWindow(wnd, SW_SHOW);
      ::SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      ::SetForegroundWindow(wnd);
      return 1;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) < 0xF000) ++gSysCommandsSeen;
      break;
    default:
      break;
  }
  return ::DefWindowProcA(wnd, msg, wParam, lParam);
}

// The button's face: the box of title-bar pixels that differ from the capture before attach.
std::optional<RECT> WaitForButtonFace(HWND wnd, const RECT& titleBar, const std::vector<uint32_t>& before) {
  std::vector<uint32_t> after;
  if (!PumpUntil([&] {
        // The same active look as in the capture before (a center starting may take activation).
        ::SetForegroundWindow(wnd);
        ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        after = ScreenPixels(titleBar);
        return after != before;
      }, 20000ms))
    return std::nullopt;
  const int w = titleBar.right - titleBar.left;
  RECT button{titleBar.right, titleBar.bottom, titleBar.left, titleBar.top};
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    const int x = titleBar.left + static_cast<int>(i % w), y = titleBar.top + static_cast<int>(i / w);
    button = RECT{std::min<LONG>(button.left, x), std::min<LONG>(button.top, y), std::max<LONG>(button.right, x + 1),
                  std::max<LONG>(button.bottom, y + 1)};
  }
  return button;
}

void CaptionButtonChainTest::StartCenterOver(HWND wnd, RECT& titleBar, std::vector<uint32_t>& before,
                                             std::optional<TProgram>& center) {
  RECT window{};
  ::GetWindowRect(wnd, &window);
  titleBar = RECT{window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
  ASSERT_TRUE(PumpUntil([&] {
    ::SetForegroundWindow(wnd);
    return ::GetForegroundWindow() == wnd;
  }, 10000ms));
  ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  before = ScreenPixels(titleBar);
  center.emplace(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center->Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  ASSERT_TRUE(WaitForExtender(wnd)) << "no extender on the target\n" << Log();
  ASSERT_TRUE(zqtest::PlacePointer(POINT{5, 5}));
}

// The reload request of the configuration program, from a program in the center's folder (the
// center serves the commands that steer it only to its own programs): this test program, copied
// there and started as "ReloadCenter". A copy, not a hard link: Wine names a process by the first
// path its image file was opened under, so a link to this running program reads as this program's
// own folder and the center rightly refuses the request.
void AskCenterToReload(const zqtest::ChainProgramFolder& folder) {
  const std::string copy = folder.File("CaptionButtonChainTest.exe");
  // A link left by an earlier run goes first: copying over it would write through to this program.
  ::DeleteFileA(copy.c_str());
  ASSERT_TRUE(::CopyFileA(zqtest::ThisProgramPath().c_str(), copy.c_str(), TRUE))
      << "the sender cannot be placed in the center's folder: " << ::GetLastError();
  ChildProcess reload("ReloadCenter", {}, copy);
  EXPECT_EQ(reload.Wait(30000ms), 0u) << "the reload request was not served";
}

// Whatever the way the buttons go (the rule removed, the center ending normally), a window the
// action made topmost loses it and its frame is painted again without the button.
TEST_F(CaptionButtonChainTest, NoWindowLostWhenTheRuleGoesOrTheCenterEnds) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ChildProcess target("Target");
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  RECT window{};
  ::GetWindowRect(wnd, &window);
  const RECT titleBar{window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
  // The capture before in the active look, as every later one is taken.
  ASSERT_TRUE(PumpUntil([&] {
    ::SetForegroundWindow(wnd);
    return ::GetForegroundWindow() == wnd;
  }, 10000ms));
  ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  const auto before = ScreenPixels(titleBar);

  TProgram center(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();

  auto makeTopmost = [&]() -> bool {
    if (!WaitForExtender(wnd)) return false;
    const auto button = WaitForButtonFace(wnd, titleBar, before);
    EXPECT_TRUE(button) << "no button face";
    if (!button) return false;
    EXPECT_LE(button->right - button->left, ::GetSystemMetrics(SM_CXSIZE) + 12)
        << "more than the button changed: " << button->left << ".." << button->right;
    const POINT centre{(button->left + button->right) / 2, (button->top + button->bottom) / 2};
    if (!PumpUntil([&] { return ::GetAncestor(::WindowFromPoint(centre), GA_ROOT) == wnd; }, 10000ms)) return false;
    if (!ClickAt(centre)) return false;
    return PumpUntil([&] { return IsTopmost(wnd); }, 10000ms);
  };
  auto released = [&](const char* how) {
    EXPECT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms)) << how << ": the extender stays\n" << Log();
    EXPECT_FALSE(IsTopmost(wnd)) << how;
    EXPECT_TRUE(PumpUntil([&] {
      ::SetForegroundWindow(wnd);
      ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      return ScreenPixels(titleBar) == before;
    }, 10000ms)) << how << ": the frame is not painted without the button";
  };

  ASSERT_TRUE(makeTopmost()) << "the button did not make the window topmost\n" << Log();
  FConfig.Write("WindowRules.ini", RulesFile(false));
  AskCenterToReload(FProgram);
  released("rule removed");

  FConfig.Write("WindowRules.ini", RulesFile(true));
  AskCenterToReload(FProgram);
  ASSERT_TRUE(makeTopmost()) << "the rule back: the button again\n" << Log();
  ASSERT_TRUE(zqtest::AskCenter(FProgram, kAskCenterClose)) << "the close request was not served";
  EXPECT_TRUE(center.Ended()) << "the center did not end";
  released("center ended");
}

// A worker thread's popup owned by the extended window, pressed while the owner's thread waits for
// that worker (a progress dialog): the press is the popup thread's own business, and its thread
// goes on at once. Once the library sent the owner a message from the popup's thread there, both
// threads waited on each other.
TEST_F(CaptionButtonChainTest, AWorkerThreadsPopupGoesOnWhileItsOwnerWaits) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  // Only the target has an extender, not its popup.
  FConfig.Write("WindowRules.ini", WithDefaultRuleOff(RulesFile(true)));
  ChildProcess target("PopupTarget");
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  TProgram center(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  ASSERT_TRUE(WaitForExtender(wnd)) << "no extender on the target\n" << Log();

  TUniqueHandle waiting(::CreateEventA(nullptr, TRUE, FALSE, PopupEventName("Waiting", target.pid()).c_str()));
  TUniqueHandle answered(::CreateEventA(nullptr, TRUE, FALSE, PopupEventName("Answered", target.pid()).c_str()));
  ASSERT_TRUE(waiting && answered);
  ASSERT_TRUE(::PostMessageW(wnd, kStartWorkerPopup, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(waiting.get(), 0) == WAIT_OBJECT_0; }, 20000ms))
      << "the owner never started to wait for its worker";
  const HWND popup = ::FindWindowA(kPopupClass, nullptr);
  ASSERT_TRUE(popup);
  RECT client{};
  ::GetClientRect(popup, &client);
  POINT centre{client.right / 2, client.bottom / 2};
  ::ClientToScreen(popup, &centre);
  ASSERT_TRUE(PumpUntil([&] { return ::WindowFromPoint(centre) == popup; }, 10000ms)) << "another window covers the popup";
  ASSERT_TRUE(ClickAt(centre)) << "the pointer never reached the popup";
  // The popup answers on a timer once it has had the press: timers come after input.
  ASSERT_TRUE(::PostMessageW(popup, kPopupPing, 0, 0));
  EXPECT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(answered.get(), 0) == WAIT_OBJECT_0; }, 3000ms))
      << "the popup's thread did not come back from the press";

  ::PostMessageW(popup, kPopupEnd, 0, 0);
  // The owner comes back once its worker ended (at the latest when its wait gives up).
  EXPECT_TRUE(HasExtender(wnd) || PumpUntil([&] { return HasExtender(wnd); }, 40000ms));
  center.Kill();
  EXPECT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms));
}

// Five buttons of different actions in a foreign window's title bar, as the screen shows them: each
// face carries its skin's background and its action's glyph (the target's process draws the
// center's pictures from the pixels the skin text carries where it cannot draw the center's icon
// handles), so no two faces are alike, and the band matches its picture. The center runs as the
// given Windows version; returns the band's pixels.
formstest::TPixels CaptionButtonChainTest::FiveFaces(const char* centerWindows, const char* golden) {
  const std::vector<zqtest::TRuleAgent> buttons{
      {"AltMinimize", true, {}}, {"WindowRollup", true, {}}, {"StayOnTop", true, {}}, {"SendToBottom", true, {}},
      {"TransparentWindow", true, {}}};
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({zqtest::WindowRuleXml(kRuleName, kTargetClass, buttons)}));
  const std::string centerVersion = "Software\\Wine\\AppDefaults\\ZelquarCenter.exe";
  WriteString(HKEY_CURRENT_USER, centerVersion, "Version", centerWindows);
  struct TRemove {
    std::string Key;
    ~TRemove() { ::RegDeleteKeyA(HKEY_CURRENT_USER, Key.c_str()); }
  } removeVersion{centerVersion};
  ChildProcess target("Target");
  const HWND wnd = WaitForTarget();
  EXPECT_TRUE(wnd);
  if (!wnd) return {};
  RECT titleBar{};
  std::vector<uint32_t> before;
  std::optional<TProgram> center;
  StartCenterOver(wnd, titleBar, before, center);
  if (::testing::Test::HasFatalFailure()) return {};
  // The band of the five faces, once two paintings in a row give the same pixels.
  std::optional<RECT> band;
  std::vector<uint32_t> seen, last;
  EXPECT_TRUE(PumpUntil([&] {
    band = WaitForButtonFace(wnd, titleBar, before);
    if (!band) return false;
    last = std::move(seen);
    seen = ScreenPixels(*band);
    return !last.empty() && seen == last && band->right - band->left > 5 * 10;
  }, 30000ms)) << "no stable faces";
  if (!band) return {};
  const int width = band->right - band->left, height = band->bottom - band->top;
  // Five faces alike would repeat along the band at the buttons' pitch.
  auto repeats = [&](int pitch) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x + pitch < width; ++x)
        if (seen[size_t(y) * width + x] != seen[size_t(y) * width + x + pitch]) return false;
    return true;
  };
  for (int pitch = 8; pitch <= width / 4; ++pitch) EXPECT_FALSE(repeats(pitch)) << "faces alike every " << pitch;
  formstest::TPixels pixels{width, height, seen};
  EXPECT_EQ(formstest::CompareWithGolden(std::string(ZQ_SOURCE_DIR) + "/tests/hook/data/" + golden + ".bmp", golden,
                                         pixels),
            "");
  center->Kill();
  EXPECT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms));
  return pixels;
}

// The runs of columns of a title bar that differ from the bar before the center came: the faces
// of its buttons, left to right (first and last column of each, relative to the bar).
std::vector<std::pair<int, int>> ChangedColumnRuns(const std::vector<uint32_t>& before,
                                                   const std::vector<uint32_t>& after, int width, int height) {
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < width; ++x) {
    bool changed = false;
    for (int y = 0; y < height && !changed; ++y) changed = before[size_t(y) * width + x] != after[size_t(y) * width + x];
    if (!changed) continue;
    if (!runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  return runs;
}

// A separator as the configuration program saves it among a rule's buttons (a button the user
// added, without an action) between roll-up and stay-on-top, with transparency after them: the
// title bar shows three faces, and in one capture the gap where the separator stands is wider, by
// about a third of a button, than the gap between the other two faces.
TEST_F(CaptionButtonChainTest, ASeparatorSavedByTheProgramShowsItsGap) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string index = "<param name=\"item_index\">";
  const std::vector<zqtest::TRuleAgent> buttons{
      {"WindowRollup", true, index + "0</param>"},
      {"custom_button_1", true,
       index + "1</param><param name=\"Custom\"></param><param name=\"action_name\"></param>"
               "<param name=\"action_kind\">concrete</param><param name=\"transient\">-1</param>"
               "<param name=\"operation_name\"></param>"},
      {"StayOnTop", true, index + "2</param>"},
      {"TransparentWindow", true, index + "3</param>"}};
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({zqtest::WindowRuleXml(kRuleName, kTargetClass, buttons)}));
  ChildProcess target("Target");
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  RECT titleBar{};
  std::vector<uint32_t> before;
  std::optional<TProgram> center;
  StartCenterOver(wnd, titleBar, before, center);
  ASSERT_FALSE(HasFatalFailure());
  const int width = titleBar.right - titleBar.left, height = titleBar.bottom - titleBar.top;
  // Left of the window's own buttons only (a caption's look may change as the window activates).
  const int own = SystemButtonsLeft(wnd) - titleBar.left;
  std::vector<uint32_t> seen, last;
  std::vector<std::pair<int, int>> faces;
  EXPECT_TRUE(PumpUntil([&] {
    ::SetForegroundWindow(wnd);
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    last = std::move(seen);
    seen = ScreenPixels(titleBar);
    faces = ChangedColumnRuns(before, seen, width, height);
    std::erase_if(faces, [&](const std::pair<int, int>& f) { return f.first >= own; });
    return !last.empty() && seen == last && faces.size() == 3;
  }, 30000ms)) << faces.size() << " faces\n" << Log();
  ASSERT_EQ(faces.size(), 3u);
  // The buttons line up leftwards from the window's own, the first nearest them: from the left,
  // transparency, stay-on-top, the separator, roll-up.
  const int pitch = faces[1].first - faces[0].first;
  const int plain = faces[1].first - faces[0].second, withSeparator = faces[2].first - faces[1].second;
  EXPECT_GE(withSeparator - plain, pitch / 4) << "gaps " << withSeparator << " and " << plain << ", pitch " << pitch;
  EXPECT_LE(withSeparator - plain, pitch / 2) << "gaps " << withSeparator << " and " << plain << ", pitch " << pitch;
  center->Kill();
  EXPECT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms));
}

// The center as Windows 7 too, the system of the target's painted frames: its skin keeps the
// glyphs' colours.
TEST_F(CaptionButtonChainTest, FiveButtonsOfDifferentActionsShowFiveDifferentFaces) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FiveFaces("win7", "five_buttons");
}

// A Windows 10 center's skin has white silhouettes for glyphs; a painted frame, where no colour
// scheme tints them, shows them in the button text colour (dark here) on their faces, never as
// blank white faces.
TEST_F(CaptionButtonChainTest, AWindows10CentersGlyphsShowOnAPaintedFrame) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const formstest::TPixels faces = FiveFaces("win10", "five_buttons_win10_center");
  ASSERT_FALSE(faces.Data.empty());
  const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
  const uint32_t textRgb = (uint32_t(GetRValue(text)) << 16) | (uint32_t(GetGValue(text)) << 8) | GetBValue(text);
  // Inside each face (clear of its frame's dark edges), the glyph's pixels are the text colour.
  const int pitch = faces.Width / 5;
  for (int face = 0; face < 5; ++face) {
    int glyph = 0;
    for (int y = 3; y < faces.Height - 3; ++y)
      for (int x = face * pitch + 3; x < (face + 1) * pitch - 3; ++x) glyph += faces.At(x, y) == textRgb;
    EXPECT_GE(glyph, 8) << "face " << face << " shows no glyph in the button text colour";
  }
}

// A rule that names a skin of its own for its buttons: the center makes that skin ready for the
// published image, and the target's button shows the skin's faces, as real input reaches it: light
// blue at rest, amber under the pointer, orange while pressed. The three faces side by side match
// their picture.
TEST_F(CaptionButtonChainTest, ARulesOwnSkinDrawsItsFacesAtRestHoveredAndPressed) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  std::string rules = zqtest::RulesFileXml({zqtest::WindowRuleXml(kRuleName, kTargetClass, {{"StayOnTop", true, {}}})});
  const std::string trigger = R"(type="CAPTIONBUTTONTRIGGER">
              <params>)";
  const size_t at = rules.find(trigger);
  ASSERT_NE(at, std::string::npos);
  rules.insert(at + trigger.size(),
               R"(<param name="skin">Office2007_Blue</param><param name="use_default_skin">0</param>)");
  FConfig.Write("WindowRules.ini", rules);
  // The center as Windows 7, the system of the target's painted frames.
  const std::string centerVersion = "Software\\Wine\\AppDefaults\\ZelquarCenter.exe";
  WriteString(HKEY_CURRENT_USER, centerVersion, "Version", "win7");
  struct TRemove {
    std::string Key;
    ~TRemove() { ::RegDeleteKeyA(HKEY_CURRENT_USER, Key.c_str()); }
  } removeVersion{centerVersion};
  ChildProcess target("Target");
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  RECT titleBar{};
  std::vector<uint32_t> before;
  std::optional<TProgram> center;
  StartCenterOver(wnd, titleBar, before, center);
  ASSERT_FALSE(HasFatalFailure());
  const auto band = WaitForButtonFace(wnd, titleBar, before);
  ASSERT_TRUE(band) << "no button drawn with the rule's skin\n" << Log();
  const int width = band->right - band->left, height = band->bottom - band->top;
  ASSERT_GT(width, 8);
  ASSERT_LE(width, ::GetSystemMetrics(SM_CXSIZE) + 12) << "one face";
  // A face once two captures in a row agree and it differs from the one before (if any).
  auto face = [&](const std::vector<uint32_t>* other) {
    std::vector<uint32_t> seen, last;
    PumpUntil([&] {
      last = std::move(seen);
      seen = ScreenPixels(*band);
      return !last.empty() && seen == last && (!other || seen != *other);
    }, 10000ms);
    return seen;
  };
  // The share of the face's pixels near a colour.
  auto share = [&](const std::vector<uint32_t>& pixels, int r, int g, int b) {
    size_t close = 0;
    for (const uint32_t p : pixels) {
      const int pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
      close += std::abs(pr - r) + std::abs(pg - g) + std::abs(pb - b) < 90;
    }
    return double(close) / double(pixels.size());
  };
  const auto normal = face(nullptr);
  const POINT centre{(band->left + band->right) / 2, (band->top + band->bottom) / 2};
  ASSERT_TRUE(PumpUntil([&] { return ::GetAncestor(::WindowFromPoint(centre), GA_ROOT) == wnd; }, 10000ms))
      << "another window covers the button";
  ASSERT_TRUE(zqtest::PlacePointer(centre));
  const auto hovered = face(&normal);
  zqtest::SendMouseAt(MOUSEEVENTF_LEFTDOWN, centre);
  const auto pressed = face(&hovered);
  zqtest::SendMouseAt(MOUSEEVENTF_LEFTUP, centre);
  EXPECT_TRUE(PumpUntil([&] { return IsTopmost(wnd); }, 10000ms)) << "the press and release did not run the button";
  // The skin's own colours (the default skin's faces are grey): the glyph and the frame take the
  // rest of each face.
  constexpr int kBlue[] = {0xC4, 0xDD, 0xFF}, kAmber[] = {0xFF, 0xD8, 0x6A}, kOrange[] = {0xF8, 0x9C, 0x40};
  auto of = [&](const std::vector<uint32_t>& pixels, const int (&c)[3]) { return share(pixels, c[0], c[1], c[2]); };
  EXPECT_GT(of(normal, kBlue), 0.3) << "not light blue at rest";
  EXPECT_LT(of(normal, kAmber) + of(normal, kOrange), 0.02);
  EXPECT_GT(of(hovered, kAmber), 0.2) << "not amber under the pointer";
  EXPECT_GT(of(hovered, kAmber), of(hovered, kOrange));
  EXPECT_LT(of(hovered, kBlue), 0.02);
  EXPECT_GT(of(pressed, kOrange), of(hovered, kOrange) + 0.1) << "not orange while pressed";
  EXPECT_LT(of(pressed, kBlue), 0.02);
  EXPECT_NE(hovered, normal) << "no hover face";
  EXPECT_NE(pressed, hovered) << "no pressed face";
  formstest::TPixels three{width * 3, height, std::vector<uint32_t>(size_t(width) * 3 * height)};
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < 3; ++i) {
      const auto& from = i == 0 ? normal : i == 1 ? hovered : pressed;
      if (from.size() != size_t(width) * height) continue;
      std::copy_n(from.begin() + size_t(y) * width, width, three.Data.begin() + size_t(y) * width * 3 + size_t(i) * width);
    }
  EXPECT_EQ(formstest::CompareWithGolden(std::string(ZQ_SOURCE_DIR) + "/tests/hook/data/own_skin_faces.bmp",
                                         "own_skin_faces", three),
            "");
  center->Kill();
  EXPECT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms));
}

// A rule naming the Windows 8 skin (inverted glyphs for its dark hot faces) under a Windows 10
// center, whose glyphs are white silhouettes tinted as they are drawn: the glyph shows at rest,
// under the real pointer and while pressed, in the button text colour on this painted frame.
TEST_F(CaptionButtonChainTest, AWindows8SkinsGlyphShowsHoveredAndPressedUnderAWindows10Center) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  std::string rules = zqtest::RulesFileXml({zqtest::WindowRuleXml(kRuleName, kTargetClass, {{"StayOnTop", true, {}}})});
  const std::string trigger = R"(type="CAPTIONBUTTONTRIGGER">
              <params>)";
  const size_t at = rules.find(trigger);
  ASSERT_NE(at, std::string::npos);
  rules.insert(at + trigger.size(),
               R"(<param name="skin">Aero_NormalColor_62</param><param name="use_default_skin">0</param>)");
  FConfig.Write("WindowRules.ini", rules);
  const std::string centerVersion = "Software\\Wine\\AppDefaults\\ZelquarCenter.exe";
  WriteString(HKEY_CURRENT_USER, centerVersion, "Version", "win10");
  struct TRemove {
    std::string Key;
    ~TRemove() { ::RegDeleteKeyA(HKEY_CURRENT_USER, Key.c_str()); }
  } removeVersion{centerVersion};
  ChildProcess target("Target");
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  RECT titleBar{};
  std::vector<uint32_t> before;
  std::optional<TProgram> center;
  StartCenterOver(wnd, titleBar, before, center);
  ASSERT_FALSE(HasFatalFailure());
  const auto band = WaitForButtonFace(wnd, titleBar, before);
  ASSERT_TRUE(band) << "no button\n" << Log();
  auto face = [&](const std::vector<uint32_t>* other) {
    std::vector<uint32_t> seen, last;
    PumpUntil([&] {
      last = std::move(seen);
      seen = ScreenPixels(*band);
      return !last.empty() && seen == last && (!other || seen != *other);
    }, 10000ms);
    return seen;
  };
  const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
  const uint32_t textRgb = (uint32_t(GetRValue(text)) << 16) | (uint32_t(GetGValue(text)) << 8) | GetBValue(text);
  auto glyphPixels = [&](const std::vector<uint32_t>& pixels) {
    return std::count(pixels.begin(), pixels.end(), textRgb);
  };
  const auto normal = face(nullptr);
  const POINT centre{(band->left + band->right) / 2, (band->top + band->bottom) / 2};
  ASSERT_TRUE(PumpUntil([&] { return ::GetAncestor(::WindowFromPoint(centre), GA_ROOT) == wnd; }, 10000ms))
      << "another window covers the button";
  ASSERT_TRUE(zqtest::PlacePointer(centre));
  const auto hovered = face(&normal);
  zqtest::SendMouseAt(MOUSEEVENTF_LEFTDOWN, centre);
  const auto pressed = face(&hovered);
  zqtest::SendMouseAt(MOUSEEVENTF_LEFTUP, centre);
  EXPECT_TRUE(PumpUntil([&] { return IsTopmost(wnd); }, 10000ms)) << "the press and release did not run the button";
  EXPECT_GE(glyphPixels(normal), 8) << "no glyph at rest";
  EXPECT_GE(glyphPixels(hovered), 8) << "no glyph under the pointer";
  EXPECT_GE(glyphPixels(pressed), 8) << "no glyph while pressed";
  center->Kill();
  EXPECT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms));
}

// The rule's button for the disabled buttons, as the center publishes it from the buttons the
// options list: absent while none of the rule's buttons is off, and once one, two or three are
// switched off, a real click on it opens the menu of exactly their commands. The rule keeps only the
// buttons named here (the template's others are removed), so the menu's items are known.
TEST_F(CaptionButtonChainTest, TheDisabledButtonsButtonOffersTheButtonsSwitchedOff) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const char* const kept[] = {"StayOnTop", "ShowDisabledButtons", "WindowRollup", "SendToBottom", "AltMinimize"};
  auto rules = [&](size_t off) {
    std::vector<zqtest::TRuleAgent> agents{{"StayOnTop", true, {}}, {"ShowDisabledButtons", true, {}}};
    for (size_t i = 0; i < off; ++i) agents.push_back({kept[2 + i], false, {}});
    std::string rule = zqtest::WindowRuleXml(kRuleName, kTargetClass, agents);
    std::string removed;
    for (const char* name : {"AltMinimize", "WindowRollup", "SendToBottom", "TransparentWindow", "AlignWindow",
                             "ResizeWindow", "ChangeProgramPriority", "GhostWindow", "MoveToMonitor", "PasteFromClipboard",
                             "CopyToClipboard", "CutToClipboard", "ShellExecute", "MaximizeToDesktop", "RuleSettings"}) {
      bool listed = false;
      for (const auto& agent : agents) listed |= agent.Name == name;
      if (!listed) removed += std::string("                  <agent name=\"") + name + "\" type=\"-remove-\"/>\n";
    }
    // After the builder's own list, which names the template's default buttons switched off.
    const size_t end = rule.rfind("</content>", rule.find("</agents>"));
    rule.insert(rule.rfind('\n', end) + 1, removed);
    return zqtest::RulesFileXml({rule});
  };
  FConfig.Write("WindowRules.ini", rules(0));
  ChildProcess target("Target");
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  RECT titleBar{};
  std::vector<uint32_t> before;
  std::optional<TProgram> center;
  ASSERT_NO_FATAL_FAILURE(StartCenterOver(wnd, titleBar, before, center));
  // The band of the faces once it is as wide as the faces wanted (one face: the stay-on-top button)
  // and two paintings in a row show it alike: a picture taken while the target repaints its frame
  // after a reload (the old faces still beside the new) is no band to click into.
  int faceWidth = 0;
  auto band = [&](int faces) {
    std::optional<RECT> found, last;
    if (!PumpUntil([&] {
          found = WaitForButtonFace(wnd, titleBar, before);
          if (!found) return false;
          const int width = found->right - found->left;
          const bool wanted =
              faces == 1 ? width <= ::GetSystemMetrics(SM_CXSIZE) + 12 : width >= faces * faceWidth - 4;
          const bool settled = wanted && last && ::EqualRect(&*last, &*found);
          last = wanted ? found : std::nullopt;
          return settled;
        }, 30000ms))
      found.reset();
    return found;
  };
  const auto one = band(1);
  ASSERT_TRUE(one) << "not one face (the stay-on-top button) with none off";
  faceWidth = one->right - one->left;

  const std::vector<std::vector<const char*>> items{{"Roll up"},
                                                   {"Roll up", "Send to bottom"},
                                                   {"Roll up", "Send to bottom", "notification area"}};
  for (size_t off = 1; off <= 3; ++off) {
    SCOPED_TRACE(std::to_string(off) + " off");
    // From a rule with none off, so that the band seen is the new rule's and not the last case's.
    if (off > 1) {
      FConfig.Write("WindowRules.ini", rules(0));
      AskCenterToReload(FProgram);
      ASSERT_TRUE(band(1)) << "the button for the disabled buttons stays with none off";
    }
    FConfig.Write("WindowRules.ini", rules(off));
    AskCenterToReload(FProgram);
    const auto two = band(2);
    ASSERT_TRUE(two) << "no button for the disabled buttons\n" << Log();
    // The rule's last button, left of the stay-on-top button.
    const POINT centre{two->left + faceWidth / 2, (two->top + two->bottom) / 2};
    ASSERT_TRUE(PumpUntil([&] { return ::GetAncestor(::WindowFromPoint(centre), GA_ROOT) == wnd; }, 10000ms));
    ASSERT_TRUE(ClickAt(centre)) << "the pointer never reached the button";
    HWND popup = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      popup = ::FindWindowA("#32768", nullptr);
      DWORD pid = 0;
      return popup && ::IsWindowVisible(popup) && ::GetWindowThreadProcessId(popup, &pid) && pid == target.pid();
    }, 10000ms)) << "no menu";
    std::vector<std::string> texts;
    for (WPARAM i = 0; i < 40; ++i) {
      DWORD_PTR atom = 0;
      if (!::SendMessageTimeoutW(wnd, kAskPopupMenuItem, i, 0, SMTO_ABORTIFHUNG, 5000, &atom) || !atom) break;
      char text[256] = {};
      ::GlobalGetAtomNameA(static_cast<ATOM>(atom), text, sizeof text);
      ::GlobalDeleteAtom(static_cast<ATOM>(atom));
      if (text[0]) texts.emplace_back(text);
    }
    ::SendMessageTimeoutW(wnd, kAskPopupMenuItem, static_cast<WPARAM>(-1), 0, SMTO_ABORTIFHUNG, 5000, nullptr);
    std::string all;
    for (const auto& text : texts) all += "[" + text + "]";
    EXPECT_EQ(texts.size(), off) << all;
    for (const char* wanted : items[off - 1]) EXPECT_NE(all.find(wanted), std::string::npos) << wanted << " in " << all;
    EXPECT_EQ(all.find("always-on-top"), std::string::npos) << "a button that is on: " << all;
    EXPECT_FALSE(IsTopmost(wnd)) << "the click ran the stay-on-top button";
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(popup); }, 10000ms)) << "the menu stays";
  }
  center->Kill();
  EXPECT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms));
}

// The center's quick-settings dialog of the window, as the center's own hot key opens it for the
// foreground window: a dialog of the center's process.
struct TDialogSearch {
  DWORD ProcessId;
  HWND Found;
};

BOOL CALLBACK FindProcessDialog(HWND wnd, LPARAM data) {
  auto* search = reinterpret_cast<TDialogSearch*>(data);
  DWORD processId = 0;
  ::GetWindowThreadProcessId(wnd, &processId);
  char cls[16] = {};
  ::GetClassNameA(wnd, cls, sizeof cls);
  if (processId != search->ProcessId || lstrcmpA(cls, "#32770") != 0 || !::IsWindowVisible(wnd)) return TRUE;
  search->Found = wnd;
  return FALSE;
}

HWND CenterDialog() {
  const HWND handler = ::FindWindowA("VelmoraTools_ControlCenterHandlerWindow", nullptr);
  TDialogSearch search{0, nullptr};
  if (!handler || !::GetWindowThreadProcessId(handler, &search.ProcessId)) return nullptr;
  ::EnumWindows(FindProcessDialog, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Automation across processes: the center sends a request (code 32) to the window's process,
// whose automation trigger runs it in the window's thread. The road a user takes: the center's
// quick-settings hot key opens its dialog for the foreground window, and the dialog's roll-up
// button sends the roll-up and unroll requests. Another process posting the window's "run the
// queued agent" message runs nothing: only what the center queued runs.
TEST_F(CaptionButtonChainTest, AutomationFromTheCenterRunsInTheForeignWindow) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ChildProcess target("Target");
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  const int height = WindowHeight(wnd);
  TProgram center(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  ASSERT_TRUE(WaitForExtender(wnd)) << "no extender on the target\n" << Log();

  // A stranger's "run the queued agent": nothing queued, nothing runs.
  ::PostMessageW(wnd, ServiceMsg(), hook::svcRunAutomationAgent, 0);
  ASSERT_TRUE(HasExtender(wnd));  // the target handled the post before this answer
  EXPECT_EQ(WindowHeight(wnd), height);

  HWND dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    if ((dialog = CenterDialog()) != nullptr) return true;
    // The quick settings' hot key (Win+Q), for the foreground window (the dialog opens after a
    // short wait).
    ::SetForegroundWindow(wnd);
    for (const bool up : {false, true}) {
      if (!up) zqtest::SendKey(VK_LWIN, false);
      zqtest::SendKey('Q', up);
      if (up) zqtest::SendKey(VK_LWIN, true);
    }
    return PumpUntil([&] { return (dialog = CenterDialog()) != nullptr; }, 3000ms);
  }, 30000ms)) << "no quick-settings dialog\n" << Log();
  const HWND advanced = ::GetDlgItem(dialog, 1019);
  ASSERT_TRUE(advanced);
  // What a click on the dialog's roll-up button does: it toggles the button and tells the dialog.
  auto pressRollUp = [&](bool checked) {
    ::SendMessageTimeoutW(advanced, TB_CHECKBUTTON, 1300, checked, SMTO_ABORTIFHUNG, 5000, nullptr);
    ::SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(1300, BN_CLICKED), reinterpret_cast<LPARAM>(advanced),
                          SMTO_ABORTIFHUNG, 5000, nullptr);
  };
  pressRollUp(true);
  EXPECT_TRUE(PumpUntil([&] { return WindowHeight(wnd) < height / 2; }, 15000ms))
      << "the window was not rolled up: " << WindowHeight(wnd) << " of " << height << "\n" << Log();
  pressRollUp(false);
  EXPECT_TRUE(PumpUntil([&] { return WindowHeight(wnd) == height; }, 15000ms))
      << "the window was not unrolled: " << WindowHeight(wnd) << " of " << height;
  // Rolled up again and left so: the kill below must give the height back.
  pressRollUp(true);
  ASSERT_TRUE(PumpUntil([&] { return WindowHeight(wnd) < height / 2; }, 15000ms))
      << "the window was not rolled up again: " << WindowHeight(wnd) << " of " << height;
  ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  PumpUntil([&] { return !::IsWindow(dialog); }, 10000ms);

  // The window the center's requests changed is whole again when the center goes.
  center.Kill();
  EXPECT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms));
  EXPECT_TRUE(PumpUntil([&] { return WindowHeight(wnd) == height; }, 10000ms))
      << "the window stayed rolled up: " << WindowHeight(wnd) << " of " << height;
}

// The rule of the road where the center dies and comes back while a window stays open: four
// buttons, each with an action the test sees and undoes.
std::string FourButtonRulesFile() {
  return zqtest::RulesFileXml({zqtest::WindowRuleXml(
      kRuleName, kTargetClass,
      {{"StayOnTop", true, {}},
       {"AltMinimize", true, "<param name=\"minimize_mode\">tray</param>"},
       {"WindowRollup", true, {}},
       {"SendToBottom", true, {}}})});
}

// Whether the window stands below the other one in the desktop's order.
bool IsBelow(HWND wnd, HWND other) {
  for (HWND next = ::GetWindow(other, GW_HWNDNEXT); next; next = ::GetWindow(next, GW_HWNDNEXT))
    if (next == wnd) return true;
  return false;
}

// The center is killed while a window of its rule stays open, and started again: the library
// stays in the window's process the whole time, and the window gets its buttons again, drawn,
// each doing its action when clicked.
TEST_F(CaptionButtonChainTest, AnOpenWindowHasWorkingButtonsAgainWhenAKilledCenterComesBack) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("WindowRules.ini", FourButtonRulesFile());
  ChildProcess target("Target");
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  const int height = WindowHeight(wnd);
  // A window of this program that "send to bottom" puts the target below, away from its title bar.
  zqtest::TestWindow::Options belowOptions;
  belowOptions.className = "ZqChainBelow";
  belowOptions.rect = RECT{1000, 800, 1200, 950};
  zqtest::TestWindow below(belowOptions);
  // The pointer rests away from the title bar: a hovered button changes its face.
  constexpr POINT kRest{1250, 1000};
  ASSERT_TRUE(zqtest::PlacePointer(kRest));
  // The target shows itself and comes to the front (asked again until it is there).
  auto toFront = [&] {
    return PumpUntil([&] {
      DWORD_PTR answer = 0;
      ::SendMessageTimeoutW(wnd, kAskShowInFront, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
      ::SetForegroundWindow(wnd);
      return PumpUntil([&] { return ::GetForegroundWindow() == wnd && !IsBelow(wnd, below.hwnd()); }, 500ms);
    }, 10000ms);
  };
  ASSERT_TRUE(toFront());
  RECT window{};
  ::GetWindowRect(wnd, &window);
  const RECT titleBar{window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
  ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  const auto before = ScreenPixels(titleBar);

  {
    TProgram first(FProgram.File("ZelquarCenter.exe"), "");
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
    ASSERT_TRUE(WaitForExtender(wnd)) << "no extender on the target\n" << Log();
    ASSERT_TRUE(WaitForButtonFace(wnd, titleBar, before)) << "the first center: no buttons drawn";
    first.Kill();
    ASSERT_TRUE(PumpUntil([&] { return !HasExtender(wnd); }, 30000ms)) << "the extender stays after the center died";
    ASSERT_TRUE(PumpUntil([] { return !IsCenterInstancePresent(); }, 30000ms)) << "the killed center stays present";
  }

  TProgram center(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  ASSERT_TRUE(WaitForExtender(wnd)) << "no extender after the center came back\n" << Log();
  ASSERT_TRUE(toFront());
  const auto band = WaitForButtonFace(wnd, titleBar, before);
  ASSERT_TRUE(band) << "no button drawn after the center came back\n" << Log();
  // Four faces side by side, left of the window's own buttons: the band is cut into four boxes.
  constexpr int kButtons = 4;
  const int bandWidth = band->right - band->left;
  ASSERT_GE(bandWidth, kButtons * 10) << "fewer faces than buttons: " << band->left << ".." << band->right;
  EXPECT_LE(band->right, SystemButtonsLeft(wnd));

  enum TAction { aTopmost, aTray, aRolledUp, aBottom, aNone };
  const auto seen = [&]() -> TAction {
    if (!::IsWindowVisible(wnd)) return aTray;
    // Minimized on its way to the tray: not yet an outcome.
    if (::IsIconic(wnd)) return aNone;
    if (IsTopmost(wnd)) return aTopmost;
    if (WindowHeight(wnd) < height / 2) return aRolledUp;
    if (IsBelow(wnd, below.hwnd())) return aBottom;
    return aNone;
  };
  std::vector<int> actions;
  for (int i = 0; i < kButtons; ++i) {
    SCOPED_TRACE("button " + std::to_string(i));
    ASSERT_TRUE(toFront());
    const POINT centre{band->left + bandWidth * (2 * i + 1) / (2 * kButtons), (band->top + band->bottom) / 2};
    ASSERT_TRUE(PumpUntil([&] { return ::GetAncestor(::WindowFromPoint(centre), GA_ROOT) == wnd; }, 10000ms))
        << "another window covers the button";
    // A click that lands while the window is still being activated may be taken by that; the
    // button is clicked again only when nothing happened.
    TAction action = aNone;
    for (int attempt = 0; attempt < 3 && action == aNone; ++attempt) {
      ASSERT_TRUE(ClickAt(centre)) << "the pointer never reached the button";
      PumpUntil([&] { return (action = seen()) != aNone; }, 5000ms);
    }
    ASSERT_NE(action, aNone) << "the click did nothing\n" << Log();
    actions.push_back(action);
    // Undone: the toggles by a second click, the others as the user would.
    if (action == aTopmost || action == aRolledUp) {
      ASSERT_TRUE(ClickAt(centre));
      EXPECT_TRUE(PumpUntil([&] { return seen() == aNone; }, 10000ms)) << "a second click did not undo " << action;
    } else {
      ASSERT_TRUE(toFront()) << "the window did not come back from " << action << ": "
                             << (::IsWindowVisible(wnd) ? "visible" : "hidden") << ", "
                             << (::GetForegroundWindow() == wnd ? "in front" : "not in front") << ", "
                             << (IsBelow(wnd, below.hwnd()) ? "below" : "not below");
    }
    ASSERT_TRUE(zqtest::PlacePointer(kRest));
  }
  std::sort(actions.begin(), actions.end());
  EXPECT_EQ(actions, (std::vector<int>{aTopmost, aTray, aRolledUp, aBottom}));
}

// A program the library entered while the center runs, with rules published and its window
// extended, ends without an exception: the library's objects outlive every hook procedure the
// program's end still runs, and nothing of the library is taken down while the process ends.
TEST_F(CaptionButtonChainTest, AHookedProgramEndsWithoutAFaultWhileTheCenterRuns) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string name = ExitFaultsName(::GetCurrentProcessId());
  TUniqueHandle block(
      ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(TExitFaults), name.c_str()));
  ASSERT_TRUE(block);
  const auto* faults =
      static_cast<const TExitFaults*>(::MapViewOfFile(block.get(), FILE_MAP_READ, 0, 0, sizeof(TExitFaults)));
  ASSERT_TRUE(faults);
  TProgram center(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  ChildProcess target("Target", {name});
  const HWND wnd = WaitForTarget();
  ASSERT_TRUE(wnd);
  ASSERT_TRUE(WaitForExtender(wnd)) << "no extender on the target\n" << Log();
  ::PostMessageW(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(target.Wait(30000ms), 0u) << "the target did not end by itself";
  EXPECT_NE(faults->LibraryBase, 0u) << "the hook library had left the target before its end";
  const LONG count = faults->Count;
  EXPECT_EQ(count, 0) << "the first: code " << std::hex << faults->FirstCode << " at " << faults->FirstAddress
                              << " (the library at " << faults->LibraryBase << ")";
  ::UnmapViewOfFile(faults);
}

// Asks the center to reload its configuration, as the configuration program does after saving.
ZQ_TEST_CHILD(ReloadCenter) {
  class TReply : public IMessageSender {
   public:
    void OnMessageProcessed(int32_t, uint32_t, const std::string&) override { Answered = true; }
    void OnSendMessageFailed(int32_t, uint32_t) override { Failed = true; }
    bool Answered = false, Failed = false;
  };
  InitSharedIdentifiers();
  auto client = TMessengerClient::Create();
  if (!client || !PumpUntil([&] { return client->IsServerWindowValid(siMain); }, 10000ms)) return 3;
  auto reply = std::make_shared<TReply>();
  client->SendMessage("", 2, "", 1, reply, siMain);
  const bool answered = PumpUntil([&] { return reply->Answered || reply->Failed; }, 20000ms) && reply->Answered;
  SetProcessMessengerClient(nullptr);
  return answered ? 0 : 2;
}

TExitFaults* gExitFaults = nullptr;
volatile LONG gCountFaults = 0;

LONG CALLBACK CountExitFault(EXCEPTION_POINTERS* pointers) {
  const DWORD code = pointers->ExceptionRecord->ExceptionCode;
  // Errors only: debug output and C++ exceptions thrown and caught on purpose are no fault.
  if (gCountFaults && gExitFaults && (code & 0xC0000000u) == 0xC0000000u) {
    if (::InterlockedIncrement(&gExitFaults->Count) == 1) {
      gExitFaults->FirstCode = code;
      gExitFaults->FirstAddress = reinterpret_cast<uintptr_t>(pointers->ExceptionRecord->ExceptionAddress);
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

// A window of the target's class with the procedure, hidden; registered with the other classes.
HWND CreateTargetWindow(WNDPROC proc, std::initializer_list<std::pair<const char*, WNDPROC>> more = {}) {
  WNDCLASSA wc{};
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  for (const auto& [name, classProc] : more) {
    wc.lpszClassName = name;
    wc.lpfnWndProc = classProc;
    ::RegisterClassA(&wc);
  }
  wc.lpszClassName = kTargetClass;
  wc.lpfnWndProc = proc;
  ::RegisterClassA(&wc);
  return ::CreateWindowExA(0, kTargetClass, "Chain target", WS_OVERLAPPEDWINDOW, 120, 120, 520, 300, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

// Waits up to the time for the thread's next message and handles all that came.
void PumpFor(DWORD milliseconds) {
  if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT) != WAIT_OBJECT_0) return;
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

// The target: a plain top-level window of its own class, until it is closed (or a minute passes).
// With an argument it counts the exceptions its exit raises into the test's block of that name.
ZQ_TEST_CHILD(Target) {
  HANDLE faultBlock = nullptr;
  if (!args.empty()) {
    faultBlock = ::OpenFileMappingA(FILE_MAP_WRITE, FALSE, args[0].c_str());
    if (!faultBlock) return 5;
    gExitFaults = static_cast<TExitFaults*>(::MapViewOfFile(faultBlock, FILE_MAP_WRITE, 0, 0, sizeof(TExitFaults)));
    if (!gExitFaults) return 5;
    ::AddVectoredExceptionHandler(1, &CountExitFault);
  }
  HWND wnd = CreateTargetWindow(TargetProc);
  if (!wnd) return 1;
  gOwnItemCount = ::GetMenuItemCount(::GetSystemMenu(wnd, FALSE));
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  ::SetForegroundWindow(wnd);
  const DWORD end = ::GetTickCount() + 120000;
  while (::IsWindow(wnd) && ::GetTickCount() < end) PumpFor(200);
  if (gExitFaults) {
    gExitFaults->LibraryBase = reinterpret_cast<uintptr_t>(::GetModuleHandleA("zqlemb64.dll"));
    // From here on the process only ends: the libraries leave it.
    gCountFaults = 1;
  }
  return 0;
}

// The popup target: the target's window, whose thread on request starts a worker thread that
// shows a popup owned by the window and then waits for that worker without pumping.
bool gStartPopup = false;
bool gPopupPressed = false;

LRESULT CALLBACK PopupTargetProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kStartWorkerPopup) {
    gStartPopup = true;
    return 0;
  }
  return TargetProc(wnd, msg, wParam, lParam);
}

LRESULT CALLBACK WorkerPopupProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // the owner's thread takes no part in the press
    case WM_LBUTTONDOWN:
      gPopupPressed = true;
      return 0;
    case kPopupPing:
      ::SetTimer(wnd, 1, 10, nullptr);
      return 0;
    case WM_TIMER:
      if (gPopupPressed) {
        ::KillTimer(wnd, 1);
        TUniqueHandle answered(
            ::OpenEventA(EVENT_MODIFY_STATE, FALSE, PopupEventName("Answered", ::GetCurrentProcessId()).c_str()));
        if (answered) ::SetEvent(answered.get());
      }
      return 0;
    case kPopupEnd:
      ::DestroyWindow(wnd);
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcA(wnd, msg, wParam, lParam);
  }
}

DWORD WINAPI WorkerPopupThread(void* owner) {
  const HWND popup = ::CreateWindowExA(WS_EX_TOOLWINDOW, kPopupClass, "Working", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                       700, 160, 260, 180, static_cast<HWND>(owner), nullptr,
                                       ::GetModuleHandleA(nullptr), nullptr);
  if (!popup) return 1;
  MSG msg;
  const ULONGLONG end = ::GetTickCount64() + 60000;
  while (::GetTickCount64() < end && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return 0;
}

ZQ_TEST_CHILD(PopupTarget) {
  HWND wnd = CreateTargetWindow(PopupTargetProc, {{kPopupClass, WorkerPopupProc}});
  if (!wnd) return 1;
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  const ULONGLONG end = ::GetTickCount64() + 120000;
  while (::IsWindow(wnd) && ::GetTickCount64() < end) {
    PumpFor(200);
    if (!gStartPopup) continue;
    gStartPopup = false;
    TUniqueHandle worker(::CreateThread(nullptr, 0, &WorkerPopupThread, wnd, 0, nullptr));
    if (!worker) return 2;
    // The popup is up before the owner stops pumping (its creation may talk to the owner).
    while (!::FindWindowA(kPopupClass, nullptr) && ::GetTickCount64() < end) PumpFor(20);
    TUniqueHandle waiting(
        ::OpenEventA(EVENT_MODIFY_STATE, FALSE, PopupEventName("Waiting", ::GetCurrentProcessId()).c_str()));
    if (!waiting) return 3;
    ::SignalObjectAndWait(waiting.get(), worker.get(), 30000, FALSE);
  }
  if (gExitFaults) {
    gExitFaults->LibraryBase = reinterpret_cast<uintptr_t>(::GetModuleHandleA("zqlemb64.dll"));
    // From here on the process only ends: the libraries leave it.
    gCountFaults = 1;
  }
  return 0;
}

}  // namespace
