// The visible frame of a window reported in physical pixels, brought back to the logical
// pixels of the monitor it is on, over a fixture with one scaled monitor.
#include <gtest/gtest.h>
#include <windows.h>

#include "objectmodel/uMultiMonitorCenter.h"
#include "support/WinFuncsPlacement.h"

namespace {

class FrameBounds : public ::testing::Test {
 protected:
  // A 1920 x 1080 primary and, right of it, a 3840 x 2160 monitor that this process sees at
  // half its size.
  std::shared_ptr<TFixtureMonitorTopology> FTopology = [] {
    std::vector<TFixtureOutput> outputs(2);
    outputs[0].DesktopRect = {0, 0, 1920, 1080};
    outputs[1].DesktopRect = {1920, 0, 5760, 2160};
    outputs[1].VirtualRect = {1920, 0, 3840, 1080};
    return std::make_shared<TFixtureMonitorTopology>(outputs);
  }();
  TScopedMonitorTopology FScope{FTopology};
  void SetUp() override { CreateMultiMonitorCenter(); }
  void TearDown() override { FreeMultiMonitorCenter(); }
};

bool Same(const RECT& a, const RECT& b) {
  return ::EqualRect(&a, &b) != FALSE;
}

}  // namespace

TEST_F(FrameBounds, TheScaledMonitorConvertsItsFrame) {
  const RECT window{2000, 100, 2400, 500};
  const RECT physical{2080, 200, 2880, 1000};
  RECT out;
  const HMONITOR monitor = FindFrameBoundsMonitor(window, physical, out);
  EXPECT_EQ(static_cast<TMonitorHandle>(monitor), FTopology->MonitorOf(L"\\\\.\\DISPLAY2"));
  EXPECT_TRUE(Same(out, window));
  ConvertFrameBounds(window, physical, out);
  EXPECT_TRUE(Same(out, window));
}

TEST_F(FrameBounds, AnUnscaledMonitorKeepsTheFrame) {
  const RECT window{100, 100, 500, 500};
  const RECT frame{107, 100, 493, 493};  // the visible frame inside the window's borders
  RECT out;
  const HMONITOR monitor = FindFrameBoundsMonitor(window, frame, out);
  EXPECT_EQ(static_cast<TMonitorHandle>(monitor), FTopology->MonitorOf(L"\\\\.\\DISPLAY1"));
  EXPECT_TRUE(Same(out, frame));
}

TEST_F(FrameBounds, WithoutMonitorsTheFrameStays) {
  FreeMultiMonitorCenter();
  TScopedMonitorTopology empty(std::make_shared<TFixtureMonitorTopology>());
  const RECT window{0, 0, 10, 10}, frame{1, 1, 9, 9};
  RECT out;
  EXPECT_EQ(FindFrameBoundsMonitor(window, frame, out), nullptr);
  EXPECT_TRUE(Same(out, frame));
}
