// Loading a rules file of 200 rules over the templates, against a plain model document of the
// same element count; and finding the best of 500 rules (a third of them regular expressions) for
// 1,000 windows, against matching the same criteria directly.
#include <benchmark/benchmark.h>

#include <vector>

#include "tests/model/RuleModelFixture.h"

namespace {

int CountElements(const std::string& text) {
  int n = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '?' && text[i + 1] != '!') ++n;
  return n;
}

struct TRulesFile {
  std::string Rules;
  std::string Plain;
};

// The rules file as the model saves it: every rule with its own criteria and a changed action.
const TRulesFile& Files(mtest::RuleModel& model) {
  static const TRulesFile files = [&] {
    model.Load();
    for (int r = 0; r < 200; ++r) {
      auto rule = model.AddRule("Rule " + std::to_string(r));
      auto list = rule->FindObject(ModelPaths::kRuleCriterions);
      list->FindObject("WINDOWCLASSNAMECRITERION")->SetParam("criterion_text", Variant("Class" + std::to_string(r)));
      rule->FindObject("actions/TransparentWindow")->SetParam("save_current_operation", Variant(true));
    }
    auto root = Supports<IUIElement>(model.Root());
    mtest::RuleModel::Run(root, root, "SaveSettings", {{"no_center_notify", Variant("-1")}});
    TRulesFile f;
    f.Rules = model.Folder.Read("WindowRules.ini");
    const int elements = CountElements(f.Rules);
    f.Plain = "<App><content>";
    for (int i = 1; i + 1 < elements; ++i)
      f.Plain += "<object name=\"o" + std::to_string(i) + "\" Caption=\"Item " + std::to_string(i) + "\"/>";
    f.Plain += "</content></App>";
    return f;
  }();
  return files;
}

mtest::RuleModel& Model() {
  // The process's template list first, so that it outlives the model at exit.
  FindTemplate("");
  static mtest::RuleModel model;
  return model;
}

void BM_LoadRulesFileOverTemplates(benchmark::State& state) {
  const auto& files = Files(Model());
  for (auto _ : state) {
    auto root = CreateBOMObject("BL", "BL");
    LoadObjectFromString(root, files.Rules);
    benchmark::DoNotOptimize(root);
  }
  state.counters["elements"] = CountElements(files.Rules);
}
BENCHMARK(BM_LoadRulesFileOverTemplates)->Unit(benchmark::kMillisecond);

void BM_LoadPlainDocumentOfEqualSize(benchmark::State& state) {
  const auto& files = Files(Model());
  for (auto _ : state) {
    auto root = CreateBOMObject("object", "App");
    LoadObjectFromString(root, files.Plain);
    benchmark::DoNotOptimize(root);
  }
  state.counters["elements"] = CountElements(files.Plain);
}
BENCHMARK(BM_LoadPlainDocumentOfEqualSize)->Unit(benchmark::kMillisecond);

struct TDirect {
  std::string ClassName, FileName, Caption;
  int Mode;
  int Weight;
};

struct TMatchSet {
  std::vector<TModelWindowInfo> Windows;
  std::vector<TDirect> Direct;
};

const TMatchSet& Matching() {
  static const TMatchSet set = [] {
    auto& model = Model();
    model.Load();
    TMatchSet s;
    for (int r = 0; r < 500; ++r) {
      auto rule = model.AddRule("M" + std::to_string(r));
      auto list = rule->FindObject(ModelPaths::kRuleCriterions);
      TDirect d{"Class" + std::to_string(r % 50), "", "", -1, 8};
      if (r % 3 == 0) {
        d.Caption = "^Window " + std::to_string(r % 70) + "( .*)?$";
        d.Mode = -2;
        d.Weight = 22;
      } else if (r % 3 == 1) {
        d.FileName = "\\APP" + std::to_string(r % 20) + ".EXE";
        d.Weight = 12;
      }
      list->FindObject("WINDOWCAPTIONCRITERION")->SetParam("criterion_text", Variant(d.Caption));
      list->FindObject("WINDOWCAPTIONCRITERION")->SetParam("exact_search", Variant(d.Mode));
      list->FindObject("WINDOWCAPTIONCRITERION")->SetParam("Enabled", Variant(!d.Caption.empty()));
      list->FindObject("WINDOWCLASSNAMECRITERION")->SetParam("criterion_text", Variant(d.ClassName));
      list->FindObject("WINDOWFILENAMECRITERION")->SetParam("criterion_text", Variant(d.FileName));
      list->FindObject("WINDOWFILENAMECRITERION")->SetParam("Enabled", Variant(!d.FileName.empty()));
      s.Direct.push_back(d);
    }
    for (int w = 0; w < 1000; ++w) {
      TModelWindowInfo info;
      info.WindowClass = "Class" + std::to_string(w % 60);
      info.FileName = "C:\\Program Files\\app" + std::to_string(w % 25) + ".exe";
      info.WindowCaption = "Window " + std::to_string(w % 90) + " of the benchmark";
      s.Windows.push_back(info);
    }
    return s;
  }();
  return set;
}

void BM_BestRuleThroughTheModel(benchmark::State& state) {
  const auto& set = Matching();
  auto rules = std::dynamic_pointer_cast<TWindowRules>(Model().Rules());
  for (auto _ : state)
    for (const auto& window : set.Windows) benchmark::DoNotOptimize(rules->FindBestRule(window));
}
BENCHMARK(BM_BestRuleThroughTheModel)->Unit(benchmark::kMillisecond);

void BM_SameCriteriaMatchedDirectly(benchmark::State& state) {
  const auto& set = Matching();
  const auto& m = ModelServices().Match;
  for (auto _ : state)
    for (const auto& window : set.Windows) {
      int best = -1;
      for (size_t i = 0; i < set.Direct.size(); ++i) {
        const auto& d = set.Direct[i];
        if (!m.ClassName(window, d.ClassName)) continue;
        if (!d.FileName.empty() && !m.FileName(window, d.FileName)) continue;
        if (!d.Caption.empty() && !m.Caption(window, d.Caption, d.Mode)) continue;
        if (best < 0 || set.Direct[best].Weight < d.Weight) best = static_cast<int>(i);
      }
      benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_SameCriteriaMatchedDirectly)->Unit(benchmark::kMillisecond);

}  // namespace
