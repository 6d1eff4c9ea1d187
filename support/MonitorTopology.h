// The monitor topology as the monitor routines see it: either the running system or a fixture
// that describes monitors, display devices and display-configuration paths in memory. All
// monitor logic goes through the process's current topology, so multi-monitor layouts (mixed
// sizes, negative coordinates, rotated and duplicated displays) are tested without the
// hardware.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/MultiMonDeclarations.h"

class TMonitorTopology {
 public:
  virtual ~TMonitorTopology() = default;

  // Whether the display-configuration interface exists (Windows 7 and later).
  virtual bool HasDisplayConfig() = 0;

  // Desktop monitors.
  virtual int SystemMonitorCount() = 0;
  virtual TRect VirtualScreenRect() = 0;
  virtual TDesktopMonitorInfos EnumDesktopMonitors() = 0;
  virtual bool GetMonitorInfo(TMonitorHandle monitor, TMonitorInfo& info) = 0;
  // The monitor nearest to the window or rectangle; null when there is none.
  virtual TMonitorHandle MonitorFromWindow(TWindowHandle window) = 0;
  virtual TMonitorHandle MonitorFromRect(const TRect& r) = 0;
  virtual bool GetWindowRect(TWindowHandle window, TRect& r) = 0;
  // The work area of the system setting (the primary monitor's).
  virtual bool GetWorkAreaSetting(TRect& r) = 0;

  // Display devices: the outputs (parent empty) or the monitors of one output.
  virtual bool EnumDisplayDevice(const std::wstring& parent, uint32_t index, TDisplayDevice& device) = 0;
  // modeNum: a mode number, kEnumCurrentSettings or kEnumRegistrySettings; flags kEds*.
  virtual bool EnumDisplaySettings(const std::wstring& device, uint32_t modeNum, uint32_t flags,
                                   TDevMode& mode) = 0;
  // Size and colour depth of the screen device context (HORZRES, VERTRES, PLANES x BITSPIXEL).
  virtual bool ScreenDcSettings(TDevMode& mode) = 0;
  // An empty device and no mode apply the settings stored so far.
  virtual int32_t ChangeDisplaySettingsEx(const std::wstring& device, const TDevMode* mode,
                                          uint32_t flags) = 0;

  // Display configuration; results are system error codes.
  virtual int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) = 0;
  virtual int32_t QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, TDisplayConfigPathInfo* paths,
                                     uint32_t& modeCount, TDisplayConfigModeInfo* modes) = 0;
  virtual int32_t GetDisplayConfigSourceName(const TLuid& adapter, uint32_t sourceId,
                                             std::wstring& gdiName) = 0;
  virtual int32_t GetDisplayConfigTargetName(const TLuid& adapter, uint32_t targetId,
                                             std::wstring& friendlyName) = 0;
  virtual int32_t GetDisplayConfigTargetPreferredMode(const TLuid& adapter, uint32_t targetId,
                                                      TDisplayConfigTargetPreferredMode& mode) = 0;
  virtual int32_t SetDisplayConfig(const TDisplayConfigPaths& paths, const TDisplayConfigModes& modes,
                                   uint32_t flags) = 0;

  // Fault reporting around the construction of display devices from the configuration: the
  // arrays are registered for crash dumps while devices are built, and a failure is reported.
  virtual void BeginDisplayConfigRead(const TDisplayConfigPaths&, const TDisplayConfigModes&) {}
  virtual void EndDisplayConfigRead() {}
  virtual void ReportDisplayConfigFault(const TDisplayConfigPaths&, const TDisplayConfigModes&) {}

  // A line for the start-up error log.
  virtual void LogError(const std::string& line) = 0;
};

// The process's current topology: the system on Windows, an empty fixture elsewhere, unless a
// test has set one.
std::shared_ptr<TMonitorTopology> GetMonitorTopology();
// Sets the current topology (null restores the default) and returns the previous one.
std::shared_ptr<TMonitorTopology> SetMonitorTopology(std::shared_ptr<TMonitorTopology> topology);

// Windows only: the running system's topology.
std::shared_ptr<TMonitorTopology> CreateSystemMonitorTopology();

// Replaces the current topology for a scope.
class TScopedMonitorTopology {
 public:
  explicit TScopedMonitorTopology(std::shared_ptr<TMonitorTopology> topology)
      : FPrevious(SetMonitorTopology(std::move(topology))) {}
  ~TScopedMonitorTopology() { SetMonitorTopology(std::move(FPrevious)); }
  TScopedMonitorTopology(const TScopedMonitorTopology&) = delete;
  TScopedMonitorTopology& operator=(const TScopedMonitorTopology&) = delete;

 private:
  std::shared_ptr<TMonitorTopology> FPrevious;
};

// One display output of a fixture layout.
struct TFixtureOutput {
  std::wstring MonitorName = L"Generic Monitor";
  int Adapter = 0;  // outputs of one adapter share its identifier and its sources
  uint32_t OutputTechnology = kDisplayConfigOutputTechnologyHdmi;
  bool Active = true;     // shows part of the desktop
  bool Available = true;  // a monitor is connected
  int CloneOf = -1;       // shows the same source as this earlier output
  TRect DesktopRect;      // physical desktop rectangle of an active output
  uint32_t Rotation = 0;  // 0-3: 0, 90, 180, 270 degrees
  uint32_t BitsPerPel = 32;
  uint32_t Frequency = 60;
  // How this process sees the monitor (a program that is not DPI aware sees it scaled);
  // empty: the desktop rectangle.
  TRect VirtualRect;
  TRect WorkRect;  // empty: the virtual rectangle
  bool PreferredModeKnown = true;
};

