// The minimize-to-tray-or-edge action on real windows, attached through the window extender as a
// rule attaches it: hiding with the disabled windows of the thread and bringing them back, the
// tray icon's calls to the shell and its callbacks, the title-bar minimize, a program showing its
// hidden window, the edge icon's window, drag and saved position, the context menus, and what the
// window gets back when the rule goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "hook/actions/AltMinimizeAction.h"
#include "hook/actions/StandaloneSnap.h"
#include "hook/core/Activators.h"
#include "hook/core/ItemBase.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/PopupMenu.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/WindowExtender.h"
#include "support/RegistryRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/ExtenderOwner.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/WinTest.h"

using namespace hook;
using namespace hook::altminimize;
using namespace zqtest;

namespace {

void MoveCursorTo(int x, int y) {
  ASSERT_TRUE(PlacePointer(POINT{x, y})) << "the pointer never reached " << x << "," << y;
}

// ---- fixtures: the shell, the center, the snapping object -------------------------------------

struct TShellCall {
  DWORD Message;
  DWORD Size;
  HWND Wnd;
  UINT Id;
  UINT Flags;
  UINT Callback;
  std::wstring Tip;
};
std::vector<TShellCall> gShellCalls;
int gFailingDeletes = 0;

BOOL WINAPI RecordShellCall(DWORD message, PNOTIFYICONDATAW data) {
  gShellCalls.push_back({message, data->cbSize, data->hWnd, data->uID, data->uFlags, data->uCallbackMessage,
                         data->szTip});
  if (message == NIM_DELETE && gFailingDeletes > 0) {
    --gFailingDeletes;
    return FALSE;
  }
  return TRUE;
}

int CountCalls(DWORD message) {
  return static_cast<int>(
      std::count_if(gShellCalls.begin(), gShellCalls.end(), [&](const TShellCall& c) { return c.Message == message; }));
}

// The center's "UnhideWindow" receiver.
struct TNotice {
  int32_t Code;
  std::string Data;
};
std::vector<TNotice> gNotices;

class TTestAltMinimizeAction : public TAltMinimizeAction {
 protected:
  bool SendCenterNotice(int32_t code, const std::string& data) override {
    gNotices.push_back({code, data});
    return true;
  }
};

int CountNotices(int32_t code) {
  return static_cast<int>(
      std::count_if(gNotices.begin(), gNotices.end(), [&](const TNotice& n) { return n.Code == code; }));
}

std::vector<std::string> gSnapLog;
class TRecordingSnap : public IStandaloneSnap {
 public:
  explicit TRecordingSnap(std::string params) { gSnapLog.push_back("create " + params); }
  void StandaloneUseOn(HWND) override { gSnapLog.push_back("use"); }
  bool BeforeMessage(TMessage& message) override {
    switch (message.Msg) {
      case WM_NCLBUTTONDOWN:
        gSnapLog.push_back(message.WParam == HTCAPTION ? "down caption" : "down");
        break;
      case WM_ENTERSIZEMOVE:
        gSnapLog.push_back("enter");
        break;
      case WM_MOVING: {
        auto& rc = *reinterpret_cast<RECT*>(message.LParam);
        gSnapLog.push_back("moving " + std::to_string(rc.left));
        // Snaps to a 10-pixel grid, so that the applied position shows the snap's hand.
        const LONG snapped = rc.left - rc.left % 10;
        rc.right -= rc.left - snapped;
        rc.left = snapped;
        break;
      }
      case WM_EXITSIZEMOVE:
        gSnapLog.push_back("exit");
        break;
    }
    return false;
  }
};

constexpr char kRuleName[] = "ZqAltMinimizeRule";

class AltMinimizeActionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitSharedIdentifiers();
    RegisterWindowExtenderClass();
    RegisterActivatorClasses();
    RegisterAltMinimizeAction();
    RegisterItemClass<TTestAltMinimizeAction>("TESTALTMINIMIZEACTION");
    SetShellNotifyIconForTesting(&RecordShellCall);
    SetStandaloneSnapFactory([](const std::string& params) { return std::make_unique<TRecordingSnap>(params); });
  }
  static void TearDownTestSuite() {
    SetShellNotifyIconForTesting(nullptr);
    SetStandaloneSnapFactory({});
  }
  void SetUp() override {
    FOwners.clear();
    gShellCalls.clear();
    gNotices.clear();
    gSnapLog.clear();
    gFailingDeletes = 0;
    DeleteRuleKey();
  }
  void TearDown() override {
    RemoveAll();
    DeleteRuleKey();
  }
  static void DeleteRuleKey() { ::RegDeleteKeyA(HKEY_CURRENT_USER, RuleRegistryParamsPath(kRuleName).c_str()); }

  // The action of the parameters on the window, through a real extender.
  std::shared_ptr<TAltMinimizeAction> Attach(HWND wnd, const std::string& params = {}) {
    auto owner = std::make_shared<TTestExtenderOwner>();
    auto extender = AttachExtender(owner, wnd,
                                   "\\window_rule_name=" + StrToHex(kRuleName) +
                                       "\\action=TESTALTMINIMIZEACTION{\\name=Ama" + params + "}");
    if (!extender) return nullptr;
    FOwners.push_back(owner);
    return ActionOf<TAltMinimizeAction>(extender, "Ama");
  }
  // Every rule is removed: every action detaches.
  void RemoveAll() {
    for (auto& owner : FOwners) owner->Close();
    FOwners.clear();
    PumpPending();
  }
  static std::shared_ptr<IEAAgent> Mode(const std::string& mode) {
    return MakeContextAgent(nullptr, "\\minimize_mode=" + mode);
  }
  static LRESULT TrayCallback(HWND wnd, UINT id, UINT mouse) {
    return ::SendMessageW(wnd, RegisterSharedMessages().TrayIconMessage, id, mouse);
  }
  static std::string ReadRuleValue(const char* name) {
    std::string text;
    if (!RegistryReadString(HKEY_CURRENT_USER, RuleRegistryParamsPath(kRuleName), name, text)) return "<none>";
    return text;
  }

  std::vector<std::shared_ptr<TTestExtenderOwner>> FOwners;
};

