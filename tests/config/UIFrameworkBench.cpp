// The UI framework's buffers and views against the plain model: reading 1,000 elements through an
// edit buffer, committing 500 param and 100 list edits, one write through a proxy over 200 rules,
// a two-word filter over 1,000 items and an index of 1,000 items in 10 sources. Each pair is
// measured in the same run, so their ratio is what counts.
#include <benchmark/benchmark.h>

#include "uicore/BOM_UI_ContentAccessor.h"
#include "uicore/BOM_UI_MultiSourceProxy.h"
#include "uicore/BOM_UI_Search.h"
#include "config/uimodel/BOM_UI_Transaction.h"
#include "support/Routines.h"
#include "tests/config/UITestElements.h"

namespace {

using namespace uitest;

// A model whose root records every change for undo, as the program's does.
struct TModel {
  std::shared_ptr<TEngineRoot> Root;
  std::shared_ptr<TList> Rules;
  ~TModel() {
    if (Root) Root->Finalize();
  }
};

std::unique_ptr<TModel> Model(int count) {
  RegisterUIFrameworkClasses();
  RegisterUITransactionClasses();
  auto model = std::make_unique<TModel>();
  model->Root = std::make_shared<TEngineRoot>();
  model->Root->SetName("root");
  auto rules = std::make_shared<TList>();
  rules->SetName("rules");
  for (int i = 0; i < count; ++i) {
    auto item = MakeItem("rule " + std::to_string(i), "value " + std::to_string(i));
    item->AddParam("Keywords", Variant("window rule " + std::to_string(i) + (i % 7 == 0 ? " snap grid" : "")),
                   1);
    rules->AddContentItem(item);
  }
  model->Root->GetSubObjects()->Add(rules);
  model->Root->Initialize(nullptr);
  model->Rules = rules;
  return model;
}

std::shared_ptr<TUITransaction> Buffer(const IUIElementPtr& source) {
  auto tx = std::dynamic_pointer_cast<TUITransaction>(CreateBOMObject("bomuitransaction", source->GetName()));
  tx->Open(source);
  tx->Initialize(nullptr);
  return tx;
}

size_t ReadAll(const IUIListPtr& list) {
  size_t total = 0;
  const int count = list->GetItemCount();
  for (int i = 0; i < count; ++i) total += list->GetItem(Variant(i))->GetParamStr("Value").size();
  return total;
}

void BM_ReadersOnModel(benchmark::State& state) {
  auto model = Model(1000);
  auto rules = model->Rules;
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(rules));
}
BENCHMARK(BM_ReadersOnModel)->Unit(benchmark::kMicrosecond);

void BM_ReadersThroughTransaction(benchmark::State& state) {
  auto model = Model(1000);
  auto rules = model->Rules;
  auto tx = Buffer(rules);
  ReadAll(tx);  // the window has shown the list once: the children exist
  for (auto _ : state) benchmark::DoNotOptimize(ReadAll(tx));
  tx->Finalize();
}
BENCHMARK(BM_ReadersThroughTransaction)->Unit(benchmark::kMicrosecond);

void Edit(const IUIListPtr& list) {
  for (int i = 0; i < 500; ++i)
    list->GetItem(Variant(i % 200))->SetParam("Value", Variant("edit " + std::to_string(i)));
  for (int i = 0; i < 100; ++i) list->AddItem(MakeItem("new " + std::to_string(i)));
}

void BM_EditsDirect(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto model = Model(200);
    auto rules = model->Rules;
    state.ResumeTiming();
    Edit(rules);
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EditsDirect)->Unit(benchmark::kMillisecond);

void BM_EditsCommitted(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto model = Model(200);
    auto rules = model->Rules;
    auto tx = Buffer(rules);
    state.ResumeTiming();
    Edit(tx);
    tx->Commit();
    state.PauseTiming();
    tx->Finalize();
    model.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EditsCommitted)->Unit(benchmark::kMillisecond);

void BM_SetEachOf200(benchmark::State& state) {
  auto model = Model(200);
  auto rules = model->Rules;
  int n = 0;
  for (auto _ : state) {
    const Variant value("v" + std::to_string(++n));
    for (int i = 0; i < 200; ++i) rules->GetItem(Variant(i))->SetParam("Value", value);
  }
}
BENCHMARK(BM_SetEachOf200)->Unit(benchmark::kMicrosecond);

