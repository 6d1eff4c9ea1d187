#include "support/MonitorTopology.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex gTopologyLock;
std::shared_ptr<TMonitorTopology> gTopology;

std::shared_ptr<TMonitorTopology> DefaultTopology() {
#ifdef _WIN32
  return CreateSystemMonitorTopology();
#else
  return std::make_shared<TFixtureMonitorTopology>();
#endif
}

TDevMode MakeMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t frequency, uint32_t orientation) {
  TDevMode m;
  m.Fields = kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency | kDmDisplayOrientation;
  m.PelsWidth = width;
  m.PelsHeight = height;
  m.BitsPerPel = bits;
  m.DisplayFrequency = frequency;
  m.DisplayOrientation = orientation;
  return m;
}

}  // namespace

std::shared_ptr<TMonitorTopology> GetMonitorTopology() {
  std::lock_guard lock(gTopologyLock);
  if (!gTopology) gTopology = DefaultTopology();
  return gTopology;
}

std::shared_ptr<TMonitorTopology> SetMonitorTopology(std::shared_ptr<TMonitorTopology> topology) {
  std::lock_guard lock(gTopologyLock);
  std::swap(gTopology, topology);
  return topology;
}

// --- Fixture -------------------------------------------------------------------------------

void TFixtureMonitorTopology::Build(const std::vector<TFixtureOutput>& outputs) {
  Monitors.clear();
  Devices.clear();
  Paths.clear();
  Modes.clear();
  SourceNames.clear();
  Targets.clear();

  int adapterCount = 0;
  for (const auto& o : outputs) adapterCount = std::max(adapterCount, o.Adapter + 1);
  auto luidOf = [](int adapter) { return TLuid{0x1000u + static_cast<uint32_t>(adapter), 0}; };

  // Each adapter has as many sources as outputs; sources are numbered across adapters for
  // their GDI names, as the system does.
  std::vector<int> sourceCount(adapterCount, 0), firstGlobalSource(adapterCount, 0),
      targetCount(adapterCount, 0);
  for (const auto& o : outputs) ++sourceCount[o.Adapter];
  for (int a = 1; a < adapterCount; ++a) firstGlobalSource[a] = firstGlobalSource[a - 1] + sourceCount[a - 1];

  struct TPlaced {
    uint32_t TargetId = 0;
    int Source = -1;  // source id on its adapter, -1 for an inactive output
  };
  std::vector<TPlaced> placed(outputs.size());
  std::vector<int> nextSource(adapterCount, 0);
  for (size_t i = 0; i < outputs.size(); ++i) {
    const auto& o = outputs[i];
    placed[i].TargetId = 0x100u + static_cast<uint32_t>(targetCount[o.Adapter]++);
    if (!o.Active) continue;
    if (o.CloneOf >= 0 && static_cast<size_t>(o.CloneOf) < i)
      placed[i].Source = placed[o.CloneOf].Source;
    else
      placed[i].Source = nextSource[o.Adapter]++;
  }
  auto gdiName = [&](int adapter, int source) {
    return L"\\\\.\\DISPLAY" + std::to_wstring(firstGlobalSource[adapter] + source + 1);
  };
  auto masterOf = [&](int adapter, int source) -> int {
    for (size_t i = 0; i < outputs.size(); ++i)
      if (outputs[i].Adapter == adapter && placed[i].Source == source) return static_cast<int>(i);
    return -1;
  };

  // Display devices and desktop monitors, one per source.
  uintptr_t nextHandle = 0x10001;
  for (int a = 0; a < adapterCount; ++a) {
    for (int s = 0; s < sourceCount[a]; ++s) {
      TDeviceEntry entry;
      entry.Device.DeviceName = gdiName(a, s);
      entry.Device.DeviceString = L"Fixture Display Adapter " + std::to_wstring(a);
      entry.Device.DeviceID = L"PCI\\VEN_FFFF&DEV_000" + std::to_wstring(a);
      SourceNames[{LuidKey(luidOf(a)), static_cast<uint32_t>(s)}] = entry.Device.DeviceName;
      const int master = masterOf(a, s);
      entry.Modes = {MakeMode(1920, 1080, 32, 60, 0), MakeMode(1280, 720, 32, 60, 0),
                     MakeMode(1024, 768, 32, 60, 0)};
      if (master >= 0) {
        const auto& o = outputs[master];
        const TRect& d = o.DesktopRect;
        entry.Device.StateFlags |= kDisplayDeviceAttachedToDesktop;
        if (d.left == 0 && d.top == 0) entry.Device.StateFlags |= kDisplayDevicePrimaryDevice;
        entry.HasCurrent = true;
        entry.Current = MakeMode(static_cast<uint32_t>(RectWidth(d)), static_cast<uint32_t>(RectHeight(d)),
                                 o.BitsPerPel, o.Frequency, o.Rotation);
        entry.Current.Fields |= kDmPosition | kDmDisplayFlags | kDmDisplayFixedOutput;
        entry.Current.PositionX = d.left;
        entry.Current.PositionY = d.top;
        const uint32_t w = std::max(entry.Current.PelsWidth, entry.Current.PelsHeight);
        const uint32_t h = std::min(entry.Current.PelsWidth, entry.Current.PelsHeight);
        const TDevMode native = MakeMode(w, h, o.BitsPerPel, o.Frequency, 0);
        bool listed = false;
        for (const auto& m : entry.Modes)
          listed |= m.PelsWidth == w && m.PelsHeight == h && m.BitsPerPel == o.BitsPerPel &&
                    m.DisplayFrequency == o.Frequency;
        if (!listed) entry.Modes.insert(entry.Modes.begin(), native);
        for (size_t i = 0; i < outputs.size(); ++i) {
          if (outputs[i].Adapter != a || placed[i].Source != s) continue;
          TDisplayDevice monitor;
          monitor.DeviceName =
              entry.Device.DeviceName + L"\\Monitor" + std::to_wstring(entry.Monitors.size());
          monitor.DeviceString = outputs[i].MonitorName;
          monitor.StateFlags = 0x1 | kDisplayDeviceAttached;
          entry.Monitors.push_back(monitor);
        }
        TDesktopMonitorInfo info;
        info.MonitorHandle = reinterpret_cast<TMonitorHandle>(nextHandle);
        nextHandle += 2;
        info.MonitorInfo.rcMonitor = IsRectEmpty(o.VirtualRect) ? d : o.VirtualRect;
        info.MonitorInfo.rcWork = IsRectEmpty(o.WorkRect) ? info.MonitorInfo.rcMonitor : o.WorkRect;
        info.MonitorInfo.dwFlags = (d.left == 0 && d.top == 0) ? kMonitorInfoPrimary : 0;
        info.MonitorInfo.szDevice = entry.Device.DeviceName;
        Monitors.push_back(info);
        if (info.MonitorInfo.dwFlags & kMonitorInfoPrimary) {
          WorkAreaSetting = info.MonitorInfo.rcWork;
          ScreenDc = MakeMode(static_cast<uint32_t>(RectWidth(d)), static_cast<uint32_t>(RectHeight(d)),
                              o.BitsPerPel, o.Frequency, 0);
        }
      }
      Devices.push_back(entry);
    }
  }

  // Display configuration: active paths first, then every other source-target pair of an
  // adapter, as the system lists all paths.
  std::vector<int> sourceModeIndex(Devices.size(), -1);
  for (size_t i = 0; i < outputs.size(); ++i) {
    const auto& o = outputs[i];
    if (!o.Active) continue;
    const TLuid luid = luidOf(o.Adapter);
    const int globalSource = firstGlobalSource[o.Adapter] + placed[i].Source;
    if (sourceModeIndex[globalSource] < 0) {
      TDisplayConfigModeInfo mode;
      mode.infoType = kDisplayConfigModeInfoTypeSource;
      mode.id = static_cast<uint32_t>(placed[i].Source);
      mode.adapterId = luid;
      mode.sourceMode.width = static_cast<uint32_t>(RectWidth(o.DesktopRect));
      mode.sourceMode.height = static_cast<uint32_t>(RectHeight(o.DesktopRect));
      mode.sourceMode.pixelFormat = PixelFormatOfBits(o.BitsPerPel);
      mode.sourceMode.position = {o.DesktopRect.left, o.DesktopRect.top};
      sourceModeIndex[globalSource] = static_cast<int>(Modes.size());
      Modes.push_back(mode);
    }
    TDisplayConfigModeInfo target;
    target.infoType = kDisplayConfigModeInfoTypeTarget;
    target.id = placed[i].TargetId;
    target.adapterId = luid;
    uint32_t w = static_cast<uint32_t>(RectWidth(o.DesktopRect)),
             h = static_cast<uint32_t>(RectHeight(o.DesktopRect));
    if (o.Rotation == 1 || o.Rotation == 3) std::swap(w, h);  // the signal is unrotated
    target.targetMode.targetVideoSignalInfo.activeSize = {w, h};
    target.targetMode.targetVideoSignalInfo.totalSize = {w, h};
    target.targetMode.targetVideoSignalInfo.vSyncFreq = {o.Frequency, 1};
    const int targetModeIndex = static_cast<int>(Modes.size());
    Modes.push_back(target);

    TDisplayConfigPathInfo path;
    path.sourceInfo.adapterId = luid;
    path.sourceInfo.id = static_cast<uint32_t>(placed[i].Source);
    path.sourceInfo.modeInfoIdx = static_cast<uint32_t>(sourceModeIndex[globalSource]);
    path.sourceInfo.statusFlags = 1;
    path.targetInfo.adapterId = luid;
    path.targetInfo.id = placed[i].TargetId;
    path.targetInfo.modeInfoIdx = static_cast<uint32_t>(targetModeIndex);
    path.targetInfo.outputTechnology = o.OutputTechnology;
    path.targetInfo.rotation = o.Rotation + 1;
    path.targetInfo.scaling = kDisplayConfigScalingIdentity;
    path.targetInfo.refreshRate = {o.Frequency * 1000, 1000};
    path.targetInfo.scanLineOrdering = 1;
    path.targetInfo.targetAvailable = 1;
    path.targetInfo.statusFlags = 1;
    path.flags = kDisplayConfigPathActive;
    Paths.push_back(path);
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    const auto& o = outputs[i];
    const TLuid luid = luidOf(o.Adapter);
    for (int s = 0; s < sourceCount[o.Adapter]; ++s) {
      if (o.Active && placed[i].Source == s) continue;
      TDisplayConfigPathInfo path;
      path.sourceInfo.adapterId = luid;
      path.sourceInfo.id = static_cast<uint32_t>(s);
      path.targetInfo.adapterId = luid;
      path.targetInfo.id = placed[i].TargetId;
      path.targetInfo.outputTechnology = o.OutputTechnology;
      path.targetInfo.rotation = kDisplayConfigRotationIdentity;
      path.targetInfo.scaling = kDisplayConfigScalingIdentity;
      path.targetInfo.targetAvailable = o.Available ? 1 : 0;
      Paths.push_back(path);
    }
    TTargetEntry target;
    target.FriendlyName = o.MonitorName;
    target.PreferredKnown = o.PreferredModeKnown;
    const uint32_t w = static_cast<uint32_t>(RectWidth(o.DesktopRect));
    const uint32_t h = static_cast<uint32_t>(RectHeight(o.DesktopRect));
    target.Preferred.width = o.Active ? std::max(w, h) : 1920;
    target.Preferred.height = o.Active ? std::min(w, h) : 1080;
    Targets[{LuidKey(luid), placed[i].TargetId}] = target;
  }
}

