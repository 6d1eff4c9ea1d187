// Subclassing of one window on behalf of an object: a stub replaces the window procedure and
// calls the object's method. Unhooking never writes the window procedure back (other programs
// may have subclassed the window on top of us since); the stub stays in place as a forwarder to
// the procedure that preceded it, and its address is kept on the window so that a later hook of
// the same window arms the same stub again.
#pragma once

#include <windows.h>

#include <cstdint>

#include "support/UtilityWindows.h"

namespace hook {

class TWHook {
 public:
  // Hooks the window. A property id of 0 takes the shared "stub of a subclassed window" atom
  // (objectInstancePropId) or the "re-hooked once" atom (rehookedPropId).
  TWHook(HWND handle, TWindowMethod wndProc, uint32_t objectInstancePropId = 0, uint32_t rehookedPropId = 0);
  ~TWHook();
  TWHook(const TWHook&) = delete;
  TWHook& operator=(const TWHook&) = delete;

  HWND Handle() const { return FHandle; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool UnicodeWindow() const { return FUnicodeWindow; }
  void* NewWndProc() const { return FNewWndProc; }
  void* OldWndProc() const { return FOldWndProc; }
  void SetOldWndProc(void* value) { FOldWndProc = value; }

  void HookWindow();
  void UnhookWindow();
  // Connect: hook and mark the window; not connect: the stub forwards to the class procedure,
  // so the window bypasses everything chained behind it. At most once until UnhookWindow.
  void RehookWindow(bool connect);
  // Drops the old stub (the window no longer calls it) and puts a new one on top of whatever
  // procedure the window has now.
  void RehookWindowFromScratch();
  // Passes the message to the previous procedure; its answer goes to message.Result.
  void CallOldProc(HWND wnd, TWindowMessage& message);

 private:
  LPCWSTR PropName(uint32_t atom) const;
  void ValidateOldWndProc();

  HWND FHandle;
  void* FOldWndProc = nullptr;
  void* FNewWndProc = nullptr;
  TWindowMethod FWndProc;
  bool FEnabled = false;
  bool FUnicodeWindow;
  uint32_t FObjectInstancePropId;
  uint32_t FRehookedPropId;
};

}  // namespace hook
