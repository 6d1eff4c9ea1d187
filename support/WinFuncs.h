// Window routines shared by the center, the configuration program and the hook library:
// identification of foreign windows (class names, captions, programs, special and shell
// windows), handle arrays, the system functions bound at run time with their neutral
// fallbacks, the unit's start-up and the pointer-locating window.
//
// Nothing here raises for a window that has gone away or hangs: texts come back empty,
// handles 0, tests false, and every message to another window is sent with a time-out.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Class names and captions

// GetClassName into a 255-character buffer; empty for a handle that is no window.
std::string GetWindowClassName(HWND window);
std::wstring GetWindowClassNameW(HWND window);

// A WPF host class: "HwndWrapper[", a program part, a 36-character identifier and "]",
// longer than 50 characters in all.
bool IsHwndWrapperClassName(const std::string& className);
bool IsHwndWrapperClassName(const std::wstring& className);

// The class name that rules, exclusions and triggers compare. A WPF host loses the identifier
// that changes with every run of its program, and gets " - " and its first child's normalized
// class name, so that one program's WPF windows share one name; other classes stay as they are.
std::string GetNormalizedWindowClassName(HWND window);
std::wstring GetNormalizedWindowClassNameW(HWND window);

// The class name's normalized form without reading the window (the child's part not included).
std::string NormalizeWindowClassName(const std::string& className);
std::wstring NormalizeWindowClassName(const std::wstring& className);

ATOM GetWindowClassAtom(HWND window);

// InternalGetWindowText, which never sends a message: true and an empty text for a handle that
// is no window; false when the call reported an error.
bool GetWindowTextInternal(HWND window, std::wstring& text);

// The window's text asked with WM_GETTEXT under a time-out; a window that does not answer in
// time gets the text the system keeps for it, without the WPF child's part.
std::string GetWindowCaption(HWND window, UINT timeoutMs);
std::wstring GetWindowCaptionW(HWND window, UINT timeoutMs);

// "[pid.][tid.]$HHHHHHHH.[class]{caption}.\"file\"" for logs; " (non-existent)" for a handle
// that is no window.
std::string DescribeWindow(HWND window, bool withCaption, bool withFileName, bool withThreadId,
                           bool withProcessId);

// ---------------------------------------------------------------------------------------------
// Program and state of a window

std::string GetProcessFileName(DWORD processId, bool allowLimitedAccess);
std::string GetWindowFileName(HWND window, bool allowLimitedAccess);
std::string GetLongFileName(const std::string& path);

enum TWindowShowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };
TWindowShowState GetWindowShowState(HWND window);

// A copy of the window's large icon (asked from the window when askWindow is set, else the
// class icon, else its program file's icon, else the system's application icon) that the caller
// destroys.
HICON GetWindowBigIcon(HWND window, bool askWindow);
// The first icon of the program file of the window's process, large or small; null when there
// is none. Under Wine an icon handle of another process cannot be copied or drawn here, but the
// file's icon can.
HICON GetWindowProgramIcon(HWND window, bool big);

bool HasWindowStyle(HWND window, DWORD mask);
bool HasWindowExStyle(HWND window, DWORD mask);
std::string WindowStyleToText(DWORD style, const std::string& separator);
std::string WindowExStyleToText(DWORD exStyle, const std::string& separator);

// ---------------------------------------------------------------------------------------------
// Special windows

// Window properties (string properties) read here.
constexpr char LinkedWindowProp[] = "{901FE1BC-AAC9-450B-AD3F-92DC23159023}";
constexpr char ForegroundRedirectProp[] = "{0BB5F2AC-74E1-4F12-BDDD-3D111A60ECBF}";

bool IsConsoleWindowClassName(const std::string& className);
bool IsConsoleWindow(HWND window);
bool IsApplicationFrameWindow(HWND window);
bool IsMetroFrameWindow(HWND window);
bool IsPackagedProcess(DWORD processId);
bool IsPackagedProcessWindow(HWND window);
bool IsModernAppWindow(HWND window);
HWND GetLinkedWindowProp(HWND window);
HWND GetEffectiveForegroundWindow();

