#include "support/DwmApi.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "support/GuardedCall.h"
#include "support/ProcAddress.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinRoutinesInternal.h"

using namespace winroutines;

namespace {

struct TDwmApiUnit {
  std::mutex Lock;
  int StartCount = 0;
  std::atomic<bool> Started{false};
  HMODULE Module = nullptr;
  TDwmApiBindings Bindings;
  DWORD DarkModeAttribute = 19;
};

TDwmApiUnit& Unit() {
  static TDwmApiUnit* unit = new TDwmApiUnit;  // outlives every static destructor
  return *unit;
}

void BindAll(TDwmApiUnit& unit) {
  TDwmApiBindings& b = unit.Bindings;
  b = TDwmApiBindings{};
  if (IsVistaOrLater()) unit.Module = ::LoadLibraryA("dwmapi.dll");
  if (HMODULE m = unit.Module) {
    BindProc(b.DwmIsCompositionEnabled, m, "DwmIsCompositionEnabled");
    BindProc(b.DwmDefWindowProc, m, "DwmDefWindowProc");
    BindProc(b.DwmExtendFrameIntoClientArea, m, "DwmExtendFrameIntoClientArea");
    BindProc(b.DwmEnableBlurBehindWindow, m, "DwmEnableBlurBehindWindow");
    BindProc(b.DwmRegisterThumbnail, m, "DwmRegisterThumbnail");
    BindProc(b.DwmUpdateThumbnailProperties, m, "DwmUpdateThumbnailProperties");
    BindProc(b.DwmUnregisterThumbnail, m, "DwmUnregisterThumbnail");
    BindProc(b.DwmSetWindowAttribute, m, "DwmSetWindowAttribute");
    BindProc(b.DwmGetWindowAttribute, m, "DwmGetWindowAttribute");
    BindProc(b.DwmQueryThumbnailSourceSize, m, "DwmQueryThumbnailSourceSize");
    BindProc(b.DwmGetColorizationColor, m, "DwmGetColorizationColor");
    BindProc(b.DwmSetIconicThumbnail, m, "DwmSetIconicThumbnail");
    BindProc(b.DwmSetIconicLivePreviewBitmap, m, "DwmSetIconicLivePreviewBitmap");
    BindProc(b.DwmInvalidateIconicBitmaps, m, "DwmInvalidateIconicBitmaps");
    if (IsWin7OrLater()) {
      b.DwmOrdinal113 = GetUnnamedOrdinalAddress(m, 113);
      BindProc(b.DwmGetThumbnailState, GetUnnamedOrdinalAddress(m, 114));
      b.DwmOrdinal127 = GetUnnamedOrdinalAddress(m, 127);
    }
  }
  BindProc(b.SetWindowCompositionAttribute, ::GetModuleHandleA("user32.dll"),
           "SetWindowCompositionAttribute");
  unit.DarkModeAttribute = DarkModeAttributeFor(IsWin10OrLater(), OSBuild());
}

// Every call goes through a guard: some implementations of the library export entries that
// raise when called. A raising entry gives the same result as a missing one.
template <typename Fn, typename... Args>
HRESULT Call(Fn fn, Args... args) {
  return fn ? GuardedHResult(fn, E_FAIL, args...) : E_FAIL;
}

}  // namespace

void StartDwmApiUnit() {
  TDwmApiUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  if (unit.StartCount++ > 0 || unit.Started.load()) return;
  InitOSVersionFlags();
  BindAll(unit);
  unit.Started.store(true, std::memory_order_release);
}

void StopDwmApiUnit() {
  TDwmApiUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  if (unit.StartCount == 0 || --unit.StartCount > 0) return;
  unit.Started.store(false, std::memory_order_release);
  unit.Bindings = TDwmApiBindings{};
  if (unit.Module) ::FreeLibrary(std::exchange(unit.Module, nullptr));
}

const TDwmApiBindings& DwmApiBindings() {
  if (!Unit().Started.load(std::memory_order_acquire)) StartDwmApiUnit();
  return Unit().Bindings;
}

TDwmApiBindings ReplaceDwmApiBindingsForTesting(const TDwmApiBindings& bindings) {
  DwmApiBindings();
  TDwmApiUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  return std::exchange(unit.Bindings, bindings);
}

DWORD DarkModeAttributeFor(bool windows10OrLater, DWORD build) {
  return windows10OrLater && build >= 19023 ? 20 : 19;
}

DWORD DarkModeAttribute() {
  DwmApiBindings();
  return Unit().DarkModeAttribute;
}

bool IsCompositionEnabled() {
  BOOL enabled = FALSE;
  return Call(DwmApiBindings().DwmIsCompositionEnabled, &enabled) == S_OK && enabled;
}

HRESULT RegisterThumbnail(HWND destination, HWND source, PHTHUMBNAIL thumbnail) {
  return Call(DwmApiBindings().DwmRegisterThumbnail, destination, source, thumbnail);
}

HRESULT UpdateThumbnailProperties(HTHUMBNAIL thumbnail, const DWM_THUMBNAIL_PROPERTIES* properties) {
  return Call(DwmApiBindings().DwmUpdateThumbnailProperties, thumbnail, properties);
}

HRESULT UnregisterThumbnail(HTHUMBNAIL thumbnail) {
  return Call(DwmApiBindings().DwmUnregisterThumbnail, thumbnail);
}

HRESULT QueryThumbnailSourceSize(HTHUMBNAIL thumbnail, PSIZE size) {
  return Call(DwmApiBindings().DwmQueryThumbnailSourceSize, thumbnail, size);
}

HRESULT GetThumbnailState(HTHUMBNAIL thumbnail, DWORD* state) {
  DWORD value = 0;
  uintptr_t result = 0;
  const auto fn = DwmApiBindings().DwmGetThumbnailState;
  if (!fn || !GuardedCall(reinterpret_cast<const void*>(fn), reinterpret_cast<uintptr_t>(thumbnail),
                          reinterpret_cast<uintptr_t>(&value), 0, 0, result)) {
    if (state) *state = 0;
    return 0;
  }
  if (state) *state = value;
  return static_cast<HRESULT>(static_cast<uint32_t>(result));
}

HRESULT SetWindowAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size) {
  return Call(DwmApiBindings().DwmSetWindowAttribute, window, attribute, data, size);
}

HRESULT GetWindowAttribute(HWND window, DWORD attribute, PVOID data, DWORD size) {
  return Call(DwmApiBindings().DwmGetWindowAttribute, window, attribute, data, size);
}

HRESULT ExcludeFromPeek(HWND window) {
  const LONG value = -1;
  return SetWindowAttribute(window, 12 /* DWMWA_EXCLUDED_FROM_PEEK */, &value, sizeof(value));
}

DWORD GetCloakedState(HWND window) {
  DWORD value = 0;
  if (FAILED(GetWindowAttribute(window, 14 /* DWMWA_CLOAKED */, &value, sizeof(value)))) return 0;
  return value;
}

bool IsWindowCloaked(HWND window) {
  return GetCloakedState(window) != 0;
}

bool IsWindowVisibleAndNotCloaked(HWND window) {
  return ::IsWindowVisible(window) && !IsWindowCloaked(window);
}

bool CloakWindow(HWND window) {
  const BOOL value = TRUE;
  return SUCCEEDED(SetWindowAttribute(window, 13 /* DWMWA_CLOAK */, &value, sizeof(value)));
}

bool UncloakWindow(HWND window) {
  const BOOL value = FALSE;
  return SUCCEEDED(SetWindowAttribute(window, 13 /* DWMWA_CLOAK */, &value, sizeof(value)));
}
