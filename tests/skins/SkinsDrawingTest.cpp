// The GDI+ wrapper and the icon routines, checked pixel by pixel in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "skins/GdiPlus.h"
#include "skins/IconRoutines.h"
#include "support/Handles.h"
#include "tests/testlib/WinTest.h"

using namespace skins;

namespace {

class Gdiplus : public ::testing::Test {
 protected:
  TGdiplusStartup FStartup;
  void SetUp() override { ASSERT_TRUE(FStartup.Started()); }
};

std::vector<uint32_t> Pixels(HBITMAP bitmap, int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = ::GetDC(nullptr);
  EXPECT_EQ(::GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS), height);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

HBITMAP Dib(int width, int height, int bits, const std::vector<uint32_t>& pixels) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* data = nullptr;
  HBITMAP dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0);
  std::memcpy(data, pixels.data(), pixels.size() * 4);
  if (bits == 32) return dib;
  // A device-independent copy at the asked depth.
  HDC screen = ::GetDC(nullptr);
  info.bmiHeader.biBitCount = static_cast<WORD>(bits);
  void* other = nullptr;
  HBITMAP converted = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &other, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  HDC from = ::CreateCompatibleDC(nullptr), to = ::CreateCompatibleDC(nullptr);
  HGDIOBJ a = ::SelectObject(from, dib), b = ::SelectObject(to, converted);
  ::BitBlt(to, 0, 0, width, height, from, 0, 0, SRCCOPY);
  ::SelectObject(from, a);
  ::SelectObject(to, b);
  ::DeleteDC(from);
  ::DeleteDC(to);
  ::DeleteObject(dib);
  return converted;
}

// The icon's pixels as straight ARGB: colour with alpha where the icon has alpha, else opaque
// colour under black mask pixels and 0 under white ones.
std::vector<uint32_t> IconPixels(HICON icon, int& width, int& height) {
  ICONINFO ii{};
  if (!::GetIconInfo(icon, &ii)) return {};
  TUniqueGdiObject colour(ii.hbmColor), mask(ii.hbmMask);
  BITMAP info{};
  ::GetObjectA(ii.hbmColor, sizeof(info), &info);
  width = info.bmWidth;
  height = info.bmHeight;
  auto colours = Pixels(ii.hbmColor, width, height);
  auto masks = Pixels(ii.hbmMask, width, height);
  bool alpha = false;
  for (uint32_t c : colours) alpha |= (c >> 24) != 0;
  for (size_t i = 0; i < colours.size(); ++i) {
    if (!alpha) colours[i] = (masks[i] & 0xFFFFFF) ? 0 : (colours[i] | 0xFF000000u);
  }
  return colours;
}

HICON IconOf(int width, int height, const std::vector<uint32_t>& argb) {
  TUniqueGdiObject colour(Dib(width, height, 32, argb));
  TUniqueGdiObject mask(::CreateBitmap(width, height, 1, 1, std::vector<uint8_t>(size_t(height) * 4, 0).data()));
  ICONINFO ii{TRUE, 0, 0, static_cast<HBITMAP>(mask.get()), static_cast<HBITMAP>(colour.get())};
  return ::CreateIconIndirect(&ii);
}

TEST_F(Gdiplus, ImpossibleBitmapHasNoHandleAndNeverRaises) {
  TBitmap bitmap(-1, 5);
  EXPECT_EQ(bitmap.GetHandle(), nullptr);
  EXPECT_EQ(bitmap.GetLastResult(), InvalidParameter);
  EXPECT_EQ(bitmap.GetWidth(), 0u);
  EXPECT_NE(bitmap.GetLastResult(), Ok);
  EXPECT_NE(bitmap.SetPixel(0, 0, 0), Ok);
  EXPECT_EQ(bitmap.CreateHICON(), nullptr);
}

