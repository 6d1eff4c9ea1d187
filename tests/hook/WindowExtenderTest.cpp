// The window extender in one process on real windows: the subclassing stub (hook, unhook,
// hook again; a subclasser from outside; the forwarder's frame), the timers of the service
// window, and the routing of messages through small test parts created by name from the
// extender's parameter string, checked against one table of expected sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "center/uMessengerServer.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/PopupMenu.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/WindowExtender.h"
#include "hook/support/Hooks.h"
#include "hook/support/MessengerClient.h"
#include "hook/support/Timers.h"
#include "skins/ImageSources.h"
#include "support/Handles.h"
#include "support/SharedIdentifiers.h"
#include "support/UtilityWindows.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;
using namespace hook;

namespace {

constexpr UINT kProbe = WM_APP + 17;

UINT ServiceMsg() {
  return RegisterSharedMessages().ServiceMessage;
}

// In the window's own character set: the other one may answer with a translating handle.
void* WndProcOf(HWND wnd) {
  return reinterpret_cast<void*>(::IsWindowUnicode(wnd) ? ::GetWindowLongPtrW(wnd, GWLP_WNDPROC)
                                                        : ::GetWindowLongPtrA(wnd, GWLP_WNDPROC));
}

// ---- the subclassing object -------------------------------------------------------------------

struct TCounter {
  int Calls = 0;
  void WndProc(HWND, TWindowMessage& message) {
    if (message.Msg == kProbe) ++Calls;
    message.Result = 7;
  }
};

// A window whose own procedure counts the probe.
struct TCountingWindow {
  int OwnCalls = 0;
  TestWindow Window{TestWindow::Options{.className = "ZqExtHookWindow", .show = false},
                    [this](HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) {
                      if (msg != kProbe) return false;
                      ++OwnCalls;
                      result = 3;
                      return true;
                    }};
  HWND hwnd() const { return Window.hwnd(); }
};

// An outside subclasser: counts and passes on to whatever procedure it replaced.
WNDPROC gOutsidePrevious = nullptr;
int gOutsideCalls = 0;
LRESULT CALLBACK OutsideProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kProbe) ++gOutsideCalls;
  return ::CallWindowProcW(gOutsidePrevious, wnd, msg, wp, lp);
}

TEST(WindowHook, HookUnhookHookArmsTheSameStubWithoutWritingTheProcedure) {
  TCountingWindow target;
  TCounter counter;
  const void* original = WndProcOf(target.hwnd());
  TWHook hook(target.hwnd(), MakeWindowMethod<&TCounter::WndProc>(&counter));
  void* stub = hook.NewWndProc();
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(WndProcOf(target.hwnd()), stub);
  EXPECT_EQ(::SendMessageW(target.hwnd(), kProbe, 0, 0), 7);
  EXPECT_EQ(counter.Calls, 1);

  hook.SetEnabled(false);
  EXPECT_EQ(WndProcOf(target.hwnd()), stub) << "unhooking never writes the procedure back";
  EXPECT_EQ(::SendMessageW(target.hwnd(), kProbe, 0, 0), 3) << "the stub forwards to the old procedure";
  EXPECT_EQ(counter.Calls, 1);
  EXPECT_EQ(target.OwnCalls, 1);

  // Whoever writes GWLP_WNDPROC next would change it; nobody may.
  ::SetLastError(0);
  hook.SetEnabled(true);
  EXPECT_EQ(hook.NewWndProc(), stub);
  EXPECT_EQ(hook.OldWndProc(), original);
  EXPECT_EQ(WndProcOf(target.hwnd()), stub);
  EXPECT_EQ(::SendMessageW(target.hwnd(), kProbe, 0, 0), 7);
  EXPECT_EQ(counter.Calls, 2);
}

TEST(WindowHook, AnOutsideSubclasserStillReachesTheOriginalAfterUnhook) {
  TCountingWindow target;
  TCounter counter;
  {
    TWHook hook(target.hwnd(), MakeWindowMethod<&TCounter::WndProc>(&counter));
    gOutsideCalls = 0;
    gOutsidePrevious = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(target.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OutsideProc)));
    EXPECT_EQ(::SendMessageW(target.hwnd(), kProbe, 0, 0), 7);
  }  // unhooked: the stub stays under the outside subclasser as a forwarder
  EXPECT_EQ(::SendMessageW(target.hwnd(), kProbe, 0, 0), 3);
  EXPECT_EQ(gOutsideCalls, 2);
  EXPECT_EQ(counter.Calls, 1);
  EXPECT_EQ(target.OwnCalls, 1);
  EXPECT_EQ(WndProcOf(target.hwnd()), reinterpret_cast<void*>(&OutsideProc));
}

TEST(WindowHook, UnhookAfterTheWindowIsGoneFreesTheStub) {
  TCounter counter;
  void* stub = nullptr;
  {
    TCountingWindow target;
    auto hook = std::make_unique<TWHook>(target.hwnd(), MakeWindowMethod<&TCounter::WndProc>(&counter));
    stub = hook->NewWndProc();
    target.Window.Destroy();
    hook.reset();
  }
  // The freed stub is the head of the free list.
  void* next = AllocGuardedWindowThunk(MakeWindowMethod<&TCounter::WndProc>(&counter).Code, &counter);
  EXPECT_EQ(next, stub);
  FreeWindowThunk(next);
}

TEST(WindowHook, DisconnectingRehookBypassesEverythingBehindTheStubOnce) {
  TCountingWindow target;
  TCounter counter;
  // A subclasser that was there before us: after the disconnecting rehook it is skipped.
  gOutsideCalls = 0;
  gOutsidePrevious = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(target.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OutsideProc)));
  TWHook hook(target.hwnd(), MakeWindowMethod<&TCounter::WndProc>(&counter));
  hook.RehookWindow(false);
  EXPECT_FALSE(hook.Enabled());
  EXPECT_EQ(::SendMessageW(target.hwnd(), kProbe, 0, 0), 3);
  EXPECT_EQ(gOutsideCalls, 0);
  EXPECT_EQ(counter.Calls, 0);
  EXPECT_EQ(target.OwnCalls, 1);
  hook.RehookWindow(false);  // nothing: already off
  EXPECT_FALSE(hook.Enabled());
  EXPECT_EQ(::SendMessageW(target.hwnd(), kProbe, 0, 0), 3);
  EXPECT_EQ(target.OwnCalls, 2);
}

