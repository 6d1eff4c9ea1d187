// The mouse hook and the drag, scroll and quick-settings plugins on real windows of this
// process, with a small center of the test's own (a messenger server whose receivers answer the
// settings requests and record the plugins' requests). Held keys are set in this thread's
// keyboard state, which is what the plugins read; the gesture cases feed hook records straight
// to the handlers, and the one real drag goes through the mouse hook with SendInput.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "center/uMessengerServer.h"
#include "hook/core/HookProcedures.h"
#include "hook/core/MouseHook.h"
#include "hook/core/ServerRouting.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/plugins/MouseInputPlugins.h"
#include "hook/support/MessengerClient.h"
#include "objectmodel/uPluginParams.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"
#include "tests/hook/RealInput.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

using namespace zqtest;
using namespace hook;

namespace {

UINT ServiceMsg() {
  return RegisterSharedMessages().ServiceMessage;
}

// ---- held keys of this thread

void SetHeld(const std::vector<int>& keys) {
  BYTE state[256] = {};
  ::GetKeyboardState(state);
  for (int k : {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU,
                VK_LWIN, VK_RWIN, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON})
    state[k] = 0;
  for (int k : keys) state[k] = 0x80;
  ::SetKeyboardState(state);
}

struct TKeysReleased {
  ~TKeysReleased() { SetHeld({}); }
};

// ---- the small center

struct TRequest {
  std::string Receiver;
  int32_t Code;
  std::string Data;
};

class TRecordingReceiver : public ICCMessageReceiver {
 public:
  TRecordingReceiver(std::string name, std::vector<TRequest>& log, std::mutex& lock)
      : FName(std::move(name)), FLog(log), FLock(lock) {}
  int HandleMessage(int32_t code, const std::string& data, std::string& reply) override {
    std::lock_guard guard(FLock);
    FLog.push_back({FName, code, data});
    if (code == 39) reply = Settings;
    if (code == 45 && Relay) Relay(data);
    return 1;
  }
  void HandleDeferredMessage(int32_t, const std::string&) override {}
  std::string Settings;
  std::function<void(const std::string&)> Relay;

 private:
  std::string FName;
  std::vector<TRequest>& FLog;
  std::mutex& FLock;
};

// Routes the center's messages to the plugins, as the application object does.
class TPluginRouter : public IServerMessageDispatcher {
 public:
  std::map<std::string, std::shared_ptr<IPlugin>> Plugins;
  void OnMessageFromServer(HWND, const std::string& receiver, int32_t code, const std::string& data) override {
    const TServerRoute route = RouteServerMessage(receiver);
    const auto it = Plugins.find(route.PluginName);
    if (route.ToPlugin && !route.HasSub && it != Plugins.end()) it->second->OnMessageFromServer(code, data);
  }
  void OnClientRegistered(HWND, TServerInstance) override {}
  void OnClientUnregistered(TServerInstance) override {}
  void OnUnloading() override {}
};

struct TSmallCenter {
  TMessengerServer Server;
  std::mutex Lock;
  std::vector<TRequest> Log;
  std::shared_ptr<TRecordingReceiver> Drag = std::make_shared<TRecordingReceiver>("DragWindow", Log, Lock);
  std::shared_ptr<TRecordingReceiver> Scroll = std::make_shared<TRecordingReceiver>("ScrollWindow", Log, Lock);
  std::shared_ptr<TRecordingReceiver> Quick = std::make_shared<TRecordingReceiver>("QuickSettings", Log, Lock);
  std::shared_ptr<hook::TMessengerClient> Client;
  TPluginRouter Router;

  TSmallCenter() {
    Server.SetApplicationRunningTest([] { return true; });
    Server.RegisterReceiver("DragWindow", Drag);
    Server.RegisterReceiver("ScrollWindow", Scroll);
    Server.RegisterReceiver("QuickSettings", Quick);
    if (!Server.Resume()) return;
    Server.SetActive(true);
    Client = hook::TMessengerClient::Create();
    Client->RegisterServerMessageDispatcher(&Router);
    Client->ResumeClientThread();
  }
  ~TSmallCenter() {
    if (Client) {
      Client->UnregisterServerMessageDispatcher();
      Client->Done();
    }
    ClearProcessMessengerClient();
    Server.UnregisterAllClients(false);
    Server.Stop();
  }
  bool Ready() { return Client && PumpUntil([&] { return Client->IsRegistered(siMain); }, 25s); }
  std::vector<TRequest> Requests(const std::string& receiver, int32_t code) {
    std::lock_guard guard(Lock);
    std::vector<TRequest> found;
    for (const auto& r : Log)
      if (r.Receiver == receiver && r.Code == code) found.push_back(r);
    return found;
  }
  void Clear() {
    std::lock_guard guard(Lock);
    Log.clear();
  }
};

std::string ScrollSettings(bool scroll, bool drag, int button = 3, bool inverse = false) {
  TScrollWindowPluginParams p;
  p.ScrollEnabled = scroll;
  p.DragToScrollEnabled = drag;
  p.DragToScrollMouseButton = button;
  p.DragToScrollInverse = inverse;
  return p.SaveToDataBlock();
}

// ---- windows that record what reaches them

struct TSeen {
  UINT Message;
  WPARAM WParam;
  LPARAM LParam;
};

class TRecordingWindow {
 public:
  explicit TRecordingWindow(TestWindow::Options options, std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> extra = {})
      : FExtra(std::move(extra)),
        FWindow(options, [this](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
          FSeen.push_back({msg, wp, lp});
          if (FExtra && FExtra(msg, wp, lp, result)) return true;
          // A posted thumb or corner press must not start a modal loop in the test's thread
          // (unless the test asks for the loop).
          if (msg == WM_NCLBUTTONDOWN && !RunLoops) {
            result = 0;
            return true;
          }
          return false;
        }) {}
  HWND hwnd() const { return FWindow.hwnd(); }
  int Count(UINT message) const {
    int n = 0;
    for (const auto& s : FSeen) n += s.Message == message;
    return n;
  }
  const TSeen* Last(UINT message) const {
    for (auto it = FSeen.rbegin(); it != FSeen.rend(); ++it)
      if (it->Message == message) return &*it;
    return nullptr;
  }
  int CountService(WPARAM code) const {
    int n = 0;
    for (const auto& s : FSeen) n += s.Message == ServiceMsg() && s.WParam == code;
    return n;
  }
  void Clear() { FSeen.clear(); }
  bool RunLoops = false;

