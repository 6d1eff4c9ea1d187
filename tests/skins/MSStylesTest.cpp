// Reading a visual-style file: which variant serves the active colour and size, which bitmap the
// variant names for the minimize button, and (under Windows) the whole road on a small style
// file built for the test.
#include <gtest/gtest.h>

#include "skins/MSStylesText.h"

#ifdef _WIN32
#include <windows.h>

#include "skins/MSStyles.h"
#endif

using namespace skins;

namespace {

const std::wstring kThemes =
    L"; a comment\r\n[File.Normal]\r\nColorSchemes = NormalColor\r\nSizes = NormalSize\r\n"
    L"[File.Metallic]\r\n  colorschemes=Metallic;\r\nSIZES = NormalSize\r\n"
    L"[File.Big]\r\nColorSchemes=NormalColor\r\nSizes=LargeFonts\r\n";

TEST(MSStyles, ThemeFileIndexTable) {
  const struct {
    const wchar_t* colour;
    const wchar_t* size;
    int index;
  } cases[] = {
      {L"NormalColor", L"NormalSize", 1}, {L"metallic", L"normalsize", 2}, {L"NormalColor", L"LargeFonts", 3},
      {L"Metallic", L"LargeFonts", 0},    {L"", L"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindThemeFileIndex(kThemes, c.colour, c.size), c.index) << c.colour << c.size;
  EXPECT_EQ(FindThemeFileIndex(L"", L"NormalColor", L"NormalSize"), 0);
  // Lines before the first section count for nothing.
  EXPECT_EQ(FindThemeFileIndex(L"ColorSchemes=A\nSizes=B\n", L"A", L"B"), 0);
}

TEST(MSStyles, MinButtonImageNameTable) {
  const struct {
    const wchar_t* ini;
    const wchar_t* name;
  } cases[] = {
      {L"[Window.Caption]\r\nImageFile=X.bmp\r\n[Window.MinButton]\r\nImageFile = Blue\\MinButton.bmp\r\n",
       L"BLUE_MINBUTTON_BMP"},
      {L" [window.minbutton] \nimagefile=a.b.c\n", L"A_B_C"},
      // The section has no ImageFile line; the next section's does not count.
      {L"[Window.MinButton]\r\nImageCount=8\r\n[Window.MaxButton]\r\nImageFile=Blue\\MaxButton.bmp\r\n", L""},
      {L"[Window.MaxButton]\r\nImageFile=Blue\\MaxButton.bmp\r\n", L""},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(FindMinButtonImageName(c.ini), c.name) << c.ini;
}

TEST(MSStyles, NulSeparatedItems) {
  const std::wstring names(L"NORMAL_INI\0METAL_INI\0\0LAST", 26);
  EXPECT_EQ(GetNulSeparatedItem(names, 1), L"NORMAL_INI");
  EXPECT_EQ(GetNulSeparatedItem(names, 2), L"METAL_INI");
  EXPECT_EQ(GetNulSeparatedItem(names, 3), L"");
  EXPECT_EQ(GetNulSeparatedItem(names, 4), L"LAST");
  EXPECT_EQ(GetNulSeparatedItem(names, 5), L"");
  EXPECT_EQ(GetNulSeparatedItem(names, 0), L"");
}

#ifdef _WIN32
std::wstring FixturePath() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"zq_msstyles_fixture.dll";
}

// The red byte of the top-left pixel of frame k tells which variant's picture came back.
int FrameRed(HBITMAP bitmap, int frame, int frameHeight) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  const COLORREF c = ::GetPixel(dc, 0, frame * frameHeight);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return GetRValue(c) + (GetGValue(c) == 150 ? 1000 : 0);
}

TEST(MSStyles, MinButtonBitmapOfAStyleFile) {
  const struct {
    const wchar_t* colour;
    const wchar_t* size;
    int frame2;  // red of frame 2, +1000 for the metallic picture
  } cases[] = {
      {L"Metallic", L"NormalSize", 1020},
      {L"Blue", L"NormalSize", 20},
      {L"Nothing", L"NormalSize", 20},  // no variant matches: the first is read
  };
  for (const auto& c : cases) {
    HBITMAP bitmap = GetMinButtonBitmapFromStyleFile(FixturePath(), c.colour, c.size);
    ASSERT_NE(bitmap, nullptr) << c.colour;
    BITMAP info{};
    ASSERT_EQ(::GetObjectW(bitmap, sizeof(info), &info), int(sizeof(info)));
    EXPECT_EQ(info.bmWidth, 4);
    EXPECT_EQ(info.bmHeight, 32);  // eight frames
    EXPECT_EQ(FrameRed(bitmap, 2, 4), c.frame2) << c.colour;
    EXPECT_TRUE(::DeleteObject(bitmap));  // ours to delete
  }
  EXPECT_EQ(GetMinButtonBitmapFromStyleFile(L"Z:\\no\\such.msstyles", L"Blue", L"NormalSize"), nullptr);
  // A module without the style texts.
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_EQ(GetMinButtonBitmapFromStyleFile(self, L"Blue", L"NormalSize"), nullptr);
}
#endif

}  // namespace
