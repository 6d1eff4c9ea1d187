// The text of the monitors report from what the display interfaces gave: every value of the
// report is in these records, so the text can be checked without the interfaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/MultiMonDeclarations.h"  // the kDm* field bits

struct TReportRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// One monitor as GetMonitorInfo gave it (or the error text when it failed).
struct TReportMonitor {
  bool Ok = true;
  std::string Error;
  std::string Device;
  TReportRect Area, Work;
  std::string Dpi[3];  // effective, angular, raw: FormatMonitorDpi texts
};

// A DEVMODE's fields that the report shows; Fields is its dmFields.
struct TReportDevMode {
  std::string DeviceName;
  uint32_t Fields = 0;
  int32_t X = 0, Y = 0;
  uint32_t Width = 0, Height = 0, BitsPerPel = 0, Frequency = 0, Orientation = 0, FixedOutput = 0;
};

struct TReportDeviceMonitor {
  std::string Name, String, Id, Key;
  std::optional<std::string> InterfaceName;
};

struct TReportDevice {
  std::string Name, String, Id, Key;
  uint32_t Flags = 0;
  uint32_t ModeCount = 0;
  std::optional<TReportDevMode> Current, Registry;
  std::string CurrentError, RegistryError;  // system messages when the settings could not be read
  std::vector<int> Rotations;               // 90, 180, 270 when offered
  std::vector<TReportDeviceMonitor> Monitors;
};

// The display configuration (CCD) records, field by field as the interface has them.
struct TCcdAdapter {
  uint32_t Low = 0;
  int32_t High = 0;
  bool operator==(const TCcdAdapter&) const = default;
};
struct TCcdSignal {
  uint64_t PixelRate = 0;
  uint32_t HNum = 0, HDen = 0, VNum = 0, VDen = 0;
  uint32_t ActiveCx = 0, ActiveCy = 0, TotalCx = 0, TotalCy = 0;
  uint32_t VideoStandard = 0, ScanLine = 0;
};
inline constexpr uint32_t kCcdModeSource = 1, kCcdModeTarget = 2, kCcdInvalidIndex = 0xFFFFFFFF;
struct TCcdMode {
  uint32_t InfoType = 0;
  TCcdAdapter Adapter;
  uint32_t Id = 0;
  uint32_t Width = 0, Height = 0, PixelFormat = 0;  // source modes
  int32_t X = 0, Y = 0;
  TCcdSignal Signal;  // target modes
};
struct TCcdPath {
  TCcdAdapter SourceAdapter;
  uint32_t SourceId = 0, SourceModeIdx = kCcdInvalidIndex, SourceStatus = 0;
  std::string GdiName;
  int32_t GdiResult = 0;
  TCcdAdapter TargetAdapter;
  uint32_t TargetId = 0, TargetModeIdx = kCcdInvalidIndex, OutputTechnology = 0, Rotation = 0, Scaling = 0;
  uint32_t RefreshNum = 0, RefreshDen = 0, ScanLine = 0, TargetStatus = 0;
  bool TargetAvailable = false;
  std::string FriendlyName;
  int32_t FriendlyResult = 0;
  int32_t PreferredResult = 0;
  uint32_t PreferredWidth = 0, PreferredHeight = 0, PreferredFlags = 0;
  TCcdSignal PreferredSignal;
  uint32_t Flags = 0;  // 1: active
};
struct TCcdSection {
  uint32_t QueryFlags = 0;  // 4 database current, 2 only active paths, 1 all paths
  int32_t SizesResult = 0;
  uint32_t SizesPaths = 0, SizesModes = 0;
  int32_t QueryResult = 0;
  uint32_t Topology = 0;
  std::vector<TCcdPath> Paths;
  std::vector<TCcdMode> Modes;
};

struct TMonitorsReportData {
  bool PerMonitorDpi = false;
  std::optional<std::string> DpiOverride;  // none: the registry could not be read
  int LogPixelsY = 96;
  std::vector<TReportMonitor> Monitors;
  std::vector<TReportDevice> Devices;
  bool HasCcd = false;  // Windows 7 and later
  TCcdSection Ccd[3];   // database current, only active paths, all paths
};

std::string FormatAdapterId(const TCcdAdapter& adapter);
std::string FormatRational(uint32_t numerator, uint32_t denominator);
std::string FormatMonitorDpi(bool ok, uint32_t x, uint32_t y);
std::string FormatCcdResult(const std::string& call, int32_t result);
std::string FormatDeviceStateFlags(uint32_t flags);
// The settings block of one DEVMODE (lines end with CR LF).
std::string FormatDevMode(const TReportDevMode& mode);
// The topology tree of a CCD section's paths.
std::string ReportTopology(const std::vector<TCcdPath>& paths);
std::string ReportCcd(const TCcdSection& section);
std::string FormatMonitorsReport(const TMonitorsReportData& data);
