// Store-app routines: immersive colours through stand-in entries (Wine exports none of the
// unnamed ones, so the real call answers 0 there: a known difference), and the empty answers
// for a classic desktop window.
#include <gtest/gtest.h>

#include "hook/support/ImmersiveRoutines.h"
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
