// The multi-monitor center over fixture layouts: devices, monitor questions, scaling,
// subscribers, re-creation, publication and applying a layout.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "objectmodel/uMultiMonitorCenter.h"
#include "tests/support/MonitorFixtures.h"

using namespace monitorfixtures;

namespace {

struct TPublications {
  std::vector<std::vector<uint8_t>> Blocks;
  int Alive = 0;
  bool Accept = true;
};

class TRecordingPublisher : public TMonitorDataPublisher {
 public:
  explicit TRecordingPublisher(TPublications& log) : FLog(log) { ++FLog.Alive; }
  ~TRecordingPublisher() override { --FLog.Alive; }
  bool Publish(const std::vector<uint8_t>& block) override {
    FLog.Blocks.push_back(block);
    return FLog.Accept;
  }

 private:
  TPublications& FLog;
};

TMultiMonitorCenterSettings CenterBuild(TPublications& log) {
  TMultiMonitorCenterSettings s;
  s.Build = mmcbCenter;
  s.MakePublisher = [&log] { return std::make_unique<TRecordingPublisher>(log); };
  return s;
}

class TRecordingSubscriber : public IMMCenterSubscriber {
 public:
  std::vector<TMMCenterUpdateType> Updates;
  std::function<void()> During;
  void MultiMonitorCenterUpdated(TMMCenterUpdateType type) override {
    Updates.push_back(type);
    if (During) During();
  }
};

class MultiMonitorCenter : public ::testing::Test {
 protected:
  std::shared_ptr<TFixtureMonitorTopology> FTopology = MakeTopology(MixedDesk());
  TScopedMonitorTopology FScope{FTopology};

  void TearDown() override { FreeMultiMonitorCenter(); }
  TMonitorHandle Monitor(const wchar_t* name) { return FTopology->MonitorOf(name); }
};

}  // namespace

TEST_F(MultiMonitorCenter, DevicesOfAMixedDesk) {
  TMultiMonitorCenter center;
  const auto& d = center.Devices();
  ASSERT_EQ(d.size(), 5u);
  struct Expected {
    const wchar_t* name;
    const wchar_t* monitor;
    TRect real;
    bool attached;
    int cloneIndex;
    bool slave;
  } expected[] = {
      {L"\\\\.\\DISPLAY2", L"Built-in Panel", kPanelRect, true, kClone, false},
      {L"\\\\.\\DISPLAY3", L"Portrait DP", kPortraitRect, true, -1, false},
      {L"\\\\.\\DISPLAY1", L"Left HDMI", kLeftRect, true, -1, false},
      {L"\\\\.\\DISPLAY2", L"Beamer", kPanelRect, true, kPanel, true},
      {L"\\\\.\\DISPLAY4", L"Dark HDMI", {-32000, -32000, -32000, -32000}, false, -1, false},
  };
  for (size_t i = 0; i < d.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d[i].FDeviceIndex, static_cast<int>(i));
    EXPECT_EQ(d[i].FDeviceName, expected[i].name);
    EXPECT_EQ(d[i].FMonitorString, expected[i].monitor);
    EXPECT_EQ(d[i].FAdapterString, L"Fixture Display Adapter 0");
    EXPECT_EQ(d[i].IsAttached(), expected[i].attached);
    EXPECT_EQ(d[i].FCloneIndex, expected[i].cloneIndex);
    EXPECT_EQ(d[i].FCloneSlave, expected[i].slave);
    if (expected[i].attached) {
      EXPECT_EQ(d[i].FMonitorRealRect, expected[i].real);
    }
    EXPECT_FALSE(d[i].FNeedScaling);
  }
  EXPECT_EQ(d[kClone].FCloneSourceName, L"\\\\.\\DISPLAY4") << "the spare source of the panel's adapter";
  EXPECT_EQ(d[kPortrait].FOrientation, 1);
  EXPECT_EQ(d[kDark].FPositionX, -32000);
  EXPECT_TRUE(d[kPanel].IsPrimary());
  EXPECT_TRUE(d[kClone].IsPrimary());

  EXPECT_EQ(center.GetDesktopMonitorCount(), 3);
  TMonitors monitors;
  center.GetDesktopMonitors(monitors);
  EXPECT_EQ(monitors, (TMonitors{Monitor(L"\\\\.\\DISPLAY2"), Monitor(L"\\\\.\\DISPLAY3"),
                                 Monitor(L"\\\\.\\DISPLAY1")}));
  TRects rects;
  center.GetDesktopMonitorsPhysicalRects(rects);
  EXPECT_EQ(rects, (TRects{kPanelRect, kPortraitRect, kLeftRect}));
  center.GetMonitorRects(false, cfmSkip, rects);
  EXPECT_EQ(rects, (TRects{kPanelRect, kPortraitRect, kLeftRect, kPanelRect, {}}));
  center.GetMonitorRects(true, cfmMakeEmpty, rects);
  EXPECT_EQ(rects, (TRects{kPanelRect, kPortraitRect, kLeftRect, {}, {}}));
  center.GetMonitorRects(true, cfmSkip, rects);
  EXPECT_EQ(rects, (TRects{kPanelRect, kPortraitRect, kLeftRect, {}}));
}

