// The caption buttons on real windows of this process, through the real window extender: the
// press and release states from synthetic mouse messages, hit tests, coalesced painting, the
// tooltip's place, and the stay-on-top action (following the program, freezing, giving back the
// state found at attach, remembering the last operation).
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "hook/actions/ActionConventions.h"
#include "hook/actions/StateAndCommandActions.h"
#include "hook/actions/StayOnTopAction.h"
#include "hook/buttons/CaptionButtonAgent.h"
#include "hook/buttons/CaptionButtonClasses.h"
#include "hook/buttons/CaptionButtonGroup.h"
#include "hook/buttons/CaptionButtonTrigger.h"
#ifdef ZQ_TITLE_BAR_TESTS
#include <stdexcept>

#include "hook/buttons/TitleBarAccessibility.h"
#endif
#include "hook/buttons/TitleBarColors.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/Actions.h"
#include "hook/core/IconManager.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/WindowExtender.h"
#include "hook/core/WindowExtenderOwner.h"
#include "hook/support/HookWinFuncs.h"
#include "skins/SkinImages.h"
#include "skins/SkinText.h"
#include "support/DwmApi.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/WinTest.h"
#ifdef ZQ_SELF_DRAWN_TESTS
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#endif

// One source, six programs: the stay-on-top, title-bar, self-drawn title-bar, floating-window and
// real-pointer tests run in programs of their own, every other case in CaptionButtonWinTest.
#if !defined(ZQ_STAY_ON_TOP_TESTS) && !defined(ZQ_TITLE_BAR_TESTS) && !defined(ZQ_FLOATING_TESTS) && \
    !defined(ZQ_POINTER_BUTTON_TESTS) && !defined(ZQ_SELF_DRAWN_TESTS)
#define ZQ_CAPTION_BUTTON_TESTS
#endif

namespace {

using namespace hook;
using namespace std::chrono_literals;
using zqtest::PumpPending;
using zqtest::PumpUntil;
using zqtest::TestWindow;

int gRuns = 0;
// What the composition seam answers.
bool gComposition = false;

// An action that counts its runs.
class TCountAction : public TAction {
 protected:
  void AddOperations() override {
    GetOperations().Add(CreateOperation("COUNT", "STAYONTOPOFF", "", "Count", 0));
    SetCurrentOperation(GetOperations().GetItems(0));
    SetNextOperation(GetOperations().GetItems(0));
  }
  bool DoExecute(const std::string&, const std::shared_ptr<IEAAgent>&) override {
    ++gRuns;
    return true;
  }
};

// Menu commands of the group's members: "<action>:<item>:<agent>:<kind>".
std::vector<std::string> gMenuCommands;
bool gMenuCommandsSucceed = true;

// A count action with a one-item menu ("tray").
class TMenuCountAction : public TCountAction {
 public:
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override { return kind == TMenuKind::mkNormal; }
  std::string GetMenuStructure(TMenuKind, const std::shared_ptr<IEAAgent>&) override {
    return "\\item={" + FormatMenuItem("tray", "Tray", true, false, false) + "}";
  }
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override {
    gMenuCommands.push_back(GetName() + ":" + name + ":" + (context ? context->GetName() : "") + ":" +
                            std::to_string(static_cast<int>(kind)));
    return gMenuCommandsSucceed;
  }
};

class TTestOwner : public TAbstractItem, public IWindowExtenderOwner {
 public:
  void OnClose(const std::shared_ptr<IWindowExtender>& extender, uint32_t) override {
    extender->RequestExclusiveAccess();
    extender->DetachWindow();
    extender->Unbind();
    extender->Done();
    extender->ReleaseExclusiveAccess();
    Extender.reset();
  }
  TRuleInfo GetWindowRuleInfo(HWND) override { return {}; }
  std::string GetWindowRuleSkin() override { return {}; }
  std::shared_ptr<TWindowExtender> Extender;
};

std::string Hex(const std::string& text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

class CaptionButtonsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitSharedIdentifiers();
    RegisterWindowExtenderClass();
    RegisterCaptionButtonClasses();
    if (!FindItemClass("TESTCOUNTACTION")) RegisterItemClass<TCountAction>("TESTCOUNTACTION");
    if (!FindItemClass("TESTMENUCOUNTACTION")) RegisterItemClass<TMenuCountAction>("TESTMENUCOUNTACTION");
    // Known difference: Wine reports composition but does not composite; the frame path is chosen
    // through the platform seam, and the floating window of composited frames is checked by its
    // geometry and its bitmap with composition switched on through the same seam.
    TDwmApiBindings bindings = DwmApiBindings();
    bindings.DwmIsCompositionEnabled = [](BOOL* enabled) -> HRESULT WINAPI {
      *enabled = gComposition ? TRUE : FALSE;
      return S_OK;
    };
    gRealDwm = ReplaceDwmApiBindingsForTesting(bindings);
    // The center's default skin, read here as the hook library reads the published text.
    auto pool = std::make_shared<TIconManagerPool>();
    auto& center = skins::SkinManagerPool();
    center.DefaultManager();
    pool->SetIconManagerParamsString(center.GetSkinsText());
    SetIconManagerPool(pool);
  }
  static void TearDownTestSuite() {
    // GDI+ (started by the drawing on demand) ends before the process does.
    if (const auto pool = GetIconManagerPool()) pool->ShutdownGdiPlus();
    SetIconManagerPool(nullptr);
    skins::FreeSkinManagers();
    ReplaceDwmApiBindingsForTesting(gRealDwm);
  }
  static inline TDwmApiBindings gRealDwm;
  void SetUp() override {
    gRuns = 0;
    FOwner = std::make_shared<TTestOwner>();
  }
  void TearDown() override {
    if (FOwner->Extender) FOwner->OnClose(FOwner->Extender, 1);
  }

  std::shared_ptr<TWindowExtender> Attach(HWND wnd, const std::string& parts, const std::string& rule = "Buttons") {
    auto extender = std::dynamic_pointer_cast<TWindowExtender>(
        CreateItemByClassName("\\window_rule_name=" + Hex(rule) + parts, "WINDOWEXTENDER"));
    if (!extender) return nullptr;
    FOwner->Extender = extender;
    extender->RequestExclusiveAccess();
    extender->Init(FOwner);
    extender->Bind();
    extender->AttachWindow(wnd);
    extender->ReleaseExclusiveAccess();
    PumpPending();
    return extender;
  }
  void Detach() {
    if (FOwner->Extender) FOwner->OnClose(FOwner->Extender, 1);
  }
  static std::string Buttons(const std::string& agents) {
    return "\\trigger=CAPTIONBUTTONTRIGGER{\\name=CaptionButtons\\skin=" + agents + "}";
  }
  std::shared_ptr<TEACaptionButtonTrigger> Trigger() const {
    return std::dynamic_pointer_cast<TEACaptionButtonTrigger>(FOwner->Extender->GetTriggers()->GetItemByName("CaptionButtons"));
  }
  std::shared_ptr<TEACaptionButtonAgent> Agent(int index) const {
    return std::dynamic_pointer_cast<TEACaptionButtonAgent>(Trigger()->GetAgents().GetItems(index));
  }
  template <class T>
  std::shared_ptr<T> Action(const std::string& name) const {
    return std::dynamic_pointer_cast<T>(FOwner->Extender->GetActions()->GetItemByName(name));
  }

  std::shared_ptr<TTestOwner> FOwner;
};

[[maybe_unused]] TestWindow::Options Window(const char* cls, DWORD exStyle = 0) {
  return TestWindow::Options{.className = cls, .caption = "Buttons", .exStyle = exStyle, .rect = {80, 80, 560, 380}};
}

[[maybe_unused]] LPARAM ScreenPoint(POINT p) {
  return MAKELPARAM(p.x, p.y);
}

[[maybe_unused]] LPARAM ClientPoint(HWND wnd, POINT p) {
  ::ScreenToClient(wnd, &p);
  return MAKELPARAM(p.x, p.y);
}

// The objects the process holds: GDI and USER handles as the system counts them, and the windows
// of this thread (the popups and tooltips the buttons make).
struct TObjectCounts {
  DWORD Gdi = 0, User = 0;
  int Windows = 0;
  bool operator==(const TObjectCounts&) const = default;
};

