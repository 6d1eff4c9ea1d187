#include "hook/support/HookWinFuncs.h"

#include <tlhelp32.h>

#include <vector>

#include "hook/support/HitTestGeometry.h"
#include "hook/support/HostProcess.h"
#include "support/DwmApi.h"
#include "support/ProcAddress.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

UINT ClassAtom(HWND window) {
  return window ? ::GetClassWord(window, GCW_ATOM) : 0;
}

bool HasClassId(HWND window, UINT id) {
  return id != 0 && ClassAtom(window) == id;
}

DWORD Style(HWND window) {
  return static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
}
DWORD ExStyle(HWND window) {
  return static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
}

TGeoRect ToGeo(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

int Scaled(HWND window, int value) {
  return ScaleToDpi(value, GetWindowDpi(window), GetScreenDpi());
}

HMODULE User32() {
  return ::GetModuleHandleW(L"user32.dll");
}

template <typename Fn>
Fn BindUser32(const char* name, bool when, WORD ordinal = 0) {
  if (!when) return nullptr;
  Fn fn = GetProcAddressAs<Fn>(User32(), name);
  if (!fn && ordinal)
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(User32(), MAKEINTRESOURCEA(ordinal))));
  return fn;
}

bool AtLeast10Build(uint32_t build) {
  return GetOSVersionFlags().AtLeast10 && GetOSBuildNumber() >= build;
}

}  // namespace

// ---- sending

LRESULT SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed) {
  constexpr UINT kForeignSendTimeoutMs = 100;
  // A window of this thread is called directly (the time-out does not apply to it).
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, kForeignSendTimeoutMs,
                             &answer))
    return failed;
  return static_cast<LRESULT>(answer);
}

// ---- kinds and information

bool IsWpfWindow(HWND window) {
  return IsHwndWrapperClassName(GetWindowClassName(window));
}

bool IsDevenvWpfWindow(HWND window) {
  return HostProcessFlags().IsDevenv && IsWpfWindow(window);
}

bool IsCoreWindow(HWND window) {
  return HasClassId(window, RegisterClassNameIds().CoreWindow);
}

bool IsExplorerWindow(HWND window) {
  return HasClassId(window, RegisterClassNameIds().CabinetWClass) ||
         HasClassId(window, RegisterClassNameIds().ExploreWClass);
}

bool IsNevascoContainerWindow(HWND window) {
  return HasClassId(window, RegisterClassNameIds().NevascoContainerWindow);
}

bool HasMarkerWindowProp(HWND window) {
  return window && ::GetPropA(window, "{1948A966-0329-4B2F-AC43-9B841FCF56FF}") != nullptr;
}

void* GetWindowProcAddress(HWND window) {
  return reinterpret_cast<void*>(::IsWindowUnicode(window) ? ::GetWindowLongPtrW(window, GWLP_WNDPROC)
                                                             : ::GetWindowLongPtrA(window, GWLP_WNDPROC));
}

std::wstring GetWindowCaptionText(HWND window) {
  if (::IsWindowUnicode(window)) return GetWindowCaptionW(window, 100);
  const std::string text = GetWindowCaption(window, 100);
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string GetHookWindowFileName(HWND window, bool allowLimitedAccess) {
  DWORD processId = 0;
  if (HostProcessFlags().IsConhost && GetNormalizedWindowClassName(window) == "ConsoleWindowClass")
    processId = static_cast<DWORD>(::GetWindowLongPtrW(window, 0));
  else
    ::GetWindowThreadProcessId(window, &processId);
  return GetLongFileName(GetProcessFileName(processId, allowLimitedAccess));
}

HICON GetWindowSmallIcon(HWND window) {
  HICON icon = nullptr;
  bool small = true;
  DWORD_PTR answer = 0;
  if (::SendMessageTimeoutW(window, WM_GETICON, ICON_SMALL, 0, SMTO_NORMAL, 100, &answer) && answer) {
    icon = reinterpret_cast<HICON>(answer);
  } else if (::SendMessageTimeoutW(window, WM_GETICON, ICON_BIG, 0, SMTO_NORMAL, 100, &answer) && answer) {
    icon = reinterpret_cast<HICON>(answer);
    small = false;
  } else if ((icon = reinterpret_cast<HICON>(::GetClassLongPtrW(window, GCLP_HICONSM))) != nullptr) {
  } else if ((icon = reinterpret_cast<HICON>(::GetClassLongPtrW(window, GCLP_HICON))) != nullptr) {
    small = false;
  } else {
    icon = ::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WINLOGO));
    small = false;
  }
  if (!icon) return nullptr;
  if (small) return ::CopyIcon(icon);
  return static_cast<HICON>(::CopyImage(icon, IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                        ::GetSystemMetrics(SM_CYSMICON), LR_COPYFROMRESOURCE));
}

