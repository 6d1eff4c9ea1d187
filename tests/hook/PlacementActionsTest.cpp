// The placing actions on real windows, attached through the window extender as a rule attaches
// them, with the virtual desktop split into two monitors by a monitor fixture: windows move
// across in every state, half snaps carry over, the selector picks by mouse input on its own
// thread, windows maximize over both monitors and back, resize and align and restore, and the
// dialogs are driven by their controls. Forged requests and raising moves leave nothing behind.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hook/actions/AlignWindowAction.h"
#include "hook/actions/MaximizeToDesktopAction.h"
#include "hook/actions/MonitorSelector.h"
#include "hook/actions/MoveToMonitorAction.h"
#include "hook/actions/PlacementActions.h"
#include "hook/actions/PlacementDialogs.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/actions/ResizeWindowAction.h"
#include "hook/buttons/TriggerClasses.h"
#include "hook/core/Activators.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/WindowExtender.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/SnapPreviewWindow.h"
#include "support/MonitorTopology.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncsPlacement.h"
#include "tests/hook/ExtenderOwner.h"
#include "tests/hook/RealInput.h"
#include "tests/hook/WindowRects.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace hook;
using namespace zqtest;

namespace {

// The 1280 x 1024 virtual desktop as two monitors side by side, each with a 40-pixel taskbar.
const RECT kLeftWork{0, 0, 640, 984};
const RECT kRightWork{640, 0, 1280, 984};

std::shared_ptr<TFixtureMonitorTopology> TwoMonitors() {
  std::vector<TFixtureOutput> outputs(2);
  outputs[0].MonitorName = L"Left";
  outputs[0].DesktopRect = {0, 0, 640, 1024};
  outputs[0].WorkRect = ToTRect(kLeftWork);
  outputs[1].MonitorName = L"Right";
  outputs[1].DesktopRect = {640, 0, 1280, 1024};
  outputs[1].WorkRect = ToTRect(kRightWork);
  return std::make_shared<TFixtureMonitorTopology>(outputs);
}

// Records what the tests' system seam is asked; moves can be made to raise.
struct TSeamLog {
  std::vector<int> Animation;            // values set
  std::vector<std::pair<HWND, bool>> Cloaks;
  int AnimationValue = 1;
  bool RaiseOnMove = false;
  std::atomic<int> AltEscapes{0};
  std::atomic<HWND> DpiMessagesFor{nullptr};  // set on the selector's thread
};

class PlacementActionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitSharedIdentifiers();
    RegisterWindowExtenderClass();
    RegisterActivatorClasses();
    RegisterPlacementActions();
  }
  void SetUp() override {
    FOwner = std::make_shared<TTestExtenderOwner>();
    FLog = std::make_shared<TSeamLog>();
    TPlacementSystem system;
    auto log = FLog;
    system.SetMinimizeAnimation = [log](int value) {
      const int previous = log->AnimationValue;
      log->AnimationValue = value;
      log->Animation.push_back(value);
      return previous;
    };
    system.Cloak = [log](HWND wnd, bool on) { log->Cloaks.emplace_back(wnd, on); };
    system.CanCloak = [] { return true; };
    system.IsThemeActive = [] { return false; };
    system.IsCompositionEnabled = [] { return false; };
    system.SetWindowPos = [log](HWND w, HWND a, int x, int y, int cx, int cy, UINT f) -> BOOL {
      if (log->RaiseOnMove) throw std::runtime_error("move refused");
      return ::SetWindowPos(w, a, x, y, cx, cy, f);
    };
    // No real keys: other tests share the desktop's input.
    system.SendAltEscape = [log] { ++log->AltEscapes; };
    system.EnableChildWindowDpiMessage = [log](HWND w, BOOL on) -> BOOL {
      if (on) log->DpiMessagesFor = w;
      return TRUE;
    };
    FPreviousSystem = SetPlacementSystem(system);
  }
  void TearDown() override {
    if (FOwner) FOwner->Close();
    PumpPending();
    SetPlacementSystem(FPreviousSystem);
  }

  std::shared_ptr<TWindowExtender> Attach(HWND wnd, const std::string& actions) {
    return AttachExtender(FOwner, wnd, "\\window_rule_name=52756C65" + actions);
  }

  TScopedMonitorTopology FTopology{TwoMonitors()};
  std::shared_ptr<TTestExtenderOwner> FOwner;
  std::shared_ptr<TSeamLog> FLog;
  TPlacementSystem FPreviousSystem;
};

RECT NormalRect(HWND wnd) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  ::GetWindowPlacement(wnd, &wp);
  return wp.rcNormalPosition;
}

RECT Offset(RECT r, int dx, int dy) {
  ::OffsetRect(&r, dx, dy);
  return r;
}

// Maximizes within the left monitor, as the system would on a real left monitor.
TestWindow::Handler MaximizeOnLeftMonitor() {
  return [](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    if (msg != WM_GETMINMAXINFO) return false;
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    const int frame = ::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXPADDEDBORDER);
    info->ptMaxPosition = POINT{-frame, -frame};
    info->ptMaxSize = POINT{640 + 2 * frame, 984 + 2 * frame};
    result = 0;
    return true;
  };
}

}  // namespace

// ---- move to monitor --------------------------------------------------------------------------

TEST_F(PlacementActionsTest, MovesANormalWindowByIndex) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceMove", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  ASSERT_TRUE(move->IsEnabled()) << "two monitors";
  const RECT left{64, 98, 384, 338}, right = Offset(left, 640, 0);

  struct {
    const char* params;
    bool moves;
    RECT expected;
  } steps[] = {
      {"\\monitor_index=2", true, right},  {"\\monitor_index=2", false, right} /* already there */,
      {"\\monitor_index=-1", true, left},  /* after the last comes the first */
      {"\\monitor_index=-2", true, right}, /* before the first comes the last */
      {"\\monitor_index=0", false, right}, {"\\monitor_index=3", false, right},
      {"\\monitor_indexing_mode=primary", true, left}, {"\\monitor_indexing_mode=nowhere", false, left},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(move->ExecuteOperation("MOVETOMONITOR", Context(step.params)), step.moves) << step.params;
    EXPECT_EQ(Rect(wnd), step.expected) << step.params;
  }
}

