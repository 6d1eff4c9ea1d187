// What the other tests take for granted about the Windows they run on.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/ProcAddress.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

TEST(Environment, AnsiCodePageIsWesternEuropean) {
  EXPECT_EQ(::GetACP(), 1252u);
}

TEST(Environment, ReportsWindows10) {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtlGetVersion = GetProcAddressAs<RtlGetVersionFn>(::GetModuleHandleA("ntdll.dll"), "RtlGetVersion");
  ASSERT_NE(rtlGetVersion, nullptr);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_EQ(rtlGetVersion(&info), 0);
  EXPECT_EQ(info.dwMajorVersion, 10u);
}

// Only inside the virtual desktop does the system draw a caption and frame for top-level
// windows; caption buttons need one.
TEST(Environment, TopLevelWindowsHaveACaption) {
  TestWindow window;
  RECT windowRect{}, clientRect{};
  ASSERT_TRUE(::GetWindowRect(window.hwnd(), &windowRect));
  ASSERT_TRUE(::GetClientRect(window.hwnd(), &clientRect));
  POINT origin{0, 0};
  ::ClientToScreen(window.hwnd(), &origin);
  EXPECT_GE(origin.y - windowRect.top, ::GetSystemMetrics(SM_CYCAPTION));
  const LRESULT hit =
      ::SendMessageA(window.hwnd(), WM_NCHITTEST, 0,
                     MAKELPARAM((windowRect.left + windowRect.right) / 2, windowRect.top + 8));
  EXPECT_EQ(hit, HTCAPTION);
}

TEST(Environment, PumpUntilTimesOutWithoutTheCondition) {
  const auto start = ::GetTickCount64();
  EXPECT_FALSE(PumpUntil([] { return false; }, std::chrono::milliseconds(200)));
  EXPECT_GE(::GetTickCount64() - start, 150u);
}

ZQ_TEST_CHILD(exit_with) {
  return args.empty() ? 0 : std::stoi(args[0]);
}

TEST(Environment, HelperProcessRunsItsEntry) {
  ChildProcess child("exit_with", {"42"});
  EXPECT_EQ(child.Wait(), 42u);
}
