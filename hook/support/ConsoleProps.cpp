#include "hook/support/ConsoleProps.h"

#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"

namespace hook {

namespace {

// The window that holds the console window's properties: the window itself, its observer, or
// null when a console window has none.
HWND PropertyWindow(HWND window) {
  if (!IsConsoleWindow(window)) return window;
  return GetConsoleObserverWindow(window);
}

}  // namespace

HWND GetConsoleObserverWindow(HWND window) {
  const uint32_t atom = AddSharedAtoms().ConsolePatchObserver;
  if (!atom || !window) return nullptr;
  const auto observer = static_cast<HWND>(::GetPropW(window, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<ATOM>(atom)))));
  return observer && ::IsWindow(observer) ? observer : nullptr;
}

bool SetWindowPropConsoleAware(HWND window, LPCWSTR name, HANDLE data) {
  const HWND target = PropertyWindow(window);
  return target && ::SetPropW(target, name, data);
}

HANDLE GetWindowPropConsoleAware(HWND window, LPCWSTR name) {
  const HWND target = PropertyWindow(window);
  if (!target) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return ::GetPropW(target, name);
}

HANDLE RemoveWindowPropConsoleAware(HWND window, LPCWSTR name) {
  const HWND target = PropertyWindow(window);
  if (!target) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return ::RemovePropW(target, name);
}

}  // namespace hook