TMonitorHandle TFixtureMonitorTopology::MonitorOf(const std::wstring& deviceName) const {
  for (const auto& m : Monitors)
    if (m.MonitorInfo.szDevice == deviceName) return m.MonitorHandle;
  return nullptr;
}

int TFixtureMonitorTopology::SystemMonitorCount() {
  return static_cast<int>(Monitors.size());
}

TRect TFixtureMonitorTopology::VirtualScreenRect() {
  if (Monitors.empty()) return {};
  TRect r = Monitors.front().MonitorInfo.rcMonitor;
  for (const auto& m : Monitors) {
    r.left = std::min(r.left, m.MonitorInfo.rcMonitor.left);
    r.top = std::min(r.top, m.MonitorInfo.rcMonitor.top);
    r.right = std::max(r.right, m.MonitorInfo.rcMonitor.right);
    r.bottom = std::max(r.bottom, m.MonitorInfo.rcMonitor.bottom);
  }
  return r;
}

bool TFixtureMonitorTopology::GetMonitorInfo(TMonitorHandle monitor, TMonitorInfo& info) {
  for (const auto& m : Monitors) {
    if (m.MonitorHandle == monitor) {
      info = m.MonitorInfo;
      return true;
    }
  }
  return false;
}

TMonitorHandle TFixtureMonitorTopology::MonitorFromWindow(TWindowHandle window) {
  TRect r;
  if (!GetWindowRect(window, r)) return nullptr;
  return MonitorFromRect(r);
}

