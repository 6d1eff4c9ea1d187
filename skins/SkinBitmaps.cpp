#include "skins/SkinBitmaps.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace skins {

namespace {

uint32_t U32(std::string_view b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

}  // namespace

HBITMAP LoadSkinBmp(std::string_view bytes) {
  constexpr size_t kFileHeader = 14;
  if (bytes.size() < kFileHeader + sizeof(BITMAPINFOHEADER) || bytes.substr(0, 2) != "BM") return nullptr;
  const uint32_t offBits = U32(bytes, 10);
  const uint32_t headerSize = U32(bytes, kFileHeader);
  // BITMAPINFOHEADER up to BITMAPV5HEADER; the older core header is not taken.
  if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > 124 || kFileHeader + headerSize > bytes.size()) return nullptr;
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes.data() + kFileHeader, sizeof(header));
  const int64_t width = header.biWidth;
  const int64_t height = header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight);
  if (width < 1 || height < 1 || width > kMaxSkinImageSide || height > kMaxSkinImageSide) return nullptr;
  if (header.biPlanes != 1 || header.biCompression != BI_RGB) return nullptr;
  const int bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
  uint32_t colours = 0;
  if (bits <= 8) {
    colours = header.biClrUsed ? header.biClrUsed : (1u << bits);
    if (colours > (1u << bits)) return nullptr;
  }
  const uint64_t paletteAt = kFileHeader + headerSize;
  const uint64_t paletteEnd = paletteAt + uint64_t(colours) * 4;
  const uint64_t rowBytes = ((uint64_t(width) * bits + 31) / 32) * 4;
  const uint64_t imageBytes = rowBytes * uint64_t(height);
  if (paletteEnd > bytes.size() || offBits < paletteEnd || offBits > bytes.size() ||
      imageBytes > bytes.size() - offBits)
    return nullptr;

  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + size_t(colours) * 4);
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biClrUsed = colours;
  header.biSizeImage = static_cast<DWORD>(imageBytes);
  std::memcpy(info.data(), &header, sizeof(header));
  if (colours) std::memcpy(info.data() + sizeof(header), bytes.data() + paletteAt, size_t(colours) * 4);
  void* pixels = nullptr;
  HBITMAP dib = ::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels,
                                   nullptr, 0);
  if (!dib || !pixels) {
    if (dib) ::DeleteObject(dib);
    return nullptr;
  }
  std::memcpy(pixels, bytes.data() + offBits, size_t(imageBytes));
  ::GdiFlush();
  return dib;
}

}  // namespace skins
