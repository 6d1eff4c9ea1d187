#pragma once
// Mouse and keyboard input sent through the X server the Wine desktop runs on, as a real mouse's
// and keyboard's arrive (xdotool, started from inside the test). Input made inside Wine
// (SendInput, SetCursorPos) skips X: it hides faults of capture, focus and pointer tracking that a
// user meets.
//
// Wine starts a Unix program through CreateProcess but hands back no process handle that can be
// waited on, so each command runs under /bin/sh, which writes xdotool's exit code to a file that
// the test waits for.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "tests/testlib/WinTest.h"

namespace zqtest::x {

// Whether the test runs on an X display with xdotool installed (scripts/setup installs it).
inline bool Available() {
  wchar_t display[64];
  return ::GetEnvironmentVariableW(L"DISPLAY", display, 64) > 0 &&
         ::GetFileAttributesW(L"Z:\\usr\\bin\\xdotool") != INVALID_FILE_ATTRIBUTES;
}

namespace detail {
// One argument for the shell, in single quotes; a quote inside is closed, escaped and opened again.
inline std::wstring ShellQuoted(const std::wstring& arg) {
  std::wstring out = L"'";
  for (const wchar_t c : arg) {
    if (c == L'\'') out += L"'\\''";
    else out += c;
  }
  return out + L"'";
}
}  // namespace detail

// Runs xdotool with the arguments and waits until it has ended; true when it ended with 0. With
// `output`, what xdotool printed is read into it.
inline bool Run(std::initializer_list<std::wstring> args,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(15000), std::string* output = nullptr) {
  static LONG counter = 0;
  const std::wstring unixBase = L"/tmp/zq-xinput-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                std::to_wstring(::InterlockedIncrement(&counter));
  const std::wstring unixDone = unixBase + L".rc", unixOut = unixBase + L".out";
  const auto windowsPath = [](std::wstring path) {
    for (auto& c : path)
      if (c == L'/') c = L'\\';
    return L"Z:" + path;
  };
  const std::wstring winDone = windowsPath(unixDone), winOut = windowsPath(unixOut);
  ::DeleteFileW(winDone.c_str());

  std::wstring script = L"/usr/bin/xdotool";
  for (const auto& a : args) script += L" " + detail::ShellQuoted(a);
  if (output) script += L" > " + unixOut;
  script += L"; echo $? > " + unixDone;
  // Wine splits the command line by the Windows rules: the script is one argument in double
  // quotes, and the shell's own quoting inside it uses single quotes only.
  std::wstring commandLine = L"/bin/sh -c \"" + script + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(L"Z:\\bin\\sh", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
    return false;
  if (pi.hThread) ::CloseHandle(pi.hThread);
  if (pi.hProcess) ::CloseHandle(pi.hProcess);
  int code = -1;
  const bool ended = PumpUntil([&] {
    std::FILE* f = ::_wfopen(winDone.c_str(), L"r");
    if (!f) return false;
    const bool read = std::fscanf(f, "%d", &code) == 1;
    std::fclose(f);
    return read;  // the shell may have made the file and not yet written it
  }, timeout);
  ::DeleteFileW(winDone.c_str());
  if (output) {
    output->clear();
    if (std::FILE* f = ::_wfopen(winOut.c_str(), L"r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof(buffer), f)) *output += buffer;
      std::fclose(f);
    }
    ::DeleteFileW(winOut.c_str());
  }
  return ended && code == 0;
}

// The X window that has the display's keyboard focus; 0 when none does (or the focus follows the
// pointer).
inline unsigned long FocusedWindow() {
  std::string out;
  if (!Run({L"getwindowfocus", L"-f"}, std::chrono::milliseconds(15000), &out)) return 0;
  return std::strtoul(out.c_str(), nullptr, 10);
}

// The X window that Wine shows the top-level window in; 0 when it has none.
inline unsigned long WindowOf(HWND window) {
  return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(::GetPropA(window, "__wine_x11_whole_window")));
}

inline bool MoveTo(POINT at) {
  return Run({L"mousemove", std::to_wstring(at.x), std::to_wstring(at.y)});
}
// button: 1 left, 2 middle, 3 right.
inline bool Press(int button = 1) { return Run({L"mousedown", std::to_wstring(button)}); }
inline bool Release(int button = 1) { return Run({L"mouseup", std::to_wstring(button)}); }
inline bool Click(POINT at, int button = 1, int times = 1) {
  return Run({L"mousemove", std::to_wstring(at.x), std::to_wstring(at.y), L"click", L"--repeat",
              std::to_wstring(times), std::to_wstring(button)});
}
// A press at one point, a move in steps to another and a release there, as a hand drags.
inline bool Drag(POINT from, POINT to, int steps = 10) {
  if (!MoveTo(from) || !Press()) return false;
  for (int i = 1; i <= steps; ++i) {
    const POINT p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
    if (!MoveTo(p)) {
      Release();
      return false;
    }
  }
  return Release();
}
// Keys in xdotool's names, e.g. L"ctrl+a", L"Delete", L"F2", L"alt+F4".
inline bool Key(const std::wstring& keys) { return Run({L"key", L"--clearmodifiers", keys}); }
// Text typed key by key. xdotool maps a character the keyboard map lacks to a spare key code for
// the one key press; Wine reads the new map only after a moment, so quicker typing lost such
// characters (a test of typed text still checks what arrived).
inline bool Type(const std::wstring& text) { return Run({L"type", L"--delay", L"120", text}); }

}  // namespace zqtest::x

// The window that has the keyboard focus in the thread of the window.
inline HWND FocusOf(HWND wnd) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  return ::GetGUIThreadInfo(::GetWindowThreadProcessId(wnd, nullptr), &info) ? info.hwndFocus : nullptr;
}

