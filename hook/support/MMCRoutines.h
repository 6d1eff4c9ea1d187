// The process's multi-monitor client and the one way the rest of the library asks about
// monitors: every MMC function asks the client when there is one and falls back on this
// process's own view otherwise (for Boolean queries also when the client answers false).
#pragma once

#include <windows.h>

#include <memory>

#include "hook/support/MultiMonitorCenterClient.h"

namespace hook {

// The client (null before the first one); callers keep the reference while they use it.
std::shared_ptr<TMultiMonitorCenterClient> GetMultiMonitorCenterClient();
// At library start: a client from the published data, unless one exists.
void InitMultiMonitorCenterClient();
// Center command 82: a new client replaces the old one (taking its subscribers); all told.
void CreateMultiMonitorCenterClient();
// Center command 83: the host's monitors are read again; subscribers told.
void RefreshMultiMonitorCenterClient();
void FinalizeMultiMonitorCenterClient();
void MMCSubscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber);
void MMCUnsubscribe(const std::shared_ptr<IMMCenterSubscriber>& subscriber);

// Local routines of this process's view.
void GetRectWorkArea(const TRect& r, TRect& out);
void GetPointWorkArea(const TPoint& p, TRect& out);
bool IsPrimaryMonitorHandle(TMonitorHandle monitor);

void MMCGetVirtualScreenRect(TRect& out);
bool MMCIsPrimaryMonitor(TMonitorHandle monitor);
int MMCGetDesktopMonitorCount();
TMonitors MMCGetDesktopMonitors();
bool MMCGetDesktopMonitorRect(TMonitorHandle monitor, TRect& out);
bool MMCGetDesktopMonitorWorkRect(TMonitorHandle monitor, TRect& out);
void MMCGetDesktopMonitorWorkRectForPoint(const TPoint& p, TRect& out);
void MMCGetDesktopMonitorWorkRectForRect(const TRect& r, TRect& out);
void MMCGetDesktopMonitorWorkRectForWindow(HWND window, TRect& out);
TRects MMCGetDesktopMonitorsRects();
TRects MMCGetDesktopMonitorsWorkRects();
TRects MMCGetMonitorRects(bool filterClones, TCloneFilteringMode mode);
// The device index of the monitor; without a client its index in the given rectangle list.
uint32_t MMCGetDeviceIndexFromHMonitor(TMonitorHandle monitor, const TRects& rects);
void MMCMapPhysicalToLogicalPoints(TMonitorHandle monitor, TPoint* points, int count);
void MMCMapLogicalToPhysicalPoints(TMonitorHandle monitor, TPoint* points, int count);
int MMCGetDesktopMonitorIndex(TMonitorHandle monitor);

}  // namespace hook