 private:
  std::vector<TSeen> FSeen;
  std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> FExtra;
  TestWindow FWindow;
};

TestWindow::Options Window(const char* cls, RECT rect, DWORD style = WS_OVERLAPPEDWINDOW) {
  TestWindow::Options o;
  o.className = cls;
  o.caption = cls;
  o.rect = rect;
  o.style = style;
  return o;
}

MOUSEHOOKSTRUCT Record(HWND window, POINT pt, ULONG_PTR extra = 0) {
  MOUSEHOOKSTRUCT r{};
  r.pt = pt;
  r.hwnd = window;
  r.dwExtraInfo = extra;
  return r;
}

POINT CentreOf(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

LPARAM Packed(POINT p) {
  return static_cast<LPARAM>(PackMousePoint({p.x, p.y}));
}

// ---- the mouse hook

LRESULT SlotOne(void* data, UINT, const MOUSEHOOKSTRUCT*) {
  ++*static_cast<int*>(data);
  return 0;
}
LRESULT SlotSwallows(void* data, UINT message, const MOUSEHOOKSTRUCT*) {
  ++*static_cast<int*>(data);
  return message == WM_MOUSEWHEEL ? 7 : 0;
}

TEST(MouseHook, SlotsAreAskedInOrderAndTheFirstAnswerWins) {
  int first = 0, swallowing = 0, last = 0;
  SetMouseHookHandler(0, &SlotOne, &first);
  SetMouseHookHandler(2, &SlotSwallows, &swallowing);
  SetMouseHookHandler(4, &SlotOne, &last);
  MOUSEHOOKSTRUCT data{};
  EXPECT_EQ(CallMouseHookHandlers(WM_MOUSEMOVE, &data), 0);
  EXPECT_EQ(std::make_tuple(first, swallowing, last), std::make_tuple(1, 1, 1));
  EXPECT_EQ(CallMouseHookHandlers(WM_MOUSEWHEEL, &data), 7);
  EXPECT_EQ(std::make_tuple(first, swallowing, last), std::make_tuple(2, 2, 1)) << "later slots are not asked";
  for (int i = 0; i < kMouseHandlerSlots; ++i) SetMouseHookHandler(i, nullptr, nullptr);
  EXPECT_FALSE(AnyMouseHookHandler());
  EXPECT_EQ(CallMouseHookHandlers(WM_MOUSEWHEEL, &data), 0);
}

std::vector<std::pair<UINT, DWORD>> gFilterCalls;
BOOL RecordFilter(UINT message, DWORD flag) {
  gFilterCalls.emplace_back(message, flag);
  return TRUE;
}

TEST(MouseHook, TheUnitStartOpensOnlyWheelAndScrollMessagesAndItsStopClosesThem) {
  gFilterCalls.clear();
  SetMessageFilterFunction(&RecordFilter);
  StartMouseHookUnit();
  const std::vector<std::pair<UINT, DWORD>> expected{
      {WM_MOUSEWHEEL, MSGFLT_ADD}, {WM_MOUSEHWHEEL, MSGFLT_ADD}, {WM_VSCROLL, MSGFLT_ADD}, {WM_HSCROLL, MSGFLT_ADD}};
  EXPECT_EQ(gFilterCalls, expected);
  gFilterCalls.clear();
  StopMouseHookUnit();
  SetMessageFilterFunction(nullptr);
  const std::vector<std::pair<UINT, DWORD>> closed{{WM_MOUSEWHEEL, MSGFLT_REMOVE},
                                                   {WM_MOUSEHWHEEL, MSGFLT_REMOVE},
                                                   {WM_VSCROLL, MSGFLT_REMOVE},
                                                   {WM_HSCROLL, MSGFLT_REMOVE}};
  EXPECT_EQ(gFilterCalls, closed) << "the library leaves the host's filter opened";
}

TEST(MouseHook, TrayTaskbarAndDesktopClassesAreNoTargets) {
  struct Case {
    const char* cls;
    bool target;
  } cases[] = {{"Shell_TrayWnd", false}, {"Progman", false}, {"WorkerW", false}, {"VT_AltTabSwitcher", false},
               {"ZqMouseTarget", true},  {"Shell_TrayWndX", true}};
  for (const auto& c : cases) {
    TestWindow window(Window(c.cls, {50, 50, 250, 250}));
    EXPECT_EQ(IsMouseHookTargetWindow(window.hwnd()), c.target) << c.cls;
  }
  EXPECT_FALSE(IsMouseHookTargetWindow(nullptr));
}

// ---- the plugins and the center

class MouseInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FCenter.Ready()) << "the messenger client did not register";
    FDrag = std::make_shared<TDragWindowPlugin>();
    FScroll = std::make_shared<TScrollWindowPlugin>();
    FQuick = std::make_shared<TQuickSettingsPlugin>();
    FCenter.Router.Plugins = {{"DragWindow", FDrag}, {"ScrollWindow", FScroll}, {"QuickSettings", FQuick}};
  }
  void TearDown() override {
    for (const auto& [name, plugin] : FCenter.Router.Plugins) plugin->OnMessageFromServer(3, {});
    FCenter.Router.Plugins.clear();
    SetHeld({});
  }
  // Settings as the center answers them.
  void Configure(const std::string& drag, const std::string& scroll, const std::string& quick) {
    FCenter.Drag->Settings = drag;
    FCenter.Scroll->Settings = scroll;
    FCenter.Quick->Settings = quick;
    FCenter.Clear();
    for (const auto& [name, plugin] : FCenter.Router.Plugins) plugin->OnMessageFromServer(33, {});
  }
  bool DragOn() { return PumpUntil([&] { return FDrag->Settings().Enabled; }); }

  TSmallCenter FCenter;
  std::shared_ptr<TDragWindowPlugin> FDrag;
  std::shared_ptr<TScrollWindowPlugin> FScroll;
  std::shared_ptr<TQuickSettingsPlugin> FQuick;
};

