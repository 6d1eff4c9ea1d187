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
  // A pattern that does not compile: the offset of the error in characters (UTF-16 units for a
  // UTF-8 test; the caret goes there), else -1.
  int ErrorOffset = -1;
  bool Utf8 = false;  // the rows are UTF-8 text, else ANSI
};

// Compiles and matches with the work limits of every match in the system: a pattern that
// backtracks without end gives one row with the reason instead of holding the window. utf8: the
// pattern and the text are UTF-8 and are matched as such (as the hook library matches a caption
// pattern the code page cannot hold), and so are the rows.
TRegexTestResult RunRegexTest(const std::string& pattern, const std::string& text, bool utf8 = false);

#ifdef _WIN32
#include <windows.h>

#include <memory>

#include "config/controls/BOM_UI_Controls.h"
#include "config/forms/StdCtrls.h"
#include "config/windows/UIFormClasses.h"

// The tester's form: the target element's "InputRegexp" comes in, OK writes "OutputRegexp" (wide
// where the code page cannot hold the pattern, as the caption field keeps it). Its
// bounds, column widths and sample text (as hexadecimal, so line breaks survive) persist in the
// user preferences.
class TRegexpTestForm : public TUICommandForm {
 public:
  explicit TRegexpTestForm(HWND parentWindow = nullptr);
  ~TRegexpTestForm() override;

  void Test();
  TSystemControl& PatternEdit() { return *FPatternEdit; }
  TSystemControl& TextEdit() { return *FTextEdit; }
  TSystemControl& MatchesListView() { return *FMatches; }
  TButton& TestButton() { return *FTestButton; }
  TButton& OkButton() { return *FOkButton; }
  TButton& CancelButton() { return *FCancelButton; }
  // The rows shown now (caption, text), as UTF-8.
  std::vector<TRegexTestRow> Rows();

 protected:
  void PrepareToShow() override;
  void HandleDestroying() override;

 private:
  void ShowRows(const TRegexTestResult& result);
  void StorePreferences();
  std::wstring WideEditText(TSystemControl& edit);

  int FFormDPI = 96;
  int FFontSize = 8;  // the interface font size the form was scaled for
  std::shared_ptr<TUIControl> FPreferences;
  TSystemControl* FPatternEdit = nullptr;
  TSystemControl* FTextEdit = nullptr;
  TSystemControl* FMatches = nullptr;
  TButton* FTestButton = nullptr;
  TButton* FHelpButton = nullptr;
  TButton* FOkButton = nullptr;
  TButton* FCancelButton = nullptr;
  bool FColumnsMade = false;
};
#endif
