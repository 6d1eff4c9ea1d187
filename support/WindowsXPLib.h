// The visual-styles library, bound at run time: loaded at unit start, its entries bound by
// name, and a few undocumented entries by ordinal for the hook library's build. A flag tells
// whether the library could be loaded at all.
#pragma once

#include <windows.h>

#include <uxtheme.h>

struct TUxThemeBindings {
  HTHEME(WINAPI* OpenThemeData)(HWND, LPCWSTR) = nullptr;
  HRESULT(WINAPI* DrawThemeBackground)(HTHEME, HDC, int, int, LPCRECT, LPCRECT) = nullptr;
  HRESULT(WINAPI* CloseThemeData)(HTHEME) = nullptr;
  HRESULT(WINAPI* DrawThemeText)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT) = nullptr;
  BOOL(WINAPI* IsThemeBackgroundPartiallyTransparent)(HTHEME, int, int) = nullptr;
  HRESULT(WINAPI* DrawThemeParentBackground)(HWND, HDC, const RECT*) = nullptr;
  HRESULT(WINAPI* DrawThemeEdge)(HTHEME, HDC, int, int, LPCRECT, UINT, UINT, LPRECT) = nullptr;
  BOOL(WINAPI* IsThemePartDefined)(HTHEME, int, int) = nullptr;
  HRESULT(WINAPI* GetCurrentThemeName)(LPWSTR, int, LPWSTR, int, LPWSTR, int) = nullptr;
  BOOL(WINAPI* IsThemeActive)() = nullptr;
  HRESULT(WINAPI* GetThemeColor)(HTHEME, int, int, int, COLORREF*) = nullptr;
  HRESULT(WINAPI* GetThemeInt)(HTHEME, int, int, int, int*) = nullptr;
  int(WINAPI* GetThemeSysSize)(HTHEME, int) = nullptr;
  HRESULT(WINAPI* GetThemePartSize)(HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE*) = nullptr;
  HRESULT(WINAPI* GetThemeMetric)(HTHEME, HDC, int, int, int, int*) = nullptr;
  HRESULT(WINAPI* GetThemeBitmap)(HTHEME, int, int, int, ULONG, HBITMAP*) = nullptr;
  HRESULT(WINAPI* GetThemeBackgroundContentRect)(HTHEME, HDC, int, int, LPCRECT, LPRECT) = nullptr;
  HRESULT(WINAPI* SetWindowTheme)(HWND, LPCWSTR, LPCWSTR) = nullptr;
  HRESULT(WINAPI* DrawThemeBackgroundEx)(HTHEME, HDC, int, int, LPCRECT, const DTBGOPTS*) = nullptr;
  HTHEME(WINAPI* GetWindowTheme)(HWND) = nullptr;
  HRESULT(WINAPI* DrawThemeIcon)(HTHEME, HDC, int, int, LPCRECT, HIMAGELIST, int) = nullptr;
  HRESULT(WINAPI* GetThemeFont)(HTHEME, HDC, int, int, int, LOGFONTW*) = nullptr;
  HRESULT(WINAPI* GetThemeTextExtent)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPCRECT, LPRECT) = nullptr;
  HRESULT(WINAPI* GetThemeMargins)(HTHEME, HDC, int, int, int, LPCRECT, MARGINS*) = nullptr;
  HRESULT(WINAPI* GetThemeBackgroundRegion)(HTHEME, HDC, int, int, LPCRECT, HRGN*) = nullptr;
  HRESULT(WINAPI* GetThemeSysFont)(HTHEME, int, LOGFONTW*) = nullptr;
  HRESULT(WINAPI* DrawThemeTextEx)
  (HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPRECT, const DTTOPTS*) = nullptr;
  HRESULT(WINAPI* BufferedPaintInit)() = nullptr;
  HRESULT(WINAPI* BufferedPaintUnInit)() = nullptr;
  HPAINTBUFFER(WINAPI* BeginBufferedPaint)
  (HDC, const RECT*, BP_BUFFERFORMAT, BP_PAINTPARAMS*, HDC*) = nullptr;
  HRESULT(WINAPI* EndBufferedPaint)(HPAINTBUFFER, BOOL) = nullptr;
  HRESULT(WINAPI* BufferedPaintClear)(HPAINTBUFFER, const RECT*) = nullptr;
  HRESULT(WINAPI* GetBufferedPaintBits)(HPAINTBUFFER, RGBQUAD**, int*) = nullptr;
  HRESULT(WINAPI* BufferedPaintSetAlpha)(HPAINTBUFFER, const RECT*, BYTE) = nullptr;
  HRESULT(WINAPI* SetWindowThemeAttribute)(HWND, enum WINDOWTHEMEATTRIBUTETYPE, PVOID, DWORD) = nullptr;
  HTHEME(WINAPI* OpenThemeDataForDpi)(HWND, LPCWSTR, UINT) = nullptr;  // or ordinal 129
  // Undocumented entries without a name; their callers in the hook library know their forms.
  FARPROC Ordinal86 = nullptr;   // Windows 7 and later
  FARPROC Ordinal98 = nullptr;   // Windows 8 exactly: the user's colour-set preference
  FARPROC Ordinal95 = nullptr;   // Windows 8 exactly: a colour of a colour set
  FARPROC Ordinal120 = nullptr;  // Windows 8.1 and later: the colour preference
  FARPROC Ordinal121 = nullptr;  // Windows 8.1 and later: a colour from the preference
  FARPROC Ordinal96 = nullptr;   // Windows 8 and later: a colour type from its name
  FARPROC Ordinal100 = nullptr;  // Windows 8 and later
  FARPROC Ordinal132 = nullptr;  // Windows 10 build 17728 and later
  FARPROC Ordinal133 = nullptr;  // Windows 10 build 17728 and later
};

// Unit start (counted; the first one loads uxtheme.dll and binds) and stop (the last one frees
// it and clears the flag). The bindings start the unit on first use when nobody did.
void StartWindowsXPLibUnit();
void StopWindowsXPLibUnit();
const TUxThemeBindings& UxThemeBindings();

// True exactly when uxtheme.dll was loaded.
bool ThemesAvailable();
