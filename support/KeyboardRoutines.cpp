#include "support/KeyboardRoutines.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr uint32_t kModWin = 8, kModControl = 2, kModShift = 4, kModAlt = 1;

// English key names of our own, the same on every keyboard layout, so that a stored display
// text reads back as the same key everywhere. Codes below 8 have no names.
const char* KeyNameOf(uint32_t key) {
  static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* const kNumPad[] = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                        "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};
  static const char* const kFunction[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                          "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                          "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
  if (key >= 0x30 && key <= 0x39) return kDigits[key - 0x30];
  if (key >= 0x41 && key <= 0x5A) return kLetters[key - 0x41];
  if (key >= 0x60 && key <= 0x69) return kNumPad[key - 0x60];
  if (key >= 0x70 && key <= 0x87) return kFunction[key - 0x70];
  static const struct {
    uint32_t Key;
    const char* Name;
  } kOthers[] = {
      {0x08, "BkSp"},
      {0x09, "Tab"},
      {0x0C, "Clear"},
      {0x0D, "Enter"},
      {0x10, "Shift"},
      {0x11, "Ctrl"},
      {0x12, "Alt"},
      {0x13, "Pause"},
      {0x14, "Caps Lock"},
      {0x1B, "Esc"},
      {0x20, "Space"},
      {0x21, "PgUp"},
      {0x22, "PgDn"},
      {0x23, "End"},
      {0x24, "Home"},
      {0x25, "Left"},
      {0x26, "Up"},
      {0x27, "Right"},
      {0x28, "Down"},
      {0x29, "Select"},
      {0x2A, "Print"},
      {0x2B, "Execute"},
      {0x2C, "PrtScr"},
      {0x2D, "Ins"},
      {0x2E, "Del"},
      {0x2F, "Help"},
      {0x5B, "LWin"},
      {0x5C, "RWin"},
      {0x5D, "Apps"},
      {0x5F, "Sleep"},
      {0x6A, "Num *"},
      {0x6B, "Num +"},
      {0x6C, "Num Sep"},
      {0x6D, "Num -"},
      {0x6E, "Num Del"},
      {0x6F, "Num /"},
      {0x90, "Num Lock"},
      {0x91, "Scroll Lock"},
      {0xA0, "LShift"},
      {0xA1, "RShift"},
      {0xA2, "LCtrl"},
      {0xA3, "RCtrl"},
      {0xA4, "LAlt"},
      {0xA5, "RAlt"},
      {0xA6, "BrowserBack"},
      {0xA7, "BrowserForward"},
      {0xA8, "BrowserRefresh"},
      {0xA9, "BrowserStop"},
      {0xAA, "BrowserSearch"},
      {0xAB, "BrowserFavorites"},
      {0xAC, "BrowserHome"},
      {0xAD, "VolMute"},
      {0xAE, "VolDown"},
      {0xAF, "VolUp"},
      {0xB0, "MediaNext"},
      {0xB1, "MediaPrev"},
      {0xB2, "MediaStop"},
      {0xB3, "MediaPlay"},
      {0xB4, "LaunchMail"},
      {0xB5, "LaunchMedia"},
      {0xB6, "LaunchApp1"},
      {0xB7, "LaunchApp2"},
      {0xBA, ";"},
      {0xBB, "="},
      {0xBC, ","},
      {0xBD, "-"},
      {0xBE, "."},
      {0xBF, "/"},
      {0xC0, "`"},
      {0xDB, "["},
      {0xDC, "\\"},
      {0xDD, "]"},
      {0xDE, "'"},
      {0xE2, "OEM 102"},
      {0xFA, "Play"},
      {0xFB, "Zoom"},
  };
  for (const auto& entry : kOthers)
    if (entry.Key == key) return entry.Name;
  return nullptr;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Takes every text modifier out of the upper-cased text (its first "NAME+") and returns their
// bits; the rest is the key.
uint32_t TakeModifiers(std::string& text) {
  uint32_t bits = 0;
  for (size_t i = 0; i < 4; ++i) {
    const std::string token = Upper(kHotKeyModifiers[i].Name) + "+";
    const size_t at = text.find(token);
    if (at == std::string::npos) continue;
    bits |= 1u << (16 + i);
    text.erase(at, token.size());
  }
  return bits;
}

std::string ModifierText(uint32_t value) {
  std::string text;
  for (size_t i = 0; i < 4; ++i)
    if (value & (1u << (16 + i))) text += std::string(kHotKeyModifiers[i].Name) + "+";
  return text;
}

}  // namespace

const std::array<THotKeyModifier, 6> kHotKeyModifiers = {{
    {"Win", kModWin, 0x5B},
    {"Ctrl", kModControl, 0x11},
    {"Shift", kModShift, 0x10},
    {"Alt", kModAlt, 0x12},
    {"Off", 0, 0},
    {"", 0, 0},
}};

const std::array<const char*, 3> kModifierConditions = {"Always", "Pressed", "NotPressed"};

std::string HotKeyToText(uint32_t value) {
  return ModifierText(value) + std::to_string(value & 0xFFFF);
}

uint32_t TextToHotKey(const std::string& text) {
  std::string rest = Upper(text);
  const uint32_t modifiers = TakeModifiers(rest);
  if (rest.empty() || rest.size() > 5) return kDefaultHotKey;
  uint32_t key = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return kDefaultHotKey;
    key = key * 10 + static_cast<uint32_t>(c - '0');
  }
  if (key > 0xFFFF) return kDefaultHotKey;
  return modifiers | key;
}

