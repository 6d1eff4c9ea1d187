// What the caption buttons add to a window's own work: a frame repaint (RedrawWindow with
// RDW_FRAME | RDW_UPDATENOW) with five buttons against the same window without a rule, and a
// WM_NCHITTEST through the extender against the unhooked window. The frame path is chosen through
// the composition seam, as Wine does not composite. And a click on a stay-on-top button of a window
// in another process until that process's window is seen topmost from here, against one
// SendMessage round trip to the same window.
// The goals are the paired rows: each carries its ratio to the window without the buttons.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "hook/actions/StayOnTopAction.h"
#include "hook/buttons/CaptionButtonAgent.h"
#include "hook/buttons/CaptionButtonClasses.h"
#include "hook/buttons/CaptionButtonTrigger.h"
#include "hook/core/Actions.h"
#include "hook/core/IconManager.h"
#include "hook/core/WindowExtender.h"
#include "skins/SkinImages.h"
#include "support/DwmApi.h"
#include "support/Handles.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/BenchWindows.h"
#include "tests/testlib/WinBench.h"

namespace {

using namespace hook;

class TBenchAction : public TAction {
 protected:
  void AddOperations() override {
    GetOperations().Add(CreateOperation("RUN", "", "", "Run", 0));
    SetCurrentOperation(GetOperations().GetItems(0));
    SetNextOperation(GetOperations().GetItems(0));
  }
  bool DoExecute(const std::string&, const std::shared_ptr<IEAAgent>&) override { return true; }
};

class TBenchOwner : public TAbstractItem, public IWindowExtenderOwner {
 public:
  void OnClose(const std::shared_ptr<IWindowExtender>&, uint32_t) override {}
  TRuleInfo GetWindowRuleInfo(HWND) override { return {}; }
  std::string GetWindowRuleSkin() override { return {}; }
};

void Prepare() {
  static const bool ready = [] {
    InitSharedIdentifiers();
    RegisterWindowExtenderClass();
    RegisterCaptionButtonClasses();
    RegisterItemClass<TBenchAction>("BENCHBUTTONACTION");
    TDwmApiBindings bindings = DwmApiBindings();
    bindings.DwmIsCompositionEnabled = [](BOOL* enabled) -> HRESULT WINAPI {
      *enabled = FALSE;
      return S_OK;
    };
    ReplaceDwmApiBindingsForTesting(bindings);
    auto pool = std::make_shared<TIconManagerPool>();
    auto& center = skins::SkinManagerPool();
    center.DefaultManager();
    pool->SetIconManagerParamsString(center.GetSkinsText());
    SetIconManagerPool(pool);
    return true;
  }();
  (void)ready;
}

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

HWND NewWindow(const wchar_t* caption) {
  const HWND wnd = ::CreateWindowExW(0, L"STATIC", caption, WS_OVERLAPPEDWINDOW, 100, 100, 600, 300, nullptr,
                                     nullptr, nullptr, nullptr);
  ::ShowWindow(wnd, SW_SHOWNA);
  Pump();
  return wnd;
}

std::shared_ptr<TWindowExtender> Attach(HWND wnd, const std::string& params) {
  static auto owner = std::make_shared<TBenchOwner>();
  auto extender = std::dynamic_pointer_cast<TWindowExtender>(CreateItemByClassName(params, "WINDOWEXTENDER"));
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(wnd);
  Pump();
  return extender;
}

std::shared_ptr<TWindowExtender> FiveButtons(HWND wnd) {
  std::string agents;
  for (int i = 0; i < 5; ++i) agents += "\\agent={\\name=B" + std::to_string(i) + "\\action_name=A}";
  return Attach(wnd,
                "\\action=BENCHBUTTONACTION{\\name=A}\\trigger=CAPTIONBUTTONTRIGGER{\\name=Buttons\\skin=" + agents + "}");
}

void Repaint(HWND wnd) {
  ::RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

LPARAM CaptionCentre(HWND wnd) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  return MAKELPARAM((r.left + r.right) / 2, r.top + ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2);
}

ZQ_WINBENCH(FrameRepaint_NoRule) {
  Prepare();
  static HWND wnd = NewWindow(L"plain");
  state.Run([&] { Repaint(wnd); });
}

ZQ_WINBENCH(FrameRepaint_FiveButtons) {
  Prepare();
  static HWND wnd = NewWindow(L"buttons");
  static auto extender = FiveButtons(wnd);
  state.Run([&] { Repaint(wnd); });
}

ZQ_WINBENCH(NcHitTest_Unhooked) {
  Prepare();
  static HWND wnd = NewWindow(L"plain hit");
  static const LPARAM at = CaptionCentre(wnd);
  state.Run([&] { ::SendMessageW(wnd, WM_NCHITTEST, 0, at); });
}

ZQ_WINBENCH(NcHitTest_FiveButtons) {
  Prepare();
  static HWND wnd = NewWindow(L"buttons hit");
  static auto extender = FiveButtons(wnd);
  static const LPARAM at = CaptionCentre(wnd);
  state.Run([&] { ::SendMessageW(wnd, WM_NCHITTEST, 0, at); });
}

// The same two comparisons paired in one run (short batches in turn, the fastest of each kept):
// two windows side by side below the others, neither covering the other.
HWND PairedPlainWindow() {
  static HWND wnd = [] {
    const HWND w = NewWindow(L"paired plain");
    ::SetWindowPos(w, HWND_TOP, 20, 520, 600, 300, SWP_NOACTIVATE);
    Pump();
    return w;
  }();
  return wnd;
}

HWND PairedButtonsWindow() {
  static HWND wnd = [] {
    const HWND w = NewWindow(L"paired buttons");
    ::SetWindowPos(w, HWND_TOP, 640, 520, 600, 300, SWP_NOACTIVATE);
    Pump();
    static auto extender = FiveButtons(w);
    return w;
  }();
  return wnd;
}

ZQ_WINBENCH(FrameRepaint_FiveButtonsPaired) {
  Prepare();
  const HWND plain = PairedPlainWindow(), buttons = PairedButtonsWindow();
  zqbench::ReportPaired(state, zqbench::Paired(4, 40, [&] { Repaint(buttons); }, [&] { Repaint(plain); }),
                        "the frame without a rule");
}

ZQ_WINBENCH(NcHitTest_FiveButtonsPaired) {
  Prepare();
  const HWND plain = PairedPlainWindow(), buttons = PairedButtonsWindow();
  const LPARAM plainAt = CaptionCentre(plain), buttonsAt = CaptionCentre(buttons);
  zqbench::ReportPaired(state,
                        zqbench::Paired(1000, 200, [&] { ::SendMessageW(buttons, WM_NCHITTEST, 0, buttonsAt); },
                                        [&] { ::SendMessageW(plain, WM_NCHITTEST, 0, plainAt); }),
                        "the unhooked window");
}

// The floor of the hit test through an extender: one without parts, against the same reference.
ZQ_WINBENCH(NcHitTest_ExtenderNoPartsPaired) {
  Prepare();
  const HWND plain = PairedPlainWindow();
  static HWND bare = [] {
    const HWND w = NewWindow(L"paired bare");
    ::SetWindowPos(w, HWND_TOP, 640, 200, 600, 300, SWP_NOACTIVATE);
    static auto extender = Attach(w, "");
    return w;
  }();
  const LPARAM plainAt = CaptionCentre(plain), bareAt = CaptionCentre(bare);
  zqbench::ReportPaired(state,
                        zqbench::Paired(1000, 200, [&] { ::SendMessageW(bare, WM_NCHITTEST, 0, bareAt); },
                                        [&] { ::SendMessageW(plain, WM_NCHITTEST, 0, plainAt); }),
                        "the unhooked window");
}

// ---- a page painting in a window that paints its title bar with its page (the Chromium kind):
// the buttons are painted again after each one; another window's page painting costs nothing more.

HWND NewBrowserWindow(const wchar_t* caption) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Chrome_WidgetWin_1";
    return ::RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  const HWND wnd = ::CreateWindowExW(0, L"Chrome_WidgetWin_1", caption, WS_OVERLAPPEDWINDOW, 100, 100, 600, 300,
                                     nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::ShowWindow(wnd, SW_SHOWNA);
  Pump();
  return wnd;
}

void PaintPage(HWND wnd) {
  ::InvalidateRect(wnd, nullptr, FALSE);
  ::UpdateWindow(wnd);
}

ZQ_WINBENCH(PagePaint_Browser_NoRule) {
  Prepare();
  static HWND wnd = NewBrowserWindow(L"browser plain");
  state.Run([&] { PaintPage(wnd); });
}

ZQ_WINBENCH(PagePaint_Browser_FiveButtons) {
  Prepare();
  static HWND wnd = NewBrowserWindow(L"browser buttons");
  static auto extender = FiveButtons(wnd);
  state.Run([&] { PaintPage(wnd); });
}

ZQ_WINBENCH(PagePaint_Other_FiveButtons) {
  Prepare();
  static HWND wnd = NewWindow(L"other buttons");
  static auto extender = FiveButtons(wnd);
  state.Run([&] { PaintPage(wnd); });
}

// ---- click to topmost across processes

// The target process: this program started again with the switch and the benchmark's event
// names. Its window carries one stay-on-top button; the button's screen centre goes to the
// window's properties, where the measuring process reads it.
constexpr char kTargetSwitch[] = "--topmost-target";
constexpr wchar_t kTargetClass[] = L"ZqBenchTopmostTarget";
constexpr char kCentreXProp[] = "ZqBenchButtonX";
constexpr char kCentreYProp[] = "ZqBenchButtonY";

std::string QuitEventName(DWORD parent) {
  return "ZqBenchTopmostQuit" + std::to_string(parent);
}

int RunTopmostTarget(DWORD parent) {
  Prepare();
  RegisterStayOnTopActionClass();
  TUniqueHandle quit(::OpenEventA(SYNCHRONIZE, FALSE, QuitEventName(parent).c_str()));
  if (!quit) return 2;
  WNDCLASSW wc{};
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kTargetClass;
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ::RegisterClassW(&wc);
  const HWND wnd = ::CreateWindowExW(0, kTargetClass, std::to_wstring(parent).c_str(), WS_OVERLAPPEDWINDOW, 140, 140,
                                     600, 300, nullptr, nullptr, wc.hInstance, nullptr);
  if (!wnd) return 3;
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  ::SetForegroundWindow(wnd);
  Pump();
  const auto extender = Attach(wnd,
                               "\\action=STAYONTOPACTION{\\name=StayOnTop}\\trigger=CAPTIONBUTTONTRIGGER{\\name=Buttons\\skin="
                               "\\agent={\\name=B\\action_name=StayOnTop\\action_kind=next}}");
  const auto trigger =
      std::dynamic_pointer_cast<TEACaptionButtonTrigger>(extender->GetTriggers()->GetItemByName("Buttons"));
  const auto agent =
      trigger ? std::dynamic_pointer_cast<TEACaptionButtonAgent>(trigger->GetAgents().GetItems(0)) : nullptr;
  if (!agent) return 4;
  const RECT r = agent->GetScreenRect();
  ::SetPropA(wnd, kCentreXProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>((r.left + r.right) / 2)));
  ::SetPropA(wnd, kCentreYProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>((r.top + r.bottom) / 2)));
  for (;;) {
    const HANDLE quitHandle = quit.get();
    const DWORD got = ::MsgWaitForMultipleObjects(1, &quitHandle, FALSE, 120000, QS_ALLINPUT);
    if (got != WAIT_OBJECT_0 + 1) break;
    Pump();
  }
  extender->DetachWindow();
  ::DestroyWindow(wnd);
  return 0;
}

