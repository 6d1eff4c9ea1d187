#include "center/services/uMonitorsReportText.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kEol[] = "\r\n";

std::string Hex8(uint32_t value) {
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08X", value);
  return buffer;
}

std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// A CCD line with its indentation; an empty line carries none.
void Line(std::string& report, int indent, const std::string& text) {
  if (!text.empty()) report.append(static_cast<size_t>(indent), ' ').append(text);
  report += kEol;
}

std::string FormatRegion(uint32_t cx, uint32_t cy) {
  return "(" + std::to_string(cx) + ", " + std::to_string(cy) + ")";
}

std::string OutputTechnology(uint32_t value) {
  const char* name = nullptr;
  switch (value) {
    case 0: name = "HD15"; break;
    case 1: name = "SVIDEO"; break;
    case 2: name = "COMPOSITE_VIDEO"; break;
    case 3: name = "COMPONENT_VIDEO"; break;
    case 4: name = "DVI"; break;
    case 5: name = "HDMI"; break;
    case 6: name = "LVDS"; break;
    case 8: name = "D_JPN"; break;
    case 9: name = "SDI"; break;
    case 10: name = "DISPLAYPORT_EXTERNAL"; break;
    case 11: name = "DISPLAYPORT_EMBEDDED"; break;
    case 12: name = "UDI_EXTERNAL"; break;
    case 13: name = "UDI_EMBEDDED"; break;
    case 14: name = "SDTVDONGLE"; break;
    case 15: name = "MIRACAST"; break;
    case 0x80000000u: name = "INTERNAL"; break;
    case 0xFFFFFFFFu: name = "OTHER"; break;
  }
  return name ? std::string("DISPLAYCONFIG_OUTPUT_TECHNOLOGY_") + name : std::string();
}

std::string ScanLineLine(uint32_t value) {
  static const char* const kNames[] = {"UNSPECIFIED", "PROGRESSIVE", "INTERLACED", "INTERLACED_LOWERFIELDFIRST"};
  if (value > 3) return {};
  return "scanLineOrdering: DISPLAYCONFIG_SCANLINE_ORDERING_" + Pad(kNames[value], 26);
}

void SignalLines(std::string& report, int indent, const TCcdSignal& signal) {
  Line(report, indent, "       pixelRate: " + std::to_string(signal.PixelRate));
  Line(report, indent, "       hSyncFreq: " + FormatRational(signal.HNum, signal.HDen));
  Line(report, indent, "       vSyncFreq: " + FormatRational(signal.VNum, signal.VDen));
  Line(report, indent, "      activeSize: " + FormatRegion(signal.ActiveCx, signal.ActiveCy));
  Line(report, indent, "       totalSize: " + FormatRegion(signal.TotalCx, signal.TotalCy));
  const char* standard = signal.VideoStandard == 0   ? "UNINITIALIZED"
                         : signal.VideoStandard == 1 ? "VESA_DMT"
                         : signal.VideoStandard == 3 ? "VESA_GTF"
                                                     : nullptr;
  if (standard) Line(report, indent, std::string("   videoStandard: DISPLAYCONFIG_VSS_") + Pad(standard, 13));
  const std::string scanLine = ScanLineLine(signal.ScanLine);
  if (!scanLine.empty()) Line(report, indent, scanLine);
}

void ModeLines(std::string& report, int indent, const TCcdMode& mode) {
  if (mode.InfoType == kCcdModeSource) {
    Line(report, indent, "      width: " + std::to_string(mode.Width));
    Line(report, indent, "     height: " + std::to_string(mode.Height));
    static const char* const kFormats[] = {"8BPP", "16BPP", "24BPP", "32BPP", "NONGDI"};
    if (mode.PixelFormat >= 1 && mode.PixelFormat <= 5)
      Line(report, indent, std::string("pixelFormat: DISPLAYCONFIG_PIXELFORMAT_") + Pad(kFormats[mode.PixelFormat - 1], 6));
    Line(report, indent, "   position: (" + std::to_string(mode.X) + ", " + std::to_string(mode.Y) + ")");
  } else if (mode.InfoType == kCcdModeTarget) {
    SignalLines(report, indent, mode.Signal);
  }
}

