// Window size texts: parsing and display, unit conversion and pixels on fixture monitor layouts,
// and alignment of real windows against the screen's work area.
#include "objectmodel/WinSizeRoutines.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "support/MonitorTopology.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

TFixtureOutput Output(TRect desktop, TRect work) {
  TFixtureOutput o;
  o.DesktopRect = desktop;
  o.WorkRect = work;
  return o;
}

// Monitor A 1920 x 1080 at the origin (work area without a 40-pixel taskbar) and monitor B
// 1280 x 1024 to its right: a virtual screen 3200 pixels wide.
std::shared_ptr<TFixtureMonitorTopology> TwoMonitors() {
  auto t = std::make_shared<TFixtureMonitorTopology>(std::vector<TFixtureOutput>{
      Output({0, 0, 1920, 1080}, {0, 0, 1920, 1040}), Output({1920, 0, 3200, 1024}, {1920, 0, 3200, 1024})});
  t->WorkAreaSetting = {0, 0, 1920, 1040};
  return t;
}

std::shared_ptr<TFixtureMonitorTopology> OneMonitor() {
  auto t = std::make_shared<TFixtureMonitorTopology>(
      std::vector<TFixtureOutput>{Output({0, 0, 1600, 900}, {0, 0, 1600, 860})});
  t->WorkAreaSetting = {0, 0, 1600, 860};
  return t;
}

}  // namespace

TEST(WinSizeRoutines, ValueTexts) {
  struct Case {
    const char* text;
    int number;
    bool given;
    int unit;
  } cases[] = {
      {"0_100%m", 100, false, suMonitorPercents},
      {"75%", 75, true, suPercents},
      {"640", 640, true, suPixels},
      {"50%M", 50, true, suMonitorPercents},
      {"-20", -20, true, suPixels},
      {"0", 0, true, suPixels},
      {"0_7", 7, false, suPixels},
  };
  for (const auto& c : cases) {
    int number = -1, unit = -1;
    bool given = false;
    TextToSizeValue(c.text, number, given, unit);
    EXPECT_EQ(number, c.number) << c.text;
    EXPECT_EQ(given, c.given) << c.text;
    EXPECT_EQ(unit, c.unit) << c.text;
    EXPECT_EQ(SizeValueToText(number, given, unit), c.text == std::string("50%M") ? "50%m" : c.text);
  }
  for (const char* bad : {"", "abc", "0_", "12px", "%"}) {
    int number = 0, unit = 0;
    bool given = false;
    EXPECT_THROW(TextToSizeValue(bad, number, given, unit), EConvertError) << bad;
  }
  EXPECT_EQ(SizeUnitToText(1), "monitor_percents");
  EXPECT_EQ(TextToSizeUnit("PERCENTS"), suPercents);
  EXPECT_EQ(TextToSizeUnit("inches"), suPixels);
}

TEST(WinSizeRoutines, DisplayTexts) {
  EXPECT_EQ(WindowSizeToDisplayText("", "?"), "0x0");
  EXPECT_EQ(WindowSizeToDisplayText("50%mx600", "?"), "50%m x 600");
  EXPECT_EQ(WindowSizeToDisplayText("0_50%mx600", "?"), "? x 600");
  EXPECT_EQ(WindowSizeToDisplayText("75%X0_10", "-"), "75% x -");
  EXPECT_EQ(WindowSizeListToDisplayText("50%mx600;640x480"), "50%m x 600;640 x 480;");
  EXPECT_EQ(WindowSizeListToDisplayText("0_1x2;;"), "- x 2;");
  EXPECT_EQ(WindowSizeListToDisplayText(""), "");
}

