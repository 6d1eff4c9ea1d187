#include "config/controls/UIInputRoutines.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "config/forms/FormsLayout.h"
#include "support/AnsiCodePage.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HasDecimalSeparator(std::string_view text) {
  return text.find('.') != std::string_view::npos || text.find(',') != std::string_view::npos;
}

}  // namespace

char FilterEditKey(TEditInputKind kind, char key, std::string_view text, int caret, bool negativeAllowed) {
  const unsigned char u = static_cast<unsigned char>(key);
  switch (kind) {
    case ekInteger:
    case ekFloat:
      if (u < 32 || IsDigit(key)) return key;
      if (key == '-' && negativeAllowed && caret == 0) return key;
      if (kind == ekFloat && (key == '.' || key == ',') && !HasDecimalSeparator(text)) return key;
      return 0;
    case ekFilePath:
      return std::strchr("\"*/<>?|", key) && key ? 0 : key;
    case ekFileName:
      return std::strchr("\"*/:<>?\\|", key) && key ? 0 : key;
    case ekFilePathWildcards:
      return std::strchr("\"/<>|", key) && key ? 0 : key;
    case ekObjectName:
      return key == '/' ? '\\' : key;
    case ekText:
    default:
      return key;
  }
}

bool IsIncompleteNumber(TEditInputKind kind, std::string_view text, bool negativeAllowed) {
  if (kind != ekInteger && kind != ekFloat) return false;
  if (text.empty()) return true;
  if (negativeAllowed && (text == "-" || text == "-0")) return true;
  if (kind == ekFloat) {
    if (text == "0." || text == "0,") return true;
    if (negativeAllowed && (text == "-0." || text == "-0,")) return true;
  }
  return false;
}

std::optional<int32_t> ReadEditInteger(std::string_view text, bool negativeAllowed) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  if (!negativeAllowed && value < 0) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<double> ReadEditFloat(std::string_view text, bool negativeAllowed) {
  if (text.empty()) return std::nullopt;
  // Both separators read alike whatever the locale says; the reading itself is locale-free.
  std::string normalized(text);
  for (char& c : normalized)
    if (c == ',') c = '.';
  if (normalized.find_first_not_of("+-0123456789.") != std::string::npos) return std::nullopt;
  double value = 0;
  const char* first = normalized.data();
  const char* last = first + normalized.size();
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  // The largest integer an options value may hold bounds decimals too.
  if (std::fabs(value) > 2147483647.0) return std::nullopt;
  if (!negativeAllowed && value < 0) value = -value;
  return value;
}

std::string FormatEditNumber(double value) {
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

TButtonExtent MeasureButtonExtent(int textWidth, int textHeight, size_t captionLength, int borderWidth,
                                  int borderHeight) {
  TButtonExtent e{textWidth + 2 * borderWidth, textHeight + 2 * borderHeight};
  if (captionLength > 3) e.Width += 4;
  return e;
}

std::vector<TValuePair> ParseValuesMapping(std::string_view text, std::string_view itemsDelimiter,
                                           std::string_view valueDelimiter) {
  std::vector<TValuePair> pairs;
  if (itemsDelimiter.empty()) itemsDelimiter = ";";
  if (valueDelimiter.empty()) valueDelimiter = "=";
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = FindOutsideCharReferences(text, itemsDelimiter, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    if (!item.empty()) {
      const size_t sep = item.find(valueDelimiter);
      if (sep == std::string_view::npos)
        pairs.push_back({std::string(item), std::string(item)});
      else
        pairs.push_back({std::string(item.substr(0, sep)), std::string(item.substr(sep + valueDelimiter.size()))});
    }
    if (end == text.size()) break;
    start = end + itemsDelimiter.size();
  }
  return pairs;
}

int FindMappingValue(const std::vector<TValuePair>& mapping, std::string_view value) {
  for (size_t i = 0; i < mapping.size(); ++i)
    if (mapping[i].Value == value) return static_cast<int>(i);
  return -1;
}

int FindMappingDisplay(const std::vector<TValuePair>& mapping, std::string_view display) {
  for (size_t i = 0; i < mapping.size(); ++i)
    if (mapping[i].Display == display) return static_cast<int>(i);
  return -1;
}

std::optional<std::string> ValueAtPosition(const std::vector<std::string>& values, int index) {
  if (index < 0 || static_cast<size_t>(index) >= values.size()) return std::nullopt;
  return values[static_cast<size_t>(index)];
}

uint16_t HotKeyFromSystem(uint16_t system) {
  const uint8_t flags = static_cast<uint8_t>(system >> 8);
  uint16_t value = system & 0xFF;
  if (flags & 0x01) value |= kHotKeyShift;  // HOTKEYF_SHIFT
  if (flags & 0x02) value |= kHotKeyCtrl;   // HOTKEYF_CONTROL
  if (flags & 0x04) value |= kHotKeyAlt;    // HOTKEYF_ALT
  return value;
}

bool IsExtendedHotKey(uint8_t vk) {
  switch (vk) {
    case 0x03:  // Ctrl+Break
    case 0x21:
    case 0x22:  // Page Up, Page Down
    case 0x23:
    case 0x24:  // End, Home
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:  // the arrows
    case 0x2C:  // Print Screen
    case 0x2D:
    case 0x2E:  // Insert, Delete
    case 0x5D:  // the menu key
    case 0x6F:  // the keypad's Divide
    case 0x90:  // Num Lock
      return true;
    default:
      return false;
  }
}

uint16_t HotKeyToSystem(uint16_t hotKey) {
  uint8_t flags = 0;
  if (hotKey & kHotKeyShift) flags |= 0x01;
  if (hotKey & kHotKeyCtrl) flags |= 0x02;
  if (hotKey & kHotKeyAlt) flags |= 0x04;
  // Without HOTKEYF_EXT the control names these keys by their keypad twins (Up as "Num 8").
  if (IsExtendedHotKey(static_cast<uint8_t>(hotKey & 0xFF))) flags |= 0x08;  // HOTKEYF_EXT
  return static_cast<uint16_t>((flags << 8) | (hotKey & 0xFF));
}

std::string HotKeyText(uint16_t hotKey) {
  std::string text;
  if (hotKey & kHotKeyCtrl) text += "Ctrl+";
  if (hotKey & kHotKeyShift) text += "Shift+";
  if (hotKey & kHotKeyAlt) text += "Alt+";
  const uint8_t vk = hotKey & 0xFF;
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) text += static_cast<char>(vk);
  else if (vk >= 0x70 && vk <= 0x87) text += "F" + std::to_string(vk - 0x6F);
  else if (vk == 8) text += "Backspace";
  else if (vk == 9) text += "Tab";
  else if (vk == 13) text += "Enter";
  else if (vk == 19) text += "Pause";
  else if (vk == 27) text += "Esc";
  else if (vk == 32) text += "Space";
  else if (vk == 46) text += "Del";
  else if (vk != 0) text += "#" + std::to_string(vk);
  return text;
}

