#include "skins/ThemedMenuMetrics.h"

#include <cmath>

namespace skins {

namespace {

int Scaled(int length, double scale) { return static_cast<int>(std::lround(length * scale)); }

// System colour indexes.
constexpr int kWindow = 5, kMenu = 4, kHighlight = 13, kMenuText = 7, kHighlightText = 14, kGrayText = 17,
              kBtnShadow = 16, kBtnText = 18, kGradientInactiveCaption = 28;

}  // namespace

int ColorDistance(uint32_t a, uint32_t b) {
  double sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
    sum += d * d;
  }
  return static_cast<int>(std::lround(std::sqrt(sum)));
}

uint32_t InvertColor(uint32_t color) { return ~color & 0xFFFFFF; }

TMenuColors ChooseMenuColors(bool themed, const std::function<uint32_t(int)>& sysColor) {
  TMenuColors c;
  c.Window = sysColor(kWindow);
  c.Menu = sysColor(kMenu);
  c.Selection = sysColor(themed ? kGradientInactiveCaption : kHighlight);
  c.Text = sysColor(kMenuText);
  c.SelectedText = sysColor(themed ? kMenuText : kHighlightText);
  c.DisabledText = sysColor(kGrayText);
  c.Separator = sysColor(kBtnShadow);
  c.DisabledFrame = themed ? c.SelectedText : sysColor(kBtnText);
  if (ColorDistance(c.Window, c.Text) < ColorDistance(c.Text, 0) / 10 ||
      ColorDistance(c.Selection, c.SelectedText) < ColorDistance(c.SelectedText, 0) / 10) {
    c.Text = InvertColor(c.Window);
    c.SelectedText = InvertColor(c.Selection);
  }
  return c;
}

int MenuImageColumnWidth(bool hasImageList, double scale96) { return Scaled(hasImageList ? 22 : 16, scale96); }

void MeasureThemedMenuItem(const TMenuItemFacts& item, const TMenuMeasure& m, int& width, int& height) {
  const double s = m.Scale96;
  if (item.Caption == L"-") {
    width = Scaled(-2, s);
    height = Scaled(5, s);
    return;
  }
  auto text = [&](const std::wstring& t) { return m.TextWidth ? m.TextWidth(t) : 0; };
  width = height = 0;
  if (item.Bar) {
    width = static_cast<int>(std::lround(m.MenuWidth * m.Scale));
    height = static_cast<int>(std::lround(m.MenuHeight * m.Scale));
  }
  bool column = false;
  if (!item.HasImageList || (item.Bar && item.ImageIndex < 0)) {
    width = Scaled(22, s);
    height = Scaled(16, s);
  } else {
    column = true;
    if (!item.Bar) {
      width = static_cast<int>(std::lround(m.MenuWidth * m.Scale));
      height = static_cast<int>(std::lround(m.MenuHeight * m.Scale));
    }
    height = std::max(height, item.ImageHeight);
    if (item.Caption.empty()) height = Scaled(4, s) + item.ImageHeight;
    width = item.ImageWidth;
  }
  if (!item.Bar) height += Scaled(2, s);
  if (!item.Caption.empty()) {
    if (column && !item.Bar) width += Scaled(15, s);
    if (!item.ShortCut.empty()) width += text(item.ShortCut + L"mm");
    width += text(item.Caption) + Scaled(7, s);
  } else if ((item.HasImageList && item.ImageIndex >= 0) || !item.Bar) {
    width += Scaled(5, s) - m.CxMenuCheck;
  }
  if (item.RightToLeft) width += Scaled(10, s);
  height += Scaled(4, s);
}

}  // namespace skins
