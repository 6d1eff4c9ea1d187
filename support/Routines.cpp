#include "support/Routines.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <random>

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool IsBlank(char c) noexcept {
  return static_cast<unsigned char>(c) <= ' ';
}

char LowerAscii(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Positions (0-based) of the "}" that closes each "{" of the text, computed in one pass; kNone
// for braces that are never closed. Equal to scanning forward from each "{" with a counter.
std::vector<size_t> MatchBraces(std::string_view text) {
  std::vector<size_t> close(text.size(), kNone);
  std::vector<size_t> open;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      open.push_back(i);
    } else if (text[i] == '}' && !open.empty()) {
      close[open.back()] = i;
      open.pop_back();
    }
  }
  return close;
}

void PutInt32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t GetUInt32(const char* p) noexcept {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// Bytes left in the block from a 1-based position; -1 for a position outside 1..size+1.
int64_t BytesFrom(std::string_view block, int position) noexcept {
  if (position < 1 || static_cast<size_t>(position) > block.size() + 1) return -1;
  return static_cast<int64_t>(block.size()) - (position - 1);
}

// The count of the field at a 1-based position when its header and all its bytes are inside the
// block and the position after it still fits an int; -1 otherwise.
int32_t FieldCountAt(std::string_view block, int position) noexcept {
  const int64_t avail = BytesFrom(block, position);
  if (avail < 4) return -1;
  const auto count = static_cast<int32_t>(GetUInt32(block.data() + position - 1));
  if (count < 0 || count > avail - 4) return -1;
  if (static_cast<int64_t>(position) + 4 + count > INT_MAX) return -1;
  return count;
}

// Each unit as two bytes, low byte first.
template <class TUnit>
std::string Utf16LeBytes(std::basic_string_view<TUnit> text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const TUnit unit : text) {
    const auto u = static_cast<uint32_t>(unit) & 0xFFFF;
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

// The first units of UTF-16LE bytes (2 * units bytes are read).
std::wstring WideFromUtf16Le(const char* bytes, size_t units) {
  std::wstring text(units, L'\0');
  for (size_t i = 0; i < units; ++i)
    text[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return text;
}

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::mutex& RandomLock() {
  static std::mutex lock;
  return lock;
}

std::mt19937_64& RandomEngine() {
  static std::mt19937_64 engine([] {
    std::random_device device;
    const auto now =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seed{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32), device(), device()};
    return std::mt19937_64(seed);
  }());
  return engine;
}

std::string RandomBytes(size_t n) {
  std::string bytes(n, '\0');
  std::lock_guard guard(RandomLock());
  auto& engine = RandomEngine();
  for (auto& b : bytes) b = static_cast<char>(engine() & 0xFF);
  return bytes;
}

}  // namespace

// ---- Parameter strings ----------------------------------------------------------------------

std::string_view TrimLeftText(std::string_view text) noexcept {
  size_t b = 0;
  while (b < text.size() && IsBlank(text[b])) ++b;
  return text.substr(b);
}

std::string_view TrimRightText(std::string_view text) noexcept {
  size_t e = text.size();
  while (e > 0 && IsBlank(text[e - 1])) --e;
  return text.substr(0, e);
}

std::string_view TrimText(std::string_view text) noexcept {
  return TrimRightText(TrimLeftText(text));
}

bool SameTextAscii(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string AsciiUpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return text;
}

std::string AsciiLowerCase(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

std::string FileNameOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TCivilDate CivilDateOfDays(int64_t days) {
  // Howard Hinnant's civil-from-days, counted from 0000-03-01.
  const int64_t z = days - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int32_t VersionToNumber(const std::string& version, int32_t defaultValue) {
  const auto readInteger = [](std::string_view text, int64_t& value) {
    text = TrimText(text);
    if (text.empty()) return false;
    if (text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
  };
  const std::string text(TrimText(version));
  std::string numbers = text;
  std::string stage;
  bool hasStage = false;
  if (const size_t blank = text.find(' '); blank != std::string::npos) {
    numbers = text.substr(0, blank);
    stage = text.substr(blank + 1);
    for (char& c : stage) c = LowerAscii(c);
    hasStage = true;
  }
  int64_t parts[4] = {0, 0, 0, 0};
  int taken = 0;
  size_t start = 0;
  while (taken < 4 && start <= numbers.size()) {
    const size_t dot = std::min(numbers.find('.', start), numbers.size());
    int64_t value = 0;
    if (readInteger(std::string_view(numbers).substr(start, dot - start), value))
      parts[taken++] = std::min<int64_t>(static_cast<uint8_t>(value & 0xFF), 63);
    start = dot + 1;
  }
  int64_t packed = 0;
  for (const int64_t part : parts) packed = packed * 64 + part;
  int64_t stageValue = 96;
  if (hasStage) {
    static const struct {
      const char* Word;
      int Base;
    } kStages[] = {{"alpha", 0}, {"beta", 32}, {"rc", 64}};
    for (const auto& s : kStages) {
      const size_t at = stage.find(s.Word);
      if (at == std::string::npos) continue;
      const std::string rest =
          stage.substr(0, at) + stage.substr(at + std::char_traits<char>::length(s.Word));
      int64_t n = 0;
      if (!TrimText(rest).empty() && !readInteger(rest, n)) return defaultValue;
      stageValue = s.Base + n;
      break;
    }
  }
  return static_cast<int32_t>(static_cast<uint32_t>(packed * 128 + stageValue));
}

size_t FindClosingBrace(std::string_view text, size_t start) {
  if (start < 1 || start > text.size()) return 0;
  long depth = 0;
  for (size_t i = start - 1; i < text.size(); ++i) {
    if (text[i] == '{')
      ++depth;
    else if (text[i] == '}')
      --depth;
    if (depth == 0) return i + 1;
  }
  return 0;
}

int SplitOutsideBraces(std::string_view text, TOneArrayOfString& pieces, char separator, bool keepEmpty) {
  const std::string_view t = TrimText(text);
  TOneArrayOfString result;
  std::vector<size_t> close;  // computed on first need
  bool closeReady = false;
  size_t start = 0;
  for (;;) {
    size_t p = t.find(separator, start);
    if (p != std::string_view::npos) {
      // Only the first brace group of what is left protects its separators.
      const size_t b = t.substr(start, p - start).find('{');
      if (b != std::string_view::npos) {
        if (!closeReady) {
          close = MatchBraces(t);
          closeReady = true;
        }
        const size_t c = close[start + b];
        if (c != kNone) p = t.find(separator, c + 1);
      }
    }
    const bool last = p == std::string_view::npos;
    const std::string_view piece = last ? t.substr(start) : t.substr(start, p - start);
    if (!piece.empty() || keepEmpty) result.emplace_back(piece);
    if (last) break;
    start = p + 1;
  }
  const int count = static_cast<int>(result.size());
  if (count > 0) pieces = std::move(result);
  return count;
}

std::string RemoveBraces(std::string_view text) {
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
    return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

int SplitToNameValuePairs(std::string_view text, TTwoArrayOfString& pairs, char separator,
                          char nameValueSeparator) {
  TOneArrayOfString pieces;
  const int n = SplitOutsideBraces(text, pieces, separator, false);
  TTwoArrayOfString rows(static_cast<size_t>(n));
  size_t row = 0;
  for (int i = 0; i < n; ++i) {
    const std::string_view piece = pieces[static_cast<size_t>(i)];
    const size_t eq = piece.find(nameValueSeparator);
    if (eq == std::string_view::npos) continue;
    rows[row][0] = std::string(TrimRightText(piece.substr(0, eq)));
    rows[row][1] = RemoveBraces(TrimLeftText(piece.substr(eq + 1)));
    ++row;
  }
  pairs = std::move(rows);
  return n;
}

bool GetPairValue(const TTwoArrayOfString& pairs, std::string_view name, std::string& value) {
  for (const auto& row : pairs) {
    if (SameTextAscii(row[0], name)) {
      value = row[1];
      return true;
    }
  }
  return false;
}

bool GetNamedValue(std::string_view text, std::string_view name, char separator, std::string& value,
                   char nameValueSeparator) {
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(text, pairs, separator, nameValueSeparator);
  if (GetPairValue(pairs, name, value)) return true;
  value.clear();
  return false;
}

// ---- Hexadecimal and identifiers ------------------------------------------------------------

std::string StrToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

std::string WideStrToHex(std::wstring_view text) {
  return StrToHex(Utf16LeBytes(text));
}

std::string HexToStr(std::string_view hex) {
  std::string bytes(hex.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int hi = HexDigit(LowerAscii(hex[2 * i]));
    const int lo = HexDigit(LowerAscii(hex[2 * i + 1]));
    if (hi < 0 || lo < 0) break;
    bytes[i] = static_cast<char>((hi << 4) | lo);
  }
  return bytes;
}

std::wstring HexToWideStr(std::string_view hex) {
  const size_t units = hex.size() / 4;
  return WideFromUtf16Le(HexToStr(hex.substr(0, units * 4)).data(), units);
}

std::string NewGuidString() {
  const std::string hex = StrToHex(RandomBytes(16));
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

std::string RandomHexBytes(int n) {
  return n > 0 ? StrToHex(RandomBytes(static_cast<size_t>(n))) : std::string();
}

// ---- Arrays ---------------------------------------------------------------------------------

void InsertInteger(TIntegers& values, int32_t value, int index) {
  if (index >= static_cast<int>(values.size())) return;
  if (index < 0)
    values.push_back(value);
  else
    values.insert(values.begin() + index, value);
}

TOneArrayOfString StringsToArray(const std::vector<std::string>& strings) {
  return strings;
}

void AddToStringArray(TOneArrayOfString& values, std::string text) {
  values.push_back(std::move(text));
}

void AddToAnsiStrings(TAnsiStrings& values, std::string text) {
  values.push_back(std::move(text));
}

int IndexOfString(const TOneArrayOfString& values, std::string_view text, bool caseSensitive) {
  for (size_t i = 0; i < values.size(); ++i)
    if (caseSensitive ? values[i] == text : SameTextAscii(values[i], text)) return static_cast<int>(i);
  return -1;
}

// ---- Message field packing ------------------------------------------------------------------

void TMessageField::SetInteger(uint32_t value) {
  FBytes.clear();
  PutInt32(FBytes, value);
}

void TMessageField::SetWide(std::wstring_view text) {
  FBytes = Utf16LeBytes(text);
}

void TMessageField::SetWide(std::u16string_view text) {
  FBytes = Utf16LeBytes(text);
}

std::string PackMessageFields(std::initializer_list<TMessageField> fields) {
  size_t total = 0;
  for (const auto& f : fields) total += 4 + f.Bytes().size();
  std::string block;
  block.reserve(total);
  for (const auto& f : fields) {
    PutInt32(block, static_cast<uint32_t>(f.Bytes().size()));
    block += f.Bytes();
  }
  return block;
}

std::string PackRawField(const void* buffer, int count) {
  if (count < 0 || (count > 0 && !buffer)) return std::string();
  std::string block;
  block.reserve(4 + static_cast<size_t>(count));
  PutInt32(block, static_cast<uint32_t>(count));
  block.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
  return block;
}

std::string PackStringPair(std::string_view first, std::string_view second) {
  return PackMessageFields({first, second});
}

bool ReadMessageIntegerField(std::string_view block, int& position, int32_t& value) {
  if (FieldCountAt(block, position) != 4) return false;
  value = static_cast<int32_t>(GetUInt32(block.data() + position - 1 + 4));
  position += 8;
  return true;
}

bool ReadMessageBooleanField(std::string_view block, int& position, bool& value) {
  int32_t raw;
  if (!ReadMessageIntegerField(block, position, raw)) return false;
  value = (raw & 0xFF) != 0;
  return true;
}

bool ReadMessageStringField(std::string_view block, int& position, std::string& text) {
  const int32_t count = FieldCountAt(block, position);
  if (count < 0) return false;
  text.assign(block.data() + position - 1 + 4, static_cast<size_t>(count));
  position += 4 + count;
  return true;
}

bool ReadMessageWideStringField(std::string_view block, int& position, std::wstring& text) {
  const int32_t count = FieldCountAt(block, position);
  if (count < 0) return false;
  text = WideFromUtf16Le(block.data() + position - 1 + 4, static_cast<size_t>(count / 2));
  position += 4 + count;
  return true;
}

bool ReadMessageBlockField(std::string_view block, int& position, void* buffer, int size) {
  if (size < 0 || (size > 0 && !buffer)) return false;
  // A count is only given when all its bytes are in the block.
  if (FieldCountAt(block, position) != size) return false;
  if (size > 0) std::memcpy(buffer, block.data() + position - 1 + 4, static_cast<size_t>(size));
  position += 4 + size;
  return true;
}

bool ReadFirstIntegerField(std::string_view block, int32_t& value) {
  int position = 1;
  return ReadMessageIntegerField(block, position, value);
}

bool ReadBufferIntegerField(const char*& data, size_t& remaining, int32_t& value) {
  if (!data || remaining <= 7 || GetUInt32(data) != 4) return false;
  value = static_cast<int32_t>(GetUInt32(data + 4));
  data += 8;
  remaining -= 8;
  return true;
}

bool ReadBufferStringField(const char*& data, size_t& remaining, std::string& text) {
  if (!data || remaining <= 3) return false;
  const auto count = static_cast<int32_t>(GetUInt32(data));
  if (count < 0 || static_cast<size_t>(count) > remaining - 4) return false;
  text.assign(data + 4, static_cast<size_t>(count));
  data += 4 + static_cast<size_t>(count);
  remaining -= 4 + static_cast<size_t>(count);
  return true;
}
