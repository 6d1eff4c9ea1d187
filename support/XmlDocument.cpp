#include "support/XmlDocument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "support/AnsiCodePage.h"
#include "support/Routines.h"

// ---------------------------------------------------------------------------------------
// Typed values

bool IsKnownXmlValueKind(uint16_t code) {
  switch (static_cast<TXmlValueKind>(code)) {
    case TXmlValueKind::Empty:
    case TXmlValueKind::Null:
    case TXmlValueKind::Int16:
    case TXmlValueKind::Int32:
    case TXmlValueKind::Single:
    case TXmlValueKind::Double:
    case TXmlValueKind::Currency:
    case TXmlValueKind::Date:
    case TXmlValueKind::WideString:
    case TXmlValueKind::Boolean:
    case TXmlValueKind::Byte:
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray:
      return true;
  }
  return false;
}

TXmlValue TXmlValue::OfInteger(TXmlValueKind kind, int64_t value) noexcept {
  TXmlValue v;
  v.FKind = kind;
  v.FNumber.Int = value;
  return v;
}
TXmlValue TXmlValue::Null() {
  TXmlValue v;
  v.FKind = TXmlValueKind::Null;
  return v;
}
TXmlValue TXmlValue::Int16(int16_t value) {
  return OfInteger(TXmlValueKind::Int16, value);
}
TXmlValue TXmlValue::Int32(int32_t value) {
  return OfInteger(TXmlValueKind::Int32, value);
}
TXmlValue TXmlValue::Single(float value) {
  TXmlValue v;
  v.FKind = TXmlValueKind::Single;
  v.FNumber.Single = value;
  return v;
}
TXmlValue TXmlValue::Double(double value) {
  return TXmlValue(value);
}
TXmlValue TXmlValue::Currency(int64_t scaledBy10000) {
  return OfInteger(TXmlValueKind::Currency, scaledBy10000);
}
TXmlValue TXmlValue::Date(double days) {
  TXmlValue v;
  v.FKind = TXmlValueKind::Date;
  v.FNumber.Double = days;
  return v;
}
TXmlValue TXmlValue::Boolean(bool value) {
  return TXmlValue(value);
}
TXmlValue TXmlValue::BooleanWord(int16_t raw) {
  return OfInteger(TXmlValueKind::Boolean, raw);
}
TXmlValue TXmlValue::Byte(uint8_t value) {
  return OfInteger(TXmlValueKind::Byte, value);
}
TXmlValue TXmlValue::Wide(std::wstring_view text) {
  TXmlValue v;
  v.FKind = TXmlValueKind::WideString;
  v.FText.resize(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<uint16_t>(text[i]);
    v.FText[2 * i] = static_cast<char>(unit & 0xFF);
    v.FText[2 * i + 1] = static_cast<char>(unit >> 8);
  }
  return v;
}
TXmlValue TXmlValue::Ansi(std::string text) {
  return TXmlValue(std::move(text));
}
TXmlValue TXmlValue::ByteArray(std::string bytes) {
  TXmlValue v;
  v.FKind = TXmlValueKind::ByteArray;
  v.FText = std::move(bytes);
  return v;
}

std::wstring TXmlValue::WideText() const {
  if (FKind != TXmlValueKind::WideString) return AnsiToWide(AsString());
  std::wstring text(FText.size() / 2, L'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(static_cast<unsigned char>(FText[2 * i]) |
                                   (static_cast<unsigned char>(FText[2 * i + 1]) << 8));
  return text;
}

namespace {
// Shortest general form with the given significant digits, exponent without "+" and
// leading zeros ("1E20"), the way stored numbers have always looked.
std::string FormatFloat(double value, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.*G", digits, value);
  std::string text(buffer);
  const size_t e = text.find('E');
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    bool negative = false;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      negative = exponent[0] == '-';
      exponent.erase(0, 1);
    }
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    text = mantissa + "E" + (negative ? "-" : "") + exponent;
  }
  return text;
}

std::string FormatCurrency(int64_t scaled) {
  const bool negative = scaled < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string text = std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction) {
    char digits[8];
    std::snprintf(digits, sizeof(digits), "%04u", static_cast<unsigned>(fraction));
    std::string f(digits);
    f.erase(f.find_last_not_of('0') + 1);
    text += "." + f;
  }
  return negative ? "-" + text : text;
}

// Days since 1899-12-30 as "yyyy-mm-dd" and, when there is a time of day, " hh:nn:ss".
std::string FormatDate(double days) {
  if (!std::isfinite(days) || std::fabs(days) > kMaxDateDays) return FormatFloat(days, 15);
  const double whole = std::trunc(days);
  int64_t seconds = std::llround(std::fabs(days - whole) * 86400.0);
  if (seconds >= 86400) seconds = 86399;
  const TCivilDate date = CivilDateOfDays(static_cast<int64_t>(whole));
  const long long y = date.Year, m = date.Month, d = date.Day;
  char buffer[128];
  if (seconds == 0)
    std::snprintf(buffer, sizeof(buffer), "%04lld-%02lld-%02lld", y, m, d);
  else
    std::snprintf(buffer, sizeof(buffer), "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d,
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
  return buffer;
}
}  // namespace

std::string TXmlValue::AsString() const {
  switch (FKind) {
    case TXmlValueKind::Empty:
    case TXmlValueKind::Null:
      return {};
    case TXmlValueKind::Int16:
    case TXmlValueKind::Int32:
    case TXmlValueKind::Byte:
      return std::to_string(FNumber.Int);
    case TXmlValueKind::Boolean:
      return FNumber.Int ? "-1" : "0";  // the form stored files keep Booleans in
    case TXmlValueKind::Single:
      return FormatFloat(FNumber.Single, 7);
    case TXmlValueKind::Double:
      return FormatFloat(FNumber.Double, 15);
    case TXmlValueKind::Currency:
      return FormatCurrency(FNumber.Int);
    case TXmlValueKind::Date:
      return FormatDate(FNumber.Double);
    case TXmlValueKind::WideString:
      return WideToAnsi(WideText());
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray:
      return FText;
  }
  return {};
}

bool TXmlValue::operator==(const TXmlValue& other) const noexcept {
  if (FKind != other.FKind) return false;
  switch (FKind) {
    case TXmlValueKind::Empty:
    case TXmlValueKind::Null:
      return true;
    case TXmlValueKind::Single:
      return FNumber.Single == other.FNumber.Single;
    case TXmlValueKind::Double:
    case TXmlValueKind::Date:
      return FNumber.Double == other.FNumber.Double;
    case TXmlValueKind::WideString:
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray:
      return FText == other.FText;
    default:
      return FNumber.Int == other.FNumber.Int;
  }
}

// ---------------------------------------------------------------------------------------
// Name table

namespace {
const std::string kTextName = "#text";
const std::string kCDataName = "#cdata-section";
const std::string kCommentName = "#comment";
const std::string kDocumentName = "#document";
constexpr const char* kFirstNames[] = {"#text", "#cdata-section", "#comment", "#document", "xml"};
}  // namespace

const std::string& TXmlNameTable::EmptyName() noexcept {
  static const std::string empty;
  return empty;
}

