// The value type of parameters, storage attributes and data flows: one value of the platform's
// variant kinds, each with its type code (the codes are also the binary storage's value codes).
//
// "Unassigned" (varEmpty, the default-constructed value) is a kind of its own: it is NOT the empty
// text, which is a string that happens to hold no characters. The model compares values with
// ValuesDiffer, under which the unassigned value equals "", 0 and false, but the two stay
// distinguishable through VarType()/IsEmpty().
//
// Booleans convert to the texts "-1" and "0", the form in which the stored files keep them.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// Root of every reference-counted interface. Objects live in std::shared_ptr; asking an object for
// an interface is a dynamic cast (Supports), which stands where the platform's QueryInterface stood.
class IInterface : public std::enable_shared_from_this<IInterface> {
 public:
  virtual ~IInterface() = default;
};
using IInterfacePtr = std::shared_ptr<IInterface>;

// The interface I of an object, or null when it has none (or the pointer is null).
template <class I, class T>
std::shared_ptr<I> Supports(const std::shared_ptr<T>& object) {
  if constexpr (std::is_convertible_v<T*, I*>)
    return object;
  else
    return std::dynamic_pointer_cast<I>(object);
}

// A shared pointer to an object that is already owned by a shared pointer; null for an object that
// is not (constructed on the stack, or still inside its constructor).
template <class I = IInterface>
std::shared_ptr<I> SelfRef(const IInterface* object) {
  if (!object) return nullptr;
  auto self = const_cast<IInterface*>(object)->weak_from_this().lock();
  return Supports<I>(self);
}

// The same for an object whose static type already is an I: the pointer is converted at compile
// time instead of asked for at run time (a dynamic cast through the virtual bases of the model's
// classes costs more than the work of most callers).
template <class I, class T>
  requires(std::is_convertible_v<T*, I*> && std::is_convertible_v<T*, IInterface*>)
std::shared_ptr<I> SelfRef(const T* object) {
  if (!object) return nullptr;
  auto self = const_cast<IInterface*>(static_cast<const IInterface*>(object))->weak_from_this().lock();
  if (!self) return nullptr;
  return std::shared_ptr<I>(std::move(self), static_cast<I*>(const_cast<T*>(object)));
}

// The type codes of the platform's variant kinds.
enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varError = 0x000A,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varUnknown = 0x000D,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varUInt64 = 0x0015,
  varString = 0x0100,  // ANSI string
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
};

// The platform's failure texts for variant conversions.
class EVariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EVariantTypeCastError : public EVariantError {
 public:
  EVariantTypeCastError(uint16_t from, uint16_t to);
};
class EVariantOverflowError : public EVariantError {
 public:
  EVariantOverflowError(uint16_t from, uint16_t to);
};

// The name of a kind as the platform writes it ("Integer", "String", "Array Byte", ...).
std::string VarTypeAsText(uint16_t varType);

class Variant {
 public:
  using Array = std::vector<Variant>;

  Variant() noexcept = default;  // unassigned
  // Out of line: inlined copies of the value storage make GCC 12 warn falsely about
  // uninitialized strings in every unit that copies a variant.
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();
  Variant(bool value) noexcept : FType(varBoolean), FValue(value) {}
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
           !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
      Variant(T value)
  noexcept : FType(IntegerKind<T>()), FValue(static_cast<int64_t>(value)) {}
  Variant(float value) noexcept : FType(varSingle), FValue(static_cast<double>(value)) {}
  Variant(double value) noexcept : FType(varDouble), FValue(value) {}
  Variant(const char* text);
  Variant(std::string text) noexcept;
  Variant(std::string_view text);
  Variant(const wchar_t* text);
  Variant(std::wstring text) noexcept;
  // An interface reference (varUnknown); a null pointer is a nil reference, not the unassigned value.
  // An interface class that does not derive from IInterface is reached through its object.
  template <class T>
  requires(std::is_convertible_v<T*, IInterface*> || std::is_polymorphic_v<T>)
      Variant(const std::shared_ptr<T>& object)
  noexcept : FType(varUnknown), FValue(ToInterface(object)) {}
  Variant(std::nullptr_t) noexcept : FType(varUnknown), FValue(IInterfacePtr()) {}
  // A one-dimensional array of variants with bounds 0..n-1 (varArray | varVariant).
  Variant(Array items)
      : FType(varArray | varVariant), FValue(std::make_shared<const Array>(std::move(items))) {}

  static Variant Unassigned() noexcept { return Variant(); }
  static Variant Null() noexcept {
    Variant v;
    v.FType = varNull;
    return v;
  }
  static Variant Smallint(int16_t value) noexcept { return Variant(value); }
  static Variant Byte(uint8_t value) noexcept { return Variant(value); }
  static Variant Single(float value) noexcept { return Variant(value); }
  // Currency: a 64-bit integer scaled by 10,000.
  static Variant CurrencyScaled(int64_t scaled) noexcept;
  static Variant Currency(double value);
  // Date-time: days since 1899-12-30, the fraction being the time of day.
  static Variant Date(double value) noexcept;
  static Variant Dispatch(IInterfacePtr object) noexcept;
  static Variant ByteArray(std::string bytes);  // varArray | varByte (code 8209)

