#include "center/uLogConsoleEvents.h"

#include <cstdio>
#include <cstring>
#include <deque>

#include "support/Routines.h"

namespace {

constexpr const char* kKindNames[] = {"NewWindow", "CaptionChanged", "VDActivation"};
constexpr const char* kRuleTypeNames[] = {"None", "Default", "Specific", "Exclusion", "VD", "Nevasco"};

std::string Hex8(uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof(text), "%08X", value);
  return text;
}

// Texts go into one TAB-separated line: the separators and line ends inside them become blanks.
std::string FileText(const std::string& text) {
  if (text.empty()) return " ";
  std::string result = text;
  for (char& c : result)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return result;
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ParseInt64(std::string_view text, int64_t& value) {
  text = Trim(text);
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 19) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  if (result > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return false;
  value = negative ? static_cast<int64_t>(0 - result) : static_cast<int64_t>(result);
  return true;
}

bool ParseInt32(std::string_view text, int32_t& value) {
  int64_t wide = 0;
  if (!ParseInt64(text, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
  value = static_cast<int32_t>(wide);
  return true;
}

bool ParseHex32(std::string_view text, uint32_t& value) {
  text = Trim(text);
  if (text.empty() || text.size() > 8) return false;
  uint32_t result = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    result = result << 4 | static_cast<uint32_t>(digit);
  }
  value = result;
  return true;
}

std::string FieldText(std::string_view field) { return field == " " ? std::string() : std::string(field); }

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string EventFieldFileText(const TEvent& event, int field) {
  switch (field) {
    case kFieldTime: {
      int64_t bits = 0;
      static_assert(sizeof(bits) == sizeof(event.Time));
      std::memcpy(&bits, &event.Time, sizeof(bits));
      return std::to_string(bits);
    }
    case kFieldKind:
      return event.Kind >= 0 && event.Kind < 3 ? kKindNames[event.Kind] : kKindNames[0];
    case kFieldRuleType:
      return event.RuleType >= 0 && event.RuleType < 6 ? kRuleTypeNames[event.RuleType] : kRuleTypeNames[0];
    case kFieldWindow: return Hex8(event.Window);
    case kFieldStyle: return Hex8(event.Style);
    case kFieldExStyle: return Hex8(event.ExStyle);
    case kFieldCaption: return event.Caption;
    case kFieldClass: return event.WindowClass;
    case kFieldProgram: return event.Program;
    case kFieldRuleName: return event.RuleName;
    default: return std::string();
  }
}

std::string EventToLine(const TEvent& event) {
  static constexpr int kOrder[] = {kFieldTime,    kFieldKind,  kFieldRuleType, kFieldRuleName, kFieldCaption,
                                   kFieldClass,   kFieldProgram, kFieldWindow, kFieldStyle,    kFieldExStyle};
  std::string line;
  for (int i = 0; i < 10; ++i) {
    if (i) line += '\t';
    line += FileText(EventFieldFileText(event, kOrder[i]));
  }
  return line;
}

bool LineToEvent(std::string_view line, TEvent& event) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto fields = SplitAt(line, '\t');
  if (fields.size() != 10) return false;
  TEvent result;
  int64_t bits = 0;
  if (!ParseInt64(fields[0], bits)) return false;
  std::memcpy(&result.Time, &bits, sizeof(bits));
  const std::string_view kind = Trim(fields[1]);
  for (int i = 0; i < 3; ++i)
    if (SameTextAscii(kind, kKindNames[i])) result.Kind = i;
  const std::string_view ruleType = Trim(fields[2]);
  for (int i = 0; i < 6; ++i)
    if (SameTextAscii(ruleType, kRuleTypeNames[i])) result.RuleType = i;
  // Older files carry this spelling of the exclusion type.
  if (SameTextAscii(ruleType, "Excusion")) result.RuleType = kRuleTypeExclusion;
  result.RuleName = FieldText(fields[3]);
  result.Caption = FieldText(fields[4]);
  result.WindowClass = FieldText(fields[5]);
  result.Program = FieldText(fields[6]);
  if (!ParseHex32(fields[7], result.Window) || !ParseHex32(fields[8], result.Style) ||
      !ParseHex32(fields[9], result.ExStyle))
    return false;
  event = std::move(result);
  return true;
}

std::vector<TEvent> ParseEventLog(std::string_view text) {
  std::deque<TEvent> kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    TEvent event;
    if (LineToEvent(text.substr(start, end - start), event)) {
      kept.push_back(std::move(event));
      if (kept.size() > static_cast<size_t>(kMaxEvents)) kept.pop_front();
    }
    start = end + 1;
  }
  return std::vector<TEvent>(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
}

TConsoleRect ParseWindowPosition(std::string_view text) {
  const auto pieces = SplitAt(text, ',');
  TConsoleRect rect;
  int32_t values[4];
  if (pieces.size() != 4) return rect;
  for (int i = 0; i < 4; ++i)
    if (!ParseInt32(pieces[static_cast<size_t>(i)], values[i])) return rect;
  return TConsoleRect{values[0], values[1], values[2], values[3]};
}

std::array<int, kConsoleColumns> ParseColumnWidths(std::string_view text) {
  auto widths = kDefaultColumnWidths;
  const auto pieces = SplitAt(text, ',');
  if (pieces.size() != static_cast<size_t>(kConsoleColumns)) return widths;
  for (int i = 0; i < kConsoleColumns; ++i) {
    int32_t value = 0;
    if (ParseInt32(pieces[static_cast<size_t>(i)], value) && value != -1 && value >= 0 && value <= 10000)
      widths[static_cast<size_t>(i)] = value;
  }
  return widths;
}

std::array<bool, kConsoleColumns> ParseColumnsShown(std::string_view text) {
  const auto pieces = SplitAt(text, ',');
  if (pieces.size() != static_cast<size_t>(kConsoleColumns)) return kDefaultColumnsShown;
  std::array<bool, kConsoleColumns> shown{};
  for (int i = 0; i < kConsoleColumns; ++i) shown[static_cast<size_t>(i)] = Trim(pieces[static_cast<size_t>(i)]) != "0";
  return shown;
}

int ListPositionOfColumn(const std::array<bool, kConsoleColumns>& shown, int index) {
  int position = 0;
  for (int i = 0; i < index && i < kConsoleColumns; ++i)
    if (shown[static_cast<size_t>(i)]) ++position;
  return position;
}

int ColumnField(int column) {
  static constexpr int kFields[kConsoleColumns] = {kFieldTime,    kFieldKind,    kFieldRuleName,
                                                   kFieldClass,   kFieldCaption, kFieldProgram,
                                                   kFieldWindow,  kFieldStyle,   kFieldExStyle};
  return column >= 0 && column < kConsoleColumns ? kFields[column] : kFieldTime;
}

int FindNextRow(int rowCount, int selected, bool down, std::string_view needle,
                const std::function<std::string(int row)>& rowText) {
  if (rowCount <= 0) return -1;
  std::string upperNeedle(needle);
  for (char& c : upperNeedle) c = UpperAscii(c);
  const int step = down ? 1 : -1;
  int row = selected >= 0 ? selected + step : (down ? 0 : rowCount - 1);
  for (int visited = 0; visited < rowCount; ++visited, row += step) {
    if (row >= rowCount) row = 0;
    if (row < 0) row = rowCount - 1;
    std::string text = rowText(row);
    for (char& c : text) c = UpperAscii(c);
    if (text.find(upperNeedle) != std::string::npos) return row;
  }
  return -1;
}

bool IsSafeRuleName(std::string_view name) {
  if (name.empty()) return false;
  int depth = 0;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"') return false;
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

int32_t EventTextColor(int32_t ruleType) {
  switch (ruleType) {
    case kRuleTypeDefault: return 0x800080;
    case kRuleTypeSpecific: return 0xFF0000;
    case kRuleTypeExclusion: return 0x0000FF;
    case kRuleTypeNevasco: return 0xA0A000;
    default: return -1;
  }
}

int32_t EventBackColor(int32_t kind) {
  switch (kind) {
    case kEventCaptionChanged: return 0xDDFFCC;
    case kEventVDActivation: return 0xCCFFFF;
    default: return -1;
  }
}
