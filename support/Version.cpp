#include "support/Version.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>

#include "support/Handles.h"
#include "support/VersionResource.h"
#include "support/Wow64Routines.h"
#endif

TOSVersionFlags ComputeOSVersionFlags(const TOSVersionData& d) {
  TOSVersionFlags f;
  auto exactly = [&](uint32_t major, uint32_t minor) { return d.Major == major && d.Minor == minor; };
  auto atLeast = [&](uint32_t major, uint32_t minor) {
    return d.Major > major || (d.Major == major && d.Minor >= minor);
  };
  f.IsWin2000 = exactly(5, 0);
  f.IsWinXP = exactly(5, 1);
  f.IsWinVista = exactly(6, 0);
  f.IsWin7 = exactly(6, 1);
  f.IsWin8 = exactly(6, 2);
  f.IsWin81 = exactly(6, 3);
  f.AtLeastXP = atLeast(5, 1);
  f.AtLeastVista = atLeast(6, 0);
  f.AtLeast7 = atLeast(6, 1);
  f.AtLeast8 = atLeast(6, 2);
  f.AtLeast81 = atLeast(6, 3);
  f.AtLeast10 = exactly(6, 4) || d.Major >= 10;
  f.IsWin10 = exactly(6, 4) || (exactly(10, 0) && d.Build <= 21999);
  f.IsWin11 = exactly(10, 0) && d.Build > 21999;
  // 22621 itself counts only from its update build revision 2861 on; later builds all count.
  f.IsWin11Above22621 = f.IsWin11 && d.Build > 22621;
  f.IsWin11Above22621Or22621Ubr2860 =
      f.IsWin11Above22621 || (f.IsWin11 && d.Build == 22621 && d.UpdateBuildRevision > 2860);
  f.IsWin11Above22630 = f.IsWin11 && d.Build > 22630;
  f.Known = d.Major != 0;
  return f;
}

namespace {
std::string ReleaseName(const TOSVersionData& d) {
  switch (d.Major) {
    case 4:
      return "NT";
    case 5:
      switch (d.Minor) {
        case 0:
          return "2000";
        case 1:
          return "XP";
        case 2:
          return "2003";
        default:
          return "Unknown NT5";
      }
    case 6:
      switch (d.Minor) {
        case 0:
          return "Vista";
        case 1:
          return "7";
        case 2:
          return "8";
        case 3:
          return "8.1";
        case 4:
          return "10";
        default:
          return "Unknown NT6";
      }
    case 10:
      if (d.Build < 22000) return d.Minor == 0 ? "10" : "Unknown NT10";
      return d.Minor == 0 ? "11" : "Unknown NT11";
    default:
      return "Unknown NT";
  }
}

std::string Architecture(const TOSVersionData& d) {
  return d.Is64BitSystem ? " (x64)" : " (x86)";
}
}  // namespace

std::string FormatOSName(const TOSVersionData& d) {
  return std::string("Microsoft Windows ").append(ReleaseName(d)).append(Architecture(d));
}

std::string FormatOSVersionText(const TOSVersionData& d) {
  std::string text = std::to_string(d.Major);
  text.append(".").append(std::to_string(d.Minor)).append(".").append(std::to_string(d.Build & 0xFFFF));
  if (d.UpdateBuildRevision != 0) text.append(".").append(std::to_string(d.UpdateBuildRevision));
  if (d.ServicePackMajor != 0) {
    text.append(" Service Pack ").append(std::to_string(d.ServicePackMajor));
    if (d.ServicePackMinor != 0) text.append(".").append(std::to_string(d.ServicePackMinor));
  }
  text.append((d.ProductType == 2 || d.ProductType == 3) ? ", server" : ", station");
  return text.append(Architecture(d));
}

