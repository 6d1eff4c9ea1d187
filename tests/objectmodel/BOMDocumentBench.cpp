// Load and save of a model document of 20,000 elements: 2,000 rules over a template, each with a
// content list of eight items.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/XMLStorage.h"

namespace {

std::string MakeDocument() {
  std::string text =
      "<App><Templates><content><object name=\"RuleTemplate\" Enabled=\"-1\" Priority=\"5\">"
      "<content><object name=\"i0\" Kind=\"a\"/><object name=\"i1\" Kind=\"b\"/></content>"
      "</object></content></Templates><Rules type=\"object\"><content>";
  for (int r = 0; r < 2000; ++r) {
    text += "<object name=\"rule" + std::to_string(r) + "\" template=\"RuleTemplate\" Caption=\"Rule " +
            std::to_string(r) + "\"><content>";
    for (int i = 0; i < 8; ++i)
      text += "<object name=\"i" + std::to_string(i) + "\" Kind=\"" +
              (i < 2 ? "a" : "k" + std::to_string(i)) + "\" Value=\"" + std::to_string(r * 8 + i) + "\"/>";
    text += "</content></object>";
  }
  return text + "</content></Rules></App>";
}

const std::string& Document() {
  static const std::string text = MakeDocument();
  return text;
}

void Register() {
  RegisterBOMObjectClasses();
  RegisterTemplateLibraryClass();
}

IBOMObjectPtr Load(const std::string& text) {
  auto root = std::make_shared<TBOMObject>();
  LoadObjectFromString(root, text);
  return root;
}

std::string SaveText(const IBOMObjectPtr& root) {
  auto file = CreateStorageFile("App");
  Supports<IPersistObject>(root)->Save(Supports<IHierStorage>(file));
  std::string text;
  file->SaveToString(text);
  return text;
}

void BM_LoadTextDocument(benchmark::State& state) {
  Register();
  for (auto _ : state) benchmark::DoNotOptimize(Load(Document()));
}
BENCHMARK(BM_LoadTextDocument)->Unit(benchmark::kMillisecond);

void BM_LoadBinaryDocument(benchmark::State& state) {
  Register();
  const auto path = (std::filesystem::temp_directory_path() / "zq_bom_bench.bin").string();
  {
    auto file = CreateStorageFile("App");
    Supports<IPersistObject>(Load(Document()))->Save(Supports<IHierStorage>(file));
    file->SaveToFile(path, true);
  }
  for (auto _ : state) {
    auto root = std::make_shared<TBOMObject>();
    root->Load(LoadStorageFromFile(path));
    benchmark::DoNotOptimize(root);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadBinaryDocument)->Unit(benchmark::kMillisecond);

void BM_SaveRelativeToTemplates(benchmark::State& state) {
  Register();
  auto root = Load(Document());
  for (auto _ : state) benchmark::DoNotOptimize(SaveText(root));
}
BENCHMARK(BM_SaveRelativeToTemplates)->Unit(benchmark::kMillisecond);

void BM_SaveBinaryFile(benchmark::State& state) {
  Register();
  auto root = Load(Document());
  const auto path = (std::filesystem::temp_directory_path() / "zq_bom_bench_save.bin").string();
  for (auto _ : state) {
    auto file = CreateStorageFile("App");
    Supports<IPersistObject>(root)->Save(Supports<IHierStorage>(file));
    file->SaveToFile(path, true);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveBinaryFile)->Unit(benchmark::kMillisecond);

}  // namespace
