// Menu shortcuts in the form menus and command descriptions write them: optional "Shift+", "Ctrl+"
// and "Alt+" prefixes and a key name ("Ins", "Del", "F1", "Left", a letter). A shortcut value is
// the virtual-key code in the low byte with the modifier bits above it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum : uint16_t { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0 };

// Modifier state of a key press.
enum : uint8_t { ssShift = 0x01, ssAlt = 0x02, ssCtrl = 0x04 };

// The shortcut value of a key with a modifier state (ss* bits).
uint16_t ShortCut(uint16_t key, uint8_t shiftState);
// The name of a key as menus show it; empty for a key without a name.
std::string MenuKeyName(uint16_t key);
// "Shift+", "Ctrl+", "Alt+" (in this order) and the key name; empty when the key has no name.
std::string MenuShortCutToText(uint16_t shortCut);
// The value of a shortcut text (prefixes in any order and case, "^" for Ctrl); 0 when the key name
// is not known.
uint16_t MenuTextToShortCut(std::string_view text);
// The modifier state of a keyboard message: Alt from its key data (bit 29); Shift and Ctrl from the
// keyboard state (held by nobody where there is no keyboard).
uint8_t KeyDataToShiftState(uint32_t keyData);
