// BMP images of skin packages and user skin folders: outside input, checked before use.
#pragma once

#include <windows.h>

#include <string_view>

#include "skins/SkinBitmapFormat.h"

namespace skins {

// A DIB section of the file's own depth (1, 4, 8, 24 or 32 bits, uncompressed); nullptr when the
// headers, palette, depth, dimensions or pixel data do not fit the bytes.
HBITMAP LoadSkinBmp(std::string_view bytes);

}  // namespace skins
