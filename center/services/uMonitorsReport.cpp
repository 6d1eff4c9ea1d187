#include "center/services/uMonitorsReport.h"

#include <windows.h>

#include "center/services/UtfRegistry.h"
#include "center/services/uMonitorsReportText.h"
#include "support/AnsiCodePage.h"
#include "support/DisplayConfigBinding.h"
#include "support/Handles.h"
#include "support/WinFuncs.h"
#include "support/WinRoutinesInternal.h"
#include "support/uMultiMonRoutines.h"

namespace {

// Wide text in the system code page (the report is ANSI text).
std::string Ansi(const wchar_t* text) {
  const int count = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 1) return {};
  std::string bytes(static_cast<size_t>(count), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, bytes.data(), count, nullptr, nullptr);
  bytes.resize(static_cast<size_t>(count - 1));
  return bytes;
}

std::string SystemMessage(DWORD code) {
  char* buffer = nullptr;
  const DWORD length =
      ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length && buffer ? std::string(buffer, length) : "Error " + std::to_string(code);
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Per monitor when Windows is 8.1 or later and "Win8DpiScaling" reads false; missing means uniform.
bool ReadPerMonitorDpi(std::optional<std::string>& dpiOverride) {
  TUTFRegistry registry;
  if (!winroutines::IsWin81OrLater() || !registry.OpenKeyReadOnly("\\Control Panel\\Desktop")) return false;
  DWORD type = 0;
  std::string bytes;
  if (!registry.ReadRawValue("Win8DpiScaling", type, bytes)) return false;
  bool scaling = true;
  if (type == REG_DWORD && bytes.size() == 4)
    scaling = bytes != std::string(4, '\0');
  else if (type == REG_SZ)
    try {
      const std::string text = registry.ReadString("Win8DpiScaling");
      scaling = !(text.empty() || text == "0" || text == "False" || text == "false");
    } catch (const ERegistryException&) {
    }
  if (scaling) return false;
  try {
    if (registry.GetDataType("DesktopDPIOverride") == TRegDataType::String)
      dpiOverride = registry.ReadString("DesktopDPIOverride");
  } catch (const ERegistryException&) {
  }
  return true;
}

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& monitors = *reinterpret_cast<std::vector<HMONITOR>*>(data);
  monitors.push_back(monitor);
  return TRUE;
}

TReportDevMode DevModeOf(const DEVMODEW& mode) {
  TReportDevMode result;
  result.DeviceName = Ansi(mode.dmDeviceName);
  result.Fields = mode.dmFields;
  result.X = mode.dmPosition.x;
  result.Y = mode.dmPosition.y;
  result.Width = mode.dmPelsWidth;
  result.Height = mode.dmPelsHeight;
  result.BitsPerPel = mode.dmBitsPerPel;
  result.Frequency = mode.dmDisplayFrequency;
  result.Orientation = mode.dmDisplayOrientation;
  result.FixedOutput = mode.dmDisplayFixedOutput;
  return result;
}

TCcdAdapter AdapterOf(const LUID& luid) {
  return {luid.LowPart, luid.HighPart};
}

TCcdSignal SignalOf(const DISPLAYCONFIG_VIDEO_SIGNAL_INFO& info) {
  TCcdSignal signal;
  signal.PixelRate = info.pixelRate;
  signal.HNum = info.hSyncFreq.Numerator;
  signal.HDen = info.hSyncFreq.Denominator;
  signal.VNum = info.vSyncFreq.Numerator;
  signal.VDen = info.vSyncFreq.Denominator;
  signal.ActiveCx = info.activeSize.cx;
  signal.ActiveCy = info.activeSize.cy;
  signal.TotalCx = info.totalSize.cx;
  signal.TotalCy = info.totalSize.cy;
  signal.VideoStandard = info.videoStandard;
  signal.ScanLine = static_cast<uint32_t>(info.scanLineOrdering);
  return signal;
}

