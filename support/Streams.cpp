#include "support/Streams.h"

#include <cstring>

namespace {
// The new position for a stream of the given size, or -1 when it falls outside 0..size
// (memory streams cannot hold a gap).
int64_t NewPosition(int64_t current, int64_t size, int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::Begin:
      base = 0;
      break;
    case TSeekOrigin::Current:
      base = current;
      break;
    case TSeekOrigin::End:
      base = size;
      break;
  }
  if ((offset > 0 && base > INT64_MAX - offset)) return -1;
  const int64_t target = base + offset;
  return (target < 0 || target > size) ? -1 : target;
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
  const int64_t target =
      NewPosition(static_cast<int64_t>(FPosition), static_cast<int64_t>(FBytes.size()), offset, origin);
  if (target >= 0) FPosition = static_cast<size_t>(target);
  return target;
}

size_t TFastResourceStream::Read(void* buffer, size_t count) {
  return CopyOut(FBytes, FPosition, buffer, count);
}

int64_t TFastResourceStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t target =
      NewPosition(static_cast<int64_t>(FPosition), static_cast<int64_t>(FBytes.size()), offset, origin);
  if (target >= 0) FPosition = static_cast<size_t>(target);
  return target;
}
