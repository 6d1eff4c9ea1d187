// The decisions of the minimize-to-tray-or-edge action without windows: modes, the tray icon's
// click machine, where the edge icon goes and where the window comes back, the drag threshold
// through the snapping object, the registry values and the menu texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hook/actions/AltMinimizeRoutines.h"
#include "hook/core/ActionMenuRoutines.h"

using namespace hook;
using namespace hook::altminimize;

namespace {
constexpr uint32_t kLDown = 0x0201, kLUp = 0x0202, kLDbl = 0x0203, kRDown = 0x0204, kRUp = 0x0205, kMove = 0x0200;
}

TEST(AltMinimizeModes, ParametersAndContextsAreReadIgnoringCase) {
  const struct {
    const char* text;
    TMinimizeMode mode;
    TTrayIconMode tray;
    bool preview;
  } cases[] = {
      {"tray", TMinimizeMode::Tray, TTrayIconMode::Toggle, false},
      {"TRAY", TMinimizeMode::Tray, TTrayIconMode::Toggle, false},
      {"Edge", TMinimizeMode::Edge, TTrayIconMode::Toggle, false},
      {"", TMinimizeMode::None, TTrayIconMode::Toggle, false},
      {" tray", TMinimizeMode::None, TTrayIconMode::Toggle, false},
      {"screen", TMinimizeMode::None, TTrayIconMode::Toggle, false},
      {"Permanent", TMinimizeMode::None, TTrayIconMode::Permanent, false},
      {"NOTHING", TMinimizeMode::None, TTrayIconMode::Nothing, false},
      {"preView", TMinimizeMode::None, TTrayIconMode::Toggle, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseMinimizeMode(c.text), c.mode);
    EXPECT_EQ(ParseTrayIconMode(c.text), c.tray);
    EXPECT_EQ(IsPreviewEdgeMode(c.text), c.preview);
  }
}

TEST(AltMinimizeTrayClicks, SingleAndDoubleClickModes) {
  const struct {
    uint32_t message;
    bool dbl;
    bool capture, click, release, popup, resultOne;
  } cases[] = {
      // Single-click mode: the press marks the icon, the release clicks and clears the mark.
      {kLDown, false, true, false, false, false, false},
      {kLUp, false, false, true, true, false, true},
      {kLDbl, false, false, false, false, false, false},
      // Double-click mode: no mark, only the double click acts.
      {kLDown, true, false, false, false, false, false},
      {kLUp, true, false, false, false, false, false},
      {kLDbl, true, false, true, false, false, true},
      // The right button opens the menu on release in both modes; other messages do nothing.
      {kRUp, false, false, false, false, true, true},
      {kRUp, true, false, false, false, true, true},
      {kRDown, false, false, false, false, false, false},
      {kMove, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.message << (c.dbl ? " double" : " single"));
    const auto r = TrayMouseReaction(c.message, c.dbl);
    EXPECT_EQ(r.Capture, c.capture);
    EXPECT_EQ(r.Click, c.click);
    EXPECT_EQ(r.ReleaseCapture, c.release);
    EXPECT_EQ(r.Popup, c.popup);
    EXPECT_EQ(r.ResultOne, c.resultOne);
  }
}

TEST(AltMinimizeTrayClicks, AClickRestoresActivatesOrHides) {
  EXPECT_EQ(IconClickOutcome(true, true, false), TIconClickOutcome::Restore);
  EXPECT_EQ(IconClickOutcome(true, false, true), TIconClickOutcome::Restore);
  EXPECT_EQ(IconClickOutcome(false, false, false), TIconClickOutcome::Activate);
  EXPECT_EQ(IconClickOutcome(false, true, false), TIconClickOutcome::Hide);
  // Files dragged over a permanent icon of a visible window keep it visible.
  EXPECT_EQ(IconClickOutcome(false, true, true), TIconClickOutcome::Nothing);
}

// ---- edge geometry ------------------------------------------------------------------------------

namespace {
const TRect kWork{0, 0, 1280, 994};
TRect WorkArea(const TRect&) {
  return kWork;
}
}  // namespace

