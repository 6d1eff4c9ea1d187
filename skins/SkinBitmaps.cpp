#include "skins/SkinBitmaps.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "skins/SkinBitmapFormat.h"

namespace skins {

HBITMAP LoadSkinBmp(std::string_view bytes) {
  const auto layout = CheckSkinBmp(bytes);
  if (!layout) return nullptr;
  BITMAPINFOHEADER header;
  std::memcpy(&header, bytes.data() + 14, sizeof(header));
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + size_t(layout->Colours) * 4);
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biClrUsed = layout->Colours;
  header.biSizeImage = static_cast<DWORD>(layout->PixelBytes);
  std::memcpy(info.data(), &header, sizeof(header));
  if (layout->Colours)
    std::memcpy(info.data() + sizeof(header), bytes.data() + layout->PaletteOffset, size_t(layout->Colours) * 4);
  void* pixels = nullptr;
  HBITMAP dib = ::CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &pixels,
                                   nullptr, 0);
  if (!dib || !pixels) {
    if (dib) ::DeleteObject(dib);
    return nullptr;
  }
  std::memcpy(pixels, bytes.data() + layout->PixelOffset, layout->PixelBytes);
  ::GdiFlush();
  return dib;
}

}  // namespace skins
