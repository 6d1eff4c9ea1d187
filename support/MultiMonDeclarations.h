// Types of the monitor topology: desktop monitors, display devices and the display
// configuration (paths and modes). They carry no system header, so the monitor logic built on
// them runs against a fixture as well as against the system. The display-configuration
// records keep the system's layout byte for byte (they are copied from and to the system and
// written to logs as hexadecimal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "support/uRectangleRoutines.h"

// Monitor and window handles are opaque here; HMONITOR and HWND convert to them implicitly.
using TMonitorHandle = void*;
using TWindowHandle = void*;
using TMonitors = std::vector<TMonitorHandle>;

// --- Desktop monitors -------------------------------------------------------------------

constexpr uint32_t kMonitorInfoPrimary = 1;  // MONITORINFOF_PRIMARY

struct TMonitorInfo {
  TRect rcMonitor;
  TRect rcWork;
  uint32_t dwFlags = 0;
  std::wstring szDevice;  // GDI device name, at most 31 characters
};

struct TDesktopMonitorInfo {
  TMonitorHandle MonitorHandle = nullptr;
  TMonitorInfo MonitorInfo;
};
using TDesktopMonitorInfos = std::vector<TDesktopMonitorInfo>;

// --- Display devices ----------------------------------------------------------------------

// State flags of display adapters' outputs (and, for their monitors, kDisplayDeviceAttached).
constexpr uint32_t kDisplayDeviceAttachedToDesktop = 0x00000001;
constexpr uint32_t kDisplayDeviceAttached = 0x00000002;  // a monitor of an output
constexpr uint32_t kDisplayDevicePrimaryDevice = 0x00000004;
constexpr uint32_t kDisplayDeviceMirroringDriver = 0x00000008;

struct TDisplayDevice {
  std::wstring DeviceName;
  std::wstring DeviceString;
  uint32_t StateFlags = 0;
  std::wstring DeviceID;
  std::wstring DeviceKey;
};

struct TDisplayDeviceInfo {
  int32_t DeviceIndex = 0;  // the index the enumeration gave it
  TDisplayDevice DeviceInfo;
};
using TDisplayDevices = std::vector<TDisplayDeviceInfo>;

// The part of the system's display-settings record that the topology uses.
constexpr uint32_t kDmPosition = 0x00000020;
constexpr uint32_t kDmDisplayOrientation = 0x00000080;
constexpr uint32_t kDmBitsPerPel = 0x00040000;
constexpr uint32_t kDmPelsWidth = 0x00080000;
constexpr uint32_t kDmPelsHeight = 0x00100000;
constexpr uint32_t kDmDisplayFlags = 0x00200000;
constexpr uint32_t kDmDisplayFrequency = 0x00400000;
constexpr uint32_t kDmDisplayFixedOutput = 0x20000000;

constexpr uint32_t kEnumCurrentSettings = 0xFFFFFFFF;
constexpr uint32_t kEnumRegistrySettings = 0xFFFFFFFE;
constexpr uint32_t kEdsRawMode = 0x00000002;
constexpr uint32_t kEdsRotatedMode = 0x00000004;

// Flags of display-settings changes and their results.
constexpr uint32_t kCdsUpdateRegistry = 0x00000001;
constexpr uint32_t kCdsTest = 0x00000002;
constexpr uint32_t kCdsSetPrimary = 0x00000010;
constexpr uint32_t kCdsNoReset = 0x10000000;
constexpr int32_t kDispChangeSuccessful = 0;

struct TDevMode {
  uint32_t Fields = 0;
  int32_t PositionX = 0;
  int32_t PositionY = 0;
  uint32_t DisplayOrientation = 0;  // 0-3: 0, 90, 180, 270 degrees
  uint32_t DisplayFixedOutput = 0;
  uint32_t BitsPerPel = 0;
  uint32_t PelsWidth = 0;
  uint32_t PelsHeight = 0;
  uint32_t DisplayFlags = 0;
  uint32_t DisplayFrequency = 0;
};

// A display mode as the programs compare them: Width is always the larger size.
struct TDisplayMode {
  uint32_t Frequency = 0;
  uint32_t BitsPerPel = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  friend bool operator==(const TDisplayMode&, const TDisplayMode&) = default;
};
using TDisplayModes = std::vector<TDisplayMode>;
// The order of mode lists: width, then height, bits per pixel and frequency, all ascending.
inline bool DisplayModeLess(const TDisplayMode& a, const TDisplayMode& b) {
  return std::tie(a.Width, a.Height, a.BitsPerPel, a.Frequency) <
         std::tie(b.Width, b.Height, b.BitsPerPel, b.Frequency);
}

// --- Display configuration ----------------------------------------------------------------

constexpr int32_t kErrorSuccess = 0;
constexpr int32_t kErrorInvalidData = 13;
constexpr int32_t kErrorInsufficientBuffer = 122;
constexpr int32_t kErrorOldWinVersion = 1150;

