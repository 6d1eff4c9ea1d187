#include "hook/support/MultiMonitorCenterClient.h"

#include <algorithm>

namespace hook {

void TDisplayDeviceObject::Refresh(const TDesktopMonitorInfos& hostMonitors) {
  for (const TDesktopMonitorInfo& info : hostMonitors)
    if (info.MonitorInfo.szDevice == DeviceName) {
      MonitorHandle = info.MonitorHandle;
      MonitorVirtualRect = info.MonitorInfo.rcMonitor;
      MonitorVirtualWorkRect = info.MonitorInfo.rcWork;
      break;
    }
  NeedScaling = !(MonitorRealRect == MonitorVirtualRect);
  if (IsRectPortrait(MonitorVirtualRect)) {
    RealSize = RectHeight(MonitorRealRect);
    VirtualSize = RectHeight(MonitorVirtualRect);
  } else {
    RealSize = RectWidth(MonitorRealRect);
    VirtualSize = RectWidth(MonitorVirtualRect);
  }
}

void TMultiMonitorCenterClient::UpdateFrom(const TMonitorDataRecords& records,
                                           const TDesktopMonitorInfos& hostMonitors) {
  if (records.empty()) return;
  std::vector<TDisplayDeviceObject> devices;
  devices.reserve(records.size());
  for (const TMonitorDataRecord& record : records) {
    TDisplayDeviceObject device;
    device.DeviceName = record.DeviceName;
    device.Attached = record.Attached;
    device.CloneSlave = record.CloneSlave;
    device.MonitorRealRect = record.MonitorRealRect;
    device.Refresh(hostMonitors);
    devices.push_back(std::move(device));
  }
  FDevices = std::move(devices);
  FDesktopMonitorCount = static_cast<int>(
      std::count_if(FDevices.begin(), FDevices.end(), [](const auto& d) { return d.IsDesktopMonitor(); }));
}

void TMultiMonitorCenterClient::UpdateMonitorsFrom(const TDesktopMonitorInfos& hostMonitors) {
  for (TDisplayDeviceObject& device : FDevices)
    if (device.Attached) device.Refresh(hostMonitors);
}

void TMultiMonitorCenterClient::Subscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) {
  if (!subscriber) return;
  std::lock_guard<std::mutex> guard(FSubscribersLock);
  FSubscribers.push_back(subscriber);
}

void TMultiMonitorCenterClient::Unsubscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) {
  std::lock_guard<std::mutex> guard(FSubscribersLock);
  for (auto it = FSubscribers.rbegin(); it != FSubscribers.rend(); ++it)
    if (*it == subscriber) {
      FSubscribers.erase(std::next(it).base());
      return;
    }
}

void TMultiMonitorCenterClient::NotifySubscribers(TMMCenterUpdateType reason) {
  for (const auto& subscriber : GetSubscribers()) subscriber->OnMMCenterUpdate(reason);
}

std::vector<std::shared_ptr<IMMCenterSubscriber>> TMultiMonitorCenterClient::GetSubscribers() const {
  std::lock_guard<std::mutex> guard(FSubscribersLock);
  return FSubscribers;
}

void TMultiMonitorCenterClient::CopySubscribers(const std::vector<std::shared_ptr<IMMCenterSubscriber>>& subscribers) {
  std::lock_guard<std::mutex> guard(FSubscribersLock);
  FSubscribers = subscribers;
}

TMonitors TMultiMonitorCenterClient::GetDesktopMonitors() const {
  TMonitors monitors;
  for (const auto& d : FDevices)
    if (d.IsDesktopMonitor()) monitors.push_back(d.MonitorHandle);
  return monitors;
}

bool TMultiMonitorCenterClient::IsPrimaryMonitor(TMonitorHandle monitor) const {
  for (const auto& d : FDevices)
    if (d.MonitorHandle == monitor) return d.MonitorVirtualRect.left == 0 && d.MonitorVirtualRect.top == 0;
  return false;
}

const TDisplayDeviceObject* TMultiMonitorCenterClient::AttachedDevice(TMonitorHandle monitor) const {
  for (const auto& d : FDevices)
    if (d.Attached && d.MonitorHandle == monitor) return &d;
  return nullptr;
}

bool TMultiMonitorCenterClient::GetDesktopMonitorRect(TMonitorHandle monitor, TRect& out) const {
  const auto* d = monitor ? AttachedDevice(monitor) : nullptr;
  out = d ? d->MonitorVirtualRect : TRect{};
  return d != nullptr;
}

bool TMultiMonitorCenterClient::GetDesktopMonitorWorkRect(TMonitorHandle monitor, TRect& out) const {
  const auto* d = monitor ? AttachedDevice(monitor) : nullptr;
  out = d ? d->MonitorVirtualWorkRect : TRect{};
  return d != nullptr;
}

bool TMultiMonitorCenterClient::GetDesktopMonitorRectForPoint(const TPoint& p, TRect& out) const {
  return GetNearestRect(GetDesktopMonitorsRects(), p, out);
}

