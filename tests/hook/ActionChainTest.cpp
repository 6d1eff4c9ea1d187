// State actions on windows of another process, through the whole road: the test center starts
// from a configuration folder written here and starts the 64-bit host, whose hook library enters
// a target program; published rules give each of the target's windows one caption button, and
// real input clicks it. Then the center goes (it exits, it is killed, it is suspended) and every
// window must be back as it was: visible, in its place, without its icon, its full height, its
// own extended style.
//
// Known differences under Wine (recorded here, checked on Windows by the same code):
// - Wine reports desktop composition for Windows 8 and later but does not composite; the target
//   runs as Windows 7 (the prefix's per-program version) so that the buttons paint into the frame.
// - Another process's layered alpha reads back as 0: the layered style is checked here, the alpha
//   in the one-process tests.
// - A tray icon lives in the shell's process, out of this test's sight: the tray case checks the
//   window; the edge icon is a window of the target and is checked itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCCApp.h"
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
using zqtest::ClickAt;
using zqtest::HasExtender;
using zqtest::ScreenPixels;
using zqtest::WaitForExtenders;
using zqtest::PlacePointer;
using zqtest::PumpUntil;
using zqtest::TProgram;
using zqtest::WriteNumber;
using zqtest::WriteString;
using zqtest::TempFolder;

constexpr char kEdgeIconClass[] = "{57554B3D-9B00-49AC-9F77-3273F44826AE}";

enum class TKind { Rollup, Transparent, Tray, Edge };

// One window of the target per action; the clicks go in this order (the edge icon appears at the
// pointer, so its window comes last and covers nobody's button).
struct TTargetWindow {
  TKind Kind;
  const char* ClassName;
  const char* Agent;        // the template's caption-button agent switched on for it
  const char* AgentParams;  // extra parameters of that agent
  RECT Place;
};
constexpr std::array<TTargetWindow, 4> kWindows{{
    {TKind::Rollup, "ZqActChainRollup", "WindowRollup", "", {40, 40, 500, 300}},
    {TKind::Transparent, "ZqActChainTransparent", "TransparentWindow", "", {560, 40, 1020, 300}},
    {TKind::Tray, "ZqActChainTray", "AltMinimize", "<param name=\"minimize_mode\">tray</param>", {40, 380, 500, 640}},
    {TKind::Edge, "ZqActChainEdge", "AltMinimize", "<param name=\"minimize_mode\">edge</param>", {560, 380, 1020, 640}},
}};

std::string RulesFile() {
  std::vector<std::string> rules;
  for (const auto& w : kWindows)
    rules.push_back(zqtest::WindowRuleXml(std::string("Rule ") + w.ClassName, w.ClassName, {{w.Agent, true, w.AgentParams}}));
  return zqtest::RulesFileXml(rules);
}

bool Responds(HWND wnd) {
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &answer) != 0;
}

LONG_PTR ExStyle(HWND wnd) {
  return ::GetWindowLongPtrW(wnd, GWL_EXSTYLE);
}

// A title bar looks different when its window is active: every capture is taken with a window
// of this program in front, once the target's thread has taken its deactivation.
void Activate(HWND wnd) {
  ::SetForegroundWindow(wnd);
  PumpUntil([&] { return ::GetForegroundWindow() == wnd; }, 5000ms);
}
void Deactivate(HWND front, HWND target) {
  Activate(front);
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
}

// A capture taken once the title bar stopped changing (a repaint may be under way).
std::vector<uint32_t> SteadyCapture(const RECT& r) {
  std::vector<uint32_t> last = ScreenPixels(r), now;
  PumpUntil([&] {
    now = ScreenPixels(r);
    const bool same = now == last;
    last = now;
    return same;
  }, 5000ms);
  return last;
}

RECT TitleBar(HWND wnd) {
  RECT window{};
  ::GetWindowRect(wnd, &window);
  return RECT{window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
}

// The box of the pixels that differ between two captures of one rectangle (empty when none do).
RECT ChangedBox(const RECT& area, const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
  const int w = area.right - area.left;
  RECT box{area.right, area.bottom, area.left, area.top};
  for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
    if (after[i] == before[i]) continue;
    const int x = area.left + static_cast<int>(i % w), y = area.top + static_cast<int>(i / w);
    box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
               std::max<LONG>(box.bottom, y + 1)};
  }
  return box;
}

