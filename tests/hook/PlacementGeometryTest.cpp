// The placing actions' arithmetic on plain rectangles: carrying a window between work areas,
// choosing the target monitor, half snaps, the selector's miniature, maximizing over monitors,
// the size dialog's units, keeping a window visible, console buffers and alignment.
#include <gtest/gtest.h>

#include "hook/actions/PlacementGeometry.h"

using namespace hook;

namespace {

const TRect kWork1{0, 0, 1920, 1040};
const TRect kWork2{1920, 0, 4480, 1400};  // 2560 x 1400

struct MapCase {
  const char* name;
  TMoveToMonitorMode mode;
  bool sizeable;
  TRect source, target, rect;
  int dpiFrom, dpiTo;
  TRect expected;
  bool sizeChanged;
};

TEST(PlacementGeometry, MapsRectanglesBetweenWorkAreas) {
  // The window's left edge sits at 10 % of the first work area.
  const TRect rect{192, 104, 992, 704};
  const MapCase cases[] = {
      {"as is keeps the size", mtmAsIs, true, kWork1, kWork2, rect, 96, 96, {2176, 140, 2976, 740}, false},
      {"ratio scales a sizeable window", mtmKeepRatio, true, kWork1, kWork2, rect, 96, 96, {2176, 140, 3243, 948},
       true},
      {"ratio keeps a fixed-size window", mtmKeepRatio, false, kWork1, kWork2, rect, 96, 96, {2176, 140, 2976, 740},
       false},
      {"visible keeps a window that fits", mtmKeepVisible, true, kWork1, kWork2, rect, 96, 96,
       {2176, 140, 2976, 740}, false},
      {"visible pushes a window back from the far edge", mtmKeepVisible, true, kWork1, {1920, 0, 3200, 1024},
       {1500, 100, 1900, 400}, 96, 96, {2800, 98, 3200, 398}, false},
      {"visible shrinks a window wider than the target", mtmKeepVisible, true, kWork1, {1920, 0, 3200, 1024},
       {100, 0, 1700, 500}, 96, 96, {1920, 0, 3200, 500}, true},
      {"96 to 144 DPI grows by half", mtmAsIs, true, kWork1, {1920, 0, 4800, 1560}, rect, 96, 144,
       {2208, 156, 3408, 1056}, true},
  };
  for (const auto& c : cases) {
    bool changed = !c.sizeChanged;
    EXPECT_EQ(MapRectBetweenWorkAreas(c.mode, c.sizeable, c.source, c.target, c.rect, c.dpiFrom, c.dpiTo, changed),
              c.expected)
        << c.name;
    EXPECT_EQ(changed, c.sizeChanged) << c.name;
  }
}

TEST(PlacementGeometry, ResolvesTheTargetMonitor) {
  struct {
    int index, current, count, expected;
  } cases[] = {
      {-1, 2, 3, 0},  // next after the last is the first
      {-2, 0, 3, 2},  // previous before the first is the last
      {-1, 0, 3, 1},  {-2, 2, 3, 1}, {1, 2, 3, 0}, {3, 0, 3, 2},
      {0, 1, 3, -1},  // no move
      {4, 0, 3, -1},  // N + 1
      {-3, 0, 3, -1}, {1, 0, 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ResolveMonitorPosition(c.index, c.current, c.count), c.expected)
        << c.index << " on " << c.current << " of " << c.count;
}

TEST(PlacementGeometry, RecognisesAndBuildsHalfSnaps) {
  EXPECT_EQ(GetHalfSnapKind(kWork1, {0, 0, 960, 1040}, true), skLeft);
  EXPECT_EQ(GetHalfSnapKind(kWork1, {0, 0, 961, 1040}, true), skLeft) << "one pixel of slack";
  EXPECT_EQ(GetHalfSnapKind(kWork1, {0, 0, 962, 1040}, true), skNone);
  EXPECT_EQ(GetHalfSnapKind(kWork1, {959, 0, 1920, 1040}, true), skRight);
  EXPECT_EQ(GetHalfSnapKind(kWork1, {0, 0, 960, 1040}, false), skNone) << "no pre-snap size kept";
  EXPECT_EQ(GetHalfSnapKind(kWork1, {0, 1, 960, 1040}, true), skNone);
  EXPECT_EQ(HalfSnapRect(skLeft, kWork2), (TRect{1920, 0, 3200, 1400}));
  EXPECT_EQ(HalfSnapRect(skRight, kWork2), (TRect{3200, 0, 4480, 1400}));
  EXPECT_EQ(HalfSnapRect(skMax, kWork2), kWork2);
  EXPECT_EQ(HalfSnapRect(skTopLeft, kWork2), TRect{});
}

TEST(PlacementGeometry, DragPreviewSnapsToNearEdges) {
  EXPECT_EQ(DragPreviewRect(400, 300, {1000, 500}, kWork1, 96), (TRect{800, 350, 1200, 650}));
  EXPECT_EQ(DragPreviewRect(400, 300, {230, 170}, kWork1, 96), (TRect{0, 0, 400, 300}));
  EXPECT_EQ(DragPreviewRect(400, 300, {1700, 880}, kWork1, 96), (TRect{1520, 740, 1920, 1040}));
  // 60 pixels off is beyond 50 at 96 DPI but within 75 at 144 DPI.
  EXPECT_EQ(DragPreviewRect(400, 300, {260, 500}, kWork1, 96).left, 60);
  EXPECT_EQ(DragPreviewRect(400, 300, {260, 500}, kWork1, 144).left, 0);
}

TEST(PlacementGeometry, SelectorLayoutsTheMiniature) {
  const TRects two{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
  const TRect vs{0, 0, 3840, 1080};
  const auto at96 = CalcSelectorLayout(two, vs, 96, false);
  EXPECT_EQ(at96.FrameSize, 8);
  EXPECT_EQ(at96.UnionRect, (TRect{0, 0, 384, 108}));
  EXPECT_EQ(at96.MonitorRects, (TRects{{8, 8, 200, 116}, {200, 8, 392, 116}}));
  EXPECT_EQ(SelectorMonitorIndexAt(at96, {199, 50}), 0);
  EXPECT_EQ(SelectorMonitorIndexAt(at96, {200, 50}), 1);
  EXPECT_EQ(SelectorMonitorIndexAt(at96, {4, 50}), -1) << "the frame is no monitor";
  EXPECT_EQ(SelectorClientToScreenPoint(at96, {200, 8}), (TPoint{1920, 0}));

  const auto at144 = CalcSelectorLayout(two, vs, 144, false);
  EXPECT_EQ(at144.FrameSize, 12);
  EXPECT_EQ(at144.UnionRect, (TRect{0, 0, 576, 162}));

  const auto rtl = CalcSelectorLayout(two, vs, 96, true);
  EXPECT_EQ(rtl.MonitorRects, (TRects{{200, 8, 392, 116}, {8, 8, 200, 116}})) << "the first monitor on the right";
  EXPECT_EQ(SelectorClientToScreenPoint(rtl, {392, 8}), (TPoint{0, 0}));

  // Negative coordinates: the monitor left of the primary starts the miniature.
  const auto left = CalcSelectorLayout({{0, 0, 1920, 1080}, {-1280, 0, 0, 1024}}, {-1280, 0, 1920, 1080}, 96, false);
  EXPECT_EQ(left.MonitorRects[1], (TRect{8, 8, 136, 110}));
  EXPECT_EQ(left.MonitorRects[0], (TRect{136, 8, 328, 116}));

  // A thumbnail never shrinks below two frames; a raised one is 2 pixels larger all round.
  const TRect tiny = SelectorScreenToClientRect(at96, {100, 100, 200, 150}, false);
  EXPECT_EQ(RectWidth(tiny), 16);
  EXPECT_EQ(RectHeight(tiny), 16);
  const TRect normal = SelectorScreenToClientRect(at96, {0, 0, 960, 540}, false);
  EXPECT_EQ(normal, (TRect{17, 17, 95, 53}));
  EXPECT_EQ(SelectorScreenToClientRect(at96, {0, 0, 960, 540}, true), (TRect{15, 15, 97, 55}));
}

TEST(PlacementGeometry, SelectorNumbersFollowTheDeviceList) {
  // Devices: panel, portrait, left monitor, a clone and a dark output (both filtered to empty);
  // the desktop lists the left monitor first.
  const TRect panel{0, 0, 1920, 1080}, portrait{1920, -400, 3000, 1520}, leftMonitor{-1280, 0, 0, 1024};
  const TRects devices{panel, portrait, leftMonitor, {}, {}};
  EXPECT_EQ(SelectorDisplayNumbers({leftMonitor, panel, portrait}, devices), (std::vector<int>{3, 1, 2}));
}

TEST(PlacementGeometry, ActionPointsAndBands) {
  const TRect area{16, 16, 192, 108};  // a monitor of the miniature less the frame
  EXPECT_EQ(LayoutActionRect(area, 0, 8, 8), (TRect{8, 8, 16, 16}));
  EXPECT_EQ(LayoutActionRect(area, 4, 8, 8), (TRect{100, 58, 108, 66})) << "the centre stays";
  EXPECT_EQ(LayoutActionRect(area, 8, 8, 8), (TRect{192, 108, 200, 116}));
  EXPECT_EQ(LayoutActionRect(area, 5, 16, 8), (TRect{184, 54, 200, 70})) << "a hot point is twice as large";
  EXPECT_EQ(LayoutActionRect(area, 9, 8, 8), TRect{});

  const TRects three{{0, 0, 100, 50}, {100, 0, 200, 50}, {200, 0, 300, 50}};
  EXPECT_EQ(SelectedMonitorsIndexes(three, {50, 10}, {150, 40}), (std::vector<int>{0, 1}));
  EXPECT_EQ(SelectedMonitorsIndexes(three, {250, 40}, {150, 10}), (std::vector<int>{1, 2})) << "normalized";
  EXPECT_EQ(SelectedMonitorsIndexes(three, {50, 10}, {50, 40}), (std::vector<int>{0})) << "a vertical line";
  EXPECT_EQ(SelectedMonitorsIndexes(three, {50, 10}, {250, 10}), (std::vector<int>{0, 1, 2})) << "a horizontal one";
  EXPECT_TRUE(SelectedMonitorsIndexes(three, {50, 10}, {50, 10}).empty()) << "a point is no band";
}

TEST(PlacementGeometry, MonitorMasks) {
  EXPECT_EQ(MonitorMaskFromText("03000000"), 3u);
  EXPECT_EQ(MonitorMaskFromText("FF000001"), 0x010000FFu);
  EXPECT_EQ(MonitorMaskFromText("ff000001"), 0x010000FFu);
  EXPECT_EQ(MonitorMaskFromText("0300000"), 0u);
  EXPECT_EQ(MonitorMaskFromText("030000000"), 0u);
  EXPECT_EQ(MonitorMaskFromText("0x000000"), 0u);
  EXPECT_EQ(MonitorMaskToText(3), "03000000");
  EXPECT_EQ(MonitorMaskToText(0x010000FF), "FF000001");
}

TEST(PlacementGeometry, MaximizeOverMonitorsSpansTheChosenWorkAreas) {
  struct {
    const char* name;
    TRects work;
    uint32_t mask;
    int own;
    TRect area;
    uint32_t resultMask;
    bool frameMode;
  } cases[] = {
      {"both of equal height", {kWork1, {1920, 0, 3840, 1040}}, 3, 0, {0, 0, 3840, 1040}, 3, true},
      {"mask 0 is all", {kWork1, {1920, 0, 3840, 1040}}, 0, 0, {0, 0, 3840, 1040}, 3, true},
      {"different heights: the common range", {kWork1, {1920, -200, 3840, 1200}}, 3, 0, {0, 0, 3840, 1040}, 3, true},
      {"stacked: the common width", {kWork1, {0, 1040, 1600, 2000}}, 3, 1, {0, 0, 1600, 2000}, 3, true},
      {"one of three", {kWork1, {1920, 0, 3840, 1040}, {3840, 0, 5760, 1040}}, 2, 0, {1920, 0, 3840, 1040}, 2,
       false},
      {"a mask naming no monitor: the own one", {kWork1, {1920, 0, 3840, 1040}}, 0x10, 1, {1920, 0, 3840, 1040}, 2,
       true},
  };
  for (const auto& c : cases) {
    const auto r = CalcDesktopMaximizeArea(c.work, c.mask, c.own);
    EXPECT_EQ(r.Area, c.area) << c.name;
    EXPECT_EQ(r.Mask, c.resultMask) << c.name;
    EXPECT_EQ(r.FrameMode, c.frameMode) << c.name;
  }
  // Frame beyond the edges, caption inside.
  EXPECT_EQ(FramedAreaRect({0, 0, 3840, 1040}, {8, 31, 8, 8}), (TRect{-8, -8, 3848, 1048}));
}

TEST(PlacementGeometry, SelectorChoiceOfSeveralMonitors) {
  const TRects monitors{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}, {3840, 0, 5760, 1080}};
  const TRects work{{0, 0, 1920, 1040}, {1920, 0, 3840, 1040}, {3840, 0, 5760, 1040}};
  uint32_t mask = 0;
  EXPECT_EQ(CalcSelectionRect(monitors, work, 0, 1, mask), (TRect{0, 0, 3840, 1040}));
  EXPECT_EQ(mask, 3u);
  EXPECT_EQ(CalcSelectionRect(monitors, work, 2, 0, mask), (TRect{0, 0, 5760, 1040}));
  EXPECT_EQ(mask, 7u);
  EXPECT_EQ(CalcSelectionRect(monitors, work, -1, 2, mask), work[2]) << "hovered, nothing pressed";
  EXPECT_EQ(mask, 4u);
  EXPECT_EQ(CalcSelectionRect(monitors, work, -1, -1, mask), TRect{});
  EXPECT_EQ(mask, 0u);
}

TEST(PlacementGeometry, SizeDialogUnits) {
  // 800x0_600 on a 1920 x 1080 work area and a 3840 x 1080 desktop.
  const auto state = ParseSizeDialogText("800x0_600", {1920, 1080}, {3840, 1080});
  EXPECT_TRUE(state[0].Checked);
  EXPECT_EQ(state[0].Unit, muPixels);
  EXPECT_EQ(state[0].Values, (std::array<int32_t, 3>{800, 41, 20}));
  EXPECT_FALSE(state[1].Checked);
  EXPECT_EQ(state[1].Values, (std::array<int32_t, 3>{600, 55, 55}));
  EXPECT_EQ(ComposeSizeDialogText(state), "800x0_600");

  const auto percent = ParseSizeDialogText("50%mx100%", {1920, 1080}, {3840, 1080});
  EXPECT_EQ(percent[0].Unit, muPercentOfCurrentMonitor);
  EXPECT_EQ(percent[0].Values, (std::array<int32_t, 3>{960, 50, 25}));
  EXPECT_EQ(percent[1].Unit, muPercentOfDesktop);
  EXPECT_EQ(ComposeSizeDialogText(percent), "50%mx100%");

  // Typing 50 into the width's percent-of-monitor edit.
  EXPECT_EQ(ConvertDimension(50, muPercentOfCurrentMonitor, muPixels, 1920, 3840), 960);
  EXPECT_EQ(ConvertDimension(50, muPercentOfCurrentMonitor, muPercentOfDesktop, 1920, 3840), 25);
  EXPECT_EQ(ConvertDimension(25, muPercentOfDesktop, muPercentOfCurrentMonitor, 1920, 3840), 50);
  EXPECT_EQ(ConvertDimension(10, muPixels, muPercentOfCurrentMonitor, 0, 0), 0) << "no division by zero";

  // An unreadable part stops the filling there; a dimension without a unit composes empty.
  const auto broken = ParseSizeDialogText("640xabc", {1920, 1080}, {3840, 1080});
  EXPECT_EQ(broken[0].Values[0], 640);
  EXPECT_EQ(broken[1].Unit, -1);
  EXPECT_EQ(ComposeSizeDialogText(broken), "640x");
}

TEST(PlacementGeometry, KeepsResizedWindowsVisible) {
  TRect nearRight{1500, 100, 2300, 700};
  EXPECT_TRUE(MakeRectVisibleIn(nearRight, kWork1));
  EXPECT_EQ(nearRight, (TRect{1120, 100, 1920, 700})) << "grows leftwards into view";
  TRect tooLarge{-50, 0, 2000, 1200};
  EXPECT_TRUE(MakeRectVisibleIn(tooLarge, kWork1));
  EXPECT_EQ(tooLarge, kWork1) << "cut to the area";
  TRect inside{10, 10, 100, 100};
  EXPECT_FALSE(MakeRectVisibleIn(inside, kWork1));
}

TEST(PlacementGeometry, ConsoleBufferGrowsWithTheWindow) {
  int32_t cols = 80, rows = 300;
  // 8 x 16 cells; 980 client pixels need 123 columns; 25 rows fit the old buffer.
  EXPECT_TRUE(ConsoleBufferForWindow(640, 400, 80, 25, 1000, 440, 20, 40, cols, rows));
  EXPECT_EQ(cols, 123);
  EXPECT_EQ(rows, 300);
  EXPECT_FALSE(ConsoleBufferForWindow(640, 400, 80, 25, 600, 300, 20, 40, cols, rows)) << "never shrinks";
  EXPECT_EQ(cols, 123);
  EXPECT_FALSE(ConsoleBufferForWindow(640, 400, 0, 25, 1000, 440, 20, 40, cols, rows)) << "no visible columns";
}

TEST(PlacementGeometry, AlignsWithShifts) {
  const TRect rect{100, 100, 900, 700};  // 800 x 600
  struct {
    int code;
    int32_t dx, dy;
    TPoint expected;
  } cases[] = {
      {4, 0, 0, {560, 220}},     // centred
      {10, 0, 0, {1120, 100}},   // right edge, vertical position kept
      {8, 10, 10, {1110, 430}},  // 10 pixels inside the bottom-right corner
      {4, 10, 10, {570, 230}},   // centre shifts right and down
      {11, 0, 0, {100, 0}},      // top edge, horizontal position kept
      {13, 10, 10, {100, 100}},  // no such code: nothing moves
      {-1, 0, 0, {100, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(AlignRectTopLeft(c.code, kWork1, rect, c.dx, c.dy), c.expected) << c.code;
  // 50 monitor percents put the left edge at the middle of the work area.
  const int32_t shift = ShiftToPixels(50, muPercentOfCurrentMonitor, RectWidth(kWork1), 3840);
  EXPECT_EQ(AlignRectTopLeft(0, kWork1, rect, shift, 0), (TPoint{960, 0}));
  EXPECT_EQ(ShiftToPixels(25, muPercentOfDesktop, 1920, 3840), 960);
  EXPECT_EQ(ShiftToPixels(-7, muPixels, 1920, 3840), -7);
}

TEST(PlacementGeometry, ShiftEditsTakeOneLeadingMinus) {
  EXPECT_TRUE(IsAcceptedShiftChar(L"12", 0, 0, L'-'));
  EXPECT_FALSE(IsAcceptedShiftChar(L"12", 1, 1, L'-')) << "only in front";
  EXPECT_FALSE(IsAcceptedShiftChar(L"-12", 0, 0, L'-')) << "only one";
  EXPECT_TRUE(IsAcceptedShiftChar(L"-12", 0, 1, L'-')) << "replacing the selected one";
  EXPECT_TRUE(IsAcceptedShiftChar(L"-12", 3, 3, L'5'));
  EXPECT_TRUE(IsAcceptedShiftChar(L"12", 2, 2, 8)) << "backspace";
  EXPECT_FALSE(IsAcceptedShiftChar(L"12", 2, 2, L'a'));
  EXPECT_EQ(ReadShiftText(L"-12", 5), -12);
  EXPECT_EQ(ReadShiftText(L"1-2", 5), 5) << "unreadable keeps the old shift";
  EXPECT_EQ(ReadShiftText(L"", 5), 5);
  EXPECT_EQ(ReadShiftText(L"99999999999", 5), 5);
}

}  // namespace
