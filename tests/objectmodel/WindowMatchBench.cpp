// Window matching: the facts of 1,000 real windows, and those windows against 200 criteria of
// which a third are regular expressions on the caption.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "objectmodel/WindowInfoRoutines.h"
#include "tests/testlib/WinBench.h"

namespace {

constexpr int kWindows = 1000;
constexpr int kCriteria = 200;

struct TCriterion {
  enum { kClass, kCaption, kFile } Kind;
  std::string Pattern;
  int Mode = 0;
};

std::vector<TCriterion> MakeCriteria() {
  std::vector<TCriterion> criteria;
  for (int i = 0; criteria.size() < kCriteria; ++i) {
    switch (i % 6) {
      case 0:
        criteria.push_back({TCriterion::kClass, "ZqBenchClass" + std::to_string(i % 40), 0});
        break;
      case 1:
        criteria.push_back({TCriterion::kCaption, "Document " + std::to_string(i) + " -", kCaptionContains});
        break;
      case 2:
        criteria.push_back(
            {TCriterion::kCaption, "^Document " + std::to_string(i) + " - .*Editor$", kCaptionRegex});
        break;
      case 3:
        criteria.push_back({TCriterion::kFile, "*\\WINBENCH_WINDOW_MATCHING.EXE", 0});
        break;
      case 4:
        criteria.push_back({TCriterion::kCaption, "(?i)report|draft\\s+" + std::to_string(i), kCaptionRegex});
        break;
      case 5:
        criteria.push_back({TCriterion::kCaption, "Document 5 - Editor", kCaptionEquals});
        break;
    }
  }
  return criteria;
}

bool Matches(const TWindowInfo& info, const TCriterion& c) {
  switch (c.Kind) {
    case TCriterion::kClass:
      return MatchWindowClassName(info, c.Pattern);
    case TCriterion::kCaption:
      return MatchWindowCaption(info, c.Pattern, c.Mode);
    case TCriterion::kFile:
      return MatchWindowFileName(info, c.Pattern);
  }
  return false;
}

class TWindows {
 public:
  TWindows() {
    for (int i = 0; i < 40; ++i) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = ::DefWindowProcA;
      wc.hInstance = ::GetModuleHandleA(nullptr);
      FClassNames.push_back("ZqBenchClass" + std::to_string(i));
      wc.lpszClassName = FClassNames.back().c_str();
      ::RegisterClassA(&wc);
    }
    for (int i = 0; i < kWindows; ++i) {
      const std::string caption = "Document " + std::to_string(i) + " - Editor";
      Handles.push_back(::CreateWindowExA(0, FClassNames[i % 40].c_str(), caption.c_str(),
                                          WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                          ::GetModuleHandleA(nullptr), nullptr));
    }
  }
  ~TWindows() {
    for (HWND w : Handles) ::DestroyWindow(w);
  }
  std::vector<HWND> Handles;

 private:
  std::vector<std::string> FClassNames;
};

TWindows& Windows() {
  static TWindows windows;
  return windows;
}

}  // namespace

ZQ_WINBENCH(WindowInfoOf1000Windows) {
  auto& windows = Windows();
  state.SetItemsPerCall(kWindows);
  state.Run([&] {
    for (HWND w : windows.Handles) GetWindowInfo(w, false);
  });
}

ZQ_WINBENCH(Match1000WindowsAgainst200Criteria) {
  std::vector<TWindowInfo> infos;
  for (HWND w : Windows().Handles) infos.push_back(GetWindowInfo(w, false));
  const auto criteria = MakeCriteria();
  int matched = 0;
  state.SetItemsPerCall(static_cast<double>(infos.size() * criteria.size()));
  state.Run([&] {
    for (const auto& info : infos)
      for (const auto& c : criteria) matched += Matches(info, c) ? 1 : 0;
  });
  volatile int sink = matched;
  (void)sink;
}
