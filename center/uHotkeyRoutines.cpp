#include "center/uHotkeyRoutines.h"

#include <cstdlib>

#include "support/KeyboardRoutines.h"
#include <string_view>

namespace {
// The product id of the shared names (support/SharedIdentifiers.h, which needs Windows).
constexpr std::string_view kAtomPrefix = "VTHotkey_{0FB69C10-4AB2-45C6-BF5A-067655B0311A}";
}  // namespace

#ifdef _WIN32
#include "support/SharedIdentifiers.h"
static_assert(kAtomPrefix.substr(9) == std::string_view(kProductGuid));
#endif

std::string HotKeyAtomName(const std::string& hotKeyText) {
  return std::string(kAtomPrefix) + HotKeyToText(TextToHotKey(hotKeyText));
}

std::vector<THotKeyRegistration> PlanHotKeyRegistrations(const std::vector<THotKeyItemInfo>& items) {
  std::vector<THotKeyRegistration> plan;
  for (size_t i = 0; i < items.size(); ++i) {
    const THotKeyItemInfo& item = items[i];
    if (!item.Enabled || item.CompatibilityMode || item.HotKey == "0" || item.HotKey.empty()) continue;
    const uint32_t value = TextToHotKey(item.HotKey);
    const uint32_t key = value & 0xFFFF;
    if (key == 0 || key > 0xFE || value == kDefaultHotKey || (value & kHotKeyOff)) continue;
    const std::string atom = HotKeyAtomName(item.HotKey);
    THotKeyRegistration* registration = nullptr;
    for (auto& r : plan)
      if (r.AtomName == atom) registration = &r;
    if (!registration) {
      plan.push_back({atom, key, HotKeyModifiersToFlags(static_cast<uint8_t>((value >> 16) & 0xFF)), {}, {}});
      registration = &plan.back();
    }
    registration->Items.push_back(i);
    if (item.CommandId != -1) registration->Commands.push_back(item.CommandId);
  }
  return plan;
}

std::string JoinHotKeyCommands(const std::vector<int32_t>& commands) {
  std::string text;
  for (int32_t command : commands) {
    if (!text.empty()) text += ';';
    text += std::to_string(command);
  }
  return text;
}

std::vector<int32_t> SplitHotKeyCommands(const std::string& text) {
  std::vector<int32_t> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    char* stop = nullptr;
    const long value = part.empty() ? 0 : std::strtol(part.c_str(), &stop, 10);
    if (!part.empty() && stop && *stop == 0 && value != 0) out.push_back(static_cast<int32_t>(value));
    start = end + 1;
  }
  return out;
}

std::vector<int32_t> HotKeyCommandsToSend(bool centerActive, const std::vector<int32_t>& commands) {
  std::vector<int32_t> out;
  for (int32_t command : commands) {
    if (command == 0) continue;
    if (centerActive || command == kCmdRunConfigurator || command == kCmdToggleCenter) out.push_back(command);
  }
  return out;
}