TEST(WindowHook, APreviousProcedureThatIsNoCodeBecomesTheDefaultProcedure) {
  TCountingWindow target;
  TCounter counter;
  TWHook hook(target.hwnd(), MakeWindowMethod<&TCounter::WndProc>(&counter));
  // Reserved address space: nothing there can run.
  void* noCode = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(noCode, nullptr);
  hook.SetOldWndProc(noCode);
  TWindowMessage message{WM_GETTEXTLENGTH, 0, 0, -5};
  hook.CallOldProc(target.hwnd(), message);
  EXPECT_EQ(message.Result, ::DefWindowProcW(target.hwnd(), WM_GETTEXTLENGTH, 0, 0));
  const void* defProc = reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("user32.dll"), hook.UnicodeWindow() ? "DefWindowProcW" : "DefWindowProcA"));
  EXPECT_EQ(hook.OldWndProc(), defProc);
  ::VirtualFree(noCode, 0, MEM_RELEASE);
}

TEST(WindowHook, AGuardedStubOfAnUnreadableObjectAnswersOne) {
  auto* page = static_cast<char*>(::VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(page, nullptr);
  void* stub = AllocGuardedWindowThunk(MakeWindowMethod<&TCounter::WndProc>(reinterpret_cast<TCounter*>(page)).Code,
                                       page);
  ASSERT_NE(stub, nullptr);
  DWORD old = 0;
  ASSERT_TRUE(::VirtualProtect(page, 4096, PAGE_NOACCESS, &old));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(stub)(nullptr, kProbe, 0, 0), 1);
  FreeWindowThunk(stub);
  ::VirtualFree(page, 0, MEM_RELEASE);
}

#if defined(__x86_64__)
// Calls proc(window, message, wParam, lParam) from a frame that gives it only the 32 bytes of
// home space, with a canary in the slot just above them (the caller's own frame), and returns
// what the slot holds afterwards.
extern "C" uint64_t CallWithHomeSpaceOnly(void* proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
asm(R"(
  .intel_syntax noprefix
  .text
  .globl CallWithHomeSpaceOnly
CallWithHomeSpaceOnly:
  push rbx
  sub rsp, 0x30
  movabs rax, 0x1122334455667788
  mov [rsp+0x20], rax
  mov rax, rcx
  mov rcx, rdx
  mov rdx, r8
  mov r8, r9
  mov r9, [rsp+0x60]
  call rax
  mov rax, [rsp+0x20]
  add rsp, 0x30
  pop rbx
  ret
  .att_syntax prefix
)");

TEST(WindowHook, TheForwarderLeavesTheCallersFrameAlone) {
  TCountingWindow target;
  TCounter counter;
  void* stub = nullptr;
  {
    TWHook hook(target.hwnd(), MakeWindowMethod<&TCounter::WndProc>(&counter));
    stub = hook.NewWndProc();
  }  // now a forwarder
  ASSERT_EQ(WndProcOf(target.hwnd()), stub);
  EXPECT_EQ(CallWithHomeSpaceOnly(stub, target.hwnd(), kProbe, 0, 0x5A5A5A5A), 0x1122334455667788ull);
  EXPECT_EQ(target.OwnCalls, 1) << "the call still went through to the window's procedure";
  // Stack walks find unwind data for the forwarder.
  DWORD64 base = 0;
  const auto page = reinterpret_cast<uintptr_t>(stub) & ~uintptr_t{4095};
  EXPECT_NE(::RtlLookupFunctionEntry(page + 44, &base, nullptr), nullptr);
}
#endif

// ---- timers -------------------------------------------------------------------------------

struct TTimerWindow {
  TTimerCollection Timers;
  HWND Wnd = nullptr;
  TTimerWindow() {
    Wnd = CreateUtilityWindow(HWND_MESSAGE, nullptr, 0, MakeWindowMethod<&TTimerWindow::WndProc>(this));
    Timers.SetWindowHandle(Wnd);
  }
  ~TTimerWindow() {
    Timers.Clear();
    DestroyUtilityWindow(Wnd);
  }
  void WndProc(HWND wnd, TWindowMessage& message) {
    if (Timers.ProcessMessage(message)) return;
    message.Result = ::DefWindowProcA(wnd, message.Msg, message.WParam, message.LParam);
  }
};

TEST(Timers, IdsFollowTheSeedAndOnlyOwnIdsAreTaken) {
  TTimerWindow w;
  w.Timers.SetIdSeed(100);
  int fired[3] = {};
  for (int i = 0; i < 3; ++i) {
    TTimer* timer = w.Timers.CreateNewTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->TimerID(), 100 + i);
    timer->SetOnTimer([&fired, i](TTimer&) { ++fired[i]; });
  }
  struct {
    WPARAM Id;
    bool Taken;
  } const cases[] = {{99, false}, {100, true}, {102, true}, {103, false}, {WPARAM(-1), false}};
  for (const auto& c : cases) {
    TWindowMessage message{WM_TIMER, c.Id, 0, 0};
    EXPECT_EQ(w.Timers.ProcessMessage(message), c.Taken) << c.Id;
  }
  TWindowMessage other{WM_PAINT, 100, 0, 0};
  EXPECT_FALSE(w.Timers.ProcessMessage(other));
  EXPECT_EQ(fired[0], 1);
  EXPECT_EQ(fired[2], 1);
  // Cleared, the ids start at the seed again.
  w.Timers.Clear();
  EXPECT_EQ(w.Timers.CreateNewTimer()->TimerID(), 100);
  // Without a window the collection makes none.
  TTimerCollection lonely;
  EXPECT_EQ(lonely.CreateNewTimer(), nullptr);
}

TEST(Timers, ATimerRunsOnlyWithHandlerIntervalAndEnabled) {
  TTimerWindow w;
  int idle = 0, marker = 0, stopped = 0;
  TTimer* incomplete = w.Timers.CreateNewTimer();
  incomplete->SetInterval(10);
  incomplete->SetOnTimer([&](TTimer&) { ++idle; });  // never enabled
  TTimer* noHandler = w.Timers.CreateNewTimer();
  noHandler->SetInterval(10);
  noHandler->SetEnabled(true);
  TTimer* zero = w.Timers.CreateNewTimer();
  zero->SetOnTimer([&](TTimer&) { ++stopped; });
  zero->SetInterval(10);
  zero->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return stopped > 0; }));
  zero->SetInterval(0);
  const int stoppedAt = stopped;
  TTimer* timer = w.Timers.CreateNewTimer();
  timer->SetInterval(10);
  timer->SetOnTimer([&](TTimer&) { ++marker; });
  timer->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return marker >= 5; }));
  EXPECT_EQ(idle, 0);
  EXPECT_EQ(stopped, stoppedAt);
}

TEST(Timers, AHandlerThatClearsTheCollectionEndsCleanly) {
  TTimerWindow w;
  int fired = 0;
  TTimer* timer = w.Timers.CreateNewTimer();
  timer->SetInterval(10);
  timer->SetOnTimer([&](TTimer&) {
    ++fired;
    w.Timers.Clear();
  });
  timer->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return fired > 0; }));
  EXPECT_EQ(w.Timers.Count(), 0);
  TWindowMessage message{WM_TIMER, 0, 0, 0};
  EXPECT_FALSE(w.Timers.ProcessMessage(message));
}

