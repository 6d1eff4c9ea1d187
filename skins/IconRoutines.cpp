#include "skins/IconRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "skins/GdiPlus.h"
#include "support/Handles.h"
#include "support/DibInfo.h"

namespace skins {

namespace {

constexpr int kFrame = 2;

struct BitmapSize {
  int width = 0, height = 0, bits = 0;
};

BitmapSize SizeOf(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || ::GetObjectA(bitmap, sizeof(info), &info) != sizeof(info)) return {};
  return {info.bmWidth, info.bmHeight, info.bmBitsPixel * info.bmPlanes};
}

// The bitmap's pixels as top-down 32-bit values (0xAARRGGBB); empty on failure.
std::vector<uint32_t> ReadPixels(HBITMAP bitmap, const BitmapSize& size) {
  if (size.width <= 0 || size.height <= 0 || size.width > 0x4000 || size.height > 0x4000) return {};
  std::vector<uint32_t> pixels(size_t(size.width) * size.height);
  BITMAPINFO info = TopDown32BitDibInfo(size.width, size.height);
  // A memory device context: the screen's own costs a trip to the window manager each time (a
  // skin load reads hundreds of bitmaps), and the bits read are the same.
  HDC memory = ::CreateCompatibleDC(nullptr);
  if (!memory) return {};
  const int rows = ::GetDIBits(memory, bitmap, 0, size.height, pixels.data(), &info, DIB_RGB_COLORS);
  ::DeleteDC(memory);
  if (rows != size.height) return {};
  return pixels;
}

// A top-down 32-bit DIB section holding the pixels.
HBITMAP MakeDib(int width, int height, const std::vector<uint32_t>& pixels) {
  const BITMAPINFO info = TopDown32BitDibInfo(width, height);
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib && bits) std::memcpy(bits, pixels.data(), pixels.size() * sizeof(uint32_t));
  ::GdiFlush();
  return dib;
}

struct Piece {
  int dx, dy, dw, dh, sx, sy, sw, sh;
  COLORREF transparent;
};

// The nine pieces of a source rectangle over a target rectangle, centre first.
std::vector<Piece> NineSlices(int tl, int tt, int tw, int th, int sl, int st, int sw, int sh, HDC source,
                              COLORREF key) {
  const int f = kFrame;
  auto at = [&](int x, int y) { return source ? ::GetPixel(source, x, y) : key; };
  const COLORREF topLeft = at(sl, st), topRight = at(sl + sw - 1, st), bottomLeft = at(sl, st + sh - 1),
                 bottomRight = at(sl + sw - 1, st + sh - 1);
  const int tcw = tw - 2 * f, tch = th - 2 * f, scw = sw - 2 * f, sch = sh - 2 * f;
  return {
      {tl + f, tt + f, tcw, tch, sl + f, st + f, scw, sch, key},
      {tl, tt, f, f, sl, st, f, f, topLeft},
      {tl + tw - f, tt, f, f, sl + sw - f, st, f, f, topRight},
      {tl, tt + th - f, f, f, sl, st + sh - f, f, f, bottomLeft},
      {tl + tw - f, tt + th - f, f, f, sl + sw - f, st + sh - f, f, f, bottomRight},
      {tl, tt + f, f, tch, sl, st + f, f, sch, topLeft},                      // left edge
      {tl + tw - f, tt + f, f, tch, sl + sw - f, st + f, f, sch, bottomRight},  // right edge
      {tl + f, tt, tcw, f, sl + f, st, scw, f, topRight},                     // top edge
      {tl + f, tt + th - f, tcw, f, sl + f, st + sh - f, scw, f, bottomLeft},   // bottom edge
  };
}

bool FrameSizesUsable(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
  return sourceWidth >= 2 * kFrame && sourceHeight >= 2 * kFrame && targetWidth >= 2 * kFrame &&
         targetHeight >= 2 * kFrame;
}

