// The snapping actions on real windows, attached through the window extender as a rule attaches
// them: the system-settings seam switches edge snapping on and off, its operations snap halves and
// quarters and keep the pre-snap size, caption drags by SendInput run through Wine's own move loop
// (left edge, away again, Escape from maximized), a rule removed during a drag leaves no hook,
// edges snap to borders and to other windows' visible edges, the edge icon's stand-alone snapping
// works, and stretching a side goes out and back.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "hook/actions/AeroSnapAction.h"
#include "hook/actions/PlacementActions.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/actions/SnapActions.h"
#include "hook/actions/SnapWindowAction.h"
#include "hook/actions/StandaloneSnap.h"
#include "hook/actions/StretchWindowAction.h"
#include "hook/core/Activators.h"
#include "hook/core/WindowExtender.h"
#include "hook/support/MMCRoutines.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/ExtenderOwner.h"
#include "tests/hook/RealInput.h"
#include "tests/hook/WindowRects.h"
#include "tests/testlib/WinTest.h"

using namespace hook;
using namespace zqtest;

namespace {

RECT WorkArea(HWND wnd) {
  TRect work{};
  MMCGetDesktopMonitorWorkRectForWindow(wnd, work);
  return FromTRect<RECT>(work);
}

RECT LeftHalf(const RECT& w) {
  return {w.left, w.top, w.left + (w.right - w.left) / 2, w.bottom};
}

// Off the window's thread: moves the pointer until the condition holds (Wine now and then drops
// a move that comes while the window itself moves: sent again, from a pixel aside, since Wine
// reports no move to the point it already holds).
bool MoveUntil(POINT to, const std::function<bool()>& done) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) SendMouseAt(0, {to.x + 1, to.y});
    SendMouseAt(0, to);
    for (int i = 0; i < 50; ++i) {
      if (done()) return true;
      ::Sleep(10);
    }
  }
  return done();
}

// A point on the caption, away from the system buttons.
POINT CaptionPoint(HWND wnd, int fromLeft) {
  const RECT r = Rect(wnd);
  return {r.left + fromLeft, r.top + ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2};
}

class SnapActionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitSharedIdentifiers();
    RegisterWindowExtenderClass();
    RegisterActivatorClasses();
    RegisterSnapActions();
    RegisterPlacementActions();
  }
  void SetUp() override {
    // The system's own snapping counts as switched off unless a test says otherwise.
    FPreviousQuery = SetAeroSnapSettingsQuery([this](UINT, BOOL& value) {
      value = FSystemSnapOn ? TRUE : FALSE;
      return true;
    });
    TPlacementSystem system;
    system.IsCompositionEnabled = [] { return false; };
    FPreviousSystem = SetPlacementSystem(system);
    FOwner = std::make_shared<TTestExtenderOwner>();
  }
  void TearDown() override {
    if (FOwner) FOwner->Close();
    PumpPending();
    SetPlacementSystem(FPreviousSystem);
    SetAeroSnapSettingsQuery(FPreviousQuery);
  }

  std::shared_ptr<TWindowExtender> Attach(HWND wnd, const std::string& actions) {
    return AttachExtender(FOwner, wnd, "\\window_rule_name=52756C65" + actions);
  }
  void Detach() {
    FOwner->Close();
  }

  bool FSystemSnapOn = false;
  TSpiBoolQuery FPreviousQuery;
  TPlacementSystem FPreviousSystem;
  std::shared_ptr<TTestExtenderOwner> FOwner;
};

}  // namespace

// ---- system settings ----------------------------------------------------------------------------

// The system's own answers: a setting the system does not answer counts as off, so snapping stays
// with the action. Known difference: Wine answers none of the four queries (all of them fail).
TEST_F(SnapActionsTest, TheSystemsAnswersDecideAndAnUnansweredSettingCountsAsOff) {
  SetAeroSnapSettingsQuery(nullptr);
  bool allOn = true;
  for (UINT action : {0x0082u, 0x008Cu, 0x008Eu, 0x0090u}) {
    BOOL value = 2;
    const BOOL ok = ::SystemParametersInfoW(action, 0, &value, 0);
    if (ok) {
      EXPECT_TRUE(value == TRUE || value == FALSE) << "query 0x" << std::hex << action;
    }
    allOn = allOn && ok && value;
  }
  EXPECT_EQ(AreSystemSnapSettingsOn(), allOn);
}

