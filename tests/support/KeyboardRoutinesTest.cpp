// Hot-key values and their stored and display texts.
#include <gtest/gtest.h>

#include <set>

#include "support/KeyboardRoutines.h"

TEST(KeyboardRoutines, StoredTextOfEveryModifierCombination) {
  const uint32_t modifiers[] = {kHotKeyWin, kHotKeyCtrl, kHotKeyShift, kHotKeyAlt};
  const char* names[] = {"Win+", "Ctrl+", "Shift+", "Alt+"};
  for (uint32_t set = 0; set < 16; ++set) {
    uint32_t value = 0x41;
    std::string expected;
    for (int i = 0; i < 4; ++i) {
      if (set & (1u << i)) {
        value |= modifiers[i];
        expected += names[i];
      }
    }
    SCOPED_TRACE(expected);
    EXPECT_EQ(HotKeyToText(value), expected + "65");
    EXPECT_EQ(TextToHotKey(HotKeyToText(value)), value);
    EXPECT_EQ(ShortCutToText(value), expected + "A");
    EXPECT_EQ(TextToShortCut(ShortCutToText(value)), value);
    // With the Off bit the texts stay the same: it takes no part in them.
    EXPECT_EQ(HotKeyToText(value | kHotKeyOff), expected + "65");
    EXPECT_EQ(TextToHotKey(HotKeyToText(value | kHotKeyOff)), value);
  }
}

TEST(KeyboardRoutines, ReadingStoredTexts) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"ctrl+alt+65", kHotKeyCtrl | kHotKeyAlt | 65},
      {"Alt+Ctrl+65", kHotKeyCtrl | kHotKeyAlt | 65},  // any order
      {"SHIFT+win+112", kHotKeyShift | kHotKeyWin | 112},
      {"65535", 0xFFFF},
      {"0", 0},
      {"Ctrl+A", kDefaultHotKey},  // a key name is no number
      {"Ctrl+", kDefaultHotKey},
      {"", kDefaultHotKey},
      {"Ctrl+65536", kDefaultHotKey},
      {"Ctrl+-5", kDefaultHotKey},
      {"Ctrl+ 65", kDefaultHotKey},
      {"Off+65", kDefaultHotKey},  // Off is never written
  };
  for (const auto& c : cases) EXPECT_EQ(TextToHotKey(c.text), c.value) << c.text;
  EXPECT_EQ(HotKeyToText(kHotKeyCtrl | kHotKeyAlt | 65), "Ctrl+Alt+65");
  EXPECT_EQ(HotKeyToText(kHotKeyOff | 0x70), "112") << "only Off set: no modifier text";
  EXPECT_EQ(HotKeyToText(0xFF000000u | kHotKeyCtrl | 9), "Ctrl+9") << "bits 24-31 are ignored";
}

// The stored form of a key that may be switched off: the Off bit rides in the key number.
TEST(KeyboardRoutines, StoredTextKeepsTheOffBit) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"Ctrl+1048641", kHotKeyCtrl | kHotKeyOff | 65},
      {"1048688", kHotKeyOff | 112},
      {"Off+Ctrl+65", kHotKeyCtrl | kHotKeyOff | 65},  // the form of older files
      {"ctrl+alt+65", kHotKeyCtrl | kHotKeyAlt | 65},
      {"Ctrl+65536", kDefaultHotKey},    // another bit in the key number
      {"Ctrl+2162753", kDefaultHotKey},  // bit 21 as well
      {"Off+Ctrl+A", kDefaultHotKey},
      {"", kDefaultHotKey},
  };
  for (const auto& c : cases) EXPECT_EQ(StoredTextToHotKey(c.text), c.value) << c.text;
  for (uint32_t value : {kHotKeyCtrl | 65u, kHotKeyCtrl | kHotKeyOff | 65u, kHotKeyOff | 0xFFFFu, 0u}) {
    EXPECT_EQ(StoredTextToHotKey(HotKeyToStoredText(value)), value) << HotKeyToStoredText(value);
  }
  EXPECT_EQ(HotKeyToStoredText(kHotKeyWin | kHotKeyOff | 9), "Win+1048585");
}

