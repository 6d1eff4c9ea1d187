// Utility windows whose messages go to an object's method through generated thunks.
#include "support/UtilityWindows.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/Handles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

constexpr UINT kAsk = WM_APP + 1;
constexpr UINT kThrow = WM_APP + 2;

class TRecorder {
 public:
  void WndProc(HWND window, TWindowMessage& message) {
    if (message.Msg == kAsk) {
      ++Asked;
      LastWindow = window;
      message.Result = static_cast<LRESULT>(message.WParam + message.LParam);
      return;
    }
    if (message.Msg == kThrow) {
      message.Result = 7;
      throw std::runtime_error("window method failed");
    }
    if (message.Msg == WM_DESTROY) ++Destroyed;
    message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
  }
  std::atomic<int> Asked{0};
  std::atomic<int> Destroyed{0};
  HWND LastWindow = nullptr;
};

LRESULT CALLBACK OtherProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return ::DefWindowProcW(w, m, wp, lp);
}

WNDPROC DefWindowProcAddress() {
  return reinterpret_cast<WNDPROC>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "DefWindowProcA")));
}

}  // namespace

TEST(UtilityWindows, SignedWords) {
  EXPECT_EQ(GetSignedHiWord(0xFFFF0000u), -1);
  EXPECT_EQ(GetSignedHiWord(0x7FFF1234u), 32767);
  EXPECT_EQ(GetSignedHiWord(0x80000000u), -32768);
  EXPECT_EQ(SignedWord(0x8000), -32768);
  EXPECT_EQ(SignedWord(0xFFFE), -2);
  EXPECT_EQ(SignedWord(0x0005), 5);
}

TEST(UtilityWindows, MessagesReachTheMethodWithTheirWindow) {
  TRecorder recorder;
  HWND window = CreateUtilityWindow(nullptr, nullptr, 0, MakeWindowMethod<&TRecorder::WndProc>(&recorder));
  ASSERT_NE(window, nullptr);
  char className[128] = {};
  ::GetClassNameA(window, className, sizeof(className));
  EXPECT_STREQ(className, DefaultUtilityWindowClass);
  EXPECT_EQ(::SendMessageA(window, kAsk, 40, 2), 42);
  EXPECT_EQ(recorder.LastWindow, window);
  // A posted message goes the same way.
  ::PostMessageA(window, kAsk, 1, 1);
  EXPECT_TRUE(PumpUntil([&] { return recorder.Asked == 2; }));
  DestroyUtilityWindow(window);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(recorder.Destroyed, 1);
}

TEST(UtilityWindows, AThrowingMethodDoesNotKillItsWindow) {
  TRecorder recorder;
  HWND window =
      CreateUtilityWindow(nullptr, nullptr, WS_POPUP, MakeWindowMethod<&TRecorder::WndProc>(&recorder));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(::SendMessageA(window, kThrow, 0, 0), 7);  // the result stored before the failure
  EXPECT_TRUE(::IsWindow(window));
  EXPECT_EQ(::SendMessageA(window, kAsk, 2, 3), 5);
  ::PostMessageA(window, kThrow, 0, 0);
  ::PostMessageA(window, kAsk, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return recorder.Asked == 2; }));
  DestroyUtilityWindow(window);
}

TEST(UtilityWindows, NoMethodMeansTheDefaultProcedure) {
  for (uintptr_t code : {uintptr_t{0}, uintptr_t{1}, uintptr_t{0xFFFF}}) {
    TWindowMethod method;
    method.Code = reinterpret_cast<TWindowMethodCode>(code);
    HWND window = CreateUtilityWindow(nullptr, nullptr, 0, method);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(window, GWLP_WNDPROC)), DefWindowProcAddress())
        << code;
    EXPECT_EQ(::GetWindowLongPtrA(window, 0), 0) << code;
    DestroyUtilityWindow(window);
  }
}

TEST(UtilityWindows, DestroyingAnEmptyOrStaleVariableOnlyClearsIt) {
  HWND empty = nullptr;
  DestroyUtilityWindow(empty);
  EXPECT_EQ(empty, nullptr);
  TRecorder recorder;
  HWND window = CreateUtilityWindow(nullptr, nullptr, 0, MakeWindowMethod<&TRecorder::WndProc>(&recorder));
  HWND copy = window;
  DestroyUtilityWindow(window);
  DestroyUtilityWindow(copy);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(recorder.Destroyed, 1);
}

TEST(UtilityWindows, ThunksAreReusedAndNeverListedTwice) {
  TRecorder recorder;
  const TWindowMethod method = MakeWindowMethod<&TRecorder::WndProc>(&recorder);
  void* a = AllocWindowThunk(method.Code, method.Object);
  void* b = AllocWindowThunk(method.Code, method.Object);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  FreeWindowThunk(a);
  FreeWindowThunk(a);  // the head of the free list: ignored
  FreeWindowThunk(b);
  FreeWindowThunk(a);  // already free, no longer the head: ignored as well
  FreeWindowThunk(nullptr);
  int onStack = 0;
  FreeWindowThunk(&onStack);  // not a thunk of ours
  void* first = AllocWindowThunk(method.Code, method.Object);
  void* second = AllocWindowThunk(method.Code, method.Object);
  void* third = AllocWindowThunk(method.Code, method.Object);
  EXPECT_EQ(first, b);
  EXPECT_EQ(second, a);
  EXPECT_NE(third, a);
  EXPECT_NE(third, b);
  EXPECT_EQ(onStack, 0);
  for (void* t : {first, second, third}) FreeWindowThunk(t);
}

