// Sizes and colours of owner-drawn menu items.
#include <gtest/gtest.h>

#include <map>

#include "skins/ThemedMenuMetrics.h"

using namespace skins;

namespace {

TMenuMeasure At(double dpi) {
  TMenuMeasure m;
  m.Scale = dpi / 96;
  m.Scale96 = dpi / 96;
  m.MenuWidth = 19;
  m.MenuHeight = 19;
  m.CxMenuCheck = 13;
  m.TextWidth = [](const std::wstring& t) { return int(t.size()) * 6; };
  return m;
}

TEST(ThemedMenus, MeasureTable) {
  TMenuItemFacts separator;
  separator.Caption = L"-";
  TMenuItemFacts plain;
  plain.Caption = L"Open";
  TMenuItemFacts imaged = plain;
  imaged.HasImageList = true;
  imaged.ImageIndex = 2;
  imaged.ImageWidth = imaged.ImageHeight = 16;
  imaged.ShortCut = L"Ctrl+O";
  TMenuItemFacts rtl = plain;
  rtl.RightToLeft = true;
  const struct {
    const char* what;
    TMenuItemFacts item;
    double dpi;
    int width, height;
  } cases[] = {
      {"separator", separator, 96, -2, 5},
      {"separator at 144", separator, 144, -3, 8},  // 7.5 rounds to 8
      // 22 + "Open" (24) + 7, height 16 + 2 + 4
      {"plain", plain, 96, 53, 22},
      {"plain at 144", plain, 144, 33 + 24 + 11, 24 + 3 + 6},
      // image column: 16 + 15 + "Ctrl+Omm" (48) + "Open" (24) + 7; height max(19, 16) + 2 + 4
      {"image, shortcut", imaged, 96, 110, 25},
      {"right to left", rtl, 96, 63, 22},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    MeasureThemedMenuItem(c.item, At(c.dpi), w, h);
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, c.height) << c.what;
  }
  EXPECT_EQ(MenuImageColumnWidth(true, 1.5), 33);
  EXPECT_EQ(MenuImageColumnWidth(false, 1.0), 16);
}

TEST(ThemedMenus, ContrastRuleInvertsUnreadableText) {
  std::map<int, uint32_t> colours{{5, 0xFFFFFF}, {4, 0xF0F0F0}, {13, 0x800000}, {7, 0x000000}, {14, 0xFFFFFF},
                                  {17, 0x808080}, {16, 0xA0A0A0}, {18, 0}, {28, 0xF2E4D7}};
  auto get = [&](int i) { return colours[i]; };
  TMenuColors c = ChooseMenuColors(true, get);
  EXPECT_EQ(c.Text, 0u);
  EXPECT_EQ(c.Selection, 0xF2E4D7u);
  EXPECT_EQ(c.SelectedText, 0u);
  // A high-contrast scheme whose menu text equals the window colour.
  colours[7] = 0xFFFFFF;
  c = ChooseMenuColors(false, get);
  EXPECT_EQ(c.Text, 0x000000u);  // the inverted window colour
  EXPECT_EQ(c.SelectedText, InvertColor(0x800000));
  EXPECT_EQ(ColorDistance(0, 0xFFFFFF), 442);
  EXPECT_EQ(ColorDistance(0x010203, 0x010203), 0);
}

}  // namespace
