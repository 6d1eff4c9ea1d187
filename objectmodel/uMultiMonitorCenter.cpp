#include "objectmodel/uMultiMonitorCenter.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

namespace {

TMultiMonitorCenterSettings gSettings;
std::mutex gSettingsLock;
std::atomic<bool> gRecreating{false};

// The system's MulDiv: the product in 64 bits, rounded half away from zero; -1 when the
// divisor is 0 or the result does not fit.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  int64_t q = p / c;
  const int64_t r = p % c;
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -int64_t{c} : int64_t{c})) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > std::numeric_limits<int32_t>::max() || q < std::numeric_limits<int32_t>::min()) return -1;
  return static_cast<int32_t>(q);
}

uint32_t BitsOfPixelFormat(uint32_t format) {
  switch (format) {
    case 1:
      return 8;
    case 2:
      return 16;
    case 3:
      return 24;
    default:
      return 32;  // formats without a GDI depth are taken as 32 bits
  }
}

int FindModeFromEnd(const TDisplayModes& modes, const TDisplayMode& mode) {
  for (int i = static_cast<int>(modes.size()) - 1; i >= 0; --i)
    if (modes[i] == mode) return i;
  return -1;
}

const TDisplayMode* EntryMode(const TMMCMonitorInfo& e) {
  if (e.CurrentModeIndex < 0 || static_cast<size_t>(e.CurrentModeIndex) >= e.Modes.size()) return nullptr;
  return &e.Modes[e.CurrentModeIndex];
}

// The common position of two duplicated displays, per axis: 0 when either is 0, the smaller
// of two positives, else the larger (the one nearer 0 of two negatives, the positive of mixed
// signs).
int32_t CommonCoordinate(int32_t a, int32_t b) {
  if (a == 0 || b == 0) return 0;
  if (a > 0 && b > 0) return std::min(a, b);
  return std::max(a, b);
}

class TFlagScope {
 public:
  explicit TFlagScope(std::atomic<bool>& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  std::atomic<bool>& FFlag;
};

}  // namespace

const TDisplayMode* TDisplayDeviceObject::CurrentMode() const {
  if (FCurrentModeIndex < 0 || static_cast<size_t>(FCurrentModeIndex) >= FModes.size()) return nullptr;
  return &FModes[FCurrentModeIndex];
}

// --- Construction --------------------------------------------------------------------------

TMultiMonitorCenter::TMultiMonitorCenter(TMultiMonitorCenterSettings settings)
    : FSettings(std::move(settings)), FTopology(GetMonitorTopology()) {
  ReadDevices();
}

TMultiMonitorCenter::~TMultiMonitorCenter() {
  CloseMonitorData();
  FDisplayDeviceObjects.clear();
}

void TMultiMonitorCenter::ReadDevices() {
  FDisplayDeviceObjects.clear();
  if (!FTopology->HasDisplayConfig() || !ReadDevicesFromDisplayConfig()) ReadDevicesFromDisplayDevices();
  FDesktopMonitorCount =
      static_cast<int>(std::count_if(FDisplayDeviceObjects.begin(), FDisplayDeviceObjects.end(),
                                     [](const auto& d) { return d.IsDesktopMonitor(); }));
  if (FSettings.Build == mmcbCenter) PublishMonitorData();
}