TEST(UtilityWindows, AnOverwrittenThunkIsRepairedWhenFreed) {
  TRecorder recorder;
  const TWindowMethod method = MakeWindowMethod<&TRecorder::WndProc>(&recorder);
  auto* thunk = static_cast<unsigned char*>(AllocWindowThunk(method.Code, method.Object));
  ASSERT_NE(thunk, nullptr);
  TestWindow target;
  // Called directly as a window procedure, the thunk reaches the method.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(static_cast<void*>(thunk))(target.hwnd(), kAsk, 5, 6), 11);
  EXPECT_EQ(recorder.LastWindow, target.hwnd());
  // Another user of the slot (a forwarding form) overwrote the call.
  thunk[0] = 0xCC;
  thunk[1] = 0xCC;
  thunk[2] = 0xCC;
  thunk[3] = 0xCC;
  FreeWindowThunk(thunk);
  void* again = AllocWindowThunk(method.Code, method.Object);
  ASSERT_EQ(again, thunk);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(again)(target.hwnd(), kAsk, 1, 2), 3);
  FreeWindowThunk(again);
}

TEST(UtilityWindows, ManyWindowsSpanSeveralThunkPages) {
  constexpr int kWindows = 400;
  std::vector<TRecorder> recorders(kWindows);
  std::vector<HWND> windows;
  std::set<uintptr_t> pages;
  for (auto& recorder : recorders) {
    windows.push_back(
        CreateUtilityWindow(HWND_MESSAGE, nullptr, 0, MakeWindowMethod<&TRecorder::WndProc>(&recorder)));
    ASSERT_NE(windows.back(), nullptr);
    pages.insert(static_cast<uintptr_t>(::GetWindowLongPtrA(windows.back(), 0)) & ~uintptr_t{4095});
  }
  EXPECT_GE(pages.size(), 2u);
  for (int i = 0; i < kWindows; ++i) EXPECT_EQ(::SendMessageA(windows[i], kAsk, i, 1), i + 1);
  for (int i = 0; i < kWindows; ++i) EXPECT_EQ(recorders[i].Asked, 1);
  for (HWND& window : windows) DestroyUtilityWindow(window);
#if defined(_WIN64)
  // Stack walks find unwind data for the dispatcher of every page.
  for (uintptr_t page : pages) {
    DWORD64 base = 0;
    EXPECT_NE(::RtlLookupFunctionEntry(page + 8, &base, nullptr), nullptr);
    EXPECT_EQ(base, page);
  }
#endif
}

TEST(UtilityWindows, MessageOnlyWindowsRecordTheirParent) {
  TRecorder recorder;
  HWND window = CreateUtilityWindow(HWND_MESSAGE, nullptr, WS_POPUP,
                                    MakeWindowMethod<&TRecorder::WndProc>(&recorder), WS_EX_TOOLWINDOW);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(GetMessageOnlyParent(), HWND_MESSAGE);
  EXPECT_EQ(GetMessageOnlyParent(), ::GetAncestor(window, GA_PARENT));
  EXPECT_EQ(::SendMessageA(window, kAsk, 1, 1), 2);
  DestroyUtilityWindow(window);
}

TEST(UtilityWindows, AClassWithAnotherProcedureIsRegisteredAgain) {
  constexpr char kClass[] = "ZqUtilityReRegistered";
  WNDCLASSA wc{};
  wc.lpfnWndProc = &OtherProcedure;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = kClass;
  ASSERT_NE(::RegisterClassA(&wc), 0);
  TRecorder recorder;
  HWND window = CreateUtilityWindow(nullptr, kClass, 0, MakeWindowMethod<&TRecorder::WndProc>(&recorder));
  ASSERT_NE(window, nullptr);
  WNDCLASSA now{};
  ASSERT_TRUE(::GetClassInfoA(::GetModuleHandleA(nullptr), kClass, &now));
  EXPECT_EQ(now.lpfnWndProc, DefWindowProcAddress());
  EXPECT_EQ(now.cbWndExtra, static_cast<int>(sizeof(void*)));
  EXPECT_EQ(now.hCursor, nullptr);  // only the default class gets the arrow
  EXPECT_EQ(::SendMessageA(window, kAsk, 3, 4), 7);
  DestroyUtilityWindow(window);
}

TEST(UtilityWindows, AWindowOfAnotherThreadIsMadeInertAndClosed) {
  TRecorder recorder;
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    window = CreateUtilityWindow(nullptr, nullptr, 0, MakeWindowMethod<&TRecorder::WndProc>(&recorder));
    MSG msg;
    while (!stop) {
      while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return window.load() != nullptr; }));
  const HWND handle = window;
  EXPECT_EQ(::SendMessageA(handle, kAsk, 1, 2), 3);
  HWND variable = handle;
  DestroyUtilityWindow(variable);
  EXPECT_EQ(variable, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(handle); }));
  const int askedBefore = recorder.Asked;
  stop = true;
  owner.join();
  EXPECT_EQ(recorder.Asked, askedBefore);
}