void BM_ProxySetParamOver200(benchmark::State& state) {
  auto model = Model(200);
  auto rules = model->Rules;
  TUIElementArray selection;
  for (int i = 0; i < 200; ++i) selection.push_back(rules->GetItem(Variant(i)));
  auto proxy =
      std::dynamic_pointer_cast<TUIMultiSourceProxy>(CreateBOMObject("bomuimultisourceproxy", "sel"));
  proxy->SetSources(selection);
  proxy->Initialize(rules);
  int n = 0;
  for (auto _ : state) proxy->SetParam("Value", Variant("v" + std::to_string(++n)));
  proxy->Finalize();
  proxy->ReleaseSources();
}
BENCHMARK(BM_ProxySetParamOver200)->Unit(benchmark::kMicrosecond);

void BM_PlainTwoWordFilter(benchmark::State& state) {
  auto model = Model(1000);
  auto rules = model->Rules;
  for (auto _ : state) {
    int count = 0;
    for (int i = 0; i < 1000; ++i) {
      const std::string text = AsciiLowerCase(rules->GetItem(Variant(i))->GetParamStr("Keywords"));
      if (text.find("snap") != std::string::npos && text.find("grid") != std::string::npos) ++count;
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_PlainTwoWordFilter)->Unit(benchmark::kMicrosecond);

void BM_TextFilterAccessor(benchmark::State& state) {
  auto model = Model(1000);
  auto rules = model->Rules;
  for (auto _ : state) {
    auto accessor = std::dynamic_pointer_cast<TUIAdvancedContentAccessor>(
        CreateBOMObject("bomuitextfilteraccessor", "rules"));
    accessor->SetParam("ParamName", Variant("Keywords"));
    accessor->SetParam("ValueToCheck", Variant("snap grid"));
    accessor->Open(rules);
    benchmark::DoNotOptimize(accessor->GetItemCount());
    accessor->Close();
  }
}
BENCHMARK(BM_TextFilterAccessor)->Unit(benchmark::kMicrosecond);

// Ten lists of 100 items each.
std::shared_ptr<TList> Sources() {
  RegisterUIFrameworkClasses();
  auto root = std::make_shared<TList>();
  root->SetName("root");
  for (int s = 0; s < 10; ++s) {
    auto list = std::make_shared<TList>();
    list->SetName("list" + std::to_string(s));
    for (int i = 0; i < 100; ++i) list->AddContentItem(MakeItem("item " + std::to_string(s * 100 + i)));
    root->GetSubObjects()->Add(list);
  }
  return root;
}

void BM_PlainIndexLoop(benchmark::State& state) {
  auto root = Sources();
  root->Initialize(nullptr);
  for (auto _ : state) {
    std::vector<TSearchableItemInfo> items;
    for (int s = 0; s < 10; ++s) {
      auto list = root->FindList("list" + std::to_string(s));
      for (int i = 0; i < list->GetItemCount(); ++i) {
        TSearchableItemInfo info;
        info.Name = list->GetItem(Variant(i))->GetName();
        info.Caption = info.Name;
        info.Keywords = info.Name;
        info.Context = "page=" + std::to_string(s) + ";item=" + info.Name;
        items.push_back(std::move(info));
      }
    }
    benchmark::DoNotOptimize(items.size());
  }
}
BENCHMARK(BM_PlainIndexLoop)->Unit(benchmark::kMicrosecond);

void BM_IndexOf10Sources(benchmark::State& state) {
  auto root = Sources();
  auto indexer = std::dynamic_pointer_cast<TUIIndexer>(CreateBOMObject("indexer", "indexer"));
  for (int s = 0; s < 10; ++s) {
    auto source = CreateBOMObject("indexer_source", "source" + std::to_string(s));
    source->AddParam("SourceObject", Variant("list" + std::to_string(s)), 0);
    source->AddParam("Context", Variant("page=" + std::to_string(s) + ";item=%1"), 0);
    indexer->AddContentItem(source);
  }
  root->GetSubObjects()->Add(indexer);
  root->Initialize(nullptr);
  indexer->SetParam("UIElement", Variant(IUIElementPtr(root)));
  for (auto _ : state) {
    indexer->BuildSources();
    benchmark::DoNotOptimize(indexer->GetItemCount());
  }
  root->Finalize();
}
BENCHMARK(BM_IndexOf10Sources)->Unit(benchmark::kMicrosecond);

}  // namespace