bool TMultiMonitorCenterClient::GetDesktopMonitorRectForRect(const TRect& r, TRect& out) const {
  return GetMostOverlappingRect(GetDesktopMonitorsRects(), r, out);
}

bool TMultiMonitorCenterClient::GetDesktopMonitorWorkRectForPoint(const TPoint& p, TRect& out) const {
  const int index = FindNearestRect(GetDesktopMonitorsRects(), p);
  const TRects work = GetDesktopMonitorsWorkRects();
  out = index >= 0 && index < static_cast<int>(work.size()) ? work[static_cast<size_t>(index)] : TRect{};
  return index >= 0;
}

bool TMultiMonitorCenterClient::GetDesktopMonitorWorkRectForRect(const TRect& r, TRect& out) const {
  const int index = FindMostOverlappingRect(GetDesktopMonitorsRects(), r);
  const TRects work = GetDesktopMonitorsWorkRects();
  out = index >= 0 && index < static_cast<int>(work.size()) ? work[static_cast<size_t>(index)] : TRect{};
  return index >= 0;
}

TRects TMultiMonitorCenterClient::GetDesktopMonitorsRects() const {
  TRects rects;
  for (const auto& d : FDevices)
    if (d.IsDesktopMonitor()) rects.push_back(d.MonitorVirtualRect);
  return rects;
}

TRects TMultiMonitorCenterClient::GetDesktopMonitorsWorkRects() const {
  TRects rects;
  for (const auto& d : FDevices)
    if (d.IsDesktopMonitor()) rects.push_back(d.MonitorVirtualWorkRect);
  return rects;
}

TRects TMultiMonitorCenterClient::GetDesktopMonitorsPhysicalRects() const {
  TRects rects;
  for (const auto& d : FDevices)
    if (d.IsDesktopMonitor()) rects.push_back(d.MonitorRealRect);
  return rects;
}

TRects TMultiMonitorCenterClient::GetMonitorRects(bool filterClones, TCloneFilteringMode mode) const {
  TRects rects;
  for (const auto& d : FDevices) {
    if (filterClones && d.CloneSlave) {
      if (mode == cfmMakeEmpty) rects.push_back(TRect{});
      continue;
    }
    rects.push_back(d.MonitorVirtualRect);
  }
  return rects;
}

uint32_t TMultiMonitorCenterClient::GetDeviceIndexFromHMonitor(TMonitorHandle monitor) const {
  for (size_t i = 0; i < FDevices.size(); ++i)
    if (FDevices[i].Attached && FDevices[i].MonitorHandle == monitor) return static_cast<uint32_t>(i);
  return 0xFFFFFFFFu;
}

TMonitorHandle TMultiMonitorCenterClient::GetHMonitorFromDeviceIndex(int index) const {
  return index >= 0 && index < GetDeviceCount() ? FDevices[static_cast<size_t>(index)].MonitorHandle : nullptr;
}

TMonitorHandle TMultiMonitorCenterClient::GetMonitorFromPhysicalPoint(const TPoint& p) const {
  for (const auto& d : FDevices)
    if (d.Attached && PtInRect(d.MonitorRealRect, p)) return d.MonitorHandle;
  return nullptr;
}

void TMultiMonitorCenterClient::MapPhysicalToLogicalPoints(TMonitorHandle monitor, TPoint* points, int count) const {
  if (count <= 0 || !points) return;
  const auto* d = AttachedDevice(monitor);
  if (!d || !d->NeedScaling) return;
  for (int i = 0; i < count; ++i) {
    points[i].x = MulDivRound(points[i].x - d->MonitorRealRect.left, d->VirtualSize, d->RealSize) +
                  d->MonitorVirtualRect.left;
    points[i].y =
        MulDivRound(points[i].y - d->MonitorRealRect.top, d->VirtualSize, d->RealSize) + d->MonitorVirtualRect.top;
  }
}

void TMultiMonitorCenterClient::MapLogicalToPhysicalPoints(TMonitorHandle monitor, TPoint* points, int count) const {
  if (count <= 0 || !points) return;
  const auto* d = AttachedDevice(monitor);
  if (!d || !d->NeedScaling) return;
  for (int i = 0; i < count; ++i) {
    points[i].x = MulDivRound(points[i].x - d->MonitorVirtualRect.left, d->RealSize, d->VirtualSize) +
                  d->MonitorRealRect.left;
    points[i].y =
        MulDivRound(points[i].y - d->MonitorVirtualRect.top, d->RealSize, d->VirtualSize) + d->MonitorRealRect.top;
  }
}

uint32_t MonitorIndexToMask(int index) {
  return index >= 0 && index < 32 ? (1u << index) : 0u;
}

int IndexOfMonitor(const TMonitors& monitors, TMonitorHandle monitor) {
  for (size_t i = 0; i < monitors.size(); ++i)
    if (monitors[i] == monitor) return static_cast<int>(i);
  return -1;
}

}  // namespace hook
