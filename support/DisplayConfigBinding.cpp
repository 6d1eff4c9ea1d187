#include "support/DisplayConfigBinding.h"

#include "support/ProcAddress.h"

namespace {

struct TDisplayConfigBindings {
  LONG(WINAPI* DisplayConfigGetDeviceInfo)(DISPLAYCONFIG_DEVICE_INFO_HEADER*) = nullptr;
  // Bound for completeness of the binding; nothing sets device information.
  LONG(WINAPI* DisplayConfigSetDeviceInfo)(DISPLAYCONFIG_DEVICE_INFO_HEADER*) = nullptr;
  LONG(WINAPI* GetDisplayConfigBufferSizes)(UINT32, UINT32*, UINT32*) = nullptr;
  LONG(WINAPI* QueryDisplayConfig)
  (UINT32, UINT32*, DISPLAYCONFIG_PATH_INFO*, UINT32*, DISPLAYCONFIG_MODE_INFO*,
   DISPLAYCONFIG_TOPOLOGY_ID*) = nullptr;
  LONG(WINAPI* SetDisplayConfig)
  (UINT32, DISPLAYCONFIG_PATH_INFO*, UINT32, DISPLAYCONFIG_MODE_INFO*, UINT32) = nullptr;
};

const TDisplayConfigBindings& Bindings() {
  static const TDisplayConfigBindings bindings = [] {
    TDisplayConfigBindings b;
    const HMODULE user32 = ::GetModuleHandleA("user32.dll");
    BindProc(b.DisplayConfigGetDeviceInfo, user32, "DisplayConfigGetDeviceInfo");
    BindProc(b.DisplayConfigSetDeviceInfo, user32, "DisplayConfigSetDeviceInfo");
    BindProc(b.GetDisplayConfigBufferSizes, user32, "GetDisplayConfigBufferSizes");
    BindProc(b.QueryDisplayConfig, user32, "QueryDisplayConfig");
    BindProc(b.SetDisplayConfig, user32, "SetDisplayConfig");
    return b;
  }();
  return bindings;
}

}  // namespace

LONG DynDisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) {
  const auto fn = Bindings().DisplayConfigGetDeviceInfo;
  return fn ? fn(request) : ERROR_OLD_WIN_VERSION;
}

LONG CallGetDisplayConfigBufferSizes(UINT32 flags, UINT32* pathCount, UINT32* modeCount) {
  const auto fn = Bindings().GetDisplayConfigBufferSizes;
  return fn ? fn(flags, pathCount, modeCount) : ERROR_OLD_WIN_VERSION;
}

LONG DynQueryDisplayConfig(UINT32 flags, UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32* modeCount,
                           DISPLAYCONFIG_MODE_INFO* modes, DISPLAYCONFIG_TOPOLOGY_ID* topologyId) {
  const auto fn = Bindings().QueryDisplayConfig;
  return fn ? fn(flags, pathCount, paths, modeCount, modes, topologyId) : ERROR_OLD_WIN_VERSION;
}

LONG CallSetDisplayConfig(UINT32 pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32 modeCount,
                          DISPLAYCONFIG_MODE_INFO* modes, UINT32 flags) {
  const auto fn = Bindings().SetDisplayConfig;
  return fn ? fn(pathCount, paths, modeCount, modes, flags) : ERROR_OLD_WIN_VERSION;
}

bool HasDisplayConfigFunctions() {
  return Bindings().QueryDisplayConfig != nullptr;
}
