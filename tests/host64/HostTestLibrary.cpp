// A stand-in for the hook library in the host's tests: its four exports only append their name
// and this module's path to the file named by ZQ_HOSTLIB_LOG. ZQ_HOSTLIB_FAIL names an export
// that answers false. Unloading through FreeLibrary is logged as "Freed".
#include <windows.h>

#include <string>

#include "support/LoadedModuleMarks.h"

namespace {

HMODULE gModule = nullptr;

std::string Environment(const char* name) {
  char value[1024] = {};
  const DWORD n = ::GetEnvironmentVariableA(name, value, sizeof(value));
  return n > 0 && n < sizeof(value) ? std::string(value, n) : std::string();
}

void Append(const std::string& what) {
  const std::string path = Environment("ZQ_HOSTLIB_LOG");
  if (path.empty()) return;
  char module[MAX_PATH + 1] = {};
  ::GetModuleFileNameA(gModule, module, MAX_PATH);
  const std::string line = what + ";" + module + "\r\n";
  HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
}

BOOL Answer(const char* name) {
  Append(name);
  return Environment("ZQ_HOSTLIB_FAIL") == name ? FALSE : TRUE;
}

}  // namespace

extern "C" {
__declspec(dllexport) BOOL WINAPI InstallMainHooks() { return Answer("InstallMainHooks"); }
__declspec(dllexport) BOOL WINAPI UninstallMainHooks() { return Answer("UninstallMainHooks"); }
__declspec(dllexport) BOOL WINAPI InstallMouseHook() { return Answer("InstallMouseHook"); }
__declspec(dllexport) BOOL WINAPI UninstallMouseHook() { return Answer("UninstallMouseHook"); }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  // Marked where it was loaded from, as the real library is.
  if (reason == DLL_PROCESS_ATTACH) {
    gModule = instance;
    MarkLoadedModule(instance);
  }
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    UnmarkLoadedModule(instance);
    Append("Freed");
  }
  return TRUE;
}
}
