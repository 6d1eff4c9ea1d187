// The hook library's window routines on real windows and modules of this process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "hook/core/HookProcedures.h"
#include "hook/core/ProcessHook.h"
#include "hook/support/HookRoutines.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/Timers.h"
#include "support/Handles.h"
#include "support/KeyboardRoutines.h"
#include "support/SharedIdentifiers.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;
using namespace hook;

namespace {

TEST(HookWindows, ImportSlotOfThisProgram) {
  HMODULE self = ::GetModuleHandleA(nullptr);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(self);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const uint8_t*>(self) + dos->e_lfanew);
  const auto* base = reinterpret_cast<const uint8_t*>(self);
  const auto imported = reinterpret_cast<uintptr_t>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetCurrentProcessId")));
  const uint8_t* slot = FindImportSlot(base, nt->OptionalHeader.SizeOfImage, imported);
  ASSERT_NE(slot, nullptr);
  uintptr_t value = 0;
  std::memcpy(&value, slot, sizeof(value));
  EXPECT_EQ(value, imported);
  EXPECT_EQ(FindImportSlot(base, nt->OptionalHeader.SizeOfImage, reinterpret_cast<uintptr_t>(&value)), nullptr);
}

// The library's code runs inside the host's threads; a window of another thread is never waited
// for: a root of another thread gets no mouse routing, a hit test sent to a window whose thread
// waits gives up at once.
TEST(HookWindows, WindowsOfAnotherThreadAreNotWaitedFor) {
  TestWindow owner(TestWindow::Options{.className = "ZqHookOwner", .caption = "owner", .show = false});
  TestWindow sameThreadPopup(
      TestWindow::Options{.className = "ZqHookPopup", .caption = "popup", .style = WS_POPUP,
                          .parentOrOwner = owner.hwnd(), .show = false});
  HWND root = nullptr;
  EXPECT_TRUE(FindExtendedRootWindow(sameThreadPopup.hwnd(), root));
  EXPECT_EQ(root, owner.hwnd());

  bool workerFound = true;
  HWND workerWindow = nullptr;
  TUniqueHandle made(::CreateEventA(nullptr, TRUE, FALSE, nullptr)), release(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread worker([&] {
    TestWindow popup(TestWindow::Options{.className = "ZqHookPopup", .caption = "worker popup", .style = WS_POPUP,
                                         .parentOrOwner = owner.hwnd(), .show = false});
    HWND found = nullptr;
    workerFound = FindExtendedRootWindow(popup.hwnd(), found);
    workerWindow = popup.hwnd();
    ::SetEvent(made.get());
    // Busy without pumping (as a thread waiting for another one), for a bounded time.
    ::WaitForSingleObject(release.get(), 20000);
  });
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(made.get(), 0) == WAIT_OBJECT_0; }));
  EXPECT_FALSE(workerFound) << "a popup of a worker thread routed to its owner on another thread";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendNcHitTest(workerWindow, POINT{1, 1}), HTNOWHERE);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the hit test waited for the thread";
  ::SetEvent(release.get());
  worker.join();
}

// Timers are made and changed on their window's thread alone: elsewhere no timer is made and a
// change is ignored, so that a timer never counts as running when the system refused it.
TEST(HookWindows, TimersAreMadeAndChangedOnlyOnTheirWindowsThread) {
  TestWindow window(TestWindow::Options{.className = "ZqHookTimers", .show = false});
  TTimerCollection timers;
  timers.SetWindowHandle(window.hwnd());
  TTimer* timer = timers.CreateNewTimer();
  ASSERT_NE(timer, nullptr);
  timer->SetOnTimer([](TTimer&) {});
  TTimer* other = nullptr;
  std::thread([&] {
    other = timers.CreateNewTimer();
    timer->SetEnabled(true);
  }).join();
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(timers.Count(), 1);
  EXPECT_FALSE(timer->Enabled()) << "enabled from another thread, where no timer can run";
  timer->SetEnabled(true);
  EXPECT_TRUE(timer->Enabled());
  timers.SetWindowHandle(nullptr);
  timers.Clear();
}

