// Keeps the Wine virtual desktop (and the services it starts) alive for a whole test run,
// started by the test script with its output detached. Without it the first test program
// to open a window would start them, they would inherit that test's output pipes, and the
// test runner would wait for those pipes to close long after the test ended.
#include <windows.h>

#include <string>

#include "tests/testlib/WinTest.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ::DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = "ZqDesktopKeeper";
  ::RegisterClassA(&wc);
  HWND window = ::CreateWindowExA(0, wc.lpszClassName, "desktop keeper", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, instance, nullptr);
  if (!window) return 1;

  const std::string ready = zqtest::ThisProgramFolder() + "ZqDesktopKeeper.ready";
  // The test script waits for this file; an empty one, closed again at once.
  TUniqueFile(::CreateFileA(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
  return 0;
}
