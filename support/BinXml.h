// The binary form of the XML document: signature, options word, name table, node bodies.
// Readers check every count and index against what the input can still hold, so that a
// corrupt file ends in a reading error and never in a wild read or a huge allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/XmlDocument.h"

class TStream;

inline constexpr std::string_view kBinaryXmlSignature{"< binary-xml >", 14};
inline constexpr size_t kBinXmlBufferSize = 65536;
// Option bit 0: option texts (names, CDATA, comments, instruction data) are wide strings.
inline constexpr uint32_t kBinXmlWideOptionTexts = 1;
// The reader refuses bucket arrays larger than this (the system writes 4096).
inline constexpr int32_t kBinXmlMaxBuckets = 65536;

inline constexpr const char* kDataReadingError = "Data reading error";
inline constexpr const char* kNodeTypeReadingError = "Binary XML reading error: incorrect node type";
inline constexpr const char* kValueReadingError = "Value reading error: incorrect type";
inline constexpr const char* kNodeTypeWritingError = "Binary XML writing error: incorrect node type";
inline constexpr const char* kValueWritingError = "Value writing error: incorrect type";

class EBinXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBinXmlReader {
 public:
  virtual ~TBinXmlReader() = default;
  TBinXmlReader(const TBinXmlReader&) = delete;
  TBinXmlReader& operator=(const TBinXmlReader&) = delete;

  uint32_t Options() const noexcept { return FOptions; }
  // Bytes not yet consumed.
  uint64_t Remaining() const noexcept { return FStreamLeft + static_cast<uint64_t>(FEnd - FCur); }

  // Exactly count bytes, or "Data reading error".
  void Read(void* buffer, size_t count) {
    if (count <= static_cast<size_t>(FEnd - FCur)) {
      std::memcpy(buffer, FCur, count);
      FCur += count;
      return;
    }
    ReadSlow(buffer, count);
  }
  uint8_t ReadByte() {
    if (FCur < FEnd) return *FCur++;
    uint8_t b;
    ReadSlow(&b, 1);
    return b;
  }
  int32_t ReadPackedInt() {
    if (FEnd - FCur >= 5) {  // the common case: all of it in the window
      const uint8_t b = *FCur;
      if (b < 0x80) {
        ++FCur;
        return b;
      }
      if (b != 0xFF) {
        const int32_t v = ((b & 0x7F) << 8) | FCur[1];
        FCur += 2;
        return v;
      }
    }
    return ReadPackedIntSlow();
  }
  std::string ReadAnsiText();
  std::wstring ReadWideText();
  // Wide or ANSI by the options word; handed out as ANSI either way.
  std::string ReadOptionText();
  void ReadValue(TXmlValue& value);
  // The next count bytes; valid until the next read (or as long as the input for a reader
  // over memory).
  // The bytes of the window read so far are in [Window(), WindowEnd()); Skip moves past
  // bytes that the caller decoded from the window itself.
  const uint8_t* Window() const noexcept { return FCur; }
  const uint8_t* WindowEnd() const noexcept { return FEnd; }
  void SkipTo(const uint8_t* position) noexcept { FCur = position; }

  std::string_view ReadView(size_t count) {
    if (count <= static_cast<size_t>(FEnd - FCur)) {
      const std::string_view view(reinterpret_cast<const char*>(FCur), count);
      FCur += count;
      return view;
    }
    return ReadViewSlow(count);
  }
  // A packed count of items that take at least minBytes each in the input: refused when
  // negative or when the rest of the input cannot hold that many.
  int32_t ReadCount(size_t minBytes) {
    const int32_t count = ReadPackedInt();
    if (count < 0 || static_cast<uint64_t>(count) * minBytes > Remaining()) ThrowDataError();
    return count;
  }

 protected:
  TBinXmlReader() = default;
  // Called when the window [FCur, FEnd) holds fewer than count bytes.
  virtual void ReadSlow(void* buffer, size_t count) = 0;
  [[noreturn]] static void ThrowDataError();
  int32_t ReadPackedIntSlow();
  std::string_view ReadViewSlow(size_t count);

  const uint8_t* FCur = nullptr;
  const uint8_t* FEnd = nullptr;
  uint64_t FStreamLeft = 0;  // bytes still in the stream behind the window
  uint32_t FOptions = 0;
  std::string FScratch;
};

// Reads from a stream through a buffer; records the bytes left in the stream at creation.
class TStmXmlReader : public TBinXmlReader {
 public:
  TStmXmlReader(TStream& stream, size_t bufferSize = kBinXmlBufferSize);

 protected:
  void ReadSlow(void* buffer, size_t count) override;

 private:
  TStream& FStream;
  std::vector<uint8_t> FBuffer;
};

// Reads from bytes in memory; the signature is skipped, not compared.
class TStrXmlReader : public TBinXmlReader {
 public:
  explicit TStrXmlReader(std::string_view bytes);

 protected:
  void ReadSlow(void* buffer, size_t count) override;
};

class TBinXmlWriter {
 public:
  virtual ~TBinXmlWriter() = default;
  TBinXmlWriter(const TBinXmlWriter&) = delete;
  TBinXmlWriter& operator=(const TBinXmlWriter&) = delete;

  uint32_t Options() const noexcept { return FOptions; }

  void Write(const void* buffer, size_t count) {
    if (count <= FBufferSize - FUsed) {
      std::memcpy(FBuffer.get() + FUsed, buffer, count);
      FUsed += count;
      return;
    }
    WriteSlow(buffer, count);
  }
  void WriteByte(uint8_t value) {
    if (FUsed < FBufferSize)
      FBuffer[FUsed++] = value;
    else
      WriteSlow(&value, 1);
  }
  void WritePackedInt(int32_t value);
  void WriteAnsiText(std::string_view text);
  void WriteWideText(std::wstring_view text);
  void WriteOptionText(std::string_view ansiText);
  void WriteValue(const TXmlValue& value);
  // Writes out what is buffered.
  void Flush();

 protected:
  TBinXmlWriter(uint32_t options, size_t bufferSize);
  // Signature and options word; derived writers call it once they can take output.
  void WriteHeader();
  virtual void WriteBlock(const void* buffer, size_t count) = 0;

 private:
  void WriteSlow(const void* buffer, size_t count);
  uint32_t FOptions;
  std::unique_ptr<uint8_t[]> FBuffer;  // not zeroed: only what is written is read
  size_t FBufferSize;
  size_t FUsed = 0;
};

class TStmXmlWriter : public TBinXmlWriter {
 public:
  TStmXmlWriter(TStream& stream, uint32_t options, size_t bufferSize = kBinXmlBufferSize);
  ~TStmXmlWriter() override;

 protected:
  void WriteBlock(const void* buffer, size_t count) override;

 private:
  TStream& FStream;
};

class TStrXmlWriter : public TBinXmlWriter {
 public:
  explicit TStrXmlWriter(uint32_t options, size_t bufferSize = kBinXmlBufferSize);
  // The output so far, after a Flush.
  const std::string& Text() const noexcept { return FText; }
  std::string TakeText() noexcept { return std::move(FText); }

 protected:
  void WriteBlock(const void* buffer, size_t count) override;

 private:
  std::string FText;
};