TEST(HookWindows, FrameworkHostsByClassName) {
  // "HwndWrapper[" + text + "]": a host only when longer than 50 characters.
  const std::string exactly50 = "HwndWrapper[" + std::string(37, 'x') + "]";
  const std::string longer = "HwndWrapper[" + std::string(38, 'x') + "]";
  ASSERT_EQ(exactly50.size(), 50u);
  TestWindow fifty(TestWindow::Options{.className = exactly50, .show = false});
  TestWindow wpf(TestWindow::Options{.className = longer, .show = false});
  EXPECT_FALSE(IsWpfWindow(fifty.hwnd()));
  EXPECT_TRUE(IsWpfWindow(wpf.hwnd()));
  EXPECT_FALSE(IsDevenvWpfWindow(wpf.hwnd()));  // only in devenv.exe
  TestWindow explorer(TestWindow::Options{.className = "ExploreWClass", .show = false});
  EXPECT_TRUE(IsExplorerWindow(explorer.hwnd()));
  EXPECT_FALSE(IsExplorerWindow(wpf.hwnd()));
}

TEST(HookWindows, CaptionButtonsOfRealWindows) {
  TestWindow normal;
  TestWindow tool(TestWindow::Options{.className = "ZqHookToolWindow",
                                      .style = WS_OVERLAPPEDWINDOW,
                                      .exStyle = WS_EX_TOOLWINDOW});
  EXPECT_EQ(GetSystemCaptionButtonCount(normal.hwnd()), 3);
  EXPECT_EQ(GetSystemCaptionButtonCount(tool.hwnd()), 1);
  RECT r{};
  ASSERT_TRUE(::GetWindowRect(normal.hwnd(), &r));
  // The middle of the title bar is caption, the middle of the window client area is not.
  const POINT inCaption{(r.left + r.right) / 2, r.top + GetCaptionHeight(normal.hwnd(), 1) - 2};
  EXPECT_TRUE(IsPointInCaption(inCaption, normal.hwnd()));
  EXPECT_FALSE(IsPointInCaption(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, normal.hwnd()));
  EXPECT_EQ(GetFrameHitTest(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, normal.hwnd()), HTCLIENT);
  EXPECT_EQ(GetFrameHitTest(POINT{r.left, r.top}, normal.hwnd()), HTTOPLEFT);
  EXPECT_GT(GetWindowDpi(normal.hwnd()), 0);
}

TEST(HookWindows, RawKeyboardHotKeyNames) {
  struct Case {
    WORD key;
    uint8_t bit;
  };
  const Case cases[] = {{VK_SHIFT, 4}, {VK_CONTROL, 2}, {VK_MENU, 8}, {VK_LWIN, 1}, {VK_RWIN, 1}, {'K', 0}};
  for (const Case& c : cases) EXPECT_EQ(ModifierBitOfKey(c.key), c.bit) << c.key;
  // Ctrl and Alt held, K pressed: modifier byte 0x0A, the stored text of that hot key.
  const uint32_t value = RawHotKeyValue('K', ModifierBitOfKey(VK_CONTROL) | ModifierBitOfKey(VK_MENU));
  EXPECT_EQ(value, 0x000A004Bu);
  EXPECT_EQ(HotKeyToText(value), "Ctrl+Alt+75");
}

