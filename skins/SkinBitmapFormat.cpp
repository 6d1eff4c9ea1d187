#include "skins/SkinBitmapFormat.h"

#include <cstring>

namespace skins {

namespace {

uint32_t U32(std::string_view b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t U16(std::string_view b, size_t at) {
  uint16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

}  // namespace

std::optional<TSkinBmpLayout> CheckSkinBmp(std::string_view bytes) {
  constexpr size_t kFileHeader = 14, kInfoHeader = 40;
  if (bytes.size() < kFileHeader + kInfoHeader || bytes.substr(0, 2) != "BM") return std::nullopt;
  const uint32_t offBits = U32(bytes, 10);
  const uint32_t headerSize = U32(bytes, kFileHeader);
  // BITMAPINFOHEADER up to BITMAPV5HEADER; the older core header is not taken.
  if (headerSize < kInfoHeader || headerSize > 124 || kFileHeader + headerSize > bytes.size()) return std::nullopt;
  const int64_t width = static_cast<int32_t>(U32(bytes, 18));
  const int32_t rawHeight = static_cast<int32_t>(U32(bytes, 22));
  const int64_t height = rawHeight < 0 ? -int64_t(rawHeight) : int64_t(rawHeight);
  if (width < 1 || height < 1 || width > kMaxSkinImageSide || height > kMaxSkinImageSide) return std::nullopt;
  const uint16_t planes = U16(bytes, 26), bits = U16(bytes, 28);
  const uint32_t compression = U32(bytes, 30), clrUsed = U32(bytes, 46);
  if (planes != 1 || compression != 0 /* BI_RGB */) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  uint32_t colours = 0;
  if (bits <= 8) {
    colours = clrUsed ? clrUsed : (1u << bits);
    if (colours > (1u << bits)) return std::nullopt;
  }
  const uint64_t paletteAt = kFileHeader + headerSize;
  const uint64_t paletteEnd = paletteAt + uint64_t(colours) * 4;
  const uint64_t rowBytes = ((uint64_t(width) * bits + 31) / 32) * 4;
  const uint64_t imageBytes = rowBytes * uint64_t(height);
  if (paletteEnd > bytes.size() || offBits < paletteEnd || offBits > bytes.size() ||
      imageBytes > bytes.size() - offBits)
    return std::nullopt;
  TSkinBmpLayout layout;
  layout.Width = static_cast<int>(width);
  layout.Height = static_cast<int>(height);
  layout.TopDown = rawHeight < 0;
  layout.Bits = bits;
  layout.Colours = colours;
  layout.HeaderSize = headerSize;
  layout.PaletteOffset = static_cast<size_t>(paletteAt);
  layout.PixelOffset = offBits;
  layout.PixelBytes = static_cast<size_t>(imageBytes);
  return layout;
}

}  // namespace skins