TEST_F(MultiMonitorCenter, ModesOfTheTwoBuilds) {
  auto& listed = FTopology->Devices[2].Modes;  // DISPLAY3, the portrait monitor
  ASSERT_EQ(listed.front().DisplayFrequency, 75u);
  listed.erase(listed.begin());  // its current mode is missing from its list
  TMultiMonitorCenter config;
  const auto& portrait = config.Devices()[kPortrait];
  ASSERT_NE(portrait.CurrentMode(), nullptr);
  EXPECT_EQ(*portrait.CurrentMode(), (TDisplayMode{75, 32, 1920, 1080}));
  EXPECT_EQ(portrait.FModes.size(), 4u) << "three listed modes and the current 75 Hz one";
  EXPECT_TRUE(
      std::is_sorted(portrait.FModes.begin(), portrait.FModes.end(), [](const auto& a, const auto& b) {
        return std::tie(a.Width, a.Height, a.BitsPerPel, a.Frequency) <
               std::tie(b.Width, b.Height, b.BitsPerPel, b.Frequency);
      }));
  EXPECT_EQ(config.Devices()[kPanel].FModes.size(), 3u) << "the current mode is one of the list";
  EXPECT_EQ(config.Devices()[kDark].FCurrentModeIndex, -1);

  TPublications log;
  TMultiMonitorCenter center(CenterBuild(log));
  EXPECT_EQ(center.Devices()[kPortrait].FModes, (TDisplayModes{{75, 32, 1920, 1080}}));
  EXPECT_EQ(center.Devices()[kPortrait].FCurrentModeIndex, 0);
  EXPECT_TRUE(center.Devices()[kDark].FModes.empty());
  uint32_t w = 0, h = 0;
  EXPECT_TRUE(center.GetPreferredModeSize(kPortrait, w, h));
  EXPECT_EQ(w, 1920u);
  EXPECT_EQ(h, 1080u);
  EXPECT_FALSE(center.GetPreferredModeSize(42, w, h));
  EXPECT_EQ(w, 0u);
}

