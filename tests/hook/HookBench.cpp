// The cost the library adds to every message of every hooked thread: the message hook for a
// message no rule concerns, against a procedure that only passes the call on; the same with rules
// published, for each hook procedure and for a move of a window no rule matches, each paired with
// its reference in one run; a call through the per-thread stub, against a direct call of its
// target; and the memory the library adds to an idle process.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "hook/core/EmbeddedApplication.h"
#include "hook/core/HookProcedures.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/ProcessHook.h"
#include "hook/core/RuleDispatcher.h"
#include "hook/core/ThreadHooks.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "tests/hook/BenchWindows.h"
#include "tests/hook/RuleImageBuilder.h"
#include "tests/hook/TestRulePublisher.h"
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

namespace {

using zqbench::Paired;
using zqbench::ReportPaired;

LRESULT CALLBACK PassOnlyProc(int code, WPARAM wParam, LPARAM lParam) noexcept {
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND BenchWindow() {
  static HWND window = ::CreateWindowExA(0, "STATIC", "bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  return window;
}

void PrepareLibraryState() {
  static const bool ready = [] {
    hook::OpenProcessLocalStorage();
    hook::ClassifyHostForHooks();
    hook::CreateThreadHookList();
    return true;
  }();
  (void)ready;
}

volatile LRESULT gSink = 0;

ZQ_WINBENCH(GetMsgHook_PassOnly) {
  MSG msg{BenchWindow(), WM_TIMER, 1, 0, 0, {0, 0}};
  state.Run([&] { gSink = PassOnlyProc(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg)); });
}

ZQ_WINBENCH(GetMsgHook_NoRuleMatches) {
  PrepareLibraryState();
  MSG msg{BenchWindow(), WM_TIMER, 1, 0, 0, {0, 0}};
  state.Run([&] {
    msg.message = WM_TIMER;
    gSink = hook::GetMsgHookProc(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
  });
}

// ---- rules published

// The dispatcher as the process's hook, with one rule that fits no window of this program.
bool PublishRules() {
  static const bool published = [] {
    PrepareLibraryState();
    try {
      static zqtest::TTestRulePublisher publisher(AnsiToWide(zqtest::ThisProgramFolder()));
      publisher.Publish(ruletest::Build({ruletest::Rule("BenchRule", {ruletest::Cls("ZqlNoBenchClass")},
                                                        "\\window_rule_name=" + StrToHex("BenchRule") + "\\x=31")}));
      static const auto dispatcher = std::make_shared<hook::TRuleDispatcher>();
      dispatcher->Init(nullptr);
      return hook::HasProcessHook();
    } catch (...) {
      return false;
    }
  }();
  if (!published) std::printf("rules could not be published (another center on this desktop?)\n");
  return published;
}

// A window no rule matches, known to the dispatcher.
HWND UnmatchedWindow() {
  static HWND window = [] {
    HWND w = ::CreateWindowExW(0, L"STATIC", L"bench window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 120,
                               nullptr, nullptr, nullptr, nullptr);
    if (const auto hook = hook::GetProcessHook()) hook->FilterAndRegisterWindow(w, hook::erDefault, false);
    return w;
  }();
  return window;
}

// A send-hook procedure called with a record, paired with the pass-only procedure.
void PairWithPassOnly(zqbench::State& state, HOOKPROC procedure, const void* record, int perBatch) {
  const auto lp = reinterpret_cast<LPARAM>(record);
  ReportPaired(state,
               Paired(perBatch, 300, [&] { gSink = procedure(HC_ACTION, 0, lp); },
                      [&] { gSink = PassOnlyProc(HC_ACTION, 0, lp); }),
               "pass-only");
}

ZQ_WINBENCH(CallWndProc_RulesPublished) {
  if (!PublishRules()) return;
  const CWPSTRUCT call{0, 0, WM_USER + 5, UnmatchedWindow()};
  PairWithPassOnly(state, &hook::CallWndProcHookProc, &call, 200);
}

ZQ_WINBENCH(CallWndProc_WindowPosChanged_RulesPublished) {
  if (!PublishRules()) return;
  WINDOWPOS pos{UnmatchedWindow(), nullptr, 40, 40, 200, 120, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE};
  const CWPSTRUCT call{reinterpret_cast<LPARAM>(&pos), 0, WM_WINDOWPOSCHANGED, UnmatchedWindow()};
  PairWithPassOnly(state, &hook::CallWndProcHookProc, &call, 50);
}

ZQ_WINBENCH(CallWndRetProc_RulesPublished) {
  if (!PublishRules()) return;
  const CWPRETSTRUCT call{0, 0, 0, WM_USER + 5, UnmatchedWindow()};
  PairWithPassOnly(state, &hook::CallWndRetProcHookProc, &call, 200);
}

ZQ_WINBENCH(GetMsg_RulesPublished) {
  if (!PublishRules()) return;
  MSG msg{UnmatchedWindow(), WM_USER + 5, 1, 0, 0, {0, 0}};
  const auto lp = reinterpret_cast<LPARAM>(&msg);
  ReportPaired(state,
               Paired(200, 300,
                      [&] {
                        msg.message = WM_USER + 5;
                        gSink = hook::GetMsgHookProc(HC_ACTION, PM_REMOVE, lp);
                      },
                      [&] {
                        msg.message = WM_USER + 5;
                        gSink = PassOnlyProc(HC_ACTION, PM_REMOVE, lp);
                      }),
               "pass-only");
}

// A move of the window with the library's send hooks set on this thread, against the same move
// without them.
ZQ_WINBENCH(RulesPublished_Move) {
  if (!PublishRules()) return;
  const HWND window = UnmatchedWindow();
  HHOOK hooks[2] = {};
  int step = 0;
  auto move = [&] {
    step ^= 1;
    ::SetWindowPos(window, nullptr, 40 + step * 8, 40, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  };
  const DWORD thread = ::GetCurrentThreadId();
  ReportPaired(state,
               Paired(10, 300, move, move,
                      [&] {
                        hooks[0] = ::SetWindowsHookExW(WH_CALLWNDPROC, &hook::CallWndProcHookProc, nullptr, thread);
                        hooks[1] = ::SetWindowsHookExW(WH_CALLWNDPROCRET, &hook::CallWndRetProcHookProc, nullptr, thread);
                      },
                      [&] {
                        for (HHOOK& h : hooks)
                          if (h) ::UnhookWindowsHookEx(std::exchange(h, nullptr));
                      }),
               "no library");
}

ZQ_WINBENCH(CallWndProc_Direct) {
  PrepareLibraryState();
  CWPSTRUCT call{0, 0, WM_NULL, BenchWindow()};
  state.Run([&] { gSink = hook::CallWndProcHookProc(HC_ACTION, 0, reinterpret_cast<LPARAM>(&call)); });
}

ZQ_WINBENCH(CallWndProc_ThroughStub) {
  PrepareLibraryState();
  const hook::THookRecord* record = hook::HookRecord();
  if (!record || !record->Enabled) return;
  const auto stub = reinterpret_cast<HOOKPROC>(static_cast<uintptr_t>(record->Stub1));
  CWPSTRUCT call{0, 0, WM_NULL, BenchWindow()};
  state.Run([&] { gSink = stub(HC_ACTION, 0, reinterpret_cast<LPARAM>(&call)); });
}

// What loading the library and its start add to an idle window process (a small program of its
// own: this one links the library's units and so their DLLs already).
ZQ_WINBENCH(IdleProcessMemory) {
  const std::string folder = zqtest::ThisProgramFolder();
  std::string output;
  zqtest::RunAndCapture("\"" + folder + "ZqIdleHost.exe\" \"" + folder + "zqlemb64.dll\"", output);
  std::printf("IdleProcessMemory:\n%s", output.c_str());
  const auto figure = [&](const std::string& key) {
    const size_t at = output.find(key + " ");
    if (at == std::string::npos) return std::string("?");
    const size_t from = at + key.size() + 1;
    return output.substr(from, output.find_first_of("\r\n", from) - from);
  };
  // Each thread's stack is counted whole where the system commits it whole.
  state.SetNote(figure("private-kb-added") + " KB private added, " + figure("threads-added") + " threads started; " +
                figure("private-kb-added-beside-thread-stacks") + " KB beside their stacks (" +
                figure("private-kb-per-idle-thread") + " KB a thread)");
}

}  // namespace