TXmlNameTable::TXmlNameTable(uint32_t bucketCount, bool threadShared) : FShared(threadShared) {
  if (FShared) FSegments.reserve(kSharedSegments);
  ResetBuckets(bucketCount ? bucketCount : 1);
  for (const char* name : kFirstNames) AddUnlocked(name);
}

const std::shared_ptr<TXmlNameTable>& TXmlNameTable::Global() {
  static const std::shared_ptr<TXmlNameTable> table = std::make_shared<TXmlNameTable>(kDefaultBuckets, true);
  return table;
}

std::shared_ptr<TXmlNameTable> TXmlNameTable::ForReading() {
  return std::shared_ptr<TXmlNameTable>(new TXmlNameTable(TUnfilled{}));
}

uint32_t TXmlNameTable::Hash(std::string_view name) noexcept {
  uint32_t h = 0;
  for (unsigned char c : name) h = h * 33 + c;
  return h;
}

void TXmlNameTable::AppendName(std::string_view name) {
  const uint32_t count = FCount.load(std::memory_order_relaxed);
  const uint32_t segment = count >> kSegmentBits;
  if (segment >= FSegments.size()) {
    // The shared table never moves its segment list: readers do not lock.
    if (FShared && FSegments.size() >= kSharedSegments) throw std::length_error("Too many XML names");
    FSegments.push_back(std::make_unique<std::string[]>(size_t{1} << kSegmentBits));
  }
  FSegments[segment][count & kSegmentMask] = std::string(name);
  FCount.store(count + 1, std::memory_order_release);
}

void TXmlNameTable::ClearNames() {
  FSegments.clear();
  FCount.store(0, std::memory_order_release);
}

void TXmlNameTable::ResetBuckets(size_t count) {
  FHeads.assign(count, -1);
  FTails.assign(count, -1);
  FEntries.clear();
}

void TXmlNameTable::AppendToBucket(size_t bucket, int32_t index) {
  const auto entry = static_cast<int32_t>(FEntries.size());
  FEntries.push_back({index, -1});
  if (FTails[bucket] >= 0)
    FEntries[static_cast<size_t>(FTails[bucket])].Next = entry;
  else
    FHeads[bucket] = entry;
  FTails[bucket] = entry;
}

// A consistent table again after a corrupt name-table section: the default buckets over the
// names it has (the five first names when it has none).
void TXmlNameTable::IndexAgain() {
  ResetBuckets(kDefaultBuckets);
  if (Count() == 0)
    for (const char* name : kFirstNames) AppendName(name);
  for (int32_t i = 0; i < Count(); ++i) AppendToBucket(Hash(IndexToName(i)) % FHeads.size(), i);
}

int32_t TXmlNameTable::FindUnlocked(std::string_view name, uint32_t hash) const {
  if (FHeads.empty()) return -1;
  for (int32_t e = FHeads[hash % FHeads.size()]; e >= 0; e = FEntries[static_cast<size_t>(e)].Next) {
    const int32_t index = FEntries[static_cast<size_t>(e)].Index;
    if (IndexToName(index) == name && index < Count()) return index;
  }
  return -1;
}

int32_t TXmlNameTable::AddUnlocked(std::string_view name) {
  if (FHeads.empty()) IndexAgain();
  const uint32_t hash = Hash(name);
  const int32_t found = FindUnlocked(name, hash);
  if (found >= 0) return found;
  const int32_t index = Count();
  AppendName(name);
  AppendToBucket(hash % FHeads.size(), index);
  return index;
}

int32_t TXmlNameTable::NameToIndex(std::string_view name) {
  if (name.empty()) return -1;
  if (!FShared) return AddUnlocked(name);
  std::lock_guard lock(FLock);
  return AddUnlocked(name);
}

int32_t TXmlNameTable::Find(std::string_view name) const {
  if (name.empty()) return -1;
  if (!FShared) return FindUnlocked(name, Hash(name));
  std::lock_guard lock(FLock);
  return FindUnlocked(name, Hash(name));
}

uint32_t TXmlNameTable::BucketCount() const {
  std::unique_lock lock(FLock, std::defer_lock);
  if (FShared) lock.lock();
  return static_cast<uint32_t>(FHeads.size());
}

// ---------------------------------------------------------------------------------------
// Stored values

namespace {
std::string_view StoredBytes(const TXmlStoredValue& value) {
  switch (value.Kind) {
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray:
      return {value.Payload.Bytes, value.Length};
    case TXmlValueKind::WideString:
      return {value.Payload.Bytes, size_t{value.Length} * 2};
    default:
      return {};
  }
}
}  // namespace

TXmlStoredValue TXmlDocument::StoredView(const TXmlValue& value) {
  TXmlStoredValue stored;
  stored.Kind = value.FKind;
  switch (value.FKind) {
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray:
    case TXmlValueKind::WideString: {
      const std::string& bytes = value.FText;
      stored.Length =
          static_cast<uint32_t>(value.FKind == TXmlValueKind::WideString ? bytes.size() / 2 : bytes.size());
      stored.Payload.Bytes = bytes.data();
      break;
    }
    case TXmlValueKind::Single:
      stored.Payload.Single = value.FNumber.Single;
      break;
    case TXmlValueKind::Double:
    case TXmlValueKind::Date:
      stored.Payload.Double = value.FNumber.Double;
      break;
    default:
      stored.Payload.Int = value.FNumber.Int;
      break;
  }
  return stored;
}

TXmlStoredValue TXmlDocument::Store(const TXmlValue& value) {
  TXmlStoredValue stored = StoredView(value);
  switch (stored.Kind) {
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray:
    case TXmlValueKind::WideString:
      stored.Payload.Bytes = StoreBytes(value.FText.data(), value.FText.size());
      break;
    default:
      break;
  }
  return stored;
}

TXmlValue TXmlDocument::Materialise(const TXmlStoredValue& stored) {
  TXmlValue value;
  value.FKind = stored.Kind;
  switch (stored.Kind) {
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray:
    case TXmlValueKind::WideString:
      value.FText.assign(StoredBytes(stored));
      break;
    case TXmlValueKind::Single:
      value.FNumber.Single = stored.Payload.Single;
      break;
    case TXmlValueKind::Double:
    case TXmlValueKind::Date:
      value.FNumber.Double = stored.Payload.Double;
      break;
    default:
      value.FNumber.Int = stored.Payload.Int;
      break;
  }
  return value;
}

std::string TXmlDocument::StoredText(const TXmlStoredValue& value) {
  if (value.Kind == TXmlValueKind::AnsiString || value.Kind == TXmlValueKind::ByteArray)
    return std::string(value.Payload.Bytes, value.Length);
  if (value.Kind == TXmlValueKind::Empty) return {};
  return Materialise(value).AsString();
}

const char* TXmlDocument::CopyBytes(const char* bytes, size_t size) {
  char* copy = FBytes.Take(size);
  std::memcpy(copy, bytes, size);
  return copy;
}

// ---------------------------------------------------------------------------------------
// Nodes

