// Monitor enumeration and the display configuration over fixture layouts.
#include <gtest/gtest.h>

#include "support/MonitorTopology.h"
#include "support/uMultiMonRoutines.h"
#include "tests/support/MonitorFixtures.h"

using namespace monitorfixtures;

namespace {

class MultiMonRoutines : public ::testing::Test {
 protected:
  std::shared_ptr<TFixtureMonitorTopology> FTopology = MakeTopology(MixedDesk());
  TScopedMonitorTopology FScope{FTopology};

  std::vector<std::wstring> UsedTargetNames(const TDisplayConfigInfo& info) {
    std::vector<std::wstring> names;
    for (int u : info.UsedTargets) {
      std::wstring name;
      GetDisplayConfigTargetName(info.Paths[u].targetInfo, name);
      names.push_back(name);
    }
    return names;
  }
};

}  // namespace

TEST_F(MultiMonRoutines, DeviceOrderPutsThePanelFirstAndGivesTheDarkOutputASpareSource) {
  TDisplayConfigInfo info;
  ASSERT_EQ(QueryDisplayConfigInfo(info), kErrorSuccess);
  EXPECT_EQ(UsedTargetNames(info), (std::vector<std::wstring>{L"Built-in Panel", L"Portrait DP", L"Left HDMI",
                                                              L"Beamer", L"Dark HDMI"}));
  // The dark output's first path named the left monitor's source; it now has one of its own.
  const auto& dark = info.Paths[info.UsedTargets[kDark]];
  EXPECT_FALSE(IsPathActive(dark));
  std::wstring source;
  GetDisplayConfigSourceName(dark.sourceInfo, source);
  EXPECT_EQ(source, L"\\\\.\\DISPLAY4");
  EXPECT_TRUE(FTopology->LoggedErrors.empty());
}

TEST_F(MultiMonRoutines, DuplicatedDisplaysFindEachOther) {
  TDisplayConfigInfo info;
  ASSERT_EQ(QueryDisplayConfigInfo(info), kErrorSuccess);
  EXPECT_EQ(FindClonePath(kPanel, info), kClone);
  EXPECT_EQ(FindClonePath(kClone, info), kPanel);
  for (int i : {kPortrait, kLeft, kDark, -1, 99}) EXPECT_EQ(FindClonePath(i, info), -1) << i;
  TDisplayConfigPathSourceInfo spare;
  ASSERT_TRUE(FindSourceModeForMonitor(info, info.Paths[info.UsedTargets[kPanel]].sourceInfo, spare));
  EXPECT_EQ(spare.id, 3u);
}

TEST_F(MultiMonRoutines, SourceRectanglesKeepAPortraitDisplayTall) {
  TRects rects;
  GetDisplayConfigSourceRects(false, cfmSkip, rects);
  EXPECT_EQ(rects, (TRects{kPanelRect, kPortraitRect, kLeftRect, kPanelRect, {}}));
  GetDisplayConfigSourceRects(true, cfmSkip, rects);
  EXPECT_EQ(rects, (TRects{kPanelRect, kPortraitRect, kLeftRect, {}}));
  GetDisplayConfigSourceRects(true, cfmMakeEmpty, rects);
  EXPECT_EQ(rects, (TRects{kPanelRect, kPortraitRect, kLeftRect, {}, {}}));
}

TEST_F(MultiMonRoutines, DisplayDeviceRectanglesAndSettings) {
  TRects rects;
  GetDisplayDeviceRects(rects);
  // DISPLAY1-5: left, panel, portrait, two unused sources.
  EXPECT_EQ(rects, (TRects{kLeftRect, kPanelRect, kPortraitRect, {}, {}}));
  TDevMode mode;
  ASSERT_TRUE(GetDisplaySettings(L"\\\\.\\DISPLAY3", mode));
  EXPECT_EQ(mode.PelsWidth, 1920u) << "the stored size is normalised, larger first";
  EXPECT_EQ(mode.PelsHeight, 1080u);
  EXPECT_EQ(mode.DisplayOrientation, 1u);
  EXPECT_FALSE(GetDisplaySettings(L"\\\\.\\DISPLAY4", mode)) << "an unused source has no settings";
  EXPECT_FALSE(GetDisplaySettings(L"\\\\.\\DISPLAY99", mode));
}

TEST_F(MultiMonRoutines, MonitorRectsListEveryDesktopRectangleOnce) {
  TRects rects;
  GetMonitorRects(true, cfmSkip, rects);
  EXPECT_EQ(rects, (TRects{kPanelRect, kPortraitRect, kLeftRect, {}}));
  const TMonitorHandle portrait = FTopology->MonitorOf(L"\\\\.\\DISPLAY3");
  EXPECT_EQ(IndexOfMonitorRect(portrait, {}), 1);
  EXPECT_EQ(IndexOfMonitorRect(portrait, {kLeftRect, kPortraitRect}), 1);
  EXPECT_EQ(IndexOfMonitorRect(reinterpret_cast<TMonitorHandle>(0x777), {}), -1);
}

