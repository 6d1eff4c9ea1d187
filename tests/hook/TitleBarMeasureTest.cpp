// The title-bar measurement of windows that draw their own title bars, on fake accessibility
// trees: what the per-element collector keeps, how a whole check splits the band into the
// window's own buttons and its other controls, and the store-app colours read from an app.
#include <gtest/gtest.h>

#include <stdexcept>

#include "hook/buttons/StoreAppColors.h"
#include "hook/buttons/TitleBarMeasure.h"
#include "hook/support/HitTestGeometry.h"

namespace hook {
namespace {

// An element with children of their own; Throw makes its name fail like a dying provider.
struct TFakeNode : IAccNode {
  std::wstring Name;
  int32_t Role = 0;
  TAccRect Rect;
  std::vector<std::shared_ptr<TFakeNode>> Children;
  bool Throw = false;

  bool GetRole(const TAccChild&, int32_t& role) override {
    role = Role;
    return true;
  }
  bool GetState(const TAccChild&, uint32_t& state) override {
    state = 0;
    return true;
  }
  bool GetName(const TAccChild&, std::wstring& name) override {
    if (Throw) throw std::runtime_error("provider gone");
    name = Name;
    return true;
  }
  bool GetLocation(const TAccChild&, int32_t& l, int32_t& t, int32_t& w, int32_t& h) override {
    l = Rect.Left, t = Rect.Top, w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
    return true;
  }
  bool GetWindow(uintptr_t& wnd) override {
    wnd = 7;
    return true;
  }
  int GetChildCount() override { return static_cast<int>(Children.size()); }
  std::vector<TAccChild> GetChildren(int) override {
    std::vector<TAccChild> out;
    for (auto& c : Children) out.push_back(TAccChild{c, 0, nullptr});
    return out;
  }
  std::shared_ptr<IAccNode> GetChildObject(const TAccChild&) override { return nullptr; }
};

std::shared_ptr<TFakeNode> Node(const std::wstring& name, int32_t role, TAccRect rect,
                                std::vector<std::shared_ptr<TFakeNode>> children = {}) {
  auto n = std::make_shared<TFakeNode>();
  n->Name = name;
  n->Role = role;
  n->Rect = rect;
  n->Children = std::move(children);
  return n;
}

// Roots by index (0 client, 1 system menu, 2 title bar), with the requests and the screen-reader
// switch counted.
struct TFakeAccessibility : ITitleBarAccessibility {
  std::shared_ptr<TFakeNode> Roots[3];
  int Requests[3] = {0, 0, 0};
  int ScopesTaken = 0;
  int ScopesHeld = 0;
  bool HeldDuringClientWalk = false;

