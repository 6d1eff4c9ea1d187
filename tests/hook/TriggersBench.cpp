// What the window-menu trigger adds to opening and closing the system menu (ten inserted items
// against none), and what a hot key costs from the posted service message to the action's run
// against a bare posted-message round trip.
#include <windows.h>

#include <memory>
#include <string>

#include "hook/buttons/CaptionButtonClasses.h"
#include "hook/buttons/HotKeysTrigger.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/Actions.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/WindowExtender.h"
#include "support/KeyboardRoutines.h"
#include "support/SharedIdentifiers.h"
#include "tests/testlib/WinBench.h"

namespace {

using namespace hook;

int gRuns = 0;

// Ten plain menu items, and a run counter.
class TBenchMenuAction : public TAction {
 public:
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override { return kind == TMenuKind::mkNormal; }
  std::string GetMenuStructure(TMenuKind, const std::shared_ptr<IEAAgent>&) override {
    std::string text;
    for (int i = 0; i < 10; ++i)
      text += "\\item={" + FormatMenuItem("item" + std::to_string(i), "Item " + std::to_string(i), true, false, false) + "}";
    return text;
  }

 protected:
  void AddOperations() override {
    GetOperations().Add(CreateOperation("RUN", "", "", "Run", 0));
    SetCurrentOperation(GetOperations().GetItems(0));
    SetNextOperation(GetOperations().GetItems(0));
  }
  bool DoExecute(const std::string&, const std::shared_ptr<IEAAgent>&) override {
    ++gRuns;
    return true;
  }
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
    RegisterItemClass<TBenchMenuAction>("BENCHMENUACTION");
    return true;
  }();
  (void)ready;
}

HWND NewWindow(const wchar_t* caption) {
  return ::CreateWindowExW(0, L"STATIC", caption, WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
}

std::shared_ptr<TWindowExtender> Extend(HWND wnd, const std::string& parts) {
  static auto owner = std::make_shared<TBenchOwner>();
  auto extender = std::dynamic_pointer_cast<TWindowExtender>(CreateItemByClassName(parts, "WINDOWEXTENDER"));
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(wnd);
  return extender;
}

void Pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
}

void OpenAndCloseSystemMenu(HWND wnd) {
  const HMENU menu = ::GetSystemMenu(wnd, FALSE);
  ::SendMessageW(wnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
  ::SendMessageW(wnd, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
}

ZQ_WINBENCH(SystemMenu_NoItemsInserted) {
  Prepare();
  static HWND wnd = NewWindow(L"none");
  static auto extender = Extend(wnd, "\\action=BENCHMENUACTION{\\name=M}\\trigger=WINDOWMENUTRIGGER{\\name=W"
                                     "\\agent={\\action_name=Missing}}");
  state.Run([&] { OpenAndCloseSystemMenu(wnd); });
}

ZQ_WINBENCH(SystemMenu_TenItemsInserted) {
  Prepare();
  static HWND wnd = NewWindow(L"ten");
  static auto extender =
      Extend(wnd, "\\action=BENCHMENUACTION{\\name=M}\\trigger=WINDOWMENUTRIGGER{\\name=W\\agent={\\action_name=M}}");
  state.Run([&] { OpenAndCloseSystemMenu(wnd); });
}

// The system menu as a user opens it: shown by the system's own keyboard path, painted, and
// ended from inside its loop by a message posted before it opened.
constexpr UINT kEndMenu = WM_APP + 7;

LRESULT CALLBACK MenuWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kEndMenu) {
    ::EndMenu();
    return 0;
  }
  return ::DefWindowProcW(wnd, msg, wParam, lParam);
}

HWND NewMenuWindow(const wchar_t* caption) {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MenuWindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZqBenchMenuWindow";
    return ::RegisterClassW(&wc);
  }();
  (void)atom;
  const HWND wnd = ::CreateWindowExW(0, L"ZqBenchMenuWindow", caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300,
                                     200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SetForegroundWindow(wnd);
  Pump();
  return wnd;
}

void ShowSystemMenu(HWND wnd) {
  ::PostMessageW(wnd, kEndMenu, 0, 0);
  ::SendMessageW(wnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  Pump();
}

ZQ_WINBENCH(SystemMenuShown_NoItemsInserted) {
  Prepare();
  static HWND wnd = NewMenuWindow(L"shown none");
  static auto extender = Extend(wnd, "\\action=BENCHMENUACTION{\\name=M}\\trigger=WINDOWMENUTRIGGER{\\name=W"
                                     "\\agent={\\action_name=Missing}}");
  state.Run([&] { ShowSystemMenu(wnd); });
}

ZQ_WINBENCH(SystemMenuShown_TenItemsInserted) {
  Prepare();
  static HWND wnd = NewMenuWindow(L"shown ten");
  static auto extender =
      Extend(wnd, "\\action=BENCHMENUACTION{\\name=M}\\trigger=WINDOWMENUTRIGGER{\\name=W\\agent={\\action_name=M}}");
  state.Run([&] { ShowSystemMenu(wnd); });
}

ZQ_WINBENCH(PostedMessage_RoundTrip) {
  Prepare();
  static HWND wnd = NewWindow(L"post");
  state.Run([&] {
    ::PostMessageW(wnd, WM_NULL, 0, 0);
    Pump();
  });
}

ZQ_WINBENCH(HotKey_SubCode15ToAction) {
  Prepare();
  static HWND wnd = NewWindow(L"key");
  static auto extender = Extend(wnd, "\\action=BENCHMENUACTION{\\name=M}\\trigger=HOTKEYSTRIGGER{\\name=K"
                                     "\\agent={\\action_name=M\\hotkey=Ctrl+Alt+75}}");
  static const ATOM atom = ::GlobalFindAtomA(HotKeyAtomName(kHotKeyCtrl | kHotKeyAlt | 75).c_str());
  state.Run([&] {
    const int before = gRuns;
    PostOwnServiceCode(wnd, svcHotKey, atom);
    Pump();
    if (gRuns == before) ::ExitProcess(3);  // the key must have run the action
  });
}

}  // namespace