TEST_F(PlacementActionsTest, MovesMinimizedAndMaximizedWindowsKeepingTheirState) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceStates", .rect = {64, 98, 384, 338}},
                    MaximizeOnLeftMonitor());
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);

  // Minimized: stays so; its restored place is on the other monitor.
  ::ShowWindow(wnd, SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(wnd));
  ASSERT_TRUE(move->ExecuteOperation("MOVETOMONITOR", Context("\\monitor_index=2")));
  EXPECT_TRUE(::IsIconic(wnd));
  EXPECT_EQ(NormalRect(wnd), (RECT{704, 98, 1024, 338}));
  ::ShowWindow(wnd, SW_RESTORE);
  EXPECT_EQ(Rect(wnd), (RECT{704, 98, 1024, 338}));
  ASSERT_TRUE(move->ExecuteOperation("MOVETOMONITOR", Context("\\monitor_index=1")));

  // Maximized: stays maximized, overhangs the other work area like a maximized window, keeps its
  // restored size in proportion, and without a theme is clipped to the work area.
  ::ShowWindow(wnd, SW_MAXIMIZE);
  ASSERT_TRUE(::IsZoomed(wnd));
  const RECT maximized = Rect(wnd);
  FLog->Animation.clear();
  FLog->Cloaks.clear();
  ASSERT_TRUE(move->ExecuteOperation("MOVETOMONITOR", Context("\\monitor_index=2")));
  EXPECT_TRUE(::IsZoomed(wnd));
  // Known difference: Wine keeps the top of a moved maximized window at 0 or below (the overhang
  // at the top is lost); Windows places it as asked. Edges across and the size are the same.
  const RECT moved = Rect(wnd), expectedMove = Offset(maximized, 640, 0);
  EXPECT_EQ(moved.left, expectedMove.left);
  EXPECT_EQ(moved.right, expectedMove.right);
  EXPECT_EQ(moved.bottom - moved.top, expectedMove.bottom - expectedMove.top);
  EXPECT_EQ(NormalRect(wnd), (RECT{704, 98, 1024, 338}));
  EXPECT_TRUE(move->RegionChanged());
  RECT box{};
  EXPECT_EQ(::GetWindowRgnBox(wnd, &box), SIMPLEREGION);
  EXPECT_EQ(box, Offset(kRightWork, -expectedMove.left, -expectedMove.top)) << "the work area in window coordinates";
  EXPECT_EQ(FLog->Animation, (std::vector<int>{0, 1})) << "animation off for the move, then back";
  ASSERT_EQ(FLog->Cloaks.size(), 2u);
  EXPECT_TRUE(FLog->Cloaks[0].second);
  EXPECT_FALSE(FLog->Cloaks[1].second);
  // Restored: the clip goes.
  ::ShowWindow(wnd, SW_RESTORE);
  PumpPending();
  EXPECT_FALSE(move->RegionChanged());
  EXPECT_EQ(::GetWindowRgnBox(wnd, &box), ERROR);
  EXPECT_EQ(Rect(wnd), (RECT{704, 98, 1024, 338}));
}

TEST_F(PlacementActionsTest, AClippedWindowLosesItsClipWhenTheRuleGoes) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceClipGone", .rect = {64, 98, 384, 338}},
                    MaximizeOnLeftMonitor());
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  ::ShowWindow(wnd, SW_MAXIMIZE);
  ASSERT_TRUE(move->ExecuteOperation("MOVETOMONITOR", Context("\\monitor_index=2")));
  RECT box{};
  ASSERT_EQ(::GetWindowRgnBox(wnd, &box), SIMPLEREGION);
  const RECT placed = Rect(wnd);
  FOwner->OnClose(FOwner->Extender, 1);
  PumpPending();
  EXPECT_EQ(::GetWindowRgnBox(wnd, &box), ERROR) << "no clip left";
  EXPECT_EQ(Rect(wnd), placed) << "the window keeps its place";
  EXPECT_TRUE(::IsZoomed(wnd));
}

TEST_F(PlacementActionsTest, ARaisingMoveGivesAnimationAndCloakBack) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceRaise", .rect = {64, 98, 384, 338}},
                    MaximizeOnLeftMonitor());
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  ::ShowWindow(wnd, SW_MAXIMIZE);
  FLog->RaiseOnMove = true;
  EXPECT_FALSE(move->ExecuteOperation("MOVETOMONITOR", Context("\\monitor_index=2")));
  FLog->RaiseOnMove = false;
  EXPECT_EQ(FLog->AnimationValue, 1) << "switched on again";
  ASSERT_EQ(FLog->Cloaks.size(), 2u);
  EXPECT_FALSE(FLog->Cloaks[1].second) << "uncloaked";

  // Overlapping moves: only the first switches the animation off, only the last switches it on.
  FLog->Animation.clear();
  {
    TMinimizeAnimationOff first;
    {
      TMinimizeAnimationOff second;
      EXPECT_EQ(FLog->AnimationValue, 0);
    }
    EXPECT_EQ(FLog->AnimationValue, 0) << "the first move still runs";
  }
  EXPECT_EQ(FLog->Animation, (std::vector<int>{0, 1}));
  // A setting that was off already stays off.
  FLog->AnimationValue = 0;
  FLog->Animation.clear();
  { TMinimizeAnimationOff guard; }
  EXPECT_EQ(FLog->Animation, (std::vector<int>{0}));
  EXPECT_EQ(FLog->AnimationValue, 0);
}

