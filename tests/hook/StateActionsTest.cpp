// The state and command actions on real windows, attached through the window extender as a rule
// would attach them: roll-up heights, layered alpha, click-through, the z-order, pinning into a
// desktop host, icons, priority, the clipboard, center requests; and what every window gets
// back when its actions are detached.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "hook/actions/CenterRequestActions.h"
#include "hook/actions/ComboAction.h"
#include "hook/actions/CommandActions.h"
#include "hook/actions/DesktopZOrderActions.h"
#include "hook/actions/GhostWindowAction.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/actions/StateAndCommandActions.h"
#include "hook/actions/TransparentWindowAction.h"
#include "hook/actions/WindowRollupAction.h"
#include "hook/buttons/HotKeysTrigger.h"
#include "hook/buttons/TriggerClasses.h"
#include "hook/core/Activators.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/WindowExtender.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/Timers.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "objectmodel/uPreviewClient.h"
#include "support/DwmApi.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "tests/hook/ExtenderOwner.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace hook;
using namespace zqtest;

namespace {

std::string WideToUtf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string result(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), result.data(), size, nullptr,
                          nullptr);
  return result;
}

class StateActionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitSharedIdentifiers();
    RegisterWindowExtenderClass();
    RegisterActivatorClasses();
    RegisterStateAndCommandActions();
  }
  void SetUp() override { FOwner = std::make_shared<TTestExtenderOwner>(); }
  void TearDown() override { Remove(); }

  // Creates the extender with the actions of the parameter string, as the dispatcher does.
  std::shared_ptr<TWindowExtender> Attach(HWND wnd, const std::string& actions) {
    return AttachExtender(FOwner, wnd, "\\window_rule_name=52756C65" + actions);
  }
  // The rule is removed: every action detaches.
  void Remove() {
    if (FOwner) FOwner->Close();
    PumpPending();
  }

  std::shared_ptr<TTestExtenderOwner> FOwner;
};

int Height(HWND wnd) {
  RECT rc{};
  ::GetWindowRect(wnd, &rc);
  return rc.bottom - rc.top;
}

BYTE Alpha(HWND wnd) {
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!::GetLayeredWindowAttributes(wnd, nullptr, &alpha, &flags) || !(flags & LWA_ALPHA)) return 255;
  return alpha;
}

bool Layered(HWND wnd) {
  return (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

}  // namespace

// ---- roll-up ------------------------------------------------------------------------------------

TEST_F(StateActionsTest, RollupShrinksToTheTitleAndGivesTheHeightBack) {
  TestWindow window(TestWindow::Options{.className = "ZqRollup", .rect = {100, 100, 500, 400}});
  auto extender = Attach(window.hwnd(), "\\action=WINDOWROLLUPACTION{\\name=Rollup}");
  auto rollup = ActionOf<TWindowRollupAction>(extender, "Rollup");
  ASSERT_TRUE(rollup);
  const HWND wnd = window.hwnd();
  ASSERT_EQ(Height(wnd), 300);

  ASSERT_TRUE(rollup->ExecuteOperation("WINDOWROLLUP", nullptr));
  EXPECT_TRUE(rollup->IsRolledUp());
  const int title = Height(wnd);
  EXPECT_EQ(title, GetCaptionHeight(wnd, 2));
  EXPECT_LT(title, 100);
  EXPECT_EQ(extender->GetProp("RolledUp", 9), 1u);
  EXPECT_EQ(extender->GetProp("LastWindowHeight", 0), 300u);
  // Rolling up again changes nothing; the program cannot make it taller by the tracking size.
  EXPECT_TRUE(rollup->ExecuteOperation("WINDOWROLLUP", nullptr));
  EXPECT_EQ(Height(wnd), title);

  ASSERT_TRUE(rollup->ExecuteOperation("WINDOWUNROLL", nullptr));
  EXPECT_EQ(Height(wnd), 300);
  EXPECT_EQ(extender->GetProp("RolledUp", 9), 0u);
  // Minimized windows are not rolled up.
  ::ShowWindow(wnd, SW_MINIMIZE);
  EXPECT_FALSE(rollup->ExecuteOperation("WINDOWROLLUP", nullptr));
}

TEST_F(StateActionsTest, MaximizingARolledUpWindowDropsTheRollupAndRestoreGivesTheEarlierHeight) {
  TestWindow window(TestWindow::Options{.className = "ZqRollupMax", .rect = {120, 120, 520, 470}});
  auto extender = Attach(window.hwnd(), "\\action=WINDOWROLLUPACTION{\\name=Rollup}");
  auto rollup = ActionOf<TWindowRollupAction>(extender, "Rollup");
  const HWND wnd = window.hwnd();
  ASSERT_TRUE(rollup->ExecuteOperation("WINDOWROLLUP", nullptr));
  ::SendMessageW(wnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(::IsZoomed(wnd));
  EXPECT_FALSE(rollup->IsRolledUp());
  ::SendMessageW(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(::IsZoomed(wnd));
  EXPECT_EQ(Height(wnd), 350);
}

TEST_F(StateActionsTest, TheSmoothRollupAnimatesAndIsReleasedAfterItsOwnTimerMessage) {
  TestWindow window(TestWindow::Options{.className = "ZqRollupSmooth", .rect = {100, 100, 500, 400}});
  auto extender = Attach(window.hwnd(), "\\action=WINDOWROLLUPACTION{\\name=Rollup\\smooth_rollup=True}");
  auto rollup = ActionOf<TWindowRollupAction>(extender, "Rollup");
  const HWND wnd = window.hwnd();
  ASSERT_TRUE(rollup->ExecuteOperation("WINDOWROLLUP", nullptr));
  ASSERT_TRUE(rollup->Animation());
  const HWND overlay = rollup->Animation()->OverlayWindow();
  ASSERT_TRUE(overlay);
  // The window shrinks at once; the overlay covers what it gave up and shrinks in steps.
  EXPECT_EQ(Height(wnd), rollup->TitleHeight());
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(overlay); }));
  ASSERT_TRUE(rollup->Animation());  // kept: its snapshot serves the unroll

  ASSERT_TRUE(rollup->ExecuteOperation("WINDOWUNROLL", nullptr));
  EXPECT_EQ(Height(wnd), rollup->TitleHeight());  // the window grows only at the last step
  ASSERT_TRUE(PumpUntil([&] { return Height(wnd) == 300; }));
  // The finished animation and its overlay go once the overlay's timer message has returned.
  ASSERT_TRUE(PumpUntil([&] { return !rollup->Animation() && !::IsWindow(overlay); }));
}

namespace {

HRESULT WINAPI CompositionOff(BOOL* enabled) {
  *enabled = FALSE;
  return S_OK;
}
HRESULT WINAPI CompositionOn(BOOL* enabled) {
  *enabled = TRUE;
  return S_OK;
}

// Desktop composition reported as the test says, for the test's life.
class TCompositionAs {
 public:
  explicit TCompositionAs(bool on) {
    TDwmApiBindings bindings = DwmApiBindings();
    bindings.DwmIsCompositionEnabled = on ? CompositionOn : CompositionOff;
    FPrevious = ReplaceDwmApiBindingsForTesting(bindings);
  }
  ~TCompositionAs() { ReplaceDwmApiBindingsForTesting(FPrevious); }

