// Property-store access of the shell, bound at run time: the functions exist only on newer
// systems, and a missing one answers E_FAIL.
#pragma once

#include <windows.h>

#include <objidl.h>
#include <propidl.h>
#include <propsys.h>

#include <string>

extern const PROPERTYKEY kAppUserModelIdKey;  // ({9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5)
extern const PROPERTYKEY kTitleKey;           // ({F29F85E0-4FF9-1068-AB91-08002B27B3D9}, 2)

HRESULT DynPropVariantToVariant(const PROPVARIANT* source, VARIANT* target);
HRESULT DynPropVariantClear(PROPVARIANT* value);
HRESULT DynSHLoadIndirectString(PCWSTR source, PWSTR buffer, UINT capacity);
HRESULT DynSHGetPropertyStoreForWindow(HWND window, REFIID iid, void** store);
HRESULT DynSHCreateItemFromParsingName(PCWSTR path, IBindCtx* context, REFIID iid, void** item);

// The value of a key as a variant (the caller clears it with VariantClear).
HRESULT GetPropertyStoreValue(IPropertyStore* store, const PROPERTYKEY& key, VARIANT& value);
// The value of a key as text; fails for values that are no text.
HRESULT GetPropertyStoreText(IPropertyStore* store, const PROPERTYKEY& key, std::wstring& text);
// The title of a shell link (or any object with a property store), indirect strings resolved.
HRESULT GetShellLinkTitle(IUnknown* object, std::wstring& title);

// Frees the libraries this unit loaded.
void StopPropSysApiUnit();
