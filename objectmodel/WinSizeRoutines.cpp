#include "objectmodel/WinSizeRoutines.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "support/MonitorTopology.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/Routines.h"
#include "support/WinFuncsPlacement.h"
#include "support/uMultiMonRoutines.h"

namespace {

const char* const kUnitWords[] = {"pixels", "monitor_percents", "percents"};

int StrToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t digits = i;
  if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
  bool any = false;
  long long value = 0;
  for (size_t k = digits; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9' || value > INT32_MAX)
      throw EConvertError("'" + text + "' is not a valid integer value");
    value = value * 10 + (text[k] - '0');
    any = true;
  }
  if (!any) throw EConvertError("'" + text + "' is not a valid integer value");
  if (digits > i && text[i] == '-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX)
    throw EConvertError("'" + text + "' is not a valid integer value");
  return static_cast<int>(value);
}

// Shows value texts joined by " x ".
std::string DisplayParts(const TOneArrayOfString& parts, const std::string& placeholder) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    int number = 0, unit = 0;
    bool given = true;
    TextToSizeValue(parts[i], number, given, unit);
    if (i) out += " x ";
    if (!given) {
      out += placeholder;
      continue;
    }
    out += std::to_string(number);
    if (unit == suMonitorPercents)
      out += "%m";
    else if (unit == suPercents)
      out += "%";
  }
  return out;
}

TRect WorkArea() {
  TRect r;
  GetMonitorTopology()->GetWorkAreaSetting(r);
  return r;
}

bool HasSeveralMonitors() {
  return GetMonitorCount() >= 2;
}

TRect WindowMonitorWorkArea(HWND window) {
  TRect r;
  GetWindowMonitorWorkRect(window, r);
  return r;
}

TRect VirtualScreen() {
  TRect r;
  GetVirtualScreenRect(r);
  return r;
}

// A window measured against its parent's client area: an MDI child, or a child with a caption.
bool IsChildWithLiveParent(HWND window, HWND& parent) {
  if (!window || !::IsWindow(window)) return false;
  const auto style = static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongA(window, GWL_EXSTYLE));
  if (!IsMdiChildStyle(style, exStyle)) return false;
  parent = ::GetParent(window);
  return parent && ::IsWindow(parent);
}

int ConvertUnits(HWND window, int value, int fromUnit, int toUnit, bool widths) {
  if (fromUnit == toUnit) return value;
  const auto extent = [widths](const TRect& r) -> int64_t { return widths ? RectWidth(r) : RectHeight(r); };
  int64_t m, v;
  if (HasSeveralMonitors()) {
    m = extent(WindowMonitorWorkArea(window));
    v = extent(VirtualScreen());
  } else {
    m = v = extent(WorkArea());
  }
  int64_t numerator = 0, denominator = 1;
  switch (fromUnit * 3 + toUnit) {
    case suMonitorPercents * 3 + suPixels:
      numerator = m * value, denominator = 100;
      break;
    case suMonitorPercents * 3 + suPercents:
      numerator = m * value, denominator = v;
      break;
    case suPercents * 3 + suPixels:
      numerator = v * value, denominator = 100;
      break;
    case suPercents * 3 + suMonitorPercents:
      numerator = v * value, denominator = m;
      break;
    case suPixels * 3 + suMonitorPercents:
      numerator = int64_t{value} * 100, denominator = m;
      break;
    case suPixels * 3 + suPercents:
      numerator = int64_t{value} * 100, denominator = v;
      break;
    default:
      return value;
  }
  // An empty area has no sensible answer; 0 keeps callers away from a division by zero.
  return denominator == 0 ? 0 : static_cast<int>(numerator / denominator);
}

// One dimension: pixels (from the far edge: counted back from it), or percent of the area.
int DimensionValue(int value, int unit, bool fromFarEdge, bool addOrigin, const TRect& a1, const TRect& a2,
                   bool horizontal) {
  const auto extent = [horizontal](const TRect& r) -> int64_t {
    return horizontal ? RectWidth(r) : RectHeight(r);
  };
  const auto origin = [horizontal](const TRect& r) { return horizontal ? r.left : r.top; };
  const auto farEdge = [horizontal](const TRect& r) { return horizontal ? r.right : r.bottom; };
  if (unit == suPixels) return fromFarEdge ? farEdge(a2) - value : value;
  const TRect& area = unit == suMonitorPercents ? a1 : a2;
  const int64_t percent = fromFarEdge ? 100 - int64_t{value} : value;
  int result = static_cast<int>(percent * extent(area) / 100);
  if (addOrigin) result += origin(area);
  return result;
}

void TextToPixels(HWND window, const std::string& text, bool xFromFarEdge, bool yFromFarEdge, bool addOrigin,
                  int& x, int& y) {
  TOneArrayOfString parts;
  if (SplitOutsideBraces(text, parts, 'x', false) != 2) return;
  int xValue = 0, xUnit = 0, yValue = 0, yUnit = 0;
  bool xGiven = false, yGiven = false;
  TextToSizeValue(parts[0], xValue, xGiven, xUnit);
  TextToSizeValue(parts[1], yValue, yGiven, yUnit);
  if (xGiven || yGiven)
    CalcWindowSizeValue(window, xValue, xUnit, xGiven, xFromFarEdge, yValue, yUnit, yGiven, yFromFarEdge,
                        addOrigin, x, y);
}

}  // namespace

std::string SizeUnitToText(int unit) {
  return unit >= 0 && unit <= 2 ? kUnitWords[unit] : "";
}

int TextToSizeUnit(const std::string& word) {
  for (int i = 0; i < 3; ++i)
    if (SameTextAscii(word, kUnitWords[i])) return i;
  return suPixels;
}