bool TMultiMonitorCenter::ReadDevicesFromDisplayConfig() {
  TDisplayConfigInfo info;
  if (QueryDisplayConfigInfo(info) != kErrorSuccess) return false;
  TDesktopMonitorInfos monitors;
  GetDesktopMonitorInfos(monitors);

  FTopology->BeginDisplayConfigRead(info.Paths, info.Modes);
  try {
    for (size_t i = 0; i < info.UsedTargets.size(); ++i) {
      const TDisplayConfigPathInfo& path = info.Paths[info.UsedTargets[i]];
      TDisplayDeviceObject device;
      device.FDeviceIndex = static_cast<int32_t>(i);
      device.FCloneIndex = FindClonePath(static_cast<int>(i), info);
      device.FCloneSlave = device.FCloneIndex >= 0 && device.FCloneIndex < device.FDeviceIndex;
      if (device.FCloneSlave) {
        TDisplayConfigPathSourceInfo spare;
        const auto& master = info.Paths[info.UsedTargets[device.FCloneIndex]];
        if (FindSourceModeForMonitor(info, master.sourceInfo, spare))
          GetDisplayConfigSourceName(spare, device.FCloneSourceName);
      }
      device.FOrientation = static_cast<int32_t>(path.targetInfo.rotation) - 1;
      device.FFixedOutput = static_cast<int32_t>(path.targetInfo.scaling) - 1;
      GetDisplayConfigSourceName(path.sourceInfo, device.FDeviceName);
      device.FAdapterString = GetDisplayAdapterName(device.FDeviceName);
      GetDisplayConfigTargetName(path.targetInfo, device.FMonitorString);
      if (FSettings.Build == mmcbConfig)
        GetDisplayModes(device.FCloneSlave ? device.FCloneSourceName : device.FDeviceName, device.FModes);
      TDisplayConfigTargetPreferredMode preferred;
      device.FPreferredModeKnown =
          GetDisplayConfigTargetPreferredMode(path.targetInfo, preferred) == kErrorSuccess;
      device.FPreferredWidth = preferred.width;
      device.FPreferredHeight = preferred.height;
      if (const TDisplayConfigSourceMode* source = PathSourceMode(info, path)) {
        device.FPositionX = source->position.x;
        device.FPositionY = source->position.y;
        TDisplayMode mode;
        mode.Width = std::max(source->width, source->height);
        mode.Height = std::min(source->width, source->height);
        const auto& rate = path.targetInfo.refreshRate;
        mode.Frequency =
            (rate.Numerator == 0 || rate.Denominator == 0)
                ? 60
                : static_cast<uint32_t>(std::nearbyint(double(rate.Numerator) / rate.Denominator));
        mode.BitsPerPel = BitsOfPixelFormat(source->pixelFormat);
        SelectCurrentMode(device, mode);
        AssignMonitorInfo(device, monitors);
      }
      FDisplayDeviceObjects.push_back(std::move(device));
    }
  } catch (...) {
    // A device list that cannot be completed is reported and used as far as it was read.
    FTopology->ReportDisplayConfigFault(info.Paths, info.Modes);
  }
  FTopology->EndDisplayConfigRead();
  return true;
}

void TMultiMonitorCenter::ReadDevicesFromDisplayDevices() {
  TDisplayDevices devices;
  GetDisplayDevices(devices, false);
  TDesktopMonitorInfos monitors;
  GetDesktopMonitorInfos(monitors);
  for (const auto& d : devices) {
    TDisplayDeviceObject device;
    device.FDeviceIndex = d.DeviceIndex;
    device.FDeviceName = d.DeviceInfo.DeviceName.substr(0, 31);
    device.FAdapterString = d.DeviceInfo.DeviceString;
    device.FMonitorString = GetMonitorDeviceString(d.DeviceInfo.DeviceName);
    if (FSettings.Build == mmcbConfig) GetDisplayModes(device.FDeviceName, device.FModes);
    TDevMode settings;
    if (GetDisplaySettings(device.FDeviceName, settings)) {
      device.FPositionX = settings.PositionX;
      device.FPositionY = settings.PositionY;
      if ((settings.Fields & kDmDisplayOrientation) &&
          (FSettings.Build == mmcbCenter || GetSupportedDisplayOrientations(device.FDeviceName) != 0))
        device.FOrientation = static_cast<int32_t>(settings.DisplayOrientation);
      if (settings.Fields & kDmDisplayFixedOutput)
        device.FFixedOutput = static_cast<int32_t>(settings.DisplayFixedOutput);
      SelectCurrentMode(
          device, {settings.DisplayFrequency, settings.BitsPerPel, settings.PelsWidth, settings.PelsHeight});
      if (d.DeviceInfo.StateFlags & kDisplayDeviceAttachedToDesktop) AssignMonitorInfo(device, monitors);
    }
    FDisplayDeviceObjects.push_back(std::move(device));
  }
}

void TMultiMonitorCenter::SelectCurrentMode(TDisplayDeviceObject& device, const TDisplayMode& mode) {
  if (FSettings.Build == mmcbCenter) {
    device.FModes = {mode};
    device.FCurrentModeIndex = 0;
    return;
  }
  int i = FindModeFromEnd(device.FModes, mode);
  if (i < 0) {
    device.FModes.push_back(mode);
    std::sort(device.FModes.begin(), device.FModes.end(), DisplayModeLess);
    i = FindModeFromEnd(device.FModes, mode);
  }
  device.FCurrentModeIndex = i;
}

