// Calls into system libraries that may raise instead of failing: some implementations of the
// system keep exports that only raise an exception when called (unimplemented entries). A
// guarded call catches any structured exception that the callee raises and reports it, so
// that the caller can give its neutral result.
#pragma once

#include <windows.h>

#include <cstdint>
#include <type_traits>

// Calls fn (a function of the platform's calling convention for system functions) with up to
// four pointer-sized arguments. True and the callee's result when it returned; false when it
// raised a structured exception.
bool GuardedCall(const void* fn, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                 uintptr_t& result) noexcept;

namespace guarded_call_detail {
template <typename T>
uintptr_t ToWord(T value) noexcept {
  if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
    return reinterpret_cast<uintptr_t>(value);
  else
    return static_cast<uintptr_t>(value);
}
}  // namespace guarded_call_detail

// A guarded call of a function returning HRESULT; `raisedResult` when it raised.
template <typename Fn, typename... Args>
HRESULT GuardedHResult(Fn fn, HRESULT raisedResult, Args... args) noexcept {
  static_assert(sizeof...(Args) <= 4, "at most four arguments");
  uintptr_t words[4] = {guarded_call_detail::ToWord(args)...};
  uintptr_t result = 0;
  if (!GuardedCall(reinterpret_cast<const void*>(fn), words[0], words[1], words[2], words[3], result))
    return raisedResult;
  return static_cast<HRESULT>(static_cast<uint32_t>(result));
}