TEST_F(MultiMonitorCenter, MonitorQuestions) {
  TMultiMonitorCenter center;
  const TMonitorHandle left = Monitor(L"\\\\.\\DISPLAY1");
  const TMonitorHandle panel = Monitor(L"\\\\.\\DISPLAY2");
  TRect r;
  EXPECT_TRUE(center.IsPrimaryMonitor(panel));
  EXPECT_FALSE(center.IsPrimaryMonitor(left));
  EXPECT_FALSE(center.IsPrimaryMonitor(nullptr));
  EXPECT_TRUE(center.GetDesktopMonitorRect(left, r));
  EXPECT_EQ(r, kLeftRect);
  EXPECT_FALSE(center.GetDesktopMonitorRect(reinterpret_cast<TMonitorHandle>(0x5), r));
  EXPECT_EQ(r, TRect{});
  EXPECT_TRUE(center.GetDesktopMonitorWorkRect(panel, r));
  EXPECT_EQ(r, MakeRect(0, 0, 1920, 1040));

  EXPECT_TRUE(center.GetDesktopMonitorRectForPoint({-10, -10}, r));
  EXPECT_EQ(r, kLeftRect);
  EXPECT_TRUE(center.GetDesktopMonitorRectForPoint({2500, -399}, r));
  EXPECT_EQ(r, kPortraitRect);
  EXPECT_TRUE(center.GetDesktopMonitorWorkRectForPoint({-10, 1000}, r));
  EXPECT_EQ(r, MakeRect(-1280, 0, 0, 984));
  EXPECT_TRUE(center.GetDesktopMonitorRectForRect({1800, 1000, 2200, 1200}, r));
  EXPECT_EQ(r, kPortraitRect);
  EXPECT_TRUE(center.GetDesktopMonitorWorkRectForRect({-100, 0, 500, 100}, r));
  EXPECT_EQ(r, MakeRect(0, 0, 1920, 1040));

  const auto window = reinterpret_cast<TWindowHandle>(0x1234);
  FTopology->WindowRects[window] = {-900, 500, -100, 900};
  EXPECT_TRUE(center.GetDesktopMonitorRectForWindow(window, r));
  EXPECT_EQ(r, kLeftRect);
  EXPECT_TRUE(center.GetDesktopMonitorWorkRectForWindow(window, r));
  EXPECT_EQ(r, MakeRect(-1280, 0, 0, 984));
  EXPECT_FALSE(center.GetDesktopMonitorRectForWindow(reinterpret_cast<TWindowHandle>(0x9), r));
  EXPECT_EQ(r, TRect{});

  EXPECT_EQ(center.GetDeviceIndexFromHMonitor(left), kLeft);
  EXPECT_EQ(center.GetDeviceIndexFromHMonitor(panel), kPanel) << "the master, not its duplicate";
  EXPECT_EQ(center.GetDeviceIndexFromHMonitor(nullptr), -1);
  EXPECT_EQ(center.GetHMonitorFromDeviceIndex(kLeft), left);
  EXPECT_EQ(center.GetHMonitorFromDeviceIndex(-1), nullptr);
  EXPECT_EQ(center.GetHMonitorFromDeviceIndex(5), nullptr);
  EXPECT_EQ(center.GetHMonitorFromDeviceIndex(kDark), nullptr);

  EXPECT_TRUE(center.DeviceExists(L"\\\\.\\DISPLAY3"));
  EXPECT_TRUE(center.DeviceExists(L"\\\\.\\DISPLAY4"));
  EXPECT_FALSE(center.DeviceExists(L"\\\\.\\DISPLAY5"));
  EXPECT_EQ(center.GetMonitorString(L"\\\\.\\DISPLAY3"), L"Portrait DP");
  EXPECT_EQ(center.GetMonitorString(L"nothing"), L"(Default Monitor)");
  EXPECT_EQ(center.GetAdapterString(L"nothing"), L"Standard VGA");
  EXPECT_EQ(center.GetMonitorStringByIndex(kDark), L"Dark HDMI");
  EXPECT_EQ(center.GetMonitorStringByIndex(9), L"(Default Monitor)");

  int attached = 10, detached = 20;
  center.CountDevices(attached, detached);
  EXPECT_EQ(attached, 12) << "portrait and left; the primary and the duplicate do not count";
  EXPECT_EQ(detached, 21);

  TDisplayDeviceMenuItems items;
  center.GetDisplayDeviceMenuItems(items, false, false);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[3].DeviceIndex, kDark);
  EXPECT_EQ(items[3].Number, 5);
  EXPECT_FALSE(items[3].Attached);
  center.GetDisplayDeviceMenuItems(items, true, true);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].MonitorString, L"Portrait DP");
  EXPECT_EQ(items[1].MonitorString, L"Left HDMI");
}

TEST_F(MultiMonitorCenter, ScaledMonitorMapsBetweenPhysicalAndLogicalPoints) {
  // A 3840 x 2160 monitor right of a 1920 x 1080 primary, seen by a program that is not DPI
  // aware at half its size.
  std::vector<TFixtureOutput> outputs(2);
  outputs[0].DesktopRect = {0, 0, 1920, 1080};
  outputs[1].DesktopRect = {1920, 0, 5760, 2160};
  outputs[1].VirtualRect = {1920, 0, 3840, 1080};
  auto topology = MakeTopology(outputs);
  TScopedMonitorTopology scope(topology);
  TMultiMonitorCenter center;
  const auto& big = center.Devices()[1];
  EXPECT_TRUE(big.FNeedScaling);
  EXPECT_EQ(big.FRealSize, 3840);
  EXPECT_EQ(big.FVirtualSize, 1920);
  const TMonitorHandle monitor = big.FMonitorHandle;

  TPoint points[] = {{1920, 0}, {5759, 2159}, {3000, 1001}};
  center.MapPhysicalToLogicalPoints(monitor, points, 3);
  EXPECT_EQ(points[0], MakePointXY(1920, 0));
  EXPECT_EQ(points[1], MakePointXY(3840, 1080)) << "MulDiv rounds 1919.5 up";
  EXPECT_EQ(points[2], MakePointXY(2460, 501));
  center.MapLogicalToPhysicalPoints(monitor, points, 1);
  EXPECT_EQ(points[0], MakePointXY(1920, 0));

  TPoint unchanged[] = {{100, 200}};
  center.MapPhysicalToLogicalPoints(center.Devices()[0].FMonitorHandle, unchanged, 1);
  EXPECT_EQ(unchanged[0], MakePointXY(100, 200));
  center.MapPhysicalToLogicalPoints(nullptr, unchanged, 1);
  EXPECT_EQ(unchanged[0], MakePointXY(100, 200));

  EXPECT_EQ(center.GetMonitorFromPhysicalPoint({5000, 2000}), monitor);
  EXPECT_EQ(center.GetMonitorFromPhysicalPoint({1919, 5}), center.Devices()[0].FMonitorHandle);
  EXPECT_EQ(center.GetMonitorFromPhysicalPoint({-1, 0}), nullptr);

  // The free function answers through the process's instance only.
  TPoint p[] = {{5759, 2159}};
  MapPhysicalToLogicalPoints(monitor, p, 1);
  EXPECT_EQ(p[0], MakePointXY(5759, 2159));
  CreateMultiMonitorCenter();
  MapPhysicalToLogicalPoints(monitor, p, 1);
  EXPECT_EQ(p[0], MakePointXY(3840, 1080));
}

