// The running Windows release, determined once without trusting the compatibility layer, as a
// set of process-wide flags and readable texts. The texts and flags are computed from the probed
// numbers by pure functions, so they can be checked for any release.
#pragma once

#include <cstdint>
#include <string>

struct TOSVersionData {
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Build = 0;
  uint8_t ProductType = 0;  // 1 workstation, 2 domain controller, 3 server; 0 when not probed
  uint16_t ServicePackMajor = 0;
  uint16_t ServicePackMinor = 0;
  uint32_t UpdateBuildRevision = 0;
  bool Is64BitSystem = false;  // the system is 64-bit (a 64-bit process, or a 32-bit one under WOW64)
};

struct TOSVersionFlags {
  bool IsWin2000 = false, IsWinXP = false, IsWinVista = false, IsWin7 = false, IsWin8 = false,
       IsWin81 = false;
  bool AtLeastXP = false, AtLeastVista = false, AtLeast7 = false, AtLeast8 = false, AtLeast81 = false;
  bool AtLeast10 = false;
  bool IsWin10 = false;  // Windows 10, not 11
  bool IsWin11 = false;
  bool IsWin11Above22621 = false;
  bool IsWin11Above22621Or22621Ubr2860 = false;
  bool IsWin11Above22630 = false;
  bool Known = false;  // a major version was found
};

TOSVersionFlags ComputeOSVersionFlags(const TOSVersionData& data);
// "Microsoft Windows 10 (x64)" and the like.
std::string FormatOSName(const TOSVersionData& data);
// "10.0.19045.3930, station (x64)", "6.1.7601 Service Pack 1, station (x86)" and the like.
std::string FormatOSVersionText(const TOSVersionData& data);

// Probes once (a second call does nothing); run when the unit starts and on first use.
void InitOSVersionFlags();
const TOSVersionData& GetOSVersionData();
const TOSVersionFlags& GetOSVersionFlags();
uint32_t GetOSMajorVersion();
uint32_t GetOSMinorVersion();
uint32_t GetOSBuildNumber();
bool IsWindowsVersionAtLeast(uint32_t major, uint32_t minor);
bool IsWindowsVersionAtMost(uint32_t major, uint32_t minor);
bool IsWindowsVersionExactly(uint32_t major, uint32_t minor);
// "UBR" of the system's current-version key, read only on Windows 10 and later; 0 otherwise.
uint32_t GetUpdateBuildRevision();
void GetOSNames(std::string& name, std::string& version);
