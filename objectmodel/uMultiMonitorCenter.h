// The process-wide registry of display devices of the desktop programs: one device object per
// display output (active, inactive and duplicated), with its physical rectangle, its desktop
// monitor and work area, its modes and its clone relation. A display change replaces the
// instance; a monitor-only change updates it in place. In the center every new instance also
// publishes the monitor data for the hook libraries.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/MonitorDataFormat.h"
#include "support/MonitorTopology.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/uMultiMonRoutines.h"

// The two programs build the center slightly differently.
enum TMMCenterBuild {
  mmcbCenter,  // one mode per device; publishes the monitor data
  mmcbConfig   // every mode of every device, for the display settings pages
};

struct TMultiMonitorCenterSettings {
  TMMCenterBuild Build = mmcbConfig;
  // Center build: makes the publisher of each new instance's monitor data; empty: none.
  std::function<std::unique_ptr<TMonitorDataPublisher>()> MakePublisher;
};

class TDisplayDeviceObject {
 public:
  std::wstring FDeviceName;
  int32_t FDeviceIndex = -1;
  std::wstring FAdapterString;
  std::wstring FMonitorString;
  int32_t FPositionX = -32000;
  int32_t FPositionY = -32000;
  int32_t FOrientation = 0;
  int32_t FFixedOutput = 0;
  TDisplayModes FModes;
  int32_t FCurrentModeIndex = -1;
  bool FPreferredModeKnown = false;
  uint32_t FPreferredWidth = 0;
  uint32_t FPreferredHeight = 0;
  TMonitorHandle FMonitorHandle = nullptr;
  TRect FMonitorRealRect;
  TRect FMonitorVirtualRect;
  TRect FMonitorVirtualWorkRect;
  bool FNeedScaling = false;
  int32_t FRealSize = 0;
  int32_t FVirtualSize = 0;
  int32_t FCloneIndex = -1;
  bool FCloneSlave = false;
  std::wstring FCloneSourceName;

  bool IsAttached() const { return FMonitorHandle != nullptr; }
  bool IsPrimary() const { return FPositionX == 0 && FPositionY == 0; }
  bool IsDesktopMonitor() const { return IsAttached() && !FCloneSlave; }
  const TDisplayMode* CurrentMode() const;
};

class TMultiMonitorCenter : public IMultiMonitorCenter {
 public:
  // Reads the devices from the current monitor topology (and, in the center, publishes them).
  explicit TMultiMonitorCenter(TMultiMonitorCenterSettings settings = {});
  ~TMultiMonitorCenter() override;
  TMultiMonitorCenter(const TMultiMonitorCenter&) = delete;
  TMultiMonitorCenter& operator=(const TMultiMonitorCenter&) = delete;

  const std::vector<TDisplayDeviceObject>& Devices() const { return FDisplayDeviceObjects; }
  bool IsPublished() const { return FPublisher != nullptr; }

