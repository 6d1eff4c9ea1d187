// The host program's classification: flags computed once per process from the host's
// executable name and path, and the decision whether measuring code switches a thread to
// per-monitor DPI awareness. Pure functions of given facts, so every host can be checked.
#pragma once

#include <cstdint>
#include <string>

namespace hook {

struct THostProcessFlags {
  bool IsConhost = false, IsDevenv = false, IsExplorer = false, IsDwm = false, IsEhshell = false;
  bool IsKingsoftOffice = false, IsSvenskaSpelPoker = false, IsMaxqda = false, IsDopusRt = false;
  bool IsFoxitReader = false, IsMindManager = false, IsOutlook = false, HasMsoDll = false;
  bool IsApplicationFrameHost = false, IsShellExperienceHost = false, IsSlack = false;
  bool IsPluginContainer = false;
};

// What the flags are computed from.
struct THostFacts {
  std::string PathLower;  // the host executable's full path in lower case
  std::string NameLower;  // its file name in lower case
  bool AtLeastVista = false, AtLeast7 = false, AtLeast10 = false;
  bool MsoLoaded = false;  // "mso.dll" is loaded
};

THostProcessFlags ComputeHostProcessFlags(const THostFacts& facts);

// What the per-monitor decision is made from.
struct TDpiFacts {
  bool AtLeast10 = false;
  uint32_t Build = 0;
  bool HasMsoDll = false;
  uint32_t VersionMajor = 0, VersionRelease = 0;  // of the host's product version
  bool ProcessPerMonitorAware = false;            // the process's awareness query gave 2
  bool IsOutlook = false;
};
bool DecideUsePerMonitorV2Context(const TDpiFacts& facts);

// The lower-cased executable name of a path (the text after the last "\" or "/").
std::string HostExeNameOfPath(const std::string& pathLower);

// The two host lists of the hook procedures: hosts where no window-procedure hooks are set
// (windows are found from the message hook), and hosts whose windows are registered late.
bool IsNoCallWndProcHost(const std::string& exeNameLower, const std::string& fileDescription,
                         bool fixVersionDllLoaded);
bool IsDeferredRegistrationHost(const std::string& exeNameLower, bool nviewLoaded);

}  // namespace hook
