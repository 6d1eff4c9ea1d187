// zqdata skin DIR OUT: a skin's editable source folder into its package zip.
#pragma once

#include <string>

namespace zqdata {

// Packs DIR (skin.xml, NAME.glyph pixel grids, NAME.bg background descriptions) into the zip
// OUT: "SKIN.XML" and one BMP per picture, sorted, with fixed times. Throws std::runtime_error
// with the reason on bad input (a table entry without its image, a glyph without its other
// size, a grid that is not rectangular).
void PackSkin(const std::string& dir, const std::string& out);

}  // namespace zqdata
