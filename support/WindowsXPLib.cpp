#include "support/WindowsXPLib.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "support/ProcAddress.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinRoutinesInternal.h"

using namespace winroutines;

namespace {

struct TWindowsXPLibUnit {
  std::mutex Lock;
  int StartCount = 0;
  std::atomic<bool> Started{false};
  HMODULE Module = nullptr;
  std::atomic<bool> ThemesAvailable{false};
  TUxThemeBindings Bindings;
};

TWindowsXPLibUnit& Unit() {
  static TWindowsXPLibUnit* unit = new TWindowsXPLibUnit;  // outlives every static destructor
  return *unit;
}

void BindAll(TWindowsXPLibUnit& unit) {
  TUxThemeBindings& b = unit.Bindings;
  b = TUxThemeBindings{};
  if (IsVersionAtLeast(5, 1)) unit.Module = ::LoadLibraryA("uxtheme.dll");
  const HMODULE m = unit.Module;
  unit.ThemesAvailable.store(m != nullptr);
  if (!m) return;
  BindProc(b.OpenThemeData, m, "OpenThemeData");
  BindProc(b.DrawThemeBackground, m, "DrawThemeBackground");
  BindProc(b.CloseThemeData, m, "CloseThemeData");
  BindProc(b.DrawThemeText, m, "DrawThemeText");
  BindProc(b.IsThemeBackgroundPartiallyTransparent, m, "IsThemeBackgroundPartiallyTransparent");
  BindProc(b.DrawThemeParentBackground, m, "DrawThemeParentBackground");
  BindProc(b.DrawThemeEdge, m, "DrawThemeEdge");
  BindProc(b.IsThemePartDefined, m, "IsThemePartDefined");
  BindProc(b.GetCurrentThemeName, m, "GetCurrentThemeName");
  BindProc(b.IsThemeActive, m, "IsThemeActive");
  BindProc(b.GetThemeColor, m, "GetThemeColor");
  BindProc(b.GetThemeInt, m, "GetThemeInt");
  BindProc(b.GetThemeSysSize, m, "GetThemeSysSize");
  BindProc(b.GetThemePartSize, m, "GetThemePartSize");
  BindProc(b.GetThemeMetric, m, "GetThemeMetric");
  BindProc(b.GetThemeBitmap, m, "GetThemeBitmap");
  BindProc(b.GetThemeBackgroundContentRect, m, "GetThemeBackgroundContentRect");
  BindProc(b.SetWindowTheme, m, "SetWindowTheme");
  BindProc(b.DrawThemeBackgroundEx, m, "DrawThemeBackgroundEx");
  BindProc(b.GetWindowTheme, m, "GetWindowTheme");
  BindProc(b.DrawThemeIcon, m, "DrawThemeIcon");
  BindProc(b.GetThemeFont, m, "GetThemeFont");
  BindProc(b.GetThemeTextExtent, m, "GetThemeTextExtent");
  BindProc(b.GetThemeMargins, m, "GetThemeMargins");
  BindProc(b.GetThemeBackgroundRegion, m, "GetThemeBackgroundRegion");
  BindProc(b.GetThemeSysFont, m, "GetThemeSysFont");
  BindProc(b.DrawThemeTextEx, m, "DrawThemeTextEx");
  BindProc(b.BufferedPaintInit, m, "BufferedPaintInit");
  BindProc(b.BufferedPaintUnInit, m, "BufferedPaintUnInit");
  BindProc(b.BeginBufferedPaint, m, "BeginBufferedPaint");
  BindProc(b.EndBufferedPaint, m, "EndBufferedPaint");
  BindProc(b.BufferedPaintClear, m, "BufferedPaintClear");
  BindProc(b.GetBufferedPaintBits, m, "GetBufferedPaintBits");
  BindProc(b.BufferedPaintSetAlpha, m, "BufferedPaintSetAlpha");
  if (IsVistaOrLater()) BindProc(b.SetWindowThemeAttribute, m, "SetWindowThemeAttribute");
  if (IsWin7OrLater()) b.Ordinal86 = GetUnnamedOrdinalAddress(m, 86);
  if (IsWin8Exactly()) {
    b.Ordinal98 = GetUnnamedOrdinalAddress(m, 98);
    b.Ordinal95 = GetUnnamedOrdinalAddress(m, 95);
  } else if (IsWin81OrLater()) {
    b.Ordinal120 = GetUnnamedOrdinalAddress(m, 120);
    b.Ordinal121 = GetUnnamedOrdinalAddress(m, 121);
  }
  if (IsWin8OrLater()) {
    b.Ordinal96 = GetUnnamedOrdinalAddress(m, 96);
    b.Ordinal100 = GetUnnamedOrdinalAddress(m, 100);
  }
  if (IsWin10OrLater()) {
    BindProc(b.OpenThemeDataForDpi, GetProcAddressOrUnnamedOrdinal(m, "OpenThemeDataForDpi", 129));
    if (OSBuild() >= 17728) {
      b.Ordinal132 = GetUnnamedOrdinalAddress(m, 132);
      b.Ordinal133 = GetUnnamedOrdinalAddress(m, 133);
    }
  }
}

}  // namespace

void StartWindowsXPLibUnit() {
  TWindowsXPLibUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  if (unit.StartCount++ > 0 || unit.Started.load()) return;
  InitOSVersionFlags();
  BindAll(unit);
  unit.Started.store(true, std::memory_order_release);
}

void StopWindowsXPLibUnit() {
  TWindowsXPLibUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  if (unit.StartCount == 0 || --unit.StartCount > 0) return;
  unit.Started.store(false, std::memory_order_release);
  unit.Bindings = TUxThemeBindings{};
  unit.ThemesAvailable.store(false);
  if (unit.Module) ::FreeLibrary(std::exchange(unit.Module, nullptr));
}

const TUxThemeBindings& UxThemeBindings() {
  if (!Unit().Started.load(std::memory_order_acquire)) StartWindowsXPLibUnit();
  return Unit().Bindings;
}

bool ThemesAvailable() {
  UxThemeBindings();
  return Unit().ThemesAvailable.load();
}