constexpr DWORD kNoMinimizeBox = WS_OVERLAPPEDWINDOW & ~WS_MINIMIZEBOX;

TestWindow::Options Opts(const char* className, DWORD style = WS_OVERLAPPEDWINDOW, RECT rect = {100, 100, 500, 400}) {
  TestWindow::Options options;
  options.className = className;
  options.caption = std::string(className) + " caption";
  options.style = style;
  options.rect = rect;
  return options;
}

// A client point of a mouse message (negative when the cursor left the window).
LPARAM ClientPoint(int x, int y) {
  return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

std::string HiddenNotice(HWND wnd, const std::string& mode, const std::wstring& caption) {
  return PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(wnd)), mode, caption});
}

struct TThreadWindows {
  std::vector<HWND> Found;
  std::vector<HWND> Wanted;
};
BOOL CALLBACK CollectThreadWindow(HWND wnd, LPARAM param) {
  auto& walk = *reinterpret_cast<TThreadWindows*>(param);
  if (std::find(walk.Wanted.begin(), walk.Wanted.end(), wnd) != walk.Wanted.end()) walk.Found.push_back(wnd);
  return TRUE;
}

}  // namespace

// ---- hide and restore ------------------------------------------------------------------------------

TEST_F(AltMinimizeActionTest, HidesWithTheDisabledThreadWindowsAndTheTrayClickBringsThemBackInReverse) {
  std::vector<HWND> shown;
  const auto logShown = [&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT&) {
    if (m == WM_SHOWWINDOW && w) shown.push_back(h);
    return false;
  };
  TestWindow main(Opts("ZqAmaMain", kNoMinimizeBox));
  TestWindow first(Opts("ZqAmaDisabled1", WS_OVERLAPPEDWINDOW, {150, 150, 350, 300}), logShown);
  TestWindow second(Opts("ZqAmaDisabled2", WS_OVERLAPPEDWINDOW, {160, 160, 360, 310}), logShown);
  TestWindow enabled(Opts("ZqAmaEnabled", WS_OVERLAPPEDWINDOW, {170, 170, 370, 320}));
  // A modal dialog disables the windows of its thread.
  ::EnableWindow(first.hwnd(), FALSE);
  ::EnableWindow(second.hwnd(), FALSE);
  const HWND wnd = main.hwnd();
  auto action = Attach(wnd);
  ASSERT_TRUE(action);

  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
  EXPECT_TRUE(action->IsIconic());
  EXPECT_FALSE(::IsWindowVisible(wnd));
  EXPECT_FALSE(::IsWindowVisible(first.hwnd()));
  EXPECT_FALSE(::IsWindowVisible(second.hwnd()));
  EXPECT_TRUE(IsMarkedThreadWindow(first.hwnd()));
  EXPECT_TRUE(::IsWindowVisible(enabled.hwnd()));
  EXPECT_FALSE(IsMarkedThreadWindow(enabled.hwnd()));
  // The tray icon: this build's record, our callback message and id, the caption as tip.
  ASSERT_EQ(CountCalls(NIM_ADD), 1);
  const TShellCall& add = gShellCalls.front();
  EXPECT_EQ(add.Size, sizeof(NOTIFYICONDATAW));
  EXPECT_EQ(add.Wnd, wnd);
  EXPECT_EQ(add.Id, action->TrayIcon().ID());
  EXPECT_EQ(add.Flags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP));
  EXPECT_EQ(add.Callback, RegisterSharedMessages().TrayIconMessage);
  EXPECT_EQ(add.Tip, L"ZqAmaMain caption");
  ASSERT_EQ(gNotices.size(), 1u);
  EXPECT_EQ(gNotices[0].Code, 16);
  EXPECT_EQ(gNotices[0].Data, HiddenNotice(wnd, "tray", L"ZqAmaMain caption"));

  TThreadWindows order;
  order.Wanted = {first.hwnd(), second.hwnd()};
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectThreadWindow, reinterpret_cast<LPARAM>(&order));
  ASSERT_EQ(order.Found.size(), 2u);
  shown.clear();
  const UINT id = action->TrayIcon().ID();
  EXPECT_EQ(TrayCallback(wnd, id, WM_LBUTTONDOWN), 0);
  EXPECT_TRUE(action->IsIconic());
  EXPECT_EQ(TrayCallback(wnd, id, WM_LBUTTONUP), 1);
  EXPECT_FALSE(action->IsIconic());
  EXPECT_TRUE(::IsWindowVisible(wnd));
  EXPECT_TRUE(::IsWindowVisible(first.hwnd()));
  EXPECT_TRUE(::IsWindowVisible(second.hwnd()));
  EXPECT_FALSE(IsMarkedThreadWindow(first.hwnd()));
  EXPECT_EQ(shown, (std::vector<HWND>{order.Found[1], order.Found[0]}));
  EXPECT_EQ(CountCalls(NIM_DELETE), 1);
  ASSERT_EQ(CountNotices(17), 1);
  EXPECT_EQ(gNotices.back().Data, PackHandleField(wnd));
  // The removal's sub-code 7 arrives later and ends the icon.
  EXPECT_TRUE(PumpUntil([&] { return !action->TrayIcon().IconCreated(); }));
}