const std::string& TXmlNode::Name() const noexcept {
  switch (FKind) {
    case TXmlNodeKind::Element:
    case TXmlNodeKind::ProcessingInstruction:
      return FDocument->Names().IndexToName(FNameIndex);
    case TXmlNodeKind::Text:
      return kTextName;
    case TXmlNodeKind::CData:
      return kCDataName;
    case TXmlNodeKind::Comment:
      return kCommentName;
    case TXmlNodeKind::Document:
      return kDocumentName;
  }
  return kTextName;
}

TXmlNode* TXmlNode::FirstElement(std::string_view name) const {
  for (TXmlNode* child = FFirstChild; child; child = child->FNext)
    if (child->FKind == TXmlNodeKind::Element && (name.empty() || child->Name() == name)) return child;
  return nullptr;
}

TXmlValue TXmlNode::Value() const {
  return TXmlDocument::Materialise(StoredValue());
}
std::string TXmlNode::ValueText() const {
  return TXmlDocument::StoredText(StoredValue());
}
void TXmlNode::SetValue(const TXmlValue& value) {
  SetStored(FDocument->Store(value));
}

const std::string& TXmlNode::AttrName(size_t index) const noexcept {
  return FDocument->Names().IndexToName(AttrNameIndex(index));
}
TXmlValue TXmlNode::AttrValue(size_t index) const {
  return TXmlDocument::Materialise(AttrStored(index));
}
std::string TXmlNode::AttrText(size_t index) const {
  return TXmlDocument::StoredText(AttrStored(index));
}
void TXmlNode::SetAttrValue(size_t index, const TXmlValue& value) {
  const TXmlStoredValue stored = FDocument->Store(value);
  if (FAttrMode != TAttrMode::Stored) GrowAttrs(AttrCount());
  FAttrs[index].Value = stored;
}

int TXmlNode::FindAttr(std::string_view name) const noexcept {
  if (name.empty()) return -1;
  const TXmlNameTable& names = FDocument->Names();
  return VisitAttrs(
      [&](size_t, const TXmlStoredAttr& attr) { return names.IndexToName(attr.NameIndex) == name; });
}

std::optional<TXmlValue> TXmlNode::GetAttr(std::string_view name) const {
  const int i = FindAttr(name);
  if (i < 0) return std::nullopt;
  return AttrValue(static_cast<size_t>(i));
}

std::optional<std::string> TXmlNode::GetAttrText(std::string_view name) const {
  const int i = FindAttr(name);
  if (i < 0) return std::nullopt;
  return AttrText(static_cast<size_t>(i));
}

void TXmlNode::GrowAttrs(size_t count) {
  const bool stored = FAttrMode == TAttrMode::Stored;
  const size_t had = stored && FAttrs ? Head(FAttrs).Capacity : 0;
  const size_t capacity = std::max<size_t>(count, std::max<size_t>(4, had * 2));
  TXmlStoredAttr* fresh = FDocument->NewAttrs(capacity);
  const size_t filled = AttrCount();
  VisitAttrs([fresh](size_t i, const TXmlStoredAttr& attr) {
    fresh[i] = attr;
    return false;
  });
  FAttrMode = TAttrMode::Stored;
  FAttrs = fresh;
  Head(fresh) = {static_cast<uint32_t>(filled), static_cast<uint32_t>(capacity)};
}

void TXmlNode::AddAttrByIndex(int32_t nameIndex, const TXmlValue& value) {
  AddStoredAttr(nameIndex, FDocument->Store(value));
}

void TXmlNode::SetAttr(std::string_view name, const TXmlValue& value) {
  const int i = FindAttr(name);
  if (i >= 0) {
    SetAttrValue(static_cast<size_t>(i), value);
    return;
  }
  const int32_t index = FDocument->Names().NameToIndex(name);
  if (index < 0) return;  // an attribute needs a name
  AddAttrByIndex(index, value);
}

void TXmlNode::RemoveAttr(std::string_view name) {
  const int i = FindAttr(name);
  if (i < 0) return;
  if (FAttrMode != TAttrMode::Stored) GrowAttrs(AttrCount());
  TAttrHead& head = Head(FAttrs);
  for (uint32_t k = static_cast<uint32_t>(i); k + 1 < head.Count; ++k) FAttrs[k] = FAttrs[k + 1];
  --head.Count;
}

void TXmlNode::InsertBefore(TXmlNode* child, TXmlNode* before) {
  if (!child || child == this || child->FDocument != FDocument) return;
  // A node cannot go below itself.
  for (const TXmlNode* up = this; up; up = up->FParent)
    if (up == child) return;
  if (child->FParent) child->FParent->RemoveChild(child);
  if (before && before->FParent != this) before = nullptr;
  child->FParent = this;
  child->FNext = before;
  if (!before) {
    AppendLoaded(child);
    FDocument->Touch();
    return;
  }
  // The first child's previous is the last child, which stays so when a node goes before it.
  child->FPrevious = before->FPrevious;
  if (before == FFirstChild)
    FFirstChild = child;
  else
    child->FPrevious->FNext = child;
  before->FPrevious = child;
  ++FChildCount;
  FDocument->Touch();
}

void TXmlNode::AppendChild(TXmlNode* child) {
  InsertBefore(child, nullptr);
}

void TXmlNode::RemoveChild(TXmlNode* child) {
  if (!child || child->FParent != this) return;
  if (child == FFirstChild) {
    // The last child moves on to the new first child.
    FFirstChild = child->FNext;
    if (FFirstChild) FFirstChild->FPrevious = child->FPrevious;
  } else {
    child->FPrevious->FNext = child->FNext;
    (child->FNext ? child->FNext : FFirstChild)->FPrevious = child->FPrevious;
  }
  child->FParent = child->FNext = child->FPrevious = nullptr;
  --FChildCount;
  FDocument->Touch();
}

void TXmlNode::RemoveAllChildren() {
  for (TXmlNode* child = FFirstChild; child;) {
    TXmlNode* next = child->FNext;
    child->FParent = child->FNext = child->FPrevious = nullptr;
    child = next;
  }
  FFirstChild = nullptr;
  FChildCount = 0;
  FDocument->Touch();
}

namespace {
void AppendText(std::string& out, const TXmlNode& node) {
  switch (node.Kind()) {
    case TXmlNodeKind::Text:
    case TXmlNodeKind::CData:
      out += TXmlDocument::StoredText(node.StoredValue());
      return;
    case TXmlNodeKind::Element:
    case TXmlNodeKind::Document:
      break;
    default:
      return;
  }
  if (!node.HasChildren()) {
    if (node.Kind() == TXmlNodeKind::Element) out += TXmlDocument::StoredText(node.StoredValue());
    return;
  }
  bool first = true;
  for (const TXmlNode* child = node.FirstChild(); child; child = child->Next()) {
    if (child->Kind() != TXmlNodeKind::Element && child->Kind() != TXmlNodeKind::Text &&
        child->Kind() != TXmlNodeKind::CData)
      continue;
    const size_t mark = out.size();
    if (!first) out += ' ';
    const size_t start = out.size();
    AppendText(out, *child);
    if (out.size() == start)
      out.resize(mark);  // empty texts take no separator
    else
      first = false;
  }
}
}  // namespace