#ifdef _WIN32
namespace {

constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Asks the system's version check whether the running system matches; the compatibility layer
// may report an older release to this question too, which is why newer releases are read below.
bool VerifyVersion(OSVERSIONINFOEXW info, DWORD typeMask, BYTE condition) {
  info.dwOSVersionInfoSize = sizeof(info);
  ULONGLONG mask = 0;
  for (DWORD bit = 1; bit != 0 && bit <= VER_PRODUCT_TYPE; bit <<= 1)
    if (typeMask & bit) mask = ::VerSetConditionMask(mask, bit, condition);
  return ::VerifyVersionInfoW(&info, typeMask, mask) != FALSE;
}

// Finds the value by asking "equal?" from 0 upward; limit + 1 when none up to the limit matched.
template <class Set>
uint32_t ProbeEqual(uint32_t limit, DWORD typeMask, Set set, OSVERSIONINFOEXW base = {}) {
  for (uint32_t candidate = 0; candidate <= limit; ++candidate) {
    OSVERSIONINFOEXW info = base;
    set(info, candidate);
    if (VerifyVersion(info, typeMask, VER_EQUAL)) return candidate;
  }
  return limit + 1;
}

// The build number digit by digit with "below?" questions; bounded in steps and size.
uint32_t ProbeBuild() {
  int64_t candidate = 0, step = 10000;
  for (int round = 0; round < 400 && step > 0 && candidate <= 0x7FFFFFFF; ++round) {
    OSVERSIONINFOEXW info{};
    info.dwBuildNumber = static_cast<DWORD>(candidate);
    if (VerifyVersion(info, VER_BUILDNUMBER, VER_LESS)) {
      candidate -= step;
      step /= 10;
    } else {
      candidate += step;
    }
  }
  return candidate < 0 ? 0 : static_cast<uint32_t>(candidate);
}

// The product version of kernel32.dll: major.minor.build of the system itself. Read from the
// loaded module's own resource: this runs at the start of libraries, under the loader lock, where
// the version library may not be loaded.
bool ReadKernelVersion(uint32_t& major, uint32_t& minor, uint32_t& build) {
  const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  const HRSRC info = kernel ? ::FindResourceW(kernel, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16)) : nullptr;
  const HGLOBAL loaded = info ? ::LoadResource(kernel, info) : nullptr;
  const void* block = loaded ? ::LockResource(loaded) : nullptr;
  TFixedVersion fixed;
  if (!block || !ReadFixedVersion(block, ::SizeofResource(kernel, info), fixed)) return false;
  major = HIWORD(fixed.ProductMS);
  minor = LOWORD(fixed.ProductMS);
  build = HIWORD(fixed.ProductLS);
  return major != 0;
}

bool ReadCurrentVersionValue(const char* name, DWORD expectedType, std::vector<char>& out) {
  TUniqueRegKey key;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = 0;
  if (::RegQueryValueExA(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != expectedType || size > 4096)
    return false;
  out.assign(size + 1, '\0');
  return ::RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(out.data()), &size) ==
             ERROR_SUCCESS &&
         type == expectedType;
}

uint32_t ReadUpdateBuildRevision() {
  std::vector<char> raw;
  if (!ReadCurrentVersionValue("UBR", REG_DWORD, raw) || raw.size() < sizeof(DWORD) + 1) return 0;
  DWORD value = 0;
  memcpy(&value, raw.data(), sizeof(value));
  return value;
}

