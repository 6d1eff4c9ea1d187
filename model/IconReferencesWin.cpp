#include "model/IconReferencesWin.h"

#include "model/IconReferences.h"
#include "support/WinFuncs.h"

namespace {

TInlineIconEncoder& Encoder() {
  static TInlineIconEncoder encoder;
  return encoder;
}

// Destroys an icon this unit made.
struct TOwnedIcon {
  HICON Icon = nullptr;
  explicit TOwnedIcon(HICON icon) : Icon(icon) {}
  ~TOwnedIcon() {
    if (Icon) ::DestroyIcon(Icon);
  }
  TOwnedIcon(const TOwnedIcon&) = delete;
  TOwnedIcon& operator=(const TOwnedIcon&) = delete;
};

// A copy of the icon that the caption shows, at the small icon size; null without one.
HICON CaptionIconCopy(HWND window) {
  HICON icon = nullptr;
  for (WPARAM kind : {WPARAM(ICON_SMALL), WPARAM(ICON_SMALL2)}) {
    DWORD_PTR result = 0;
    // Bounded: the window belongs to another program and may hang.
    if (::SendMessageTimeoutA(window, WM_GETICON, kind, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 100, &result) && result) {
      icon = reinterpret_cast<HICON>(result);
      break;
    }
  }
  if (!icon && ::IsWindow(window)) icon = reinterpret_cast<HICON>(::GetClassLongPtrA(window, GCLP_HICONSM));
  if (!icon) return nullptr;
  return static_cast<HICON>(::CopyImage(icon, IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                        ::GetSystemMetrics(SM_CYSMICON), 0));
}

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

void SetInlineIconEncoder(TInlineIconEncoder encoder) {
  Encoder() = std::move(encoder);
}

std::string GetWindowIconReference(HWND window) {
  std::string result;
  const auto& encode = Encoder();
  if (!encode) return result;
  const std::string file = GetWindowFileName(window, false);
  {
    TOwnedIcon small(CaptionIconCopy(window));
    if (small.Icon)
      if (const std::string data = encode(small.Icon); !data.empty())
        result += IconReferenceEntry(std::string(), data, file, 0);
  }
  TOwnedIcon big(GetWindowBigIcon(window, true));
  if (big.Icon)
    if (const std::string data = encode(big.Icon); !data.empty()) result += IconReferenceEntry("big", data, file, 0);
  return result;
}

int ImageListAddIcon(HIMAGELIST list, HICON icon) {
  return PutIcon(list, -1, icon);
}

void ImageListReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  if (icon) PutIcon(list, index, icon);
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