// The mode an index names: only an index below the count is read (a driver may hand out others).
void ModeInfo(std::string& report, int indent, uint32_t index, const std::vector<TCcdMode>& modes) {
  if (index == kCcdInvalidIndex) return;
  if (index < modes.size())
    ModeLines(report, indent, modes[index]);
  else
    Line(report, indent, "!!! INVALID modeInfoIdx : " + Hex8(index));
}

void SourceLines(std::string& report, int indent, const TCcdPath& path, const std::vector<TCcdMode>& modes) {
  const std::string adapter = FormatAdapterId(path.SourceAdapter);
  Line(report, indent, "        adapterId: " + adapter);
  Line(report, indent, "               ID: " + std::to_string(path.SourceId));
  Line(report, indent, path.SourceStatus & 1 ? "      statusFlags: DISPLAYCONFIG_SOURCE_IN_USE" : "      statusFlags: none");
  Line(report, indent, "      modeInfoIdx: " + Hex8(path.SourceModeIdx));
  Line(report, indent, "        Mode Info:");
  ModeInfo(report, indent + 2, path.SourceModeIdx, modes);
  Line(report, indent,
       "viewGdiDeviceName: " + path.GdiName + " (" +
           FormatCcdResult("DisplayConfigGetDeviceInfo(GET_SOURCE_NAME, " + adapter + ", " +
                               std::to_string(path.SourceId) + ")",
                           path.GdiResult) +
           ")");
}

void TargetLines(std::string& report, int indent, const TCcdPath& path, const std::vector<TCcdMode>& modes) {
  const std::string adapter = FormatAdapterId(path.TargetAdapter);
  const std::string id = std::to_string(path.TargetId);
  Line(report, indent, "                adapterId: " + adapter);
  Line(report, indent, "                       ID: " + id);
  const std::string technology = OutputTechnology(path.OutputTechnology);
  Line(report, indent, "         outputTechnology: " + (technology.empty() ? technology : Pad(technology, 52)));
  static const char* const kRotations[] = {"IDENTITY", "ROTATE90", "ROTATE180", "ROTATE270"};
  if (path.Rotation >= 1 && path.Rotation <= 4)
    Line(report, indent, std::string("                 rotation: DISPLAYCONFIG_ROTATION_") + Pad(kRotations[path.Rotation - 1], 9));
  const char* scaling = nullptr;
  switch (path.Scaling) {
    case 1: scaling = "IDENTITY"; break;
    case 2: scaling = "CENTERED"; break;
    case 3: scaling = "STRETCHED"; break;
    case 4: scaling = "ASPECTRATIOCENTEREDMAX"; break;
    case 5: scaling = "CUSTOM"; break;
    case 128: scaling = "PREFERRED"; break;
  }
  if (scaling) Line(report, indent, std::string("                  scaling: DISPLAYCONFIG_SCALING_") + Pad(scaling, 22));
  Line(report, indent, "              refreshRate: " + FormatRational(path.RefreshNum, path.RefreshDen));
  const std::string scanLine = ScanLineLine(path.ScanLine);
  if (!scanLine.empty()) Line(report, indent, scanLine);
  Line(report, indent, path.TargetAvailable ? "          targetAvailable: YES" : "          targetAvailable: NO");
  static const char* const kFlags[] = {"DISPLAYCONFIG_TARGET_IN_USE", "DISPLAYCONFIG_TARGET_FORCIBLE",
                                       "DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_BOOT",
                                       "DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_PATH",
                                       "DISPLAYCONFIG_TARGET_FORCED_AVAILABILITY_SYSTEM"};
  std::string flags;
  for (int bit = 0; bit < 5; ++bit)
    if (path.TargetStatus & (1u << bit)) flags += (flags.empty() ? "" : ", ") + std::string(kFlags[bit]);
  Line(report, indent, "              statusFlags: " + flags);
  Line(report, indent, "              modeInfoIdx: " + Hex8(path.TargetModeIdx));
  if (path.TargetModeIdx != kCcdInvalidIndex) {
    Line(report, indent, "                Mode Info:");
    ModeInfo(report, indent + 2, path.TargetModeIdx, modes);
  }
  Line(report, indent,
       "monitorFriendlyDeviceName: " + path.FriendlyName + " (" +
           FormatCcdResult("DisplayConfigGetDeviceInfo(GET_TARGET_NAME, " + adapter + ", " + id + ")",
                           path.FriendlyResult) +
           ")");
  Line(report, 0, "");
  Line(report, indent, "    Target preferred mode:");
  if (path.PreferredResult == 0) {
    Line(report, indent + 2, "width: " + std::to_string(path.PreferredWidth));
    Line(report, indent + 2, "height: " + std::to_string(path.PreferredHeight));
    Line(report, indent + 2, "flags: " + std::to_string(path.PreferredFlags));
    SignalLines(report, indent + 2, path.PreferredSignal);
  } else {
    Line(report, indent + 2,
         FormatCcdResult("DisplayConfigGetDeviceInfo(GET_TARGET_PREFERRED_MODE, " + adapter + ", " + id + ")",
                         path.PreferredResult));
  }
}

