// Typed lookup of an exported function: the cast through void* states that the caller
// knows the export's real signature (GetProcAddress returns a placeholder type).
#pragma once

#include <windows.h>

template <typename Fn>
Fn GetProcAddressAs(HMODULE module, const char* name) noexcept {
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Fills a binding slot by export name, or from an address found another way (an ordinal).
template <typename Fn>
void BindProc(Fn& slot, HMODULE module, const char* name) noexcept {
  slot = GetProcAddressAs<Fn>(module, name);
}

template <typename Fn>
void BindProc(Fn& slot, FARPROC address) noexcept {
  slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}