TEST_F(MouseInputTest, EachPluginAsksItsReceiverAndFollowsTheAnswer) {
  TQuickSettingsPluginParams quick;
  quick.Enabled = true;
  Configure(PackMessageFields({1, "Alt+0"}), ScrollSettings(true, true, 2, true), quick.SaveToDataBlock());
  ASSERT_TRUE(PumpUntil([&] {
    return FDrag->Settings().Enabled && FScroll->Settings().DragToScrollEnabled && FQuick->Settings().Enabled;
  }));
  for (const char* receiver : {"DragWindow", "ScrollWindow", "QuickSettings"})
    EXPECT_EQ(FCenter.Requests(receiver, 39).size(), 1u) << receiver;
  EXPECT_EQ(FDrag->Settings().Modifiers, 1u << 19);
  const TScrollSettings scroll = FScroll->Settings();
  EXPECT_TRUE(scroll.ScrollEnabled);
  EXPECT_EQ(scroll.DragToScrollMouseButton, 2);
  EXPECT_TRUE(scroll.DragToScrollInverse);
  EXPECT_EQ(FQuick->Settings().HotSpot, 2);
  EXPECT_EQ(FQuick->Settings().Modifiers, 16);
  EXPECT_TRUE(AnyMouseHookHandler());

  // The center stops: everything goes off and every slot empties.
  for (const auto& [name, plugin] : FCenter.Router.Plugins) plugin->OnMessageFromServer(3, {});
  EXPECT_FALSE(FDrag->Settings().Enabled);
  EXPECT_FALSE(FScroll->Settings().ScrollEnabled || FScroll->Settings().DragToScrollEnabled);
  EXPECT_FALSE(FQuick->Settings().Enabled);
  EXPECT_FALSE(AnyMouseHookHandler());

  // Answers that say off (a drag text without modifiers, a button of no kind, an empty answer).
  FDrag->OnMessageFromServer(39, PackMessageFields({1, "Alt+0"}));
  FScroll->OnMessageFromServer(39, ScrollSettings(true, true));
  FQuick->OnMessageFromServer(39, quick.SaveToDataBlock());
  ASSERT_TRUE(AnyMouseHookHandler());
  FDrag->OnMessageFromServer(39, PackMessageFields({1, "0"}));
  FScroll->OnMessageFromServer(39, ScrollSettings(false, true, 7));
  FQuick->OnMessageFromServer(39, std::string());
  EXPECT_FALSE(FDrag->Settings().Enabled);
  EXPECT_FALSE(FScroll->Settings().DragToScrollEnabled);
  EXPECT_FALSE(FQuick->Settings().Enabled);
  EXPECT_FALSE(AnyMouseHookHandler());
}

