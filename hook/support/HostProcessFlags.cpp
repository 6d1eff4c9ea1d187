#include "hook/support/HostProcessFlags.h"

namespace hook {

namespace {
bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}
}  // namespace

THostProcessFlags ComputeHostProcessFlags(const THostFacts& facts) {
  const std::string& name = facts.NameLower;
  const std::string& path = facts.PathLower;
  THostProcessFlags f;
  f.IsConhost = facts.AtLeast7 && name == "conhost.exe";
  f.IsDevenv = name == "devenv.exe";
  f.IsExplorer = name == "explorer.exe";
  f.IsDwm = facts.AtLeastVista && name == "dwm.exe";
  f.IsEhshell = name == "ehshell.exe";
  f.IsKingsoftOffice = Contains(path, "\\kingsoft") && (name == "wps.exe" || name == "et.exe" || name == "wpp.exe");
  f.IsSvenskaSpelPoker = Contains(path, "\\svenska spels poker\\poker.exe");
  f.IsMaxqda = Contains(path, "\\maxqda");
  f.IsDopusRt = name == "dopusrt.exe";
  f.IsFoxitReader = name == "foxit reader.exe";
  f.IsMindManager = name == "mindmanager.exe";
  f.IsOutlook = name == "outlook.exe";
  f.HasMsoDll = facts.MsoLoaded;
  f.IsApplicationFrameHost = facts.AtLeast10 && name == "applicationframehost.exe";
  f.IsShellExperienceHost = facts.AtLeast10 && name == "shellexperiencehost.exe";
  f.IsSlack = name == "slack.exe";
  f.IsPluginContainer = name == "plugin-container.exe";
  return f;
}

bool DecideUsePerMonitorV2Context(const TDpiFacts& facts) {
  if (!facts.AtLeast10 || facts.Build < 14393 || !facts.HasMsoDll) return false;
  if (facts.VersionMajor >= 16 && facts.ProcessPerMonitorAware) return true;
  if (!facts.IsOutlook) return false;
  return facts.VersionMajor > 16 || (facts.VersionMajor == 16 && facts.VersionRelease >= 6500);
}

std::string HostExeNameOfPath(const std::string& pathLower) {
  const size_t slash = pathLower.find_last_of("\\/");
  return slash == std::string::npos ? pathLower : pathLower.substr(slash + 1);
}

bool IsNoCallWndProcHost(const std::string& exeNameLower, const std::string& fileDescription,
                         bool fixVersionDllLoaded) {
  static const std::string kList = ";zelquarconfig.exe;embededtest.exe;mmc.exe;dwm.exe;cpthost.exe;op_mon.exe;";
  if (Contains(kList, (";" + exeNameLower + ";").c_str())) return true;
  if (Contains(exeNameLower, "flashplayerplugin_")) return true;
  if (Contains(fileDescription, "MAGIX ")) return true;
  return exeNameLower == "workspace.exe" && fixVersionDllLoaded;
}

bool IsDeferredRegistrationHost(const std::string& exeNameLower, bool nviewLoaded) {
  return Contains(";eterra.apf.exe;apf.exe;", (";" + exeNameLower + ";").c_str()) || nviewLoaded;
}

}  // namespace hook
