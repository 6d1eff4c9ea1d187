// The multi-monitor client on fixtures: the center's records joined with what a scaled process
// sees, desktop monitors and clones, point mapping between real and scaled coordinates, and the
// subscriber list that may change while it is being told.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hook/support/MultiMonitorCenterClient.h"

using namespace hook;

namespace {

TMonitorHandle Handle(uintptr_t value) {
  return reinterpret_cast<TMonitorHandle>(value);
}

// Two monitors as the center sees them (the second at 4K) and a clone of the first; the process
// is scaled to 50 % on the second monitor and sees no clone.
TMonitorDataRecords CenterRecords() {
  return {{L"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, true, false},
          {L"\\\\.\\DISPLAY2", {1920, 0, 5760, 2160}, true, false},
          {L"\\\\.\\DISPLAY3", {0, 0, 1920, 1080}, true, true}};
}

TDesktopMonitorInfos HostView() {
  TDesktopMonitorInfos infos(2);
  infos[0].MonitorHandle = Handle(0x10);
  infos[0].MonitorInfo.rcMonitor = {0, 0, 1920, 1080};
  infos[0].MonitorInfo.rcWork = {0, 0, 1920, 1040};
  infos[0].MonitorInfo.szDevice = L"\\\\.\\DISPLAY1";
  infos[1].MonitorHandle = Handle(0x20);
  infos[1].MonitorInfo.rcMonitor = {1920, 0, 3840, 1080};
  infos[1].MonitorInfo.rcWork = {1920, 0, 3840, 1040};
  infos[1].MonitorInfo.szDevice = L"\\\\.\\DISPLAY2";
  return infos;
}

TEST(MonitorClient, JoinsTheCentersDevicesWithTheHostsView) {
  TMultiMonitorCenterClient client;
  client.UpdateFrom(CenterRecords(), HostView());
  EXPECT_EQ(client.GetDeviceCount(), 3);
  EXPECT_EQ(client.GetDesktopMonitorCount(), 2) << "a clone is no desktop monitor";
  EXPECT_EQ(client.GetDesktopMonitors(), (TMonitors{Handle(0x10), Handle(0x20)}));
  EXPECT_EQ(client.GetMonitorRects(true, cfmMakeEmpty),
            (TRects{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}, {}}));
  EXPECT_EQ(client.GetMonitorRects(true, cfmSkip), (TRects{{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}}));
  EXPECT_EQ(client.GetDesktopMonitorsPhysicalRects(), (TRects{{0, 0, 1920, 1080}, {1920, 0, 5760, 2160}}));
  EXPECT_TRUE(client.IsPrimaryMonitor(Handle(0x10)));
  EXPECT_FALSE(client.IsPrimaryMonitor(Handle(0x20)));
  EXPECT_EQ(client.GetDeviceIndexFromHMonitor(Handle(0x20)), 1u);
  EXPECT_EQ(client.GetDeviceIndexFromHMonitor(Handle(0x99)), 4294967295u);
  EXPECT_EQ(client.GetMonitorFromPhysicalPoint({5000, 100}), Handle(0x20));
  EXPECT_EQ(client.GetMonitorFromPhysicalPoint({5760, 100}), nullptr) << "right edge exclusive";
  TRect work{};
  ASSERT_TRUE(client.GetDesktopMonitorWorkRectForPoint({3000, 2000}, work));
  EXPECT_EQ(work, (TRect{1920, 0, 3840, 1040}));
  // No records: the client keeps what it had.
  client.UpdateFrom({}, {});
  EXPECT_EQ(client.GetDeviceCount(), 3);
}

TEST(MonitorClient, MapsPointsOnScaledMonitorsOnly) {
  TMultiMonitorCenterClient client;
  client.UpdateFrom(CenterRecords(), HostView());
  struct {
    TMonitorHandle Monitor;
    TPoint Physical;
    TPoint Logical;
  } const cases[] = {
      {Handle(0x20), {1920 + 1920, 100}, {1920 + 960, 50}},
      {Handle(0x20), {1920, 0}, {1920, 0}},
      {Handle(0x10), {700, 300}, {700, 300}},  // same rectangles: unchanged
      {Handle(0x77), {700, 300}, {700, 300}},  // unknown monitor: unchanged
  };
  for (const auto& c : cases) {
    TPoint p = c.Physical;
    client.MapPhysicalToLogicalPoints(c.Monitor, &p, 1);
    EXPECT_EQ(p, c.Logical);
    client.MapLogicalToPhysicalPoints(c.Monitor, &p, 1);
    EXPECT_EQ(p, c.Physical);
  }
  TPoint untouched{1, 2};
  client.MapPhysicalToLogicalPoints(Handle(0x20), &untouched, 0);
  EXPECT_EQ(untouched, (TPoint{1, 2}));
}

TEST(MonitorClient, APortraitMonitorScalesAlongItsHeight) {
  TMultiMonitorCenterClient client;
  TDesktopMonitorInfos host(1);
  host[0].MonitorHandle = Handle(1);
  host[0].MonitorInfo.rcMonitor = {0, 0, 540, 960};
  host[0].MonitorInfo.szDevice = L"P";
  client.UpdateFrom({{L"P", {0, 0, 1080, 1920}, true, false}}, host);
  const auto& device = client.Devices().front();
  EXPECT_EQ(device.RealSize, 1920);
  EXPECT_EQ(device.VirtualSize, 960);
}

class TRecordingSubscriber : public IMMCenterSubscriber {
 public:
  explicit TRecordingSubscriber(TMultiMonitorCenterClient& client) : FClient(client) {}
  void OnMMCenterUpdate(TMMCenterUpdateType reason) override {
    Reasons.push_back(reason);
    if (LeaveOnCall) FClient.Unsubscribe(Self.lock());
  }
  std::vector<TMMCenterUpdateType> Reasons;
  bool LeaveOnCall = false;
  std::weak_ptr<TRecordingSubscriber> Self;

 private:
  TMultiMonitorCenterClient& FClient;
};

TEST(MonitorClient, SubscribersMayLeaveWhileTheyAreTold) {
  TMultiMonitorCenterClient client;
  auto a = std::make_shared<TRecordingSubscriber>(client);
  a->Self = a;
  a->LeaveOnCall = true;
  client.Subscribe(a);
  client.Subscribe(a);
  client.NotifySubscribers(mmcutAllInfo);
  EXPECT_EQ(a->Reasons.size(), 2u) << "the copy taken before the calls is told in full";
  EXPECT_EQ(client.GetSubscribers().size(), 0u);
  EXPECT_EQ(MonitorIndexToMask(-1), 0u);
  EXPECT_EQ(MonitorIndexToMask(0), 1u);
  EXPECT_EQ(MonitorIndexToMask(3), 8u);
}

}  // namespace
