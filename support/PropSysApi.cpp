#include "support/PropSysApi.h"

#include <oleauto.h>

#include <mutex>

#include "support/ComPtr.h"
#include "support/ProcAddress.h"
#include "support/WinRoutinesInternal.h"

const PROPERTYKEY kAppUserModelIdKey = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
const PROPERTYKEY kTitleKey = {{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}},
                               2};

namespace {

struct TPropSysBindings {
  HMODULE PropSys = nullptr;  // loaded here (freed at unit stop) when it was not present
  HMODULE ShlWApi = nullptr;
  HRESULT(WINAPI* PropVariantToVariant)(const PROPVARIANT*, VARIANT*) = nullptr;
  HRESULT(WINAPI* PropVariantClear)(PROPVARIANT*) = nullptr;
  HRESULT(WINAPI* SHLoadIndirectString)(PCWSTR, PWSTR, UINT, void**) = nullptr;
  HRESULT(WINAPI* SHGetPropertyStoreForWindow)(HWND, REFIID, void**) = nullptr;
  HRESULT(WINAPI* SHCreateItemFromParsingName)(PCWSTR, IBindCtx*, REFIID, void**) = nullptr;
};

std::mutex gBindingsLock;
TPropSysBindings gBindings;
bool gBound = false;

// A library that is present, else loaded from the system folder for the unit's life.
HMODULE Acquire(const char* name, HMODULE& loaded) {
  if (HMODULE present = ::GetModuleHandleA(name)) return present;
  loaded = winroutines::LoadSystemLibrary(name);
  return loaded;
}

const TPropSysBindings& Bindings() {
  std::lock_guard lock(gBindingsLock);
  if (!gBound) {
    gBound = true;
    TPropSysBindings& b = gBindings;
    BindProc(b.PropVariantToVariant, Acquire("propsys.dll", b.PropSys), "PropVariantToVariant");
    BindProc(b.PropVariantClear, ::GetModuleHandleA("ole32.dll"), "PropVariantClear");
    BindProc(b.SHLoadIndirectString, Acquire("shlwapi.dll", b.ShlWApi), "SHLoadIndirectString");
    const HMODULE shell32 = ::GetModuleHandleA("shell32.dll");
    BindProc(b.SHGetPropertyStoreForWindow, shell32, "SHGetPropertyStoreForWindow");
    BindProc(b.SHCreateItemFromParsingName, shell32, "SHCreateItemFromParsingName");
  }
  return gBindings;
}

}  // namespace

HRESULT DynPropVariantToVariant(const PROPVARIANT* source, VARIANT* target) {
  const auto fn = Bindings().PropVariantToVariant;
  return fn ? fn(source, target) : E_FAIL;
}

HRESULT DynPropVariantClear(PROPVARIANT* value) {
  const auto fn = Bindings().PropVariantClear;
  return fn ? fn(value) : E_FAIL;
}

HRESULT DynSHLoadIndirectString(PCWSTR source, PWSTR buffer, UINT capacity) {
  const auto fn = Bindings().SHLoadIndirectString;
  return fn ? fn(source, buffer, capacity, nullptr) : E_FAIL;
}

HRESULT DynSHGetPropertyStoreForWindow(HWND window, REFIID iid, void** store) {
  const auto fn = Bindings().SHGetPropertyStoreForWindow;
  return fn ? fn(window, iid, store) : E_FAIL;
}

HRESULT DynSHCreateItemFromParsingName(PCWSTR path, IBindCtx* context, REFIID iid, void** item) {
  const auto fn = Bindings().SHCreateItemFromParsingName;
  return fn ? fn(path, context, iid, item) : E_FAIL;
}

HRESULT GetPropertyStoreValue(IPropertyStore* store, const PROPERTYKEY& key, VARIANT& value) {
  ::VariantInit(&value);
  if (!store) return E_POINTER;
  PROPVARIANT raw;
  ::PropVariantInit(&raw);
  HRESULT hr = store->GetValue(key, &raw);
  if (FAILED(hr)) return hr;
  hr = DynPropVariantToVariant(&raw, &value);
  DynPropVariantClear(&raw);
  return hr;
}

HRESULT GetPropertyStoreText(IPropertyStore* store, const PROPERTYKEY& key, std::wstring& text) {
  text.clear();
  VARIANT value;
  HRESULT hr = GetPropertyStoreValue(store, key, value);
  if (FAILED(hr)) return hr;
  if (value.vt == VT_BSTR && value.bstrVal)
    text.assign(value.bstrVal, ::SysStringLen(value.bstrVal));
  else
    hr = E_FAIL;
  ::VariantClear(&value);
  return hr;
}

HRESULT GetShellLinkTitle(IUnknown* object, std::wstring& title) {
  title.clear();
  if (!object) return E_POINTER;
  TComPtr<IPropertyStore> store;
  HRESULT hr = object->QueryInterface(IID_IPropertyStore, store.put_void());
  if (FAILED(hr)) return hr;
  hr = GetPropertyStoreText(store.get(), kTitleKey, title);
  if (FAILED(hr)) return hr;
  wchar_t resolved[260] = {};
  if (SUCCEEDED(DynSHLoadIndirectString(title.c_str(), resolved, 260)))
    title.assign(resolved, wcsnlen(resolved, 260));
  return S_OK;
}

void StopPropSysApiUnit() {
  std::lock_guard lock(gBindingsLock);
  if (gBindings.PropSys) ::FreeLibrary(gBindings.PropSys);
  if (gBindings.ShlWApi) ::FreeLibrary(gBindings.ShlWApi);
  gBindings = TPropSysBindings{};
  gBound = false;
}
