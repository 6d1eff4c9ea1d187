// The colour decisions for store-app title bars, over facts given by the test.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "hook/buttons/StoreAppColors.h"

#ifdef _WIN32
#include "hook/buttons/TitleBarColorHook.h"
#include "hook/buttons/TitleBarColors.h"
#include "hook/core/ServiceCodes.h"
#include "support/SharedIdentifiers.h"
#endif

using namespace hook;

namespace {

TEST(StoreAppColors, LightnessByBothFormulas) {
  const struct {
    uint32_t color;
    bool modern;
    uint32_t build;
    bool light;
  } cases[] = {
      {0xFFFFFF, true, 0, true},      {0xFFFFFF, false, 0, true},
      {0x808080, true, 0, false},     {0x808080, false, 0, true},  // 1024 is not above 1024; 12800 > 12749
      {0x7F7F7F, true, 0, false},     {0x7F7F7F, false, 0, false},
      {0x808080, false, 15031, false},  // above 15030 the classic formula is never used
      {0x808080, false, 15030, true},
      {0x0000FF, false, 0, false},    {0x00FF00, true, 0, true},  // red is the low byte; green weighs most
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsLightColor(c.color, c.modern, c.build), c.light) << std::hex << c.color << " " << c.modern << " " << std::dec << c.build;
}

TEST(StoreAppColors, ByteOrderAndHeights) {
  EXPECT_EQ(ReverseColorBytes(0x11223344), 0x44332211u);
  EXPECT_EQ(RotateColorBytesRight(0x11223344), 0x44112233u);
  uint32_t out = 0;
  EXPECT_TRUE(ConvertColorReversed(0x11223344, out));
  EXPECT_EQ(out, 0x44332211u);
  // small, themed, major, minor, SM_CYSMSIZE, SM_CYSIZE, inner height
  EXPECT_EQ(CaptionButtonHeightFor(true, true, 6, 1, 22, 30, 20), 22);
  EXPECT_EQ(CaptionButtonHeightFor(true, true, 6, 3, 22, 30, 20), 21);
  EXPECT_EQ(CaptionButtonHeightFor(true, false, 10, 0, 22, 30, 20), 19);
  EXPECT_EQ(CaptionButtonHeightFor(false, true, 10, 0, 22, 30, 20), 20);
  EXPECT_EQ(CaptionButtonHeightFor(false, false, 10, 0, 22, 30, 20), 30);
  EXPECT_EQ(CaptionButtonHeightFor(false, true, 6, 2, 22, 30, 20), 30);
}

TEST(StoreAppColors, AppModelColourTexts) {
  EXPECT_EQ(AppModelColorFromString("#1E90FF"), 0x1E90FFu);
  EXPECT_EQ(AppModelColorFromString("#ff00ff00"), 0xFF00FF00u);
  EXPECT_TRUE(AppModelColorFromString("DodgerBlue").has_value());
  EXPECT_FALSE(AppModelColorFromString(""));
  EXPECT_FALSE(AppModelColorFromString("#"));
  EXPECT_FALSE(AppModelColorFromString("#12G4"));
  EXPECT_FALSE(AppModelColorFromString("#123456789"));
  EXPECT_FALSE(AppModelColorFromString("NoSuchColour"));
  EXPECT_EQ(PackageFamilyOf(L"Microsoft.App_8wekyb3d8bbwe!App"), L"Microsoft.App_8wekyb3d8bbwe");
  EXPECT_EQ(PackageFamilyOf(L"NoBang"), L"");
}

// Immersive colours by index (red in the low byte).
std::map<int, uint32_t> kImmersive{{4, 0x00D77800}, {9, 0xFFFFFFFF}, {10, 0x00FFFFFF}, {11, 0x00333333},
                                   {12, 0x00444444}, {17, 0x00000000}, {18, 0x00EEEEEE}, {19, 0x00DDDDDD},
                                   {21, 0x00202020}, {22, 0x00FFFFFF}};

TStoreAppColorFacts Facts() {
  TStoreAppColorFacts f;
  f.Build = 19045;
  f.Immersive = [](int i) { return kImmersive.count(i) ? kImmersive.at(i) : 0u; };
  return f;
}

TEST(StoreAppColors, SchemeOfADarkWindowWithoutAccentColours) {
  auto f = Facts();
  f.DarkMode = true;
  TWin10ColorScheme s;
  BuildStoreAppColorScheme(0, f, s);
  EXPECT_EQ(s.TitleBar[0], 0xFF202020u);  // base: immersive 21 for a dark window
  EXPECT_EQ(s.TitleBar[1], 0xFF000000u);  // no prevalence, dark: accent 0
  EXPECT_EQ(s.Buttons[0].Background, 0u);
  EXPECT_EQ(s.Buttons[0].Foreground, 0xFFFFFFFFu);  // accent text: immersive 10 (dark accent)
  EXPECT_EQ(s.Buttons[2].Background, 0x333333u);  // hot: immersive 11
  EXPECT_EQ(s.Buttons[1].Background, 0x444444u);  // pressed: immersive 12
  EXPECT_EQ(s.Buttons[4], (TButtonColors{0x333333u, 0xFFFFFFFFu}));  // dark base: (11, 10)
  EXPECT_EQ(s.Buttons[3].Background, 0u);
}

TEST(StoreAppColors, SchemeFollowsAccentSettingsAndApps) {
  auto f = Facts();
  f.ColorPrevalence = true;
  f.AccentColor = 0x00112233;
  TWin10ColorScheme s;
  BuildStoreAppColorScheme(0, f, s);
  EXPECT_EQ(s.TitleBar[1], 0xFF112233u);  // kind 0 takes the DWM accent
  EXPECT_EQ(s.TitleBar[0], 0xFFFFFFFFu);  // light window: immersive 22
  TWin10ColorScheme k1;
  BuildStoreAppColorScheme(1, f, k1);
  EXPECT_EQ(k1.TitleBar[1], 0xFF000000u | kImmersive[4]);  // other kinds: immersive 4
  EXPECT_EQ(k1.Buttons[4], k1.Buttons[2]);
  // The two listed apps get no accent; kind 2 takes an app's splash-screen colour.
  f.AppUserModelId = L"Microsoft.CommsPhone_8wekyb3d8bbwe!App";
  BuildStoreAppColorScheme(2, f, k1);
  EXPECT_EQ(k1.TitleBar[1], 0xFF000000u);
  f.AppUserModelId = L"Some.App_x!App";
  f.SplashScreenColor = [](const std::wstring&) { return 0x00ABCDEFu; };
  BuildStoreAppColorScheme(2, f, k1);
  EXPECT_EQ(k1.TitleBar[1], 0xFFABCDEFu);
  // Before Windows 10 nothing changes.
  f.Windows10 = false;
  TWin10ColorScheme untouched;
  untouched.TitleBar[0] = 42;
  BuildStoreAppColorScheme(0, f, untouched);
  EXPECT_EQ(untouched.TitleBar[0], 42u);
}

TEST(StoreAppColors, PixelSchemeChangesOnlyOnANewColour) {
  TWin10ColorScheme s;
  uint32_t last = 0xFFFFFFFF;
  EXPECT_TRUE(ApplyPixelColorScheme(true, 0xF0F0F0, 19045, s, last));
  EXPECT_EQ(s.Buttons[1], (TButtonColors{0x38000000u, 0}));
  EXPECT_EQ(s.Buttons[4], s.Buttons[2]);
  EXPECT_EQ(s.Buttons[3].Foreground, 0x707070u);
  s.Buttons[2].Foreground = 7;
  EXPECT_FALSE(ApplyPixelColorScheme(true, 0xF0F0F0, 19045, s, last));  // unchanged title bar
  EXPECT_EQ(s.Buttons[2].Foreground, 7u);
  EXPECT_TRUE(ApplyPixelColorScheme(false, 0x101010, 19045, s, last));
  EXPECT_EQ(s.Buttons[2], (TButtonColors{0x30FFFFFFu, 0xFFFFFFu}));
  EXPECT_EQ(s.TitleBar[0], 0x101010u);
}

#ifdef _WIN32
TEST(StoreAppColors, TitleBarHookSwitch) {
  RemoveTitleBarColorHook();  // never installed: nothing
  EXPECT_FALSE(IsTitleBarColorHookInstalled());
  InstallTitleBarColorHook();
  InstallTitleBarColorHook();
  EXPECT_TRUE(IsTitleBarColorHookInstalled());
  RemoveTitleBarColorHook();
  EXPECT_FALSE(IsTitleBarColorHookInstalled());
  InstallTitleBarColorHook();  // install, remove, install again
  EXPECT_TRUE(IsTitleBarColorHookInstalled());
  RemoveTitleBarColorHook();
}
#endif

#ifdef _WIN32
TEST(StoreAppColors, TitleBarHookMethodPositionsByBuild) {
  const struct {
    uint32_t Build;
    int Notify, FrameWindow;
  } cases[] = {{10240, 8, 17}, {14393, 8, 17}, {15063, 8, 20}, {16299, 8, 20}, {17134, 10, 22}, {17763, 10, 24},
               {18362, 10, 25}, {19040, 10, 25}, {19041, 8, 23}, {22631, 8, 23}};
  for (const auto& c : cases) {
    const TTitleBarHookLayout layout = TitleBarHookLayoutFor(c.Build);
    EXPECT_EQ(layout.NotifyMethod, c.Notify) << c.Build;
    EXPECT_EQ(layout.FrameWindowMethod, c.FrameWindow) << c.Build;
  }
}
#endif

#if defined(_WIN32) && (defined(__x86_64__) || defined(__i386__))
// A stand-in for the frame's title-bar object, its method table in this program: the notification
// takes integers, a floating-point value and stack arguments, and answers a value of its own.
struct TNotifyCall {
  void* Self = nullptr;
  int A = 0;
  double B = 0;
  void* C = nullptr;
  int D = 0, E = 0, F = 0, G = 0;
  int Calls = 0;
} gNotify;
HWND gFrame = nullptr;
void* gFakeMethods[32] = {};

HRESULT STDMETHODCALLTYPE FakeNotify(void* self, int a, double b, void* c, int d, int e, int f, int g) {
  if (a < 0) throw std::runtime_error("thrown through the forwarder");
  gNotify = TNotifyCall{self, a, b, c, d, e, f, g, gNotify.Calls + 1};
  return 0x1234;
}
HRESULT STDMETHODCALLTYPE FakeFrameWindow(void*, HWND* frame) {
  *frame = gFrame;
  return S_OK;
}

// The notification goes on to the frame's method with every argument and answer, and the frame
// window is then told to read its colours again; only a method table of the frame's module is
// hooked, once, and the method is written back at the end.
TEST(StoreAppColors, TheTitleBarNotificationIsForwardedAndTellsTheFrameWindow) {
  gFakeMethods[8] = reinterpret_cast<void*>(&FakeNotify);
  gFakeMethods[23] = reinterpret_cast<void*>(&FakeFrameWindow);
  struct {
    void** Methods;
  } titleBar{gFakeMethods};
  const TTitleBarHookLayout layout{8, 23};
  EXPECT_FALSE(HookTitleBarObject(&titleBar, ::GetModuleHandleW(L"kernel32.dll"), layout)) << "another module";
  EXPECT_EQ(gFakeMethods[8], reinterpret_cast<void*>(&FakeNotify));
  ASSERT_TRUE(HookTitleBarObject(&titleBar, ::GetModuleHandleW(nullptr), layout));
  EXPECT_NE(gFakeMethods[8], reinterpret_cast<void*>(&FakeNotify));
  EXPECT_FALSE(HookTitleBarObject(&titleBar, ::GetModuleHandleW(nullptr), layout)) << "hooked once";

  gFrame = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(gFrame);
  int seen = 0;
  for (int call = 1; call <= 2; ++call) {
    const auto notify = reinterpret_cast<decltype(&FakeNotify)>(gFakeMethods[8]);
    EXPECT_EQ(notify(&titleBar, 11 * call, 2.5 * call, &gFrame, 4, 5, 6, 7 * call), 0x1234);
    EXPECT_EQ(gNotify.Calls, call);
    EXPECT_EQ(gNotify.Self, &titleBar);
    EXPECT_EQ(gNotify.A, 11 * call);
    EXPECT_EQ(gNotify.B, 2.5 * call);
    EXPECT_EQ(gNotify.C, &gFrame);
    EXPECT_EQ(gNotify.D + gNotify.E + gNotify.F, 15);
    EXPECT_EQ(gNotify.G, 7 * call);
    MSG message{};
    while (::PeekMessageW(&message, gFrame, 0, 0, PM_REMOVE))
      if (message.message == RegisterSharedMessages().ServiceMessage &&
          message.wParam == static_cast<WPARAM>(svcRestartTitleColorTimer) && message.lParam == 0)
        ++seen;
    EXPECT_EQ(seen, call) << "the frame window was not told";
  }
#if defined(__x86_64__)
  // The forwarder's frame is known to the system's unwinder: an exception passes through it. (The
  // 32-bit forwarder returns through an address of its own, which no unwinder knows: a method of
  // the frame's object never raises into its caller.)
  const auto notify = reinterpret_cast<decltype(&FakeNotify)>(gFakeMethods[8]);
  EXPECT_THROW(notify(&titleBar, -1, 0, nullptr, 0, 0, 0, 0), std::runtime_error);
#endif
  UnhookTitleBarObject();
  EXPECT_EQ(gFakeMethods[8], reinterpret_cast<void*>(&FakeNotify));
  ::DestroyWindow(gFrame);
}
#endif

}  // namespace
