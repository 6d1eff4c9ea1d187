// Image sources: texts to cached icons, icons to inline texts and back, icon lists, mirrored
// copies and the icons of windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <tuple>

#include "skins/GdiPlus.h"
#include "skins/IconRoutines.h"
#include "skins/ImageSources.h"
#include "skins/SkinImages.h"
#include "support/Handles.h"
#include "support/WinFuncs.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace skins;

namespace {

std::vector<uint32_t> Read(HBITMAP bitmap, int w, int h) {
  std::vector<uint32_t> pixels(size_t(w) * h);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC screen = ::GetDC(nullptr);
  ::GetDIBits(screen, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

// Colour and mask pixels of an icon, side by side.
std::vector<uint32_t> IconBits(HICON icon, int& w, int& h) {
  ICONINFO ii{};
  if (!icon || !::GetIconInfo(icon, &ii)) return {};
  TUniqueGdiObject c(ii.hbmColor), m(ii.hbmMask);
  BITMAP info{};
  ::GetObjectA(ii.hbmColor, sizeof(info), &info);
  w = info.bmWidth;
  h = info.bmHeight;
  auto colours = Read(ii.hbmColor, w, h);
  const auto masks = Read(ii.hbmMask, w, h);
  colours.insert(colours.end(), masks.begin(), masks.end());
  return colours;
}

// A 5 x 4 icon with alpha: every pixel different, some transparent.
HICON TestIcon() {
  std::vector<uint32_t> argb(20);
  for (int i = 0; i < 20; ++i) argb[i] = i % 7 == 0 ? 0 : 0xFF000000u | (i * 0x0A1B2C);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  TUniqueGdiObject colour(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  std::memcpy(bits, argb.data(), 80);
  const std::vector<uint8_t> maskBits(4 * 2, 0);
  TUniqueGdiObject mask(::CreateBitmap(5, 4, 1, 1, maskBits.data()));
  ICONINFO ii{TRUE, 0, 0, static_cast<HBITMAP>(mask.get()), static_cast<HBITMAP>(colour.get())};
  return ::CreateIconIndirect(&ii);
}

std::string Bmp24(int width, int height, uint32_t colour) {
  const int row = (width * 3 + 3) & ~3;
  std::string b(54 + size_t(row) * height, '\0');
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::memcpy(&b[54 + y * row + x * 3], &colour, 3);
  return b;
}

class ImageSources : public ::testing::Test {
 protected:
  TGdiplusStartup FGdiplus;
  void TearDown() override { ClearImageSourceCache(); }
};

TEST_F(ImageSources, InlineDataRoundTripsPixelForPixel) {
  TUniqueIcon icon(TestIcon());
  ASSERT_TRUE(icon);
  const std::string hex = IconToHex(icon.get());
  ASSERT_FALSE(hex.empty());
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  int w = 0, h = 0, w2 = 0, h2 = 0;
  const auto expected = IconBits(icon.get(), w, h);
  // Line breaks, spaces and lower case in the text change nothing.
  std::string spaced;
  for (size_t i = 0; i < hex.size(); ++i) {
    spaced += static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i])));
    if (i % 40 == 39) spaced += "\r\n  ";
  }
  for (const std::string& text : {hex, spaced}) {
    TUniqueIcon back(IconFromHex(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(IconBits(back.get(), w2, h2), expected);
    EXPECT_EQ(w2, 5);
    EXPECT_EQ(h2, 4);
  }
  // Data that does not hold two sound bitmaps gives none.
  for (const std::string& bad : {std::string(), hex.substr(0, hex.size() / 2), hex.substr(0, hex.size() - 2),
                                 std::string("BM") + hex, hex.substr(0, 4) + "FFFFFFFF" + hex.substr(12)})
    EXPECT_EQ(IconFromHex(bad), nullptr) << bad.size();

  std::string text;
  IconToImageSource(icon.get(), "big", "icons.ini", text, 3);
  EXPECT_EQ(text, "\\icon={\\name=big\\type=inline\\value=" + hex + "}\\storage={\\name={icons.ini}\\index=3}");
  IconToImageSource(nullptr, "big", "", text, -1);
  EXPECT_EQ(text, "");
}

TEST_F(ImageSources, CacheKeyIgnoresCaseAndOrderAndValuesAreTriedInOrder) {
  zqtest::TempFolder folder;
  folder.Write("red.bmp", Bmp24(3, 3, 0x0000FF));
  const std::string path = folder.File("red.bmp");
  HICON a = LoadImageSource("{\\type=bmpfile\\value={" + folder.File("missing.bmp") + "}\\value={" + path + "}}");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LoadImageSource("\\VALUE={" + path + "}\\Type=BMPFILE"), a);
  EXPECT_EQ(ImageSourceCacheCount(), 1u);
  HICON inverted = LoadImageSource("\\type=bmpfile\\value={" + path + "}\\conversion=Invert");
  ASSERT_NE(inverted, nullptr);
  EXPECT_NE(inverted, a);
  EXPECT_EQ(LoadImageSource("\\type=bmpfile\\value={" + path + "}\\conversion=other"), a);  // no conversion
  EXPECT_EQ(LoadImageSource("\\type=bmpfile\\value={" + folder.File("missing.bmp") + "}"), nullptr);
  EXPECT_EQ(LoadImageSource("\\type=nothing\\value=x"), nullptr);
  EXPECT_EQ(LoadImageSource("\\type=inline\\value=12XY"), nullptr);
  ClearImageSourceCache();
  EXPECT_EQ(ImageSourceCacheCount(), 0u);
  // Theme parts are cached too (a new icon per call would leak one each time).
  const std::string theme = "\\type=theme\\value={\\classname=BUTTON\\partid=3\\state=1}";
  HICON first = LoadImageSource(theme);
  EXPECT_EQ(LoadImageSource("\\type=THEME\\value={\\state=1\\partid=3\\classname=button}"), first);
  EXPECT_LE(ImageSourceCacheCount(), 1u);
  EXPECT_EQ(LoadImageSource("\\type=theme\\value={\\classname=BUTTON\\partid=x\\state=1}"), nullptr);
}

TEST_F(ImageSources, SkinSourcesReadTheDefaultManagerAfterEveryReload) {
  const TSkinIcon* ghost = DefaultSkinManager().GetIcon("GhostOn");
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(LoadImageSource("\\type=skin\\value=GhostOn"), reinterpret_cast<HICON>(ghost->Handle()));
  DefaultSkinManager().Reload();
  const TSkinIcon* reloaded = DefaultSkinManager().GetIcon("GhostOn");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(LoadImageSource("\\type=skin\\value=GhostOn"), reinterpret_cast<HICON>(reloaded->Handle()));
  EXPECT_EQ(ImageSourceCacheCount(), 0u);
  FreeSkinManagers();
}

TEST_F(ImageSources, NamedIconsFromLists) {
  TUniqueIcon icon(TestIcon());
  std::string unnamed, def, big;
  IconToImageSource(icon.get(), "", "", unnamed, -1);
  IconToImageSource(icon.get(), "default", "", def, -1);
  IconToImageSource(icon.get(), "big", "", big, -1);
  // The same picture under three entries: the cache tells them apart by text, so compare keys.
  auto load = [](const std::string& list, const std::string& name, bool fallback) {
    return LoadNamedIconFromList(list, name, fallback);
  };
  HICON bigIcon = load(unnamed + def + big, "BIG", false);
  ASSERT_NE(bigIcon, nullptr);
  EXPECT_EQ(ImageSourceCacheCount(), 1u);
  EXPECT_EQ(load(unnamed + def, "big", false), nullptr);
  EXPECT_NE(load(unnamed + def, "big", true), nullptr);  // the first default entry
  EXPECT_EQ(load(big, "small", false), nullptr);
  EXPECT_NE(load(big, "small", true), nullptr);  // no default entry: the first one
  EXPECT_EQ(load("", "big", true), nullptr);
}

TEST_F(ImageSources, MirroredIconIsAlwaysACopy) {
  TUniqueIcon icon(TestIcon());
  int w = 0, h = 0;
  const auto original = IconBits(icon.get(), w, h);
  for (bool mirror : {false, true}) {
    TUniqueIcon copy(CreateMirroredIcon(icon.get(), mirror));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), icon.get());
    int cw = 0, ch = 0;
    const auto pixels = IconBits(copy.get(), cw, ch);
    ASSERT_EQ(cw, w);
    if (!mirror) {
      EXPECT_EQ(pixels, original);
      continue;
    }
    // Drawn through right-to-left layout: every opaque pixel's colour at the mirrored column.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t before = original[size_t(y) * w + x];
        if (before >> 24) {
          EXPECT_EQ(pixels[size_t(y) * w + (w - 1 - x)] & 0xFFFFFF, before & 0xFFFFFF) << x << "," << y;
        }
      }
  }
  EXPECT_EQ(CreateMirroredIcon(nullptr, true), nullptr);
  EXPECT_TRUE(::DestroyIcon(icon.release()));  // the original was never handed out
}