// ---- the extender and its parts ---------------------------------------------------------------------

std::vector<std::string> gLog;

// Marks, when the timer that holds it is freed, that its part's timer is gone.
struct TTimerLife {
  explicit TTimerLife(std::string* freed) : Freed(freed) {}
  TTimerLife(const TTimerLife&) = delete;
  ~TTimerLife() { Freed->assign("freed"); }
  std::string* Freed;
};

// A part that records what it sees. Parameters: "handles" (answers true to the probe), "throws"
// (raises in BeforeMessage), "refuse" (refuses the window), "nest" (sends a close request to its
// window from inside the probe), "spoil" (leaves a last error behind), "timer" (runs a timer of
// the extender from its attach and stops it in its detach, as the caption buttons and the
// actions do).
class TTestPart : public TAbstractItem, public IAction, public IMessageHandler {
 public:
  void SetParam(const std::string& key, const Variant& value) override {
    TAbstractItem::SetParam(key, value);
    const bool on = value.AsString() == "True";
    if (key == "handles") FHandles = on;
    if (key == "throws") FThrows = on;
    if (key == "refuse") FRefuse = on;
    if (key == "nest") FNest = on;
    if (key == "spoil") FSpoil = on;
    if (key == "timer") FWantsTimer = on;
  }
  void Init(const std::shared_ptr<IItem>& owner) override { FOwner = owner; }
  void Done() override { gLog.push_back(GetName() + ".Done"); }
  void Bind() override {}
  void Unbind() override { gLog.push_back(GetName() + ".Unbind"); }
  std::shared_ptr<IItem> GetOwner() const override { return FOwner.lock(); }
  bool IsProperWindow(HWND) override { return !FRefuse; }
  void AttachWindow() override {
    FAttached = true;
    if (const auto handler = WindowHandlerOf(FOwner.lock())) {
      handler->AttachMessageHandler(std::dynamic_pointer_cast<IMessageHandler>(shared_from_this()));
      if (FWantsTimer && (FTimer = handler->CreateNewTimer())) {
        FTimerState = "running";
        FTimer->SetInterval(60000);
        FTimer->SetOnTimer([life = std::make_shared<TTimerLife>(&FTimerState)](TTimer&) {});
        FTimer->SetEnabled(true);
      }
    }
  }
  void DetachWindow() override {
    gLog.push_back(GetName() + ".Detach");
    if (FTimer) {
      // Touched only while it lives: a freed one is recorded, not written.
      gLog.push_back(GetName() + ".timer " + FTimerState);
      if (FTimerState == "running") FTimer->SetEnabled(false);
      FTimer = nullptr;
    }
    if (const auto handler = WindowHandlerOf(FOwner.lock()))
      handler->DetachMessageHandler(std::dynamic_pointer_cast<IMessageHandler>(shared_from_this()));
    FAttached = false;
  }
  bool IsAttached() const override { return FAttached; }
  bool BeforeMessage(TMessage& message) override {
    if (message.Msg == ServiceMsg() && message.WParam == svcPing) gLog.push_back(GetName() + ".ping");
    if (message.Msg != kProbe) return false;
    gLog.push_back(GetName() + ".before");
    if (FSpoil) ::SetLastError(ERROR_ACCESS_DENIED);
    if (FThrows) throw std::runtime_error("part failed");
    if (FNest) {
      const HWND wnd = WindowHandlerOf(FOwner.lock())->GetWnd();
      SendOwnServiceCode(wnd, svcCloseExtender, 4);
    }
    return FHandles;
  }
  void AfterMessage(TMessage& message, bool beforeHandled) override {
    if (message.Msg != kProbe) return;
    gLog.push_back(GetName() + (beforeHandled ? ".after+" : ".after-"));
  }

 private:
  std::weak_ptr<IItem> FOwner;
  bool FHandles = false, FThrows = false, FRefuse = false, FNest = false, FSpoil = false, FAttached = false;
  bool FWantsTimer = false;
  TTimer* FTimer = nullptr;

 public:
  std::string FTimerState;
};

// The rule dispatcher's part: holds its extenders and tears one down when it asks.
class TTestOwner : public TAbstractItem, public IWindowExtenderOwner {
 public:
  void OnClose(const std::shared_ptr<IWindowExtender>& extender, uint32_t unregKind) override {
    Closed.push_back(unregKind);
    ClosedNested.push_back(extender->WindowProcNestingCount());
    extender->RequestExclusiveAccess();
    extender->DetachWindow();
    extender->Unbind();
    extender->Done();
    extender->ReleaseExclusiveAccess();
    Extender.reset();
  }
  TRuleInfo GetWindowRuleInfo(HWND) override { return {}; }
  std::string GetWindowRuleSkin() override { return {}; }

  std::shared_ptr<TWindowExtender> Extender;
  std::vector<uint32_t> Closed;
  std::vector<int> ClosedNested;
};

class WindowExtenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitSharedIdentifiers();
    RegisterWindowExtenderClass();
    if (!FindItemClass("TESTPART")) RegisterItemClass<TTestPart>("TESTPART");
  }
  void SetUp() override {
    gLog.clear();
    FOwner = std::make_shared<TTestOwner>();
  }
  void TearDown() override {
    if (FOwner->Extender) FOwner->OnClose(FOwner->Extender, 1);
  }

  // Creates the extender as the dispatcher does and attaches it to the window.
  std::shared_ptr<TWindowExtender> Attach(HWND wnd, const std::string& params) {
    auto extender = std::dynamic_pointer_cast<TWindowExtender>(CreateItemByClassName(params, "WINDOWEXTENDER"));
    if (!extender) return nullptr;
    FOwner->Extender = extender;
    extender->RequestExclusiveAccess();
    extender->Init(FOwner);
    extender->Bind();
    extender->AttachWindow(wnd);
    extender->ReleaseExclusiveAccess();
    PumpPending();  // the attach notice
    return extender;
  }

  std::shared_ptr<TTestOwner> FOwner;
};

std::string Part(const std::string& name, const std::string& extra = {}) {
  return "\\action=TESTPART{\\name=" + name + extra + "}";
}

