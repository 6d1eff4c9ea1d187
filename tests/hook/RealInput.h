#pragma once
// Real keyboard and mouse input through the system's input queue (SendInput), for the hook tests
// that drive a window as the user does.
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/testlib/WinTest.h"

namespace zqtest {

// Characters as a keyboard layout or an input method hands them over: one key event pair per
// UTF-16 unit (KEYEVENTF_UNICODE), so that any character reaches the focused window.
inline void TypeUnicode(const std::wstring& text) {
  std::vector<INPUT> events;
  for (const wchar_t unit : text)
    for (const DWORD flags : {0UL, static_cast<unsigned long>(KEYEVENTF_KEYUP)}) {
      INPUT event{};
      event.type = INPUT_KEYBOARD;
      event.ki.wScan = unit;
      event.ki.dwFlags = KEYEVENTF_UNICODE | flags;
      events.push_back(event);
    }
  ::SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

inline void SendKey(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  ::SendInput(1, &in, sizeof(in));
}

// A pointer event at a screen point. Presses and moves carry their position: Wine may otherwise put
// the pointer back where X last saw it.
inline INPUT MouseInputAt(DWORD flags, POINT at, DWORD data = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  in.mi.dx = static_cast<LONG>((at.x * 65535LL + (w - 1) / 2) / (w - 1));
  in.mi.dy = static_cast<LONG>((at.y * 65535LL + (h - 1) / 2) / (h - 1));
  in.mi.mouseData = data;
  in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return in;
}

inline void SendMouseAt(DWORD flags, POINT at, DWORD data = 0) {
  INPUT in = MouseInputAt(flags, at, data);
  ::SendInput(1, &in, sizeof(in));
}

inline bool CursorAt(POINT p) {
  POINT now{};
  ::GetCursorPos(&now);
  return now.x == p.x && now.y == p.y;
}

// Puts the pointer at the point and waits until the system reports it there. Under Wine the move
// reaches X a moment later, and a motion X reports in between (to this or any other program of the
// desktop, e.g. for a window that appears under the old place) puts the pointer back where X last
// saw it: so it is put again as long as it is somewhere else.
// Wine also tells X of a move only when its own position changes, and its position can be one X
// never saw (a read that took X's position raced an earlier move; then a reading 100 ms later takes
// X's again, e.g. during a held press): so the pointer is always put a pixel aside first, which
// moves X too, and then on the point.
inline bool PlacePointer(POINT at, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
  ULONGLONG placed = 0;
  bool first = true;
  return PumpUntil([&] {
    if (!first && CursorAt(at)) return true;
    if (first || ::GetTickCount64() - placed >= 200) {
      ::SetCursorPos(at.x > 0 ? at.x - 1 : at.x + 1, at.y);
      ::SetCursorPos(at.x, at.y);
      placed = ::GetTickCount64();
      first = false;
    }
    return false;
  }, timeout);
}

// A left click at the point: the pointer placed first, the press and the release carrying the
// position (so that neither lands where X last saw the pointer).
inline bool ClickAt(POINT at) {
  if (!PlacePointer(at)) return false;
  SendMouseAt(MOUSEEVENTF_LEFTDOWN, at);
  SendMouseAt(MOUSEEVENTF_LEFTUP, at);
  return true;
}

}  // namespace zqtest
