// The built-in DefaultSkin as the programs carry it: every glyph of its table turns into an icon
// whose pixels are its source grid; and BMP members that lie about themselves are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "skins/GdiPlus.h"
#include "skins/IconRoutines.h"
#include "skins/SkinImages.h"
#include "skins/SkinText.h"
#include "skins/SkinBitmaps.h"
#include "skins/SkinTable.h"
#include "support/Handles.h"
#include "support/ResourceReader.h"
#include "tests/testlib/TestFiles.h"

using namespace skins;

namespace {

bool EndsWithSmall(const std::string& name) { return name.size() > 6 && name.substr(name.size() - 6) == "_Small"; }

std::vector<uint32_t> IconArgb(HICON icon, int width, int height) {
  ICONINFO ii{};
  if (!::GetIconInfo(icon, &ii)) return {};
  TUniqueGdiObject colour(ii.hbmColor), mask(ii.hbmMask);
  auto read = [&](HBITMAP bitmap) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    return pixels;
  };
  auto colours = read(ii.hbmColor);
  const auto masks = read(ii.hbmMask);
  bool alpha = false;
  for (uint32_t c : colours) alpha |= (c >> 24) != 0;
  if (!alpha)
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = (masks[i] & 0xFFFFFF) ? 0 : (colours[i] | 0xFF000000u);
  return colours;
}

// The grid as the icon must show it: '.' transparent, the rest opaque in its colour.
std::vector<uint32_t> GridArgb(const std::string& text, int& width, int& height) {
  std::vector<uint32_t> pixels;
  std::istringstream in(text);
  height = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    width = int(line.size());
    ++height;
    for (char c : line)
      pixels.push_back(c == '.' ? 0 : c == '#' ? 0xFF000000u : c == '+' ? 0xFF808080u : 0xFFFFFFFFu);
  }
  return pixels;
}

TEST(SkinPackage, EveryDefaultSkinGlyphEqualsItsGrid) {
  TResourceReader reader("res:DefaultSkin");
  ASSERT_EQ(reader.Mode(), TResourceReader::rmArchive);
  const auto document = ParseSkinDocument(reader.ReadText("skin.xml"));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->Options, std::vector<std::string>{"desaturate_in_win10"});
  ASSERT_EQ(document->Buttons.size(), 102u);
  const std::filesystem::path sources = std::filesystem::path(ZQ_SOURCE_DIR) / "data" / "skins" / "DefaultSkin";
  for (const auto& button : document->Buttons) {
    TUniqueGdiObject bitmap(LoadSkinBmp(reader.ReadText(button.File)));
    ASSERT_TRUE(bitmap) << button.File;
    int width = 0, height = 0;
    const auto expected = GridArgb(zqtest::ReadWholeFile(sources / (button.Name + ".glyph")), width, height);
    EXPECT_EQ(width, EndsWithSmall(button.Name) ? 9 : 13) << button.Name;
    int iconWidth = 0, iconHeight = 0;
    TUniqueIcon icon(BitmapToIcon(static_cast<HBITMAP>(bitmap.get()), iconWidth, iconHeight, -1, clNone));
    ASSERT_TRUE(icon) << button.Name;
    ASSERT_EQ(iconWidth, width);
    ASSERT_EQ(iconHeight, height);
    EXPECT_EQ(IconArgb(icon.get(), width, height), expected) << button.Name;
  }
}

std::string Bmp24(int width, int height) {
  const int row = (width * 3 + 3) & ~3;
  std::string b(14 + 40 + size_t(row) * height, '\0');
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  b[26] = 1;
  b[28] = 24;
  return b;
}

TEST(SkinPackage, LyingBmpMembersAreRefused) {
  const std::string good = Bmp24(3, 2);
  ASSERT_TRUE(TUniqueGdiObject(LoadSkinBmp(good)));
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width;
  };
  const Case cases[] = {
      {"pixels past the end", 10, 60, 4},       {"offset past the end", 10, 1000, 4}, {"header too small", 14, 12, 4},
      {"header past the end", 14, 4000, 4},     {"zero width", 18, 0, 4},            {"huge height", 22, 100000, 4},
      {"most negative height", 22, 0x80000000u, 4}, {"two planes", 26, 2, 2},        {"16 bits", 28, 16, 2},
      {"compressed", 30, 1, 4},                  {"palette larger than depth", 46, 300, 4},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    std::memcpy(&bad[c.at], &c.value, c.width);
    if (std::string(c.what) == "palette larger than depth") bad[28] = 8;
    EXPECT_EQ(LoadSkinBmp(bad), nullptr) << c.what;
  }
  EXPECT_EQ(LoadSkinBmp(good.substr(0, good.size() - 1)), nullptr);
  EXPECT_EQ(LoadSkinBmp(""), nullptr);
  EXPECT_EQ(LoadSkinBmp("BM"), nullptr);
}

