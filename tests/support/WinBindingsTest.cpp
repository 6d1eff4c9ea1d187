// System functions bound at run time (user32, shcore, the DWM, the visual styles), their
// neutral results, and the pointer-locating window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/DwmApi.h"
#include "support/WinFuncs.h"
#include "support/WindowsXPLib.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

// Exported by this test program (see WinBindingsTest.def): ordinal 2704 without a name, 2705
// with one, as a system library may have them.
extern "C" __declspec(noinline) int ZqUnnamedExport() {
  return 2704;
}
extern "C" __declspec(noinline) int ZqNamedExport() {
  return 2705;
}

namespace {

// Where this system differs from Windows 10, one place says so.
struct TKnownDifferences {
  // Wine's user32 has no GetWindowBand: every window counts as an ordinary desktop window.
  bool NoWindowBand = !::GetProcAddress(::GetModuleHandleA("user32.dll"), "GetWindowBand");
  // Wine's visual-styles library gives ordinal 86 to an ordinary named function.
  bool NamedThemeOrdinals = true;
  // Wine's DWM library has no thumbnails, and two of its entries (the source-size query and
  // the unnamed ordinal 114) raise an exception when called.
  bool RaisingThumbnailEntries = true;
};

}  // namespace

TEST(WinBindings, OrdinalsAreBoundOnlyWhereTheExportHasNoName) {
  const HMODULE self = ::GetModuleHandleA(nullptr);
  const FARPROC unnamed = GetUnnamedOrdinalAddress(self, 2704);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void*>(unnamed))(), 2704);
  EXPECT_EQ(GetUnnamedOrdinalAddress(self, 2705), nullptr);  // has a name
  EXPECT_NE(::GetProcAddress(self, MAKEINTRESOURCEA(2705)), nullptr);
  EXPECT_EQ(GetUnnamedOrdinalAddress(self, 2703), nullptr);  // below the table
  EXPECT_EQ(GetUnnamedOrdinalAddress(self, 2706), nullptr);  // past it
  EXPECT_EQ(GetUnnamedOrdinalAddress(nullptr, 2704), nullptr);

  EXPECT_EQ(GetProcAddressOrUnnamedOrdinal(self, "ZqNoSuchExport", 2704), unnamed);
  EXPECT_EQ(GetProcAddressOrUnnamedOrdinal(self, "ZqNamedExport", 2704),
            ::GetProcAddress(self, "ZqNamedExport"));
  EXPECT_EQ(GetProcAddressOrUnnamedOrdinal(self, "ZqNoSuchExport", 2705), nullptr);

  // In a real library: wherever an ordinal of the visual-styles library names an ordinary
  // function, the undocumented entry it stands for on Windows is not bound.
  const HMODULE uxtheme =
      ::GetModuleHandleA("uxtheme.dll") ? ::GetModuleHandleA("uxtheme.dll") : ::LoadLibraryA("uxtheme.dll");
  ASSERT_NE(uxtheme, nullptr);
  const TUxThemeBindings& ux = UxThemeBindings();
  struct Slot {
    WORD ordinal;
    FARPROC bound;
  };
  for (const Slot& slot : {Slot{86, ux.Ordinal86}, Slot{96, ux.Ordinal96}, Slot{100, ux.Ordinal100}})
    EXPECT_EQ(slot.bound, GetUnnamedOrdinalAddress(uxtheme, slot.ordinal)) << slot.ordinal;
  if (TKnownDifferences{}.NamedThemeOrdinals) {
    EXPECT_NE(::GetProcAddress(uxtheme, MAKEINTRESOURCEA(86)), nullptr);
    EXPECT_EQ(ux.Ordinal86, nullptr);
  }
}

namespace {
struct TFakeBand {
  static inline int Calls = 0;
  static inline BOOL Answer = TRUE;
  static inline DWORD Band = 0;
  static BOOL WINAPI GetWindowBand(HWND, DWORD* out) {
    ++Calls;
    *out = Band;
    return Answer;
  }
};
}  // namespace