TCcdSection CollectCcd(UINT32 flags) {
  TCcdSection section;
  section.QueryFlags = flags;
  UINT32 pathCount = 0, modeCount = 0;
  section.SizesResult = CallGetDisplayConfigBufferSizes(flags, &pathCount, &modeCount);
  section.SizesPaths = pathCount;
  section.SizesModes = modeCount;
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
  DISPLAYCONFIG_TOPOLOGY_ID topology{};
  section.QueryResult = DynQueryDisplayConfig(flags, &pathCount, paths.data(), &modeCount, modes.data(),
                                              flags == QDC_DATABASE_CURRENT ? &topology : nullptr);
  if (section.QueryResult != ERROR_SUCCESS) pathCount = modeCount = 0;
  section.Topology = static_cast<uint32_t>(topology);
  paths.resize(std::min<size_t>(pathCount, paths.size()));
  modes.resize(std::min<size_t>(modeCount, modes.size()));
  for (const DISPLAYCONFIG_MODE_INFO& info : modes) {
    TCcdMode mode;
    mode.InfoType = static_cast<uint32_t>(info.infoType);
    mode.Adapter = AdapterOf(info.adapterId);
    mode.Id = info.id;
    if (info.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
      mode.Width = info.sourceMode.width;
      mode.Height = info.sourceMode.height;
      mode.PixelFormat = static_cast<uint32_t>(info.sourceMode.pixelFormat);
      mode.X = info.sourceMode.position.x;
      mode.Y = info.sourceMode.position.y;
    } else if (info.infoType == DISPLAYCONFIG_MODE_INFO_TYPE_TARGET) {
      mode.Signal = SignalOf(info.targetMode.targetVideoSignalInfo);
    }
    section.Modes.push_back(mode);
  }
  for (const DISPLAYCONFIG_PATH_INFO& info : paths) {
    TCcdPath path;
    path.Flags = info.flags;
    path.SourceAdapter = AdapterOf(info.sourceInfo.adapterId);
    path.SourceId = info.sourceInfo.id;
    path.SourceModeIdx = info.sourceInfo.modeInfoIdx;
    path.SourceStatus = info.sourceInfo.statusFlags;
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header = {DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, sizeof source, info.sourceInfo.adapterId,
                     info.sourceInfo.id};
    path.GdiResult = DynDisplayConfigGetDeviceInfo(&source.header);
    if (path.GdiResult == ERROR_SUCCESS) path.GdiName = WideToUtf8(std::wstring(source.viewGdiDeviceName));
    const auto& target = info.targetInfo;
    path.TargetAdapter = AdapterOf(target.adapterId);
    path.TargetId = target.id;
    path.TargetModeIdx = target.modeInfoIdx;
    path.OutputTechnology = static_cast<uint32_t>(target.outputTechnology);
    path.Rotation = static_cast<uint32_t>(target.rotation);
    path.Scaling = static_cast<uint32_t>(target.scaling);
    path.RefreshNum = target.refreshRate.Numerator;
    path.RefreshDen = target.refreshRate.Denominator;
    path.ScanLine = static_cast<uint32_t>(target.scanLineOrdering);
    path.TargetAvailable = target.targetAvailable;
    path.TargetStatus = target.statusFlags;
    DISPLAYCONFIG_TARGET_DEVICE_NAME name{};
    name.header = {DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME, sizeof name, target.adapterId, target.id};
    path.FriendlyResult = DynDisplayConfigGetDeviceInfo(&name.header);
    if (path.FriendlyResult == ERROR_SUCCESS) path.FriendlyName = WideToUtf8(std::wstring(name.monitorFriendlyDeviceName));
    DISPLAYCONFIG_TARGET_PREFERRED_MODE preferred{};
    preferred.header = {DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_PREFERRED_MODE, sizeof preferred, target.adapterId,
                        target.id};
    path.PreferredResult = DynDisplayConfigGetDeviceInfo(&preferred.header);
    if (path.PreferredResult == ERROR_SUCCESS) {
      path.PreferredWidth = preferred.width;
      path.PreferredHeight = preferred.height;
      path.PreferredFlags = preferred.targetMode.targetVideoSignalInfo.videoStandard;
      path.PreferredSignal = SignalOf(preferred.targetMode.targetVideoSignalInfo);
    }
    section.Paths.push_back(path);
  }
  return section;
}

}  // namespace

