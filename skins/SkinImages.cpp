#include "skins/SkinImages.h"

#include <uxtheme.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "skins/GdiPlus.h"
#include "skins/IconRoutines.h"
#include "skins/MSStyles.h"
#include "skins/SkinBitmaps.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/ResourceReader.h"
#include "support/Version.h"
#include "support/WinFuncsPlacement.h"

namespace skins {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

using TIsThemeActive = BOOL(WINAPI*)();
using TOpenThemeData = HANDLE(WINAPI*)(HWND, LPCWSTR);
using TCloseThemeData = HRESULT(WINAPI*)(HANDLE);

template <class T>
T Uxtheme(const char* name) {
  HMODULE module = ::GetModuleHandleW(L"uxtheme.dll");
  if (!module) module = ::LoadLibraryW(L"uxtheme.dll");
  return module ? reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

bool StylesActive() {
  static const auto isAppThemed = Uxtheme<TIsThemeActive>("IsAppThemed");
  static const auto isThemeActive = Uxtheme<TIsThemeActive>("IsThemeActive");
  return isAppThemed && isThemeActive && isAppThemed() && isThemeActive();
}

int Depth(HBITMAP bitmap) {
  BITMAP info{};
  return ::GetObjectA(bitmap, sizeof(info), &info) == sizeof(info) ? info.bmBitsPixel * info.bmPlanes : 0;
}

SIZE SizeOf(HBITMAP bitmap) {
  BITMAP info{};
  if (::GetObjectA(bitmap, sizeof(info), &info) != sizeof(info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

HBITMAP NewDib(int width, int height, int bits) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0, 0, 0};
  void* pixels = nullptr;
  return ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
}

// The source's rectangle drawn onto a new bitmap of the target size by the frame rule (or
// stretched whole). 32-bit sources keep their alpha; others get the key colour around.
HBITMAP DrawFitted(HBITMAP source, int left, int top, int width, int height, SIZE target, bool whole,
                   COLORREF key) {
  const bool alpha = Depth(source) == 32;
  TUniqueGdiObject result(NewDib(target.cx, target.cy, alpha ? 32 : 24));
  if (!result) return nullptr;
  HDC from = ::CreateCompatibleDC(nullptr), to = ::CreateCompatibleDC(nullptr);
  HGDIOBJ oldFrom = ::SelectObject(from, source), oldTo = ::SelectObject(to, result.get());
  const bool ok = alpha ? DrawSkinFrameAlpha(to, 0, 0, whole, height, width, top, left, from, target.cy, target.cx)
                        : DrawSkinFrame(to, 0, 0, key, height, width, top, left, from, target.cy, target.cx);
  ::SelectObject(from, oldFrom);
  ::SelectObject(to, oldTo);
  ::DeleteDC(from);
  ::DeleteDC(to);
  ::GdiFlush();
  return ok ? static_cast<HBITMAP>(result.release()) : nullptr;
}

HICON IconOfBitmap(HBITMAP bitmap, COLORREF key, int& width, int& height) {
  width = height = 0;
  if (Depth(bitmap) == 32) return IconFromBitmaps(bitmap, nullptr, width, -1, height);
  return BitmapToIcon(bitmap, width, height, -1, key);
}

class TWinSkinImages : public ISkinImages {
 public:
  TSkinSystem System() override {
    TSkinSystem s;
    s.Environment = CurrentSkinEnvironment();
    s.StylesActive = StylesActive();
    s.Windows10 = GetOSVersionFlags().AtLeast10;
    SIZE caption{}, small{};
    GetSystemCaptionButtonInnerSize(true, caption);
    GetSmallCaptionButtonSize(small);
    s.CaptionButton = {caption.cx, caption.cy};
    s.SmallCaptionButton = {small.cx, small.cy};
    s.SmallWidth = ::GetSystemMetrics(SM_CXSMSIZE);
    s.ButtonText = ::GetSysColor(COLOR_BTNTEXT);
    return s;
  }

  TLoadedImage LoadImage(TResourceReader* package, const std::string& file, const TSizeI* fitTo, bool whole) override {
    const bool resource = Lower(file).rfind("res:", 0) == 0;
    const std::string name = resource ? file.substr(4) : file;
    int width = 0, height = 0;
    if (Lower(file).find(".ico") != std::string::npos) {
      HICON icon = nullptr;
      if (resource) {
        icon = static_cast<HICON>(::LoadImageA(::GetModuleHandleW(nullptr), name.c_str(), IMAGE_ICON, 0, 0, 0));
        ICONINFO ii{};
        if (icon && ::GetIconInfo(icon, &ii)) {
          TUniqueGdiObject c(ii.hbmColor), m(ii.hbmMask);
          const SIZE size = SizeOf(ii.hbmColor ? ii.hbmColor : ii.hbmMask);
          width = size.cx;
          height = ii.hbmColor ? size.cy : size.cy / 2;
        }
      } else if (package) {
        icon = IconFromIcoBytes(package->ReadText(name), width, height);
      }
      return {reinterpret_cast<TIconHandle>(icon), width, height};
    }
    TUniqueGdiObject bitmap(LoadBitmapFile(package, file));
    if (!bitmap) return {};
    HBITMAP picture = static_cast<HBITMAP>(bitmap.get());
    const SIZE size = SizeOf(picture);
    if (fitTo && (size.cx != fitTo->cx || size.cy != fitTo->cy)) {
      // Lime marks the centre and what lies around the frame; it becomes the key colour.
      TUniqueGdiObject fitted(DrawFitted(picture, 0, 0, size.cx, size.cy, {fitTo->cx, fitTo->cy}, whole, 0x00FF00));
      if (!fitted) return {};
      bitmap = std::move(fitted);
      picture = static_cast<HBITMAP>(bitmap.get());
    }
    HICON icon = IconOfBitmap(picture, clNone, width, height);
    return {reinterpret_cast<TIconHandle>(icon), icon ? width : 0, icon ? height : 0};
  }

  TLoadedImage LoadSilhouette(TResourceReader* package, const std::string& file) override {
    if (Lower(file).find(".ico") != std::string::npos) return {};
    const TUniqueGdiObject bitmap(LoadBitmapFile(package, file));
    if (!bitmap) return {};
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = BitmapSilhouette(static_cast<HBITMAP>(bitmap.get()), width, height);
    HICON icon = pixels.empty() ? nullptr : IconFromShownPixels(width, height, pixels);
    if (!icon) return {};
    const auto handle = reinterpret_cast<TIconHandle>(icon);
    Know(handle, width, height, std::move(pixels));
    return {handle, width, height, true};
  }

  std::vector<TLoadedImage> SystemBackgrounds(const TSkinSystem& system) override {
    static const auto openThemeData = Uxtheme<TOpenThemeData>("OpenThemeData");
    static const auto closeThemeData = Uxtheme<TCloseThemeData>("CloseThemeData");
    if (!openThemeData || !closeThemeData) return {};
    HANDLE theme = openThemeData(nullptr, L"window");
    if (!theme) return {};
    TUniqueGdiObject bitmap(GetWindowMinButtonBitmap(theme));
    closeThemeData(theme);
    if (!bitmap) return {};
    const SIZE whole = SizeOf(static_cast<HBITMAP>(bitmap.get()));
    const int frameHeight = whole.cy / 8;
    if (whole.cx < 4 || frameHeight < 4) return {};
    const SIZE sizes[] = {{system.CaptionButton.cx, system.CaptionButton.cy},
                          {system.SmallCaptionButton.cx, system.SmallCaptionButton.cy},
                          {system.SmallWidth - 2, system.CaptionButton.cy}};
    const int frames[] = {0, 1, 2, 4, 5};
    std::vector<TLoadedImage> out;
    for (const SIZE& size : sizes)
      for (int frame : frames) {
        TLoadedImage image;
        if (size.cx >= 4 && size.cy >= 4) {
          TUniqueGdiObject fitted(DrawFitted(static_cast<HBITMAP>(bitmap.get()), 0, frame * frameHeight, whole.cx,
                                             frameHeight, size, false, 0xFF00FF));
          int w = 0, h = 0;
          HICON icon = fitted ? IconOfBitmap(static_cast<HBITMAP>(fitted.get()), 0xFF00FF, w, h) : nullptr;
          image = {reinterpret_cast<TIconHandle>(icon), w, h};
        }
        out.push_back(image);
      }
    return out;
  }

  TIconHandle Copy(TIconHandle icon) override {
    return reinterpret_cast<TIconHandle>(::CopyIcon(reinterpret_cast<HICON>(icon)));
  }
  TIconHandle Invert(TIconHandle icon) override {
    return reinterpret_cast<TIconHandle>(InvertIcon(reinterpret_cast<HICON>(icon)));
  }
  TIconHandle Desaturate(TIconHandle icon, int width, int height) override {
    // A program keeps GDI+ running from its first desaturated picture to its end (started here
    // rather than at the program's start, which would load GDI+ into every run).
    static const TGdiplusStartup gdiplus;
    if (!gdiplus.Started()) return 0;
    std::vector<uint32_t> pixels;
    const auto made =
        reinterpret_cast<TIconHandle>(MakeDesaturatedIcon(reinterpret_cast<HICON>(icon), width, height, &pixels));
    if (made && !pixels.empty()) Know(made, width, height, std::move(pixels));
    return made;
  }
  void Destroy(TIconHandle icon) override {
    {
      std::lock_guard guard(FKnownLock);
      FKnown.erase(icon);
    }
    ::DestroyIcon(reinterpret_cast<HICON>(icon));
  }
  std::vector<uint32_t> Pixels(TIconHandle icon, int& width, int& height) override {
    {
      std::lock_guard guard(FKnownLock);
      if (const auto it = FKnown.find(icon); it != FKnown.end()) {
        width = it->second.Width;
        height = it->second.Height;
        return it->second.Pixels;
      }
    }
    return IconToArgb(reinterpret_cast<HICON>(icon), width, height);
  }

 private:
  // A package member or "res:" resource, for pictures that are not icons.
  static HBITMAP LoadBitmapFile(TResourceReader* package, const std::string& file) {
    const bool resource = Lower(file).rfind("res:", 0) == 0;
    const std::string name = resource ? file.substr(4) : file;
    if (resource)
      return static_cast<HBITMAP>(
          ::LoadImageA(::GetModuleHandleW(nullptr), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    return package ? LoadSkinBmp(package->ReadText(name)) : nullptr;
  }

  void Know(TIconHandle icon, int width, int height, std::vector<uint32_t> pixels) {
    std::lock_guard guard(FKnownLock);
    FKnown[icon] = {width, height, std::move(pixels)};
  }

  // The pixels of the icons made here from pixels, until they are destroyed: a skin's text
  // carries every picture's pixels, and reading an icon back costs trips to the window manager.
  struct TKnownPixels {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
  };
  std::mutex FKnownLock;
  std::unordered_map<TIconHandle, TKnownPixels> FKnown;
};

std::mutex& GlobalLock() {
  static std::mutex lock;
  return lock;
}
std::unique_ptr<TSkinManagerPool>& GlobalPool() {
  static std::unique_ptr<TSkinManagerPool> pool;
  return pool;
}

}  // namespace

HICON IconFromIcoBytes(std::string_view bytes, int& width, int& height) {
  width = height = 0;
  // ICONDIR (reserved 0, type 1, count) and the first 16-byte entry.
  if (bytes.size() < 6 + 16) return nullptr;
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)); };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
  if (u16(0) != 0 || u16(2) != 1 || u16(4) == 0) return nullptr;
  const uint32_t size = u32(6 + 8), offset = u32(6 + 12);
  if (offset > bytes.size() || size > bytes.size() - offset || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  std::string image(bytes.substr(offset, size));  // the system reads it in place: keep it aligned
  // A PNG image is left to the system; a bitmap image is checked first: header, depth, size,
  // and colour, palette and mask data within the entry.
  if (image.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, image.data(), sizeof(h));
    const int64_t w = h.biWidth, hh = int64_t(h.biHeight) / 2;  // colour and mask stacked
    const int bits = h.biBitCount;
    if (h.biSize != sizeof(h) || h.biPlanes != 1 || w < 1 || w > 256 || hh < 1 || hh > 256 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) || (h.biCompression != BI_RGB))
      return nullptr;
    const uint64_t palette = bits <= 8 ? uint64_t(h.biClrUsed ? h.biClrUsed : (1u << bits)) * 4 : 0;
    if (bits <= 8 && h.biClrUsed > (1u << bits)) return nullptr;
    const uint64_t colourRow = ((uint64_t(w) * bits + 31) / 32) * 4, maskRow = ((uint64_t(w) + 31) / 32) * 4;
    if (sizeof(h) + palette + (colourRow + maskRow) * uint64_t(hh) > size) return nullptr;
  }
  HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(image.data()), size, TRUE, 0x00030000, 0, 0,
                                          LR_DEFAULTCOLOR);
  if (!icon) return nullptr;
  width = uint8_t(bytes[6]) ? uint8_t(bytes[6]) : 256;
  height = uint8_t(bytes[7]) ? uint8_t(bytes[7]) : 256;
  return icon;
}