void TMultiMonitorCenter::AssignMonitorInfo(TDisplayDeviceObject& device, const TDesktopMonitorInfos& infos) {
  const int i = IndexOfMonitorDevice(infos, device.FDeviceName);
  if (i >= 0) {
    device.FMonitorHandle = infos[i].MonitorHandle;
    device.FMonitorVirtualRect = infos[i].MonitorInfo.rcMonitor;
    device.FMonitorVirtualWorkRect = infos[i].MonitorInfo.rcWork;
  }
  int32_t w = 0, h = 0;
  if (const TDisplayMode* mode = device.CurrentMode()) {
    w = static_cast<int32_t>(mode->Width);
    h = static_cast<int32_t>(mode->Height);
  }
  const bool portrait = IsRectPortrait(device.FMonitorVirtualRect);
  if (portrait) std::swap(w, h);
  device.FMonitorRealRect =
      TRect{device.FPositionX, device.FPositionY, device.FPositionX + w, device.FPositionY + h};
  device.FNeedScaling = !(device.FMonitorRealRect == device.FMonitorVirtualRect);
  device.FRealSize = portrait ? RectHeight(device.FMonitorRealRect) : RectWidth(device.FMonitorRealRect);
  device.FVirtualSize =
      portrait ? RectHeight(device.FMonitorVirtualRect) : RectWidth(device.FMonitorVirtualRect);
}

// --- Monitor data --------------------------------------------------------------------------

void TMultiMonitorCenter::PublishMonitorData() {
  if (FDisplayDeviceObjects.empty() || !FSettings.MakePublisher) return;
  TMonitorDataRecords records;
  for (const auto& d : FDisplayDeviceObjects)
    records.push_back({d.FDeviceName, d.FMonitorRealRect, d.IsAttached(), d.FCloneSlave});
  FPublisher = FSettings.MakePublisher();
  if (FPublisher && !FPublisher->Publish(EncodeMonitorData(records))) FPublisher.reset();
}

void TMultiMonitorCenter::CloseMonitorData() {
  FPublisher.reset();
}

// --- Queries -------------------------------------------------------------------------------

const TDisplayDeviceObject* TMultiMonitorCenter::AttachedDevice(TMonitorHandle monitor) const {
  if (!monitor) return nullptr;
  for (const auto& d : FDisplayDeviceObjects)
    if (d.IsAttached() && d.FMonitorHandle == monitor) return &d;
  return nullptr;
}

const TDisplayDeviceObject* TMultiMonitorCenter::DeviceByName(const std::wstring& name) const {
  for (const auto& d : FDisplayDeviceObjects)
    if (d.FDeviceName == name || (d.FCloneSlave && d.FCloneSourceName == name)) return &d;
  return nullptr;
}

std::vector<const TDisplayDeviceObject*> TMultiMonitorCenter::DesktopDevices() const {
  std::vector<const TDisplayDeviceObject*> result;
  for (const auto& d : FDisplayDeviceObjects)
    if (d.IsDesktopMonitor()) result.push_back(&d);
  return result;
}

void TMultiMonitorCenter::Update() {
  TFlagScope updating(FUpdating);
  TDesktopMonitorInfos monitors;
  GetDesktopMonitorInfos(monitors);
  for (auto& d : FDisplayDeviceObjects)
    if (d.IsAttached()) AssignMonitorInfo(d, monitors);
}

void TMultiMonitorCenter::GetDeviceInfos(TMMCInfo& infos) {
  infos.clear();
  for (const auto& d : FDisplayDeviceObjects) {
    TMMCMonitorInfo info;
    info.DeviceName = d.FDeviceName;
    info.DeviceIndex = d.FDeviceIndex;
    info.Modes = d.FModes;
    info.CurrentModeIndex = d.FCurrentModeIndex;
    info.PositionX = d.FPositionX;
    info.PositionY = d.FPositionY;
    info.Orientation = d.FOrientation;
    info.FixedOutput = d.FFixedOutput;
    info.Attached = d.IsAttached();
    info.Primary = d.IsPrimary();
    info.CloneIndex = d.FCloneIndex;
    info.CloneSourceName = d.FCloneSourceName;
    info.PreferredModeKnown = d.FPreferredModeKnown;
    info.PreferredWidth = d.FPreferredWidth;
    info.PreferredHeight = d.FPreferredHeight;
    info.MonitorHandle = d.FMonitorHandle;
    info.MonitorRect = d.FMonitorVirtualRect;
    info.WorkRect = d.FMonitorVirtualWorkRect;
    info.AdapterString = d.FAdapterString;
    info.MonitorString = d.FMonitorString;
    infos.push_back(std::move(info));
  }
}

void TMultiMonitorCenter::Subscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) {
  if (!subscriber) return;
  std::lock_guard lock(FSubscribersLock);
  FSubscribers.push_back(subscriber);
}

void TMultiMonitorCenter::Unsubscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) {
  std::lock_guard lock(FSubscribersLock);
  for (auto it = FSubscribers.rbegin(); it != FSubscribers.rend(); ++it) {
    if (*it == subscriber) {
      FSubscribers.erase(std::next(it).base());
      return;
    }
  }
}

