#include "center/uQuickSettingsRoutines.h"

#include <algorithm>
#include <cctype>

int QuickSettingsAnswer(bool active, int32_t code, bool hookWanted, bool hasWindow, std::atomic<int>& pending) {
  if (!active || (code == kQuickSettingsHotSpotCode && !hookWanted)) return kQuickSettingsRefused;
  if (!hasWindow) return kQuickSettingsMalformed;
  int idle = 0;
  if (!pending.compare_exchange_strong(idle, 1)) return kQuickSettingsBusy;
  return kQuickSettingsAccepted;
}

bool IsQuickSettingsExcludedClass(const std::string& className) {
  static const std::string kExcluded =
      ";Shell_TrayWnd;Shell_SecondaryTrayWnd;VelmoraTools_MultiMonitorTaskbar;SideBar_AppBarWindow;"
      "SideBar_HTMLHostWindow;BasicWindow;Progman;WorkerW;";
  if (className.empty() || className.find(';') != std::string::npos) return false;
  return kExcluded.find(";" + className + ";") != std::string::npos;
}

TStretchResult ApplyStretch(int kind, const TRect& window, const TRect& workArea, TStretchMemory& memory) {
  enum { L, R, T, B };
  bool chosen[4] = {};
  bool restore[4] = {};
  auto single = [&](int edge) {
    chosen[edge] = true;
    restore[edge] = memory.Stretched[edge];
  };
  auto corner = [&](int a, int b) {
    if (memory.Stretched[a] && memory.Stretched[b]) {
      chosen[a] = chosen[b] = restore[a] = restore[b] = true;
      return;
    }
    chosen[a] = !memory.Stretched[a];
    chosen[b] = !memory.Stretched[b];
  };
  switch (kind) {
    case 9: {
      const bool all = memory.Stretched[L] && memory.Stretched[R] && memory.Stretched[T] && memory.Stretched[B];
      for (int e = 0; e < 4; ++e) {
        chosen[e] = true;
        restore[e] = all;
      }
      break;
    }
    case 10: single(L); break;
    case 11: single(R); break;
    case 12: single(T); break;
    case 15: single(B); break;
    case 13: corner(T, L); break;
    case 14: corner(T, R); break;
    case 16: corner(B, L); break;
    case 17: corner(B, R); break;
    default: return {window, false, false};
  }
  int32_t edges[4] = {window.left, window.right, window.top, window.bottom};
  const int32_t work[4] = {workArea.left, workArea.right, workArea.top, workArea.bottom};
  TStretchResult result{window, false, false};
  for (int e = 0; e < 4; ++e) {
    if (!chosen[e]) continue;
    result.Changed = true;
    if (e == L || e == T) result.Moved = true;
    if (restore[e]) {
      edges[e] = memory.Saved[e];
      memory.Stretched[e] = false;
    } else {
      memory.Saved[e] = edges[e];
      memory.Stretched[e] = true;
      edges[e] = work[e];
    }
  }
  result.Rect = {edges[L], edges[T], edges[R], edges[B]};
  return result;
}

namespace {

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

bool PartSpansDesktop(const std::string& raw) {
  const std::string part = Trim(raw);
  if (part.empty() || part.rfind("0_", 0) == 0) return false;
  const bool monitorPercent = part.size() >= 2 && part[part.size() - 2] == '%' &&
                              std::tolower(static_cast<unsigned char>(part.back())) == 'm';
  return !monitorPercent;
}

}  // namespace

void SizeTextSpansDesktop(const std::string& sizeText, bool& width, bool& height) {
  width = height = false;
  const size_t x = sizeText.find_first_of("xX");
  if (x == std::string::npos) return;
  width = PartSpansDesktop(sizeText.substr(0, x));
  height = PartSpansDesktop(sizeText.substr(x + 1));
}

bool FitRectIntoArea(TRect& rect, const TRect& area) {
  bool moved = false;
  auto fit = [&](int32_t& lo, int32_t& hi, int32_t areaLo, int32_t areaHi) {
    if (lo < areaLo) {
      hi += areaLo - lo;
      lo = areaLo;
      moved = true;
    }
    if (hi > areaHi) {
      lo -= hi - areaHi;
      hi = areaHi;
      moved = true;
    }
    if (lo < areaLo) {
      lo = areaLo;
      moved = true;
    }
  };
  fit(rect.left, rect.right, area.left, area.right);
  fit(rect.top, rect.bottom, area.top, area.bottom);
  return moved;
}

uint64_t ApplyAffinityBoxes(uint64_t processMask, uint64_t systemMask, uint32_t checkedBoxes) {
  const uint64_t shown = systemMask & 0xFFFFFFFFull;
  const uint64_t result = (processMask & ~shown) | (static_cast<uint64_t>(checkedBoxes) & shown);
  // A mask without any processor is refused by the system; keep the old one then.
  return result ? result : processMask;
}

uint32_t ToggleAffinityBox(uint32_t checkedBoxes, int box, bool checked) {
  if (box < 0 || box > 31) return checkedBoxes;
  const uint32_t bit = 1u << box;
  if (checked) return checkedBoxes | bit;
  const uint32_t after = checkedBoxes & ~bit;
  return after ? after : checkedBoxes;
}

TButtonOnBackground PlaceButtonOnBackground(int backgroundWidth, int backgroundHeight, int rowHeight, int imageWidth,
                                            int imageHeight) {
  TButtonOnBackground cell;
  if (backgroundWidth <= 0 || backgroundHeight <= 0 || rowHeight <= 0) return cell;
  cell.Height = std::min(backgroundHeight, rowHeight * 2 / 3);
  if (cell.Height <= 0) return TButtonOnBackground{};
  cell.Width = std::max(1, static_cast<int>(int64_t(backgroundWidth) * cell.Height / backgroundHeight));
  cell.ImageLeft = (cell.Width - imageWidth) / 2;
  cell.ImageTop = (cell.Height - imageHeight) / 2;
  return cell;
}