// The monochrome mask of top-down ARGB pixels: a hole where the alpha is 0, or no hole at all
// when no pixel has alpha (a picture without one is opaque). Rows of a monochrome bitmap are
// whole words.
HBITMAP AlphaMask(int width, int height, const std::vector<uint32_t>& pixels) {
  const size_t stride = (static_cast<size_t>(width) + 15) / 16 * 2;
  std::vector<uint8_t> holes(stride * height, 0);
  const bool alpha = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; });
  if (alpha)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((pixels[size_t(y) * width + x] >> 24) == 0)
          holes[size_t(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return ::CreateBitmap(width, height, 1, 1, holes.data());
}

}  // namespace

bool DrawSkinFrame(HDC target, int targetLeft, int targetTop, COLORREF key, int sourceHeight, int sourceWidth,
                   int sourceTop, int sourceLeft, HDC source, int targetHeight, int targetWidth) {
  if (!FrameSizesUsable(sourceWidth, sourceHeight, targetWidth, targetHeight)) return false;
  TUniqueGdiObject brush(::CreateSolidBrush(key));
  const RECT whole{targetLeft, targetTop, targetLeft + targetWidth, targetTop + targetHeight};
  ::FillRect(target, &whole, static_cast<HBRUSH>(brush.get()));
  bool ok = true;
  for (const Piece& p : NineSlices(targetLeft, targetTop, targetWidth, targetHeight, sourceLeft, sourceTop,
                                   sourceWidth, sourceHeight, source, key)) {
    if (p.dw <= 0 || p.dh <= 0 || p.sw <= 0 || p.sh <= 0) continue;
    ok &= ::TransparentBlt(target, p.dx, p.dy, p.dw, p.dh, source, p.sx, p.sy, p.sw, p.sh, p.transparent) != FALSE;
  }
  return ok;
}

bool DrawSkinFrameAlpha(HDC target, int targetLeft, int targetTop, bool whole, int sourceHeight, int sourceWidth,
                        int sourceTop, int sourceLeft, HDC source, int targetHeight, int targetWidth) {
  if (!FrameSizesUsable(sourceWidth, sourceHeight, targetWidth, targetHeight)) return false;
  // Constant alpha 255 without per-pixel blending: a stretched copy that keeps the alpha bytes.
  const BLENDFUNCTION copy{AC_SRC_OVER, 0, 255, 0};
  if (whole)
    return ::AlphaBlend(target, targetLeft, targetTop, targetWidth, targetHeight, source, sourceLeft, sourceTop,
                        sourceWidth, sourceHeight, copy) != FALSE;
  bool ok = true;
  for (const Piece& p : NineSlices(targetLeft, targetTop, targetWidth, targetHeight, sourceLeft, sourceTop,
                                   sourceWidth, sourceHeight, nullptr, 0)) {
    if (p.dw <= 0 || p.dh <= 0 || p.sw <= 0 || p.sh <= 0) continue;
    ok &= ::AlphaBlend(target, p.dx, p.dy, p.dw, p.dh, source, p.sx, p.sy, p.sw, p.sh, copy) != FALSE;
  }
  return ok;
}

bool BitmapHasAlpha(HBITMAP colour, HBITMAP mask) {
  const BitmapSize size = SizeOf(colour);
  if (size.bits != 32) return false;
  const auto pixels = ReadPixels(colour, size);
  if (pixels.empty()) return false;
  std::vector<uint32_t> maskPixels;
  if (mask) {
    BitmapSize maskSize = SizeOf(mask);
    maskSize.height = std::min(maskSize.height, size.height);
    if (maskSize.width != size.width || maskSize.height != size.height) return false;
    maskPixels = ReadPixels(mask, maskSize);
  }
  for (size_t i = 0; i < pixels.size(); ++i) {
    const bool underBlack = maskPixels.empty() || (maskPixels[i] & 0xFFFFFF) == 0;
    if (underBlack && (pixels[i] >> 24) != 0) return true;
  }
  return false;
}

