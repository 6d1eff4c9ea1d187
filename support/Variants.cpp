#include "support/Variants.h"

#include "support/AnsiCodePage.h"
#include "support/Routines.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

const char* BaseTypeName(uint16_t t) {
  switch (t) {
    case varEmpty:
      return "Empty";
    case varNull:
      return "Null";
    case varSmallint:
      return "Smallint";
    case varInteger:
      return "Integer";
    case varSingle:
      return "Single";
    case varDouble:
      return "Double";
    case varCurrency:
      return "Currency";
    case varDate:
      return "Date";
    case varOleStr:
      return "OleStr";
    case varDispatch:
      return "Dispatch";
    case varError:
      return "Error";
    case varBoolean:
      return "Boolean";
    case varVariant:
      return "Variant";
    case varUnknown:
      return "Unknown";
    case varShortInt:
      return "ShortInt";
    case varByte:
      return "Byte";
    case varWord:
      return "Word";
    case varLongWord:
      return "LongWord";
    case varInt64:
      return "Int64";
    case varUInt64:
      return "UInt64";
    case varString:
      return "String";
    default:
      return nullptr;
  }
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Integer text as the platform reads it: leading blanks, an optional sign, decimal digits or a hex
// number after "$" or "0x"; nothing may follow.
std::optional<int64_t> ParseInteger(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (base == 16 && !negative) return static_cast<int64_t>(value);  // hex may fill all 64 bits
  if (negative) {
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return std::nullopt;
    return static_cast<int64_t>(0 - value);
  }
  if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  return static_cast<int64_t>(value);
}

// Floating-point text: blanks around it, an optional sign, digits with "." as decimal separator,
// an optional exponent. No "inf" or "nan".
std::optional<double> ParseFloat(std::string_view s) {
  s = TrimBlanks(s);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '-' || s.front() == '+') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.'))
    return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<bool> ParseBoolean(std::string_view s) {
  if (SameTextAscii(s, "true")) return true;
  if (SameTextAscii(s, "false")) return false;
  if (auto i = ParseInteger(s)) return *i != 0;
  if (auto d = ParseFloat(s)) return *d != 0;
  return std::nullopt;
}

std::string CurrencyToStr(int64_t scaled) {
  const bool negative = scaled < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string text = std::to_string(magnitude / 10000);
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  if (fraction != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", fraction);
    std::string f(digits);
    while (!f.empty() && f.back() == '0') f.pop_back();
    text += "." + f;
  }
  return negative ? "-" + text : text;
}

// Days since 1899-12-30 to "yyyy-mm-dd hh:nn:ss" (the date alone at midnight, the time alone on day 0).
std::string DateToStr(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kMaxDateDays) return FloatToStr(value);
  double dayPart = std::trunc(value);
  int64_t msOfDay = static_cast<int64_t>(std::llround(std::fabs(value - dayPart) * 86400000.0));
  if (msOfDay >= 86400000) msOfDay = 86399999;
  const TCivilDate date = CivilDateOfDays(static_cast<int64_t>(dayPart));
  const long long y = date.Year;
  const int m = date.Month, d = date.Day;
  char buffer[64];
  const int64_t secs = msOfDay / 1000;
  if (dayPart == 0 && msOfDay != 0) {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  } else if (msOfDay == 0) {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", y, m, d);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d %02d:%02d:%02d", y, m, d,
                  static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60));
  }
  return buffer;
}

}  // namespace

EVariantTypeCastError::EVariantTypeCastError(uint16_t from, uint16_t to)
    : EVariantError("Could not convert variant of type (" + VarTypeAsText(from) + ") into type (" +
                    VarTypeAsText(to) + ")") {}

EVariantOverflowError::EVariantOverflowError(uint16_t from, uint16_t to)
    : EVariantError("Overflow while converting variant of type (" + VarTypeAsText(from) + ") into type (" +
                    VarTypeAsText(to) + ")") {}