void TMultiMonitorCenter::NotifySubscribers(TMMCenterUpdateType updateType) {
  const TMMCenterSubscribers copy = GetSubscribers();
  for (const auto& s : copy) s->MultiMonitorCenterUpdated(updateType);
}

TMMCenterSubscribers TMultiMonitorCenter::GetSubscribers() {
  std::lock_guard lock(FSubscribersLock);
  return FSubscribers;
}

void TMultiMonitorCenter::AssignSubscribers(const TMMCenterSubscribers& subscribers) {
  std::lock_guard lock(FSubscribersLock);
  FSubscribers = subscribers;
}

void TMultiMonitorCenter::GetDesktopMonitors(TMonitors& monitors) {
  monitors.clear();
  for (const auto* d : DesktopDevices()) monitors.push_back(d->FMonitorHandle);
}

bool TMultiMonitorCenter::IsPrimaryMonitor(TMonitorHandle monitor) {
  const auto* d = AttachedDevice(monitor);
  return d && d->IsPrimary();
}

bool TMultiMonitorCenter::GetDesktopMonitorRect(TMonitorHandle monitor, TRect& r) {
  const auto* d = AttachedDevice(monitor);
  r = d ? d->FMonitorVirtualRect : TRect{};
  return d != nullptr;
}

bool TMultiMonitorCenter::GetDesktopMonitorRectForPoint(const TPoint& p, TRect& r) {
  TRects rects;
  GetDesktopMonitorsRects(rects);
  return GetNearestRect(rects, p, r);
}

bool TMultiMonitorCenter::GetDesktopMonitorRectForRect(const TRect& rect, TRect& r) {
  TRects rects;
  GetDesktopMonitorsRects(rects);
  return GetMostOverlappingRect(rects, rect, r);
}

bool TMultiMonitorCenter::GetDesktopMonitorRectForWindow(TWindowHandle window, TRect& r) {
  TRect windowRect;
  if (!FTopology->GetWindowRect(window, windowRect) || !GetDesktopMonitorRectForRect(windowRect, r)) {
    r = TRect{};
    return false;
  }
  return true;
}

bool TMultiMonitorCenter::GetDesktopMonitorWorkRect(TMonitorHandle monitor, TRect& r) {
  const auto* d = AttachedDevice(monitor);
  r = d ? d->FMonitorVirtualWorkRect : TRect{};
  return d != nullptr;
}

bool TMultiMonitorCenter::GetDesktopMonitorWorkRectForPoint(const TPoint& p, TRect& r) {
  const auto desktop = DesktopDevices();
  TRects rects;
  for (const auto* d : desktop) rects.push_back(d->FMonitorVirtualRect);
  const int i = FindNearestRect(rects, p);
  if (i < 0) return false;
  r = desktop[i]->FMonitorVirtualWorkRect;
  return true;
}

bool TMultiMonitorCenter::GetDesktopMonitorWorkRectForRect(const TRect& rect, TRect& r) {
  const auto desktop = DesktopDevices();
  TRects rects;
  for (const auto* d : desktop) rects.push_back(d->FMonitorVirtualRect);
  const int i = FindMostOverlappingRect(rects, rect);
  if (i < 0) return false;
  r = desktop[i]->FMonitorVirtualWorkRect;
  return true;
}

bool TMultiMonitorCenter::GetDesktopMonitorWorkRectForWindow(TWindowHandle window, TRect& r) {
  TRect windowRect;
  if (!FTopology->GetWindowRect(window, windowRect)) return false;
  return GetDesktopMonitorWorkRectForRect(windowRect, r);
}

void TMultiMonitorCenter::GetDesktopMonitorsRects(TRects& rects) {
  rects.clear();
  for (const auto* d : DesktopDevices()) rects.push_back(d->FMonitorVirtualRect);
}

void TMultiMonitorCenter::GetDesktopMonitorsWorkRects(TRects& rects) {
  rects.clear();
  for (const auto* d : DesktopDevices()) rects.push_back(d->FMonitorVirtualWorkRect);
}

void TMultiMonitorCenter::GetMonitorRects(bool filterClones, TCloneFilteringMode cloneMode, TRects& rects) {
  rects.clear();
  for (const auto& d : FDisplayDeviceObjects) {
    if (filterClones && d.FCloneSlave) {
      if (cloneMode == cfmMakeEmpty) rects.push_back(TRect{});
      continue;
    }
    rects.push_back(d.IsAttached() ? d.FMonitorVirtualRect : TRect{});
  }
}

void TMultiMonitorCenter::GetDesktopMonitorsPhysicalRects(TRects& rects) {
  rects.clear();
  for (const auto* d : DesktopDevices()) rects.push_back(d->FMonitorRealRect);
}