std::string SizeValueToText(int number, bool given, int unit) {
  std::string text = (given ? "" : "0_") + std::to_string(number);
  if (unit == suMonitorPercents)
    text += "%m";
  else if (unit == suPercents)
    text += "%";
  return text;
}

void TextToSizeValue(const std::string& text, int& number, bool& given, int& unit) {
  std::string rest = text;
  unit = suPixels;
  if (!rest.empty() && std::toupper(static_cast<unsigned char>(rest.back())) == 'M') {
    unit = suMonitorPercents;
    rest.erase(rest.size() >= 2 ? rest.size() - 2 : 0);
  } else if (!rest.empty() && rest.back() == '%') {
    unit = suPercents;
    rest.pop_back();
  }
  given = !(rest.size() >= 2 && rest.compare(0, 2, "0_") == 0);
  if (!given) rest.erase(0, 2);
  number = StrToInt(rest);
}

std::string WindowSizeToDisplayText(const std::string& text, const std::string& placeholder) {
  if (text.empty()) return "0x0";
  TOneArrayOfString parts;
  SplitOutsideBraces(AsciiUpperCase(text), parts, 'X', false);
  return DisplayParts(parts, placeholder);
}

std::string WindowSizeName(const std::string& text, const std::string& wholeWorkArea, const std::string& unchanged) {
  if (!wholeWorkArea.empty() && SameTextAscii(text, "100%mx100%m")) return wholeWorkArea;
  return WindowSizeToDisplayText(text, unchanged);
}

std::string WindowSizeListToDisplayText(const std::string& list) {
  TOneArrayOfString items;
  SplitOutsideBraces(list, items, ';', false);
  std::string out;
  for (const auto& item : items) {
    TOneArrayOfString parts;
    SplitOutsideBraces(item, parts, 'x', false);
    out += DisplayParts(parts, "-") + ";";
  }
  return out;
}

int ConvertWidthUnits(HWND window, int value, int fromUnit, int toUnit) {
  return ConvertUnits(window, value, fromUnit, toUnit, true);
}

int ConvertHeightUnits(HWND window, int value, int fromUnit, int toUnit) {
  return ConvertUnits(window, value, fromUnit, toUnit, false);
}

void CalcWindowSizeValue(HWND window, int x, int xUnit, bool xGiven, bool xFromFarEdge, int y, int yUnit,
                         bool yGiven, bool yFromFarEdge, bool addOrigin, int& outX, int& outY) {
  TRect a1, a2;
  HWND parent = nullptr;
  if (IsChildWithLiveParent(window, parent)) {
    RECT client{};
    ::GetClientRect(parent, &client);
    a1 = a2 = ToTRect(client);
  } else {
    if (!HasSeveralMonitors()) {
      a1 = a2 = WorkArea();
    } else {
      const auto wants = [&](int unit) { return (xGiven && xUnit == unit) || (yGiven && yUnit == unit); };
      if (wants(suMonitorPercents)) a1 = WindowMonitorWorkArea(window);
      if (wants(suPixels) || wants(suPercents)) a2 = VirtualScreen();
    }
    if (window && ::IsWindow(window)) {
      for (TRect* area : {&a1, &a2}) {
        RECT r = FromTRect<RECT>(*area);
        AdjustRectForFrameBounds(window, r, -1);
        *area = ToTRect(r);
      }
    }
  }
  if (xGiven) outX = DimensionValue(x, xUnit, xFromFarEdge, addOrigin, a1, a2, true);
  if (yGiven) outY = DimensionValue(y, yUnit, yFromFarEdge, addOrigin, a1, a2, false);
}

void WindowSizeTextToPixels(HWND window, const std::string& text, bool xFromFarEdge, bool yFromFarEdge,
                            int& width, int& height) {
  TextToPixels(window, text, xFromFarEdge, yFromFarEdge, false, width, height);
}

void WindowPosTextToPixels(HWND window, const std::string& text, bool xFromFarEdge, bool yFromFarEdge, int& x,
                           int& y) {
  TextToPixels(window, text, xFromFarEdge, yFromFarEdge, true, x, y);
}

void AlignWindowRect(int code, TRect area, HWND window, int xOffset, int xOffsetUnit, int yOffset,
                     int yOffsetUnit, bool inParent, int width, int height, int& left, int& top) {
  RECT wr{};
  ::GetWindowRect(window, &wr);
  TRect r = ToTRect(wr);
  if (width != 0 && height != 0) {
    r.right = r.left + width;
    r.bottom = r.top + height;
  }

  if (IsRectEmpty(area)) {
    if (inParent) {
      RECT pr{};
      ::GetWindowRect(::GetParent(window), &pr);
      area = ToTRect(pr);
    } else if (!HasSeveralMonitors()) {
      area = WorkArea();
    } else {
      area = WindowMonitorWorkArea(window);
    }
  }
  if (!inParent) {
    RECT a = FromTRect<RECT>(area);
    AdjustRectForFrameBounds(window, a, -1);
    area = ToTRect(a);
  }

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

  left = column < 0 ? r.left : area.left + column * (RectWidth(area) - RectWidth(r)) / 2;
  top = row < 0 ? r.top : area.top + row * (RectHeight(area) - RectHeight(r)) / 2;

  if ((xOffset == 0 && yOffset == 0) || (column < 0 && row < 0)) return;
  int dx = 0, dy = 0;
  CalcWindowSizeValue(window, xOffset, xOffsetUnit, xOffset != 0, false, yOffset, yOffsetUnit, yOffset != 0,
                      false, false, dx, dy);
  if (column >= 0 && xOffset != 0) left += column == 2 ? -dx : dx;
  if (row >= 0 && yOffset != 0) top += row == 2 ? -dy : dy;
}