TEST_F(WindowExtenderTest, MessagesRunThroughThePartsInTheTableOrder) {
  struct TCase {
    const char* Name;
    std::string Params;
    std::vector<std::string> Expected;  // "old" marks the window's own procedure
    LRESULT Result;
  };
  const TCase cases[] = {
      {"no parts", "", {"old"}, 3},
      {"two parts that pass", Part("A") + Part("B"), {"A.before", "B.before", "old", "A.after-", "B.after-"}, 3},
      {"the first handles, the second still sees both phases",
       Part("A", "\\handles=True") + Part("B"),
       {"A.before", "B.before", "A.after+", "B.after+"},
       0},
      {"the second handles", Part("A") + Part("B", "\\handles=True"),
       {"A.before", "B.before", "A.after+", "B.after+"}, 0},
      {"a failing part skips the rest of that phase", Part("A", "\\throws=True") + Part("B"),
       {"A.before", "old", "A.after-", "B.after-"}, 3},
      {"a refused part stays out", Part("A", "\\refuse=True") + Part("B"),
       {"B.before", "old", "B.after-"}, 3},
      {"a part that leaves a last error behind", Part("A", "\\spoil=True") + Part("B"),
       {"A.before", "B.before", "old", "A.after-", "B.after-"}, 3},
      {"a repeated name updates the first part", Part("A") + Part("A", "\\handles=True"),
       {"A.before", "A.after+"}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> log;
    TestWindow window(TestWindow::Options{.className = "ZqExtRouting", .show = false},
                      [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) {
                        if (msg != kProbe) return false;
                        gLog.push_back("old");
                        result = 3;
                        return true;
                      });
    gLog.clear();
    FOwner = std::make_shared<TTestOwner>();
    auto extender = Attach(window.hwnd(), "\\window_rule_name=52756C65" + c.Params);
    ASSERT_TRUE(extender);
    std::erase_if(gLog, [](const std::string& s) { return s.find(".before") == std::string::npos &&
                                                          s.find(".after") == std::string::npos; });
    ::SetLastError(0);
    EXPECT_EQ(::SendMessageW(window.hwnd(), kProbe, 0, 0), c.Result);
    EXPECT_EQ(::GetLastError(), 0u);
    EXPECT_EQ(gLog, c.Expected);
    EXPECT_EQ(extender->GetParamDefault("window_rule_name", "?"), "Rule");
    FOwner->OnClose(extender, 1);
  }
}

TEST_F(WindowExtenderTest, PingAnswers42BeforeAnyPart) {
  TestWindow window(TestWindow::Options{.className = "ZqExtPing", .show = false});
  auto extender = Attach(window.hwnd(), Part("A") + "\\action=NOSUCHCLASS{\\name=X}");
  ASSERT_TRUE(extender);
  EXPECT_EQ(extender->GetActions()->GetCount(), 1);
  gLog.clear();
  EXPECT_EQ(::SendMessageW(window.hwnd(), ServiceMsg(), svcPing, 0), 42);
  EXPECT_TRUE(gLog.empty());
}

TEST_F(WindowExtenderTest, ACloseRequestInsideAnotherMessageWaitsUntilTheCallUnwinds) {
  TestWindow window(TestWindow::Options{.className = "ZqExtNested", .show = false});
  auto extender = Attach(window.hwnd(), Part("A", "\\nest=True"));
  ASSERT_TRUE(extender);
  std::weak_ptr<TWindowExtender> weak = extender;
  extender.reset();
  ::SendMessageW(window.hwnd(), kProbe, 0, 0);
  EXPECT_TRUE(FOwner->Closed.empty()) << "deferred while nested";
  ASSERT_TRUE(PumpUntil([&] { return !FOwner->Closed.empty(); }));
  EXPECT_EQ(FOwner->Closed, std::vector<uint32_t>{4});
  EXPECT_EQ(FOwner->ClosedNested, std::vector<int>{1});
  EXPECT_TRUE(weak.expired());
}

TEST_F(WindowExtenderTest, AfterFiftyDeferralsTheCloseRunsEvenWhenNested) {
  TestWindow window(TestWindow::Options{.className = "ZqExtNested50", .show = false},
                    [](HWND wnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
                      if (msg != kProbe) return false;
                      // Stays inside the message while the request keeps coming back.
                      PostOwnServiceCode(wnd, svcCloseExtender, 0);
                      MSG m;
                      for (int i = 0; i < 200 && ::PeekMessageW(&m, wnd, 0, 0, PM_REMOVE); ++i) ::DispatchMessageW(&m);
                      return true;
                    });
  auto extender = Attach(window.hwnd(), Part("A"));
  ASSERT_TRUE(extender);
  extender.reset();
  ::SendMessageW(window.hwnd(), kProbe, 0, 0);
  ASSERT_EQ(FOwner->Closed.size(), 1u);
  EXPECT_EQ(FOwner->ClosedNested[0], 2);
}

TEST_F(WindowExtenderTest, MarkedClassesAreNotSubclassed) {
  const struct {
    const char* ClassName;
    bool Marked;
  } cases[] = {{"Flash11", true}, {"Flash", false}, {"EmEditorMainFrame3", true}};
  const auto atom = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<ATOM>(AddSharedAtoms().Noninvasive)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ClassName);
    TestWindow window(TestWindow::Options{.className = c.ClassName, .show = false});
    const void* before = WndProcOf(window.hwnd());
    auto extender = Attach(window.hwnd(), Part("A"));
    ASSERT_TRUE(extender);
    EXPECT_EQ(::GetPropW(window.hwnd(), atom) != nullptr, c.Marked);
    EXPECT_EQ(WndProcOf(window.hwnd()) == before, c.Marked);
    FOwner->OnClose(extender, 1);
  }
  // The program-folder rule: "Dialog" under a "\creo" folder only.
  EXPECT_TRUE(IsNoninvasiveClass("Dialog", "c:\\program files\\creo 9\\bin\\xtop.exe", false));
  EXPECT_FALSE(IsNoninvasiveClass("#32770", "c:\\program files\\creo 9\\bin\\xtop.exe", false));
  EXPECT_FALSE(IsNoninvasiveClass("Dialog", "c:\\tools\\app.exe", false));
  EXPECT_TRUE(IsNoninvasiveClass("Anything", "c:\\tools\\app.exe", true));
}

LRESULT CALLBACK ThiefProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return ::DefWindowProcW(wnd, msg, wp, lp);
}

// The center's "EventLogger" receiver, reached through this process's messenger client as a
// hooked program reaches it.
class TEventLogReceiver : public ICCMessageReceiver {
 public:
  int HandleMessage(int32_t code, const std::string& data, std::string&) override {
    std::lock_guard lock(FLock);
    if (code == 75) FLines.push_back(data);
    return 1;
  }
  void HandleDeferredMessage(int32_t, const std::string&) override {}
  std::vector<std::string> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }
  // Lines holding the text, of the sender whose lines start with the prefix when one is given.
  size_t CountOf(const std::string& text, const std::string& prefix = {}) {
    const auto lines = Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos;
    }));
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FLines;
};

