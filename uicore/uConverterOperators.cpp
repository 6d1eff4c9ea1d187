#include "uicore/uConverterOperators.h"

#include <charconv>
#include <cstdint>
#include <mutex>
#include <optional>

#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "support/XMLStorage.h"

#include "support/KeyboardRoutines.h"

namespace {

bool IsTokenBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void SkipBlanks(const std::string& text, size_t& position) {
  while (position < text.size() && IsTokenBlank(text[position])) ++position;
}

std::string NextToken(const std::string& text, size_t& position) {
  SkipBlanks(text, position);
  if (position >= text.size()) return {};
  if (text[position] == '(' || text[position] == ')') return std::string(1, text[position++]);
  const size_t start = position;
  while (position < text.size() && !IsTokenBlank(text[position]) && text[position] != '(' &&
         text[position] != ')')
    ++position;
  return text.substr(start, position - start);
}

IUIDataConverterPtr ChildConverter(IBOMCollectionPtr list, int index) {
  return list ? list->ItemSupports<IUIDataConverter>(index) : nullptr;
}

}  // namespace

TYesNoToBoolean::TYesNoToBoolean() {
  FTypeName = "YesNoToBoolean";
  AddParam("ValueToCheck", Variant("yes"), BOM_PARAM_STORED);
}

void TYesNoToBoolean::Convert(const Variant& source, Variant& result) {
  result = Variant(SameTextAscii(source.ToStringDef(), GetParamStr("ValueToCheck", "yes")));
}

void TMultiArgConverter::Convert(const Variant& source, Variant& result) {
  result = Variant();
  if (!source.IsArray()) return;
  FAccumulator = Variant();
  for (int i = source.ArrayLowBound(); i <= source.ArrayHighBound(); ++i) AddArgument(i, source.ArrayItem(i));
  result = FAccumulator;
}

TOrOperator::TOrOperator() {
  FTypeName = "OrOperator";
  AddParam("ValueToCheck", Variant("yes"), BOM_PARAM_STORED);
}

void TOrOperator::AddArgument(int index, const Variant& value) {
  const bool t = SameTextAscii(value.ToStringDef(), GetParamStr("ValueToCheck", "yes"));
  FAccumulator = Variant(index == 0 ? t : (FAccumulator.ToBooleanDef(false) || t));
}

TAndOperator::TAndOperator() {
  FTypeName = "AndOperator";
  AddParam("ValueToCheck", Variant("yes"), BOM_PARAM_STORED);
}

void TAndOperator::AddArgument(int index, const Variant& value) {
  const bool t = SameTextAscii(value.ToStringDef(), GetParamStr("ValueToCheck", "yes"));
  FAccumulator = Variant(index == 0 ? t : (FAccumulator.ToBooleanDef(false) && t));
}

TWinSizeOperator::TWinSizeOperator() {
  FTypeName = "WinSizeOperator";
  AddParam("SizeSeparator", Variant("x"), BOM_PARAM_STORED);
}

void TWinSizeOperator::AddArgument(int index, const Variant& value) {
  if (index == 0)
    FAccumulator = Variant(value.ToStringDef() + GetParamStr("SizeSeparator", "x"));
  else if (index == 1)
    FAccumulator = Variant(FAccumulator.ToStringDef() + value.ToStringDef());
}

TNegAndShiftConverter::TNegAndShiftConverter() {
  FTypeName = "NegAndShift";
  AddParam("Shift", Variant(100), BOM_PARAM_STORED);
}

void TNegAndShiftConverter::Convert(const Variant& source, Variant& result) {
  // Only a number is shifted: an empty or unreadable source would otherwise come out as "Shift".
  if (source.IsEmpty() || source.IsNull()) return;
  const std::optional<int64_t> value = source.TryAsInt64();
  if (!value) return;
  int64_t shifted = 0;
  if (__builtin_sub_overflow(int64_t{GetParamInt("Shift", 100)}, *value, &shifted)) return;
  if (shifted >= INT32_MIN && shifted <= INT32_MAX)
    result = Variant(static_cast<int32_t>(shifted));
  else
    result = Variant(shifted);
}

TCaseOperator::TCaseOperator() {
  FTypeName = "CaseOperator";
  FContentElementName = "converter";
}

void TCaseOperator::Convert(const Variant& source, Variant& result) {
  if (ContentEmpty()) return;
  for (int i = 0; i < ContentList()->GetCount(); ++i)
    if (auto converter = ChildConverter(ContentList(), i)) converter->Convert(source, result);
}

TSequenceOperator::TSequenceOperator() {
  FTypeName = "SequenceOperator";
  FContentElementName = "converter";
}