std::string VarTypeAsText(uint16_t varType) {
  std::string text;
  if (varType & varArray) text = "Array ";
  const char* name = BaseTypeName(varType & varTypeMask);
  text += name ? name : "Unknown";
  return text;
}

std::string FloatToStr(double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
  // buffer: [-]d.ddddde[+-]xx
  std::string text(buffer);
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t ePos = text.find('e');
  std::string digits = text.substr(0, 1) + (ePos > 2 ? text.substr(2, ePos - 2) : std::string());
  int exponent = std::atoi(text.c_str() + ePos + 1) + 1;  // value = 0.digits * 10^exponent
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  if (exponent > precision || exponent < -3) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('E');
    out.append(std::to_string(exponent - 1));
  } else if (exponent <= 0) {
    out.assign("0.");
    out.append(static_cast<size_t>(-exponent), '0');
    out.append(digits);
  } else {
    const auto intDigits = static_cast<size_t>(exponent);
    if (digits.size() <= intDigits) {
      out = digits + std::string(intDigits - digits.size(), '0');
    } else {
      out = digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  if (negative) out.insert(out.begin(), '-');
  return out;
}

Variant::Variant(const Variant& other) = default;
Variant::Variant(Variant&& other) noexcept = default;
Variant& Variant::operator=(const Variant& other) = default;
Variant& Variant::operator=(Variant&& other) noexcept = default;
Variant::~Variant() = default;
Variant::Variant(std::string text) noexcept : FType(varString), FValue(std::move(text)) {}
Variant::Variant(std::wstring text) noexcept : FType(varOleStr), FValue(std::move(text)) {}
Variant::Variant(const char* text) : FType(varString), FValue(std::string(text ? text : "")) {}
Variant::Variant(std::string_view text) : FType(varString), FValue(std::string(text)) {}
Variant::Variant(const wchar_t* text) : FType(varOleStr), FValue(std::wstring(text ? text : L"")) {}

Variant Variant::CurrencyScaled(int64_t scaled) noexcept {
  Variant v;
  v.FType = varCurrency;
  v.FValue = scaled;
  return v;
}

Variant Variant::Currency(double value) {
  const double scaled = std::nearbyint(value * 10000.0);
  if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
    throw EVariantOverflowError(varDouble, varCurrency);
  return CurrencyScaled(static_cast<int64_t>(scaled));
}

Variant Variant::Date(double value) noexcept {
  Variant v(value);
  v.FType = varDate;
  return v;
}

Variant Variant::Dispatch(IInterfacePtr object) noexcept {
  Variant v(object);
  v.FType = varDispatch;
  return v;
}

Variant Variant::ByteArray(std::string bytes) {
  Variant v;
  v.FType = varArray | varByte;
  v.FValue = std::move(bytes);
  return v;
}

bool Variant::IsOrdinal() const noexcept {
  switch (FType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
      return true;
    default:
      return false;
  }
}

bool Variant::IsFloat() const noexcept {
  return FType == varSingle || FType == varDouble || FType == varCurrency || FType == varDate;
}

std::optional<std::string> Variant::TryAsString() const {
  switch (FType) {
    case varEmpty:
    case varNull:
      return std::string();
    case varBoolean:
      return std::string(std::get<bool>(FValue) ? "-1" : "0");
    case varString:
      return std::get<std::string>(FValue);
    case varOleStr:
      // Characters the code page cannot hold travel as references, not as "?".
      return WideToAnsiText(std::get<std::wstring>(FValue));
    case varSingle:
      return FloatToStr(std::get<double>(FValue), 7);
    case varDouble:
      return FloatToStr(std::get<double>(FValue));
    case varDate:
      return DateToStr(std::get<double>(FValue));
    case varCurrency:
      return CurrencyToStr(std::get<int64_t>(FValue));
    case varUInt64:
      return std::to_string(static_cast<uint64_t>(std::get<int64_t>(FValue)));
    default:
      if (IsOrdinal()) return std::to_string(std::get<int64_t>(FValue));
      return std::nullopt;
  }
}

std::string Variant::AsString() const {
  if (auto s = TryAsString()) return *std::move(s);
  throw EVariantTypeCastError(FType, varString);
}

std::wstring Variant::AsWideString() const {
  if (FType == varOleStr) return std::get<std::wstring>(FValue);
  if (auto s = TryAsString()) return AnsiTextToWide(*s);
  throw EVariantTypeCastError(FType, varOleStr);
}

std::optional<int64_t> Variant::TryAsInt64() const {
  switch (FType) {
    case varEmpty:
      return 0;
    case varBoolean:
      return std::get<bool>(FValue) ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate: {
      const double r = std::nearbyint(std::get<double>(FValue));
      if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) return std::nullopt;
      return static_cast<int64_t>(r);
    }
    case varCurrency: {
      // Round half to even, as the platform rounds.
      const int64_t scaled = std::get<int64_t>(FValue);
      int64_t whole = scaled / 10000;
      const int64_t rest = scaled % 10000;
      if (rest > 5000 || (rest == 5000 && (whole & 1))) ++whole;
      if (rest < -5000 || (rest == -5000 && (whole & 1))) --whole;
      return whole;
    }
    case varString:
    case varOleStr: {
      const std::string text = AsString();
      if (auto i = ParseInteger(text)) return i;
      if (auto d = ParseFloat(text)) {
        const double r = std::nearbyint(*d);
        if (r >= -9.2233720368547758e18 && r < 9.2233720368547758e18) return static_cast<int64_t>(r);
        return std::nullopt;
      }
      if (SameTextAscii(TrimBlanks(text), "true")) return -1;
      if (SameTextAscii(TrimBlanks(text), "false")) return 0;
      return std::nullopt;
    }
    default:
      if (IsOrdinal()) return std::get<int64_t>(FValue);
      return std::nullopt;
  }
}

