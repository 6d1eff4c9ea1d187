// What an extended window pays per message: SendMessage(WM_NULL) to a window whose extender has
// five parts that handle nothing, against the same kind of window not subclassed, in the same
// run; and the memory one extender with five parts adds (200 extenders on 200 windows).
#include <windows.h>


#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "hook/core/LocalStorage.h"
#include "hook/core/WindowExtender.h"
#include "support/SharedIdentifiers.h"
#include "support/UtilityWindows.h"
#include "tests/testlib/WinBench.h"

namespace {

using namespace hook;

class TIdlePart : public TAbstractItem, public IAction, public IMessageHandler {
 public:
  void Init(const std::shared_ptr<IItem>& owner) override { FOwner = owner; }
  void Done() override {}
  void Bind() override {}
  void Unbind() override {}
  std::shared_ptr<IItem> GetOwner() const override { return FOwner.lock(); }
  bool IsProperWindow(HWND) override { return true; }
  void AttachWindow() override {
    FAttached = true;
    WindowHandlerOf(FOwner.lock())->AttachMessageHandler(std::dynamic_pointer_cast<IMessageHandler>(shared_from_this()));
  }
  void DetachWindow() override {
    WindowHandlerOf(FOwner.lock())->DetachMessageHandler(std::dynamic_pointer_cast<IMessageHandler>(shared_from_this()));
    FAttached = false;
  }
  bool IsAttached() const override { return FAttached; }
  bool BeforeMessage(TMessage&) override { return false; }
  void AfterMessage(TMessage&, bool) override {}

 private:
  std::weak_ptr<IItem> FOwner;
  bool FAttached = false;
};

class TBenchOwner : public TAbstractItem, public IWindowExtenderOwner {
 public:
  void OnClose(const std::shared_ptr<IWindowExtender>& extender, uint32_t) override {
    extender->DetachWindow();
    extender->Unbind();
    extender->Done();
  }
  TRuleInfo GetWindowRuleInfo(HWND) override { return {}; }
  std::string GetWindowRuleSkin() override { return {}; }
};

const char kFiveParts[] =
    "\\action=BENCHPART{\\name=A}\\action=BENCHPART{\\name=B}\\action=BENCHPART{\\name=C}"
    "\\action=BENCHPART{\\name=D}\\action=BENCHPART{\\name=E}";

void Prepare() {
  static const bool ready = [] {
    InitSharedIdentifiers();
    OpenProcessLocalStorage();
    RegisterWindowExtenderClass();
    RegisterItemClass<TIdlePart>("BENCHPART");
    return true;
  }();
  (void)ready;
}

HWND NewWindow() {
  return ::CreateWindowExW(0, L"STATIC", L"bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

std::shared_ptr<TWindowExtender> Extend(HWND wnd, const std::shared_ptr<TBenchOwner>& owner) {
  auto extender = std::dynamic_pointer_cast<TWindowExtender>(CreateItemByClassName(kFiveParts, "WINDOWEXTENDER"));
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(wnd);
  return extender;
}

volatile LRESULT gSink = 0;

ZQ_WINBENCH(SendNull_NotSubclassed) {
  Prepare();
  static HWND wnd = NewWindow();
  state.Run([&] { gSink = ::SendMessageW(wnd, WM_NULL, 0, 0); });
}

// The floor of any subclassing: a procedure that only passes the call on.
WNDPROC gPassOnPrevious = nullptr;
LRESULT CALLBACK PassOnProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ::CallWindowProcW(gPassOnPrevious, wnd, msg, wp, lp);
}

ZQ_WINBENCH(SendNull_PlainPassOnSubclass) {
  Prepare();
  static HWND wnd = [] {
    HWND w = NewWindow();
    gPassOnPrevious =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PassOnProc)));
    return w;
  }();
  state.Run([&] { gSink = ::SendMessageW(wnd, WM_NULL, 0, 0); });
}

ZQ_WINBENCH(SendNull_ExtendedFiveIdleParts) {
  Prepare();
  static HWND wnd = NewWindow();
  static auto owner = std::make_shared<TBenchOwner>();
  static auto extender = Extend(wnd, owner);
  state.Run([&] { gSink = ::SendMessageW(wnd, WM_NULL, 0, 0); });
}

