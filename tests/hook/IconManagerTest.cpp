// The skin text travels from the center's skin managers to the hook library's icon managers.
// Wine cannot draw another process's icons, so both sides run here: the built-in DefaultSkin is
// loaded, its text applied, and every glyph the hook side finds is drawn and compared with its
// pixel grid. Also: tinted drawing, background fallbacks and how a new text is applied.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "hook/core/IconManager.h"
#include "skins/GdiPlus.h"
#include "skins/IconRoutines.h"
#include "skins/SkinImages.h"
#include "skins/SkinText.h"
#include "support/Handles.h"
#include "tests/config/GoldenImage.h"
#include "tests/hook/SkinImagesOn.h"
#include "tests/testlib/TestFiles.h"

using namespace hook;

namespace {

constexpr uint32_t kBackdrop = 0x00123456;

// A top-down 32-bit DIB filled with one colour, selected into its own DC.
struct TCanvas {
  int Width, Height;
  uint32_t* Pixels = nullptr;
  HDC Dc = ::CreateCompatibleDC(nullptr);
  TUniqueGdiObject Bitmap;
  HGDIOBJ Old = nullptr;
  TCanvas(int width, int height, uint32_t fill) : Width(width), Height(height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    Bitmap.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    Pixels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) Pixels[i] = fill;
    Old = ::SelectObject(Dc, Bitmap.get());
  }
  ~TCanvas() {
    ::SelectObject(Dc, Old);
    ::DeleteDC(Dc);
  }
  uint32_t At(int x, int y) {
    ::GdiFlush();
    return Pixels[y * Width + x] & 0xFFFFFF;
  }
};

std::vector<std::string> GridRows(const std::string& name) {
  const auto path = std::filesystem::path(ZQ_SOURCE_DIR) / "data" / "skins" / "DefaultSkin" / (name + ".glyph");
  std::vector<std::string> rows;
  std::istringstream in(zqtest::ReadWholeFile(path));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) rows.push_back(line);
  return rows;
}

class IconManagerTest : public ::testing::Test {
 protected:
  skins::TGdiplusStartup FGdiplus;
  std::shared_ptr<TIconManagerPool> FPool = std::make_shared<TIconManagerPool>();
  void SetUp() override {
    ASSERT_TRUE(FGdiplus.Started());
    SetIconManagerPool(FPool);
  }
  void TearDown() override {
    SetIconManagerPool(nullptr);
    TIconManagerPool::SetCenterDpiSource(nullptr);
  }
};

class TRecorder : public ISkinChangeSubscriber {
 public:
  std::vector<std::string> Changed;
  int Destroyed = 0;
  void OnSkinChanged(const std::string& name) override { Changed.push_back(name); }
  void OnDestroy() override { ++Destroyed; }
};

