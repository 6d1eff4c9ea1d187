// The regular-expression tester that caption criteria open: a pattern, a sample text, and the
// rows of what the pattern matches in it (the whole match, each group that took part, the text
// before and after the match), or the compile error, or the reason the match gave up.
#pragma once

#include <string>
#include <vector>

struct TRegexTestRow {
  std::string Caption;  // the row's first column
  std::string Text;     // the group's text
  friend bool operator==(const TRegexTestRow&, const TRegexTestRow&) = default;
};

struct TRegexTestResult {
  std::vector<TRegexTestRow> Rows;
  bool Matched = false;
  // A pattern that does not compile: the offset of the error (the caret goes there), else -1.
  int ErrorOffset = -1;
};

// Compiles and matches with the work limits of every match in the system: a pattern that
// backtracks without end gives one row with the reason instead of holding the window.
TRegexTestResult RunRegexTest(const std::string& pattern, const std::string& text);