// The same comparison made robust to a busy machine: short batches of each kind taken in turn,
// the fastest batch of each kept, so that a burst of load hits both alike. Prints the ratios of
// the fastest batches to the plain window's, from a pass-on subclass up to the extender; the
// row carries the extender's with five idle parts.
struct TThunkTarget {
  WNDPROC Previous = nullptr;
  void WndProc(HWND wnd, TWindowMessage& message) {
    message.Result = ::CallWindowProcW(Previous, wnd, message.Msg, message.WParam, message.LParam);
  }
};

HWND StubbedWindow(bool guarded, TThunkTarget& target) {
  HWND w = NewWindow();
  const auto method = MakeWindowMethod<&TThunkTarget::WndProc>(&target);
  void* stub = guarded ? AllocGuardedWindowThunk(method.Code, method.Object) : AllocWindowThunk(method.Code, method.Object);
  target.Previous = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(stub)));
  return w;
}

ZQ_WINBENCH(SendNull_PairedRatios) {
  Prepare();
  static TThunkTarget plainTarget, guardedTarget;
  static auto owner = std::make_shared<TBenchOwner>();
  struct TKind {
    const char* Name;
    HWND Wnd;
    double Best = 1e300;
  };
  static std::vector<TKind> kinds = [] {
    std::vector<TKind> k;
    k.push_back({"not subclassed", NewWindow()});
    HWND passOn = NewWindow();
    gPassOnPrevious =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(passOn, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PassOnProc)));
    k.push_back({"pass-on subclass", passOn});
    k.push_back({"stub to a method", StubbedWindow(false, plainTarget)});
    k.push_back({"guarded stub to a method", StubbedWindow(true, guardedTarget)});
    HWND none = NewWindow();
    static auto bare = std::dynamic_pointer_cast<TWindowExtender>(CreateItemByClassName("", "WINDOWEXTENDER"));
    bare->Init(owner);
    bare->Bind();
    bare->AttachWindow(none);
    k.push_back({"extender, no parts", none});
    HWND five = NewWindow();
    static auto extender = Extend(five, owner);
    k.push_back({"extender, five idle parts", five});
    return k;
  }();
  constexpr int kBatch = 2000;
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  for (int round = 0; round < 200; ++round)
    for (auto& kind : kinds) {
      LARGE_INTEGER start, stop;
      ::QueryPerformanceCounter(&start);
      for (int i = 0; i < kBatch; ++i) gSink = ::SendMessageW(kind.Wnd, WM_NULL, 0, 0);
      ::QueryPerformanceCounter(&stop);
      const double nanos = static_cast<double>(stop.QuadPart - start.QuadPart) * 1e9 /
                           static_cast<double>(frequency.QuadPart) / kBatch;
      kind.Best = std::min(kind.Best, nanos);
    }
  for (const auto& kind : kinds)
    std::printf("SendMessage(WM_NULL), %s: %.0f ns, %.2fx\n", kind.Name, kind.Best, kind.Best / kinds[0].Best);
  // The row: the extender with five idle parts against the window not subclassed.
  state.Record(kinds.back().Best);
  state.SetRatioTo(kinds.front().Name, kinds.back().Best / kinds.front().Best);
}

// Bytes in use on every heap of the process (the C runtime's and the process heap).
size_t HeapBytesInUse() {
  HANDLE heaps[64];
  const DWORD count = std::min<DWORD>(::GetProcessHeaps(64, heaps), 64);
  size_t total = 0;
  for (DWORD i = 0; i < count; ++i) {
    PROCESS_HEAP_ENTRY entry{};
    if (!::HeapLock(heaps[i])) continue;
    while (::HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    ::HeapUnlock(heaps[i]);
  }
  return total;
}

ZQ_WINBENCH(Memory_PerExtender) {
  Prepare();
  constexpr int kCount = 200;
  std::vector<HWND> windows;
  for (int i = 0; i < kCount; ++i) windows.push_back(NewWindow());
  auto owner = std::make_shared<TBenchOwner>();
  // One first, so that one-time allocations (pools, classes) are not counted.
  auto first = Extend(NewWindow(), owner);
  const size_t before = HeapBytesInUse();
  std::vector<std::shared_ptr<TWindowExtender>> extenders;
  for (HWND wnd : windows) extenders.push_back(Extend(wnd, owner));
  const size_t after = HeapBytesInUse();
  std::printf("memory per extender with five parts: %.1f KB\n",
              static_cast<double>(after - before) / kCount / 1024.0);
  state.Run([] {});
  for (auto& extender : extenders) owner->OnClose(extender, 1);
  for (HWND wnd : windows) ::DestroyWindow(wnd);
}

}  // namespace