  std::shared_ptr<IAccNode> Root(uintptr_t, int index) override {
    ++Requests[index];
    if (index == 0 && ScopesHeld > 0) HeldDuringClientWalk = true;
    return Roots[index];
  }
  std::shared_ptr<void> ScreenReaderScope() override {
    ++ScopesTaken;
    ++ScopesHeld;
    return std::shared_ptr<void>(nullptr, [this](void*) { --ScopesHeld; });
  }
};

constexpr int32_t kTop = 100, kBottom = 130;
TAccRect At(int32_t left, int32_t right) { return TAccRect{left, kTop, right, kBottom}; }

// A 1000-pixel window at x 0..1000 whose title band is y 100..130.
TTitleBarCheckFacts Facts() {
  TTitleBarCheckFacts f;
  f.Window = 7;
  f.Mozilla = true;
  f.ClipRc = TBandRect{0, kTop, 1000, kBottom};
  f.VisibleRect = TBandRect{0, kTop, 1000, 700};
  f.WindowRight = 1000;
  f.ToggleWidth = 30;
  f.ToggleHeight = 30;
  f.StandardButtonWidth = 45;
  f.WorkArea = TBandRect{0, 0, 1280, 1024};
  return f;
}

// The window's own three buttons at 865..1000, its icon at 0..20, tabs at 30..400.
TFakeAccessibility Browser() {
  TFakeAccessibility a;
  a.Roots[2] = Node(L"title bar", acc_role::kTitleBar, At(0, 1000),
                    {Node(L"Minimize", acc_role::kPushButton, At(865, 910)),
                     Node(L"Maximize", acc_role::kPushButton, At(910, 955)),
                     Node(L"Close", acc_role::kPushButton, At(955, 1000))});
  a.Roots[1] = Node(L"system", 2, At(0, 20), {Node(L"System", acc_role::kMenuItem, At(0, 20))});
  a.Roots[0] = Node(L"client", 10, TAccRect{0, kTop, 1000, 700},
                    {Node(L"tabs", acc_role::kPageTabList, At(30, 400),
                          {Node(L"Tab one", acc_role::kPageTab, At(30, 200)),
                           Node(L"Tab two", acc_role::kPageTab, At(200, 370)),
                           Node(L"New tab", acc_role::kPushButton, At(370, 400))}),
                     Node(L"page", 15, TAccRect{0, 140, 1000, 700})});
  return a;
}

TEST(TitleBarMeasure, ABrowserBandSplitsIntoItsButtonsAndItsControls) {
  TFakeAccessibility a = Browser();
  TTitleBarMeasureState state;
  const TTitleBarCheckResult first = MeasureTitleBar(Facts(), a, state);
  EXPECT_TRUE(first.Changed);
  EXPECT_TRUE(state.Valid);
  EXPECT_EQ(state.SystemButtonsWidth, 135);     // 865..1000
  EXPECT_EQ(state.TitleBarControlsWidth, 400);  // the tabs end at 400
  EXPECT_TRUE(state.ChildrenEnumeratedInMozilla);
  // The same band again changes nothing, so nothing is laid out or repainted.
  EXPECT_FALSE(MeasureTitleBar(Facts(), a, state).Changed);

  // A new tab that reaches within the toggle button's width of the buttons joins them: one group,
  // no room measured.
  a.Roots[0]->Children[0]->Children.push_back(Node(L"Tab three", acc_role::kPageTab, At(400, 840)));
  const TTitleBarCheckResult joined = MeasureTitleBar(Facts(), a, state);
  EXPECT_TRUE(joined.Changed);
  EXPECT_FALSE(state.Valid);
}

TEST(TitleBarMeasure, WalksTheSystemMenuOnlyWhileItIsClosedAndStandsInForMissingParts) {
  TFakeAccessibility a = Browser();
  TTitleBarCheckFacts f = Facts();
  f.SystemMenuShown = true;
  TTitleBarMeasureState state;
  MeasureTitleBar(f, a, state);
  EXPECT_EQ(a.Requests[1], 0);
  EXPECT_EQ(a.Requests[2], 1);
  EXPECT_TRUE(state.Valid);

  // A title bar that reports nothing: a one-pixel stand-in at the band's right edge keeps the
  // right end; the system menu's stand-in sits at the left edge.
  TFakeAccessibility bare;
  bare.Roots[0] = Node(L"client", 10, TAccRect{0, kTop, 1000, 700}, {Node(L"menu", acc_role::kMenuItem, At(30, 80))});
  TTitleBarMeasureState empty;
  const TTitleBarCheckResult r = MeasureTitleBar(Facts(), bare, empty);
  ASSERT_EQ(r.Rects.size(), 3u);
  EXPECT_EQ(r.Rects[0].Left, 999);
  EXPECT_EQ(r.Rects[1].Right, 1);
  EXPECT_TRUE(empty.Valid);
  EXPECT_EQ(empty.SystemButtonsWidth, 1);
  EXPECT_EQ(empty.TitleBarControlsWidth, 80);
}

TEST(TitleBarMeasure, RightToLeftWindowsAreMeasuredMirrored) {
  // On screen the buttons sit at the left end and the tabs at the right.
  TFakeAccessibility a;
  a.Roots[2] = Node(L"title bar", acc_role::kTitleBar, At(0, 1000),
                    {Node(L"Close", acc_role::kPushButton, At(0, 45)), Node(L"Minimize", acc_role::kPushButton, At(45, 90))});
  a.Roots[1] = Node(L"system", 2, At(980, 1000), {Node(L"System", acc_role::kMenuItem, At(980, 1000))});
  a.Roots[0] = Node(L"client", 10, TAccRect{0, kTop, 1000, 700}, {Node(L"Tab", acc_role::kPageTab, At(700, 960))});
  TTitleBarCheckFacts f = Facts();
  f.Rtl = true;
  TTitleBarMeasureState state;
  MeasureTitleBar(f, a, state);
  EXPECT_TRUE(state.Valid);
  EXPECT_EQ(state.SystemButtonsWidth, 90);
  EXPECT_EQ(state.TitleBarControlsWidth, 300);  // the tab mirrored to 40..300
}

TEST(TitleBarMeasure, ChromiumWindowsNeedTheirTabsAndFallBackOnTheNewTabButton) {
  TTitleBarCheckFacts f = Facts();
  f.Mozilla = false;
  f.Chromium = true;
  f.HostExeName = "chrome.exe";
  f.HostMajor = 120;
  f.ToggleWidth = 32;  // w = 30 in a Chromium-type window

  // Nothing in the client area: the window's own buttons alone are no measurement.
  TFakeAccessibility a = Browser();
  a.Roots[0] = Node(L"client", 10, TAccRect{0, kTop, 1000, 700});
  TTitleBarMeasureState state;
  MeasureTitleBar(f, a, state);
  EXPECT_FALSE(state.Valid);

  // Tabs that run up to the buttons leave one group; the new-tab button is shortened by w and the
  // split is tried again, moved right by w.
  TFakeAccessibility b = Browser();
  b.Roots[0]->Children[0]->Children[2]->Rect = At(370, 850);
  TTitleBarMeasureState state2;
  MeasureTitleBar(f, b, state2);
  EXPECT_TRUE(state2.Valid);
  EXPECT_EQ(state2.SystemButtonsWidth, 1000 - (865 + 30));
  EXPECT_EQ(state2.TitleBarControlsWidth, 850);
}

TEST(TitleBarMeasure, AChatProgramsBoundariesAreKeptAndTheScreenReaderSwitchIsAlwaysPutBack) {
  // Help and the user menu lie eight levels below the client root.
  auto help = Node(L"Help", acc_role::kPushButton, At(300, 330));
  auto user = Node(L"User menu: me", acc_role::kMenuButton, At(900, 950));
  std::shared_ptr<TFakeNode> inner = Node(L"bar", 16, At(0, 1000), {help, user});
  for (int i = 0; i < 7; ++i) inner = Node(L"pane", 16, TAccRect{0, kTop, 1000, 700}, {inner});
  TFakeAccessibility a = Browser();
  a.Roots[0] = Node(L"client", 10, TAccRect{0, kTop, 1000, 700}, {inner});
  TTitleBarCheckFacts f = Facts();
  f.Mozilla = false;
  f.Chromium = true;
  f.HostExeName = "slack.exe";
  f.HostMajor = 4;
  f.HostMinor = 30;
  TTitleBarMeasureState state;
  MeasureTitleBar(f, a, state);
  EXPECT_EQ(a.ScopesTaken, 1);
  EXPECT_TRUE(a.HeldDuringClientWalk);
  EXPECT_EQ(a.ScopesHeld, 0);
  ASSERT_TRUE(state.CachedLeftBoundary);
  ASSERT_TRUE(state.CachedRightBoundary);
  EXPECT_TRUE(state.Valid);
  EXPECT_EQ(state.TitleBarControlsWidth, 330);  // Help reaches the band's left edge

  // Next time only the boundaries' places are read: no client walk, no screen-reader switch.
  help->Rect = At(300, 360);
  MeasureTitleBar(f, a, state);
  EXPECT_EQ(a.Requests[0], 1);
  EXPECT_EQ(a.ScopesTaken, 1);
  EXPECT_EQ(state.TitleBarControlsWidth, 360);

  // A provider that fails inside the walk: the switch is put back and what came before counts.
  TFakeAccessibility b = Browser();
  auto dying = Node(L"dying", acc_role::kPushButton, At(50, 60));
  dying->Throw = true;
  b.Roots[0] = Node(L"client", 10, TAccRect{0, kTop, 1000, 700}, {dying});
  TTitleBarMeasureState fresh;
  const TTitleBarCheckResult r = MeasureTitleBar(f, b, fresh);
  EXPECT_EQ(b.ScopesTaken, 1);
  EXPECT_EQ(b.ScopesHeld, 0);
  EXPECT_EQ(r.Rects.size(), 4u);  // three buttons and the system menu
}

TEST(TitleBarMeasure, CollectorKeepsControlsInTheBand) {
  struct Case {
    const char* what;
    std::wstring name;
    int32_t role, parentRole;
    TBandRect rect;
    bool skipUnnamed;
    size_t kept;
  } cases[] = {
      {"a push button", L"Back", acc_role::kPushButton, 0, {10, 100, 40, 130}, false, 1},
      {"a page tab half in the band", L"Tab", acc_role::kPageTab, 0, {50, 120, 200, 160}, false, 1},
      {"below the band", L"Tab", acc_role::kPageTab, 0, {50, 131, 200, 160}, false, 0},
      {"a text", L"Title", 41, 0, {50, 100, 200, 130}, false, 0},
      {"an item of a popup menu", L"Open", acc_role::kMenuItem, acc_role::kPopupMenu, {0, 100, 50, 130}, false, 0},
      {"an item of the menu bar", L"File", acc_role::kMenuItem, 2, {0, 100, 50, 130}, false, 1},
      {"an unnamed button in a ribbon", L"", acc_role::kPushButton, 0, {0, 100, 50, 130}, true, 0},
      {"an unnamed drop-down in a ribbon", L"", acc_role::kDropDownButton, 0, {0, 100, 50, 130}, true, 1},
      {"a menu button", L"More", acc_role::kMenuButton, 0, {0, 100, 50, 130}, false, 1},
      {"a drop-down grid button", L"Grid", acc_role::kDropDownGridButton, 0, {0, 100, 50, 130}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TControlEnumProcParams p;
    p.ClipRc = TBandRect{0, 100, 1000, 130};
    p.SkipUnnamedButtons = c.skipUnnamed;
    ControlEnumProc(p, c.name, c.role, c.parentRole, c.rect, {}, 0);
    ASSERT_EQ(p.Rects.size(), c.kept);
    if (c.kept) {
      EXPECT_EQ(p.Rects[0].Top, std::max(c.rect.Top, 100));
      EXPECT_LE(p.Rects[0].Bottom, 130);
    }
  }
}

TEST(TitleBarMeasure, CollectorScalesChromiumRectanglesAndFindsTheNewTabButton) {
  TControlEnumProcParams p;
  p.ClipRc = TBandRect{0, 0, 2000, 40};
  p.ChromeWindow = true;
  p.HostExeName = "chrome.exe";
  p.ChromeRealClientRc = TBandRect{0, 0, 2000, 1000};
  // Accessibility reports the client area at half size (an unaware provider at 200 %).
  ControlEnumProc(p, L"client", 10, -1, TBandRect{0, 0, 1000, 500}, {}, 7);
  EXPECT_TRUE(p.ChromeScalingRequired);
  ControlEnumProc(p, L"New Tab", acc_role::kPushButton, acc_role::kPageTabList, TBandRect{300, 5, 315, 15}, {}, 3);
  ASSERT_EQ(p.Rects.size(), 1u);
  EXPECT_EQ(p.Rects[0].Left, 600);
  EXPECT_EQ(p.Rects[0].Right, 630);
  EXPECT_EQ(p.ChromeNewTabButtonIndex, 0);
  EXPECT_EQ(p.LeftmostButtonCoord, 600);

  // Four pixels of difference are no scaling.
  TControlEnumProcParams q;
  q.ChromeWindow = true;
  q.ChromeRealClientRc = TBandRect{0, 0, 1000, 500};
  ControlEnumProc(q, L"client", 10, -1, TBandRect{0, 0, 1004, 496}, {}, 0);
  EXPECT_FALSE(q.ChromeScalingRequired);

  // Each browser marks its new-tab button its own way.
  struct Case {
    const char* host;
    std::wstring name;
    int32_t parentRole;
    int depth;
    bool newTab;
  } cases[] = {{"vivaldi.exe", L"", acc_role::kGrouping, 0, true},   {"vivaldi.exe", L"", acc_role::kGrouping, 1, false},
               {"vivaldi.exe", L"", acc_role::kPageTabList, 0, false}, {"opera.exe", L"New tab", 16, 3, true},
               {"opera.exe", L"Menu", acc_role::kPageTabList, 3, false}, {"msedge.exe", L"", acc_role::kPageTabList, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    TControlEnumProcParams r;
    r.ClipRc = TBandRect{0, 0, 2000, 40};
    r.ChromeWindow = true;
    r.HostExeName = c.host;
    ControlEnumProc(r, c.name, acc_role::kPushButton, c.parentRole, TBandRect{10, 0, 40, 30}, {}, c.depth);
    EXPECT_EQ(r.ChromeNewTabButtonIndex >= 0, c.newTab);
  }
}

TEST(StoreAppTitleBar, AppColoursOverPersistedOnesWithTheirFallbacks) {
  const uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
  auto immersive = [](int index) { return index == 17 ? 0x00111111u : index == 10 ? 0x00EEEEEEu : 0u; };
  // Only the persisted data: a dark button background without a text colour gets the dark text.
  TAppTitleBarColorFacts f;
  f.Persisted = [&](const std::string& name) -> std::optional<uint32_t> {
    if (name == "BackgroundColor") return 0xFF336699u;
    if (name == "ButtonBackgroundColor") return black;
    if (name == "ButtonHoverBackgroundColor") return 0xFF444444u;
    if (name == "ButtonBackgroundColorInactive") return 0xFF555555u;
    if (name == "BackgroundColorInactive") return 0xFF555555u;
    return std::nullopt;
  };
  f.Immersive = immersive;
  TWin10ColorScheme s;
  ComposeAppTitleBarScheme(f, s);
  EXPECT_EQ(s.TitleBar[1], 0xFF336699u);
  EXPECT_EQ(s.Buttons[0].Background, black);
  EXPECT_EQ(s.Buttons[0].Foreground, ArgbToAbgr(0x00EEEEEEu) | 0xFF000000u);
  EXPECT_EQ(s.Buttons[2], s.Buttons[4]);
  EXPECT_EQ(s.Buttons[2].Background, 0xFF444444u);
  EXPECT_EQ(s.Buttons[3].Background, 0u);  // equal to the inactive title bar: transparent

  // The app's own colours win; an app drawn into the title bar without an opaque colour gets a
  // dark bar for light text; a button background equal to the bar becomes transparent.
  f.AppSet = [&](const std::string& name) -> std::optional<uint32_t> {
    if (name == "BackgroundColor") return 0x00000000u;
    if (name == "ButtonForegroundColor") return white;
    if (name == "ButtonBackgroundColor") return 0xFF202020u;
    return std::nullopt;
  };
  f.ExtendsIntoTitleBar = true;
  TWin10ColorScheme t;
  ComposeAppTitleBarScheme(f, t);
  EXPECT_EQ(t.TitleBar[1], 0xFF202020u);
  EXPECT_EQ(t.Buttons[0].Foreground, white);
  EXPECT_EQ(t.Buttons[0].Background, 0u);
}

}  // namespace
}  // namespace hook
