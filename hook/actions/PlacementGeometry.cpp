#include "hook/actions/PlacementGeometry.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace hook {

namespace {

int32_t Mid(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2);
}

// One axis of the keep-visible mapping.
void KeepInside(int32_t& pos, int32_t& extent, int32_t start, int32_t end, bool& changed) {
  if (pos < start) pos = start;
  if (pos + extent > end) pos = end - extent;
  if (pos < start) {
    pos = start;
    extent = end - start;
    changed = true;
  }
}

bool ReadInt(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (!end || *end != 0 || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

// "[0_]number[%m|%]".
bool ReadSizePart(std::string part, int32_t& value, bool& given, int& unit) {
  given = true;
  if (part.rfind("0_", 0) == 0) {
    given = false;
    part.erase(0, 2);
  }
  unit = muPixels;
  if (part.size() >= 2 && (part.compare(part.size() - 2, 2, "%m") == 0 || part.compare(part.size() - 2, 2, "%M") == 0)) {
    unit = muPercentOfCurrentMonitor;
    part.resize(part.size() - 2);
  } else if (!part.empty() && part.back() == '%') {
    unit = muPercentOfDesktop;
    part.pop_back();
  }
  return ReadInt(part, value);
}

}  // namespace

TRect MapRectBetweenWorkAreas(TMoveToMonitorMode mode, bool sizeable, TRect source, const TRect& target, TRect rect,
                              int32_t dpiFrom, int32_t dpiTo, bool& sizeChanged) {
  const int32_t originalWidth = RectWidth(rect), originalHeight = RectHeight(rect);
  int32_t width = originalWidth, height = originalHeight;
  sizeChanged = false;
  if (dpiFrom > 0 && dpiTo > 0 && dpiFrom != dpiTo) {
    ScaleRect(rect, dpiTo, dpiFrom);
    ScaleRect(source, dpiTo, dpiFrom);
    width = MulDivRound(width, dpiTo, dpiFrom);
    height = MulDivRound(height, dpiTo, dpiFrom);
  }
  const int32_t sw = RectWidth(source), sh = RectHeight(source);
  const int32_t tw = RectWidth(target), th = RectHeight(target);
  // An empty source area cannot give a ratio: keep the offset.
  int32_t left = target.left + (sw > 0 ? MulDivRound(rect.left - source.left, tw, sw) : rect.left - source.left);
  int32_t top = target.top + (sh > 0 ? MulDivRound(rect.top - source.top, th, sh) : rect.top - source.top);
  switch (mode) {
    case mtmKeepRatio:
      if (sizeable && sw > 0 && sh > 0) {
        width = MulDivRound(width, tw, sw);
        height = MulDivRound(height, th, sh);
      }
      break;
    case mtmKeepVisible:
      KeepInside(left, width, target.left, target.right, sizeChanged);
      KeepInside(top, height, target.top, target.bottom, sizeChanged);
      break;
    default:
      break;
  }
  if (width != originalWidth || height != originalHeight) sizeChanged = true;
  return TRect{left, top, left + width, top + height};
}

int ResolveMonitorPosition(int monitorIndex, int currentPosition, int count) {
  if (count <= 0) return -1;
  if (monitorIndex >= 1) return monitorIndex <= count ? monitorIndex - 1 : -1;
  if (monitorIndex == -1 || monitorIndex == -2) {
    const int step = monitorIndex == -1 ? 1 : -1;
    const int p = std::clamp(currentPosition, 0, count - 1);
    return ((p + step) % count + count) % count;
  }
  return -1;
}

TSnapKind GetHalfSnapKind(const TRect& work, const TRect& rect, bool haveNormalPosition) {
  if (!haveNormalPosition || rect.top != work.top || rect.bottom != work.bottom) return skNone;
  const int32_t c = Mid(work.left, work.right);
  if (rect.left == work.left && std::abs(rect.right - c) < 2) return skLeft;
  if (rect.right == work.right && std::abs(rect.left - c) < 2) return skRight;
  return skNone;
}

TRect HalfSnapRect(TSnapKind kind, const TRect& work) {
  const int32_t c = Mid(work.left, work.right);
  switch (kind) {
    case skMax:
      return work;
    case skLeft:
      return TRect{work.left, work.top, c, work.bottom};
    case skRight:
      return TRect{c, work.top, work.right, work.bottom};
    default:
      return TRect{};
  }
}

TRect DragPreviewRect(int32_t width, int32_t height, const TPoint& point, const TRect& work, int32_t dpi) {
  TRect r = RectFromBounds(point.x - width / 2, point.y - height / 2, width, height);
  const int32_t distance = MulDivRound(50, dpi > 0 ? dpi : 96, 96);
  if (std::abs(r.left - work.left) <= distance)
    OffsetRect(r, work.left - r.left, 0);
  else if (std::abs(r.right - work.right) <= distance)
    OffsetRect(r, work.right - r.right, 0);
  if (std::abs(r.top - work.top) <= distance)
    OffsetRect(r, 0, work.top - r.top);
  else if (std::abs(r.bottom - work.bottom) <= distance)
    OffsetRect(r, 0, work.bottom - r.bottom);
  return r;
}

int32_t SelectorFrameSize(int32_t dpi) {
  return std::max<int32_t>(1, MulDivRound(8, dpi, 96));
}

namespace {

TRect MirrorInside(const TRect& r, const TRect& vs) {
  return TRect{vs.left + vs.right - r.right, r.top, vs.left + vs.right - r.left, r.bottom};
}

}  // namespace

TSelectorLayout CalcSelectorLayout(const TRects& monitorRects, const TRect& virtualScreen, int32_t dpi,
                                   bool rightToLeft) {
  TSelectorLayout layout;
  layout.Dpi = dpi > 0 ? dpi : 96;
  layout.FrameSize = SelectorFrameSize(layout.Dpi);
  layout.RightToLeft = rightToLeft;
  layout.VirtualScreen = virtualScreen;
  for (TRect r : monitorRects) {
    if (rightToLeft) r = MirrorInside(r, virtualScreen);
    ScaleRect(r, layout.Dpi, 960);
    layout.MonitorRects.push_back(r);
  }
  if (layout.MonitorRects.empty()) return layout;
  TRect u = layout.MonitorRects[0];
  for (const TRect& r : layout.MonitorRects) {
    u.left = std::min(u.left, r.left);
    u.top = std::min(u.top, r.top);
    u.right = std::max(u.right, r.right);
    u.bottom = std::max(u.bottom, r.bottom);
  }
  layout.UnionOrigin = TPoint{u.left, u.top};
  for (TRect& r : layout.MonitorRects) OffsetRect(r, layout.FrameSize - u.left, layout.FrameSize - u.top);
  layout.UnionRect = TRect{0, 0, RectWidth(u), RectHeight(u)};
  return layout;
}

TRect SelectorScreenToClientRect(const TSelectorLayout& layout, TRect r, bool raised) {
  if (layout.RightToLeft) r = MirrorInside(r, layout.VirtualScreen);
  ScaleRect(r, layout.Dpi, 960);
  OffsetRect(r, layout.FrameSize - layout.UnionOrigin.x, layout.FrameSize - layout.UnionOrigin.y);
  const int32_t f = layout.FrameSize;
  r = TRect{r.left + f + 1, r.top + f + 1, r.right - f - 1, r.bottom - f - 1};
  const int32_t minimum = 2 * f;
  if (RectWidth(r) < minimum) {
    const int32_t grow = (minimum - RectWidth(r)) / 2;
    r.left -= grow;
    r.right = r.left + minimum;
  }
  if (RectHeight(r) < minimum) {
    const int32_t grow = (minimum - RectHeight(r)) / 2;
    r.top -= grow;
    r.bottom = r.top + minimum;
  }
  if (raised) r = TRect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
  return r;
}

TPoint SelectorClientToScreenPoint(const TSelectorLayout& layout, const TPoint& p) {
  TPoint s{MulDivRound(p.x + layout.UnionOrigin.x - layout.FrameSize, 960, layout.Dpi),
           MulDivRound(p.y + layout.UnionOrigin.y - layout.FrameSize, 960, layout.Dpi)};
  if (layout.RightToLeft) s.x = layout.VirtualScreen.left + layout.VirtualScreen.right - s.x;
  return s;
}

int SelectorMonitorIndexAt(const TSelectorLayout& layout, const TPoint& p) {
  for (size_t i = 0; i < layout.MonitorRects.size(); ++i)
    if (PtInRect(layout.MonitorRects[i], p)) return static_cast<int>(i);
  return -1;
}

std::vector<int> SelectorDisplayNumbers(const TRects& desktopRects, const TRects& deviceRects) {
  std::vector<int> numbers;
  for (const TRect& r : desktopRects) numbers.push_back(IndexOfRect(deviceRects, r) + 1);
  return numbers;
}

TRect LayoutActionRect(const TRect& area, int n, int32_t size, int32_t frameSize) {
  if (n < 0 || n > 8) return TRect{};
  const int32_t left = area.left + ((RectWidth(area) - size) / 2) * (n % 3);
  const int32_t top = area.top + (n / 3) * ((RectHeight(area) - size) / 2);
  TRect r{left, top, left + size, top + size};
  const int dx = n % 3 == 0 ? -1 : (n % 3 == 2 ? 1 : 0);
  const int dy = n / 3 == 0 ? -1 : (n / 3 == 2 ? 1 : 0);
  OffsetRect(r, dx * frameSize, dy * frameSize);
  return r;
}

std::vector<int> SelectedMonitorsIndexes(const TRects& monitorRects, const TPoint& first, const TPoint& last) {
  TRect band{std::min(first.x, last.x), std::min(first.y, last.y), std::max(first.x, last.x),
             std::max(first.y, last.y)};
  if (RectWidth(band) == 0 && RectHeight(band) != 0) band.right = band.left + 1;
  if (RectHeight(band) == 0 && RectWidth(band) != 0) band.bottom = band.top + 1;
  std::vector<int> result;
  for (size_t i = 0; i < monitorRects.size(); ++i) {
    TRect common;
    if (IntersectRect(common, monitorRects[i], band)) result.push_back(static_cast<int>(i));
  }
  return result;
}

uint32_t MonitorMaskFromText(const std::string& text) {
  if (text.size() != 8) return 0;
  uint32_t mask = 0;
  for (int byte = 0; byte < 4; ++byte) {
    const std::string pair = text.substr(byte * 2, 2);
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return 0;
    mask |= static_cast<uint32_t>(std::strtoul(pair.c_str(), nullptr, 16)) << (8 * byte);
  }
  return mask;
}

std::string MonitorMaskToText(uint32_t mask) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int byte = 0; byte < 4; ++byte) {
    const unsigned b = (mask >> (8 * byte)) & 0xFF;
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

TDesktopMaximizeArea CalcDesktopMaximizeArea(const TRects& workRects, uint32_t mask, int ownIndex) {
  TDesktopMaximizeArea result;
  const int count = static_cast<int>(std::min<size_t>(workRects.size(), 32));
  const uint32_t all = count >= 32 ? 0xFFFFFFFFu : ((1u << count) - 1);
  if (mask == 0) mask = all;
  TRects candidates;
  for (int i = 0; i < count; ++i)
    if (mask & (1u << i)) candidates.push_back(workRects[i]);
  result.Mask = mask;
  result.FrameMode = (mask & all) == all;
  if (candidates.empty() || !GetSpanningRect(candidates, result.Area)) {
    result.FrameMode = true;
    if (ownIndex >= 0 && ownIndex < count) {
      result.Area = workRects[ownIndex];
      result.Mask = 1u << ownIndex;
    } else {
      result.Area = TRect{};
      result.Mask = 0;
    }
  }
  return result;
}

TRect FramedAreaRect(const TRect& area, const TRect& frameInsets) {
  const int32_t side = frameInsets.left;
  return TRect{area.left - frameInsets.left, area.top - side, area.right + frameInsets.right,
               area.bottom + frameInsets.bottom};
}

TRect CalcSelectionRect(const TRects& monitorRects, const TRects& workRects, int first, int current, uint32_t& mask) {
  mask = 0;
  const int count = static_cast<int>(std::min(monitorRects.size(), workRects.size()));
  const auto valid = [&](int i) { return i >= 0 && i < count; };
  if (!valid(first) && !valid(current)) return TRect{};
  TRect area;
  if (valid(first) && valid(current)) {
    const TRect& a = monitorRects[first];
    const TRect& b = monitorRects[current];
    area = TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
  } else {
    area = monitorRects[valid(first) ? first : current];
  }
  TRects chosen;
  for (int i = 0; i < count && i < 32; ++i) {
    TRect common;
    if (IntersectRect(common, workRects[i], area)) {
      mask |= 1u << i;
      chosen.push_back(workRects[i]);
    }
  }
  TRect result;
  if (!chosen.empty() && GetSpanningRect(chosen, result)) return result;
  const int one = valid(first) ? first : current;
  mask = one < 32 ? 1u << one : 0;
  return workRects[one];
}

int32_t ConvertDimension(int32_t value, int fromUnit, int toUnit, int32_t monitorSize, int32_t desktopSize) {
  if (fromUnit == toUnit) return value;
  const auto div = [](int64_t a, int64_t b) { return b == 0 ? 0 : static_cast<int32_t>(a / b); };
  const int64_t v = value;
  switch (fromUnit * 3 + toUnit) {
    case muPixels * 3 + muPercentOfCurrentMonitor:
      return div(v * 100, monitorSize);
    case muPixels * 3 + muPercentOfDesktop:
      return div(v * 100, desktopSize);
    case muPercentOfCurrentMonitor * 3 + muPixels:
      return div(v * monitorSize, 100);
    case muPercentOfCurrentMonitor * 3 + muPercentOfDesktop:
      return div(v * monitorSize, desktopSize);
    case muPercentOfDesktop * 3 + muPixels:
      return div(v * desktopSize, 100);
    case muPercentOfDesktop * 3 + muPercentOfCurrentMonitor:
      return div(v * desktopSize, monitorSize);
    default:
      return value;
  }
}

TSizeDialogState ParseSizeDialogText(const std::string& text, const std::array<int32_t, 2>& monitorSize,
                                     const std::array<int32_t, 2>& desktopSize) {
  TSizeDialogState state;
  const size_t x = text.find_first_of("xX");
  const std::string parts[2] = {text.substr(0, x), x == std::string::npos ? std::string() : text.substr(x + 1)};
  for (int d = 0; d < 2; ++d) {
    int32_t value = 0;
    bool given = false;
    int unit = 0;
    if (!ReadSizePart(parts[d], value, given, unit)) break;
    TSizeDialogDimension& dim = state[d];
    dim.Checked = given;
    dim.Unit = unit;
    for (int u = 0; u < 3; ++u) dim.Values[u] = ConvertDimension(value, unit, u, monitorSize[d], desktopSize[d]);
  }
  return state;
}

std::string ComposeSizeDialogText(const TSizeDialogState& state) {
  std::string parts[2];
  for (int d = 0; d < 2; ++d) {
    const TSizeDialogDimension& dim = state[d];
    if (dim.Unit < 0 || dim.Unit > 2) continue;
    static const char* suffix[3] = {"", "%m", "%"};
    parts[d] = (dim.Checked ? "" : "0_") + std::to_string(dim.Values[dim.Unit]) + suffix[dim.Unit];
  }
  return parts[0] + "x" + parts[1];
}

bool MakeRectVisibleIn(TRect& rect, const TRect& area) {
  bool moved = false;
  const auto axis = [&moved](int32_t& a, int32_t& b, int32_t start, int32_t end) {
    if (a < start) {
      b += start - a;
      a = start;
      moved = true;
    }
    if (b > end) {
      a -= b - end;
      b = end;
      moved = true;
    }
    if (a < start) {
      a = start;
      moved = true;
    }
  };
  axis(rect.left, rect.right, area.left, area.right);
  axis(rect.top, rect.bottom, area.top, area.bottom);
  return moved;
}

bool ConsoleBufferForWindow(int32_t clientWidth, int32_t clientHeight, int32_t visibleCols, int32_t visibleRows,
                            int32_t windowWidth, int32_t windowHeight, int32_t nonClientWidth,
                            int32_t nonClientHeight, int32_t& cols, int32_t& rows) {
  if (visibleCols <= 0 || visibleRows <= 0 || clientWidth <= 0 || clientHeight <= 0) return false;
  const auto ceilDiv = [](int32_t a, int32_t b) { return b <= 0 ? 0 : (a <= 0 ? 0 : (a + b - 1) / b); };
  const int32_t cellW = ceilDiv(clientWidth, visibleCols), cellH = ceilDiv(clientHeight, visibleRows);
  const int32_t needCols = ceilDiv(windowWidth - nonClientWidth, cellW);
  const int32_t needRows = ceilDiv(windowHeight - nonClientHeight, cellH);
  if (cols >= needCols && rows >= needRows) return false;
  cols = std::max(cols, needCols);
  rows = std::max(rows, needRows);
  return true;
}

int32_t ShiftToPixels(int32_t value, int unit, int32_t areaExtent, int32_t desktopExtent) {
  switch (unit) {
    case muPercentOfCurrentMonitor:
      return MulDivRound(value, areaExtent, 100);
    case muPercentOfDesktop:
      return MulDivRound(value, desktopExtent, 100);
    default:
      return value;
  }
}

TPoint AlignRectTopLeft(int code, const TRect& area, const TRect& rect, int32_t xShift, int32_t yShift) {
  int column = -1, row = -1;
  if (code >= 0 && code <= 8) {
    column = code % 3;
    row = code / 3;
  } else if (code == 9) {
    column = 0;
  } else if (code == 10) {
    column = 2;
  } else if (code == 11) {
    row = 0;
  } else if (code == 12) {
    row = 2;
  }
  TPoint p{rect.left, rect.top};
  if (column >= 0) p.x = area.left + column * (RectWidth(area) - RectWidth(rect)) / 2 + (column == 2 ? -xShift : xShift);
  if (row >= 0) p.y = area.top + row * (RectHeight(area) - RectHeight(rect)) / 2 + (row == 2 ? -yShift : yShift);
  return p;
}

bool IsAcceptedShiftChar(const std::wstring& text, size_t selStart, size_t selEnd, wchar_t ch) {
  if ((ch >= L'0' && ch <= L'9') || ch == 8) return true;
  if (ch != L'-') return false;
  if (selStart != 0) return false;
  // The minus may replace a selected one, never stand beside another.
  const std::wstring rest = text.substr(std::min(selEnd, text.size()));
  return rest.find(L'-') == std::wstring::npos;
}

int32_t ReadShiftText(const std::wstring& text, int32_t oldValue) {
  std::string narrow;
  for (wchar_t c : text) {
    if (c > 127) return oldValue;
    narrow += static_cast<char>(c);
  }
  int32_t value = 0;
  return ReadInt(narrow, value) ? value : oldValue;
}

}  // namespace hook