[[maybe_unused]] BOOL CALLBACK CountThreadWindow(HWND, LPARAM counter) {
  ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

[[maybe_unused]] TObjectCounts ObjectCounts() {
  TObjectCounts counts;
  counts.Gdi = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
  counts.User = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
  ::EnumThreadWindows(::GetCurrentThreadId(), &CountThreadWindow, reinterpret_cast<LPARAM>(&counts.Windows));
  return counts;
}

[[maybe_unused]] std::string Text(const TObjectCounts& c) {
  return "gdi " + std::to_string(c.Gdi) + ", user " + std::to_string(c.User) + ", windows " + std::to_string(c.Windows);
}

// Known difference: Wine's GetGuiResources counts nothing (0 for both kinds); there only attaching
// and detaching are compared (by the windows of the thread) and the thousand passes, which could
// show no leak, are left out and the case is reported skipped.
[[maybe_unused]] bool GuiResourcesCounted(const TObjectCounts& c) {
  return c.Gdi != 0 || c.User != 0;
}
[[maybe_unused]] constexpr char kUncountedGuiResources[] = "GetGuiResources counts nothing here: the thousand passes could show no leak";

// Whether upper stands above lower, read from one list of the desktop's windows in z-order. A walk
// from window to window breaks off where another program's window between the two goes away
// during it, and others' windows may come between (above all when one of the two is topmost).
struct TZOrderProbe {
  HWND Upper, Lower;
  bool UpperSeen = false, Above = false;
};

[[maybe_unused]] BOOL CALLBACK ProbeZOrder(HWND w, LPARAM param) {
  auto& probe = *reinterpret_cast<TZOrderProbe*>(param);
  if (w == probe.Upper) probe.UpperSeen = true;
  if (w != probe.Lower) return TRUE;
  probe.Above = probe.UpperSeen;
  return FALSE;
}

[[maybe_unused]] bool IsAbove(HWND upper, HWND lower) {
  TZOrderProbe probe{upper, lower};
  ::EnumWindows(ProbeZOrder, reinterpret_cast<LPARAM>(&probe));
  return probe.Above;
}

#ifdef ZQ_CAPTION_BUTTON_TESTS
TEST_F(CaptionButtonsTest, PressAndReleaseClickOnlyOverTheButton) {
  TestWindow window(Window("ZqButtonsMouse"));
  ASSERT_TRUE(Attach(window.hwnd(), "\\action=TESTCOUNTACTION{\\name=Count}" +
                                        Buttons("\\agent={\\name=B\\action_name=Count\\action_kind=next}")));
  const auto agent = Agent(0);
  ASSERT_TRUE(agent);
  ASSERT_TRUE(agent->IsVisible());
  const RECT r = agent->GetScreenRect();
  ASSERT_LT(r.left, r.right);
  const POINT on{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  const POINT off{r.left - 40, on.y + 60};
  const HWND wnd = window.hwnd();
  enum Kind { kDown, kDouble, kMove, kUp, kNcUp };
  struct Step {
    Kind What;
    bool OnButton;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    int Clicks;
  } cases[] = {
      {"press and release", {{kDown, true}, {kUp, true}}, 1},
      {"drag off, release elsewhere", {{kDown, true}, {kMove, false}, {kUp, false}}, 0},
      {"drag off and back, release", {{kDown, true}, {kMove, false}, {kMove, true}, {kUp, true}}, 1},
      {"release in the frame", {{kDown, true}, {kNcUp, true}}, 1},
      {"double click is two presses", {{kDown, true}, {kUp, true}, {kDouble, true}, {kUp, true}}, 2},
  };
  // (A press beside the button is the window's own: it would start the move loop, so none here.)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    gRuns = 0;
    for (const auto& s : c.Steps) {
      const POINT p = s.OnButton ? on : off;
      switch (s.What) {
        case kDown: ::SendMessageW(wnd, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPoint(p)); break;
        case kDouble: ::SendMessageW(wnd, WM_NCLBUTTONDBLCLK, HTCAPTION, ScreenPoint(p)); break;
        case kMove:
          ::SendMessageW(wnd, WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(wnd, p));
          EXPECT_EQ(agent->IsPressed(), s.OnButton) << "pressed follows the pointer";
          break;
        case kUp: ::SendMessageW(wnd, WM_LBUTTONUP, 0, ClientPoint(wnd, p)); break;
        case kNcUp: ::SendMessageW(wnd, WM_NCLBUTTONUP, HTCAPTION, ScreenPoint(p)); break;
      }
    }
    EXPECT_EQ(gRuns, c.Clicks);
    EXPECT_FALSE(agent->IsPressed());
    EXPECT_NE(::GetCapture(), wnd) << "the capture is released";
    PumpPending();
  }

  // Hit tests: the button is caption; the top row of the window stays the window's own.
  EXPECT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, ScreenPoint(on)), HTCAPTION);
  RECT rw{};
  ::GetWindowRect(wnd, &rw);
  EXPECT_FALSE(agent->MouseOnButton(on.x, rw.top));
}

#endif