TEST_F(SnapActionsTest, SystemSnappingOnMakesTheActionInactiveUntilASettingGoesOff) {
  FSystemSnapOn = true;
  TestWindow window(TestWindow::Options{.className = "ZqSnapSettings", .rect = {200, 150, 600, 450}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=AEROSNAPACTION{\\name=AeroSnap}");
  auto aero = ActionOf<TAeroSnapAction>(extender, "AeroSnap");
  ASSERT_TRUE(aero);
  EXPECT_FALSE(aero->IsActive());
  const RECT before = Rect(wnd);
  aero->ExecuteOperation("SNAPTORECT", Context("\\snap_kind=2\\monitor_index=0"));
  aero->ExecuteOperation("SNAPTOLEFT", nullptr);
  EXPECT_EQ(Rect(wnd), before) << "inactive: operations do nothing either";

  // One setting switched off at run time: active without a restart.
  FSystemSnapOn = false;
  ::SendMessageW(wnd, WM_WININICHANGE, 0x8F, 0);
  EXPECT_TRUE(aero->IsActive());
  aero->ExecuteOperation("SNAPTOLEFT", nullptr);
  EXPECT_EQ(Rect(wnd), LeftHalf(WorkArea(wnd)));
}

TEST_F(SnapActionsTest, WindowsWithoutSizingFrameOrMaximizeBoxAreNeverSnapped) {
  TestWindow window(TestWindow::Options{.className = "ZqSnapStyles",
                                        .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                                        .rect = {200, 150, 600, 450}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=AEROSNAPACTION{\\name=AeroSnap}");
  auto aero = ActionOf<TAeroSnapAction>(extender, "AeroSnap");
  ASSERT_TRUE(aero);
  EXPECT_FALSE(aero->IsActive());
  ::SetWindowLongPtrW(wnd, GWL_STYLE, ::GetWindowLongPtrW(wnd, GWL_STYLE) | WS_MAXIMIZEBOX);
  EXPECT_TRUE(aero->IsActive()) << "the style change adds the maximize box";
}

// ---- operations -------------------------------------------------------------------------------

TEST_F(SnapActionsTest, OperationsSnapAndKeepThePreSnapSize) {
  TestWindow window(TestWindow::Options{.className = "ZqSnapOps", .rect = {200, 150, 600, 450}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=AEROSNAPACTION{\\name=AeroSnap}");
  auto aero = ActionOf<TAeroSnapAction>(extender, "AeroSnap");
  ASSERT_TRUE(aero);
  ASSERT_TRUE(aero->IsActive());
  const RECT work = WorkArea(wnd);
  const RECT start = Rect(wnd);

  struct Case {
    const char* params;
    bool moves;
  } refused[] = {{"\\snap_kind=0\\monitor_index=0", false}, {"\\snap_kind=2\\monitor_index=5", false},
                 {"\\snap_kind=12\\monitor_index=0", false}};
  for (const auto& c : refused) {
    EXPECT_FALSE(aero->ExecuteOperation("SNAPTORECT", Context(c.params)));
    EXPECT_EQ(Rect(wnd), start) << c.params;
  }

  aero->ExecuteOperation("SNAPTORECT", Context("\\snap_kind=9\\monitor_index=-1"));
  const int cx = work.left + (work.right - work.left) / 2, cy = work.top + (work.bottom - work.top) / 2;
  EXPECT_EQ(Rect(wnd), (RECT{cx, cy, work.right, work.bottom})) << "bottom-right quarter";
  EXPECT_EQ(aero->Modes().Corner, skBottomRight);
  EXPECT_EQ(aero->NormalRect(), ToTRect(start)) << "the size before the snap";

  aero->ExecuteOperation("SNAPTOLEFT", nullptr);
  EXPECT_EQ(Rect(wnd), LeftHalf(work));
  EXPECT_TRUE(aero->Modes().Vert);

  // Maximizing the half-snapped window and restoring it gives the pre-snap size back.
  ::SendMessageW(wnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(::IsZoomed(wnd));
  EXPECT_FALSE(aero->Modes().Any());
  ::SendMessageW(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(Rect(wnd), start);
}

// A size the resize action gives a half-snapped window ends the snap: the pre-snap size is no
// longer what a drag or a maximize gives back. A size the program sets itself leaves the snap.
TEST_F(SnapActionsTest, AResizeEndsTheHalfSnap) {
  TestWindow window(TestWindow::Options{.className = "ZqSnapResize", .rect = {200, 150, 600, 450}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=AEROSNAPACTION{\\name=AeroSnap}\\action=RESIZEWINDOWACTION{\\name=Resize}");
  auto aero = ActionOf<TAeroSnapAction>(extender, "AeroSnap");
  auto resize = ActionOf<TAction>(extender, "Resize");
  ASSERT_TRUE(aero && resize);
  const RECT work = WorkArea(wnd);
  aero->ExecuteOperation("SNAPTOLEFT", nullptr);
  ASSERT_EQ(Rect(wnd), LeftHalf(work));
  ASSERT_TRUE(aero->Modes().Vert);

  // The program's own move keeps the snap (as a move of the window by the system does).
  ::SetWindowPos(wnd, nullptr, work.left + 10, work.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(aero->Modes().Vert);
  aero->ExecuteOperation("SNAPTOLEFT", nullptr);

  ASSERT_TRUE(resize->ExecuteOperation("RESIZEWINDOW", Context("\\window_size=640x480")));
  const RECT sized = Rect(wnd);
  EXPECT_EQ(sized.right - sized.left, 640);
  EXPECT_EQ(sized.bottom - sized.top, 480);
  EXPECT_FALSE(aero->Modes().Any()) << "the resize ended the snap";
  // Maximized and restored, the window has the size the resize gave it.
  ::SendMessageW(wnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ::SendMessageW(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(Rect(wnd), sized);
}

// ---- drags through the system's move loop ---------------------------------------------------------

// One caption drag by SendInput: press at grab, the pointer to each point in turn (waiting until
// the loop followed), then the key (if any) and the release.
struct TDrag {
  HWND Wnd;
  std::atomic<bool> InLoop{false};
  std::atomic<bool> LoopEnded{false};
};

TEST_F(SnapActionsTest, CaptionDragToTheLeftEdgeSnapsAndDraggingAwayRestores) {
  TDrag drag{};
  TestWindow window(TestWindow::Options{.className = "ZqSnapDrag", .rect = {300, 200, 700, 500}},
                    [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
                      if (msg == WM_ENTERSIZEMOVE) drag.InLoop = true;
                      if (msg == WM_EXITSIZEMOVE) drag.LoopEnded = true;
                      return false;
                    });
  const HWND wnd = window.hwnd();
  drag.Wnd = wnd;
  auto extender = Attach(wnd, "\\action=AEROSNAPACTION{\\name=AeroSnap}");
  auto aero = ActionOf<TAeroSnapAction>(extender, "AeroSnap");
  ASSERT_TRUE(aero && aero->IsActive());
  ::SetForegroundWindow(wnd);
  const RECT start = Rect(wnd);
  const RECT work = WorkArea(wnd);

  const auto run = [&](POINT grab, POINT to, const std::function<bool()>& arrived, bool expectPreview,
                       bool& previewSeen) {
    drag.InLoop = false;
    drag.LoopEnded = false;
    SendMouseAt(0, grab);
    EXPECT_TRUE(PlacePointer(grab)) << "the pointer never reached the caption";
    std::atomic<bool> preview{false}, reached{false};
    const auto previewShown = [&] {
      const HWND p = aero->PreviewWnd();
      return p && ::IsWindowVisible(p);
    };
    std::thread mover([&] {
      for (int i = 0; i < 500 && !drag.InLoop; ++i) ::Sleep(10);
      reached = MoveUntil(to, arrived);
      // Waited for only where one is expected; elsewhere what shows on arrival is taken.
      for (int i = 0; i < (expectPreview ? 100 : 0) && !previewShown(); ++i) ::Sleep(10);
      preview = previewShown();
      SendMouseAt(MOUSEEVENTF_LEFTUP, to);
    });
    SendMouseAt(MOUSEEVENTF_LEFTDOWN, grab);
    const bool ended = PumpUntil([&] { return drag.LoopEnded.load(); }, 10s);
    mover.join();
    PumpPending();
    EXPECT_TRUE(reached) << "the window never followed the pointer there";
    previewSeen = preview;
    return ended;
  };

  // To the left edge: the window lands on the left half, the preview showed it first.
  const POINT grab = CaptionPoint(wnd, 150);
  bool preview = false;
  // At least as far left as the pointer went (Wine's rounding of the pointer can add a pixel).
  ASSERT_TRUE(run(grab, {work.left + 1, grab.y + 100},
                  [&] { return Rect(wnd).left <= start.left + (work.left + 1 - grab.x); }, true, preview))
      << "the move loop never ended";
  EXPECT_TRUE(preview) << "no preview in the zone";
  EXPECT_EQ(Rect(wnd), LeftHalf(work));
  EXPECT_TRUE(aero->Modes().Vert);
  EXPECT_FALSE(aero->HasLoopHook()) << "the loop's hook is gone with the loop";
  EXPECT_EQ(aero->PreviewWnd(), nullptr);

  // Dragged down and away by the caption: the pre-snap size again.
  const POINT grab2 = CaptionPoint(wnd, 100);
  const POINT to2{grab2.x + 200, grab2.y + 200};
  ASSERT_TRUE(run(grab2, to2, [&] { return Rect(wnd).top > work.top + 100; }, false, preview));
  EXPECT_FALSE(preview) << "a preview away from the zones";
  const RECT after = Rect(wnd);
  EXPECT_EQ(after.right - after.left, start.right - start.left);
  EXPECT_EQ(after.bottom - after.top, start.bottom - start.top);
  EXPECT_FALSE(aero->Modes().Any());
}

// A press on the caption of a maximized window is held by the action; pulled more than 10
// pixels, the window comes down under the pointer and the system's move loop takes it on.
// Known difference: Wine's move loop reports its end to the CBT hook (HCBT_MOVESIZE) also when
// Escape cancels it, so Escape cannot be told from a drop here; the cancel itself is checked on a
// loop that never reports an end (below).
TEST_F(SnapActionsTest, DraggingAMaximizedWindowBringsItDownUnderThePointer) {
  std::atomic<bool> inLoop{false}, loopEnded{false};
  TestWindow window(TestWindow::Options{.className = "ZqSnapMaxDrag", .rect = {300, 200, 700, 500}},
                    [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
                      if (msg == WM_ENTERSIZEMOVE) inLoop = true;
                      if (msg == WM_EXITSIZEMOVE) loopEnded = true;
                      return false;
                    });
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=AEROSNAPACTION{\\name=AeroSnap}");
  auto aero = ActionOf<TAeroSnapAction>(extender, "AeroSnap");
  ASSERT_TRUE(aero && aero->IsActive());
  ::ShowWindow(wnd, SW_MAXIMIZE);
  ::SetForegroundWindow(wnd);
  ASSERT_TRUE(::IsZoomed(wnd));
  const POINT grab = CaptionPoint(wnd, 640);
  SendMouseAt(0, grab);
  ASSERT_TRUE(PlacePointer(grab));

  // A click without movement changes nothing.
  SendMouseAt(MOUSEEVENTF_LEFTDOWN, grab);
  ASSERT_TRUE(PumpUntil([&] { return aero->InMaximizedDragging(); })) << "the press is held";
  SendMouseAt(MOUSEEVENTF_LEFTUP, grab);
  ASSERT_TRUE(PumpUntil([&] { return !aero->InMaximizedDragging(); })) << "the release lets it go";
  EXPECT_TRUE(::IsZoomed(wnd));
  EXPECT_NE(::GetCapture(), wnd);

  // Pressed 100 pixels further along (the same spot again would be a double click).
  const POINT press{grab.x + 100, grab.y};
  SendMouseAt(0, press);
  ASSERT_TRUE(PlacePointer(press));
  const POINT drop{press.x + 60, press.y + 300};
  std::atomic<bool> dropped{false};
  std::thread mover([&] {
    for (int i = 0; i < 300 && !aero->InMaximizedDragging(); ++i) ::Sleep(10);
    if (MoveUntil({press.x + 30, press.y + 30}, [&] { return inLoop.load(); }))
      dropped = MoveUntil(drop, [&] { return Rect(wnd).top > 200; });
    SendMouseAt(MOUSEEVENTF_LEFTUP, drop);
  });
  SendMouseAt(MOUSEEVENTF_LEFTDOWN, press);
  const bool ended = PumpUntil([&] { return loopEnded.load(); }, 10s);
  mover.join();
  PumpPending();
  ASSERT_TRUE(inLoop.load()) << "the drag never reached the move loop";
  EXPECT_TRUE(dropped) << "the window never followed the pointer down";
  EXPECT_TRUE(ended);
  EXPECT_FALSE(::IsZoomed(wnd));
  const RECT after = Rect(wnd);
  EXPECT_EQ(after.right - after.left, 400) << "the size before it was maximized";
  EXPECT_EQ(after.bottom - after.top, 300);
  EXPECT_TRUE(after.left < drop.x && drop.x < after.right) << "under the pointer";
  EXPECT_FALSE(aero->HasLoopHook());
  EXPECT_NE(::GetCapture(), wnd);
}

// A loop whose end the system never reported is a cancel: the start placement and modes return.
TEST_F(SnapActionsTest, ALoopWithoutAReportedEndIsCancelled) {
  TestWindow window(TestWindow::Options{.className = "ZqSnapCancel", .rect = {300, 200, 700, 500}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=AEROSNAPACTION{\\name=AeroSnap}");
  auto aero = ActionOf<TAeroSnapAction>(extender, "AeroSnap");
  ASSERT_TRUE(aero && aero->IsActive());
  aero->ExecuteOperation("SNAPTOLEFT", nullptr);
  const RECT half = Rect(wnd);
  ASSERT_TRUE(aero->Modes().Vert);
  TMessage press{WM_NCLBUTTONDOWN, HTCAPTION, 0, 0};
  aero->BeforeMessage(press);
  ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
  ::SetWindowPos(wnd, nullptr, 500, 300, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(Rect(wnd), half);
  EXPECT_TRUE(aero->Modes().Vert) << "the start modes came back";
  EXPECT_FALSE(aero->HasLoopHook());
}

namespace {

HWND gOtherLoopWindow = nullptr;
std::atomic<int> gOtherLoopsStarted{0};

LRESULT CALLBACK StartOtherLoopAtEnd(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_MOVESIZE && gOtherLoopsStarted++ == 0) ::SendMessageW(gOtherLoopWindow, WM_ENTERSIZEMOVE, 0, 0);
  return ::CallNextHookEx(nullptr, code, w, l);
}

}  // namespace

// Two threads, two loops: when the first loop's end is reported, a loop starts on another thread
// before the first window sees its WM_EXITSIZEMOVE. The report is the first thread's own, so its
// drop still snaps (with one flag for the process the drop was taken for a cancel).
TEST_F(SnapActionsTest, ALoopOnAnotherThreadDoesNotCancelThisOne) {
  std::atomic<bool> inLoop{false}, loopEnded{false};
  TestWindow window(TestWindow::Options{.className = "ZqSnapThreadA", .rect = {300, 200, 700, 500}},
                    [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT&) {
                      if (msg == WM_ENTERSIZEMOVE) inLoop = true;
                      if (msg == WM_EXITSIZEMOVE) loopEnded = true;
                      return false;
                    });
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=AEROSNAPACTION{\\name=AeroSnap}");
  auto aero = ActionOf<TAeroSnapAction>(extender, "AeroSnap");
  ASSERT_TRUE(aero && aero->IsActive());

  // The other thread's window with its own rule.
  std::atomic<HWND> other{nullptr};
  std::atomic<DWORD> otherThread{0};
  std::thread host([&] {
    TestWindow second(TestWindow::Options{.className = "ZqSnapThreadB", .rect = {800, 200, 1100, 500}});
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    otherThread = ::GetCurrentThreadId();
    other = second.hwnd();
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  });
  ASSERT_TRUE(PumpUntil([&] { return other.load() != nullptr; }, 5s));
  auto secondOwner = std::make_shared<TTestExtenderOwner>();
  auto secondExtender = std::dynamic_pointer_cast<TWindowExtender>(
      CreateItemByClassName("\\window_rule_name=52756C65\\action=AEROSNAPACTION{\\name=AeroSnap}", "WINDOWEXTENDER"));
  ASSERT_TRUE(secondExtender);
  secondOwner->Extender = secondExtender;
  secondExtender->RequestExclusiveAccess();
  secondExtender->Init(secondOwner);
  secondExtender->Bind();
  secondExtender->AttachWindow(other.load());
  secondExtender->ReleaseExclusiveAccess();

  // Called after the action's own hook (hooks installed later run first): the report has been
  // taken when the other thread's loop starts.
  gOtherLoopWindow = other.load();
  gOtherLoopsStarted = 0;
  HHOOK hook = ::SetWindowsHookExW(WH_CBT, StartOtherLoopAtEnd, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);

  ::SetForegroundWindow(wnd);
  const RECT start = Rect(wnd);
  const RECT work = WorkArea(wnd);
  const POINT grab = CaptionPoint(wnd, 150);
  SendMouseAt(0, grab);
  ASSERT_TRUE(PlacePointer(grab));
  const POINT to{work.left + 1, grab.y + 100};
  std::atomic<bool> reached{false};
  std::thread mover([&] {
    for (int i = 0; i < 500 && !inLoop; ++i) ::Sleep(10);
    reached = MoveUntil(to, [&] { return Rect(wnd).left <= start.left + (to.x - grab.x); });
    SendMouseAt(MOUSEEVENTF_LEFTUP, to);
  });
  SendMouseAt(MOUSEEVENTF_LEFTDOWN, grab);
  const bool ended = PumpUntil([&] { return loopEnded.load(); }, 10s);
  mover.join();
  ::UnhookWindowsHookEx(hook);
  PumpPending();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(reached) << "the window never followed the pointer to the edge";
  EXPECT_EQ(gOtherLoopsStarted.load(), 1) << "the other thread's loop never started";
  EXPECT_EQ(Rect(wnd), LeftHalf(work)) << "the drop was taken for a cancel";

  ::SendMessageW(other.load(), WM_EXITSIZEMOVE, 0, 0);
  secondOwner->OnClose(secondExtender, 1);
  ::PostThreadMessageW(otherThread.load(), WM_QUIT, 0, 0);
  host.join();
}

// ---- no window lost ------------------------------------------------------------------------------

// The rule goes while a loop runs: the thread hook goes with the action (after an unload the
// hook procedure would be gone), the preview too.
TEST_F(SnapActionsTest, RuleRemovedDuringALoopLeavesNoHook) {
  TestWindow window(TestWindow::Options{.className = "ZqSnapDetach", .rect = {300, 200, 700, 500}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=AEROSNAPACTION{\\name=AeroSnap}");
  auto aero = ActionOf<TAeroSnapAction>(extender, "AeroSnap");
  ASSERT_TRUE(aero && aero->IsActive());
  // The press as the window's procedure hands it on (sent, the system would start its own loop).
  TMessage press{WM_NCLBUTTONDOWN, HTCAPTION, 0, 0};
  aero->BeforeMessage(press);
  ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
  ASSERT_TRUE(aero->HasLoopHook());
  RECT proposed{1, 300, 401, 600};
  ::SetCursorPos(1, 400);
  ::SendMessageW(wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&proposed));
  Detach();
  EXPECT_FALSE(aero->HasLoopHook());
  EXPECT_EQ(aero->PreviewWnd(), nullptr);
  // The window's own end of the loop, after the rule went, reaches no action.
  ::SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(Rect(wnd), (RECT{300, 200, 700, 500}));
}

// ---- snapping edges ----------------------------------------------------------------------------

TEST_F(SnapActionsTest, EdgesSnapToTheWorkAreaAndToVisibleEdgesOfOtherWindows) {
  TestWindow other(TestWindow::Options{.className = "ZqSnapOther", .rect = {700, 100, 1000, 600}});
  TestWindow window(TestWindow::Options{.className = "ZqSnapEdges", .rect = {200, 150, 500, 450}});
  const HWND wnd = window.hwnd();
  ::SetWindowPos(other.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  auto extender = Attach(wnd, "\\action=SNAPWINDOWACTION{\\name=Snap\\snap_to_borders=True\\snap_to_windows=True}");
  auto snap = ActionOf<TSnapWindowAction>(extender, "Snap");
  ASSERT_TRUE(snap);
  const RECT work = WorkArea(wnd);
  // The press as the window's procedure hands it on (sent, the system would start its own loop).
  TMessage press{WM_NCLBUTTONDOWN, HTCAPTION, 0, 0};
  snap->BeforeMessage(press);
  EXPECT_TRUE(snap->JustMoving());
  ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_FALSE(snap->Engine().Edges.empty()) << "the other window's edges were collected";

  struct Case {
    const char* name;
    RECT proposed;
    RECT expected;
  } cases[] = {
      {"20 pixels from the work area's left edge", {work.left + 20, 150, work.left + 320, 450},
       {work.left, 150, work.left + 300, 450}},
      {"10 pixels before the other window's left edge", {390, 150, 690, 450}, {400, 150, 700, 450}},
  };
  for (const auto& c : cases) {
    ::SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
    snap->BeforeMessage(press);
    ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
    RECT r = c.proposed;
    ::SendMessageW(wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r, c.expected) << c.name;
  }
  ::SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_FALSE(snap->JustMoving());

  // Hidden behind a third window, the other window's left edge no longer attracts.
  TestWindow cover(TestWindow::Options{.className = "ZqSnapCover", .rect = {650, 50, 850, 650}});
  ::SetWindowPos(cover.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  PumpPending();
  // Known difference: Wine's window DC of the covered window reports its whole rectangle as
  // visible region (not cut by the window above), so there the hidden edge still attracts. The
  // cut itself is checked on a region fixture in SnapGeometryTest.
  bool wineCutsRegions = false;
  {
    const HDC dc = ::GetWindowDC(other.hwnd());
    const HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
    RECT box{};
    if (::GetRandomRgn(dc, rgn, SYSRGN) == 1) wineCutsRegions = ::GetRgnBox(rgn, &box) == COMPLEXREGION || box.left >= 850;
    ::DeleteObject(rgn);
    ::ReleaseDC(other.hwnd(), dc);
  }
  snap->BeforeMessage(press);
  ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
  RECT r{390, 150, 690, 450};
  ::SendMessageW(wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
  if (wineCutsRegions) {
    EXPECT_EQ(r.right, 690) << "the covered edge attracted";
  } else {
    std::printf("known difference: the covered window's visible region is not cut here\n");
  }
  ::SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
}

// Each window's region is read through its window DC once per loop: a hundred loops among a few
// windows leave the process's GDI objects where they were.
TEST_F(SnapActionsTest, GdiObjectsStayFlatOverAHundredLoops) {
  TestWindow a(TestWindow::Options{.className = "ZqSnapGdiA", .rect = {700, 100, 1000, 400}});
  TestWindow b(TestWindow::Options{.className = "ZqSnapGdiB", .rect = {700, 500, 1000, 800}});
  TestWindow window(TestWindow::Options{.className = "ZqSnapGdi", .rect = {200, 150, 500, 450}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=SNAPWINDOWACTION{\\name=Snap\\snap_to_windows=True}");
  auto snap = ActionOf<TSnapWindowAction>(extender, "Snap");
  ASSERT_TRUE(snap);
  const auto loop = [&] {
    ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
    ::SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
  };
  loop();
  const DWORD before = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_GE(snap->Engine().Edges.size(), 8u) << "both windows' edges collected";
  ::SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
  // Known difference: Wine's GetGuiResources counts nothing, so the count cannot show a leak there.
  if (before == 0) GTEST_SKIP() << "GetGuiResources counts no GDI objects here: the leak check cannot fail";
  for (int i = 0; i < 100; ++i) loop();
  const DWORD after = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  EXPECT_LE(after, before + 2);
}

TEST_F(SnapActionsTest, TaskbarIsRefusedAndMenusToggleTheOptions) {
  TestWindow bar(TestWindow::Options{.className = "Shell_TrayWnd", .rect = {0, 900, 400, 940}});
  TestWindow window(TestWindow::Options{.className = "ZqSnapMenu", .rect = {200, 150, 500, 450}});
  auto action = std::dynamic_pointer_cast<TSnapWindowAction>(CreateItemByClassName("\\snap_to_borders=-1", "SNAPWINDOWACTION"));
  ASSERT_TRUE(action);
  EXPECT_FALSE(action->IsProperWindow(bar.hwnd()));
  EXPECT_TRUE(action->IsProperWindow(window.hwnd()));

  auto extender = Attach(window.hwnd(), "\\action=SNAPWINDOWACTION{\\name=Snap\\snap_to_borders=True}");
  auto snap = ActionOf<TSnapWindowAction>(extender, "Snap");
  ASSERT_TRUE(snap);
  const std::string options = snap->GetMenuStructure(TMenuKind::mkOptions, nullptr);
  EXPECT_NE(options.find("SNAPWINDOWACTION_SubMenu"), std::string::npos);
  EXPECT_NE(options.find("snap_to_grid"), std::string::npos);
  snap->ExecuteMenuCommand("snap_to_grid", nullptr, TMenuKind::mkOptions);
  EXPECT_TRUE(snap->Settings().ToGrid);
  snap->ExecuteMenuCommand("Snap", nullptr, TMenuKind::mkNormal);
  EXPECT_FALSE(snap->IsEnabled());
}

TEST_F(SnapActionsTest, TheEdgeIconSnapsThroughTheSnappingAction) {
  TestWindow icon(TestWindow::Options{.className = "ZqSnapIcon",
                                      .style = WS_POPUP | WS_VISIBLE,
                                      .exStyle = WS_EX_TOOLWINDOW,
                                      .rect = {300, 300, 348, 348}});
  auto snap = CreateStandaloneSnap(kEdgeIconSnapParams);
  ASSERT_TRUE(snap);
  snap->StandaloneUseOn(icon.hwnd());
  const RECT work = WorkArea(icon.hwnd());
  TMessage down{WM_NCLBUTTONDOWN, HTCAPTION, 0, 0};
  snap->BeforeMessage(down);
  TMessage enter{WM_ENTERSIZEMOVE, 0, 0, 0};
  snap->BeforeMessage(enter);
  // Margin 10: 8 pixels from the right edge snaps, 12 does not.
  RECT closeBy{work.right - 56, 300, work.right - 8, 348};
  TMessage moving{WM_MOVING, 0, reinterpret_cast<LPARAM>(&closeBy), 0};
  snap->BeforeMessage(moving);
  EXPECT_EQ(closeBy, (RECT{work.right - 48, 300, work.right, 348}));
  TMessage exit{WM_EXITSIZEMOVE, 0, 0, 0};
  snap->BeforeMessage(exit);
  snap->BeforeMessage(down);
  snap->BeforeMessage(enter);
  RECT farOff{work.right - 60, 300, work.right - 12, 348};
  TMessage moving2{WM_MOVING, 0, reinterpret_cast<LPARAM>(&farOff), 0};
  snap->BeforeMessage(moving2);
  EXPECT_EQ(farOff, (RECT{work.right - 60, 300, work.right - 12, 348}));
  snap->BeforeMessage(exit);
}

// ---- stretching ---------------------------------------------------------------------------------

TEST_F(SnapActionsTest, StretchingASideGoesOutAndBack) {
  TestWindow window(TestWindow::Options{.className = "ZqStretch", .rect = {300, 200, 700, 500}});
  const HWND wnd = window.hwnd();
  auto extender = Attach(wnd, "\\action=STRETCHWINDOWACTION{\\name=Stretch}");
  auto stretch = ActionOf<TStretchWindowAction>(extender, "Stretch");
  ASSERT_TRUE(stretch);
  const RECT work = WorkArea(wnd);
  const RECT start = Rect(wnd);

  EXPECT_FALSE(stretch->ExecuteOperation("STRETCHWINDOW", Context("\\hot_spot=2")));
  EXPECT_FALSE(stretch->ExecuteOperation("STRETCHWINDOW", Context("\\hot_spot=0")));
  EXPECT_EQ(Rect(wnd), start);

  EXPECT_TRUE(stretch->ExecuteOperation("STRETCHWINDOW", Context("\\hot_spot=10")));
  EXPECT_EQ(Rect(wnd), (RECT{work.left, start.top, start.right, start.bottom}));
  EXPECT_TRUE(stretch->ExecuteOperation("STRETCHWINDOW", Context("\\hot_spot=10")));
  EXPECT_EQ(Rect(wnd), start);

  stretch->ExecuteOperation("STRETCHWINDOW", Context("\\hot_spot=15"));
  stretch->ExecuteOperation("STRETCHWINDOW", Context("\\hot_spot=17"));
  EXPECT_EQ(Rect(wnd), (RECT{start.left, start.top, work.right, work.bottom}));
  // Maximizing and restoring forgets the stretched sides: the next run stretches again.
  ::ShowWindow(wnd, SW_MAXIMIZE);
  ::ShowWindow(wnd, SW_RESTORE);
  const RECT restored = Rect(wnd);
  stretch->ExecuteOperation("STRETCHWINDOW", Context("\\hot_spot=17"));
  EXPECT_EQ(Rect(wnd), (RECT{restored.left, restored.top, work.right, work.bottom}));
}