// An attached output without a current mode has no size: points are left as they are instead
// of being divided by 0.
TEST_F(MultiMonitorCenter, AnOutputWithoutSizeMapsNoPoints) {
  std::vector<TFixtureOutput> outputs(2);
  outputs[0].DesktopRect = {0, 0, 1920, 1080};
  outputs[1].DesktopRect = {1920, 0, 3840, 1080};
  auto topology = MakeTopology(outputs);
  topology->DisplayConfigAvailable = false;  // the device list alone, as read from the settings
  for (auto& entry : topology->Devices)
    if (entry.HasCurrent && entry.Current.PositionX == 1920) entry.Current.PelsWidth = entry.Current.PelsHeight = 0;
  TScopedMonitorTopology scope(topology);
  TMultiMonitorCenter center;
  const auto& d = center.Devices()[1];
  ASSERT_TRUE(d.IsAttached());
  EXPECT_EQ(d.FRealSize, 0);
  TPoint points[] = {{2000, 500}};
  center.MapPhysicalToLogicalPoints(d.FMonitorHandle, points, 1);
  EXPECT_EQ(points[0], MakePointXY(2000, 500));
  center.MapLogicalToPhysicalPoints(d.FMonitorHandle, points, 1);
  EXPECT_EQ(points[0], MakePointXY(2000, 500));
}

TEST_F(MultiMonitorCenter, PortraitMonitorSeenScaled) {
  // A portrait monitor scaled for this process: sizes compare heights.
  std::vector<TFixtureOutput> outputs(2);
  outputs[0].DesktopRect = {0, 0, 1920, 1080};
  outputs[1].DesktopRect = {1920, 0, 3360, 2560};  // 2560 x 1440 turned a quarter
  outputs[1].Rotation = 3;
  outputs[1].VirtualRect = {1920, 0, 2640, 1280};
  TScopedMonitorTopology scope(MakeTopology(outputs));
  TMultiMonitorCenter center;
  const auto& d = center.Devices()[1];
  EXPECT_EQ(d.FMonitorRealRect, MakeRect(1920, 0, 3360, 2560));
  EXPECT_EQ(d.FRealSize, 2560);
  EXPECT_EQ(d.FVirtualSize, 1280);
  EXPECT_EQ(d.FOrientation, 3);
  TPoint p[] = {{3359, 2559}};
  center.MapPhysicalToLogicalPoints(d.FMonitorHandle, p, 1);
  EXPECT_EQ(p[0], MakePointXY(2640, 1280));
}

TEST_F(MultiMonitorCenter, FallsBackToDisplayDevicesWithoutDisplayConfig) {
  FTopology->DisplayConfigAvailable = false;
  TMultiMonitorCenter center;
  const auto& d = center.Devices();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].FDeviceName, L"\\\\.\\DISPLAY1");
  EXPECT_EQ(d[0].FMonitorString, L"Left HDMI");
  EXPECT_EQ(d[2].FMonitorRealRect, kPortraitRect);
  EXPECT_EQ(d[2].FOrientation, 1);
  EXPECT_FALSE(d[3].IsAttached());
  EXPECT_EQ(center.GetDesktopMonitorCount(), 3);
  EXPECT_EQ(d[1].FMonitorString, L"Built-in Panel") << "the first monitor of a duplicated output";
}

TEST_F(MultiMonitorCenter, SubscribersGetNotifiedOnACopy) {
  TMultiMonitorCenter center;
  auto a = std::make_shared<TRecordingSubscriber>();
  auto b = std::make_shared<TRecordingSubscriber>();
  center.Subscribe(a);
  center.Subscribe(b);
  center.Subscribe(a);
  a->During = [&] { center.Unsubscribe(a); };  // leaving during a notification is safe
  center.NotifySubscribers(mmcutMonitorsOnly);
  EXPECT_EQ(a->Updates.size(), 2u) << "a was listed twice when the notification began";
  EXPECT_EQ(b->Updates, (std::vector<TMMCenterUpdateType>{mmcutMonitorsOnly}));
  EXPECT_EQ(center.GetSubscribers(), (TMMCenterSubscribers{b}));
  center.Unsubscribe(a);
  EXPECT_EQ(center.GetSubscribers().size(), 1u);
}

