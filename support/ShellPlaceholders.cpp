#include "support/ShellPlaceholders.h"

#include <cctype>

namespace {

bool MatchesAt(std::string_view text, size_t pos, const std::string& name) {
  // text[pos] is the opening '%'.
  if (pos + name.size() + 2 > text.size() || text[pos + name.size() + 1] != '%') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[pos + 1 + i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

}  // namespace

std::string QuoteCommandLineArgument(std::string_view value) {
  std::string result = "\"";
  size_t backslashes = 0;
  for (const char c : value) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      result.append(backslashes * 2 + 1, '\\');
    } else {
      result.append(backslashes, '\\');
    }
    backslashes = 0;
    result.push_back(c);
  }
  result.append(backslashes * 2, '\\');
  result.push_back('"');
  return result;
}

std::string ExpandShellPlaceholders(std::string_view text, const std::vector<TShellPlaceholder>& values) {
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '%') {
      result.push_back(text[pos++]);
      continue;
    }
    const TShellPlaceholder* found = nullptr;
    for (const auto& value : values)
      if (!value.first.empty() && MatchesAt(text, pos, value.first)) {
        found = &value;
        break;
      }
    if (!found) {
      result.push_back(text[pos++]);
      continue;
    }
    const size_t end = pos + found->first.size() + 2;
    // Quotes the template put around the placeholder would cancel ours.
    if (!result.empty() && result.back() == '"' && end < text.size() && text[end] == '"') {
      result.pop_back();
      result += QuoteCommandLineArgument(found->second);
      pos = end + 1;
    } else {
      result += QuoteCommandLineArgument(found->second);
      pos = end;
    }
  }
  return result;
}
