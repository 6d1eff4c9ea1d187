// Window routines only the hook library has: window kinds and information, owner and document
// windows, hit testing against a window's frame and caption buttons, the DPI of a window,
// optional newer functions, transparency removal and a few input and system settings.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace hook {

// ---- sending
// Sends a message as SendMessageW does, but a window of another thread (or process) gets about
// 100 ms and is skipped when hung: our code runs inside the host's threads, and one that waits on
// the thread we send to would freeze both. `failed` is returned when the send did not complete.
LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed = 0);

// ---- window kinds and information
bool IsWpfWindow(HWND window);
bool IsDevenvWpfWindow(HWND window);
bool IsCoreWindow(HWND window);
bool IsExplorerWindow(HWND window);
bool IsNevascoContainerWindow(HWND window);
bool HasMarkerWindowProp(HWND window);
void* GetWindowProcAddress(HWND window);
std::wstring GetWindowCaptionText(HWND window);
// The program file of the window's process; a console window seen from conhost.exe names the
// process whose id its window data holds.
std::string GetHookWindowFileName(HWND window, bool allowLimitedAccess);
HICON GetWindowSmallIcon(HWND window);
DWORD FindProcessIdByName(const std::string& exeName, DWORD parentProcessId);
HMODULE FindModuleInProcess(const std::wstring& moduleName);

// ---- owner and document windows
void HideOwnerApplicationWindow(HWND window);
void RestoreOwnerApplicationWindow(HWND window);
// Whether a main window's normalized class qualifies for the SDI document handling.
bool IsSdiMainWindowClass(const std::string& normalizedClass, const std::string& classList, bool checkForPowerPoint);
void ShowSdiDocumentWindows(HWND mainWindow, bool visible, const std::string& classList, const std::string& sdiPrefix,
                            bool checkForPowerPoint);
void ShowExcelSdiWindows(HWND mainWindow, bool visible);
void ShowAcrobatSdiWindows(HWND mainWindow, bool visible);

// ---- hit testing
int GetCaptionHeight(HWND window, int mode);
bool IsPointInCaption(POINT point, HWND window);
int GetFrameHitTest(POINT point, HWND window);
int GetSystemCaptionButtonCount(HWND window, const std::string& className = {});
int GetCaptionButtonHitTest(POINT point, HWND window);
// WM_NCHITTEST through SendToWindow: HTNOWHERE when the window did not answer in time.
LRESULT SendNcHitTest(HWND window, POINT point);
void MouseMessageToKeyState(UINT message, uint32_t& flags, bool& isDoubleClick);
bool IsCursorOverWindow(HWND window);
bool IsForegroundWindow(HWND window);
bool IsWindowOrRelativeForeground(HWND window, HWND other = nullptr);

// ---- DPI and optional functions
int GetWindowDpi(HWND window);
UINT DynGetDpiForWindow(HWND window);
BOOL DynAdjustWindowRectExForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);
BOOL DynLogicalToPhysicalPointForPerMonitorDPI(HWND window, POINT* point);
bool DynIsNonClientDpiScalingEnabled(HWND window, bool& enabled);
bool DynIsWindowBroadcastingDpiToChildren(HWND window, bool& broadcasting);
BOOL DynEnableNonClientDpiScaling(HWND window);
UINT DynGetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize);
BOOL DynGetModuleHandleExA(DWORD flags, const char* name, HMODULE* module);
HFONT CreateScaledFont(HFONT font, int numerator, int denominator);

// ---- appearance, settings and input
void RemoveWindowTransparency(HWND window);
void AdjustRectToParentCoordinates(HWND window, RECT& rect);
bool IsWaitTimeout(HANDLE handle, DWORD milliseconds);
bool IsDragFullWindowsEnabled();
int SetMinimizeAnimation(int value);
void SendAltEscapeKeys();
bool InitAllCommonControls();

}  // namespace hook