TEST(HookWindows, TransparencyRemovedAndOwnerWindows) {
  TestWindow layered(TestWindow::Options{.className = "ZqHookLayered", .exStyle = WS_EX_LAYERED});
  ::SetLayeredWindowAttributes(layered.hwnd(), 0, 128, LWA_ALPHA);
  RemoveWindowTransparency(layered.hwnd());
  EXPECT_EQ(::GetWindowLongPtrW(layered.hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);

  // A window owned by a hidden application window: the owner is hidden and restored with it.
  TestWindow application(TestWindow::Options{.className = "TApplication", .show = true});
  TestWindow owned(TestWindow::Options{.className = "ZqHookOwned", .parentOrOwner = application.hwnd()});
  HideOwnerApplicationWindow(owned.hwnd());
  EXPECT_FALSE(::IsWindowVisible(application.hwnd()));
  RestoreOwnerApplicationWindow(owned.hwnd());
  EXPECT_TRUE(::IsWindowVisible(application.hwnd()));
}

// A process hook whose one extender counts what the window-procedure hook routes to it.
struct TRoutedExtender : IHookedWindow {
  int Routed = 0;
  bool BeforeMessage(TMessage&) override { return ++Routed, false; }
  void AfterMessage(TMessage&, bool) override {}
  void ResetHook() override {}
  void ActionAfterMessage(const char*, TMessage&, bool) override {}
};
struct TRoutingProcessHook : IProcessHook {
  std::shared_ptr<TRoutedExtender> Extender = std::make_shared<TRoutedExtender>();
  int Registered = 0;
  bool IsActive() override { return true; }
  bool IsApplicationWindow(HWND) override { return true; }
  bool IsExcludedWindow(HWND) override { return false; }
  bool IsBeingUnbound(HWND) override { return false; }
  void FilterAndRegisterWindow(HWND, TRegisterReason, bool) override { ++Registered; }
  void UnregisterWindow(HWND, uint32_t) override {}
  void OnCaptionChanged(HWND, UINT, LPARAM) override {}
  void RecheckWindowRule(HWND, bool) override {}
  std::shared_ptr<IHookedWindow> GetExtender(HWND) override { return Extender; }
};

// A window handled without subclassing gets its messages through the window-procedure hook; the
// position messages of the shell's view and of windows registered later (an Office dialog) pass on
// at once: no registration and no routing. Their other messages are routed as every window's.
TEST(HookWindows, PositionMessagesOfTheShellViewAndOfLaterRegisteredWindowsAreNotRouted) {
  InitSharedIdentifiers();
  const auto processHook = std::make_shared<TRoutingProcessHook>();
  SetProcessHook(processHook);
  NoteNoninvasiveExtender(true);
  struct Case {
    const char* Class;
    UINT Message;
    int Routed, Registered;
  } cases[] = {
      {"SHELLDLL_DefView", WM_WINDOWPOSCHANGED, 0, 0},
      {"SHELLDLL_DefView", WM_WINDOWPOSCHANGING, 0, 0},
      {"NUIDialog", WM_WINDOWPOSCHANGED, 0, 0},
      {"SHELLDLL_DefView", WM_USER + 5, 1, 0},
      {"ZqNoninvasivePlain", WM_WINDOWPOSCHANGED, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Class) + " " + std::to_string(c.Message));
    TestWindow window(TestWindow::Options{.className = c.Class, .show = false});
    const HWND wnd = window.hwnd();
    ::SetPropA(wnd, MAKEINTATOM(AddSharedAtoms().Noninvasive), reinterpret_cast<HANDLE>(1));
    processHook->Extender->Routed = processHook->Registered = 0;
    WINDOWPOS pos{wnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER};
    CWPSTRUCT call{reinterpret_cast<LPARAM>(&pos), 0, c.Message, wnd};
    CallWndProcHookProc(HC_ACTION, 0, reinterpret_cast<LPARAM>(&call));
    EXPECT_EQ(processHook->Extender->Routed, c.Routed);
    EXPECT_EQ(processHook->Registered, c.Registered);
    ::RemovePropA(wnd, MAKEINTATOM(AddSharedAtoms().Noninvasive));
    PumpPending();
  }
  NoteNoninvasiveExtender(false);
  SetProcessHook(nullptr);
}

}  // namespace
