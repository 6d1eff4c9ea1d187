// Small text operations shared by many units: the parameter-string splitters, hexadecimal forms
// of byte and wide strings, string arrays, random identifier texts, and the message field packing
// that builds and reads the payloads exchanged between processes.
//
// Parameter strings and packed payloads come from other processes: every routine here is bounded
// by its input, never recurses, and never reads past the buffer it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using TOneArrayOfString = std::vector<std::string>;
using TTwoArrayOfString = std::vector<std::array<std::string, 2>>;  // rows of (name, value)
using TAnsiStrings = std::vector<std::string>;
using TIntegers = std::vector<int32_t>;

// ---- Parameter strings ----------------------------------------------------------------------
// Positions are 1-based as in the stored texts; 0 means "none".

// The position of the "}" that closes the "{" at start (start itself when no brace is there);
// 0 when the text ends first or is shorter than start.
size_t FindClosingBrace(std::string_view text, size_t start);

// Splits the trimmed text at the separator, but not inside the first brace group of what is left
// to split. Returns the number of pieces; pieces is assigned only when that number is above 0.
int SplitOutsideBraces(std::string_view text, TOneArrayOfString& pieces, char separator, bool keepEmpty);

// Splits into (name, value) rows: the name before the first name-value separator (trailing blanks
// removed), the value after it (leading blanks removed, one outer pair of braces removed). Pieces
// without the separator leave empty rows at the end. Returns the number of pieces, not of pairs.
int SplitToNameValuePairs(std::string_view text, TTwoArrayOfString& pairs, char separator = '\\',
                          char nameValueSeparator = '=');

// Finds a name ignoring case; false when absent or the array is empty.
bool GetPairValue(const TTwoArrayOfString& pairs, std::string_view name, std::string& value);

// Splits the text and finds the name ignoring case; false and an empty value when absent.
bool GetNamedValue(std::string_view text, std::string_view name, char separator, std::string& value,
                   char nameValueSeparator = '=');

// The text without one outer pair of braces when it starts with "{" and ends with "}".
std::string RemoveBraces(std::string_view text);

// Trimming as the stored texts expect it: blanks and control characters (codes up to 32).
std::string_view TrimText(std::string_view text) noexcept;
std::string_view TrimLeftText(std::string_view text) noexcept;
std::string_view TrimRightText(std::string_view text) noexcept;

// ASCII case-insensitive equality (a..z against A..Z only).
bool SameTextAscii(std::string_view a, std::string_view b) noexcept;

// The text with a..z (or A..Z) changed case and every other byte as it is.
std::string AsciiUpperCase(std::string text);
std::string AsciiLowerCase(std::string text);

// The file name of a path without its folder (after the last "\", "/" or ":").
std::string FileNameOfPath(const std::string& path);

// A version text as one comparable number: up to four dotted numbers (each its low byte, capped
// at 63), times 128, plus the stage: 96 for a release, n for "alpha" n, 32 + n for "beta" n,
// 64 + n for "rc" n. The default when the stage number cannot be read.
int32_t VersionToNumber(const std::string& version, int32_t defaultValue);

// ---- Dates ---------------------------------------------------------------------------------
// Stored dates count days since 1899-12-30; the fraction is the time of day.

// Beyond 9999-12-31 (either way) a date has no calendar text and is shown as its number.
constexpr double kMaxDateDays = 2958466.0;

struct TCivilDate {
  int64_t Year;
  int Month;
  int Day;
};

// The proleptic Gregorian date of a whole day count; callers keep |days| <= kMaxDateDays.
TCivilDate CivilDateOfDays(int64_t days);

// ---- Hexadecimal and identifiers ------------------------------------------------------------

// Two upper-case digits per byte, first byte first.
std::string StrToHex(std::string_view bytes);
// The UTF-16LE bytes of the text, four digits per unit, low byte first.
std::string WideStrToHex(std::wstring_view text);
// Half the text's length in bytes, decoded pair by pair until a character that is no hexadecimal
// digit; the bytes after that point stay 0.
std::string HexToStr(std::string_view hex);
// A quarter of the text's length in UTF-16 units, decoded the same way from UTF-16LE bytes.
std::wstring HexToWideStr(std::string_view hex);

// Random bytes in groups of 4-2-2-2-6 as upper-case hexadecimal joined by "-" (no GUID version bits).
std::string NewGuidString();
// n random bytes as two upper-case hexadecimal digits each.
std::string RandomHexBytes(int n);

// ---- Arrays ---------------------------------------------------------------------------------

// Inserts at the index (appends for a negative index); an index not below the length does nothing.
void InsertInteger(TIntegers& values, int32_t value, int index);
TOneArrayOfString StringsToArray(const std::vector<std::string>& strings);
void AddToStringArray(TOneArrayOfString& values, std::string text);
void AddToAnsiStrings(TAnsiStrings& values, std::string text);
// The index of the first equal item (exactly, or ignoring ASCII case), -1 when none.
int IndexOfString(const TOneArrayOfString& values, std::string_view text, bool caseSensitive);

