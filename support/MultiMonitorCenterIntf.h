// The multi-monitor center as the rest of the program sees it: its interface, the process's
// one instance, and the wrappers that answer from the instance or, when there is none, from
// direct enumeration. The instance itself (TMultiMonitorCenter) lives with the object model;
// the interface is here so that the window routines can ask it too.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "support/MultiMonDeclarations.h"

enum TMMCenterUpdateType { mmcutAllInfo = 0, mmcutMonitorsOnly = 1 };

class IMMCenterSubscriber {
 public:
  virtual ~IMMCenterSubscriber() = default;
  virtual void MultiMonitorCenterUpdated(TMMCenterUpdateType updateType) = 0;
};
using TMMCenterSubscribers = std::vector<std::shared_ptr<IMMCenterSubscriber>>;

// What the center knows about one display device.
struct TMMCMonitorInfo {
  std::wstring DeviceName;
  int32_t DeviceIndex = -1;
  TDisplayModes Modes;
  int32_t CurrentModeIndex = -1;
  int32_t PositionX = -32000;
  int32_t PositionY = -32000;
  int32_t Orientation = 0;
  int32_t FixedOutput = 0;
  bool Attached = false;
  bool Primary = false;
  int32_t CloneIndex = -1;
  std::wstring CloneSourceName;
  bool PreferredModeKnown = false;
  uint32_t PreferredWidth = 0;
  uint32_t PreferredHeight = 0;
  TMonitorHandle MonitorHandle = nullptr;
  TRect MonitorRect;  // as this process sees it
  TRect WorkRect;
  std::wstring AdapterString;
  std::wstring MonitorString;
};
using TMMCInfo = std::vector<TMMCMonitorInfo>;

struct TDisplayDeviceMenuItem {
  int32_t DeviceIndex = -1;
  int32_t Number = 0;  // 1-based position in the device list
  int32_t CloneIndex = -1;
  bool Attached = false;
  bool Primary = false;
  std::wstring MonitorString;
};
using TDisplayDeviceMenuItems = std::vector<TDisplayDeviceMenuItem>;

class IMultiMonitorCenter {
 public:
  virtual ~IMultiMonitorCenter() = default;

  virtual void Update() = 0;
  virtual bool IsUpdating() = 0;
  virtual void GetDeviceInfos(TMMCInfo& infos) = 0;
  virtual bool ApplyDisplaySettings(const TMMCInfo& infos) = 0;
  virtual bool IsChangingDisplaySettings() = 0;
  virtual void Subscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) = 0;
  virtual void Unsubscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) = 0;
  virtual void NotifySubscribers(TMMCenterUpdateType updateType) = 0;
  virtual TMMCenterSubscribers GetSubscribers() = 0;
  virtual void AssignSubscribers(const TMMCenterSubscribers& subscribers) = 0;
  virtual int GetDesktopMonitorCount() = 0;
  virtual void GetDesktopMonitors(TMonitors& monitors) = 0;
  virtual bool IsPrimaryMonitor(TMonitorHandle monitor) = 0;
  virtual bool GetDesktopMonitorRect(TMonitorHandle monitor, TRect& r) = 0;
  virtual bool GetDesktopMonitorRectForPoint(const TPoint& p, TRect& r) = 0;
  virtual bool GetDesktopMonitorRectForRect(const TRect& rect, TRect& r) = 0;
  virtual bool GetDesktopMonitorRectForWindow(TWindowHandle window, TRect& r) = 0;
  virtual bool GetDesktopMonitorWorkRect(TMonitorHandle monitor, TRect& r) = 0;
  virtual bool GetDesktopMonitorWorkRectForPoint(const TPoint& p, TRect& r) = 0;
  virtual bool GetDesktopMonitorWorkRectForRect(const TRect& rect, TRect& r) = 0;
  virtual bool GetDesktopMonitorWorkRectForWindow(TWindowHandle window, TRect& r) = 0;
  virtual void GetDesktopMonitorsRects(TRects& rects) = 0;
  virtual void GetDesktopMonitorsWorkRects(TRects& rects) = 0;
  virtual void GetMonitorRects(bool filterClones, TCloneFilteringMode cloneMode, TRects& rects) = 0;
  virtual void GetDesktopMonitorsPhysicalRects(TRects& rects) = 0;
  virtual int GetDeviceIndexFromHMonitor(TMonitorHandle monitor) = 0;
  virtual TMonitorHandle GetHMonitorFromDeviceIndex(int index) = 0;
  virtual int GetDeviceCount() = 0;
  virtual bool DeviceExists(const std::wstring& name) = 0;
  virtual void GetDeviceModes(const std::wstring& name, TDisplayModes& modes) = 0;
  virtual bool GetPreferredModeSize(int deviceIndex, uint32_t& width, uint32_t& height) = 0;
  virtual std::wstring GetAdapterString(const std::wstring& name) = 0;
  virtual std::wstring GetMonitorString(const std::wstring& name) = 0;
  virtual std::wstring GetMonitorStringByIndex(int deviceIndex) = 0;
  virtual void CountDevices(int& attached, int& detached) = 0;
  virtual void GetDisplayDeviceMenuItems(TDisplayDeviceMenuItems& items, bool skipPrimary,
                                         bool attachedOnly) = 0;
  virtual void MapPhysicalToLogicalPoints(TMonitorHandle monitor, TPoint* points, int count) = 0;
  virtual void MapLogicalToPhysicalPoints(TMonitorHandle monitor, TPoint* points, int count) = 0;
  virtual TMonitorHandle GetMonitorFromPhysicalPoint(const TPoint& p) = 0;
};

// The process's instance; null when there is none. While a creation on another thread is
// awaited, the call waits for it.
std::shared_ptr<IMultiMonitorCenter> GetMultiMonitorCenter();
// Puts a new instance in place (atomically) and returns the previous one. Never waits (the
// creating thread puts its instance in place with it).
std::shared_ptr<IMultiMonitorCenter> ExchangeMultiMonitorCenter(std::shared_ptr<IMultiMonitorCenter> center);
// A creation of the instance that runs on another thread: until it is ready, the readers wait.
void AwaitMultiMonitorCenterCreation(std::shared_future<void> creation);
// Waits for an awaited creation, if any.
void WaitForMultiMonitorCenterCreation();

// Answers from the instance, else from direct enumeration.
int GetMonitorCount();
void GetMonitors(TMonitors& monitors);
void GetWindowMonitorWorkRect(TWindowHandle window, TRect& r);
// Through the instance only; nothing without one.
void MapPhysicalToLogicalPoints(TMonitorHandle monitor, TPoint* points, int count);
