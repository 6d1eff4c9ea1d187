// Window properties of console windows. Before Windows 7 a console window belongs to the
// system's console process, so its properties live on an observer window that our console
// helper creates for it (kept on the console window under the observer atom); from Windows 7 on
// every call acts on the window itself.
#pragma once

#include <windows.h>

namespace hook {

// The observer of the console window; null from Windows 7 on (the atom is never added) and when
// the helper made none.
HWND GetConsoleObserverWindow(HWND window);
// Console window without observer: nothing is set (false), reads and removals give null with
// ERROR_FILE_NOT_FOUND as last error.
bool SetWindowPropConsoleAware(HWND window, LPCWSTR name, HANDLE data);
HANDLE GetWindowPropConsoleAware(HWND window, LPCWSTR name);
HANDLE RemoveWindowPropConsoleAware(HWND window, LPCWSTR name);

}  // namespace hook
