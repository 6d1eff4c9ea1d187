// The window side of icon references: a window's icon reference, icons in system image lists at
// the list's icon size, and the preview of a caption-button image on its background.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

// The inline icon data of the image-source text format; installed by the skins library. Without
// one no entry can be written and window icon references come out empty.
using TInlineIconEncoder = std::function<std::string(HICON icon)>;
void SetInlineIconEncoder(TInlineIconEncoder encoder);

// The small icon that the window's caption shows and its big icon, as entries that remember the
// window's program file with index 0. Icons made here are destroyed before it returns.
std::string GetWindowIconReference(HWND window);

// A copy of the icon at the list's icon size goes into the list (the icon itself when no copy can
// be made); the caller's icon stays the caller's. -1 for no icon or a failure.
int ImageListAddIcon(HIMAGELIST list, HICON icon);
void ImageListReplaceIcon(HIMAGELIST list, int index, HICON icon);

// An image for the preview: its icon and size in pixels.
struct TPreviewImage {
  HICON Icon = nullptr;
  int Width = 0;
  int Height = 0;
};

// Fills the bitmap with the colour, draws the background stretched over it (a push-button frame
// without one) and the image centred at its own size.
void DrawIconPreview(const TPreviewImage& image, const TPreviewImage* background, HBITMAP bitmap, COLORREF colour);
// Where the image lands: (bitmap size - image size) / 2, rounded toward zero.
POINT IconPreviewOrigin(int bitmapWidth, int bitmapHeight, int imageWidth, int imageHeight);