DWORD FindProcessIdByName(const std::string& exeName, DWORD parentProcessId) {
  const std::string name = AsciiLowerCase(exeName);
  if (name == GetHostExeName()) return ::GetCurrentProcessId();
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  DWORD result = 0;
  for (BOOL more = ::Process32First(snapshot, &entry); more; more = ::Process32Next(snapshot, &entry)) {
    if (AsciiLowerCase(entry.szExeFile) != name) continue;
    if (parentProcessId != 0 && entry.th32ParentProcessID != parentProcessId) continue;
    result = entry.th32ProcessID;
    break;
  }
  ::CloseHandle(snapshot);
  return result;
}

HMODULE FindModuleInProcess(const std::wstring& moduleName) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, ::GetCurrentProcessId());
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  HMODULE result = nullptr;
  for (BOOL more = ::Module32FirstW(snapshot, &entry); more; more = ::Module32NextW(snapshot, &entry))
    if (::lstrcmpiW(entry.szModule, moduleName.c_str()) == 0) {
      result = entry.hModule;
      break;
    }
  ::CloseHandle(snapshot);
  return result;
}

// ---- owner and document windows

namespace {
bool HasApplicationOwner(HWND window, HWND& owner) {
  // Only windows without a parent.
  if (!window || (Style(window) & WS_CHILD) != 0 || ::GetAncestor(window, GA_PARENT) != ::GetDesktopWindow())
    return false;
  owner = ::GetWindow(window, GW_OWNER);
  const auto& ids = RegisterClassNameIds();
  return owner && (HasClassId(owner, ids.TApplication) || HasClassId(owner, ids.ObjApp));
}

struct TShowSDIEnumParams {
  DWORD MainWndProcessId;
  std::string SDIWindowClass;
  bool Visible;
  bool CheckForPowerPoint;
};

BOOL CALLBACK ShowSdiWindow(HWND window, LPARAM param) noexcept {
  try {
    const auto* p = reinterpret_cast<const TShowSDIEnumParams*>(param);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId == p->MainWndProcessId &&
        GetNormalizedWindowClassName(window).compare(0, p->SDIWindowClass.size(), p->SDIWindowClass) == 0)
      ::ShowWindow(window, p->Visible ? SW_SHOWNA : SW_HIDE);
  } catch (...) {
    // One window's failure does not stop the walk.
  }
  return TRUE;
}
}  // namespace

void HideOwnerApplicationWindow(HWND window) {
  HWND owner = nullptr;
  if (HasApplicationOwner(window, owner)) ::ShowWindow(owner, SW_HIDE);
}

void RestoreOwnerApplicationWindow(HWND window) {
  HWND owner = nullptr;
  if (HasApplicationOwner(window, owner)) ::ShowWindow(owner, SW_RESTORE);
}

bool IsSdiMainWindowClass(const std::string& normalizedClass, const std::string& classList, bool checkForPowerPoint) {
  if (classList.find(";" + normalizedClass + ";") != std::string::npos) return true;
  return checkForPowerPoint && IsPowerPointFrameClassName(normalizedClass);
}