// "CurrentBuildNumber" as a number; 0 when missing or not a plain decimal number.
uint32_t ReadRegistryBuildNumber() {
  std::vector<char> raw;
  if (!ReadCurrentVersionValue("CurrentBuildNumber", REG_SZ, raw)) return 0;
  const std::string text(raw.data());
  if (text.empty() || text.size() > 9) return 0;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

TOSVersionData Probe() {
  TOSVersionData d;
  d.Is64BitSystem = sizeof(void*) == 8 || IsCurrentProcessWow64();
  const uint32_t major = ProbeEqual(255, VER_MAJORVERSION, [](auto& i, uint32_t v) { i.dwMajorVersion = v; });
  if (major <= 255) {
    d.Major = major;
    OSVERSIONINFOEXW base{};
    base.dwMajorVersion = major;
    const uint32_t minor = ProbeEqual(
        255, VER_MAJORVERSION | VER_MINORVERSION, [](auto& i, uint32_t v) { i.dwMinorVersion = v; }, base);
    d.Minor = minor <= 255 ? minor : 0;
  }
  if (d.Major == 0 || d.Major > 6 || (d.Major == 6 && d.Minor >= 2)) {
    uint32_t kMajor = 0, kMinor = 0, kBuild = 0;
    if (ReadKernelVersion(kMajor, kMinor, kBuild)) {
      d.Major = kMajor;
      d.Minor = kMinor;
      d.Build = kBuild;
    }
  } else {
    const uint32_t type =
        ProbeEqual(255, VER_PRODUCT_TYPE, [](auto& i, uint32_t v) { i.wProductType = static_cast<BYTE>(v); });
    d.ProductType = type <= 255 ? static_cast<uint8_t>(type) : 0;
    const uint32_t spMajor = ProbeEqual(
        255, VER_SERVICEPACKMAJOR, [](auto& i, uint32_t v) { i.wServicePackMajor = static_cast<WORD>(v); });
    d.ServicePackMajor = spMajor <= 255 ? static_cast<uint16_t>(spMajor) : 0;
    const uint32_t spMinor = ProbeEqual(
        255, VER_SERVICEPACKMINOR, [](auto& i, uint32_t v) { i.wServicePackMinor = static_cast<WORD>(v); });
    d.ServicePackMinor = spMinor <= 255 ? static_cast<uint16_t>(spMinor) : 0;
    d.Build = ProbeBuild();
  }
  if (d.Build >= 18362) {
    const uint32_t registryBuild = ReadRegistryBuildNumber();
    if (registryBuild > d.Build) d.Build = registryBuild;
  }
  if (ComputeOSVersionFlags(d).AtLeast10) d.UpdateBuildRevision = ReadUpdateBuildRevision();
  return d;
}

}  // namespace
#else
namespace {
TOSVersionData Probe() {
  return {};
}  // no Windows here: unknown
}  // namespace
#endif

namespace {
struct TOSVersionState {
  TOSVersionData Data;
  TOSVersionFlags Flags;
  std::string Name;
  std::string VersionText;
};

const TOSVersionState& State() {
  // Probed on first use: a library's start-up code may run under the loader lock, where loading
  // the version library is not allowed.
  static const TOSVersionState state = [] {
    TOSVersionState s;
    s.Data = Probe();
    s.Flags = ComputeOSVersionFlags(s.Data);
    s.Name = FormatOSName(s.Data);
    s.VersionText = FormatOSVersionText(s.Data);
    return s;
  }();
  return state;
}
}  // namespace

void InitOSVersionFlags() {
  State();
}
const TOSVersionData& GetOSVersionData() {
  return State().Data;
}
const TOSVersionFlags& GetOSVersionFlags() {
  return State().Flags;
}
uint32_t GetOSMajorVersion() {
  return State().Data.Major;
}
uint32_t GetOSMinorVersion() {
  return State().Data.Minor;
}
uint32_t GetOSBuildNumber() {
  return State().Data.Build;
}

bool IsWindowsVersionAtLeast(uint32_t major, uint32_t minor) {
  const auto& d = State().Data;
  return major < d.Major || (major == d.Major && d.Minor >= minor);
}

bool IsWindowsVersionAtMost(uint32_t major, uint32_t minor) {
  const auto& d = State().Data;
  return d.Major < major || (major == d.Major && minor >= d.Minor);
}

bool IsWindowsVersionExactly(uint32_t major, uint32_t minor) {
  const auto& d = State().Data;
  return d.Major == major && d.Minor == minor;
}

uint32_t GetUpdateBuildRevision() {
  return State().Data.UpdateBuildRevision;
}

void GetOSNames(std::string& name, std::string& version) {
  name = State().Name;
  version = State().VersionText;
}
