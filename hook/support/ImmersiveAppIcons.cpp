#include "hook/support/ImmersiveAppIcons.h"

#include "skins/GdiPlus.h"

// After the wrapper: the system's GDI+ header defines names the wrapper declares itself.
#include <objidl.h>
#include <gdiplus.h>

#include <mutex>

#include "hook/support/ImmersiveRoutines.h"
#include "support/Version.h"

namespace hook {

namespace {

std::mutex gOpenerLock;
TAppLogoOpener gOpener;

// The system's opener: the app's property store decides whether it is an app at all; the
// package resource manager itself is not bound in this build, so an app's resources count as
// not opened (its slots stay empty and the window keeps its icons).
TAppLogoOpen SystemOpener(HWND window, std::unique_ptr<IAppLogoResources>&) {
  return GetWindowAppShellItem(window) ? TAppLogoOpen::Failed : TAppLogoOpen::NoApp;
}

uint32_t ArgbFromBgr(uint32_t bgr) {
  // 0x00BBGGRR as stored to 0xAARRGGBB, opaque.
  return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

}  // namespace

void SetAppLogoOpener(TAppLogoOpener opener) {
  std::lock_guard<std::mutex> guard(gOpenerLock);
  gOpener = std::move(opener);
}

HICON ImmersiveDefaultIcon() {
  static const HICON icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32517));  // shared: never destroyed
  return icon;
}

HICON MakePlatedIcon(const std::wstring& file, int size, int used, uint32_t plateColor) {
  if (size <= 0 || used <= 0) return nullptr;
  skins::TGdiplusStartup startup;
  if (!startup.Started()) return nullptr;
  Gdiplus::GpImage* native = nullptr;
  const int status = Gdiplus::DllExports::GdipLoadImageFromFile(file.c_str(), &native);
  const auto image = skins::TImage::WrapNative(status, native);
  if (!image) return nullptr;
  const auto bitmap = skins::NewGdiplusBitmap(size, size);
  if (!bitmap) return nullptr;
  HICON icon = nullptr;
  {
    skins::TGraphics graphics(bitmap.get());
    graphics.SetInterpolationMode(7);  // high-quality bicubic
    graphics.Clear(plateColor ? ArgbFromBgr(plateColor) : 0);
    const int offset = (size - used) / 2;
    graphics.DrawImage(image.get(), offset, offset, used, used);
  }
  icon = bitmap->CreateHICON();
  return icon;
}

std::vector<HICON> GetImmersiveAppIconsFrom(IAppLogoResources& resources, const std::vector<int>& sizes,
                                            const TImmersiveIconOptions* options, bool atLeast10,
                                            int smallIconWidth) {
  std::vector<HICON> icons(sizes.size(), nullptr);
  const bool light = options && options->Light;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int size = sizes[i];
    std::wstring file;
    int used = size;
    bool found = false;
    if (atLeast10) {
      const int reduced = size == smallIconWidth ? size * 3 / 4 : size * 2 / 3;
      if (light) found = resources.FindLogo(L"lightunplated", size, 0, true, L"", file);
      if (!found) found = resources.FindLogo(L"unplated", size, 0, true, L"", file);
      if (!found && (found = resources.FindLogo(L"unplated", reduced, 0, false, L"", file))) used = reduced;
      if (found && used == size && light && options->Accept && !options->Accept(file)) {
        if (resources.FindLogo(L"", size, 3, false, L"white", file)) {
          used = size;
        } else if (resources.FindLogo(L"", reduced, 3, false, L"", file)) {
          used = reduced;
        } else {
          found = false;
        }
      }
    } else {
      found = resources.FindLogo(L"unplated", size, 0, false, L"", file);
    }
    if (found) icons[i] = MakePlatedIcon(file, size, used, used == size ? 0 : resources.TileColor());
  }
  for (HICON& icon : icons)
    if (!icon) icon = ImmersiveDefaultIcon();
  return icons;
}

std::vector<HICON> GetImmersiveAppIcons(HWND window, const std::vector<int>& sizes,
                                        const TImmersiveIconOptions* options) {
  std::vector<HICON> icons(sizes.size(), nullptr);
  try {
    TAppLogoOpener opener;
    {
      std::lock_guard<std::mutex> guard(gOpenerLock);
      opener = gOpener;
    }
    std::unique_ptr<IAppLogoResources> resources;
    const TAppLogoOpen opened = opener ? opener(window, resources) : SystemOpener(window, resources);
    switch (opened) {
      case TAppLogoOpen::NoApp:
      case TAppLogoOpen::NoLogoInfo:
        for (HICON& icon : icons) icon = ImmersiveDefaultIcon();
        return icons;
      case TAppLogoOpen::Failed:
        return icons;
      case TAppLogoOpen::Opened:
        break;
    }
    if (!resources) return icons;
    return GetImmersiveAppIconsFrom(*resources, sizes, options, GetOSVersionFlags().AtLeast10,
                                    ::GetSystemMetrics(SM_CXSMICON));
  } catch (...) {
    return icons;
  }
}

}  // namespace hook