TEST(WinBindings, WindowBandIsNeutralWhereTheFunctionIsMissing) {
  const TGetWindowBandFn fake = &TFakeBand::GetWindowBand;
  int& calls = TFakeBand::Calls;
  BOOL& answer = TFakeBand::Answer;
  DWORD& band = TFakeBand::Band;
  struct Case {
    bool windows8;
    bool bound;
    BOOL answer;
    DWORD band;
    int expected;
    int calls;
  };
  const Case cases[] = {
      {false, true, TRUE, 2, 1, 0},  // before Windows 8 every window is in band 1, without asking
      {true, false, TRUE, 2, 1, 0},  // missing function: the neutral band
      {true, true, TRUE, 2, 2, 1},   {true, true, TRUE, 16, 16, 1},
      {true, true, FALSE, 2, -1, 1},  // the call fails
  };
  for (const Case& c : cases) {
    calls = 0;
    answer = c.answer;
    band = c.band;
    EXPECT_EQ(WindowBandFrom(c.windows8, c.bound ? fake : nullptr, nullptr), c.expected);
    EXPECT_EQ(calls, c.calls);
  }

  TestWindow window;
  if (TKnownDifferences{}.NoWindowBand) {
    EXPECT_EQ(WinFuncsBindings().GetWindowBand, nullptr);
    EXPECT_EQ(CallGetWindowBand(window.hwnd()), 1);
  } else {
    EXPECT_EQ(CallGetWindowBand(window.hwnd()), 1);  // ZBID_DESKTOP
  }
}

TEST(WinBindings, WrappersGiveNeutralResults) {
  const TWinFuncsBindings& b = WinFuncsBindings();
  // What every supported system has.
  EXPECT_NE(b.QueryFullProcessImageNameA, nullptr);
  EXPECT_NE(b.GetLayeredWindowAttributes, nullptr);
  EXPECT_NE(b.ChangeWindowMessageFilter, nullptr);
  EXPECT_NE(b.GetDpiForWindow, nullptr);
  EXPECT_NE(b.GetDpiForMonitor, nullptr);

  TestWindow window;
  UINT x = 0, y = 0;
  const HMONITOR monitor = ::MonitorFromWindow(window.hwnd(), MONITOR_DEFAULTTOPRIMARY);
  EXPECT_EQ(CallGetDpiForMonitor(monitor, 0, &x, &y), S_OK);
  EXPECT_GT(x, 0u);

  COLORREF key = 1;
  BYTE alpha = 1;
  DWORD flags = 1;
  EXPECT_FALSE(CallGetLayeredWindowAttributes(window.hwnd(), &key, &alpha, &flags));  // not layered

  if (!::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetApplicationUserModelId")) {
    UINT32 length = 0;
    EXPECT_EQ(CallGetApplicationUserModelId(::GetCurrentProcess(), &length, nullptr), 1);
  }
  if (!b.HungWindowFromGhostWindow) {
    EXPECT_EQ(CallHungWindowFromGhostWindow(window.hwnd()), nullptr);
  }
  if (!b.User32Ordinal2577) DynUser32Ordinal2577();  // does nothing
  if (!b.User32Ordinal2702) CallUser32Ordinal2702();
  EXPECT_FALSE(IsRTLDesktop());
}

// ---- the DWM --------------------------------------------------------------------------------

TEST(WinBindings, DarkModeAttributeByBuild) {
  EXPECT_EQ(DarkModeAttributeFor(true, 19022), 19u);
  EXPECT_EQ(DarkModeAttributeFor(true, 19023), 20u);
  EXPECT_EQ(DarkModeAttributeFor(true, 22631), 20u);
  EXPECT_EQ(DarkModeAttributeFor(false, 19023), 19u);
  const DWORD attribute = DarkModeAttribute();
  EXPECT_TRUE(attribute == 19 || attribute == 20);
}