 private:
  TDwmApiBindings FPrevious;
};

// The center's preview service as far as a client asks it: every source is 1600 x 1200.
TestWindow::Handler FakePreviewService() {
  return [](HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) {
    if (msg == kPreviewSizeMsg) {
      result = MAKELONG(1600, 1200);
      return true;
    }
    if (msg >= kPreviewSetClientMsg && msg <= kPreviewIsSizeNormalMsg) {
      result = 1;
      return true;
    }
    return false;
  };
}

}  // namespace

TEST_F(StateActionsTest, ARolledUpWindowShowsItsThumbnailWhileThePointerRestsOnTheTitle) {
  const TCompositionAs off(false);
  TestWindow service(TestWindow::Options{.className = kPreviewServiceWindowClass, .caption = "", .style = 0,
                                         .parentOrOwner = HWND_MESSAGE, .show = false},
                     FakePreviewService());
  TestWindow window(TestWindow::Options{.className = "ZqRollupPreview", .rect = {200, 100, 600, 400}});
  auto extender = Attach(window.hwnd(), "\\action=WINDOWROLLUPACTION{\\name=Rollup}");
  auto rollup = ActionOf<TWindowRollupAction>(extender, "Rollup");
  ASSERT_TRUE(rollup && rollup->Preview());
  const HWND wnd = window.hwnd();
  // Nothing is pumped between the messages and the checks: the system's own leave notice (the
  // real pointer is elsewhere) must not run in between.
  const POINT entry{260, 110};
  const auto hover = [&] {
    ::SendMessageW(wnd, WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(entry.x, entry.y));
    ::SendMessageW(wnd, WM_NCMOUSEHOVER, HTCAPTION, MAKELPARAM(entry.x, entry.y));
  };
  const auto shown = [&] { return rollup->Preview()->IsVisible(); };

  hover();
  EXPECT_FALSE(shown()) << "an unrolled window shows its content itself";
  ::SendMessageW(wnd, WM_NCMOUSELEAVE, 0, 0);

  ASSERT_TRUE(rollup->ExecuteOperation("WINDOWROLLUP", nullptr));
  hover();
  ASSERT_TRUE(shown());
  RECT preview{}, rolled{};
  ::GetWindowRect(rollup->Preview()->PreviewWnd(), &preview);
  ::GetWindowRect(wnd, &rolled);
  EXPECT_EQ(preview.left, entry.x);
  EXPECT_EQ(preview.top, rolled.bottom + ::GetSystemMetrics(SM_CYEDGE));
  const int side = 2 * ::GetSystemMetrics(SM_CXMINIMIZED);
  EXPECT_EQ(rollup->Preview()->PreviewSize().cx, side) << "1600 x 1200 fitted into a square of " << side;
  EXPECT_NEAR(rollup->Preview()->PreviewSize().cy, side * 3 / 4, 1);
  // Leaving the title hides it; so does unrolling.
  ::SendMessageW(wnd, WM_NCMOUSELEAVE, 0, 0);
  EXPECT_FALSE(shown());
  hover();
  ASSERT_TRUE(shown());
  ASSERT_TRUE(rollup->ExecuteOperation("WINDOWUNROLL", nullptr));
  EXPECT_FALSE(shown());
  ::SendMessageW(wnd, WM_NCMOUSELEAVE, 0, 0);

  // With composition the system shows the window's own thumbnails: none here.
  const TCompositionAs on(true);
  ASSERT_TRUE(rollup->ExecuteOperation("WINDOWROLLUP", nullptr));
  hover();
  EXPECT_FALSE(shown());
}

