#include "support/crc_32.h"
#include "support/AnsiCodePage.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace {
constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = static_cast<unsigned char>((c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c);
  return table;
}
constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
}  // namespace

uint32_t BufCrc32(const void* buffer, size_t length, uint32_t previous) {
  if (!buffer || length == 0) return previous;
  return static_cast<uint32_t>(crc32_z(previous, static_cast<const Bytef*>(buffer), length));
}

uint32_t Crc32Shift(size_t length) {
  return static_cast<uint32_t>(crc32_combine_gen(static_cast<z_off_t>(length)));
}

uint32_t CombineCrc32(uint32_t first, uint32_t second, uint32_t secondShift) {
  return static_cast<uint32_t>(crc32_combine_op(first, second, secondShift));
}

uint32_t StrCrc32(std::string_view text) {
  return BufCrc32(text.data(), text.size(), 0);
}

uint32_t StrCrc32NoCase(std::string_view text) {
  // Upper-cased a block at a time so that zlib's fast loop still does the work.
  unsigned char block[256];
  uint32_t crc = 0;
  size_t done = 0;
  while (done < text.size()) {
    const size_t n = std::min(sizeof(block), text.size() - done);
    for (size_t i = 0; i < n; ++i) block[i] = kUpper[static_cast<unsigned char>(text[done + i])];
    crc = BufCrc32(block, n, crc);
    done += n;
  }
  return crc;
}

uint32_t FileCrc32(const std::string& path) {
#ifdef _WIN32
  std::unique_ptr<std::FILE, FileCloser> file(::_wfopen(AnsiTextToWide(path).c_str(), L"rb"));
#else
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
#endif
  if (!file) return 0;
  unsigned char buffer[4096];
  uint32_t crc = 0;
  for (;;) {
    const size_t n = std::fread(buffer, 1, sizeof(buffer), file.get());
    if (n == 0) break;
    crc = BufCrc32(buffer, n, crc);
  }
  return crc;
}
