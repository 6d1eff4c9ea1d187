// A stand-in for the hook library with its four exports: it installs nothing and counts the
// calls, so that the center's use of the exports can be watched in one process.
#include <windows.h>

#include "support/LoadedModuleMarks.h"

#include <string>

namespace {
LONG gCounts[4] = {};
HINSTANCE gInstance = nullptr;

// ZQ_FAKE_HOOK_FAILS_IN names a folder: a copy loaded from there fails to install its hooks, as a
// library that cannot run from the temporary folder does.
bool LoadedFromFailingFolder() {
  char folder[MAX_PATH + 1] = {}, path[MAX_PATH + 1] = {};
  if (!::GetEnvironmentVariableA("ZQ_FAKE_HOOK_FAILS_IN", folder, MAX_PATH) || folder[0] == 0) return false;
  if (!::GetModuleFileNameA(gInstance, path, MAX_PATH)) return false;
  const std::string prefix(folder), own(path);
  return own.size() > prefix.size() &&
         ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, own.data(), static_cast<int>(prefix.size()), prefix.data(),
                          static_cast<int>(prefix.size())) == CSTR_EQUAL;
}
}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI InstallMainHooks() {
  ::InterlockedIncrement(&gCounts[0]);
  return !LoadedFromFailingFolder();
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
  if (reason == DLL_PROCESS_ATTACH) {
    gInstance = instance;
    MarkLoadedModule(instance);
  }
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) UnmarkLoadedModule(instance);
  return TRUE;
}
