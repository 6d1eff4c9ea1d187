// Store-app routines: immersive colours through stand-in entries (Wine exports none of the
// unnamed ones, so the real call answers 0 there: a known difference), and the empty answers
// for a classic desktop window.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hook/support/ImmersiveAppIcons.h"
#include "hook/support/ImmersiveRoutines.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace hook;
using namespace zqtest;

namespace {

int gTypeLookups = 0;
int gWin8Calls = 0;
int gWin81Calls = 0;

int WINAPI FakeTypeFromName(LPCWSTR name) {
  ++gTypeLookups;
  return std::wstring(name) == L"ImmersiveSystemAccent" ? 7 : -1;
}
uint32_t WINAPI FakeUserPreference(uint32_t, int32_t) {
  ++gWin8Calls;
  return 3;
}
uint32_t WINAPI FakeColorFromSet(uint32_t set, int type, BOOL, uint32_t) {
  ++gWin8Calls;
  return 0xFF000000u | (set << 8) | static_cast<uint32_t>(type);
}
HRESULT WINAPI FakePreference(void* preference, BOOL) {
  ++gWin81Calls;
  static_cast<uint32_t*>(preference)[0] = 5;
  return S_OK;
}
uint32_t WINAPI FakeColorFromPreference(void* preference, int type, BOOL, uint32_t) {
  ++gWin81Calls;
  return 0xFF000000u | (static_cast<uint32_t*>(preference)[0] << 8) | static_cast<uint32_t>(type);
}

TEST(ImmersiveRoutines, ColoursComeFromTheEntriesOfTheSystemsVersion) {
  TImmersiveColorEntries all{&FakeTypeFromName, &FakeUserPreference, &FakeColorFromSet, &FakePreference,
                             &FakeColorFromPreference};
  TImmersiveColorEntries missing;
  missing.GetColorTypeFromName = &FakeTypeFromName;  // the lookup exists, the colour entries do not
  struct {
    const char* Name;
    int Index;
    const TImmersiveColorEntries* Entries;
    TImmersiveColorSystem System;
    uint32_t Colour;
    int Win8Calls, Win81Calls;
  } const cases[] = {
      {"index 0 is no colour type", 0, &all, TImmersiveColorSystem::Windows81OrLater, 0, 0, 0},
      {"out of range", 26, &all, TImmersiveColorSystem::Windows81OrLater, 0, 0, 0},
      {"before Windows 8", 4, &all, TImmersiveColorSystem::BeforeWindows8, 0, 0, 0},
      {"Windows 8", 4, &all, TImmersiveColorSystem::Windows8, 0xFF000307u, 2, 0},
      {"Windows 8.1 and later", 4, &all, TImmersiveColorSystem::Windows81OrLater, 0xFF000507u, 0, 2},
      {"an unknown type", 1, &all, TImmersiveColorSystem::Windows81OrLater, 0, 0, 0},
      {"missing entries are never called", 4, &missing, TImmersiveColorSystem::Windows81OrLater, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ResetImmersiveColorTypes();
    gWin8Calls = gWin81Calls = 0;
    EXPECT_EQ(GetImmersiveColorWith(c.Index, *c.Entries, c.System), c.Colour) << c.Name;
    EXPECT_EQ(gWin8Calls, c.Win8Calls) << c.Name;
    EXPECT_EQ(gWin81Calls, c.Win81Calls) << c.Name;
  }
  // The type is looked up once per index.
  ResetImmersiveColorTypes();
  gTypeLookups = 0;
  GetImmersiveColorWith(4, all, TImmersiveColorSystem::Windows81OrLater);
  GetImmersiveColorWith(4, all, TImmersiveColorSystem::Windows81OrLater);
  EXPECT_EQ(gTypeLookups, 1);
  // Known difference: Wine has none of the unnamed entries, so the real call answers 0.
  ResetImmersiveColorTypes();
  EXPECT_EQ(GetImmersiveColor(4), 0u);
}

TEST(ImmersiveRoutines, AClassicWindowHasNoAppIdAndNoAppItem) {
  TestWindow window(TestWindow::Options{.className = "ZqImmersiveClassic", .show = false});
  EXPECT_TRUE(GetWindowAppUserModelId(window.hwnd()).empty());
  EXPECT_FALSE(GetWindowAppShellItem(window.hwnd()));
  IUnknown* service = nullptr;
  if (!::GetModuleHandleA("twinapi.dll")) {
    EXPECT_EQ(DynQueryWindowService(window.hwnd(), IID_IUnknown, IID_IUnknown, reinterpret_cast<void**>(&service)),
              E_FAIL);
    EXPECT_EQ(::GetModuleHandleA("twinapi.dll"), nullptr) << "never loaded for the query";
  }
}

}  // namespace

// ---- packaged-app icons through a stand-in resource manager ----

namespace {

// A BMP file of one colour (0x00RRGGBB), n x n pixels.
void WriteSolidBmp(const std::filesystem::path& path, int n, uint32_t rgb) {
  std::string bytes;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&](uint16_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>(v >> 8);
  };
  const uint32_t pixels = static_cast<uint32_t>(n * n * 4);
  bytes += "BM";
  put32(54 + pixels);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<uint32_t>(n));
  put32(static_cast<uint32_t>(n));
  put16(1);
  put16(32);
  put32(0);
  put32(pixels);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int i = 0; i < n * n; ++i) put32(0xFF000000u | rgb);
  WriteWholeFile(path, bytes);
}