TEST_F(IconManagerTest, EveryDefaultSkinGlyphDrawsAsItsGrid) {
  for (const bool windows10 : {false, true}) {
    SCOPED_TRACE(windows10 ? "desaturated" : "as drawn");
    skins::TSkinManagerPool center(std::make_shared<zqtest::TImagesOn>(windows10));
    center.DefaultManager();
    skins::TSkinManager& manager = center.GetManager("DefaultSkin");
    FPool->SetIconManagerParamsString(center.GetSkinsText());
    // The default manager (empty name) and "DefaultSkin".
    ASSERT_TRUE(FPool->GetIconManager(""));
    const TIconManagerRef icons = FPool->GetIconManager("DefaultSkin");
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->DesaturatedIcons(), windows10);
    EXPECT_EQ(FPool->IsGdiplusAvailable(), windows10);  // started for tinted drawing
    size_t glyphs = 0;
    for (const auto& [name, file] : manager.Names()) {
      if (name.find("CaptionButtonBackground") != std::string::npos ||
          name.find("CAPTIONBUTTONBACKGROUND") != std::string::npos)
        continue;  // the visual style's own, where one is active
      const TIconRef icon = icons->GetIcon(name);
      ASSERT_TRUE(icon && icon->IsValid()) << name;
      const auto rows = GridRows(name);
      ASSERT_FALSE(rows.empty()) << name;
      const int w = int(rows[0].size()), h = int(rows.size());
      ASSERT_EQ(icon->Width(), w) << name;
      ASSERT_EQ(icon->Height(), h) << name;
      EXPECT_EQ(icon->Margins(), 2);
      TCanvas canvas(w, h, kBackdrop);
      ASSERT_TRUE(::DrawIconEx(canvas.Dc, 0, 0, icon->GetGlyph(iiInverted), w, h, 0, nullptr, DI_NORMAL));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const char c = rows[y][x];
          uint32_t expected = c == '.' ? kBackdrop : c == '#' ? 0 : c == '+' ? 0x808080 : 0xFFFFFF;
          if (windows10 && c != '.') expected = 0xFFFFFF;  // a white silhouette
          ASSERT_EQ(canvas.At(x, y), expected) << name << " at " << x << "," << y;
        }
      ++glyphs;
    }
    EXPECT_EQ(glyphs, 102u);
  }
}

TEST_F(IconManagerTest, TintedGlyphTakesExactlyTheTintOverTheFill) {
  skins::TSkinManagerPool center(std::make_shared<zqtest::TImagesOn>(true));
  center.DefaultManager();
  FPool->SetIconManagerParamsString(center.GetSkinsText());
  const TIconRef icon = FPool->GetIconManager("")->GetIcon("StayOnTopOn");
  ASSERT_TRUE(icon && icon->IsValid());
  const auto rows = GridRows("StayOnTopOn");
  const int w = icon->Width(), h = icon->Height();
  struct Case {
    uint32_t fill;      // ARGB
    uint32_t backdrop;  // what the fill is drawn over
    uint32_t around;    // what the pixels beside the glyph show
  };
  const Case cases[] = {
      {0x00000000, 0x000000, 0x000000},  // alpha 0 is drawn with alpha 1: black over black
      {0xFFFFFFFF, 0x000000, 0xFEFEFE},  // alpha 255 is drawn with alpha 254
      {0xFF0000FF, 0x000000, 0x0000FE},
  };
  for (const Case& c : cases) {
    // A larger rectangle: the glyph is centred in it.
    TCanvas canvas(w + 4, h + 6, c.backdrop);
    const RECT rect{0, 0, w + 4, h + 6};
    DrawIconTinted(canvas.Dc, rect, icon->GetGlyph(iiMain), {w, h}, {w, h}, c.fill, 0x3366CC);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(canvas.At(x + 2, y + 3), rows[y][x] == '.' ? c.around : 0x3366CCu)
            << std::hex << c.fill << " at " << x << "," << y;
    EXPECT_EQ(canvas.At(0, 0), c.around);
  }
  // Without the process's pool nothing is drawn.
  SetIconManagerPool(nullptr);
  TCanvas canvas(w, h, kBackdrop);
  DrawIconTinted(canvas.Dc, {0, 0, w, h}, icon->GetGlyph(iiMain), {w, h}, {w, h}, 0xFF000000, 0x3366CC);
  EXPECT_EQ(canvas.At(0, 0), kBackdrop);
}

// ---- pictures of the two roads: the center desaturates, the hook library tints ----

// The canvas as a picture (0x00RRGGBB), every pixel made a block of scale x scale to be looked at.
formstest::TPixels Picture(TCanvas& canvas, int scale) {
  formstest::TPixels out;
  out.Width = canvas.Width * scale;
  out.Height = canvas.Height * scale;
  out.Data.resize(size_t(out.Width) * out.Height);
  for (int y = 0; y < out.Height; ++y)
    for (int x = 0; x < out.Width; ++x) out.Data[size_t(y) * out.Width + x] = canvas.At(x / scale, y / scale);
  return out;
}

