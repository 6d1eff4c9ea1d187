// The layout of a BMP member of a skin package, checked against its bytes before anything is
// made of it (packages and user skin folders are outside input).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace skins {

// The largest side a skin image may have.
constexpr int kMaxSkinImageSide = 1024;

struct TSkinBmpLayout {
  int Width = 0, Height = 0;  // Height is positive; TopDown tells the row order
  bool TopDown = false;
  int Bits = 0;               // 1, 4, 8, 24 or 32
  uint32_t Colours = 0;       // palette entries (depths up to 8)
  size_t HeaderSize = 0;      // the info header's own size
  size_t PaletteOffset = 0;   // in the bytes
  size_t PixelOffset = 0;
  size_t PixelBytes = 0;      // rows padded to 4 bytes
};

// Headers, depth, compression, palette, dimensions (1..kMaxSkinImageSide) and pixel data all
// within the bytes; nullopt otherwise.
std::optional<TSkinBmpLayout> CheckSkinBmp(std::string_view bytes);

}  // namespace skins