// ---- Message field packing ------------------------------------------------------------------
// A data block is fields laid end to end, each a signed 32-bit little-endian byte count n and then
// n bytes. Readers take a running 1-based position into the block and move it past the field on
// success; on failure they leave the position and the output unchanged.

// One argument of PackMessageFields. Its kind decides the bytes of its field:
// integers up to 32 bits: 4 bytes; 64-bit integers: their low 4 bytes; bool: 4 bytes 1 or 0;
// char: 1 byte; wide characters: one UTF-16 unit; narrow texts: their bytes; wide texts: their
// UTF-16LE units; anything else (floating point, pointers): an empty field.
class TMessageField {
 public:
  template <class T>
  TMessageField(const T& value) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_null_pointer_v<U>) {
      // No bytes, like any other pointer.
    } else if constexpr (std::is_same_v<U, bool>) {
      SetInteger(value ? 1 : 0);
    } else if constexpr (std::is_same_v<U, char>) {
      FBytes.assign(1, value);
    } else if constexpr (std::is_same_v<U, wchar_t> || std::is_same_v<U, char16_t>) {
      SetWide(std::u16string(1, static_cast<char16_t>(value)));
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
      SetInteger(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
      FBytes.assign(std::string_view(value));
    } else if constexpr (std::is_convertible_v<const U&, std::wstring_view>) {
      SetWide(std::wstring_view(value));
    } else if constexpr (std::is_convertible_v<const U&, std::u16string_view>) {
      SetWide(std::u16string_view(value));
    } else {
      // Other kinds carry no bytes.
    }
  }
  // A null pointer to text packs as an empty text.
  TMessageField(const char* text) { FBytes.assign(text ? text : ""); }
  TMessageField(char* text) : TMessageField(static_cast<const char*>(text)) {}
  TMessageField(const wchar_t* text) { SetWide(std::wstring_view(text ? text : L"")); }
  TMessageField(wchar_t* text) : TMessageField(static_cast<const wchar_t*>(text)) {}

  const std::string& Bytes() const noexcept { return FBytes; }

 private:
  void SetInteger(uint32_t value);
  void SetWide(std::wstring_view text);
  void SetWide(std::u16string_view text);
  std::string FBytes;
};

// The data block with one field per argument, in order.
std::string PackMessageFields(std::initializer_list<TMessageField> fields);
// A block of one field holding count bytes of the buffer (nothing for a negative count).
std::string PackRawField(const void* buffer, int count);
// A block of two fields.
std::string PackStringPair(std::string_view first, std::string_view second);

// A block of one 4-byte field holding the low 32 bits of a window handle.
template <class THandle>
requires std::is_pointer_v<THandle> std::string PackHandleField(THandle handle) {
  return PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle))});
}

bool ReadMessageIntegerField(std::string_view block, int& position, int32_t& value);
bool ReadMessageBooleanField(std::string_view block, int& position, bool& value);
bool ReadMessageStringField(std::string_view block, int& position, std::string& text);
bool ReadMessageWideStringField(std::string_view block, int& position, std::wstring& text);
// Needs a field of exactly size bytes; copies them into the buffer.
bool ReadMessageBlockField(std::string_view block, int& position, void* buffer, int size);
bool ReadFirstIntegerField(std::string_view block, int32_t& value);

// Window handles travel as their 32-bit value; they are widened with sign extension, as the
// system does for handles shared between 32-bit and 64-bit processes.
template <class THandle>
requires std::is_pointer_v<THandle>
bool ReadMessageHandleField(std::string_view block, int& position, THandle& handle) {
  int32_t value;
  if (!ReadMessageIntegerField(block, position, value)) return false;
  handle = reinterpret_cast<THandle>(static_cast<intptr_t>(value));
  return true;
}
template <class THandle>
requires std::is_pointer_v<THandle>
bool ReadFirstHandleField(std::string_view block, THandle& handle) {
  int position = 1;
  return ReadMessageHandleField(block, position, handle);
}

// Readers over a raw buffer: the pointer and the remaining byte count move past the field.
bool ReadBufferIntegerField(const char*& data, size_t& remaining, int32_t& value);
bool ReadBufferStringField(const char*& data, size_t& remaining, std::string& text);
template <class THandle>
requires std::is_pointer_v<THandle>
bool ReadBufferHandleField(const char*& data, size_t& remaining, THandle& handle) {
  int32_t value;
  if (!ReadBufferIntegerField(data, remaining, value)) return false;
  handle = reinterpret_cast<THandle>(static_cast<intptr_t>(value));
  return true;
}
