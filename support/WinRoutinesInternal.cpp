#include "support/WinRoutinesInternal.h"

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

}  // namespace winroutines