std::string GoldenOf(const std::string& name, const formstest::TPixels& seen) {
  return formstest::CompareWithGolden(std::string(ZQ_SOURCE_DIR) + "/tests/hook/data/" + name + ".bmp", name, seen,
                                      /*tolerance=*/2, /*strayShare=*/0.0);
}

// A 16 x 16 glyph in colours: a disc shaded from red over green to blue, with a half-transparent
// rim and a hole in the middle.
HICON ColouredGlyph() {
  std::vector<uint32_t> pixels(16 * 16, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;  // in half pixels, squared
      if (d > 15 * 15 || d < 5 * 5) continue;
      const uint32_t alpha = d > 13 * 13 ? 0x80 : 0xFF;
      const uint32_t r = 255 - x * 16, g = y * 16, b = x * 16;
      pixels[size_t(y) * 16 + x] = alpha << 24 | r << 16 | g << 8 | b;
    }
  return skins::IconFromShownPixels(16, 16, pixels);
}

// Columns of glyphs: a coloured one (made into a silhouette by the center's GDI+ desaturation)
// and three of DefaultSkin as a Windows 10 center sends them (silhouettes). The first picture
// shows each glyph above its silhouette; the second draws the silhouettes tinted over filled
// faces, as the caption buttons do, in four (fill, tint) pairs.
TEST_F(IconManagerTest, DesaturatedAndTintedGlyphsLookAsTheirPictures) {
  const auto images = skins::WindowsSkinImages();
  skins::TSkinManagerPool drawn(std::make_shared<zqtest::TImagesOn>(false));
  skins::TSkinManagerPool center(std::make_shared<zqtest::TImagesOn>(true));
  for (skins::TSkinManagerPool* pool : {&drawn, &center}) {
    pool->DefaultManager();
    pool->GetManager("DefaultSkin");
  }
  FPool->SetIconManagerParamsString(center.GetSkinsText());
  const TIconManagerRef silhouettes = FPool->GetIconManager("DefaultSkin");
  ASSERT_TRUE(silhouettes && silhouettes->DesaturatedIcons());
  TIconManagerPool glyphPool;
  glyphPool.SetIconManagerParamsString(drawn.GetSkinsText());
  const TIconManagerRef glyphs = glyphPool.GetIconManager("DefaultSkin");
  ASSERT_TRUE(glyphs);

  struct Column {
    HICON Glyph, Silhouette;
    int Width, Height;
  };
  TUniqueIcon coloured(ColouredGlyph());
  ASSERT_TRUE(coloured);
  TUniqueIcon colouredSilhouette(
      reinterpret_cast<HICON>(images->Desaturate(reinterpret_cast<skins::TIconHandle>(coloured.get()), 16, 16)));
  ASSERT_TRUE(colouredSilhouette);
  std::vector<Column> columns{{coloured.get(), colouredSilhouette.get(), 16, 16}};
  for (const char* name : {"StayOnTopOn", "WindowRollup", "PriorityHigh"}) {
    const TIconRef glyph = glyphs->GetIcon(name), silhouette = silhouettes->GetIcon(name);
    ASSERT_TRUE(glyph && glyph->IsValid() && silhouette && silhouette->IsValid()) << name;
    columns.push_back({glyph->GetGlyph(iiMain), silhouette->GetGlyph(iiMain), silhouette->Width(), silhouette->Height()});
  }
  constexpr int kCell = 22;
  const int width = kCell * int(columns.size());

  TCanvas desaturated(width, 2 * kCell, 0x00406080);
  for (size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    const int x = int(i) * kCell + (kCell - c.Width) / 2, y = (kCell - c.Height) / 2;
    ASSERT_TRUE(::DrawIconEx(desaturated.Dc, x, y, c.Glyph, c.Width, c.Height, 0, nullptr, DI_NORMAL));
    ASSERT_TRUE(::DrawIconEx(desaturated.Dc, x, kCell + y, c.Silhouette, c.Width, c.Height, 0, nullptr, DI_NORMAL));
  }
  // Opaque glyph pixels turn white, the half-transparent rim stays half-transparent white.
  EXPECT_EQ(desaturated.At(6, kCell + 11), 0xFFFFFFu);
  EXPECT_EQ(GoldenOf("desaturated_glyphs", Picture(desaturated, 4)), "");

  struct Face {
    uint32_t Fill, Tint;
  };
  const Face faces[] = {{0xFF2B579A, 0xFFFFFF}, {0xFFE81123, 0xFFFFFF}, {0x00000000, 0x202020}, {0x80FFFFFF, 0x3366CC}};
  TCanvas tinted(width, kCell * int(std::size(faces)), 0x00F0F0F0);
  for (size_t row = 0; row < std::size(faces); ++row)
    for (size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      const RECT face{LONG(i) * kCell + 1, LONG(row) * kCell + 1, LONG(i + 1) * kCell - 1, LONG(row + 1) * kCell - 1};
      ASSERT_TRUE(DrawIconTinted(tinted.Dc, face, c.Silhouette, {c.Width, c.Height}, {c.Width, c.Height},
                                 faces[row].Fill, faces[row].Tint));
    }
  // A white silhouette shows exactly the tint (the top row of StayOnTopOn's bar, third face).
  ASSERT_EQ(columns[1].Width, 13);
  EXPECT_EQ(tinted.At(kCell + 1 + 3 + 5, 2 * kCell + 1 + 3), 0x202020u);
  EXPECT_EQ(GoldenOf("tinted_glyphs", Picture(tinted, 4)), "");
}