TEST_F(MultiMonitorCenter, RecreationMovesSubscribersAndSeesTheNewLayout) {
  EXPECT_FALSE(RecreateMultiMonitorCenter()) << "no instance yet";
  EXPECT_FALSE(UpdateMultiMonitorCenter());
  CreateMultiMonitorCenter();
  auto first = GetMultiMonitorCenter();
  ASSERT_TRUE(first);
  CreateMultiMonitorCenter();
  EXPECT_EQ(GetMultiMonitorCenter(), first) << "created once";
  auto subscriber = std::make_shared<TRecordingSubscriber>();
  SubscribeMultiMonitorCenter(subscriber);

  auto outputs = MixedDesk();
  outputs[4].Active = true;  // the dark output joins the desktop above the panel
  outputs[4].DesktopRect = {0, -1080, 1920, 0};
  FTopology->Build(outputs);
  ASSERT_TRUE(RecreateMultiMonitorCenter());
  auto second = GetMultiMonitorCenter();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->GetDesktopMonitorCount(), 4);
  EXPECT_EQ(GetMonitorCount(), 4);
  EXPECT_EQ(subscriber->Updates, (std::vector<TMMCenterUpdateType>{mmcutAllInfo}));
  EXPECT_EQ(first->GetSubscribers(), second->GetSubscribers());

  ASSERT_TRUE(UpdateMultiMonitorCenter());
  EXPECT_EQ(subscriber->Updates.back(), mmcutMonitorsOnly);
  UnsubscribeMultiMonitorCenter(subscriber);
  EXPECT_TRUE(second->GetSubscribers().empty());
}

TEST_F(MultiMonitorCenter, UpdateReadsMovedWorkAreas) {
  CreateMultiMonitorCenter();
  auto center = GetMultiMonitorCenter();
  const TMonitorHandle left = Monitor(L"\\\\.\\DISPLAY1");
  for (auto& m : FTopology->Monitors)
    if (m.MonitorHandle == left) m.MonitorInfo.rcWork = {-1280, 40, 0, 1024};  // taskbar moved up
  TRect r;
  center->GetDesktopMonitorWorkRect(left, r);
  EXPECT_EQ(r, MakeRect(-1280, 0, 0, 984));
  ASSERT_TRUE(UpdateMultiMonitorCenter());
  center->GetDesktopMonitorWorkRect(left, r);
  EXPECT_EQ(r, MakeRect(-1280, 40, 0, 1024));
}

TEST_F(MultiMonitorCenter, NoUpdateOrRecreationWhileALayoutIsApplied) {
  CreateMultiMonitorCenter();
  auto center = GetMultiMonitorCenter();
  bool updated = true, recreated = true, changing = false;
  FTopology->OnSetDisplayConfig = [&] {
    changing = center->IsChangingDisplaySettings();
    updated = UpdateMultiMonitorCenter();
    recreated = RecreateMultiMonitorCenter();
  };
  TMMCInfo infos;
  center->GetDeviceInfos(infos);
  EXPECT_TRUE(center->ApplyDisplaySettings(infos));
  EXPECT_TRUE(changing);
  EXPECT_FALSE(updated);
  EXPECT_FALSE(recreated);
  EXPECT_FALSE(center->IsChangingDisplaySettings());
  EXPECT_EQ(GetMultiMonitorCenter(), center);
}

