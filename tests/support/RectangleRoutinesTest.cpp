// Rectangle routines: nearest and most-overlapping choice, moving inside, packed fields.
#include <gtest/gtest.h>

#include <string>

#include "support/uRectangleRoutines.h"

namespace {

// Three monitors in a row: left of the primary (negative coordinates), the primary, and a
// portrait monitor to the right.
const TRects kRow = {{-1280, 0, 0, 1024}, {0, 0, 1920, 1080}, {1920, -400, 3000, 1520}};

std::string Field(int32_t count, std::initializer_list<int32_t> values) {
  std::string s;
  auto put = [&](int32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  };
  put(count);
  for (int32_t v : values) put(v);
  return s;
}

}  // namespace

TEST(RectangleRoutines, SmallHelpers) {
  EXPECT_TRUE(IsRectPortrait(MakeRect(0, 0, 1080, 1920)));
  EXPECT_FALSE(IsRectPortrait(MakeRect(0, 0, 100, 100)));
  EXPECT_FALSE(IsOrientationSwapped(1, 3));
  EXPECT_FALSE(IsOrientationSwapped(0, 2));
  EXPECT_TRUE(IsOrientationSwapped(0, 1));
  EXPECT_TRUE(IsOrientationSwapped(3, 2));
  EXPECT_EQ(RectCenterY(MakeRect(0, -5, 10, 0)), -3);  // -5 + (5 div 2)
  EXPECT_EQ(RectCenter(MakeRect(-1280, 0, 0, 1024)), MakePointXY(-640, 512));
  EXPECT_EQ(IndexOfRect(kRow, MakeRect(0, 0, 1920, 1080)), 1);
  EXPECT_EQ(IndexOfRect(kRow, MakeRect(0, 0, 1920, 1081)), -1);
}

TEST(RectangleRoutines, NearestRect) {
  struct Case {
    TPoint point;
    int expected;
  } cases[] = {
      {{-1, 500}, 0},      // inside the left monitor
      {{0, 500}, 1},       // x = right edge of the left monitor belongs to the primary
      {{1919, 1079}, 1},   // last pixel of the primary
      {{1920, 1079}, 2},   // the portrait monitor starts there
      {{-5000, 500}, 0},   // far left
      {{2500, -1000}, 2},  // above the portrait monitor
      {{500, 1200}, 1},    // below the primary, nearer to it than to the portrait one
      {{1000000, 0}, 2},   // far away: no overflow of squared distances
      {{-2000000000, -2000000000}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindNearestRect(kRow, c.point), c.expected) << c.point.x << "," << c.point.y;
  }
  EXPECT_EQ(FindNearestRect({}, {0, 0}), -1);
  TRect out{1, 2, 3, 4};
  EXPECT_FALSE(GetNearestRect({}, {0, 0}, out));
  ASSERT_TRUE(GetNearestRect(kRow, {-1, 0}, out));
  EXPECT_EQ(out, kRow[0]);
}

TEST(RectangleRoutines, NearestRectTieGoesToTheFirst) {
  const TRects twins = {{0, 0, 10, 10}, {20, 0, 30, 10}};
  // x = 15: gap 15 - 10 + 1 = 6 to the first, 20 - 15 = 5 to the second.
  EXPECT_EQ(FindNearestRect(twins, {15, 5}), 1);
  // x = 14: gaps 5 and 6.
  EXPECT_EQ(FindNearestRect(twins, {14, 5}), 0);
  const TRects same = {{0, 0, 10, 10}, {0, 0, 10, 10}};
  EXPECT_EQ(FindNearestRect(same, {50, 50}), 0);
}

TEST(RectangleRoutines, MostOverlappingRect) {
  struct Case {
    TRect window;
    int expected;
  } cases[] = {
      {{-100, 100, 400, 500}, 1},  // 400 x 400 on the primary, 100 x 400 on the left one
      {{-700, 100, 100, 500}, 0},
      {{1800, 0, 2200, 100}, 2},    // 280 on the portrait one, 120 on the primary
      {{-3000, 0, -2000, 100}, 0},  // touches none: the nearest
      {{5000, 5000, 5100, 5100}, 2},
      {{1920, 1200, 2000, 1300}, 2},  // below the primary's bottom, within the portrait one
      {{100, 1080, 200, 1180}, 1},    // touching the primary's bottom edge only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindMostOverlappingRect(kRow, c.window), c.expected)
        << c.window.left << "," << c.window.top << "," << c.window.right << "," << c.window.bottom;
  }
  EXPECT_EQ(FindMostOverlappingRect({}, {0, 0, 1, 1}), -1);
  // Equal overlap: the earlier entry.
  EXPECT_EQ(FindMostOverlappingRect({{0, 0, 10, 10}, {10, 0, 20, 10}}, {5, 0, 15, 10}), 0);
  TRect out;
  EXPECT_TRUE(GetMostOverlappingRect(kRow, {-3000, 0, -2000, 100}, out));
  EXPECT_EQ(out, kRow[0]);
  EXPECT_FALSE(GetMostOverlappingRect({}, {0, 0, 1, 1}, out));
}

