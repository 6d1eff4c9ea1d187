// Icons in system image lists at the list's icon size, and the preview of a caption-button image
// on its button background: the one copy the list, tree and toolbar controls, the skin preview and
// the caption-button options of both programs draw with.
#pragma once

#include <windows.h>
#include <commctrl.h>

// A copy of the icon at the list's icon size goes into the list (the icon itself when no copy can
// be made); the caller's icon stays the caller's. -1 for no icon or a failure.
int ImageListAddIcon(HIMAGELIST list, HICON icon);
// The same over the image at the index; nothing for no icon. The index, or -1 on a failure.
int ImageListReplaceIcon(HIMAGELIST list, int index, HICON icon);

// An image for the preview: its icon and size in pixels.
struct TPreviewImage {
  HICON Icon = nullptr;
  int Width = 0;
  int Height = 0;
};

// Fills the bitmap with the colour, draws the background stretched over it (a push-button frame
// without one) and the image centred at its own size (nothing of it without an icon).
void DrawIconPreview(const TPreviewImage& image, const TPreviewImage* background, HBITMAP bitmap, COLORREF colour);
// Where the image lands: (bitmap size - image size) / 2, rounded toward zero.
POINT IconPreviewOrigin(int bitmapWidth, int bitmapHeight, int imageWidth, int imageHeight);