TEST(AltMinimizeEdgeGeometry, FirstHideIsCentredOnTheCursorAndRemembersItsOffset) {
  TEdgePlacementInput in;
  in.Width = 22;
  in.Height = 22;
  in.MainRect = {100, 200, 500, 500};
  in.CursorKnown = true;
  in.Cursor = {1275, 300};
  const auto p = CalcInitialEdgePosition(in, WorkArea);
  EXPECT_EQ(p.Left, 1275 - 11);  // may reach over the screen edge
  EXPECT_EQ(p.Top, 300 - 11);
  ASSERT_TRUE(p.HasDelta);
  EXPECT_EQ(p.Delta, (TPoint{1175, 100}));

  // The window comes back with its top-left at that offset from wherever the cursor is then:
  // in workspace coordinates for a normal window (a taskbar on the left moves the work area).
  const TRect monitor{0, 0, 1280, 1024};
  const TRect work{40, 0, 1280, 1024};
  EXPECT_EQ(RestoredTopLeft({700, 650}, p.Delta, false, monitor, work), (TPoint{700 - 1175 - 40, 650 - 100}));
  EXPECT_EQ(RestoredTopLeft({700, 650}, p.Delta, true, monitor, work), (TPoint{700 - 1175, 650 - 100}));
}

TEST(AltMinimizeEdgeGeometry, KeptPositionsStayInsideTheWorkArea) {
  const struct {
    const char* name;
    bool keep;
    int32_t left, top;
    bool cursor;
    TRect main;
    int32_t wantLeft, wantTop;
  } cases[] = {
      // A permanent icon without position: the window's right edge, vertically centred.
      {"right edge", true, kUnsetPosition, kUnsetPosition, true, {100, 200, 500, 500}, 478, 339},
      // The window reaches past the screen: pulled back into the work area.
      {"pulled in", true, kUnsetPosition, kUnsetPosition, true, {900, 900, 1400, 1100}, 1258, 972},
      // A stored position is kept, inside the work area.
      {"stored", true, 50, 60, true, {100, 200, 500, 500}, 50, 60},
      {"stored outside", true, -300, 5000, true, {100, 200, 500, 500}, 0, 972},
      // No cursor and no position: never left unset.
      {"no cursor", false, kUnsetPosition, kUnsetPosition, false, {100, 200, 500, 500}, 478, 339},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEdgePlacementInput in;
    in.KeepPosition = c.keep;
    in.Left = c.left;
    in.Top = c.top;
    in.Width = 22;
    in.Height = 22;
    in.MainRect = c.main;
    in.CursorKnown = c.cursor;
    in.Cursor = {640, 512};
    const auto p = CalcInitialEdgePosition(in, WorkArea);
    EXPECT_EQ(p.Left, c.wantLeft);
    EXPECT_EQ(p.Top, c.wantTop);
    EXPECT_FALSE(p.HasDelta);
  }
}

// ---- the drag -------------------------------------------------------------------------------------

namespace {
// Sees every step; snaps the left edge to 0 within 10 pixels, as a border snap would.
class TFakeSnap : public IDragSnap {
 public:
  void BeginDrag(TPoint p) override { Log.push_back("begin " + std::to_string(p.x) + "," + std::to_string(p.y)); }
  void Moving(TRect& r) override {
    Log.push_back("moving " + std::to_string(r.left) + "," + std::to_string(r.top));
    if (r.left > 0 && r.left <= 10) {
      r.right -= r.left;
      r.left = 0;
    }
  }
  void EndDrag() override { Log.push_back("end"); }
  std::vector<std::string> Log;
};
}  // namespace

TEST(AltMinimizeEdgeDrag, FivePixelsIsAClickSixStartsADragThroughTheSnap) {
  const struct {
    TPoint to;
    bool drags;
  } cases[] = {{{15, 10}, false}, {{10, 15}, false}, {{5, 5}, false}, {{16, 10}, true}, {{10, 4}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.x << "," << c.to.y);
    TEdgeDragTracker drag;
    TFakeSnap snap;
    int32_t left = 300, top = 400;
    drag.Press({10, 10});
    const bool moved = drag.Move(c.to, left, top, 22, 22, snap);
    EXPECT_EQ(moved, c.drags);
    EXPECT_EQ(drag.Dragging(), c.drags);
    const auto release = drag.Release(snap);
    EXPECT_EQ(release, c.drags ? TEdgeDragTracker::TRelease::DragEnded : TEdgeDragTracker::TRelease::Click);
    if (c.drags) {
      EXPECT_EQ(left, 300 + c.to.x - 10);
      EXPECT_EQ(top, 400 + c.to.y - 10);
      ASSERT_EQ(snap.Log.size(), 3u);
      EXPECT_EQ(snap.Log.front(), "begin " + std::to_string(c.to.x) + "," + std::to_string(c.to.y));
      EXPECT_EQ(snap.Log.back(), "end");
    } else {
      EXPECT_EQ(left, 300);
      EXPECT_TRUE(snap.Log.empty());
    }
  }
}