namespace {

// A colour icon's bitmaps and pixels: its colours (0xAARRGGBB, the alpha only when the picture
// has one) and its mask (non-zero where the pixel is transparent).
struct TIconBits {
  TUniqueGdiObject Colour, Mask;
  BitmapSize Size;
  std::vector<uint32_t> Colours, Masks;
  bool HasAlpha = false;
};

std::optional<TIconBits> ReadIconBits(HICON icon) {
  ICONINFO ii{};
  if (!icon || !::GetIconInfo(icon, &ii)) return std::nullopt;
  TIconBits bits;
  bits.Colour.reset(ii.hbmColor);
  bits.Mask.reset(ii.hbmMask);
  // Monochrome icons keep both halves in the mask and have no colour of their own.
  if (!ii.hbmColor || !ii.hbmMask) return std::nullopt;
  bits.Size = SizeOf(ii.hbmColor);
  bits.Colours = ReadPixels(ii.hbmColor, bits.Size);
  bits.Masks = ReadPixels(ii.hbmMask, {bits.Size.width, bits.Size.height, 1});
  if (bits.Colours.empty() || bits.Masks.size() != bits.Colours.size()) return std::nullopt;
  // BitmapHasAlpha's answer from the pixels just read.
  if (bits.Size.bits == 32)
    for (size_t i = 0; i < bits.Colours.size() && !bits.HasAlpha; ++i)
      bits.HasAlpha = (bits.Masks[i] & 0xFFFFFF) == 0 && (bits.Colours[i] >> 24) != 0;
  return bits;
}

// The pixel of an unmasked place with its alpha: its own, or opaque for a picture without one.
uint32_t WithAlpha(const TIconBits& bits, size_t i) {
  uint32_t v = bits.Size.bits == 32 ? bits.Colours[i] : bits.Colours[i] & 0xFFFFFF;
  if (!bits.HasAlpha) v |= 0xFF000000u;
  return v;
}

}  // namespace

HICON TransformIconPixels(HICON icon, const std::function<uint32_t(uint32_t)>& function) {
  const auto bits = ReadIconBits(icon);
  if (!bits) return nullptr;
  std::vector<uint32_t> result(bits->Colours.size());
  for (size_t i = 0; i < result.size(); ++i)
    if ((bits->Masks[i] & 0xFFFFFF) == 0) result[i] = function(WithAlpha(*bits, i));
  TUniqueGdiObject dib(MakeDib(bits->Size.width, bits->Size.height, result));
  if (!dib) return nullptr;
  int width = bits->Size.width, height = bits->Size.height;
  return IconFromBitmaps(static_cast<HBITMAP>(dib.get()), static_cast<HBITMAP>(bits->Mask.get()), width, -1, height);
}

std::vector<uint32_t> IconToArgb(HICON icon, int& width, int& height) {
  width = height = 0;
  const auto bits = ReadIconBits(icon);
  if (!bits) return {};
  std::vector<uint32_t> pixels(bits->Colours.size());
  for (size_t i = 0; i < pixels.size(); ++i)
    if ((bits->Masks[i] & 0xFFFFFF) == 0) pixels[i] = WithAlpha(*bits, i);
  width = bits->Size.width;
  height = bits->Size.height;
  return pixels;
}

HICON IconFromArgb(int width, int height, const std::vector<uint32_t>& pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return nullptr;
  TUniqueGdiObject dib(MakeDib(width, height, pixels));
  if (!dib) return nullptr;
  return IconFromBitmaps(static_cast<HBITMAP>(dib.get()), nullptr, width, -1, height);
}

HICON InvertIcon(HICON icon) {
  return TransformIconPixels(icon, [](uint32_t v) { return (0xFFFFFFu - (v & 0xFFFFFFu)) | (v & 0xFF000000u); });
}

HICON GrayscaleIcon(HICON icon) {
  return TransformIconPixels(icon, [](uint32_t v) {
    const double r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    const auto grey = static_cast<uint32_t>(std::lround(0.2126 * r + 0.7152 * g + 0.0722 * b));
    return (v & 0xFF000000u) | (grey * 0x010101u);
  });
}

