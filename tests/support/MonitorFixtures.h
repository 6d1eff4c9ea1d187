// Monitor layouts shared by the monitor tests.
#pragma once

#include <memory>
#include <vector>

#include "support/MonitorTopology.h"

namespace monitorfixtures {

// Device order of MixedDesk() (internal panel first, then by connector, then by target id).
constexpr int kPanel = 0, kPortrait = 1, kLeft = 2, kClone = 3, kDark = 4;

const TRect kPanelRect{0, 0, 1920, 1080};
const TRect kPortraitRect{1920, -400, 3000, 1520};  // a 1920 x 1080 display turned a quarter
const TRect kLeftRect{-1280, 0, 0, 1024};

// One adapter: a monitor left of the primary, the laptop panel (primary), a monitor turned
// to portrait, a second monitor duplicating the panel and a connected but unused output.
inline std::vector<TFixtureOutput> MixedDesk() {
  std::vector<TFixtureOutput> o(5);
  o[0].MonitorName = L"Left HDMI";
  o[0].DesktopRect = kLeftRect;
  o[0].WorkRect = {-1280, 0, 0, 984};
  o[1].MonitorName = L"Built-in Panel";
  o[1].OutputTechnology = kDisplayConfigOutputTechnologyInternal;
  o[1].DesktopRect = kPanelRect;
  o[1].WorkRect = {0, 0, 1920, 1040};
  o[2].MonitorName = L"Portrait DP";
  o[2].OutputTechnology = kDisplayConfigOutputTechnologyDisplayPortExternal;
  o[2].DesktopRect = kPortraitRect;
  o[2].Rotation = 1;
  o[2].Frequency = 75;
  o[3].MonitorName = L"Beamer";
  o[3].CloneOf = 1;
  o[3].DesktopRect = kPanelRect;
  o[4].MonitorName = L"Dark HDMI";
  o[4].Active = false;
  return o;
}

inline std::shared_ptr<TFixtureMonitorTopology> MakeTopology(const std::vector<TFixtureOutput>& outputs) {
  return std::make_shared<TFixtureMonitorTopology>(outputs);
}

}  // namespace monitorfixtures
