// zqdata skin DIR OUT [DRAWN]: a skin's editable source folder, and the pictures a script drew
// for it, into its package zip.
#pragma once

#include <string>

namespace zqdata {

// Packs DIR (skin.xml, NAME.glyph pixel grids, NAME.bg background descriptions) into the zip
// OUT: "SKIN.XML" and one BMP per picture, sorted, with fixed times. Throws std::runtime_error
// with the reason on bad input (a table entry without its image, a glyph without its other
// size, a grid that is not rectangular, a drawn BMP whose header does not fit its data).
// drawnDir, when given, adds its BMP files (scripts/draw-skins writes them there).
void PackSkin(const std::string& dir, const std::string& out, const std::string& drawnDir = {});

}  // namespace zqdata