bool AdapterLess(const TCcdAdapter& a, const TCcdAdapter& b) {
  return a.High != b.High ? a.High < b.High : a.Low < b.Low;
}

}  // namespace

std::string FormatAdapterId(const TCcdAdapter& adapter) {
  return std::to_string(adapter.High) + "." + std::to_string(adapter.Low);
}

std::string FormatRational(uint32_t numerator, uint32_t denominator) {
  return std::to_string(numerator) + "." + std::to_string(denominator);
}

std::string FormatMonitorDpi(bool ok, uint32_t x, uint32_t y) {
  return ok ? "(" + std::to_string(x) + ", " + std::to_string(y) + ")" : "N/A";
}

std::string FormatCcdResult(const std::string& call, int32_t result) {
  if (result == 0) return call + " = SUCCESS";
  const char* name = "";
  switch (result) {
    case 5: name = "ERROR_ACCESS_DENIED"; break;
    case 31: name = "ERROR_GEN_FAILURE"; break;
    case 50: name = "ERROR_NOT_SUPPORTED"; break;
    case 87: name = "ERROR_INVALID_PARAMETER"; break;
    case 122: name = "ERROR_INSUFFICIENT_BUFFER"; break;
  }
  return "ERROR! " + call + " = " + name;
}

std::string FormatDeviceStateFlags(uint32_t flags) {
  static const struct {
    uint32_t bit;
    const char* name;
  } kFlags[] = {{0x1, "ATTACHED_TO_DESKTOP"}, {0x2, "MULTI_DRIVER"},  {0x4, "PRIMARY_DEVICE"},
                {0x8, "MIRRORING_DRIVER"},    {0x10, "VGA_COMPATIBLE"}, {0x20, "REMOVABLE"},
                {0x8000000, "MODESPRUNED"}};
  std::string names;
  for (const auto& flag : kFlags)
    if (flags & flag.bit) names += (names.empty() ? "" : ", ") + std::string(flag.name);
  return "Device state flags: " + names + " (" + Hex8(flags) + ")";
}

std::string FormatDevMode(const TReportDevMode& mode) {
  std::string text = "        device name: " + mode.DeviceName + kEol;
  if (mode.Fields & kDmPosition)
    text += "           position: " + std::to_string(mode.X) + "x" + std::to_string(mode.Y) + kEol;
  if ((mode.Fields & kDmPelsWidth) && (mode.Fields & kDmPelsHeight))
    text += "         resolution: " + std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + kEol;
  if (mode.Fields & kDmBitsPerPel) text += "  color depth (bpp): " + std::to_string(mode.BitsPerPel) + kEol;
  if (mode.Fields & kDmDisplayFrequency) text += "       refresh rate: " + std::to_string(mode.Frequency) + kEol;
  if (mode.Fields & kDmDisplayOrientation) {
    static const char* const kNames[] = {"Landscape", "Portrait", "Landscape reversed", "Portrait reversed"};
    text += std::string("        orientation: ") + (mode.Orientation < 4 ? kNames[mode.Orientation] : "Unknown") + kEol;
  }
  if (mode.Fields & kDmDisplayFixedOutput) {
    static const char* const kNames[] = {"Default", "Stretch", "Center"};
    text += std::string("  fixed output mode: ") + (mode.FixedOutput < 3 ? kNames[mode.FixedOutput] : "Unknown") + kEol;
  }
  return text;
}