TEST_F(StateActionsTest, AFolderWindowRollsUpToItsNavigationBarOnlyWithVisualStyles) {
  TestWindow folder(TestWindow::Options{.className = "CabinetWClass", .rect = {100, 100, 600, 500}});
  TestWindow bar(TestWindow::Options{.className = "WorkerW", .caption = "", .style = WS_CHILD | WS_VISIBLE,
                                     .rect = {0, 0, 480, 60}, .parentOrOwner = folder.hwnd()});
  auto extender = Attach(folder.hwnd(), "\\action=WINDOWROLLUPACTION{\\name=Rollup\\rollup_to_navigation_bar=True}");
  auto rollup = ActionOf<TWindowRollupAction>(extender, "Rollup");
  ASSERT_TRUE(rollup);
  RECT withBar{0, 0, 480, 60};
  ::AdjustWindowRectEx(&withBar, static_cast<DWORD>(::GetWindowLongPtrW(folder.hwnd(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(folder.hwnd(), GWL_EXSTYLE)));
  for (const bool themed : {false, true}) {
    SCOPED_TRACE(themed ? "visual styles on" : "classic look");
    TPlacementSystem system;
    system.IsThemeActive = [themed] { return themed; };
    const TPlacementSystem previous = SetPlacementSystem(system);
    ASSERT_TRUE(rollup->ExecuteOperation("WINDOWROLLUP", nullptr));
    EXPECT_EQ(Height(folder.hwnd()), themed ? withBar.bottom - withBar.top : rollup->TitleHeight());
    ASSERT_TRUE(rollup->ExecuteOperation("WINDOWUNROLL", nullptr));
    EXPECT_EQ(Height(folder.hwnd()), 400);
    SetPlacementSystem(previous);
  }
}

TEST_F(StateActionsTest, ReversingAnAnimationTurnsBackFromTheCurrentStep) {
  TSmoothRollupAnimation animation(nullptr, nullptr, 300, 30);
  // Without a window the steps only count; heights are checked through the state they leave.
  animation.RollUp();
  animation.Step();
  animation.Step();
  EXPECT_TRUE(animation.InProgress());
  EXPECT_FALSE(animation.RollingDown());
  animation.Reverse();
  EXPECT_TRUE(animation.RollingDown());
  EXPECT_TRUE(animation.InProgress());
  // Two steps down, so two steps back up.
  animation.Step();
  EXPECT_TRUE(animation.InProgress());
  animation.Step();
  EXPECT_FALSE(animation.InProgress());
}

// ---- transparency -------------------------------------------------------------------------------

TEST_F(StateActionsTest, TransparencyLayersReachTheLayeredAlpha) {
  TestWindow window(TestWindow::Options{.className = "ZqTransparent"});
  auto extender = Attach(window.hwnd(), "\\action=TRANSPARENTWINDOWACTION{\\name=Transparency}");
  auto action = ActionOf<TTransparentWindowAction>(extender, "Transparency");
  ASSERT_TRUE(action);
  const HWND wnd = window.hwnd();

  ASSERT_TRUE(action->ExecuteOperation("TRANSPARENTON", Context("\\transparency_level=30")));
  EXPECT_TRUE(Layered(wnd));
  EXPECT_EQ(Alpha(wnd), 178);
  EXPECT_EQ(extender->GetProp("CurrentWindowTransparency", 0), 30u);
  // An automatic trigger's layer: its "off" removes only that layer, the one below shows again.
  ASSERT_TRUE(action->ExecuteOperation("TRANSPARENTON", Context("\\transparency_level=80\\level=2")));
  EXPECT_EQ(Alpha(wnd), 51);
  EXPECT_FALSE(action->ExecuteOperation("TRANSPARENTOFF", Context("\\level=2")));
  EXPECT_EQ(extender->GetProp("CurrentWindowTransparency", 0), 30u);
  EXPECT_EQ(Alpha(wnd), 178);
  // A layer the model does not have is refused and changes nothing.
  EXPECT_FALSE(action->ExecuteOperation("TRANSPARENTON", Context("\\transparency_level=90\\level=7")));
  EXPECT_EQ(Alpha(wnd), 178);
  ASSERT_TRUE(action->ExecuteOperation("TRANSPARENTOFF", nullptr));
  EXPECT_EQ(Alpha(wnd), 255);
}

TEST_F(StateActionsTest, TheHoverLayerShowsOverTheButtonsLevelAndGoesWithTheHover) {
  TestWindow window(TestWindow::Options{.className = "ZqHover"});
  auto extender = Attach(window.hwnd(), "\\action=TRANSPARENTWINDOWACTION{\\name=Transparency}");
  auto action = ActionOf<TTransparentWindowAction>(extender, "Transparency");
  ASSERT_TRUE(action->ExecuteOperation("TRANSPARENTON", Context("\\transparency_level=30")));
  ASSERT_TRUE(action->ApplyHoverEffect("TRANSPARENTON", Context("\\transparency_level=80\\level=3")));
  EXPECT_EQ(Alpha(window.hwnd()), 51);
  action->RemoveHoverEffect(nullptr);
  EXPECT_EQ(Alpha(window.hwnd()), 178);
  EXPECT_EQ(action->Layers().Get(3), -1);
  EXPECT_EQ(extender->GetProp("CurrentWindowTransparency", 0), 30u);
}

TEST_F(StateActionsTest, FadingEndsAtTheGoal) {
  TestWindow window(TestWindow::Options{.className = "ZqFade"});
  auto extender =
      Attach(window.hwnd(), "\\action=TRANSPARENTWINDOWACTION{\\name=Transparency\\smooth_transparency=True}");
  auto action = ActionOf<TTransparentWindowAction>(extender, "Transparency");
  ASSERT_TRUE(action->ExecuteOperation("TRANSPARENTON", Context("\\transparency_level=50")));
  // The property holds the goal at once; the alpha gets there through the ticks.
  EXPECT_EQ(extender->GetProp("CurrentWindowTransparency", 0), 50u);
  ASSERT_TRUE(PumpUntil([&] { return Alpha(window.hwnd()) == 127; }));
}

TEST_F(StateActionsTest, AForgedPopupRequestIsIgnored) {
  TestWindow window(TestWindow::Options{.className = "ZqForged"});
  auto extender = Attach(window.hwnd(), "\\action=TRANSPARENTWINDOWACTION{\\name=Transparency}");
  auto action = ActionOf<TTransparentWindowAction>(extender, "Transparency");
  // A record that looks right but was never registered, as another process could send it.
  TSyncExecuteOperationParams forged;
  forged.OperationName = "TRANSPARENTON";
  forged.Context = Context("\\transparency_level=90");
  forged.Action = action.get();
  EXPECT_EQ(::SendMessageW(window.hwnd(), RegisterSharedMessages().ServiceMessage, svcTransparencyPopupRequest,
                           reinterpret_cast<LPARAM>(&forged)),
            0);
  EXPECT_EQ(::SendMessageW(window.hwnd(), RegisterSharedMessages().ServiceMessage, svcTransparencyPopupRequest,
                           static_cast<LPARAM>(0x12345678)),
            0);
  EXPECT_FALSE(Layered(window.hwnd()));
  // Registered, the same record runs in the window's thread.
  RegisterLiveRequest(&forged);
  EXPECT_EQ(::SendMessageW(window.hwnd(), RegisterSharedMessages().ServiceMessage, svcTransparencyPopupRequest,
                           reinterpret_cast<LPARAM>(&forged)),
            1);
  UnregisterLiveRequest(&forged);
  EXPECT_EQ(Alpha(window.hwnd()), 25);
}

TEST_F(StateActionsTest, TheLevelPopupHandsEachChangeToTheWindowThread) {
  TestWindow window(TestWindow::Options{.className = "ZqPopup"});
  auto extender = Attach(window.hwnd(), "\\action=TRANSPARENTWINDOWACTION{\\name=Transparency}");
  auto action = ActionOf<TTransparentWindowAction>(extender, "Transparency");
  action->ShowExtendedUI(TUIContext::ucCaptionButton, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return action->LevelLabel() != nullptr && action->AutoActionDisabled(); }));
  const HWND trackbar = action->LevelTrackbar();
  // The popup's thread waits for this thread's answer: move the thumb from here without blocking.
  ::PostMessageW(trackbar, TBM_SETPOS, TRUE, 40);
  ::PostMessageW(action->LevelPopup(), WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(trackbar));
  ASSERT_TRUE(PumpUntil([&] { return Alpha(window.hwnd()) == 153; }));
  char label[16] = {};
  ASSERT_TRUE(PumpUntil([&] {
    ::GetWindowTextA(action->LevelLabel(), label, sizeof(label));
    return std::string(label) == "40%";
  }));
  // Detaching closes the popup and gives the window its own level back.
  Remove();
  EXPECT_FALSE(Layered(window.hwnd()));
  EXPECT_EQ(action->LevelPopup(), nullptr);
}

// ---- ghost --------------------------------------------------------------------------------------

