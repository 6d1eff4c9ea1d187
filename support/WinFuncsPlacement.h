// Window routines that change or measure windows and their processes: transparency, priority
// and affinity, texts and their extents, caption-button metrics and DPI, foreground activation,
// placement, and the visible frame of a window under desktop composition. The identification
// routines and the run-time bindings they use are in WinFuncs.
//
// Nothing here raises on a window that has gone away; process operations swallow failures.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/Handles.h"
#include "support/Version.h"
#include "support/uRectangleRoutines.h"

// --- Transparency: percent 0 (opaque) to 100 (fully transparent) ----------------------------

// Alpha = (100 - percent) x 255 div 100; percents outside 0-100 are taken as the nearer end.
BYTE TransparencyToAlpha(int percent);
// Makes the window layered (keeping a colour key it has) and sets its alpha; true. False, and
// nothing done, for a window of another thread that is hung or does not answer at once: the
// caller never waits for a foreign window.
bool SetWindowTransparency(HWND window, int percent);
// The same for a hidden window: it is shown off-screen (left of the whole virtual screen) for the
// change and hidden again, a foreign window by the asynchronous forms.
bool SetWindowTransparencyAnyState(HWND window, int percent);
// The left edge where a hidden window of the width is parked: clear of every monitor.
int HiddenParkLeft(const RECT& virtualScreen, int width);
// percent := the window's transparency (0 when it has no alpha); the result is whether it has a
// colour key. A failed read leaves a last error of 0 as it was.
bool GetLayeredTransparency(HWND window, int& percent);
int GetWindowTransparency(HWND window);

// --- Processes of windows ------------------------------------------------------------------

TUniqueHandle OpenWindowProcess(HWND window, DWORD access);
DWORD GetWindowProcessPriority(HWND window);
bool SetWindowProcessPriority(HWND window, DWORD priorityClass);
bool GetWindowProcessAffinity(HWND window, DWORD_PTR& processMask, DWORD_PTR& systemMask);
bool SetWindowProcessAffinity(HWND window, DWORD_PTR mask);

// --- Texts ---------------------------------------------------------------------------------

bool GetTextExtent(const std::string& text, HFONT font, SIZE& size);
bool GetTextExtentW(const std::wstring& text, HFONT font, SIZE& size);
// The text's width plus a margin of 25 pixels at 96 DPI.
int GetTextWidthWithMargin(const std::string& text, HFONT font);
// The text shortened with an ellipsis to the width of charCount letters "M" in the window's font.
std::wstring EllipsizeText(HWND window, const std::wstring& text, int charCount, bool pathEllipsis);
// The value's four bytes in memory order as hexadecimal: 0x00012345 gives "45230100".
std::string Int32ToHex(int32_t value);
// The inverse for exactly eight hexadecimal digits (either case); anything else gives 0.
int32_t HexToInt32(const std::string& text);
void CopyTextToClipboard(const std::string& text);
// A value of the file's version resource ("FileVersion", "ProductName", ...), trimmed; empty
// when the file or the value does not exist.
std::wstring GetFileVersionString(const std::wstring& file, const std::wstring& valueName);
// Whether the file carries a valid signature by our publisher: the whole file is checked against
// its signature and the signer's certificate chain, with revocation, and the signer against the
// trusted-publisher setting.
bool VerifyFileSignature(const std::wstring& file);
// The trusted-publisher setting: the signer certificate's subject name or its SHA-1 thumbprint
// (hexadecimal). Empty trusts nobody.
constexpr wchar_t kDefaultTrustedPublisher[] = L"Velmora Tools";
void SetTrustedPublisher(const std::wstring& subjectOrThumbprint);
std::wstring GetTrustedPublisher();
// Whether a signer (subject, thumbprint in hexadecimal) is the publisher of the setting.
bool SignerMatchesPublisher(const std::wstring& subject, const std::wstring& thumbprint,
                            const std::wstring& publisher);
bool LoadStringFromModule(HMODULE module, UINT id, std::wstring& text, int capacity);
// From a module that is loaded, or loaded as data for the call; empty when it cannot be had.
bool LoadModuleString(const std::string& moduleName, UINT id, std::wstring& text, int capacity);

// --- Metrics, themes and DPI ---------------------------------------------------------------

// LOGPIXELSY of the screen, read once.
int GetScreenDpi();
int GetMonitorDpi(HMONITOR monitor, int dpiType);
// The visual style's file name without its folder and ".msstyles", and its colour name.
bool GetCurrentThemeNames(std::wstring& fileName, std::wstring& colorName);
// The size of the system caption buttons.
void GetSystemCaptionButtonSize(bool windows10Adjustment, SIZE& size);
// The same from the metrics and theme facts given (what the system call uses).
SIZE CaptionButtonSizeFor(int captionWidth, int captionHeight, bool themeActive,
                          const std::wstring& themeFile, const TOSVersionFlags& version,
                          bool windows10Adjustment);
void GetSystemCaptionButtonInnerSize(bool windows10Adjustment, SIZE& size);
void GetSmallCaptionButtonSize(SIZE& size);
bool IsMdiChildStyle(DWORD style, DWORD exStyle);

// --- Activation and placement --------------------------------------------------------------

// Brings the window to the foreground even from a thread that does not own the foreground;
// returns the window that was in the foreground. A hung window is left alone, input is not
// shared with a hung foreground thread, and foreign windows are reordered asynchronously.
HWND ForceForegroundWindow(HWND window, bool keepZOrder);
// Centres the window on the reference (else its parent, else the desktop) inside the work area
// of the reference's monitor; a width other than 0 sets the window's width.
void CenterWindowInParent(HWND window, int width, HWND reference);
// Moves and resizes each window by a delta (dx, dy, dwidth, dheight) held as left, top, right,
// bottom.
void OffsetWindows(HWND parent, const std::vector<HWND>& windows, const TRect& delta, bool repaint);
bool IsWindowHung(HWND window);
// A vertical grey gradient from the top level to the bottom level.
void FillGradientRect(HDC dc, const RECT& rect, BYTE topLevel, BYTE bottomLevel);
bool WaitForHandle(HANDLE handle, DWORD milliseconds);

// --- Visible frame under desktop composition -----------------------------------------------

// The window rectangle, or the visible frame when composition reports one.
void GetWindowVisibleRect(HWND window, RECT& rect);
// Moves each edge by factor x (visible frame edge - window edge): +1 shrinks a window rectangle
// to the visible frame, -1 grows a visible rectangle back.
void AdjustRectForFrameBounds(HWND window, RECT& rect, int factor);
// The frame bounds (physical pixels) in the logical pixels of the window rectangle.
void ConvertFrameBounds(const RECT& windowRect, const RECT& frameBounds, RECT& out);
// The monitor whose conversion of the frame bounds lands nearest to the window rectangle, and
// that conversion.
HMONITOR FindFrameBoundsMonitor(const RECT& windowRect, const RECT& frameBounds, RECT& out);