  // IMultiMonitorCenter
  void Update() override;
  bool IsUpdating() override { return FUpdating; }
  void GetDeviceInfos(TMMCInfo& infos) override;
  bool ApplyDisplaySettings(const TMMCInfo& infos) override;
  bool IsChangingDisplaySettings() override { return FChangingDisplaySettings; }
  void Subscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) override;
  void Unsubscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) override;
  void NotifySubscribers(TMMCenterUpdateType updateType) override;
  TMMCenterSubscribers GetSubscribers() override;
  void AssignSubscribers(const TMMCenterSubscribers& subscribers) override;
  int GetDesktopMonitorCount() override { return FDesktopMonitorCount; }
  void GetDesktopMonitors(TMonitors& monitors) override;
  bool IsPrimaryMonitor(TMonitorHandle monitor) override;
  bool GetDesktopMonitorRect(TMonitorHandle monitor, TRect& r) override;
  bool GetDesktopMonitorRectForPoint(const TPoint& p, TRect& r) override;
  bool GetDesktopMonitorRectForRect(const TRect& rect, TRect& r) override;
  bool GetDesktopMonitorRectForWindow(TWindowHandle window, TRect& r) override;
  bool GetDesktopMonitorWorkRect(TMonitorHandle monitor, TRect& r) override;
  bool GetDesktopMonitorWorkRectForPoint(const TPoint& p, TRect& r) override;
  bool GetDesktopMonitorWorkRectForRect(const TRect& rect, TRect& r) override;
  bool GetDesktopMonitorWorkRectForWindow(TWindowHandle window, TRect& r) override;
  void GetDesktopMonitorsRects(TRects& rects) override;
  void GetDesktopMonitorsWorkRects(TRects& rects) override;
  void GetMonitorRects(bool filterClones, TCloneFilteringMode cloneMode, TRects& rects) override;
  void GetDesktopMonitorsPhysicalRects(TRects& rects) override;
  int GetDeviceIndexFromHMonitor(TMonitorHandle monitor) override;
  TMonitorHandle GetHMonitorFromDeviceIndex(int index) override;
  int GetDeviceCount() override { return static_cast<int>(FDisplayDeviceObjects.size()); }
  bool DeviceExists(const std::wstring& name) override;
  void GetDeviceModes(const std::wstring& name, TDisplayModes& modes) override;
  bool GetPreferredModeSize(int deviceIndex, uint32_t& width, uint32_t& height) override;
  std::wstring GetAdapterString(const std::wstring& name) override;
  std::wstring GetMonitorString(const std::wstring& name) override;
  std::wstring GetMonitorStringByIndex(int deviceIndex) override;
  void CountDevices(int& attached, int& detached) override;
  void GetDisplayDeviceMenuItems(TDisplayDeviceMenuItems& items, bool skipPrimary,
                                 bool attachedOnly) override;
  void MapPhysicalToLogicalPoints(TMonitorHandle monitor, TPoint* points, int count) override;
  void MapLogicalToPhysicalPoints(TMonitorHandle monitor, TPoint* points, int count) override;
  TMonitorHandle GetMonitorFromPhysicalPoint(const TPoint& p) override;

 private:
  void ReadDevices();
  bool ReadDevicesFromDisplayConfig();
  void ReadDevicesFromDisplayDevices();
  void SelectCurrentMode(TDisplayDeviceObject& device, const TDisplayMode& mode);
  void AssignMonitorInfo(TDisplayDeviceObject& device, const TDesktopMonitorInfos& infos);
  void PublishMonitorData();
  void CloseMonitorData();
  const TDisplayDeviceObject* AttachedDevice(TMonitorHandle monitor) const;
  const TDisplayDeviceObject* DeviceByName(const std::wstring& name) const;
  std::vector<const TDisplayDeviceObject*> DesktopDevices() const;
  bool ApplyAsDisplayConfig(const TMMCInfo& infos);
  bool ApplyAsDisplaySettings(const TMMCInfo& infos);
  void ApplyRefreshRates(const TMMCInfo& infos);

  TMultiMonitorCenterSettings FSettings;
  std::shared_ptr<TMonitorTopology> FTopology;
  std::vector<TDisplayDeviceObject> FDisplayDeviceObjects;
  int FDesktopMonitorCount = 0;
  std::atomic<bool> FChangingDisplaySettings{false};
  std::atomic<bool> FUpdating{false};
  std::mutex FSubscribersLock;
  TMMCenterSubscribers FSubscribers;
  std::unique_ptr<TMonitorDataPublisher> FPublisher;
};

// Creates the process's instance when none exists; the settings are kept for re-creations.
void CreateMultiMonitorCenter(const TMultiMonitorCenterSettings& settings = {});
// The same on a thread of its own, which the caller joins: the first reading of the devices
// starts the system's display support, which the caller's other start-up work need not wait
// for. Until the instance is in place its readers wait for it. No thread when an instance
// exists or no thread can be made (the instance is then created here).
std::thread BeginMultiMonitorCenter(const TMultiMonitorCenterSettings& settings);
// Replaces the instance by a freshly read one after a display change; false when it did not
// run (a re-creation is running, no instance exists, or the instance is busy).
bool RecreateMultiMonitorCenter();
// Updates the instance in place after a monitor-only change; false when it did not run.
bool UpdateMultiMonitorCenter();
void FreeMultiMonitorCenter();

void GetDisplayDeviceMenuItems(TDisplayDeviceMenuItems& items, bool skipPrimary, bool attachedOnly);
void SubscribeMultiMonitorCenter(const std::shared_ptr<IMMCenterSubscriber>& subscriber);
void UnsubscribeMultiMonitorCenter(const std::shared_ptr<IMMCenterSubscriber>& subscriber);
int IndexOfMonitor(const TMonitors& monitors, TMonitorHandle monitor);
bool GetMonitorRectFromCenter(TMonitorHandle monitor, TRect& r);
void GetWorkAreasFromCenter(TRects& rects);
void GetMonitorRectsFromCenter(bool filterClones, TCloneFilteringMode cloneMode, TRects& rects);
int IndexOfMonitorRectFromCenter(TMonitorHandle monitor, const TRects& rects);
