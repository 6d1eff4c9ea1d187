// The center's global hot keys without the system: which keys to register for the configured
// items (one registration per key, every command of every item on that key), the name of a key's
// global atom (the id both the center and the hook libraries use), and which center commands a
// press sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The center commands that global hot keys carry.
enum : int32_t {
  kCmdRunConfigurator = 1002,
  kCmdToggleCenter = 1005,
  kCmdShowUnhideMenu = 1009,
  kCmdQuickSettings = 1012,
  kCmdMouseToNextMonitor = 1018,
  kCmdMouseToPrimaryMonitor = 1019,
  kCmdMouseToPreviousMonitor = 1020,
};

// "VTHotkey_" + product id + the key's canonical text, so that texts written differently for the
// same key ("Ctrl+Win+65", "Win+Ctrl+65") name one atom on both sides.
std::string HotKeyAtomName(const std::string& hotKeyText);

// One hot-key item as the options give it (names already mapped for its source).
struct THotKeyItemInfo {
  bool Enabled = false;
  bool CompatibilityMode = false;
  std::string HotKey = "0";
  int32_t CommandId = -1;
};

// One registration: the key, the RegisterHotKey flags, the items that share it (positions in the
// input, the first is the one kept) and the commands of all of them in item order.
struct THotKeyRegistration {
  std::string AtomName;
  uint32_t KeyCode = 0;
  uint32_t Flags = 0;
  std::vector<size_t> Items;
  std::vector<int32_t> Commands;
};

// Items that are off, in compatibility mode, set to "0" or to a text that names no key register
// nothing. The order is that of the first item of each key.
std::vector<THotKeyRegistration> PlanHotKeyRegistrations(const std::vector<THotKeyItemInfo>& items);

// "1009;1012" of the commands.
std::string JoinHotKeyCommands(const std::vector<int32_t>& commands);
// The non-zero numbers of such a text.
std::vector<int32_t> SplitHotKeyCommands(const std::string& text);

// The commands a press sends to the handler window: all while the center runs; while it is
// suspended only opening the configuration and resuming, so that no other command acts.
std::vector<int32_t> HotKeyCommandsToSend(bool centerActive, const std::vector<int32_t>& commands);
