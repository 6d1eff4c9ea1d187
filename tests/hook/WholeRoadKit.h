// What the whole-road tests read of a foreign window the hook library serves: whether its
// extender answers, its title bar's pixels as the screen shows them, and its state.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "hook/core/ServiceCodes.h"
#include "support/SharedIdentifiers.h"
#include "tests/testlib/WinTest.h"

namespace zqtest {

// Whether the window has an extender: it answers the library's ping.
inline bool HasExtender(HWND wnd) {
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutW(wnd, RegisterSharedMessages().ServiceMessage, hook::svcPing, 0, SMTO_ABORTIFHUNG, 2000,
                               &answer) &&
         answer == hook::svcPingAnswer;
}

// The hook library enters the window's process with its next message; an idle test window gets
// none of the mouse and timer traffic a real desktop gives it, so it is offered one now and then.
inline bool WaitForExtender(HWND wnd) {
  DWORD nudged = 0;
  return PumpUntil([&] {
    if (::GetTickCount() - nudged >= 500) {
      ::PostMessageW(wnd, WM_NULL, 0, 0);
      nudged = ::GetTickCount();
    }
    return HasExtender(wnd);
  }, std::chrono::milliseconds(60000));
}

// The pixels of a screen rectangle, as 0x00RRGGBB values row by row.
inline std::vector<uint32_t> Capture(const RECT& r) {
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
