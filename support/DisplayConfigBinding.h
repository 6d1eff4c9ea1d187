// The display-configuration functions of Windows 7 and later, bound at run time so that the
// programs still start where they are missing; every wrapper then answers ERROR_OLD_WIN_VERSION.
#pragma once

#include <windows.h>

LONG DynDisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request);
LONG CallGetDisplayConfigBufferSizes(UINT32 flags, UINT32* pathCount, UINT32* modeCount);
LONG DynQueryDisplayConfig(UINT32 flags, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                           DISPLAYCONFIG_MODE_INFO* modes, DISPLAYCONFIG_TOPOLOGY_ID* topologyId);
LONG CallSetDisplayConfig(UINT32 pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32 modeCount,
                          DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags);
// Whether QueryDisplayConfig is there at all.
bool HasDisplayConfigFunctions();
