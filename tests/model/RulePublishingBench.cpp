// Publishing the rules (sizing and writing the image), against copying the same bytes into fresh
// memory; and finding the rule of 1,000 windows in that image through the hook library's reader,
// against matching the same criteria directly. Each measured row names its reference in its label
// ("ratio_to=NAME", registered beside it): scripts/bench prints the ratio of the pair. The goals are
// taken at 1,000 rules; 50 and 200 show how each grows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "hook/core/RuleWindowInfo.h"
#include "tests/model/CenterRulesFixture.h"

namespace {

struct TClassWindow final : hook::IRuleWindowMatcher {
  std::string Class, Caption, File = "C:\\APPS\\PROGRAM.EXE";
  // Equals (-1) and contains (0), as the window tests read them.
  bool MatchCaption(std::string_view pattern, int mode) const override {
    if (pattern.empty()) return false;
    return mode == -1 ? Caption == pattern : mode == 0 && Caption.find(pattern) != std::string::npos;
  }
  bool MatchFileName(std::string_view) const override { return false; }
  bool MatchClassName(std::string_view pattern) const override { return Class == pattern; }
  const std::string* ClassNameText() const override { return &Class; }
  const std::string* FileNameText() const override { return &File; }
};

// One model of count rules at a time. Unprepared, every publication walks the model (what the
// first publication after a load costs once the parameter strings are built); prepared, as the
// center publishes again after that (the rules' blocks are built once and copied).
struct TSetup {
  int Count;
  bool Prepared = false;
  mtest::CenterRules Model;
  TRuleImageComposer Composer;
  std::vector<uint8_t> Mapping;
  explicit TSetup(int count) : Count(count) {
    Model.Load(mtest::CenterDescription());
    for (int r = 0; r < count; ++r) {
      auto rule = Model.AddRule("Rule " + std::to_string(r));
      rule->FindObject(std::string(ModelPaths::kRuleCriterions) + "/WINDOWCLASSNAMECRITERION")
          ->SetParam("criterion_text", Variant("Class" + std::to_string(r)));
    }
    Composer.AddImageSource(Model.Root(), -1);
    Mapping = BuildRuleImageMapping(Composer);
  }
  void Prepare() {
    if (Prepared) return;
    Model.Root()->PrepareRules();
    Mapping = BuildRuleImageMapping(Composer);
    Prepared = true;
  }
};

// Rules with a caption pattern beside the class name, every other one to be contained rather than
// equal: rule r is "Class<r>" with "Caption <r>".
struct TCaptionSetup {
  int Count;
  mtest::CenterRules Model;
  TRuleImageComposer Composer;
  std::vector<uint8_t> Mapping;
  explicit TCaptionSetup(int count) : Count(count) {
    Model.Load(mtest::CenterDescription());
    const std::string criterions = std::string(ModelPaths::kRuleCriterions) + "/";
    for (int r = 0; r < count; ++r) {
      auto rule = Model.AddRule("Rule " + std::to_string(r));
      rule->FindObject(criterions + "WINDOWCLASSNAMECRITERION")
          ->SetParam("criterion_text", Variant("Class" + std::to_string(r)));
      auto caption = rule->FindObject(criterions + "WINDOWCAPTIONCRITERION");
      caption->SetParam("criterion_text", Variant("Caption " + std::to_string(r)));
      caption->SetParam("exact_search", Variant(r % 2 ? 0 : -1));
      caption->SetParam("Enabled", Variant(true));
    }
    Composer.AddImageSource(Model.Root(), -1);
    Model.Root()->PrepareRules();
    Mapping = BuildRuleImageMapping(Composer);
  }
};

// One setup of a kind at a time, made again when another count is asked for.
template <class T>
T& OneSetup(int count) {
  FindTemplate("");
  // Made with its first model, so that it goes before what that model's load left in statics.
  static std::unique_ptr<T> setup = std::make_unique<T>(count);
  if (setup->Count != count) {
    setup.reset();
    setup = std::make_unique<T>(count);
  }
  return *setup;
}

TSetup& Setup(int count) {
  return OneSetup<TSetup>(count);
}

std::string Name(const char* name, int count) {
  return std::string(name) + "/" + std::to_string(count);
}

void PublishWalkingTheModel(benchmark::State& state, int count) {
  auto& s = Setup(count);
  for (auto _ : state) {
    auto mapping = BuildRuleImageMapping(s.Composer);
    benchmark::DoNotOptimize(mapping.data());
  }
  state.counters["bytes"] = static_cast<double>(s.Mapping.size());
  state.SetLabel("ratio_to=" + Name("CopyImageBytes", count));
}

// The reference of the publishing rows: the same bytes copied into fresh memory.
void CopyBytes(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    std::vector<uint8_t> fresh(bytes.size());
    std::memcpy(fresh.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(fresh.data());
  }
}

void CopyImageBytes(benchmark::State& state, int count) {
  CopyBytes(state, Setup(count).Mapping);
}

void PublishPrepared(benchmark::State& state, int count) {
  auto& s = Setup(count);
  s.Prepare();
  for (auto _ : state) {
    auto mapping = BuildRuleImageMapping(s.Composer);
    benchmark::DoNotOptimize(mapping.data());
  }
  state.counters["bytes"] = static_cast<double>(s.Mapping.size());
  state.SetLabel("ratio_to=" + Name("CopyImageBytes", count));
}

// The center's way from a loaded rules file to its first image: the rules prepared (their
// parameter strings built, reaching what the load left shared with the templates) and the image
// written. Each round loads the file afresh outside the timing; the reference is that load.
struct TFirstPublish {
  int Count;
  mtest::CenterRules Model;
  std::vector<uint8_t> Mapping;
  explicit TFirstPublish(int count) : Count(count) {
    std::string rules = R"(<BL version="8.15"><window_rules type="WINDOWRULES"><content>)";
    for (int r = 0; r < count; ++r)
      rules += R"(<window_rule name="Rule )" + std::to_string(r) +
               R"(" type="WINDOWRULE"><conditions><content><condition name="DefaultCondition"><criterions><content>)"
               R"(<criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION"><params>)"
               R"(<param name="criterion_text">Class)" +
               std::to_string(r) +
               R"(</param></params></criterion></content></criterions></condition></content></conditions>)"
               R"(<actions><content><action name="TransparentWindow" type="TRANSPARENTWINDOWACTION"><params>)"
               R"(<param name="save_current_operation">-1</param></params></action></content></actions></window_rule>)";
    rules += "</content></window_rules></BL>";
    Model.Folder.Write("WindowRules.ini", rules);
    Mapping = Publish();
  }
  void Load() {
    Model.Load(mtest::CenterDescription("", false, false, true));
    if (!Model.Root()) throw std::runtime_error("the rules did not load");
  }
  std::vector<uint8_t> Publish() {
    Load();
    TRuleImageComposer composer;
    composer.AddImageSource(Model.Root(), -1);
    Model.Root()->PrepareRules();
    return BuildRuleImageMapping(composer);
  }
};