int64_t Variant::AsInt64() const {
  if (auto i = TryAsInt64()) return *i;
  throw EVariantTypeCastError(FType, varInt64);
}

int32_t Variant::AsInteger() const {
  const auto i = TryAsInt64();
  if (!i) throw EVariantTypeCastError(FType, varInteger);
  if (FType == varLongWord && *i <= 0xFFFFFFFFLL) return static_cast<int32_t>(static_cast<uint32_t>(*i));
  if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max())
    throw EVariantOverflowError(FType, varInteger);
  return static_cast<int32_t>(*i);
}

std::optional<double> Variant::TryAsDouble() const {
  switch (FType) {
    case varEmpty:
      return 0.0;
    case varBoolean:
      return std::get<bool>(FValue) ? -1.0 : 0.0;
    case varSingle:
    case varDouble:
    case varDate:
      return std::get<double>(FValue);
    case varCurrency:
      return static_cast<double>(std::get<int64_t>(FValue)) / 10000.0;
    case varUInt64:
      return static_cast<double>(static_cast<uint64_t>(std::get<int64_t>(FValue)));
    case varString:
    case varOleStr: {
      const std::string text = AsString();
      if (auto d = ParseFloat(text)) return d;
      if (auto i = ParseInteger(text)) return static_cast<double>(*i);
      if (SameTextAscii(TrimBlanks(text), "true")) return -1.0;
      if (SameTextAscii(TrimBlanks(text), "false")) return 0.0;
      return std::nullopt;
    }
    default:
      if (IsOrdinal()) return static_cast<double>(std::get<int64_t>(FValue));
      return std::nullopt;
  }
}

double Variant::AsDouble() const {
  if (auto d = TryAsDouble()) return *d;
  throw EVariantTypeCastError(FType, varDouble);
}

int64_t Variant::AsCurrencyScaled() const {
  if (FType == varCurrency) return std::get<int64_t>(FValue);
  if (IsOrdinal() || FType == varBoolean || FType == varEmpty) {
    const int64_t i = AsInt64();
    if (i > std::numeric_limits<int64_t>::max() / 10000 || i < std::numeric_limits<int64_t>::min() / 10000)
      throw EVariantOverflowError(FType, varCurrency);
    return i * 10000;
  }
  const auto d = TryAsDouble();
  if (!d) throw EVariantTypeCastError(FType, varCurrency);
  return Currency(*d).AsCurrencyScaled();
}