TEST_F(MouseInputTest, DragPressesNeedExactlyTheModifiersAndGoToTheRootWindow) {
  Configure(PackMessageFields({1, "Alt+0"}), {}, {});
  ASSERT_TRUE(DragOn());
  TRecordingWindow target(Window("ZqDragTarget", {100, 100, 500, 400}));
  TestWindow::Options childOptions = Window("ZqDragChild", {10, 10, 110, 60}, WS_CHILD | WS_VISIBLE);
  childOptions.parentOrOwner = target.hwnd();
  TRecordingWindow child(childOptions);
  TRecordingWindow taskbar(Window("Shell_TrayWnd", {100, 450, 500, 480}));
  struct Case {
    const char* name;
    std::vector<int> keys;
    HWND window;
    LRESULT result;
  } cases[] = {
      {"alt", {VK_MENU, VK_LMENU}, target.hwnd(), 1},
      {"alt over a child control", {VK_MENU, VK_LMENU}, child.hwnd(), 1},
      {"alt and shift", {VK_MENU, VK_LMENU, VK_SHIFT, VK_LSHIFT}, target.hwnd(), 0},
      {"no modifier", {}, target.hwnd(), 0},
      {"the right alt key", {VK_MENU, VK_RMENU}, target.hwnd(), 1},
      {"the taskbar", {VK_MENU, VK_LMENU}, taskbar.hwnd(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    target.Clear();
    child.Clear();
    SetHeld(c.keys);
    EXPECT_EQ(FDrag->HandleMouse(WM_LBUTTONDOWN, Record(c.window, CentreOf(c.window)), false), c.result);
    SetHeld({});
    PumpPending();
    EXPECT_EQ(target.CountService(svcDragStep), c.result ? 1 : 0);
    EXPECT_EQ(child.CountService(svcDragStep), 0);
  }
}

TEST_F(MouseInputTest, ARightPressResizesFromTheNearestCornerUntilItsRelease) {
  Configure(PackMessageFields({1, "Alt+0"}), {}, {});
  ASSERT_TRUE(DragOn());
  TRecordingWindow target(Window("ZqResizeTarget", {100, 100, 501, 401}));
  RECT r{};
  ::GetWindowRect(target.hwnd(), &r);
  const POINT lowerLeft{r.left + 20, r.bottom - 20};
  SetHeld({VK_MENU, VK_LMENU});
  ASSERT_EQ(FDrag->HandleMouse(WM_RBUTTONDOWN, Record(target.hwnd(), lowerLeft), false), 1);
  EXPECT_TRUE(FDrag->IsResizing());
  PumpPending();
  const TSeen* press = target.Last(WM_NCLBUTTONDOWN);
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(press->WParam, static_cast<WPARAM>(HTBOTTOMLEFT));
  EXPECT_EQ(press->LParam, Packed(lowerLeft));
  // The release ends it, whatever keys are held by then, and never reaches the window.
  SetHeld({});
  EXPECT_EQ(FDrag->HandleMouse(WM_RBUTTONUP, Record(target.hwnd(), lowerLeft), false), 1);
  EXPECT_FALSE(FDrag->IsResizing());
  PumpPending();
  EXPECT_EQ(target.Count(WM_LBUTTONUP), 1);
  // A release synthesized by the plugin itself is not handled; a stop ends a running resize.
  EXPECT_EQ(FDrag->HandleMouse(WM_RBUTTONUP, Record(target.hwnd(), lowerLeft, 1), false), 0);
  SetHeld({VK_MENU, VK_LMENU});
  ASSERT_EQ(FDrag->HandleMouse(WM_RBUTTONDOWN, Record(target.hwnd(), {r.right - 5, r.top + 5}), false), 1);
  PumpPending();
  EXPECT_EQ(target.Last(WM_NCLBUTTONDOWN)->WParam, static_cast<WPARAM>(HTTOPRIGHT));
  FDrag->OnMessageFromServer(3, {});
  PumpPending();
  EXPECT_EQ(target.Count(WM_LBUTTONUP), 2) << "a resize running at the stop gets its release";
}

// A window of another process, for the relayed requests.
ZQ_TEST_CHILD(foreign_window) {
  TestWindow window(Window("ZqMouseForeign", {600, 100, 900, 300}));
  MSG msg;
  const ULONGLONG deadline = ::GetTickCount64() + 60000;
  while (::GetTickCount64() < deadline && ::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
  return 0;
}

TEST_F(MouseInputTest, PressesOnAnotherProcesssWindowGoThroughTheCenterAndComeBackOnlyForOwnWindows) {
  Configure(PackMessageFields({1, "Alt+0"}), {}, {});
  ASSERT_TRUE(DragOn());
  ChildProcess child("foreign_window");
  HWND foreign = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (foreign = ::FindWindowA("ZqMouseForeign", nullptr)) != nullptr; }));
  SetHeld({VK_MENU, VK_LMENU});
  // The press goes to the center, which refuses to move a window that is neither the asking
  // program's own nor the top-level window one of its windows lives in.
  const uint64_t refused = FCenter.Server.RefusedRequestCount();
  EXPECT_EQ(FDrag->HandleMouse(WM_LBUTTONDOWN, Record(foreign, CentreOf(foreign)), false), 1);
  ASSERT_TRUE(PumpUntil([&] { return FCenter.Server.RefusedRequestCount() > refused; }));
  EXPECT_TRUE(FCenter.Requests("DragWindow", 45).empty()) << "another program's window was asked for";

  // Relayed back to this process: only for a window of this process, and only kinds 1-3.
  TRecordingWindow own(Window("ZqDragOwn", {100, 100, 400, 300}));
  // A relayed press acts only while the system says the drag's keys are held (the request's word
  // alone never drags): the Alt is held for real while the relays arrive, through the X display as a
  // hand holds it (an Alt pressed inside Wine is let go when the display reports its own keyboard).
  SetHeld({VK_MENU, VK_LMENU});
  ASSERT_TRUE(zqtest::x::Available());
  ASSERT_TRUE(zqtest::x::Run({L"keydown", L"alt"}));
  struct TAltUp {
    ~TAltUp() { zqtest::x::Run({L"keyup", L"alt"}); }
  } altUp;
  ASSERT_TRUE(PumpUntil([] { return ::GetAsyncKeyState(VK_MENU) < 0; }));
  // The two that must be dropped go first; the one that counts follows them on the same road.
  for (const auto& [w, k] : std::vector<std::pair<HWND, int32_t>>{{foreign, 1}, {own.hwnd(), 4}, {own.hwnd(), 1}}) {
    FCenter.Server.SendToClientProcess(::GetCurrentProcessId(), nullptr, PackDragRequest(reinterpret_cast<intptr_t>(w), k),
                                       45, "plugins/DragWindow");
  }
  ASSERT_TRUE(PumpUntil([&] { return own.CountService(svcDragStep) >= 1; }));
  EXPECT_EQ(own.CountService(svcDragStep), 1);
  EXPECT_TRUE(FCenter.Requests("DragWindow", 45).empty()) << "a dropped relay went round again";
  child.Terminate();
}

// ---- real input through the mouse hook

// Retrieved messages go through the message hook's handlers first, as in a hooked thread
// (PumpUntil would dispatch them itself).
bool PumpThroughHandlers(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  while (::GetTickCount64() < deadline) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (CallGetMsgHandlers(msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (condition()) return true;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return condition();
}

// Off the window's thread: moves the pointer until the window's rectangle is the expected one
// (Wine now and then drops a move that comes while the window itself moves: sent again).
void MoveUntilRect(HWND window, POINT to, RECT expected) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    SendMouseAt(0, to);
    for (int i = 0; i < 100; ++i) {
      RECT now{};
      ::GetWindowRect(window, &now);
      if (::EqualRect(&now, &expected)) return;
      ::Sleep(10);
    }
  }
}