#ifdef ZQ_CAPTION_BUTTON_TESTS
// The hit tests read the window's geometry once and keep it: after each change the button must
// answer where it now stands and no longer where it stood. The child's parent moves it on the
// screen without a message to the child.
TEST_F(CaptionButtonsTest, ButtonsAnswerWhereTheyStandAfterTheWindowChanges) {
  TestWindow parent(TestWindow::Options{.className = "ZqButtonsGeometryParent", .caption = "Parent",
                                        .rect = {40, 40, 700, 520}});
  TestWindow child(TestWindow::Options{.className = "ZqButtonsGeometryChild", .caption = "Child",
                                       .style = WS_CHILD | WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                       .rect = {20, 20, 500, 320}, .parentOrOwner = parent.hwnd()});
  TestWindow top(Window("ZqButtonsGeometry"));
  struct Case {
    const char* Name;
    HWND Target;
    std::function<void()> Change;
    bool Mirrored;  // the new place is the old one mirrored in the window
    POINT Shift;    // else the old place shifted by this
  };
  const HWND wnd = top.hwnd();
  const Case cases[] = {
      {"moved", wnd, [&] { ::SetWindowPos(wnd, nullptr, 150, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
       false, {70, 50}},
      {"right to left", wnd,
       [&] { ::SetWindowLongPtrW(wnd, GWL_EXSTYLE, ::GetWindowLongPtrW(wnd, GWL_EXSTYLE) | WS_EX_LAYOUTRTL); }, true,
       {}},
      {"child whose parent moved", child.hwnd(),
       [&] { ::SetWindowPos(parent.hwnd(), nullptr, 90, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); },
       false, {50, 60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Attach(c.Target, "\\action=TESTCOUNTACTION{\\name=Count}" +
                                     Buttons("\\agent={\\name=B\\action_name=Count\\action_kind=next}")));
    const auto agent = Agent(0);
    ASSERT_TRUE(agent);
    const RECT before = agent->GetScreenRect();
    ASSERT_LT(before.left, before.right);
    const POINT oldCentre{(before.left + before.right) / 2, (before.top + before.bottom) / 2};
    // A hit test first, so that the geometry is read and held before the change.
    ::SendMessageW(c.Target, WM_NCHITTEST, 0, ScreenPoint(oldCentre));
    ASSERT_TRUE(agent->MouseOnButton(oldCentre.x, oldCentre.y));
    c.Change();
    RECT window{};
    ::GetWindowRect(c.Target, &window);
    RECT expected = before;
    if (c.Mirrored)
      expected = RECT{window.left + window.right - before.right, before.top, window.left + window.right - before.left,
                      before.bottom};
    else
      ::OffsetRect(&expected, c.Shift.x, c.Shift.y);
    const POINT newCentre{(expected.left + expected.right) / 2, (expected.top + expected.bottom) / 2};
    ::SendMessageW(c.Target, WM_NCHITTEST, 0, ScreenPoint(newCentre));
    EXPECT_TRUE(agent->MouseOnButton(newCentre.x, newCentre.y));
    EXPECT_FALSE(agent->MouseOnButton(oldCentre.x, oldCentre.y));
    const RECT now = agent->GetScreenRect();
    EXPECT_TRUE(::EqualRect(&now, &expected)) << now.left << "," << now.top << " for " << expected.left << ","
                                              << expected.top;
    Detach();
  }
}

// A hit test changes the window's answer on the buttons only: the window here answers HTCLIENT
// everywhere, so every point off the buttons must keep that, every point on one becomes caption,
// and after each change (a move, a narrower window whose buttons follow its right edge, a
// right-to-left layout) the places where the buttons stood before answer as the window does.
TEST_F(CaptionButtonsTest, HitTestsTakeThePointsOnTheButtonsOnly) {
  TestWindow window(Window("ZqButtonsHitPoints"), [](HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) {
    if (msg != WM_NCHITTEST) return false;
    result = HTCLIENT;
    return true;
  });
  const HWND wnd = window.hwnd();
  ASSERT_TRUE(Attach(wnd, "\\action=TESTCOUNTACTION{\\name=Count}" +
                              Buttons("\\agent={\\name=A\\action_name=Count}\\agent={\\name=B\\action_name=Count}")));
  struct Step {
    const char* Name;
    std::function<void()> Change;
  };
  const Step steps[] = {
      {"as attached", [] {}},
      {"moved", [&] { ::SetWindowPos(wnd, nullptr, 150, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }},
      {"narrower", [&] { ::SetWindowPos(wnd, nullptr, 0, 0, 380, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); }},
      {"right to left",
       [&] { ::SetWindowLongPtrW(wnd, GWL_EXSTYLE, ::GetWindowLongPtrW(wnd, GWL_EXSTYLE) | WS_EX_LAYOUTRTL); }},
  };
  std::vector<POINT> formerCentres;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Change();
    PumpPending();
    std::vector<RECT> buttons;
    for (int i = 0; i < 2; ++i) {
      const auto agent = Agent(i);
      ASSERT_TRUE(agent && agent->IsVisible());
      buttons.push_back(agent->GetScreenRect());
      ASSERT_LT(buttons.back().left, buttons.back().right);
    }
    const auto onAButton = [&](POINT p) {
      for (const RECT& r : buttons)
        if (::PtInRect(&r, p)) return true;
      return false;
    };
    std::vector<POINT> points = formerCentres;
    formerCentres.clear();
    for (const RECT& r : buttons) {
      const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      formerCentres.push_back(centre);
      for (const POINT p : {centre, POINT{r.left, centre.y}, POINT{r.right - 1, centre.y}, POINT{r.left - 1, centre.y},
                            POINT{r.right, centre.y}, POINT{centre.x, r.bottom - 1}, POINT{centre.x, r.bottom},
                            POINT{centre.x, r.top - 1}})
        points.push_back(p);
    }
    for (const POINT p : points)
      EXPECT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, ScreenPoint(p)), onAButton(p) ? HTCAPTION : HTCLIENT)
          << p.x << "," << p.y;
  }
}

#endif

#ifdef ZQ_CAPTION_BUTTON_TESTS
TEST_F(CaptionButtonsTest, ButtonsOfAMissingActionAreHiddenAndPaintingIsCoalesced) {
  TestWindow window(Window("ZqButtonsPaint"));
  ASSERT_TRUE(Attach(window.hwnd(), "\\action=TESTCOUNTACTION{\\name=Count}" +
                                        Buttons("\\agent={\\name=A\\action_name=Count}\\agent={\\name=B\\action_name=Gone}")));
  const auto trigger = Trigger();
  ASSERT_TRUE(GetIconManagerPool()->GetIconManager("")) << "the default skin's manager";
  ASSERT_TRUE(trigger->GetIconManager()) << "the trigger took the default skin";
  EXPECT_TRUE(Agent(0)->IsVisible());
  EXPECT_FALSE(Agent(1)->IsVisible());
  EXPECT_EQ(Agent(1)->GetLeft(), kHiddenButtonLeft);
  // Ten asynchronous requests in a row paint once.
  ASSERT_TRUE(PumpUntil([&] { return trigger->PaintCount() > 0; }));
  PumpPending();
  const int before = trigger->PaintCount();
  for (int i = 0; i < 10; ++i) trigger->Draw(true);
  ASSERT_TRUE(PumpUntil([&] { return trigger->PaintCount() > before; }));
  trigger->Draw(true);
  ASSERT_TRUE(PumpUntil([&] { return trigger->PaintCount() > before + 1; }));
  EXPECT_EQ(trigger->PaintCount(), before + 2);
}

// Every painting pass takes the window DC, a memory DC and a bitmap per button and gives them
// back: a thousand frame repaints leave the process's objects where they were, and detaching gives
// back what attaching took.
TEST_F(CaptionButtonsTest, AThousandRepaintsLeaveTheObjectCountsFlat) {
  TestWindow window(Window("ZqButtonsObjects"));
  const HWND wnd = window.hwnd();
  const TObjectCounts unattached = ObjectCounts();
  const bool counted = GuiResourcesCounted(unattached);
  std::string agents;
  for (int i = 0; i < 5; ++i) agents += "\\agent={\\name=B" + std::to_string(i) + "\\action_name=Count}";
  ASSERT_TRUE(Attach(wnd, "\\action=TESTCOUNTACTION{\\name=Count}" + Buttons(agents)));
  const auto trigger = Trigger();
  ASSERT_TRUE(PumpUntil([&] { return trigger->PaintCount() > 0; }));
  auto repaint = [&] {
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpPending();
  };
  // What the first passes make once (the tooltip class, cached pictures) is not a leak.
  for (int i = 0; i < 10; ++i) repaint();
  const int paintsBefore = trigger->PaintCount();
  const TObjectCounts attached = ObjectCounts();
  const int passes = counted ? 1000 : 0;
  for (int i = 0; i < passes; ++i) repaint();
  EXPECT_GE(trigger->PaintCount(), paintsBefore + passes) << "every repaint painted the buttons";
  EXPECT_EQ(Text(ObjectCounts()), Text(attached));
  Detach();
  PumpPending();
  const TObjectCounts detached = ObjectCounts();
  EXPECT_EQ(detached.Windows, unattached.Windows);
  EXPECT_LE(detached.User, unattached.User);
  // The skin's pictures stay with the process-wide pool; the trigger's own objects are gone.
  EXPECT_LE(detached.Gdi, attached.Gdi);
  if (!counted) GTEST_SKIP() << kUncountedGuiResources;
}

TEST_F(CaptionButtonsTest, GroupButtonFollowsItsMembersAndRepeatsTheLastCommand) {
  TestWindow window(Window("ZqButtonsGroup"));
  ASSERT_TRUE(Attach(window.hwnd(), "\\action=TESTCOUNTACTION{\\name=Count}\\action=TESTMENUCOUNTACTION{\\name=M0}"
                                    "\\action=TESTMENUCOUNTACTION{\\name=M1}" +
                                        Buttons("\\agent={\\name=G\\type=CAPTIONBUTTONGROUPAGENT\\action_name=Count"
                                                "\\agent={\\name=m0\\action_name=M0}\\agent={\\name=m1\\action_name=M1}}")));
  const auto group = std::dynamic_pointer_cast<TEACaptionButtonGroupAgent>(Trigger()->GetAgents().GetItems(0));
  ASSERT_TRUE(group);
  ASSERT_EQ(group->Members().GetCount(), 2);
  const auto m0 = Action<IEAAction>("M0"), m1 = Action<IEAAction>("M1");
  EXPECT_TRUE(group->IsVisible());
  {
    SCOPED_TRACE("every member's action disabled: hidden; one enabled again: shown");
    m0->SetEnabled(false);
    m1->SetEnabled(false);
    EXPECT_FALSE(group->IsVisible());
    m1->SetEnabled(true);
    EXPECT_TRUE(group->IsVisible());
    m0->SetEnabled(true);
  }
  // Each member's items under its own prefix.
  const std::string menu = group->GetGroupMenuStructure();
  EXPECT_NE(menu.find("ZZZ0_tray"), std::string::npos);
  EXPECT_NE(menu.find("ZZZ1_tray"), std::string::npos);
  gMenuCommands.clear();
  gMenuCommandsSucceed = true;
  TMenuItem item;
  item.Name = "ZZZ1_tray";
  item.Tag = static_cast<int>(TMenuKind::mkCaptionButton);
  group->GroupMenuItemClick(item);
  EXPECT_EQ(gMenuCommands, std::vector<std::string>{"M1:tray:m1:2"});
  ASSERT_TRUE(group->LastAgent());
  EXPECT_EQ(group->LastAgent()->GetName(), "m1");
  {
    SCOPED_TRACE("a failed command leaves the member used last as it was");
    gMenuCommandsSucceed = false;
    item.Name = "ZZZ0_tray";
    group->GroupMenuItemClick(item);
    EXPECT_EQ(group->LastAgent()->GetName(), "m1");
    gMenuCommandsSucceed = true;
    item.Name = "ZZZ7_tray";  // no such member
    group->GroupMenuItemClick(item);
    EXPECT_EQ(gMenuCommands.size(), 2u);
  }
  // A left click now repeats the member's own run.
  gRuns = 0;
  group->Click();
  EXPECT_EQ(gRuns, 1);
  {
    SCOPED_TRACE("the member's action disabled: the group forgets it");
    m1->SetEnabled(false);
    EXPECT_FALSE(group->LastAgent());
  }
}
#endif

#ifdef ZQ_CAPTION_BUTTON_TESTS
// The center's skin text comes again with every center start, and the process's pool is then
// replaced on the messenger thread: a trigger bound to the earlier pool must leave that one at
// its end. Kept by it, the trigger would live on and be torn down later on the messenger thread.
TEST_F(CaptionButtonsTest, AnUnboundTriggerLeavesThePoolItJoinedAfterThePoolWasReplaced) {
  const auto joined = GetIconManagerPool();
  std::weak_ptr<TEACaptionButtonTrigger> weak;
  {
    TestWindow window(Window("ZqButtonsPoolSwap"));
    ASSERT_TRUE(Attach(window.hwnd(), "\\action=TESTCOUNTACTION{\\name=Count}" +
                                          Buttons("\\agent={\\name=A\\action_name=Count}")));
    weak = Trigger();
    ASSERT_TRUE(weak.lock()->GetIconManager());
    auto replacement = std::make_shared<TIconManagerPool>();
    replacement->SetIconManagerParamsString(skins::SkinManagerPool().GetSkinsText());
    SetIconManagerPool(replacement);
    Detach();
    PumpPending();
  }
  EXPECT_TRUE(weak.expired()) << "the pool the trigger joined still holds it";
  SetIconManagerPool(joined);
}

// The skin manager a trigger draws with is replaced on the messenger thread (a new skin text, the
// pool's end) while the window's thread reads it: each read is a whole reference, never one torn
// by the replacement, even when the replacement drops the manager's last other holder.
TEST_F(CaptionButtonsTest, TheSkinManagerIsReplacedWhileTheWindowReadsIt) {
  const auto suitePool = GetIconManagerPool();
  TestWindow window(Window("ZqButtonsManagerRace"));
  ASSERT_TRUE(Attach(window.hwnd(), "\\action=TESTCOUNTACTION{\\name=Count}" +
                                        Buttons("\\agent={\\name=A\\action_name=Count}")));
  const auto trigger = Trigger();
  ASSERT_TRUE(trigger);
  const std::string text = skins::WriteTextPairs({{"", ""}});
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  std::thread replacer([&] {
    for (int i = 0; i < 1500; ++i) {
      auto pool = std::make_shared<TIconManagerPool>();
      pool->SetIconManagerParamsString(text);
      SetIconManagerPool(pool);  // the previous pool ends: only the trigger holds its manager now
      pool.reset();
      if (i % 2) trigger->OnDestroy();
      else trigger->OnSkinChanged("");
      rounds = i + 1;
    }
    done = true;
  });
  size_t reads = 0, named = 0;
  while (!done.load()) {
    if (const auto manager = trigger->GetIconManager()) named += manager->Name().empty() ? 1 : 0;
    ++reads;
  }
  replacer.join();
  EXPECT_EQ(rounds.load(), 1500);
  EXPECT_GT(reads, 0u);
  EXPECT_LE(named, reads);
  SetIconManagerPool(suitePool);
  trigger->OnSkinChanged("");
  EXPECT_TRUE(trigger->GetIconManager());
  PumpPending();
}
#endif

#ifdef ZQ_CAPTION_BUTTON_TESTS
TEST(CaptionButtonToolTip, PlacedBelowThePointerOrAboveItWhenItWouldCrossTheBottom) {
  const RECT work{0, 0, 1000, 800};
  struct Case {
    POINT Pointer;
    SIZE Tip;
    POINT Expected;
  } cases[] = {
      {{100, 100}, {80, 20}, {100, 120}},
      {{980, 100}, {80, 20}, {920, 120}},
      // Crossing the bottom: the tip's bottom 20 px above the pointer, whatever its height.
      {{100, 790}, {80, 20}, {100, 750}},
      {{100, 790}, {80, 200}, {100, 570}},
  };
  for (const auto& c : cases) {
    const POINT p = PlaceToolTip(c.Pointer, c.Tip, work);
    EXPECT_EQ(p.x, c.Expected.x);
    EXPECT_EQ(p.y, c.Expected.y);
    EXPECT_LE(p.y + c.Tip.cy, c.Pointer.y < 700 ? 800 : c.Pointer.y - 20) << "never over the pointer";
  }
}

#endif

#ifdef ZQ_CAPTION_BUTTON_TESTS
TEST_F(CaptionButtonsTest, ButtonsThatDoNotFitGoToTheToggleWindow) {
  TestWindow window(TestWindow::Options{.className = "ZqButtonsToggle", .caption = "T", .rect = {60, 60, 300, 300}});
  const HWND wnd = window.hwnd();
  std::string agents;
  constexpr int kButtons = 16;
  for (int i = 0; i < kButtons; ++i) agents += "\\agent={\\name=B" + std::to_string(i) + "\\action_name=Count}";
  ASSERT_TRUE(Attach(wnd, "\\action=TESTCOUNTACTION{\\name=Count}" + Buttons(agents)));
  const auto trigger = Trigger();
  const auto toggle = trigger->ToggleAgent();
  ASSERT_TRUE(toggle) << "the trigger makes its toggle button";
  auto squeezed = [&] {
    std::vector<int> list;
    for (int i = 0; i < kButtons; ++i)
      if (Agent(i)->GetIsSqueezed()) list.push_back(i);
    return list;
  };
  ASSERT_FALSE(squeezed().empty());
  EXPECT_GT(squeezed().front(), 0) << "the first ones fit";
  EXPECT_EQ(squeezed().back(), kButtons - 1) << "once one does not fit, every later one is squeezed";
  EXPECT_TRUE(trigger->IsToggleButtonVisible());
  ASSERT_TRUE(PumpUntil([&] { return trigger->GetToggleWindow() != nullptr; })) << "made on the posted request";
  const HWND popup = trigger->GetToggleWindow();
  char cls[64] = {};
  ::GetClassNameA(popup, cls, sizeof(cls));
  EXPECT_STREQ(cls, "VelmoraTools_CB_ToggleWindow");
  EXPECT_EQ(::GetWindow(popup, GW_OWNER), wnd);
  EXPECT_TRUE(::GetWindowLongPtrW(popup, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  EXPECT_FALSE(::IsWindowVisible(popup)) << "closed until the toggle button is clicked";

  // A click on the toggle button slides the window open to its full width, left of the button.
  const RECT t = toggle->GetScreenRect();
  ASSERT_LT(t.left, t.right);
  const POINT onToggle{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
  ASSERT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, ScreenPoint(onToggle)), HTCAPTION);
  ::SendMessageW(wnd, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPoint(onToggle));
  ::SendMessageW(wnd, WM_NCLBUTTONUP, HTCAPTION, ScreenPoint(onToggle));
  EXPECT_TRUE(trigger->IsToggleWindowOpened());
  ASSERT_TRUE(PumpUntil([&] { return !trigger->IsToggleWindowSizing(); }));
  EXPECT_GT(trigger->ToggleWindowMaxWidth(), 0);
  EXPECT_EQ(trigger->ToggleWindowCurrentWidth(), trigger->ToggleWindowMaxWidth());
  ASSERT_TRUE(::IsWindowVisible(popup));
  RECT p{};
  ::GetWindowRect(popup, &p);
  EXPECT_LE(p.right, t.left + 1) << "the toggle window ends at the toggle button";
  EXPECT_EQ(::SendMessageW(popup, WM_NCHITTEST, 0, ScreenPoint(onToggle)), HTCAPTION);
  EXPECT_EQ(::SendMessageW(popup, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(wnd), 0), MA_NOACTIVATE);

  // The leftmost squeezed button lies inside the toggle window and takes a press there.
  const RECT b = Agent(squeezed().back())->GetScreenRect();
  EXPECT_GE(b.left, p.left);
  EXPECT_LE(b.right, p.right);
  const POINT onButton{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  gRuns = 0;
  ::SendMessageW(popup, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPoint(onButton));
  ::SendMessageW(popup, WM_NCLBUTTONUP, HTCAPTION, ScreenPoint(onButton));
  EXPECT_EQ(gRuns, 1);
  EXPECT_TRUE(trigger->IsToggleWindowOpened()) << "a press on one of its buttons keeps it open";

  // A press elsewhere in the window closes it; the slide ends with the popup hidden.
  RECT w{};
  ::GetWindowRect(wnd, &w);
  ::SendMessageW(wnd, WM_NCMBUTTONDOWN, HTNOWHERE, MAKELPARAM(w.left + 5, w.bottom - 5));
  EXPECT_FALSE(trigger->IsToggleWindowOpened());
  ASSERT_TRUE(PumpUntil([&] { return !trigger->IsToggleWindowSizing(); }));
  EXPECT_EQ(trigger->ToggleWindowCurrentWidth(), 0);
  EXPECT_FALSE(::IsWindowVisible(popup));

  // Wide enough for all: nothing squeezed, the toggle button hidden, the popup destroyed.
  ::SetWindowPos(wnd, nullptr, 0, 0, 1100, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(squeezed().empty());
  EXPECT_FALSE(trigger->IsToggleButtonVisible());
  ASSERT_TRUE(PumpUntil([&] { return trigger->GetToggleWindow() == nullptr; }));
  EXPECT_FALSE(::IsWindow(popup));
}

#endif

#ifdef ZQ_FLOATING_TESTS
// Composited frames: the buttons live in a layered popup over the right end of the title bar.
class FloatingWindowTest : public CaptionButtonsTest {
 protected:
  void SetUp() override {
    CaptionButtonsTest::SetUp();
    gComposition = true;
    // Known difference: Wine has no immersive colours (every one reads 0, so the Windows 10 skin's
    // tinted glyphs come out black on the cleared black bitmap). Red text (red in the low byte, as
    // the system gives them) on a dark chrome here.
    SetImmersiveColorSource([](int index) -> uint32_t { return index == 10 || index == 17 ? 0x0000FFu : 0x202020u; });
  }
  void TearDown() override {
    CaptionButtonsTest::TearDown();
    gComposition = false;
    SetImmersiveColorSource(nullptr);
  }
  std::shared_ptr<TEACaptionButtonTrigger> AttachButtons(HWND wnd) {
    if (!Attach(wnd, "\\action=TESTCOUNTACTION{\\name=Count}" +
                         Buttons("\\agent={\\name=A\\action_name=Count}\\agent={\\name=B\\action_name=Count}")))
      return nullptr;
    return Trigger();
  }
  // Where the popup must stand for the window's current rectangle: the block's width, 7 pixels
  // of margin left of and above it, the caption height plus both margins high.
  static RECT Expected(HWND wnd, const TEACaptionButtonTrigger& trigger) {
    RECT w{};
    ::GetWindowRect(wnd, &w);
    const int block = trigger.ButtonsBlockWidth();
    return RECT{w.right - block - 7, w.top - 7, w.right - 7, w.top - 7 + GetCaptionHeight(wnd, 2) + 14};
  }
  static RECT Rect(HWND wnd) {
    RECT r{};
    ::GetWindowRect(wnd, &r);
    return r;
  }
};

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST_F(FloatingWindowTest, CoversTheButtonsBlockAndHoldsTheButtonsWhereTheyAnswerTheMouse) {
  TestWindow window(TestWindow::Options{.className = "ZqFloatingPlace", .caption = "F", .rect = {90, 120, 590, 420}});
  const HWND wnd = window.hwnd();
  const auto trigger = AttachButtons(wnd);
  ASSERT_TRUE(trigger);
  ASSERT_TRUE(PumpUntil([&] { return trigger->IsFloatingWindowReady(); })) << "made on its timer after the layout";
  const HWND popup = trigger->FloatingWindow();
  EXPECT_EQ(trigger->GetWindow(), popup) << "the buttons measure from the popup";
  char cls[64] = {};
  ::GetClassNameA(popup, cls, sizeof(cls));
  EXPECT_STREQ(cls, "VelmoraTools_CB_FloatingWindow");
  EXPECT_EQ(::GetWindow(popup, GW_OWNER), wnd);
  const LONG_PTR ex = ::GetWindowLongPtrW(popup, GWL_EXSTYLE);
  for (const LONG_PTR bit : {LONG_PTR{WS_EX_LAYERED}, LONG_PTR{WS_EX_TRANSPARENT}, LONG_PTR{WS_EX_NOACTIVATE}, LONG_PTR{WS_EX_TOOLWINDOW}})
    EXPECT_TRUE(ex & bit) << std::hex << bit;
  EXPECT_TRUE(::IsWindowVisible(popup));
  EXPECT_GT(trigger->ButtonsBlockWidth(), 0);
  EXPECT_EQ(Text(Rect(popup)), Text(Expected(wnd, *trigger)));
  EXPECT_TRUE(IsAbove(popup, wnd)) << "over the window (other tests' windows may come between)";

  // What the pass painted into the popup's bitmap stands where each button answers the mouse.
  const HDC dc = trigger->GetWindowDC(false);
  ASSERT_TRUE(dc);
  const RECT p = Rect(popup);
  for (int i = 0; i < 2; ++i) {
    const RECT b = Agent(i)->GetScreenRect();
    ASSERT_LT(b.left, b.right);
    EXPECT_GE(b.left, p.left);
    EXPECT_LE(b.right, p.right);
    EXPECT_GT(b.top, p.top) << "below the margin";
    const POINT centre{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    EXPECT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, ScreenPoint(centre)), HTCAPTION);
    // Somewhere in the button's own rectangle the bitmap is no longer the cleared black.
    // The Windows 10 skin's white glyph is drawn in the colour scheme's text colour (red here).
    int painted = 0, tinted = 0;
    for (int y = b.top + 2; y < b.bottom - 2; ++y)
      for (int x = b.left + 2; x < b.right - 2; ++x) {
        const COLORREF pixel = ::GetPixel(dc, x - p.left, y - p.top) & 0xFFFFFF;
        painted += pixel != 0;
        // (Active or not: the inactive text is the red blended with the chrome, the glyph's own
        // shades scale it.)
        tinted += GetRValue(pixel) > GetGValue(pixel) + 64 && GetGValue(pixel) == GetBValue(pixel);
      }
    EXPECT_GT(painted, 0) << "button " << i << " at " << Text(b);
    EXPECT_GT(tinted, 0) << "button " << i << ": no glyph in the text colour";
  }
  // Left of the leftmost button nothing was painted.
  const RECT leftmost = Agent(1)->GetScreenRect();
  int stray = 0;
  for (int y = p.top; y < p.bottom; ++y)
    for (int x = p.left; x < leftmost.left - 3; ++x)
      if ((::GetPixel(dc, x - p.left, y - p.top) & 0xFFFFFF) != 0) ++stray;
  EXPECT_EQ(stray, 0);
  trigger->ReleaseWindowDC(dc, false);
  EXPECT_NE(::GetObjectType(dc), 0u) << "the popup's memory DC is not given back by a release";
}

TEST_F(FloatingWindowTest, FollowsTheWindowInPlaceVisibilityAndZOrder) {
  TestWindow window(TestWindow::Options{.className = "ZqFloatingFollow", .caption = "F", .rect = {100, 140, 600, 440}});
  const HWND wnd = window.hwnd();
  const auto trigger = AttachButtons(wnd);
  ASSERT_TRUE(trigger);
  ASSERT_TRUE(PumpUntil([&] { return trigger->IsFloatingWindowReady(); }));
  const HWND popup = trigger->FloatingWindow();
  auto inPlace = [&] { return Text(Rect(popup)) == Text(Expected(wnd, *trigger)); };

  ::SetWindowPos(wnd, nullptr, 170, 210, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(inPlace()) << "moved: " << Text(Rect(popup)) << " vs " << Text(Expected(wnd, *trigger));
  ::SetWindowPos(wnd, nullptr, 0, 0, 640, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(inPlace()) << "widened: " << Text(Rect(popup)) << " vs " << Text(Expected(wnd, *trigger));

  // Hidden and minimized with the window, back with it; parked at the window's place meanwhile.
  ::ShowWindow(wnd, SW_HIDE);
  EXPECT_FALSE(::IsWindowVisible(popup));
  ::ShowWindow(wnd, SW_SHOWNA);
  EXPECT_TRUE(::IsWindowVisible(popup));
  ::ShowWindow(wnd, SW_MINIMIZE);
  EXPECT_FALSE(::IsWindowVisible(popup));
  ::ShowWindow(wnd, SW_RESTORE);
  PumpPending();
  EXPECT_TRUE(::IsWindowVisible(popup));
  EXPECT_TRUE(inPlace()) << "restored: " << Text(Rect(popup)) << " vs " << Text(Expected(wnd, *trigger));

  // Another program hiding the popup does not take the buttons away.
  ::ShowWindow(popup, SW_HIDE);
  EXPECT_TRUE(::IsWindowVisible(popup));

  // Topmost and back: the popup stays above the window, in the window's band, with no window of
  // this program between them (other test programs share the desktop and may show windows anywhere).
  auto between = [&] {
    std::string seen;
    for (HWND w = ::GetWindow(wnd, GW_HWNDPREV); w && w != popup; w = ::GetWindow(w, GW_HWNDPREV)) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(w, &process);
      char name[64] = {};
      ::GetClassNameA(w, name, sizeof name);
      if (process == ::GetCurrentProcessId() && ::IsWindowVisible(w)) seen += std::string(name) + " ";
    }
    return seen;
  };
  auto above = [&] {
    for (HWND w = ::GetWindow(wnd, GW_HWNDPREV); w; w = ::GetWindow(w, GW_HWNDPREV))
      if (w == popup) return true;
    return false;
  };
  auto together = [&](bool topmost) {
    return IsTopmostWindow(wnd) == topmost && IsTopmostWindow(popup) == topmost && above() && between().empty();
  };
  auto state = [&] {
    return "window topmost " + std::to_string(IsTopmostWindow(wnd)) + ", popup topmost " +
           std::to_string(IsTopmostWindow(popup)) + ", popup above " + std::to_string(above()) +
           ", ours between: " + between();
  };
  ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(PumpUntil([&] { return together(true); }, 5000ms)) << state();
  ::SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(PumpUntil([&] { return together(false); }, 5000ms)) << "owned windows leave the band with it: " << state();

  // The window's transparency is the popup's.
  FOwner->Extender->SetProp("CurrentWindowTransparency", 40);
  EXPECT_EQ(trigger->FloatingWindowAlpha(), 255 - 40 * 255 / 100);

  // Composition gone: the popup goes and the buttons return to the frame.
  gComposition = false;
  ::SendMessageW(wnd, WM_DWMCOMPOSITIONCHANGED, 0, 0);
  EXPECT_FALSE(::IsWindow(popup));
  EXPECT_EQ(trigger->FloatingWindow(), nullptr);
  EXPECT_EQ(trigger->GetWindow(), wnd);
}

TEST_F(FloatingWindowTest, AThousandLayeredUpdatesLeaveTheObjectCountsFlatAndDetachGivesThemBack) {
  TestWindow window(TestWindow::Options{.className = "ZqFloatingObjects", .caption = "F", .rect = {110, 150, 610, 450}});
  const HWND wnd = window.hwnd();
  const TObjectCounts unattached = ObjectCounts();
  const bool counted = GuiResourcesCounted(unattached);
  const auto trigger = AttachButtons(wnd);
  ASSERT_TRUE(trigger);
  ASSERT_TRUE(PumpUntil([&] { return trigger->IsFloatingWindowReady(); }));
  for (int i = 0; i < 10; ++i) trigger->Draw(false);
  const TObjectCounts attached = ObjectCounts();
  EXPECT_GE(attached.Windows, unattached.Windows + 1) << "the popup";
  const int paintsBefore = trigger->PaintCount();
  const int passes = counted ? 1000 : 0;
  for (int i = 0; i < passes; ++i) {
    trigger->Draw(false);
    // Resizing renews the popup's bitmap now and then.
    if (i % 100 == 0) ::SetWindowPos(wnd, nullptr, 0, 0, 500 + i / 100, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  EXPECT_GE(trigger->PaintCount(), paintsBefore + passes);
  PumpPending();
  EXPECT_EQ(Text(ObjectCounts()), Text(attached));
  Detach();
  PumpPending();
  const TObjectCounts detached = ObjectCounts();
  EXPECT_EQ(detached.Windows, unattached.Windows);
  EXPECT_LE(detached.Gdi, attached.Gdi);
  EXPECT_LE(detached.User, attached.User);
  if (!counted) GTEST_SKIP() << kUncountedGuiResources;
}

TEST_F(FloatingWindowTest, AHiddenWindowGetsItsPopupHiddenAndShownWithItLaterAndDetachTakesItAway) {
  TestWindow window(
      TestWindow::Options{.className = "ZqFloatingHidden", .caption = "F", .rect = {120, 160, 620, 460}, .show = false});
  const HWND wnd = window.hwnd();
  const auto trigger = AttachButtons(wnd);
  ASSERT_TRUE(trigger);
  ASSERT_TRUE(PumpUntil([&] { return trigger->IsFloatingWindowReady(); }));
  const HWND popup = trigger->FloatingWindow();
  EXPECT_FALSE(::IsWindowVisible(popup)) << "made hidden";
  ::ShowWindow(wnd, SW_SHOWNA);
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(popup) != FALSE; }));
  Detach();
  EXPECT_FALSE(::IsWindow(popup)) << "gone with the buttons";
}
#endif

// The stay-on-top tests (ZQ_STAY_ON_TOP_TESTS) run in a program of their own.
#ifdef ZQ_STAY_ON_TOP_TESTS
bool Topmost(HWND wnd) {
  return IsTopmostWindow(wnd);
}

TEST_F(CaptionButtonsTest, StayOnTopFollowsTheProgramUnlessFrozen) {
  TestWindow window(Window("ZqStayOnTop"));
  const HWND wnd = window.hwnd();
  ASSERT_TRUE(Attach(wnd, "\\action=STAYONTOPACTION{\\name=StayOnTop}" +
                              Buttons("\\agent={\\name=B\\action_name=StayOnTop\\action_kind=next}")));
  const auto action = Action<TStayOnTopAction>("StayOnTop");
  ASSERT_TRUE(action);
  EXPECT_EQ(action->GetCurrentOperation()->GetName(), "STAYONTOPOFF");
  // The program makes itself topmost: the action follows, the button shows the way back.
  MakeWindowTopmost(wnd);
  EXPECT_EQ(action->GetCurrentOperation()->GetName(), "STAYONTOPON");
  EXPECT_EQ(action->GetNextOperation()->GetName(), "STAYONTOPOFF");
  MakeWindowNotTopmost(wnd);
  EXPECT_EQ(action->GetCurrentOperation()->GetName(), "STAYONTOPOFF");

  // Frozen (the caption-button menu's command): the program's changes of the z-order band are
  // refused, moves still happen.
  EXPECT_TRUE(action->ExecuteOperation("STAYONTOPON", nullptr));
  EXPECT_TRUE(Topmost(wnd));
  action->ExecuteMenuCommand("SOTA_Freeze", nullptr, TMenuKind::mkCaptionButton);
  ASSERT_TRUE(action->IsFrozen());
  ::SetWindowPos(wnd, HWND_NOTOPMOST, 90, 90, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(Topmost(wnd));
  RECT r{};
  ::GetWindowRect(wnd, &r);
  EXPECT_EQ(r.left, 90);
  EXPECT_TRUE(action->ExecuteOperation("STAYONTOPOFF", nullptr)) << "the action itself may change it";
  EXPECT_FALSE(Topmost(wnd));
  ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  EXPECT_FALSE(Topmost(wnd)) << "frozen normal";
  ::SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  EXPECT_FALSE(Topmost(wnd));

  // Menus: the window menu's item, the caption button's freeze item checked.
  EXPECT_NE(action->GetMenuStructure(TMenuKind::mkNormal, nullptr).find("STAYONTOPON"), std::string::npos);
  EXPECT_NE(action->GetMenuStructure(TMenuKind::mkCaptionButton, nullptr).find("SOTA_Freeze"), std::string::npos);
  EXPECT_NE(action->GetMenuStructure(TMenuKind::mkOptions, nullptr).find("STAYONTOPACTION_SubMenu"), std::string::npos);
}

TEST_F(CaptionButtonsTest, StayOnTopGivesBackTheStateFoundAtAttachAndRemembersItsOperation) {
  struct Case {
    bool TopmostBefore;
    const char* Run;
    bool TopmostAfterDetach;
  } cases[] = {
      {false, "STAYONTOPON", false},
      {true, "STAYONTOPOFF", true},
      {true, nullptr, true},
  };
  for (const auto& c : cases) {
    TestWindow window(Window("ZqStayOnTopDetach", c.TopmostBefore ? WS_EX_TOPMOST : 0));
    const HWND wnd = window.hwnd();
    ASSERT_TRUE(Attach(wnd, "\\action=STAYONTOPACTION{\\name=StayOnTop}", "Detach"));
    const auto action = Action<TStayOnTopAction>("StayOnTop");
    EXPECT_EQ(action->GetCurrentOperation()->GetName(), c.TopmostBefore ? "STAYONTOPON" : "STAYONTOPOFF");
    if (c.Run) {
      EXPECT_TRUE(action->ExecuteOperation(c.Run, nullptr));
    }
    Detach();
    EXPECT_EQ(Topmost(wnd), c.TopmostAfterDetach);
  }

  // "save_current_operation": written at detach, run back by "STAYONTOPSAVE".
  const std::string key = "SOFTWARE\\Velmora Tools\\Zelquar\\WindowRules\\Remember";
  ::RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
  {
    TestWindow window(Window("ZqStayOnTopSave"));
    ASSERT_TRUE(Attach(window.hwnd(), "\\action=STAYONTOPACTION{\\name=StayOnTop\\save_current_operation=True}",
                       "Remember"));
    EXPECT_TRUE(Action<TStayOnTopAction>("StayOnTop")->ExecuteOperation("STAYONTOPON", nullptr));
    Detach();
  }
  char value[64] = {};
  DWORD size = sizeof(value);
  ASSERT_EQ(::RegGetValueA(HKEY_CURRENT_USER, key.c_str(), "StayOnTop_CurrentOperation", RRF_RT_REG_SZ, nullptr, value,
                           &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(value, "STAYONTOPON");
  {
    TestWindow window(Window("ZqStayOnTopSave"));
    // "False" is false: nothing is written at this detach.
    ASSERT_TRUE(Attach(window.hwnd(), "\\action=STAYONTOPACTION{\\name=StayOnTop\\save_current_operation=False}",
                       "Remember"));
    const auto action = Action<TStayOnTopAction>("StayOnTop");
    EXPECT_EQ(action->LoadSavedOperation(), "STAYONTOPON");
    EXPECT_TRUE(action->ExecuteOperation("STAYONTOPSAVE", nullptr));
    EXPECT_TRUE(Topmost(window.hwnd()));
    EXPECT_TRUE(action->ExecuteOperation("STAYONTOPOFF", nullptr));
    Detach();
  }
  size = sizeof(value);
  ::RegGetValueA(HKEY_CURRENT_USER, key.c_str(), "StayOnTop_CurrentOperation", RRF_RT_REG_SZ, nullptr, value, &size);
  EXPECT_STREQ(value, "STAYONTOPON");
  ::RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
}

#endif

#ifdef ZQ_CAPTION_BUTTON_TESTS
// A right-to-left window has its title-bar buttons at the left: ours sit mirrored inside the
// window, and the hit test and the click answer there, not at the left-to-right place.
TEST_F(CaptionButtonsTest, ARightToLeftWindowHasTheButtonsMirroredWhereTheyAnswer) {
  const std::string parts = "\\action=TESTCOUNTACTION{\\name=Count}" + Buttons("\\agent={\\name=B\\action_name=Count}");
  RECT ltr{};
  {
    TestWindow window(Window("ZqButtonsLeftToRight"));
    ASSERT_TRUE(Attach(window.hwnd(), parts));
    ltr = Agent(0)->GetScreenRect();
    Detach();
  }
  TestWindow window(Window("ZqButtonsRightToLeft", WS_EX_LAYOUTRTL));
  const HWND wnd = window.hwnd();
  ASSERT_TRUE(Attach(wnd, parts));
  const auto agent = Agent(0);
  ASSERT_TRUE(agent->IsVisible());
  RECT w{};
  ::GetWindowRect(wnd, &w);
  const RECT rtl = agent->GetScreenRect();
  ASSERT_LT(ltr.left, ltr.right);
  EXPECT_EQ(rtl.left, w.left + w.right - ltr.right);
  EXPECT_EQ(rtl.right, w.left + w.right - ltr.left);
  EXPECT_EQ(rtl.top, ltr.top);
  EXPECT_LT(rtl.right, (w.left + w.right) / 2) << "in the left half";

  const POINT on{(rtl.left + rtl.right) / 2, (rtl.top + rtl.bottom) / 2};
  const POINT unmirrored{(ltr.left + ltr.right) / 2, on.y};
  EXPECT_TRUE(agent->MouseOnButton(on.x, on.y));
  EXPECT_FALSE(agent->MouseOnButton(unmirrored.x, unmirrored.y));
  EXPECT_EQ(::SendMessageW(wnd, WM_NCHITTEST, 0, ScreenPoint(on)), HTCAPTION);
  gRuns = 0;
  ::SendMessageW(wnd, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPoint(on));
  ::SendMessageW(wnd, WM_NCLBUTTONUP, HTCAPTION, ScreenPoint(on));
  EXPECT_EQ(gRuns, 1);
  EXPECT_NE(::GetCapture(), wnd);
}
#endif

#ifdef ZQ_CAPTION_BUTTON_TESTS
TEST(ActionConventions, BooleanParametersGoThroughTheOneReader) {
  struct Case {
    Variant Value;
    bool Def, Expected;
  } cases[] = {
      {Variant(std::string("True")), false, true},   {Variant(std::string("false")), true, false},
      {Variant(std::string("FALSE")), true, false},  {Variant(std::string("-1")), false, true},
      {Variant(std::string("0")), true, false},      {Variant(std::string("2")), false, true},
      {Variant(std::string("maybe")), true, true},   {Variant(std::string("maybe")), false, false},
      {Variant(true), false, true},                  {Variant(), true, true},
  };
  for (const auto& c : cases) EXPECT_EQ(ActionParamToBoolean(c.Value, c.Def), c.Expected) << c.Value.AsString();
  EXPECT_EQ(CurrentOperationValueName("StayOnTop"), "StayOnTop_CurrentOperation");
  EXPECT_EQ(LoadSavedOperationName(nullptr, "X"), "");
  EXPECT_FALSE(SaveOperationName(nullptr, "X", "Y"));
}
#endif

#ifdef ZQ_POINTER_BUTTON_TESTS
// The real pointer and mouse buttons of the shared desktop (this program runs alone).

void MoveCursor(POINT p) {
  ASSERT_TRUE(zqtest::PlacePointer(p)) << "the pointer never reached " << p.x << "," << p.y;
}


// A count action whose menu is also the caption button's.
class TButtonMenuCountAction : public TMenuCountAction {
 public:
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>& agent) override {
    return kind == TMenuKind::mkCaptionButton || TMenuCountAction::HasMenuOfKind(kind, agent);
  }
};

// A button whose action has a menu: a short press runs the action; a press held past the delay
// opens the menu instead (the press ends without a click), and the chosen item runs.
TEST_F(CaptionButtonsTest, AHeldButtonOpensItsMenuAndAShortPressClicks) {
  if (!FindItemClass("TESTBUTTONMENUCOUNTACTION")) RegisterItemClass<TButtonMenuCountAction>("TESTBUTTONMENUCOUNTACTION");
  TestWindow window(Window("ZqButtonsHold"));
  const HWND wnd = window.hwnd();
  ASSERT_TRUE(Attach(wnd, "\\action=TESTBUTTONMENUCOUNTACTION{\\name=Count}\\trigger=CAPTIONBUTTONTRIGGER{\\name=CaptionButtons"
                          "\\skin=\\menu_on_left_click_enabled=True\\menu_on_left_click_delay=200"
                          "\\agent={\\name=B\\action_name=Count}}"));
  const auto agent = Agent(0);
  ASSERT_TRUE(agent && agent->IsVisible());
  const RECT r = agent->GetScreenRect();
  const POINT on{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ::SetForegroundWindow(wnd);
  MoveCursor(on);
  ASSERT_TRUE(PumpUntil([&] { return ::WindowFromPoint(on) == wnd; })) << "another window covers the button";
  gRuns = 0;
  gMenuCommands.clear();
  {
    SCOPED_TRACE("a short press");
    ASSERT_TRUE(zqtest::ClickAt(on));
    EXPECT_TRUE(PumpUntil([] { return gRuns == 1; }, 10000ms));
    EXPECT_TRUE(gMenuCommands.empty());
  }
  {
    SCOPED_TRACE("a held press");
    gRuns = 0;
    // The menu runs its own loop in this thread: another thread chooses its first item, and lets
    // the button go once the menu has closed. The keys go to this thread's menu window itself, not
    // to whatever has the keyboard focus of the shared desktop.
    std::atomic<bool> menuSeen{false};
    const DWORD menuThread = ::GetCurrentThreadId();
    std::thread chooser([&] {
      const DWORD end = ::GetTickCount() + 15000;
      while (!zqtest::OwnShownMenu(menuThread) && ::GetTickCount() < end) ::Sleep(20);
      if (const HWND menu = zqtest::OwnShownMenu(menuThread)) {
        menuSeen = true;
        for (WPARAM key : {VK_DOWN, VK_RETURN}) ::PostMessageA(menu, WM_KEYDOWN, key, 0);
        while (zqtest::OwnShownMenu(menuThread) && ::GetTickCount() < end) ::Sleep(20);
      }
      zqtest::SendMouseAt(MOUSEEVENTF_LEFTUP, on);
    });
    zqtest::SendMouseAt(MOUSEEVENTF_LEFTDOWN, on);
    EXPECT_TRUE(PumpUntil([] { return !gMenuCommands.empty(); }, 20000ms)) << "no menu item ran";
    chooser.join();
    PumpUntil([] { return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0; });
    PumpPending();
    EXPECT_TRUE(menuSeen) << "the menu did not open";
    ASSERT_EQ(gMenuCommands.size(), 1u);
    EXPECT_EQ(gMenuCommands[0].rfind("Count:tray:B:", 0), 0u) << gMenuCommands[0];
    EXPECT_EQ(gRuns, 0) << "the held press is no click";
    EXPECT_FALSE(agent->IsPressed());
    EXPECT_NE(::GetCapture(), wnd);
  }
  MoveCursor(POINT{20, 20});
}

// The stay-on-top button under real clicks and the program's own SetWindowPos, in both frame
// modes: the window and the buttons' popup (composited frames) stand together in the band asked
// for; the Off click and the send-to-bottom button take both out of it again.
TEST_F(CaptionButtonsTest, StayOnTopByItsButtonAndByTheProgramHoldsInBothFrameModes) {
  RegisterStateAndCommandActions();
  for (const bool composited : {false, true}) {
    SCOPED_TRACE(composited ? "composited frame (floating window)" : "painted frame");
    gComposition = composited;
    TestWindow other(TestWindow::Options{.className = "ZqStayOnTopOther", .caption = "O", .rect = {300, 220, 700, 520}});
    TestWindow window(TestWindow::Options{.className = "ZqStayOnTopClick", .caption = "S", .rect = {80, 80, 560, 380}});
    const HWND wnd = window.hwnd();
    ASSERT_TRUE(Attach(wnd, "\\action=STAYONTOPACTION{\\name=StayOnTop}\\action=SENDTOBOTTOMACTION{\\name=SendToBottom}" +
                                Buttons("\\agent={\\name=Top\\action_name=StayOnTop}"
                                        "\\agent={\\name=Bottom\\action_name=SendToBottom}")));
    const auto trigger = Trigger();
    const auto action = Action<TStayOnTopAction>("StayOnTop");
    ASSERT_TRUE(trigger && action);
    if (composited) {
      ASSERT_TRUE(PumpUntil([&] { return trigger->IsFloatingWindowReady(); }));
    }
    const HWND popup = trigger->FloatingWindow();
    ASSERT_EQ(popup != nullptr, composited);
    auto together = [&](bool topmost) -> ::testing::AssertionResult {
      if (IsTopmostWindow(wnd) != topmost) return ::testing::AssertionFailure() << "window topmost " << !topmost;
      if (!popup) return ::testing::AssertionSuccess();
      if (IsTopmostWindow(popup) != topmost) return ::testing::AssertionFailure() << "popup topmost " << !topmost;
      if (::GetWindow(wnd, GW_HWNDPREV) != popup) return ::testing::AssertionFailure() << "popup not right above";
      return ::testing::AssertionSuccess();
    };
    auto click = [&](int index) {
      const RECT r = Agent(index)->GetScreenRect();
      const POINT on{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      MoveCursor(on);
      ASSERT_TRUE(PumpUntil([&] { return ::WindowFromPoint(on) == wnd; })) << "another window covers the button";
      ASSERT_TRUE(zqtest::ClickAt(on));
    };
    ::SetForegroundWindow(wnd);

    click(0);
    EXPECT_TRUE(PumpUntil([&] { return IsTopmostWindow(wnd); })) << "the On click";
    EXPECT_TRUE(together(true));
    EXPECT_EQ(action->GetCurrentOperation()->GetName(), "STAYONTOPON");
    click(0);
    EXPECT_TRUE(PumpUntil([&] { return !IsTopmostWindow(wnd); })) << "the Off click";
    EXPECT_TRUE(together(false));
    // No button is left above the other programs' windows.
    ::SetWindowPos(other.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (popup) {
      EXPECT_TRUE(IsAbove(other.hwnd(), popup));
    }

    // The program itself, as a program's own "always on top" menu does it.
    ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(together(true)) << "the program's topmost";
    EXPECT_EQ(action->GetCurrentOperation()->GetName(), "STAYONTOPON") << "the button follows";
    ::SetWindowPos(wnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(together(false)) << "the program's not topmost";
    EXPECT_EQ(action->GetCurrentOperation()->GetName(), "STAYONTOPOFF");

    // Topmost once more, then the send-to-bottom button: under the other window, popup with it.
    ::SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(together(true));
    click(1);
    EXPECT_TRUE(PumpUntil([&] { return IsAbove(other.hwnd(), wnd); })) << "sent to the bottom";
    EXPECT_TRUE(together(false));
    if (popup) {
      EXPECT_TRUE(IsAbove(other.hwnd(), popup));
    }
    Detach();
  }
  gComposition = false;
  MoveCursor(POINT{20, 20});
}

// An open toggle window closes when a press activates the window elsewhere; a press on the toggle
// button or on one of its squeezed buttons, or mere movement, leaves it open.
TEST_F(CaptionButtonsTest, AMouseActivationElsewhereClosesTheToggleWindow) {
  // Far enough from the screen's left edge that the open toggle window lies on the screen.
  TestWindow window(TestWindow::Options{.className = "ZqButtonsActivate", .caption = "T", .rect = {700, 60, 940, 300}});
  const HWND wnd = window.hwnd();
  std::string agents;
  constexpr int kButtons = 16;
  for (int i = 0; i < kButtons; ++i) agents += "\\agent={\\name=B" + std::to_string(i) + "\\action_name=Count}";
  ASSERT_TRUE(Attach(wnd, "\\action=TESTCOUNTACTION{\\name=Count}" + Buttons(agents)));
  const auto trigger = Trigger();
  const auto toggle = trigger->ToggleAgent();
  ASSERT_TRUE(toggle && trigger->IsToggleButtonVisible());
  ASSERT_TRUE(PumpUntil([&] { return trigger->GetToggleWindow() != nullptr; }));
  const RECT t = toggle->GetScreenRect();
  const POINT onToggle{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
  auto open = [&] {
    if (!trigger->IsToggleWindowOpened()) {
      ::SendMessageW(wnd, WM_NCLBUTTONDOWN, HTCAPTION, ScreenPoint(onToggle));
      ::SendMessageW(wnd, WM_NCLBUTTONUP, HTCAPTION, ScreenPoint(onToggle));
    }
    return PumpUntil([&] { return trigger->IsToggleWindowOpened() && !trigger->IsToggleWindowSizing(); });
  };
  ASSERT_TRUE(open());
  int squeezed = -1;
  for (int i = kButtons - 1; i >= 0; --i)
    if (Agent(i)->GetIsSqueezed()) squeezed = i;
  ASSERT_GE(squeezed, 0);
  const RECT b = Agent(squeezed)->GetScreenRect();
  RECT w{};
  ::GetWindowRect(wnd, &w);
  const POINT onSqueezed{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  const POINT elsewhere{w.left + 30, w.bottom - 30};
  struct Case {
    const char* Name;
    POINT At;
    UINT Mouse;
    bool StaysOpen;
  } cases[] = {
      {"left press on the toggle button", onToggle, WM_LBUTTONDOWN, true},
      {"left press on a squeezed button", onSqueezed, WM_LBUTTONDOWN, true},
      {"movement elsewhere", elsewhere, WM_MOUSEMOVE, true},
      {"left press elsewhere", elsewhere, WM_LBUTTONDOWN, false},
      {"right press elsewhere", elsewhere, WM_RBUTTONDOWN, false},
      {"middle press elsewhere", elsewhere, WM_MBUTTONDOWN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(open());
    MoveCursor(c.At);
    ::SendMessageW(wnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(HTCLIENT, c.Mouse));
    EXPECT_EQ(trigger->IsToggleWindowOpened(), c.StaysOpen);
  }
  MoveCursor(POINT{20, 20});
}
#endif

#ifdef ZQ_TITLE_BAR_TESTS
#include "tests/hook/TitleBarWinTests.inc"
#endif

#ifdef ZQ_SELF_DRAWN_TESTS
#include "tests/hook/SelfDrawnTitleBarWinTests.inc"
#endif

}  // namespace