void TSequenceOperator::Convert(const Variant& source, Variant& result) {
  Variant value = source;
  if (!ContentEmpty()) {
    for (int i = 0; i < ContentList()->GetCount(); ++i) {
      if (auto converter = ChildConverter(ContentList(), i)) {
        const Variant input = value;
        converter->Convert(input, value);
      }
    }
  }
  result = value;
}

TOldHotkeyConverter::TOldHotkeyConverter() {
  FTypeName = "OldHotkeyConverter";
  AddParam("ConvertMode", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TOldHotkeyConverter::Convert(const Variant& source, Variant& result) {
  const std::string mode = GetParamStr("ConvertMode", "-undefined-");
  // Older files mark a disabled key with "Off+"; the stored form carries it in the key number.
  const uint32_t value = StoredTextToHotKey(source.ToStringDef());
  if (SameTextAscii(mode, "exclude_disabled"))
    result = Variant(HotKeyToText(value & ~kHotKeyOff));
  else if (SameTextAscii(mode, "is_enabled"))
    result = Variant((value & kHotKeyOff) == 0);
}

TValueMapper::TValueMapper() {
  FTypeName = "ValueMapper";
  AddParam("ValuesMapping", Variant(std::string()), BOM_PARAM_STORED);
}

void TValueMapper::Convert(const Variant& source, Variant& result) {
  std::string value;
  if (GetNamedValue(GetParamStr("ValuesMapping"), source.ToStringDef(), ';', value)) result = Variant(value);
}

TPrefixOperator::TPrefixOperator() {
  FTypeName = "PrefixOperator";
  FContentElementName = "converter";
  AddParam("Expression", Variant(std::string()), BOM_PARAM_STORED);
}

void TPrefixOperator::Convert(const Variant& source, Variant& result) {
  const std::string expression = GetParamStr("Expression");
  if (expression.empty()) return;
  size_t position = 0;
  Evaluate(expression, position, source, result, 0);
}

void TPrefixOperator::Evaluate(const std::string& text, size_t& position, const Variant& arguments,
                               Variant& result, int depth) {
  if (depth > kMaxDepth) {
    position = text.size();
    return;
  }
  const std::string token = NextToken(text, position);
  if (token != "(") {
    if (token.rfind("param", 0) == 0) {
      int n = 0;
      const char* first = token.data() + 5;
      const char* last = token.data() + token.size();
      auto [end, ec] = std::from_chars(first, last, n);
      if (ec == std::errc() && end == last && n >= 1 && arguments.IsArray() &&
          n - 1 <= arguments.ArrayHighBound())
        result = arguments.ArrayItem(n - 1);
    }
    return;
  }
  auto converter = Supports<IUIDataConverter>(FindObject(NextToken(text, position)));
  if (!converter) return;
  Variant::Array values;
  for (;;) {
    SkipBlanks(text, position);
    if (position >= text.size() || text[position] == ')') break;
    Variant value;
    Evaluate(text, position, arguments, value, depth + 1);
    if (value.IsEmpty()) return;
    values.push_back(value);
  }
  if (position < text.size() && text[position] == ')') ++position;
  if (values.empty())
    converter->Convert(Variant(), result);
  else if (values.size() == 1)
    converter->Convert(values.front(), result);
  else
    converter->Convert(Variant(values), result);
}

TRecentFoldersUTFToHex::TRecentFoldersUTFToHex() {
  FTypeName = "RecentFoldersUTFToHex";
}

void TRecentFoldersUTFToHex::Convert(const Variant& source, Variant& result) {
  const std::string text = source.ToStringDef();
  if (text.empty() || text.front() == '{' || text == "-------------------------") {
    result = source;
    return;
  }
  // Model values are ANSI once loaded: a name that is no valid UTF-8 is read as ANSI, as the
  // storage reader does, instead of becoming the empty text.
  std::wstring wide = UTF8Decode(text);
  if (wide.empty()) wide = AnsiToWide(text);
  result = Variant(WideStrToHex(wide));
}

void RegisterConverterOperatorClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TYesNoToBoolean>("YesNoToBoolean");
    RegisterObjectClass<TOrOperator>("OrOperator");
    RegisterObjectClass<TAndOperator>("AndOperator");
    RegisterObjectClass<TWinSizeOperator>("WinSizeOperator");
    RegisterObjectClass<TNegAndShiftConverter>("NegAndShift");
    RegisterObjectClass<TCaseOperator>("CaseOperator");
    RegisterObjectClass<TSequenceOperator>("SequenceOperator");
    RegisterObjectClass<TOldHotkeyConverter>("OldHotkeyConverter");
    RegisterObjectClass<TValueMapper>("ValueMapper");
    RegisterObjectClass<TPrefixOperator>("PrefixOperator");
    RegisterObjectClass<TRecentFoldersUTFToHex>("RecentFoldersUTFToHex");
  });
}