TFirstPublish& FirstPublishSetup(int count) {
  return OneSetup<TFirstPublish>(count);
}

void FirstPublishAfterLoad(benchmark::State& state, int count) {
  auto& s = FirstPublishSetup(count);
  for (auto _ : state) {
    state.PauseTiming();
    s.Load();
    TRuleImageComposer composer;
    composer.AddImageSource(s.Model.Root(), -1);
    state.ResumeTiming();
    s.Model.Root()->PrepareRules();
    auto mapping = BuildRuleImageMapping(composer);
    benchmark::DoNotOptimize(mapping.data());
  }
  state.counters["bytes"] = static_cast<double>(s.Mapping.size());
  state.SetLabel("ratio_to=" + Name("LoadForFirstPublish", count));
}

// The reference of the first publication: the load of the same rules file that it follows.
void LoadForFirstPublish(benchmark::State& state, int count) {
  auto& s = FirstPublishSetup(count);
  for (auto _ : state) {
    state.PauseTiming();
    s.Model.Unload();
    state.ResumeTiming();
    s.Load();
  }
}

// As the library decides a window's rule: through the image's index, built by the first reader
// of the image (once per publication, outside the loop), for the rule info (the parameter string
// is built only for a window that takes an extender).
void MatchThroughReader(benchmark::State& state, int count) {
  auto& s = Setup(count);
  const hook::TRuleImageIndex index(hook::TRuleImage::FromMapping(s.Mapping.data(), s.Mapping.size()));
  TClassWindow window;
  for (auto _ : state) {
    for (int w = 0; w < 1000; ++w) {
      window.Class = "Class" + std::to_string(w);
      hook::TRuleInfo info;
      index.GetRuleInfo(window, info);
      benchmark::DoNotOptimize(info);
    }
  }
  state.SetLabel("ratio_to=" + Name("MatchDirect", count));
}