TEST_F(MultiMonRoutines, WithoutDisplayConfigEverythingFallsBackToTheDevices) {
  FTopology->DisplayConfigAvailable = false;
  TDisplayConfigPaths paths;
  TDisplayConfigModes modes;
  EXPECT_EQ(QueryDisplayConfigArrays(kQdcAllPaths, paths, modes), kErrorOldWinVersion);
  TDisplayConfigInfo info;
  EXPECT_EQ(QueryDisplayConfigInfo(info), kErrorOldWinVersion);
  TDisplayConfigTargetPreferredMode preferred;
  EXPECT_EQ(GetDisplayConfigTargetPreferredMode({}, preferred), kErrorOldWinVersion);
  TRects rects;
  GetMonitorRects(true, cfmSkip, rects);
  EXPECT_EQ(rects, (TRects{kLeftRect, kPanelRect, kPortraitRect, {}, {}}));
}

TEST_F(MultiMonRoutines, QueryRetriesWhileTheBufferIsTooSmallAndRejectsEmptyAnswers) {
  FTopology->InsufficientBufferAnswers = 3;
  TDisplayConfigPaths paths;
  TDisplayConfigModes modes;
  EXPECT_EQ(QueryDisplayConfigArrays(kQdcAllPaths, paths, modes), kErrorSuccess);
  EXPECT_EQ(paths.size(), FTopology->Paths.size());
  EXPECT_EQ(QueryDisplayConfigArrays(kQdcOnlyActivePaths, paths, modes), kErrorSuccess);
  EXPECT_EQ(paths.size(), 4u);

  FTopology->InsufficientBufferAnswers = 1000;  // a layout that never settles
  EXPECT_EQ(QueryDisplayConfigArrays(kQdcAllPaths, paths, modes), kErrorInsufficientBuffer);
  EXPECT_TRUE(paths.empty());
  FTopology->InsufficientBufferAnswers = 0;

  FTopology->QueryResult = 87;
  EXPECT_EQ(QueryDisplayConfigArrays(kQdcAllPaths, paths, modes), 87);
  FTopology->QueryResult = kErrorSuccess;

  FTopology->Modes.clear();
  EXPECT_EQ(QueryDisplayConfigArrays(kQdcAllPaths, paths, modes), kErrorInvalidData);
  EXPECT_TRUE(paths.empty());
  EXPECT_TRUE(modes.empty());
}

TEST_F(MultiMonRoutines, InactiveTargetWithoutSpareSourceIsLoggedAndKept) {
  // Every source of the adapter is in use: no spare for the dark output.
  std::erase_if(FTopology->Paths, [](const TDisplayConfigPathInfo& p) { return p.sourceInfo.id >= 3; });
  TDisplayConfigInfo info;
  ASSERT_EQ(QueryDisplayConfigInfo(info), kErrorSuccess);
  ASSERT_EQ(FTopology->LoggedErrors.size(), 1u);
  const std::string& line = FTopology->LoggedErrors[0];
  const std::string head =
      "[ERROR] uMultiMonRoutines.ValidateSourceInfoForInactivePaths failed: SpareSourceInfo = nil. "
      "Additional data: paths = (" +
      std::to_string(FTopology->Paths.size()) + "; ";
  EXPECT_EQ(line.substr(0, head.size()), head);
  EXPECT_NE(line.find("), modes = (" + std::to_string(FTopology->Modes.size()) + "; "), std::string::npos);
  EXPECT_EQ(line.back(), ')');
  // Hexadecimal of the raw records, upper case.
  EXPECT_NE(line.find(BytesToHex(FTopology->Paths.data(), sizeof(TDisplayConfigPathInfo))),
            std::string::npos);
  ASSERT_EQ(info.UsedTargets.size(), 5u);
  EXPECT_EQ(info.Paths[info.UsedTargets[kDark]].sourceInfo.id, 0u);
}

TEST_F(MultiMonRoutines, InactiveTargetWithoutAPathFromTheSpareSourceIsDropped) {
  auto& paths = FTopology->Paths;
  const uint32_t darkTarget = 0x104;
  std::erase_if(paths, [&](const TDisplayConfigPathInfo& p) {
    return p.targetInfo.id == darkTarget && p.sourceInfo.id == 3;
  });
  TDisplayConfigInfo info;
  ASSERT_EQ(QueryDisplayConfigInfo(info), kErrorSuccess);
  ASSERT_EQ(FTopology->LoggedErrors.size(), 1u);
  EXPECT_EQ(FTopology->LoggedErrors[0].rfind(
                "[ERROR] uMultiMonRoutines.FindPathForAdapterSourceTarget failed: PathInfo not found. "
                "Additional data: paths = (",
                0),
            0u);
  EXPECT_EQ(UsedTargetNames(info),
            (std::vector<std::wstring>{L"Built-in Panel", L"Portrait DP", L"Left HDMI", L"Beamer"}));
}

