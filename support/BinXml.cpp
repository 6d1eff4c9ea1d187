#include "support/BinXml.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "support/AnsiCodePage.h"
#include "support/ResourceReader.h"
#include "support/Streams.h"

namespace {
[[noreturn]] void DataError() {
  throw EBinXmlError(kDataReadingError);
}

uint64_t ReadLE(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void StoreLE(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v & 0xFF);
}

// A value in the binary form, one codec for the documents and for ReadValue / WriteValue.
// keep(bytes, size) gives where the bytes of a text are to stay: they are read as a view
// that lasts only until the reader's next read.
template <typename TKeep>
TXmlStoredValue ReadStored(TBinXmlReader& reader, TKeep&& keep) {
  const auto code = static_cast<uint16_t>(reader.ReadPackedInt() & 0xFFFF);
  if (!IsKnownXmlValueKind(code)) throw EBinXmlError(kValueReadingError);
  const auto kind = static_cast<TXmlValueKind>(code);
  TXmlStoredValue v;
  v.Kind = kind;
  uint8_t b[8];
  switch (kind) {
    case TXmlValueKind::Empty:
    case TXmlValueKind::Null:
      break;
    case TXmlValueKind::Int16:
    case TXmlValueKind::Boolean:  // kept as stored: any non-zero word is true
      reader.Read(b, 2);
      v.Payload.Int = static_cast<int16_t>(ReadLE(b, 2));
      break;
    case TXmlValueKind::Int32:
      reader.Read(b, 4);
      v.Payload.Int = static_cast<int32_t>(static_cast<uint32_t>(ReadLE(b, 4)));
      break;
    case TXmlValueKind::Single: {
      reader.Read(b, 4);
      const auto bits = static_cast<uint32_t>(ReadLE(b, 4));
      std::memcpy(&v.Payload.Single, &bits, 4);
      break;
    }
    case TXmlValueKind::Double:
    case TXmlValueKind::Date: {
      reader.Read(b, 8);
      const uint64_t bits = ReadLE(b, 8);
      std::memcpy(&v.Payload.Double, &bits, 8);
      break;
    }
    case TXmlValueKind::Currency:
      reader.Read(b, 8);
      v.Payload.Int = static_cast<int64_t>(ReadLE(b, 8));
      break;
    case TXmlValueKind::Byte:
      reader.Read(b, 1);
      v.Payload.Int = b[0];
      break;
    case TXmlValueKind::WideString: {
      const int32_t units = reader.ReadCount(2);
      const std::string_view bytes = reader.ReadView(static_cast<size_t>(units) * 2);
      v.Length = static_cast<uint32_t>(units);
      v.Payload.Bytes = keep(bytes.data(), bytes.size());
      break;
    }
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray: {
      const int32_t length = reader.ReadCount(1);
      const std::string_view bytes = reader.ReadView(static_cast<size_t>(length));
      v.Length = static_cast<uint32_t>(length);
      v.Payload.Bytes = keep(bytes.data(), bytes.size());
      break;
    }
  }
  return v;
}

void WriteStored(const TXmlStoredValue& value, TBinXmlWriter& writer) {
  if (!IsKnownXmlValueKind(static_cast<uint16_t>(value.Kind))) throw EBinXmlError(kValueWritingError);
  writer.WritePackedInt(static_cast<uint16_t>(value.Kind));
  uint8_t b[8];
  switch (value.Kind) {
    case TXmlValueKind::Empty:
    case TXmlValueKind::Null:
      return;
    case TXmlValueKind::Int16:
    case TXmlValueKind::Boolean:
      StoreLE(b, static_cast<uint64_t>(value.Payload.Int), 2);
      writer.Write(b, 2);
      return;
    case TXmlValueKind::Int32:
      StoreLE(b, static_cast<uint64_t>(value.Payload.Int), 4);
      writer.Write(b, 4);
      return;
    case TXmlValueKind::Single: {
      uint32_t bits;
      std::memcpy(&bits, &value.Payload.Single, 4);
      StoreLE(b, bits, 4);
      writer.Write(b, 4);
      return;
    }
    case TXmlValueKind::Double:
    case TXmlValueKind::Date: {
      uint64_t bits;
      std::memcpy(&bits, &value.Payload.Double, 8);
      StoreLE(b, bits, 8);
      writer.Write(b, 8);
      return;
    }
    case TXmlValueKind::Currency:
      StoreLE(b, static_cast<uint64_t>(value.Payload.Int), 8);
      writer.Write(b, 8);
      return;
    case TXmlValueKind::Byte:
      b[0] = static_cast<uint8_t>(value.Payload.Int);
      writer.Write(b, 1);
      return;
    case TXmlValueKind::WideString:
      // Kept as UTF-16LE bytes: written as they are.
      writer.WritePackedInt(static_cast<int32_t>(value.Length));
      if (value.Length) writer.Write(value.Payload.Bytes, size_t{value.Length} * 2);
      return;
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray:
      writer.WritePackedInt(static_cast<int32_t>(value.Length));
      if (value.Length) writer.Write(value.Payload.Bytes, value.Length);
      return;
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Readers

void TBinXmlReader::ThrowDataError() {
  DataError();
}

int32_t TBinXmlReader::ReadPackedIntSlow() {
  const uint8_t b = ReadByte();
  if (b < 0x80) return b;
  if (b == 0xFF) {
    uint8_t bytes[4];
    Read(bytes, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(ReadLE(bytes, 4)));
  }
  return ((b & 0x7F) << 8) | ReadByte();
}

std::string_view TBinXmlReader::ReadViewSlow(size_t count) {
  if (Remaining() < count) DataError();
  FScratch.resize(count);
  ReadSlow(FScratch.data(), count);
  return FScratch;
}

std::string TBinXmlReader::ReadAnsiText() {
  const int32_t length = ReadCount(1);
  std::string text(static_cast<size_t>(length), '\0');
  if (length) Read(text.data(), text.size());
  return text;
}

std::wstring TBinXmlReader::ReadWideText() {
  const int32_t length = ReadCount(2);
  std::wstring text(static_cast<size_t>(length), L'\0');
  for (auto& unit : text) {
    uint8_t bytes[2];
    Read(bytes, 2);
    unit = static_cast<wchar_t>(bytes[0] | (bytes[1] << 8));
  }
  return text;
}

std::string TBinXmlReader::ReadOptionText() {
  return (FOptions & kBinXmlWideOptionTexts) ? WideToAnsi(ReadWideText()) : ReadAnsiText();
}

void TBinXmlReader::ReadValue(TXmlValue& value) {
  value = TXmlDocument::Materialise(ReadStored(*this, [](const char* bytes, size_t) { return bytes; }));
}

TStmXmlReader::TStmXmlReader(TStream& stream, size_t bufferSize) : FStream(stream) {
  const int64_t size = stream.Size();
  const int64_t position = stream.Position();
  FStreamLeft = (size > position && position >= 0) ? static_cast<uint64_t>(size - position) : 0;
  // No larger than what the stream still holds.
  FBuffer.resize(static_cast<size_t>(std::max<uint64_t>(std::min<uint64_t>(bufferSize, FStreamLeft), 16)));
  FCur = FEnd = FBuffer.data();
  uint8_t options[4];
  Read(options, 4);
  FOptions = static_cast<uint32_t>(ReadLE(options, 4));
}

void TStmXmlReader::ReadSlow(void* buffer, size_t count) {
  const auto have = static_cast<size_t>(FEnd - FCur);
  if (Remaining() < count) DataError();
  auto* out = static_cast<uint8_t*>(buffer);
  std::memcpy(out, FCur, have);
  FCur = FEnd;
  const size_t rest = count - have;
  try {
    FStream.ReadBuffer(out + have, rest);
    FStreamLeft -= rest;
    const auto refill = static_cast<size_t>(std::min<uint64_t>(FStreamLeft, FBuffer.size()));
    FStream.ReadBuffer(FBuffer.data(), refill);
    FStreamLeft -= refill;
    FCur = FBuffer.data();
    FEnd = FCur + refill;
  } catch (const EStreamError&) {
    FStreamLeft = 0;
    DataError();
  }
}

TStrXmlReader::TStrXmlReader(std::string_view bytes) {
  if (bytes.size() < kBinaryXmlSignature.size() + 4) DataError();
  FCur = reinterpret_cast<const uint8_t*>(bytes.data()) + kBinaryXmlSignature.size();
  FEnd = reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size();
  FOptions = static_cast<uint32_t>(ReadLE(FCur, 4));
  FCur += 4;
}

void TStrXmlReader::ReadSlow(void*, size_t) {
  DataError();
}

// ---------------------------------------------------------------------------------------
// Writers

TBinXmlWriter::TBinXmlWriter(uint32_t options, size_t bufferSize)
    : FOptions(options),
      FBuffer(new uint8_t[std::max<size_t>(bufferSize, 16)]),
      FBufferSize(std::max<size_t>(bufferSize, 16)) {}

void TBinXmlWriter::WriteHeader() {
  Write(kBinaryXmlSignature.data(), kBinaryXmlSignature.size());
  uint8_t options[4];
  StoreLE(options, FOptions, 4);
  Write(options, 4);
}

void TBinXmlWriter::WriteSlow(const void* buffer, size_t count) {
  Flush();
  WriteBlock(buffer, count);
}

void TBinXmlWriter::Flush() {
  if (FUsed == 0) return;
  const size_t n = FUsed;
  FUsed = 0;
  WriteBlock(FBuffer.get(), n);
}

void TBinXmlWriter::WritePackedInt(int32_t value) {
  uint8_t b[5];
  if (value >= 0 && value < 0x80) {
    b[0] = static_cast<uint8_t>(value);
    Write(b, 1);
  } else if (value >= 0x80 && value < 0x7F00) {
    b[0] = static_cast<uint8_t>((value >> 8) | 0x80);
    b[1] = static_cast<uint8_t>(value & 0xFF);
    Write(b, 2);
  } else {
    b[0] = 0xFF;
    StoreLE(b + 1, static_cast<uint32_t>(value), 4);
    Write(b, 5);
  }
}

void TBinXmlWriter::WriteAnsiText(std::string_view text) {
  if (text.size() > INT32_MAX) throw EBinXmlError(kValueWritingError);
  WritePackedInt(static_cast<int32_t>(text.size()));
  if (!text.empty()) Write(text.data(), text.size());
}

void TBinXmlWriter::WriteWideText(std::wstring_view text) {
  if (text.size() > INT32_MAX / 2) throw EBinXmlError(kValueWritingError);
  WritePackedInt(static_cast<int32_t>(text.size()));
  std::vector<uint8_t> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) StoreLE(bytes.data() + 2 * i, static_cast<uint16_t>(text[i]), 2);
  if (!bytes.empty()) Write(bytes.data(), bytes.size());
}

void TBinXmlWriter::WriteOptionText(std::string_view ansiText) {
  if (FOptions & kBinXmlWideOptionTexts)
    WriteWideText(AnsiToWide(ansiText));
  else
    WriteAnsiText(ansiText);
}

void TBinXmlWriter::WriteValue(const TXmlValue& value) {
  if (value.Bytes().size() > INT32_MAX) throw EBinXmlError(kValueWritingError);
  WriteStored(TXmlDocument::StoredView(value), *this);
}

TStmXmlWriter::TStmXmlWriter(TStream& stream, uint32_t options, size_t bufferSize)
    : TBinXmlWriter(options, bufferSize), FStream(stream) {
  WriteHeader();
}

TStmXmlWriter::~TStmXmlWriter() {
  try {
    Flush();
  } catch (...) {
    // Whoever needs to know flushes before destruction.
  }
}

void TStmXmlWriter::WriteBlock(const void* buffer, size_t count) {
  FStream.WriteBuffer(buffer, count);
}

TStrXmlWriter::TStrXmlWriter(uint32_t options, size_t bufferSize) : TBinXmlWriter(options, bufferSize) {
  WriteHeader();
}

void TStrXmlWriter::WriteBlock(const void* buffer, size_t count) {
  FText.append(static_cast<const char*>(buffer), count);
}

// ---------------------------------------------------------------------------------------
// Name table section

void TXmlNameTable::Write(TBinXmlWriter& writer) const {
  std::unique_lock lock(FLock, std::defer_lock);
  if (FShared) lock.lock();
  const int32_t count = Count();
  writer.WritePackedInt(count);
  for (int32_t i = 0; i < count; ++i) writer.WriteOptionText(IndexToName(i));
  writer.WritePackedInt(static_cast<int32_t>(FHeads.size()));
  writer.WritePackedInt(
      static_cast<int32_t>(std::count_if(FHeads.begin(), FHeads.end(), [](int32_t h) { return h >= 0; })));
  for (size_t bucket = 0; bucket < FHeads.size(); ++bucket) {
    if (FHeads[bucket] < 0) continue;
    int32_t entries = 0;
    for (int32_t e = FHeads[bucket]; e >= 0; e = FEntries[static_cast<size_t>(e)].Next) ++entries;
    writer.WritePackedInt(static_cast<int32_t>(bucket));
    writer.WritePackedInt(entries);
    for (int32_t e = FHeads[bucket]; e >= 0; e = FEntries[static_cast<size_t>(e)].Next) {
      uint8_t b[4];
      StoreLE(b, static_cast<uint32_t>(FEntries[static_cast<size_t>(e)].Index), 4);
      writer.Write(b, 4);
    }
  }
}

void TXmlNameTable::Read(TBinXmlReader& reader) {
  std::unique_lock lock(FLock, std::defer_lock);
  if (FShared) lock.lock();
  try {
    const int32_t count = reader.ReadCount(1);
    std::vector<std::string> names(static_cast<size_t>(count));
    for (auto& name : names) name = reader.ReadOptionText();
    const int32_t bucketCount = reader.ReadPackedInt();
    if (bucketCount < 1 || bucketCount > kBinXmlMaxBuckets) DataError();
    const int32_t records = reader.ReadCount(2);
    if (records > bucketCount) DataError();
    ClearNames();
    for (const auto& name : names) AppendName(name);
    ResetBuckets(static_cast<size_t>(bucketCount));
    for (int32_t r = 0; r < records; ++r) {
      const int32_t bucket = reader.ReadPackedInt();
      if (bucket < 0 || bucket >= bucketCount) DataError();
      const int32_t entries = reader.ReadCount(4);
      // A record sets the whole list of its bucket.
      FHeads[static_cast<size_t>(bucket)] = FTails[static_cast<size_t>(bucket)] = -1;
      for (int32_t i = 0; i < entries; ++i) {
        uint8_t b[4];
        reader.Read(b, 4);
        const auto index = static_cast<int32_t>(static_cast<uint32_t>(ReadLE(b, 4)));
        if (index < 0 || index >= count) DataError();
        AppendToBucket(static_cast<size_t>(bucket), index);
      }
    }
  } catch (...) {
    IndexAgain();
    throw;
  }
}

// ---------------------------------------------------------------------------------------
// Document: node bodies

namespace {
// Decoding of bytes in memory, [p, end): each step moves p past what it read and refuses
// what would run past end. Unchecked, it decodes bytes that a checked pass has accepted.
template <bool Checked = true>
inline int32_t PackedAt(const uint8_t*& p, const uint8_t* end) {
  const uint8_t b = !Checked || p < end ? *p : 0xFF;
  if (b < 0x80) {
    ++p;
    return b;
  }
  if (b != 0xFF) {
    if (Checked && end - p < 2) DataError();
    const int32_t v = ((b & 0x7F) << 8) | p[1];
    p += 2;
    return v;
  }
  if (Checked && end - p < 5) DataError();
  const auto v = static_cast<int32_t>(static_cast<uint32_t>(ReadLE(p + 1, 4)));
  p += 5;
  return v;
}

// A packed count of items that take at least minBytes each.
template <bool Checked = true>
inline int32_t CountAt(const uint8_t*& p, const uint8_t* end, size_t minBytes) {
  const int32_t count = PackedAt<Checked>(p, end);
  if (Checked && (count < 0 || static_cast<uint64_t>(count) * minBytes > static_cast<uint64_t>(end - p)))
    DataError();
  return count;
}

// Name indexes in a file lie within its name table; -1 is the empty name.
inline int32_t NameAt(const uint8_t*& p, const uint8_t* end, int32_t nameCount) {
  const int32_t index = PackedAt(p, end);
  if (index < -1 || index >= nameCount) DataError();
  return index;
}

template <bool Checked = true>
inline const uint8_t* FixedAt(const uint8_t*& p, const uint8_t* end, size_t size) {
  if (Checked && static_cast<size_t>(end - p) < size) DataError();
  const uint8_t* at = p;
  p += size;
  return at;
}

// A typed value; keep(bytes, size) gives where the bytes of a text are to stay.
template <bool Checked = true, typename TKeep>
inline TXmlStoredValue ValueAt(const uint8_t*& p, const uint8_t* end, TKeep&& keep) {
  TXmlStoredValue v;
  v.Kind = static_cast<TXmlValueKind>(static_cast<uint16_t>(PackedAt<Checked>(p, end) & 0xFFFF));
  switch (v.Kind) {
    case TXmlValueKind::Empty:
    case TXmlValueKind::Null:
      break;
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray: {
      const int32_t length = CountAt<Checked>(p, end, 1);
      v.Length = static_cast<uint32_t>(length);
      v.Payload.Bytes = keep(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
      p += length;
      break;
    }
    case TXmlValueKind::Int16:
    case TXmlValueKind::Boolean:  // kept as stored: any non-zero word is true
      v.Payload.Int = static_cast<int16_t>(ReadLE(FixedAt<Checked>(p, end, 2), 2));
      break;
    case TXmlValueKind::Int32:
      v.Payload.Int = static_cast<int32_t>(static_cast<uint32_t>(ReadLE(FixedAt<Checked>(p, end, 4), 4)));
      break;
    case TXmlValueKind::Single: {
      const auto bits = static_cast<uint32_t>(ReadLE(FixedAt<Checked>(p, end, 4), 4));
      std::memcpy(&v.Payload.Single, &bits, 4);
      break;
    }
    case TXmlValueKind::Double:
    case TXmlValueKind::Date: {
      const uint64_t bits = ReadLE(FixedAt<Checked>(p, end, 8), 8);
      std::memcpy(&v.Payload.Double, &bits, 8);
      break;
    }
    case TXmlValueKind::Currency:
      v.Payload.Int = static_cast<int64_t>(ReadLE(FixedAt<Checked>(p, end, 8), 8));
      break;
    case TXmlValueKind::Byte:
      v.Payload.Int = *FixedAt<Checked>(p, end, 1);
      break;
    case TXmlValueKind::WideString: {
      const int32_t units = CountAt<Checked>(p, end, 2);
      v.Length = static_cast<uint32_t>(units);
      v.Payload.Bytes = keep(reinterpret_cast<const char*>(p), size_t{v.Length} * 2);
      p += size_t{v.Length} * 2;
      break;
    }
    default:
      if constexpr (Checked) throw EBinXmlError(kValueReadingError);
      break;
  }
  return v;
}

// Moves p past a value, refusing what ValueAt refuses. Roomy: at least 10 bytes are left, so
// that the packed kind and length cannot run past the end; only what they give is checked.
template <bool Checked = true, bool Roomy = false>
inline void SkipValueAt(const uint8_t*& p, const uint8_t* end) {
  constexpr bool kPackedChecked = Checked && !Roomy;
  switch (static_cast<TXmlValueKind>(static_cast<uint16_t>(PackedAt<kPackedChecked>(p, end) & 0xFFFF))) {
    case TXmlValueKind::Empty:
    case TXmlValueKind::Null:
      return;
    case TXmlValueKind::AnsiString:
    case TXmlValueKind::ByteArray: {
      const int32_t length = PackedAt<kPackedChecked>(p, end);
      if (Checked && (length < 0 || static_cast<uint64_t>(length) > static_cast<uint64_t>(end - p))) DataError();
      p += length;
      return;
    }
    case TXmlValueKind::WideString: {
      const int32_t units = PackedAt<kPackedChecked>(p, end);
      if (Checked && (units < 0 || static_cast<uint64_t>(units) * 2 > static_cast<uint64_t>(end - p))) DataError();
      p += size_t{static_cast<uint32_t>(units)} * 2;
      return;
    }
    case TXmlValueKind::Int16:
    case TXmlValueKind::Boolean:
      FixedAt<Checked>(p, end, 2);
      return;
    case TXmlValueKind::Int32:
    case TXmlValueKind::Single:
      FixedAt<Checked>(p, end, 4);
      return;
    case TXmlValueKind::Double:
    case TXmlValueKind::Date:
    case TXmlValueKind::Currency:
      FixedAt<Checked>(p, end, 8);
      return;
    case TXmlValueKind::Byte:
      FixedAt<Checked>(p, end, 1);
      return;
    default:
      if constexpr (Checked) throw EBinXmlError(kValueReadingError);
      return;
  }
}

// Moves p past an attribute (name index, value), refusing what the decoder refuses. While
// 15 bytes are left, none of its three packed numbers can run past the end.
// Inlined whatever the size: a call would keep p in memory.
[[gnu::always_inline]] inline void CheckAttrAt(const uint8_t*& p, const uint8_t* end, int32_t nameCount) {
  if (end - p >= 15) {
    // Most attributes are a one-byte name index and an ANSI text shorter than 128 bytes:
    // name, 0x81 0x00, length, in one load.
    const auto head = static_cast<uint32_t>(ReadLE(p, 4));
    if ((head & 0x80FFFF80u) == 0x00008100u) {
      if (static_cast<int32_t>(head & 0x7F) >= nameCount) DataError();
      const uint32_t length = head >> 24;
      p += 4;
      if (length > static_cast<uint64_t>(end - p)) DataError();
      p += length;
      return;
    }
    const int32_t name = PackedAt<false>(p, end);
    if (name < -1 || name >= nameCount) DataError();
    SkipValueAt<true, true>(p, end);
  } else {
    NameAt(p, end, nameCount);
    SkipValueAt(p, end);
  }
}

// The most common value, an ANSI text shorter than 128 bytes, taken at once (false for
// anything else, which ValueAt reads).
template <typename TKeep>
inline bool ShortAnsiAt(const uint8_t*& p, const uint8_t* end, TKeep&& keep, TXmlStoredValue& v) {
  if (end - p < 3 || p[0] != 0x81 || p[1] != 0x00 || p[2] >= 0x80 || p[2] > end - p - 3) return false;
  v.Kind = TXmlValueKind::AnsiString;
  v.Length = p[2];
  v.Payload.Bytes = keep(reinterpret_cast<const char*>(p + 3), v.Length);
  p += 3 + v.Length;
  return true;
}

// The text of a CDATA section, comment or instruction (a view valid until the next one).
std::string_view OptionTextAt(const uint8_t*& p, const uint8_t* end, bool wideTexts) {
  if (wideTexts) {
    const int32_t units = CountAt(p, end, 2);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    for (auto& unit : wide) {
      unit = static_cast<wchar_t>(p[0] | (p[1] << 8));
      p += 2;
    }
    static thread_local std::string converted;
    converted = WideToAnsi(wide);
    return converted;
  }
  const int32_t length = CountAt(p, end, 1);
  const std::string_view text(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
  p += length;
  return text;
}

inline const char* SameBytes(const char* bytes, size_t) noexcept {
  return bytes;
}

// A node with more attributes than this read in place keeps where each begins.
constexpr int32_t kAttrsDecodedInTurn = 8;
}  // namespace

// Attributes read in place were checked when loaded: they are decoded without checks.
const uint8_t* TXmlNode::DecodeAttrInPlace(const uint8_t* at, TXmlStoredAttr& attr) noexcept {
  attr.NameIndex = PackedAt<false>(at, nullptr);
  attr.Value = ValueAt<false>(at, nullptr, SameBytes);
  return at;
}

size_t TXmlNode::AttrCountInPlace() const noexcept {
  const uint8_t* at = FAttrMode == TAttrMode::InPlace ? FAttrsAt : FAttrPlaces[0];
  return static_cast<size_t>(PackedAt<false>(at, nullptr));
}

const uint8_t* TXmlNode::FirstAttrInPlace() const noexcept {
  const uint8_t* at = FAttrMode == TAttrMode::InPlace ? FAttrsAt : FAttrPlaces[0];
  PackedAt<false>(at, nullptr);
  return at;
}

TXmlStoredAttr TXmlNode::AttrInPlace(size_t index) const noexcept {
  TXmlStoredAttr attr;
  if (FAttrMode == TAttrMode::InPlaceIndexed) {
    DecodeAttrInPlace(FAttrPlaces[index + 1], attr);
    return attr;
  }
  const uint8_t* at = FirstAttrInPlace();
  for (size_t i = 0; i < index; ++i) {
    PackedAt<false>(at, nullptr);
    SkipValueAt<false>(at, nullptr);
  }
  DecodeAttrInPlace(at, attr);
  return attr;
}

void TXmlDocument::WriteNameTable(TBinXmlWriter& writer) const {
  FNames->Write(writer);
}

// A document read from the binary form gets a table of its own.
void TXmlDocument::ReadNameTable(TBinXmlReader& reader) {
  UseNameTable(TXmlNameTable::ForReading());
  FNames->Read(reader);
}

void TXmlDocument::WriteNodeBody(const TXmlNode& node, TBinXmlWriter& writer) const {
  writer.WritePackedInt(static_cast<int32_t>(node.AttrCount()));
  node.VisitAttrs([&](size_t, const TXmlStoredAttr& attr) {
    writer.WritePackedInt(attr.NameIndex);
    WriteStored(attr.Value, writer);
    return false;
  });
  WriteChildNodes(node, writer);
}

void TXmlDocument::WriteChildNodes(const TXmlNode& node, TBinXmlWriter& writer) const {
  writer.WritePackedInt(static_cast<int32_t>(node.ChildCount()));
  for (const TXmlNode* child = node.FirstChild(); child; child = child->Next()) {
    switch (child->Kind()) {
      case TXmlNodeKind::Element:
        writer.WriteByte(1);
        writer.WritePackedInt(child->NameIndex());
        // The own value counts only for an element without children.
        if (!child->HasChildren() && child->ValueKind() != TXmlValueKind::Empty)
          WriteStored(child->StoredValue(), writer);
        else
          writer.WritePackedInt(0);
        WriteNodeBody(*child, writer);
        break;
      case TXmlNodeKind::Text:
        writer.WriteByte(3);
        WriteStored(child->StoredValue(), writer);
        break;
      case TXmlNodeKind::CData:
        writer.WriteByte(4);
        writer.WriteOptionText(child->ValueText());
        break;
      case TXmlNodeKind::Comment:
        writer.WriteByte(8);
        writer.WriteOptionText(child->ValueText());
        break;
      case TXmlNodeKind::ProcessingInstruction:
        writer.WriteByte(7);
        writer.WritePackedInt(child->NameIndex());
        writer.WriteOptionText(child->ValueText());
        WriteNodeBody(*child, writer);
        break;
      default:
        throw EBinXmlError(kNodeTypeWritingError);
    }
  }
}

// Nodes are decoded straight from the bytes: a memory reader's window holds the rest of its
// input; a stream reader's rest is read at once and kept by the document, so that its texts
// are shared as those of a memory load are. The reader is left after what was decoded (a
// stream reader at its end).
std::string_view TXmlDocument::RestOfInput(TBinXmlReader& reader) {
  FWideOptionTexts = (reader.Options() & kBinXmlWideOptionTexts) != 0;
  const auto inWindow = static_cast<size_t>(reader.WindowEnd() - reader.Window());
  std::string_view rest;
  if (reader.Remaining() == inWindow) {
    rest = std::string_view(reinterpret_cast<const char*>(reader.Window()), inWindow);
  } else {
    // Read straight into the kept copy: a copy made from a read buffer would hold the rest twice.
    const auto count = static_cast<size_t>(reader.Remaining());
    char* room = KeepRoom(count);
    reader.Read(room, count);
    rest = std::string_view(room, count);
  }
  // Attributes are read in place only from input that the document keeps.
  FReadAttrsInPlace = FSourceBegin && rest.data() >= FSourceBegin && rest.data() + rest.size() <= FSourceEnd;
  return rest;
}

void TXmlDocument::ReadNodeBody(TXmlNode& node, TBinXmlReader& reader, int depth) {
  const std::string_view rest = RestOfInput(reader);
  const auto* begin = reinterpret_cast<const uint8_t*>(rest.data());
  const uint8_t* stop = ReadBodyAt(node, begin, begin + rest.size(), depth);
  if (begin == reader.Window()) reader.SkipTo(stop);
}

void TXmlDocument::ReadChildNodes(TXmlNode& node, TBinXmlReader& reader, int depth) {
  const std::string_view rest = RestOfInput(reader);
  const auto* begin = reinterpret_cast<const uint8_t*>(rest.data());
  const uint8_t* stop = ReadChildrenAt(node, begin, begin + rest.size(), depth);
  if (begin == reader.Window()) reader.SkipTo(stop);
}

const uint8_t* TXmlDocument::ReadBodyAt(TXmlNode& node, const uint8_t* p, const uint8_t* end, int depth) {
  if (depth > kMaxXmlDepth) DataError();
  const uint8_t* const countAt = p;
  const int32_t attributes = CountAt(p, end, 2);
  if (attributes && FReadAttrsInPlace && node.AttrCount() == 0) {
    // Only where they begin is kept; each name and value is checked here.
    const int32_t nameCount = FNames->Count();
    if (attributes <= kAttrsDecodedInTurn) {
      for (int32_t i = 0; i < attributes; ++i) CheckAttrAt(p, end, nameCount);
      node.FAttrsAt = countAt;
      node.FAttrMode = TXmlNode::TAttrMode::InPlace;
    } else {
      const uint8_t** places = FAttrPlaces.Take(static_cast<size_t>(attributes) + 1);
      places[0] = countAt;
      for (int32_t i = 0; i < attributes; ++i) {
        places[i + 1] = p;
        CheckAttrAt(p, end, nameCount);
      }
      node.FAttrPlaces = places;
      node.FAttrMode = TXmlNode::TAttrMode::InPlaceIndexed;
    }
  } else if (attributes) {
    node.ReserveAttrs(node.AttrCount() + static_cast<size_t>(attributes));
    TXmlNode::TAttrHead& head = TXmlNode::Head(node.FAttrs);
    const int32_t nameCount = FNames->Count();
    auto keep = [this](const char* bytes, size_t size) { return StoreBytes(bytes, size); };
    for (int32_t i = 0; i < attributes; ++i) {
      TXmlStoredAttr& attr = node.FAttrs[head.Count];
      attr.NameIndex = NameAt(p, end, nameCount);
      attr.Value = ValueAt(p, end, keep);
      ++head.Count;
    }
  }
  return ReadChildrenAt(node, p, end, depth);
}

const uint8_t* TXmlDocument::ReadChildrenAt(TXmlNode& node, const uint8_t* p, const uint8_t* end, int depth) {
  const int32_t children = CountAt(p, end, 2);
  const int32_t nameCount = FNames->Count();
  auto keep = [this](const char* bytes, size_t size) { return StoreBytes(bytes, size); };
  // Not a lambda over p: that would keep p in memory all through the loop.
  auto optionText = [this, end](const uint8_t*& at) { return OptionTextAt(at, end, FWideOptionTexts); };
  for (int32_t i = 0; i < children; ++i) {
    if (p >= end) DataError();
    switch (*p++) {
      case 1: {
        TXmlNode* element = NewNode(TXmlNodeKind::Element, NameAt(p, end, nameCount));
        node.AppendLoaded(element);
        // Most elements have no own value: code 0, one byte.
        if (p < end && *p == 0)
          ++p;
        else
          element->SetStored(ValueAt(p, end, keep));
        p = ReadBodyAt(*element, p, end, depth + 1);
        break;
      }
      case 3: {
        TXmlNode* text = NewNode(TXmlNodeKind::Text, -1);
        node.AppendLoaded(text);
        TXmlStoredValue value;
        if (!ShortAnsiAt(p, end, keep, value)) value = ValueAt(p, end, keep);
        text->SetStored(value);
        break;
      }
      case 4: {
        const uint8_t* at = p;
        node.AppendLoaded(CreateCData(optionText(at)));
        p = at;
        break;
      }
      case 8: {
        const uint8_t* at = p;
        node.AppendLoaded(CreateComment(optionText(at)));
        p = at;
        break;
      }
      case 7: {
        const int32_t target = NameAt(p, end, nameCount);
        const uint8_t* at = p;
        TXmlNode* pi = CreateProcessingInstruction(target, optionText(at));
        p = at;
        node.AppendLoaded(pi);
        p = ReadBodyAt(*pi, p, end, depth + 1);
        break;
      }
      default:
        throw EBinXmlError(kNodeTypeReadingError);
    }
  }
  return p;
}

// ---------------------------------------------------------------------------------------
// Document: whole loads and saves

bool IsBinaryXmlText(std::string_view text) {
  return text.size() >= kBinaryXmlSignature.size() &&
         text.substr(0, kBinaryXmlSignature.size()) == kBinaryXmlSignature;
}

void TXmlDocument::SaveBinary(TStream& stream, uint32_t options) const {
  TStmXmlWriter writer(stream, options);
  WriteNameTable(writer);
  WriteNodeBody(*FDocumentNode, writer);
  writer.Flush();
}

void TXmlDocument::SaveBinaryFile(const std::string& fileName, uint32_t options) const {
  TShareAwareFileWriteStream stream(fileName);
  SaveBinary(stream, options);
  if (!stream.Commit()) throw EStreamError("Cannot create file \"" + fileName + "\"");
}

std::string TXmlDocument::GetBinaryText() const {
  TStrXmlWriter writer(0);
  WriteNameTable(writer);
  WriteNodeBody(*FDocumentNode, writer);
  writer.Flush();
  return writer.TakeText();
}

void TXmlDocument::LoadFromStream(TStream& stream) {
  Clear();
  const int64_t left = stream.Size() - stream.Position();
  if (left > static_cast<int64_t>(kBinaryXmlSignature.size())) {
    char head[14];
    stream.ReadBuffer(head, sizeof(head));
    if (std::string_view(head, sizeof(head)) == kBinaryXmlSignature) {
      TStmXmlReader reader(stream);
      ReadNameTable(reader);
      ReadNodeBody(*FDocumentNode, reader, 0);
      return;
    }
    stream.Seek(-static_cast<int64_t>(sizeof(head)), TSeekOrigin::Current);
  }
  // Read straight into the copy the document keeps, not through a string that LoadXML copies.
  const size_t wanted = left > 0 ? static_cast<size_t>(left) : 0;
  char* room = KeepRoom(wanted);
  const size_t got = wanted ? stream.Read(room, wanted) : 0;
  FSourceEnd = room + got;
  ParseKeptXML(std::string_view(room, got));
}

void TXmlDocument::LoadBinaryText(std::string_view bytes) {
  Clear();
  TStrXmlReader reader(KeepSource(bytes));
  ReadNameTable(reader);
  ReadNodeBody(*FDocumentNode, reader, 0);
}

void TXmlDocument::LoadFromText(std::string_view text) {
  if (IsBinaryXmlText(text))
    LoadBinaryText(text);
  else
    LoadXML(text);
}