// The same through the index over rules that also test the caption: the index files them under
// their class names, and each candidate's caption is tested.
void MatchCaptionsThroughReader(benchmark::State& state, int count) {
  auto& s = OneSetup<TCaptionSetup>(count);
  const hook::TRuleImageIndex index(hook::TRuleImage::FromMapping(s.Mapping.data(), s.Mapping.size()));
  TClassWindow window;
  size_t found = 0;
  for (auto _ : state) {
    for (int w = 0; w < 1000; ++w) {
      window.Class = "Class" + std::to_string(w);
      window.Caption = "Caption " + std::to_string(w);
      hook::TRuleInfo info;
      index.GetRuleInfo(window, info);
      found += info.Name.has_value();
      benchmark::DoNotOptimize(info);
    }
  }
  // Every window of a rule finds one: a row that found none would time nothing.
  if (found == 0) state.SkipWithError("no window found its rule");
  state.SetLabel("ratio_to=" + Name("MatchCaptionsDirect", count));
}

void MatchCaptionsDirect(benchmark::State& state, int count) {
  std::vector<std::pair<std::string, std::string>> rules;
  for (int r = 0; r < count; ++r) rules.emplace_back("Class" + std::to_string(r), "Caption " + std::to_string(r));
  TClassWindow window;
  for (auto _ : state) {
    for (int w = 0; w < 1000; ++w) {
      window.Class = "Class" + std::to_string(w);
      window.Caption = "Caption " + std::to_string(w);
      for (size_t r = 0; r < rules.size(); ++r)
        if (window.MatchClassName(rules[r].first) && window.MatchCaption(rules[r].second, r % 2 ? 0 : -1)) {
          benchmark::DoNotOptimize(&rules[r]);
          break;
        }
    }
  }
}

// The walk over every rule without the index, with the parameter string built (the reader before
// the index).
void MatchThroughReaderWalk(benchmark::State& state, int count) {
  auto& s = Setup(count);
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
  state.SetLabel("ratio_to=" + Name("MatchDirect", count));
}

void BuildReaderIndex(benchmark::State& state, int count) {
  auto& s = Setup(count);
  const auto image = hook::TRuleImage::FromMapping(s.Mapping.data(), s.Mapping.size());
  for (auto _ : state) {
    const hook::TRuleImageIndex index(image);
    benchmark::DoNotOptimize(index.BlockCount());
  }
  state.SetLabel("ratio_to=" + Name("CopyImageBytes", count));
}

void MatchDirect(benchmark::State& state, int count) {
  std::vector<std::string> classes;
  for (int r = 0; r < count; ++r) classes.push_back("Class" + std::to_string(r));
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

const bool kRegistered = [] {
  for (int count : {50, 200, 1000}) {
    benchmark::RegisterBenchmark(Name("PublishWalkingTheModel", count).c_str(), PublishWalkingTheModel, count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("CopyImageBytes", count).c_str(), CopyImageBytes, count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("PublishPrepared", count).c_str(), PublishPrepared, count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("FirstPublishAfterLoad", count).c_str(), FirstPublishAfterLoad, count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("LoadForFirstPublish", count).c_str(), LoadForFirstPublish, count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("BuildReaderIndex", count).c_str(), BuildReaderIndex, count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("MatchThroughReader", count).c_str(), MatchThroughReader, count)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("MatchCaptionsThroughReader", count).c_str(), MatchCaptionsThroughReader, count)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("MatchCaptionsDirect", count).c_str(), MatchCaptionsDirect, count)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("MatchThroughReaderWalk", count).c_str(), MatchThroughReaderWalk, count)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(Name("MatchDirect", count).c_str(), MatchDirect, count)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
