#include "support/Streams.h"

#include <cstring>

namespace {
// Moves the position of a memory stream of the given size; -1, and no move, when the new
// position falls outside 0..size (memory streams cannot hold a gap).
int64_t SeekWithin(size_t& position, size_t size, int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::Begin:
      base = 0;
      break;
    case TSeekOrigin::Current:
      base = static_cast<int64_t>(position);
      break;
    case TSeekOrigin::End:
      base = static_cast<int64_t>(size);
      break;
  }
  if ((offset > 0 && base > INT64_MAX - offset)) return -1;
  const int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(size)) return -1;
  position = static_cast<size_t>(target);
  return target;
}

size_t CopyOut(std::string_view bytes, size_t& position, void* buffer, size_t count) {
  if (position >= bytes.size() || count == 0) return 0;
  const size_t n = std::min(count, bytes.size() - position);
  // Tiny reads dominate when the binary XML reader walks a member; keep them cheap.
  if (n == 1)
    *static_cast<char*>(buffer) = bytes[position];
  else
    std::memcpy(buffer, bytes.data() + position, n);
  position += n;
  return n;
}
}  // namespace

int64_t TStream::Size() {
  const int64_t here = Position();
  const int64_t end = Seek(0, TSeekOrigin::End);
  Seek(here, TSeekOrigin::Begin);
  return end;
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const size_t n = Read(out, count);
    if (n == 0) throw EStreamError("Stream read error");
    out += n;
    count -= n;
  }
}

void TStream::WriteBuffer(const void* buffer, size_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

size_t TFastMemoryStream::Read(void* buffer, size_t count) {
  return CopyOut(FBytes, FPosition, buffer, count);
}

size_t TFastMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  if (FPosition + count > FBytes.size()) FBytes.resize(FPosition + count);
  std::memcpy(FBytes.data() + FPosition, buffer, count);
  FPosition += count;
  return count;
}

int64_t TFastMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekWithin(FPosition, FBytes.size(), offset, origin);
}

size_t TFastResourceStream::Read(void* buffer, size_t count) {
  return CopyOut(FBytes, FPosition, buffer, count);
}

int64_t TFastResourceStream::Seek(int64_t offset, TSeekOrigin origin) {
  return SeekWithin(FPosition, FBytes.size(), offset, origin);
}
