// Keyboard macros without the keyboard: a macro text becomes a sequence of key entries, the
// entries become the key presses and releases that type them, and the process's macros are kept
// by id. Platform-free: the character-to-key mapping of the keyboard layout is passed in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// One entry: key code in byte 0, modifier flags in byte 2.
using TMacroSequence = std::vector<uint32_t>;
enum : uint8_t { kMacroWin = 1, kMacroCtrl = 2, kMacroShift = 4, kMacroAlt = 8 };

// The keyboard layout's key for a character: key code in the low byte, shift state (1 Shift,
// 2 Ctrl, 4 Alt) in the high byte, -1 when no key types it (the answer of VkKeyScan).
using TCharKeyMapper = std::function<int16_t(char)>;

// Left to right: plain characters one entry each (characters no key types are skipped); "<name>"
// with optional modifiers ("<Ctrl+V>", "<Enter>") one entry when it names a key, otherwise "<" is
// typed and the rest read as text. Line feeds are dropped first, so CR LF types one Enter.
TMacroSequence ParseMacroText(std::string_view text, const TCharKeyMapper& mapper);

struct TMacroKeyEvent {
  uint8_t Key = 0;
  bool Up = false;
  bool operator==(const TMacroKeyEvent&) const = default;
};
// Virtual keys of the modifiers the player looks at before it types, in this order.
inline constexpr uint8_t kMacroHeldKeys[] = {0x10, 0x11, 0x12, 0x5B, 0x5C};

// What typing the sequence sends: the held keys released, each entry with its modifiers pressed
// in the order Win, Ctrl, Shift, Alt and released in reverse around its key, then the held keys
// pressed again. heldKeys: those of kMacroHeldKeys that are down now.
std::vector<TMacroKeyEvent> MacroKeyPlan(const TMacroSequence& sequence, const std::vector<uint8_t>& heldKeys);

// The id a request names when it names no macro.
constexpr uint32_t kNoMacroId = 0xFFFFFFFFu;

// The process's macros by id. An id is the CRC-32 of the text; a different text with the same
// CRC-32 takes the next free id, so two texts never share a macro. Every operation locks: macros
// are added while rules are published and played on delivery threads at the same time.
class TMacroStore {
 public:
  explicit TMacroStore(TCharKeyMapper mapper, std::function<uint32_t(std::string_view)> hash = {});
  // The id of the text, the macro made when the text is new.
  uint32_t AddMacro(const std::string& text);
  // A copy of the macro's sequence; false when no macro has the id.
  bool GetSequence(uint32_t id, TMacroSequence& sequence) const;
  void Clear();
  size_t Count() const;

 private:
  struct TMacro {
    std::string Text;
    TMacroSequence Sequence;
  };
  TCharKeyMapper FMapper;
  std::function<uint32_t(std::string_view)> FHash;
  mutable std::mutex FLock;
  std::map<uint32_t, TMacro> FMacros;
};