std::shared_ptr<ISkinImages> WindowsSkinImages() {
  static const auto images = std::make_shared<TWinSkinImages>();
  return images;
}

TSkinEnvironment CurrentSkinEnvironment() {
  TSkinEnvironment env;
  env.StyleActive = StylesActive();
  std::wstring file, colour;
  if (env.StyleActive && GetCurrentThemeNames(file, colour)) {
    env.StyleFile = WideToAnsi(file);
    env.ColorName = WideToAnsi(colour);
  }
  env.Major = static_cast<int>(GetOSMajorVersion());
  env.Minor = static_cast<int>(GetOSMinorVersion());
  env.ProgramFolder = GetProgramFolder();
  env.IsSkinPackage = &TSkinManager::IsSkinPackage;
  return env;
}

TSkinManagerPool& SkinManagerPool() {
  std::lock_guard guard(GlobalLock());
  auto& pool = GlobalPool();
  if (!pool) pool = std::make_unique<TSkinManagerPool>(WindowsSkinImages());
  return *pool;
}

TSkinManager& DefaultSkinManager() { return SkinManagerPool().DefaultManager(); }

void FreeSkinManagers() {
  std::lock_guard guard(GlobalLock());
  GlobalPool().reset();
}

std::string BuiltInSkinDisplayName(const std::string& name) {
  try {
    TResourceReader reader("res:" + name);
    const auto document = ParseSkinDocument(reader.ReadText("skin.xml"));
    if (document && !document->DisplayName.empty()) return document->DisplayName;
  } catch (...) {
  }
  return name;
}

bool IsSkinAvailable(const std::string& name) { return TSkinManager::IsSkinAvailable(name, CurrentSkinEnvironment()); }

}  // namespace skins
