// The hook library's entry and exports. One source builds zqlemb.dll (32-bit processes) and
// zqlemb64.dll (64-bit processes); the exports carry undecorated names (zqlemb.def).
#include <windows.h>

#include "hook/core/HookProcedures.h"
#include "hook/core/LibraryStart.h"
#include "hook/core/MouseHook.h"

namespace {
// The exports' Boolean: all bits set for true.
BOOL ExportResult(bool value) {
  return value ? static_cast<BOOL>(-1) : FALSE;
}
}  // namespace

extern "C" BOOL WINAPI InstallMainHooks() {
  try {
    return ExportResult(hook::InstallMainHooksImpl());
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL WINAPI UninstallMainHooks() {
  try {
    return ExportResult(hook::UninstallMainHooksImpl());
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL WINAPI InstallMouseHook() {
  try {
    return ExportResult(hook::InstallMouseHookImpl());
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL WINAPI UninstallMouseHook() {
  try {
    return ExportResult(hook::UninstallMouseHookImpl());
  } catch (...) {
    return FALSE;
  }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  try {
    if (reason == DLL_PROCESS_ATTACH) return hook::StartLibrary(instance) ? TRUE : FALSE;
    hook::LibraryDllProc(reason, reserved);
  } catch (...) {
    // A failure at start keeps the library out of the process; later ones are swallowed.
    if (reason == DLL_PROCESS_ATTACH) return FALSE;
  }
  return TRUE;
}