TEST(AltMinimizeEdgeDrag, EveryStepPassesTheSnapBeforeItIsApplied) {
  TEdgeDragTracker drag;
  TFakeSnap snap;
  int32_t left = 40, top = 100;
  drag.Press({11, 11});
  // The client point is measured from the icon's corner, which moves with it: a cursor that goes
  // on moving left keeps arriving 11 pixels left of the press.
  EXPECT_TRUE(drag.Move({0, 11}, left, top, 22, 22, snap));
  EXPECT_EQ(left, 29);
  EXPECT_TRUE(drag.Move({0, 11}, left, top, 22, 22, snap));
  EXPECT_EQ(left, 18);
  EXPECT_TRUE(drag.Move({1, 11}, left, top, 22, 22, snap));  // 8: snapped to 0
  EXPECT_EQ(left, 0);
  EXPECT_FALSE(drag.Move({11, 11}, left, top, 22, 22, snap));  // no offset: nothing moves
  EXPECT_EQ(drag.Release(snap), TEdgeDragTracker::TRelease::DragEnded);
  EXPECT_EQ(snap.Log, (std::vector<std::string>{"begin 0,11", "moving 29,100", "moving 18,100", "moving 8,100",
                                                 "moving 0,100", "end"}));
  // A release without a press is no click.
  EXPECT_EQ(drag.Release(snap), TEdgeDragTracker::TRelease::NoPress);
  // A move without a press does nothing.
  EXPECT_FALSE(drag.Move({50, 50}, left, top, 22, 22, snap));
}

// ---- registry values ----------------------------------------------------------------------------