TEST_F(PlacementActionsTest, ALeftHalfWindowLandsOnTheOtherLeftHalf) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceHalf", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  // Dragged onto the left snap border of the first monitor in the selector.
  TMoveToMonitorAction::TMoveRequest request;
  request.Monitor = PlacementMonitors()[0];
  request.MonitorIndex = 0;
  request.Moved = true;
  request.SnapKind = skLeft;
  ASSERT_TRUE(move->PostMoveRequest(request));
  ASSERT_TRUE(PumpUntil([&] { return move->PendingRequests() == 0; }));
  EXPECT_EQ(Rect(wnd), (RECT{0, 0, 320, 984}));
  EXPECT_EQ(move->AeroSnapNormalPosition(), (TRect{64, 98, 384, 338}));

  ASSERT_TRUE(move->ExecuteOperation("MOVETOMONITOR", Context("\\monitor_index=2")));
  EXPECT_EQ(Rect(wnd), (RECT{640, 0, 960, 984}));
  EXPECT_EQ(move->AeroSnapNormalPosition(), (TRect{704, 98, 1024, 338})) << "the pre-snap size mapped along";
}

TEST_F(PlacementActionsTest, ForgedRequestsDoNothing) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceForged", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  const UINT service = RegisterSharedMessages().ServiceMessage;
  // What another process could post: addresses, small numbers, an id never handed out.
  int local = 0;
  for (LPARAM forged : {static_cast<LPARAM>(0), static_cast<LPARAM>(1), reinterpret_cast<LPARAM>(&local),
                        static_cast<LPARAM>(0x7FFF0000)})
    ::PostMessageW(wnd, service, svcMoveToMonitorDeferred, forged);
  PumpPending();
  EXPECT_EQ(Rect(wnd), (RECT{64, 98, 384, 338}));
  EXPECT_EQ(local, 0);

  // The preview window takes only placements it handed out itself.
  TSnapPreviewWindow preview;
  preview.CreatePreviewWindow(true, false, true);
  ASSERT_TRUE(preview.Wnd());
  RECT placement{10, 20, 310, 220};
  ::PostMessageW(preview.Wnd(), TSnapPreviewWindow::kPlaceMessage, 0, reinterpret_cast<LPARAM>(&placement));
  PumpPending();
  EXPECT_FALSE(::IsWindowVisible(preview.Wnd()));
  preview.ShowPreviewWindow(placement, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return preview.PendingPlacements() == 0; }));
  EXPECT_TRUE(::IsWindowVisible(preview.Wnd()));
  EXPECT_EQ(Rect(preview.Wnd()), placement);
  preview.HidePreviewWindow();
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(preview.Wnd()); }));
}

// Another program can post the same messages: they carry no address it could make us use.
ZQ_TEST_CHILD(forge_placement_messages) {
  if (args.size() != 2) return 2;
  const auto window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(args[0], nullptr, 16)));
  const auto preview = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(args[1], nullptr, 16)));
  const UINT service = RegisterSharedMessages().ServiceMessage;
  RECT placement{10, 20, 310, 220};
  int posted = 0;
  for (LPARAM forged : {static_cast<LPARAM>(0), static_cast<LPARAM>(1), reinterpret_cast<LPARAM>(&placement),
                        static_cast<LPARAM>(0x7FFF0000)}) {
    posted += ::PostMessageW(window, service, svcMoveToMonitorDeferred, forged) != FALSE;
    posted += ::PostMessageW(preview, TSnapPreviewWindow::kPlaceMessage, 0, forged) != FALSE;
  }
  return posted == 8 ? 0 : 1;
}

TEST_F(PlacementActionsTest, RequestsForgedByAnotherProgramDoNothing) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceForgedAcross", .rect = {64, 98, 384, 338}});
  auto extender = Attach(window.hwnd(), "\\action=MOVETOMONITORACTION{\\name=Move}");
  ASSERT_TRUE(ActionOf<TMoveToMonitorAction>(extender, "Move"));
  TSnapPreviewWindow preview;
  preview.CreatePreviewWindow(true, false, true);
  ASSERT_TRUE(preview.Wnd());
  const auto hex = [](HWND w) {
    char text[32];
    std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(w)));
    return std::string(text);
  };
  ChildProcess child("forge_placement_messages", {hex(window.hwnd()), hex(preview.Wnd())});
  ASSERT_EQ(child.Wait(), 0u) << "every message was posted";
  PumpPending();
  EXPECT_EQ(Rect(window.hwnd()), (RECT{64, 98, 384, 338}));
  EXPECT_FALSE(::IsWindowVisible(preview.Wnd()));
  EXPECT_EQ(preview.PendingPlacements(), 0u);
}

// ---- the selector -----------------------------------------------------------------------------

namespace {

class TRecordingOwner : public IExtendedMonitorSelectorOwner {
 public:
  void OnSelectorOpened() override { Opened = ::GetCurrentThreadId(); }
  void OnSelectorClosed() override {
    Closed = ::GetCurrentThreadId();
    if (auto s = Selector.lock()) s->Done();
  }
  void OnHotItemChanged(int) override {}
  void OnMouseButtonDown(int, POINT) override {}
  void OnMouseButtonUp(int index, int, bool, POINT, TSnapKind) override { UpIndex = index; }
  void OnKeyDown(WPARAM) override {}
  void OnMovePreview(POINT) override {}
  void OnActivePointChange(int, int) override {}
  void OnActiveBorderChange(TSnapKind) override {}
  std::atomic<DWORD> Opened{0}, Closed{0};
  std::atomic<int> UpIndex{-2};
  std::weak_ptr<TExtendedMonitorSelector> Selector;
};

}  // namespace

TEST_F(PlacementActionsTest, ASelectorClosedAtOnceStillEndsItsThread) {
  for (int i = 0; i < 5; ++i) {
    auto owner = std::make_shared<TRecordingOwner>();
    auto selector = std::make_shared<TExtendedMonitorSelector>(owner, nullptr, "Pick");
    owner->Selector = selector;
    selector->Init();
    selector->Close();
    ASSERT_TRUE(PumpUntil([&] { return selector->ThreadEnded(); }, 5s)) << "round " << i;
    EXPECT_NE(owner->Closed.load(), 0u);
    EXPECT_NE(owner->Closed.load(), ::GetCurrentThreadId()) << "callbacks on the selector's thread";
    EXPECT_EQ(selector->GetWnd(), nullptr) << "no window left";
  }
}

