#include "hook/support/MMCRoutines.h"

#include <atomic>

#include "hook/support/HostProcess.h"
#include "support/MonitorDataMapping.h"
#include "support/uMultiMonRoutines.h"

namespace hook {

namespace {

std::shared_ptr<TMultiMonitorCenterClient> gClient;

TDesktopMonitorInfos HostMonitors() {
  TDesktopMonitorInfos infos;
  GetDesktopMonitorInfos(infos);
  return infos;
}

std::shared_ptr<TMultiMonitorCenterClient> NewClient() {
  auto client = std::make_shared<TMultiMonitorCenterClient>();
  TMonitorDataRecords records;
  if (ReadMonitorDataMapping(records)) client->UpdateFrom(records, HostMonitors());
  return client;
}

}  // namespace

std::shared_ptr<TMultiMonitorCenterClient> GetMultiMonitorCenterClient() {
  return std::atomic_load(&gClient);
}

void InitMultiMonitorCenterClient() {
  if (GetMultiMonitorCenterClient()) return;
  auto client = NewClient();
  std::shared_ptr<TMultiMonitorCenterClient> none;
  std::atomic_compare_exchange_strong(&gClient, &none, client);
}

void CreateMultiMonitorCenterClient() {
  std::shared_ptr<TMultiMonitorCenterClient> client;
  try {
    client = NewClient();
  } catch (...) {
    return;
  }
  const auto old = std::atomic_exchange(&gClient, client);
  if (old) client->CopySubscribers(old->GetSubscribers());
  client->NotifySubscribers(mmcutAllInfo);
}

void RefreshMultiMonitorCenterClient() {
  const auto client = GetMultiMonitorCenterClient();
  if (!client) return;
  DPI_AWARENESS_CONTEXT saved = nullptr;
  EnterPerMonitorV2DpiContext(&saved);
  try {
    client->UpdateMonitorsFrom(HostMonitors());
  } catch (...) {
  }
  RestoreThreadDpiContext(saved);
  client->NotifySubscribers(mmcutMonitorsOnly);
}

void FinalizeMultiMonitorCenterClient() {
  std::atomic_exchange(&gClient, std::shared_ptr<TMultiMonitorCenterClient>());
}

void MMCSubscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) {
  if (const auto client = GetMultiMonitorCenterClient()) client->Subscribe(subscriber);
}

void MMCUnsubscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber) {
  if (const auto client = GetMultiMonitorCenterClient()) client->Unsubscribe(subscriber);
}

void GetRectWorkArea(const TRect& r, TRect& out) {
  const RECT rc = FromTRect<RECT>(r);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  const HMONITOR monitor = ::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST);
  if (monitor && ::GetMonitorInfoW(monitor, &info)) {
    out = ToTRect(info.rcWork);
    return;
  }
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  out = ToTRect(work);
}

void GetPointWorkArea(const TPoint& p, TRect& out) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  const HMONITOR monitor = ::MonitorFromPoint(POINT{p.x, p.y}, MONITOR_DEFAULTTONEAREST);
  if (monitor && ::GetMonitorInfoW(monitor, &info)) {
    out = ToTRect(info.rcWork);
    return;
  }
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  out = ToTRect(work);
}

bool IsPrimaryMonitorHandle(TMonitorHandle monitor) {
  TRect r;
  return GetMonitorRect(monitor, r) && r.left == 0 && r.top == 0;
}

void MMCGetVirtualScreenRect(TRect& out) {
  GetVirtualScreenRect(out);
}

bool MMCIsPrimaryMonitor(TMonitorHandle monitor) {
  if (const auto client = GetMultiMonitorCenterClient()) return client->IsPrimaryMonitor(monitor);
  return IsPrimaryMonitorHandle(monitor);
}

int MMCGetDesktopMonitorCount() {
  const auto client = GetMultiMonitorCenterClient();
  if (client && client->GetDesktopMonitorCount() > 0) return client->GetDesktopMonitorCount();
  return GetSystemMonitorCount();
}