std::string BuildMonitorsReport() {
  TMonitorsReportData data;
  data.PerMonitorDpi = ReadPerMonitorDpi(data.DpiOverride);
  if (HDC screen = ::GetDC(nullptr)) {
    data.LogPixelsY = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
  }
  std::vector<HMONITOR> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
  for (HMONITOR handle : monitors) {
    TReportMonitor monitor;
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(handle, &info)) {
      monitor.Device = Ansi(info.szDevice);
      monitor.Area = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
      monitor.Work = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
      for (int kind = 0; kind < 3; ++kind) {
        UINT x = 0, y = 0;
        monitor.Dpi[kind] = FormatMonitorDpi(SUCCEEDED(CallGetDpiForMonitor(handle, kind, &x, &y)), x, y);
      }
    } else {
      monitor.Ok = false;
      monitor.Error = SystemMessage(::GetLastError());
    }
    data.Monitors.push_back(monitor);
  }
  for (DWORD index = 0;; ++index) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (!::EnumDisplayDevicesW(nullptr, index, &device, 0)) break;
    TReportDevice report;
    report.Name = Ansi(device.DeviceName);
    report.String = Ansi(device.DeviceString);
    report.Id = Ansi(device.DeviceID);
    report.Key = Ansi(device.DeviceKey);
    report.Flags = device.StateFlags;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    while (report.ModeCount < 100000 && ::EnumDisplaySettingsW(device.DeviceName, report.ModeCount, &mode))
      ++report.ModeCount;
    if (::EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode))
      report.Current = DevModeOf(mode);
    else
      report.CurrentError = SystemMessage(::GetLastError());
    if (::EnumDisplaySettingsW(device.DeviceName, ENUM_REGISTRY_SETTINGS, &mode))
      report.Registry = DevModeOf(mode);
    else
      report.RegistryError = SystemMessage(::GetLastError());
    const uint32_t orientations = GetSupportedDisplayOrientations(device.DeviceName);
    for (int bit = 0; bit < 3; ++bit)
      if (orientations & (1u << bit)) report.Rotations.push_back(90 * (bit + 1));
    for (DWORD m = 0;; ++m) {
      DISPLAY_DEVICEW monitor{};
      monitor.cb = sizeof monitor;
      if (!::EnumDisplayDevicesW(device.DeviceName, m, &monitor, 0)) break;
      TReportDeviceMonitor entry{Ansi(monitor.DeviceName), Ansi(monitor.DeviceString), Ansi(monitor.DeviceID),
                                 Ansi(monitor.DeviceKey), std::nullopt};
      DISPLAY_DEVICEW withInterface{};
      withInterface.cb = sizeof withInterface;
      if (::EnumDisplayDevicesW(device.DeviceName, m, &withInterface, EDD_GET_DEVICE_INTERFACE_NAME))
        entry.InterfaceName = Ansi(withInterface.DeviceID);
      report.Monitors.push_back(entry);
    }
    data.Devices.push_back(report);
  }
  if (winroutines::IsWin7OrLater() && HasDisplayConfigFunctions()) {
    data.HasCcd = true;
    data.Ccd[0] = CollectCcd(QDC_DATABASE_CURRENT);
    data.Ccd[1] = CollectCcd(QDC_ONLY_ACTIVE_PATHS);
    data.Ccd[2] = CollectCcd(QDC_ALL_PATHS);
  }
  return FormatMonitorsReport(data);
}

std::string WriteMonitorsReport(const std::string& path) {
  try {
    const std::string text = BuildMonitorsReport();
    TUniqueFile file(::CreateFileW(AnsiTextToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
      return {};
    return path;
  } catch (...) {
    return {};
  }
}