HICON IconFromShownPixels(int width, int height, const std::vector<uint32_t>& pixels) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return nullptr;
  if (std::none_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; })) return nullptr;
  TUniqueGdiObject colour(MakeDib(width, height, pixels));
  TUniqueGdiObject mask(AlphaMask(width, height, pixels));
  if (!colour || !mask) return nullptr;
  ICONINFO ii{TRUE, 0, 0, static_cast<HBITMAP>(mask.get()), static_cast<HBITMAP>(colour.get())};
  return ::CreateIconIndirect(&ii);
}

HICON MakeDesaturatedIcon(HICON icon, int width, int height, std::vector<uint32_t>* pixels) {
  if (!icon || width <= 0 || height <= 0) return nullptr;
  auto drawn = NewGdiplusBitmap(width, height, PixelFormat32bppARGB);
  {
    auto graphics = NewGraphicsForImage(drawn.get());
    graphics->Clear(ColorToARGB(0xFF00FF));
    HDC dc = graphics->GetHDC();
    if (!dc) return nullptr;
    ::DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    graphics->ReleaseHDC(dc);
  }
  auto attributes = NewImageAttributes();
  attributes->SetColorKey(0xFFFF00FFu, 0xFFFF00FFu);
  ColorMatrix matrix;
  // Every output channel takes the source alpha: opaque pixels turn white, partly
  // transparent ones grey with the same alpha.
  for (int column = 0; column < 4; ++column) matrix.m[3][column] = 1.0f;
  matrix.m[4][4] = 1.0f;
  attributes->SetColorMatrix(matrix);
  auto silhouette = NewGdiplusBitmap(width, height, PixelFormat32bppARGB);
  {
    auto graphics = NewGraphicsForImage(silhouette.get());
    if (graphics->DrawImage(drawn.get(), MakeRectI(0, 0, width, height), 0, 0, width, height, UnitPixel,
                            attributes.get()) != Ok)
      return nullptr;
  }
  // Made from the pixels it holds, which are then known without reading the icon back (a trip to
  // the window manager for each of a skin's hundred pictures). Masked pixels read back as 0.
  std::vector<uint32_t> shown = silhouette->ReadArgb();
  for (uint32_t& pixel : shown)
    if ((pixel >> 24) == 0) pixel = 0;
  if (HICON made = IconFromShownPixels(width, height, shown)) {
    if (pixels) *pixels = std::move(shown);
    return made;
  }
  // Nothing shows: the picture stays what the bitmap makes of itself.
  return silhouette->CreateHICON();
}

namespace {

// The picture with the key colour (clNone: its bottom-left pixel) transparent and the rest opaque.
std::vector<uint32_t> KeyedArgb(HBITMAP bitmap, COLORREF key, int& width, int& height) {
  const BitmapSize size = SizeOf(bitmap);
  width = height = 0;
  auto pixels = ReadPixels(bitmap, size);
  if (pixels.empty()) return {};
  const uint32_t keyValue =
      key == clNone ? pixels[size_t(size.height - 1) * size.width] & 0xFFFFFF : SwapRedBlue(key) & 0xFFFFFF;
  for (auto& p : pixels) p = (p & 0xFFFFFF) == keyValue ? 0 : (p & 0xFFFFFF) | 0xFF000000u;
  width = size.width;
  height = size.height;
  return pixels;
}

}  // namespace

HBITMAP BitmapToARGB(HBITMAP bitmap, COLORREF key) {
  int width = 0, height = 0;
  const auto pixels = KeyedArgb(bitmap, key, width, height);
  return pixels.empty() ? nullptr : MakeDib(width, height, pixels);
}

std::vector<uint32_t> BitmapSilhouette(HBITMAP bitmap, int& width, int& height) {
  width = height = 0;
  const BitmapSize size = SizeOf(bitmap);
  // Monochrome and 32-bit pictures become icons by other rules (BitmapToIcon).
  if (size.bits == 1 || size.bits == 32) return {};
  auto pixels = KeyedArgb(bitmap, clNone, width, height);
  for (auto& p : pixels) p = p ? 0xFFFFFFFFu : 0;
  return pixels;
}

