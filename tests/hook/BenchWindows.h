#pragma once
// What the hook library's Wine benchmarks share: an extender owner that answers nothing, a plain
// window of a class registered on first use, a pump for what the measured step posted, and the
// pairing of a measured step with its reference in one run.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "hook/core/WindowExtender.h"
#include "tests/testlib/WinBench.h"

namespace zqbench {

class TNullExtenderOwner : public hook::TAbstractItem, public hook::IWindowExtenderOwner {
 public:
  void OnClose(const std::shared_ptr<hook::IWindowExtender>&, uint32_t) override {}
  hook::TRuleInfo GetWindowRuleInfo(HWND) override { return {}; }
  std::string GetWindowRuleSkin() override { return {}; }
};

inline HWND MakePlainWindow(const char* windowClass, DWORD style, int x, int y, int width, int height) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = &::DefWindowProcA;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = windowClass;
  ::RegisterClassA(&wc);
  return ::CreateWindowExA(0, windowClass, "bench", style | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

inline void PumpPending() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

struct TPaired {
  double Nanos = 0;
  double Ratio = 0;
};

// The measured body and its reference in turn, in short batches, the fastest batch of each kept:
// the ratio holds on a busy machine, where separate figures wander. Work between the batches
// (hooks set and removed) is not timed.
template <typename Measured, typename Reference, typename Before, typename After>
TPaired Paired(int perBatch, int rounds, const Measured& measured, const Reference& reference, const Before& before,
               const After& after) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  auto time = [&](const auto& body) {
    LARGE_INTEGER start, stop;
    ::QueryPerformanceCounter(&start);
    for (int i = 0; i < perBatch; ++i) body();
    ::QueryPerformanceCounter(&stop);
    return static_cast<double>(stop.QuadPart - start.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart) /
           perBatch;
  };
  double best = 1e300, bestReference = 1e300;
  for (int round = 0; round < rounds; ++round) {
    before();
    best = std::min(best, time(measured));
    after();
    bestReference = std::min(bestReference, time(reference));
  }
  return {best, best / bestReference};
}

template <typename Measured, typename Reference>
TPaired Paired(int perBatch, int rounds, const Measured& measured, const Reference& reference) {
  return Paired(perBatch, rounds, measured, reference, [] {}, [] {});
}

inline void ReportPaired(zqbench::State& state, const TPaired& paired, const char* reference) {
  state.Record(paired.Nanos);
  state.SetRatioTo(reference, paired.Ratio);
}

}  // namespace zqbench