TMonitors MMCGetDesktopMonitors() {
  const auto client = GetMultiMonitorCenterClient();
  if (client && client->GetDesktopMonitorCount() > 0) return client->GetDesktopMonitors();
  TMonitors monitors;
  GetMonitorsInDeviceOrder(monitors);
  return monitors;
}

bool MMCGetDesktopMonitorRect(TMonitorHandle monitor, TRect& out) {
  const auto client = GetMultiMonitorCenterClient();
  if (client && client->GetDesktopMonitorRect(monitor, out)) return true;
  return GetMonitorRect(monitor, out);
}

bool MMCGetDesktopMonitorWorkRect(TMonitorHandle monitor, TRect& out) {
  const auto client = GetMultiMonitorCenterClient();
  if (client && client->GetDesktopMonitorWorkRect(monitor, out)) return true;
  return GetMonitorWorkArea(monitor, out);
}

void MMCGetDesktopMonitorWorkRectForPoint(const TPoint& p, TRect& out) {
  const auto client = GetMultiMonitorCenterClient();
  if (client && client->GetDesktopMonitorWorkRectForPoint(p, out)) return;
  GetPointWorkArea(p, out);
}

void MMCGetDesktopMonitorWorkRectForRect(const TRect& r, TRect& out) {
  const auto client = GetMultiMonitorCenterClient();
  if (client && client->GetDesktopMonitorWorkRectForRect(r, out)) return;
  GetRectWorkArea(r, out);
}

void MMCGetDesktopMonitorWorkRectForWindow(HWND window, TRect& out) {
  const auto client = GetMultiMonitorCenterClient();
  RECT rc{};
  if (client && ::GetWindowRect(window, &rc) && client->GetDesktopMonitorWorkRectForRect(ToTRect(rc), out)) return;
  GetWindowWorkArea(window, out);
}

TRects MMCGetDesktopMonitorsRects() {
  if (const auto client = GetMultiMonitorCenterClient(); client && client->GetDeviceCount() > 0)
    return client->GetDesktopMonitorsRects();
  TRects rects;
  TMonitors monitors;
  GetMonitorsInDeviceOrder(monitors);
  for (TMonitorHandle m : monitors) {
    TRect r;
    GetMonitorRect(m, r);
    rects.push_back(r);
  }
  return rects;
}

TRects MMCGetDesktopMonitorsWorkRects() {
  if (const auto client = GetMultiMonitorCenterClient(); client && client->GetDeviceCount() > 0)
    return client->GetDesktopMonitorsWorkRects();
  TRects rects;
  GetMonitorWorkRectsInDeviceOrder(rects);
  return rects;
}

TRects MMCGetMonitorRects(bool filterClones, TCloneFilteringMode mode) {
  if (const auto client = GetMultiMonitorCenterClient(); client && client->GetDeviceCount() > 0)
    return client->GetMonitorRects(filterClones, mode);
  TRects rects;
  GetMonitorRects(filterClones, mode, rects);
  return rects;
}

uint32_t MMCGetDeviceIndexFromHMonitor(TMonitorHandle monitor, const TRects& rects) {
  if (const auto client = GetMultiMonitorCenterClient(); client && client->GetDeviceCount() > 0)
    return client->GetDeviceIndexFromHMonitor(monitor);
  return static_cast<uint32_t>(IndexOfMonitorRect(monitor, rects));
}

void MMCMapPhysicalToLogicalPoints(TMonitorHandle monitor, TPoint* points, int count) {
  if (const auto client = GetMultiMonitorCenterClient()) client->MapPhysicalToLogicalPoints(monitor, points, count);
}

void MMCMapLogicalToPhysicalPoints(TMonitorHandle monitor, TPoint* points, int count) {
  if (const auto client = GetMultiMonitorCenterClient()) client->MapLogicalToPhysicalPoints(monitor, points, count);
}

int MMCGetDesktopMonitorIndex(TMonitorHandle monitor) {
  return IndexOfMonitor(MMCGetDesktopMonitors(), monitor);
}

}  // namespace hook
