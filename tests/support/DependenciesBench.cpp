// Reference figures for the third-party code the storage builds on.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <zlib.h>

#include <string>
#include <vector>

static void ZlibCrc32OneMiB(benchmark::State& state) {
  std::vector<unsigned char> data(1 << 20, 0xA5);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(ZlibCrc32OneMiB);

static void ExpatParse20000Elements(benchmark::State& state) {
  std::string text = "<root>";
  for (int i = 0; i < 20000; ++i) text += "<item name=\"n" + std::to_string(i) + "\" value=\"v\"/>";
  text += "</root>";
  for (auto _ : state) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    benchmark::DoNotOptimize(XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1));
    XML_ParserFree(parser);
  }
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(ExpatParse20000Elements);
