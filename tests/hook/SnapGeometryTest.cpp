// The snapping actions' arithmetic on plain rectangles: edges that jump to work areas, windows
// and a grid; the edge and corner zones and the modes of a snapped window; stretching sides to
// the work area and back.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "hook/actions/SnapGeometry.h"

using namespace hook;

namespace {

const TRect kWork{0, 0, 1280, 1000};
const TRect kScreen{0, 0, 1280, 1024};

std::string Text(const TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// A move as the system sends it: the rectangle follows the pointer by the press offset.
struct Drag {
  TSnapEngine& engine;
  TRect start;
  TPoint press;
  TRect Move(TPoint pointer) {
    TRect r{start.left + pointer.x - press.x, start.top + pointer.y - press.y, 0, 0};
    r.right = r.left + RectWidth(start);
    r.bottom = r.top + RectHeight(start);
    engine.SnapRect(r, false, 0, pointer, kScreen);
    return r;
  }
};

TEST(SnapGeometry, MoveSnapsToTheWorkAreaAndLetsGoBeyondTheMargin) {
  TSnapEngine engine;
  engine.Settings.ToBorders = true;
  engine.WorkAreas = {kWork};
  const TRect start{500, 300, 900, 600};
  const TPoint press{700, 310};
  engine.Prepare(start, press, start);
  Drag drag{engine, start, press};

  // 20 pixels short of the right edge: the right side jumps onto it, the size stays.
  EXPECT_EQ(drag.Move({1060, 310}), (TRect{880, 300, 1280, 600}));
  EXPECT_EQ(engine.SnappedBorder(), BorderBit(sbRight));
  EXPECT_EQ(engine.ContextName(), "ToDesktop");
  // Held while the pointer stays within the margin of where it snapped.
  EXPECT_EQ(drag.Move({1050, 330}), (TRect{880, 320, 1280, 620}));
  // 26 pixels back from there: released, the rectangle follows the pointer again.
  EXPECT_EQ(drag.Move({1034, 330}), (TRect{834, 320, 1234, 620}));
  EXPECT_EQ(engine.SnappedBorder(), 0);
  // 30 pixels away from every edge nothing snaps.
  EXPECT_EQ(drag.Move({700, 340}), (TRect{500, 330, 900, 630}));
}

TEST(SnapGeometry, WindowEdgesAttractFromOutsideAndOptionallyFromInside) {
  // The other window at 600..1000 x 200..700, all of it visible.
  const TRect other{600, 200, 1000, 700};
  TSnapEdges edges;
  CollectWindowEdges(other, {kScreen}, 7, edges);
  ASSERT_EQ(edges.size(), 4u);

  struct Case {
    const char* name;
    bool fromInside;
    bool sizing;
    TSnapBorderSet dragged;
    TRect proposed;
    TRect expected;
    const char* context;
  };
  const Case cases[] = {
      // Sizing the right side to 10 pixels before the other's left side: they meet; the left stays.
      {"sizing to a left edge", false, true, BorderBit(sbRight), {100, 300, 590, 500}, {100, 300, 600, 500},
       "ToWindow"},
      {"moving next to a right edge", false, false, 0, {1010, 300, 1210, 500}, {1000, 300, 1200, 500}, "ToWindow"},
      {"overlapping left sides stay apart without from_inside", false, false, 0, {610, 400, 810, 500},
       {610, 400, 810, 500}, ""},
      {"overlapping left sides meet with from_inside", true, false, 0, {610, 400, 810, 500}, {600, 400, 800, 500},
       "ToWindowFromInside"},
  };
  for (const Case& c : cases) {
    TSnapEngine engine;
    engine.Settings.ToWindows = true;
    engine.Settings.FromInside = c.fromInside;
    engine.Edges = edges;
    engine.Prepare(c.proposed, {c.proposed.left + 5, c.proposed.top + 5}, c.proposed);
    TRect r = c.proposed;
    engine.SnapRect(r, c.sizing, c.dragged, {r.right, r.top + 5}, kScreen);
    EXPECT_EQ(r, c.expected) << c.name << ": " << Text(r);
    EXPECT_EQ(engine.ContextName(), c.context) << c.name;
  }

  // The ignore list switches the window's edges off.
  TSnapEngine engine;
  engine.Settings.ToWindows = true;
  engine.Edges = edges;
  engine.SetIgnoreList({7});
  TRect r{1010, 300, 1210, 500};
  engine.Prepare(r, {1015, 305}, r);
  EXPECT_FALSE(engine.SnapRect(r, false, 0, {1015, 305}, kScreen));
}

TEST(SnapGeometry, OnlyVisiblePiecesOfAnEdgeAttract) {
  // The other window's left half is covered: its visible region is its right half.
  const TRect other{600, 200, 1000, 700};
  TSnapEdges edges;
  CollectWindowEdges(other, {{800, 200, 1000, 700}}, 7, edges);
  for (const TSnapEdge& e : edges) EXPECT_NE(e.Side, sbLeft) << "the hidden left border gives no edge";
  // Top and bottom are cut to their visible halves.
  bool sawTop = false;
  for (const TSnapEdge& e : edges)
    if (e.Side == sbTop) {
      sawTop = true;
      EXPECT_EQ(e.Edge, (TRect{800, 200, 1000, 201}));
    }
  EXPECT_TRUE(sawTop);

  TSnapEngine engine;
  engine.Settings.ToWindows = true;
  engine.Edges = edges;
  TRect r{390, 300, 590, 500};  // right side 10 pixels before the hidden left border
  engine.Prepare(r, {400, 310}, r);
  EXPECT_FALSE(engine.SnapRect(r, false, 0, {400, 310}, kScreen));
  EXPECT_EQ(r, (TRect{390, 300, 590, 500}));
}

TEST(SnapGeometry, GridMovesInStepsFromAGridPoint) {
  TSnapEngine engine;
  engine.Settings.ToGrid = true;
  engine.Settings.GridUnit = 20;
  const TRect start{105, 47, 405, 347};
  // The pointer goes to the grid point up-left of it; the rectangle's top-left onto the grid.
  const TPoint grid = engine.Prepare(start, {213, 59}, start);
  EXPECT_EQ(grid, (TPoint{200, 40}));

  struct Step {
    TPoint pointer;
    TRect expected;
  };
  const Step steps[] = {
      {{205, 45}, {100, 40, 400, 340}},   // less than a step: on the grid where it started
      {{219, 59}, {100, 40, 400, 340}},
      {{221, 61}, {120, 60, 420, 360}},   // one step each way
      {{265, 99}, {160, 80, 460, 380}},   // two steps right (truncated), one down
      {{200, 80}, {100, 80, 400, 380}},   // back left by 60 from 260: three steps
  };
  for (const Step& s : steps) {
    TRect r{s.pointer.x - 108, s.pointer.y - 12, s.pointer.x + 192, s.pointer.y + 288};
    engine.SnapRect(r, false, 0, s.pointer, kScreen);
    EXPECT_EQ(r, s.expected) << s.pointer.x << "," << s.pointer.y << ": " << Text(r);
    EXPECT_EQ(r.left % 20, 0);
    EXPECT_EQ(r.top % 20, 0);
  }
}

TEST(SnapGeometry, SizingKeepsASnappedSideWithinTheMargin) {
  TSnapEngine engine;
  engine.Settings.ToBorders = true;
  engine.WorkAreas = {kWork};
  TRect r{500, 300, 1265, 600};
  engine.Prepare({500, 300, 900, 600}, {900, 400}, {500, 300, 900, 600});
  const TSnapBorderSet right = SizingEdgeBorders(2);
  engine.SnapRect(r, true, right, {1265, 400}, kScreen);
  EXPECT_EQ(r, (TRect{500, 300, 1280, 600}));
  r.right = 1258;  // 22 away: still held
  engine.SnapRect(r, true, right, {1258, 400}, kScreen);
  EXPECT_EQ(r.right, 1280);
  r.right = 1200;  // 80 away: let go
  engine.SnapRect(r, true, right, {1200, 400}, kScreen);
  EXPECT_EQ(r.right, 1200);
  EXPECT_EQ(engine.SnappedBorder(), 0);
}

TEST(SnapGeometry, SizingEdgesAndBorderNames) {
  EXPECT_EQ(SizingEdgeBorders(1), BorderBit(sbLeft));
  EXPECT_EQ(SizingEdgeBorders(5), BorderBit(sbTop) | BorderBit(sbRight));
  EXPECT_EQ(SizingEdgeBorders(8), BorderBit(sbBottom) | BorderBit(sbRight));
  EXPECT_EQ(SizingEdgeBorders(9), 0);
  EXPECT_EQ(SnapBorderNames(BorderBit(sbBottom) | BorderBit(sbLeft) | BorderBit(sbTop)), "left,top,bottom");
}

// ---- zones ----

TEST(SnapGeometry, ZoneTest) {
  struct Case {
    const char* name;
    TPoint pointer;
    uint32_t hit;
    TSnapKind saved;
    TAeroSnapModes modes;
    bool modifiers;
    TSnapKind expected;
  };
  const TAeroSnapModes none;
  const TAeroSnapModes vert{true, false, skNone};
  const TAeroSnapModes topLeft{false, false, skTopLeft};
  const TAeroSnapModes bottomLeft{false, false, skBottomLeft};
  const Case cases[] = {
      {"top-left corner beats left and top", {0, 0}, kHtCaption, skNone, none, false, skTopLeft},
      {"bottom-right corner", {1279, 999}, kHtCaption, skNone, none, false, skBottomRight},
      {"top edge maximizes", {600, 3}, kHtCaption, skNone, none, false, skMax},
      {"pointer beyond the edge counts", {600, -40}, kHtCaption, skNone, none, false, skMax},
      {"left edge", {5, 500}, kHtCaption, skNone, none, false, skLeft},
      {"6 pixels in: nothing at first", {6, 500}, kHtCaption, skNone, none, false, skNone},
      {"6 pixels in after a hit: caption height", {6, 500}, kHtCaption, skLeft, none, false, skLeft},
      {"caption height after a hit", {20, 500}, kHtCaption, skLeft, none, false, skLeft},
      {"beyond the caption height", {21, 500}, kHtCaption, skLeft, none, false, skNone},
      {"no maximize while half-snapped", {600, 0}, kHtCaption, skNone, vert, false, skNone},
      {"no maximize in a top corner", {600, 0}, kHtCaption, skNone, topLeft, false, skNone},
      {"maximize from a bottom corner", {600, 0}, kHtCaption, skNone, bottomLeft, false, skMax},
      {"modifiers suspend", {0, 0}, kHtCaption, skNone, none, true, skNone},
      {"top border stretches vertically", {600, 0}, kHtTop, skNone, none, false, skVert},
      {"bottom-left border at the bottom: vertical first", {0, 1000}, kHtBottomLeft, skNone, none, false, skVert},
      {"left border at the left", {0, 500}, kHtLeft, skNone, none, false, skHorz},
      {"left border at the right edge", {1279, 500}, kHtLeft, skNone, none, false, skNone},
      {"client press never snaps", {0, 0}, 1, skNone, none, false, skNone},
  };
  for (const Case& c : cases) {
    TZoneTest test;
    test.Pointer = c.pointer;
    test.Area = kWork;
    test.HitTest = c.hit;
    test.CaptionHeight = 20;
    test.ModifiersHeld = c.modifiers;
    test.Modes = c.modes;
    TSnapKind saved = c.saved;
    EXPECT_EQ(DetectSnapKind(test, saved), c.expected) << c.name;
    EXPECT_EQ(saved, c.modifiers ? c.saved : c.expected) << c.name << ": the saved kind";
  }
}

TEST(SnapGeometry, ZoneRectangles) {
  TSnapRectsInfo info;
  GetWorkRectSnapRects(info, kWork);
  TRect r{100, 100, 500, 400};
  EXPECT_FALSE(GetSnapRect(info, 0, skNone, r));
  EXPECT_FALSE(GetSnapRect(info, 1, skLeft, r)) << "index beyond the monitors";
  EXPECT_FALSE(GetSnapRect(info, -1, skLeft, r));
  EXPECT_FALSE(GetSnapRect(info, 0, static_cast<TSnapKind>(10), r));
  EXPECT_EQ(r, (TRect{100, 100, 500, 400}));
  ASSERT_TRUE(GetSnapRect(info, 0, skVert, r));
  EXPECT_EQ(r, (TRect{100, 0, 500, 1000}));
  ASSERT_TRUE(GetSnapRect(info, 0, skHorz, r));
  EXPECT_EQ(r, (TRect{0, 0, 1280, 1000}));
  r = {100, 100, 500, 400};
  ASSERT_TRUE(GetSnapRect(info, 0, skMax, r));
  EXPECT_EQ(r, kWork);
  ASSERT_TRUE(GetSnapRect(info, 0, skTopRight, r));
  EXPECT_EQ(r, (TRect{640, 0, 1280, 500}));
}

TEST(SnapGeometry, DraggingAHalfSnappedWindowAway) {
  // Snapped to the left half; before that it was 400 x 300.
  TMovingModeInput in;
  in.Area = kWork;
  in.CaptionHeight = 20;
  in.MouseDown = {320, 10};
  in.StartNormal = {0, 0, 640, 1000};
  in.NormalRect = {200, 200, 600, 500};
  in.WindowRect = {0, 0, 640, 1000};

  // Within the caption height of the top: still the full height.
  TAeroSnapModes modes{true, false, skNone};
  TRect r{30, 15, 670, 1015};
  in.Pointer = {350, 20};
  EXPECT_FALSE(ApplyMovingModes(in, modes, r));
  EXPECT_TRUE(modes.Vert);
  EXPECT_EQ(r, (TRect{30, 0, 670, 1000}));

  // Below it: the pre-snap size, the pointer at the same relative x (half-way across).
  r = {30, 16, 670, 1016};
  in.Pointer = {320, 21};
  EXPECT_TRUE(ApplyMovingModes(in, modes, r));
  EXPECT_FALSE(modes.Vert);
  EXPECT_EQ(r, (TRect{320 - 200, 16, 320 + 200, 316}));
}

TEST(SnapGeometry, DraggingACornerOrAStretchedWindow) {
  TMovingModeInput in;
  in.Area = kWork;
  in.CaptionHeight = 20;
  in.MouseDown = {900, 10};
  in.StartNormal = {640, 0, 1280, 500};
  in.NormalRect = {700, 300, 1000, 500};
  in.WindowRect = {640, 0, 1280, 500};
  in.StartCorner = skTopRight;

  TAeroSnapModes modes{false, false, skTopRight};
  TRect r{600, 10, 1240, 510};
  in.Pointer = {860, 15};
  EXPECT_FALSE(ApplyMovingModes(in, modes, r)) << "near the top: top kept, quarter height";
  EXPECT_EQ(r, (TRect{600, 0, 1240, 500}));

  in.StartCorner = skBottomRight;
  in.StartNormal = {640, 500, 1280, 1000};
  in.Pointer = {905, 515};
  in.MouseDown = {900, 510};
  r = {645, 505, 1285, 1005};
  EXPECT_FALSE(ApplyMovingModes(in, modes, r)) << "less than 10 pixels from the press: held";
  EXPECT_EQ(r, in.StartNormal);
  in.Pointer = {910, 510};
  EXPECT_TRUE(ApplyMovingModes(in, modes, r));
  EXPECT_EQ(modes.Corner, skNone);
  EXPECT_EQ(RectWidth(r), 300);
  EXPECT_EQ(RectHeight(r), 200);

  // Stretched across: held while the pointer moves no more than the caption height sideways.
  TAeroSnapModes horz{false, true, skNone};
  in.MouseDown = {500, 400};
  in.WindowRect = {0, 300, 1280, 500};
  in.Pointer = {515, 450};
  r = {15, 350, 1295, 550};
  EXPECT_FALSE(ApplyMovingModes(in, horz, r));
  EXPECT_EQ(r, (TRect{0, 350, 1280, 550}));
  in.Pointer = {521, 450};
  EXPECT_TRUE(ApplyMovingModes(in, horz, r));
  EXPECT_FALSE(horz.Horz);
  EXPECT_EQ(RectWidth(r), 300);
}

TEST(SnapGeometry, SizingAStretchedSideAwayEndsTheMode) {
  const TRect normal{200, 200, 600, 500};
  struct Case {
    const char* name;
    TAeroSnapModes modes;
    uint32_t hit;
    TPoint pointer;
    bool ended;
    TRect expected;
  };
  const TRect proposed{100, 50, 700, 1000};
  const Case cases[] = {
      {"top border 5 below: kept", {true, false, skNone}, kHtTop, {300, 5}, false, proposed},
      {"top border 6 below: bottom back", {true, false, skNone}, kHtTop, {300, 6}, true, {100, 50, 700, 500}},
      {"bottom border up: top back", {true, false, skNone}, kHtBottomLeft, {300, 990}, true, {100, 200, 700, 1000}},
      {"left border in: right back", {false, true, skNone}, kHtLeft, {100, 300}, true, {100, 50, 600, 1000}},
      {"right border at the edge: kept", {false, true, skNone}, kHtRight, {1276, 300}, false, proposed},
      {"no mode: nothing", {}, kHtTop, {300, 300}, false, proposed},
  };
  for (const Case& c : cases) {
    TAeroSnapModes modes = c.modes;
    TRect r = proposed;
    EXPECT_EQ(ApplySizingModes(c.pointer, kWork, c.hit, normal, modes, r), c.ended) << c.name;
    EXPECT_EQ(r, c.expected) << c.name << ": " << Text(r);
  }
}

TEST(SnapGeometry, ModesAfterASnap) {
  TAeroSnapModes modes{false, true, skNone};
  ModesAfterSnap(skVert, modes);
  EXPECT_EQ(modes, (TAeroSnapModes{true, true, skNone})) << "a vertical stretch keeps the horizontal one";
  ModesAfterSnap(skLeft, modes);
  EXPECT_EQ(modes, (TAeroSnapModes{true, false, skNone}));
  ModesAfterSnap(skBottomLeft, modes);
  EXPECT_EQ(modes, (TAeroSnapModes{false, false, skBottomLeft}));
  ModesAfterSnap(skMax, modes);
  EXPECT_FALSE(modes.Any());
}

// ---- stretching ----

TEST(SnapGeometry, StretchAndRestore) {
  const TRect area{0, 0, 1280, 1000};
  const TRect start{300, 200, 700, 500};
  struct Run {
    uint32_t hotSpot;
    bool result;
    TRect expected;
    bool positionChanged;
  };
  struct Case {
    const char* name;
    std::vector<Run> runs;
  };
  const Case cases[] = {
      {"left twice: out and back, the right side stays",
       {{kHtLeft, true, {0, 200, 700, 500}, true}, {kHtLeft, true, start, true}}},
      {"bottom, then bottom-right twice: the second takes only the right side, the third restores both",
       {{kHtBottom, true, {300, 200, 700, 1000}, false},
        {kHtBottomRight, true, {300, 200, 1280, 1000}, false},
        {kHtBottomRight, true, start, false}}},
      {"top-left corner moves the origin", {{kHtTopLeft, true, {0, 0, 700, 500}, true}}},
      {"caption and nothing do nothing", {{kHtCaption, false, start, false}, {0, false, start, false}}},
  };
  for (const Case& c : cases) {
    TStretchState state;
    TRect r = start;
    for (const Run& run : c.runs) {
      bool moved = false;
      EXPECT_EQ(RunStretch(state, run.hotSpot, area, r, moved), run.result) << c.name;
      EXPECT_EQ(r, run.expected) << c.name << ": " << Text(r);
      if (run.result) {
        EXPECT_EQ(moved, run.positionChanged) << c.name;
      }
    }
  }
}

TEST(SnapGeometry, StretchedSidesFollowTheWindow) {
  const TRect area{0, 0, 1280, 1000};
  TStretchState state;
  TRect r{300, 200, 700, 500};
  bool moved = false;
  RunStretch(state, kHtTop, area, r, moved);
  RunStretch(state, kHtLeft, area, r, moved);
  // Moved along the top edge: the top stays stretched, the left side is off its edge now.
  KeepStretchedSides(state, {50, 0, 750, 500}, area);
  EXPECT_TRUE(state.Valid[3]);
  EXPECT_FALSE(state.Valid[1]);
  // A run for the top now restores it.
  r = {50, 0, 750, 500};
  RunStretch(state, kHtTop, area, r, moved);
  EXPECT_EQ(r.top, 200);
  ForgetStretchedSides(state);
  EXPECT_FALSE(state.Valid[3]);
  EXPECT_EQ(GetRectSide(r, 7), 0);
  SetRectSide(r, 0, 99);
  EXPECT_EQ(r, (TRect{50, 200, 750, 500}));
}

}  // namespace