TEST(AltMinimizeRegistry, ValuesAreCheckedBeforeUse) {
  const TRect screen{-1280, 0, 1280, 1024};
  const std::optional<std::string> none;
  const struct {
    const char* name;
    std::optional<std::string> left, top, transparency;
    int32_t wantLeft, wantTop;
    int wantTransparency;
  } cases[] = {
      {"absent", none, none, none, kUnsetPosition, kUnsetPosition, 0},
      {"unset marker", "2147483647", "2147483647", "0", kUnsetPosition, kUnsetPosition, 0},
      {"plain", "-600", "300", "40", -600, 300, 40},
      {"not numbers", "12px", "", "half", kUnsetPosition, kUnsetPosition, 0},
      {"off the left", "-99999", "10", "90", -1280, 10, 90},
      {"off the bottom right", "5000", "99999999999", "91", 1258, 1002, 90},
      {"negative transparency", "0", "0", "-20", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto v = ParseEdgeIconValues(c.left, c.top, c.transparency, screen, 22, 22);
    EXPECT_EQ(v.Left, c.wantLeft);
    EXPECT_EQ(v.Top, c.wantTop);
    EXPECT_EQ(v.Transparency, c.wantTransparency);
  }
}

TEST(AltMinimizeRegistry, WhatIsWritten) {
  const struct {
    const char* name;
    bool permanent, save;
    TEdgeIconValues now;
    int stored;
    TEdgeSaveDecision want;
  } cases[] = {
      {"nothing to keep", false, false, {10, 20, 0}, 0, {false, false, false, false}},
      {"saved position", false, true, {10, 20, 0}, 0, {true, true, true, false}},
      {"permanent, never placed", true, false, {kUnsetPosition, kUnsetPosition, 0}, 0, {true, false, false, false}},
      {"transparency only", false, false, {10, 20, 30}, 0, {true, true, true, true}},
      // Set back to 0: written, or the old value would come back at the next attach.
      {"transparency back to 0", false, false, {10, 20, 0}, 30, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = DecideEdgeSave(c.permanent, c.save, c.now, c.stored);
    EXPECT_EQ(d.Save, c.want.Save);
    EXPECT_EQ(d.WriteLeft, c.want.WriteLeft);
    EXPECT_EQ(d.WriteTop, c.want.WriteTop);
    EXPECT_EQ(d.WriteTransparency, c.want.WriteTransparency);
  }
}

TEST(AltMinimizeRegistry, TransparencyCommandsFallBackTo90) {
  EXPECT_EQ(ParseTransparencyCommand("30"), 30);
  EXPECT_EQ(ParseTransparencyCommand("0"), 0);
  EXPECT_EQ(ParseTransparencyCommand("3x"), 90);
  EXPECT_EQ(ParseTransparencyCommand(""), 90);
  EXPECT_EQ(ParseTransparencyCommand("250"), 90);
}

// ---- menu texts ---------------------------------------------------------------------------------

namespace {
std::string Localize(const std::string& key) {
  return "<" + key + ">";
}

std::vector<std::string> Names(TMenuItem& parent) {
  std::vector<std::string> names;
  for (int i = 0; i < parent.Count(); ++i) names.push_back(parent[i].Name);
  return names;
}
}  // namespace

TEST(AltMinimizeMenus, OptionsMenuShowsTheStateAndGraysSavePositionWhilePermanent) {
  TAltMinimizeMenuState state;
  state.Mode = "edge";
  state.PreventRestore = true;
  state.TrayMode = TTrayIconMode::Nothing;
  state.EdgePermanent = true;
  state.EdgeSavePosition = true;
  state.EdgeTransparency = 30;
  TMenuItem root;
  FillMenuFromStructure(&root, AltMinimizeOptionsMenu(state, true, Localize), {}, 0);
  ASSERT_EQ(root.Count(), 1);
  TMenuItem& sub = root[0];
  EXPECT_EQ(sub.Name, "AltMinimizeAction_SubMenu");
  EXPECT_EQ(sub.Caption, "<AMA_SystemSubMenu>");
  EXPECT_EQ(Names(sub), (std::vector<std::string>{"tray", "edge", "disable", "prevent", "AltMinimizeAction_Separator1",
                                                  "AltMinimizeAction_Tray_SubMenu", "AltMinimizeAction_Separator2",
                                                  "AltMinimizeAction_Edge_SubMenu"}));
  EXPECT_FALSE(sub.Find("tray")->Checked);
  EXPECT_TRUE(sub.Find("edge")->Checked);
  EXPECT_EQ(sub.Find("edge")->Caption, "<AMA_OnScreen>");
  EXPECT_FALSE(sub.Find("disable")->Checked);
  EXPECT_TRUE(sub.Find("prevent")->Checked);
  EXPECT_EQ(sub.Find("AltMinimizeAction_Separator1")->Kind, TMenuItemKind::Separator);
  EXPECT_EQ(Names(*sub.Find("AltMinimizeAction_Tray_SubMenu")),
            (std::vector<std::string>{"toggle", "permanent", "nothing"}));
  EXPECT_FALSE(sub.Find("toggle")->Checked);
  EXPECT_TRUE(sub.Find("nothing")->Checked);

  TMenuItem& edge = *sub.Find("AltMinimizeAction_Edge_SubMenu");
  EXPECT_EQ(Names(edge), (std::vector<std::string>{"AltMinimizeAction_Edge_SubMenuMode", "permanent_edge_icon",
                                                   "use_large_icon", "keep_icon_on_top", "save_icon_pos",
                                                   "AltMinimizeAction_Separator3",
                                                   "AMA_IconTransparencySubMenu_Caption"}));
  EXPECT_TRUE(edge.Find("icon")->Checked);
  EXPECT_FALSE(edge.Find("preview")->Checked);
  EXPECT_TRUE(edge.Find("permanent_edge_icon")->Checked);
  EXPECT_TRUE(edge.Find("keep_icon_on_top")->Checked);
  EXPECT_TRUE(edge.Find("save_icon_pos")->Checked);
  EXPECT_FALSE(edge.Find("save_icon_pos")->Enabled);
  TMenuItem& levels = *edge.Find("AMA_IconTransparencySubMenu_Caption");
  ASSERT_EQ(levels.Count(), 10);
  EXPECT_EQ(levels[0].Name, "AltMinimizeAction_SetTransparent_0");
  EXPECT_EQ(levels[0].Caption, "0% (<CV_Opaque>)");
  EXPECT_EQ(levels[9].Caption, "90%");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(levels[i].Checked, i == 3) << i;

  // Not permanent: the position choice is offered; the caption-button kind has no wrapper.
  state.EdgePermanent = false;
  TMenuItem flat;
  FillMenuFromStructure(&flat, AltMinimizeOptionsMenu(state, false, Localize), {}, 0);
  EXPECT_EQ(flat.Count(), 8);
  EXPECT_EQ(flat[0].Name, "tray");
  EXPECT_TRUE(flat.Find("save_icon_pos")->Enabled);
}

TEST(AltMinimizeMenus, WindowMenuItemCarriesTheModeAndTheShortcut) {
  TMenuItem root;
  FillMenuFromStructure(&root, AltMinimizeNormalMenu("tray", "Ctrl+Alt+T", Localize), {}, 0);
  ASSERT_EQ(root.Count(), 1);
  EXPECT_EQ(root[0].Name, "tray");
  EXPECT_EQ(root[0].Caption, "<AMA_ToTray>\tCtrl+Alt+T");
  EXPECT_TRUE(root[0].Enabled);
  EXPECT_FALSE(root[0].Checked);
  TMenuItem edge;
  FillMenuFromStructure(&edge, AltMinimizeNormalMenu("edge", "", Localize), {}, 0);
  EXPECT_EQ(edge[0].Name, "edge");
  EXPECT_EQ(edge[0].Caption, "<AMA_OnScreen>");
}
