// What the window-routine units (WinFuncs, DwmApi, WindowsXPLib, UtilityWindows, ...) read of
// the version flags, in the few forms they test, the module that holds their code, and how they
// load a system library.
#pragma once

#include <windows.h>

namespace winroutines {

DWORD OSBuild() noexcept;
bool IsVersionAtLeast(DWORD major, DWORD minor) noexcept;
inline bool IsVistaOrLater() noexcept {
  return IsVersionAtLeast(6, 0);
}
inline bool IsWin7OrLater() noexcept {
  return IsVersionAtLeast(6, 1);
}
inline bool IsWin8OrLater() noexcept {
  return IsVersionAtLeast(6, 2);
}
inline bool IsWin81OrLater() noexcept {
  return IsVersionAtLeast(6, 3);
}
bool IsWin8Exactly() noexcept;
// 6.4 (the first Windows 10 previews) or 10.0 and later.
bool IsWin10OrLater() noexcept;

// The module that holds this code (the program, or the hook library).
HMODULE ThisModule() noexcept;

// A system library by its full path, never from the program's folder; 0 when it cannot be
// loaded. The caller frees it.
HMODULE LoadSystemLibrary(const char* name);

}  // namespace winroutines