TEST_F(StateActionsTest, AGhostWindowLetsTheMouseThroughUntilItIsDetached) {
  TestWindow below(TestWindow::Options{.className = "ZqGhostBelow", .rect = {150, 150, 450, 450}});
  TestWindow window(TestWindow::Options{.className = "ZqGhost", .rect = {150, 150, 450, 450}});
  ::SetWindowPos(window.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  const POINT inside{300, 300};
  ASSERT_EQ(::GetAncestor(::WindowFromPoint(inside), GA_ROOT), window.hwnd());
  auto extender = Attach(window.hwnd(), "\\action=GHOSTWINDOWACTION{\\name=Ghost}");
  auto ghost = ActionOf<TGhostWindowAction>(extender, "Ghost");
  ASSERT_TRUE(ghost->ExecuteOperation("GHOSTON", nullptr));
  EXPECT_EQ(::GetAncestor(::WindowFromPoint(inside), GA_ROOT), below.hwnd());
  EXPECT_EQ(extender->GetProp("IsInGhostMode", 0), 1u);
  // Off keeps the layered style with the recorded transparency (none: alpha 255).
  ASSERT_TRUE(ghost->ExecuteOperation("GHOSTOFF", nullptr));
  EXPECT_FALSE(ghost->ExecuteOperation("GHOSTOFF", nullptr));
  EXPECT_TRUE(Layered(window.hwnd()));
  EXPECT_EQ(Alpha(window.hwnd()), 255);
  ASSERT_TRUE(ghost->ExecuteOperation("GHOSTON", nullptr));
  Remove();
  EXPECT_EQ(::GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  EXPECT_EQ(::GetAncestor(::WindowFromPoint(inside), GA_ROOT), window.hwnd());
}

// ---- z-order ------------------------------------------------------------------------------------

namespace {
// Whether a comes after b in the z-order.
bool IsBelow(HWND a, HWND b) {
  for (HWND w = ::GetWindow(b, GW_HWNDNEXT); w; w = ::GetWindow(w, GW_HWNDNEXT))
    if (w == a) return true;
  return false;
}
}  // namespace

TEST_F(StateActionsTest, SendToBottomAndStayAtBottom) {
  TestWindow other(TestWindow::Options{.className = "ZqBottomOther"});
  TestWindow window(TestWindow::Options{.className = "ZqBottom"});
  ::SetWindowPos(window.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_TRUE(IsBelow(other.hwnd(), window.hwnd()));
  auto extender = Attach(window.hwnd(), "\\action=SENDTOBOTTOMACTION{\\name=Bottom}");
  auto bottom = ActionOf<TSendToBottomAction>(extender, "Bottom");
  ASSERT_TRUE(bottom->ExecuteOperation("SENDTOBOTTOM", nullptr));
  EXPECT_TRUE(IsBelow(window.hwnd(), other.hwnd()));
  // Held at the bottom, the program's own raise moves nothing in the z-order.
  bottom->ExecuteMenuCommand("STAYATBOTTOM", nullptr, TMenuKind::mkCaptionButton);
  ASSERT_TRUE(bottom->StayAtBottom());
  ::SetWindowPos(window.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(IsBelow(window.hwnd(), other.hwnd()));
  // Switched off, it comes to the top.
  EXPECT_TRUE(bottom->ExecuteMenuCommand("STAYATBOTTOM", nullptr, TMenuKind::mkCaptionButton));
  EXPECT_TRUE(IsBelow(other.hwnd(), window.hwnd()));
  // Disabled by pinning through the shared property.
  extender->SetProp("IsSendToBottomDisabled", 1);
  EXPECT_FALSE(bottom->ExecuteOperation("SENDTOBOTTOM", nullptr));
}

namespace {

// A stand-in for the shell's desktop: "Progman" > "SHELLDLL_DefView" > "SysListView32".
struct TFakeDesktop {
  TestWindow Host{TestWindow::Options{.className = "Progman", .caption = "Program Manager",
                                      .style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, .rect = {0, 0, 1280, 1024}}};
  TestWindow View{TestWindow::Options{.className = "SHELLDLL_DefView", .caption = "",
                                      .style = WS_CHILD | WS_VISIBLE, .rect = {0, 0, 1280, 1024},
                                      .parentOrOwner = Host.hwnd()}};
  TestWindow List{TestWindow::Options{.className = "SysListView32", .caption = "",
                                      .style = WS_CHILD | WS_VISIBLE, .rect = {0, 0, 1280, 1024},
                                      .parentOrOwner = View.hwnd()}};
};

}  // namespace

TEST_F(StateActionsTest, PinningMakesTheWindowAChildOfTheDesktopHostAndUnpinningGivesItBack) {
  auto desktop = std::make_unique<TFakeDesktop>();
  if (GetPinHostWindow() != desktop->Host.hwnd())
    GTEST_SKIP() << "another desktop host answers first";
  TestWindow window(TestWindow::Options{.className = "ZqPin", .rect = {200, 210, 600, 510}});
  auto extender = Attach(window.hwnd(), "\\action=PINTODESKTOPACTION{\\name=Pin}");
  auto pin = ActionOf<TPinToDesktopAction>(extender, "Pin");
  const HWND wnd = window.hwnd();
  RECT before{};
  ::GetWindowRect(wnd, &before);
  ASSERT_TRUE(pin->ExecuteOperation("PINTODESKTOP", nullptr));
  EXPECT_EQ(::GetAncestor(wnd, GA_PARENT), desktop->Host.hwnd());
  EXPECT_NE(::GetPropW(wnd, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(AddSharedAtoms().PinnedToDesktop))),
            nullptr);
  EXPECT_EQ(::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(extender->GetProp("IsSendToBottomDisabled", 0), 1u);
  RECT pinned{};
  ::GetWindowRect(wnd, &pinned);
  EXPECT_EQ(pinned.left, before.left);
  EXPECT_EQ(pinned.top, before.top);

  // Removing the rule unpins: top-level again, same place, minimize box back.
  Remove();
  EXPECT_EQ(::GetAncestor(wnd, GA_PARENT), ::GetDesktopWindow());
  EXPECT_NE(::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_MINIMIZEBOX, 0);
  RECT after{};
  ::GetWindowRect(wnd, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
}

namespace {
// What the library's call-window hook does in the shell on a window's WM_DESTROY.
LRESULT CALLBACK ReleaseOnDestroyHook(int code, WPARAM wParam, LPARAM lParam) noexcept {
  const auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
  if (code >= 0 && cwp->message == WM_DESTROY) ReleasePinnedChildren(cwp->hwnd);
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

TEST_F(StateActionsTest, APinnedWindowOutlivesItsDesktopHost) {
  auto desktop = std::make_unique<TFakeDesktop>();
  if (GetPinHostWindow() != desktop->Host.hwnd())
    GTEST_SKIP() << "another desktop host answers first";
  TestWindow window(TestWindow::Options{.className = "ZqPinHost", .rect = {220, 230, 520, 430}});
  auto extender = Attach(window.hwnd(), "\\action=PINTODESKTOPACTION{\\name=Pin}");
  auto pin = ActionOf<TPinToDesktopAction>(extender, "Pin");
  ASSERT_TRUE(pin->ExecuteOperation("PINTODESKTOP", nullptr));
  // The shell's copy of the library sees the host's WM_DESTROY before its children go.
  const HWND host = desktop->Host.hwnd();
  bool released = false;
  TestWindow probe(TestWindow::Options{.className = "ZqPinProbe", .show = false});
  const HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &ReleaseOnDestroyHook, nullptr, ::GetCurrentThreadId());
  ASSERT_TRUE(hook);
  desktop.reset();
  ::UnhookWindowsHookEx(hook);
  released = ::IsWindow(window.hwnd()) != FALSE;
  EXPECT_FALSE(::IsWindow(host));
  EXPECT_TRUE(released);
  EXPECT_EQ(::GetAncestor(window.hwnd(), GA_PARENT), ::GetDesktopWindow());
  EXPECT_TRUE(::IsWindowVisible(window.hwnd()));
}

// ---- icon, priority, clipboard, shell execute --------------------------------------------------

TEST_F(StateActionsTest, AReplacedIconSurvivesTheProgramsOwnChangesAndGoesAtDetach) {
  TestWindow window(TestWindow::Options{.className = "ZqIcon"});
  const HWND wnd = window.hwnd();
  const HICON own = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
  ::SendMessageW(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(own));
  ::SendMessageW(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(own));
  auto extender = Attach(wnd, "\\action=CHANGEWINDOWICONACTION{\\name=Icon}");
  auto icon = ActionOf<TChangeWindowIconAction>(extender, "Icon");
  // No named icon and no file: nothing is applied.
  EXPECT_FALSE(icon->ExecuteOperation("CHANGEWINDOWICON", nullptr));
  wchar_t shell32[MAX_PATH];
  ::GetSystemDirectoryW(shell32, MAX_PATH);
  std::string file = WideToUtf8(std::wstring(shell32) + L"\\shell32.dll");
  ASSERT_TRUE(icon->ExecuteOperation("CHANGEWINDOWICON", Context("\\res_name={" + file + "}\\image_index=3")));
  ASSERT_TRUE(icon->BigIcon());
  EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(wnd, WM_GETICON, ICON_BIG, 0)), icon->BigIcon());
  // The program puts its own icon back: it keeps showing the replacement.
  ::SendMessageW(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(own));
  EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(wnd, WM_GETICON, ICON_BIG, 0)), icon->BigIcon());
  EXPECT_EQ(extender->GetProp("IconChanged", 0), 1u);
  Remove();
  EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(wnd, WM_GETICON, ICON_BIG, 0)), own);
  EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(wnd, WM_GETICON, ICON_SMALL, 0)), own);
}

