// "AppSave" of one changed rule among 200 against the rules model's own save of the same change:
// what the application adds (asking both models, composing what the center is told) must stay
// small next to writing the file. Both are measured in the same run, so their ratio counts.
#include <benchmark/benchmark.h>

#include "tests/config/ConfigAppBenchFixture.h"

namespace {

using configbench::TAppWith200Rules;

// Every round of every run writes a value no earlier round wrote.
int NextRound() {
  static int round = 0;
  return ++round;
}

TAppWith200Rules& Fixture() {
  static TAppWith200Rules fixture;
  return fixture;
}

void BM_AppSaveOfOneRuleAmong200(benchmark::State& state) {
  auto& f = Fixture();
  int saves = 0;
  const int sentBefore = f.Sent;
  for (auto _ : state) {
    f.ChangeOneRule(NextRound());
    f.Save();
    ++saves;
  }
  if (f.Sent - sentBefore != saves) state.SkipWithError("AppSave did not tell the center once per save");
}
BENCHMARK(BM_AppSaveOfOneRuleAmong200)->Unit(benchmark::kMillisecond);

void BM_RulesModelSaveAlone(benchmark::State& state) {
  auto& f = Fixture();
  auto bl = Supports<IUIElement>(f.App->FindObject("BL"));
  for (auto _ : state) {
    f.ChangeOneRule(NextRound());
    auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "SaveSettings"));
    command->AddParam("no_center_notify", Variant("-1"), 0);
    bl->HandleCommand(command, bl);
  }
}
BENCHMARK(BM_RulesModelSaveAlone)->Unit(benchmark::kMillisecond);

}  // namespace
