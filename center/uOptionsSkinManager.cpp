#include "center/uOptionsSkinManager.h"

#include <windows.h>

#include <string>
#include <vector>

#include "model/uModelServices.h"
#include "objectmodel/IconImages.h"
#include "skins/IconRoutines.h"
#include "skins/ImageSources.h"
#include "skins/SkinImages.h"
#include "support/Handles.h"

namespace {

constexpr COLORREF kKey = RGB(0, 255, 0);

class TOptionsSkinManager : public IOptionsSkinManager {
 public:
  void LoadSkin(const std::string& name) override { skins::DefaultSkinManager().LoadSkin(name); }
  // The start's own thread may be building the default skin: a group being initialized does not
  // wait for it when that build is the one it would ask for.
  void LoadSkinUnlessCurrent(const std::string& name) override {
    skins::SkinManagerPool().LoadDefaultUnlessCurrent(name);
  }
  bool IsSkinAvailable(const std::string& name) override { return skins::IsSkinAvailable(name); }
  std::vector<std::string> ImageNames() override {
    std::vector<std::string> names;
    for (const auto& entry : skins::DefaultSkinManager().Names()) names.push_back(entry.first);
    return names;
  }
  // The small caption-button size: the skin's background stretched over it (a push-button frame
  // without one), the button's image centred at its own size.
  std::string ButtonIconSource(const std::string& imageName) override {
    skins::TSkinManager& manager = skins::DefaultSkinManager();
    const skins::TSkinIcon* image = manager.GetIcon(imageName);
    if (!image || !image->Handle()) return {};
    const skins::TSkinIcon* background = manager.GetIcon("CAPTIONBUTTONBACKGROUND");
    const int width = ::GetSystemMetrics(SM_CXSMSIZE), height = ::GetSystemMetrics(SM_CYSMSIZE);
    if (width <= 0 || height <= 0) return {};
    HDC screen = ::GetDC(nullptr);
    TUniqueGdiObject bitmap(::CreateCompatibleBitmap(screen, width, height));
    ::ReleaseDC(nullptr, screen);
    if (!bitmap) return {};
    const auto preview = [](const skins::TSkinIcon& icon) {
      return TPreviewImage{reinterpret_cast<HICON>(icon.Handle()), icon.Width(), icon.Height()};
    };
    const TPreviewImage back = background && background->Handle() ? preview(*background) : TPreviewImage{};
    DrawIconPreview(preview(*image), back.Icon ? &back : nullptr, static_cast<HBITMAP>(bitmap.get()), kKey);
    int w = 0, h = 0;
    TUniqueIcon icon(skins::BitmapToIcon(static_cast<HBITMAP>(bitmap.get()), w, h, -1, kKey));
    std::string text;
    if (icon) skins::IconToImageSource(icon.get(), std::string(), std::string(), text, -1);
    return text;
  }
};

}  // namespace

std::shared_ptr<IOptionsSkinManager> MakeOptionsSkinManager() { return std::make_shared<TOptionsSkinManager>(); }

void InstallOptionsSkinManager() { ModelServices().SkinManager = MakeOptionsSkinManager(); }