HIMAGELIST CreateImageList(int width, int height, int count, bool mirror, bool mask) {
  HDC screen = ::GetDC(nullptr);
  const int depth = ::GetDeviceCaps(screen, PLANES) * ::GetDeviceCaps(screen, BITSPIXEL);
  ::ReleaseDC(nullptr, screen);
  UINT flags = depth > 8 ? ILC_COLOR32 : ILC_COLORDDB;
  if (mask) flags |= ILC_MASK;
  if (mirror) flags |= 0x2000;  // ILC_MIRROR
  return ::ImageList_Create(width, height, flags, count, count);
}

HICON IconFromBitmaps(HBITMAP colour, HBITMAP mask, int& width, int index, int& height) {
  const BitmapSize size = SizeOf(colour);
  if (size.width <= 0 || size.height <= 0) return nullptr;
  if (width == 0) width = size.width;
  if (height == 0) height = size.height;
  if (width <= 0 || height <= 0) return nullptr;
  if (!mask && size.bits == 32 && width == size.width && height == size.height && index <= 0) {
    // One 32-bit picture at its own size: the icon is made from it directly, the same picture an
    // image list would give, without building one per icon. The mask is told from the alpha: the
    // colour bitmap as its own mask makes every white pixel a hole.
    const auto pixels = ReadPixels(colour, size);
    TUniqueGdiObject mask(pixels.empty() ? nullptr : AlphaMask(size.width, size.height, pixels));
    ICONINFO ii{TRUE, 0, 0, static_cast<HBITMAP>(mask.get()), colour};
    if (mask)
      if (HICON icon = ::CreateIconIndirect(&ii)) return icon;
  }
  HIMAGELIST list = CreateImageList(width, height, 1, false, mask != nullptr);
  if (!list) return nullptr;
  HICON icon = nullptr;
  const int added = ::ImageList_Add(list, colour, mask);
  if (added >= 0) icon = ::ImageList_GetIcon(list, index == -1 ? added : index, ILD_NORMAL);
  ::ImageList_Destroy(list);
  return icon;
}

HICON BitmapToIcon(HBITMAP bitmap, int& width, int& height, int index, COLORREF key) {
  const BitmapSize size = SizeOf(bitmap);
  if (size.width <= 0 || size.height <= 0) return nullptr;
  if (size.bits == 1) {
    // Black pixels of a monochrome picture draw in the button-text colour; the key colour
    // (default: the bottom-left pixel) is transparent.
    auto pixels = ReadPixels(bitmap, size);
    if (pixels.empty()) return nullptr;
    const uint32_t keyValue =
        key == clNone ? pixels[size_t(size.height - 1) * size.width] & 0xFFFFFF : SwapRedBlue(key) & 0xFFFFFF;
    const uint32_t text = SwapRedBlue(::GetSysColor(COLOR_BTNTEXT)) & 0xFFFFFF;
    std::vector<uint32_t> colours(pixels.size()), masks(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t p = pixels[i] & 0xFFFFFF;
      if (p == keyValue) {
        masks[i] = 0xFFFFFF;
      } else {
        colours[i] = p == 0 ? text : p;
      }
    }
    TUniqueGdiObject colour(MakeDib(size.width, size.height, colours));
    TUniqueGdiObject maskColour(MakeDib(size.width, size.height, masks));
    TUniqueGdiObject mask(::CreateBitmap(size.width, size.height, 1, 1, nullptr));
    if (!colour || !maskColour || !mask) return nullptr;
    HDC from = ::CreateCompatibleDC(nullptr), to = ::CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = ::SelectObject(from, maskColour.get()), oldTo = ::SelectObject(to, mask.get());
    ::BitBlt(to, 0, 0, size.width, size.height, from, 0, 0, SRCCOPY);
    ::SelectObject(from, oldFrom);
    ::SelectObject(to, oldTo);
    ::DeleteDC(from);
    ::DeleteDC(to);
    return IconFromBitmaps(static_cast<HBITMAP>(colour.get()), static_cast<HBITMAP>(mask.get()), width, index,
                           height);
  }
  if (size.bits == 32) return IconFromBitmaps(bitmap, nullptr, width, index, height);
  TUniqueGdiObject argb(BitmapToARGB(bitmap, key));
  if (!argb) return nullptr;
  return IconFromBitmaps(static_cast<HBITMAP>(argb.get()), nullptr, width, index, height);
}

