// What the roll-up animation costs against one SetWindowPos to the same height, and what the
// placeholder expansion of a 1 KB caption costs against copying it.
#include <windows.h>

#include <memory>
#include <string>

#include "hook/actions/StateAndCommandActions.h"
#include "hook/actions/WindowRollupAction.h"
#include "hook/core/Activators.h"
#include "hook/core/WindowExtender.h"
#include "support/SharedIdentifiers.h"
#include "support/ShellPlaceholders.h"
#include "tests/hook/BenchWindows.h"
#include "tests/testlib/WinBench.h"

namespace {

using TBenchOwner = zqbench::TNullExtenderOwner;

HWND MakeWindow(const char* cls) { return zqbench::MakePlainWindow(cls, WS_OVERLAPPEDWINDOW, 100, 100, 400, 300); }

void Pump() { zqbench::PumpPending(); }

int Height(HWND wnd) {
  RECT rc{};
  ::GetWindowRect(wnd, &rc);
  return rc.bottom - rc.top;
}

ZQ_WINBENCH(Rollup_OneSetWindowPosEachWay) {
  const HWND wnd = MakeWindow("ZqRollupBenchPlain");
  state.Run([&] {
    ::SetWindowPos(wnd, nullptr, 0, 0, 400, 31, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(wnd, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  });
  ::DestroyWindow(wnd);
}

ZQ_WINBENCH(Rollup_AnimatedUpAndDown) {
  InitSharedIdentifiers();
  hook::RegisterWindowExtenderClass();
  hook::RegisterActivatorClasses();
  hook::RegisterStateAndCommandActions();
  const HWND wnd = MakeWindow("ZqRollupBenchSmooth");
  auto owner = std::make_shared<TBenchOwner>();
  auto extender = std::dynamic_pointer_cast<hook::TWindowExtender>(hook::CreateItemByClassName(
      "\\action=WINDOWROLLUPACTION{\\name=Rollup\\smooth_rollup=True}", "WINDOWEXTENDER"));
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(wnd);
  auto rollup =
      std::dynamic_pointer_cast<hook::TWindowRollupAction>(extender->GetActions()->GetItemByName("Rollup"));
  state.Run([&] {
    rollup->ExecuteOperation("WINDOWROLLUP", nullptr);
    while (rollup->Animation() && rollup->Animation()->InProgress()) Pump(), ::Sleep(0);
    Pump();
    rollup->ExecuteOperation("WINDOWUNROLL", nullptr);
    while (Height(wnd) != 300) Pump(), ::Sleep(0);
  });
  extender->DetachWindow();
  extender->Unbind();
  extender->Done();
  ::DestroyWindow(wnd);
}

const std::string& Caption1K() {
  static const std::string caption = [] {
    std::string text;
    while (text.size() < 1024) text += "A \"quoted\" caption with C:\\paths\\ and %pid% inside; ";
    text.resize(1024);
    return text;
  }();
  return caption;
}

volatile size_t gSink = 0;

ZQ_WINBENCH(Placeholders_Copy1KCaption) {
  state.Run([&] {
    std::string copy = "--caption " + Caption1K();
    gSink = gSink + copy.size();
  });
}

ZQ_WINBENCH(Placeholders_Expand1KCaption) {
  const std::vector<TShellPlaceholder> values = {{"hwnd", "655914"}, {"caption", Caption1K()}, {"pid", "42"}};
  state.Run([&] {
    std::string line = ExpandShellPlaceholders("--caption %caption%", values);
    gSink = gSink + line.size();
  });
}

}  // namespace
