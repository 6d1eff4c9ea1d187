// Hot keys as rules and options store them: a 32-bit value with the virtual-key code in bits
// 0-15 and the modifiers Win, Ctrl, Shift, Alt, Off (and an unnamed sixth) in bits 16-21. Its
// stored text lists the modifier names, each followed by "+", then the key code in decimal
// ("Ctrl+Alt+65"); its display text names the key instead ("Ctrl+Alt+A").
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr uint32_t kHotKeyWin = 1u << 16;
constexpr uint32_t kHotKeyCtrl = 1u << 17;
constexpr uint32_t kHotKeyShift = 1u << 18;
constexpr uint32_t kHotKeyAlt = 1u << 19;
constexpr uint32_t kHotKeyOff = 1u << 20;
// What a text that cannot be read stands for: key 0xFFFF with only the unnamed modifier.
constexpr uint32_t kDefaultHotKey = 0x0020FFFF;

struct THotKeyModifier {
  const char* Name;     // empty for the modifiers that take no part in texts
  uint32_t HotKeyFlag;  // the system's RegisterHotKey flag
  uint8_t VirtualKey;
};
// In bit order: Win, Ctrl, Shift, Alt, Off, and the unnamed one.
extern const std::array<THotKeyModifier, 6> kHotKeyModifiers;

// How a trigger option tests held modifiers.
extern const std::array<const char*, 3> kModifierConditions;  // "Always", "Pressed", "NotPressed"

std::string HotKeyToText(uint32_t value);
uint32_t TextToHotKey(const std::string& text);
// The stored text of a hot key that may be switched off: as HotKeyToText, but the key number
// carries the Off bit ("Ctrl+1048641" is Ctrl+A switched off), so that a disabled key stays
// disabled when its text is stored and read again.
std::string HotKeyToStoredText(uint32_t value);
// Reads HotKeyToStoredText's form, and the "Off+" prefix of older files, into a value with the
// Off bit; any other text as TextToHotKey.
uint32_t StoredTextToHotKey(const std::string& text);
std::string ShortCutToText(uint32_t value);
uint32_t TextToShortCut(const std::string& text);
// The key's display name: "Pause" for VK_PAUSE, "VolMute", "VolDown", "VolUp" for the volume
// keys, otherwise the name of our table; empty for a key without a name.
std::string GetKeyName(uint32_t keyCode);
std::string HotKeyTextToShortCutText(const std::string& storedText);
// The RegisterHotKey flags of a modifier byte (bits 16-23 of a value, shifted down).
uint32_t HotKeyModifiersToFlags(uint8_t modifiers);

// Whether a virtual key is held down now (GetKeyState's high bit on Windows).
using TKeyHeldFunc = bool (*)(uint8_t virtualKey);
// Whether the held modifiers are exactly those of KeyInfo's modifier byte (bits 16-23; only
// Win, Ctrl, Shift and Alt are looked at, each held when its left or right key is down). An
// empty modifier byte matches only when AllowEmpty is set and no modifier is held. KeyHeld
// tells which keys are down; the two-argument form asks the system (no key is held natively).
bool ModifierKeysMatch(uint32_t KeyInfo, bool AllowEmpty, TKeyHeldFunc KeyHeld);
bool ModifierKeysMatch(uint32_t KeyInfo, bool AllowEmpty);
