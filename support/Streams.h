// Byte streams under the storage: a small abstract stream and the in-memory kinds. File
// streams live with the configuration path resolver (ResourceReader).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

enum class TSeekOrigin { Begin, Current, End };

// A failed ReadBuffer / WriteBuffer or a file that cannot be opened.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Up to count bytes; returns how many were read (0 at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Returns how many bytes were written.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // New position, or -1 when the stream cannot seek there.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();

  // Ends a write: for a stream that replaces a file, the new content takes the file's place
  // only here. False when the data could not be stored. Other streams have nothing to do.
  virtual bool Commit() { return true; }

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  // Exactly count bytes, or EStreamError.
  void ReadBuffer(void* buffer, size_t count);
  void WriteBuffer(const void* buffer, size_t count);
};

// A stream over bytes it owns (grows on write).
class TFastMemoryStream : public TStream {
 public:
  TFastMemoryStream() = default;
  explicit TFastMemoryStream(std::string bytes) : FBytes(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }

  const std::string& Bytes() const { return FBytes; }
  std::string& Bytes() { return FBytes; }

 private:
  std::string FBytes;
  size_t FPosition = 0;
};

// A read-only stream over memory that someone else keeps alive (a linked resource).
class TFastResourceStream : public TStream {
 public:
  explicit TFastResourceStream(std::string_view bytes) : FBytes(bytes) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void*, size_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }

 private:
  std::string_view FBytes;
  size_t FPosition = 0;
};
