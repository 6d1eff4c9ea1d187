#include "hook/support/HostProcess.h"

#include <cstdio>
#include <vector>

#include "support/ProcAddress.h"
#include "support/Routines.h"
#include "support/Version.h"
#include "support/VersionResource.h"

namespace hook {

namespace {

struct THostData {
  std::string Path, FileName, PathLower, Name;
};

std::string WideToAnsi(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string result(size > 0 ? size : 0, '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                          nullptr);
  return result;
}

const THostData& HostData() {
  static const THostData data = [] {
    THostData d;
    // The module path of the process is the program file; it needs no parsing of the command
    // line, which a program may have rewritten.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n < path.size()) {
        path.resize(n);
        break;
      }
      if (path.size() >= 32768) {
        path.clear();
        break;
      }
      path.resize(path.size() * 2);
    }
    if (path.find(L":\\") != std::wstring::npos) {
      std::wstring longPath(32768, L'\0');
      const DWORD n = ::GetLongPathNameW(path.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
      if (n > 0 && n < longPath.size()) path.assign(longPath.data(), n);
    }
    d.Path = WideToAnsi(path);
    d.PathLower = AsciiLowerCase(d.Path);
    d.FileName = FileNameOfPath(d.Path);
    d.Name = HostExeNameOfPath(d.PathLower);
    return d;
  }();
  return data;
}

struct TVersionData {
  uint32_t Major = 0, Minor = 0, Release = 0;
  std::string Description;
};

const TVersionData& VersionData() {
  static const TVersionData data = [] {
    TVersionData v;
    // From the program's own resource: the library starts under the loader lock, where the
    // version library may not be loaded.
    const HMODULE program = ::GetModuleHandleW(nullptr);
    const HRSRC info = program ? ::FindResourceW(program, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16)) : nullptr;
    const HGLOBAL loaded = info ? ::LoadResource(program, info) : nullptr;
    const void* block = loaded ? ::LockResource(loaded) : nullptr;
    if (!block) return v;
    const size_t size = ::SizeofResource(program, info);
    TFixedVersion fixed;
    if (ReadFixedVersion(block, size, fixed)) {
      v.Major = HIWORD(fixed.ProductMS);
      v.Minor = LOWORD(fixed.ProductMS);
      v.Release = HIWORD(fixed.ProductLS);
    }
    const std::u16string text = ReadVersionString(block, size, u"FileDescription");
    if (!text.empty()) {
      const std::string description = WideToAnsi(std::wstring(text.begin(), text.end()));
      const size_t first = description.find_first_not_of(" \t");
      const size_t last = description.find_last_not_of(" \t");
      v.Description = first == std::string::npos ? std::string() : description.substr(first, last - first + 1);
    }
    return v;
  }();
  return data;
}

THostProcessFlags gFlags;
bool gFlagsReady = false;

}  // namespace

void InitHostProcessFlags() {
  if (gFlagsReady) return;
  const TOSVersionFlags& os = GetOSVersionFlags();
  THostFacts facts;
  facts.PathLower = GetHostExePathLower();
  facts.NameLower = GetHostExeName();
  facts.AtLeastVista = os.AtLeastVista;
  facts.AtLeast7 = os.AtLeast7;
  facts.AtLeast10 = os.AtLeast10;
  facts.MsoLoaded = ::GetModuleHandleW(L"mso.dll") != nullptr;
  gFlags = ComputeHostProcessFlags(facts);
  VersionData();
  gFlagsReady = true;
}

const THostProcessFlags& HostProcessFlags() {
  InitHostProcessFlags();
  return gFlags;
}

const std::string& GetHostExePath() {
  return HostData().Path;
}
const std::string& GetHostExeFileName() {
  return HostData().FileName;
}
const std::string& GetHostExePathLower() {
  return HostData().PathLower;
}
const std::string& GetHostExeName() {
  return HostData().Name;
}

uint32_t GetHostFileVersionMajor() {
  return VersionData().Major;
}
uint32_t GetHostFileVersionMinor() {
  return VersionData().Minor;
}
uint32_t GetHostFileVersionRelease() {
  return VersionData().Release;
}
const std::string& GetHostFileDescriptionA() {
  return VersionData().Description;
}

HWND GetConsoleWindowDyn() {
  using Fn = HWND(WINAPI*)();
  static const Fn fn = GetProcAddressAs<Fn>(::GetModuleHandleW(L"kernel32.dll"), "GetConsoleWindow");
  return fn ? fn() : nullptr;
}

namespace {
using SetContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
SetContextFn SetThreadContextBinding() {
  static const SetContextFn fn = GetOSVersionFlags().AtLeast10
                                     ? GetProcAddressAs<SetContextFn>(::GetModuleHandleW(L"user32.dll"),
                                                                      "SetThreadDpiAwarenessContext")
                                     : nullptr;
  return fn;
}
}  // namespace

bool UsePerMonitorV2Context() {
  static const bool use = [] {
    const THostProcessFlags& flags = HostProcessFlags();
    TDpiFacts facts;
    facts.AtLeast10 = GetOSVersionFlags().AtLeast10;
    facts.Build = GetOSBuildNumber();
    facts.HasMsoDll = flags.HasMsoDll;
    facts.VersionMajor = GetHostFileVersionMajor();
    facts.VersionRelease = GetHostFileVersionRelease();
    facts.IsOutlook = flags.IsOutlook;
    // Only asked where it can matter: shcore is loaded in office processes alone.
    if (facts.AtLeast10 && facts.HasMsoDll && facts.VersionMajor >= 16) {
      if (HMODULE shcore = ::LoadLibraryW(L"shcore.dll")) {
        using Fn = HRESULT(WINAPI*)(HANDLE, int*);
        if (const auto query = GetProcAddressAs<Fn>(shcore, "GetProcessDpiAwareness")) {
          int awareness = 0;
          facts.ProcessPerMonitorAware = SUCCEEDED(query(nullptr, &awareness)) && awareness == 2;
        }
        ::FreeLibrary(shcore);
      }
    }
    return DecideUsePerMonitorV2Context(facts);
  }();
  return use;
}

void EnterPerMonitorV2DpiContext(DPI_AWARENESS_CONTEXT* saved) {
  if (!UsePerMonitorV2Context()) return;
  const SetContextFn set = SetThreadContextBinding();
  if (!set) return;
  const DPI_AWARENESS_CONTEXT previous = set(reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-4)));
  if (saved) *saved = previous;
}

void RestoreThreadDpiContext(DPI_AWARENESS_CONTEXT saved) {
  if (!UsePerMonitorV2Context()) return;
  if (const SetContextFn set = SetThreadContextBinding()) set(saved);
}

}  // namespace hook
