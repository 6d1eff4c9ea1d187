// Thumbnail geometry: fitting, placement below an icon, the expose grid and its keyboard moves.
#include <gtest/gtest.h>

#include "objectmodel/uThumbnailGeometry.h"

namespace {

TEST(ThumbnailGeometry, FitsTheSourceIntoTheBox) {
  struct Case {
    int32_t sw, sh, w, h;
    TThumbnailSize size;
  };
  const Case cases[] = {
      {400, 300, 200, 200, {200, 150}},
      {300, 400, 200, 200, {150, 200}},
      {100, 80, 200, 200, {100, 80}},  // smaller both ways: kept
      {200, 200, 200, 200, {200, 200}},
      {201, 3, 200, 200, {200, 3}},
      {400, 10, 100, 100, {100, 2}},  // 2.5 rounds to even
      {400, 30, 100, 100, {100, 8}},  // 7.5 rounds to even
      {0, 300, 200, 200, {0, 0}},
      {400, 300, 0, 200, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitThumbnailSize(c.sw, c.sh, c.w, c.h), c.size) << c.sw << "x" << c.sh << " in " << c.w << "x" << c.h;
}

TEST(ThumbnailGeometry, PlacesBelowTheIconAndTooltipInsideTheWorkArea) {
  struct Case {
    const char* name;
    TRect icon, tooltip;
    TRect expected;
  };
  const TRect work{0, 0, 1280, 1000};
  const Case cases[] = {
      {"below the tooltip, on the icon's left edge", {100, 700, 132, 732}, {90, 735, 300, 755}, {100, 757, 300, 907}},
      {"shifted left onto the work area's right edge", {1200, 100, 1232, 132}, {}, {1080, 134, 1280, 284}},
      {"shifted right onto the work area's left edge", {-10, 100, 22, 132}, {}, {0, 134, 200, 284}},
      {"above the icon when it would leave the bottom", {400, 900, 432, 932}, {390, 935, 600, 955}, {400, 748, 600, 898}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceRectNearIconAndTooltip(c.icon, c.tooltip, work, 2, {0, 0, 200, 150}), c.expected) << c.name;
}

TEST(ThumbnailGeometry, MarginsRoundHalvesToEven) {
  EXPECT_EQ(ExposeContentArea({0, 0, 1010, 830}), (TRect{50, 42, 960, 788}));  // 50.5 -> 50, 41.5 -> 42
  EXPECT_EQ(ExposeContentArea({100, 0, 1130, 870}), (TRect{152, 44, 1078, 826}));  // 51.5 -> 52, 43.5 -> 44
}

// The area 1010 x 830 leaves 910 x 746 from (50, 42); cells leave 32 + 26 pixels below and 4 around.
TEST(ThumbnailGeometry, LaysOutTheGrid) {
  const TRect area{0, 0, 1010, 830};
  struct Case {
    int count;
    TRects cells;
  };
  const Case cases[] = {
      {1, {{54, 46, 956, 726}}},
      {2, {{54, 46, 501, 726}, {509, 46, 956, 726}}},
      {3, {{54, 46, 501, 353}, {509, 46, 956, 353}, {54, 419, 956, 726}}},
      {4, {{54, 46, 501, 353}, {509, 46, 956, 353}, {54, 419, 501, 726}, {509, 419, 956, 726}}},
      {5,
       {{54, 46, 349, 353}, {357, 46, 652, 353}, {660, 46, 955, 353}, {54, 419, 501, 726}, {509, 419, 956, 726}}},
  };
  for (const Case& c : cases) EXPECT_EQ(LayoutExposeCells(area, c.count, 32), c.cells) << c.count;

  const TRects ten = LayoutExposeCells(area, 10, 32);
  ASSERT_EQ(ten.size(), 10u);  // 4 columns, 3 rows, 2 cells in the last row
  EXPECT_EQ(ten[0], (TRect{54, 46, 273, 228}));
  EXPECT_EQ(ten[3], (TRect{735, 46, 954, 228}));
  EXPECT_EQ(ten[4], (TRect{54, 294, 273, 476}));
  EXPECT_EQ(ten[8], (TRect{54, 542, 501, 724}));
  EXPECT_EQ(ten[9], (TRect{509, 542, 956, 724}));
  EXPECT_TRUE(LayoutExposeCells(area, 0, 32).empty());
}

TEST(ThumbnailGeometry, CentresTheThumbnailInsideTheFramedCell) {
  const TRect cell = ShrinkByFrame({54, 46, 501, 353}, {-4, -4, 4, 4});
  EXPECT_EQ(cell, (TRect{58, 50, 497, 349}));
  EXPECT_EQ(CenterInCell(cell, 200, 150), (TPoint{177, 124}));
  EXPECT_EQ(CenterInCell({0, 0, 9, 9}, 4, 4), (TPoint{2, 2}));  // (0 + 9 - 4) div 2
}

TEST(ThumbnailGeometry, MovesBetweenCells) {
  const TRects five = LayoutExposeCells({0, 0, 1010, 830}, 5, 32);
  const TRects three = LayoutExposeCells({0, 0, 1010, 830}, 3, 32);
  struct Case {
    const char* name;
    const TRects& cells;
    int from;
    TExposeDirection direction;
    TRect thumbnail;  // empty: the cell itself
    int expected;
  };
  const Case cases[] = {
      {"right within a row", five, 0, edRight, {}, 1},
      {"right at a row's end", five, 2, edRight, {}, -1},
      {"left at a row's start does not wrap to the row above", five, 3, edLeft, {}, -1},
      {"left within the last row", five, 4, edLeft, {}, 3},
      {"down into a cell covering the whole span", five, 0, edDown, {}, 3},
      {"down between two cells: more of the thumbnail over the left one", five, 1, edDown, {}, 3},
      {"down between two cells: more of the thumbnail over the right one", five, 1, edDown, {400, 60, 620, 300}, 4},
      {"down from the last cell of a row", five, 2, edDown, {}, 4},
      {"down from the last row", five, 3, edDown, {}, -1},
      {"up: the cell above with the largest overlap", five, 3, edUp, {}, 0},
      {"up from the right cell of the last row", five, 4, edUp, {}, 2},
      {"up with equal overlaps takes the leftmost", three, 2, edUp, {}, 0},
      {"up from the first row", five, 0, edUp, {}, -1},
  };
  for (const Case& c : cases) {
    const TRect thumb = IsRectEmpty(c.thumbnail) ? c.cells[static_cast<size_t>(c.from)] : c.thumbnail;
    EXPECT_EQ(NextExposeCell(c.cells, c.from, c.direction, thumb), c.expected) << c.name;
  }
}

TEST(ThumbnailGeometry, MovesToAnotherArea) {
  const TRects areas{{0, 0, 1000, 800}, {1000, 0, 2000, 800}, {0, 800, 1000, 1600}};
  const TRect cell{600, 100, 900, 300};
  struct Case {
    const char* name;
    std::vector<bool> hasGroups;
    TExposeDirection direction;
    int expected;
  };
  const Case cases[] = {
      {"an area to the right", {true, true, false}, edRight, 1},
      {"nothing to the left", {true, true, true}, edLeft, -1},
      {"an area below without windows is skipped", {true, true, false}, edDown, -1},
      {"an area below", {true, true, true}, edDown, 2},
      {"the area to the right without windows", {true, false, true}, edRight, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindExposeAreaInDirection(areas, c.hasGroups, 0, cell, c.direction), c.expected) << c.name;

  // In the area to the right: the facing cell in the highlight's row, else in the old cell's rows.
  const TRects right{{1054, 46, 1501, 353}, {1509, 46, 1956, 353}, {1054, 419, 1501, 726}, {1509, 419, 1956, 726}};
  EXPECT_EQ(FindFacingExposeCell(right, edRight, {600, 420, 900, 700}, {590, 410, 910, 710}), 2);
  EXPECT_EQ(FindFacingExposeCell(right, edRight, {600, 60, 900, 300}, {590, 50, 910, 310}), 0);
  EXPECT_EQ(FindFacingExposeCell(right, edRight, {600, 360, 900, 410}, {600, 300, 900, 500}), 0);
  EXPECT_EQ(FindFacingExposeCell(right, edRight, {600, 2000, 900, 2100}, {600, 2000, 900, 2100}), -1);
}

}  // namespace