std::string TXmlNode::Text() const {
  std::string text;
  AppendText(text, *this);
  return text;
}

namespace {
bool IsXmlBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Control characters other than tab, line feed and carriage return: no XML character, but
// a reference to one is read back (NUL has no form at all and is left out).
bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 && !IsXmlBlank(c);
}

void AppendCharReference(std::string& out, char c) {
  out += "&#";
  out += std::to_string(static_cast<unsigned char>(c));
  out += ';';
}

// wholeText: the text is a whole value (a piece of one is no indentation).
void AppendEscaped(std::string& out, std::string_view text, bool attribute, bool wholeText = true) {
  // Text of blanks only is indentation to a reader: as references it is kept.
  if (!attribute && wholeText && !text.empty() &&
      std::all_of(text.begin(), text.end(), [](char c) { return IsXmlBlank(c) || c == '\0'; })) {
    for (const char c : text)
      if (c) AppendCharReference(out, c);
    return;
  }
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* replacement = nullptr;
    switch (c) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      // A parser turns a raw CR into LF and, inside attributes, tabs and line breaks into
      // blanks; references keep them as they are.
      case '\r':
        replacement = "&#13;";
        break;
      case '"':
        replacement = attribute ? "&quot;" : nullptr;
        break;
      case '\n':
        replacement = attribute ? "&#10;" : nullptr;
        break;
      case '\t':
        replacement = attribute ? "&#9;" : nullptr;
        break;
      default:
        break;
    }
    if (!replacement && !IsControl(c)) continue;
    out.append(text.substr(start, i - start));
    if (replacement)
      out += replacement;
    else if (c)
      AppendCharReference(out, c);
    start = i + 1;
  }
  out.append(text.substr(start));
}

// Walks wide text that the code page cannot hold whole: runs it holds go to ansiRun, every
// other character to reference as its code point. A lone surrogate has no XML form and
// becomes "?" in a run, as in ANSI.
template <class Run, class Reference>
void SplitAtNonAnsi(std::wstring_view text, Run ansiRun, Reference reference) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool pair = high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    const bool lone = !pair && unit >= 0xD800 && unit <= 0xDFFF;
    if (lone || (!pair && IsAnsiRepresentable(text.substr(i, 1)))) continue;
    if (i > start) ansiRun(text.substr(start, i - start));
    if (pair) {
      reference(0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else {
      reference(static_cast<uint32_t>(unit));
    }
    start = i + 1;
  }
  if (text.size() > start) ansiRun(text.substr(start));
}

void AppendCodePointReference(std::string& out, uint32_t cp) {
  out += "&#";
  out += std::to_string(cp);
  out += ';';
}

// Wide text that the code page holds is written as its ANSI text, as before; otherwise each
// character it cannot hold becomes a character reference, which the parser reads back as wide
// text.
void AppendWideEscaped(std::string& out, std::wstring_view text, bool attribute) {
  if (IsAnsiRepresentable(text)) {
    AppendEscaped(out, WideToAnsi(text), attribute);
    return;
  }
  SplitAtNonAnsi(
      text, [&](std::wstring_view run) { AppendEscaped(out, WideToAnsi(run), attribute, false); },
      [&](uint32_t cp) { AppendCodePointReference(out, cp); });
}

void AppendStoredEscaped(std::string& out, const TXmlStoredValue& value, bool attribute) {
  if (value.Kind == TXmlValueKind::AnsiString || value.Kind == TXmlValueKind::ByteArray)
    AppendEscaped(out, std::string_view(value.Payload.Bytes, value.Length), attribute);
  else if (value.Kind == TXmlValueKind::WideString)
    AppendWideEscaped(out, TXmlDocument::Materialise(value).WideText(), attribute);
  else
    AppendEscaped(out, TXmlDocument::StoredText(value), attribute);
}

// Comments and instruction data have no references: control characters cannot be written
// in them and are left out.
std::string WithoutControls(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), IsControl), text.end());
  return text;
}

// A name the text parser reads back; other names would make the saved file unreadable.
const std::string& CheckedName(const std::string& name, bool check) {
  if (check && !IsXmlName(name)) throw EXmlWriteError("Not a valid XML name: \"" + name + "\"");
  return name;
}

// The XML declaration's values are read without references: each is written as it is, in the
// quotes it does not hold, leaving out what it cannot hold.
void AppendDeclarationValue(std::string& out, std::string value) {
  const char quote = value.find('"') == std::string::npos ? '"' : '\'';
  value.erase(std::remove_if(value.begin(), value.end(),
                             [quote](char c) { return c == quote || c == '<' || IsControl(c) || c == '\0'; }),
              value.end());
  out += quote;
  out += value;
  out += quote;
}

void AppendAttributes(std::string& out, const TXmlNode& node, bool utf8Declaration, bool checkNames) {
  const bool declaration = node.Kind() == TXmlNodeKind::ProcessingInstruction && node.Name() == "xml";
  const TXmlNameTable& names = node.Document().Names();
  node.VisitAttrs([&](size_t, const TXmlStoredAttr& attr) {
    const std::string& name = CheckedName(names.IndexToName(attr.NameIndex), checkNames);
    out += ' ';
    out += name;
    out += '=';
    if (declaration && utf8Declaration && name == "encoding") {
      out += "\"utf-8\"";
    } else if (declaration) {
      AppendDeclarationValue(out, TXmlDocument::StoredText(attr.Value));
    } else {
      out += '"';
      AppendStoredEscaped(out, attr.Value, true);
      out += '"';
    }
    return false;
  });
}

void AppendXml(std::string& out, const TXmlNode& node, bool utf8Declaration, bool checkNames) {
  switch (node.Kind()) {
    case TXmlNodeKind::Element: {
      const std::string& name = CheckedName(node.Name(), checkNames);
      out += '<';
      out += name;
      AppendAttributes(out, node, false, checkNames);
      if (node.HasChildren()) {
        out += '>';
        for (const TXmlNode* child = node.FirstChild(); child; child = child->Next())
          AppendXml(out, *child, false, checkNames);
      } else {
        const size_t mark = out.size();
        out += '>';
        const size_t start = out.size();
        AppendStoredEscaped(out, node.StoredValue(), false);
        if (out.size() == start) {
          out.resize(mark);
          out += "/>";
          return;
        }
      }
      out += "</";
      out += name;
      out += '>';
      return;
    }
    case TXmlNodeKind::Text:
      AppendStoredEscaped(out, node.StoredValue(), false);
      return;
    case TXmlNodeKind::CData: {
      std::string text = node.ValueText();
      // Characters a section cannot hold: the same text as escaped character data.
      if (std::any_of(text.begin(), text.end(), [](char c) { return IsControl(c) || c == '\0'; })) {
        AppendEscaped(out, text, false);
        return;
      }
      // "]]>" cannot stand inside a section: it is split over two sections.
      out += "<![CDATA[";
      for (size_t pos; (pos = text.find("]]>")) != std::string::npos; text.erase(0, pos + 2))
        out.append(text, 0, pos + 2).append("]]><![CDATA[");
      out += text;
      out += "]]>";
      return;
    }
    case TXmlNodeKind::Comment: {
      // "--" cannot stand inside a comment, nor "-" at its end: a blank goes between.
      const std::string text = WithoutControls(node.ValueText());
      out += "<!--";
      for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '-' && (i + 1 == text.size() || text[i + 1] == '-')) out += ' ';
      }
      out += "-->";
      return;
    }
    case TXmlNodeKind::ProcessingInstruction: {
      const std::string& target = CheckedName(node.Name(), checkNames);
      out += "<?";
      out += target;
      AppendAttributes(out, node, utf8Declaration, checkNames);
      std::string data = WithoutControls(node.ValueText());
      if (!data.empty()) {
        out += ' ';
        // "?>" cannot stand inside the data: it is split over two instructions.
        for (size_t pos; (pos = data.find("?>")) != std::string::npos; data.erase(0, pos + 1))
          out.append(data, 0, pos + 1).append("?><?").append(target).append(" ");
        out += data;
      }
      out += "?>";
      return;
    }
    case TXmlNodeKind::Document:
      for (const TXmlNode* child = node.FirstChild(); child; child = child->Next())
        AppendXml(out, *child, utf8Declaration, checkNames);
      return;
  }
}
}  // namespace