TEST_F(AltMinimizeActionTest, WindowsOwnedByAnApplicationObjectGetTheirDialogsBack) {
  // A window with a minimize box whose owner is an application object: its dialogs are hidden with
  // it, and (unlike the system restore alone) shown again with it.
  TestWindow app(Opts("obj_App", WS_POPUP, {0, 0, 0, 0}));
  TestWindow::Options mainOptions = Opts("ZqAmaOwned");
  mainOptions.parentOrOwner = app.hwnd();
  TestWindow main(mainOptions);
  TestWindow dialog(Opts("ZqAmaOwnedDisabled", WS_OVERLAPPEDWINDOW, {150, 150, 350, 300}));
  ::EnableWindow(dialog.hwnd(), FALSE);
  auto action = Attach(main.hwnd());
  ASSERT_TRUE(action);
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
  EXPECT_FALSE(::IsWindowVisible(main.hwnd()));
  EXPECT_FALSE(::IsWindowVisible(dialog.hwnd()));
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEOFF", nullptr));
  EXPECT_TRUE(::IsWindowVisible(main.hwnd()));
  EXPECT_TRUE(::IsWindowVisible(dialog.hwnd()));
}

TEST_F(AltMinimizeActionTest, TitleBarMinimizeIsSwallowedOnlyWithoutMinimizeBoxAndToolStyle) {
  const struct {
    const char* name;
    DWORD style;
    DWORD exStyle;
    bool minimized;
  } cases[] = {
      {"ZqAmaSysMinBox", WS_OVERLAPPEDWINDOW, 0, true},
      {"ZqAmaSysNoBox", kNoMinimizeBox, 0, false},
      {"ZqAmaSysTool", kNoMinimizeBox, WS_EX_TOOLWINDOW, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow::Options options = Opts(c.name, c.style);
    options.exStyle = c.exStyle;
    TestWindow window(options);
    auto action = Attach(window.hwnd());
    ASSERT_TRUE(action);
    ::SendMessageW(window.hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(::IsIconic(window.hwnd()) != FALSE, c.minimized);
    EXPECT_TRUE(::IsWindowVisible(window.hwnd()));
    EXPECT_FALSE(action->IsIconic());
    // The action itself can still hide it.
    ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", nullptr));
    EXPECT_FALSE(::IsWindowVisible(window.hwnd()));
    RemoveAll();
    EXPECT_TRUE(::IsWindowVisible(window.hwnd()));
    EXPECT_FALSE(::IsIconic(window.hwnd()));
  }
}

TEST_F(AltMinimizeActionTest, WithoutAContextTheWindowHidesWithoutIconAndPreventRestoreRefusesTheProgram) {
  TestWindow main(Opts("ZqAmaPrevent"));
  const HWND wnd = main.hwnd();
  auto action = Attach(wnd, "\\prevent_restore=-1");
  ASSERT_TRUE(action);
  EXPECT_TRUE(action->PreventRestore());
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", nullptr));
  EXPECT_FALSE(::IsWindowVisible(wnd));
  EXPECT_TRUE(gShellCalls.empty());
  EXPECT_FALSE(action->EdgeIcon().Wnd());
  ASSERT_EQ(gNotices.size(), 1u);
  EXPECT_EQ(gNotices[0].Data, HiddenNotice(wnd, "", L"ZqAmaPrevent caption"));

  // The program tries to show its window, both ways.
  ::ShowWindow(wnd, SW_SHOW);
  EXPECT_FALSE(::IsWindowVisible(wnd));
  ::SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  EXPECT_FALSE(::IsWindowVisible(wnd));
  EXPECT_TRUE(action->IsIconic());
  EXPECT_EQ(CountNotices(17), 0);
  // A restore through the action still shows it, restored from the minimized state.
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEOFF", nullptr));
  EXPECT_TRUE(::IsWindowVisible(wnd));
  EXPECT_FALSE(::IsIconic(wnd));
  EXPECT_EQ(CountNotices(17), 1);
}

TEST_F(AltMinimizeActionTest, AProgramShowingItsWindowEndsTheHiddenStateOnce) {
  const struct {
    const char* name;
    bool bySetWindowPos;
  } cases[] = {{"ZqAmaShowWindow", false}, {"ZqAmaSetWindowPos", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gShellCalls.clear();
    gNotices.clear();
    TestWindow main(Opts(c.name, kNoMinimizeBox));
    const HWND wnd = main.hwnd();
    auto action = Attach(wnd);
    ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
    ASSERT_FALSE(::IsWindowVisible(wnd));
    if (c.bySetWindowPos)
      ::SetWindowPos(wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    else
      ::ShowWindow(wnd, SW_SHOW);
    PumpPending();
    EXPECT_TRUE(::IsWindowVisible(wnd));
    EXPECT_FALSE(action->IsIconic());
    EXPECT_EQ(CountNotices(17), 1);
    EXPECT_EQ(CountCalls(NIM_DELETE), 1);
    RemoveAll();
  }
}

TEST_F(AltMinimizeActionTest, TheTrayIconFollowsCaptionIconAndAShellRestart) {
  TestWindow main(Opts("ZqAmaFollow"));
  const HWND wnd = main.hwnd();
  auto action = Attach(wnd);
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
  gShellCalls.clear();
  ::SetWindowTextW(wnd, L"New caption");
  ASSERT_EQ(CountCalls(NIM_MODIFY), 1);
  EXPECT_EQ(gShellCalls.back().Flags, UINT(NIF_TIP));
  EXPECT_EQ(gShellCalls.back().Tip, L"New caption");
  const HICON icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32516));  // the information icon
  ::SendMessageW(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  ASSERT_EQ(CountCalls(NIM_MODIFY), 2);
  EXPECT_EQ(gShellCalls.back().Flags & NIF_ICON, UINT(NIF_ICON));
  // The shell started again: the icon is added again with the same id.
  ::SendMessageW(wnd, RegisterSharedMessages().TaskbarCreated, 0, 0);
  ASSERT_EQ(CountCalls(NIM_ADD), 1);
  EXPECT_EQ(gShellCalls.back().Id, action->TrayIcon().ID());
  EXPECT_TRUE(action->TrayIcon().IconCreated());
}

TEST_F(AltMinimizeActionTest, IconsHaveTheirOwnIdsAndIgnoreWhatIsNotTheirs) {
  TestWindow one(Opts("ZqAmaIds1"));
  TestWindow two(Opts("ZqAmaIds2"));
  auto first = Attach(one.hwnd());
  auto second = Attach(two.hwnd());
  ASSERT_TRUE(first && second);
  EXPECT_GT(first->TrayIcon().ID(), 0u);
  EXPECT_EQ(second->TrayIcon().ID(), first->TrayIcon().ID() + 1);
  ASSERT_TRUE(first->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
  // Another icon's callback, and a sub-code 7 that no removal of ours posted, change nothing.
  EXPECT_EQ(TrayCallback(one.hwnd(), second->TrayIcon().ID(), WM_LBUTTONUP), 0);
  EXPECT_TRUE(first->IsIconic());
  ::SendMessageW(one.hwnd(), RegisterSharedMessages().ServiceMessage, svcTrayIconRemoved,
                 static_cast<LPARAM>(first->TrayIcon().ID()));
  EXPECT_TRUE(first->TrayIcon().IconCreated());

  // The shell refuses every removal: six attempts, then the icon stays marked as being removed and
  // ignores its callbacks until the shell restarts.
  gShellCalls.clear();
  gFailingDeletes = 6;
  ASSERT_TRUE(first->ExecuteOperation("ALTMINIMIZEOFF", nullptr));
  EXPECT_EQ(CountCalls(NIM_DELETE), 6);
  PumpPending();
  EXPECT_TRUE(first->TrayIcon().IconCreated());
  EXPECT_TRUE(first->TrayIcon().IsHiding());
  ::SetForegroundWindow(one.hwnd());
  EXPECT_EQ(TrayCallback(one.hwnd(), first->TrayIcon().ID(), WM_LBUTTONUP), 0);
  EXPECT_TRUE(::IsWindowVisible(one.hwnd()));
  ::SendMessageW(one.hwnd(), RegisterSharedMessages().TaskbarCreated, 0, 0);
  EXPECT_EQ(CountCalls(NIM_ADD), 1);
  EXPECT_FALSE(first->TrayIcon().IsHiding());
}

TEST_F(AltMinimizeActionTest, InDoubleClickModeOnlyTheDoubleClickRestores) {
  TestWindow main(Opts("ZqAmaDouble"));
  const HWND wnd = main.hwnd();
  auto action = Attach(wnd, "\\use_double_click=-1");
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
  const UINT id = action->TrayIcon().ID();
  TrayCallback(wnd, id, WM_LBUTTONDOWN);
  EXPECT_EQ(TrayCallback(wnd, id, WM_LBUTTONUP), 0);
  EXPECT_TRUE(action->IsIconic());
  EXPECT_EQ(TrayCallback(wnd, id, WM_LBUTTONDBLCLK), 1);
  EXPECT_FALSE(action->IsIconic());
  EXPECT_TRUE(::IsWindowVisible(wnd));
}

TEST_F(AltMinimizeActionTest, NoTrayIconModeStillHides) {
  TestWindow main(Opts("ZqAmaNothing"));
  auto action = Attach(main.hwnd(), "\\tray_icon_mode=nothing");
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
  EXPECT_FALSE(::IsWindowVisible(main.hwnd()));
  EXPECT_TRUE(gShellCalls.empty());
}

TEST_F(AltMinimizeActionTest, ADisplayChangeRefusesShowingUntilItIsHandled) {
  bool tried = false;
  TestWindow main(Opts("ZqAmaDisplay"), [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_DISPLAYCHANGE) {
      tried = true;
      ::ShowWindow(h, SW_SHOWNA);  // a program re-showing its windows on a display change
    }
    return false;
  });
  const HWND wnd = main.hwnd();
  auto action = Attach(wnd);
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
  ::SendMessageW(wnd, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
  EXPECT_TRUE(tried);
  EXPECT_FALSE(::IsWindowVisible(wnd));
  EXPECT_TRUE(action->IsIconic());
  // Afterwards the program can show it again (and the hidden state ends).
  ::ShowWindow(wnd, SW_SHOW);
  EXPECT_TRUE(::IsWindowVisible(wnd));
  EXPECT_FALSE(action->IsIconic());
}

TEST_F(AltMinimizeActionTest, ExcelDocumentWindowsNeverGetTheAction) {
  TestWindow excel(Opts("EXCEL7"));
  auto action = Attach(excel.hwnd());
  if (action) {
    EXPECT_FALSE(action->IsAttached());
  }
}

// ---- the edge icon -----------------------------------------------------------------------------

TEST_F(AltMinimizeActionTest, EdgeIconAppearsAtTheCursorDragsThroughTheSnapAndSavesItsPosition) {
  TestWindow main(Opts("ZqAmaEdge"));
  const HWND wnd = main.hwnd();
  auto action = Attach(wnd, "\\save_icon_pos=-1");
  ASSERT_TRUE(action);
  MoveCursorTo(640, 500);
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("edge")));
  EXPECT_FALSE(::IsWindowVisible(wnd));
  TEdgeIcon& edge = action->EdgeIcon();
  const HWND icon = edge.Wnd();
  ASSERT_TRUE(icon);
  EXPECT_TRUE(::IsWindowVisible(icon));
  EXPECT_TRUE(gShellCalls.empty());
  char name[64] = {};
  ::GetClassNameA(icon, name, sizeof(name));
  EXPECT_STREQ(name, "{57554B3D-9B00-49AC-9F77-3273F44826AE}");
  EXPECT_TRUE(::GetWindowLongPtrW(icon, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(::GetWindowLongPtrW(icon, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // Small icon on a button face: 6 pixels larger than the icon.
  EXPECT_EQ(edge.Width(), ::GetSystemMetrics(SM_CXSMICON) + 6);
  EXPECT_EQ(::SendMessageW(icon, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(icon), 0), MA_NOACTIVATE);
  EXPECT_EQ(gSnapLog.size(), 2u);
  EXPECT_EQ(gSnapLog.front(), "create \\snap_to_borders=-1\\snap_to_windows=-1\\snap_margin=10");
  EXPECT_TRUE(edge.DropTargetRegistered());

  // A kept position is pulled inside the work area; with save_icon_pos the first show takes the
  // window's right edge.
  RECT rc{};
  ::GetWindowRect(icon, &rc);
  EXPECT_EQ(rc.right, 500);
  const int left = rc.left;
  const int top = rc.top;

  // Five pixels are a click in the making, the sixth starts the drag through the snap.
  ::SendMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::SendMessageW(icon, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 5));
  ::GetWindowRect(icon, &rc);
  EXPECT_EQ(rc.left, left);
  EXPECT_FALSE(edge.Dragging());
  ::SendMessageW(icon, WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(5 - 37, 5 + 20));
  EXPECT_TRUE(edge.Dragging());
  ::SendMessageW(icon, WM_LBUTTONUP, 0, ClientPoint(5 - 37, 5 + 20));
  ::GetWindowRect(icon, &rc);
  const int snapped = (left - 37) - (left - 37) % 10;
  EXPECT_EQ(rc.left, snapped);
  EXPECT_EQ(rc.top, top + 20);
  EXPECT_EQ(gSnapLog, (std::vector<std::string>{gSnapLog[0], "use", "down caption", "enter",
                                                "moving " + std::to_string(left - 37), "exit"}));
  // A drag is no click: the window stays hidden; the position is written a second later.
  EXPECT_TRUE(action->IsIconic());
  EXPECT_TRUE(PumpUntil([&] { return ReadRuleValue("MinToEdge_IconWndLeft") == std::to_string(snapped); },
                        std::chrono::milliseconds(5000)));
  EXPECT_EQ(ReadRuleValue("MinToEdge_IconWndTop"), std::to_string(top + 20));

  // A click without a move restores; the icon (not permanent) goes.
  ::SendMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::SendMessageW(icon, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_FALSE(action->IsIconic());
  EXPECT_TRUE(::IsWindowVisible(wnd));
  EXPECT_FALSE(::IsWindow(icon));
  EXPECT_FALSE(edge.Wnd());

  // Hidden again, the icon comes back where it was saved.
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("edge")));
  ASSERT_TRUE(edge.Wnd());
  ::GetWindowRect(edge.Wnd(), &rc);
  EXPECT_EQ(rc.left, snapped);
}

TEST_F(AltMinimizeActionTest, AfterAMonitorChangeTheEdgeIconIsPulledBackIntoTheWorkArea) {
  TestWindow main(Opts("ZqAmaMonitors"));
  const HWND wnd = main.hwnd();
  auto action = Attach(wnd);
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("edge")));
  TEdgeIcon& edge = action->EdgeIcon();
  ASSERT_TRUE(edge.Wnd());
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  for (const unsigned code : {svcRelayoutCaptionButtons, svcKeepEdgeIconOnMonitor}) {
    SCOPED_TRACE(code);
    // Where a monitor that went away left it.
    edge.SetLeft(work.right + 300);
    edge.SetTop(work.bottom + 50);
    hook::SendOwnServiceCode(wnd, code, 0);
    RECT rc{};
    ::GetWindowRect(edge.Wnd(), &rc);
    EXPECT_EQ(rc.right, work.right);
    EXPECT_EQ(rc.bottom, work.bottom);
    EXPECT_EQ(edge.Left(), rc.left);
    EXPECT_EQ(edge.Top(), rc.top);
  }
}

TEST_F(AltMinimizeActionTest, TheEdgeIconLeavesTheProgramsOwnComAsItFoundIt) {
  // A program thread in the multi-threaded apartment: OLE cannot start there, so the icon takes no
  // dropped files and must not end the program's COM either.
  struct TResult {
    HRESULT Program = E_FAIL;
    bool IconShown = false;
    bool DropTarget = true;
    bool Restored = false;
    HRESULT After = E_FAIL;
  } result;
  std::thread program([&] {
    result.Program = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      TestWindow main(Opts("ZqAmaMta"));
      auto action = Attach(main.hwnd());
      if (action && action->ExecuteOperation("ALTMINIMIZEON", Mode("edge"))) {
        result.IconShown = action->EdgeIcon().Wnd() != nullptr;
        result.DropTarget = action->EdgeIcon().DropTargetRegistered();
        action->ExecuteOperation("ALTMINIMIZEOFF", nullptr);
        result.Restored = ::IsWindowVisible(main.hwnd()) != FALSE;
      }
      RemoveAll();
    }
    // Still initialized: a second start only counts up (S_FALSE), it does not start afresh (S_OK).
    // Known difference: Wine ignores an OleUninitialize without a matching OleInitialize, so there
    // only the skipped drop target shows; on Windows the unbalanced call would end the program's
    // apartment and this start would answer S_OK.
    result.After = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(result.After)) ::CoUninitialize();
    if (SUCCEEDED(result.Program)) ::CoUninitialize();
  });
  program.join();
  ASSERT_EQ(result.Program, S_OK);
  EXPECT_TRUE(result.IconShown);
  EXPECT_FALSE(result.DropTarget);
  EXPECT_TRUE(result.Restored);
  EXPECT_EQ(result.After, S_FALSE);
}