// For a failure's message: what covers or holds the title bar.
std::string ClassOf(HWND wnd) {
  char name[128] = {};
  if (wnd) ::GetClassNameA(::GetAncestor(wnd, GA_ROOT), name, sizeof(name));
  return wnd ? name : "(none)";
}
POINT Middle(const RECT& r) {
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The visible top-level windows of a process, for a failure's message (a center that shows a
// message box instead of running says why).
struct TVisibleWindowsState {
  DWORD Pid;
  std::string Text;
};

BOOL CALLBACK AddVisibleWindow(HWND wnd, LPARAM param) {
  auto& s = *reinterpret_cast<TVisibleWindowsState*>(param);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(wnd, &owner);
  if (owner != s.Pid || !::IsWindowVisible(wnd)) return TRUE;
  char className[128] = {}, caption[256] = {};
  ::GetClassNameA(wnd, className, sizeof(className));
  ::GetWindowTextA(wnd, caption, sizeof(caption));
  s.Text += std::string(className) + " \"" + caption + "\"";
  // A message box's text is one of its static children (another one holds its icon).
  for (HWND text = ::FindWindowExA(wnd, nullptr, "Static", nullptr); text;
       text = ::FindWindowExA(wnd, text, "Static", nullptr))
    if (::GetWindowTextA(text, caption, sizeof(caption)) > 0) s.Text += std::string(": ") + caption;
  s.Text += "\n";
  return TRUE;
}

std::string VisibleWindowsOf(DWORD pid) {
  TVisibleWindowsState state{pid, {}};
  ::EnumWindows(AddVisibleWindow, reinterpret_cast<LPARAM>(&state));
  return state.Text;
}

HWND EdgeIconOf(DWORD pid) {
  for (HWND wnd = ::FindWindowA(kEdgeIconClass, nullptr); wnd; wnd = ::FindWindowExA(nullptr, wnd, kEdgeIconClass, nullptr)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(wnd, &owner);
    if (owner == pid) return wnd;
  }
  return nullptr;
}

// What a window had before any action touched it.
struct TBefore {
  HWND Wnd = nullptr;
  RECT Rect{};
  LONG_PTR ExStyle = 0;
  RECT TitleBar{};
  std::vector<uint32_t> TitlePixels;  // inactive
};

enum class TEnding { Exit, Kill, Suspend };

class ActionChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSharedIdentifiers();
    FConfig.Write("WindowRules.ini", RulesFile());
    WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
    // The library from the shared program folder, the one every whole-road test of the session
    // loads, whatever other tests left in the shared registry (its temporary copy would be a
    // foreign copy beside the one the earlier tests left in the long-lived processes).
    zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", 1);
    const std::string self = zqtest::ThisProgramPath();
    WriteString(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\" + self.substr(self.find_last_of('\\') + 1),
                "Version", "win7");
  }
  std::string Log() { return FConfig.Read("CenterEvents.log"); }

  // Every target window gets its action by a click on its one button, then the center goes in
  // the given way, and every window must come back.
  void RunActionsThenEnd(TEnding ending);

  zqtest::ChainProgramFolder FProgram;
  TempFolder FConfig{"zq_actchain_conf_"};
};

