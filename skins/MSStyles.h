// The minimize-button picture of the active visual style, from which the skin manager draws
// system-like caption-button backgrounds.
#pragma once

#include <windows.h>

#include <string>

namespace skins {

// A bitmap of the style's minimize button (a column of 8 frames) that the caller deletes, or
// nullptr. theme: visual-style data of class "window".
HBITMAP GetWindowMinButtonBitmap(HANDLE theme);
// The same read from a style file loaded as data, for the colour and size named.
HBITMAP GetMinButtonBitmapFromStyleFile(const std::wstring& file, const std::wstring& colorName,
                                        const std::wstring& sizeName);
// The resource's bytes as UTF-16 text of (size div 2) characters; empty when absent.
std::wstring ReadResourceText(HMODULE module, const wchar_t* name, const wchar_t* type);

}  // namespace skins