// The product's own modern-app frame keeps itself in front of everything: a selector opened for
// it marks it and pushes it back (a topmost one is drawn inactive first); other windows are left
// alone.
TEST_F(PlacementActionsTest, ASelectorForTheModernAppFrameMarksItAndPushesItBack) {
  struct {
    const char* ClassName;
    DWORD ExStyle;
    bool Marked, Deactivated;
  } cases[] = {
      {"VT_MetroFrameWindow", WS_EX_TOPMOST, true, true},
      {"VT_MetroFrameWindow", 0, true, false},
      {"ZqPlaceNotAFrame", WS_EX_TOPMOST, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ClassName) + (c.ExStyle ? " topmost" : ""));
    bool deactivated = false;
    TestWindow frame(TestWindow::Options{.className = c.ClassName, .exStyle = c.ExStyle},
                     [&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
                       if (msg == WM_NCACTIVATE && !wParam) deactivated = true;
                       return false;
                     });
    deactivated = false;
    FLog->AltEscapes = 0;
    auto owner = std::make_shared<TRecordingOwner>();
    auto selector = std::make_shared<TExtendedMonitorSelector>(owner, frame.hwnd(), "Pick");
    EXPECT_EQ(::GetPropA(frame.hwnd(), TMonitorSelector::kMetroFrameSelectorProp) == reinterpret_cast<HANDLE>(1),
              c.Marked);
    EXPECT_EQ(FLog->AltEscapes.load(), c.Marked ? 1 : 0);
    EXPECT_EQ(deactivated, c.Deactivated);
  }
}

// On Windows 10 and later (the test system) the selector window gets the DPI messages of child
// windows switched on, on its own thread, before it shows.
TEST_F(PlacementActionsTest, TheSelectorWindowTakesChildDpiMessages) {
  auto owner = std::make_shared<TRecordingOwner>();
  auto selector = std::make_shared<TExtendedMonitorSelector>(owner, nullptr, "Pick");
  owner->Selector = selector;
  selector->Init();
  ASSERT_TRUE(PumpUntil([&] { return owner->Opened.load() != 0; }, 5s));
  EXPECT_EQ(FLog->DpiMessagesFor.load(), selector->GetWnd());
  selector->Close();
  ASSERT_TRUE(PumpUntil([&] { return selector->ThreadEnded(); }, 5s));
}

// The display numbers: plain digits in the text colour, or (the extended selector) outlined in
// the pen colour and filled with the brush colour.
TEST_F(PlacementActionsTest, MonitorNumbersAreTextOrAnOutlinedPath) {
  constexpr COLORREF kBack = RGB(255, 0, 0), kLine = RGB(255, 255, 255), kFill = RGB(0, 0, 255);
  struct TCounts {
    int Line = 0, Fill = 0;
  };
  const auto draw = [&](bool outlined) {
    const HDC screen = ::GetDC(nullptr);
    const HDC dc = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 120, 120);
    ::ReleaseDC(nullptr, screen);
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    const RECT all{0, 0, 120, 120};
    HBRUSH back = ::CreateSolidBrush(kBack);
    ::FillRect(dc, &all, back);
    ::DeleteObject(back);
    ::SetTextColor(dc, kLine);
    ::SetDCPenColor(dc, kLine);
    ::SetDCBrushColor(dc, kFill);
    DrawSelectorNumber(dc, RECT{10, 10, 110, 110}, L"2", outlined);
    TCounts counts;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 120; ++x) {
        const COLORREF pixel = ::GetPixel(dc, x, y);
        counts.Line += pixel == kLine;
        counts.Fill += pixel == kFill;
      }
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return counts;
  };
  const TCounts plain = draw(false), outlined = draw(true);
  EXPECT_GT(plain.Line, 200) << "a solid digit";
  EXPECT_EQ(plain.Fill, 0);
  EXPECT_GT(outlined.Line, 0) << "an outline";
  EXPECT_GT(outlined.Fill, 0) << "a filled inside";
  EXPECT_LT(outlined.Line, plain.Line);
}

// "move_mouse_to_window": a move chosen from the window menu takes the pointer to the window's
// title. Known difference: that a move without a menu, button or preview behind it leaves the
// pointer alone is not checked here, since Wine may take the pointer back to where the X server
// last had it when a window moves.
TEST_F(PlacementActionsTest, ThePointerFollowsAMoveChosenFromTheWindowMenu) {
  RegisterTriggerClasses();
  TestWindow window(TestWindow::Options{.className = "ZqPlacePointer", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move\\move_mouse_to_window=True}"
                              "\\trigger=WINDOWMENUTRIGGER{\\name=WindowMenu\\agent={\\name=m\\action_name=Move}}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  const auto menu = std::dynamic_pointer_cast<IEATrigger>(extender->GetTriggers()->GetItemByName("WindowMenu"));
  ASSERT_TRUE(menu && menu->GetAgents().GetCount() == 1);
  // Waits for the product's own move of the pointer (never placed again here).
  const auto cursorAt = [](POINT p) {
    return PumpUntil([p] {
      POINT c{};
      return ::GetCursorPos(&c) && c.x == p.x && c.y == p.y;
    }, 5s);
  };
  ASSERT_TRUE(PlacePointer(POINT{20, 500}));

  ASSERT_TRUE(move->ExecuteOperation("MOVETOMONITOR", Context("\\monitor_index=2")));
  ASSERT_EQ(Rect(wnd), (RECT{704, 98, 1024, 338}));

  ASSERT_TRUE(move->ExecuteMenuCommand("MoveToMonitorAction_MoveToMonitor_1", menu->GetAgents().GetItems(0),
                                       TMenuKind::mkNormal));
  ASSERT_EQ(Rect(wnd), (RECT{64, 98, 384, 338}));
  const int h = GetCaptionHeight(wnd, 2);
  EXPECT_TRUE(cursorAt(POINT{64 + (h / 2) * 4, 98 + h / 2})) << "on the title, four half-captions in";
}

TEST_F(PlacementActionsTest, TheSelectorPicksAMonitorAndTheWindowMovesInItsThread) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceSelector", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  move->ShowExtendedUI(TUIContext::ucHotkey, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    const auto s = move->Selector();
    return s && s->GetWnd() && ::IsWindowVisible(s->GetWnd());
  }));
  const auto selector = std::dynamic_pointer_cast<TExtendedMonitorSelector>(move->Selector());
  ASSERT_TRUE(selector);
  const HWND selectorWnd = selector->GetWnd();
  EXPECT_NE(::GetWindowThreadProcessId(selectorWnd, nullptr), ::GetCurrentThreadId());
  const auto& layout = selector->Layout();
  ASSERT_EQ(layout.MonitorRects.size(), 2u);
  EXPECT_EQ(layout.FrameSize, 8);
  // A point of the second monitor away from its target points.
  const TRect m = layout.MonitorRects[1];
  const POINT client{m.left + RectWidth(m) / 4, m.top + RectHeight(m) / 4};
  POINT screen = client;
  ::ClientToScreen(selectorWnd, &screen);
  ::SetCursorPos(screen.x, screen.y);
  const LPARAM at = MAKELPARAM(client.x, client.y);
  ::PostMessageW(selectorWnd, WM_MOUSEMOVE, 0, at);
  ::PostMessageW(selectorWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(selectorWnd, WM_LBUTTONUP, 0, at);
  ASSERT_TRUE(PumpUntil([&] { return Rect(wnd) == (RECT{704, 98, 1024, 338}); }));
  ASSERT_TRUE(PumpUntil([&] { return !move->Selector() && selector->ThreadEnded(); }, 5s)) << "closed after the drop";
}