std::optional<bool> Variant::TryAsBoolean() const {
  switch (FType) {
    case varEmpty:
      return false;
    case varBoolean:
      return std::get<bool>(FValue);
    case varSingle:
    case varDouble:
    case varDate:
      return std::get<double>(FValue) != 0;
    case varCurrency:
      return std::get<int64_t>(FValue) != 0;
    case varString:
    case varOleStr:
      return ParseBoolean(AsString());
    default:
      if (IsOrdinal()) return std::get<int64_t>(FValue) != 0;
      return std::nullopt;
  }
}

bool Variant::AsBoolean() const {
  if (auto b = TryAsBoolean()) return *b;
  throw EVariantTypeCastError(FType, varBoolean);
}

IInterfacePtr Variant::AsInterface() const {
  if (IsInterface()) return std::get<IInterfacePtr>(FValue);
  if (FType == varEmpty) return nullptr;
  throw EVariantTypeCastError(FType, varUnknown);
}

std::string Variant::ToStringDef(const std::string& def) const {
  if (auto s = TryAsString()) return *std::move(s);
  return def;
}

int32_t Variant::ToIntegerDef(int32_t def) const {
  const auto i = TryAsInt64();
  if (!i) return def;
  if (FType == varLongWord) return static_cast<int32_t>(static_cast<uint32_t>(*i));
  if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max()) return def;
  return static_cast<int32_t>(*i);
}

bool Variant::ToBooleanDef(bool def) const {
  if (auto b = TryAsBoolean()) return *b;
  return def;
}

double Variant::ToDoubleDef(double def) const {
  if (auto d = TryAsDouble()) return *d;
  return def;
}