// One name per size, for the configuration program's lists and the hook library's menu alike.
TEST(WinSizeRoutines, SizeNames) {
  const struct {
    const char* Size;
    const char* Name;
  } cases[] = {
      {"100%mx100%m", "whole"}, {"100%Mx100%M", "whole"}, {"640x480", "640 x 480"},
      {"100%x100%", "100% x 100%"}, {"0_640x480", "same x 480"}, {"0_100%mx0_100%m", "same x same"},
      {"50%mx100%m", "50%m x 100%m"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowSizeName(c.Size, "whole", "same"), c.Name) << c.Size;
  EXPECT_EQ(WindowSizeName("100%mx100%m", "", "same"), "100%m x 100%m") << "no word: its numbers";
}

TEST(WinSizeRoutines, UnitConversionOnFixtureLayouts) {
  TestWindow window(TestWindow::Options{.show = false});
  {
    auto two = TwoMonitors();
    two->WindowRects[window.hwnd()] = {100, 100, 500, 400};  // on monitor A
    TScopedMonitorTopology scope(two);
    struct Case {
      int value, from, to, width, height;
    } cases[] = {
        {50, suMonitorPercents, suPixels, 960, 520},  // of A's work area 1920 x 1040
        {50, suPercents, suPixels, 1600, 540},        // of the virtual screen 3200 x 1080
        {960, suPixels, suMonitorPercents, 50, 92},   // 960 * 100 / 1040 = 92
        {50, suMonitorPercents, suPercents, 30, 48},  // 1920 * 50 / 3200, 1040 * 50 / 1080
        {30, suPercents, suMonitorPercents, 50, 31},  // 3200 * 30 / 1920, 1080 * 30 / 1040
        {333, suPixels, suPixels, 333, 333},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(ConvertWidthUnits(window.hwnd(), c.value, c.from, c.to), c.width) << c.value << " " << c.from;
      EXPECT_EQ(ConvertHeightUnits(window.hwnd(), c.value, c.from, c.to), c.height)
          << c.value << " " << c.from;
    }
  }
  {
    TScopedMonitorTopology scope(OneMonitor());
    // With one monitor both percent units mean the work area: they convert 1 : 1.
    EXPECT_EQ(ConvertWidthUnits(window.hwnd(), 37, suPercents, suMonitorPercents), 37);
    EXPECT_EQ(ConvertHeightUnits(window.hwnd(), 37, suMonitorPercents, suPercents), 37);
    EXPECT_EQ(ConvertWidthUnits(window.hwnd(), 50, suPercents, suPixels), 800);
  }
}

TEST(WinSizeRoutines, PixelsOnFixtureLayouts) {
  TestWindow window(TestWindow::Options{.show = false});
  auto two = TwoMonitors();
  two->WindowRects[window.hwnd()] = {2000, 100, 2400, 400};  // on monitor B
  TScopedMonitorTopology scope(two);

  int x = -1, y = -1;
  CalcWindowSizeValue(window.hwnd(), 50, suMonitorPercents, true, false, 25, suPercents, true, false, true, x,
                      y);
  EXPECT_EQ(x, 1920 + 640);  // half of B's width, from B's left
  EXPECT_EQ(y, 270);         // a quarter of the virtual screen's height
  CalcWindowSizeValue(window.hwnd(), 100, suPixels, true, true, 10, suMonitorPercents, true, true, false, x,
                      y);
  EXPECT_EQ(x, 3100);             // 100 pixels back from the virtual screen's right edge
  EXPECT_EQ(y, 1024 * 90 / 100);  // 100 - 10 percent of B's height
  x = y = -1;
  CalcWindowSizeValue(window.hwnd(), 5, suPixels, false, false, 5, suPixels, false, false, false, x, y);
  EXPECT_EQ(x, -1);  // nothing given, nothing written
  EXPECT_EQ(y, -1);

  int width = 11, height = 22;
  WindowSizeTextToPixels(window.hwnd(), "50%mx0_7", false, false, width, height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 22);
  WindowSizeTextToPixels(window.hwnd(), "640", false, false, width, height);  // not two values
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 22);
  int px = 0, py = 0;
  WindowPosTextToPixels(window.hwnd(), "10%mx50%m", false, false, px, py);
  EXPECT_EQ(px, 1920 + 128);
  EXPECT_EQ(py, 512);
  EXPECT_THROW(WindowSizeTextToPixels(window.hwnd(), "12qx5", false, false, width, height), EConvertError);
}

// Against the screen: one monitor, its work area as the system reports it.
TEST(WinSizeRoutines, AlignmentAgainstTheScreen) {
  RECT work{};
  ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  TestWindow window(TestWindow::Options{.rect = {100, 120, 500, 420}});
  RECT wr{};
  ::GetWindowRect(window.hwnd(), &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  const TRect none{};

  struct Case {
    int code;
    int xOffset, xUnit, yOffset, yUnit;
    int left, top;
  } cases[] = {
      {4, 0, 0, 0, 0, work.left + (work.right - work.left - w) / 2,
       work.top + (work.bottom - work.top - h) / 2},
      {0, 0, 0, 0, 0, work.left, work.top},
      {8, 0, 0, 0, 0, work.right - w, work.bottom - h},
      {9, 0, 0, 0, 0, work.left, wr.top},  // left edge, top kept
      {12, 0, 0, 0, 0, wr.left, work.bottom - h},
      {13, 10, 0, 10, 0, wr.left, wr.top},  // no such code: where it is
      {2, 10, suPixels, 0, 0, work.right - w - 10, work.top},
      {6, 10, suPixels, 10, suMonitorPercents, work.left + 10,
       work.bottom - h - (work.bottom - work.top) / 10},
  };
  for (const auto& c : cases) {
    int left = -1, top = -1;
    AlignWindowRect(c.code, none, window.hwnd(), c.xOffset, c.xUnit, c.yOffset, c.yUnit, false, 0, 0, left,
                    top);
    EXPECT_EQ(left, c.left) << "code " << c.code;
    EXPECT_EQ(top, c.top) << "code " << c.code;
  }

  // A size of its own and an area of the caller's.
  int left = 0, top = 0;
  AlignWindowRect(4, TRect{0, 0, 1000, 800}, window.hwnd(), 0, 0, 0, 0, false, 200, 100, left, top);
  EXPECT_EQ(left, 400);
  EXPECT_EQ(top, 350);
}

// A child window with a caption measures against its parent's client area.
TEST(WinSizeRoutines, ChildWindowsMeasureAgainstTheirParent) {
  TestWindow parent(TestWindow::Options{.rect = {50, 50, 650, 550}});
  TestWindow child(TestWindow::Options{.className = "ZqTestChild",
                                       .style = WS_CHILD | WS_CAPTION | WS_VISIBLE,
                                       .rect = {10, 10, 110, 110},
                                       .parentOrOwner = parent.hwnd()});
  RECT client{};
  ::GetClientRect(parent.hwnd(), &client);
  int width = 0, height = 0;
  WindowSizeTextToPixels(child.hwnd(), "50%mx25%", false, false, width, height);
  EXPECT_EQ(width, client.right / 2);
  EXPECT_EQ(height, client.bottom / 4);
}
