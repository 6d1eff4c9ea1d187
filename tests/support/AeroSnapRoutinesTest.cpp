// Snapped-window layout: the kind of part a rectangle fills, the free half or quarter, and the
// snapped and candidate windows of a desktop layout.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/uAeroSnapRoutines.h"

namespace {

const TRect kWork{0, 0, 1280, 1000};

TEST(AeroSnapRoutines, ClassifiesRectanglesAgainstTheWorkArea) {
  struct Case {
    TRect rect;
    TRect work;
    TSnapKind kind;
  };
  const TRect second{1280, 0, 2560, 1000};
  const Case cases[] = {
      {{0, 0, 640, 1000}, kWork, skLeft},
      {{640, 0, 1280, 1000}, kWork, skRight},
      {{0, 0, 1280, 1000}, kWork, skMax},
      {{0, 0, 640, 500}, kWork, skTopLeft},
      {{640, 0, 1280, 500}, kWork, skTopRight},
      {{0, 500, 640, 1000}, kWork, skBottomLeft},
      {{640, 500, 1280, 1000}, kWork, skBottomRight},
      {{300, 0, 900, 1000}, kWork, skVert},
      {{0, 300, 1280, 700}, kWork, skHorz},
      {{0, 0, 1280, 500}, kWork, skNone},  // top half: mask 7 names no kind
      {{1, 1, 639, 999}, kWork, skLeft},   // 1 pixel inside every edge still touches
      {{2, 0, 640, 1000}, kWork, skVert},  // 2 pixels off the left edge no longer do
      {{-1, 0, 640, 1000}, kWork, skLeft},  // 1 pixel outside is still inside
      {{-2, 0, 640, 1000}, kWork, skNone},  // 2 pixels outside is not
      {{0, 0, 640, 1002}, kWork, skNone},
      {{1300, 0, 1900, 1000}, kWork, skNone},  // on another monitor
      {{1920, 500, 2560, 1000}, second, skBottomRight},
      {{640, 0, 1280, 1000}, second, skNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifySnapRect(c.rect, c.work), c.kind)
        << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
  EXPECT_TRUE(SameRectWithin({0, 0, 10, 10}, {1, -1, 11, 9}, 1));
  EXPECT_FALSE(SameRectWithin({0, 0, 10, 10}, {0, 0, 10, 12}, 1));
}

TEST(AeroSnapRoutines, FindsTheFreeHalfOrQuarter) {
  struct Case {
    const char* name;
    std::vector<std::pair<TSnapKind, TRect>> taken;
    TSnapKind kind;
    TRect free;
  };
  const Case cases[] = {
      {"left half leaves the right half", {{skLeft, {0, 0, 640, 1000}}}, skRight, {640, 0, 1280, 1000}},
      {"right half leaves the left half", {{skRight, {640, 0, 1280, 1000}}}, skLeft, {0, 0, 640, 1000}},
      {"left half and top-right quarter leave the bottom-right quarter",
       {{skLeft, {0, 0, 640, 1000}}, {skTopRight, {640, 0, 1280, 500}}},
       skBottomRight,
       {640, 500, 1280, 1000}},
      {"three quarters leave the fourth",
       {{skTopLeft, {0, 0, 640, 500}}, {skBottomLeft, {0, 500, 640, 1000}}, {skBottomRight, {640, 500, 1280, 1000}}},
       skTopRight,
       {640, 0, 1280, 500}},
      {"a half one pixel short leaves a rest that still counts", {{skLeft, {0, 0, 639, 1000}}}, skRight,
       {639, 0, 1280, 1000}},
      {"both halves leave nothing",
       {{skLeft, {0, 0, 640, 1000}}, {skRight, {640, 0, 1280, 1000}}},
       skNone,
       {}},
      {"one quarter leaves an L-shaped rest", {{skTopLeft, {0, 0, 640, 500}}}, skNone, {}},
      {"two opposite quarters leave two pieces",
       {{skTopLeft, {0, 0, 640, 500}}, {skBottomRight, {640, 500, 1280, 1000}}},
       skNone,
       {}},
      {"nothing snapped leaves the whole area, which is no half", {}, skNone, {}},
  };
  for (const Case& c : cases) {
    TSnapRects rects{};
    for (const auto& [kind, rect] : c.taken) rects[kind] = rect;
    TRect free{1, 2, 3, 4};
    EXPECT_EQ(FindFreeSnapZone(rects, kWork, free), c.kind) << c.name;
    EXPECT_EQ(free, c.free) << c.name;
  }
}

// Two monitors; the windows topmost first.
TEST(AeroSnapRoutines, CollectsSnappedAndCandidateWindowsOfALayout) {
  auto* const m1 = reinterpret_cast<TMonitorHandle>(0x10);
  auto* const m2 = reinterpret_cast<TMonitorHandle>(0x20);
  auto* const unknownMonitor = reinterpret_cast<TMonitorHandle>(0x30);
  const auto wnd = [](uintptr_t n) { return reinterpret_cast<TWindowHandle>(n); };
  const TMonitors monitors{m1, m2};
  const TRects works{{0, 0, 1280, 1000}, {1280, 0, 2560, 1000}};
  TWindowLayout layout = {
      // A small dialog in front, not sizable: neither snapped nor offered.
      {wnd(1), m1, {800, 100, 1000, 300}, false, false, false},
      {wnd(2), m1, {0, 0, 640, 1000}, false, false, true},        // left half of m1
      {wnd(3), m1, {640, 0, 1280, 1000}, false, false, true},     // right half, but under the dialog
      {wnd(4), m2, {1280, 0, 1920, 500}, false, false, true},     // top-left quarter of m2
      {wnd(5), m2, {1280, 500, 1920, 1000}, false, true, true},   // minimized where it would be a quarter
      {wnd(6), unknownMonitor, {0, 0, 10, 10}, false, false, false},
  };
  MarkObscuredWindows(layout);
  EXPECT_FALSE(layout[1].IsObscured);
  EXPECT_TRUE(layout[2].IsObscured);
  EXPECT_TRUE(layout[4].IsObscured);
  TDesktopSnapLayout out;
  ComputeDesktopSnapLayout(layout, monitors, works, wnd(99), out);
  ASSERT_EQ(out.SnapRects.size(), 2u);
  EXPECT_EQ(out.SnapRects[0][skLeft], (TRect{0, 0, 640, 1000}));
  EXPECT_TRUE(IsRectEmpty(out.SnapRects[0][skRight]));
  EXPECT_EQ(out.SnapRects[1][skTopLeft], (TRect{1280, 0, 1920, 500}));
  EXPECT_TRUE(IsRectEmpty(out.SnapRects[1][skBottomLeft]));
  EXPECT_EQ(out.SnappedWindows[0], TSnapHandles{wnd(2)});
  EXPECT_EQ(out.SnappedWindows[1], TSnapHandles{wnd(4)});
  // The left-out window first, then every sizable window, covered and minimized ones too.
  EXPECT_EQ(out.ResizableWindows, (TSnapHandles{wnd(99), wnd(2), wnd(3), wnd(4), wnd(5)}));

  // The free zone of m1 is the right half even though a window sits there under the dialog.
  TRect free;
  EXPECT_EQ(FindFreeSnapZone(out.SnapRects[0], works[0], free), skRight);
}

TEST(AeroSnapRoutines, ZonesEndWhereSnappedWindowsBegin) {
  const TRect work{0, 0, 1920, 1040};
  struct Case {
    const char* name;
    std::vector<std::pair<TSnapKind, TRect>> snapped;
    std::vector<std::pair<TSnapKind, TRect>> expected;
  };
  const Case cases[] = {
      {"nothing snapped: halves and quarters at the centre",
       {},
       {{skLeft, {0, 0, 960, 1040}},
        {skRight, {960, 0, 1920, 1040}},
        {skTopLeft, {0, 0, 960, 520}},
        {skTopRight, {960, 0, 1920, 520}},
        {skBottomLeft, {0, 520, 960, 1040}},
        {skBottomRight, {960, 520, 1920, 1040}},
        {skNone, {}},
        {skMax, {}},
        {skVert, {}},
        {skHorz, {}}}},
      {"one window on the right",
       {{skRight, {1200, 0, 1920, 1040}}},
       {{skLeft, {0, 0, 1200, 1040}}, {skTopLeft, {0, 0, 1200, 520}}, {skRight, {960, 0, 1920, 1040}}}},
      {"two quarters on the right: minimum for the half, first listed for the quarters",
       {{skTopRight, {1100, 0, 1920, 520}}, {skBottomRight, {1300, 520, 1920, 1040}}},
       {{skLeft, {0, 0, 1100, 1040}}, {skTopLeft, {0, 0, 1100, 520}}, {skBottomLeft, {0, 520, 1300, 1040}}}},
      {"one window on the left: the right half starts at its right side",
       {{skLeft, {0, 0, 700, 1040}}},
       {{skRight, {700, 0, 1920, 1040}}, {skTopRight, {700, 0, 1920, 520}}}},
  };
  for (const Case& c : cases) {
    TSnapRects snapped{};
    for (const auto& [kind, rect] : c.snapped) snapped[kind] = rect;
    const TSnapRects zones = CalcSnapZones(work, snapped);
    for (const auto& [kind, rect] : c.expected) {
      const TRect& got = zones[kind];
      EXPECT_EQ(got, rect) << c.name << ", kind " << kind << ": " << got.left << "," << got.top << ","
                           << got.right << "," << got.bottom;
    }
  }
}

TEST(AeroSnapRoutines, WorkRectLayoutIsOnePseudoMonitor) {
  TSnapRectsInfo info;
  GetWorkRectSnapRects(info, {10, 20, 610, 420});
  ASSERT_EQ(info.Monitors.size(), 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(info.Monitors[0]), 1u);
  EXPECT_EQ(info.MonitorRects[0], (TRect{10, 20, 610, 420}));
  EXPECT_EQ(info.SnapRects[0][skLeft], (TRect{10, 20, 310, 420}));
  EXPECT_EQ(info.SnapRects[0][skBottomRight], (TRect{310, 220, 610, 420}));
}

}  // namespace
