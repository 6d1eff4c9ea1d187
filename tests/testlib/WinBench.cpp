#include "tests/testlib/WinBench.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace zqbench {
namespace {
std::map<std::string, Benchmark>& Registry() {
  static std::map<std::string, Benchmark> benchmarks;
  return benchmarks;
}

double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER c;
  ::QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / frequency;
}

// The yardstick: a fixed integer workload over 64 KiB that depends on nothing but the CPU.
void BaselineWork() {
  static std::vector<uint8_t> data(65536, 0x5A);
  uint32_t h = 0;
  for (uint8_t b : data) h = h * 33 + b;
  volatile uint32_t sink = h;
  (void)sink;
}
}  // namespace

void State::Run(const std::function<void()>& body) {
  body();  // warm-up
  long long calls = 0;
  const double start = Now();
  double elapsed = 0;
  do {
    body();
    ++calls;
    elapsed = Now() - start;
  } while (elapsed < 0.3 || calls < 3);
  FNanos = elapsed * 1e9 / static_cast<double>(calls);
}

void State::SetRatioTo(const std::string& reference, double ratio) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.2f x ", ratio);
  FNote = text + reference;
}

bool Register(const std::string& name, Benchmark benchmark) {
  Registry()[name] = std::move(benchmark);
  return true;
}

}  // namespace zqbench

// Prints one tab-separated line per figure: name, ns per call, items per second, ratio to
// the baseline (or the benchmark's own note: a ratio to a reference measured beside it, a memory
// figure). scripts/bench turns the lines of every benchmark program into one table.
int main(int argc, char** argv) {
  using namespace zqbench;
  const std::string filter = argc > 1 ? argv[1] : "";
  State baseline;
  baseline.Run(&BaselineWork);
  std::printf("BENCH\tbaseline\t%.1f\t0\t1.00\n", baseline.NanosPerCall());
  for (auto& [name, benchmark] : Registry()) {
    if (!filter.empty() && name.find(filter) == std::string::npos) continue;
    State state;
    benchmark(state);
    const double perSecond = state.ItemsPerCall() > 0 ? state.ItemsPerCall() * 1e9 / state.NanosPerCall() : 0;
    if (state.Note().empty())
      std::printf("BENCH\t%s\t%.1f\t%.0f\t%.2f\n", name.c_str(), state.NanosPerCall(), perSecond,
                  state.NanosPerCall() / baseline.NanosPerCall());
    else
      std::printf("BENCH\t%s\t%.1f\t%.0f\t%s\n", name.c_str(), state.NanosPerCall(), perSecond,
                  state.Note().c_str());
    std::fflush(stdout);
  }
  return 0;
}