TEST_F(MultiMonitorCenter, ApplyingTheReadLayoutGivesBackTheSameSourceModes) {
  TMultiMonitorCenter center;
  TMMCInfo infos;
  center.GetDeviceInfos(infos);
  ASSERT_EQ(infos.size(), 5u);
  EXPECT_TRUE(infos[kPanel].Primary);
  EXPECT_EQ(infos[kPortrait].MonitorRect, kPortraitRect);
  ASSERT_TRUE(center.ApplyDisplaySettings(infos));
  ASSERT_EQ(FTopology->SetConfigCalls.size(), 1u);
  const auto& call = FTopology->SetConfigCalls[0];
  EXPECT_EQ(call.Flags, kSdcApply | kSdcUseSuppliedDisplayConfig | kSdcSaveToDatabase);
  // Panel and its duplicate share one source; the portrait and the left monitor have their
  // own; the dark output gets nothing.
  ASSERT_EQ(call.Paths.size(), 4u);
  ASSERT_EQ(call.Modes.size(), 3u);
  auto sourceRect = [](const TDisplayConfigModeInfo& m) {
    return TRect{m.sourceMode.position.x, m.sourceMode.position.y,
                 m.sourceMode.position.x + static_cast<int32_t>(m.sourceMode.width),
                 m.sourceMode.position.y + static_cast<int32_t>(m.sourceMode.height)};
  };
  EXPECT_EQ(sourceRect(call.Modes[0]), kPanelRect);
  EXPECT_EQ(sourceRect(call.Modes[1]), kPortraitRect) << "a display turned a quarter stays tall";
  EXPECT_EQ(sourceRect(call.Modes[2]), kLeftRect);
  EXPECT_EQ(call.Paths[0].sourceInfo.id, call.Paths[1].sourceInfo.id);
  EXPECT_EQ(call.Paths[0].targetInfo.id, 0x101u);
  EXPECT_EQ(call.Paths[1].targetInfo.id, 0x103u);
  EXPECT_EQ(call.Paths[2].targetInfo.rotation, kDisplayConfigRotationRotate90);
  for (const auto& p : call.Paths) {
    EXPECT_TRUE(IsPathActive(p));
    EXPECT_EQ(p.targetInfo.modeInfoIdx, kDisplayConfigPathModeIdxInvalid);
    EXPECT_LT(p.sourceInfo.modeInfoIdx, call.Modes.size());
  }
  std::set<uint32_t> sources;
  for (const auto& p : call.Paths) sources.insert(p.sourceInfo.id);
  EXPECT_EQ(sources.size(), 3u);

  // Refresh rates: tested for the three desktop monitors, then stored, then applied.
  const auto& changes = FTopology->ChangeCalls;
  ASSERT_EQ(changes.size(), 7u);
  EXPECT_EQ(changes[1].Device, L"\\\\.\\DISPLAY3");
  EXPECT_EQ(changes[1].Mode.Fields, kDmDisplayFrequency);
  EXPECT_EQ(changes[1].Mode.DisplayFrequency, 75u);
  EXPECT_EQ(changes[1].Flags, kCdsTest);
  EXPECT_EQ(changes[4].Flags, kCdsUpdateRegistry | kCdsNoReset);
  EXPECT_TRUE(changes[6].Device.empty());
  EXPECT_FALSE(changes[6].HasMode);
}

TEST_F(MultiMonitorCenter, DuplicatedDisplaysAtDifferentPlacesShareTheNearerPosition) {
  TMultiMonitorCenter center;
  TMMCInfo infos;
  center.GetDeviceInfos(infos);
  infos[kPanel].PositionX = -300;
  infos[kPanel].PositionY = 200;
  infos[kClone].PositionX = -100;
  infos[kClone].PositionY = -50;
  ASSERT_TRUE(center.ApplyDisplaySettings(infos));
  const auto& mode = FTopology->SetConfigCalls.at(0).Modes.at(0);
  EXPECT_EQ(mode.sourceMode.position, MakePointXY(-100, 200));
}

TEST_F(MultiMonitorCenter, WithoutDisplayConfigEachOutputIsTestedThenStored) {
  TMultiMonitorCenter center;
  TMMCInfo infos;
  center.GetDeviceInfos(infos);
  FTopology->SetDisplayConfigResult = 87;
  // The left monitor's settings fail their test and are not stored.
  FTopology->OnChangeDisplaySettings = [](const TFixtureMonitorTopology::TChangeCall& call) {
    return (call.Device == L"\\\\.\\DISPLAY1" && call.HasMode && call.Mode.Fields != kDmDisplayFrequency) ? -2
                                                                                                          : 0;
  };
  EXPECT_TRUE(center.ApplyDisplaySettings(infos));
  std::vector<std::wstring> stored;
  for (const auto& c : FTopology->ChangeCalls) {
    if (!c.HasMode || c.Mode.Fields == kDmDisplayFrequency || (c.Flags & kCdsTest)) continue;
    stored.push_back(c.Device);
    if (c.Device == L"\\\\.\\DISPLAY3") {
      EXPECT_EQ(c.Mode.PelsWidth, 1080u) << "a quarter-turned output is set tall";
      EXPECT_EQ(c.Mode.PelsHeight, 1920u);
      EXPECT_EQ(c.Mode.DisplayOrientation, 1u);
    }
    if (c.Device == L"\\\\.\\DISPLAY2") {
      EXPECT_TRUE(c.Flags & kCdsSetPrimary);
    }
    if (c.Device == L"\\\\.\\DISPLAY4") {
      EXPECT_EQ(c.Mode.PelsWidth, 0u);
      EXPECT_EQ(c.Mode.PelsHeight, 0u);
    }
  }
  // Panel, portrait, the panel's duplicate and the dark output (kept detached).
  EXPECT_EQ(stored, (std::vector<std::wstring>{L"\\\\.\\DISPLAY2", L"\\\\.\\DISPLAY3", L"\\\\.\\DISPLAY2",
                                               L"\\\\.\\DISPLAY4"}));
  EXPECT_TRUE(FTopology->ChangeCalls.back().Device.empty());

  FTopology->OnChangeDisplaySettings = [](const TFixtureMonitorTopology::TChangeCall& call) {
    return call.Device.empty() ? -1 : 0;
  };
  EXPECT_FALSE(center.ApplyDisplaySettings(infos));
}