// A topology held in memory. Build() fills every table from a list of outputs the way the
// system reports such a layout; tests may edit the tables afterwards.
class TFixtureMonitorTopology : public TMonitorTopology {
 public:
  struct TDeviceEntry {
    TDisplayDevice Device;
    std::vector<TDisplayDevice> Monitors;  // the monitors of this output
    bool HasCurrent = false;
    TDevMode Current;
    std::vector<TDevMode> Modes;  // what mode numbers 0, 1, ... give
  };
  struct TTargetEntry {
    std::wstring FriendlyName;
    int32_t NameResult = kErrorSuccess;
    bool PreferredKnown = false;
    TDisplayConfigTargetPreferredMode Preferred;
  };
  struct TChangeCall {
    std::wstring Device;
    bool HasMode = false;
    TDevMode Mode;
    uint32_t Flags = 0;
  };
  struct TSetConfigCall {
    TDisplayConfigPaths Paths;
    TDisplayConfigModes Modes;
    uint32_t Flags = 0;
  };

  TFixtureMonitorTopology() = default;
  explicit TFixtureMonitorTopology(const std::vector<TFixtureOutput>& outputs) { Build(outputs); }

  void Build(const std::vector<TFixtureOutput>& outputs);
  // The monitor handle the fixture gives the desktop monitor of a device name.
  TMonitorHandle MonitorOf(const std::wstring& deviceName) const;

  // Tables.
  bool DisplayConfigAvailable = true;
  TDesktopMonitorInfos Monitors;
  std::vector<TDeviceEntry> Devices;
  TDisplayConfigPaths Paths;
  TDisplayConfigModes Modes;
  std::map<std::pair<uint64_t, uint32_t>, std::wstring> SourceNames;  // (adapter, source id)
  std::map<std::pair<uint64_t, uint32_t>, TTargetEntry> Targets;      // (adapter, target id)
  std::map<TWindowHandle, TRect> WindowRects;
  TRect WorkAreaSetting;
  bool HasScreenDc = true;
  TDevMode ScreenDc;
  // Query results: QueryDisplayConfig answers kErrorInsufficientBuffer this many times first.
  int InsufficientBufferAnswers = 0;
  int32_t QueryResult = kErrorSuccess;

  // Changes: what was asked and how the fixture answers.
  std::vector<TChangeCall> ChangeCalls;
  std::vector<TSetConfigCall> SetConfigCalls;
  int32_t SetDisplayConfigResult = kErrorSuccess;
  std::function<int32_t(const TChangeCall&)> OnChangeDisplaySettings;  // default: success
  std::function<void()> OnSetDisplayConfig;                            // runs inside the call

  // Observations.
  std::vector<std::string> LoggedErrors;
  int ReadsBegun = 0;
  int ReadsEnded = 0;
  int FaultsReported = 0;

  static uint64_t LuidKey(const TLuid& luid) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(luid.HighPart)) << 32) | luid.LowPart;
  }

  // TMonitorTopology
  bool HasDisplayConfig() override { return DisplayConfigAvailable; }
  int SystemMonitorCount() override;
  TRect VirtualScreenRect() override;
  TDesktopMonitorInfos EnumDesktopMonitors() override { return Monitors; }
  bool GetMonitorInfo(TMonitorHandle monitor, TMonitorInfo& info) override;
  TMonitorHandle MonitorFromWindow(TWindowHandle window) override;
  TMonitorHandle MonitorFromRect(const TRect& r) override;
  bool GetWindowRect(TWindowHandle window, TRect& r) override;
  bool GetWorkAreaSetting(TRect& r) override;
  bool EnumDisplayDevice(const std::wstring& parent, uint32_t index, TDisplayDevice& device) override;
  bool EnumDisplaySettings(const std::wstring& device, uint32_t modeNum, uint32_t flags,
                           TDevMode& mode) override;
  bool ScreenDcSettings(TDevMode& mode) override;
  int32_t ChangeDisplaySettingsEx(const std::wstring& device, const TDevMode* mode, uint32_t flags) override;
  int32_t GetDisplayConfigBufferSizes(uint32_t flags, uint32_t& pathCount, uint32_t& modeCount) override;
  int32_t QueryDisplayConfig(uint32_t flags, uint32_t& pathCount, TDisplayConfigPathInfo* paths,
                             uint32_t& modeCount, TDisplayConfigModeInfo* modes) override;
  int32_t GetDisplayConfigSourceName(const TLuid& adapter, uint32_t sourceId, std::wstring& gdiName) override;
  int32_t GetDisplayConfigTargetName(const TLuid& adapter, uint32_t targetId,
                                     std::wstring& friendlyName) override;
  int32_t GetDisplayConfigTargetPreferredMode(const TLuid& adapter, uint32_t targetId,
                                              TDisplayConfigTargetPreferredMode& mode) override;
  int32_t SetDisplayConfig(const TDisplayConfigPaths& paths, const TDisplayConfigModes& modes,
                           uint32_t flags) override;
  void BeginDisplayConfigRead(const TDisplayConfigPaths&, const TDisplayConfigModes&) override {
    ++ReadsBegun;
  }
  void EndDisplayConfigRead() override { ++ReadsEnded; }
  void ReportDisplayConfigFault(const TDisplayConfigPaths&, const TDisplayConfigModes&) override {
    ++FaultsReported;
  }
  void LogError(const std::string& line) override { LoggedErrors.push_back(line); }

 private:
  // The paths a query with these flags lists.
  std::vector<TDisplayConfigPathInfo> ListedPaths(uint32_t flags) const;
};