// Started again with the switch, this program is the target and never reaches the benchmarks.
const bool kIsTopmostTarget = [] {
  const std::string line = ::GetCommandLineA();
  const auto at = line.find(kTargetSwitch);
  if (at == std::string::npos) return false;
  ::ExitProcess(static_cast<UINT>(RunTopmostTarget(std::stoul(line.substr(at + sizeof(kTargetSwitch))))));
  return true;
}();

// The target process with its window, ended with the benchmark.
class TTopmostTarget {
 public:
  TTopmostTarget() : FQuit(::CreateEventA(nullptr, TRUE, FALSE, QuitEventName(::GetCurrentProcessId()).c_str())) {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string cmd = "\"" + std::string(path) + "\" " + kTargetSwitch + " " + std::to_string(::GetCurrentProcessId());
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    ::CloseHandle(pi.hThread);
    FProcess.reset(pi.hProcess);
    const std::wstring caption = std::to_wstring(::GetCurrentProcessId());
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 60000; ::Sleep(10)) {
      const HWND wnd = ::FindWindowW(kTargetClass, caption.c_str());
      if (wnd && ::GetPropA(wnd, kCentreYProp)) {
        FWnd = wnd;
        FCentre = POINT{static_cast<LONG>(reinterpret_cast<INT_PTR>(::GetPropA(wnd, kCentreXProp))),
                        static_cast<LONG>(reinterpret_cast<INT_PTR>(::GetPropA(wnd, kCentreYProp)))};
        break;
      }
      if (::WaitForSingleObject(FProcess.get(), 0) == WAIT_OBJECT_0) break;
    }
  }
  ~TTopmostTarget() {
    ::SetEvent(FQuit.get());
    if (FProcess && ::WaitForSingleObject(FProcess.get(), 10000) != WAIT_OBJECT_0) ::TerminateProcess(FProcess.get(), 1);
  }
  TTopmostTarget(const TTopmostTarget&) = delete;
  TTopmostTarget& operator=(const TTopmostTarget&) = delete;

  HWND Wnd() const { return FWnd; }
  POINT Centre() const { return FCentre; }
  bool Topmost() const { return (::GetWindowLongPtrW(FWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

  // Waits until the window's topmost state is the one asked for; false after five seconds.
  bool WaitTopmost(bool on) const {
    for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 5000;)
      if (Topmost() == on) return true;
    return false;
  }

 private:
  TUniqueHandle FQuit;
  TUniqueHandle FProcess;
  HWND FWnd = nullptr;
  POINT FCentre{};
};

void SendClick(POINT at) {
  const int cx = ::GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1, cy = ::GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1;
  INPUT input[3]{};
  input[0].type = INPUT_MOUSE;
  input[0].mi.dx = (at.x - ::GetSystemMetrics(SM_XVIRTUALSCREEN)) * 65535 / cx;
  input[0].mi.dy = (at.y - ::GetSystemMetrics(SM_YVIRTUALSCREEN)) * 65535 / cy;
  input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  input[1] = input[0];
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  input[2] = input[0];
  input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  ::SendInput(3, input, sizeof(INPUT));
}

TTopmostTarget& Target() {
  static TTopmostTarget target;
  return target;
}

// The yardstick: one message to the target's thread and its answer.
ZQ_WINBENCH(ClickToTopmost_SendMessageRoundTrip) {
  if (!Target().Wnd()) return;
  state.Run([&] { ::SendMessageW(Target().Wnd(), WM_NULL, 0, 0); });
}

// A real click (SendInput) on the button; each click turns the state over.
ZQ_WINBENCH(ClickToTopmost_RealClick) {
  const auto& target = Target();
  if (!target.Wnd()) return;
  ::SetForegroundWindow(target.Wnd());
  if (::GetAncestor(::WindowFromPoint(target.Centre()), GA_ROOT) != target.Wnd()) {
    std::fprintf(stderr, "another window covers the button: no real clicks\n");
    return;
  }
  state.Run([&] {
    const bool want = !target.Topmost();
    SendClick(target.Centre());
    if (!target.WaitTopmost(want)) std::fprintf(stderr, "the click did not turn the topmost state over\n");
  });
}

// The press and release posted as frame messages: the target's own work without the input queue.
ZQ_WINBENCH(ClickToTopmost_PostedPress) {
  const auto& target = Target();
  if (!target.Wnd()) return;
  const LPARAM at = MAKELPARAM(target.Centre().x, target.Centre().y);
  state.Run([&] {
    const bool want = !target.Topmost();
    ::PostMessageW(target.Wnd(), WM_NCLBUTTONDOWN, HTCAPTION, at);
    ::PostMessageW(target.Wnd(), WM_NCLBUTTONUP, HTCAPTION, at);
    if (!target.WaitTopmost(want)) std::fprintf(stderr, "the press did not turn the topmost state over\n");
  });
}

}  // namespace