TEST_F(AltMinimizeActionTest, FirstHideCentresTheIconOnTheCursorAndTheWindowComesBackAtTheSameOffset) {
  TestWindow main(Opts("ZqAmaCursor", WS_OVERLAPPEDWINDOW, {100, 100, 500, 400}));
  const HWND wnd = main.hwnd();
  auto action = Attach(wnd);
  MoveCursorTo(300, 150);  // 200, 50 from the window's corner
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("edge")));
  TEdgeIcon& edge = action->EdgeIcon();
  ASSERT_TRUE(edge.Wnd());
  RECT rc{};
  ::GetWindowRect(edge.Wnd(), &rc);
  EXPECT_EQ(rc.left, 300 - edge.Width() / 2);
  EXPECT_EQ(rc.top, 150 - edge.Height() / 2);
  EXPECT_EQ(edge.MainWndTopLeftDelta(), (TPoint{200, 50}));

  // The icon put elsewhere (where a drag would leave it) and clicked there: the window comes back
  // with the pointer at the same offset from its corner as when it hid.
  const POINT click{700, 600};
  ::SetWindowPos(edge.Wnd(), nullptr, click.x - edge.Width() / 2, click.y - edge.Height() / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return ::WindowFromPoint(click) == edge.Wnd(); }));
  ASSERT_TRUE(ClickAt(click));
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(wnd) != FALSE; })) << "the click restores the window";
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  ::GetWindowPlacement(wnd, &placement);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromPoint({700, 600}, MONITOR_DEFAULTTONEAREST), &info);
  // Workspace coordinates: the work area's origin.
  EXPECT_EQ(placement.rcNormalPosition.left, 500 + info.rcMonitor.left - info.rcWork.left);
  EXPECT_EQ(placement.rcNormalPosition.top, 550 + info.rcMonitor.top - info.rcWork.top);
  EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 400);
}