std::string TXmlNode::GetXML() const {
  std::string out;
  AppendXml(out, *this, false, false);
  return out;
}

// ---------------------------------------------------------------------------------------
// Document

template <typename T>
void TXmlDocument::TPool<T>::AddChunk(size_t count) {
  static_assert(std::is_trivially_destructible_v<T>);
  constexpr size_t kChunkBytes = 64 * 1024;
  const size_t items = std::max(count, kChunkBytes / sizeof(T));
  Chunks.push_back(std::unique_ptr<std::byte[]>(new std::byte[items * sizeof(T)]));
  Next = reinterpret_cast<T*>(Chunks.back().get());
  Left = items;
}

template struct TXmlDocument::TPool<TXmlNode>;
template struct TXmlDocument::TPool<TXmlStoredAttr>;
template struct TXmlDocument::TPool<char>;
template struct TXmlDocument::TPool<const uint8_t*>;

// What a load writes for each element and text (see the node's members).
static_assert(sizeof(void*) != 8 || sizeof(TXmlNode) == 72);

TXmlDocument::TXmlDocument(std::shared_ptr<TXmlNameTable> names) : FNames(std::move(names)) {
  if (!FNames) FNames = TXmlNameTable::Global();
  FDocumentNode = NewNode(TXmlNodeKind::Document, -1);
}

TXmlDocument::~TXmlDocument() = default;

TXmlStoredAttr* TXmlDocument::NewAttrs(size_t count) {
  // One slot more, whose last bytes hold the count and capacity.
  static_assert(sizeof(TXmlStoredAttr) >= sizeof(TXmlNode::TAttrHead) &&
                alignof(TXmlStoredAttr) >= alignof(TXmlNode::TAttrHead));
  TXmlStoredAttr* attrs = FAttrs.Take(count + 1) + 1;
  new (reinterpret_cast<std::byte*>(attrs) - sizeof(TXmlNode::TAttrHead))
      TXmlNode::TAttrHead{0, static_cast<uint32_t>(count)};
  return attrs;
}

TXmlNode* TXmlDocument::DocumentElement() const {
  return FDocumentNode->FirstElement();
}

TXmlNode* TXmlDocument::CreateElement(std::string_view name) {
  return NewNode(TXmlNodeKind::Element, FNames->NameToIndex(name));
}

TXmlNode* TXmlDocument::CreateElementByIndex(int32_t nameIndex) {
  return NewNode(TXmlNodeKind::Element, nameIndex);
}

TXmlNode* TXmlDocument::CreateText(const TXmlValue& value) {
  TXmlNode* node = NewNode(TXmlNodeKind::Text, -1);
  node->SetStored(Store(value));
  return node;
}

TXmlNode* TXmlDocument::CreateCData(std::string_view text) {
  TXmlNode* node = NewNode(TXmlNodeKind::CData, -1);
  node->SetStored(StoreText(text));
  return node;
}

TXmlNode* TXmlDocument::CreateComment(std::string_view text) {
  TXmlNode* node = NewNode(TXmlNodeKind::Comment, -1);
  node->SetStored(StoreText(text));
  return node;
}

TXmlNode* TXmlDocument::CreateProcessingInstruction(int32_t targetIndex, std::string_view data) {
  TXmlNode* node = NewNode(TXmlNodeKind::ProcessingInstruction, targetIndex);
  node->SetStored(StoreText(data));
  return node;
}

TXmlNode* TXmlDocument::ImportNode(const TXmlNode& source) {
  const bool sameNames = source.FDocument->FNames == FNames;
  auto mapName = [&](int32_t index) {
    return sameNames ? index : FNames->NameToIndex(source.FDocument->Names().IndexToName(index));
  };
  auto copyValue = [&](const TXmlStoredValue& value) {
    TXmlStoredValue copy = value;
    const std::string_view bytes = StoredBytes(value);
    if (!bytes.empty()) copy.Payload.Bytes = StoreBytes(bytes.data(), bytes.size());
    return copy;
  };
  TXmlNode* copy = NewNode(source.FKind == TXmlNodeKind::Document ? TXmlNodeKind::Element : source.FKind,
                           mapName(source.FNameIndex));
  copy->SetStored(copyValue(source.StoredValue()));
  if (const size_t count = source.AttrCount()) {
    copy->ReserveAttrs(count);
    source.VisitAttrs([&](size_t, const TXmlStoredAttr& attr) {
      copy->AddStoredAttr(mapName(attr.NameIndex), copyValue(attr.Value));
      return false;
    });
  }
  for (const TXmlNode* child = source.FFirstChild; child; child = child->FNext)
    copy->AppendChild(ImportNode(*child));
  return copy;
}

void TXmlDocument::Clear() {
  FDocumentNode->RemoveAllChildren();
  TXmlNode& node = *FDocumentNode;
  if (node.FAttrMode == TXmlNode::TAttrMode::Stored && node.FAttrs)
    TXmlNode::Head(node.FAttrs).Count = 0;
  else
    node.DropAttrs();
  ++FGeneration;
}

std::string TXmlDocument::GetXML(bool utf8Declaration) const {
  std::string out;
  AppendXml(out, *FDocumentNode, utf8Declaration, true);
  return out;
}

// ---------------------------------------------------------------------------------------
// XML text parser. The text is ANSI (the storage converts UTF-8 first): bytes from 0x80 up
// are taken as they are; character references go through the ANSI code page. It checks
// well-formedness, refuses document types (so no entity expansion), and keeps text that is
// more than indentation.

