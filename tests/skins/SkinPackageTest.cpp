// The built-in skins as the programs carry them: DefaultSkin's glyphs are its source grids; every
// skin loads from its resource with its name, includes, options and entries, and every picture it
// names loads (no entry falls back); the skin a window gets for each visual style, colour and
// Windows version; and BMP members that lie about themselves are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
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
    // What the icon itself holds: the silhouettes' pixels are known from their making, not read.
    int width = 0, height = 0;
    EXPECT_EQ(IconToArgb(reinterpret_cast<HICON>(static_cast<uintptr_t>(record.Handle)), width, height),
              it->second.Main)
        << name;
  }
  EXPECT_EQ(pixels.size(), records.size());
}

// A glyph made as a silhouette at once (what a skin text with desaturated icons carries) is the
// silhouette the two steps make of the glyph's icon, pixel for pixel, and the icon holds them.
TEST(SkinPackage, GlyphSilhouettesMadeAtOnceAreTheTwoStepSilhouettes) {
  TGdiplusStartup gdiplus;
  const auto images = WindowsSkinImages();
  TResourceReader reader("res:DefaultSkin");
  const auto files = reader.GetFileList();
  ASSERT_TRUE(files);
  int compared = 0;
  for (const std::string& file : *files) {
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".bmp") != 0) continue;
    const TLoadedImage atOnce = images->LoadSilhouette(&reader, file);
    ASSERT_TRUE(atOnce.Handle) << file;
    EXPECT_TRUE(atOnce.Silhouette) << file;
    const TLoadedImage loaded = images->LoadImage(&reader, file, nullptr, false);
    ASSERT_TRUE(loaded.Handle) << file;
    const TIconHandle twoSteps = images->Desaturate(loaded.Handle, loaded.Width, loaded.Height);
    ASSERT_TRUE(twoSteps) << file;
    EXPECT_EQ(atOnce.Width, loaded.Width) << file;
    EXPECT_EQ(atOnce.Height, loaded.Height) << file;
    int width = 0, height = 0;
    const auto expected = IconToArgb(reinterpret_cast<HICON>(twoSteps), width, height);
    EXPECT_EQ(IconToArgb(reinterpret_cast<HICON>(atOnce.Handle), width, height), expected) << file;
    EXPECT_EQ(images->Pixels(atOnce.Handle, width, height), expected) << file;
    for (const TIconHandle icon : {atOnce.Handle, loaded.Handle, twoSteps}) images->Destroy(icon);
    ++compared;
  }
  EXPECT_EQ(compared, 102);
  // Nothing to make one of: an icon file is left to the two steps.
  EXPECT_FALSE(images->LoadSilhouette(&reader, "missing.ico").Handle);
}

// What each built-in skin must hold.
enum TEntries : unsigned {
  kGlyphs = 1,          // every glyph, normal and small
  kSystemPlain = 2,     // the five plain backgrounds as the style's own ("-system-")
  kOwnPlain = 4,        // the five plain backgrounds as pictures of its own, margins 0
  kDwm = 8,             // the composited backgrounds: five states, middle, left, right, single and small
  kGlowPicture = 16,    // the glow behind a hot composited button, margins 0, with a picture
  kGlowHidden = 32,     // the same without a picture: an inherited glow is hidden
  kOwnSpaced = 64,      // the five plain backgrounds as pictures of its own, spaced as the style's
};

struct TBuiltIn {
  const char* Name;
  const char* DisplayName;
  std::vector<std::string> Includes;
  std::vector<std::string> Options;
  unsigned Entries;
};