// The pixel (0xAARRGGBB) of a 32-bit icon.
uint32_t IconPixel(HICON icon, int x, int y, int* width = nullptr) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return 0xDEADBEEF;
  BITMAP bm{};
  ::GetObjectW(info.hbmColor, sizeof(bm), &bm);
  if (width) *width = bm.bmWidth;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = bm.bmWidth;
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> pixels(static_cast<size_t>(bm.bmWidth * bm.bmHeight));
  HDC dc = ::GetDC(nullptr);
  ::GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return pixels[static_cast<size_t>(y * bm.bmWidth + x)];
}

// A package with unplated logos of some sizes, a white-contrast one, and a tile colour.
class TFakeLogos : public IAppLogoResources {
 public:
  std::map<int, std::wstring> Unplated;
  std::wstring LightUnplated, White;
  std::vector<std::wstring> Asked;
  bool FindLogo(const std::wstring& form, int size, int contrast, bool, const std::wstring& contrastName,
                std::wstring& file) override {
    Asked.push_back(form + L"/" + std::to_wstring(size) + L"/" + std::to_wstring(contrast) + contrastName);
    if (form == L"lightunplated" && !LightUnplated.empty()) return file = LightUnplated, true;
    if (form == L"unplated" && Unplated.count(size)) return file = Unplated[size], true;
    if (form.empty() && contrast == 3 && contrastName == L"white" && !White.empty()) return file = White, true;
    return false;
  }
  uint32_t TileColor() const override { return 0x00FF0000u; }  // blue, as the package stores it
};

TEST(ImmersiveAppIcons, SmallerLogosAreCentredOnTheTileColour) {
  TempFolder folder;
  const auto logo12 = folder.Path() / "logo12.bmp";
  const auto logo32 = folder.Path() / "logo32.bmp";
  WriteSolidBmp(logo12, 12, 0xFF0000);  // red
  WriteSolidBmp(logo32, 32, 0x00FF00);  // green
  TFakeLogos logos;
  logos.Unplated[12] = logo12.wstring();
  logos.Unplated[32] = logo32.wstring();
  const std::vector<HICON> icons = GetImmersiveAppIconsFrom(logos, {16, 48, 20}, nullptr, true, 16);
  ASSERT_EQ(icons.size(), 3u);
  // 16 with a small-icon width of 16: the 12-pixel logo at (2, 2) on the tile.
  int width = 0;
  EXPECT_EQ(IconPixel(icons[0], 0, 0, &width), 0xFF0000FFu);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(IconPixel(icons[0], 1, 1), 0xFF0000FFu);
  EXPECT_EQ(IconPixel(icons[0], 2, 2), 0xFFFF0000u);
  EXPECT_EQ(IconPixel(icons[0], 13, 13), 0xFFFF0000u);
  EXPECT_EQ(IconPixel(icons[0], 14, 14), 0xFF0000FFu);
  // 48: the 32-pixel logo at (8, 8).
  EXPECT_EQ(IconPixel(icons[1], 7, 7, &width), 0xFF0000FFu);
  EXPECT_EQ(width, 48);
  EXPECT_EQ(IconPixel(icons[1], 8, 8), 0xFF00FF00u);
  // 20: nothing at 20 or 13: the default icon.
  EXPECT_EQ(icons[2], ImmersiveDefaultIcon());
  for (HICON icon : icons)
    if (icon != ImmersiveDefaultIcon()) ::DestroyIcon(icon);
  EXPECT_TRUE(GetImmersiveAppIconsFrom(logos, {}, nullptr, true, 16).empty());
}

TEST(ImmersiveAppIcons, ARejectedLightLogoGivesWayToTheWhiteContrastOne) {
  TempFolder folder;
  const auto light = folder.Path() / "light.bmp";
  const auto white = folder.Path() / "white.bmp";
  WriteSolidBmp(light, 24, 0x111111);
  WriteSolidBmp(white, 24, 0xFFFFFF);
  TFakeLogos logos;
  logos.LightUnplated = light.wstring();
  logos.White = white.wstring();
  TImmersiveIconOptions options;
  options.Light = true;
  options.Accept = [&](const std::wstring& file) { return file != light.wstring(); };
  const auto icons = GetImmersiveAppIconsFrom(logos, {24}, &options, true, 16);
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(IconPixel(icons[0], 12, 12), 0xFFFFFFFFu);
  ::DestroyIcon(icons[0]);
  // Before Windows 10 only the unplated logo at full size is asked for.
  logos.Asked.clear();
  const auto old = GetImmersiveAppIconsFrom(logos, {24}, &options, false, 16);
  EXPECT_EQ(logos.Asked, std::vector<std::wstring>{L"unplated/24/0"});
  EXPECT_EQ(old[0], ImmersiveDefaultIcon());
}

TEST(ImmersiveAppIcons, AClassicWindowGetsTheDefaultIconInEverySlot) {
  TestWindow window(TestWindow::Options{.className = "ZqImmersiveIcons", .show = false});
  const auto icons = GetImmersiveAppIcons(window.hwnd(), {16, 32}, nullptr);
  EXPECT_EQ(icons, (std::vector<HICON>{ImmersiveDefaultIcon(), ImmersiveDefaultIcon()}));
}

}  // namespace