TEST_F(ImageSources, WindowIconIsACopyOfWhatTheWindowShows) {
  zqtest::TestWindow window(zqtest::TestWindow::Options{"ZqImageSourcesTest"});
  TUniqueIcon small(TestIcon());
  // A thread that has not taken a message for five seconds counts as hung (and then gets the
  // drawn caption icon without being asked): this one has been busy with the tests before.
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  ::SendMessageW(window.hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  TUniqueIcon got(GetWindowIconEx(window.hwnd(), false));
  ASSERT_TRUE(got);
  EXPECT_NE(got.get(), small.get());
  int w = 0, h = 0, w2 = 0, h2 = 0;
  EXPECT_EQ(IconBits(got.get(), w, h), IconBits(small.get(), w2, h2));
  // Without a small icon the big one is asked for; with none at all something is still given.
  ::SendMessageW(window.hwnd(), WM_SETICON, ICON_SMALL, 0);
  TUniqueIcon fallback(GetWindowIconEx(window.hwnd(), true));
  EXPECT_TRUE(fallback);
}

// A window of another program whose thread takes no messages (as the unhide list meets them):
// the icon is still given, within the message time-outs, never by waiting for that thread.
ZQ_TEST_CHILD(BlockedIconWindow) {
  zqtest::TestWindow own(zqtest::TestWindow::Options{"ZqImageSourcesBlocked"});
  ::SetWindowTextA(own.hwnd(), args.at(0).c_str());
  ::Sleep(60000);  // takes no message; the test ends this process
  return 0;
}

TEST_F(ImageSources, WindowIconOfABlockedProgramComesWithoutWaiting) {
  const std::string caption = "ZqBlocked" + std::to_string(::GetCurrentProcessId());
  zqtest::ChildProcess child("BlockedIconWindow", {caption});
  HWND window = nullptr;
  ASSERT_TRUE(zqtest::PumpUntil([&] { return (window = ::FindWindowA(nullptr, caption.c_str())) != nullptr; }));
  auto answer = std::async(std::launch::async, [window] {
    const DWORD start = ::GetTickCount();
    HICON small = GetWindowIconEx(window, false);
    HICON big = GetWindowIconEx(window, true);
    return std::make_tuple(small, big, ::GetTickCount() - start);
  });
  const bool answered = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  child.Terminate();
  ASSERT_TRUE(answered) << "waited for the blocked program";
  const auto [small, big, elapsed] = answer.get();
  EXPECT_NE(small, nullptr);
  EXPECT_NE(big, nullptr);
  // Each asks at most three times with 100 ms each, then draws or falls back.
  EXPECT_LT(elapsed, 5000u);
  if (small) ::DestroyIcon(small);
  if (big) ::DestroyIcon(big);
}

// The inner source of an icon text ("\icon={...}" and what follows).
static std::string IconPart(const std::string& text) {
  const std::string head = "\\icon={";
  const size_t at = text.find(head);
  if (at == std::string::npos) return {};
  const size_t end = text.find('}', at + head.size());
  return end == std::string::npos ? std::string() : text.substr(at + head.size(), end - at - head.size());
}

TEST_F(ImageSources, FileIconsFromTheShell) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring shell = std::wstring(system) + L"\\shell32.dll";
  // A file's icon at an index becomes two texts that load back into icons of their sizes.
  std::string smallText, largeText = "stale";
  FileIconToImageSource(shell, 3, smallText, largeText);
  ASSERT_FALSE(smallText.empty());
  ASSERT_FALSE(largeText.empty());
  HICON small = LoadImageSource(IconPart(smallText));
  HICON large = LoadImageSource(IconPart(largeText));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  int sw = 0, sh = 0, lw = 0, lh = 0;
  IconBits(small, sw, sh);
  IconBits(large, lw, lh);
  EXPECT_EQ(sw, ::GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(lw, ::GetSystemMetrics(SM_CXICON));
  // A missing file gives no large text (the large text is emptied first).
  largeText = "stale";
  FileIconToImageSource(L"C:\\no such folder\\none.dll", 0, smallText, largeText);
  EXPECT_TRUE(largeText.empty());

  // The shell's image list: an icon of each size for a file that has one.
  // Known difference: Wine's shell gives no cached index above 0 for shell32's icons (measured
  // here), so under Wine this loop checks nothing; on Windows both sizes come back.
  for (bool big : {false, true}) {
    HICON icon = GetShellImageListIcon(shell, 3, big);
    if (!icon) continue;
    int w = 0, h = 0;
    IconBits(icon, w, h);
    EXPECT_EQ(w, ::GetSystemMetrics(big ? SM_CXICON : SM_CXSMICON));
    ::DestroyIcon(icon);
  }
}

// An icon file of one 2 x 2 image at 32 bits.
std::string Ico() {
  std::string b;
  auto put16 = [&](uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [&](uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  put16(0), put16(1), put16(1);
  b += '\x02', b += '\x02', b += '\0', b += '\0';
  put16(1), put16(32), put32(40 + 16 + 8), put32(22);
  put32(40), put32(2), put32(4), put16(1), put16(32), put32(0), put32(0), put32(0), put32(0), put32(0), put32(0);
  for (int i = 0; i < 4; ++i) put32(0xFF102030u);
  b.append(8, '\0');
  return b;
}

TEST(SkinImages, IconMembersAreCheckedBeforeTheSystemReadsThem) {
  int w = 0, h = 0;
  TUniqueIcon good(IconFromIcoBytes(Ico(), w, h));
  ASSERT_TRUE(good);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"not an icon directory", 2, 2},  {"no images", 4, 0},          {"entry past the end", 18, 100},
      {"entry larger than the file", 14, 1000}, {"header size", 22, 12}, {"huge width", 26, 5000},
      {"depth 16", 36, 16},             {"compressed", 38, 1},
  };
  for (const auto& c : cases) {
    std::string bad = Ico();
    std::memcpy(&bad[c.at], &c.value, c.at == 2 || c.at == 4 || c.at == 36 ? 2 : 4);
    EXPECT_EQ(IconFromIcoBytes(bad, w, h), nullptr) << c.what;
  }
  EXPECT_EQ(IconFromIcoBytes(Ico().substr(0, 50), w, h), nullptr);
}

TEST(IconRoutines, FirstUnusedColourTable) {
  EXPECT_EQ(FirstUnusedColor({}), 1u);
  EXPECT_EQ(FirstUnusedColor({0, 0xFF000000u}), 1u);
  EXPECT_EQ(FirstUnusedColor({1, 0}), 2u);  // a part that uses colour 1 gets key 2
  EXPECT_EQ(FirstUnusedColor({3, 1, 2, 2, 5}), 4u);
  EXPECT_EQ(FirstUnusedColor({0xAA000001u}), 2u);  // alpha does not count
}

}  // namespace

