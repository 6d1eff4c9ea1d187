// The log console's events without windows: the event record, its line in "EventLog.ini", the
// texts of its fields, the console's stored settings, the row search and the rule name that may
// reach the configuration program's command line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr int kMaxEvents = 1000;
constexpr int kConsoleColumns = 9;

enum TEventKind : int32_t { kEventNewWindow = 0, kEventCaptionChanged = 1, kEventVDActivation = 2 };
enum TEventRuleType : int32_t {
  kRuleTypeNone = 0,
  kRuleTypeDefault = 1,
  kRuleTypeSpecific = 2,
  kRuleTypeExclusion = 3,
  kRuleTypeVD = 4,
  kRuleTypeNevasco = 5,
};

class TEvent {
 public:
  uint64_t Sequence = 0;  // unique per process: rows and posted additions name events by it
  double Time = 0;        // days since 30 December 1899
  int32_t Kind = 0;
  int32_t RuleType = 0;
  uint32_t Window = 0;
  uint32_t Style = 0;
  uint32_t ExStyle = 0;
  std::string Caption;
  std::string WindowClass;
  std::string Program;
  std::string RuleName;
};

// Field ids of EventFieldText.
enum : int {
  kFieldTime = 0,
  kFieldKind,
  kFieldRuleType,
  kFieldWindow,
  kFieldStyle,
  kFieldExStyle,
  kFieldCaption,
  kFieldClass,
  kFieldProgram,
  kFieldRuleName,
};

// The file form of a field (display forms need the language and the window routines).
std::string EventFieldFileText(const TEvent& event, int field);
// One line of "EventLog.ini" (without the line end): 10 TAB-separated fields; an empty field is
// " ", and TAB, CR and LF inside a text are written as blanks so that every event reads back.
std::string EventToLine(const TEvent& event);
// False for a line that is not exactly 10 fields or has a field that does not parse.
bool LineToEvent(std::string_view line, TEvent& event);
// The events of a file's text: every line that parses, of which the last kMaxEvents are kept.
std::vector<TEvent> ParseEventLog(std::string_view text);

// Settings of the console window (defaults also for malformed texts).
struct TConsoleRect {
  int Left = 100, Top = 100, Right = 700, Bottom = 500;
};
TConsoleRect ParseWindowPosition(std::string_view text);
inline constexpr std::array<int, kConsoleColumns> kDefaultColumnWidths = {150, 85, 130, 180, 190, 275, 75, 300, 300};
inline constexpr std::array<bool, kConsoleColumns> kDefaultColumnsShown = {true, true, true, true, true,
                                                                             true, false, false, false};
std::array<int, kConsoleColumns> ParseColumnWidths(std::string_view text);
std::array<bool, kConsoleColumns> ParseColumnsShown(std::string_view text);
// Where column index goes in the list when it is shown: the number of shown columns before it.
int ListPositionOfColumn(const std::array<bool, kConsoleColumns>& shown, int index);
// The field each column shows.
int ColumnField(int column);

// The row to select for a search of needle (ASCII case ignored) from the selected row (-1: none),
// downward or upward with wrapping; -1 when no row matches.
int FindNextRow(int rowCount, int selected, bool down, std::string_view needle,
                const std::function<std::string(int row)>& rowText);

// A rule name reported by any process may reach the configuration program's command line only
// when it names a loaded rule and carries no '"', control character or unbalanced brace.
bool IsSafeRuleName(std::string_view name);

// Text colour by rule type and background by kind (0x00BBGGRR; -1 keeps the list's colour).
int32_t EventTextColor(int32_t ruleType);
int32_t EventBackColor(int32_t kind);