Variant Variant::ChangeType(uint16_t varType) const {
  if (varType == FType) return *this;
  if (IsArray() || (varType & varArray)) throw EVariantTypeCastError(FType, varType);
  switch (varType) {
    case varEmpty:
      return Variant();
    case varNull:
      return Null();
    case varBoolean:
      return Variant(AsBoolean());
    case varString:
      return Variant(AsString());
    case varOleStr:
      return Variant(AsWideString());
    case varSingle:
      return Variant(static_cast<float>(AsDouble()));
    case varDouble:
      return Variant(AsDouble());
    case varDate:
      return Date(AsDouble());
    case varCurrency:
      return CurrencyScaled(AsCurrencyScaled());
    case varUnknown:
    case varDispatch: {
      Variant v(AsInterface());
      v.FType = varType;
      return v;
    }
    default:
      break;
  }
  if (FType == varNull) throw EVariantTypeCastError(FType, varType);
  const auto value = TryAsInt64();
  if (!value) throw EVariantTypeCastError(FType, varType);
  const int64_t i = *value;
  auto check = [&](int64_t lo, int64_t hi) {
    if (i < lo || i > hi) throw EVariantOverflowError(FType, varType);
  };
  switch (varType) {
    case varShortInt:
      check(-128, 127);
      return Variant(static_cast<int8_t>(i));
    case varSmallint:
      check(-32768, 32767);
      return Variant(static_cast<int16_t>(i));
    case varInteger:
      check(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      return Variant(static_cast<int32_t>(i));
    case varByte:
      check(0, 255);
      return Variant(static_cast<uint8_t>(i));
    case varWord:
      check(0, 65535);
      return Variant(static_cast<uint16_t>(i));
    case varLongWord:
      check(0, 0xFFFFFFFFLL);
      return Variant(static_cast<uint32_t>(i));
    case varInt64:
      return Variant(static_cast<int64_t>(i));
    case varUInt64:
      return Variant(static_cast<uint64_t>(i));
    default:
      throw EVariantTypeCastError(FType, varType);
  }
}

int Variant::ArrayCount() const noexcept {
  if (FType == (varArray | varByte)) return static_cast<int>(std::get<std::string>(FValue).size());
  if (IsArray()) return static_cast<int>(std::get<std::shared_ptr<const Array>>(FValue)->size());
  return 0;
}

Variant Variant::ArrayItem(int index) const {
  if (!IsArray() || index < 0 || index >= ArrayCount())
    throw EVariantError("Variant or safe array index out of bounds");
  if (FType == (varArray | varByte))
    return Variant(static_cast<uint8_t>(std::get<std::string>(FValue)[static_cast<size_t>(index)]));
  return (*std::get<std::shared_ptr<const Array>>(FValue))[static_cast<size_t>(index)];
}

const std::string& Variant::ByteArrayBytes() const {
  if (FType != (varArray | varByte)) throw EVariantTypeCastError(FType, varArray | varByte);
  return std::get<std::string>(FValue);
}

bool operator==(const Variant& a, const Variant& b) noexcept {
  if (a.FType != b.FType) return false;
  if (a.FType == (varArray | varVariant)) {
    const auto& x = *std::get<std::shared_ptr<const Variant::Array>>(a.FValue);
    const auto& y = *std::get<std::shared_ptr<const Variant::Array>>(b.FValue);
    return x == y;
  }
  return a.FValue == b.FValue;
}

bool ValuesDiffer(const Variant& a, const Variant& b) noexcept {
  try {
    if (a.VarType() == b.VarType()) {
      if (a.IsEmptyOrNull()) return false;
      if (a.IsArray()) {
        if (a.ArrayCount() != b.ArrayCount()) return true;
        for (int i = 0; i < a.ArrayCount(); ++i)
          if (ValuesDiffer(a.ArrayItem(i), b.ArrayItem(i))) return true;
        return false;
      }
      return !(a == b);
    }
    if (a.IsNull() || b.IsNull()) return true;
    if (!a.IsEmpty() && !b.IsEmpty()) {
      if (a.IsInterface() || b.IsInterface()) {
        // The two interface kinds hold the same sort of reference.
        if (a.IsInterface() && b.IsInterface()) return a.AsInterface() != b.AsInterface();
        return true;
      }
      if (a.IsArray() || b.IsArray()) return true;
      if (a.IsString() || b.IsString()) {
        if (a.VarType() == varOleStr || b.VarType() == varOleStr) return a.AsWideString() != b.AsWideString();
        return a.AsString() != b.AsString();
      }
      if (a.IsBoolean() || b.IsBoolean()) return a.AsBoolean() != b.AsBoolean();
      if (a.IsFloat() || b.IsFloat()) {
        if (a.VarType() == varCurrency && b.VarType() == varCurrency)
          return a.AsCurrencyScaled() != b.AsCurrencyScaled();
        return a.AsDouble() != b.AsDouble();
      }
      return a.AsInt64() != b.AsInt64();
    }
    const Variant& other = a.IsEmpty() ? b : a;
    if (other.IsInterface()) return other.AsInterface() != nullptr;
    if (other.IsArray()) return true;
    if (other.IsString()) return !other.AsWideString().empty();
    if (other.IsBoolean()) return other.AsBoolean();
    if (other.IsFloat()) return other.AsDouble() != 0;
    return other.AsInt64() != 0;
  } catch (...) {
    return true;
  }
}

std::optional<bool> ParamTextToBoolean(std::string_view text) {
  if (SameTextAscii(text, "true")) return true;
  if (SameTextAscii(text, "false")) return false;
  if (auto i = ParseInteger(text)) return *i != 0;
  return std::nullopt;
}

bool ParamTextToBooleanDef(std::string_view text, bool def) {
  return ParamTextToBoolean(text).value_or(def);
}

Variant TextVariant(std::wstring text) {
  // Text that reads as holding a reference stays wide: its ANSI form would mean another text.
  if (text.find(L"&#") == std::wstring::npos && IsAnsiRepresentable(text)) return Variant(WideToAnsi(text));
  return Variant(std::move(text));
}