// "PP", one or more digits, "FrameClass".
bool IsPowerPointFrameClassName(const std::string& className);
// The main window of an SDI document window of Office or Acrobat; 0 for any other window.
HWND GetSdiMainWindow(HWND window);
// The last window of the owner/parent chain below the desktop (or the SDI main window of it).
HWND GetRootOwner(HWND window);
bool IsOwnedBy(HWND window, HWND owner);

using TVisibilityTest = bool (*)(HWND window);
// A window that the taskbar would show; the test defaults to IsWindowVisible.
bool IsVisibleAppWindow(HWND window, TVisibilityTest visibilityTest = nullptr);
// The next such window below the given one in Z order that is visible, not cloaked and not
// minimized; 0 when none follows.
HWND GetNextVisibleWindow(HWND window);

HWND FindNevascoMainWindow();

// ---------------------------------------------------------------------------------------------
// Shell windows

HWND GetTaskbarWindow();
HWND GetTaskSwitchWindow();
HWND GetTaskbandWindow();
HWND GetProgmanWindow();
HWND GetDesktopWorkerWindow();
HWND GetDesktopDefView();
HWND GetDesktopListView(HWND defView = nullptr);
// The ABE_ edge of the taskbar; ABE_BOTTOM when the shell does not tell.
UINT GetTaskbarEdge();
// The edge as the report code: left 4, top 3, right 2, bottom 1.
int GetTaskbarPosition();
int TaskbarEdgeToPosition(UINT edge);

// ---------------------------------------------------------------------------------------------
// Handle arrays

using THandles = std::vector<HWND>;

// A negative index appends; an index at or past the end does nothing.
void InsertHandle(THandles& handles, HWND handle, int index);
int IndexOfPointer(const THandles& handles, HWND value);
// out := the handles not in other, in their order, duplicates kept.
void SubtractHandles(const THandles& handles, const THandles& other, THandles& out);

// ---------------------------------------------------------------------------------------------
// System functions bound at run time

// The address of an export that has this ordinal and no name. An ordinal that names an
// ordinary function (as some do in other implementations of the system libraries) is not the
// undocumented function it stands for elsewhere, so it gives nothing.
FARPROC GetUnnamedOrdinalAddress(HMODULE module, WORD ordinal);
// By name; when the name is not exported, by the ordinal when that export has no name.
FARPROC GetProcAddressOrUnnamedOrdinal(HMODULE module, const char* name, WORD ordinal);

struct TWinFuncsBindings {
  // kernel32
  BOOL(WINAPI* QueryFullProcessImageNameA)(HANDLE, DWORD, LPSTR, PDWORD) = nullptr;
  BOOL(WINAPI* GetModuleHandleExA)(DWORD, LPCSTR, HMODULE*) = nullptr;
  // user32
  BOOL(WINAPI* GetLayeredWindowAttributes)(HWND, COLORREF*, BYTE*, DWORD*) = nullptr;
  BOOL(WINAPI* ChangeWindowMessageFilter)(UINT, DWORD) = nullptr;
  BOOL(WINAPI* ChangeWindowMessageFilterEx)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT) = nullptr;
  BOOL(WINAPI* PrintWindow)(HWND, HDC, UINT) = nullptr;
  BOOL(WINAPI* IsProcessDPIAware)() = nullptr;
  HWND(WINAPI* HungWindowFromGhostWindow)(HWND) = nullptr;
  BOOL(WINAPI* GetWindowBand)(HWND, DWORD*) = nullptr;
  BOOL(WINAPI* SetWindowBand)(HWND, HWND, DWORD) = nullptr;
  UINT(WINAPI* GetRawInputData)(HRAWINPUT, UINT, LPVOID, PUINT, UINT) = nullptr;
  BOOL(WINAPI* LogicalToPhysicalPoint)(HWND, LPPOINT) = nullptr;
  BOOL(WINAPI* PhysicalToLogicalPoint)(HWND, LPPOINT) = nullptr;
  BOOL(WINAPI* LogicalToPhysicalPointForPerMonitorDPI)(HWND, LPPOINT) = nullptr;
  BOOL(WINAPI* PhysicalToLogicalPointForPerMonitorDPI)(HWND, LPPOINT) = nullptr;
  void(WINAPI* User32Ordinal2577)() = nullptr;
  void(WINAPI* User32Ordinal2702)() = nullptr;
  BOOL(WINAPI* IsNonClientDpiScalingEnabled)(HWND) = nullptr;       // or ordinal 2703
  BOOL(WINAPI* EnableChildWindowDpiMessage)(HWND, BOOL) = nullptr;  // or ordinal 2704
  BOOL(WINAPI* IsWindowBroadcastingDpiToChildren)(HWND) = nullptr;  // or ordinal 2706
  UINT(WINAPI* GetDpiForWindow)(HWND) = nullptr;
  BOOL(WINAPI* EnableNonClientDpiScaling)(HWND) = nullptr;
  int(WINAPI* GetSystemMetricsForDpi)(int, UINT) = nullptr;
  BOOL(WINAPI* AdjustWindowRectExForDpi)(LPRECT, DWORD, BOOL, DWORD, UINT) = nullptr;
  FARPROC User32Ordinal2005 = nullptr;
  // shcore.dll
  int(WINAPI* GetScaleFactorForDevice)(int) = nullptr;
  HRESULT(WINAPI* GetDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;
};

