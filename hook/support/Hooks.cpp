#include "hook/support/Hooks.h"

#include <utility>

#include "support/SharedIdentifiers.h"

namespace hook {

namespace {

void* DefWindowProcAddress(bool unicode) {
  static void* const procW =
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "DefWindowProcW"));
  static void* const procA =
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "DefWindowProcA"));
  return unicode ? procW : procA;
}

}  // namespace

TWHook::TWHook(HWND handle, TWindowMethod wndProc, uint32_t objectInstancePropId, uint32_t rehookedPropId)
    : FHandle(handle),
      FWndProc(wndProc),
      FUnicodeWindow(::IsWindowUnicode(handle) != FALSE),
      FObjectInstancePropId(objectInstancePropId ? objectInstancePropId : AddSharedAtoms().HookObjectInstance),
      FRehookedPropId(rehookedPropId ? rehookedPropId : AddSharedAtoms().Rehooked) {
  HookWindow();
}

TWHook::~TWHook() {
  UnhookWindow();
}

LPCWSTR TWHook::PropName(uint32_t atom) const {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<ATOM>(atom)));
}

void TWHook::SetEnabled(bool value) {
  if (value == FEnabled) return;
  if (FEnabled)
    UnhookWindow();
  else
    HookWindow();
}

void TWHook::HookWindow() {
  if (FEnabled) return;
  void* kept = FHandle ? ::GetPropW(FHandle, PropName(FObjectInstancePropId)) : nullptr;
  // The property is readable and writable by every program on the desktop: only a stub of our
  // own pool is armed again; anything else is dropped and the window hooked afresh.
  if (kept && !IsWindowThunk(kept)) {
    ::RemovePropW(FHandle, PropName(FObjectInstancePropId));
    kept = nullptr;
  }
  if (kept) {
    FNewWndProc = kept;
    FOldWndProc = InitWindowThunk(kept, FWndProc.Code, FWndProc.Object);
  } else {
    void* stub = AllocGuardedWindowThunk(FWndProc.Code, FWndProc.Object);
    if (!stub) return;
    FNewWndProc = stub;
    const auto value = reinterpret_cast<LONG_PTR>(stub);
    FOldWndProc = reinterpret_cast<void*>(FUnicodeWindow ? ::SetWindowLongPtrW(FHandle, GWLP_WNDPROC, value)
                                                         : ::SetWindowLongPtrA(FHandle, GWLP_WNDPROC, value));
  }
  FEnabled = true;
}

void TWHook::ValidateOldWndProc() {
  if (!FOldWndProc || ::IsBadCodePtr(reinterpret_cast<FARPROC>(FOldWndProc)))
    FOldWndProc = DefWindowProcAddress(FUnicodeWindow);
}

void TWHook::UnhookWindow() {
  const bool exists = FHandle && ::IsWindow(FHandle);
  if (FEnabled) {
    if (FNewWndProc) {
      if (exists) {
        ::SetPropW(FHandle, PropName(FObjectInstancePropId), FNewWndProc);
        ValidateOldWndProc();
        RedirectWindowThunk(FNewWndProc, FOldWndProc, FUnicodeWindow);
      } else {
        FreeWindowThunk(FNewWndProc);
        FNewWndProc = nullptr;
      }
    }
    FEnabled = false;
  }
  if (exists) ::RemovePropW(FHandle, PropName(FRehookedPropId));
}

void TWHook::RehookWindow(bool connect) {
  if (FHandle && ::GetPropW(FHandle, PropName(FRehookedPropId))) return;
  if (connect) {
    HookWindow();
    ::SetPropW(FHandle, PropName(FRehookedPropId), reinterpret_cast<HANDLE>(1));
    return;
  }
  if (!FEnabled) return;
  ::SetPropW(FHandle, PropName(FObjectInstancePropId), nullptr);
  void* classProc = reinterpret_cast<void*>(FUnicodeWindow ? ::GetClassLongPtrW(FHandle, GCLP_WNDPROC)
                                                           : ::GetClassLongPtrA(FHandle, GCLP_WNDPROC));
  if (!classProc) classProc = DefWindowProcAddress(FUnicodeWindow);
  RedirectWindowThunk(FNewWndProc, classProc, FUnicodeWindow);
  FEnabled = false;
}

void TWHook::RehookWindowFromScratch() {
  const HWND handle = std::exchange(FHandle, nullptr);
  try {
    UnhookWindow();
  } catch (...) {
    FHandle = handle;
    throw;
  }
  FHandle = handle;
  if (FHandle) ::RemovePropW(FHandle, PropName(FObjectInstancePropId));
  HookWindow();
}

void TWHook::CallOldProc(HWND wnd, TWindowMessage& message) {
  ValidateOldWndProc();
  const auto proc = reinterpret_cast<WNDPROC>(FOldWndProc);
  message.Result = FUnicodeWindow ? ::CallWindowProcW(proc, wnd, message.Msg, message.WParam, message.LParam)
                                  : ::CallWindowProcA(proc, wnd, message.Msg, message.WParam, message.LParam);
}

}  // namespace hook