void ShowSdiDocumentWindows(HWND mainWindow, bool visible, const std::string& classList, const std::string& sdiPrefix,
                            bool checkForPowerPoint) {
  TShowSDIEnumParams params{0, sdiPrefix, visible, checkForPowerPoint};
  ::GetWindowThreadProcessId(mainWindow, &params.MainWndProcessId);
  if (!IsSdiMainWindowClass(GetNormalizedWindowClassName(mainWindow), classList, checkForPowerPoint)) return;
  ::EnumWindows(&ShowSdiWindow, reinterpret_cast<LPARAM>(&params));
}

void ShowExcelSdiWindows(HWND mainWindow, bool visible) {
  ShowSdiDocumentWindows(mainWindow, visible, ";XLMAIN;OMain;", "MS-SDI", true);
}

void ShowAcrobatSdiWindows(HWND mainWindow, bool visible) {
  ShowSdiDocumentWindows(mainWindow, visible, ";AdobeAcrobat;", "AcrobatOffscreenDocumentWnd", false);
}

// ---- hit testing

int GetCaptionHeight(HWND window, int mode) {
  const DWORD style = (Style(window) & ~WS_SYSMENU) | WS_CAPTION;
  RECT r{0, 0, 0, 0};
  ::AdjustWindowRectEx(&r, style, FALSE, ExStyle(window));
  const int whole = r.bottom - r.top;
  const int frame = ::GetSystemMetrics((style & WS_THICKFRAME) ? SM_CYFRAME : SM_CYDLGFRAME);
  if (mode == 0) return whole - 2 * frame;
  if (mode == 1) return whole - frame;
  return whole;
}

bool IsPointInCaption(POINT point, HWND window) {
  RECT r{};
  if (!::GetWindowRect(window, &r)) return false;
  const bool thick = (Style(window) & WS_THICKFRAME) != 0;
  const int fx = Scaled(window, ::GetSystemMetrics(thick ? SM_CXFRAME : SM_CXDLGFRAME));
  const int fy = Scaled(window, ::GetSystemMetrics(thick ? SM_CYFRAME : SM_CYDLGFRAME));
  return PointInCaptionStrip(ToGeo(r), {point.x, point.y}, Scaled(window, GetCaptionHeight(window, 1)), fx, fy);
}

int GetFrameHitTest(POINT point, HWND window) {
  RECT r{};
  if (!::GetWindowRect(window, &r)) return kHtNowhere;
  return FrameHitTest(ToGeo(r), {point.x, point.y}, Scaled(window, ::GetSystemMetrics(SM_CXFRAME)),
                      Scaled(window, ::GetSystemMetrics(SM_CYFRAME)), IsApplicationFrameWindow(window),
                      (ExStyle(window) & WS_EX_LAYOUTRTL) != 0);
}

int GetSystemCaptionButtonCount(HWND window, const std::string& className) {
  const std::string cls = className.empty() ? GetNormalizedWindowClassName(window) : className;
  return SystemCaptionButtonCount(Style(window), ExStyle(window), cls);
}

int GetCaptionButtonHitTest(POINT point, HWND window) {
  RECT r{};
  if (!::GetWindowRect(window, &r)) return kHtNowhere;
  const bool thick = (Style(window) & WS_THICKFRAME) != 0;
  TCaptionGeometry g{};
  g.FrameX = Scaled(window, ::GetSystemMetrics(thick ? SM_CXFRAME : SM_CXDLGFRAME));
  g.FrameY = Scaled(window, ::GetSystemMetrics(thick ? SM_CYFRAME : SM_CYDLGFRAME));
  g.ButtonCount = GetSystemCaptionButtonCount(window);
  g.CaptionHeightWhole = Scaled(window, GetCaptionHeight(window, 2));
  SIZE size{};
  if (ExStyle(window) & WS_EX_TOOLWINDOW) GetSmallCaptionButtonSize(size);
  else GetSystemCaptionButtonInnerSize(IsCompositionEnabled(), size);
  g.ButtonWidth = Scaled(window, size.cx);
  g.ButtonHeight = Scaled(window, size.cy);
  g.RightToLeft = (ExStyle(window) & WS_EX_LAYOUTRTL) != 0;
  g.AppFrame = IsApplicationFrameWindow(window);
  return CaptionButtonHitTest(ToGeo(r), {point.x, point.y}, g);
}

