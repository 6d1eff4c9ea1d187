// A small timer for benchmarks that must run under Wine (Google Benchmark runs natively).
// Wall-clock figures under Wine wander with the host, so every figure is also printed as a
// ratio to a fixed baseline workload measured in the same run.
#pragma once

#include <functional>
#include <string>

namespace zqbench {

class State {
 public:
  // Runs body repeatedly for at least the minimum time and records nanoseconds per call.
  void Run(const std::function<void()>& body);
  // Items processed per call (for example elements loaded): adds an items-per-second figure.
  void SetItemsPerCall(double items) { FItemsPerCall = items; }
  // A figure measured by the benchmark itself (paired runs), instead of Run.
  void Record(double nanosPerCall) { FNanos = nanosPerCall; }
  // The figure's ratio to a reference measured in the same run: printed instead of the ratio to
  // the baseline workload.
  void SetRatioTo(const std::string& reference, double ratio);
  // A figure of another kind (memory, for example), printed instead of the ratio.
  void SetNote(const std::string& note) { FNote = note; }
  double NanosPerCall() const { return FNanos; }
  double ItemsPerCall() const { return FItemsPerCall; }
  const std::string& Note() const { return FNote; }

 private:
  double FNanos = 0;
  double FItemsPerCall = 0;
  std::string FNote;
};

using Benchmark = std::function<void(State&)>;
bool Register(const std::string& name, Benchmark benchmark);

}  // namespace zqbench

#define ZQ_WINBENCH_CAT2(a, b) a##b
#define ZQ_WINBENCH_CAT(a, b) ZQ_WINBENCH_CAT2(a, b)
// ZQ_WINBENCH(Name) { state.Run([&] { ... }); }
#define ZQ_WINBENCH(name)                                                \
  static void ZQ_WINBENCH_CAT(zqBench_, name)(::zqbench::State & state); \
  static const bool ZQ_WINBENCH_CAT(zqBenchReg_, name) =                 \
      ::zqbench::Register(#name, &ZQ_WINBENCH_CAT(zqBench_, name));      \
  static void ZQ_WINBENCH_CAT(zqBench_, name)([[maybe_unused]] ::zqbench::State & state)
