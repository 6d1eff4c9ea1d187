// Fuzzes the check of BMP members: whatever it accepts lies wholly inside the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "skins/SkinBitmapFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto layout = skins::CheckSkinBmp(bytes);
  if (!layout) return 0;
  if (layout->Width < 1 || layout->Height < 1 || layout->Width > skins::kMaxSkinImageSide ||
      layout->Height > skins::kMaxSkinImageSide)
    std::abort();
  if (layout->PaletteOffset + size_t(layout->Colours) * 4 > size) std::abort();
  if (layout->PixelOffset > size || layout->PixelBytes > size - layout->PixelOffset) std::abort();
  const size_t row = ((size_t(layout->Width) * layout->Bits + 31) / 32) * 4;
  if (row * size_t(layout->Height) != layout->PixelBytes) std::abort();
  // Touch every byte the loader would copy.
  volatile uint8_t sum = 0;
  for (size_t i = 0; i < layout->PixelBytes; ++i) sum = sum + data[layout->PixelOffset + i];
  return 0;
}