uint32_t FirstUnusedColor(const std::vector<uint32_t>& pixels) {
  std::vector<uint32_t> sorted;
  sorted.reserve(pixels.size());
  for (uint32_t p : pixels) sorted.push_back(p & 0xFFFFFF);
  std::sort(sorted.begin(), sorted.end());
  uint32_t key = 1;
  for (uint32_t p : sorted) {
    if (p == key) ++key;
    else if (p > key) break;
  }
  return key;
}

HICON ThemePartToIcon(const std::wstring& className, int part, int state, int dpi, int size) {
  using TIsThemeActive = BOOL(WINAPI*)();
  using TOpenThemeData = HANDLE(WINAPI*)(HWND, LPCWSTR);
  using TOpenThemeDataForDpi = HANDLE(WINAPI*)(HWND, LPCWSTR, UINT);
  using TCloseThemeData = HRESULT(WINAPI*)(HANDLE);
  using TGetThemePartSize = HRESULT(WINAPI*)(HANDLE, HDC, int, int, const RECT*, int, SIZE*);
  using TDrawThemeBackground = HRESULT(WINAPI*)(HANDLE, HDC, int, int, const RECT*, const RECT*);
  HMODULE uxtheme = ::GetModuleHandleW(L"uxtheme.dll");
  if (!uxtheme) uxtheme = ::LoadLibraryW(L"uxtheme.dll");
  if (!uxtheme || size <= 0 || size > 256) return nullptr;
  auto bind = [&](const char* name) { return reinterpret_cast<void*>(::GetProcAddress(uxtheme, name)); };
  const auto isThemeActive = reinterpret_cast<TIsThemeActive>(bind("IsThemeActive"));
  const auto open = reinterpret_cast<TOpenThemeData>(bind("OpenThemeData"));
  const auto openForDpi = reinterpret_cast<TOpenThemeDataForDpi>(bind("OpenThemeDataForDpi"));
  const auto close = reinterpret_cast<TCloseThemeData>(bind("CloseThemeData"));
  const auto partSize = reinterpret_cast<TGetThemePartSize>(bind("GetThemePartSize"));
  const auto draw = reinterpret_cast<TDrawThemeBackground>(bind("DrawThemeBackground"));
  if (!isThemeActive || !isThemeActive() || !open || !close || !partSize || !draw) return nullptr;
  HANDLE theme = nullptr;
  if (openForDpi) {
    theme = openForDpi(nullptr, className.c_str(), static_cast<UINT>(dpi));
    HDC screen = ::GetDC(nullptr);
    const int systemDpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    if (systemDpi > 0) size = ::MulDiv(size, dpi, systemDpi);
    if (size <= 0 || size > 256) size = std::clamp(size, 1, 256);
  } else {
    theme = open(nullptr, className.c_str());
  }
  if (!theme) return nullptr;
  HICON icon = nullptr;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  TUniqueGdiObject bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (bitmap && bits) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, bitmap.get());
    SIZE natural{size, size};
    partSize(theme, dc, part, state, nullptr, 1 /* TS_DRAW */, &natural);
    RECT rect{0, 0, size, size};
    ::InflateRect(&rect, (natural.cx - size) / 2, (natural.cy - size) / 2);
    auto* pixels = static_cast<uint32_t*>(bits);
    std::fill(pixels, pixels + size * size, 0u);
    draw(theme, dc, part, state, &rect, nullptr);
    ::GdiFlush();
    const uint32_t key = FirstUnusedColor(std::vector<uint32_t>(pixels, pixels + size * size));
    std::fill(pixels, pixels + size * size, key);
    draw(theme, dc, part, state, &rect, nullptr);
    ::GdiFlush();
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    int w = 0, h = 0;
    icon = BitmapToIcon(static_cast<HBITMAP>(bitmap.get()), w, h, -1, SwapRedBlue(key));
  }
  close(theme);
  return icon;
}

}  // namespace skins