std::string Record(uint32_t handle, int w = 20, int h = 16, int m = 2) {
  return skins::WriteSkinIconRecord({handle, w, h, m, 0});
}

TEST_F(IconManagerTest, BackgroundsFallBackToHotAndToNormalSize) {
  // Handles are only numbers here: nothing is drawn.
  const skins::TTextPairs images{
      {"CAPTIONBUTTONBACKGROUND", Record(1)},
      {"CAPTIONBUTTONBACKGROUND_HOT", Record(2)},
      {"CAPTIONBUTTONBACKGROUND_HOT_SMALL", Record(3)},
      {"CAPTIONBUTTONBACKGROUND_DOWN_DWM", Record(4)},
      {"CAPTIONBUTTONBACKGROUND_DOWN_DWM_LEFT", Record(5)},
      {"CAPTIONBUTTONBACKGROUND_HOT_SMALL_DWM", Record(6)},
      {"CAPTIONBUTTONBACKGROUND_GLOW_DWM", Record(7)},
      {"CAPTIONBUTTONBACKGROUND_INACTIVE", Record(8).substr(0, 32)},  // four fields: skipped
      {"GHOSTON", Record(9)},
  };
  FPool->SetIconManagerParamsString(skins::WriteTextPairs({{"", skins::WriteTextPairs(images)}}));
  const TIconManagerRef m = FPool->GetIconManager("");
  ASSERT_TRUE(m);
  auto handle = [](const TIconRef& icon) { return icon && icon->IsValid() ? uintptr_t(icon->Handle(iiMain)) : 0; };
  EXPECT_EQ(handle(m->GetIcon("ghoston")), 9u);  // pairs after the bad record still load
  EXPECT_EQ(handle(m->GetIcon("CAPTIONBUTTONBACKGROUND_INACTIVE")), 0u);
  struct Case {
    TBackgroundIconIndex state;
    TBackgroundIconSize size;
    uintptr_t plain;
  };
  const Case plain[] = {
      {bgiMain, bgsNormal, 1}, {bgiMain, bgsSmall, 1},  {bgiHot, bgsSmall, 3},        {bgiHot, bgsTight, 2},
      {bgiInactiveHot, bgsSmall, 3}, {bgiInactiveHot, bgsNormal, 2}, {bgiPressed, bgsNormal, 0}, {bgiInactive, bgsNormal, 0},
  };
  for (const Case& c : plain) EXPECT_EQ(handle(m->GetBackgroundIcon(c.state, c.size)), c.plain) << c.state << "/" << c.size;

  // Composited: the part's DWM image, else the middle... of the plain table; small buttons always
  // take the middle part.
  auto set = m->GetBackgroundIconSetForAgent(true, bgsNormal, 1);
  EXPECT_EQ(handle(set[bgiPressed]), 5u);
  EXPECT_EQ(handle(set[bgiMain]), 1u);  // no DWM image: the plain one
  EXPECT_EQ(handle(set[bgiGlow]), 7u);
  set = m->GetBackgroundIconSetForAgent(true, bgsSmall, 1);
  EXPECT_EQ(handle(set[bgiPressed]), 4u);  // middle part, normal size
  EXPECT_EQ(handle(set[bgiHot]), 6u);
  EXPECT_EQ(handle(set[bgiInactiveHot]), 6u);
  set = m->GetBackgroundIconSetForAgent(false, bgsNormal, 1);
  EXPECT_EQ(handle(set[bgiPressed]), 0u);
  EXPECT_EQ(set[bgiGlow], nullptr);
}