LRESULT SendNcHitTest(HWND window, POINT point) {
  return SendToWindow(window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y), HTNOWHERE);
}

void MouseMessageToKeyState(UINT message, uint32_t& flags, bool& isDoubleClick) {
  MouseMessageToButtonFlags(message, flags, isDoubleClick);
  if (::GetKeyState(VK_SHIFT) < 0) flags += 4;
  if (::GetKeyState(VK_CONTROL) < 0) flags += 8;
  if (::GetKeyState(VK_MENU) < 0) flags += 0x80;
  if (::GetKeyState(VK_LWIN) < 0 || ::GetKeyState(VK_RWIN) < 0) flags += 0x100;
}

bool IsCursorOverWindow(HWND window) {
  POINT cursor{};
  if (!::GetCursorPos(&cursor)) return false;
  const HWND root = ::GetAncestor(::WindowFromPoint(cursor), GA_ROOT);
  return root && (root == window || ::GetParent(root) == window);
}

bool IsForegroundWindow(HWND window) {
  return window && ::GetForegroundWindow() == window;
}

bool IsWindowOrRelativeForeground(HWND window, HWND other) {
  if (!other) other = ::GetForegroundWindow();
  if (!window || !other) return false;
  if (window == other) return true;
  // Owner chains are short; the bound keeps a cycle made by a foreign program from looping.
  auto ownedBy = [](HWND start, HWND target) {
    int steps = 0;
    for (HWND w = ::GetWindow(start, GW_OWNER); w && steps < 64; w = ::GetWindow(w, GW_OWNER), ++steps)
      if (w == target) return true;
    return false;
  };
  if (ownedBy(window, other) || ownedBy(other, window)) return true;
  return false;
}

// ---- DPI and optional functions

UINT DynGetDpiForWindow(HWND window) {
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn fn = BindUser32<Fn>("GetDpiForWindow", GetOSVersionFlags().AtLeast10);
  return fn ? fn(window) : 0;
}

int GetWindowDpi(HWND window) {
  if (const UINT dpi = DynGetDpiForWindow(window)) return static_cast<int>(dpi);
  return GetMonitorDpi(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), 0);
}

BOOL DynAdjustWindowRectExForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi) {
  using Fn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const Fn fn = BindUser32<Fn>("AdjustWindowRectExForDpi", AtLeast10Build(14393));
  return fn ? fn(rect, style, menu, exStyle, dpi) : FALSE;
}

BOOL DynLogicalToPhysicalPointForPerMonitorDPI(HWND window, POINT* point) {
  using Fn = BOOL(WINAPI*)(HWND, POINT*);
  static const Fn fn = BindUser32<Fn>("LogicalToPhysicalPointForPerMonitorDPI", true);
  return fn ? fn(window, point) : FALSE;
}

bool DynIsNonClientDpiScalingEnabled(HWND window, bool& enabled) {
  using Fn = BOOL(WINAPI*)(HWND);
  static const Fn fn = BindUser32<Fn>("IsNonClientDpiScalingEnabled", GetOSVersionFlags().AtLeast10, 2703);
  if (!fn) return false;
  enabled = fn(window) != FALSE;
  return true;
}

bool DynIsWindowBroadcastingDpiToChildren(HWND window, bool& broadcasting) {
  using Fn = BOOL(WINAPI*)(HWND);
  static const Fn fn = BindUser32<Fn>("IsWindowBroadcastingDpiToChildren", GetOSVersionFlags().AtLeast10, 2706);
  if (!fn) return false;
  broadcasting = fn(window) != FALSE;
  return true;
}