TEST(WinBindings, DwmEntriesThatRaiseReportFailure) {
  ASSERT_TRUE(TKnownDifferences{}.RaisingThumbnailEntries);
  IsCompositionEnabled();  // Wine reports composition on for Windows 8 and later
  TestWindow source, destination;
  HTHUMBNAIL thumbnail = nullptr;
  EXPECT_TRUE(FAILED(RegisterThumbnail(destination.hwnd(), source.hwnd(), &thumbnail)));
  DWM_THUMBNAIL_PROPERTIES properties{};
  EXPECT_TRUE(FAILED(UpdateThumbnailProperties(thumbnail, &properties)));
  SIZE size{};
  EXPECT_EQ(QueryThumbnailSourceSize(thumbnail, &size), E_FAIL);  // raises on Wine
  EXPECT_NE(DwmApiBindings().DwmGetThumbnailState, nullptr);      // bound: Wine's ordinal 114 has no name
  DWORD state = 7;
  EXPECT_EQ(GetThumbnailState(thumbnail, &state), 0);  // and raises
  EXPECT_EQ(state, 0u);
  UnregisterThumbnail(thumbnail);

  EXPECT_TRUE(IsWindowVisibleAndNotCloaked(source.hwnd()));
  EXPECT_FALSE(IsWindowCloaked(source.hwnd()));
  ::ShowWindow(source.hwnd(), SW_HIDE);
  EXPECT_FALSE(IsWindowVisibleAndNotCloaked(source.hwnd()));
  ExcludeFromPeek(source.hwnd());  // whatever the system answers, nothing breaks
}