TEST_F(MultiMonitorCenter, CenterBuildPublishesEveryDevice) {
  TPublications log;
  {
    TMultiMonitorCenter center(CenterBuild(log));
    EXPECT_TRUE(center.IsPublished());
    EXPECT_EQ(log.Alive, 1);
    ASSERT_EQ(log.Blocks.size(), 1u);
    TMonitorDataRecords records;
    ASSERT_TRUE(DecodeMonitorData(log.Blocks[0].data(), log.Blocks[0].size(), records));
    const TMonitorDataRecords expected = {
        {L"\\\\.\\DISPLAY2", kPanelRect, true, false}, {L"\\\\.\\DISPLAY3", kPortraitRect, true, false},
        {L"\\\\.\\DISPLAY1", kLeftRect, true, false},  {L"\\\\.\\DISPLAY2", kPanelRect, true, true},
        {L"\\\\.\\DISPLAY4", {}, false, false},
    };
    EXPECT_EQ(records, expected);
  }
  EXPECT_EQ(log.Alive, 0) << "the block goes with its instance";

  TMultiMonitorCenter config;
  EXPECT_FALSE(config.IsPublished());

  log.Accept = false;
  TMultiMonitorCenter refused(CenterBuild(log));
  EXPECT_FALSE(refused.IsPublished());
  EXPECT_EQ(log.Alive, 0);

  TScopedMonitorTopology empty(std::make_shared<TFixtureMonitorTopology>());
  const size_t before = log.Blocks.size();
  TMultiMonitorCenter none(CenterBuild(log));
  EXPECT_EQ(none.GetDeviceCount(), 0);
  EXPECT_EQ(log.Blocks.size(), before) << "no devices, no block";
}

TEST_F(MultiMonitorCenter, ARecreatedCenterPublishesWhileThePreviousStillHoldsItsBlock) {
  TPublications log;
  CreateMultiMonitorCenter(CenterBuild(log));
  EXPECT_EQ(log.Alive, 1);
  ASSERT_TRUE(RecreateMultiMonitorCenter());
  EXPECT_EQ(log.Blocks.size(), 2u);
  EXPECT_EQ(log.Alive, 1) << "the previous instance withdrew its block after the new one published";
  FreeMultiMonitorCenter();
  EXPECT_EQ(log.Alive, 0);
}

namespace {
// Holds the reading of the devices until it is let go.
class TGatedTopology : public TFixtureMonitorTopology {
 public:
  using TFixtureMonitorTopology::TFixtureMonitorTopology;
  int32_t GetDisplayConfigTargetName(const TLuid& adapter, uint32_t targetId, std::wstring& name) override {
    FOpen.wait();
    return TFixtureMonitorTopology::GetDisplayConfigTargetName(adapter, targetId, name);
  }
  void Open() { FGate.set_value(); }

 private:
  std::promise<void> FGate;
  std::shared_future<void> FOpen = FGate.get_future().share();
};
}  // namespace

TEST_F(MultiMonitorCenter, ACreationOnItsOwnThreadIsWaitedForByItsReadersAndByTheRelease) {
  auto gated = std::make_shared<TGatedTopology>(MixedDesk());
  TScopedMonitorTopology scope{gated};
  {
    // A reader that comes while the devices are still read gets the instance, not nothing.
    TPublications log;
    std::thread creation = BeginMultiMonitorCenter(CenterBuild(log));
    ASSERT_TRUE(creation.joinable());
    std::atomic<bool> reading{false};
    std::shared_ptr<IMultiMonitorCenter> seen;
    std::thread reader([&] {
      reading = true;
      seen = GetMultiMonitorCenter();
    });
    while (!reading) std::this_thread::yield();
    gated->Open();
    reader.join();
    creation.join();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen, GetMultiMonitorCenter());
    EXPECT_EQ(seen->GetDesktopMonitorCount(), 3);
    EXPECT_EQ(log.Blocks.size(), 1u);
    seen.reset();
    FreeMultiMonitorCenter();
    EXPECT_EQ(log.Alive, 0);
  }
  {
    // Released before the devices were read: the instance does not land afterwards.
    auto again = std::make_shared<TGatedTopology>(MixedDesk());
    TScopedMonitorTopology inner{again};
    TPublications log;
    std::thread creation = BeginMultiMonitorCenter(CenterBuild(log));
    std::thread release([] { FreeMultiMonitorCenter(); });
    again->Open();
    release.join();
    creation.join();
    EXPECT_EQ(GetMultiMonitorCenter(), nullptr);
    EXPECT_EQ(log.Alive, 0);
  }
  // With an instance in place nothing is begun.
  TPublications log;
  CreateMultiMonitorCenter(CenterBuild(log));
  EXPECT_FALSE(BeginMultiMonitorCenter(CenterBuild(log)).joinable());
}

