// The hook library's view of the monitors: the center publishes every display device with its
// real rectangle; a process that Windows scales sees other rectangles. The client joins both
// per device name, answers in the host's coordinates and maps points between the real
// ("physical") and the host's ("logical") spaces. One client per process, replaced as a whole
// on the center's command 82 and refreshed on 83. This unit needs no window: the system side
// hands it the published records and the host's own monitors.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/MonitorDataFormat.h"
#include "support/MultiMonDeclarations.h"
#include "support/uRectangleRoutines.h"

namespace hook {

enum TMMCenterUpdateType { mmcutAllInfo = 0, mmcutMonitorsOnly = 1 };

class IMMCenterSubscriber {
 public:
  virtual ~IMMCenterSubscriber() = default;
  virtual void OnMMCenterUpdate(TMMCenterUpdateType reason) = 0;
};

struct TDisplayDeviceObject {
  std::wstring DeviceName;
  bool Attached = false;
  bool CloneSlave = false;
  TMonitorHandle MonitorHandle = nullptr;
  TRect MonitorRealRect;
  TRect MonitorVirtualRect;
  TRect MonitorVirtualWorkRect;
  bool NeedScaling = false;
  int32_t RealSize = 0;
  int32_t VirtualSize = 0;

  // Takes handle, rectangle and work area of the host's monitor of the same device name (kept
  // when there is none), then the scaling factor along the longer axis of the host's view.
  void Refresh(const TDesktopMonitorInfos& hostMonitors);
  bool IsDesktopMonitor() const { return Attached && !CloneSlave; }
};

class TMultiMonitorCenterClient {
 public:
  // Replaces the devices by the records (nothing changes for no records).
  void UpdateFrom(const TMonitorDataRecords& records, const TDesktopMonitorInfos& hostMonitors);
  // Refreshes the attached devices from the host's monitors; the records are not read again.
  void UpdateMonitorsFrom(const TDesktopMonitorInfos& hostMonitors);

  void Subscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber);
  // Removes the last registration of the subscriber.
  void Unsubscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber);
  // Calls a copy of the list outside the lock: subscribers may (un)subscribe meanwhile.
  void NotifySubscribers(TMMCenterUpdateType reason);
  std::vector<std::shared_ptr<IMMCenterSubscriber>> GetSubscribers() const;
  void CopySubscribers(const std::vector<std::shared_ptr<IMMCenterSubscriber>>& subscribers);

  int GetDeviceCount() const { return static_cast<int>(FDevices.size()); }
  int GetDesktopMonitorCount() const { return FDesktopMonitorCount; }
  TMonitors GetDesktopMonitors() const;
  bool IsPrimaryMonitor(TMonitorHandle monitor) const;
  bool GetDesktopMonitorRect(TMonitorHandle monitor, TRect& out) const;
  bool GetDesktopMonitorWorkRect(TMonitorHandle monitor, TRect& out) const;
  bool GetDesktopMonitorRectForPoint(const TPoint& p, TRect& out) const;
  bool GetDesktopMonitorRectForRect(const TRect& r, TRect& out) const;
  bool GetDesktopMonitorWorkRectForPoint(const TPoint& p, TRect& out) const;
  bool GetDesktopMonitorWorkRectForRect(const TRect& r, TRect& out) const;
  TRects GetDesktopMonitorsRects() const;
  TRects GetDesktopMonitorsWorkRects() const;
  TRects GetDesktopMonitorsPhysicalRects() const;
  TRects GetMonitorRects(bool filterClones, TCloneFilteringMode mode) const;
  // 4294967295 when no attached device has the handle.
  uint32_t GetDeviceIndexFromHMonitor(TMonitorHandle monitor) const;
  TMonitorHandle GetHMonitorFromDeviceIndex(int index) const;
  TMonitorHandle GetMonitorFromPhysicalPoint(const TPoint& p) const;
  void MapPhysicalToLogicalPoints(TMonitorHandle monitor, TPoint* points, int count) const;
  void MapLogicalToPhysicalPoints(TMonitorHandle monitor, TPoint* points, int count) const;

  const std::vector<TDisplayDeviceObject>& Devices() const { return FDevices; }

 private:
  const TDisplayDeviceObject* AttachedDevice(TMonitorHandle monitor) const;

  std::vector<TDisplayDeviceObject> FDevices;
  int FDesktopMonitorCount = 0;
  mutable std::mutex FSubscribersLock;
  std::vector<std::shared_ptr<IMMCenterSubscriber>> FSubscribers;
};

// The bit of a monitor index (0-31); -1 gives 0.
uint32_t MonitorIndexToMask(int index);
int IndexOfMonitor(const TMonitors& monitors, TMonitorHandle monitor);

}  // namespace hook
