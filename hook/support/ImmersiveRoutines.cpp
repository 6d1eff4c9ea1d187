#include "hook/support/ImmersiveRoutines.h"

#include <knownfolders.h>

#include <atomic>

#include "support/PropSysApi.h"
#include "support/Version.h"
#include "support/Win7ShellRoutines.h"
#include "support/WinFuncs.h"
#include "support/WindowsXPLib.h"

namespace hook {

namespace {

const wchar_t* const kNames[kImmersiveColorCount] = {
    L"",
    L"ImmersiveSystemAccentLight1",
    L"ImmersiveSystemAccentLight2",
    L"ImmersiveSystemAccentLight3",
    L"ImmersiveSystemAccent",
    L"ImmersiveSystemAccentDark1",
    L"ImmersiveSystemAccentDark2",
    L"ImmersiveSystemAccentDark3",
    L"ImmersiveLightInlineErrorText",
    L"ImmersiveApplicationBackground",
    L"ImmersiveDarkBaseHigh",
    L"ImmersiveDarkListLow",
    L"ImmersiveDarkListMedium",
    L"ImmersiveDarkChromeTaskbarBase",
    L"ImmersiveDarkChromeLow",
    L"ImmersiveDarkChromeMedium",
    L"ImmersiveDarkChromeHigh",
    L"ImmersiveLightBaseHigh",
    L"ImmersiveLightListLow",
    L"ImmersiveLightListMedium",
    L"ImmersiveLightChromeTaskbarBase",
    L"ImmersiveLightChromeBlackLow",
    L"ImmersiveLightChromeWhite",
    L"ImmersiveSaturatedPrimaryText",
    L"ImmersiveSaturatedAltTabBackground",
    L"ImmersiveSaturatedAltTabHoverRect",
};

// Written without a lock: every writer stores the same number.
std::atomic<int> gColorTypes[kImmersiveColorCount];
std::atomic<bool> gColorTypesReady{false};

void EnsureColorTypes() {
  if (gColorTypesReady.load()) return;
  for (auto& type : gColorTypes) type.store(-1);
  gColorTypesReady.store(true);
}

template <typename F>
F Bound(FARPROC proc) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
}


}  // namespace

const wchar_t* ImmersiveColorName(int index) {
  return index >= 0 && index < kImmersiveColorCount ? kNames[index] : L"";
}

void ResetImmersiveColorTypes() {
  gColorTypesReady.store(false);
  EnsureColorTypes();
}

uint32_t GetImmersiveColorWith(int index, const TImmersiveColorEntries& entries, TImmersiveColorSystem system) {
  if (system == TImmersiveColorSystem::BeforeWindows8 || index <= 0 || index >= kImmersiveColorCount) return 0;
  EnsureColorTypes();
  int type = gColorTypes[index].load();
  if (type == -1) {
    if (!entries.GetColorTypeFromName) return 0;
    type = entries.GetColorTypeFromName(kNames[index]);
    gColorTypes[index].store(type);
    if (type == -1) return 0;
  }
  if (system == TImmersiveColorSystem::Windows8) {
    if (!entries.GetUserColorPreference || !entries.GetColorFromSet) return 0;
    const uint32_t set = entries.GetUserColorPreference(0, -1);
    return entries.GetColorFromSet(set, type, FALSE, 1);
  }
  if (!entries.GetColorPreference || !entries.GetColorFromPreference) return 0;
  uint32_t preference[2] = {0, 0};
  entries.GetColorPreference(preference, FALSE);
  return entries.GetColorFromPreference(preference, type, FALSE, 1);
}

uint32_t GetImmersiveColor(int index) {
  const auto& flags = GetOSVersionFlags();
  const TImmersiveColorSystem system = !flags.AtLeast8    ? TImmersiveColorSystem::BeforeWindows8
                                       : !flags.AtLeast81 ? TImmersiveColorSystem::Windows8
                                                          : TImmersiveColorSystem::Windows81OrLater;
  if (system == TImmersiveColorSystem::BeforeWindows8) return 0;
  const TUxThemeBindings& ux = UxThemeBindings();
  TImmersiveColorEntries entries;
  entries.GetColorTypeFromName = Bound<decltype(entries.GetColorTypeFromName)>(ux.Ordinal96);
  entries.GetUserColorPreference = Bound<decltype(entries.GetUserColorPreference)>(ux.Ordinal98);
  entries.GetColorFromSet = Bound<decltype(entries.GetColorFromSet)>(ux.Ordinal95);
  entries.GetColorPreference = Bound<decltype(entries.GetColorPreference)>(ux.Ordinal120);
  entries.GetColorFromPreference = Bound<decltype(entries.GetColorFromPreference)>(ux.Ordinal121);
  return GetImmersiveColorWith(index, entries, system);
}