TEST_F(AltMinimizeActionTest, APermanentEdgeIconHidesRestoresAndActivates) {
  TestWindow other(Opts("ZqAmaOther", WS_OVERLAPPEDWINDOW, {600, 100, 900, 300}));
  TestWindow main(Opts("ZqAmaPermanent"));
  const HWND wnd = main.hwnd();
  ::SetForegroundWindow(wnd);
  auto action = Attach(wnd, "\\permanent_edge_icon=-1");
  ASSERT_TRUE(action);
  TEdgeIcon& edge = action->EdgeIcon();
  // Shown at attach while the window is visible: at its right edge, vertically centred.
  ASSERT_TRUE(edge.Wnd());
  RECT rc{};
  ::GetWindowRect(edge.Wnd(), &rc);
  EXPECT_EQ(rc.right, 500);
  EXPECT_EQ(rc.top, 100 + (300 - edge.Height()) / 2);
  const HWND icon = edge.Wnd();
  const auto click = [&] {
    ::SendMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ::SendMessageW(icon, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  };
  ASSERT_TRUE(PumpUntil([&] { return action->IsWindowActiveForClick(); }));
  click();  // active and visible: hidden behind the icon
  EXPECT_TRUE(action->IsIconic());
  EXPECT_FALSE(::IsWindowVisible(wnd));
  EXPECT_TRUE(::IsWindowVisible(icon));
  click();  // restored; the permanent icon stays
  EXPECT_FALSE(action->IsIconic());
  EXPECT_TRUE(::IsWindowVisible(wnd));
  EXPECT_TRUE(::IsWindow(icon));
  // Visible but inactive: a click only activates it.
  ::SetForegroundWindow(other.hwnd());
  ASSERT_TRUE(PumpUntil([&] { return !action->IsWindowActiveForClick(); }));
  click();
  EXPECT_FALSE(action->IsIconic());
  EXPECT_TRUE(::IsWindowVisible(wnd));
  EXPECT_EQ(::GetForegroundWindow(), wnd);
}

// ---- menus ------------------------------------------------------------------------------------

TEST_F(AltMinimizeActionTest, ContextMenusAndCloseRestoresBeforeTheCloseRequest) {
  int closes = 0;
  bool visibleAtClose = false;
  TestWindow main(Opts("ZqAmaClose"), [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& result) {
    if (m != WM_CLOSE) return false;
    ++closes;
    visibleAtClose = ::IsWindowVisible(h) != FALSE;
    result = 0;
    return true;  // a program that asks first
  });
  const HWND wnd = main.hwnd();
  auto action = Attach(wnd);
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));

  action->BuildContextMenu(false);
  ASSERT_TRUE(action->ContextMenu());
  TMenuItem& tray = action->ContextMenu()->Items();
  ASSERT_EQ(tray.Count(), 2);
  EXPECT_EQ(tray[0].Name, "AMA_RestoreWindow_Caption");
  EXPECT_EQ(tray[1].Name, "AMA_CloseWindow_Caption");
  // Restore is the bold default of the shown menu (by position), Close is not.
  EXPECT_EQ(::GetMenuDefaultItem(action->ContextMenu()->Handle(), TRUE, 0), 0u);
  action->BuildContextMenu(true);
  TMenuItem& edge = action->ContextMenu()->Items();
  ASSERT_EQ(edge.Count(), 4);
  EXPECT_EQ(edge[2].Kind, TMenuItemKind::Separator);
  EXPECT_EQ(edge[3].Count(), 10);
  EXPECT_TRUE(edge[3][0].Checked);

  // A damaged transparency command sets 90.
  action->ContextMenuItemClick("AltMinimizeAction_SetTransparent_x");
  EXPECT_EQ(action->EdgeIcon().Transparency(), 90);
  action->ContextMenuItemClick("AMA_CloseWindow_Caption");
  EXPECT_TRUE(PumpUntil([&] { return closes == 1; }));
  EXPECT_TRUE(visibleAtClose);
  EXPECT_FALSE(action->IsIconic());
}

