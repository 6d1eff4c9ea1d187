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

namespace {

// The value for the inside of a quoted argument: a quote as \" with the backslashes before it
// doubled; trailing backslashes doubled only when a quote follows (else they stay literal).
std::string EscapeInsideQuotes(std::string_view value, bool quoteFollows) {
  std::string result;
  size_t backslashes = 0;
  for (const char c : value) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    result.push_back(c);
  }
  result.append(quoteFollows ? backslashes * 2 : backslashes, '\\');
  return result;
}

size_t TrailingBackslashes(std::string_view value) {
  size_t count = 0;
  while (count < value.size() && value[value.size() - 1 - count] == '\\') ++count;
  return count;
}

}  // namespace

std::string QuoteCommandLineArgument(std::string_view value) {
  std::string quoted(1, '"');
  quoted += EscapeInsideQuotes(value, true);
  quoted += '"';
  return quoted;
}

std::string ExpandShellPlaceholders(std::string_view text, const std::vector<TShellPlaceholder>& values) {
  std::string result;
  result.reserve(text.size());
  bool inQuotes = false;     // inside a quoted part of the template
  size_t backslashes = 0;    // of the template, right before the current character
  size_t joinAt = std::string::npos;  // result size just after a value we quoted ourselves
  size_t joinBackslashes = 0;         // the doubled trailing backslashes of that value
  size_t pos = 0;
  while (pos < text.size()) {
    const TShellPlaceholder* found = nullptr;
    if (text[pos] == '%')
      for (const auto& value : values)
        if (!value.first.empty() && MatchesAt(text, pos, value.first)) {
          found = &value;
          break;
        }
    if (!found) {
      const char c = text[pos++];
      if (c == '"' && backslashes % 2 == 0) inQuotes = !inQuotes;
      backslashes = c == '\\' ? backslashes + 1 : 0;
      result.push_back(c);
      continue;
    }
    const size_t end = pos + found->first.size() + 2;
    const std::string& value = found->second;
    if (inQuotes) {
      result += EscapeInsideQuotes(value, end < text.size() && text[end] == '"');
    } else if (joinAt == result.size()) {
      // Right after a value of ours: one argument continues, so "%a%%b%" stays one argument.
      result.pop_back();
      result.resize(result.size() - joinBackslashes);
      result += EscapeInsideQuotes(value, true) + "\"";
      joinBackslashes = TrailingBackslashes(value);
      joinAt = result.size();
    } else {
      result += QuoteCommandLineArgument(value);
      joinBackslashes = TrailingBackslashes(value);
      joinAt = result.size();
    }
    backslashes = 0;
    pos = end;
  }
  return result;
}