namespace {
// Fails while the devices are built from the display configuration.
class TFailingTopology : public TFixtureMonitorTopology {
 public:
  using TFixtureMonitorTopology::TFixtureMonitorTopology;
  int32_t GetDisplayConfigTargetName(const TLuid& adapter, uint32_t targetId, std::wstring& name) override {
    if (targetId == 0x102) throw std::runtime_error("target name");
    return TFixtureMonitorTopology::GetDisplayConfigTargetName(adapter, targetId, name);
  }
};
}  // namespace

TEST_F(MultiMonitorCenter, AFailureWhileBuildingIsReportedAndTheDevicesSoFarAreKept) {
  auto topology = std::make_shared<TFailingTopology>(MixedDesk());
  TScopedMonitorTopology scope(topology);
  TMultiMonitorCenter center;
  EXPECT_EQ(topology->ReadsBegun, 1);
  EXPECT_EQ(topology->ReadsEnded, 1);
  EXPECT_EQ(topology->FaultsReported, 1);
  ASSERT_EQ(center.GetDeviceCount(), 1) << "the panel was read before the portrait monitor failed";
  EXPECT_EQ(center.GetDesktopMonitorCount(), 1);
}

TEST_F(MultiMonitorCenter, FreeFunctionsWithoutAnInstanceEnumerateDirectly) {
  TMonitors monitors;
  GetMonitors(monitors);
  EXPECT_EQ(monitors.size(), 3u);
  EXPECT_EQ(monitors[0], Monitor(L"\\\\.\\DISPLAY1")) << "display-device order";
  EXPECT_EQ(GetMonitorCount(), 3);

  TDisplayDeviceMenuItems items;
  GetDisplayDeviceMenuItems(items, false, false);
  ASSERT_EQ(items.size(), 4u) << "the duplicate is left out";
  EXPECT_EQ(items[0].MonitorString, L"Built-in Panel");
  EXPECT_TRUE(items[0].Primary);
  EXPECT_EQ(items[0].CloneIndex, kClone);
  EXPECT_FALSE(items[3].Attached);
  FTopology->DisplayConfigAvailable = false;
  GetDisplayDeviceMenuItems(items, true, true);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].MonitorString, L"Left HDMI");
  EXPECT_EQ(items[1].MonitorString, L"Portrait DP");
  FTopology->DisplayConfigAvailable = true;

  TRect r;
  EXPECT_TRUE(GetMonitorRectFromCenter(Monitor(L"\\\\.\\DISPLAY3"), r));
  EXPECT_EQ(r, kPortraitRect);
  TRects rects;
  GetWorkAreasFromCenter(rects);
  EXPECT_EQ(rects.size(), 3u);
  GetMonitorRectsFromCenter(true, cfmSkip, rects);
  EXPECT_EQ(rects, (TRects{kPanelRect, kPortraitRect, kLeftRect, {}}));
  EXPECT_EQ(IndexOfMonitorRectFromCenter(Monitor(L"\\\\.\\DISPLAY1"), {}), 2);

  const auto window = reinterpret_cast<TWindowHandle>(0x77);
  FTopology->WindowRects[window] = {2000, 0, 2100, 100};
  GetWindowMonitorWorkRect(window, r);
  EXPECT_EQ(r, kPortraitRect);

  CreateMultiMonitorCenter();
  GetMonitors(monitors);
  EXPECT_EQ(monitors[0], Monitor(L"\\\\.\\DISPLAY2")) << "device order of the center";
  EXPECT_EQ(IndexOfMonitorRectFromCenter(Monitor(L"\\\\.\\DISPLAY1"), {}), kLeft);
  EXPECT_EQ(IndexOfMonitor(monitors, Monitor(L"\\\\.\\DISPLAY3")), 1);
  EXPECT_EQ(IndexOfMonitor(monitors, nullptr), -1);
  GetWindowMonitorWorkRect(window, r);
  EXPECT_EQ(r, kPortraitRect);
}
