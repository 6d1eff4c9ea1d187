// Load and save of a 20,000-element document (the size of the largest built-in file) in the
// binary form and as XML text, beside pugixml parsing the same text.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "support/XMLStorage.h"
#include "support/XmlDocument.h"

namespace {
constexpr int kElements = 20000;

// Every contender is measured in the steady state of repeated loads: the allocator keeps
// the memory it got back instead of returning it to the system at once. Otherwise which of
// them pays the page faults of fresh memory depends on the allocator's adaptive thresholds
// (what ran before), and in a virtual machine those faults outweigh the parsing itself.
[[maybe_unused]] const bool kSteadyAllocator = [] {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  return true;
}();

// Windows of a user-interface description, each with 19 controls.
const std::string& SampleText() {
  static const std::string text = [] {
    std::string t = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ui version=\"3\">\n";
    int n = 1;
    for (int w = 0; n < kElements; ++w) {
      t += "  <window name=\"win" + std::to_string(w) + "\" type=\"window\" caption=\"%UI_Window" +
           std::to_string(w) + "_Caption%\">\n";
      ++n;
      for (int c = 0; c < 19 && n < kElements; ++c, ++n)
        t += "    <control type=\"edit\" name=\"ctl" + std::to_string(n) + "\" caption=\"%UI_Control" +
             std::to_string(n) + "_Caption%\" param=\"hover_lag_interval\" width=\"120\">Value " +
             std::to_string(c) + "</control>\n";
      t += "  </window>\n";
    }
    t += "</ui>\n";
    return t;
  }();
  return text;
}

const std::string& SampleBinary() {
  static const std::string bytes = LoadXmlFromBuffer(SampleText())->GetBinaryText();
  return bytes;
}
}  // namespace

static void BinaryLoad20000Elements(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadXmlFromBuffer(SampleBinary()));
  state.SetItemsProcessed(state.iterations() * kElements);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SampleBinary().size()));
}
BENCHMARK(BinaryLoad20000Elements);

static void BinarySave20000Elements(benchmark::State& state) {
  auto document = LoadXmlFromBuffer(SampleBinary());
  for (auto _ : state) benchmark::DoNotOptimize(document->GetBinaryText());
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BinarySave20000Elements);

static void TextLoad20000Elements(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadXmlFromBuffer(SampleText()));
  state.SetItemsProcessed(state.iterations() * kElements);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SampleText().size()));
}
BENCHMARK(TextLoad20000Elements);

static void TextSave20000Elements(benchmark::State& state) {
  auto storage = std::make_shared<TXMLStorage>();
  auto document = LoadXmlFromBuffer(SampleBinary());
  storage->SetNode(document->DocumentElement(), document);
  std::string text;
  for (auto _ : state) {
    storage->SaveToString(text);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(TextSave20000Elements);

// The reference: pugixml parsing the same text (its default options).
static void PugixmlParse20000Elements(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer(SampleText().data(), SampleText().size()));
  }
  state.SetItemsProcessed(state.iterations() * kElements);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SampleText().size()));
}
BENCHMARK(PugixmlParse20000Elements);