TEST_F(Gdiplus, SharedHandleIsDisposedWithTheLastWrapper) {
  const size_t before = GdiplusHandleCount();
  auto first = NewGdiplusBitmap(4, 3);
  ASSERT_NE(first->GetHandle(), nullptr);
  {
    TBitmap second(Ok, first->GetHandle());
    EXPECT_EQ(GdiplusHandleCount(), before + 1);
    first->Dispose();
    EXPECT_EQ(first->GetHandle(), nullptr);
    // The native bitmap lives on in the second wrapper.
    EXPECT_EQ(second.GetWidth(), 4u);
    EXPECT_EQ(second.GetLastResult(), Ok);
  }
  EXPECT_EQ(GdiplusHandleCount(), before);
  // Clones are wrapped by their type.
  auto bitmap = NewGdiplusBitmap(2, 2);
  auto clone = bitmap->TImage::Clone();
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TBitmap>(clone), nullptr);
}

TEST_F(Gdiplus, ModeSettersReportAsTheyShould) {
  // A graphics object over an image that failed has no handle: every call fails in GDI+.
  TBitmap broken(0, 0);
  TGraphics graphics(&broken);
  EXPECT_EQ(graphics.GetHandle(), nullptr);
  graphics.SetInterpolationMode(1);
  EXPECT_EQ(graphics.GetLastResult(), Ok);
  EXPECT_EQ(graphics.SetSmoothingMode(1), InvalidParameter);
  EXPECT_EQ(graphics.GetLastResult(), InvalidParameter);
  auto bitmap = NewGdiplusBitmap(2, 2);
  auto working = NewGraphicsForImage(bitmap.get());
  EXPECT_EQ(working->SetSmoothingMode(1), Ok);
}

