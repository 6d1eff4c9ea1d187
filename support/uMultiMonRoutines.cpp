#include "support/uMultiMonRoutines.h"

#include <algorithm>
#include <utility>

#include "support/MonitorTopology.h"
#include "support/Routines.h"

namespace {

// Bounds for enumerations that end only when the system says so.
constexpr uint32_t kMaxDisplayDevices = 64;
constexpr uint32_t kMaxEnumeratedDevices = 1024;
constexpr uint32_t kMaxDisplayModes = 65536;
constexpr int kMaxQueryAttempts = 32;
// More paths or modes than this is no display configuration but a broken answer.
constexpr uint32_t kMaxConfigEntries = 65536;

std::wstring Truncated(const std::wstring& s, size_t length) {
  return s.size() > length ? s.substr(0, length) : s;
}

void NormalizeSize(TDevMode& mode) {
  if (mode.PelsHeight > mode.PelsWidth) std::swap(mode.PelsWidth, mode.PelsHeight);
}

// The settings as the system has them: for a display turned a quarter, the width is the
// smaller size, as the desktop shows it.
bool ReadRawDisplaySettings(TMonitorTopology& topology, const std::wstring& deviceName, TDevMode& mode) {
  if (topology.EnumDisplaySettings(deviceName, kEnumCurrentSettings, 0, mode)) return true;
  if (topology.EnumDisplaySettings(deviceName, kEnumRegistrySettings, 0, mode)) return true;
  if (!deviceName.empty()) return false;
  TDevMode dc;
  if (!topology.ScreenDcSettings(dc)) return false;
  mode = TDevMode{};
  mode.PelsWidth = dc.PelsWidth;
  mode.PelsHeight = dc.PelsHeight;
  mode.BitsPerPel = dc.BitsPerPel;
  mode.Fields = kDmPelsWidth | kDmPelsHeight | kDmBitsPerPel | kDmPosition;
  return true;
}

bool LuidLess(const TLuid& a, const TLuid& b) {
  if (a.HighPart != b.HighPart) return a.HighPart < b.HighPart;
  return a.LowPart < b.LowPart;
}

bool SameTarget(const TDisplayConfigPathTargetInfo& a, const TDisplayConfigPathTargetInfo& b) {
  return SameLuid(a.adapterId, b.adapterId) && a.id == b.id;
}

std::string AdditionalData(const TDisplayConfigInfo& info) {
  return "paths = (" + std::to_string(info.Paths.size()) + "; " +
         BytesToHex(info.Paths.data(), info.Paths.size() * sizeof(TDisplayConfigPathInfo)) + "), modes = (" +
         std::to_string(info.Modes.size()) + "; " +
         BytesToHex(info.Modes.data(), info.Modes.size() * sizeof(TDisplayConfigModeInfo)) + ")";
}

void SelectUsedTargets(TDisplayConfigInfo& info) {
  info.UsedTargets.clear();
  for (size_t i = 0; i < info.Paths.size(); ++i) {
    const auto& path = info.Paths[i];
    if (!IsPathActive(path) && path.targetInfo.targetAvailable == 0) continue;
    if (!IsLuidSet(path.targetInfo.adapterId)) continue;
    const bool known = std::any_of(info.UsedTargets.begin(), info.UsedTargets.end(), [&](int u) {
      return SameTarget(info.Paths[u].targetInfo, path.targetInfo);
    });
    if (!known) info.UsedTargets.push_back(static_cast<int>(i));
  }
  // Adapter, then the output technology downwards (an internal panel before external
  // connectors of the same adapter), then the target id. The targets are distinct, so the
  // order is total and any sort gives the same list.
  std::sort(info.UsedTargets.begin(), info.UsedTargets.end(), [&](int x, int y) {
    const auto& a = info.Paths[x].targetInfo;
    const auto& b = info.Paths[y].targetInfo;
    if (!SameLuid(a.adapterId, b.adapterId)) return LuidLess(a.adapterId, b.adapterId);
    if (a.outputTechnology != b.outputTechnology) return a.outputTechnology > b.outputTechnology;
    return a.id < b.id;
  });
}

// An inactive used target whose first path names a source that an active target shows gets
// the path from a spare source of the same adapter instead, so that every device keeps a
// source name of its own.
void ValidateSourceInfoForInactivePaths(TMonitorTopology& topology, TDisplayConfigInfo& info) {
  auto& used = info.UsedTargets;
  size_t i = 0;
  while (i < used.size()) {
    const TDisplayConfigPathInfo pathI = info.Paths[used[i]];
    if (IsPathActive(pathI)) {
      ++i;
      continue;
    }
    int j = -1;
    for (size_t k = 0; k < used.size(); ++k) {
      if (k == i) continue;
      const auto& pathK = info.Paths[used[k]];
      if (IsPathActive(pathK) && SameSource(pathI.sourceInfo, pathK.sourceInfo)) {
        j = static_cast<int>(k);
        break;
      }
    }
    if (j < 0) {
      ++i;
      continue;
    }
    TDisplayConfigPathSourceInfo spare;
    if (!FindSourceModeForMonitor(info, info.Paths[used[j]].sourceInfo, spare)) {
      topology.LogError(
          "[ERROR] uMultiMonRoutines.ValidateSourceInfoForInactivePaths failed: SpareSourceInfo = nil. "
          "Additional data: " +
          AdditionalData(info));
      ++i;
      continue;
    }
    int found = -1;
    for (size_t p = 0; p < info.Paths.size(); ++p) {
      const auto& candidate = info.Paths[p];
      // The target's adapter is compared as well: target ids are unique per adapter only.
      if (SameLuid(candidate.sourceInfo.adapterId, spare.adapterId) && candidate.sourceInfo.id == spare.id &&
          SameTarget(candidate.targetInfo, pathI.targetInfo)) {
        found = static_cast<int>(p);
        break;
      }
    }
    if (found < 0) {
      topology.LogError(
          "[ERROR] uMultiMonRoutines.FindPathForAdapterSourceTarget failed: PathInfo not found. "
          "Additional data: " +
          AdditionalData(info));
      used.erase(used.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    used[i] = found;
    ++i;
  }
}

}  // namespace

// --- Desktop monitors ----------------------------------------------------------------------

int GetSystemMonitorCount() {
  return GetMonitorTopology()->SystemMonitorCount();
}

void GetVirtualScreenRect(TRect& r) {
  r = GetMonitorTopology()->VirtualScreenRect();
}

void GetDesktopMonitorInfos(TDesktopMonitorInfos& infos) {
  infos = GetMonitorTopology()->EnumDesktopMonitors();
}

int IndexOfMonitorDevice(const TDesktopMonitorInfos& infos, const std::wstring& deviceName) {
  for (size_t i = 0; i < infos.size(); ++i)
    if (infos[i].MonitorInfo.szDevice == deviceName) return static_cast<int>(i);
  return -1;
}

bool GetMonitorRect(TMonitorHandle monitor, TRect& r) {
  TMonitorInfo info;
  if (!monitor || !GetMonitorTopology()->GetMonitorInfo(monitor, info)) {
    r = TRect{};
    return false;
  }
  r = info.rcMonitor;
  return true;
}

bool GetMonitorWorkArea(TMonitorHandle monitor, TRect& r) {
  auto topology = GetMonitorTopology();
  TMonitorInfo info;
  if (monitor && topology->GetMonitorInfo(monitor, info)) {
    r = info.rcWork;
    return true;
  }
  return topology->GetWorkAreaSetting(r);
}

void GetWindowWorkArea(TWindowHandle window, TRect& r) {
  if (!GetMonitorWorkArea(GetMonitorTopology()->MonitorFromWindow(window), r)) r = TRect{};
}

// --- Display devices -----------------------------------------------------------------------

bool HasDisplaySettings(const std::wstring& deviceName) {
  TDevMode mode;
  return GetMonitorTopology()->EnumDisplaySettings(deviceName, 0, 0, mode);
}

bool GetDisplaySettings(const std::wstring& deviceName, TDevMode& mode) {
  if (!ReadRawDisplaySettings(*GetMonitorTopology(), deviceName, mode)) return false;
  NormalizeSize(mode);
  return true;
}

void GetDisplayDevices(TDisplayDevices& devices, bool includeMirroringDrivers) {
  auto topology = GetMonitorTopology();
  devices.clear();
  TDisplayDevice device;
  for (uint32_t i = 0; i < kMaxEnumeratedDevices && devices.size() < kMaxDisplayDevices; ++i) {
    if (!topology->EnumDisplayDevice(std::wstring(), i, device)) break;
    if ((device.StateFlags & kDisplayDeviceMirroringDriver) && !includeMirroringDrivers) continue;
    if (!HasDisplaySettings(device.DeviceName)) continue;
    devices.push_back({static_cast<int32_t>(i), device});
  }
}

void GetMonitorsInDeviceOrder(TMonitors& monitors) {
  monitors.clear();
  TDisplayDevices devices;
  GetDisplayDevices(devices, false);
  TDesktopMonitorInfos infos;
  GetDesktopMonitorInfos(infos);
  for (const auto& d : devices) {
    if (!(d.DeviceInfo.StateFlags & kDisplayDeviceAttachedToDesktop)) continue;
    const int i = IndexOfMonitorDevice(infos, d.DeviceInfo.DeviceName);
    if (i >= 0) monitors.push_back(infos[i].MonitorHandle);
  }
}

void GetMonitorWorkRectsInDeviceOrder(TRects& rects) {
  rects.clear();
  TMonitors monitors;
  GetMonitorsInDeviceOrder(monitors);
  for (TMonitorHandle m : monitors) {
    TRect r;
    GetMonitorWorkArea(m, r);
    rects.push_back(r);
  }
}

void GetDisplayDeviceRects(TRects& rects) {
  auto topology = GetMonitorTopology();
  rects.clear();
  TDisplayDevices devices;
  GetDisplayDevices(devices, false);
  for (const auto& d : devices) {
    TDevMode mode;
    // The size as the desktop shows it: a display turned a quarter is taller than wide.
    if ((d.DeviceInfo.StateFlags & kDisplayDeviceAttachedToDesktop) &&
        ReadRawDisplaySettings(*topology, d.DeviceInfo.DeviceName, mode)) {
      rects.push_back(TRect{mode.PositionX, mode.PositionY,
                            mode.PositionX + static_cast<int32_t>(mode.PelsWidth),
                            mode.PositionY + static_cast<int32_t>(mode.PelsHeight)});
    } else {
      rects.push_back(TRect{});
    }
  }
}

std::wstring GetDisplayAdapterName(const std::wstring& deviceName) {
  auto topology = GetMonitorTopology();
  TDisplayDevice device;
  for (uint32_t i = 0; i < kMaxEnumeratedDevices; ++i) {
    if (!topology->EnumDisplayDevice(std::wstring(), i, device)) break;
    if (device.DeviceName == deviceName) return Truncated(device.DeviceString, 128);
  }
  return L"Standard VGA";
}

std::wstring GetMonitorDeviceString(const std::wstring& deviceName) {
  auto topology = GetMonitorTopology();
  TDisplayDevice monitor;
  for (uint32_t i = 0; i < kMaxEnumeratedDevices; ++i) {
    if (!topology->EnumDisplayDevice(deviceName, i, monitor)) break;
    if (monitor.StateFlags & kDisplayDeviceAttached) return Truncated(monitor.DeviceString, 128);
  }
  return L"(Default Monitor)";
}

uint32_t GetSupportedDisplayOrientations(const std::wstring& deviceName) {
  auto topology = GetMonitorTopology();
  uint32_t result = 0;
  TDevMode mode;
  for (uint32_t i = 0; i < kMaxDisplayModes; ++i) {
    if (!topology->EnumDisplaySettings(deviceName, i, kEdsRotatedMode | kEdsRawMode, mode)) break;
    if (!(mode.Fields & kDmDisplayOrientation)) continue;
    if (mode.DisplayOrientation >= 1 && mode.DisplayOrientation <= 3)
      result |= 1u << (mode.DisplayOrientation - 1);
  }
  return result;
}

int GetDisplayModeCount(const std::wstring& deviceName) {
  auto topology = GetMonitorTopology();
  TDevMode mode;
  uint32_t n = 0;
  while (n < kMaxDisplayModes && topology->EnumDisplaySettings(deviceName, n, 0, mode)) ++n;
  return static_cast<int>(n);
}

void GetDisplayModes(const std::wstring& deviceName, TDisplayModes& modes) {
  auto topology = GetMonitorTopology();
  modes.clear();
  // One pass reads the modes that GetDisplayModeCount would count.
  TDevMode mode;
  for (uint32_t i = 0; i < kMaxDisplayModes && topology->EnumDisplaySettings(deviceName, i, 0, mode); ++i) {
    NormalizeSize(mode);
    modes.push_back({mode.DisplayFrequency, mode.BitsPerPel, mode.PelsWidth, mode.PelsHeight});
  }
  std::sort(modes.begin(), modes.end(), DisplayModeLess);
}

// --- Display configuration -----------------------------------------------------------------

bool IsPathActive(const TDisplayConfigPathInfo& path) {
  return (path.flags & kDisplayConfigPathActive) != 0;
}

bool SameLuid(const TLuid& a, const TLuid& b) {
  return a == b;
}

bool IsLuidSet(const TLuid& luid) {
  return luid.LowPart != 0 || luid.HighPart != 0;
}

bool SameSource(const TDisplayConfigPathSourceInfo& a, const TDisplayConfigPathSourceInfo& b) {
  return IsLuidSet(a.adapterId) && SameLuid(a.adapterId, b.adapterId) && a.id == b.id;
}

int32_t QueryDisplayConfigArrays(uint32_t flags, TDisplayConfigPaths& paths, TDisplayConfigModes& modes) {
  auto topology = GetMonitorTopology();
  int32_t result = kErrorInsufficientBuffer;
  uint32_t pathCount = 0, modeCount = 0;
  for (int attempt = 0; attempt < kMaxQueryAttempts && result == kErrorInsufficientBuffer; ++attempt) {
    result = topology->GetDisplayConfigBufferSizes(flags, pathCount, modeCount);
    if (result != kErrorSuccess) {
      paths.clear();
      modes.clear();
      return result;
    }
    if (pathCount > kMaxConfigEntries || modeCount > kMaxConfigEntries) {
      result = kErrorInvalidData;
      break;
    }
    paths.assign(pathCount, TDisplayConfigPathInfo{});
    modes.assign(modeCount, TDisplayConfigModeInfo{});
    result = topology->QueryDisplayConfig(flags, pathCount, paths.data(), modeCount, modes.data());
  }
  if (result != kErrorSuccess) {
    paths.clear();
    modes.clear();
    return result;
  }
  if (pathCount == 0 || modeCount == 0 || pathCount > paths.size() || modeCount > modes.size()) {
    paths.clear();
    modes.clear();
    return kErrorInvalidData;
  }
  paths.resize(pathCount);
  modes.resize(modeCount);
  return kErrorSuccess;
}

int32_t QueryDisplayConfigInfo(TDisplayConfigInfo& info) {
  info = TDisplayConfigInfo{};
  const int32_t result = QueryDisplayConfigArrays(kQdcAllPaths, info.Paths, info.Modes);
  if (result != kErrorSuccess) return result;
  SelectUsedTargets(info);
  ValidateSourceInfoForInactivePaths(*GetMonitorTopology(), info);
  return kErrorSuccess;
}

void MakePathIndexes(const TDisplayConfigPaths& paths, TDisplayConfigPathIndexes& indexes) {
  indexes.resize(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) indexes[i] = static_cast<int>(i);
  std::stable_sort(indexes.begin(), indexes.end(), [&](int x, int y) {
    const auto& a = paths[x];
    const auto& b = paths[y];
    if (!SameLuid(a.targetInfo.adapterId, b.targetInfo.adapterId))
      return LuidLess(a.targetInfo.adapterId, b.targetInfo.adapterId);
    if (a.sourceInfo.id != b.sourceInfo.id) return a.sourceInfo.id < b.sourceInfo.id;
    return a.targetInfo.id < b.targetInfo.id;
  });
}

void GetDistinctSourceIndexes(const TDisplayConfigPaths& paths,
                              const TDisplayConfigPathIndexes& sortedIndexes,
                              TDisplayConfigSourceIndexes& sources) {
  sources.clear();
  for (int i : sortedIndexes) {
    const auto& s = paths[i].sourceInfo;
    const bool seen =
        std::any_of(sources.begin(), sources.end(), [&](const auto& k) { return SameSource(k, s); });
    if (!seen) sources.push_back(s);
  }
}

bool FindSourceModeForMonitor(const TDisplayConfigInfo& info, const TDisplayConfigPathSourceInfo& takenSource,
                              TDisplayConfigPathSourceInfo& spare) {
  TDisplayConfigPathIndexes sorted;
  MakePathIndexes(info.Paths, sorted);
  TDisplayConfigSourceIndexes sources;
  GetDistinctSourceIndexes(info.Paths, sorted, sources);
  TArrayOfBOOL used(sources.size(), 0);
  for (int u : info.UsedTargets) {
    const auto& path = info.Paths[u];
    if (!IsPathActive(path)) continue;
    for (size_t s = 0; s < sources.size(); ++s)
      if (SameSource(sources[s], path.sourceInfo)) used[s] = -1;
  }
  for (size_t s = 0; s < sources.size(); ++s) {
    if (!used[s] && SameLuid(sources[s].adapterId, takenSource.adapterId)) {
      spare = sources[s];
      return true;
    }
  }
  return false;
}

const TDisplayConfigSourceMode* PathSourceMode(const TDisplayConfigInfo& info,
                                               const TDisplayConfigPathInfo& path) {
  const uint32_t i = path.sourceInfo.modeInfoIdx;
  if (!IsPathActive(path) || i >= info.Modes.size()) return nullptr;
  if (info.Modes[i].infoType != kDisplayConfigModeInfoTypeSource) return nullptr;
  return &info.Modes[i].sourceMode;
}

int FindClonePath(int index, const TDisplayConfigInfo& info) {
  if (index < 0 || static_cast<size_t>(index) >= info.UsedTargets.size()) return -1;
  const auto& path = info.Paths[info.UsedTargets[index]];
  const TDisplayConfigSourceMode* mode = PathSourceMode(info, path);
  if (!mode) return -1;
  for (size_t j = 0; j < info.UsedTargets.size(); ++j) {
    if (static_cast<int>(j) == index) continue;
    const auto& other = info.Paths[info.UsedTargets[j]];
    const TDisplayConfigSourceMode* otherMode = PathSourceMode(info, other);
    if (!otherMode) continue;
    if (SameLuid(path.sourceInfo.adapterId, other.sourceInfo.adapterId) &&
        path.sourceInfo.id == other.sourceInfo.id && mode->position == otherMode->position)
      return static_cast<int>(j);
  }
  return -1;
}

void GetDisplayConfigSourceName(const TDisplayConfigPathSourceInfo& source, std::wstring& name) {
  name.clear();
  if (GetMonitorTopology()->GetDisplayConfigSourceName(source.adapterId, source.id, name) != kErrorSuccess)
    name.clear();
  name = Truncated(name, 31);
}

int32_t GetDisplayConfigTargetName(const TDisplayConfigPathTargetInfo& target, std::wstring& name) {
  name.clear();
  const int32_t result = GetMonitorTopology()->GetDisplayConfigTargetName(target.adapterId, target.id, name);
  if (result != kErrorSuccess)
    name = L"(Default Monitor)";
  else if (name.empty())
    name = L"Generic non-PnP Monitor";
  name = Truncated(name, 63);
  return result;
}

int32_t GetDisplayConfigTargetPreferredMode(const TDisplayConfigPathTargetInfo& target,
                                            TDisplayConfigTargetPreferredMode& mode) {
  mode = TDisplayConfigTargetPreferredMode{};
  const int32_t result =
      GetMonitorTopology()->GetDisplayConfigTargetPreferredMode(target.adapterId, target.id, mode);
  if (result == kErrorSuccess && mode.height > mode.width) std::swap(mode.width, mode.height);
  if (result != kErrorSuccess) mode = TDisplayConfigTargetPreferredMode{};
  return result;
}

void GetDisplayConfigSourceRects(bool filterClones, TCloneFilteringMode cloneMode, TRects& rects) {
  rects.clear();
  TDisplayConfigInfo info;
  if (QueryDisplayConfigInfo(info) != kErrorSuccess) return;
  for (int u : info.UsedTargets) {
    TRect r;
    // A source mode is the desktop's own surface: for a display turned a quarter its width is
    // already the smaller size, so it is taken as it stands.
    if (const TDisplayConfigSourceMode* mode = PathSourceMode(info, info.Paths[u])) {
      r = TRect{mode->position.x, mode->position.y, mode->position.x + static_cast<int32_t>(mode->width),
                mode->position.y + static_cast<int32_t>(mode->height)};
    }
    if (filterClones && IndexOfRect(rects, r) >= 0) {
      if (cloneMode == cfmMakeEmpty) rects.push_back(TRect{});
      continue;
    }
    rects.push_back(r);
  }
}

void GetMonitorRects(bool filterClones, TCloneFilteringMode cloneMode, TRects& rects) {
  rects.clear();
  if (GetMonitorTopology()->HasDisplayConfig()) {
    GetDisplayConfigSourceRects(filterClones, cloneMode, rects);
    TRects deviceRects;
    GetDisplayDeviceRects(deviceRects);
    for (const auto& r : deviceRects)
      if (!IsRectEmpty(r) && IndexOfRect(rects, r) < 0) rects.push_back(r);
    if (!rects.empty()) return;
  }
  GetDisplayDeviceRects(rects);
}

int IndexOfMonitorRect(TMonitorHandle monitor, const TRects& rects) {
  TRect r;
  if (!GetMonitorRect(monitor, r)) return -1;
  if (rects.empty()) {
    TRects own;
    GetMonitorRects(true, cfmSkip, own);
    return IndexOfRect(own, r);
  }
  return IndexOfRect(rects, r);
}

std::string BytesToHex(const void* data, size_t size) {
  return size ? StrToHex(std::string_view(static_cast<const char*>(data), size)) : std::string();
}