TMonitorHandle TFixtureMonitorTopology::MonitorFromRect(const TRect& r) {
  TRects rects;
  for (const auto& m : Monitors) rects.push_back(m.MonitorInfo.rcMonitor);
  const int i = FindMostOverlappingRect(rects, r);
  return i < 0 ? nullptr : Monitors[i].MonitorHandle;
}

bool TFixtureMonitorTopology::GetWindowRect(TWindowHandle window, TRect& r) {
  const auto it = WindowRects.find(window);
  if (it == WindowRects.end()) return false;
  r = it->second;
  return true;
}

bool TFixtureMonitorTopology::GetWorkAreaSetting(TRect& r) {
  r = WorkAreaSetting;
  return true;
}

bool TFixtureMonitorTopology::EnumDisplayDevice(const std::wstring& parent, uint32_t index,
                                                TDisplayDevice& device) {
  if (parent.empty()) {
    if (index >= Devices.size()) return false;
    device = Devices[index].Device;
    return true;
  }
  for (const auto& d : Devices) {
    if (d.Device.DeviceName != parent) continue;
    if (index >= d.Monitors.size()) return false;
    device = d.Monitors[index];
    return true;
  }
  return false;
}

bool TFixtureMonitorTopology::EnumDisplaySettings(const std::wstring& device, uint32_t modeNum,
                                                  uint32_t flags, TDevMode& mode) {
  const TDeviceEntry* entry = nullptr;
  for (const auto& d : Devices) {
    const bool match = device.empty() ? (d.Device.StateFlags & kDisplayDevicePrimaryDevice) != 0
                                      : d.Device.DeviceName == device;
    if (match) {
      entry = &d;
      break;
    }
  }
  if (!entry) return false;
  if (modeNum == kEnumCurrentSettings || modeNum == kEnumRegistrySettings) {
    if (!entry->HasCurrent) return false;
    mode = entry->Current;
    return true;
  }
  std::vector<TDevMode> modes = entry->Modes;
  if (flags & kEdsRotatedMode) {
    for (const auto& m : entry->Modes) {
      for (uint32_t o = 1; o <= 3; ++o) {
        TDevMode r = m;
        r.DisplayOrientation = o;
        if (o != 2) std::swap(r.PelsWidth, r.PelsHeight);
        modes.push_back(r);
      }
    }
  }
  if (modeNum >= modes.size()) return false;
  mode = modes[modeNum];
  return true;
}

