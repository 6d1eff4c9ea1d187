// The Desktop Window Manager, bound at run time: the programs also run where it is missing,
// and then every wrapper reports failure instead of faulting.
#pragma once

#include <windows.h>

#include <dwmapi.h>

struct TDwmApiBindings {
  HRESULT(WINAPI* DwmIsCompositionEnabled)(BOOL*) = nullptr;
  BOOL(WINAPI* DwmDefWindowProc)(HWND, UINT, WPARAM, LPARAM, LRESULT*) = nullptr;
  HRESULT(WINAPI* DwmExtendFrameIntoClientArea)(HWND, const MARGINS*) = nullptr;
  HRESULT(WINAPI* DwmEnableBlurBehindWindow)(HWND, const DWM_BLURBEHIND*) = nullptr;
  HRESULT(WINAPI* DwmRegisterThumbnail)(HWND, HWND, PHTHUMBNAIL) = nullptr;
  HRESULT(WINAPI* DwmUpdateThumbnailProperties)(HTHUMBNAIL, const DWM_THUMBNAIL_PROPERTIES*) = nullptr;
  HRESULT(WINAPI* DwmUnregisterThumbnail)(HTHUMBNAIL) = nullptr;
  HRESULT(WINAPI* DwmSetWindowAttribute)(HWND, DWORD, LPCVOID, DWORD) = nullptr;
  HRESULT(WINAPI* DwmGetWindowAttribute)(HWND, DWORD, PVOID, DWORD) = nullptr;
  HRESULT(WINAPI* DwmQueryThumbnailSourceSize)(HTHUMBNAIL, PSIZE) = nullptr;
  HRESULT(WINAPI* DwmGetColorizationColor)(DWORD*, BOOL*) = nullptr;
  HRESULT(WINAPI* DwmSetIconicThumbnail)(HWND, HBITMAP, DWORD) = nullptr;
  HRESULT(WINAPI* DwmSetIconicLivePreviewBitmap)(HWND, HBITMAP, POINT*, DWORD) = nullptr;
  HRESULT(WINAPI* DwmInvalidateIconicBitmaps)(HWND) = nullptr;
  // Undocumented entries without a name, bound from Windows 7 on.
  FARPROC DwmOrdinal113 = nullptr;
  HRESULT(WINAPI* DwmGetThumbnailState)(HTHUMBNAIL, DWORD*) = nullptr;  // ordinal 114
  FARPROC DwmOrdinal127 = nullptr;
  // user32
  BOOL(WINAPI* SetWindowCompositionAttribute)(HWND, void*) = nullptr;
};

// Unit start (counted; the first one loads dwmapi.dll and binds) and stop (the last one frees
// it). The bindings start the unit on first use when nobody did.
void StartDwmApiUnit();
void StopDwmApiUnit();
const TDwmApiBindings& DwmApiBindings();

// The window attribute that switches a title bar to dark mode on this system (19, or 20 from
// Windows 10 build 19023 on).
DWORD DarkModeAttribute();
DWORD DarkModeAttributeFor(bool windows10OrLater, DWORD build);

bool IsCompositionEnabled();

// The wrappers report E_FAIL where the entry is missing or raises when called.
HRESULT RegisterThumbnail(HWND destination, HWND source, PHTHUMBNAIL thumbnail);
HRESULT UpdateThumbnailProperties(HTHUMBNAIL thumbnail, const DWM_THUMBNAIL_PROPERTIES* properties);
HRESULT UnregisterThumbnail(HTHUMBNAIL thumbnail);
HRESULT QueryThumbnailSourceSize(HTHUMBNAIL thumbnail, PSIZE size);
// State 0 and result 0 when the entry is missing or raises.
HRESULT GetThumbnailState(HTHUMBNAIL thumbnail, DWORD* state);

HRESULT SetWindowAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size);
HRESULT GetWindowAttribute(HWND window, DWORD attribute, PVOID data, DWORD size);

HRESULT ExcludeFromPeek(HWND window);
// DWMWA_CLOAKED; 0 when it cannot be read.
DWORD GetCloakedState(HWND window);
bool IsWindowCloaked(HWND window);
bool IsWindowVisibleAndNotCloaked(HWND window);
bool CloakWindow(HWND window);
bool UncloakWindow(HWND window);

// Replaces the bindings (a test fake, or the real ones given back); returns the previous ones.
TDwmApiBindings ReplaceDwmApiBindingsForTesting(const TDwmApiBindings& bindings);