std::string ReportTopology(const std::vector<TCcdPath>& paths) {
  std::vector<const TCcdPath*> sorted;
  for (const TCcdPath& path : paths) sorted.push_back(&path);
  std::stable_sort(sorted.begin(), sorted.end(), [](const TCcdPath* a, const TCcdPath* b) {
    if (!(a->TargetAdapter == b->TargetAdapter)) return AdapterLess(a->TargetAdapter, b->TargetAdapter);
    if (a->SourceId != b->SourceId) return a->SourceId < b->SourceId;
    return a->TargetId < b->TargetId;
  });
  std::string report;
  const TCcdPath* previous = nullptr;
  for (const TCcdPath* path : sorted) {
    const bool adapterChanged = !previous || !(previous->SourceAdapter == path->SourceAdapter);
    if (adapterChanged) {
      Line(report, 0, "");
      Line(report, 2, "Adapter: " + FormatAdapterId(path->SourceAdapter));
    }
    if (adapterChanged || previous->SourceId != path->SourceId) {
      std::string source = "source: " + std::to_string(path->SourceId) + " (" + path->GdiName + ")";
      if (path->GdiResult != 0)
        source += " (" +
                  FormatCcdResult("DisplayConfigGetDeviceInfo(GET_SOURCE_NAME, " + FormatAdapterId(path->SourceAdapter) +
                                      ", " + std::to_string(path->SourceId) + ")",
                                  path->GdiResult) +
                  ")";
      Line(report, 0, "");
      Line(report, 4, source);
    }
    const std::string target = std::to_string(path->TargetId);
    if (path->Flags & 1)
      Line(report, 4,
           "A -> target: " + target + " (" + OutputTechnology(path->OutputTechnology) + " -> " + path->FriendlyName + ")");
    else
      Line(report, 6, "-> target: " + target + " (" + OutputTechnology(path->OutputTechnology) + ")");
    previous = path;
  }
  return report;
}

std::string ReportCcd(const TCcdSection& section) {
  std::string report;
  Line(report, 0, FormatCcdResult("GetDisplayConfigBufferSizes", section.SizesResult));
  Line(report, 0, "Number of paths: " + std::to_string(section.SizesPaths));
  Line(report, 0, "Number of modes: " + std::to_string(section.SizesModes));
  Line(report, 0, FormatCcdResult("QueryDisplayConfig", section.QueryResult));
  if (section.QueryFlags == 4) {
    const char* topology = section.Topology == 1   ? "DISPLAYCONFIG_TOPOLOGY_INTERNAL"
                           : section.Topology == 2 ? "DISPLAYCONFIG_TOPOLOGY_CLONE   "
                           : section.Topology == 4 ? "DISPLAYCONFIG_TOPOLOGY_EXTEND  "
                           : section.Topology == 8 ? "DISPLAYCONFIG_TOPOLOGY_EXTERNAL"
                                                   : nullptr;
    if (topology) Line(report, 0, std::string("Topology ID: ") + topology);
  }
  Line(report, 0, "--------- Paths Info ---------");
  Line(report, 0, "Number of paths: " + std::to_string(section.Paths.size()));
  for (size_t i = 0; i < section.Paths.size(); ++i) {
    const TCcdPath& path = section.Paths[i];
    Line(report, 0, "--- Path #" + std::to_string(i) + " ---");
    Line(report, 2, path.Flags & 1 ? "Path is active" : "Path is inactive");
    Line(report, 2, "--- Source Info ---");
    SourceLines(report, 4, path, section.Modes);
    Line(report, 0, "");
    Line(report, 2, "--- Target Info ---");
    if (path.TargetModeIdx == kCcdInvalidIndex || path.TargetModeIdx < section.Modes.size())
      TargetLines(report, 4, path, section.Modes);
    else
      Line(report, 4, "!!! INVALID modeInfoIdx : " + Hex8(path.TargetModeIdx));
    Line(report, 0, "");
    Line(report, 0, "");
  }
  Line(report, 0, "--------- Modes Info ---------");
  Line(report, 0, "Number of modes: " + std::to_string(section.Modes.size()));
  for (size_t i = 0; i < section.Modes.size(); ++i) {
    const TCcdMode& mode = section.Modes[i];
    Line(report, 0, "--- Mode #" + std::to_string(i) + " ---");
    if (mode.InfoType == kCcdModeSource) Line(report, 0, "Mode Info Type: SOURCE");
    if (mode.InfoType == kCcdModeTarget) Line(report, 0, "Mode Info Type: TARGET");
    ModeLines(report, 0, mode);
    Line(report, 0, "");
  }
  Line(report, 0, "--------- Topology Info ---------");
  report += ReportTopology(section.Paths);
  return report;
}

