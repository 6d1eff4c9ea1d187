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

template <typename Fn>
void Bind(Fn& slot, HMODULE module, const char* name) {
  slot = GetProcAddressAs<Fn>(module, name);
}

template <typename Fn>
void Bind(Fn& slot, FARPROC address) {
  slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

void BindAll(TWindowsXPLibUnit& unit) {
  TUxThemeBindings& b = unit.Bindings;
  b = TUxThemeBindings{};
  if (IsVersionAtLeast(5, 1)) unit.Module = ::LoadLibraryA("uxtheme.dll");
  const HMODULE m = unit.Module;
  unit.ThemesAvailable.store(m != nullptr);
  if (!m) return;
  Bind(b.OpenThemeData, m, "OpenThemeData");
  Bind(b.DrawThemeBackground, m, "DrawThemeBackground");
  Bind(b.CloseThemeData, m, "CloseThemeData");
  Bind(b.DrawThemeText, m, "DrawThemeText");
  Bind(b.IsThemeBackgroundPartiallyTransparent, m, "IsThemeBackgroundPartiallyTransparent");
  Bind(b.DrawThemeParentBackground, m, "DrawThemeParentBackground");
  Bind(b.DrawThemeEdge, m, "DrawThemeEdge");
  Bind(b.IsThemePartDefined, m, "IsThemePartDefined");
  Bind(b.GetCurrentThemeName, m, "GetCurrentThemeName");
  Bind(b.IsThemeActive, m, "IsThemeActive");
  Bind(b.GetThemeColor, m, "GetThemeColor");
  Bind(b.GetThemeInt, m, "GetThemeInt");
  Bind(b.GetThemeSysSize, m, "GetThemeSysSize");
  Bind(b.GetThemePartSize, m, "GetThemePartSize");
  Bind(b.GetThemeMetric, m, "GetThemeMetric");
  Bind(b.GetThemeBitmap, m, "GetThemeBitmap");
  Bind(b.GetThemeBackgroundContentRect, m, "GetThemeBackgroundContentRect");
  Bind(b.SetWindowTheme, m, "SetWindowTheme");
  Bind(b.DrawThemeBackgroundEx, m, "DrawThemeBackgroundEx");
  Bind(b.GetWindowTheme, m, "GetWindowTheme");
  Bind(b.DrawThemeIcon, m, "DrawThemeIcon");
  Bind(b.GetThemeFont, m, "GetThemeFont");
  Bind(b.GetThemeTextExtent, m, "GetThemeTextExtent");
  Bind(b.GetThemeMargins, m, "GetThemeMargins");
  Bind(b.GetThemeBackgroundRegion, m, "GetThemeBackgroundRegion");
  Bind(b.GetThemeSysFont, m, "GetThemeSysFont");
  Bind(b.DrawThemeTextEx, m, "DrawThemeTextEx");
  Bind(b.BufferedPaintInit, m, "BufferedPaintInit");
  Bind(b.BufferedPaintUnInit, m, "BufferedPaintUnInit");
  Bind(b.BeginBufferedPaint, m, "BeginBufferedPaint");
  Bind(b.EndBufferedPaint, m, "EndBufferedPaint");
  Bind(b.BufferedPaintClear, m, "BufferedPaintClear");
  Bind(b.GetBufferedPaintBits, m, "GetBufferedPaintBits");
  Bind(b.BufferedPaintSetAlpha, m, "BufferedPaintSetAlpha");
  if (IsVistaOrLater()) Bind(b.SetWindowThemeAttribute, m, "SetWindowThemeAttribute");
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
    Bind(b.OpenThemeDataForDpi, GetProcAddressOrUnnamedOrdinal(m, "OpenThemeDataForDpi", 129));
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
