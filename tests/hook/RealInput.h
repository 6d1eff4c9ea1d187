#pragma once
// Real keyboard and mouse input through the system's input queue (SendInput), for the hook tests
// that drive a window as the user does.
#include <windows.h>

namespace zqtest {

inline void SendKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ::SendInput(1, &in, sizeof(in));
}

// Presses and moves carry their position: Wine may otherwise put the pointer back where X last
// saw it.
inline void SendMouseAt(DWORD flags, POINT at) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  in.mi.dx = static_cast<LONG>((at.x * 65535LL + (w - 1) / 2) / (w - 1));
  in.mi.dy = static_cast<LONG>((at.y * 65535LL + (h - 1) / 2) / (h - 1));
  in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  ::SendInput(1, &in, sizeof(in));
}

inline bool CursorAt(POINT p) {
  POINT now{};
  ::GetCursorPos(&now);
  return now.x == p.x && now.y == p.y;
}

}  // namespace zqtest
