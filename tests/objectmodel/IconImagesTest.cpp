// Icons in image lists at the list's size, and the caption-button preview drawn into a bitmap.
#include "objectmodel/IconImages.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "support/Handles.h"

namespace {

TEST(ImageListIcons, ABigIconGoesInAtTheListSize) {
  BYTE andMask[48 * 48 / 8];
  BYTE xorMask[48 * 48 / 8];
  memset(andMask, 0x00, sizeof andMask);
  memset(xorMask, 0xFF, sizeof xorMask);
  HICON big = ::CreateIcon(::GetModuleHandleA(nullptr), 48, 48, 1, 1, andMask, xorMask);
  ASSERT_NE(big, nullptr);
  HIMAGELIST list = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 1, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageListAddIcon(list, big), 0);
  EXPECT_EQ(ImageListAddIcon(list, nullptr), -1);
  EXPECT_EQ(::ImageList_GetImageCount(list), 1);
  IMAGEINFO image{};
  ASSERT_TRUE(::ImageList_GetImageInfo(list, 0, &image));
  EXPECT_EQ(image.rcImage.right - image.rcImage.left, 16);
  EXPECT_EQ(image.rcImage.bottom - image.rcImage.top, 16);
  // The caller's icon is still its own and valid.
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(big, &info));
  BITMAP mask{};
  ::GetObjectA(info.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, 48);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  ImageListReplaceIcon(list, 0, big);
  EXPECT_EQ(::ImageList_GetImageCount(list), 1);
  ::ImageList_Destroy(list);
  ::DestroyIcon(big);
}

TEST(IconPreview, TheImageIsCentredRoundingTowardZero) {
  EXPECT_EQ(IconPreviewOrigin(16, 16, 19, 16).x, -1);
  EXPECT_EQ(IconPreviewOrigin(20, 18, 16, 16).x, 2);
  EXPECT_EQ(IconPreviewOrigin(20, 18, 16, 16).y, 1);
}

// The key colour under the background (a push-button frame without one), the image centred on it.
TEST(IconPreview, TheBackgroundCoversTheBitmapAndTheImageSitsInTheMiddle) {
  // A white 8 by 8 image and a black 4 by 4 background (monochrome icons: and-mask 0, xor-mask 1
  // white; xor-mask 0 black).
  BYTE clear[32 * 4] = {};
  BYTE set[32 * 4];
  memset(set, 0xFF, sizeof set);
  TUniqueIcon white(::CreateIcon(::GetModuleHandleA(nullptr), 8, 8, 1, 1, clear, set));
  TUniqueIcon black(::CreateIcon(::GetModuleHandleA(nullptr), 4, 4, 1, 1, clear, clear));
  ASSERT_TRUE(white && black);
  HDC screen = ::GetDC(nullptr);
  TUniqueGdiObject bitmap(::CreateCompatibleBitmap(screen, 20, 18));
  ::ReleaseDC(nullptr, screen);
  ASSERT_TRUE(bitmap);
  const auto pixel = [&](int x, int y) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ old = ::SelectObject(dc, bitmap.get());
    const COLORREF c = ::GetPixel(dc, x, y);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return c;
  };
  const TPreviewImage image{white.get(), 8, 8}, background{black.get(), 4, 4};
  DrawIconPreview(image, &background, static_cast<HBITMAP>(bitmap.get()), RGB(0, 255, 0));
  EXPECT_EQ(pixel(0, 0), RGB(0, 0, 0)) << "the background stretched to the corner";
  EXPECT_EQ(pixel(19, 17), RGB(0, 0, 0));
  EXPECT_EQ(pixel(5, 4), RGB(0, 0, 0)) << "left of the image";
  EXPECT_EQ(pixel(6, 5), RGB(255, 255, 255)) << "the image starts at (6, 5)";
  EXPECT_EQ(pixel(13, 12), RGB(255, 255, 255));
  EXPECT_EQ(pixel(14, 13), RGB(0, 0, 0));

  // Without a background: a push-button frame over the key colour, the image still in the middle.
  DrawIconPreview(image, nullptr, static_cast<HBITMAP>(bitmap.get()), RGB(0, 255, 0));
  EXPECT_EQ(pixel(10, 9), RGB(255, 255, 255));
  EXPECT_NE(pixel(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(pixel(3, 9), ::GetSysColor(COLOR_BTNFACE)) << "the button's face";
}

}  // namespace
