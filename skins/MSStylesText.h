// Reading a visual-style file's own texts: which variant serves a colour and size, and which
// bitmap resource holds the minimize button. The texts are UTF-16 resources of the style file.
#pragma once

#include <string>

namespace skins {

// 1-based number of the "[File." section whose ColorSchemes and Sizes lines name the colour and
// size (compared without regard to case); 0 when none does.
int FindThemeFileIndex(const std::wstring& themesIni, const std::wstring& colorName, const std::wstring& sizeName);
// The bitmap resource name of the "[Window.MinButton]" section's ImageFile ("Blue\MinButton.bmp"
// gives "BLUE_MINBUTTON_BMP"); empty when the section has none.
std::wstring FindMinButtonImageName(const std::wstring& variantIni);
// Item n (1-based) of a NUL-separated list; empty when the list is shorter.
std::wstring GetNulSeparatedItem(const std::wstring& text, int n);

}  // namespace skins