// The running system's pictures, seen by the skin manager as Windows 10 with the Aero style.
class TAeroSystem : public ISkinImages {
 public:
  TSkinSystem System() override {
    TSkinSystem s = FReal->System();
    s.Windows10 = true;
    s.StylesActive = false;  // no system pictures: only the packages count
    s.Environment.StyleActive = true;
    s.Environment.StyleFile = "Aero";
    s.Environment.ColorName = "NormalColor";
    s.Environment.Major = 10;
    s.Environment.Minor = 0;
    return s;
  }
  TLoadedImage LoadImage(TResourceReader* p, const std::string& f, const TSizeI* fit, bool w) override {
    return FReal->LoadImage(p, f, fit, w);
  }
  std::vector<TLoadedImage> SystemBackgrounds(const TSkinSystem&) override { return {}; }
  TIconHandle Copy(TIconHandle i) override { return FReal->Copy(i); }
  TIconHandle Invert(TIconHandle i) override { return FReal->Invert(i); }
  TIconHandle Desaturate(TIconHandle i, int w, int h) override { return FReal->Desaturate(i, w, h); }
  void Destroy(TIconHandle i) override { FReal->Destroy(i); }
  std::vector<uint32_t> Pixels(TIconHandle i, int& w, int& h) override { return FReal->Pixels(i, w, h); }

 private:
  std::shared_ptr<ISkinImages> FReal = WindowsSkinImages();
};

TEST(SkinPackage, AeroStyleOnWindows10LoadsTheAeroSkinOverDefaultSkin) {
  TGdiplusStartup gdiplus;
  auto images = std::make_shared<TAeroSystem>();
  TSkinManager manager(images);
  manager.LoadSkin("");
  const auto pairs = ReadTextPairs(manager.GetSkinText());
  ASSERT_FALSE(pairs.empty());
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"skin_options", "desaturated_icons"}));
  std::map<std::string, TSkinIconRecord> records;
  std::map<std::string, TSkinIconPixels> pixels;
  const std::string suffix = kSkinPixelsSuffix;
  for (size_t i = 1; i < pairs.size(); ++i) {
    const std::string& name = pairs[i].first;
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      const auto read = ReadSkinIconPixels(pairs[i].second);
      ASSERT_TRUE(read) << name;
      pixels[name.substr(0, name.size() - suffix.size())] = *read;
      continue;
    }
    const auto record = ReadSkinIconRecord(pairs[i].second);
    ASSERT_TRUE(record) << pairs[i].first;
    EXPECT_NE(record->Handle, 0u) << pairs[i].first;
    records[pairs[i].first] = *record;
  }
  // Every state in every composited form, the small ones named by the skin itself.
  for (const char* state : {"", "_HOT", "_DOWN", "_INACTIVE", "_INACTIVE_HOT"}) {
    for (const char* part : {"", "_LEFT", "_RIGHT", "_SINGLE"})
      EXPECT_TRUE(records.count(std::string("CAPTIONBUTTONBACKGROUND") + state + "_DWM" + part)) << state << part;
    EXPECT_TRUE(records.count(std::string("CAPTIONBUTTONBACKGROUND") + state + "_SMALL_DWM")) << state;
  }
  for (const auto& [name, record] : records) EXPECT_EQ(name.find("GLOW"), std::string::npos) << name;
  EXPECT_TRUE(records.count("GHOSTON"));
  // Glyphs; the 25 backgrounds, and for the 20 that are not small their derived small and tight forms.
  EXPECT_EQ(records.size(), 102u + 25u + 20u + 20u);
  // Every picture's pixels beside its record, of its size; a glyph with its inverted copy when
  // the record has one.
  for (const auto& [name, record] : records) {
    const auto it = pixels.find(name);
    ASSERT_NE(it, pixels.end()) << name;
    EXPECT_EQ(it->second.Width, record.Width) << name;
    EXPECT_EQ(it->second.Height, record.Height) << name;
    EXPECT_EQ(it->second.Inverted.empty(), record.Inverted == 0) << name;
  }
  EXPECT_EQ(pixels.size(), records.size());
}

}  // namespace