std::string HotKeyToStoredText(uint32_t value) {
  return ModifierText(value) + std::to_string((value & 0xFFFF) | (value & kHotKeyOff));
}

uint32_t StoredTextToHotKey(const std::string& text) {
  std::string rest = Upper(text);
  uint32_t off = 0;
  if (const size_t at = rest.find("OFF+"); at != std::string::npos) {
    rest.erase(at, 4);
    off = kHotKeyOff;
  }
  // The key number is what follows the last "+"; with the Off bit it has seven digits.
  const size_t keyStart = rest.rfind('+') == std::string::npos ? 0 : rest.rfind('+') + 1;
  const std::string key = rest.substr(keyStart);
  if (!key.empty() && key.size() <= 7 && key.find_first_not_of("0123456789") == std::string::npos) {
    const uint32_t number = static_cast<uint32_t>(std::stoul(key));
    if ((number & ~0xFFFFu) == kHotKeyOff) {
      rest = rest.substr(0, keyStart) + std::to_string(number & 0xFFFF);
      off = kHotKeyOff;
    }
  }
  const uint32_t value = TextToHotKey(rest);
  return value == kDefaultHotKey ? value : value | off;
}

std::string ShortCutToText(uint32_t value) {
  return ModifierText(value) + GetKeyName(value & 0xFFFF);
}

uint32_t TextToShortCut(const std::string& text) {
  std::string rest = Upper(text);
  const uint32_t modifiers = TakeModifiers(rest);
  for (uint32_t key = 8; key <= 597; ++key) {
    const std::string name = GetKeyName(key);
    if (!name.empty() && Upper(name) == rest) return modifiers | key;
  }
  return modifiers;
}

std::string GetKeyName(uint32_t keyCode) {
  const char* name = keyCode <= 0xFF ? KeyNameOf(keyCode) : nullptr;
  return name ? name : "";
}

std::string HotKeyTextToShortCutText(const std::string& storedText) {
  return ShortCutToText(TextToHotKey(storedText));
}

uint32_t HotKeyModifiersToFlags(uint8_t modifiers) {
  uint32_t flags = 0;
  for (size_t i = 0; i < kHotKeyModifiers.size(); ++i)
    if (modifiers & (1u << i)) flags |= kHotKeyModifiers[i].HotKeyFlag;
  return flags;
}

bool ModifierKeysMatch(uint32_t KeyInfo, bool AllowEmpty, TKeyHeldFunc KeyHeld) {
  const uint8_t modifiers = static_cast<uint8_t>(KeyInfo >> 16);
  if (modifiers == 0 && !AllowEmpty) return false;
  // Left and right key of Win, Ctrl, Shift and Alt, in the bit order of the modifier byte.
  static const uint8_t kKeys[4][2] = {{91, 92}, {162, 163}, {160, 161}, {164, 165}};
  for (int bit = 0; bit < 4; ++bit) {
    const bool held = KeyHeld(kKeys[bit][0]) || KeyHeld(kKeys[bit][1]);
    if (held != ((modifiers & (1u << bit)) != 0)) return false;
  }
  return true;
}

bool ModifierKeysMatch(uint32_t KeyInfo, bool AllowEmpty) {
#ifdef _WIN32
  return ModifierKeysMatch(KeyInfo, AllowEmpty, [](uint8_t key) { return GetKeyState(key) < 0; });
#else
  return ModifierKeysMatch(KeyInfo, AllowEmpty, [](uint8_t) { return false; });
#endif
}