TEST(KeyboardRoutines, DisplayTexts) {
  struct Case {
    uint32_t value;
    const char* text;
  } cases[] = {
      {kHotKeyCtrl | 0x13, "Ctrl+Pause"},
      {kHotKeyWin | 0xAD, "Win+VolMute"},
      {0xAE, "VolDown"},
      {kHotKeyShift | 0xAF, "Shift+VolUp"},
      {kHotKeyAlt | 0x70, "Alt+F1"},
      {0x87, "F24"},
      {kHotKeyCtrl | kHotKeyShift | 0x6B, "Ctrl+Shift+Num +"},
      {kHotKeyAlt | 0x2E, "Alt+Del"},
      {kHotKeyWin | 0x5B, "Win+LWin"},
      {kHotKeyShift | 0x10, "Shift+Shift"},
      {kHotKeyCtrl | 0xFFFF, "Ctrl+"},  // a key without a name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortCutToText(c.value), c.text);
    if ((c.value & 0xFFFF) != 0xFFFF) {
      EXPECT_EQ(TextToShortCut(c.text), c.value) << c.text;
    }
  }
  EXPECT_EQ(TextToShortCut("ctrl+shift+num +"), kHotKeyCtrl | kHotKeyShift | 0x6B);
  EXPECT_EQ(TextToShortCut("Ctrl+NoSuchKey"), kHotKeyCtrl) << "an unknown name gives key 0";
  EXPECT_EQ(HotKeyTextToShortCutText("Ctrl+Alt+65"), "Ctrl+Alt+A");
  EXPECT_EQ(HotKeyTextToShortCutText("nonsense"), "");
}

TEST(KeyboardRoutines, EveryNamedKeyReadsBackAsItself) {
  std::set<std::string> seen;
  for (uint32_t key = 0; key <= 0x1FF; ++key) {
    const std::string name = GetKeyName(key);
    if (name.empty()) continue;
    EXPECT_GE(key, 8u) << "keys below 8 cannot be read back";
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(seen.insert(upper).second) << "two keys named " << name;
    for (uint32_t mods : {0u, kHotKeyWin | kHotKeyCtrl | kHotKeyShift | kHotKeyAlt, kHotKeyAlt}) {
      EXPECT_EQ(TextToShortCut(ShortCutToText(mods | key)), mods | key) << name;
    }
  }
  EXPECT_EQ(seen.size(), 146u);
  EXPECT_EQ(GetKeyName(0x100), "");
}

TEST(KeyboardRoutines, ModifierFlags) {
  EXPECT_EQ(HotKeyModifiersToFlags(0), 0u);
  EXPECT_EQ(HotKeyModifiersToFlags(0x01), 8u);  // Win: MOD_WIN
  EXPECT_EQ(HotKeyModifiersToFlags(0x02), 2u);  // Ctrl: MOD_CONTROL
  EXPECT_EQ(HotKeyModifiersToFlags(0x04), 4u);  // Shift: MOD_SHIFT
  EXPECT_EQ(HotKeyModifiersToFlags(0x08), 1u);  // Alt: MOD_ALT
  EXPECT_EQ(HotKeyModifiersToFlags(0x30), 0u);  // Off and the unnamed bit
  EXPECT_EQ(HotKeyModifiersToFlags(0xFF), 15u);
  EXPECT_EQ(HotKeyModifiersToFlags((kDefaultHotKey >> 16) & 0xFF), 0u);
  EXPECT_EQ(kHotKeyModifiers[0].VirtualKey, 0x5B);
  EXPECT_STREQ(kModifierConditions[2], "NotPressed");
}

namespace {
std::set<uint8_t> gHeldKeys;
bool FakeKeyHeld(uint8_t key) { return gHeldKeys.count(key) != 0; }
}  // namespace

TEST(KeyboardRoutines, ModifierKeysMatchHeldKeys) {
  struct Case {
    const char* what;
    uint32_t keyInfo;
    bool allowEmpty;
    std::set<uint8_t> held;
    bool match;
  } cases[] = {
      {"no modifiers asked, empty not allowed", 0x41, false, {}, false},
      {"no modifiers asked, empty allowed, none held", 0x41, true, {}, true},
      {"no modifiers asked, empty allowed, Shift held", 0x41, true, {160}, false},
      {"Ctrl by its left key", kHotKeyCtrl, false, {162}, true},
      {"Ctrl by its right key", kHotKeyCtrl, false, {163}, true},
      {"Ctrl with Shift held too", kHotKeyCtrl, false, {162, 161}, false},
      {"Ctrl only by the side-less key code", kHotKeyCtrl, false, {0x11}, false},
      {"Ctrl+Alt with Ctrl alone", kHotKeyCtrl | kHotKeyAlt, false, {162}, false},
      {"Ctrl+Alt with both", kHotKeyCtrl | kHotKeyAlt, false, {163, 164}, true},
      {"Win by the right key", kHotKeyWin, false, {92}, true},
      {"Alt by the right key", kHotKeyAlt, false, {165}, true},
      {"all four", kHotKeyWin | kHotKeyCtrl | kHotKeyShift | kHotKeyAlt, false, {91, 162, 160, 164}, true},
      {"Shift asked, none held", kHotKeyShift, true, {}, false},
      // The Off bit and the key code take no part in the test.
      {"Ctrl switched off", kHotKeyCtrl | kHotKeyOff | 0x41, false, {162}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gHeldKeys = c.held;
    EXPECT_EQ(ModifierKeysMatch(c.keyInfo, c.allowEmpty, FakeKeyHeld), c.match);
  }
  gHeldKeys.clear();
}
