// What an extended window pays per message: SendMessage(WM_NULL) to a window whose extender has
// five parts that handle nothing, against the same kind of window not subclassed, in the same
// run; and the memory one extender with five parts adds (200 extenders on 200 windows).
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "hook/core/LocalStorage.h"
#include "hook/core/WindowExtender.h"
#include "support/SharedIdentifiers.h"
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

ZQ_WINBENCH(SendNull_ExtendedFiveIdleParts) {
  Prepare();
  static HWND wnd = NewWindow();
  static auto owner = std::make_shared<TBenchOwner>();
  static auto extender = Extend(wnd, owner);
  state.Run([&] { gSink = ::SendMessageW(wnd, WM_NULL, 0, 0); });
}

size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  ::K32GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof(counters));
  return counters.PrivateUsage;
}

ZQ_WINBENCH(Memory_PerExtender) {
  Prepare();
  constexpr int kCount = 200;
  std::vector<HWND> windows;
  for (int i = 0; i < kCount; ++i) windows.push_back(NewWindow());
  auto owner = std::make_shared<TBenchOwner>();
  // One first, so that one-time allocations (pools, classes) are not counted.
  auto first = Extend(NewWindow(), owner);
  const size_t before = PrivateBytes();
  std::vector<std::shared_ptr<TWindowExtender>> extenders;
  for (HWND wnd : windows) extenders.push_back(Extend(wnd, owner));
  const size_t after = PrivateBytes();
  std::printf("memory per extender with five parts: %.1f KB\n",
              static_cast<double>(after - before) / kCount / 1024.0);
  state.Run([] {});
  for (auto& extender : extenders) owner->OnClose(extender, 1);
  for (HWND wnd : windows) ::DestroyWindow(wnd);
}

}  // namespace