bool THotKeyAltMachine::IsExtraKey(uint16_t vk) {
  switch (vk) {
    case 8: case 9: case 13: case 19: case 27: case 32: case 46: case 112:
      return true;
    default:
      return false;
  }
}

bool THotKeyAltMachine::IsAltKey(uint16_t vk) { return vk == 18 || vk == 164 || vk == 165; }

bool THotKeyAltMachine::KeyDown(uint16_t vk) {
  if (IsExtraKey(vk)) {
    FHost.SetHotKey(static_cast<uint16_t>((FHost.GetHotKey() & 0xFF00) | vk));
    FHost.Changed();
    return true;
  }
  FHost.DefaultHandling();
  if (FAltModifierPending) {
    FHost.SetHotKey(FHost.GetHotKey() | kHotKeyAlt);
    FHost.Changed();
  }
  return true;
}

bool THotKeyAltMachine::SysKeyDown(uint16_t vk) {
  if (!FAltRefused && IsAltKey(vk)) {
    // The synthetic release belongs to this press only: it is sent while the field has the focus
    // and not again for the repeats of a press already released.
    if (!FAltReleasePending && !FAltModifierPending && FHost.HasFocus()) {
      FAltReleasePending = true;
      FHost.ReleaseAlt();
    }
    FHost.SetHotKey(FHost.GetHotKey() & 0xFF00);
    FAltModifierPending = true;
    return true;
  }
  FHost.DefaultHandling();
  if (FAltModifierPending) FHost.SetHotKey(FHost.GetHotKey() | kHotKeyAlt);
  return true;
}

bool THotKeyAltMachine::SysKeyUp(uint16_t vk) {
  if (FAltReleasePending && IsAltKey(vk)) {
    FAltReleasePending = false;
    FHost.SetHotKey(FHost.GetHotKey() | kHotKeyAlt);
    FHost.Changed();
    return true;
  }
  FHost.DefaultHandling();
  if (IsAltKey(vk) && FAltModifierPending) {
    FAltModifierPending = false;
    const uint16_t hotKey = FHost.GetHotKey();
    if (((hotKey & 0xFF) & 0xEE) == 0) {
      FHost.SetHotKey(hotKey & 0xFF00);
      FHost.Changed();
    }
  }
  return true;
}

void THotKeyAltMachine::KeyUp(uint16_t vk) {
  // After the synthetic release the real one may come as a plain key-up: Alt is over then too.
  if (IsAltKey(vk) && !FAltReleasePending) FAltModifierPending = false;
}

void THotKeyAltMachine::FocusLost() {
  FAltReleasePending = false;
  FAltModifierPending = false;
}

TNavBarSizes ScaleNavBarSizes(TNavBarSizes s, int dpi, int fontSize) {
  const int scale = dpi * fontSize;
  if (scale == 96 * 8) return s;
  for (int* v : {&s.ButtonWidth, &s.ButtonHeight, &s.ImageWidth, &s.ImageHeight}) *v = MulDivInt(*v, scale, 768);
  const int room = MulDivInt(4, scale, 768);
  if (s.ButtonWidth < s.ImageWidth + room) s.ButtonWidth = s.ImageWidth + room;
  if (s.ButtonHeight < s.ImageHeight + room) s.ButtonHeight = s.ImageHeight + room;
  return s;
}