bool TFixtureMonitorTopology::ScreenDcSettings(TDevMode& mode) {
  if (!HasScreenDc) return false;
  mode = ScreenDc;
  return true;
}

int32_t TFixtureMonitorTopology::ChangeDisplaySettingsEx(const std::wstring& device, const TDevMode* mode,
                                                         uint32_t flags) {
  TChangeCall call;
  call.Device = device;
  call.HasMode = mode != nullptr;
  if (mode) call.Mode = *mode;
  call.Flags = flags;
  ChangeCalls.push_back(call);
  return OnChangeDisplaySettings ? OnChangeDisplaySettings(call) : kDispChangeSuccessful;
}

std::vector<TDisplayConfigPathInfo> TFixtureMonitorTopology::ListedPaths(uint32_t flags) const {
  std::vector<TDisplayConfigPathInfo> result;
  for (const auto& p : Paths)
    if (!(flags & kQdcOnlyActivePaths) || (p.flags & kDisplayConfigPathActive)) result.push_back(p);
  return result;
}

int32_t TFixtureMonitorTopology::GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount,
                                                             uint32_t& modeCount) {
  if (!DisplayConfigAvailable) return kErrorOldWinVersion;
  pathCount = static_cast<uint32_t>(ListedPaths(flags).size());
  modeCount = static_cast<uint32_t>(Modes.size());
  return kErrorSuccess;
}