// A process that cannot draw the center's icon handles (Wine draws none of another process) makes
// its own icons from the pixels beside each record, and keeps them alive for one more text.
TEST_F(IconManagerTest, WhereTheCentersHandlesCannotBeDrawnThePixelsBesideThemAre) {
  const uint32_t red = 0xFFFF0000u, clear = 0;
  skins::TSkinIconPixels pixels{2, 2, {red, clear, clear, red}, {clear, red, red, clear}};
  // 0x7777 is no icon of this process: its record stands for one of the center's.
  const auto text = [&](uint32_t handle) {
    return skins::WriteTextPairs(
        {{"", skins::WriteTextPairs({{"PIN", skins::WriteSkinIconRecord({handle, 2, 2, 2, handle + 1})},
                                     {std::string("PIN") + skins::kSkinPixelsSuffix, skins::WriteSkinIconPixels(pixels)},
                                     {"NOPIXELS", Record(0x7799, 2, 2)}})}});
  };
  FPool->SetIconManagerParamsString(text(0x7777));
  const TIconManagerRef m = FPool->GetIconManager("");
  ASSERT_TRUE(m);
  const TIconRef pin = m->GetIcon("PIN");
  ASSERT_TRUE(pin && pin->IsValid());
  const HICON first = pin->Handle(iiMain);
  EXPECT_NE(uintptr_t(first), 0x7777u) << "an icon of this process";
  for (const TIconIndex index : {iiMain, iiInverted}) {
    TCanvas canvas(2, 2, kBackdrop);
    ASSERT_TRUE(::DrawIconEx(canvas.Dc, 0, 0, pin->GetGlyph(index), 2, 2, 0, nullptr, DI_NORMAL));
    const bool main = index == iiMain;
    EXPECT_EQ(canvas.At(0, 0), main ? 0xFF0000u : kBackdrop) << index;
    EXPECT_EQ(canvas.At(1, 0), main ? kBackdrop : 0xFF0000u) << index;
  }
  EXPECT_EQ(uintptr_t(m->GetIcon("NOPIXELS")->Handle(iiMain)), 0x7799u) << "without pixels the center's handle";
  // A new text: new copies; the last ones still draw until the text after it.
  FPool->SetIconManagerParamsString(text(0x7778));
  EXPECT_NE(pin->Handle(iiMain), first);
  ICONINFO info{};
  EXPECT_TRUE(::GetIconInfo(first, &info));
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  FPool->SetIconManagerParamsString(text(0x7779));
  EXPECT_FALSE(::GetIconInfo(first, &info)) << "gone after the next text";
}

