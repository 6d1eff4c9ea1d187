// Costs of the skin road: loading DefaultSkin with its text against only reading its members;
// applying a 200-image skin text on the hook side against only unpacking its fields; a tinted
// glyph against a plain DrawIconEx.
#include <windows.h>

#include "hook/core/IconManager.h"
#include "skins/GdiPlus.h"
#include "skins/SkinImages.h"
#include "skins/SkinText.h"
#include "support/ResourceReader.h"
#include "tests/hook/SkinImagesOn.h"
#include "tests/testlib/WinBench.h"

namespace {

volatile size_t gSink = 0;

skins::TGdiplusStartup& Gdiplus() {
  static skins::TGdiplusStartup startup;
  return startup;
}

ZQ_WINBENCH(SkinLoad_DefaultSkinWithText) {
  Gdiplus();
  skins::TSkinManager manager(skins::WindowsSkinImages());
  state.Run([&] {
    manager.LoadSkin("DefaultSkin");
    gSink = gSink + manager.GetSkinText().size();
  });
}

// One pass (the style's skin is DefaultSkin here), and the same without the silhouettes.
ZQ_WINBENCH(SkinLoad_StyleSkinOnce) {
  Gdiplus();
  skins::TSkinManager manager(skins::WindowsSkinImages());
  state.Run([&] {
    manager.LoadSkin("");
    gSink = gSink + manager.GetSkinText().size();
  });
}

ZQ_WINBENCH(SkinLoad_StyleSkinOnceNoSilhouettes) {
  skins::TSkinManager manager(std::make_shared<zqtest::TImagesOn>(false));
  state.Run([&] {
    manager.LoadSkin("");
    gSink = gSink + manager.GetSkinText().size();
  });
}

ZQ_WINBENCH(SkinLoad_ZipMembersOnly) {
  state.Run([&] {
    TResourceReader reader("res:DefaultSkin");
    for (const auto& name : reader.GetFileList().value_or(std::vector<std::string>{}))
      gSink = gSink + reader.ReadText(name).size();
  });
}

std::string TextOf200() {
  skins::TTextPairs images;
  for (int i = 0; i < 200; ++i)
    images.emplace_back("IMAGE" + std::to_string(i), skins::WriteSkinIconRecord({uint32_t(0x1000 + i), 13, 13, 2, 0}));
  return skins::WriteTextPairs({{"", skins::WriteTextPairs(images)}});
}

ZQ_WINBENCH(SkinText_Apply200) {
  const std::string text = TextOf200();
  auto pool = std::make_shared<hook::TIconManagerPool>();
  int dpi = 96;
  hook::TIconManagerPool::SetCenterDpiSource([&] { return dpi; });
  state.Run([&] {
    dpi = dpi == 96 ? 97 : 96;  // a new center DPI: the same text is applied again
    pool->SetIconManagerParamsString(text);
  });
  hook::TIconManagerPool::SetCenterDpiSource(nullptr);
}

ZQ_WINBENCH(SkinText_UnpackFields200) {
  const std::string text = TextOf200();
  state.Run([&] {
    for (const auto& [name, manager] : skins::ReadTextPairs(text))
      for (const auto& [image, value] : skins::ReadTextPairs(manager))
        if (const auto record = skins::ReadSkinIconRecord(value)) gSink = gSink + record->Handle;
  });
}

struct TGlyph {
  HDC Dc = ::CreateCompatibleDC(nullptr);
  HBITMAP Bitmap = nullptr;
  HICON Icon = nullptr;
  TGlyph() {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    Bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::SelectObject(Dc, Bitmap);
    Icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
  }
};

ZQ_WINBENCH(Glyph_DrawIconEx) {
  static TGlyph glyph;
  state.Run([&] { ::DrawIconEx(glyph.Dc, 0, 0, glyph.Icon, 13, 13, 0, nullptr, DI_NORMAL); });
}

ZQ_WINBENCH(Glyph_DrawIconTinted) {
  static TGlyph glyph;
  auto pool = std::make_shared<hook::TIconManagerPool>();
  pool->StartupGdiPlus();
  hook::SetIconManagerPool(pool);
  const RECT rect{0, 0, 21, 17};
  state.Run([&] { hook::DrawIconTinted(glyph.Dc, rect, glyph.Icon, {13, 13}, {13, 13}, 0x80000000, 0x3366CC); });
  hook::SetIconManagerPool(nullptr);
}

}  // namespace

