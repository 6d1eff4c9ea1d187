// The colour decisions for store-app title bars, over facts given by the test.
#include <gtest/gtest.h>

#include <map>

#include "hook/buttons/StoreAppColors.h"

#ifdef _WIN32
#include "hook/buttons/TitleBarColors.h"
#endif

using namespace hook;

namespace {

TEST(StoreAppColors, LightnessByBothFormulas) {
  const struct {
    uint32_t color;
    bool modern;
    uint32_t build;
    bool light;
  } cases[] = {
      {0xFFFFFF, true, 0, true},      {0xFFFFFF, false, 0, true},
      {0x808080, true, 0, false},     {0x808080, false, 0, true},  // 1024 is not above 1024; 12800 > 12749
      {0x7F7F7F, true, 0, false},     {0x7F7F7F, false, 0, false},
      {0x808080, false, 15031, false},  // above 15030 the classic formula is never used
      {0x808080, false, 15030, true},
      {0x0000FF, false, 0, false},    {0x00FF00, true, 0, true},  // red is the low byte; green weighs most
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsLightColor(c.color, c.modern, c.build), c.light) << std::hex << c.color << " " << c.modern << " " << std::dec << c.build;
}

TEST(StoreAppColors, ByteOrderAndHeights) {
  EXPECT_EQ(ReverseColorBytes(0x11223344), 0x44332211u);
  EXPECT_EQ(RotateColorBytesRight(0x11223344), 0x44112233u);
  uint32_t out = 0;
  EXPECT_TRUE(ConvertColorReversed(0x11223344, out));
  EXPECT_EQ(out, 0x44332211u);
  // small, themed, major, minor, SM_CYSMSIZE, SM_CYSIZE, inner height
  EXPECT_EQ(CaptionButtonHeightFor(true, true, 6, 1, 22, 30, 20), 22);
  EXPECT_EQ(CaptionButtonHeightFor(true, true, 6, 3, 22, 30, 20), 21);
  EXPECT_EQ(CaptionButtonHeightFor(true, false, 10, 0, 22, 30, 20), 19);
  EXPECT_EQ(CaptionButtonHeightFor(false, true, 10, 0, 22, 30, 20), 20);
  EXPECT_EQ(CaptionButtonHeightFor(false, false, 10, 0, 22, 30, 20), 30);
  EXPECT_EQ(CaptionButtonHeightFor(false, true, 6, 2, 22, 30, 20), 30);
}

TEST(StoreAppColors, AppModelColourTexts) {
  EXPECT_EQ(AppModelColorFromString("#1E90FF"), 0x1E90FFu);
  EXPECT_EQ(AppModelColorFromString("#ff00ff00"), 0xFF00FF00u);
  EXPECT_TRUE(AppModelColorFromString("DodgerBlue").has_value());
  EXPECT_FALSE(AppModelColorFromString(""));
  EXPECT_FALSE(AppModelColorFromString("#"));
  EXPECT_FALSE(AppModelColorFromString("#12G4"));
  EXPECT_FALSE(AppModelColorFromString("#123456789"));
  EXPECT_FALSE(AppModelColorFromString("NoSuchColour"));
  EXPECT_EQ(PackageFamilyOf(L"Microsoft.App_8wekyb3d8bbwe!App"), L"Microsoft.App_8wekyb3d8bbwe");
  EXPECT_EQ(PackageFamilyOf(L"NoBang"), L"");
}

// Immersive colours by index (red in the low byte).
std::map<int, uint32_t> kImmersive{{4, 0x00D77800}, {9, 0xFFFFFFFF}, {10, 0x00FFFFFF}, {11, 0x00333333},
                                   {12, 0x00444444}, {17, 0x00000000}, {18, 0x00EEEEEE}, {19, 0x00DDDDDD},
                                   {21, 0x00202020}, {22, 0x00FFFFFF}};

TStoreAppColorFacts Facts() {
  TStoreAppColorFacts f;
  f.Build = 19045;
  f.Immersive = [](int i) { return kImmersive.count(i) ? kImmersive.at(i) : 0u; };
  return f;
}

TEST(StoreAppColors, SchemeOfADarkWindowWithoutAccentColours) {
  auto f = Facts();
  f.DarkMode = true;
  TWin10ColorScheme s;
  BuildStoreAppColorScheme(0, f, s);
  EXPECT_EQ(s.TitleBar[0], 0xFF202020u);  // base: immersive 21 for a dark window
  EXPECT_EQ(s.TitleBar[1], 0xFF000000u);  // no prevalence, dark: accent 0
  EXPECT_EQ(s.Buttons[0].Background, 0u);
  EXPECT_EQ(s.Buttons[0].Foreground, 0xFFFFFFFFu);  // accent text: immersive 10 (dark accent)
  EXPECT_EQ(s.Buttons[2].Background, 0x333333u);  // hot: immersive 11
  EXPECT_EQ(s.Buttons[1].Background, 0x444444u);  // pressed: immersive 12
  EXPECT_EQ(s.Buttons[4], (TButtonColors{0x333333u, 0xFFFFFFFFu}));  // dark base: (11, 10)
  EXPECT_EQ(s.Buttons[3].Background, 0u);
}

TEST(StoreAppColors, SchemeFollowsAccentSettingsAndApps) {
  auto f = Facts();
  f.ColorPrevalence = true;
  f.AccentColor = 0x00112233;
  TWin10ColorScheme s;
  BuildStoreAppColorScheme(0, f, s);
  EXPECT_EQ(s.TitleBar[1], 0xFF112233u);  // kind 0 takes the DWM accent
  EXPECT_EQ(s.TitleBar[0], 0xFFFFFFFFu);  // light window: immersive 22
  TWin10ColorScheme k1;
  BuildStoreAppColorScheme(1, f, k1);
  EXPECT_EQ(k1.TitleBar[1], 0xFF000000u | kImmersive[4]);  // other kinds: immersive 4
  EXPECT_EQ(k1.Buttons[4], k1.Buttons[2]);
  // The two listed apps get no accent; kind 2 takes an app's splash-screen colour.
  f.AppUserModelId = L"Microsoft.CommsPhone_8wekyb3d8bbwe!App";
  BuildStoreAppColorScheme(2, f, k1);
  EXPECT_EQ(k1.TitleBar[1], 0xFF000000u);
  f.AppUserModelId = L"Some.App_x!App";
  f.SplashScreenColor = [](const std::wstring&) { return 0x00ABCDEFu; };
  BuildStoreAppColorScheme(2, f, k1);
  EXPECT_EQ(k1.TitleBar[1], 0xFFABCDEFu);
  // Before Windows 10 nothing changes.
  f.Windows10 = false;
  TWin10ColorScheme untouched;
  untouched.TitleBar[0] = 42;
  BuildStoreAppColorScheme(0, f, untouched);
  EXPECT_EQ(untouched.TitleBar[0], 42u);
}

TEST(StoreAppColors, PixelSchemeChangesOnlyOnANewColour) {
  TWin10ColorScheme s;
  uint32_t last = 0xFFFFFFFF;
  EXPECT_TRUE(ApplyPixelColorScheme(true, 0xF0F0F0, 19045, s, last));
  EXPECT_EQ(s.Buttons[1], (TButtonColors{0x38000000u, 0}));
  EXPECT_EQ(s.Buttons[4], s.Buttons[2]);
  EXPECT_EQ(s.Buttons[3].Foreground, 0x707070u);
  s.Buttons[2].Foreground = 7;
  EXPECT_FALSE(ApplyPixelColorScheme(true, 0xF0F0F0, 19045, s, last));  // unchanged title bar
  EXPECT_EQ(s.Buttons[2].Foreground, 7u);
  EXPECT_TRUE(ApplyPixelColorScheme(false, 0x101010, 19045, s, last));
  EXPECT_EQ(s.Buttons[2], (TButtonColors{0x30FFFFFFu, 0xFFFFFFu}));
  EXPECT_EQ(s.TitleBar[0], 0x101010u);
}

#ifdef _WIN32
TEST(StoreAppColors, TitleBarHookSwitch) {
  RemoveTitleBarColorHook();  // never installed: nothing
  EXPECT_FALSE(IsTitleBarColorHookInstalled());
  InstallTitleBarColorHook();
  InstallTitleBarColorHook();
  EXPECT_TRUE(IsTitleBarColorHookInstalled());
  RemoveTitleBarColorHook();
  EXPECT_FALSE(IsTitleBarColorHookInstalled());
  InstallTitleBarColorHook();  // install, remove, install again
  EXPECT_TRUE(IsTitleBarColorHookInstalled());
  RemoveTitleBarColorHook();
}
#endif

}  // namespace