std::string HandleHex(HWND wnd) {
  char text[24];
  std::snprintf(text, sizeof(text), "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(wnd)));
  return text;
}

struct TEventLogCenter {
  TMessengerServer Server;
  std::shared_ptr<TEventLogReceiver> Receiver = std::make_shared<TEventLogReceiver>();
  std::shared_ptr<hook::TMessengerClient> Client;
  TEventLogCenter() {
    Server.SetApplicationRunningTest([] { return true; });
    Server.RegisterReceiver("EventLogger", Receiver);
    if (!Server.Resume()) return;
    Server.SetActive(true);
    Client = hook::TMessengerClient::Create();
    Client->ResumeClientThread();
    SetEventLogEnabled(true);
  }
  ~TEventLogCenter() {
    SetEventLogEnabled(false);
    if (Client) Client->Done();
    hook::ClearProcessMessengerClient();
    Server.UnregisterAllClients(false);
    Server.Stop();
  }
  bool Ready() { return Client && PumpUntil([&] { return Client->IsRegistered(siMain); }, 25s); }
};

TEST_F(WindowExtenderTest, AProcedureReplacedFiveTimesIsRehookedFourTimes) {
  TEventLogCenter center;
  ASSERT_TRUE(center.Ready()) << "the messenger client did not register";
  TestWindow window(TestWindow::Options{.className = "ZqExtThief", .show = false});
  auto extender = Attach(window.hwnd(), Part("A"));
  ASSERT_TRUE(extender);
  for (int i = 1; i <= 5; ++i) {
    ::SetWindowLongPtrW(window.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ThiefProc));
    if (i <= 4) {
      ASSERT_TRUE(PumpUntil([&] { return extender->RehookCount() == i; })) << i;
      ASSERT_EQ(::SendMessageW(window.hwnd(), ServiceMsg(), svcPing, 0), 42) << "hooked again on top";
    }
  }
  // The fifth time it gives up: the thief keeps the window, and the center hears of it once.
  ASSERT_TRUE(PumpUntil([&] { return !extender->LivenessCheckRunning(); }));
  EXPECT_EQ(extender->RehookCount(), 4);
  EXPECT_NE(::SendMessageW(window.hwnd(), ServiceMsg(), svcPing, 0), 42);
  const std::string warning = "ZqExtThief;" + HandleHex(window.hwnd()) +
                              ";TWindowExtender;CheckExtenderTimerNotify;[WARNING] Rehook count exceeded";
  char prefix[20];
  std::snprintf(prefix, sizeof(prefix), "%08X;%08X;", static_cast<unsigned>(::GetCurrentProcessId()),
                static_cast<unsigned>(::GetCurrentThreadId()));
  ASSERT_TRUE(PumpUntil([&] { return center.Receiver->CountOf(warning) > 0; }, 15s));
  // The attach line was sent before the warning; once it is in, nothing else is on its way.
  ASSERT_TRUE(PumpUntil([&] { return center.Receiver->CountOf(";TWindowExtender;AttachWindow;-", prefix) == 1; }));
  EXPECT_EQ(center.Receiver->CountOf(warning), 1u);
  const auto lines = center.Receiver->Lines();
  // Other programs of the session may write to the same receiver; the extender's lines are ours.
  for (const auto& line : lines) {
    if (line.find(";TWindowExtender;") != std::string::npos) {
      EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    }
  }
}

std::string OtherServerStopName(DWORD pid) {
  return "ZqExtOtherServerStop_" + std::to_string(pid);
}

// Another program that serves the messenger protocol in its own process (a test program with its
// own center, run beside this one), until told to stop.
ZQ_TEST_CHILD(other_server) {
  TUniqueHandle stop(::CreateEventA(nullptr, TRUE, FALSE, OtherServerStopName(::GetCurrentProcessId()).c_str()));
  TMessengerServer server;
  server.SetApplicationRunningTest([] { return true; });
  auto receiver = std::make_shared<TEventLogReceiver>();
  server.RegisterReceiver("EventLogger", receiver);
  if (!server.Resume()) return 2;
  server.SetActive(true);
  // Tells every client of the session that it started, as a center does.
  server.AnnounceToClients();
  HANDLE wait = stop.get();
  const ULONGLONG deadline = ::GetTickCount64() + 120000;
  while (::GetTickCount64() < deadline) {
    if (::MsgWaitForMultipleObjects(1, &wait, FALSE, 200, QS_ALLINPUT) == WAIT_OBJECT_0) break;
    PumpPending();
  }
  server.UnregisterAllClients(false);
  server.Stop();
  // What reached it from the test program (which must have talked to its own server only).
  return receiver->CountOf("from the test program") == 0 ? 0 : 3;
}

std::vector<std::pair<HWND, DWORD>> MainServerWindows() {
  std::vector<std::pair<HWND, DWORD>> found;
  for (HWND w = ::FindWindowExA(HWND_MESSAGE, nullptr, kMessengerServerWindowClass, nullptr); w;
       w = ::FindWindowExA(HWND_MESSAGE, w, kMessengerServerWindowClass, nullptr)) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    found.emplace_back(w, pid);
  }
  return found;
}

// Test programs run side by side, several with a server of their own: a hooked program's client
// must take its own process's server, wherever the system lists the other one, and must not be
// taken over by the other one's start announcement.
TEST(HookMessengerServerChoice, AClientTalksToItsOwnProcesssServerWhileAnotherProgramServesToo) {
  InitSharedIdentifiers();
  TMessengerServer server;
  server.SetApplicationRunningTest([] { return true; });
  auto receiver = std::make_shared<TEventLogReceiver>();
  server.RegisterReceiver("EventLogger", receiver);
  ASSERT_TRUE(server.Resume());
  server.SetActive(true);
  ChildProcess other("other_server");
  ASSERT_TRUE(PumpUntil([&] {
    const auto windows = MainServerWindows();
    return std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.second == other.pid(); });
  }, 20s)) << "the other program's server did not come up";
  HWND own = nullptr;
  for (const auto& [window, pid] : MainServerWindows())
    if (pid == ::GetCurrentProcessId()) own = window;
  ASSERT_TRUE(own);

  auto client = hook::TMessengerClient::Create();
  client->ResumeClientThread();
  EXPECT_TRUE(PumpUntil([&] { return client->IsRegistered(siMain); }, 25s)) << "no registration";
  EXPECT_EQ(client->GetServerWindow(siMain), own);
  client->SendMessage("EventLogger", 75, "from the test program", 0, nullptr, siMain);
  EXPECT_TRUE(PumpUntil([&] { return receiver->CountOf("from the test program") == 1; }, 15s));
  EXPECT_EQ(client->GetServerWindow(siMain), own) << "still its own server after the other's announcement";

  client->Done();
  hook::ClearProcessMessengerClient();
  server.UnregisterAllClients(false);
  server.Stop();
  TUniqueHandle stop(::OpenEventA(EVENT_MODIFY_STATE, FALSE, OtherServerStopName(other.pid()).c_str()));
  ASSERT_TRUE(stop);
  ::SetEvent(stop.get());
  EXPECT_EQ(other.Wait(), 0u) << "the other program's server got this program's request";
}

