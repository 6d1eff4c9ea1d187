// The whole road of the monitor data: a fixture topology read by the center, published in the
// named mapping, and read by a second process the way a hook library reads it.
#include <gtest/gtest.h>
#include <windows.h>

#include "objectmodel/uMultiMonitorCenter.h"
#include "support/MonitorDataMapping.h"
#include "tests/support/MonitorFixtures.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace monitorfixtures;
using namespace zqtest;

namespace {

std::string UniqueName(const char* what) {
  return "Local\\ZqTest_" + std::string(what) + "_" + std::to_string(::GetCurrentProcessId());
}

TMultiMonitorCenterSettings CenterPublishingTo(const std::string& name) {
  TMultiMonitorCenterSettings s;
  s.Build = mmcbCenter;
  s.MakePublisher = [name] { return CreateMonitorDataMappingPublisher(name); };
  return s;
}

// Left of the primary, the primary, a portrait monitor and a duplicate of the primary.
std::vector<TFixtureOutput> ThreeMonitorsAndAClone() {
  auto outputs = MixedDesk();
  outputs.pop_back();  // no dark output
  return outputs;
}

}  // namespace

// Checks the block against the three-monitor layout; the exit code tells which check failed.
ZQ_TEST_CHILD(check_three_monitors) {
  TMonitorDataRecords r;
  if (!ReadMonitorDataMapping(r, args.at(0))) return 1;
  if (r.size() != 4) return 2;
  const TMonitorDataRecords expected = {
      {L"\\\\.\\DISPLAY2", kPanelRect, true, false},
      {L"\\\\.\\DISPLAY3", kPortraitRect, true, false},
      {L"\\\\.\\DISPLAY1", kLeftRect, true, false},
      {L"\\\\.\\DISPLAY2", kPanelRect, true, true},
  };
  for (size_t i = 0; i < r.size(); ++i)
    if (!(r[i] == expected[i])) return 10 + static_cast<int>(i);
  return 0;
}

ZQ_TEST_CHILD(count_records) {
  TMonitorDataRecords r;
  if (!ReadMonitorDataMapping(r, args.at(0))) return 100;
  int desktop = 0;
  for (const auto& record : r) desktop += IsDesktopMonitorRecord(record) ? 1 : 0;
  return static_cast<int>(r.size()) * 10 + desktop;
}

class MonitorDataPath : public ::testing::Test {
 protected:
  std::shared_ptr<TFixtureMonitorTopology> FTopology = MakeTopology(ThreeMonitorsAndAClone());
  TScopedMonitorTopology FScope{FTopology};
  void TearDown() override { FreeMultiMonitorCenter(); }
};

TEST_F(MonitorDataPath, ThreeMonitorsAndACloneReachASecondProcess) {
  const std::string name = UniqueName("path");
  CreateMultiMonitorCenter(CenterPublishingTo(name));
  ChildProcess child("check_three_monitors", {name});
  EXPECT_EQ(child.Wait(), 0u);
  FreeMultiMonitorCenter();
  ChildProcess after("count_records", {name});
  EXPECT_EQ(after.Wait(), 100u) << "the block ends with the center";
}

TEST_F(MonitorDataPath, TheCenterPublishesUnderTheProductName) {
  CreateMultiMonitorCenter(CenterPublishingTo(kMonitorDataMappingName));
  ChildProcess child("check_three_monitors", {kMonitorDataMappingName});
  EXPECT_EQ(child.Wait(), 0u);
}

TEST_F(MonitorDataPath, ARecreatedCenterWithMoreDevicesStillPublishes) {
  const std::string name = UniqueName("grow");
  auto small = ThreeMonitorsAndAClone();
  small.resize(2);  // the left monitor and the panel
  FTopology->Build(small);
  CreateMultiMonitorCenter(CenterPublishingTo(name));
  {
    ChildProcess child("count_records", {name});
    EXPECT_EQ(child.Wait(), 22u);
  }
  auto grown = MixedDesk();  // three monitors, a duplicate and an inactive output
  FTopology->Build(grown);
  ASSERT_TRUE(RecreateMultiMonitorCenter());
  {
    ChildProcess child("count_records", {name});
    EXPECT_EQ(child.Wait(), 53u);
  }
}

TEST_F(MonitorDataPath, NoDevicesNoBlock) {
  const std::string name = UniqueName("none");
  TScopedMonitorTopology empty(std::make_shared<TFixtureMonitorTopology>());
  CreateMultiMonitorCenter(CenterPublishingTo(name));
  ChildProcess child("count_records", {name});
  EXPECT_EQ(child.Wait(), 100u);
}

TEST(MultiMonitorCenterOnTheSystem, ReadsTheVirtualDesktop) {
  TMultiMonitorCenter center({mmcbConfig, {}});
  ASSERT_GE(center.GetDeviceCount(), 1);
  EXPECT_EQ(center.GetDesktopMonitorCount(), ::GetSystemMetrics(SM_CMONITORS));
  const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  EXPECT_TRUE(center.IsPrimaryMonitor(primary));
  TRect r;
  ASSERT_TRUE(center.GetDesktopMonitorRect(primary, r));
  EXPECT_EQ(r, MakeRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)));
  const int index = center.GetDeviceIndexFromHMonitor(primary);
  ASSERT_GE(index, 0);
  const auto& device = center.Devices()[index];
  EXPECT_EQ(device.FMonitorRealRect, r) << "an aware test program sees the physical rectangle";
  EXPECT_FALSE(device.FNeedScaling);
  EXPECT_FALSE(device.FModes.empty());
  TestWindow window;
  ASSERT_TRUE(center.GetDesktopMonitorWorkRectForWindow(window.hwnd(), r));
  RECT work;
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(r, ToTRect(work));
}
