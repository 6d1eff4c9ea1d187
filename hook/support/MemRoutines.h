// Redirecting a module's call through its import slot.
#pragma once

#include <cstdint>

namespace hook {

// Stores the pointer-sized value at the address, making it writable for the moment; a null
// address does nothing, a failing protection change is ignored.
void PatchPointer(void* address, uintptr_t value);

}  // namespace hook