TEST_F(IconManagerTest, NewTextsReloadInPlaceAndNotifyOnce) {
  auto recorder = std::make_shared<TRecorder>();
  int dpi = 96;
  TIconManagerPool::SetCenterDpiSource([&] { return dpi; });
  const std::string one = skins::WriteTextPairs({{"", skins::WriteTextPairs({{"skin_options", "desaturated_icons"},
                                                                              {"PIN", Record(11)}})},
                                                 {"Other", skins::WriteTextPairs({{"PIN", Record(12)}})}});
  FPool->SetIconManagerParamsString(one);
  FPool->Subscribe(recorder);
  EXPECT_EQ(recorder->Changed, (std::vector<std::string>{"", "Other"}));  // one call per existing manager
  const TIconManagerRef first = FPool->GetIconManager("");
  const TIconRef pin = first->GetIcon("PIN");
  const TIconRef other = FPool->GetIconManager("Other")->GetIcon("PIN");
  EXPECT_TRUE(first->DesaturatedIcons());

  recorder->Changed.clear();
  FPool->SetIconManagerParamsString(one);  // the same text at the same DPI: nothing
  EXPECT_TRUE(recorder->Changed.empty());
  dpi = 120;
  FPool->SetIconManagerParamsString(one);  // a new center DPI reloads
  EXPECT_EQ(recorder->Changed, (std::vector<std::string>{"", "Other"}));

  // Only the default skin is left, with another picture and no options.
  recorder->Changed.clear();
  FPool->SetIconManagerParamsString(skins::WriteTextPairs({{"", skins::WriteTextPairs({{"PIN", Record(13)}})}}));
  EXPECT_EQ(recorder->Changed, (std::vector<std::string>{"", "Other"}));
  EXPECT_EQ(FPool->GetIconManager(""), first);  // the same manager and image objects
  EXPECT_EQ(first->GetIcon("PIN"), pin);
  EXPECT_EQ(uintptr_t(pin->Handle(iiMain)), 13u);
  EXPECT_FALSE(first->DesaturatedIcons());
  EXPECT_EQ(FPool->GetIconManager("Other"), nullptr);
  EXPECT_FALSE(other->IsValid());  // still held by a button, and shows nothing

  FPool->Unsubscribe(recorder);
  FPool->Unsubscribe(recorder);  // absent: nothing
  recorder->Changed.clear();
  FPool->NotifySkinChanged("");
  EXPECT_TRUE(recorder->Changed.empty());
  FPool->Subscribe(recorder);
  SetIconManagerPool(nullptr);
  FPool.reset();
  EXPECT_EQ(recorder->Destroyed, 1);
  EXPECT_FALSE(pin->IsValid());
}

// The pool is dropped on the messenger thread; a subscriber (a caption-button trigger) belongs to
// its window's thread and must end there, with its extender, not later with the pool.
TEST_F(IconManagerTest, ThePoolNeitherKeepsNorEndsAReleasedSubscriber) {
  struct TCounted : TRecorder {
    explicit TCounted(bool& gone) : Gone(gone) {}
    ~TCounted() override { Gone = true; }
    bool& Gone;
  };
  bool releasedGone = false, keptGone = false;
  auto released = std::make_shared<TCounted>(releasedGone);
  auto kept = std::make_shared<TCounted>(keptGone);
  FPool->Subscribe(released);
  FPool->Subscribe(kept);
  released.reset();
  EXPECT_TRUE(releasedGone) << "the pool kept a subscriber alive";
  FPool->NotifySkinChanged("");  // the expired entry is skipped
  SetIconManagerPool(nullptr);
  FPool.reset();
  EXPECT_FALSE(keptGone);
  EXPECT_EQ(kept->Destroyed, 1) << "a live subscriber still hears the end";
}

}  // namespace
