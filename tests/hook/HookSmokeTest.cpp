// The mechanism everything rests on: a global WH_GETMESSAGE hook set from this process is
// mapped by the system into another process's GUI thread and runs there.
#include <gtest/gtest.h>

#include <set>

#include "support/ProcAddress.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {
constexpr ULONG_PTR kReportCode = 0x5A51;
}

// The target: an ordinary GUI process that keeps retrieving messages.
ZQ_TEST_CHILD(smoke_target) {
  TestWindow window(TestWindow::Options{.className = "ZqSmokeTarget", .caption = "smoke target"});
  ::SetTimer(window.hwnd(), 1, 20, nullptr);
  MSG msg;
  const auto deadline = ::GetTickCount64() + 30000;
  while (::GetTickCount64() < deadline && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return 0;
}

TEST(HookSmoke, GlobalGetMessageHookRunsInAnotherProcess) {
  // Every GUI process of the desktop gets the hook; the target is the one we watch for.
  std::set<DWORD> reporters;
  TestWindow receiver(
      TestWindow::Options{.className = "ZqSmokeHookReceiver", .caption = "receiver", .show = false},
      [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT& result) {
        if (msg != WM_COPYDATA) return false;
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (cds->dwData == kReportCode && cds->cbData == sizeof(DWORD))
          reporters.insert(*static_cast<const DWORD*>(cds->lpData));
        result = TRUE;
        return true;
      });

  ChildProcess target("smoke_target");
  ASSERT_TRUE(PumpUntil([&] { return ::FindWindowA("ZqSmokeTarget", nullptr) != nullptr; }));

  TUniqueModule dll(::LoadLibraryA((ThisProgramFolder() + "zq_smokehook.dll").c_str()));
  ASSERT_TRUE(dll) << "zq_smokehook.dll not found next to the test";
  auto install = GetProcAddressAs<BOOL (*)()>(dll.get(), "InstallSmokeHook");
  auto uninstall = GetProcAddressAs<void (*)()>(dll.get(), "UninstallSmokeHook");
  ASSERT_TRUE(install && uninstall);
  ASSERT_TRUE(install());

  const bool reported = PumpUntil([&] { return reporters.count(target.pid()) != 0; }, 20s);
  uninstall();
  EXPECT_TRUE(reported) << "the hook library never reported from the target process";
}
