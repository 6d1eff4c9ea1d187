// Loading a rules file over the templates, against a plain model document of the same element
// count; and finding the best rule for 1,000 windows (a third of the rules regular expressions),
// against matching the same criteria directly. Each measured row is registered right before its
// reference and names it in its label ("ratio_to=NAME"): scripts/bench prints the ratio of the pair.
// The goals are the 200-rule load and the best of 500 rules; 50 and 1,000 show how each grows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <vector>

#include "tests/model/RuleModelFixture.h"

namespace {

int CountElements(const std::string& text) {
  int n = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '?' && text[i + 1] != '!') ++n;
  return n;
}

mtest::RuleModel& Model() {
  // The process's template list first, so that it outlives the model at exit.
  FindTemplate("");
  static mtest::RuleModel model;
  return model;
}

// The model with only its built-in rules: a rules file an earlier fixture saved in the shared
// folder would otherwise be loaded under the next fixture's own rules.
void LoadEmptyModel() {
  std::error_code ignored;
  std::filesystem::remove(Model().Folder.Path() / "WindowRules.ini", ignored);
  Model().Load();
}

struct TRulesFile {
  std::string Rules;
  std::string Plain;
};

// The rules file as the model saves it: every rule with its own criteria and a changed action.
const TRulesFile& Files(int count) {
  static std::map<int, TRulesFile> files;
  if (const auto it = files.find(count); it != files.end()) return it->second;
  auto& model = Model();
  LoadEmptyModel();
  for (int r = 0; r < count; ++r) {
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
  LoadEmptyModel();
  return files.emplace(count, std::move(f)).first->second;
}

void LoadRulesFileOverTemplates(benchmark::State& state, int count) {
  const auto& files = Files(count);
  for (auto _ : state) {
    auto root = CreateBOMObject("BL", "BL");
    LoadObjectFromString(root, files.Rules);
    benchmark::DoNotOptimize(root);
  }
  state.counters["elements"] = CountElements(files.Rules);
  state.SetLabel("ratio_to=PlainDocumentOfEqualSize/" + std::to_string(count));
}

void LoadPlainDocumentOfEqualSize(benchmark::State& state, int count) {
  const auto& files = Files(count);
  for (auto _ : state) {
    auto root = CreateBOMObject("object", "App");
    LoadObjectFromString(root, files.Plain);
    benchmark::DoNotOptimize(root);
  }
  state.counters["elements"] = CountElements(files.Plain);
}

struct TDirect {
  std::string ClassName, FileName, Caption;
  int Mode;
  int Weight;
};

struct TMatchSet {
  int Count = 0;
  std::vector<TModelWindowInfo> Windows;
  std::vector<TDirect> Direct;
};

// The model holds exactly count rules of its own (built again when another count is asked for).
const TMatchSet& Matching(int count) {
  static TMatchSet s;
  if (s.Count == count) return s;
  auto& model = Model();
  LoadEmptyModel();
  s = TMatchSet{count, {}, {}};
  for (int r = 0; r < count; ++r) {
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
}

void BestRuleThroughTheModel(benchmark::State& state, int count) {
  const auto& set = Matching(count);
  auto rules = std::dynamic_pointer_cast<TWindowRules>(Model().Rules());
  if (!rules || rules->GetContent()->GetCount() != count) {
    state.SkipWithError("the model does not hold exactly the benchmark's rules");
    return;
  }
  for (auto _ : state)
    for (const auto& window : set.Windows) benchmark::DoNotOptimize(rules->FindBestRule(window));
  state.SetLabel("ratio_to=SameCriteriaMatchedDirectly/" + std::to_string(count));
}

void SameCriteriaMatchedDirectly(benchmark::State& state, int count) {
  const auto& set = Matching(count);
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

const bool kRegistered = [] {
  for (int count : {50, 200, 1000}) {
    const std::string n = "/" + std::to_string(count);
    benchmark::RegisterBenchmark(("LoadRulesFileOverTemplates" + n).c_str(), LoadRulesFileOverTemplates, count)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("PlainDocumentOfEqualSize" + n).c_str(), LoadPlainDocumentOfEqualSize, count)
        ->Unit(benchmark::kMillisecond);
  }
  for (int count : {50, 200, 500, 1000}) {
    const std::string n = "/" + std::to_string(count);
    benchmark::RegisterBenchmark(("BestRuleFor1000WindowsThroughTheModel" + n).c_str(), BestRuleThroughTheModel,
                                 count)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SameCriteriaMatchedDirectly" + n).c_str(), SameCriteriaMatchedDirectly, count)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