TEST_F(StateActionsTest, PriorityRowsSetTheClassAndUnknownValuesAreRefused) {
  TestWindow window(TestWindow::Options{.className = "ZqPriority", .show = false});
  auto extender = Attach(window.hwnd(), "\\action=CHANGEPROGRAMPRIORITYACTION{\\name=Priority}");
  auto priority = ActionOf<TChangeProgramPriorityAction>(extender, "Priority");
  const DWORD original = ::GetPriorityClass(::GetCurrentProcess());
  EXPECT_TRUE(priority->ExecuteMenuCommand("ChangeProgramPriorityAction_ChangePriority_16384", nullptr,
                                           TMenuKind::mkNormal));
  EXPECT_EQ(::GetPriorityClass(::GetCurrentProcess()), 16384u);
  EXPECT_FALSE(priority->ExecuteOperation("CHANGEPROGRAMPRIORITY", Context("\\new_priority=12345")));
  EXPECT_EQ(::GetPriorityClass(::GetCurrentProcess()), 16384u);
  // An unknown class shows the normal picture and no row caption.
  auto op = priority->GetOperations().GetItems("CHANGEPROGRAMPRIORITY");
  priority->UpdateOperationInfo(op, Context("\\new_priority=12345"));
  EXPECT_EQ(op->GetImage(), "PRIORITYNORMAL");
  EXPECT_EQ(op->GetCaption(), " ");
  // The menu lists the six rows from real time down, the current one checked.
  const std::string menu = priority->GetMenuStructure(TMenuKind::mkCaptionButton, nullptr);
  EXPECT_LT(menu.find("ChangePriority_256"), menu.find("ChangePriority_64"));
  ::SetPriorityClass(::GetCurrentProcess(), original);
}

TEST_F(StateActionsTest, TheWindowCaptionGoesOnTheClipboardExactly) {
  const std::string caption = "Caption with \"quotes\" and  spaces";
  TestWindow window(TestWindow::Options{.className = "ZqClip", .caption = caption});
  auto extender = Attach(window.hwnd(), "\\action=COPYPASTEACTION{\\name=Copy}");
  auto copy = std::dynamic_pointer_cast<TCopyPasteAction>(extender->GetActions()->GetItemByName("Copy"));
  ASSERT_TRUE(copy->ExecuteMenuCommand("COPYPASTEACTIONwindow_caption", nullptr, TMenuKind::mkCaptionButton));
  ASSERT_TRUE(::OpenClipboard(nullptr));
  const auto* text = static_cast<const wchar_t*>(::GlobalLock(::GetClipboardData(CF_UNICODETEXT)));
  ASSERT_TRUE(text);
  EXPECT_EQ(WideToUtf8(text), caption);
  ::GlobalUnlock(::GetClipboardData(CF_UNICODETEXT));
  ::CloseClipboard();
  // Keys go only to a window that has the focus.
  TestWindow other(TestWindow::Options{.className = "ZqClipOther"});
  ::SetForegroundWindow(other.hwnd());
  ::SetFocus(other.hwnd());
  EXPECT_FALSE(copy->ExecuteOperation("COPY", nullptr));
}

TEST_F(StateActionsTest, ShellExecuteStartsTheProgramWithQuotedWindowFacts) {
  TempFolder dir;
  const std::string out = dir.File("args.txt");
  TestWindow window(TestWindow::Options{.className = "ZqShell", .caption = "a \"b\" c"});
  auto extender = Attach(window.hwnd(), "\\action=SHELLEXECUTEACTION{\\name=Run}");
  auto run = ActionOf<TShellExecuteAction>(extender, "Run");
  char self[MAX_PATH];
  ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string params = "--zq-child=write_arguments " + QuoteCommandLineArgument(out) + " %CAPTION% %hwndx%";
  EXPECT_FALSE(run->ExecuteOperation("SHELLEXECUTE", Context("")));
  ASSERT_TRUE(run->ExecuteOperation("SHELLEXECUTE", Context("\\filename=" + StrToHex(self) + "\\params=" +
                                                           StrToHex(params) + "\\show_command=0")));
  std::string written;
  ASSERT_TRUE(PumpUntil([&] {
    std::ifstream in(out);
    std::getline(in, written, '\0');
    return written.find("\nEND") != std::string::npos;
  }));
  char hex[16];
  std::snprintf(hex, sizeof(hex), "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window.hwnd())));
  EXPECT_EQ(written, "a \"b\" c\n" + std::string(hex) + "\nEND");
  // A program that cannot be started is a failed run.
  EXPECT_FALSE(run->ExecuteOperation("SHELLEXECUTE", Context("\\filename=" + StrToHex("C:\\no\\such\\program.exe"))));
}

// Writes its arguments after the file name, one a line, then "END".
ZQ_TEST_CHILD(write_arguments) {
  if (args.empty()) return 2;
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) text += args[i] + "\n";
  text += "END";
  std::ofstream(args[0], std::ios::binary) << text;
  return 0;
}

// ---- center requests, combo, small actions ----------------------------------------------------