TEST_F(Gdiplus, ForeignHolderOfTheOldMutexNameBlocksNothing) {
  // Another thread holds a mutex of the name a session-wide registry lock would have, and keeps
  // holding it while wrappers here come and go.
  const std::string name = "GdiHandleMutex" + std::to_string(::GetCurrentProcessId());
  TUniqueHandle held(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  TUniqueHandle done(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  std::thread holder([&] {
    TUniqueHandle mutex(::CreateMutexA(nullptr, TRUE, name.c_str()));
    ::SetEvent(held.get());
    ::WaitForSingleObject(done.get(), INFINITE);
    ::ReleaseMutex(mutex.get());
  });
  ASSERT_EQ(::WaitForSingleObject(held.get(), 10000), WAIT_OBJECT_0);
  for (int i = 0; i < 3; ++i) {
    auto bitmap = NewGdiplusBitmap(8, 8);
    auto copy = bitmap->Clone(MakeRectI(0, 0, 4, 4), PixelFormat32bppARGB);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 4u);
  }
  ::SetEvent(done.get());
  holder.join();
}

// Where each way of drawing puts which source pixels: a 4 x 2 source whose columns have
// distinct colours, drawn unscaled (or scaled 2x with nearest-neighbour sampling) into a
// cleared 20 x 12 canvas. A swapped argument or a wrong flat function moves the box or
// changes its first colour.
TEST_F(Gdiplus, EveryDrawImageFormPlacesTheRightPixels) {
  const uint32_t column[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  auto source = NewGdiplusBitmap(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) ASSERT_EQ(source->SetPixel(x, y, column[x]), Ok);
  TImage* image = source.get();
  const TPointF parallelF[3] = {{10, 1}, {14, 1}, {10, 3}};
  const TPointI parallelI[3] = {{10, 1}, {14, 1}, {10, 3}};
  // Upper-right before upper-left: drawn mirrored, the last column comes first.
  const TPointI mirrored[3] = {{14, 1}, {10, 1}, {14, 3}};
  struct Case {
    const char* name;
    std::function<Status(TGraphics&)> draw;
    RECT box;         // the drawn pixels' bounds
    uint32_t first;   // the colour at the box's upper-left pixel
    int slack = 0;    // pixels the box may lie off (a mirrored copy's sampling may round either way)
  };
  const std::vector<Case> cases{
      {"point F", [&](TGraphics& g) { return g.DrawImage(image, TPointF{2, 3}); }, {2, 3, 6, 5}, column[0]},
      {"x y F", [&](TGraphics& g) { return g.DrawImage(image, 5.0f, 1.0f); }, {5, 1, 9, 3}, column[0]},
      {"rect F", [&](TGraphics& g) { return g.DrawImage(image, TRectF{1, 2, 8, 4}); }, {1, 2, 9, 6}, column[0]},
      {"x y w h F", [&](TGraphics& g) { return g.DrawImage(image, 3.0f, 0.0f, 8.0f, 4.0f); }, {3, 0, 11, 4},
       column[0]},
      {"point I", [&](TGraphics& g) { return g.DrawImage(image, TPointI{2, 3}); }, {2, 3, 6, 5}, column[0]},
      {"x y I", [&](TGraphics& g) { return g.DrawImage(image, 5, 1); }, {5, 1, 9, 3}, column[0]},
      {"rect I", [&](TGraphics& g) { return g.DrawImage(image, MakeRectI(1, 2, 8, 4)); }, {1, 2, 9, 6}, column[0]},
      {"x y w h I", [&](TGraphics& g) { return g.DrawImage(image, 3, 0, 8, 4); }, {3, 0, 11, 4}, column[0]},
      {"points F", [&](TGraphics& g) { return g.DrawImage(image, parallelF, 3); }, {10, 1, 14, 3}, column[0]},
      {"points I", [&](TGraphics& g) { return g.DrawImage(image, parallelI, 3); }, {10, 1, 14, 3}, column[0]},
      {"points I mirrored", [&](TGraphics& g) { return g.DrawImage(image, mirrored, 3); }, {10, 1, 14, 3},
       column[3], 1},
      {"part at point F", [&](TGraphics& g) { return g.DrawImage(image, 6.0f, 7.0f, 1.0f, 0.0f, 2.0f, 2.0f, UnitPixel); },
       {6, 7, 8, 9}, column[1]},
      {"part at point I", [&](TGraphics& g) { return g.DrawImage(image, 6, 7, 2, 0, 2, 1, UnitPixel); },
       {6, 7, 8, 8}, column[2]},
      {"part into rect F",
       [&](TGraphics& g) { return g.DrawImage(image, TRectF{0, 4, 4, 4}, 2.0f, 0.0f, 2.0f, 2.0f, UnitPixel); },
       {0, 4, 4, 8}, column[2]},
      {"part into rect I",
       [&](TGraphics& g) { return g.DrawImage(image, MakeRectI(12, 6, 2, 2), 3, 0, 1, 2, UnitPixel); },
       {12, 6, 14, 8}, column[3]},
      {"part into points F",
       [&](TGraphics& g) { return g.DrawImage(image, parallelF, 3, 1.0f, 0.0f, 2.0f, 2.0f, UnitPixel); },
       {10, 1, 14, 3}, column[1]},
      {"part into points I",
       [&](TGraphics& g) { return g.DrawImage(image, parallelI, 3, 0, 0, 4, 2, UnitPixel); }, {10, 1, 14, 3},
       column[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto canvas = NewGdiplusBitmap(20, 12);
    auto graphics = NewGraphicsForImage(canvas.get());
    ASSERT_EQ(graphics->Clear(0), Ok);
    graphics->SetInterpolationMode(5);  // nearest neighbour: scaled copies keep exact colours
    ASSERT_EQ(graphics->SetPixelOffsetMode(4), Ok);  // half: pixel centres line up when scaling
    ASSERT_EQ(c.draw(*graphics), Ok);
    graphics.reset();
    RECT box{20, 12, 0, 0};
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 20; ++x)
        if (canvas->GetPixel(x, y) >> 24) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    EXPECT_NEAR(box.left, c.box.left, c.slack);
    EXPECT_EQ(box.top, c.box.top);
    EXPECT_NEAR(box.right, c.box.right, c.slack);
    EXPECT_EQ(box.bottom, c.box.bottom);
    EXPECT_EQ(canvas->GetPixel(box.left, box.top), c.first);
  }
}

TEST_F(Gdiplus, DrawImageWithoutAnImageOrWithTooFewPointsIsRefused) {
  auto canvas = NewGdiplusBitmap(8, 8);
  auto graphics = NewGraphicsForImage(canvas.get());
  const TPointI points[3] = {{0, 0}, {4, 0}, {0, 4}};
  // A missing image reaches GDI+ as a null handle, never as a dereferenced wrapper.
  EXPECT_EQ(graphics->DrawImage(nullptr, 0, 0), InvalidParameter);
  EXPECT_EQ(graphics->DrawImage(nullptr, TRectF{0, 0, 4, 4}), InvalidParameter);
  EXPECT_EQ(graphics->DrawImage(nullptr, points, 3, 0, 0, 4, 4, UnitPixel), InvalidParameter);
  EXPECT_EQ(graphics->GetLastResult(), InvalidParameter);
  // Only three destination points make a parallelogram.
  auto source = NewGdiplusBitmap(4, 4);
  EXPECT_EQ(graphics->DrawImage(source.get(), points, 2), InvalidParameter);
  EXPECT_EQ(graphics->DrawImage(source.get(), static_cast<const TPointI*>(nullptr), 3), InvalidParameter);
  EXPECT_EQ(graphics->DrawImage(source.get(), points, 3), Ok);
  EXPECT_EQ(graphics->GetLastResult(), Ok);
}

TEST_F(Gdiplus, CreateHICONKeepsEveryPixelAndAlpha) {
  const std::vector<uint32_t> argb{0xFFFF0000, 0xFF00FF00, 0x80000080, 0x00000000, 0xFF0000FF, 0xFF123456};
  auto bitmap = NewGdiplusBitmap(3, 2);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(bitmap->SetPixel(i % 3, i / 3, argb[i]), Ok);
  TUniqueIcon icon(bitmap->CreateHICON());
  ASSERT_TRUE(icon);
  int width = 0, height = 0;
  EXPECT_EQ(IconPixels(icon.get(), width, height), argb);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
}

TEST_F(Gdiplus, DesaturatedIconIsAWhiteSilhouette) {
  TUniqueIcon icon(IconOf(2, 2, {0xFFFF0000, 0x00000000, 0xFF102030, 0xFF00FF00}));
  TUniqueIcon white(MakeDesaturatedIcon(icon.get(), 2, 2));
  ASSERT_TRUE(white);
  int width = 0, height = 0;
  EXPECT_EQ(IconPixels(white.get(), width, height),
            (std::vector<uint32_t>{0xFFFFFFFF, 0x00000000, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST(IconRoutines, PixelTransformsTable) {
  const std::vector<uint32_t> source{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
  struct Case {
    const char* name;
    HICON (*routine)(HICON);
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"invert", InvertIcon, {0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00, 0x80000000}},
      // 0.2126 R, 0.7152 G, 0.0722 B rounded.
      {"grey", GrayscaleIcon, {0xFF363636, 0xFFB6B6B6, 0xFF121212, 0x80FFFFFF}},
  };
  TUniqueIcon icon(IconOf(2, 2, source));
  for (const Case& c : cases) {
    TUniqueIcon result(c.routine(icon.get()));
    ASSERT_TRUE(result) << c.name;
    int width = 0, height = 0;
    EXPECT_EQ(IconPixels(result.get(), width, height), c.expected) << c.name;
  }
  EXPECT_EQ(InvertIcon(nullptr), nullptr);
}

// The mask of an icon made from 32-bit pixels has its holes exactly where the alpha is 0; a
// white pixel is no hole (the colour bitmap as its own mask made it one), and a picture without
// any alpha is opaque throughout.
TEST(IconRoutines, ArgbIconsAreMaskedByTheirAlphaNotByTheirColour) {
  struct Case {
    const char* name;
    std::vector<uint32_t> pixels;      // 2 x 2, top-down
    std::vector<uint32_t> readBack;    // IconToArgb of the icon
    std::vector<bool> holes;           // the icon's mask
  };
  const Case cases[] = {
      {"white, black, hole, half",
       {0xFFFFFFFF, 0xFF000000, 0x00000000, 0x80FFFFFF},
       {0xFFFFFFFF, 0xFF000000, 0x00000000, 0x80FFFFFF},
       {false, false, true, false}},
      {"all white with a hole", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF},
       {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000}, {false, false, false, true}},
      {"no alpha at all", {0x00FFFFFF, 0x00000000, 0x00FFFFFF, 0x00123456},
       {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF123456}, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUniqueIcon fromArgb(IconFromArgb(2, 2, c.pixels));
    TUniqueGdiObject bitmap(Dib(2, 2, 32, c.pixels));
    int width = 0, height = 0;
    TUniqueIcon fromBitmap(BitmapToIcon(static_cast<HBITMAP>(bitmap.get()), width, height, -1, clNone));
    for (HICON icon : {static_cast<HICON>(fromArgb.get()), static_cast<HICON>(fromBitmap.get())}) {
      ASSERT_TRUE(icon);
      EXPECT_EQ(IconToArgb(icon, width, height), c.readBack);
      ICONINFO ii{};
      ASSERT_TRUE(::GetIconInfo(icon, &ii));
      TUniqueGdiObject colour(ii.hbmColor), mask(ii.hbmMask);
      const auto masks = Pixels(ii.hbmMask, 2, 2);
      std::vector<bool> holes;
      for (uint32_t m : masks) holes.push_back((m & 0xFFFFFF) != 0);
      EXPECT_EQ(holes, c.holes);
    }
  }
}

TEST(IconRoutines, BitmapToIconKeysOutTheKeyColour) {
  // 24-bit picture, magenta key; clNone takes the bottom-left pixel (here blue).
  const std::vector<uint32_t> pixels{0x00FF00FF, 0x00112233, 0x000000FF, 0x00FF00FF};
  struct Case {
    COLORREF key;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {RGB(255, 0, 255), {0, 0xFF112233, 0xFF0000FF, 0}},
      {clNone, {0xFFFF00FF, 0xFF112233, 0, 0xFFFF00FF}},
  };
  for (const Case& c : cases) {
    TUniqueGdiObject bitmap(Dib(2, 2, 24, pixels));
    int width = 0, height = 0;
    TUniqueIcon icon(BitmapToIcon(static_cast<HBITMAP>(bitmap.get()), width, height, -1, c.key));
    ASSERT_TRUE(icon);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    int w = 0, h = 0;
    EXPECT_EQ(IconPixels(icon.get(), w, h), c.expected) << std::hex << c.key;
  }
}

TEST(IconRoutines, NineSliceKeepsCornersAndStretchesEdges) {
  // 6 x 6 source: distinct 2 x 2 corners, edges and centre.
  const uint32_t tl = 0x00FF0000, tr = 0x0000FF00, bl = 0x000000FF, br = 0x00FFFF00, edge = 0x00404040,
                 centre = 0x00808080;
  std::vector<uint32_t> source(36, centre);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool left = x < 2, right = x >= 4, top = y < 2, bottom = y >= 4;
      uint32_t& p = source[y * 6 + x];
      if (left && top) p = tl;
      else if (right && top) p = tr;
      else if (left && bottom) p = bl;
      else if (right && bottom) p = br;
      else if (left || right || top || bottom) p = edge;
    }
  TUniqueGdiObject sourceBitmap(Dib(6, 6, 32, source));
  TUniqueGdiObject targetBitmap(Dib(20, 10, 32, std::vector<uint32_t>(200, 0)));
  HDC from = ::CreateCompatibleDC(nullptr), to = ::CreateCompatibleDC(nullptr);
  HGDIOBJ a = ::SelectObject(from, sourceBitmap.get()), b = ::SelectObject(to, targetBitmap.get());
  const bool whole = DrawSkinFrameAlpha(to, 0, 0, false, 6, 6, 0, 0, from, 10, 20);
  EXPECT_FALSE(DrawSkinFrameAlpha(to, 0, 0, false, 3, 6, 0, 0, from, 10, 20));
  EXPECT_FALSE(DrawSkinFrame(to, 0, 0, 0xFF00FF, 6, 3, 0, 0, from, 10, 20));
  ::SelectObject(from, a);
  ::SelectObject(to, b);
  ::DeleteDC(from);
  ::DeleteDC(to);
  ASSERT_TRUE(whole);
  const auto target = Pixels(static_cast<HBITMAP>(targetBitmap.get()), 20, 10);
  auto at = [&](int x, int y) { return target[y * 20 + x] & 0xFFFFFF; };
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(at(d, d), tl);
    EXPECT_EQ(at(19 - d, d), tr);
    EXPECT_EQ(at(d, 9 - d), bl);
    EXPECT_EQ(at(19 - d, 9 - d), br);
  }
  for (int x = 2; x < 18; ++x) EXPECT_EQ(at(x, 0), edge) << x;
  for (int y = 2; y < 8; ++y) EXPECT_EQ(at(19, y), edge) << y;
  EXPECT_EQ(at(10, 5), centre);
}

}  // namespace
