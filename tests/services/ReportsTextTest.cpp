// The texts of the monitors and reliability reports, from fixed interface values.
#include <gtest/gtest.h>

#include "center/services/uMonitorsReportText.h"
#include "center/services/uReliabilityReportText.h"

namespace {

// Two paths on one adapter (one inactive, its target mode index out of range) and three modes.
TCcdSection TwoPathsThreeModes() {
  TCcdSection section;
  section.QueryFlags = 4;
  section.SizesPaths = 2;
  section.SizesModes = 3;
  section.Topology = 4;
  TCcdMode source;
  source.InfoType = kCcdModeSource;
  source.Width = 1920;
  source.Height = 1080;
  source.PixelFormat = 4;
  source.X = -1920;
  TCcdMode target;
  target.InfoType = kCcdModeTarget;
  target.Signal = {148500000, 67500, 1, 60, 1, 1920, 1080, 2200, 1125, 255, 1};
  TCcdMode other = source;
  other.X = 0;
  section.Modes = {source, target, other};
  TCcdPath active;
  active.Flags = 1;
  active.SourceAdapter = active.TargetAdapter = {0x1234, -1};
  active.SourceId = 0;
  active.SourceModeIdx = 0;
  active.SourceStatus = 1;
  active.GdiName = "\\\\.\\DISPLAY1";
  active.TargetId = 7;
  active.TargetModeIdx = 1;
  active.OutputTechnology = 5;
  active.Rotation = 1;
  active.Scaling = 128;
  active.RefreshNum = 60000;
  active.RefreshDen = 1001;
  active.ScanLine = 1;
  active.TargetAvailable = true;
  active.TargetStatus = 3;
  active.FriendlyName = "Screen";
  active.PreferredResult = 50;
  TCcdPath inactive;
  inactive.SourceAdapter = inactive.TargetAdapter = {0x1234, -1};
  inactive.SourceId = 1;
  inactive.SourceModeIdx = 0x80000001;  // a driver's garbage: never read as a mode
  inactive.GdiName = "\\\\.\\DISPLAY2";
  inactive.GdiResult = 87;
  inactive.TargetId = 3;
  inactive.TargetModeIdx = 3;
  inactive.OutputTechnology = 0x80000000u;
  inactive.FriendlyResult = 31;
  section.Paths = {inactive, active};
  return section;
}

// The golden text is kept with plain line feeds; the report ends its lines with CR LF.
std::string WithCrLf(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

TEST(MonitorsReportText, CcdSectionGoldenText) {
  const std::string expected = WithCrLf(
#include "ReportsTextCcd.golden"
  );
  EXPECT_EQ(ReportCcd(TwoPathsThreeModes()), expected);
}

TEST(MonitorsReportText, DevicesAndSettingsBlocks) {
  TMonitorsReportData data;
  data.LogPixelsY = 120;
  TReportMonitor monitor;
  monitor.Device = "\\\\.\\DISPLAY1";
  monitor.Area = {0, 0, 1280, 1024};
  monitor.Work = {0, 0, 1280, 984};
  TReportMonitor failed;
  failed.Ok = false;
  failed.Error = "Invalid monitor handle.";
  data.Monitors = {failed, monitor};
  TReportDevice device;
  device.Name = "\\\\.\\DISPLAY1";
  device.Flags = 0;
  device.ModeCount = 2;
  device.Current = TReportDevMode{"Wine", kDmPosition | kDmPelsWidth | kDmPelsHeight | kDmDisplayOrientation |
                                              kDmDisplayFixedOutput,
                                  -5, 10, 1280, 1024, 32, 60, 7, 2};
  device.RegistryError = "The parameter is incorrect.";
  device.Rotations = {90, 270};
  device.Monitors = {{"M", "Generic", "ID", "KEY", std::string("\\\\?\\x")}};
  data.Devices = {device};
  const std::string report = FormatMonitorsReport(data);
  EXPECT_EQ(report,
            "--- Desktop DPI ---\r\n"
            "        Type: uniform\r\n"
            "  Resolution: 120 DPI\r\n"
            "\r\n"
            "--- Enumerating system monitors using the EnumDisplayMonitors API call ---\r\n"
            "Invalid monitor handle.\r\n"
            "\r\n"
            "Device index: 0\r\n"
            " Device name: \\\\.\\DISPLAY1\r\n"
            "        Area: (0,0) - (1280,1024)\r\n"
            "   Work area: (0,0) - (1280,984)\r\n"
            "\r\n"
            "--- Enumerating system monitors using the EnumDisplayDevices API call ---\r\n"
            "      Device index: 0\r\n"
            "       Device name: \\\\.\\DISPLAY1\r\n"
            "     Device string: \r\n"
            "         Device ID: \r\n"
            "        Device key: \r\n"
            "Device state flags:  (00000000)\r\n"
            "Device modes count: 2\r\n"
            "Device current settings:\r\n"
            "        device name: Wine\r\n"
            "           position: -5x10\r\n"
            "         resolution: 1280x1024\r\n"
            "        orientation: Unknown\r\n"
            "  fixed output mode: Center\r\n"
            "Device registry settings:\r\n"
            "  ERROR: The parameter is incorrect.\r\n"
            "Device rotation capabilities:\r\n"
            "   90\r\n"
            "  270\r\n"
            "Device monitors:\r\n"
            "    Monitor device name: M\r\n"
            "  Monitor device string: Generic\r\n"
            "      Monitor device ID: ID\r\n"
            "     Monitor device key: KEY\r\n"
            "  Monitor device interface name: \\\\?\\x\r\n"
            "\r\n");
  EXPECT_EQ(FormatDeviceStateFlags(0x8000005), "Device state flags: ATTACHED_TO_DESKTOP, PRIMARY_DEVICE, MODESPRUNED (08000005)");
  // Per-monitor DPI adds the override and each monitor's three DPI lines.
  data.PerMonitorDpi = true;
  data.Monitors = {monitor};
  data.Monitors[0].Dpi[0] = FormatMonitorDpi(true, 144, 144);
  data.Monitors[0].Dpi[1] = FormatMonitorDpi(false, 0, 0);
  data.Monitors[0].Dpi[2] = FormatMonitorDpi(true, 96, 97);
  const std::string perMonitor = FormatMonitorsReport(data);
  EXPECT_NE(perMonitor.find("         Type: per monitor\r\n DPI override: N/A (Registry reading error)\r\n"),
            std::string::npos);
  EXPECT_NE(perMonitor.find(" -DPI-\r\n   effective: (144, 144)\r\n     angular: N/A\r\n         raw: (96, 97)\r\n"),
            std::string::npos);
}

TEST(ReliabilityReportText, IndexAndRecordLines) {
  const struct {
    double index;
    long long tenfold;
  } rounding[] = {{7.25, 72}, {7.35, 74}, {10.0, 100}, {1.04, 10}, {1.06, 11}, {0.0, 0}, {0.05, 0}, {0.15, 2}};
  for (const auto& c : rounding) EXPECT_EQ(StabilityIndexTimesTen(c.index), c.tenfold) << c.index;
  EXPECT_EQ(FormatWmiDate(2026, 3, 7), "20260307");
  EXPECT_EQ(FormatIndexLine("20261213000000.000000-000", 7.25), "2026-12-13\t72");
  EXPECT_EQ(FormatRecordLine("20261213101112.000000-000", "Application Error", 1000, {"a;b", "line\r\nbreak", ""}),
            "20261213101112\tApplication Error\t1000\ta_b;line__break;;");
  EXPECT_EQ(FormatRecordLine("2026", "S", 1, {}), "2026\tS\t1\t");
}

}  // namespace