// The whole road in one process: Alt held and a left press by SendInput, seen by the mouse hook,
// swallowed, and the window moved by the system's move loop in its own thread.
TEST_F(MouseInputTest, AltAndLeftDragBySendInputMovesTheWindow) {
  Configure(PackMessageFields({1, "Alt+0"}), {}, {});
  ASSERT_TRUE(DragOn());
  std::atomic<bool> inLoop{false}, loopEnded{false};
  std::atomic<int> pressesSeen{0};
  TRecordingWindow target(Window("ZqDragMove", {200, 200, 500, 450}), [&](UINT msg, WPARAM, LPARAM, LRESULT& result) {
    if (msg == WM_ENTERSIZEMOVE) inLoop = true;
    if (msg == WM_EXITSIZEMOVE) loopEnded = true;
    if (msg == WM_LBUTTONDOWN) ++pressesSeen;
    // Alt pressed and released alone would open the window menu's keyboard mode.
    if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) {
      result = 0;
      return true;
    }
    return false;
  });
  ::SetForegroundWindow(target.hwnd());
  HHOOK hook = ::SetWindowsHookExW(WH_MOUSE, &MouseHookProc, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  RECT before{};
  ::GetWindowRect(target.hwnd(), &before);
  const POINT grab{before.left + 150, before.top + 150};
  SendMouseAt(0, grab);
  PumpUntil([&] { return CursorAt(grab); }, 3s);
  SendKey(VK_MENU, false);
  EXPECT_TRUE(PumpUntil([] { return ::GetKeyState(VK_MENU) < 0; }, 3s)) << "Alt never reached this thread";
  // The mover: once the move loop runs, the pointer goes 60 right and 40 down and lets go once
  // the loop has followed (the release ends the loop without moving any further).
  std::thread mover([&] {
    for (int i = 0; i < 500 && !inLoop; ++i) ::Sleep(10);
    for (int i = 1; i <= 4; ++i) {
      RECT expected = before;
      ::OffsetRect(&expected, 15 * i, 10 * i);
      MoveUntilRect(target.hwnd(), {grab.x + 15 * i, grab.y + 10 * i}, expected);
    }
    SendMouseAt(MOUSEEVENTF_LEFTUP, {grab.x + 60, grab.y + 40});
  });
  SendMouseAt(MOUSEEVENTF_LEFTDOWN, grab);
  const bool moved = PumpThroughHandlers([&] { return loopEnded.load(); }, 10000);
  mover.join();
  SendKey(VK_MENU, true);
  PumpPending();
  ::UnhookWindowsHookEx(hook);
  EXPECT_TRUE(inLoop.load()) << "the move loop never started";
  EXPECT_TRUE(moved);
  EXPECT_EQ(pressesSeen.load(), 0) << "the press reached the window";
  RECT after{};
  ::GetWindowRect(target.hwnd(), &after);
  EXPECT_EQ(after.left - before.left, 60);
  EXPECT_EQ(after.top - before.top, 40);
}

// Alt and a right press in the lower left quarter size the window from that corner; the right
// release ends the sizing loop.
TEST_F(MouseInputTest, AltAndRightDragBySendInputSizesFromTheNearestCorner) {
  Configure(PackMessageFields({1, "Alt+0"}), {}, {});
  ASSERT_TRUE(DragOn());
  std::atomic<bool> inLoop{false}, loopEnded{false};
  std::atomic<int> rightPressesSeen{0};
  std::atomic<WPARAM> sizingEdge{0};
  TRecordingWindow target(Window("ZqDragSize", {200, 200, 500, 450}), [&](UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    if (msg == WM_ENTERSIZEMOVE) inLoop = true;
    if (msg == WM_EXITSIZEMOVE) loopEnded = true;
    if (msg == WM_SIZING) sizingEdge = wp;
    if (msg == WM_RBUTTONDOWN) ++rightPressesSeen;
    if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_CONTEXTMENU) {
      result = 0;
      return true;
    }
    return false;
  });
  // This window runs the system's sizing loop for the posted corner press.
  target.RunLoops = true;
  ::SetForegroundWindow(target.hwnd());
  HHOOK hook = ::SetWindowsHookExW(WH_MOUSE, &MouseHookProc, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  RECT before{};
  ::GetWindowRect(target.hwnd(), &before);
  const POINT grab{before.left + 40, before.bottom - 40};
  SendMouseAt(0, grab);
  PumpUntil([&] { return CursorAt(grab); }, 3s);
  SendKey(VK_MENU, false);
  EXPECT_TRUE(PumpUntil([] { return ::GetKeyState(VK_MENU) < 0; }, 3s));
  std::thread mover([&] {
    for (int i = 0; i < 500 && !inLoop; ++i) ::Sleep(10);
    MoveUntilRect(target.hwnd(), {grab.x - 30, grab.y + 20},
                  RECT{before.left - 30, before.top, before.right, before.bottom + 20});
    SendMouseAt(MOUSEEVENTF_RIGHTUP, {grab.x - 30, grab.y + 20});
  });
  SendMouseAt(MOUSEEVENTF_RIGHTDOWN, grab);
  const bool ended = PumpThroughHandlers([&] { return loopEnded.load(); }, 10000);
  mover.join();
  SendKey(VK_MENU, true);
  PumpPending();
  ::UnhookWindowsHookEx(hook);
  EXPECT_TRUE(inLoop.load()) << "the sizing loop never started";
  EXPECT_TRUE(ended) << "the right release did not end the sizing loop";
  EXPECT_EQ(sizingEdge.load(), static_cast<WPARAM>(WMSZ_BOTTOMLEFT));
  EXPECT_EQ(rightPressesSeen.load(), 0);
  EXPECT_FALSE(FDrag->IsResizing());
  RECT after{};
  ::GetWindowRect(target.hwnd(), &after);
  EXPECT_EQ(after.left, before.left - 30);
  EXPECT_EQ(after.bottom, before.bottom + 20);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
}

// ---- inactive-window scrolling

class WheelTest : public MouseInputTest {
 protected:
  void SetUp() override {
    MouseInputTest::SetUp();
    Configure({}, ScrollSettings(true, false), {});
    ASSERT_TRUE(PumpUntil([&] { return FScroll->Settings().ScrollEnabled; }));
  }
  // A wheel notch (down when delta < 0) retrieved by the focus window of the front program.
  bool Wheel(HWND front, POINT at, int delta) {
    MSG msg{};
    msg.hwnd = front;
    msg.message = WM_MOUSEWHEEL;
    msg.wParam = static_cast<WPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16);
    msg.lParam = Packed(at);
    msg.pt = at;
    return CallGetMsgHandlers(msg);
  }
};