int TMultiMonitorCenter::GetDeviceIndexFromHMonitor(TMonitorHandle monitor) {
  const auto* d = AttachedDevice(monitor);
  return d ? d->FDeviceIndex : -1;
}

TMonitorHandle TMultiMonitorCenter::GetHMonitorFromDeviceIndex(int index) {
  if (static_cast<unsigned>(index) >= FDisplayDeviceObjects.size()) return nullptr;
  return FDisplayDeviceObjects[index].FMonitorHandle;
}

bool TMultiMonitorCenter::DeviceExists(const std::wstring& name) {
  return DeviceByName(name) != nullptr;
}

void TMultiMonitorCenter::GetDeviceModes(const std::wstring& name, TDisplayModes& modes) {
  const auto* d = DeviceByName(name);
  modes = d ? d->FModes : TDisplayModes{};
}

bool TMultiMonitorCenter::GetPreferredModeSize(int deviceIndex, uint32_t& width, uint32_t& height) {
  for (const auto& d : FDisplayDeviceObjects) {
    if (d.FDeviceIndex == deviceIndex && d.FPreferredModeKnown) {
      width = d.FPreferredWidth;
      height = d.FPreferredHeight;
      return true;
    }
  }
  width = height = 0;
  return false;
}

std::wstring TMultiMonitorCenter::GetAdapterString(const std::wstring& name) {
  const auto* d = DeviceByName(name);
  return d ? d->FAdapterString : L"Standard VGA";
}

std::wstring TMultiMonitorCenter::GetMonitorString(const std::wstring& name) {
  const auto* d = DeviceByName(name);
  return d ? d->FMonitorString : L"(Default Monitor)";
}

std::wstring TMultiMonitorCenter::GetMonitorStringByIndex(int deviceIndex) {
  for (const auto& d : FDisplayDeviceObjects)
    if (d.FDeviceIndex == deviceIndex) return d.FMonitorString;
  return L"(Default Monitor)";
}

void TMultiMonitorCenter::CountDevices(int& attached, int& detached) {
  for (const auto& d : FDisplayDeviceObjects) {
    if (d.IsPrimary() || d.FCloneSlave) continue;
    if (d.IsAttached())
      ++attached;
    else
      ++detached;
  }
}

void TMultiMonitorCenter::GetDisplayDeviceMenuItems(TDisplayDeviceMenuItems& items, bool skipPrimary,
                                                    bool attachedOnly) {
  items.clear();
  for (size_t i = 0; i < FDisplayDeviceObjects.size(); ++i) {
    const auto& d = FDisplayDeviceObjects[i];
    if (d.FCloneSlave || (skipPrimary && d.IsPrimary()) || (attachedOnly && !d.IsAttached())) continue;
    items.push_back({d.FDeviceIndex, static_cast<int32_t>(i + 1), d.FCloneIndex, d.IsAttached(),
                     d.IsPrimary(), d.FMonitorString});
  }
}

void TMultiMonitorCenter::MapPhysicalToLogicalPoints(TMonitorHandle monitor, TPoint* points, int count) {
  const auto* d = AttachedDevice(monitor);
  // An attached output without a current mode has no size: there is no scale to apply.
  if (!d || !d->FNeedScaling || !points || d->FRealSize == 0 || d->FVirtualSize == 0) return;
  for (int i = 0; i < count; ++i) {
    points[i].x = MulDiv(points[i].x - d->FMonitorRealRect.left, d->FVirtualSize, d->FRealSize) +
                  d->FMonitorVirtualRect.left;
    points[i].y = MulDiv(points[i].y - d->FMonitorRealRect.top, d->FVirtualSize, d->FRealSize) +
                  d->FMonitorVirtualRect.top;
  }
}

void TMultiMonitorCenter::MapLogicalToPhysicalPoints(TMonitorHandle monitor, TPoint* points, int count) {
  const auto* d = AttachedDevice(monitor);
  // An attached output without a current mode has no size: there is no scale to apply.
  if (!d || !d->FNeedScaling || !points || d->FRealSize == 0 || d->FVirtualSize == 0) return;
  for (int i = 0; i < count; ++i) {
    points[i].x = MulDiv(points[i].x - d->FMonitorVirtualRect.left, d->FRealSize, d->FVirtualSize) +
                  d->FMonitorRealRect.left;
    points[i].y = MulDiv(points[i].y - d->FMonitorVirtualRect.top, d->FRealSize, d->FVirtualSize) +
                  d->FMonitorRealRect.top;
  }
}

TMonitorHandle TMultiMonitorCenter::GetMonitorFromPhysicalPoint(const TPoint& p) {
  for (const auto& d : FDisplayDeviceObjects)
    if (d.IsAttached() && PtInRect(d.FMonitorRealRect, p)) return d.FMonitorHandle;
  return nullptr;
}