namespace {
// Character classes of the parser, one table lookup per byte.
enum : uint8_t {
  kcNameStart = 1,
  kcNameChar = 2,
  kcAttrStop = 4,  // ends the plain part of an attribute value in double quotes
  kcTextStop = 8,
  kcSpace = 16,
  kcAttrStopSingle = 32,  // the same in single quotes
};
constexpr std::array<uint8_t, 256> MakeCharClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
    const bool name = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
    uint8_t v = 0;
    if (start) v |= kcNameStart;
    if (name) v |= kcNameChar;
    if (c == '"' || c == '&' || c == '<' || c < 0x20) v |= kcAttrStop;
    if (c == '\'' || c == '&' || c == '<' || c < 0x20) v |= kcAttrStopSingle;
    if (c == '<' || c == '&' || c == '\r' || c == ']' || (c < 0x20 && c != '\n' && c != '\t'))
      v |= kcTextStop;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') v |= kcSpace;
    t[static_cast<size_t>(c)] = v;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kCharClass = MakeCharClasses();
inline uint8_t ClassOf(char c) {
  return kCharClass[static_cast<unsigned char>(c)];
}

inline bool SameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}
}  // namespace

std::string WideToAnsiWithReferences(std::wstring_view text) {
  if (IsAnsiRepresentable(text)) return WideToAnsi(text);
  std::string out;
  SplitAtNonAnsi(
      text, [&](std::wstring_view run) { out += WideToAnsi(run); },
      [&](uint32_t cp) { AppendCodePointReference(out, cp); });
  return out;
}

bool IsXmlNameChar(char c) {
  return ClassOf(c) & kcNameChar;
}

bool IsXmlName(std::string_view text) {
  return !text.empty() && (ClassOf(text[0]) & kcNameStart) &&
         std::all_of(text.begin(), text.end(), IsXmlNameChar);
}

namespace {
// A character reference that the ANSI code page cannot hold, at its byte offset in the
// decoded ANSI text.
struct TWideReference {
  size_t Offset;
  wchar_t Units[2];
  uint8_t Count;
};
}  // namespace

class TXmlTextParser {
 public:
  TXmlTextParser(TXmlDocument& document, std::string_view text)
      : FDocument(document),
        FNames(document.Names()),
        FBegin(text.data()),
        FPos(text.data()),
        FEnd(text.data() + text.size()),
        FCurrent(document.DocumentNode()) {}

  void Parse() {
    if (Ahead("<?xml") && FPos + 5 < FEnd && (IsSpace(FPos[5]) || FPos[5] == '?')) ParseDeclaration();
    while (FPos < FEnd) {
      if (*FPos != '<') {
        ParseText();
        continue;
      }
      FlushText();
      const char next = FPos + 1 < FEnd ? FPos[1] : '\0';
      if (next == '?') {
        ParseInstruction();
      } else if (next == '!') {
        if (Ahead("<!--")) {
          ParseComment();
        } else if (Ahead("<![CDATA[")) {
          if (FOpen.empty()) Fail("not well-formed (invalid token)", FPos);
          ParseCData();
        } else if (Ahead("<!DOCTYPE")) {
          Fail("document type declarations are not supported", FPos);
        } else {
          Fail("not well-formed (invalid token)", FPos);
        }
      } else if (next == '/') {
        ParseEndTag();
      } else {
        if (FOpen.empty() && FSeenRoot) Fail("junk after document element", FPos);
        ParseStartTag();
      }
    }
    FlushText();
    if (!FOpen.empty()) Fail("unclosed token", FEnd);
    if (!FSeenRoot) Fail("no element found", FEnd);
  }