  uint16_t VarType() const noexcept { return FType; }
  uint16_t BaseType() const noexcept { return FType & varTypeMask; }

  bool IsEmpty() const noexcept { return FType == varEmpty; }  // unassigned
  bool IsNull() const noexcept { return FType == varNull; }
  bool IsEmptyOrNull() const noexcept { return FType == varEmpty || FType == varNull; }
  bool IsString() const noexcept { return FType == varString || FType == varOleStr; }
  bool IsBoolean() const noexcept { return FType == varBoolean; }
  bool IsOrdinal() const noexcept;  // integer kinds (not Boolean)
  bool IsFloat() const noexcept;    // single, double, currency, date
  bool IsNumeric() const noexcept { return IsOrdinal() || IsFloat(); }
  bool IsInterface() const noexcept { return FType == varUnknown || FType == varDispatch; }
  bool IsArray() const noexcept { return (FType & varArray) != 0; }

  // Conversions with the platform's rules; a value that cannot be converted raises
  // EVariantTypeCastError, one out of range EVariantOverflowError.
  std::string AsString() const;  // ANSI text; unassigned and null give ""
  std::wstring AsWideString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  int64_t AsCurrencyScaled() const;
  bool AsBoolean() const;
  IInterfacePtr AsInterface() const;  // unassigned gives null; other non-interfaces raise

  // The same without raising: nullopt where the conversion would raise.
  std::optional<std::string> TryAsString() const;
  std::optional<int64_t> TryAsInt64() const;
  std::optional<double> TryAsDouble() const;
  std::optional<bool> TryAsBoolean() const;

  // Readings with a default for values that cannot be read as that kind.
  std::string ToStringDef(const std::string& def = std::string()) const;
  int32_t ToIntegerDef(int32_t def) const;
  bool ToBooleanDef(bool def) const;
  double ToDoubleDef(double def) const;

  // The interface I of a held reference, or null.
  template <class I>
  std::shared_ptr<I> AsIntf() const {
    if (!IsInterface()) return nullptr;
    return Supports<I>(AsInterface());
  }

  // The value converted to another kind (VarAsType).
  Variant ChangeType(uint16_t varType) const;

  // Arrays: bounds 0..count-1.
  int ArrayCount() const noexcept;
  int ArrayLowBound() const noexcept { return 0; }
  int ArrayHighBound() const noexcept { return ArrayCount() - 1; }
  Variant ArrayItem(int index) const;         // raises EVariantError outside the bounds
  const std::string& ByteArrayBytes() const;  // the bytes of a byte array

  // Same kind and same value (interfaces by reference, arrays element by element); for the model's
  // comparison across kinds use ValuesDiffer.
  friend bool operator==(const Variant& a, const Variant& b) noexcept;

 private:
  template <class T>
  static constexpr uint16_t IntegerKind() {
    if constexpr (std::is_signed_v<T>) {
      if constexpr (sizeof(T) == 1) return varShortInt;
      if constexpr (sizeof(T) == 2) return varSmallint;
      if constexpr (sizeof(T) == 4) return varInteger;
      return varInt64;
    } else {
      if constexpr (sizeof(T) == 1) return varByte;
      if constexpr (sizeof(T) == 2) return varWord;
      if constexpr (sizeof(T) == 4) return varLongWord;
      return varUInt64;
    }
  }

  template <class T>
  static IInterfacePtr ToInterface(const std::shared_ptr<T>& object) noexcept {
    if constexpr (std::is_convertible_v<T*, IInterface*>)
      return std::static_pointer_cast<IInterface>(object);
    else
      return std::dynamic_pointer_cast<IInterface>(object);
  }

  uint16_t FType = varEmpty;
  // int64_t: integer kinds and currency (scaled); double: single, double, date.
  std::variant<std::monostate, bool, int64_t, double, std::string, std::wstring, IInterfacePtr,
               std::shared_ptr<const Array>>
      FValue;
};

// Text from a Unicode source (a window, a typed field) as a value: an ANSI string when the code
// page holds it, as text values have always been, otherwise wide text, which the storage keeps.
Variant TextVariant(std::wstring text);

// The model's comparison of two values (true = different): values of one kind compare by value;
// across kinds both are converted to a common kind (text when either is text, Boolean when either is
// Boolean, else the larger kind), so "1" equals 1 and the unassigned value equals "", 0 and false;
// null differs from everything but null; interface references differ when the references do.
bool ValuesDiffer(const Variant& a, const Variant& b) noexcept;

// The platform's general floating-point text (up to 15 significant digits, "." as separator).
std::string FloatToStr(double value, int precision = 15);

// The one reader of Boolean values in parameter strings: "True"/"False" in any case, "-1"/"0",
// and any other integer as non-zero = true. Nothing else is a Boolean (nullopt; the Def form
// answers def). Writers use "True"/"False"; older peers wrote "-1"/"0".
std::optional<bool> ParamTextToBoolean(std::string_view text);
bool ParamTextToBooleanDef(std::string_view text, bool def);
