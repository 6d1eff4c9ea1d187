// Real input and pixels for the form library's window tests: the mouse and the keyboard go
// through SendInput (the system's own input queue), pixels are read from the windows' own
// device contexts, and waiting pumps through the library's application so that its short-cut,
// key preview and dialog-navigation paths run as in the program.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "config/forms/Forms.h"
#include "tests/config/Pixels.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/WinTest.h"

namespace formstest {

inline bool PumpFormsUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Application().ProcessMessages();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

// Handles what is queued now and what it causes (paints, posted follow-ups) until quiet.
inline void Settle() {
  for (int i = 0; i < 5; ++i) {
    Application().ProcessMessages();
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  Application().ProcessMessages();
}

// A window's rectangle in its parent's client coordinates, to hold against the bounds the library
// computed.
inline TBounds WindowBoundsInParent(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

inline void SendMouse(DWORD flags, POINT screen = {-1, -1}) {
  if (screen.x >= 0) return zqtest::SendMouseAt(flags, screen);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  ::SendInput(1, &input, sizeof(INPUT));
}

// Moves the pointer there and waits until the system reports it there.
inline void MoveMouse(POINT screen) {
  SendMouse(0, screen);
  PumpFormsUntil([&] {
    POINT p{};
    ::GetCursorPos(&p);
    return p.x == screen.x && p.y == screen.y;
  });
}

// Presses and releases carry their position: Wine may otherwise put the pointer back where X
// last saw it while a move is on its way.
inline void Click(POINT screen, DWORD down = MOUSEEVENTF_LEFTDOWN, DWORD up = MOUSEEVENTF_LEFTUP) {
  MoveMouse(screen);
  SendMouse(down, screen);
  SendMouse(up, screen);
}

inline void SendKeys(const std::vector<WORD>& down) {
  std::vector<INPUT> inputs;
  for (WORD vk : down) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    inputs.push_back(i);
  }
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(i);
  }
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

inline POINT CenterOf(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline TPixels Capture(HWND window, bool wholeWindow) {
  RECT r{};
  if (wholeWindow) {
    ::GetWindowRect(window, &r);
    ::OffsetRect(&r, -r.left, -r.top);
  } else {
    ::GetClientRect(window, &r);
  }
  TPixels pixels;
  pixels.Width = r.right;
  pixels.Height = r.bottom;
  HDC source = wholeWindow ? ::GetWindowDC(window) : ::GetDC(window);
  HDC memory = ::CreateCompatibleDC(source);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = pixels.Width;
  bi.bmiHeader.biHeight = -pixels.Height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, pixels.Width, pixels.Height, source, 0, 0, SRCCOPY);
  ::GdiFlush();
  pixels.Data.assign(static_cast<const uint32_t*>(bits),
                     static_cast<const uint32_t*>(bits) + static_cast<size_t>(pixels.Width) * pixels.Height);
  for (auto& p : pixels.Data) p &= 0xFFFFFF;
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(window, source);
  return pixels;
}

// Whether an icon handle still names a live icon (one destroyed by a wrong owner does not).
inline bool IconIsAlive(HICON icon) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return false;
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return true;
}

// A shown window of another thread, with its own message loop. The mouse that the X server sends
// to it goes to that thread, not to a capture of the test's thread.
class TOtherThreadWindow {
 public:
  TOtherThreadWindow(const char* className, const char* caption, RECT rect) {
    FThread = std::thread([this, className, caption, rect] {
      zqtest::TestWindow::Options o;
      o.className = className;
      o.caption = caption;
      o.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
      o.rect = rect;
      zqtest::TestWindow window(o);
      FThreadId = ::GetCurrentThreadId();
      FWindow = window.hwnd();
      MSG m;
      while (!FStop && ::GetMessageA(&m, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
      }
    });
    while (!FWindow) ::Sleep(1);
  }
  ~TOtherThreadWindow() {
    FStop = true;
    ::PostThreadMessageA(FThreadId, WM_NULL, 0, 0);
    FThread.join();
  }
  TOtherThreadWindow(const TOtherThreadWindow&) = delete;
  TOtherThreadWindow& operator=(const TOtherThreadWindow&) = delete;
  HWND hwnd() const { return FWindow; }

 private:
  std::atomic<HWND> FWindow{nullptr};
  std::atomic<bool> FStop{false};
  std::atomic<DWORD> FThreadId{0};
  std::thread FThread;
};

}  // namespace formstest
