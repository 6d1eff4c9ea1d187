#include "center/uMacroRoutines.h"

#include "support/KeyboardRoutines.h"
#include "support/crc_32.h"

namespace {

void AddCharacter(char c, const TCharKeyMapper& mapper, TMacroSequence& out) {
  const int16_t scan = mapper ? mapper(c) : static_cast<int16_t>(-1);
  const uint8_t key = static_cast<uint8_t>(scan & 0xFF);
  const uint8_t shift = static_cast<uint8_t>((static_cast<uint16_t>(scan) >> 8) & 0xFF);
  // No key of the layout types it: typing key 255 with every modifier held would only send
  // shortcuts to the window, so the character is left out.
  if (scan == -1 || key == 0xFF || key == 0) return;
  uint8_t flags = 0;
  if (shift & 1) flags |= kMacroShift;
  if (shift & 2) flags |= kMacroCtrl;
  if (shift & 4) flags |= kMacroAlt;
  out.push_back(key | (static_cast<uint32_t>(flags) << 16));
}

}  // namespace

TMacroSequence ParseMacroText(std::string_view source, const TCharKeyMapper& mapper) {
  std::string text;
  text.reserve(source.size());
  for (char c : source)
    if (c != '\n') text += c;
  TMacroSequence out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      AddCharacter(text[i], mapper, out);
      ++i;
      continue;
    }
    const size_t close = text.find('>', i + 1);
    if (close != std::string::npos) {
      const uint32_t value = TextToShortCut(text.substr(i + 1, close - i - 1));
      // A name must name a key: "<Ctrl+Bogus>" is text, not a lone Ctrl press.
      if ((value & 0xFFFF) != 0 && (value & 0xFFFF) <= 0xFF) {
        out.push_back((value & 0xFF) | (value & 0x000F0000));
        i = close + 1;
        continue;
      }
    }
    AddCharacter('<', mapper, out);
    ++i;
  }
  return out;
}

std::vector<TMacroKeyEvent> MacroKeyPlan(const TMacroSequence& sequence, const std::vector<uint8_t>& heldKeys) {
  static constexpr struct {
    uint8_t Flag, Key;
  } kOrder[] = {{kMacroWin, 0x5B}, {kMacroCtrl, 0x11}, {kMacroShift, 0x10}, {kMacroAlt, 0x12}};
  std::vector<TMacroKeyEvent> plan;
  if (sequence.empty()) return plan;
  for (uint8_t key : heldKeys) plan.push_back({key, true});
  for (uint32_t entry : sequence) {
    const uint8_t key = static_cast<uint8_t>(entry & 0xFF);
    const uint8_t flags = static_cast<uint8_t>((entry >> 16) & 0xFF);
    for (const auto& m : kOrder)
      if (flags & m.Flag) plan.push_back({m.Key, false});
    plan.push_back({key, false});
    plan.push_back({key, true});
    for (int i = 3; i >= 0; --i)
      if (flags & kOrder[i].Flag) plan.push_back({kOrder[i].Key, true});
  }
  for (uint8_t key : heldKeys) plan.push_back({key, false});
  return plan;
}

TMacroStore::TMacroStore(TCharKeyMapper mapper, std::function<uint32_t(std::string_view)> hash)
    : FMapper(std::move(mapper)), FHash(std::move(hash)) {
  if (!FHash) FHash = [](std::string_view text) { return StrCrc32(text); };
}

uint32_t TMacroStore::AddMacro(const std::string& text) {
  std::lock_guard lock(FLock);
  uint32_t id = FHash(text);
  // Walk from the CRC to the text's own macro or the first free id (never the "no macro" id).
  for (;;) {
    if (id == kNoMacroId) {
      ++id;
      continue;
    }
    auto found = FMacros.find(id);
    if (found == FMacros.end()) break;
    if (found->second.Text == text) return id;
    ++id;
  }
  FMacros.emplace(id, TMacro{text, ParseMacroText(text, FMapper)});
  return id;
}

bool TMacroStore::GetSequence(uint32_t id, TMacroSequence& sequence) const {
  std::lock_guard lock(FLock);
  auto found = FMacros.find(id);
  if (found == FMacros.end()) return false;
  sequence = found->second.Sequence;
  return true;
}

void TMacroStore::Clear() {
  std::lock_guard lock(FLock);
  FMacros.clear();
}

size_t TMacroStore::Count() const {
  std::lock_guard lock(FLock);
  return FMacros.size();
}
