// Storage for a process-wide object of the library that is made at load and never destroyed.
// When a process ends, the system first ends its other threads wherever they stood (perhaps
// holding a lock the object's destructor would take) and then runs the library's static
// destructors, while other modules still take down windows our hook procedures see: an object
// that is never destroyed is still whole then. The library's own unload empties it first.
#pragma once

#include <new>
#include <utility>

namespace hook {

template <class T>
class TNeverFreed {
 public:
  template <class... TArgs>
  explicit TNeverFreed(TArgs&&... args) {
    ::new (static_cast<void*>(FStorage)) T(std::forward<TArgs>(args)...);
  }
  TNeverFreed(const TNeverFreed&) = delete;
  TNeverFreed& operator=(const TNeverFreed&) = delete;
  // No destructor: none is registered to run at process end.

  T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(FStorage)); }
  T& operator*() noexcept { return Get(); }
  T* operator->() noexcept { return &Get(); }

 private:
  alignas(T) unsigned char FStorage[sizeof(T)];
};

}  // namespace hook