// --- Applying a layout ---------------------------------------------------------------------

bool TMultiMonitorCenter::ApplyDisplaySettings(const TMMCInfo& infos) {
  TFlagScope changing(FChangingDisplaySettings);
  if (FTopology->HasDisplayConfig()) {
    const bool applied = ApplyAsDisplayConfig(infos);
    ApplyRefreshRates(infos);
    if (applied) return true;
  }
  return ApplyAsDisplaySettings(infos);
}

bool TMultiMonitorCenter::ApplyAsDisplayConfig(const TMMCInfo& infos) {
  TDisplayConfigInfo info;
  if (QueryDisplayConfigInfo(info) != kErrorSuccess) return false;
  TDisplayConfigPathIndexes sorted;
  MakePathIndexes(info.Paths, sorted);
  TDisplayConfigSourceIndexes sources;
  GetDistinctSourceIndexes(info.Paths, sorted, sources);
  TArrayOfBOOL sourceUsed(sources.size(), 0);
  std::vector<bool> done(infos.size(), false);
  const size_t usedCount = info.UsedTargets.size();

  TDisplayConfigPaths paths;
  TDisplayConfigModes modes;
  for (size_t p = 0; p < infos.size() && p < usedCount; ++p) {
    const TMMCMonitorInfo& e = infos[p];
    if (done[p] || !e.Attached) continue;
    if (e.CloneIndex != -1 && e.CloneIndex < e.DeviceIndex) continue;  // a clone slave
    if (e.DeviceIndex < 0 || static_cast<size_t>(e.DeviceIndex) >= usedCount) continue;
    const TDisplayMode* mode = EntryMode(e);
    if (!mode) continue;
    const TDisplayConfigPathInfo& targetPath = info.Paths[info.UsedTargets[e.DeviceIndex]];
    int s = -1;
    for (size_t k = 0; k < sources.size(); ++k) {
      if (!sourceUsed[k] && SameLuid(sources[k].adapterId, targetPath.sourceInfo.adapterId)) {
        s = static_cast<int>(k);
        break;
      }
    }
    if (s < 0) continue;
    sourceUsed[s] = -1;
    const TDisplayConfigPathSourceInfo& source = sources[s];

    TDisplayConfigModeInfo sourceMode;
    sourceMode.infoType = kDisplayConfigModeInfoTypeSource;
    sourceMode.id = source.id;
    sourceMode.adapterId = source.adapterId;
    // The source mode is the desktop surface: a display turned a quarter gets the smaller
    // size as its width, as the system reports it when reading.
    const bool quarter = e.Orientation == 1 || e.Orientation == 3;
    sourceMode.sourceMode.width = quarter ? mode->Height : mode->Width;
    sourceMode.sourceMode.height = quarter ? mode->Width : mode->Height;
    sourceMode.sourceMode.pixelFormat = PixelFormatOfBits(mode->BitsPerPel);
    sourceMode.sourceMode.position = {e.PositionX, e.PositionY};
    const uint32_t modeIndex = static_cast<uint32_t>(modes.size());
    modes.push_back(sourceMode);

    auto addPath = [&](const TDisplayConfigPathTargetInfo& target, const TMMCMonitorInfo& entry) {
      TDisplayConfigPathInfo path;
      path.sourceInfo.adapterId = source.adapterId;
      path.sourceInfo.id = source.id;
      path.sourceInfo.modeInfoIdx = modeIndex;
      path.targetInfo.adapterId = source.adapterId;
      path.targetInfo.id = target.id;
      path.targetInfo.modeInfoIdx = kDisplayConfigPathModeIdxInvalid;
      path.targetInfo.rotation = static_cast<uint32_t>(entry.Orientation + 1);
      path.targetInfo.scaling = static_cast<uint32_t>(entry.FixedOutput + 1);
      path.flags = kDisplayConfigPathActive;
      paths.push_back(path);
    };
    addPath(targetPath.targetInfo, e);
    done[p] = true;

    const int c = e.CloneIndex;
    if (c >= 0 && static_cast<size_t>(c) < usedCount) {
      const TMMCMonitorInfo& partner = static_cast<size_t>(c) < infos.size() ? infos[c] : e;
      addPath(info.Paths[info.UsedTargets[c]].targetInfo, partner);
      modes[modeIndex].sourceMode.position = {CommonCoordinate(e.PositionX, partner.PositionX),
                                              CommonCoordinate(e.PositionY, partner.PositionY)};
      if (static_cast<size_t>(c) < done.size()) done[c] = true;
    }
  }
  return FTopology->SetDisplayConfig(
             paths, modes, kSdcApply | kSdcUseSuppliedDisplayConfig | kSdcSaveToDatabase) == kErrorSuccess;
}

