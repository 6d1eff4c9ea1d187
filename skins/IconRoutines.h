// Turning bitmaps of every colour depth into icons, stretching caption-button backgrounds by a
// 9-slice rule, and deriving inverted, grey and desaturated copies of icons. Every icon and
// bitmap returned belongs to the caller.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace skins {

// Asks for the bitmap's bottom-left pixel as key colour.
constexpr COLORREF clNone = 0x1FFFFFFF;

// Exchanges bits 0-7 and 16-23: colour value <-> colour part of an ARGB value.
constexpr uint32_t SwapRedBlue(uint32_t value) {
  return (value & 0xFF00FF00u) | ((value & 0xFF) << 16) | ((value >> 16) & 0xFF);
}

// The source and the target are cut into a 2-pixel frame and a centre: corners are copied,
// edges stretched along their length, the centre stretched both ways. Sources under 4 pixels in
// either direction are refused (false): they have no centre to stretch.
bool DrawSkinFrame(HDC target, int targetLeft, int targetTop, COLORREF key, int sourceHeight, int sourceWidth,
                   int sourceTop, int sourceLeft, HDC source, int targetHeight, int targetWidth);
// The same as a stretched copy that keeps the source's alpha; whole stretches in one piece.
bool DrawSkinFrameAlpha(HDC target, int targetLeft, int targetTop, bool whole, int sourceHeight, int sourceWidth,
                        int sourceTop, int sourceLeft, HDC source, int targetHeight, int targetWidth);

bool BitmapHasAlpha(HBITMAP colour, HBITMAP mask);
HICON TransformIconPixels(HICON icon, const std::function<uint32_t(uint32_t)>& function);
// A colour icon's pixels as top-down 0xAARRGGBB values with straight alpha (masked pixels 0, an
// icon without alpha opaque elsewhere), and an icon made back from such pixels; nothing for a
// monochrome icon or pixels that do not fill the size.
std::vector<uint32_t> IconToArgb(HICON icon, int& width, int& height);
HICON IconFromArgb(int width, int height, const std::vector<uint32_t>& pixels);
HICON InvertIcon(HICON icon);
HICON GrayscaleIcon(HICON icon);
// An icon of straight-alpha pixels, masked where their alpha is 0; none when no pixel shows.
HICON IconFromShownPixels(int width, int height, const std::vector<uint32_t>& pixels);
// A white silhouette: every channel takes the pixel's alpha. pixels, when given, receives what
// IconToArgb would read back from it, so that nobody needs to.
HICON MakeDesaturatedIcon(HICON icon, int width, int height, std::vector<uint32_t>* pixels = nullptr);
HBITMAP BitmapToARGB(HBITMAP bitmap, COLORREF key);
// The white silhouette (MakeDesaturatedIcon) of the icon BitmapToIcon makes of a picture with
// its own key colour, from the picture itself; none for monochrome and 32-bit pictures.
std::vector<uint32_t> BitmapSilhouette(HBITMAP bitmap, int& width, int& height);
HICON IconFromBitmaps(HBITMAP colour, HBITMAP mask, int& width, int index, int& height);
HICON BitmapToIcon(HBITMAP bitmap, int& width, int& height, int index, COLORREF key);
HIMAGELIST CreateImageList(int width, int height, int count, bool mirror, bool mask);
// A visual-style part drawn at its natural size, centred in a size x size icon; none without
// visual styles or theme data for the class.
HICON ThemePartToIcon(const std::wstring& className, int part, int state, int dpi, int size);
// The first colour value from 1 up that no pixel has (what ThemePartToIcon keys with).
uint32_t FirstUnusedColor(const std::vector<uint32_t>& pixels);

}  // namespace skins