TEST_F(WheelTest, TheWheelGoesToTheInactiveWindowUnderThePointer) {
  TRecordingWindow front(Window("ZqWheelFront", {50, 50, 350, 350}));
  int scrollsTo = -1;  // -1: the window ignores the wheel; else it scrolls there
  TRecordingWindow target(Window("ZqWheelTarget", {400, 50, 800, 450}, WS_OVERLAPPEDWINDOW | WS_VSCROLL),
                          [&](UINT msg, WPARAM, LPARAM, LRESULT&) {
                            if (msg == WM_MOUSEWHEEL && scrollsTo >= 0) ::SetScrollPos(target.hwnd(), SB_VERT, scrollsTo, TRUE);
                            return false;
                          });
  ::SetScrollRange(target.hwnd(), SB_VERT, 0, 100, TRUE);
  ::SetForegroundWindow(front.hwnd());
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == front.hwnd(); }));
  POINT inside{0, 0};
  {
    RECT c{};
    ::GetClientRect(target.hwnd(), &c);
    inside = {c.right / 2, c.bottom / 2};
    ::ClientToScreen(target.hwnd(), &inside);
  }
  ::SetPropA(target.hwnd(), MAKEINTATOM(AddSharedAtoms().InactiveScrollSpeed), reinterpret_cast<HANDLE>(3));
  // Nothing moves: three times the delta, and three lines as well.
  EXPECT_TRUE(Wheel(front.hwnd(), inside, -120));
  const TSeen* wheel = target.Last(WM_MOUSEWHEEL);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(static_cast<short>(HIWORD(wheel->WParam)), -360);
  PumpPending();
  EXPECT_EQ(target.Count(WM_VSCROLL), 3);
  EXPECT_EQ(target.Last(WM_VSCROLL)->WParam, static_cast<WPARAM>(SB_LINEDOWN));
  EXPECT_EQ(front.Count(WM_MOUSEWHEEL), 0);
  // The window scrolls itself: no lines.
  target.Clear();
  scrollsTo = 40;
  EXPECT_TRUE(Wheel(front.hwnd(), inside, 120));
  PumpPending();
  EXPECT_EQ(target.Count(WM_MOUSEWHEEL), 1);
  EXPECT_EQ(target.Count(WM_VSCROLL), 0);

  // Cases left alone: the message stays with the front window.
  struct Case {
    const char* name;
    std::function<void()> arrange, undo;
  } cases[] = {
      {"control held without configured modifiers", [] { SetHeld({VK_CONTROL, VK_LCONTROL}); }, [] { SetHeld({}); }},
      {"scrolling switched off for the window",
       [&] { ::SetPropA(target.hwnd(), MAKEINTATOM(AddSharedAtoms().InactivateScroll), reinterpret_cast<HANDLE>(1)); },
       [&] { ::RemovePropA(target.hwnd(), MAKEINTATOM(AddSharedAtoms().InactivateScroll)); }},
      {"the wheel not in the foreground program", [&] { ::SetForegroundWindow(target.hwnd()); },
       [&] { ::SetForegroundWindow(front.hwnd()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    target.Clear();
    c.arrange();
    PumpPending();
    EXPECT_FALSE(Wheel(front.hwnd(), inside, 120));
    EXPECT_EQ(target.Count(WM_MOUSEWHEEL), 0);
    c.undo();
    PumpPending();
  }
  // Over the window that is itself in front: left alone.
  EXPECT_FALSE(Wheel(front.hwnd(), CentreOf(front.hwnd()), 120));
}

TEST_F(WheelTest, SpecialAndTaskbarClasses) {
  TRecordingWindow front(Window("ZqWheelFront2", {50, 50, 350, 350}));
  TRecordingWindow manager(Window("SalamanderMainWindowVer25", {400, 50, 700, 300}));
  TRecordingWindow tray(Window("Shell_TrayWnd", {400, 350, 700, 400}));
  ::SetForegroundWindow(front.hwnd());
  ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == front.hwnd(); }));
  ::SetPropA(manager.hwnd(), MAKEINTATOM(AddSharedAtoms().InactiveScrollSpeed), reinterpret_cast<HANDLE>(2));
  EXPECT_TRUE(Wheel(front.hwnd(), CentreOf(manager.hwnd()), -120));
  PumpPending();
  EXPECT_EQ(manager.Count(WM_VSCROLL), 2);
  EXPECT_EQ(manager.Last(WM_VSCROLL)->WParam, static_cast<WPARAM>(SB_LINEDOWN));
  EXPECT_EQ(manager.Count(WM_MOUSEWHEEL), 0);
  EXPECT_FALSE(Wheel(front.hwnd(), CentreOf(tray.hwnd()), -120));
  PumpPending();
  EXPECT_EQ(tray.Count(WM_MOUSEWHEEL) + tray.Count(WM_VSCROLL), 0);
}

// ---- drag-to-scroll from hook records

LRESULT CALLBACK CountingSubclass(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  ++(*reinterpret_cast<std::map<UINT, int>*>(data))[msg];
  return ::DefSubclassProc(wnd, msg, wp, lp);
}

class DragScrollTest : public MouseInputTest {
 protected:
  void SetUp() override {
    MouseInputTest::SetUp();
    Configure({}, ScrollSettings(false, true, 3, false), {});
    ASSERT_TRUE(PumpUntil([&] { return FScroll->Settings().DragToScrollEnabled; }));
  }
  LRESULT Send(UINT message, HWND window, POINT pt) { return FScroll->HandleMouse(message, Record(window, pt)); }
  static bool Marked(HWND root) {
    return ::GetPropA(root, "zql_{08032334-90E4-4DD8-ACE6-62B8525F4C9C}") != nullptr;
  }
};

