#include "config/app/uRegexpTestForm.h"

#include <exception>

#include "objectmodel/MultiLanguages.h"
#include "objectmodel/PCRE.h"
#include "support/Routines.h"

namespace {

std::string Text(const char* key, const char* fallback) { return GetLanguageString(key, fallback); }

// The language text with its "%d"/"%s" places filled in order.
std::string FillPlaces(std::string format, const std::vector<std::string>& values) {
  size_t next = 0;
  for (const std::string& value : values) {
    const size_t at = format.find('%', next);
    if (at == std::string::npos || at + 1 >= format.size()) break;
    format.replace(at, 2, value);
    next = at + value.size();
  }
  return format;
}

}  // namespace

TRegexTestResult RunRegexTest(const std::string& pattern, const std::string& text) {
  TRegexTestResult result;
  try {
    int offset = 0;
    std::string error;
    if (!CheckRegexPattern(pattern, 0, offset, error)) {
      result.ErrorOffset = offset;
      // Composed rather than formatted: a language text with two "%" places reads as a variable.
      result.Rows.push_back(
          {Text("RETF_PatternError", "Error at position") + " " + std::to_string(offset) + ": " + error, ""});
      return result;
    }
    auto regex = NewRegex(pattern);
    auto match = regex->Match(text);
    if (!match || !match->GetMatched()) {
      result.Rows.push_back({Text("RETF_NoMatch", "No match"), ""});
      return result;
    }
    result.Matched = true;
    result.Rows.push_back({Text("RETF_FullMatch", "Full match"), match->GetValue()});
    if (auto groups = match->GetGroups()) {
      for (int n = 1; n < groups->GetCount(); ++n) {
        auto group = groups->GetItem(n);
        // A group that took no part in the match gets no row.
        if (!group || !group->GetMatched() || group->GetIndex() < 0) continue;
        result.Rows.push_back({FillPlaces(Text("RETF_Group", "Group %d"), {std::to_string(n)}), group->GetValue()});
      }
    }
    const int start = match->GetIndex(), length = match->GetLength();
    if (start >= 0 && static_cast<size_t>(start) <= text.size()) {
      result.Rows.push_back({Text("RETF_BeforeMatch", "Before match"), text.substr(0, static_cast<size_t>(start))});
      const size_t end = static_cast<size_t>(start) + static_cast<size_t>(length < 0 ? 0 : length);
      result.Rows.push_back({Text("RETF_AfterMatch", "After match"), end <= text.size() ? text.substr(end) : ""});
    }
  } catch (const std::exception& e) {
    result.Rows.clear();
    result.Matched = false;
    result.Rows.push_back({e.what(), ""});
  }
  return result;
}
