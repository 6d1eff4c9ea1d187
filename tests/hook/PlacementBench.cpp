// What moving a window to the other monitor and resizing it cost against one SetWindowPos to the
// same rectangle, and what opening the monitor selector costs against showing a plain popup (the
// virtual desktop split into two monitors by a fixture).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hook/actions/MonitorSelector.h"
#include "hook/actions/MoveToMonitorAction.h"
#include "hook/actions/PlacementActions.h"
#include "hook/actions/ResizeWindowAction.h"
#include "hook/core/Activators.h"
#include "hook/core/WindowExtender.h"
#include "support/MonitorTopology.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/BenchWindows.h"
#include "tests/testlib/WinBench.h"

namespace {

using TBenchOwner = zqbench::TNullExtenderOwner;

HWND MakeWindow(const char* cls) { return zqbench::MakePlainWindow(cls, WS_OVERLAPPEDWINDOW, 64, 98, 320, 240); }

void Pump() { zqbench::PumpPending(); }

std::shared_ptr<TFixtureMonitorTopology> TwoMonitors() {
  std::vector<TFixtureOutput> outputs(2);
  outputs[0].DesktopRect = {0, 0, 640, 1024};
  outputs[0].WorkRect = {0, 0, 640, 984};
  outputs[1].DesktopRect = {640, 0, 1280, 1024};
  outputs[1].WorkRect = {640, 0, 1280, 984};
  return std::make_shared<TFixtureMonitorTopology>(outputs);
}

struct TAttached {
  std::shared_ptr<TBenchOwner> Owner = std::make_shared<TBenchOwner>();
  std::shared_ptr<hook::TWindowExtender> Extender;
  TAttached(HWND wnd, const std::string& actions) {
    InitSharedIdentifiers();
    hook::RegisterWindowExtenderClass();
    hook::RegisterActivatorClasses();
    hook::RegisterPlacementActions();
    Extender = std::dynamic_pointer_cast<hook::TWindowExtender>(hook::CreateItemByClassName(actions, "WINDOWEXTENDER"));
    Extender->Init(Owner);
    Extender->Bind();
    Extender->AttachWindow(wnd);
  }
  ~TAttached() {
    Extender->DetachWindow();
    Extender->Unbind();
    Extender->Done();
  }
};

ZQ_WINBENCH(Placement_SetWindowPosAcrossAndBack) {
  const HWND wnd = MakeWindow("ZqPlaceBenchPlain");
  state.Run([&] {
    // The same flags the action uses when the size stays.
    ::SetWindowPos(wnd, nullptr, 704, 98, 320, 240, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    ::SetWindowPos(wnd, nullptr, 64, 98, 320, 240, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  });
  ::DestroyWindow(wnd);
}

ZQ_WINBENCH(Placement_MoveToMonitorAcrossAndBack) {
  TScopedMonitorTopology topology(TwoMonitors());
  const HWND wnd = MakeWindow("ZqPlaceBenchMove");
  {
    TAttached attached(wnd, "\\action=MOVETOMONITORACTION{\\name=Move}");
    auto move = std::dynamic_pointer_cast<hook::TMoveToMonitorAction>(
        attached.Extender->GetActions()->GetItemByName("Move"));
    const auto next = hook::MakeContextAgent(nullptr, "\\monitor_index=-1");
    // A run that moves nothing would measure nothing.
    if (!move || !move->ExecuteOperation("MOVETOMONITOR", next) || !move->ExecuteOperation("MOVETOMONITOR", next)) {
      std::fprintf(stderr, "the move-to-monitor action does not move the window\n");
      std::exit(1);
    }
    state.Run([&] {
      move->ExecuteOperation("MOVETOMONITOR", next);
      move->ExecuteOperation("MOVETOMONITOR", next);
    });
  }
  ::DestroyWindow(wnd);
}

ZQ_WINBENCH(Placement_SetWindowPosResizeAndBack) {
  const HWND wnd = MakeWindow("ZqPlaceBenchPlainSize");
  state.Run([&] {
    ::SetWindowPos(wnd, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(wnd, nullptr, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
  ::DestroyWindow(wnd);
}

ZQ_WINBENCH(Placement_ResizeWindowAndRestore) {
  TScopedMonitorTopology topology(TwoMonitors());
  const HWND wnd = MakeWindow("ZqPlaceBenchResize");
  {
    TAttached attached(wnd, "\\action=RESIZEWINDOWACTION{\\name=Resize}");
    auto resize = std::dynamic_pointer_cast<hook::TResizeWindowAction>(
        attached.Extender->GetActions()->GetItemByName("Resize"));
    const auto size = hook::MakeContextAgent(nullptr, "\\window_size=400x300");
    if (!resize || !resize->ExecuteOperation("RESIZEWINDOW", size) || !resize->ExecuteOperation("RESTORESIZE", nullptr)) {
      std::fprintf(stderr, "the resize action does not resize the window\n");
      std::exit(1);
    }
    state.Run([&] {
      resize->ExecuteOperation("RESIZEWINDOW", size);
      resize->ExecuteOperation("RESTORESIZE", nullptr);
    });
  }
  ::DestroyWindow(wnd);
}

DWORD WINAPI PopupThread(void* param) {
  HWND popup = ::CreateWindowExA(WS_EX_TOOLWINDOW, "ZqPlaceBenchPopup", "pick", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                 100, 100, 400, 124, nullptr, nullptr, nullptr, nullptr);
  ::SetWindowPos(popup, HWND_TOPMOST, 100, 100, 400, 124, SWP_SHOWWINDOW);
  ::SetEvent(static_cast<HANDLE>(param));
  ::DestroyWindow(popup);
  return 0;
}

// A plain popup made and shown on a thread of its own, as the selector is.
ZQ_WINBENCH(Placement_PlainPopupOnAThread) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &::DefWindowProcA;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZqPlaceBenchPopup";
  ::RegisterClassA(&wc);
  state.Run([&] {
    HANDLE shown = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = ::CreateThread(nullptr, 0, &PopupThread, shown, 0, nullptr);
    ::WaitForSingleObject(shown, INFINITE);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    ::CloseHandle(shown);
  });
}

class TOpenedOwner : public hook::IMonitorSelectorOwner {
 public:
  void OnSelectorOpened() override { ::SetEvent(Opened); }
  void OnSelectorClosed() override {
    if (auto s = Selector.lock()) s->Done();
  }
  void OnHotItemChanged(int) override {}
  void OnMouseButtonDown(int, POINT) override {}
  void OnMouseButtonUp(int, int, bool, POINT, TSnapKind) override {}
  void OnKeyDown(WPARAM) override {}
  HANDLE Opened = nullptr;
  std::weak_ptr<hook::TMonitorSelector> Selector;
};

ZQ_WINBENCH(Placement_SelectorInitToOpened) {
  TScopedMonitorTopology topology(TwoMonitors());
  state.Run([&] {
    auto owner = std::make_shared<TOpenedOwner>();
    owner->Opened = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto selector = std::make_shared<hook::TMonitorSelector>(owner, nullptr, "pick", true, false);
    owner->Selector = selector;
    selector->Init();
    ::WaitForSingleObject(owner->Opened, INFINITE);
    selector->Close();
    while (!selector->ThreadEnded()) Pump(), ::Sleep(0);
    ::CloseHandle(owner->Opened);
  });
}

}  // namespace