// What a taskbar preview would send from outside the rule (29: the next monitor, 28: the selector)
// comes from a program that cannot prove itself: it moves nothing and opens no selector.
TEST_F(PlacementActionsTest, ATaskbarPreviewsCodesFromOutsideMoveNothingAndOpenNoSelector) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceTaskbar", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  const UINT service = RegisterSharedMessages().ServiceMessage;
  EXPECT_EQ(::SendMessageW(wnd, service, svcTaskbarPreviewNextMonitor, 0), 0);
  EXPECT_EQ(::SendMessageW(wnd, service, svcTaskbarPreviewMonitorSelector, 0), 0);
  PumpPending();
  EXPECT_EQ(Rect(wnd), (RECT{64, 98, 384, 338}));
  EXPECT_FALSE(move->Selector());
}

TEST_F(PlacementActionsTest, TheRuleGoingClosesAnOpenSelector) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceSelectorGone", .rect = {64, 98, 384, 338}});
  auto extender = Attach(window.hwnd(), "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  move->ShowExtendedUI(TUIContext::ucCaptionButton, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return move->Selector() && move->Selector()->GetWnd(); }));
  const auto selector = std::dynamic_pointer_cast<TExtendedMonitorSelector>(move->Selector());
  FOwner->OnClose(FOwner->Extender, 1);
  ASSERT_TRUE(PumpUntil([&] { return selector->ThreadEnded(); }, 5s));
  EXPECT_EQ(selector->GetWnd(), nullptr);
  // A request that comes too late is not taken.
  TMoveToMonitorAction::TMoveRequest request;
  request.Monitor = PlacementMonitors()[1];
  request.MonitorIndex = 1;
  EXPECT_FALSE(move->PostMoveRequest(request));
  PumpPending();
  EXPECT_EQ(Rect(window.hwnd()), (RECT{64, 98, 384, 338}));
}

TEST_F(PlacementActionsTest, EscapeClosesTheSelectorAndNothingMoves) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceEscape", .rect = {64, 98, 384, 338}});
  auto extender = Attach(window.hwnd(), "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  move->ShowExtendedUI(TUIContext::ucHotkey, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return move->Selector() && move->Selector()->GetWnd(); }));
  const auto selector = std::dynamic_pointer_cast<TExtendedMonitorSelector>(move->Selector());
  ::PostMessageW(selector->GetWnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(PumpUntil([&] { return !move->Selector() && selector->ThreadEnded(); }, 5s));
  PumpPending();
  EXPECT_EQ(Rect(window.hwnd()), (RECT{64, 98, 384, 338}));
  EXPECT_EQ(move->PendingRequests(), 0u);
}

TEST_F(PlacementActionsTest, MenusNameTheOtherMonitorAndTheAlignmentGrid) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceMenus", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender =
      Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}\\action=ALIGNWINDOWACTION{\\name=Align}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  auto align = ActionOf<TAlignWindowAction>(extender, "Align");
  ASSERT_TRUE(move && align);
  const std::string menu = move->GetMenuStructure(TMenuKind::mkNormal, nullptr);
  EXPECT_NE(menu.find("MoveToMonitorAction_MoveToMonitor_2"), std::string::npos) << menu;
  EXPECT_TRUE(move->GetMenuStructure(TMenuKind::mkCaptionButton, nullptr).empty());
  ASSERT_TRUE(move->ExecuteMenuCommand("MoveToMonitorAction_MoveToMonitor_2", nullptr, TMenuKind::mkNormal));
  EXPECT_EQ(Rect(wnd), (RECT{704, 98, 1024, 338}));
  EXPECT_NE(move->GetMenuStructure(TMenuKind::mkNormal, nullptr).find("MoveToMonitorAction_MoveToMonitor_1"),
            std::string::npos);

  // The caption button's grid: pictures in column order, a new column at codes 1 and 2.
  const std::string grid = align->GetMenuStructure(TMenuKind::mkCaptionButton, nullptr);
  EXPECT_NE(grid.find("res_name=WINDOWALIGNIMAGES"), std::string::npos) << grid;
  size_t last = 0;
  for (int code : {0, 3, 6, 1, 4, 7, 2, 5, 8}) {
    const size_t at = grid.find("AlignWindowAction_AlignWindow_" + std::to_string(code));
    ASSERT_NE(at, std::string::npos) << code;
    EXPECT_GE(at, last) << code;
    last = at;
  }
  size_t breaks = 0;
  for (size_t at = grid.find("menubreak"); at != std::string::npos; at = grid.find("menubreak", at + 1)) ++breaks;
  EXPECT_EQ(breaks, 2u);
  // An unreadable item number is code -1: nothing moves.
  const RECT before = Rect(wnd);
  align->ExecuteMenuCommand("AlignWindowAction_AlignWindow_x", nullptr, TMenuKind::mkCaptionButton);
  EXPECT_EQ(Rect(wnd), before);
}

