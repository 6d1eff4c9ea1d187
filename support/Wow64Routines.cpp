#include "support/Wow64Routines.h"

#include "support/ProcAddress.h"

bool IsProcessWow64(HANDLE process) {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // Older systems lack the query: bound by name on first use.
  static const auto isWow64Process =
      GetProcAddressAs<IsWow64ProcessFn>(::GetModuleHandleA("kernel32.dll"), "IsWow64Process");
  BOOL wow64 = FALSE;
  return isWow64Process && isWow64Process(process, &wow64) && wow64;
}

bool IsCurrentProcessWow64() {
  return IsProcessWow64(::GetCurrentProcess());
}
