// What hiding a window behind a tray icon and bringing it back costs against a plain
// ShowWindow(SW_HIDE) and ShowWindow(SW_SHOW) of the same window, and what one step of the edge
// icon's drag costs with the snapping object against without it.
#include <windows.h>

#include <memory>
#include <string>

#include "hook/actions/AltMinimizeAction.h"
#include "hook/actions/AltMinimizeRoutines.h"
#include "hook/core/Activators.h"
#include "hook/core/WindowExtender.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/BenchWindows.h"
#include "tests/testlib/WinBench.h"

namespace {

using TBenchOwner = zqbench::TNullExtenderOwner;

HWND MakeWindow(const char* cls, DWORD style) { return zqbench::MakePlainWindow(cls, style, 100, 100, 400, 300); }

// The shell's part is not what is measured: the notification area answers at once.
BOOL WINAPI InstantShell(DWORD, PNOTIFYICONDATAW) {
  return TRUE;
}

void Pump() { zqbench::PumpPending(); }

constexpr DWORD kNoMinimizeBox = WS_OVERLAPPEDWINDOW & ~WS_MINIMIZEBOX;

ZQ_WINBENCH(AltMinimize_PlainHideAndShow) {
  const HWND wnd = MakeWindow("ZqAmaBenchPlain", kNoMinimizeBox);
  state.Run([&] {
    ::ShowWindow(wnd, SW_HIDE);
    ::ShowWindow(wnd, SW_SHOW);
    Pump();
  });
  ::DestroyWindow(wnd);
}

ZQ_WINBENCH(AltMinimize_HideToTrayAndRestore) {
  InitSharedIdentifiers();
  hook::RegisterWindowExtenderClass();
  hook::RegisterActivatorClasses();
  hook::RegisterAltMinimizeAction();
  hook::altminimize::SetShellNotifyIconForTesting(&InstantShell);
  const HWND wnd = MakeWindow("ZqAmaBenchAction", kNoMinimizeBox);
  auto owner = std::make_shared<TBenchOwner>();
  auto extender = std::dynamic_pointer_cast<hook::TWindowExtender>(
      hook::CreateItemByClassName("\\action=ALTMINIMIZEACTION{\\name=Ama}", "WINDOWEXTENDER"));
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(wnd);
  auto action = std::dynamic_pointer_cast<hook::TAltMinimizeAction>(extender->GetActions()->GetItemByName("Ama"));
  const auto context = hook::MakeContextAgent(nullptr, "\\minimize_mode=tray");
  state.Run([&] {
    action->ExecuteOperation("ALTMINIMIZEON", context);
    action->ExecuteOperation("ALTMINIMIZEOFF", nullptr);
    Pump();
  });
  extender->DetachWindow();
  extender->Unbind();
  extender->Done();
  hook::altminimize::SetShellNotifyIconForTesting(nullptr);
  ::DestroyWindow(wnd);
}

// One drag step: the tracker's arithmetic and the icon window's move, with and without a snapping
// object that sees the step.
class TNoSnap : public hook::altminimize::IDragSnap {
 public:
  void BeginDrag(TPoint) override {}
  void Moving(TRect&) override {}
  void EndDrag() override {}
};

class TGridSnap : public hook::altminimize::IDragSnap {
 public:
  void BeginDrag(TPoint) override {}
  void Moving(TRect& r) override {
    // Borders of a 1280 x 1024 screen and a margin of 10, as the snapping object would check.
    const int32_t w = r.right - r.left;
    if (r.left < 10) r.left = 0;
    if (r.left + w > 1270) r.left = 1280 - w;
    r.right = r.left + w;
  }
  void EndDrag() override {}
};

void DragSteps(zqbench::State& state, hook::altminimize::IDragSnap& snap, const char* cls) {
  const HWND wnd = MakeWindow(cls, WS_POPUP);
  hook::altminimize::TEdgeDragTracker drag;
  int32_t left = 500, top = 500;
  drag.Press({11, 11});
  int step = 0;
  state.Run([&] {
    const int dx = (step++ & 1) ? 7 : -7;
    if (drag.Move({11 + dx, 11}, left, top, 22, 22, snap))
      ::SetWindowPos(wnd, HWND_TOPMOST, left, top, 22, 22, SWP_NOACTIVATE);
  });
  ::DestroyWindow(wnd);
}

ZQ_WINBENCH(AltMinimize_DragStepWithoutSnap) {
  TNoSnap snap;
  DragSteps(state, snap, "ZqAmaBenchDragPlain");
}

ZQ_WINBENCH(AltMinimize_DragStepWithSnap) {
  TGridSnap snap;
  DragSteps(state, snap, "ZqAmaBenchDragSnap");
}

}  // namespace
