// What rule dispatch costs inside a hooked process: the rule decision for one window against
// 1,000 rules (a third of them regular expressions, the matching rule last) read from the image
// through its index, as the dispatcher decides (the index built once per publication, outside the
// timing), against testing the same criteria with the same window-matching routines straight from
// a list;
// and a reload (command 2) with unchanged rules over 200 registered windows of one process, per
// window.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hook/core/RuleDispatcher.h"
#include "hook/core/RuleWindowMatcher.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "tests/hook/RuleImageBuilder.h"
#include "tests/hook/TestRulePublisher.h"
#include "tests/testlib/WinBench.h"
#include "tests/testlib/WinTest.h"

using namespace ruletest;

namespace {

constexpr int kRuleCount = 1000;

// Rule r: class "BenchClass<r>" and a caption criterion; every third caption criterion is a
// regular expression. Only the last rule fits the window.
std::vector<TBlock> Rules() {
  std::vector<TBlock> rules;
  for (int r = 0; r < kRuleCount; ++r) {
    const std::string n = std::to_string(r);
    const bool last = r == kRuleCount - 1;
    TCrit caption = r % 3 == 0 ? Cap("^Bench caption " + n + "$", -2) : Cap("Bench caption " + n, 0);
    rules.push_back(Rule("Rule " + n, {Cls(last ? "ZqlBench" : "BenchClass" + n), caption},
                         "\\window_rule_name=" + StrToHex("Rule " + n) + "\\x=31"));
  }
  return rules;
}

TWindowInfo Window() {
  TWindowInfo info;
  info.WindowClass = "ZqlBenchWindow";
  info.WindowCaption = "Bench caption " + std::to_string(kRuleCount - 1);
  info.FileName = "C:\\APPS\\BENCH.EXE";
  return info;
}

volatile size_t gSink = 0;

const hook::TRuleImageIndex& Index() {
  static const TImage image = Build(Rules());
  static const hook::TRuleImageIndex index(image.Image());
  return index;
}

// The dispatcher's decision for the window (RuleDispatcher.cpp): through the index, with the
// parameter string.
size_t DecideThroughIndex(const TWindowInfo& info) {
  hook::TRuleInfo rule;
  const size_t size = Index().GetRuleParams(hook::TWindowInfoMatcher(info), rule).size();
  return rule.Name ? size : 0;
}

ZQ_WINBENCH(RuleDecision_FromImage_1000Rules) {
  const TWindowInfo info = Window();
  if (!DecideThroughIndex(info)) {
    state.SetNote("not measured: the window found no rule");
    return;
  }
  state.Run([&] { gSink = DecideThroughIndex(info); });
}

ZQ_WINBENCH(RuleDecision_DirectMatching_1000Rules) {
  static const std::vector<TBlock> rules = Rules();
  const TWindowInfo info = Window();
  state.Run([&] {
    size_t found = 0;
    for (size_t r = 0; r < rules.size() && !found; ++r) {
      bool all = true;
      for (const TCrit& c : rules[r].Crits) {
        all = c.Kind == ri::kClassNameCriterion ? MatchWindowClassName(info, c.Text)
                                                : MatchWindowCaption(info, c.Text, c.Mode);
        if (!all) break;
      }
      if (all) found = r + 1;
    }
    gSink = found;
  });
}

// The two above in turn, in short batches, the fastest batch of each kept: the ratio holds on a
// busy machine, where the separate figures wander.
ZQ_WINBENCH(RuleDecision_PairedRatio) {
  static const std::vector<TBlock> rules = Rules();
  const TWindowInfo info = Window();
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  auto time = [&](const auto& body) {
    LARGE_INTEGER start, stop;
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < 20; ++i) body();
    ::QueryPerformanceCounter(&stop);
    return static_cast<double>(stop.QuadPart - start.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart) / 20;
  };
  double fromImage = 1e300, direct = 1e300;
  for (int round = 0; round < 300; ++round) {
    fromImage = std::min(fromImage, time([&] { gSink = DecideThroughIndex(info); }));
    direct = std::min(direct, time([&] {
      size_t found = 0;
      for (size_t r = 0; r < rules.size() && !found; ++r) {
        bool all = true;
        for (const TCrit& c : rules[r].Crits) {
          all = c.Kind == ri::kClassNameCriterion ? MatchWindowClassName(info, c.Text)
                                                  : MatchWindowCaption(info, c.Text, c.Mode);
          if (!all) break;
        }
        if (all) found = r + 1;
      }
      gSink = found;
    }));
  }
  std::printf("# rule decision against 1,000 rules: through the index %.2f us, directly %.1f us\n",
              fromImage / 1000, direct / 1000);
  state.Record(fromImage);
  state.SetRatioTo("RuleDecision_DirectMatching_1000Rules", fromImage / direct);
}

ZQ_WINBENCH(Reload_Unchanged_PerWindow_200Windows) {
  static zqtest::TTestRulePublisher publisher(AnsiToWide(zqtest::ThisProgramFolder()));
  const std::vector<TBlock> rules = {Rule("BenchRule", {Cls("ZqlBenchWindow")}, "\\window_rule_name=" + StrToHex("BenchRule"))};
  publisher.Publish(Build(rules));
  auto dispatcher = std::make_shared<hook::TRuleDispatcher>();
  dispatcher->Init(nullptr);
  std::vector<std::unique_ptr<zqtest::TestWindow>> windows;
  for (int i = 0; i < 200; ++i) {
    windows.push_back(std::make_unique<zqtest::TestWindow>(
        zqtest::TestWindow::Options{.className = "ZqlBenchWindow", .caption = "bench " + std::to_string(i),
                                    .rect = {i, i, i + 200, i + 100}}));
    dispatcher->FilterAndRegisterWindow(windows.back()->hwnd(), hook::erDefault, false);
  }
  state.SetItemsPerCall(200);
  state.Run([&] { dispatcher->OnMessageFromServer(2, std::string()); });
  dispatcher->Done();
  hook::SetProcessHook(nullptr);
}

}  // namespace