// Whether the keys a user types go to the window: it is the system's foreground window with the
// focus on it or one of its controls, and the display's input focus is on the X window Wine shows
// it in (Wine moves that a moment after the system's). A hand presses a key on the window that is
// visibly active; a key pressed into Wine before then may lose its Alt or Ctrl: the display's
// focus change brings its own view of the keyboard, without the modifier that only Wine held.
inline bool HasKeyboard(HWND window) {
  if (::GetForegroundWindow() != window) return false;
  const HWND focus = FocusOf(window);
  if (focus != window && !::IsChild(window, focus)) return false;
  const unsigned long shown = zqtest::x::WindowOf(window);
  return shown != 0 && zqtest::x::FocusedWindow() == shown;
}

// Waits until the window has the keyboard (see HasKeyboard); false, with the reason, when it does
// not get it.
inline bool WaitForKeyboard(HWND window) {
  if (!zqtest::x::Available()) {
    ADD_FAILURE() << "keys go through the X display: it needs xdotool";
    return false;
  }
  if (zqtest::PumpUntil([&] { return HasKeyboard(window); }, std::chrono::milliseconds(3000))) return true;
  // Seen under load: the system's foreground moved to the window but the display's focus stayed on
  // the window before. A hand would click the window; the display is asked to focus its X window,
  // as that click makes it do.
  const unsigned long shown = zqtest::x::WindowOf(window);
  if (shown != 0 && ::GetForegroundWindow() == window && zqtest::x::FocusedWindow() != shown)
    zqtest::x::Run({L"windowfocus", std::to_wstring(shown)});
  if (zqtest::PumpUntil([&] { return HasKeyboard(window); }, std::chrono::milliseconds(7000))) return true;
  ADD_FAILURE() << "the window never had the keyboard: foreground " << (::GetForegroundWindow() == window)
                << ", focus in it " << ::IsChild(window, FocusOf(window)) << ", X window " << zqtest::x::WindowOf(window)
                << ", X focus " << zqtest::x::FocusedWindow();
  return false;
}