constexpr uint32_t kQdcAllPaths = 0x00000001;
constexpr uint32_t kQdcOnlyActivePaths = 0x00000002;
constexpr uint32_t kDisplayConfigPathActive = 0x00000001;
constexpr uint32_t kDisplayConfigPathModeIdxInvalid = 0xFFFFFFFF;
constexpr uint32_t kDisplayConfigModeInfoTypeSource = 1;
constexpr uint32_t kDisplayConfigModeInfoTypeTarget = 2;
// Rotation of a path's target: 1 identity, 2 a quarter turn, 3 half, 4 three quarters.
constexpr uint32_t kDisplayConfigRotationIdentity = 1;
constexpr uint32_t kDisplayConfigRotationRotate90 = 2;
constexpr uint32_t kDisplayConfigRotationRotate180 = 3;
constexpr uint32_t kDisplayConfigRotationRotate270 = 4;
constexpr uint32_t kDisplayConfigScalingIdentity = 1;
constexpr uint32_t kDisplayConfigOutputTechnologyHdmi = 5;
constexpr uint32_t kDisplayConfigOutputTechnologyDisplayPortExternal = 10;
constexpr uint32_t kDisplayConfigOutputTechnologyInternal = 0x80000000;
// Pixel formats of source modes: 1-4 for 8, 16, 24 and 32 bits per pixel.
constexpr uint32_t kDisplayConfigPixelFormat8Bpp = 1;
constexpr uint32_t kDisplayConfigPixelFormat32Bpp = 4;
constexpr uint32_t PixelFormatOfBits(uint32_t bitsPerPel) {
  return bitsPerPel == 8 ? 1 : bitsPerPel == 16 ? 2 : bitsPerPel == 24 ? 3 : kDisplayConfigPixelFormat32Bpp;
}

constexpr uint32_t kSdcUseSuppliedDisplayConfig = 0x00000020;
constexpr uint32_t kSdcApply = 0x00000080;
constexpr uint32_t kSdcSaveToDatabase = 0x00000200;

struct TLuid {
  uint32_t LowPart = 0;
  int32_t HighPart = 0;
  friend bool operator==(const TLuid&, const TLuid&) = default;
};

struct TDisplayConfigRational {
  uint32_t Numerator = 0;
  uint32_t Denominator = 0;
};

struct TDisplayConfig2DRegion {
  uint32_t cx = 0;
  uint32_t cy = 0;
};

struct TDisplayConfigPathSourceInfo {
  TLuid adapterId;
  uint32_t id = 0;
  uint32_t modeInfoIdx = kDisplayConfigPathModeIdxInvalid;
  uint32_t statusFlags = 0;
};

struct TDisplayConfigPathTargetInfo {
  TLuid adapterId;
  uint32_t id = 0;
  uint32_t modeInfoIdx = kDisplayConfigPathModeIdxInvalid;
  uint32_t outputTechnology = 0;
  uint32_t rotation = 0;
  uint32_t scaling = 0;
  TDisplayConfigRational refreshRate;
  uint32_t scanLineOrdering = 0;
  int32_t targetAvailable = 0;
  uint32_t statusFlags = 0;
};

struct TDisplayConfigPathInfo {
  TDisplayConfigPathSourceInfo sourceInfo;
  TDisplayConfigPathTargetInfo targetInfo;
  uint32_t flags = 0;
};

struct TDisplayConfigVideoSignalInfo {
  uint64_t pixelRate = 0;
  TDisplayConfigRational hSyncFreq;
  TDisplayConfigRational vSyncFreq;
  TDisplayConfig2DRegion activeSize;
  TDisplayConfig2DRegion totalSize;
  uint32_t videoStandard = 0;
  uint32_t scanLineOrdering = 0;
};

struct TDisplayConfigTargetMode {
  TDisplayConfigVideoSignalInfo targetVideoSignalInfo;
};

struct TDisplayConfigSourceMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pixelFormat = 0;
  TPoint position;
};

struct TDisplayConfigDesktopImageInfo {
  TPoint PathSourceSize;
  TRect DesktopImageRegion;
  TRect DesktopImageClip;
};

struct TDisplayConfigModeInfo {
  uint32_t infoType = 0;
  uint32_t id = 0;
  TLuid adapterId;
  union {
    TDisplayConfigTargetMode targetMode;
    TDisplayConfigSourceMode sourceMode;
    TDisplayConfigDesktopImageInfo desktopImageInfo;
  };
  TDisplayConfigModeInfo() : targetMode{} {}
};

static_assert(sizeof(TDisplayConfigPathSourceInfo) == 20);
static_assert(sizeof(TDisplayConfigPathInfo) == 72);
static_assert(sizeof(TDisplayConfigModeInfo) == 64);
static_assert(offsetof(TDisplayConfigModeInfo, sourceMode) == 16);

struct TDisplayConfigTargetPreferredMode {
  uint32_t width = 0;
  uint32_t height = 0;
  TDisplayConfigTargetMode targetMode;
};

using TDisplayConfigPaths = std::vector<TDisplayConfigPathInfo>;
using TDisplayConfigModes = std::vector<TDisplayConfigModeInfo>;
// Positions in a TDisplayConfigPaths.
using TDisplayConfigPathIndexes = std::vector<int>;
using TDisplayConfigSourceIndexes = std::vector<TDisplayConfigPathSourceInfo>;
using TArrayOfBOOL = std::vector<int32_t>;

struct TDisplayConfigInfo {
  TDisplayConfigPaths Paths;
  TDisplayConfigModes Modes;
  // One path per distinct target; a path's position here is its device index.
  TDisplayConfigPathIndexes UsedTargets;
};

enum TCloneFilteringMode { cfmMakeEmpty = 0, cfmSkip = 1 };
