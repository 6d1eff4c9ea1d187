// Measuring and colouring of owner-drawn menu items: sizes scaled to the DPI of the monitor the
// menu opens on, and colours that keep text readable whatever the scheme.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace skins {

// Colours are 0x00BBGGRR values.
int ColorDistance(uint32_t a, uint32_t b);
uint32_t InvertColor(uint32_t color);

struct TMenuColors {
  uint32_t Window = 0, Menu = 0, Selection = 0, Text = 0, SelectedText = 0, DisabledText = 0, Separator = 0,
           DisabledFrame = 0;
};
// The colours of the table (system colours by COLOR_ index from the getter), then the contrast
// rule: text too close to its background becomes the background's inverse.
TMenuColors ChooseMenuColors(bool themed, const std::function<uint32_t(int)>& sysColor);

struct TMenuItemFacts {
  bool Bar = false;          // an item of a menu bar
  bool HasImageList = false;
  int ImageIndex = -1;
  int ImageWidth = 0, ImageHeight = 0;
  std::wstring Caption;      // "-" is a separator
  std::wstring ShortCut;
  bool RightToLeft = false;
};

struct TMenuMeasure {
  double Scale = 1.0;    // monitor DPI / system DPI
  double Scale96 = 1.0;  // monitor DPI / 96
  int MenuWidth = 0, MenuHeight = 0;  // the non-client metrics' menu sizes
  int CxMenuCheck = 0;
  std::function<int(const std::wstring&)> TextWidth;
};

void MeasureThemedMenuItem(const TMenuItemFacts& item, const TMenuMeasure& m, int& width, int& height);
// The image column: 22 with an image list, else 16, scaled.
int MenuImageColumnWidth(bool hasImageList, double scale96);

}  // namespace skins
