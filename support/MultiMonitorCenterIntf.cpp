#include "support/MultiMonitorCenterIntf.h"

#include <mutex>

#include "support/uMultiMonRoutines.h"

namespace {
std::mutex gCenterLock;
std::shared_ptr<IMultiMonitorCenter> gCenter;
}  // namespace

std::shared_ptr<IMultiMonitorCenter> GetMultiMonitorCenter() {
  std::lock_guard lock(gCenterLock);
  return gCenter;
}

std::shared_ptr<IMultiMonitorCenter> ExchangeMultiMonitorCenter(std::shared_ptr<IMultiMonitorCenter> center) {
  std::lock_guard lock(gCenterLock);
  std::swap(gCenter, center);
  return center;
}

int GetMonitorCount() {
  if (auto center = GetMultiMonitorCenter()) return center->GetDesktopMonitorCount();
  return GetSystemMonitorCount();
}

void GetMonitors(TMonitors& monitors) {
  if (auto center = GetMultiMonitorCenter())
    center->GetDesktopMonitors(monitors);
  else
    GetMonitorsInDeviceOrder(monitors);
}

void GetWindowMonitorWorkRect(TWindowHandle window, TRect& r) {
  if (auto center = GetMultiMonitorCenter())
    if (center->GetDesktopMonitorWorkRectForWindow(window, r)) return;
  GetWindowWorkArea(window, r);
}

void MapPhysicalToLogicalPoints(TMonitorHandle monitor, TPoint* points, int count) {
  if (auto center = GetMultiMonitorCenter()) center->MapPhysicalToLogicalPoints(monitor, points, count);
}
