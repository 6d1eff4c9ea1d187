// The window side of icon references: a window's icon reference. (Icons in image lists and the
// caption-button preview are objectmodel/IconImages.h.)
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The inline icon data of the image-source text format; installed by the skins library. Without
// one no entry can be written and window icon references come out empty.
using TInlineIconEncoder = std::function<std::string(HICON icon)>;
void SetInlineIconEncoder(TInlineIconEncoder encoder);

// The small icon that the window's caption shows and its big icon, as entries that remember the
// window's program file with index 0. Icons made here are destroyed before it returns.
std::string GetWindowIconReference(HWND window);
