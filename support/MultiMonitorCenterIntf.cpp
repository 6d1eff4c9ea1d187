#include "support/MultiMonitorCenterIntf.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "support/uMultiMonRoutines.h"

namespace {
std::mutex gCenterLock;
std::shared_ptr<IMultiMonitorCenter> gCenter;
std::shared_future<void> gCreation;
std::atomic<bool> gCreationAwaited{false};
}  // namespace

void AwaitMultiMonitorCenterCreation(std::shared_future<void> creation) {
  std::lock_guard lock(gCenterLock);
  gCreation = std::move(creation);
  gCreationAwaited.store(gCreation.valid(), std::memory_order_release);
}

void WaitForMultiMonitorCenterCreation() {
  if (!gCreationAwaited.load(std::memory_order_acquire)) return;
  std::shared_future<void> creation;
  {
    std::lock_guard lock(gCenterLock);
    creation = gCreation;
  }
  // Waited for without the lock: the creating thread takes it to put its instance in place.
  if (creation.valid()) creation.wait();
  std::lock_guard lock(gCenterLock);
  if (gCreation.valid() && gCreation.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    gCreation = {};
    gCreationAwaited.store(false, std::memory_order_release);
  }
}

std::shared_ptr<IMultiMonitorCenter> GetMultiMonitorCenter() {
  WaitForMultiMonitorCenterCreation();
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