void TMultiMonitorCenter::ApplyRefreshRates(const TMMCInfo& infos) {
  std::vector<std::pair<std::wstring, TDevMode>> changes;
  for (const auto& e : infos) {
    const TDisplayMode* mode = EntryMode(e);
    if (!e.Attached || (e.CloneIndex != -1 && e.CloneIndex < e.DeviceIndex) || !mode) continue;
    TDevMode m;
    m.Fields = kDmDisplayFrequency;
    m.DisplayFrequency = mode->Frequency;
    changes.emplace_back(e.DeviceName, m);
  }
  for (const auto& [name, m] : changes)
    if (FTopology->ChangeDisplaySettingsEx(name, &m, kCdsTest) != kDispChangeSuccessful) return;
  for (const auto& [name, m] : changes)
    FTopology->ChangeDisplaySettingsEx(name, &m, kCdsUpdateRegistry | kCdsNoReset);
  FTopology->ChangeDisplaySettingsEx(std::wstring(), nullptr, 0);
}

bool TMultiMonitorCenter::ApplyAsDisplaySettings(const TMMCInfo& infos) {
  for (const auto& e : infos) {
    // A detached output is set with no size, which keeps it off the desktop; an attached one
    // needs its mode.
    const TDisplayMode* mode = EntryMode(e);
    if (!mode && e.Attached) continue;
    TDevMode m;
    m.Fields = kDmPosition | kDmDisplayOrientation | kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight |
               kDmDisplayFlags | kDmDisplayFrequency | kDmDisplayFixedOutput;
    m.DisplayFrequency = mode ? mode->Frequency : 0;
    m.BitsPerPel = mode ? mode->BitsPerPel : 0;
    if (e.Attached) {
      m.PositionX = e.PositionX;
      m.PositionY = e.PositionY;
      m.PelsWidth = mode->Width;
      m.PelsHeight = mode->Height;
      if (e.Orientation == 1 || e.Orientation == 3) std::swap(m.PelsWidth, m.PelsHeight);
    }
    m.DisplayOrientation = static_cast<uint32_t>(e.Orientation);
    m.DisplayFixedOutput = static_cast<uint32_t>(e.FixedOutput);
    if (FTopology->ChangeDisplaySettingsEx(e.DeviceName, &m, kCdsTest) != kDispChangeSuccessful) continue;
    uint32_t flags = kCdsUpdateRegistry | kCdsNoReset;
    if (e.Primary) flags |= kCdsSetPrimary;
    FTopology->ChangeDisplaySettingsEx(e.DeviceName, &m, flags);
  }
  return FTopology->ChangeDisplaySettingsEx(std::wstring(), nullptr, 0) == kDispChangeSuccessful;
}

// --- The process's instance ----------------------------------------------------------------

namespace {
// For the re-creations after a display change.
void KeepSettings(const TMultiMonitorCenterSettings& settings) {
  std::lock_guard lock(gSettingsLock);
  gSettings = settings;
}
}  // namespace

void CreateMultiMonitorCenter(const TMultiMonitorCenterSettings& settings) {
  KeepSettings(settings);
  if (GetMultiMonitorCenter()) return;
  ExchangeMultiMonitorCenter(std::make_shared<TMultiMonitorCenter>(settings));
}

std::thread BeginMultiMonitorCenter(const TMultiMonitorCenterSettings& settings) {
  if (GetMultiMonitorCenter()) return {};
  KeepSettings(settings);
  auto done = std::make_shared<std::promise<void>>();
  auto creation = done->get_future().share();
  std::thread thread;
  try {
    thread = std::thread([settings, done] {
      try {
        ExchangeMultiMonitorCenter(std::make_shared<TMultiMonitorCenter>(settings));
      } catch (...) {
        // Without an instance the readers fall back to the system's enumeration.
      }
      done->set_value();
    });
  } catch (...) {
    CreateMultiMonitorCenter(settings);
    return {};
  }
  AwaitMultiMonitorCenterCreation(std::move(creation));
  return thread;
}

bool RecreateMultiMonitorCenter() {
  bool expected = false;
  if (!gRecreating.compare_exchange_strong(expected, true)) return false;
  struct TClear {
    ~TClear() { gRecreating = false; }
  } clear;
  std::shared_ptr<IMultiMonitorCenter> old = GetMultiMonitorCenter();
  if (!old || old->IsChangingDisplaySettings() || old->IsUpdating()) return false;
  TMultiMonitorCenterSettings settings;
  {
    std::lock_guard lock(gSettingsLock);
    settings = gSettings;
  }
  auto fresh = std::make_shared<TMultiMonitorCenter>(settings);
  old = ExchangeMultiMonitorCenter(fresh);
  if (old) fresh->AssignSubscribers(old->GetSubscribers());
  old.reset();
  fresh->NotifySubscribers(mmcutAllInfo);
  return true;
}