// The bindings; the unit starts on first use when nobody started it.
const TWinFuncsBindings& WinFuncsBindings();

// Unit start (counted; the first one works): the right-to-left desktop test, the bindings,
// the pointer-locating window class, and the message filter that lets lower-integrity
// processes and the shell send the service message and "TaskbarCreated". The last stop frees
// shcore.dll and unregisters the class.
void StartWinFuncsUnit();
// Whether the unit's start lets the service and taskbar-created messages through the
// process-wide privilege filter (the default). The hook library switches it off before the start:
// inside other programs' processes it opens nothing process-wide.
void SetOpenSharedMessagesProcessWide(bool open);
void StopWinFuncsUnit();

// Starts the window system on the calling thread: each program of ours calls it first thing on its
// main thread, before any thread of its own exists. Under Wine the window system starts once per
// process, and two threads that reach it first at the same moment can deadlock: one querying the
// displays holds the display lock and waits for the built-in window classes, while the other,
// registering those classes, waits for the display lock. The stuck program also holds a lock of
// the whole Wine session, so other programs' new windows wait behind it.
void StartWindowSystemFirst();

// Call wrappers: the bound function, or the neutral value when it is missing.
BOOL CallGetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags);
BOOL CallChangeWindowMessageFilter(UINT message, DWORD flag);
BOOL CallChangeWindowMessageFilterEx(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT change);
BOOL DynPrintWindow(HWND window, HDC dc, UINT flags);
HWND CallHungWindowFromGhostWindow(HWND ghost);
// Binds GetApplicationUserModelId on its first call; 1 when the function is missing.
LONG CallGetApplicationUserModelId(HANDLE process, UINT32* length, PWSTR buffer);
// The window band: 1 before Windows 8 and wherever the system has no such function; -1 when
// the call fails.
int CallGetWindowBand(HWND window);
using TGetWindowBandFn = BOOL(WINAPI*)(HWND, DWORD*);
int WindowBandFrom(bool windows8OrLater, TGetWindowBandFn getWindowBand, HWND window);
HRESULT CallGetDpiForMonitor(HMONITOR monitor, int type, UINT* x, UINT* y);
BOOL DynEnableChildWindowDpiMessage(HWND window, BOOL enable);
void DynUser32Ordinal2577();
void CallUser32Ordinal2702();

// Whether the desktop is laid out right to left; computed at unit start.
void DetectRTLDesktop();
bool IsRTLDesktop();

// ---------------------------------------------------------------------------------------------
// The pointer-locating window: rings closing in on a point, gone by itself after ~300 ms.

constexpr char MouseSonarWindowClass[] = "VelmoraTools_MouseSonarWindow";
constexpr char MouseSonarProp[] = "5DD634CD-C7AF-4086-AB71-3419FDB3EA9E";

// Replaces any running animation with a new one around (x, y), on the calling thread.
void ShowMouseSonarWindow(int x, int y);
