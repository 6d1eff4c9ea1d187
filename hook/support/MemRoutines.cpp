#include "hook/support/MemRoutines.h"

#include <windows.h>

#include <cstring>

namespace hook {

void PatchPointer(void* address, uintptr_t value) {
  if (!address) return;
  DWORD previous = 0;
  const bool unprotected = ::VirtualProtect(address, sizeof(value), PAGE_EXECUTE_READWRITE, &previous) != FALSE;
  std::memcpy(address, &value, sizeof(value));
  if (unprotected) ::VirtualProtect(address, sizeof(value), previous, &previous);
}

}  // namespace hook
