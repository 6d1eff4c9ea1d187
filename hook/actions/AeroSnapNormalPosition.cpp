#include "hook/actions/AeroSnapNormalPosition.h"

#include <map>
#include <mutex>

#include "hook/core/WindowPart.h"

namespace hook {

namespace {

struct TTable {
  std::mutex Lock;
  std::map<HWND, TRect> Rects;
  uintptr_t Changes = 0;
};
TTable& Table() {
  static TTable table;
  return table;
}

}  // namespace

void PublishAeroSnapNormalPosition(IWindowHandler& handler, const TRect& rect) {
  uintptr_t change = 0;
  {
    auto& table = Table();
    std::lock_guard<std::mutex> guard(table.Lock);
    table.Rects[handler.GetWnd()] = rect;
    change = ++table.Changes;
  }
  handler.SetProp("AeroSnapNormalPosition", change);
}

TRect GetAeroSnapNormalPosition(HWND window) {
  auto& table = Table();
  std::lock_guard<std::mutex> guard(table.Lock);
  const auto it = table.Rects.find(window);
  return it == table.Rects.end() ? TRect{} : it->second;
}

void ForgetAeroSnapNormalPosition(HWND window) {
  auto& table = Table();
  std::lock_guard<std::mutex> guard(table.Lock);
  table.Rects.erase(window);
}

}  // namespace hook