namespace {

struct TSent {
  std::string Receiver;
  int32_t Code;
  std::string Data;
};
std::vector<TSent> gSent;

template <class TBase>
class TRecordingRequests : public TBase {
 protected:
  bool SendCenterRequest(const std::string& receiver, int32_t code, const std::string& data) override {
    gSent.push_back({receiver, code, data});
    return true;
  }
};

}  // namespace

TEST_F(StateActionsTest, CenterRequestsCarryTheWindowAndFailWithoutAClient) {
  if (!FindItemClass("TESTQUICKSETTINGS")) {
    RegisterItemClass<TRecordingRequests<TQuickSettingsAction>>("TESTQUICKSETTINGS");
    RegisterItemClass<TRecordingRequests<TRuleSettingsAction>>("TESTRULESETTINGS");
  }
  gSent.clear();
  TestWindow window(TestWindow::Options{.className = "ZqRequests", .caption = "Requests"});
  auto extender = Attach(window.hwnd(),
                         "\\action=TESTQUICKSETTINGS{\\name=Quick}\\action=TESTRULESETTINGS{\\name=Rules}"
                         "\\action=QUICKSETTINGSACTION{\\name=RealQuick}\\action=RUNMACROACTION{\\name=Macro}");
  auto quick = std::dynamic_pointer_cast<IEAAction>(extender->GetActions()->GetItemByName("Quick"));
  auto rules = std::dynamic_pointer_cast<TRuleSettingsAction>(extender->GetActions()->GetItemByName("Rules"));
  ASSERT_TRUE(quick && rules);
  ASSERT_TRUE(quick->ExecuteOperation("QUICKSETTINGSACTION", nullptr));
  ASSERT_TRUE(rules->ExecuteOperation("NEWRULE", nullptr));
  ASSERT_EQ(gSent.size(), 2u);
  const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window.hwnd()));
  EXPECT_EQ(gSent[0].Receiver, "QuickSettings");
  EXPECT_EQ(gSent[0].Code, 31);
  EXPECT_EQ(gSent[0].Data, PackMessageFields({handle}));
  EXPECT_EQ(gSent[1].Receiver, "RuleDispatcher");
  EXPECT_EQ(gSent[1].Code, 5);
  EXPECT_EQ(gSent[1].Data, PackWindowInfo(GetWindowInfo(window.hwnd(), false)));
  EXPECT_EQ(gSent[1].Data.substr(0, 8), PackMessageFields({handle}));
  // The default rule's "modify" names no window.
  EXPECT_EQ(RuleSettingsRequestData(window.hwnd(), true), PackWindowInfo(TWindowInfo{}));
  // The menu item reads: caption, colon, space, the rule name in quotes.
  EXPECT_EQ(rules->RuleName(), "Rule");
  // Without a messenger client nothing is sent and the run fails.
  auto realQuick = std::dynamic_pointer_cast<IEAAction>(extender->GetActions()->GetItemByName("RealQuick"));
  auto macro = std::dynamic_pointer_cast<IEAAction>(extender->GetActions()->GetItemByName("Macro"));
  EXPECT_FALSE(realQuick->ExecuteOperation("QUICKSETTINGSACTION", nullptr));
  EXPECT_FALSE(macro->ExecuteOperation("RUNMACRO", Context("\\macro_id=3")));
}

// What the center writes for a rule with the rule-settings menu and the re-apply hot key.
TEST_F(StateActionsTest, RuleSettingsHasItsOwnWindowMenuAndHotKeyTriggers) {
  RegisterTriggerClasses();
  if (!FindItemClass("TESTRULESETTINGS")) {
    RegisterItemClass<TRecordingRequests<TQuickSettingsAction>>("TESTQUICKSETTINGS");
    RegisterItemClass<TRecordingRequests<TRuleSettingsAction>>("TESTRULESETTINGS");
  }
  gSent.clear();
  std::vector<WPARAM> serviceCodes;
  TestWindow window(TestWindow::Options{.className = "ZqRuleTriggers", .caption = "Rule triggers"},
                    [&](HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT&) {
                      if (msg == RegisterSharedMessages().ServiceMessage) serviceCodes.push_back(wParam);
                      return false;
                    });
  const HMENU sysMenu = ::GetSystemMenu(window.hwnd(), FALSE);
  ASSERT_TRUE(sysMenu);
  const int ownItems = ::GetMenuItemCount(sysMenu);
  const uint32_t key = kHotKeyCtrl | kHotKeyAlt | 82;
  ASSERT_EQ(::GlobalFindAtomA(HotKeyAtomName(key).c_str()), 0);
  auto extender = Attach(window.hwnd(),
                         "\\action=TESTRULESETTINGS{\\name=RuleSettings}"
                         "\\trigger=RULESETTINGSWMTRIGGER{\\agent={\\name=RuleSettings\\action_name=RuleSettings}}"
                         "\\trigger=RULESETTINGSHKTRIGGER{\\name=HotKeys\\agent={\\name=REAPPLYRULE"
                         "\\action_name=RuleSettings\\operation_name=REAPPLYRULE\\action_kind=concrete"
                         "\\hotkey=Ctrl+Alt+82}}");
  ASSERT_TRUE(extender);
  ASSERT_EQ(extender->GetTriggers()->GetCount(), 2);

  // The window menu gets the "manage" submenu; its first item asks the center to modify the rule.
  ::SendMessageW(window.hwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sysMenu), MAKELPARAM(0, TRUE));
  ASSERT_GT(::GetMenuItemCount(sysMenu), ownItems);
  HMENU manage = nullptr;
  for (int i = 0; i < ::GetMenuItemCount(sysMenu) && !manage; ++i) manage = ::GetSubMenu(sysMenu, i);
  ASSERT_TRUE(manage);
  ASSERT_GE(::GetMenuItemCount(manage), 4);  // modify, reapply, separator, new, separator, exclude
  char caption[128]{};
  ::GetMenuStringA(manage, 0, caption, sizeof(caption), MF_BYPOSITION);
  EXPECT_NE(std::string(caption).find(": \"Rule\""), std::string::npos) << caption;
  ::SendMessageW(window.hwnd(), WM_SYSCOMMAND, ::GetMenuItemID(manage, 0), 0);
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].Receiver, "RuleDispatcher");
  EXPECT_EQ(gSent[0].Code, 6);
  ::SendMessageW(window.hwnd(), WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(sysMenu), 0);
  EXPECT_EQ(::GetMenuItemCount(sysMenu), ownItems);

  // The hot key re-applies the rule: the window is asked to go through the rule again.
  const ATOM atom = ::GlobalFindAtomA(HotKeyAtomName(key).c_str());
  ASSERT_NE(atom, 0);
  SendOwnServiceCode(window.hwnd(), svcHotKey, atom);
  EXPECT_TRUE(PumpUntil([&] {
    return std::find(serviceCodes.begin(), serviceCodes.end(), WPARAM{svcReapplyRule}) != serviceCodes.end();
  }));
  EXPECT_EQ(gSent.size(), 1u);
  Remove();
  EXPECT_EQ(::GlobalFindAtomA(HotKeyAtomName(key).c_str()), 0);
}

