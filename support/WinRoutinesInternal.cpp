#include "support/WinRoutinesInternal.h"

#include <string>

#include "support/Version.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace winroutines {

DWORD OSBuild() noexcept {
  return GetOSBuildNumber();
}

bool IsVersionAtLeast(DWORD major, DWORD minor) noexcept {
  return IsWindowsVersionAtLeast(major, minor);
}

bool IsWin8Exactly() noexcept {
  return GetOSVersionFlags().IsWin8;
}

bool IsWin10OrLater() noexcept {
  return GetOSVersionFlags().AtLeast10;
}

HMODULE ThisModule() noexcept {
  return reinterpret_cast<HMODULE>(&__ImageBase);
}

HMODULE LoadSystemLibrary(const char* name) {
  char folder[MAX_PATH] = {};
  const UINT n = ::GetSystemDirectoryA(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  return ::LoadLibraryA((std::string(folder, n) + "\\" + name).c_str());
}

}  // namespace winroutines
