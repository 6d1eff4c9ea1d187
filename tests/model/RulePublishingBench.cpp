// Publishing 1,000 rules (sizing and writing the image), against copying the same bytes into fresh
// memory; and finding the rule of 1,000 windows in that image through the hook library's reader,
// against matching the same criteria directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hook/core/RuleWindowInfo.h"
#include "tests/model/CenterRulesFixture.h"

namespace {

constexpr int kRules = 1000;

struct TClassWindow final : hook::IRuleWindowMatcher {
  std::string Class;
  bool MatchCaption(std::string_view, int) const override { return false; }
  bool MatchFileName(std::string_view) const override { return false; }
  bool MatchClassName(std::string_view pattern) const override { return Class == pattern; }
};

// prepared: as the center publishes after a load (the rules' blocks are built once and copied);
// otherwise every publication walks the model (what the first publication after a load costs).
struct TSetup {
  mtest::CenterRules Model;
  TRuleImageComposer Composer;
  std::vector<uint8_t> Mapping;
  explicit TSetup(bool prepared) {
    Model.Load(mtest::CenterDescription());
    for (int r = 0; r < kRules; ++r) {
      auto rule = Model.AddRule("Rule " + std::to_string(r));
      rule->FindObject(std::string(ModelPaths::kRuleCriterions) + "/WINDOWCLASSNAMECRITERION")
          ->SetParam("criterion_text", Variant("Class" + std::to_string(r)));
    }
    if (prepared) Model.Root()->PrepareRules();
    Composer.AddImageSource(Model.Root(), -1);
    Mapping = BuildRuleImageMapping(Composer);
  }
};

TSetup& Setup() {
  FindTemplate("");
  static TSetup setup(true);
  return setup;
}

void BM_PublishRules(benchmark::State& state) {
  auto& s = Setup();
  for (auto _ : state) {
    auto mapping = BuildRuleImageMapping(s.Composer);
    benchmark::DoNotOptimize(mapping.data());
  }
}
BENCHMARK(BM_PublishRules)->Unit(benchmark::kMicrosecond);

void BM_PublishRulesWalkingTheModel(benchmark::State& state) {
  FindTemplate("");
  static TSetup walked(false);
  for (auto _ : state) {
    auto mapping = BuildRuleImageMapping(walked.Composer);
    benchmark::DoNotOptimize(mapping.data());
  }
}
BENCHMARK(BM_PublishRulesWalkingTheModel)->Unit(benchmark::kMicrosecond);

void BM_CopyImageBytes(benchmark::State& state) {
  auto& s = Setup();
  for (auto _ : state) {
    std::vector<uint8_t> fresh(s.Mapping.size());
    std::memcpy(fresh.data(), s.Mapping.data(), s.Mapping.size());
    benchmark::DoNotOptimize(fresh.data());
  }
}
BENCHMARK(BM_CopyImageBytes)->Unit(benchmark::kMicrosecond);

void BM_MatchThroughReader(benchmark::State& state) {
  auto& s = Setup();
  const auto image = hook::TRuleImage::FromMapping(s.Mapping.data(), s.Mapping.size());
  TClassWindow window;
  for (auto _ : state) {
    for (int w = 0; w < 1000; ++w) {
      window.Class = "Class" + std::to_string(w);
      hook::TRuleInfo info;
      auto params = hook::GetRuleParams(image, window, info);
      benchmark::DoNotOptimize(params);
    }
  }
}
BENCHMARK(BM_MatchThroughReader)->Unit(benchmark::kMillisecond);

void BM_MatchDirect(benchmark::State& state) {
  std::vector<std::string> classes;
  for (int r = 0; r < kRules; ++r) classes.push_back("Class" + std::to_string(r));
  TClassWindow window;
  for (auto _ : state) {
    for (int w = 0; w < 1000; ++w) {
      window.Class = "Class" + std::to_string(w);
      for (const auto& pattern : classes)
        if (window.MatchClassName(pattern)) {
          benchmark::DoNotOptimize(&pattern);
          break;
        }
    }
  }
}
BENCHMARK(BM_MatchDirect)->Unit(benchmark::kMillisecond);

}  // namespace