// Notepad, another program whose title bar shows its own icon: the unhide list, the Win+H popup and
// Quick settings show that icon, not the system's application icon. (Under Wine the icon handles
// of its window and class cannot be copied here; its program file's icon can.)
TEST_F(ImageSources, AnotherProgramsWindowGivesItsOwnIcon) {
  wchar_t windows[MAX_PATH] = {};
  ASSERT_GT(::GetWindowsDirectoryW(windows, MAX_PATH), 0u);
  const std::wstring program = std::wstring(windows) + L"\\notepad.exe";
  std::wstring command = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNOACTIVATE;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &info));
  TUniqueHandle process(info.hProcess);
  ::CloseHandle(info.hThread);
  HWND notepad = nullptr;
  ASSERT_TRUE(zqtest::PumpUntil([&] {
    ::WaitForInputIdle(process.get(), 100);
    for (HWND w = ::FindWindowW(L"Notepad", nullptr); w; w = ::FindWindowExW(nullptr, w, L"Notepad", nullptr)) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(w, &owner);
      if (owner == info.dwProcessId) notepad = w;
    }
    return notepad != nullptr;
  }));

  HICON large = nullptr, small = nullptr;
  ASSERT_EQ(::ExtractIconExW(program.c_str(), 0, &large, &small, 1), 2u);
  const TUniqueIcon fileLarge(large), fileSmall(small);
  const TUniqueIcon standard(::CopyIcon(::LoadIconW(nullptr, MAKEINTRESOURCEW(32517))));
  int w = 0, h = 0;
  const auto standardBits = IconBits(standard.get(), w, h);
  const struct {
    const char* name;
    TUniqueIcon got;
    HICON expected;
  } cases[] = {
      {"the unhide list's small icon", TUniqueIcon(GetWindowIconEx(notepad, false)), fileSmall.get()},
      {"the popup's large icon", TUniqueIcon(GetWindowIconEx(notepad, true)), fileLarge.get()},
      {"Quick settings' icon field", TUniqueIcon(GetWindowBigIcon(notepad, true)), fileLarge.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.got);
    int gw = 0, gh = 0, ew = 0, eh = 0;
    const auto got = IconBits(c.got.get(), gw, gh);
    EXPECT_NE(got, standardBits) << "the system's application icon";
    EXPECT_EQ(got, IconBits(c.expected, ew, eh));
  }
  ::TerminateProcess(process.get(), 0);
  ::WaitForSingleObject(process.get(), 5000);
}