TEST_F(AltMinimizeActionTest, MenuCommandsChangeTheIconsAndTheCaptionButtonKeepsTheMode) {
  TestWindow main(Opts("ZqAmaCommands"));
  auto action = Attach(main.hwnd());
  auto agent = MakeContextAgent(nullptr, "\\minimize_mode=tray");
  EXPECT_FALSE(action->ExecuteMenuCommand("nothing", agent, TMenuKind::mkCaptionButton));
  EXPECT_TRUE(action->TrayIcon().NoTrayIcon());
  EXPECT_FALSE(action->ExecuteMenuCommand("permanent", agent, TMenuKind::mkCaptionButton));
  EXPECT_FALSE(action->TrayIcon().NoTrayIcon());
  EXPECT_TRUE(action->TrayIcon().PermanentIcon());
  EXPECT_FALSE(action->ExecuteMenuCommand("keep_icon_on_top", agent, TMenuKind::mkCaptionButton));
  EXPECT_FALSE(action->EdgeIcon().KeepIconOnTop());
  EXPECT_FALSE(action->ExecuteMenuCommand("prevent", agent, TMenuKind::mkCaptionButton));
  EXPECT_TRUE(action->PreventRestore());
  // "edge" hides to the edge and stays in the agent for its later runs.
  EXPECT_TRUE(action->ExecuteMenuCommand("edge", agent, TMenuKind::mkCaptionButton));
  EXPECT_TRUE(action->IsIconic());
  EXPECT_TRUE(action->EdgeIcon().Wnd());
  EXPECT_EQ(agent->GetParamValue("minimize_mode", Variant("")).AsString(), "edge");
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEOFF", nullptr));
  // Disabled: the hidden window still comes back through its icon.
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("edge")));
  EXPECT_FALSE(action->ExecuteMenuCommand("disable", agent, TMenuKind::mkCaptionButton));
  EXPECT_FALSE(action->IsEnabled());
  action->IconicModeOff();
  EXPECT_TRUE(::IsWindowVisible(main.hwnd()));
}

