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
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "hook/core/ServiceCodes.h"
#include "objectmodel/uMessengerClient.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RealInput.h"
#include "tests/hook/RuleXmlBuilder.h"
#include "tests/testlib/TestProgram.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace std::chrono_literals;
using zqtest::ChildProcess;
using zqtest::ClickAt;
using zqtest::PumpUntil;
using zqtest::TProgram;
using zqtest::WriteString;
using zqtest::TempFolder;

constexpr char kTargetClass[] = "ZqChainTargetWindow";
constexpr char kTargetReady[] = "ZqChainTargetReady";
constexpr char kRuleName[] = "Chain target";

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
};

// The rules file: one rule for the target's class with a caption-button trigger whose one button
// runs the stay-on-top action, and a window-menu trigger whose one item is stay-on-top.
std::string RulesFile(bool withRule) {
  if (!withRule) {
    // No rule for the target, and the default rule off: it matches every window and would give
    // the target the template's default buttons.
    std::string xml = zqtest::RulesFileXml({});
    xml.insert(xml.find("<BL>") + 4, R"(
  <DefaultWindowRule type="DEFAULTWINDOWRULE"><params><param name="Enabled">0</param></params></DefaultWindowRule>)");
    return xml;
  }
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

UINT ServiceMsg() {
  return RegisterSharedMessages().ServiceMessage;
}

bool HasExtender(HWND wnd) {
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutW(wnd, ServiceMsg(), hook::svcPing, 0, SMTO_ABORTIFHUNG, 2000, &answer) &&
         answer == hook::svcPingAnswer;
}

bool IsTopmost(HWND wnd) {
  return (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// The pixels of a screen rectangle, as 0x00RRGGBB values row by row.
std::vector<uint32_t> Capture(const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  ::GdiFlush();
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<const uint32_t*>(bits)[i] & 0xFFFFFF;
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return pixels;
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
    WriteString(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", "True");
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
  const auto before = Capture(titleBar);

  TProgram center(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  // The hook library enters the target with the target's next message; an idle test window gets
  // none of the mouse and timer traffic a real desktop gives it, so it is offered one now and then.
  DWORD nudged = 0;
  ASSERT_TRUE(PumpUntil([&] {
    if (::GetTickCount() - nudged >= 500) {
      ::PostMessageW(wnd, WM_NULL, 0, 0);
      nudged = ::GetTickCount();
    }
    return HasExtender(wnd);
  }, 60000ms)) << "no extender on the target\n" << Log();

  // A button face appears in one box of the caption band, left of the window's own buttons, and
  // nothing else in the title bar changes.
  std::vector<uint32_t> after;
  ASSERT_TRUE(PumpUntil([&] {
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    after = Capture(titleBar);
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
    return Capture(titleBar) == before;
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
        after = Capture(titleBar);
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

bool WaitForExtender(HWND wnd) {
  DWORD nudged = 0;
  return PumpUntil([&] {
    if (::GetTickCount() - nudged >= 500) {
      ::PostMessageW(wnd, WM_NULL, 0, 0);
      nudged = ::GetTickCount();
    }
    return HasExtender(wnd);
  }, 60000ms);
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
  const auto before = Capture(titleBar);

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
      return Capture(titleBar) == before;
    }, 10000ms)) << how << ": the frame is not painted without the button";
  };

  ASSERT_TRUE(makeTopmost()) << "the button did not make the window topmost\n" << Log();
  FConfig.Write("WindowRules.ini", RulesFile(false));
  AskCenterToReload(FProgram);
  released("rule removed");

  FConfig.Write("WindowRules.ini", RulesFile(true));
  AskCenterToReload(FProgram);
  ASSERT_TRUE(makeTopmost()) << "the rule back: the button again\n" << Log();
  ASSERT_TRUE(::PostMessageA(::FindWindowA("VelmoraTools_ControlCenterHandlerWindow", nullptr), WM_COMMAND, 1000, 0));
  EXPECT_TRUE(center.Ended()) << "the center did not end";
  released("center ended");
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

int WindowHeight(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return r.bottom - r.top;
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
    // The hot key's command, for the foreground window (the dialog opens after a short wait).
    ::SetForegroundWindow(wnd);
    ::PostMessageA(::FindWindowA("VelmoraTools_ControlCenterHandlerWindow", nullptr), WM_COMMAND, 1012, 0);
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

// The target: a plain top-level window of its own class, until it is closed (or a minute passes).
ZQ_TEST_CHILD(Target) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = TargetProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = kTargetClass;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ::RegisterClassA(&wc);
  HWND wnd = ::CreateWindowExA(0, kTargetClass, "Chain target", WS_OVERLAPPEDWINDOW, 120, 120, 520, 300, nullptr,
                               nullptr, wc.hInstance, nullptr);
  if (!wnd) return 1;
  gOwnItemCount = ::GetMenuItemCount(::GetSystemMenu(wnd, FALSE));
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  ::SetForegroundWindow(wnd);
  const DWORD end = ::GetTickCount() + 120000;
  MSG msg;
  while (::IsWindow(wnd) && ::GetTickCount() < end) {
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT) == WAIT_OBJECT_0)
      while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
      }
  }
  return 0;
}

}  // namespace