TEST_F(WindowExtenderTest, DestroyingTheWindowFreesTheExtenderAndItsCount) {
  ASSERT_TRUE(OpenProcessLocalStorage());
  const LONG before = GetActiveCallCount();
  auto* window = new TestWindow(TestWindow::Options{.className = "ZqExtDestroy", .show = false});
  auto extender = Attach(window->hwnd(), Part("A") + Part("B", "\\refuse=True"));
  ASSERT_TRUE(extender);
  EXPECT_EQ(GetActiveCallCount(), before + 1);
  std::weak_ptr<TWindowExtender> weak = extender;
  extender.reset();
  gLog.clear();
  delete window;
  EXPECT_EQ(FOwner->Closed, std::vector<uint32_t>{2});
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(GetActiveCallCount(), before);
  // The refused part was never attached, so it is not detached either.
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "B.Detach"), 0);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "A.Detach"), 1);
}

// The extender owns its parts' timers; a part stops its own in its detach. Freed before that,
// the part wrote into freed memory: the heap fault of hooked programs when an extender let go of
// a window while a caption button's hover or tooltip timer, or a transparency fade, was running.
TEST_F(WindowExtenderTest, APartStopsItsTimerInItsDetachBeforeTheExtenderFreesIt) {
  TestWindow window(TestWindow::Options{.className = "ZqExtTimers", .show = false});
  auto extender = Attach(window.hwnd(), Part("A", "\\timer=True") + Part("B", "\\timer=True"));
  ASSERT_TRUE(extender);
  const auto a = std::dynamic_pointer_cast<TTestPart>(extender->GetActions()->GetItemByName("A"));
  ASSERT_TRUE(a);
  ASSERT_EQ(a->FTimerState, "running");
  extender.reset();
  gLog.clear();
  FOwner->OnClose(FOwner->Extender, 1);
  const std::vector<std::string> expected{"B.Detach", "B.timer running", "A.Detach", "A.timer running"};
  std::vector<std::string> detaches;
  std::copy_if(gLog.begin(), gLog.end(), std::back_inserter(detaches),
               [](const std::string& line) { return line.find("Detach") != std::string::npos || line.find("timer") != std::string::npos; });
  EXPECT_EQ(detaches, expected);
  EXPECT_EQ(a->FTimerState, "freed") << "the extender frees the timers once the parts let go";
}

// A window program of its own whose window is extended as the rule dispatcher would do it.
ZQ_TEST_CHILD(extended_window) {
  InitSharedIdentifiers();
  RegisterWindowExtenderClass();
  if (!FindItemClass("TESTPART")) RegisterItemClass<TTestPart>("TESTPART");
  TestWindow window(TestWindow::Options{.className = "ZqExtForeign", .caption = "extended"});
  auto owner = std::make_shared<TTestOwner>();
  auto extender =
      std::dynamic_pointer_cast<TWindowExtender>(CreateItemByClassName(Part("A"), "WINDOWEXTENDER"));
  if (!extender) return 2;
  owner->Extender = extender;
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(window.hwnd());
  extender.reset();
  // Until the parent closes the window (the extender then goes with it).
  MSG msg;
  const ULONGLONG deadline = ::GetTickCount64() + 60000;
  while (::IsWindow(window.hwnd()) && ::GetTickCount64() < deadline && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
    if (!::IsWindow(window.hwnd())) break;
  }
  return owner->Closed == std::vector<uint32_t>{2} && !owner->Extender ? 0 : 3;
}

TEST(WindowExtenderProcess, AnExtendedWindowAnswersPingFromAnotherProcess) {
  ChildProcess child("extended_window");
  HWND foreign = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    foreign = ::FindWindowA("ZqExtForeign", "extended");
    DWORD_PTR answer = 0;
    return foreign && ::SendMessageTimeoutW(foreign, ServiceMsg(), svcPing, 0, SMTO_ABORTIFHUNG, 2000, &answer) &&
           answer == 42;
  }));
  // Not subclassed, the same window answers nothing of the kind.
  TestWindow plain(TestWindow::Options{.className = "ZqExtPlain", .show = false});
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutW(plain.hwnd(), ServiceMsg(), svcPing, 0, SMTO_ABORTIFHUNG, 2000, &answer);
  EXPECT_NE(answer, 42u);
  // Closing the window tears its extender down in its own process.
  ::PostMessageW(foreign, WM_CLOSE, 0, 0);
  EXPECT_EQ(child.Wait(), 0u);
}

// ---- services ---------------------------------------------------------------------------------------

class TPropRecorder : public IPropChangeSubscriber {
 public:
  void OnPropChanged(const std::string& name, uintptr_t value) override {
    Seen.push_back(name + "=" + std::to_string(value));
  }
  std::vector<std::string> Seen;
};

TEST_F(WindowExtenderTest, PropertiesNotifyOnEverySetAndNeverOnRemove) {
  TestWindow window(TestWindow::Options{.className = "ZqExtProps", .show = false});
  auto extender = Attach(window.hwnd(), "");
  ASSERT_TRUE(extender);
  auto recorder = std::make_shared<TPropRecorder>();
  extender->PropChangeSubscribe(recorder);
  extender->PropChangeSubscribe(recorder);
  extender->SetProp("IsInGhostMode", 1);
  extender->SetProp("isinghostmode", 1);
  EXPECT_EQ(extender->GetProp("ISINGHOSTMODE", 9), 1u);
  extender->RemoveProp("IsInGhostMode");
  EXPECT_EQ(extender->GetProp("IsInGhostMode", 9), 9u);
  extender->PropChangeUnsubscribe(recorder);
  extender->SetProp("X", 2);
  EXPECT_EQ(recorder->Seen, (std::vector<std::string>{"IsInGhostMode=1", "IsInGhostMode=1", "isinghostmode=1",
                                                      "isinghostmode=1", "X=2"}));
}