TEST_F(DragScrollTest, AClickWithinFourPixelsIsSentAgain) {
  TRecordingWindow w(Window("ZqScrollClick", {100, 100, 500, 400}));
  const POINT p = CentreOf(w.hwnd());
  EXPECT_EQ(Send(WM_RBUTTONDOWN, w.hwnd(), p), 1);
  EXPECT_TRUE(Marked(w.hwnd()));
  EXPECT_EQ(Send(WM_MOUSEMOVE, w.hwnd(), {p.x + 4, p.y - 4}), 1);
  EXPECT_EQ(Send(WM_RBUTTONUP, w.hwnd(), {p.x + 4, p.y - 4}), 1);
  PumpPending();
  ASSERT_EQ(w.Count(WM_RBUTTONDOWN), 1);
  ASSERT_EQ(w.Count(WM_RBUTTONUP), 1);
  EXPECT_EQ(w.Last(WM_RBUTTONUP)->LParam, Packed({p.x + 4, p.y - 4})) << "screen coordinates";
  EXPECT_FALSE(Marked(w.hwnd()));
  EXPECT_FALSE(FScroll->GestureInfo().ButtonIsDown);
}

TEST_F(DragScrollTest, FivePixelsDriveTheThumbAndEverythingIsPutBack) {
  TRecordingWindow w(Window("ZqScrollThumb", {100, 100, 500, 450}, WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL));
  ::SetScrollRange(w.hwnd(), SB_VERT, 0, 100, TRUE);
  ::SetScrollRange(w.hwnd(), SB_HORZ, 0, 100, TRUE);
  const POINT p = CentreOf(w.hwnd());
  ASSERT_EQ(Send(WM_RBUTTONDOWN, w.hwnd(), p), 1);
  EXPECT_EQ(Send(WM_MOUSEMOVE, w.hwnd(), {p.x + 5, p.y + 5}), 1);  // leaves the square
  EXPECT_TRUE(FScroll->GestureInfo().DraggingStarted);
  EXPECT_EQ(Send(WM_MOUSEMOVE, w.hwnd(), {p.x + 10, p.y + 10}), 1);  // |dx| = |dy|: vertical
  const TDragToScrollInfo info = FScroll->GestureInfo();
  EXPECT_EQ(info.ScrollDirection, saVertical);
  EXPECT_TRUE(info.DraggingInProgress);
  EXPECT_LT(::GetKeyState(VK_LBUTTON), 0) << "the left button is held for the thumb";
  PumpPending();
  const TSeen* press = w.Last(WM_NCLBUTTONDOWN);
  ASSERT_NE(press, nullptr);
  EXPECT_EQ(press->WParam, static_cast<WPARAM>(HTVSCROLL));
  EXPECT_EQ(Send(WM_MOUSEMOVE, w.hwnd(), {p.x + 10, p.y + 40}), 1);
  PumpPending();
  const TSeen* move = w.Last(WM_MOUSEMOVE);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->WParam, static_cast<WPARAM>(MK_LBUTTON));
  // 40 pixels below the press: the thumb 40 lower than it was.
  const SCROLLBARINFO& bar = info.VerticalScrollBarInfo;
  POINT client{0, 0};
  ::ClientToScreen(w.hwnd(), &client);
  EXPECT_EQ(static_cast<short>(HIWORD(move->LParam)) + client.y,
            bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2 + 40);
  EXPECT_EQ(Send(WM_RBUTTONUP, w.hwnd(), {p.x + 10, p.y + 40}), 1) << "the release after a drag is swallowed";
  PumpPending();
  EXPECT_EQ(w.Count(WM_RBUTTONDOWN) + w.Count(WM_RBUTTONUP), 0);
  EXPECT_FALSE(Marked(w.hwnd()));
  EXPECT_GE(::GetKeyState(VK_LBUTTON), 0) << "the forced left button is put back";
}

TEST_F(DragScrollTest, AReleaseElsewhereOrAStopEndsTheGesture) {
  TRecordingWindow a(Window("ZqScrollA", {100, 100, 400, 400}));
  TRecordingWindow b(Window("ZqScrollB", {450, 100, 750, 400}));
  ASSERT_EQ(Send(WM_RBUTTONDOWN, a.hwnd(), CentreOf(a.hwnd())), 1);
  EXPECT_EQ(Send(WM_RBUTTONUP, b.hwnd(), CentreOf(b.hwnd())), 0) << "a click's release goes on";
  EXPECT_FALSE(Marked(a.hwnd()));
  EXPECT_FALSE(FScroll->GestureInfo().ButtonIsDown);
  // A new press after it starts from scratch; a stop in the middle of a drag ends it.
  ASSERT_EQ(Send(WM_RBUTTONDOWN, a.hwnd(), CentreOf(a.hwnd())), 1);
  ASSERT_EQ(Send(WM_MOUSEMOVE, a.hwnd(), {CentreOf(a.hwnd()).x, CentreOf(a.hwnd()).y + 20}), 1);
  EXPECT_TRUE(FScroll->GestureInfo().Capture) << "a window without bars gets the mouse captured";
  EXPECT_EQ(::GetCapture(), a.hwnd());
  FScroll->OnMessageFromServer(3, {});
  EXPECT_FALSE(Marked(a.hwnd()));
  EXPECT_NE(::GetCapture(), a.hwnd());
  EXPECT_FALSE(FScroll->GestureInfo().ButtonIsDown);
}

