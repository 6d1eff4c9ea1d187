#include "support/MenuShortCuts.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/Routines.h"

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return SameTextAscii(text.substr(0, prefix.size()), prefix);
}

}  // namespace

uint16_t ShortCut(uint16_t key, uint8_t shiftState) {
  if (key & 0xFF00) return 0;
  uint16_t value = key;
  if (shiftState & ssShift) value |= scShift;
  if (shiftState & ssCtrl) value |= scCtrl;
  if (shiftState & ssAlt) value |= scAlt;
  return value;
}

std::string MenuKeyName(uint16_t key) {
  static const char* const kLow[] = {"BkSp", "Tab"};
  static const char* const kNavigation[] = {"Space", "PgUp", "PgDn",  "End", "Home",
                                            "Left",  "Up",   "Right", "Down"};
  key &= 0xFF;
  if (key == 0x08 || key == 0x09) return kLow[key - 0x08];
  if (key == 0x0D) return "Enter";
  if (key == 0x1B) return "Esc";
  if (key >= 0x20 && key <= 0x28) return kNavigation[key - 0x20];
  if (key == 0x2D) return "Ins";
  if (key == 0x2E) return "Del";
  if (key >= 0x30 && key <= 0x39) return std::string(1, static_cast<char>('0' + key - 0x30));
  if (key >= 0x41 && key <= 0x5A) return std::string(1, static_cast<char>('A' + key - 0x41));
  if (key >= 0x60 && key <= 0x69) return std::string(1, static_cast<char>('0' + key - 0x60));
  if (key >= 0x70 && key <= 0x87) {
    std::string name(1, 'F');
    name.append(std::to_string(key - 0x6F));
    return name;
  }
#ifdef _WIN32
  // Other keys are named by the keyboard layout.
  UINT scan = MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
  if (scan == 0) return {};
  LONG param = static_cast<LONG>(scan << 16);
  if ((key >= VK_PRIOR && key <= VK_HELP) || key == VK_DIVIDE || key == VK_NUMLOCK) param |= 1 << 24;
  char name[64] = {};
  const int n = GetKeyNameTextA(param, name, static_cast<int>(sizeof name));
  return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
#else
  return {};
#endif
}

std::string MenuShortCutToText(uint16_t shortCut) {
  const std::string name = MenuKeyName(static_cast<uint16_t>(shortCut & 0xFF));
  if (name.empty()) return {};
  std::string text;
  if (shortCut & scShift) text += "Shift+";
  if (shortCut & scCtrl) text += "Ctrl+";
  if (shortCut & scAlt) text += "Alt+";
  return text + name;
}

uint16_t MenuTextToShortCut(std::string_view text) {
  uint16_t shift = 0;
  for (;;) {
    if (StartsWithNoCase(text, "Shift+")) {
      shift |= scShift;
      text.remove_prefix(6);
    } else if (StartsWithNoCase(text, "^")) {
      shift |= scCtrl;
      text.remove_prefix(1);
    } else if (StartsWithNoCase(text, "Ctrl+")) {
      shift |= scCtrl;
      text.remove_prefix(5);
    } else if (StartsWithNoCase(text, "Alt+")) {
      shift |= scAlt;
      text.remove_prefix(4);
    } else {
      break;
    }
  }
  if (text.empty()) return 0;
  for (uint16_t key = 0x08; key <= 0xFF; ++key) {
    const std::string name = MenuKeyName(key);
    if (!name.empty() && SameTextAscii(text, name)) return static_cast<uint16_t>(key | shift);
  }
  return 0;
}

uint8_t KeyDataToShiftState(uint32_t keyData) {
  uint8_t state = 0;
#ifdef _WIN32
  if (GetKeyState(VK_SHIFT) < 0) state |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) state |= ssCtrl;
#endif
  if (keyData & 0x20000000u) state |= ssAlt;
  return state;
}
