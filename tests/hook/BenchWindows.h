#pragma once
// What the hook library's Wine benchmarks share: an extender owner that answers nothing, a plain
// window of a class registered on first use, and a pump for what the measured step posted.
#include <windows.h>

#include <memory>
#include <string>

#include "hook/core/WindowExtender.h"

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

}  // namespace zqbench
