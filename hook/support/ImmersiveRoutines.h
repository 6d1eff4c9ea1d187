// Store apps and accent colours: colours of the system's immersive colour types (reached
// through unnamed entries of the visual-styles library), 32-bit values of property stores, the
// application id of a window and the property store of its entry in the Apps folder. Every
// entry point is bound on first use; a missing one gives a neutral answer, never a call.
#pragma once

#include <windows.h>

#include <propsys.h>
#include <shobjidl.h>

#include <cstdint>
#include <string>

#include "support/ComPtr.h"

namespace hook {

constexpr int kImmersiveColorCount = 26;
// The colour type names by index (index 0 is empty).
const wchar_t* ImmersiveColorName(int index);

// The colour (red in the low byte, alpha in the top byte) of the indexed type for the user's
// preference; 0 before Windows 8, for index 0 or out of range, for a type the system does not
// know, and when an entry the version calls for is missing (Wine has none).
uint32_t GetImmersiveColor(int index);

// The unnamed entries GetImmersiveColor calls, as the visual-styles unit bound them; a test
// may put its own in place.
struct TImmersiveColorEntries {
  int(WINAPI* GetColorTypeFromName)(LPCWSTR name) = nullptr;                                // 96
  uint32_t(WINAPI* GetUserColorPreference)(uint32_t zero, int32_t minusOne) = nullptr;     // 98
  uint32_t(WINAPI* GetColorFromSet)(uint32_t set, int type, BOOL ignoreHighContrast, uint32_t mode) =
      nullptr;                                                                              // 95
  HRESULT(WINAPI* GetColorPreference)(void* preference, BOOL forceReload) = nullptr;        // 120
  uint32_t(WINAPI* GetColorFromPreference)(void* preference, int type, BOOL ignoreHighContrast,
                                           uint32_t mode) = nullptr;                        // 121
};
enum class TImmersiveColorSystem { BeforeWindows8, Windows8, Windows81OrLater };
uint32_t GetImmersiveColorWith(int index, const TImmersiveColorEntries& entries, TImmersiveColorSystem system);
// Forgets the cached colour type numbers (tests).
void ResetImmersiveColorTypes();

HRESULT DynPropVariantToUInt32(const PROPVARIANT& value, ULONG& out);
HRESULT GetPropertyStoreUInt32(IPropertyStore* store, const PROPERTYKEY& key, uint32_t& value);
HRESULT DynSHCreateItemInKnownFolder(REFKNOWNFOLDERID folder, DWORD flags, PCWSTR name, REFIID iid, void** item);
// Ordinal 11 of twinapi.dll, only when the process already has that library.
HRESULT DynQueryWindowService(HWND window, REFGUID service, REFIID iid, void** out);

// The application id of a store app's window; empty for every other window.
std::wstring GetWindowAppUserModelId(HWND window);
// The property store of the app's item in the Apps folder; null on any failure.
TComPtr<IPropertyStore> GetAppsFolderItem(const std::wstring& appUserModelId);
TComPtr<IPropertyStore> GetWindowAppShellItem(HWND window);

}  // namespace hook