bool UpdateMultiMonitorCenter() {
  if (gRecreating) return false;
  auto center = GetMultiMonitorCenter();
  if (!center || center->IsChangingDisplaySettings() || center->IsUpdating()) return false;
  center->Update();
  center->NotifySubscribers(mmcutMonitorsOnly);
  return true;
}

void FreeMultiMonitorCenter() {
  WaitForMultiMonitorCenterCreation();
  ExchangeMultiMonitorCenter(nullptr);
}

void GetDisplayDeviceMenuItems(TDisplayDeviceMenuItems& items, bool skipPrimary, bool attachedOnly) {
  items.clear();
  if (auto center = GetMultiMonitorCenter()) {
    center->GetDisplayDeviceMenuItems(items, skipPrimary, attachedOnly);
    return;
  }
  if (GetMonitorTopology()->HasDisplayConfig()) {
    TDisplayConfigInfo info;
    if (QueryDisplayConfigInfo(info) == kErrorSuccess) {
      for (size_t i = 0; i < info.UsedTargets.size(); ++i) {
        const int clone = FindClonePath(static_cast<int>(i), info);
        if (clone >= 0 && clone < static_cast<int>(i)) continue;
        const auto& path = info.Paths[info.UsedTargets[i]];
        const TDisplayConfigSourceMode* mode = PathSourceMode(info, path);
        const bool primary = mode && mode->position.x == 0 && mode->position.y == 0;
        const bool attached = IsPathActive(path);
        if ((skipPrimary && primary) || (attachedOnly && !attached)) continue;
        TDisplayDeviceMenuItem item;
        item.DeviceIndex = static_cast<int32_t>(i);
        item.Number = static_cast<int32_t>(i + 1);
        item.CloneIndex = clone;
        item.Attached = attached;
        item.Primary = primary;
        GetDisplayConfigTargetName(path.targetInfo, item.MonitorString);
        items.push_back(item);
      }
      return;
    }
  }
  TDisplayDevices devices;
  GetDisplayDevices(devices, false);
  for (size_t i = 0; i < devices.size(); ++i) {
    const auto& d = devices[i];
    const bool primary = (d.DeviceInfo.StateFlags & kDisplayDevicePrimaryDevice) != 0;
    const bool attached = (d.DeviceInfo.StateFlags & kDisplayDeviceAttachedToDesktop) != 0;
    if ((skipPrimary && primary) || (attachedOnly && !attached)) continue;
    items.push_back({d.DeviceIndex, static_cast<int32_t>(i + 1), -1, attached, primary,
                     GetMonitorDeviceString(d.DeviceInfo.DeviceName)});
  }
}

void SubscribeMultiMonitorCenter(const std::shared_ptr<IMMCenterSubscriber>& subscriber) {
  if (auto center = GetMultiMonitorCenter()) center->Subscribe(subscriber);
}

void UnsubscribeMultiMonitorCenter(const std::shared_ptr<IMMCenterSubscriber>& subscriber) {
  if (auto center = GetMultiMonitorCenter()) center->Unsubscribe(subscriber);
}

int IndexOfMonitor(const TMonitors& monitors, TMonitorHandle monitor) {
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i] == monitor) return static_cast<int>(i);
  return -1;
}

bool GetMonitorRectFromCenter(TMonitorHandle monitor, TRect& r) {
  if (auto center = GetMultiMonitorCenter()) return center->GetDesktopMonitorRect(monitor, r);
  return GetMonitorRect(monitor, r);
}

void GetWorkAreasFromCenter(TRects& rects) {
  if (auto center = GetMultiMonitorCenter())
    center->GetDesktopMonitorsWorkRects(rects);
  else
    GetMonitorWorkRectsInDeviceOrder(rects);
}

void GetMonitorRectsFromCenter(bool filterClones, TCloneFilteringMode cloneMode, TRects& rects) {
  if (auto center = GetMultiMonitorCenter())
    center->GetMonitorRects(filterClones, cloneMode, rects);
  else
    GetMonitorRects(filterClones, cloneMode, rects);
}

int IndexOfMonitorRectFromCenter(TMonitorHandle monitor, const TRects& rects) {
  if (auto center = GetMultiMonitorCenter()) return center->GetDeviceIndexFromHMonitor(monitor);
  return IndexOfMonitorRect(monitor, rects);
}