TEST_F(DragScrollTest, WindowsThatTakeTheirClickOrScrollInTheirOwnWay) {
  // A document window gets press and release sent at once, and the release goes on.
  {
    TRecordingWindow doc(Window("_WwG", {100, 100, 400, 400}));
    const POINT p = CentreOf(doc.hwnd());
    ASSERT_EQ(Send(WM_RBUTTONDOWN, doc.hwnd(), p), 1);
    EXPECT_EQ(Send(WM_RBUTTONUP, doc.hwnd(), p), 1);
    EXPECT_EQ(doc.Count(WM_RBUTTONDOWN), 1) << "sent, not posted";
    EXPECT_EQ(doc.Count(WM_RBUTTONUP), 1);
  }
  // A real list view: only the release, sent to the pressed window.
  {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    TUniqueWindow list(::CreateWindowExW(0, L"SysListView32", L"list", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300,
                                         300, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(list.get());
    std::map<UINT, int> seen;
    ::SetWindowSubclass(list.get(), &CountingSubclass, 1, reinterpret_cast<DWORD_PTR>(&seen));
    const POINT p = CentreOf(list.get());
    ASSERT_EQ(Send(WM_RBUTTONDOWN, list.get(), p), 1);
    EXPECT_EQ(Send(WM_RBUTTONUP, list.get(), p), 1);
    PumpPending();
    EXPECT_EQ(seen[WM_RBUTTONDOWN], 0);
    EXPECT_EQ(seen[WM_RBUTTONUP], 1);
    ::RemoveWindowSubclass(list.get(), &CountingSubclass, 1);
  }
  // An Explorer view without a visible bar gives the drag up and gets its press after all.
  {
    TRecordingWindow view(Window("DirectUIHWND", {100, 100, 400, 400}));
    const POINT p = CentreOf(view.hwnd());
    ASSERT_EQ(Send(WM_RBUTTONDOWN, view.hwnd(), p), 1);
    ASSERT_EQ(Send(WM_MOUSEMOVE, view.hwnd(), {p.x, p.y + 6}), 1);
    ASSERT_EQ(Send(WM_MOUSEMOVE, view.hwnd(), {p.x, p.y + 12}), 1);
    PumpPending();
    EXPECT_EQ(view.Count(WM_RBUTTONDOWN), 1);
    EXPECT_FALSE(Marked(view.hwnd()));
    EXPECT_FALSE(FScroll->GestureInfo().ButtonIsDown);
    EXPECT_GE(::GetKeyState(VK_LBUTTON), 0);
  }
  // A window whose root says no: presses unchanged.
  {
    TRecordingWindow no(Window("ZqScrollNo", {100, 100, 400, 400}));
    ::SetPropA(no.hwnd(), MAKEINTATOM(AddSharedAtoms().DragToScrollDisabled), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(Send(WM_RBUTTONDOWN, no.hwnd(), CentreOf(no.hwnd())), 0);
    EXPECT_FALSE(Marked(no.hwnd()));
  }
}

// ---- quick settings

TEST_F(MouseInputTest, AMiddleReleaseOnTheCaptionAsksForQuickSettings) {
  TQuickSettingsPluginParams quick;
  quick.Enabled = true;
  Configure({}, {}, quick.SaveToDataBlock());
  ASSERT_TRUE(PumpUntil([&] { return FQuick->Settings().Enabled; }));
  TRecordingWindow w(Window("ZqQuickTarget", {100, 100, 400, 300}));
  TRecordingWindow tray(Window("Shell_TrayWnd", {100, 350, 400, 380}));
  struct Case {
    const char* name;
    UINT message;
    int hit;
    std::vector<int> keys;
    HWND window;
    bool sends;
  } cases[] = {
      {"middle release on the caption", WM_NCMBUTTONUP, HTCAPTION, {}, w.hwnd(), true},
      {"with shift", WM_NCMBUTTONUP, HTCAPTION, {VK_SHIFT, VK_LSHIFT}, w.hwnd(), false},
      {"a double click", WM_NCMBUTTONDBLCLK, HTCAPTION, {}, w.hwnd(), false},
      {"the press", WM_NCMBUTTONDOWN, HTCAPTION, {}, w.hwnd(), false},
      {"on the frame", WM_NCMBUTTONUP, HTLEFT, {}, w.hwnd(), false},
      {"left button", WM_NCLBUTTONUP, HTCAPTION, {}, w.hwnd(), false},
      {"the taskbar", WM_NCMBUTTONUP, HTCAPTION, {}, tray.hwnd(), false},
  };
  // The client sends in order: the cases that must send nothing go first, the one that sends
  // last; once its request is in, nothing else is on its way.
  std::stable_partition(std::begin(cases), std::end(cases), [](const Case& c) { return !c.sends; });
  FCenter.Clear();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetHeld(c.keys);
    MOUSEHOOKSTRUCT data = Record(c.window, CentreOf(c.window));
    data.wHitTestCode = static_cast<UINT>(c.hit);
    EXPECT_EQ(CallMouseHookHandlers(c.message, &data), 0) << "never swallowed";
    SetHeld({});
  }
  ASSERT_TRUE(PumpUntil([&] { return !FCenter.Requests("QuickSettings", 37).empty(); }));
  ASSERT_EQ(FCenter.Requests("QuickSettings", 37).size(), 1u);
  HWND sent = nullptr;
  ASSERT_TRUE(ReadFirstHandleField(FCenter.Requests("QuickSettings", 37)[0].Data, sent));
  EXPECT_EQ(sent, w.hwnd());
  // A double click when the settings ask for one.
  quick.DoubleClick = true;
  FCenter.Quick->Settings = quick.SaveToDataBlock();
  FQuick->OnMessageFromServer(39, quick.SaveToDataBlock());
  FCenter.Clear();
  MOUSEHOOKSTRUCT data = Record(w.hwnd(), CentreOf(w.hwnd()));
  data.wHitTestCode = HTCAPTION;
  CallMouseHookHandlers(WM_NCMBUTTONUP, &data);
  CallMouseHookHandlers(WM_NCMBUTTONDBLCLK, &data);
  ASSERT_TRUE(PumpUntil([&] { return FCenter.Requests("QuickSettings", 37).size() == 1; }));
}

}  // namespace