TEST_F(WindowExtenderTest, InitializeTransparencyMakesAnOpaqueWindowLayeredOnce) {
  TestWindow window(TestWindow::Options{.className = "ZqExtLayered"});
  auto extender = Attach(window.hwnd(), "");
  ASSERT_TRUE(extender);
  extender->InitializeTransparency();
  EXPECT_NE(::GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_EQ(extender->GetProp("CurrentWindowTransparency", 99), 0u);
  EXPECT_EQ(extender->GetProp("FirstTimeTransparencyApplied", 0), 1u);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(::GetLayeredWindowAttributes(window.hwnd(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 255);
  extender->FinalizeTransparency();
  EXPECT_EQ(::GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_EQ(extender->GetProp("FirstTimeTransparencyApplied", 7), 7u);
}

class TChildRecorder : public IChildMessageHandler {
 public:
  bool BeforeChildMessage(HWND, TMessage& message) override {
    if (message.Msg == kProbe || message.Msg == WM_DESTROY) Seen.push_back("before");
    return false;
  }
  void AfterChildMessage(HWND, TMessage& message, bool) override {
    if (message.Msg == kProbe) Seen.push_back("after");
  }
  std::vector<std::string> Seen;
};

TEST_F(WindowExtenderTest, AChildHandlerRegisteredTwiceNeedsTwoUnsubscriptions) {
  TestWindow window(TestWindow::Options{.className = "ZqExtParent", .show = false});
  int childCalls = 0;
  bool childSawDestroy = false;
  TestWindow child(TestWindow::Options{.className = "ZqExtChild",
                                       .style = WS_CHILD | WS_VISIBLE,
                                       .parentOrOwner = window.hwnd(),
                                       .show = false},
                   [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT& result) {
                     if (msg == WM_DESTROY) childSawDestroy = true;
                     if (msg != kProbe) return false;
                     ++childCalls;
                     result = 5;
                     return true;
                   });
  auto extender = Attach(window.hwnd(), "");
  ASSERT_TRUE(extender);
  auto recorder = std::make_shared<TChildRecorder>();
  extender->SubclassChildWindow(child.hwnd(), recorder);
  extender->SubclassChildWindow(child.hwnd(), recorder);
  EXPECT_EQ(::SendMessageW(child.hwnd(), kProbe, 0, 0), 5);
  EXPECT_EQ(recorder->Seen, (std::vector<std::string>{"before", "before", "after", "after"}));
  extender->UnsubclassChildWindow(child.hwnd(), recorder);
  EXPECT_EQ(extender->ChildRecordCount(), 1);
  extender->UnsubclassChildWindow(child.hwnd(), recorder);
  EXPECT_EQ(extender->ChildRecordCount(), 0);
  // Subclassed again, the child's destruction removes every handler and still reaches the child.
  extender->SubclassChildWindow(child.hwnd(), recorder);
  child.Destroy();
  EXPECT_TRUE(childSawDestroy);
  EXPECT_EQ(extender->ChildRecordCount(), 0);
  EXPECT_EQ(childCalls, 1);
}

class TServerRecorder : public IServerMessageReceiver {
 public:
  void OnMessageFromServer(int32_t code, const std::string& data) override {
    Seen.push_back(std::to_string(code) + ":" + data);
  }
  std::vector<std::string> Seen;
};

TEST_F(WindowExtenderTest, ServerMessagesReachOnlyTheReceiverOfTheirName) {
  TestWindow window(TestWindow::Options{.className = "ZqExtServer", .show = false});
  auto extender = Attach(window.hwnd(), "");
  ASSERT_TRUE(extender);
  auto first = std::make_shared<TServerRecorder>();
  auto second = std::make_shared<TServerRecorder>();
  extender->Subscribe("Buttons", first);
  extender->Subscribe("buttons", second);  // the name is taken: the first stays
  extender->OnRedirectedMessage(0, "BUTTONS", 7, "x");
  extender->OnRedirectedMessage(0, "", 8, "y");
  extender->OnRedirectedMessage(0, "Other", 9, "z");
  EXPECT_EQ(first->Seen, std::vector<std::string>{"7:x"});
  EXPECT_TRUE(second->Seen.empty());
  extender->Unsubscribe(first);
  extender->OnRedirectedMessage(0, "Buttons", 7, "x");
  EXPECT_EQ(first->Seen.size(), 1u);
}

TEST_F(WindowExtenderTest, TheSizeMoveTooltipLivesWhileACaptionIsShown) {
  TestWindow window(TestWindow::Options{.className = "ZqExtTooltip", .show = false});
  auto extender = Attach(window.hwnd(), "");
  ASSERT_TRUE(extender);
  extender->ShowSizeMoveTooltip(0, "640 x 480");
  const HWND tip = extender->GetSizeMoveTooltipWindow();
  ASSERT_NE(tip, nullptr);
  extender->ShowSizeMoveTooltip(1, "");
  EXPECT_EQ(extender->GetSizeMoveTooltipWindow(), tip);
  extender->HideSizeMoveTooltip(0);
  EXPECT_EQ(extender->GetSizeMoveTooltipWindow(), nullptr);
  EXPECT_FALSE(::IsWindow(tip));
  // Windows with a 40 % transparency keep it: recorded, the window untouched.
  ::SetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE, ::GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) | WS_EX_LAYERED);
  ::SetLayeredWindowAttributes(window.hwnd(), 0, 153, LWA_ALPHA);
  extender->InitializeTransparency();
  EXPECT_EQ(extender->GetProp("CurrentWindowTransparency", 0), 40u);
  BYTE alpha = 0;
  DWORD flags = 0;
  ::GetLayeredWindowAttributes(window.hwnd(), nullptr, &alpha, &flags);
  EXPECT_EQ(alpha, 153);
  // In a 64-bit process nothing is patched.
  EXPECT_FALSE(PatchOleSetMenuDescriptor());
}

class TMenuBarRecorder : public IOffice2007MenuBarMessageHandler {
 public:
  bool BeforeChildMessage(HWND, TMessage& message) override {
    if (message.Msg == kProbe) ++Probes;
    return false;
  }
  void AfterChildMessage(HWND, TMessage&, bool) override {}
  void WindowSubclassed() override { ++Subclassed; }
  int Probes = 0;
  int Subclassed = 0;
};

TEST_F(WindowExtenderTest, AMenuBarOverTheTitleIsFoundAndSubclassedForItsHandlers) {
  TestWindow window(TestWindow::Options{.className = "ZqExtMenuBarHost"});
  // A ribbon-like child at the very top of the client area (no DPI offset at 96 DPI).
  TestWindow bar(TestWindow::Options{.className = "NetUIHWND",
                                     .style = WS_CHILD | WS_VISIBLE,
                                     .rect = {0, 0, 300, 40},
                                     .parentOrOwner = window.hwnd()});
  TestWindow lower(TestWindow::Options{.className = "ZqExtMenuBarOther",
                                       .style = WS_CHILD | WS_VISIBLE,
                                       .rect = {0, 50, 300, 90},
                                       .parentOrOwner = window.hwnd()});
  auto extender = Attach(window.hwnd(), "");
  ASSERT_TRUE(extender);
  auto handler = std::make_shared<TMenuBarRecorder>();
  extender->Office2007SubclassingSubscribe(handler);
  ASSERT_TRUE(PumpUntil([&] { return handler->Subclassed == 1; }));
  EXPECT_EQ(extender->GetOffice2007MenuBarWnd(), bar.hwnd());
  ::SendMessageW(bar.hwnd(), kProbe, 0, 0);
  EXPECT_EQ(handler->Probes, 1);
  extender->Office2007SubclassingUnsubscribe(handler);
  EXPECT_EQ(extender->GetOffice2007MenuBarWnd(), nullptr);
  EXPECT_EQ(extender->ChildRecordCount(), 0);
  ::SendMessageW(bar.hwnd(), kProbe, 0, 0);
  EXPECT_EQ(handler->Probes, 1);
}

TEST_F(WindowExtenderTest, TheMenuBarSearchGivesUpAfterTwentyMissesAndANewSubscriptionSearchesAgain) {
  SetMenuBarSearchIntervals(1, 1);
  TestWindow window(TestWindow::Options{.className = "ZqExtNoMenuBar"});
  auto extender = Attach(window.hwnd(), "");
  ASSERT_TRUE(extender);
  auto handler = std::make_shared<TMenuBarRecorder>();
  extender->Office2007SubclassingSubscribe(handler);
  ASSERT_TRUE(PumpUntil([&] { return !extender->MenuBarSearchRunning(); }));
  EXPECT_EQ(extender->MenuBarSearchCount(), 20);
  EXPECT_EQ(handler->Subclassed, 0);
  // A bar that appears later is found once someone subscribes afresh.
  TestWindow bar(TestWindow::Options{.className = "NetUIHWND",
                                     .style = WS_CHILD | WS_VISIBLE,
                                     .rect = {0, 0, 300, 40},
                                     .parentOrOwner = window.hwnd()});
  extender->Office2007SubclassingUnsubscribe(handler);
  extender->Office2007SubclassingSubscribe(handler);
  ASSERT_TRUE(PumpUntil([&] { return handler->Subclassed == 1; }));
  EXPECT_EQ(extender->GetOffice2007MenuBarWnd(), bar.hwnd());
  EXPECT_EQ(extender->MenuBarSearchCount(), 1);
  extender->Office2007SubclassingUnsubscribe(handler);
  SetMenuBarSearchIntervals(0, 0);
}

TEST_F(WindowExtenderTest, MenuCommandsAtTheServiceWindowClickTheNewestMenuOfThatWindowThatHasThem) {
  TestWindow window(TestWindow::Options{.className = "ZqExtMenuOwner", .show = false});
  auto extender = Attach(window.hwnd(), "");
  ASSERT_TRUE(extender);
  const HWND service = extender->GetServiceWnd();
  ASSERT_NE(service, nullptr);
  std::vector<std::string> clicks;
  auto fill = [&](TPopupMenu& menu, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      TMenuItem& item = menu.Items().Add();
      item.Name = item.Caption = name;
      item.OnClick = [&clicks](TMenuItem& clicked) { clicks.push_back(clicked.Name); };
    }
    return menu.Handle() != nullptr;  // numbers the commands from 1
  };
  TPopupMenu older(service);
  ASSERT_TRUE(fill(older, {"Old1", "Old2"}));
  auto newer = std::make_unique<TPopupMenu>(service);
  ASSERT_TRUE(fill(*newer, {"New1"}));
  TPopupMenu elsewhere(window.hwnd());
  ASSERT_TRUE(fill(elsewhere, {"Other1", "Other2", "Other3"}));

  ::SendMessageW(service, WM_COMMAND, 1, 0);  // both menus have 1: the newer one
  ::SendMessageW(service, WM_COMMAND, 2, 0);  // only the older has 2
  ::SendMessageW(service, WM_COMMAND, 3, 0);  // only a menu of another window has 3
  // A control's notice is no menu command, though its code is 0.
  ::SendMessageW(service, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(window.hwnd()));
  newer.reset();
  ::SendMessageW(service, WM_COMMAND, 1, 0);  // a freed menu is gone from the list
  EXPECT_EQ(clicks, (std::vector<std::string>{"New1", "Old2", "Old1"}));
}

TEST(WindowExtenderRoutines, SmallRulesOfTheServices) {
  EXPECT_EQ(RuleRegistryParamsPath("Office\\Word"), "SOFTWARE\\Velmora Tools\\Zelquar\\WindowRules\\Office_Word");
  // Handles are written as their bytes in memory order.
  EXPECT_EQ(FindSpecialIconHandle("Pin=45230100;Top=0A000000", "top"), 0x0Au);
  EXPECT_EQ(FindSpecialIconHandle("Pin=45230100", "Pin"), 0x12345u);
  EXPECT_EQ(FindSpecialIconHandle("Pin=452301", "Pin"), 0u);
  EXPECT_EQ(FindSpecialIconHandle("Pin=45230100", "Top"), 0u);
  for (uintptr_t id : {32512u, 32649u, 32672u}) EXPECT_TRUE(IsSystemCursorId(id)) << id;
}

// A rule's icon arrives as its pictures (the center's handles are no icons in another process) or,
// from an older center, as a handle; the pictures are outside input: anything but two whole BMP
// files of one size makes no icon.
TEST(WindowExtenderRoutines, SpecialIconsAreMadeFromTheirPicturesOrCopiedFromAHandle) {
  TUniqueIcon source(::CopyIcon(::LoadIconA(nullptr, IDI_APPLICATION)));
  ASSERT_TRUE(source);
  const std::string pictures = skins::IconToHex(source.get());
  ASSERT_GT(pictures.size(), 8u);
  const auto size = [](HICON icon) {
    ICONINFO info{};
    BITMAP bm{};
    if (!icon || !::GetIconInfo(icon, &info)) return SIZE{0, 0};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    return SIZE{bm.bmWidth, bm.bmHeight};
  };
  const SIZE expected = size(source.get());
  {
    TUniqueIcon made(MakeSpecialIcon("Pin=" + pictures + ";Top=00000000;", "Pin"));
    ASSERT_TRUE(made) << "no icon from the pictures";
    EXPECT_NE(made.get(), source.get());
    EXPECT_EQ(size(made.get()).cx, expected.cx);
    EXPECT_EQ(size(made.get()).cy, expected.cy);
  }
  {
    char handle[9];
    const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source.get()));
    std::snprintf(handle, sizeof handle, "%02X%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF,
                  (value >> 16) & 0xFF, value >> 24);
    TUniqueIcon copied(MakeSpecialIcon(std::string("Pin=") + handle, "Pin"));
    EXPECT_TRUE(copied) << "an older image's handle is copied";
    EXPECT_NE(copied.get(), source.get());
  }
  const std::string cases[] = {
      "",                                             // absent
      pictures.substr(0, pictures.size() / 2),        // cut short
      pictures.substr(0, pictures.size() - 1),        // odd
      std::string(pictures.size(), 'F'),              // no BMP header
      "43" + pictures.substr(2),                      // a broken signature ("CM")
      pictures.substr(0, pictures.size() / 2) + pictures.substr(0, pictures.size() / 2),
      std::string((size_t{2} << 20) + 2, '0'),        // beyond any icon of ours
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TUniqueIcon made(MakeSpecialIcon("Pin=" + cases[i] + ";", "Pin"));
    EXPECT_FALSE(made) << "case " << i;
  }
  EXPECT_FALSE(TUniqueIcon(MakeSpecialIcon("Top=" + pictures, "Pin")));
  for (uintptr_t id : {0u, 1u, 32517u, 32652u, 0x10000u}) EXPECT_FALSE(IsSystemCursorId(id)) << id;
}

}  // namespace
