// An owning reference to a COM interface.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <utility>

template <typename T>
class TComPtr {
 public:
  TComPtr() noexcept = default;
  explicit TComPtr(T* p) noexcept : FPointer(p) {}  // takes over a reference
  TComPtr(const TComPtr& other) noexcept : FPointer(other.FPointer) {
    if (FPointer) FPointer->AddRef();
  }
  TComPtr(TComPtr&& other) noexcept : FPointer(std::exchange(other.FPointer, nullptr)) {}
  TComPtr& operator=(TComPtr other) noexcept {
    std::swap(FPointer, other.FPointer);
    return *this;
  }
  ~TComPtr() { reset(); }

  T* get() const noexcept { return FPointer; }
  T* operator->() const noexcept { return FPointer; }
  explicit operator bool() const noexcept { return FPointer != nullptr; }
  void reset() noexcept {
    if (FPointer) std::exchange(FPointer, nullptr)->Release();
  }
  // For out-parameters: releases what is held and hands out the slot.
  T** put() noexcept {
    reset();
    return &FPointer;
  }
  void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

  template <typename U>
  HRESULT As(const IID& iid, TComPtr<U>& out) const noexcept {
    if (!FPointer) return E_POINTER;
    return FPointer->QueryInterface(iid, out.put_void());
  }

 private:
  T* FPointer = nullptr;
};