HRESULT DynPropVariantToUInt32(const PROPVARIANT& value, ULONG& out) {
  using TFunc = HRESULT(WINAPI*)(REFPROPVARIANT, ULONG*);
  static const TFunc func = [] {
    HMODULE module = ::GetModuleHandleA("propsys.dll");
    if (!module) module = ::LoadLibraryA("propsys.dll");  // kept for the library's life
    return module ? reinterpret_cast<TFunc>(reinterpret_cast<void*>(::GetProcAddress(module, "PropVariantToUInt32")))
                  : nullptr;
  }();
  return func ? func(value, &out) : E_FAIL;
}

HRESULT GetPropertyStoreUInt32(IPropertyStore* store, const PROPERTYKEY& key, uint32_t& value) {
  if (!store) return E_POINTER;
  PROPVARIANT raw;
  ::PropVariantInit(&raw);
  HRESULT hr = store->GetValue(key, &raw);
  if (FAILED(hr)) return hr;
  ULONG converted = 0;
  hr = DynPropVariantToUInt32(raw, converted);
  if (SUCCEEDED(hr)) value = converted;
  DynPropVariantClear(&raw);
  return hr;
}

HRESULT DynSHCreateItemInKnownFolder(REFKNOWNFOLDERID folder, DWORD flags, PCWSTR name, REFIID iid, void** item) {
  using TFunc = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, PCWSTR, REFIID, void**);
  static const TFunc func = [] {
    const HMODULE shell32 = ::GetModuleHandleA("shell32.dll");
    return shell32 ? reinterpret_cast<TFunc>(
                         reinterpret_cast<void*>(::GetProcAddress(shell32, "SHCreateItemInKnownFolder")))
                   : nullptr;
  }();
  return func ? func(folder, flags, name, iid, item) : E_FAIL;
}

HRESULT DynQueryWindowService(HWND window, REFGUID service, REFIID iid, void** out) {
  using TFunc = HRESULT(WINAPI*)(HWND, REFGUID, REFIID, void**);
  // Only in a process that already has the library: it is never loaded for this.
  const HMODULE twinapi = ::GetModuleHandleA("twinapi.dll");
  if (!twinapi) return E_FAIL;
  const auto func = reinterpret_cast<TFunc>(reinterpret_cast<void*>(::GetProcAddress(twinapi, MAKEINTRESOURCEA(11))));
  return func ? func(window, service, iid, out) : E_FAIL;
}

std::wstring GetWindowAppUserModelId(HWND window) {
  std::wstring id;
  if (!window) return id;
  try {
    if (::IsApplicationFrameWindow(window)) {
      TComPtr<IPropertyStore> store;
      if (SUCCEEDED(DynSHGetPropertyStoreForWindow(window, IID_IPropertyStore, store.put_void())))
        GetPropertyStoreText(store.get(), kAppUserModelIdKey, id);
      return id;
    }
    if (IsModernAppWindow(window)) {
      DWORD pid = 0;
      ::GetWindowThreadProcessId(window, &pid);
      bool isDefaultBrowser = false;
      GetPackagedAppUserModelId(pid, id, isDefaultBrowser);
    }
  } catch (...) {
    id.clear();
  }
  return id;
}

TComPtr<IPropertyStore> GetAppsFolderItem(const std::wstring& appUserModelId) {
  TComPtr<IPropertyStore> store;
  if (!GetOSVersionFlags().AtLeast8 || appUserModelId.empty()) return store;
  TComPtr<IShellItem2> item;
  if (FAILED(DynSHCreateItemInKnownFolder(FOLDERID_AppsFolder, 0, appUserModelId.c_str(), IID_IShellItem2,
                                          item.put_void())))
    return store;
  if (FAILED(item->GetPropertyStore(GPS_DEFAULT, IID_IPropertyStore, store.put_void()))) store.reset();
  return store;
}

TComPtr<IPropertyStore> GetWindowAppShellItem(HWND window) {
  if (!GetOSVersionFlags().AtLeast8) return {};
  return GetAppsFolderItem(GetWindowAppUserModelId(window));
}

}  // namespace hook
