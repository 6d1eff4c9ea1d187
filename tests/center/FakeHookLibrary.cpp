// A stand-in for the hook library with its four exports: it installs nothing and counts the
// calls, so that the center's use of the exports can be watched in one process.
#include <windows.h>

#include "support/LoadedModuleMarks.h"

namespace {
LONG gCounts[4] = {};
}

extern "C" __declspec(dllexport) BOOL WINAPI InstallMainHooks() {
  ::InterlockedIncrement(&gCounts[0]);
  return TRUE;
}
extern "C" __declspec(dllexport) BOOL WINAPI UninstallMainHooks() {
  ::InterlockedIncrement(&gCounts[1]);
  return TRUE;
}
extern "C" __declspec(dllexport) BOOL WINAPI InstallMouseHook() {
  ::InterlockedIncrement(&gCounts[2]);
  return TRUE;
}
extern "C" __declspec(dllexport) BOOL WINAPI UninstallMouseHook() {
  ::InterlockedIncrement(&gCounts[3]);
  return TRUE;
}
// The four counts, in the order above.
extern "C" __declspec(dllexport) void WINAPI FakeHookCounts(LONG* counts) {
  for (int i = 0; i < 4; ++i) counts[i] = gCounts[i];
}

// Marked where it was loaded from, as the real library is.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) MarkLoadedModule(instance);
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) UnmarkLoadedModule(instance);
  return TRUE;
}