const std::vector<TBuiltIn>& BuiltIns() {
  static const std::vector<TBuiltIn> table = {
      {"DefaultSkin", "Windows Classic", {}, {"desaturate_in_win10"}, kGlyphs},
      {"Luna_NormalColor", "Standard XP Blue", {}, {"desaturate_in_win10"}, kGlyphs | kSystemPlain},
      {"Luna_Metallic", "XP Metallic Theme RC1", {}, {}, kGlyphs | kSystemPlain},
      // Their own colours over the blue skin's buttons, which a style without them would lend.
      {"Luna_Homestead", "Standard XP Green", {"Luna_NormalColor"}, {}, kOwnSpaced},
      {"Royale_NormalColor", "XP Media Center", {"Luna_NormalColor"}, {}, kOwnSpaced},
      {"Aero_NormalColor", "Vista Basic and Aero", {}, {}, kGlyphs | kSystemPlain | kDwm | kGlowPicture},
      {"Aero_NormalColor_62", "Windows 8 Aero", {"DefaultSkin"}, {"use_inverted_icons"}, kDwm | kGlowHidden},
      {"AeroLite_NormalColor", "Windows 8 Aero Basic", {"Aero_NormalColor_62"}, {}, kDwm | kGlowHidden},
      {"Aero_NormalColor_100", "Windows 10 Aero", {"DefaultSkin"}, {}, kDwm | kGlowHidden},
      {"Office2007_Black", "Office 2007 Black", {"Aero_NormalColor"}, {}, kOwnPlain},
      {"Office2007_Blue", "Office 2007 Blue", {"Aero_NormalColor"}, {}, kOwnPlain},
      {"Office2007_Silver", "Office 2007 Silver", {"Aero_NormalColor"}, {}, kOwnPlain},
  };
  return table;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The running system's pictures with no visual style: only the packages count.
class TPlainSystem : public TAeroSystem {
 public:
  TSkinSystem System() override {
    TSkinSystem s = TAeroSystem::System();
    s.Windows10 = false;
    s.Environment.StyleActive = false;
    return s;
  }
};

TEST(SkinPackage, EveryBuiltInSkinHoldsItsEntriesAndLoadsThemAll) {
  TGdiplusStartup gdiplus;
  ASSERT_EQ(BuiltInSkinNames().size(), BuiltIns().size());
  TResourceReader defaults("res:DefaultSkin");
  const auto defaultDocument = ParseSkinDocument(defaults.ReadText("skin.xml"));
  ASSERT_TRUE(defaultDocument);
  std::set<std::string> glyphs;
  for (const auto& b : defaultDocument->Buttons) glyphs.insert(Upper(b.Name));
  ASSERT_EQ(glyphs.size(), 102u);

  for (size_t i = 0; i < BuiltIns().size(); ++i) {
    const TBuiltIn& skin = BuiltIns()[i];
    SCOPED_TRACE(skin.Name);
    EXPECT_EQ(BuiltInSkinNames()[i], skin.Name) << "offered in the table's order";
    TResourceReader reader(std::string("res:") + skin.Name);
    ASSERT_EQ(reader.Mode(), TResourceReader::rmArchive);
    const auto document = ParseSkinDocument(reader.ReadText("skin.xml"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->DisplayName, skin.DisplayName);
    EXPECT_EQ(BuiltInSkinDisplayName(skin.Name), skin.DisplayName);
    EXPECT_EQ(document->Includes, skin.Includes);
    EXPECT_EQ(document->Options, skin.Options);
    for (const auto& include : document->Includes)
      EXPECT_TRUE(TSkinManager::IsSkinPackage("res:" + include)) << include << " does not resolve";

    std::map<std::string, TSkinButton> buttons;
    for (const auto& b : document->Buttons) {
      EXPECT_TRUE(buttons.emplace(Upper(b.Name), b).second) << "twice: " << b.Name;
      // Every picture it names is a member the loader takes.
      if (!b.File.empty() && b.File != "-system-") {
        EXPECT_TRUE(TUniqueGdiObject(LoadSkinBmp(reader.ReadText(b.File)))) << b.Name << ": " << b.File;
      }
    }
    std::set<std::string> expected;
    if (skin.Entries & kGlyphs) expected.insert(glyphs.begin(), glyphs.end());
    const char* const states[] = {"", "_HOT", "_DOWN", "_INACTIVE", "_INACTIVE_HOT"};
    for (const char* state : states) {
      const std::string plain = std::string("CAPTIONBUTTONBACKGROUND") + state;
      if (skin.Entries & (kSystemPlain | kOwnPlain | kOwnSpaced)) {
        expected.insert(plain);
        ASSERT_TRUE(buttons.count(plain)) << plain;
        if (skin.Entries & kSystemPlain) {
          EXPECT_EQ(buttons[plain].File, "-system-") << plain;
        }
        if (skin.Entries & kOwnPlain) {
          EXPECT_EQ(buttons[plain].Margins, 0) << plain;
          EXPECT_NE(buttons[plain].File, "-system-") << plain;
        }
        if (skin.Entries & kOwnSpaced) {
          EXPECT_EQ(buttons[plain].Margins, 2) << plain;
          EXPECT_NE(buttons[plain].File, "-system-") << plain;
        }
      }
      if (skin.Entries & kDwm)
        for (const char* form : {"_DWM", "_DWM_LEFT", "_DWM_RIGHT", "_DWM_SINGLE", "_SMALL_DWM"}) {
          const std::string name = std::string("CAPTIONBUTTONBACKGROUND") + state + form;
          expected.insert(name);
          ASSERT_TRUE(buttons.count(name)) << name;
          EXPECT_FALSE(buttons[name].File.empty()) << name;
        }
    }
    if (skin.Entries & (kOwnPlain | kOwnSpaced)) {
      EXPECT_EQ(buttons["CAPTIONBUTTONBACKGROUND_INACTIVE_HOT"].File, buttons["CAPTIONBUTTONBACKGROUND_HOT"].File);
    }
    if (skin.Entries & (kGlowPicture | kGlowHidden)) {
      const std::string glow = "CAPTIONBUTTONBACKGROUND_GLOW_DWM";
      expected.insert(glow);
      ASSERT_TRUE(buttons.count(glow));
      EXPECT_EQ(buttons[glow].Margins, 0);
      EXPECT_EQ(buttons[glow].File.empty(), (skin.Entries & kGlowHidden) != 0);
    }
    std::set<std::string> names;
    for (const auto& [name, button] : buttons) names.insert(name);
    EXPECT_EQ(names, expected) << "exactly the entries of its row";

    // Loaded as a rule names it: every registered picture loads, and with no style active the
    // chain is this skin's own, not the fallback's.
    TSkinManager manager(std::make_shared<TPlainSystem>());
    manager.LoadSkin(skin.Name);
    TSkinEnvironment env = TPlainSystem().System().Environment;
    env.IsSkinPackage = &TSkinManager::IsSkinPackage;
    EXPECT_EQ(Upper(ResolveSkinPath(skin.Name, env)), Upper(std::string("res:") + skin.Name));
    size_t loaded = 0;
    for (const auto& [name, file] : manager.Names()) {
      if (file.empty() || file == "-system-") continue;
      EXPECT_TRUE(manager.GetIcon(name)) << name << " (" << file << ") did not load";
      ++loaded;
    }
    EXPECT_GE(loaded, 25u) << "glyphs or backgrounds of the chain";
    EXPECT_EQ(manager.UseInvertedIcons(),
              skin.Name == std::string("Aero_NormalColor_62") || skin.Name == std::string("AeroLite_NormalColor"));
  }
}

// Skins that carry glyphs of their own draw them in their own colours: no two alike, none the
// classic glyphs; and the included ones are the including skin's.
TEST(SkinPackage, SkinsWithGlyphsOfTheirOwnDrawThemDifferently) {
  std::map<std::string, std::vector<uint32_t>> ghosts;
  for (const char* skin : {"DefaultSkin", "Luna_NormalColor", "Luna_Metallic", "Aero_NormalColor", "Luna_Homestead",
                           "Office2007_Blue"}) {
    TSkinManager manager(std::make_shared<TPlainSystem>());
    manager.LoadSkin(skin);
    const TSkinIcon* icon = manager.GetIcon("GhostOn");
    ASSERT_TRUE(icon) << skin;
    int w = 0, h = 0;
    ghosts[skin] = WindowsSkinImages()->Pixels(icon->Handle(), w, h);
    ASSERT_FALSE(ghosts[skin].empty()) << skin;
  }
  for (const char* a : {"DefaultSkin", "Luna_NormalColor", "Luna_Metallic", "Aero_NormalColor"})
    for (const char* b : {"DefaultSkin", "Luna_NormalColor", "Luna_Metallic", "Aero_NormalColor"})
      if (std::string(a) < b) {
        EXPECT_NE(ghosts[a], ghosts[b]) << a << " and " << b;
      }
  EXPECT_EQ(ghosts["Luna_Homestead"], ghosts["Luna_NormalColor"]);
  EXPECT_EQ(ghosts["Office2007_Blue"], ghosts["Aero_NormalColor"]);
}

// The skin a window gets when its rule names none: the active style's file and colour, then the
// Windows version from the current minor version down, then the colour alone.
TEST(SkinPackage, TheStyleColourAndVersionChooseTheBuiltInSkin) {
  struct Case {
    const char* Style;
    const char* Colour;
    int Major, Minor;
    const char* Skin;
  };
  const Case cases[] = {
      {"Luna", "NormalColor", 5, 1, "Luna_NormalColor"},       {"Luna", "Metallic", 5, 1, "Luna_Metallic"},
      {"Luna", "HomeStead", 5, 1, "Luna_Homestead"},           {"Royale", "NormalColor", 5, 1, "Royale_NormalColor"},
      {"Aero", "NormalColor", 6, 0, "Aero_NormalColor"},       {"Aero", "NormalColor", 6, 1, "Aero_NormalColor"},
      {"Aero", "NormalColor", 6, 2, "Aero_NormalColor_62"},    {"Aero", "NormalColor", 6, 3, "Aero_NormalColor_62"},
      {"AeroLite", "NormalColor", 6, 2, "AeroLite_NormalColor"}, {"AeroLite", "NormalColor", 6, 3, "AeroLite_NormalColor"},
      {"Aero", "NormalColor", 10, 0, "Aero_NormalColor_100"},  {"Luna", "NoSuchColour", 5, 1, "DefaultSkin"},
      {"Zune", "NormalColor", 5, 1, "DefaultSkin"},
  };
  for (const Case& c : cases) {
    TSkinEnvironment env;
    env.StyleActive = true;
    env.StyleFile = c.Style;
    env.ColorName = c.Colour;
    env.Major = c.Major;
    env.Minor = c.Minor;
    env.ProgramFolder = "C:\\nonexistent\\";
    env.IsSkinPackage = &TSkinManager::IsSkinPackage;
    EXPECT_EQ(Upper(ResolveSkinPath("", env)), Upper(std::string("res:") + c.Skin))
        << c.Style << " " << c.Colour << " " << c.Major << "." << c.Minor;
  }
  TSkinEnvironment classic;
  classic.StyleActive = false;
  classic.IsSkinPackage = &TSkinManager::IsSkinPackage;
  EXPECT_EQ(ResolveSkinPath("", classic), "res:DefaultSkin");
}

}  // namespace
