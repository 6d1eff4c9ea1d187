// What snapping costs: one WM_MOVING step of a window with the edge-snapping and edge-zone actions
// among 30 other windows against the same step of a window without a rule, and the collection of
// the other windows' edges at the start of a loop against one EnumWindows pass that reads each
// window's rectangle.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "hook/actions/AeroSnapAction.h"
#include "hook/actions/SnapActions.h"
#include "hook/actions/SnapWindowAction.h"
#include "hook/core/Activators.h"
#include "hook/core/WindowExtender.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/BenchWindows.h"
#include "tests/testlib/WinBench.h"

namespace {

using TBenchOwner = zqbench::TNullExtenderOwner;

HWND MakeWindow(const char* cls, int x, int y) {
  return zqbench::MakePlainWindow(cls, WS_OVERLAPPEDWINDOW, x, y, 300, 200);
}

// Thirty windows spread over the desktop, the subject last (on top).
std::vector<HWND> Crowd() {
  std::vector<HWND> windows;
  for (int i = 0; i < 30; ++i) windows.push_back(MakeWindow("ZqSnapBenchCrowd", 20 + (i % 6) * 160, 20 + (i / 6) * 150));
  return windows;
}

void DestroyAll(const std::vector<HWND>& windows) {
  for (HWND w : windows) ::DestroyWindow(w);
}

std::shared_ptr<hook::TWindowExtender> AttachSnapping(HWND wnd, const std::shared_ptr<TBenchOwner>& owner,
                                                     const std::string& actions) {
  InitSharedIdentifiers();
  hook::RegisterWindowExtenderClass();
  hook::RegisterActivatorClasses();
  hook::RegisterSnapActions();
  auto extender =
      std::dynamic_pointer_cast<hook::TWindowExtender>(hook::CreateItemByClassName(actions, "WINDOWEXTENDER"));
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(wnd);
  return extender;
}

void Detach(const std::shared_ptr<hook::TWindowExtender>& extender) {
  extender->DetachWindow();
  extender->Unbind();
  extender->Done();
}

// A step in the middle of the desktop, where nothing snaps: the cost paid on every pointer move.
void MovingStep(HWND wnd) {
  RECT r{500, 400, 800, 600};
  ::SendMessageW(wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
}

constexpr char kBothActions[] =
    "\\action=SNAPWINDOWACTION{\\name=Snap\\snap_to_borders=True\\snap_to_windows=True}"
    "\\action=AEROSNAPACTION{\\name=AeroSnap\\use_preview=False}";

// Times moving steps of a window among the crowd inside one move loop. Without actions the window has no
// rule at all; with the edge-snapping action the loop starts with a caption press, as a user's drag does.
void TimeMovingSteps(::zqbench::State& state, const char* windowClass, const char* actions) {
  const auto crowd = Crowd();
  const HWND wnd = MakeWindow(windowClass, 500, 400);
  auto owner = std::make_shared<TBenchOwner>();
  std::shared_ptr<hook::TWindowExtender> extender;
  if (actions) {
    extender = AttachSnapping(wnd, owner, actions);
    if (auto snap = std::dynamic_pointer_cast<hook::TSnapWindowAction>(extender->GetActions()->GetItemByName("Snap"))) {
      hook::TMessage press{WM_NCLBUTTONDOWN, HTCAPTION, 0, 0};
      snap->BeforeMessage(press);
    }
  }
  ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
  state.Run([&] { MovingStep(wnd); });
  ::SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
  if (extender) Detach(extender);
  ::DestroyWindow(wnd);
  DestroyAll(crowd);
}

ZQ_WINBENCH(Snap_MovingWithoutRule) { TimeMovingSteps(state, "ZqSnapBenchPlain", nullptr); }

ZQ_WINBENCH(Snap_MovingWithSnapAndAeroSnap) { TimeMovingSteps(state, "ZqSnapBenchRule", kBothActions); }

// The parts of the step: the extender with each action alone.
ZQ_WINBENCH(Snap_MovingWithSnapOnly) {
  TimeMovingSteps(state, "ZqSnapBenchSnapOnly",
                  "\\action=SNAPWINDOWACTION{\\name=Snap\\snap_to_borders=True\\snap_to_windows=True}");
}

ZQ_WINBENCH(Snap_MovingWithBordersOnly) {
  TimeMovingSteps(state, "ZqSnapBenchBorders", "\\action=SNAPWINDOWACTION{\\name=Snap\\snap_to_borders=True}");
}

ZQ_WINBENCH(Snap_MovingWithAeroSnapOnly) {
  TimeMovingSteps(state, "ZqSnapBenchAeroOnly", "\\action=AEROSNAPACTION{\\name=AeroSnap\\use_preview=False}");
}

ZQ_WINBENCH(Snap_MovingWithAnEmptyRule) { TimeMovingSteps(state, "ZqSnapBenchEmpty", ""); }

BOOL CALLBACK ReadRect(HWND wnd, LPARAM param) {
  RECT r{};
  ::GetWindowRect(wnd, &r);
  *reinterpret_cast<LONG*>(param) += r.left;
  return TRUE;
}

ZQ_WINBENCH(Snap_EnumWindowsReadingRects) {
  const auto crowd = Crowd();
  LONG sum = 0;
  state.Run([&] { ::EnumWindows(ReadRect, reinterpret_cast<LPARAM>(&sum)); });
  DestroyAll(crowd);
}

ZQ_WINBENCH(Snap_CollectTargetsAtLoopStart) {
  const auto crowd = Crowd();
  const HWND wnd = MakeWindow("ZqSnapBenchCollect", 500, 400);
  auto owner = std::make_shared<TBenchOwner>();
  auto extender = AttachSnapping(wnd, owner, kBothActions);
  state.Run([&] {
    ::SendMessageW(wnd, WM_ENTERSIZEMOVE, 0, 0);
    ::SendMessageW(wnd, WM_EXITSIZEMOVE, 0, 0);
  });
  Detach(extender);
  ::DestroyWindow(wnd);
  DestroyAll(crowd);
}

}  // namespace
