// Move-only owners of kernel, user and GDI objects. Each kind says what its empty value is
// and how it is closed; reset() keeps the thread's last error so that a caller can still
// report the failure that made it give the object up.
#pragma once

#include <windows.h>

#include <utility>

template <typename Traits>
class TUniqueAny {
 public:
  using pointer = typename Traits::pointer;

  TUniqueAny() noexcept = default;
  explicit TUniqueAny(pointer value) noexcept : FValue(value) {}
  ~TUniqueAny() { reset(); }

  TUniqueAny(TUniqueAny&& other) noexcept : FValue(other.release()) {}
  TUniqueAny& operator=(TUniqueAny&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  TUniqueAny(const TUniqueAny&) = delete;
  TUniqueAny& operator=(const TUniqueAny&) = delete;

  pointer get() const noexcept { return FValue; }
  explicit operator bool() const noexcept { return FValue != Traits::invalid(); }

  [[nodiscard]] pointer release() noexcept { return std::exchange(FValue, Traits::invalid()); }

  void reset(pointer value = Traits::invalid()) noexcept {
    if (FValue != Traits::invalid()) {
      const DWORD lastError = ::GetLastError();
      Traits::close(FValue);
      ::SetLastError(lastError);
    }
    FValue = value;
  }

  // For out-parameters of API calls: closes what is held and hands out the slot.
  pointer* put() noexcept {
    reset();
    return &FValue;
  }

 private:
  pointer FValue = Traits::invalid();
};

namespace handle_traits {
template <typename T, auto Close, T Invalid = T{}>
struct Simple {
  using pointer = T;
  static pointer invalid() noexcept { return Invalid; }
  static void close(pointer value) noexcept { Close(value); }
};

struct File {
  using pointer = HANDLE;
  static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(pointer value) noexcept { ::CloseHandle(value); }
};

struct Find {
  using pointer = HANDLE;
  static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(pointer value) noexcept { ::FindClose(value); }
};

struct View {
  using pointer = void*;
  static pointer invalid() noexcept { return nullptr; }
  static void close(pointer value) noexcept { ::UnmapViewOfFile(value); }
};

inline void DeleteGdiObject(HGDIOBJ value) noexcept {
  ::DeleteObject(value);
}
inline void CloseRegKey(HKEY value) noexcept {
  ::RegCloseKey(value);
}
}  // namespace handle_traits

// Kernel objects whose empty value is null: processes, threads, events, mutexes, mappings.
using TUniqueHandle = TUniqueAny<handle_traits::Simple<HANDLE, ::CloseHandle>>;
// Files and other handles whose empty value is INVALID_HANDLE_VALUE.
using TUniqueFile = TUniqueAny<handle_traits::File>;
using TUniqueFind = TUniqueAny<handle_traits::Find>;
using TUniqueView = TUniqueAny<handle_traits::View>;
using TUniqueHook = TUniqueAny<handle_traits::Simple<HHOOK, ::UnhookWindowsHookEx>>;
using TUniqueWinEventHook = TUniqueAny<handle_traits::Simple<HWINEVENTHOOK, ::UnhookWinEvent>>;
using TUniqueGdiObject = TUniqueAny<handle_traits::Simple<HGDIOBJ, handle_traits::DeleteGdiObject>>;
using TUniqueRegKey = TUniqueAny<handle_traits::Simple<HKEY, handle_traits::CloseRegKey>>;
using TUniqueModule = TUniqueAny<handle_traits::Simple<HMODULE, ::FreeLibrary>>;
using TUniqueWindow = TUniqueAny<handle_traits::Simple<HWND, ::DestroyWindow>>;
using TUniqueIcon = TUniqueAny<handle_traits::Simple<HICON, ::DestroyIcon>>;
using TUniqueMenu = TUniqueAny<handle_traits::Simple<HMENU, ::DestroyMenu>>;

// Holds an acquired mutex and releases it on scope exit.
class TMutexOwnership {
 public:
  TMutexOwnership() noexcept = default;
  explicit TMutexOwnership(HANDLE mutex) noexcept : FMutex(mutex) {}
  ~TMutexOwnership() { reset(); }
  TMutexOwnership(TMutexOwnership&& other) noexcept : FMutex(std::exchange(other.FMutex, nullptr)) {}
  TMutexOwnership& operator=(TMutexOwnership&& other) noexcept {
    if (this != &other) {
      reset();
      FMutex = std::exchange(other.FMutex, nullptr);
    }
    return *this;
  }
  TMutexOwnership(const TMutexOwnership&) = delete;
  TMutexOwnership& operator=(const TMutexOwnership&) = delete;

  explicit operator bool() const noexcept { return FMutex != nullptr; }
  void reset() noexcept {
    if (FMutex) ::ReleaseMutex(std::exchange(FMutex, nullptr));
  }

 private:
  HANDLE FMutex = nullptr;
};