 private:
  [[noreturn]] void Fail(const char* message, const char* at) const {
    unsigned long line = 1, column = 1;
    for (const char* p = FBegin; p < at && p < FEnd; ++p) {
      if (*p == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    char where[64];
    std::snprintf(where, sizeof(where), " at line %lu, column %lu", line, column);
    throw EXmlParseError(std::string("XML parse error: ") + message + where);
  }

  static bool IsSpace(char c) { return ClassOf(c) & kcSpace; }
  static bool IsNameStart(unsigned char c) { return kCharClass[c] & kcNameStart; }
  static bool IsNameChar(unsigned char c) { return kCharClass[c] & kcNameChar; }
  // Control characters other than tab, line feed and carriage return are no XML characters.
  static bool IsForbidden(unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

  bool Ahead(std::string_view what) const {
    return static_cast<size_t>(FEnd - FPos) >= what.size() &&
           std::memcmp(FPos, what.data(), what.size()) == 0;
  }
  void Expect(char c) {
    if (FPos >= FEnd) Fail("unclosed token", FEnd);
    if (*FPos != c) Fail("not well-formed (invalid token)", FPos);
    ++FPos;
  }
  bool SkipSpace() {
    const char* start = FPos;
    const char* p = FPos;
    while (p < FEnd && IsSpace(*p)) ++p;
    FPos = p;
    return p != start;
  }

  // A name in the input with its hash (the name table's), computed while it is scanned.
  struct TName {
    std::string_view Text;
    uint32_t Hash;
  };

  TName ParseName() {
    if (FPos >= FEnd) Fail("unclosed token", FEnd);
    if (!IsNameStart(static_cast<unsigned char>(*FPos))) Fail("not well-formed (invalid token)", FPos);
    const char* start = FPos;
    const char* p = FPos;
    uint32_t hash = 0;
    do {
      hash = hash * 33 + static_cast<unsigned char>(*p++);
    } while (p < FEnd && IsNameChar(static_cast<unsigned char>(*p)));
    FPos = p;
    return {{start, static_cast<size_t>(p - start)}, hash};
  }

  // Names are looked up in the shared table once per parse: a small table of our own
  // remembers them by their text in the input.
  int32_t Intern(const TName& scanned) {
    const std::string_view name = scanned.Text;
    const uint32_t hash = scanned.Hash;
    if (FSlots.empty()) FSlots.resize(256);
    size_t mask = FSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      TSlot& slot = FSlots[i];
      if (!slot.Name) break;
      if (slot.Hash == hash && slot.Length == name.size() && SameBytes(slot.Name, name.data(), name.size()))
        return slot.Index;
    }
    // The names stay in the shared table for good: one document may not fill it.
    if (FUsed >= kMaxXmlDocumentNames) Fail("too many distinct names", name.data());
    const int32_t index = FNames.NameToIndex(name);
    if (++FUsed * 2 > FSlots.size()) {
      std::vector<TSlot> old(FSlots.size() * 2);
      old.swap(FSlots);
      mask = FSlots.size() - 1;
      for (const TSlot& s : old)
        if (s.Name) {
          size_t j = s.Hash & mask;
          while (FSlots[j].Name) j = (j + 1) & mask;
          FSlots[j] = s;
        }
    }
    size_t i = hash & mask;
    while (FSlots[i].Name) i = (i + 1) & mask;
    FSlots[i] = {name.data(), static_cast<uint32_t>(name.size()), hash, index};
    return index;
  }

  // "&...;" at FPos, appended to out as ANSI. A character the code page cannot hold is not
  // appended but noted in wide, at its place in out: the value then becomes wide text.
  void ParseReference(std::string& out, std::vector<TWideReference>& wide) {
    const char* at = FPos++;
    if (FPos < FEnd && *FPos == '#') {
      ++FPos;
      const bool hex = FPos < FEnd && *FPos == 'x';
      if (hex) ++FPos;
      uint32_t cp = 0;
      const char* digits = FPos;
      while (FPos < FEnd && *FPos != ';') {
        const char c = *FPos;
        uint32_t d;
        if (c >= '0' && c <= '9')
          d = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
          d = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
          d = static_cast<uint32_t>(c - 'A' + 10);
        else
          Fail("not well-formed (invalid token)", FPos);
        cp = cp * (hex ? 16 : 10) + d;
        if (cp > 0x10FFFF) Fail("reference to invalid character number", at);
        ++FPos;
      }
      if (FPos >= FEnd) Fail("unclosed token", FEnd);
      if (FPos == digits) Fail("not well-formed (invalid token)", FPos);
      ++FPos;
      // Control characters come as references from our own writer: they are taken.
      const bool valid = (cp >= 0x1 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
      if (!valid) Fail("reference to invalid character number", at);
      if (cp < 0x80) {
        out += static_cast<char>(cp);
        return;
      }
      TWideReference reference{out.size(), {}, 1};
      if (cp < 0x10000) {
        reference.Units[0] = static_cast<wchar_t>(cp);
      } else {
        cp -= 0x10000;
        reference.Units[0] = static_cast<wchar_t>(0xD800 + (cp >> 10));
        reference.Units[1] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        reference.Count = 2;
      }
      const std::wstring_view units(reference.Units, reference.Count);
      if (IsAnsiRepresentable(units))
        out += WideToAnsi(units);
      else
        wide.push_back(reference);
      return;
    }
    const char* name = FPos;
    while (FPos < FEnd && *FPos != ';' && FPos - name < 8) ++FPos;
    if (FPos >= FEnd) Fail("unclosed token", FEnd);
    const std::string_view entity(name, static_cast<size_t>(FPos - name));
    if (*FPos != ';') Fail("not well-formed (invalid token)", FPos);
    ++FPos;
    if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "amp")
      out += '&';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else
      Fail("undefined entity", at);
  }

  // Character data up to the next markup, with references resolved and line ends made LF.
  void ParseText() {
    const char* plain = FPos;
    if (FText.empty()) {
      // Most text is one plain run: no copy until it is stored.
      const char* p = FPos;
      while (p < FEnd && !(ClassOf(*p) & kcTextStop)) ++p;
      FPos = p;
      if (FPos >= FEnd || *FPos == '<') {
        FTextView = std::string_view(plain, static_cast<size_t>(FPos - plain));
        FTextEnd = FPos;
        return;
      }
      FText.assign(plain, static_cast<size_t>(FPos - plain));
    }
    while (FPos < FEnd && *FPos != '<') {
      const char* run = FPos;
      while (FPos < FEnd && !(ClassOf(*FPos) & kcTextStop)) ++FPos;
      FText.append(run, static_cast<size_t>(FPos - run));
      if (FPos >= FEnd) break;
      const char c = *FPos;
      if (c == '&') {
        ParseReference(FText, FTextWide);
        FTextReferenced = true;
      } else if (c == '\r') {
        FText += '\n';
        ++FPos;
        if (FPos < FEnd && *FPos == '\n') ++FPos;
      } else if (c == ']') {
        if (Ahead("]]>")) Fail("not well-formed (invalid token)", FPos);
        FText += ']';
        ++FPos;
      } else if (c != '<') {
        Fail("not well-formed (invalid token)", FPos);
      }
    }
    FTextEnd = FPos;
  }

  static bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return IsSpace(c); });
  }

  // Text between markup becomes one text node; text of blanks only (indentation) does not,
  // unless it holds a reference (a blank value as the writer stores it), and outside the root
  // element only blanks may stand.
  void FlushText() {
    const std::string_view text = FText.empty() ? FTextView : std::string_view(FText);
    const bool referenced = FTextReferenced;
    FTextView = {};
    FTextReferenced = false;
    if (text.empty() && FTextWide.empty()) return;
    if (referenced || !IsBlank(text)) {
      if (FOpen.empty()) Fail(FSeenRoot ? "junk after document element" : "syntax error", FTextEnd);
      TXmlNode* node = FDocument.NewNode(TXmlNodeKind::Text, -1);
      node->SetStored(StoreValue(text, FTextWide));
      FCurrent->AppendLoaded(node);
    }
    FText.clear();
    FTextWide.clear();
  }

  // Text up to the terminator, line ends made LF; the terminator is skipped.
  std::string_view TakeUntil(std::string_view terminator, const char* start) {
    FScratch.clear();
    const char* run = FPos;
    while (true) {
      if (FPos >= FEnd) Fail("unclosed token", start);
      const char c = *FPos;
      if (c == terminator[0] && Ahead(terminator)) break;
      if (IsForbidden(static_cast<unsigned char>(c))) Fail("not well-formed (invalid token)", FPos);
      if (c == '\r') {
        FScratch.append(run, static_cast<size_t>(FPos - run));
        FScratch += '\n';
        ++FPos;
        if (FPos < FEnd && *FPos == '\n') ++FPos;
        run = FPos;
        continue;
      }
      ++FPos;
    }
    FScratch.append(run, static_cast<size_t>(FPos - run));
    FPos += terminator.size();
    return FScratch;
  }

  void ParseDeclaration() {
    const char* start = FPos;
    FPos += 5;
    TXmlNode* pi = FDocument.CreateProcessingInstruction(FNames.NameToIndex("xml"), {});
    bool sawVersion = false;
    for (;;) {
      const bool space = SkipSpace();
      if (Ahead("?>")) {
        FPos += 2;
        break;
      }
      if (!space) Fail("XML declaration not well-formed", FPos);
      const TName scanned = ParseName();
      const std::string_view name = scanned.Text;
      if (name != "version" && name != "encoding" && name != "standalone")
        Fail("XML declaration not well-formed", name.data());
      if (name == "version") sawVersion = true;
      SkipSpace();
      Expect('=');
      SkipSpace();
      if (FPos >= FEnd) Fail("unclosed token", start);
      const char quote = *FPos;
      if (quote != '"' && quote != '\'') Fail("XML declaration not well-formed", FPos);
      const char* value = ++FPos;
      while (FPos < FEnd && *FPos != quote) {
        if (IsForbidden(static_cast<unsigned char>(*FPos)) || *FPos == '<')
          Fail("XML declaration not well-formed", FPos);
        ++FPos;
      }
      if (FPos >= FEnd) Fail("unclosed token", start);
      pi->AddStoredAttr(Intern(scanned),
                        FDocument.StoreText(std::string_view(value, static_cast<size_t>(FPos - value))));
      ++FPos;
    }
    if (!sawVersion) Fail("XML declaration not well-formed", start);
    FDocument.DocumentNode()->AppendLoaded(pi);
  }

  void ParseInstruction() {
    const char* start = FPos;
    FPos += 2;
    const TName scanned = ParseName();
    const std::string_view target = scanned.Text;
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l')
      Fail("XML or text declaration not at start of entity", start);
    std::string_view data;
    if (!Ahead("?>")) {
      if (!SkipSpace()) Fail("not well-formed (invalid token)", FPos);
      data = TakeUntil("?>", start);
    } else {
      FPos += 2;
    }
    FCurrent->AppendLoaded(FDocument.CreateProcessingInstruction(Intern(scanned), data));
  }

  void ParseComment() {
    const char* start = FPos;
    FPos += 4;
    const std::string_view text = TakeUntil("--", start);
    if (FPos >= FEnd || *FPos != '>') Fail("not well-formed (invalid token)", FPos - 2);
    ++FPos;
    FCurrent->AppendLoaded(FDocument.CreateComment(text));
  }

  void ParseCData() {
    const char* start = FPos;
    FPos += 9;
    FCurrent->AppendLoaded(FDocument.CreateCData(TakeUntil("]]>", start)));
  }

  // An attribute value up to its closing quote: references resolved, line ends and tabs
  // made blanks, as XML normalises attribute values.
  std::string_view ParseAttributeValue(char quote, const char* start) {
    const char* run = FPos;
    const char* p = FPos;  // a local cursor: the member would be stored on every step
    const uint8_t stop = quote == '"' ? kcAttrStop : kcAttrStopSingle;
    while (FEnd - p >= 4 && !((ClassOf(p[0]) | ClassOf(p[1]) | ClassOf(p[2]) | ClassOf(p[3])) & stop)) p += 4;
    while (p < FEnd && !(ClassOf(*p) & stop)) ++p;
    FPos = p;
    if (FPos < FEnd && *FPos == quote) return {run, static_cast<size_t>(FPos++ - run)};
    FScratch.assign(run, static_cast<size_t>(FPos - run));
    FScratchWide.clear();
    while (true) {
      if (FPos >= FEnd) Fail("unclosed token", start);
      const char c = *FPos;
      if (c == quote) break;
      if (c == '<') Fail("not well-formed (invalid token)", FPos);
      if (c == '&') {
        ParseReference(FScratch, FScratchWide);
        continue;
      }
      if (IsForbidden(static_cast<unsigned char>(c))) Fail("not well-formed (invalid token)", FPos);
      if (c == '\r') {
        FScratch += ' ';
        ++FPos;
        if (FPos < FEnd && *FPos == '\n') ++FPos;
        continue;
      }
      FScratch += (c == '\n' || c == '\t') ? ' ' : c;
      ++FPos;
    }
    ++FPos;
    return FScratch;
  }

  void ParseStartTag() {
    const char* start = FPos++;
    const TName name = ParseName();
    TXmlNode* element = FDocument.NewNode(TXmlNodeKind::Element, Intern(name));
    FAttrs.clear();
    bool empty = false;
    for (;;) {
      const bool space = SkipSpace();
      if (FPos >= FEnd) Fail("unclosed token", start);
      if (*FPos == '>') {
        ++FPos;
        break;
      }
      if (Ahead("/>")) {
        FPos += 2;
        empty = true;
        break;
      }
      if (!space) Fail("not well-formed (invalid token)", FPos);
      const TName attribute = ParseName();
      const int32_t attributeIndex = Intern(attribute);
      for (const auto& seen : FAttrs)
        if (seen.NameIndex == attributeIndex) Fail("duplicate attribute", attribute.Text.data());
      SkipSpace();
      Expect('=');
      SkipSpace();
      if (FPos >= FEnd) Fail("unclosed token", start);
      const char quote = *FPos;
      if (quote != '"' && quote != '\'') Fail("not well-formed (invalid token)", FPos);
      ++FPos;
      const std::string_view value = ParseAttributeValue(quote, start);
      // Only the slow path (references) fills the wide list.
      const bool viaScratch = value.data() == FScratch.data();
      FAttrs.push_back({attributeIndex, StoreValue(value, viaScratch ? FScratchWide : kNoWide)});
    }
    if (!FAttrs.empty()) {
      element->ReserveAttrs(FAttrs.size());
      std::memcpy(static_cast<void*>(element->FAttrs), FAttrs.data(), FAttrs.size() * sizeof(TXmlStoredAttr));
      TXmlNode::Head(element->FAttrs).Count = static_cast<uint32_t>(FAttrs.size());
    }
    FCurrent->AppendLoaded(element);
    FSeenRoot = true;
    if (empty) return;
    if (FOpen.size() >= static_cast<size_t>(kMaxXmlDepth)) Fail("the document is nested too deeply", start);
    FOpen.push_back(name.Text);
    FCurrent = element;
  }

  void ParseEndTag() {
    const char* start = FPos;
    FPos += 2;
    const std::string_view name = ParseName().Text;
    SkipSpace();
    Expect('>');
    if (FOpen.empty() || FOpen.back().size() != name.size() ||
        !SameBytes(FOpen.back().data(), name.data(), name.size()))
      Fail("mismatched tag", start);
    FOpen.pop_back();
    FCurrent = FCurrent->Parent() ? FCurrent->Parent() : FDocument.DocumentNode();
  }

  // Stored as ANSI text, or as wide text when references gave characters the code page
  // cannot hold.
  TXmlStoredValue StoreValue(std::string_view text, const std::vector<TWideReference>& wide) {
    if (wide.empty()) return FDocument.StoreText(text);
    std::wstring merged;
    size_t from = 0;
    for (const TWideReference& reference : wide) {
      merged += AnsiToWide(text.substr(from, reference.Offset - from));
      merged.append(reference.Units, reference.Count);
      from = reference.Offset;
    }
    merged += AnsiToWide(text.substr(from));
    return FDocument.Store(TXmlValue::Wide(merged));
  }

  struct TSlot {
    const char* Name = nullptr;
    uint32_t Length = 0;
    uint32_t Hash = 0;
    int32_t Index = -1;
  };

  TXmlDocument& FDocument;
  TXmlNameTable& FNames;
  const char* const FBegin;
  const char* FPos;
  const char* const FEnd;
  const char* FTextEnd = nullptr;
  TXmlNode* FCurrent;
  bool FSeenRoot = false;
  std::vector<std::string_view> FOpen;
  std::vector<TXmlStoredAttr> FAttrs;
  std::vector<TSlot> FSlots;
  size_t FUsed = 0;
  std::string FText;
  std::vector<TWideReference> FTextWide;
  bool FTextReferenced = false;
  std::string_view FTextView;
  std::string FScratch;
  std::vector<TWideReference> FScratchWide;
  inline static const std::vector<TWideReference> kNoWide;
};

char* TXmlDocument::KeepRoom(size_t count) {
  auto source = std::make_unique_for_overwrite<char[]>(count + 1);
  char* room = source.get();
  FSourceBegin = room;
  FSourceEnd = room + count;
  FSources.push_back(std::move(source));
  return room;
}

std::string_view TXmlDocument::KeepSource(std::string_view input) {
  char* room = KeepRoom(input.size());
  if (!input.empty()) std::memcpy(room, input.data(), input.size());
  return {room, input.size()};
}

void TXmlDocument::ParseKeptXML(std::string_view kept) {
  TXmlTextParser(*this, kept).Parse();
}

void TXmlDocument::LoadXML(std::string_view text) {
  Clear();
  ParseKeptXML(KeepSource(text));
}
