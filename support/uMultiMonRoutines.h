// Monitor enumeration and the display configuration, without cached state: the desktop
// monitors, the display adapters' outputs with their settings, and the display-configuration
// paths and modes. Everything is read through the process's current monitor topology.
#pragma once

#include <string>

#include "support/MultiMonDeclarations.h"

// Desktop monitors and work areas.
int GetSystemMonitorCount();
void GetVirtualScreenRect(TRect& r);
void GetDesktopMonitorInfos(TDesktopMonitorInfos& infos);
int IndexOfMonitorDevice(const TDesktopMonitorInfos& infos, const std::wstring& deviceName);
bool GetMonitorRect(TMonitorHandle monitor, TRect& r);
bool GetMonitorWorkArea(TMonitorHandle monitor, TRect& r);
void GetWindowWorkArea(TWindowHandle window, TRect& r);

// Display devices.
bool HasDisplaySettings(const std::wstring& deviceName);
// The current (else the stored) settings of an output; the size is normalised so that
// PelsWidth is the larger one.
bool GetDisplaySettings(const std::wstring& deviceName, TDevMode& mode);
void GetDisplayDevices(TDisplayDevices& devices, bool includeMirroringDrivers);
void GetMonitorsInDeviceOrder(TMonitors& monitors);
void GetMonitorWorkRectsInDeviceOrder(TRects& rects);
// One rectangle per display device: its desktop rectangle, or empty when it shows none.
void GetDisplayDeviceRects(TRects& rects);
std::wstring GetDisplayAdapterName(const std::wstring& deviceName);
std::wstring GetMonitorDeviceString(const std::wstring& deviceName);
// Bit 0: 90 degrees, bit 1: 180, bit 2: 270.
uint32_t GetSupportedDisplayOrientations(const std::wstring& deviceName);
int GetDisplayModeCount(const std::wstring& deviceName);
void GetDisplayModes(const std::wstring& deviceName, TDisplayModes& modes);

// Display configuration.
bool IsPathActive(const TDisplayConfigPathInfo& path);
bool SameLuid(const TLuid& a, const TLuid& b);
bool IsLuidSet(const TLuid& luid);
// The same source: the first one's adapter is set and adapters and source ids are equal.
bool SameSource(const TDisplayConfigPathSourceInfo& a, const TDisplayConfigPathSourceInfo& b);
int32_t QueryDisplayConfigArrays(uint32_t flags, TDisplayConfigPaths& paths, TDisplayConfigModes& modes);
int32_t QueryDisplayConfigInfo(TDisplayConfigInfo& info);
void MakePathIndexes(const TDisplayConfigPaths& paths, TDisplayConfigPathIndexes& indexes);
void GetDistinctSourceIndexes(const TDisplayConfigPaths& paths,
                              const TDisplayConfigPathIndexes& sortedIndexes,
                              TDisplayConfigSourceIndexes& sources);
// The spare source for a target whose source is taken by the active path with the given
// source: the first source of that adapter that no active used target shows.
bool FindSourceModeForMonitor(const TDisplayConfigInfo& info, const TDisplayConfigPathSourceInfo& takenSource,
                              TDisplayConfigPathSourceInfo& spare);
// The used target that shows the same source at the same place as the one at index; -1.
int FindClonePath(int index, const TDisplayConfigInfo& info);
// The source mode of an active path; null when the path has none.
const TDisplayConfigSourceMode* PathSourceMode(const TDisplayConfigInfo& info,
                                               const TDisplayConfigPathInfo& path);
void GetDisplayConfigSourceName(const TDisplayConfigPathSourceInfo& source, std::wstring& name);
int32_t GetDisplayConfigTargetName(const TDisplayConfigPathTargetInfo& target, std::wstring& name);
int32_t GetDisplayConfigTargetPreferredMode(const TDisplayConfigPathTargetInfo& target,
                                            TDisplayConfigTargetPreferredMode& mode);
void GetDisplayConfigSourceRects(bool filterClones, TCloneFilteringMode cloneMode, TRects& rects);
void GetMonitorRects(bool filterClones, TCloneFilteringMode cloneMode, TRects& rects);
int IndexOfMonitorRect(TMonitorHandle monitor, const TRects& rects);

// Upper-case hexadecimal of bytes, for log lines.
std::string BytesToHex(const void* data, size_t size);