BOOL DynEnableNonClientDpiScaling(HWND window) {
  using Fn = BOOL(WINAPI*)(HWND);
  static const Fn fn = BindUser32<Fn>("EnableNonClientDpiScaling", GetOSVersionFlags().AtLeast10);
  return fn ? fn(window) : FALSE;
}

UINT DynGetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize) {
  using Fn = UINT(WINAPI*)(HRAWINPUT, UINT, void*, UINT*, UINT);
  static const Fn fn = BindUser32<Fn>("GetRawInputData", true);
  return fn ? fn(input, command, data, size, headerSize) : 0;
}

BOOL DynGetModuleHandleExA(DWORD flags, const char* name, HMODULE* module) {
  using Fn = BOOL(WINAPI*)(DWORD, const char*, HMODULE*);
  static const Fn fn = GetProcAddressAs<Fn>(::GetModuleHandleW(L"kernel32.dll"), "GetModuleHandleExA");
  return fn ? fn(flags, name, module) : FALSE;
}

HFONT CreateScaledFont(HFONT font, int numerator, int denominator) {
  LOGFONTW logFont{};
  if (::GetObjectW(font, sizeof(logFont), &logFont) == 0 || denominator == 0) return nullptr;
  logFont.lfHeight = ::MulDiv(logFont.lfHeight, numerator, denominator);
  return ::CreateFontIndirectW(&logFont);
}

// ---- appearance, settings and input

void RemoveWindowTransparency(HWND window) {
  if (ExStyle(window) & WS_EX_LAYERED) SetWindowTransparency(window, 0);
  const DWORD exStyle = ExStyle(window) & ~WS_EX_LAYERED;
  if (!GetOSVersionFlags().AtLeast7 && IsConsoleWindow(window)) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(window, RegisterSharedMessages().ConsolePatchMessage, 9, exStyle, SMTO_ABORTIFHUNG, 1000,
                          &ignored);
  } else {
    ::SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
  }
}

void AdjustRectToParentCoordinates(HWND window, RECT& rect) {
  const uint32_t atom = AddSharedAtoms().PinnedToDesktop;
  if (!atom || !::GetPropA(window, MAKEINTATOM(atom))) return;
  ::MapWindowPoints(nullptr, ::GetAncestor(window, GA_PARENT), reinterpret_cast<POINT*>(&rect), 2);
}

bool IsWaitTimeout(HANDLE handle, DWORD milliseconds) {
  return ::WaitForSingleObject(handle, milliseconds) == WAIT_TIMEOUT;
}

bool IsDragFullWindowsEnabled() {
  BOOL enabled = FALSE;
  return ::SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &enabled, 0) && enabled;
}

int SetMinimizeAnimation(int value) {
  ANIMATIONINFO info{sizeof(info), 0};
  ::SystemParametersInfoW(SPI_GETANIMATION, sizeof(info), &info, 0);
  const int previous = info.iMinAnimate;
  info.iMinAnimate = value;
  ::SystemParametersInfoW(SPI_SETANIMATION, sizeof(info), &info, 0);
  return previous;
}

void SendAltEscapeKeys() {
  static constexpr BYTE kKeys[] = {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN};
  std::vector<BYTE> held;
  for (const BYTE key : kKeys)
    if (::GetKeyState(key) < 0) {
      held.push_back(key);
      ::keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    }
  ::keybd_event(VK_MENU, 0, 0, 0);
  ::keybd_event(VK_ESCAPE, 0, 0, 0);
  ::keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
  ::keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
  for (const BYTE key : held) ::keybd_event(key, 0, 0, 0);
}

bool InitAllCommonControls() {
  // Bound at run time: common controls are loaded into a host only when an action needs them.
  HMODULE comctl = ::LoadLibraryW(L"comctl32.dll");
  if (!comctl) return false;
  struct TInitControls {
    DWORD Size, Classes;
  };
  using Fn = BOOL(WINAPI*)(const TInitControls*);
  const auto init = GetProcAddressAs<Fn>(comctl, "InitCommonControlsEx");
  const TInitControls controls{8, 0xFF};
  return init && init(&controls);
}

}  // namespace hook
