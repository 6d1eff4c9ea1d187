#pragma once
// What the whole-road tests share (the real center and host, the hook library in target programs
// that the test starts): whether the library serves a window, the wait until it does, the target
// programs' message loop, and the screen's pixels.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "hook/core/ServiceCodes.h"
#include "support/SharedIdentifiers.h"
#include "tests/testlib/WinTest.h"

namespace zqtest {

// Whether the hook library serves the window: its extender answers the ping.
inline bool HasExtender(HWND wnd) {
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutW(wnd, RegisterSharedMessages().ServiceMessage, hook::svcPing, 0, SMTO_ABORTIFHUNG, 2000,
                               &answer) &&
         answer == hook::svcPingAnswer;
}

// Waits until the hook library serves every window. The library enters a process with its next
// message; an idle test window gets none of the traffic a real desktop gives it, so each is offered
// one now and then.
inline bool WaitForExtenders(const std::vector<HWND>& windows,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) {
  ULONGLONG nudged = 0;
  return PumpUntil([&] {
    if (::GetTickCount64() - nudged >= 500) {
      for (HWND wnd : windows) ::PostMessageW(wnd, WM_NULL, 0, 0);
      nudged = ::GetTickCount64();
    }
    return std::all_of(windows.begin(), windows.end(), [](HWND wnd) { return HasExtender(wnd); });
  }, timeout);
}

inline bool WaitForExtender(HWND wnd, std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) {
  return WaitForExtenders({wnd}, timeout);
}

// The message loop of a target program: runs while any of its windows is there, three minutes at
// most (a target the test forgot ends by itself).
inline int RunWhileAnyWindow(const std::vector<HWND>& windows) {
  const ULONGLONG end = ::GetTickCount64() + 180000;
  MSG msg;
  while (std::any_of(windows.begin(), windows.end(), [](HWND w) { return ::IsWindow(w) != FALSE; }) &&
         ::GetTickCount64() < end) {
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT) == WAIT_OBJECT_0)
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
  }
  return 0;
}

// The pixels of a screen rectangle, as 0x00RRGGBB values row by row.
inline std::vector<uint32_t> ScreenPixels(const RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  ::GdiFlush();
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<const uint32_t*>(bits)[i] & 0xFFFFFF;
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

inline bool IsTopmost(HWND wnd) {
  return (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

inline int WindowHeight(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return r.bottom - r.top;
}

}  // namespace zqtest
