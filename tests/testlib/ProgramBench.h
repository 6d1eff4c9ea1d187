// For the benchmarks that time a built program's start against a yardstick program started in the
// same run: a seconds clock, the program start, the ratio line in the format WinBench prints, and
// a registry value set for the runs and put back afterwards.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "support/Handles.h"

namespace zqbench {

inline double Seconds() {
  LARGE_INTEGER f, c;
  ::QueryPerformanceFrequency(&f);
  ::QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// The program's process, or an empty handle when it did not start.
inline TUniqueHandle Start(const std::string& program, const std::string& args) {
  std::string commandLine = "\"" + program + "\" " + args;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
    return TUniqueHandle();
  ::CloseHandle(info.hThread);
  return TUniqueHandle(info.hProcess);
}

// A yardstick of 0 prints no ratio (the yardstick's own line).
struct TShownWindowSearch {
  DWORD Process;
  HWND Window;
};

inline BOOL CALLBACK FindShownWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<TShownWindowSearch*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  if (owner != search->Process || !::IsWindowVisible(window)) return TRUE;
  if (!(::GetWindowLongPtrA(window, GWL_STYLE) & WS_CAPTION)) return TRUE;
  search->Window = window;
  return FALSE;
}

// The first shown, captioned top-level window of the process, or none yet.
inline HWND ShownWindowOf(DWORD process) {
  TShownWindowSearch search{process, nullptr};
  ::EnumWindows(&FindShownWindow, reinterpret_cast<LPARAM>(&search));
  return search.Window;
}

inline void PrintRatio(const char* name, double measured, double yardstick) {
  std::printf("BENCH\t%s\t%.1f\t0\t%.2f\n", name, measured * 1e9, yardstick > 0 ? measured / yardstick : 0);
  std::fflush(stdout);
}

// A string value under HKEY_CURRENT_USER while it lives; the value it had before comes back, or
// none when there was none.
class TRegistryStringSetting {
 public:
  TRegistryStringSetting(const std::string& keyPath, const std::string& name, const std::string& value)
      : FKeyPath(keyPath), FName(name) {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, FKeyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    char old[MAX_PATH] = {};
    DWORD size = sizeof(old) - 1;
    FHadValue = ::RegQueryValueExA(key, FName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                                   &size) == ERROR_SUCCESS;
    FOldValue = old;
    ::RegSetValueExA(key, FName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
    ::RegCloseKey(key);
  }
  ~TRegistryStringSetting() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, FKeyPath.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (FHadValue)
      ::RegSetValueExA(key, FName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(FOldValue.c_str()),
                       static_cast<DWORD>(FOldValue.size() + 1));
    else
      ::RegDeleteValueA(key, FName.c_str());
    ::RegCloseKey(key);
  }
  TRegistryStringSetting(const TRegistryStringSetting&) = delete;
  TRegistryStringSetting& operator=(const TRegistryStringSetting&) = delete;

 private:
  std::string FKeyPath, FName;
  bool FHadValue = false;
  std::string FOldValue;
};

}  // namespace zqbench
