#include "objectmodel/IconImages.h"

namespace {

int PutIcon(HIMAGELIST list, int index, HICON icon) {
  if (!list || !icon) return -1;
  int cx = 0, cy = 0;
  ::ImageList_GetIconSize(list, &cx, &cy);
  HICON copy = static_cast<HICON>(::CopyImage(icon, IMAGE_ICON, cx, cy, LR_COPYFROMRESOURCE));
  if (!copy) return ::ImageList_ReplaceIcon(list, index, icon);
  const int result = ::ImageList_ReplaceIcon(list, index, copy);
  ::DestroyIcon(copy);
  return result;
}

}  // namespace

int ImageListAddIcon(HIMAGELIST list, HICON icon) {
  return PutIcon(list, -1, icon);
}

int ImageListReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  return icon ? PutIcon(list, index, icon) : -1;
}

POINT IconPreviewOrigin(int bitmapWidth, int bitmapHeight, int imageWidth, int imageHeight) {
  // C++ division rounds toward zero, as the layout asks.
  return POINT{(bitmapWidth - imageWidth) / 2, (bitmapHeight - imageHeight) / 2};
}

void DrawIconPreview(const TPreviewImage& image, const TPreviewImage* background, HBITMAP bitmap, COLORREF colour) {
  if (!bitmap) return;
  BITMAP info{};
  if (!::GetObjectA(bitmap, sizeof info, &info)) return;
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  RECT all{0, 0, info.bmWidth, info.bmHeight};
  if (HBRUSH brush = ::CreateSolidBrush(colour)) {
    ::FillRect(dc, &all, brush);
    ::DeleteObject(brush);
  }
  if (background && background->Icon)
    ::DrawIconEx(dc, 0, 0, background->Icon, info.bmWidth, info.bmHeight, 0, nullptr, DI_NORMAL);
  else
    ::DrawFrameControl(dc, &all, DFC_BUTTON, DFCS_BUTTONPUSH);
  if (image.Icon) {
    const POINT at = IconPreviewOrigin(info.bmWidth, info.bmHeight, image.Width, image.Height);
    ::DrawIconEx(dc, at.x, at.y, image.Icon, image.Width, image.Height, 0, nullptr, DI_NORMAL);
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
}