int32_t TFixtureMonitorTopology::QueryDisplayConfig(uint32_t flags, uint32_t& pathCount,
                                                    TDisplayConfigPathInfo* paths, uint32_t& modeCount,
                                                    TDisplayConfigModeInfo* modes) {
  if (!DisplayConfigAvailable) return kErrorOldWinVersion;
  if (InsufficientBufferAnswers > 0) {
    --InsufficientBufferAnswers;
    return kErrorInsufficientBuffer;
  }
  if (QueryResult != kErrorSuccess) return QueryResult;
  const auto list = ListedPaths(flags);
  if (pathCount < list.size() || modeCount < Modes.size()) return kErrorInsufficientBuffer;
  std::copy(list.begin(), list.end(), paths);
  std::copy(Modes.begin(), Modes.end(), modes);
  pathCount = static_cast<uint32_t>(list.size());
  modeCount = static_cast<uint32_t>(Modes.size());
  return kErrorSuccess;
}

int32_t TFixtureMonitorTopology::GetDisplayConfigSourceName(const TLuid& adapter, uint32_t sourceId,
                                                            std::wstring& gdiName) {
  if (!DisplayConfigAvailable) return kErrorOldWinVersion;
  const auto it = SourceNames.find({LuidKey(adapter), sourceId});
  if (it == SourceNames.end()) return kErrorInvalidData;
  gdiName = it->second;
  return kErrorSuccess;
}

int32_t TFixtureMonitorTopology::GetDisplayConfigTargetName(const TLuid& adapter, uint32_t targetId,
                                                            std::wstring& friendlyName) {
  if (!DisplayConfigAvailable) return kErrorOldWinVersion;
  const auto it = Targets.find({LuidKey(adapter), targetId});
  if (it == Targets.end()) return kErrorInvalidData;
  if (it->second.NameResult != kErrorSuccess) return it->second.NameResult;
  friendlyName = it->second.FriendlyName;
  return kErrorSuccess;
}

int32_t TFixtureMonitorTopology::GetDisplayConfigTargetPreferredMode(
    const TLuid& adapter, uint32_t targetId, TDisplayConfigTargetPreferredMode& mode) {
  if (!DisplayConfigAvailable) return kErrorOldWinVersion;
  const auto it = Targets.find({LuidKey(adapter), targetId});
  if (it == Targets.end() || !it->second.PreferredKnown) return kErrorInvalidData;
  mode = it->second.Preferred;
  return kErrorSuccess;
}

int32_t TFixtureMonitorTopology::SetDisplayConfig(const TDisplayConfigPaths& paths,
                                                  const TDisplayConfigModes& modes, uint32_t flags) {
  if (!DisplayConfigAvailable) return kErrorOldWinVersion;
  SetConfigCalls.push_back({paths, modes, flags});
  if (OnSetDisplayConfig) OnSetDisplayConfig();
  return SetDisplayConfigResult;
}
