// The running system's monitor topology.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "support/DisplayConfigBinding.h"
#include "support/Handles.h"
#include "support/InitLog.h"
#include "support/MonitorTopology.h"
#include "support/ProcAddress.h"
#include "support/Version.h"
#include "support/WinRoutinesInternal.h"

static_assert(sizeof(DISPLAYCONFIG_PATH_INFO) == sizeof(TDisplayConfigPathInfo));
static_assert(sizeof(DISPLAYCONFIG_MODE_INFO) == sizeof(TDisplayConfigModeInfo));
static_assert(sizeof(DISPLAYCONFIG_TARGET_MODE) == sizeof(TDisplayConfigTargetMode));
static_assert(offsetof(DISPLAYCONFIG_MODE_INFO, sourceMode) == offsetof(TDisplayConfigModeInfo, sourceMode));
static_assert(offsetof(DISPLAYCONFIG_PATH_INFO, targetInfo) == offsetof(TDisplayConfigPathInfo, targetInfo));
static_assert(sizeof(MONITORINFOEXW) == 104);
static_assert(sizeof(DISPLAY_DEVICEW) == 840);

namespace {

std::wstring FixedText(const wchar_t* text, size_t capacity) {
  return std::wstring(text, wcsnlen(text, capacity));
}

LUID ToLuid(const TLuid& luid) {
  LUID result;
  result.LowPart = luid.LowPart;
  result.HighPart = luid.HighPart;
  return result;
}

TDevMode FromDevMode(const DEVMODEW& dm) {
  TDevMode m;
  m.Fields = dm.dmFields;
  m.PositionX = dm.dmPosition.x;
  m.PositionY = dm.dmPosition.y;
  m.DisplayOrientation = dm.dmDisplayOrientation;
  m.DisplayFixedOutput = dm.dmDisplayFixedOutput;
  m.BitsPerPel = dm.dmBitsPerPel;
  m.PelsWidth = dm.dmPelsWidth;
  m.PelsHeight = dm.dmPelsHeight;
  m.DisplayFlags = dm.dmDisplayFlags;
  m.DisplayFrequency = dm.dmDisplayFrequency;
  return m;
}

DEVMODEW ToDevMode(const TDevMode& m) {
  DEVMODEW dm{};
  dm.dmSize = sizeof(dm);
  dm.dmFields = m.Fields;
  dm.dmPosition.x = m.PositionX;
  dm.dmPosition.y = m.PositionY;
  dm.dmDisplayOrientation = m.DisplayOrientation;
  dm.dmDisplayFixedOutput = m.DisplayFixedOutput;
  dm.dmBitsPerPel = m.BitsPerPel;
  dm.dmPelsWidth = m.PelsWidth;
  dm.dmPelsHeight = m.PelsHeight;
  dm.dmDisplayFlags = m.DisplayFlags;
  dm.dmDisplayFrequency = m.DisplayFrequency;
  return dm;
}

bool ReadMonitorInfo(HMONITOR monitor, TMonitorInfo& out) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(monitor, &info)) return false;
  out.rcMonitor = ToTRect(info.rcMonitor);
  out.rcWork = ToTRect(info.rcWork);
  out.dwFlags = info.dwFlags;
  out.szDevice = FixedText(info.szDevice, CCHDEVICENAME);
  return true;
}

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) noexcept {
  try {
    TDesktopMonitorInfo entry;
    entry.MonitorHandle = monitor;
    if (ReadMonitorInfo(monitor, entry.MonitorInfo))
      reinterpret_cast<TDesktopMonitorInfos*>(data)->push_back(std::move(entry));
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

// What a crash dump of a failed device read should hold: the configuration being read.
struct TDisplayConfigCrashData {
  char Tag[24] = "DisplayConfigData_CCD";
  uint32_t PathCount = 0;
  uint32_t PathsError = 0;
  uint32_t ModeCount = 0;
  uint32_t ModesError = 0;
  uint64_t Paths = 0;
  uint64_t Modes = 0;
};
static_assert(sizeof(TDisplayConfigCrashData) == 56);

class TSystemMonitorTopology : public TMonitorTopology {
 public:
  bool HasDisplayConfig() override { return GetOSVersionFlags().AtLeast7 && HasDisplayConfigFunctions(); }

  int SystemMonitorCount() override { return ::GetSystemMetrics(SM_CMONITORS); }

  TRect VirtualScreenRect() override {
    const int x = ::GetSystemMetrics(SM_XVIRTUALSCREEN), y = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {x, y, x + ::GetSystemMetrics(SM_CXVIRTUALSCREEN), y + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  }

  TDesktopMonitorInfos EnumDesktopMonitors() override {
    TDesktopMonitorInfos infos;
    ::EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&infos));
    return infos;
  }

  bool GetMonitorInfo(TMonitorHandle monitor, TMonitorInfo& out) override {
    return ReadMonitorInfo(static_cast<HMONITOR>(monitor), out);
  }

  TMonitorHandle MonitorFromWindow(TWindowHandle window) override {
    return ::MonitorFromWindow(static_cast<HWND>(window), MONITOR_DEFAULTTONEAREST);
  }

  TMonitorHandle MonitorFromRect(const TRect& r) override {
    const RECT rect = FromTRect<RECT>(r);
    return ::MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
  }

  bool GetWindowRect(TWindowHandle window, TRect& r) override {
    RECT rect;
    if (!::GetWindowRect(static_cast<HWND>(window), &rect)) return false;
    r = ToTRect(rect);
    return true;
  }

  bool GetWorkAreaSetting(TRect& r) override {
    RECT rect;
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0)) return false;
    r = ToTRect(rect);
    return true;
  }

  bool EnumDisplayDevice(const std::wstring& parent, uint32_t index, TDisplayDevice& device) override {
    DISPLAY_DEVICEW dd{};
    dd.cb = sizeof(dd);
    if (!::EnumDisplayDevicesW(parent.empty() ? nullptr : parent.c_str(), index, &dd, 0)) return false;
    device.DeviceName = FixedText(dd.DeviceName, 32);
    device.DeviceString = FixedText(dd.DeviceString, 128);
    device.StateFlags = dd.StateFlags;
    device.DeviceID = FixedText(dd.DeviceID, 128);
    device.DeviceKey = FixedText(dd.DeviceKey, 128);
    return true;
  }

  bool EnumDisplaySettings(const std::wstring& device, uint32_t modeNum, uint32_t flags,
                           TDevMode& mode) override {
    DEVMODEW dm{};
    dm.dmSize = sizeof(dm);
    if (!::EnumDisplaySettingsExW(device.empty() ? nullptr : device.c_str(), modeNum, &dm, flags))
      return false;
    mode = FromDevMode(dm);
    return true;
  }

  bool ScreenDcSettings(TDevMode& mode) override {
    const HDC dc = ::GetDC(nullptr);
    if (!dc) return false;
    mode = TDevMode{};
    mode.PelsWidth = static_cast<uint32_t>(::GetDeviceCaps(dc, HORZRES));
    mode.PelsHeight = static_cast<uint32_t>(::GetDeviceCaps(dc, VERTRES));
    mode.BitsPerPel = static_cast<uint32_t>(::GetDeviceCaps(dc, PLANES) * ::GetDeviceCaps(dc, BITSPIXEL));
    ::ReleaseDC(nullptr, dc);
    return true;
  }

  int32_t ChangeDisplaySettingsEx(const std::wstring& device, const TDevMode* mode, uint32_t flags) override {
    DEVMODEW dm = mode ? ToDevMode(*mode) : DEVMODEW{};
    return ::ChangeDisplaySettingsExW(device.empty() ? nullptr : device.c_str(), mode ? &dm : nullptr,
                                      nullptr, flags, nullptr);
  }

  int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) override {
    UINT32 paths = 0, modes = 0;
    const LONG result = CallGetDisplayConfigBufferSizes(flags, &paths, &modes);
    pathCount = paths;
    modeCount = modes;
    return result;
  }

  int32_t QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, TDisplayConfigPathInfo* paths,
                             uint32_t& modeCount, TDisplayConfigModeInfo* modes) override {
    std::vector<DISPLAYCONFIG_PATH_INFO> systemPaths(pathCount);
    std::vector<DISPLAYCONFIG_MODE_INFO> systemModes(modeCount);
    UINT32 np = pathCount, nm = modeCount;
    const LONG result =
        DynQueryDisplayConfig(flags, &np, systemPaths.data(), &nm, systemModes.data(), nullptr);
    if (result != ERROR_SUCCESS) return result;
    // The system never reports more than it was given room for; a count that says otherwise
    // is not believed.
    if (np > pathCount || nm > modeCount) return ERROR_INVALID_DATA;
    if (np) std::memcpy(static_cast<void*>(paths), systemPaths.data(), np * sizeof(DISPLAYCONFIG_PATH_INFO));
    if (nm) std::memcpy(static_cast<void*>(modes), systemModes.data(), nm * sizeof(DISPLAYCONFIG_MODE_INFO));
    pathCount = np;
    modeCount = nm;
    return ERROR_SUCCESS;
  }

  int32_t GetDisplayConfigSourceName(const TLuid& adapter, uint32_t sourceId,
                                     std::wstring& gdiName) override {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME request{};
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    request.header.size = sizeof(request);
    request.header.adapterId = ToLuid(adapter);
    request.header.id = sourceId;
    const LONG result = DynDisplayConfigGetDeviceInfo(&request.header);
    if (result == ERROR_SUCCESS) gdiName = FixedText(request.viewGdiDeviceName, CCHDEVICENAME);
    return result;
  }

  int32_t GetDisplayConfigTargetName(const TLuid& adapter, uint32_t targetId,
                                     std::wstring& friendlyName) override {
    DISPLAYCONFIG_TARGET_DEVICE_NAME request{};
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    request.header.size = sizeof(request);
    request.header.adapterId = ToLuid(adapter);
    request.header.id = targetId;
    const LONG result = DynDisplayConfigGetDeviceInfo(&request.header);
    if (result == ERROR_SUCCESS) friendlyName = FixedText(request.monitorFriendlyDeviceName, 64);
    return result;
  }

  int32_t GetDisplayConfigTargetPreferredMode(const TLuid& adapter, uint32_t targetId,
                                              TDisplayConfigTargetPreferredMode& mode) override {
    DISPLAYCONFIG_TARGET_PREFERRED_MODE request{};
    request.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_PREFERRED_MODE;
    request.header.size = sizeof(request);
    request.header.adapterId = ToLuid(adapter);
    request.header.id = targetId;
    const LONG result = DynDisplayConfigGetDeviceInfo(&request.header);
    if (result == ERROR_SUCCESS) {
      mode.width = request.width;
      mode.height = request.height;
      std::memcpy(static_cast<void*>(&mode.targetMode), &request.targetMode, sizeof(mode.targetMode));
    }
    return result;
  }

  int32_t SetDisplayConfig(const TDisplayConfigPaths& paths, const TDisplayConfigModes& modes,
                           uint32_t flags) override {
    std::vector<DISPLAYCONFIG_PATH_INFO> systemPaths(paths.size());
    std::vector<DISPLAYCONFIG_MODE_INFO> systemModes(modes.size());
    if (!paths.empty())
      std::memcpy(systemPaths.data(), paths.data(), paths.size() * sizeof(DISPLAYCONFIG_PATH_INFO));
    if (!modes.empty())
      std::memcpy(systemModes.data(), modes.data(), modes.size() * sizeof(DISPLAYCONFIG_MODE_INFO));
    return CallSetDisplayConfig(
        static_cast<UINT32>(systemPaths.size()), systemPaths.empty() ? nullptr : systemPaths.data(),
        static_cast<UINT32>(systemModes.size()), systemModes.empty() ? nullptr : systemModes.data(), flags);
  }

  void BeginDisplayConfigRead(const TDisplayConfigPaths& paths, const TDisplayConfigModes& modes) override {
    FCrashPaths = paths;
    FCrashModes = modes;
    FCrashData = TDisplayConfigCrashData{};
    FCrashData.PathCount = static_cast<uint32_t>(paths.size());
    FCrashData.ModeCount = static_cast<uint32_t>(modes.size());
    FCrashData.Paths = reinterpret_cast<uintptr_t>(FCrashPaths.data());
    FCrashData.Modes = reinterpret_cast<uintptr_t>(FCrashModes.data());
    const auto bindings = WerBindings();
    if (!bindings.Register) return;
    Register(bindings, &FCrashData, sizeof(FCrashData));
    Register(bindings, FCrashPaths.data(), FCrashPaths.size() * sizeof(TDisplayConfigPathInfo));
    Register(bindings, FCrashModes.data(), FCrashModes.size() * sizeof(TDisplayConfigModeInfo));
  }

  void EndDisplayConfigRead() override {
    const auto bindings = WerBindings();
    if (bindings.Unregister)
      for (void* block : FRegistered) bindings.Unregister(block);
    FRegistered.clear();
    FCrashPaths = {};
    FCrashModes = {};
  }

  void ReportDisplayConfigFault(const TDisplayConfigPaths& paths, const TDisplayConfigModes& modes) override {
    // The configuration that could not be read, on the stack of the report.
    struct TStackRecord {
      char Tag[12] = "StackCCD";
      char PathsTag[8] = "Paths";
      DISPLAYCONFIG_PATH_INFO Paths[64];
      char ModesTag[8] = "Modes";
      DISPLAYCONFIG_MODE_INFO Modes[16];
      char End[4] = "End";
    };
    TStackRecord record{};
    std::memcpy(record.Paths, paths.data(),
                std::min<size_t>(paths.size(), 64) * sizeof(DISPLAYCONFIG_PATH_INFO));
    std::memcpy(record.Modes, modes.data(),
                std::min<size_t>(modes.size(), 16) * sizeof(DISPLAYCONFIG_MODE_INFO));

    using ReportFaultFn = DWORD(WINAPI*)(LPEXCEPTION_POINTERS, DWORD);
    // By its full system path: a faultrep.dll beside the program or in the current folder is
    // never loaded.
    TUniqueModule faultrep(winroutines::LoadSystemLibrary("faultrep.dll"));
    const auto reportFault = GetProcAddressAs<ReportFaultFn>(faultrep.get(), "ReportFault");
    if (!reportFault) return;
    // A C++ exception leaves no system record behind; the report gets one of the kind such
    // exceptions raise, with this place's context.
    EXCEPTION_RECORD exception{};
    exception.ExceptionCode = 0xE06D7363;
    exception.ExceptionAddress = reinterpret_cast<PVOID>(&ReportDisplayConfigFaultMarker);
    CONTEXT context{};
    ::RtlCaptureContext(&context);
    EXCEPTION_POINTERS pointers{&exception, &context};
    reportFault(&pointers, 0);
    volatile const char* keep = record.End;  // the record stays on the stack until here
    (void)keep;
  }

  void LogError(const std::string& line) override { WriteInitLog(line); }

 private:
  struct TWerBindings {
    HRESULT(WINAPI* Register)(PVOID, DWORD) = nullptr;
    HRESULT(WINAPI* Unregister)(PVOID) = nullptr;
  };
  static void ReportDisplayConfigFaultMarker() {}

  static TWerBindings WerBindings() {
    static const TWerBindings bindings = [] {
      TWerBindings b;
      const HMODULE kernel32 = ::GetModuleHandleA("kernel32.dll");
      b.Register = GetProcAddressAs<decltype(b.Register)>(kernel32, "WerRegisterMemoryBlock");
      b.Unregister = GetProcAddressAs<decltype(b.Unregister)>(kernel32, "WerUnregisterMemoryBlock");
      return b;
    }();
    return bindings;
  }

  void Register(const TWerBindings& bindings, void* block, size_t size) {
    if (!block || size == 0) return;
    if (SUCCEEDED(bindings.Register(block, static_cast<DWORD>(size)))) FRegistered.push_back(block);
  }

  TDisplayConfigCrashData FCrashData;
  TDisplayConfigPaths FCrashPaths;
  TDisplayConfigModes FCrashModes;
  std::vector<void*> FRegistered;
};

}  // namespace

std::shared_ptr<TMonitorTopology> CreateSystemMonitorTopology() {
  return std::make_shared<TSystemMonitorTopology>();
}