TEST_F(MultiMonRoutines, PathIndexesSortBySignedAdapterThenSourceThenTarget) {
  TDisplayConfigPaths paths(4);
  paths[0].targetInfo.adapterId = {5, 0};
  paths[0].sourceInfo.id = 1;
  paths[1].targetInfo.adapterId = {9, -1};  // a negative high part sorts first
  paths[1].sourceInfo.id = 7;
  paths[2].targetInfo.adapterId = {5, 0};
  paths[2].sourceInfo.id = 0;
  paths[2].targetInfo.id = 9;
  paths[3].targetInfo.adapterId = {5, 0};
  paths[3].sourceInfo.id = 0;
  paths[3].targetInfo.id = 2;
  TDisplayConfigPathIndexes indexes;
  MakePathIndexes(paths, indexes);
  EXPECT_EQ(indexes, (TDisplayConfigPathIndexes{1, 3, 2, 0}));
}

TEST_F(MultiMonRoutines, UsedTargetsSortAdaptersBeforeTechnology) {
  auto outputs = MixedDesk();
  outputs[0].Adapter = 1;  // the left monitor moves to a second adapter
  auto topology = MakeTopology(outputs);
  TScopedMonitorTopology scope(topology);
  TDisplayConfigInfo info;
  ASSERT_EQ(QueryDisplayConfigInfo(info), kErrorSuccess);
  EXPECT_EQ(UsedTargetNames(info), (std::vector<std::wstring>{L"Built-in Panel", L"Portrait DP", L"Beamer",
                                                              L"Dark HDMI", L"Left HDMI"}));
  // Unless the second adapter's identifier has a negative high part.
  for (auto& p : topology->Paths)
    if (p.targetInfo.adapterId.LowPart == 0x1001) p.targetInfo.adapterId.HighPart = -2;
  ASSERT_EQ(QueryDisplayConfigInfo(info), kErrorSuccess);
  EXPECT_EQ(UsedTargetNames(info)[0], L"(Default Monitor)") << "the renamed adapter is unknown to the names";
  EXPECT_EQ(info.Paths[info.UsedTargets[0]].targetInfo.adapterId.HighPart, -2);
}

TEST_F(MultiMonRoutines, DesktopMonitorsAndWorkAreas) {
  EXPECT_EQ(GetSystemMonitorCount(), 3);
  TRect r;
  GetVirtualScreenRect(r);
  EXPECT_EQ(r, MakeRect(-1280, -400, 3000, 1520));
  TMonitors monitors;
  GetMonitorsInDeviceOrder(monitors);
  ASSERT_EQ(monitors.size(), 3u);
  EXPECT_EQ(monitors[0], FTopology->MonitorOf(L"\\\\.\\DISPLAY1"));
  TRects work;
  GetMonitorWorkRectsInDeviceOrder(work);
  EXPECT_EQ(work, (TRects{{-1280, 0, 0, 984}, {0, 0, 1920, 1040}, kPortraitRect}));

  TDesktopMonitorInfos infos;
  GetDesktopMonitorInfos(infos);
  EXPECT_EQ(IndexOfMonitorDevice(infos, L"\\\\.\\DISPLAY2"), 1);
  EXPECT_EQ(IndexOfMonitorDevice(infos, L"\\\\.\\display2"), -1) << "names compare exactly";

  const auto window = reinterpret_cast<TWindowHandle>(0x4242);
  FTopology->WindowRects[window] = {-600, 100, 100, 400};  // mostly on the left monitor
  GetWindowWorkArea(window, r);
  EXPECT_EQ(r, MakeRect(-1280, 0, 0, 984));
  GetWindowWorkArea(reinterpret_cast<TWindowHandle>(0x999), r);
  EXPECT_EQ(r, MakeRect(0, 0, 1920, 1040)) << "no monitor: the system work area";
  EXPECT_TRUE(GetMonitorWorkArea(nullptr, r));
  EXPECT_EQ(r, MakeRect(0, 0, 1920, 1040));
  EXPECT_FALSE(GetMonitorRect(nullptr, r));
  EXPECT_EQ(r, TRect{});
}