void ActionChainTest::RunActionsThenEnd(TEnding ending) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ChildProcess target("Targets");
  std::array<TBefore, kWindows.size()> before{};
  for (size_t i = 0; i < kWindows.size(); ++i) {
    HWND& wnd = before[i].Wnd;
    ASSERT_TRUE(PumpUntil([&] {
      return (wnd = ::FindWindowA(kWindows[i].ClassName, nullptr)) != nullptr && ::IsWindowVisible(wnd);
    }, 20000ms)) << kWindows[i].ClassName;
    ASSERT_FALSE(HasExtender(wnd));
  }
  // The pointer rests away from every title bar: a hovered button and its tooltip change faces.
  constexpr POINT kRest{1200, 700};
  ASSERT_TRUE(PlacePointer(kRest));
  zqtest::TestWindow::Options frontOptions;
  frontOptions.className = "ZqActChainFront";
  frontOptions.rect = RECT{1100, 800, 1250, 900};
  zqtest::TestWindow front(frontOptions);
  for (auto& b : before) {
    Deactivate(front.hwnd(), b.Wnd);
    ::GetWindowRect(b.Wnd, &b.Rect);
    b.ExStyle = ExStyle(b.Wnd);
    b.TitleBar = TitleBar(b.Wnd);
    // Painted now, as the captures with the button are: a frame the target had not painted yet
    // would differ from them all over.
    ::RedrawWindow(b.Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    b.TitlePixels = SteadyCapture(b.TitleBar);
  }

  TProgram center(FProgram.File("ZelquarCenter.exe"));
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log() << VisibleWindowsOf(center.Pid());
  std::vector<HWND> targets;
  for (const auto& b : before) targets.push_back(b.Wnd);
  ASSERT_TRUE(WaitForExtenders(targets)) << "no extender on a target\n" << Log();

  for (size_t i = 0; i < kWindows.size(); ++i) {
    const TTargetWindow& spec = kWindows[i];
    const TBefore& b = before[i];
    SCOPED_TRACE(spec.ClassName);
    RECT button{};
    ASSERT_TRUE(PumpUntil([&] {
      Deactivate(front.hwnd(), b.Wnd);
      ::RedrawWindow(b.Wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      button = ChangedBox(b.TitleBar, b.TitlePixels, SteadyCapture(b.TitleBar));
      return button.right > button.left && button.right - button.left <= ::GetSystemMetrics(SM_CXSIZE) + 12;
    }, 20000ms)) << "no single button in the title bar: " << button.left << ".." << button.right << " x "
                 << button.top << ".." << button.bottom << "; in front: " << ClassOf(::GetForegroundWindow())
                 << "; over the bar's middle: " << ClassOf(::WindowFromPoint(Middle(b.TitleBar)));
    const POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    ASSERT_TRUE(PumpUntil([&] { return ::GetAncestor(::WindowFromPoint(centre), GA_ROOT) == b.Wnd; }, 10000ms))
        << "another window covers the button";
    const auto done = [&] {
      switch (spec.Kind) {
        case TKind::Rollup: {
          RECT now{};
          ::GetWindowRect(b.Wnd, &now);
          return now.bottom - now.top < (b.Rect.bottom - b.Rect.top) / 2;
        }
        case TKind::Transparent:
          return (ExStyle(b.Wnd) & WS_EX_LAYERED) != 0;
        case TKind::Tray:
          return !::IsWindowVisible(b.Wnd);
        case TKind::Edge:
          return !::IsWindowVisible(b.Wnd) && EdgeIconOf(target.pid()) != nullptr;
      }
      return false;
    };
    // One click: a button that needs a second one is a fault.
    ASSERT_TRUE(ClickAt(centre)) << "the pointer never reached the button";
    EXPECT_TRUE(PumpUntil(done, 5000ms)) << "the click did nothing";
    ASSERT_TRUE(PlacePointer(kRest));
  }

  switch (ending) {
    case TEnding::Exit:
      ASSERT_TRUE(zqtest::AskCenter(FProgram, kAskCenterClose)) << "the close request was not served";
      EXPECT_TRUE(center.Ended()) << "the center did not exit";
      break;
    case TEnding::Kill:
      center.Kill();
      break;
    case TEnding::Suspend:
      ASSERT_TRUE(zqtest::AskCenter(FProgram, kAskCenterSuspend)) << "the suspend request was not served";
      break;
  }

  for (size_t i = 0; i < kWindows.size(); ++i) {
    const TBefore& b = before[i];
    SCOPED_TRACE(kWindows[i].ClassName);
    EXPECT_TRUE(PumpUntil([&] { return !HasExtender(b.Wnd); }, 30000ms)) << "the extender stays";
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(b.Wnd) != FALSE; }, 10000ms))
        << "still hidden" << (Responds(b.Wnd) ? "" : " (its thread does not answer)");
    RECT now{};
    ::GetWindowRect(b.Wnd, &now);
    EXPECT_TRUE(::EqualRect(&now, &b.Rect)) << now.left << "," << now.top << "," << now.right << "," << now.bottom;
    EXPECT_EQ(ExStyle(b.Wnd), b.ExStyle);
    EXPECT_FALSE(::IsIconic(b.Wnd));
  }
  EXPECT_TRUE(PumpUntil([&] { return EdgeIconOf(target.pid()) == nullptr; }, 10000ms))
      << "the edge icon stays" << (::IsWindowVisible(EdgeIconOf(target.pid())) ? " (visible)" : " (hidden)")
      << " thread " << ::GetWindowThreadProcessId(EdgeIconOf(target.pid()), nullptr) << " window thread "
      << ::GetWindowThreadProcessId(before.back().Wnd, nullptr);
  // The suspended center is ended here; its windows are already given back.
  center.Kill();
}

TEST_F(ActionChainTest, CenterExitGivesEveryWindowBack) {
  RunActionsThenEnd(TEnding::Exit);
}

TEST_F(ActionChainTest, CenterKillGivesEveryWindowBack) {
  RunActionsThenEnd(TEnding::Kill);
}

TEST_F(ActionChainTest, CenterSuspendGivesEveryWindowBack) {
  RunActionsThenEnd(TEnding::Suspend);
}

// The target: one plain top-level window per action, each of its own class, until they are all
// closed (or two minutes pass).
ZQ_TEST_CHILD(Targets) {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  std::vector<HWND> windows;
  for (const auto& spec : kWindows) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = spec.ClassName;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    ::RegisterClassA(&wc);
    const RECT& r = spec.Place;
    HWND wnd = ::CreateWindowExA(0, spec.ClassName, spec.ClassName, WS_OVERLAPPEDWINDOW, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!wnd) return 1;
    ::ShowWindow(wnd, SW_SHOWNORMAL);
    windows.push_back(wnd);
  }
  return zqtest::RunWhileAnyWindow(windows);
}

}  // namespace