// A message agent is known by its type, not by what its trigger is called.
TEST_F(StateActionsTest, MessageAgentsAreKnownByTheirType) {
  RegisterTriggerClasses();
  TestWindow window(TestWindow::Options{.className = "ZqMessageAgents"});
  auto extender = Attach(window.hwnd(),
                         "\\action=SENDTOBOTTOMACTION{\\name=Bottom}"
                         "\\trigger=WMCREATEMESSAGETRIGGER{\\name=OnCreate\\agent={\\name=a\\action_name=Bottom}}"
                         "\\trigger=HOTKEYSTRIGGER{\\name=MessageKeys\\agent={\\name=k\\action_name=Bottom"
                         "\\hotkey=Ctrl+Alt+66}}");
  ASSERT_TRUE(extender);
  const auto agentOf = [&](const char* trigger) -> std::shared_ptr<IEAAgent> {
    const auto t = std::dynamic_pointer_cast<IEATrigger>(extender->GetTriggers()->GetItemByName(trigger));
    return t && t->GetAgents().GetCount() > 0 ? t->GetAgents().GetItems(0) : nullptr;
  };
  const auto created = agentOf("OnCreate");
  const auto keys = agentOf("MessageKeys");
  ASSERT_TRUE(created && keys);
  EXPECT_TRUE(IsMessageAgent(created));
  EXPECT_FALSE(IsMessageAgent(keys));
  // A context made from nothing is a message agent too: no user chose it.
  EXPECT_TRUE(IsMessageAgent(Context("\\name=Made")));
  EXPECT_FALSE(IsMessageAgent(std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName("\\name=Plain", "agent"))));
  EXPECT_FALSE(IsMessageAgent(nullptr));
}

// Sending a window to the bottom hands the foreground to the next window only when the user
// asked; a message agent (the window was just created, say) leaves the foreground alone. The
// test watches the z-order: a tool window (never a "next window") lies between the two and stays
// above the next window unless that was brought forward. Known difference: Wine's
// SwitchToThisWindow neither activates nor raises, so there the user's case is not checked.
TEST_F(StateActionsTest, SendToBottomPassesTheForegroundOnOnlyForTheUser) {
  RegisterTriggerClasses();
  const bool wine = ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  TestWindow other(TestWindow::Options{.className = "ZqBottomNext"});
  TestWindow tool(TestWindow::Options{.className = "ZqBottomTool", .style = WS_POPUP | WS_CAPTION,
                                      .exStyle = WS_EX_TOOLWINDOW, .rect = {700, 100, 800, 200}});
  TestWindow window(TestWindow::Options{.className = "ZqBottomFore"});
  auto extender = Attach(window.hwnd(), "\\action=SENDTOBOTTOMACTION{\\name=Bottom}");
  auto bottom = ActionOf<TSendToBottomAction>(extender, "Bottom");
  ASSERT_TRUE(bottom);
  const auto messageAgent =
      std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName("\\name=Created\\action_name=Bottom", "MESSAGEAGENT"));
  ASSERT_TRUE(messageAgent);
  struct TCase {
    const char* Name;
    std::shared_ptr<IEAAgent> Agent;
    bool PassesOn;
  } cases[] = {
      {"message agent", messageAgent, false},
      {"no agent", nullptr, false},
      {"the user's agent", std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName("\\name=Button", "agent")), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ::SetWindowPos(tool.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SetWindowPos(other.hwnd(), tool.hwnd(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SetWindowPos(window.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(window.hwnd());
    ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == window.hwnd(); }));
    ASSERT_TRUE(IsBelow(other.hwnd(), tool.hwnd()));
    ASSERT_TRUE(bottom->ExecuteOperation("SENDTOBOTTOM", c.Agent));
    PumpPending();
    EXPECT_TRUE(IsBelow(window.hwnd(), other.hwnd()));
    if (c.PassesOn && wine) continue;
    EXPECT_EQ(IsBelow(tool.hwnd(), other.hwnd()), c.PassesOn);
  }
}

namespace {

// The combo's step timer on a fake clock: the test fires it.
class TFakeClockCombo : public TComboAction {
 public:
  std::vector<uint32_t> Intervals;
  bool Running = false;

 protected:
  void StartStepTimer(uint32_t interval) override {
    Intervals.push_back(interval);
    Running = true;
  }
  bool StepTimerRunning() const override { return Running; }
  void StopStepTimer() override { Running = false; }
};

}  // namespace

TEST_F(StateActionsTest, ComboRunsSubagentsInOrderAndDetachDropsTheRest) {
  if (!FindItemClass("TESTCOMBO")) RegisterItemClass<TFakeClockCombo>("TESTCOMBO");
  TestWindow window(TestWindow::Options{.className = "ZqCombo", .rect = {100, 100, 500, 400}});
  auto extender = Attach(window.hwnd(),
                         "\\action=TESTCOMBO{\\name=Combo}\\action=WINDOWROLLUPACTION{\\name=Rollup}"
                         "\\action=TRANSPARENTWINDOWACTION{\\name=Transparency}");
  auto combo = ActionOf<TFakeClockCombo>(extender, "Combo");
  ASSERT_TRUE(combo);
  // A context without sub-agents runs nothing.
  EXPECT_FALSE(combo->ExecuteOperation("COMBOACTION", Context("")));
  auto agent = std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName(
      "\\name=Combo\\combo_agent={\\agent={\\name=A\\action_name=Rollup\\action_kind=concrete"
      "\\operation_name=WINDOWROLLUP}\\agent={\\name=B\\action_name=Transparency\\action_kind=concrete"
      "\\operation_name=TRANSPARENTON\\transparency_level=30\\lag_interval=500\\lag_enabled=True}}",
      "agent"));
  ASSERT_TRUE(agent);
  std::dynamic_pointer_cast<ISlave>(agent)->Init(extender);
  ASSERT_TRUE(agent->GetSubagents());
  ASSERT_EQ(agent->GetSubagents()->GetCount(), 2);
  ASSERT_TRUE(combo->ExecuteOperation("COMBOACTION", agent));
  EXPECT_EQ(combo->Intervals, std::vector<uint32_t>{1});
  combo->OnStepTimer();
  EXPECT_EQ(combo->Intervals, (std::vector<uint32_t>{1, 500}));
  EXPECT_EQ(extender->GetProp("RolledUp", 0), 1u);
  // Detached before the second step fires: it never runs.
  Remove();
  combo->OnStepTimer();
  EXPECT_FALSE(Layered(window.hwnd()));
  EXPECT_EQ(Height(window.hwnd()), 300);
}