// ---- the registry and no window lost ---------------------------------------------------------------

TEST_F(AltMinimizeActionTest, RegistryValuesAreCheckedAndATransparencyBackToZeroIsWritten) {
  const std::string path = RuleRegistryParamsPath(kRuleName);
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, path, "MinToEdge_IconWndLeft", "-99999"));
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, path, "MinToEdge_IconWndTop", "junk"));
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, path, "MinToEdge_IconWndTransparency", "150"));
  TestWindow main(Opts("ZqAmaRegistry"));
  auto action = Attach(main.hwnd());
  const int screenLeft = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  EXPECT_EQ(action->EdgeIcon().Left(), screenLeft);
  EXPECT_EQ(action->EdgeIcon().Top(), kUnsetPosition);
  EXPECT_EQ(action->EdgeIcon().Transparency(), 90);
  action->ContextMenuItemClick("AltMinimizeAction_SetTransparent_0");
  RemoveAll();
  EXPECT_EQ(ReadRuleValue("MinToEdge_IconWndTransparency"), "0");
}

TEST_F(AltMinimizeActionTest, RemovingTheRuleGivesEveryHiddenWindowBackAndRemovesItsIcon) {
  TestWindow trayWindow(Opts("ZqAmaLostTray", kNoMinimizeBox));
  TestWindow edgeWindow(Opts("ZqAmaLostEdge", WS_OVERLAPPEDWINDOW, {200, 150, 600, 450}));
  TestWindow dialog(Opts("ZqAmaLostDialog", WS_OVERLAPPEDWINDOW, {150, 150, 350, 300}));
  ::EnableWindow(dialog.hwnd(), FALSE);
  auto onTray = Attach(trayWindow.hwnd());
  auto onEdge = Attach(edgeWindow.hwnd());
  ASSERT_TRUE(onTray->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
  ASSERT_TRUE(onEdge->ExecuteOperation("ALTMINIMIZEON", Mode("edge")));
  const HWND icon = onEdge->EdgeIcon().Wnd();
  ASSERT_TRUE(icon);
  ASSERT_FALSE(::IsWindowVisible(dialog.hwnd()));
  RemoveAll();
  for (HWND wnd : {trayWindow.hwnd(), edgeWindow.hwnd(), dialog.hwnd()}) {
    EXPECT_TRUE(::IsWindowVisible(wnd));
    EXPECT_FALSE(::IsIconic(wnd));
  }
  RECT rc{};
  ::GetWindowRect(edgeWindow.hwnd(), &rc);
  EXPECT_EQ(rc.left, 200);
  EXPECT_EQ(rc.top, 150);
  EXPECT_FALSE(::IsWindow(icon));
  EXPECT_EQ(CountCalls(NIM_DELETE), 1);
  EXPECT_EQ(CountNotices(17), 2);
}

TEST_F(AltMinimizeActionTest, TheRealShellTakesTheIcon) {
  // Wine's desktop has a notification area; on Windows the taskbar's.
  SetShellNotifyIconForTesting(nullptr);
  TestWindow main(Opts("ZqAmaRealShell"));
  auto action = Attach(main.hwnd());
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEON", Mode("tray")));
  EXPECT_TRUE(action->TrayIcon().IconCreated());
  ASSERT_TRUE(action->ExecuteOperation("ALTMINIMIZEOFF", nullptr));
  EXPECT_TRUE(PumpUntil([&] { return !action->TrayIcon().IconCreated(); }));
  SetShellNotifyIconForTesting(&RecordShellCall);
}