TEST_F(MultiMonRoutines, NamesAndTheirDefaults) {
  EXPECT_EQ(GetDisplayAdapterName(L"\\\\.\\DISPLAY2"), L"Fixture Display Adapter 0");
  EXPECT_EQ(GetDisplayAdapterName(L"\\\\.\\DISPLAY77"), L"Standard VGA");
  EXPECT_EQ(GetMonitorDeviceString(L"\\\\.\\DISPLAY2"), L"Built-in Panel");
  EXPECT_EQ(GetMonitorDeviceString(L"\\\\.\\DISPLAY4"), L"(Default Monitor)");

  TDisplayConfigInfo info;
  ASSERT_EQ(QueryDisplayConfigInfo(info), kErrorSuccess);
  const auto& target = info.Paths[info.UsedTargets[kLeft]].targetInfo;
  auto& entry = FTopology->Targets[{TFixtureMonitorTopology::LuidKey(target.adapterId), target.id}];
  std::wstring name;
  entry.FriendlyName.clear();
  EXPECT_EQ(GetDisplayConfigTargetName(target, name), kErrorSuccess);
  EXPECT_EQ(name, L"Generic non-PnP Monitor");
  entry.NameResult = 31;
  EXPECT_EQ(GetDisplayConfigTargetName(target, name), 31);
  EXPECT_EQ(name, L"(Default Monitor)");

  entry.Preferred.width = 1200;
  entry.Preferred.height = 1920;
  TDisplayConfigTargetPreferredMode preferred;
  ASSERT_EQ(GetDisplayConfigTargetPreferredMode(target, preferred), kErrorSuccess);
  EXPECT_EQ(preferred.width, 1920u);
  EXPECT_EQ(preferred.height, 1200u);
}

TEST_F(MultiMonRoutines, ModesAndOrientations) {
  EXPECT_EQ(GetSupportedDisplayOrientations(L"\\\\.\\DISPLAY3"), 7u);
  EXPECT_EQ(GetDisplayModeCount(L"\\\\.\\DISPLAY3"), 4);
  TDisplayModes modes;
  GetDisplayModes(L"\\\\.\\DISPLAY3", modes);
  ASSERT_EQ(modes.size(), 4u);
  EXPECT_EQ(modes.front(), (TDisplayMode{60, 32, 1024, 768}));
  EXPECT_EQ(modes[2], (TDisplayMode{60, 32, 1920, 1080}));
  EXPECT_EQ(modes.back(), (TDisplayMode{75, 32, 1920, 1080}));

  auto& entry = FTopology->Devices[0];
  entry.Modes = {{}, {}};
  entry.Modes[0].Fields = entry.Modes[1].Fields = kDmDisplayOrientation;
  entry.Modes[0].PelsWidth = 600;  // a portrait-only mode is stored larger first
  entry.Modes[0].PelsHeight = 800;
  entry.Modes[0].BitsPerPel = 16;
  entry.Modes[1].PelsWidth = 800;
  entry.Modes[1].PelsHeight = 600;
  entry.Modes[1].BitsPerPel = 8;
  GetDisplayModes(L"\\\\.\\DISPLAY1", modes);
  EXPECT_EQ(modes, (TDisplayModes{{0, 8, 800, 600}, {0, 16, 800, 600}}));
  EXPECT_EQ(GetSupportedDisplayOrientations(L"\\\\.\\DISPLAY1"), 7u);
}

TEST_F(MultiMonRoutines, SettingsOfTheScreenWhenNoDeviceAnswers) {
  FTopology->Devices.clear();
  FTopology->ScreenDc.PelsWidth = 1024;
  FTopology->ScreenDc.PelsHeight = 1280;
  FTopology->ScreenDc.BitsPerPel = 24;
  TDevMode mode;
  ASSERT_TRUE(GetDisplaySettings(L"", mode));
  EXPECT_EQ(mode.PelsWidth, 1280u);
  EXPECT_EQ(mode.PelsHeight, 1024u);
  EXPECT_EQ(mode.BitsPerPel, 24u);
  EXPECT_EQ(mode.Fields, kDmPelsWidth | kDmPelsHeight | kDmBitsPerPel | kDmPosition);
  EXPECT_FALSE(GetDisplaySettings(L"\\\\.\\DISPLAY1", mode));
  TDisplayDevices devices;
  GetDisplayDevices(devices, true);
  EXPECT_TRUE(devices.empty());
}

TEST_F(MultiMonRoutines, MirroringDriversAreListedOnlyWhenAsked) {
  FTopology->Devices[3].Device.StateFlags |= kDisplayDeviceMirroringDriver;
  TDisplayDevices devices;
  GetDisplayDevices(devices, false);
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[3].DeviceIndex, 4) << "the index is the enumeration's";
  GetDisplayDevices(devices, true);
  EXPECT_EQ(devices.size(), 5u);
}