TEST_F(StateActionsTest, MarksLiveWhileAttachedAndMessagesActOnlyOnVisibleWindows) {
  TestWindow window(TestWindow::Options{.className = "ZqMarks", .show = false});
  auto extender = Attach(window.hwnd(),
                         "\\action=SPECIALINACTIVESCROLLSPEEDACTION{\\name=Speed\\Speed=0}"
                         "\\action=DISABLEDRAGTOSCROLLACTION{\\name=Drag}"
                         "\\action=SENDMAXIMIZEMESSAGEACTION{\\name=Max}\\action=SENDMINIMIZEMESSAGEACTION{\\name=Min}");
  const auto drag = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(AddSharedAtoms().DragToScrollDisabled));
  EXPECT_EQ(::GetPropW(window.hwnd(), drag), reinterpret_cast<HANDLE>(1));
  auto max = std::dynamic_pointer_cast<IEAAction>(extender->GetActions()->GetItemByName("Max"));
  auto min = std::dynamic_pointer_cast<IEAAction>(extender->GetActions()->GetItemByName("Min"));
  EXPECT_FALSE(max->ExecuteOperation("SENDMAXIMIZEMESSAGE", nullptr));
  ::ShowWindow(window.hwnd(), SW_SHOWNOACTIVATE);
  EXPECT_TRUE(max->ExecuteOperation("SENDMAXIMIZEMESSAGE", nullptr));
  EXPECT_TRUE(::IsZoomed(window.hwnd()));
  EXPECT_TRUE(max->ExecuteOperation("SENDMAXIMIZEMESSAGE", nullptr));
  EXPECT_FALSE(::IsZoomed(window.hwnd()));
  EXPECT_TRUE(min->ExecuteOperation("SENDMINIMIZEMESSAGE", nullptr));
  EXPECT_FALSE(min->ExecuteOperation("SENDMINIMIZEMESSAGE", nullptr));
  Remove();
  EXPECT_EQ(::GetPropW(window.hwnd(), drag), nullptr);
}

// ---- no window lost ---------------------------------------------------------------------------

TEST_F(StateActionsTest, RemovingTheRuleGivesEveryWindowBackWhatItHadAtAttach) {
  TestWindow other(TestWindow::Options{.className = "ZqLostOther"});
  TestWindow window(TestWindow::Options{.className = "ZqLost", .rect = {100, 100, 500, 400}});
  const HWND wnd = window.hwnd();
  // The window had its own 20% before the rule came.
  ASSERT_TRUE(SetWindowTransparency(wnd, 20));
  const BYTE ownAlpha = Alpha(wnd);
  auto extender = Attach(wnd,
                         "\\action=WINDOWROLLUPACTION{\\name=Rollup}\\action=TRANSPARENTWINDOWACTION{\\name=T}"
                         "\\action=GHOSTWINDOWACTION{\\name=Ghost}\\action=SENDTOBOTTOMACTION{\\name=Bottom"
                         "\\prevent_side_change=True}");
  ASSERT_TRUE(ActionOf<TWindowRollupAction>(extender, "Rollup")->ExecuteOperation("WINDOWROLLUP", nullptr));
  ASSERT_TRUE(ActionOf<TTransparentWindowAction>(extender, "T")->ExecuteOperation(
      "TRANSPARENTON", Context("\\transparency_level=60")));
  ASSERT_TRUE(ActionOf<TGhostWindowAction>(extender, "Ghost")->ExecuteOperation("GHOSTON", nullptr));
  ASSERT_TRUE(ActionOf<TSendToBottomAction>(extender, "Bottom")->ExecuteOperation("SENDTOBOTTOM", nullptr));
  EXPECT_NE(Height(wnd), 300);
  Remove();
  EXPECT_EQ(Height(wnd), 300);
  EXPECT_TRUE(Layered(wnd));
  EXPECT_EQ(Alpha(wnd), ownAlpha);
  EXPECT_EQ(::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  // No longer held at the bottom.
  ::SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_TRUE(IsBelow(other.hwnd(), wnd));
}

// ---- another process ----------------------------------------------------------------------------

constexpr UINT kAskOwnClose = WM_APP + 40;

// A program of its own whose window gets the actions as the rule dispatcher would give them; it
// rolls the window up and makes it 60% transparent, then lives until its window is closed.
ZQ_TEST_CHILD(acted_window) {
  InitSharedIdentifiers();
  RegisterWindowExtenderClass();
  RegisterActivatorClasses();
  RegisterStateAndCommandActions();
  TestWindow window(TestWindow::Options{.className = "ZqActedForeign", .caption = "acted", .rect = {300, 200, 700, 500}});
  auto owner = std::make_shared<TTestExtenderOwner>();
  auto extender = std::dynamic_pointer_cast<TWindowExtender>(CreateItemByClassName(
      "\\action=WINDOWROLLUPACTION{\\name=Rollup}\\action=TRANSPARENTWINDOWACTION{\\name=T}", "WINDOWEXTENDER"));
  if (!extender) return 2;
  owner->Extender = extender;
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(window.hwnd());
  auto rollup = std::dynamic_pointer_cast<IEAAction>(extender->GetActions()->GetItemByName("Rollup"));
  auto transparency = std::dynamic_pointer_cast<IEAAction>(extender->GetActions()->GetItemByName("T"));
  if (!rollup || !transparency) return 3;
  rollup->ExecuteOperation("WINDOWROLLUP", nullptr);
  transparency->ExecuteOperation("TRANSPARENTON", MakeContextAgent(nullptr, "\\transparency_level=60"));
  extender.reset();
  rollup.reset();
  transparency.reset();
  // Until the parent closes the window; on the parent's word the library's own close request
  // (as the rule dispatcher sends it when the rule goes) goes to the window.
  MSG msg;
  const ULONGLONG deadline = ::GetTickCount64() + 60000;
  while (::IsWindow(window.hwnd()) && ::GetTickCount64() < deadline && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == kAskOwnClose && msg.hwnd == window.hwnd())
      PostOwnServiceCode(window.hwnd(), svcCloseExtender, ukDetachAll);
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}

TEST(StateActionsProcess, AWindowOfAnotherProgramGetsItsHeightAndOpacityBackWhenTheRuleGoes) {
  InitSharedIdentifiers();
  ChildProcess child("acted_window");
  HWND foreign = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    foreign = ::FindWindowA("ZqActedForeign", "acted");
    return foreign && Height(foreign) < 100 && Layered(foreign);
  }));
  // Known difference: Wine reads another process's layered alpha as 0, so the alpha itself is
  // checked in-process above; here the layered style and the height.
  // This program's close request (code 3, everything detached) is another program's: nothing
  // changes (the window served it before the answer came back).
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutW(foreign, RegisterSharedMessages().ServiceMessage, svcCloseExtender, ukDetachAll,
                        SMTO_ABORTIFHUNG, 5000, &answer);
  EXPECT_LT(Height(foreign), 100);
  EXPECT_TRUE(Layered(foreign));
  // The rule is removed (the library's own close request in its process): the actions detach.
  ::PostMessageW(foreign, kAskOwnClose, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Height(foreign) == 300 && !Layered(foreign); }));
  ::PostMessageW(foreign, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Wait(), 0u);
}