std::string FormatMonitorsReport(const TMonitorsReportData& data) {
  std::string report = std::string("--- Desktop DPI ---") + kEol;
  if (data.PerMonitorDpi) {
    report += std::string("         Type: per monitor") + kEol;
    report += " DPI override: " + data.DpiOverride.value_or("N/A (Registry reading error)") + kEol;
  } else {
    report += std::string("        Type: uniform") + kEol;
    report += "  Resolution: " + std::to_string(data.LogPixelsY) + " DPI" + kEol;
  }
  report += kEol;
  report += std::string("--- Enumerating system monitors using the EnumDisplayMonitors API call ---") + kEol;
  int index = 0;
  auto rect = [](const TReportRect& r) {
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ") - (" + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom) + ")";
  };
  for (const TReportMonitor& monitor : data.Monitors) {
    if (monitor.Ok) {
      report += "Device index: " + std::to_string(index++) + kEol;
      report += " Device name: " + monitor.Device + kEol;
      report += "        Area: " + rect(monitor.Area) + kEol;
      report += "   Work area: " + rect(monitor.Work) + kEol;
      if (data.PerMonitorDpi) {
        report += std::string(" -DPI-") + kEol;
        report += "   effective: " + monitor.Dpi[0] + kEol;
        report += "     angular: " + monitor.Dpi[1] + kEol;
        report += "         raw: " + monitor.Dpi[2] + kEol;
      }
    } else {
      report += monitor.Error + kEol;
    }
    report += kEol;
  }
  report += std::string("--- Enumerating system monitors using the EnumDisplayDevices API call ---") + kEol;
  for (size_t i = 0; i < data.Devices.size(); ++i) {
    const TReportDevice& device = data.Devices[i];
    report += "      Device index: " + std::to_string(i) + kEol;
    report += "       Device name: " + device.Name + kEol;
    report += "     Device string: " + device.String + kEol;
    report += "         Device ID: " + device.Id + kEol;
    report += "        Device key: " + device.Key + kEol;
    report += FormatDeviceStateFlags(device.Flags) + kEol;
    report += "Device modes count: " + std::to_string(device.ModeCount) + kEol;
    report += std::string("Device current settings:") + kEol;
    report += device.Current ? FormatDevMode(*device.Current) : "  ERROR: " + device.CurrentError + kEol;
    report += std::string("Device registry settings:") + kEol;
    report += device.Registry ? FormatDevMode(*device.Registry) : "  ERROR: " + device.RegistryError + kEol;
    if (!device.Rotations.empty()) {
      report += std::string("Device rotation capabilities:") + kEol;
      for (int degrees : device.Rotations) {
        const std::string number = std::to_string(degrees);
        report += std::string(5 - std::min<size_t>(number.size(), 5), ' ') + number + kEol;
      }
    }
    report += std::string("Device monitors:") + kEol;
    for (const TReportDeviceMonitor& monitor : device.Monitors) {
      report += "    Monitor device name: " + monitor.Name + kEol;
      report += "  Monitor device string: " + monitor.String + kEol;
      report += "      Monitor device ID: " + monitor.Id + kEol;
      report += "     Monitor device key: " + monitor.Key + kEol;
      if (monitor.InterfaceName) report += "  Monitor device interface name: " + *monitor.InterfaceName + kEol;
    }
    report += kEol;
  }
  if (data.HasCcd) {
    report += std::string("--- Enumerating system monitors using CCD API ---") + kEol;
    report += std::string("================ DATABASE CURRENT INFO ================") + kEol;
    report += ReportCcd(data.Ccd[0]);
    report += kEol;
    report += std::string("================ ONLY ACTIVE PATHS INFO ================") + kEol;
    report += ReportCcd(data.Ccd[1]);
    report += kEol;
    report += std::string("================ ALL PATHS INFO ================") + kEol;
    report += ReportCcd(data.Ccd[2]);
  }
  return report;
}
