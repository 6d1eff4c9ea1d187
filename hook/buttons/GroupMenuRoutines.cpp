#include "hook/buttons/GroupMenuRoutines.h"

#include <charconv>

namespace hook {

bool GroupVisible(bool ownVisible, const std::vector<bool>& memberActionsEnabled) {
  if (!ownVisible) return false;
  for (const bool enabled : memberActionsEnabled)
    if (enabled) return true;
  return false;
}

std::string PrefixGroupMenuNames(const std::string& text, int index) {
  static const std::string kName = "{\\name=";
  const std::string replacement = kName + "ZZZ" + std::to_string(index) + "_";
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(kName); at != std::string::npos; at = text.find(kName, from)) {
    out.append(text, from, at - from);
    out += replacement;
    from = at + kName.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

bool ParseGroupMenuItemName(const std::string& name, int& index, std::string& item) {
  index = -1;
  item.clear();
  const size_t underscore = name.find('_');
  if (underscore == std::string::npos) return false;
  // The number stands after the three-letter prefix.
  if (underscore > 3) {
    int value = 0;
    const char* first = name.data() + 3;
    const char* last = name.data() + underscore;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc() && end == last && value >= 0) index = value;
  }
  item = name.substr(underscore + 1);
  return index >= 0;
}

}  // namespace hook