TEST(RectangleRoutines, MoveRectInside) {
  const TRect work{0, 0, 200, 200};
  struct Case {
    TRect in;
    TRect expected;
    bool moved;
  } cases[] = {
      {{10, 10, 50, 50}, {10, 10, 50, 50}, false},
      {{180, 10, 220, 50}, {160, 10, 200, 50}, true},  // over the right edge
      {{10, 190, 50, 230}, {10, 160, 50, 200}, true},  // below
      {{-30, -40, 10, 0}, {0, 0, 40, 40}, true},       // before left and top
      {{50, 50, 350, 350}, {0, 0, 300, 300}, true},    // larger than the container
      {{-500, 900, -200, 1200}, {0, 0, 300, 300}, true},
  };
  for (const auto& c : cases) {
    TRect r = c.in;
    EXPECT_EQ(MoveRectInside(work, r), c.moved);
    EXPECT_EQ(r, c.expected);
  }
  // A container with negative coordinates (a monitor left of the primary).
  TRect r{-100, 10, 100, 60};
  EXPECT_TRUE(MoveRectInside({-1280, 0, 0, 1024}, r));
  EXPECT_EQ(r, MakeRect(-200, 10, 0, 60));
}

TEST(RectangleRoutines, ReadMessageRectField) {
  const std::string block = Field(4, {7}) + Field(16, {-1280, -400, 0, 1024}) + Field(16, {1, 2, 3});
  int position = 1;
  TRect r{9, 9, 9, 9};
  EXPECT_FALSE(ReadMessageRectField(block, position, r)) << "a 4-byte field is no rectangle";
  EXPECT_EQ(position, 1);
  EXPECT_EQ(r, MakeRect(9, 9, 9, 9));
  position = 9;
  ASSERT_TRUE(ReadMessageRectField(block, position, r));
  EXPECT_EQ(r, MakeRect(-1280, -400, 0, 1024));
  EXPECT_EQ(position, 29);
  EXPECT_FALSE(ReadMessageRectField(block, position, r)) << "announces 16 bytes, holds 12";
  EXPECT_EQ(position, 29);
  for (int bad : {0, -5, 1000}) {
    int p = bad;
    EXPECT_FALSE(ReadMessageRectField(block, p, r));
    EXPECT_EQ(p, bad);
  }
}

// ---- the hook library's rectangle routines ----

TEST(RectangleRoutines, SpanningRectOfMonitorLayouts) {
  struct {
    const char* Name;
    TRects Monitors;
    bool Found;
    TRect Span;
  } const cases[] = {
      {"side by side", {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}, true, {0, 0, 3840, 1080}},
      {"stacked", {{0, 0, 1920, 1080}, {0, 1080, 1920, 2160}}, true, {0, 0, 1920, 2160}},
      {"offset side by side", {{0, 0, 1920, 1080}, {1920, 200, 3200, 1224}}, true, {0, 200, 3200, 1080}},
      {"one", {{10, 20, 30, 40}}, true, {10, 20, 30, 40}},
      {"none", {}, false, {}},
      // Corner to corner: no edge combination has all four corners on a monitor.
      {"diagonal", {{0, 0, 100, 100}, {100, 100, 300, 300}}, false, {}},
      // Three in an L with a fourth closing the square: the whole square.
      {"square of four", {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}, {10, 10, 20, 20}}, true, {0, 0, 20, 20}},
  };
  for (const auto& c : cases) {
    TRect span{};
    EXPECT_EQ(GetSpanningRect(c.Monitors, span), c.Found) << c.Name;
    if (c.Found) {
      EXPECT_EQ(span, c.Span) << c.Name;
    }
  }
}

TEST(RectangleRoutines, InsertPointScaleAndMapping) {
  TRects rects{{0, 0, 1, 1}, {2, 2, 3, 3}};
  EXPECT_EQ(InsertRect(rects, {9, 9, 9, 9}, 2), -1);
  EXPECT_EQ(rects.size(), 2u);
  EXPECT_EQ(InsertRect(rects, {5, 5, 6, 6}, -1), 2);
  EXPECT_EQ(InsertRect(rects, {7, 7, 8, 8}, 0), 0);
  EXPECT_EQ(rects.front(), (TRect{7, 7, 8, 8}));
  EXPECT_TRUE(PointInAnyRect({{0, 0, 10, 10}}, {10, 10})) << "right and bottom edges count";
  EXPECT_FALSE(PointInAnyRect({{0, 0, 10, 10}}, {11, 10}));
  EXPECT_FALSE(PointInAnyRect({}, {0, 0}));
  EXPECT_EQ(RectCenterX({2147483600, 0, 2147483646, 0}), 2147483623);
  EXPECT_EQ(RectCenterX({-3, 0, 0, 0}), -2);
  // Rounding half away from zero, -1 for a zero denominator.
  EXPECT_EQ(MulDivRound(3, 1, 2), 2);
  EXPECT_EQ(MulDivRound(-3, 1, 2), -2);
  EXPECT_EQ(MulDivRound(5, 7, 0), -1);
  EXPECT_EQ(MulDivRound(2147483647, 2, 1), -1);
  TRect r{100, 100, 200, 200};
  ScaleRect(r, 3, 2);
  EXPECT_EQ(r, (TRect{150, 150, 300, 300}));
  TRect m{960, 540, 1920, 1080};
  MapRectProportionally(m, {0, 0, 1920, 1080}, {1920, 0, 3840, 2160});
  EXPECT_EQ(m, (TRect{2880, 1080, 3840, 2160}));
  EXPECT_EQ(RectFromBounds(5, 6, 10, 20), (TRect{5, 6, 15, 26}));
  // The packed field reads back through the field reader.
  const std::string field = PackRectField({-1, 2, 300000, -400});
  int position = 1;
  TRect back{};
  ASSERT_TRUE(ReadMessageRectField(field, position, back));
  EXPECT_EQ(back, (TRect{-1, 2, 300000, -400}));
}