namespace {

// Posts a press and release at a client point of the selector, the pointer put there first.
void ClickSelector(HWND selectorWnd, POINT from, POINT to) {
  POINT screen = from;
  ::ClientToScreen(selectorWnd, &screen);
  ::SetCursorPos(screen.x, screen.y);
  ::PostMessageW(selectorWnd, WM_MOUSEMOVE, 0, MAKELPARAM(from.x, from.y));
  ::PostMessageW(selectorWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  ::PostMessageW(selectorWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  ::PostMessageW(selectorWnd, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
}

}  // namespace

TEST_F(PlacementActionsTest, ATargetPointOfTheSelectorAlignsTheWindowOnThatMonitor) {
  TestWindow window(TestWindow::Options{.className = "ZqPlacePoint", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
  auto move = ActionOf<TMoveToMonitorAction>(extender, "Move");
  ASSERT_TRUE(move);
  move->ShowExtendedUI(TUIContext::ucCaptionButton, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return move->Selector() && move->Selector()->GetWnd(); }));
  const auto selector = std::dynamic_pointer_cast<TExtendedMonitorSelector>(move->Selector());
  const auto& layout = selector->Layout();
  const int f = layout.FrameSize;
  const TRect m = layout.MonitorRects[1];
  // The bottom-right target point of the second monitor.
  const TRect point = LayoutActionRect(TRect{m.left + f, m.top + f, m.right - f, m.bottom - f}, 8, f, f);
  const POINT at{(point.left + point.right) / 2, (point.top + point.bottom) / 2};
  ClickSelector(selector->GetWnd(), at, at);
  ASSERT_TRUE(PumpUntil([&] { return Rect(wnd) == (RECT{960, 744, 1280, 984}); })) << Rect(wnd);
}

TEST_F(PlacementActionsTest, ABandAcrossBothMonitorsInTheSelectorSpansTheWindow) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceBand", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MAXIMIZETODESKTOPACTION{\\name=Span}");
  auto span = ActionOf<TMaximizeToDesktopAction>(extender, "Span");
  ASSERT_TRUE(span);
  span->ShowExtendedUI(TUIContext::ucHotkey, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return span->Selector() && span->Selector()->GetWnd(); }));
  const auto selector = span->Selector();
  const auto& layout = selector->Layout();
  const TRect a = layout.MonitorRects[0], b = layout.MonitorRects[1];
  ClickSelector(selector->GetWnd(), POINT{(a.left + a.right) / 2, (a.top + a.bottom) / 2},
                POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  ASSERT_TRUE(PumpUntil([&] { return span->MaximizedToDesktop(); }));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(
                ::GetPropW(wnd, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(AddSharedAtoms().GeometryState)))),
            3u);
  ASSERT_TRUE(PumpUntil([&] { return selector->ThreadEnded(); }, 5s));
}

// ---- maximize over monitors -------------------------------------------------------------------

TEST_F(PlacementActionsTest, MaximizesOverBothMonitorsAndBack) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceSpan", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MAXIMIZETODESKTOPACTION{\\name=Span}");
  auto span = ActionOf<TMaximizeToDesktopAction>(extender, "Span");
  ASSERT_TRUE(span);
  const LPCWSTR geometryState = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(AddSharedAtoms().GeometryState));
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(wnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(wnd, GWL_EXSTYLE)));

  for (const char* mask : {"03000000", "00000000"}) {
    ASSERT_TRUE(span->ExecuteOperation("MAXIMIZETODESKTOP", Context(std::string("\\monitor_mask=") + mask))) << mask;
    // Frames beyond both work areas, the caption inside.
    EXPECT_EQ(Rect(wnd), (RECT{frame.left, frame.left, 1280 + frame.right, 984 + frame.bottom})) << mask;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(::GetPropW(wnd, geometryState)), 3u) << mask;
    RECT box{};
    EXPECT_EQ(::GetWindowRgnBox(wnd, &box), SIMPLEREGION) << mask;
    EXPECT_EQ(box, (RECT{-frame.left, -frame.left, 1280 - frame.left, 984 - frame.left})) << mask;
    ASSERT_TRUE(span->ExecuteOperation("RESTOREMAXIMIZED", nullptr)) << mask;
    EXPECT_EQ(Rect(wnd), (RECT{64, 98, 384, 338})) << mask;
    EXPECT_EQ(::GetPropW(wnd, geometryState), nullptr) << mask;
    EXPECT_EQ(::GetWindowRgnBox(wnd, &box), ERROR) << mask;
  }

  // The selector's choice arrives as sub-code 16: the second monitor alone, no frame mode.
  hook::SendOwnServiceCode(wnd, svcSelectedMonitors, 2);
  EXPECT_TRUE(span->MaximizedToDesktop());
  EXPECT_EQ(Rect(wnd), kRightWork);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(::GetPropW(wnd, geometryState)), 2u);

  // A drag drops the state without moving the window back; the toggle maximizes again.
  ::SetWindowPos(wnd, nullptr, 100, 100, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  PumpPending();
  EXPECT_FALSE(span->MaximizedToDesktop());
  EXPECT_EQ(::GetPropW(wnd, geometryState), nullptr);
  EXPECT_EQ(span->GetNextOperation()->GetName(), "MAXIMIZETODESKTOP");
  EXPECT_EQ(Rect(wnd), (RECT{100, 100, 400, 300}));
}

TEST_F(PlacementActionsTest, AWindowMaximizedOverMonitorsKeepsItsPlaceWhenTheRuleGoes) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceSpanGone", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=MAXIMIZETODESKTOPACTION{\\name=Span}");
  auto span = ActionOf<TMaximizeToDesktopAction>(extender, "Span");
  ASSERT_TRUE(span);
  ASSERT_TRUE(span->ExecuteOperation("MAXIMIZETODESKTOP", Context("\\monitor_mask=03000000")));
  const RECT spanned = Rect(wnd);
  FOwner->OnClose(FOwner->Extender, 1);
  PumpPending();
  RECT box{};
  EXPECT_EQ(Rect(wnd), spanned);
  EXPECT_EQ(::GetWindowRgnBox(wnd, &box), ERROR) << "no clip left";
  EXPECT_EQ(::GetPropW(wnd, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(AddSharedAtoms().GeometryState))),
            nullptr);
}