namespace {

struct TFakeDwm {
  static inline DWORD Cloaked = 0;
  static inline int StateCalls = 0;
  static HRESULT WINAPI GetWindowAttribute(HWND, DWORD attribute, PVOID data, DWORD size) {
    if (attribute != 14 || size != sizeof(DWORD)) return E_INVALIDARG;
    *static_cast<DWORD*>(data) = Cloaked;
    return S_OK;
  }
  static HRESULT WINAPI GetThumbnailState(HTHUMBNAIL, DWORD* state) {
    ++StateCalls;
    *state = 3;
    return S_OK;
  }
  static HRESULT WINAPI RaisingThumbnailState(HTHUMBNAIL, DWORD* state) {
    *state = 5;
    ::RaiseException(0xE0000100, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return S_OK;
  }
  static HRESULT WINAPI RaisingSourceSize(HTHUMBNAIL, PSIZE) {
    ::RaiseException(0xE0000100, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return S_OK;
  }
};

class FakeDwmScope {
 public:
  explicit FakeDwmScope(const TDwmApiBindings& fake) : FSaved(ReplaceDwmApiBindingsForTesting(fake)) {}
  ~FakeDwmScope() { ReplaceDwmApiBindingsForTesting(FSaved); }

 private:
  TDwmApiBindings FSaved;
};

}  // namespace

TEST(WinBindings, CloakedWindowsAreNotVisible) {
  TDwmApiBindings fake;
  fake.DwmGetWindowAttribute = &TFakeDwm::GetWindowAttribute;
  FakeDwmScope scope(fake);
  TestWindow window;
  TFakeDwm::Cloaked = 2;  // DWM_CLOAKED_SHELL: on another virtual desktop
  EXPECT_EQ(GetCloakedState(window.hwnd()), 2u);
  EXPECT_TRUE(IsWindowCloaked(window.hwnd()));
  EXPECT_FALSE(IsWindowVisibleAndNotCloaked(window.hwnd()));
  TFakeDwm::Cloaked = 0;
  EXPECT_TRUE(IsWindowVisibleAndNotCloaked(window.hwnd()));
  // The taskbar-worthy test of the window routines sees the same.
  TFakeDwm::Cloaked = 2;
  TestWindow below;
  ::SetWindowPos(below.hwnd(), window.hwnd(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetNextVisibleWindow(window.hwnd()), nullptr);  // every window reads as cloaked
}

TEST(WinBindings, ThumbnailStateFromTheEntryOrNeutral) {
  TDwmApiBindings fake;
  {
    FakeDwmScope scope(fake);  // before Windows 7: the ordinal is not bound
    DWORD state = 9;
    EXPECT_EQ(GetThumbnailState(nullptr, &state), 0);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(RegisterThumbnail(nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_FALSE(IsCompositionEnabled());
  }
  fake.DwmGetThumbnailState = &TFakeDwm::GetThumbnailState;
  {
    FakeDwmScope scope(fake);
    TFakeDwm::StateCalls = 0;
    DWORD state = 0;
    EXPECT_EQ(GetThumbnailState(nullptr, &state), S_OK);
    EXPECT_EQ(state, 3u);
    EXPECT_EQ(TFakeDwm::StateCalls, 1);
  }
  fake.DwmGetThumbnailState = &TFakeDwm::RaisingThumbnailState;
  fake.DwmQueryThumbnailSourceSize = &TFakeDwm::RaisingSourceSize;
  {
    FakeDwmScope scope(fake);  // entries that raise count as missing
    DWORD state = 9;
    EXPECT_EQ(GetThumbnailState(nullptr, &state), 0);
    EXPECT_EQ(state, 0u);
    SIZE size{};
    EXPECT_EQ(QueryThumbnailSourceSize(nullptr, &size), E_FAIL);
  }
}

// ---- the visual styles ----------------------------------------------------------------------

TEST(WinBindings, VisualStylesLibrary) {
  EXPECT_TRUE(ThemesAvailable());
  const TUxThemeBindings& ux = UxThemeBindings();
  EXPECT_NE(ux.OpenThemeData, nullptr);
  EXPECT_NE(ux.CloseThemeData, nullptr);
  EXPECT_NE(ux.BufferedPaintInit, nullptr);
  EXPECT_NE(ux.OpenThemeDataForDpi, nullptr);  // by name on Windows 10
  TestWindow window;
  if (HTHEME theme = ux.OpenThemeData(window.hwnd(), L"BUTTON")) ux.CloseThemeData(theme);
}

// ---- the pointer-locating window ------------------------------------------------------------

namespace {

int CountSonarWindows() {
  int count = 0;
  HWND window = nullptr;
  while ((window = ::FindWindowExA(nullptr, window, MouseSonarWindowClass, MouseSonarWindowClass))) ++count;
  return count;
}

}  // namespace

TEST(WinBindings, PointerLocatingWindowComesAndGoesByItself) {
  ShowMouseSonarWindow(300, 300);
  HWND sonar = ::FindWindowA(MouseSonarWindowClass, MouseSonarWindowClass);
  ASSERT_NE(sonar, nullptr);
  RECT rect{};
  ::GetWindowRect(sonar, &rect);
  EXPECT_EQ(rect.left, 200);
  EXPECT_EQ(rect.top, 200);
  EXPECT_EQ(rect.right - rect.left, 200);
  EXPECT_EQ(rect.bottom - rect.top, 200);
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongA(sonar, GWL_EXSTYLE));
  EXPECT_EQ(exStyle & (WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
            static_cast<DWORD>(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
  EXPECT_FALSE(::IsWindowVisible(sonar));
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(sonar) != FALSE; }, std::chrono::milliseconds(2000)));
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(sonar); }, std::chrono::milliseconds(3000)));
  EXPECT_EQ(CountSonarWindows(), 0);
}

TEST(WinBindings, PointerLocatingWindowRestartsOnASecondCall) {
  ShowMouseSonarWindow(100, 100);
  HWND first = ::FindWindowA(MouseSonarWindowClass, MouseSonarWindowClass);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return ::GetPropA(first, MouseSonarProp) != nullptr; }));
  ShowMouseSonarWindow(400, 400);
  EXPECT_FALSE(::IsWindow(first));
  EXPECT_EQ(CountSonarWindows(), 1);
  HWND second = ::FindWindowA(MouseSonarWindowClass, MouseSonarWindowClass);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(::GetPropA(second, MouseSonarProp), nullptr);  // step 0

  // A timer of another id is killed and changes nothing.
  ::SetTimer(second, 7, USER_TIMER_MAXIMUM, nullptr);
  ::SendMessageA(second, WM_TIMER, 7, 0);
  EXPECT_FALSE(::KillTimer(second, 7));
  EXPECT_EQ(::GetPropA(second, MouseSonarProp), nullptr);
  EXPECT_TRUE(::IsWindow(second));
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(second); }, std::chrono::milliseconds(3000)));
}
