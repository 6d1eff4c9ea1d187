// Typed lookup of an exported function: the cast through void* states that the caller
// knows the export's real signature (GetProcAddress returns a placeholder type).
#pragma once

#include <windows.h>

template <typename Fn>
Fn GetProcAddressAs(HMODULE module, const char* name) noexcept {
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}