// ---- resize and align -------------------------------------------------------------------------

TEST_F(PlacementActionsTest, ResizesAndRestores) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceResize", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd,
                         "\\action=RESIZEWINDOWACTION{\\name=Resize\\standard_window_sizes=300x200;50%mx100%m}");
  auto resize = ActionOf<TResizeWindowAction>(extender, "Resize");
  ASSERT_TRUE(resize);
  struct {
    const char* size;
    RECT expected;
  } cases[] = {
      {"400x300", {64, 98, 464, 398}},       // top-left unchanged
      {"0_400x300", {64, 98, 384, 398}},     // only the height
      {"50%mx100%m", {64, 98, 384, 1082}},   // of the left monitor's work area
      {"25%x0_1", {64, 98, 384, 338}},       // a quarter of the desktop's width
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(resize->ExecuteOperation("RESIZEWINDOW", Context(std::string("\\window_size=") + c.size))) << c.size;
    EXPECT_EQ(Rect(wnd), c.expected) << c.size;
    ASSERT_TRUE(resize->ExecuteOperation("RESTORESIZE", nullptr)) << c.size;
    EXPECT_EQ(Rect(wnd), (RECT{64, 98, 384, 338})) << c.size;
  }
  EXPECT_FALSE(resize->ExecuteOperation("RESIZEWINDOW", Context("\\window_size="))) << "no size, no run";

  // From a caption button's menu: the first standard size; then sized by hand, the toggle is back.
  ASSERT_TRUE(resize->ExecuteMenuCommand("ResizeWindowAction_ResizeWindow_0", nullptr, TMenuKind::mkCaptionButton));
  EXPECT_EQ(Rect(wnd), (RECT{64, 98, 364, 298}));
  EXPECT_EQ(resize->GetNextOperation()->GetName(), "RESTORESIZE");
  ::SetWindowPos(wnd, nullptr, 0, 0, 350, 250, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpPending();
  EXPECT_EQ(resize->GetNextOperation()->GetName(), "RESIZEWINDOW");

  // Visible: a window near the right edge grows leftwards into view. A width in pixels may use
  // the whole desktop's width; one in percent of the monitor only that monitor's.
  ::SetWindowPos(wnd, nullptr, 500, 98, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(resize->ExecuteOperation("RESIZEWINDOW", Context("\\window_size=300x100\\make_visible=-1")));
  EXPECT_EQ(Rect(wnd), (RECT{500, 98, 800, 198})) << "inside the desktop: not moved";
  EXPECT_FALSE(resize->NeedToMove());
  ::SetWindowPos(wnd, nullptr, 1100, 98, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(resize->ExecuteOperation("RESIZEWINDOW", Context("\\window_size=300x100\\make_visible=-1")));
  EXPECT_EQ(Rect(wnd), (RECT{980, 98, 1280, 198}));
  EXPECT_TRUE(resize->NeedToMove());
  ::SetWindowPos(wnd, nullptr, 500, 98, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(resize->ExecuteOperation("RESIZEWINDOW", Context("\\window_size=50%mx100\\make_visible=-1")));
  EXPECT_EQ(Rect(wnd), (RECT{320, 98, 640, 198})) << "kept on its monitor";
}

// The resize menu names each size as the configuration program's lists do: the whole work area by
// its word, a part left as it is by "unchanged", "x" between the two.
TEST_F(PlacementActionsTest, TheResizeMenuNamesTheSizesAsTheProgramDoes) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceResizeMenu", .rect = {64, 98, 384, 338}});
  // Length-prefixed name and text pairs, in hexadecimal, as the center hands them over.
  std::string fields;
  for (const char* text : {"RWA_WholeWorkArea", "the whole work area", "RWA_Unchanged", "unchanged"}) {
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    fields += std::string(reinterpret_cast<const char*>(&n), 4) + text;
  }
  auto extender = Attach(window.hwnd(), "\\action=RESIZEWINDOWACTION{\\name=Resize\\standard_window_sizes="
                                        "100%mx100%m;0_640x480;100%x100%\\localized_params=" +
                                            StrToHex(fields) + "}");
  auto resize = ActionOf<TResizeWindowAction>(extender, "Resize");
  ASSERT_TRUE(resize);
  const std::string menu = resize->GetMenuStructure(TMenuKind::mkCaptionButton, nullptr);
  for (const char* name : {"the whole work area", "unchanged x 480", "100% x 100%"})
    EXPECT_NE(menu.find(std::string("\\Caption=") + name + "}"), std::string::npos) << name << " in " << menu;
  EXPECT_EQ(menu.find("100%m x 100%m"), std::string::npos) << menu;
}

TEST_F(PlacementActionsTest, AlignsAndKeepsTheAlignmentThroughAResize) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceAlign", .rect = {64, 98, 384, 338}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=ALIGNWINDOWACTION{\\name=Align}\\action=RESIZEWINDOWACTION{\\name=Resize}");
  auto align = ActionOf<TAlignWindowAction>(extender, "Align");
  auto resize = ActionOf<TResizeWindowAction>(extender, "Resize");
  ASSERT_TRUE(align && resize);
  ASSERT_TRUE(align->ExecuteOperation("ALIGNWINDOW", Context("\\window_alignment=4")));
  EXPECT_EQ(Rect(wnd), (RECT{160, 372, 480, 612})) << "centred on the left monitor's work area";
  ASSERT_TRUE(align->ExecuteOperation(
      "ALIGNWINDOW", Context("\\window_alignment=8\\align_x_shift_value=10\\align_y_shift_value=10")));
  EXPECT_EQ(Rect(wnd), (RECT{310, 734, 630, 974})) << "10 pixels inside the bottom-right corner";
  ASSERT_TRUE(align->ExecuteOperation(
      "ALIGNWINDOW", Context("\\window_alignment=0\\align_x_shift_value=50\\align_x_shift_measure=monitor_percents")));
  EXPECT_EQ(Rect(wnd), (RECT{320, 0, 640, 240})) << "left edge at the middle";
  ASSERT_TRUE(align->ExecuteOperation("RESTOREPOS", nullptr));
  EXPECT_EQ(Rect(wnd), (RECT{64, 98, 384, 338})) << "back to before the first alignment";

  // Bottom right, then a resize: still in the corner.
  ASSERT_TRUE(align->ExecuteOperation("ALIGNWINDOW", Context("\\window_alignment=8")));
  ASSERT_TRUE(resize->ExecuteOperation("RESIZEWINDOW", Context("\\window_size=200x100")));
  PumpPending();
  EXPECT_EQ(Rect(wnd), (RECT{440, 884, 640, 984}));
  // A move by the user ends the aligned state.
  ::SetWindowPos(wnd, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  PumpPending();
  EXPECT_EQ(align->GetNextOperation()->GetName(), "ALIGNWINDOW");
}

// ---- the dialogs ------------------------------------------------------------------------------

namespace {

// Runs the steps on a thread of its own once a dialog owned by the window shows; the modal loop
// runs in the test's thread meanwhile.
class TDialogDriver {
 public:
  TDialogDriver(HWND owner, std::function<void(HWND)> steps)
      : FThread([owner, steps = std::move(steps), this] {
          for (int i = 0; i < 1000 && !Dialog; ++i) {
            HWND candidate = nullptr;
            while ((candidate = ::FindWindowExW(nullptr, candidate, L"#32770", nullptr)) != nullptr)
              if (::GetWindow(candidate, GW_OWNER) == owner && ::IsWindowVisible(candidate)) {
                Dialog = candidate;
                break;
              }
            if (!Dialog) ::WaitForSingleObject(::GetCurrentProcess(), 10);
          }
          if (Dialog) steps(Dialog);
        }) {}
  ~TDialogDriver() { FThread.join(); }
  std::atomic<HWND> Dialog{nullptr};

 private:
  std::thread FThread;
};

std::wstring Text(HWND dialog, int id) {
  wchar_t buffer[64] = {};
  ::GetDlgItemTextW(dialog, id, buffer, 64);
  return buffer;
}

}  // namespace

TEST_F(PlacementActionsTest, TheSizeDialogConvertsUnitsAndComposesTheText) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceSizeDlg", .rect = {64, 98, 384, 338}});
  std::wstring pixels, desktop;
  bool heightTicked = true;
  TResizeWindowDialogParams params;
  params.Caption = "Size";
  params.DimCaption = {"width", "height"};
  params.MeasureCaption = {"px", "%m", "%"};
  params.OkCommand = "OK";
  params.CancelCommand = "Cancel";
  params.WindowSize = "400x300";
  params.MonitorRect = ToTRect(kLeftWork);  // 640 wide
  INT_PTR result = 0;
  {
    TDialogDriver driver(window.hwnd(), [&](HWND dialog) {
      // 50 % of the monitor typed into the width's second edit.
      ::SetDlgItemTextW(dialog, kDialogEditId(0, 1), L"50");
      pixels = Text(dialog, kDialogEditId(0, 0));
      desktop = Text(dialog, kDialogEditId(0, 2));
      ::SendMessageW(::GetDlgItem(dialog, kDialogCheckOrLabelId(1)), BM_CLICK, 0, 0);
      heightTicked = ::IsDlgButtonChecked(dialog, kDialogCheckOrLabelId(1)) == BST_CHECKED;
      ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    result = ShowResizeDialog(window.hwnd(), params);
  }
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(pixels, L"320");
  EXPECT_EQ(desktop, L"25");
  EXPECT_FALSE(heightTicked);
  EXPECT_EQ(params.WindowSize, "320x0_300");

  {
    TDialogDriver driver(window.hwnd(), [](HWND dialog) {
      ::SendMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    result = ShowResizeDialog(window.hwnd(), params);
  }
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(params.WindowSize, "");
}

TEST_F(PlacementActionsTest, TheAlignDialogKeepsAnEdgeCodeAndFiltersShiftInput) {
  TestWindow window(TestWindow::Options{.className = "ZqPlaceAlignDlg", .rect = {64, 98, 384, 338}});
  TAlignWindowDialogParams params;
  params.Caption = "Position";
  params.AlignTo = "Align to";
  params.ShiftCaption = {"horizontal", "vertical"};
  params.MeasureCaption = {"px", "%m", "%"};
  params.OkCommand = "OK";
  params.CancelCommand = "Cancel";
  params.AlignList = "TL;TC;TR;ML;C;MR;BL;BC;BR";
  params.Alignment = 10;  // the right edge: no list item
  params.Shifts = {5, 0};
  LRESULT selection = 0;
  std::wstring afterLetter, afterMinus;
  INT_PTR result = 0;
  {
    TDialogDriver driver(window.hwnd(), [&](HWND dialog) {
      selection = ::SendDlgItemMessageW(dialog, kAlignListId, CB_GETCURSEL, 0, 0);
      HWND edit = ::GetDlgItem(dialog, kDialogEditId(0, 0));
      ::SendMessageW(edit, EM_SETSEL, 0, -1);
      ::SendMessageW(edit, WM_CHAR, L'a', 0);
      afterLetter = Text(dialog, kDialogEditId(0, 0));
      ::SendMessageW(edit, EM_SETSEL, 0, 0);
      ::SendMessageW(edit, WM_CHAR, L'-', 0);
      ::SendMessageW(edit, EM_SETSEL, 2, 2);
      ::SendMessageW(edit, WM_CHAR, L'-', 0);
      afterMinus = Text(dialog, kDialogEditId(0, 0));
      ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    result = ShowAlignDialog(window.hwnd(), params);
  }
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(selection, CB_ERR) << "no item for an edge";
  EXPECT_EQ(afterLetter, L"5") << "a letter has no effect";
  EXPECT_EQ(afterMinus, L"-5") << "one minus, in front only";
  EXPECT_EQ(params.Alignment, 10) << "the edge code is kept";
  EXPECT_EQ(params.Shifts[0], -5);
}
