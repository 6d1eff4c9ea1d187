#include "support/WinFuncs.h"

#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "support/AnsiCodePage.h"
#include "support/DwmApi.h"
#include "support/Handles.h"
#include "support/ProcAddress.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinRoutinesInternal.h"
#include "support/Wow64Routines.h"

using namespace winroutines;

namespace {

// Window trees and owner chains are walked with a bound: a foreign program may build any
// structure, and nothing here may loop without end.
constexpr int kMaxWindowDepth = 32;
constexpr int kMaxOwnerChain = 256;
// A foreign window may report any text length; a caption longer than this is cut.
constexpr DWORD_PTR kMaxCaptionLength = 1u << 20;

// ---- character-type helpers shared by the ANSI and the wide routines -----------------------

int ClassNameCall(HWND window, char* buffer, int size) {
  return ::GetClassNameA(window, buffer, size);
}
int ClassNameCall(HWND window, wchar_t* buffer, int size) {
  return ::GetClassNameW(window, buffer, size);
}

template <typename Char>
std::basic_string<Char> Literal(const char* ascii) {
  return std::basic_string<Char>(ascii, ascii + std::char_traits<char>::length(ascii));
}

template <typename Char>
std::basic_string<Char> ClassNameOf(HWND window) {
  Char buffer[256] = {};
  const int n = ClassNameCall(window, buffer, 256);
  if (n <= 0) return {};
  return std::basic_string<Char>(buffer, static_cast<size_t>(std::min(n, 255)));
}

template <typename Char>
bool IsHwndWrapper(const std::basic_string<Char>& name) {
  static const std::basic_string<Char> prefix = Literal<Char>("HwndWrapper[");
  return name.size() > 50 && name.compare(0, prefix.size(), prefix) == 0 && name.back() == Char(']');
}

template <typename Char>
std::basic_string<Char> Normalize(std::basic_string<Char> name) {
  // The 36 characters before the final "]" are the identifier that changes with every run.
  if (IsHwndWrapper(name)) name.erase(name.size() - 37, 36);
  return name;
}

template <typename Char>
std::basic_string<Char> NormalizedClassName(HWND window, int depth) {
  std::basic_string<Char> name = ClassNameOf<Char>(window);
  if (!IsHwndWrapper(name)) return name;
  name = Normalize(std::move(name));
  if (depth < kMaxWindowDepth) {
    if (HWND child = ::GetWindow(window, GW_CHILD))
      name += Literal<Char>(" - ") + NormalizedClassName<Char>(child, depth + 1);
  }
  return name;
}

// Captions are asked with the wide messages: Wine's ANSI text messages to another process wait
// without end when its thread does not answer, whatever the time-out; the wide ones time out.
std::wstring CaptionOf(HWND window, UINT timeout, int depth) {
  std::wstring text;
  if (IsConsoleWindow(window)) {
    std::wstring internal;
    if (GetWindowTextInternal(window, internal)) text = internal;
  } else {
    DWORD_PTR length = 0;
    bool answered = ::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, timeout, &length) != 0;
    if (answered) {
      length = std::min(length, kMaxCaptionLength);
      std::vector<wchar_t> buffer(length + 1, L'\0');
      DWORD_PTR copied = 0;
      answered =
          ::SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(buffer.data()),
                                SMTO_NORMAL, timeout, &copied) != 0;
      if (answered) {
        buffer.back() = L'\0';
        text = buffer.data();
      }
    }
    if (!answered) {
      // A window that does not answer keeps what the system knows of its text, and gets no
      // child part: asking its child would cost another time-out.
      std::wstring internal;
      if (GetWindowTextInternal(window, internal)) return internal;
      return {};
    }
  }
  if (depth < kMaxWindowDepth && IsHwndWrapper(ClassNameOf<wchar_t>(window))) {
    if (HWND child = ::GetWindow(window, GW_CHILD)) text += L" - " + CaptionOf(child, 100, depth + 1);
  }
  return text;
}

std::string HexHandle(HWND window) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return buffer;
}

bool HasClassNameId(HWND window, UINT id) {
  const ATOM atom = GetWindowClassAtom(window);
  return atom != 0 && atom == id;
}

// ---- style names ---------------------------------------------------------------------------

struct TStyleName {
  DWORD Mask;
  const char* Name;
};

constexpr TStyleName kStyleComposites[] = {
    {0x00CF0000, "WS_OVERLAPPEDWINDOW"}, {0x80880000, "WS_POPUPWINDOW"}, {0x00C00000, "WS_CAPTION"}};
constexpr TStyleName kStyleBits[] = {
    {0x00800000, "WS_BORDER"},       {0x40000000, "WS_CHILD"},       {0x02000000, "WS_CLIPCHILDREN"},
    {0x04000000, "WS_CLIPSIBLINGS"}, {0x08000000, "WS_DISABLED"},    {0x00400000, "WS_DLGFRAME"},
    {0x00020000, "WS_GROUP"},        {0x00100000, "WS_HSCROLL"},     {0x20000000, "WS_ICONIC"},
    {0x01000000, "WS_MAXIMIZE"},     {0x00010000, "WS_MAXIMIZEBOX"}, {0x00020000, "WS_MINIMIZEBOX"},
    {0x80000000, "WS_POPUP"},        {0x00040000, "WS_SIZEBOX"},     {0x00080000, "WS_SYSMENU"},
    {0x00010000, "WS_TABSTOP"},      {0x10000000, "WS_VISIBLE"},     {0x00200000, "WS_VSCROLL"}};
constexpr TStyleName kExStyleComposites[] = {{0x188, "WS_EX_PALETTEWINDOW"},
                                             {0x300, "WS_EX_OVERLAPPEDWINDOW"}};
constexpr TStyleName kExStyleBits[] = {{0x10, "WS_EX_ACCEPTFILES"},
                                       {0x40000, "WS_EX_APPWINDOW"},
                                       {0x200, "WS_EX_CLIENTEDGE"},
                                       {0x2000000, "WS_EX_COMPOSITED"},
                                       {0x400, "WS_EX_CONTEXTHELP"},
                                       {0x10000, "WS_EX_CONTROLPARENT"},
                                       {0x1, "WS_EX_DLGMODALFRAME"},
                                       {0x80000, "WS_EX_LAYERED"},
                                       {0x400000, "WS_EX_LAYOUTRTL"},
                                       {0x4000, "WS_EX_LEFTSCROLLBAR"},
                                       {0x40, "WS_EX_MDICHILD"},
                                       {0x8000000, "WS_EX_NOACTIVATE"},
                                       {0x100000, "WS_EX_NOINHERITLAYOUT"},
                                       {0x4, "WS_EX_NOPARENTNOTIFY"},
                                       {0x200000, "WS_EX_NOREDIRECTIONBITMAP"},
                                       {0x1000, "WS_EX_RIGHT"},
                                       {0x2000, "WS_EX_RTLREADING"},
                                       {0x20000, "WS_EX_STATICEDGE"},
                                       {0x80, "WS_EX_TOOLWINDOW"},
                                       {0x8, "WS_EX_TOPMOST"},
                                       {0x20, "WS_EX_TRANSPARENT"},
                                       {0x100, "WS_EX_WINDOWEDGE"}};

template <size_t NC, size_t NB>
std::string StyleText(DWORD value, const std::string& separator, const char* zeroName,
                      const TStyleName (&composites)[NC], const TStyleName (&bits)[NB]) {
  std::string out;
  if (value == 0 && zeroName) out += std::string(zeroName) + separator;
  for (const TStyleName& c : composites) {
    if ((value & c.Mask) == c.Mask) {
      out += std::string(c.Name) + separator;
      value &= ~c.Mask;
    }
  }
  for (const TStyleName& b : bits)
    if ((value & b.Mask) == b.Mask) out += std::string(b.Name) + separator;
  if (!separator.empty() && out.size() >= separator.size() &&
      out.compare(out.size() - separator.size(), separator.size(), separator) == 0)
    out.resize(out.size() - separator.size());
  return out;
}

// ---- shell windows -------------------------------------------------------------------------

std::atomic<HWND> gTaskbarWindow{nullptr};
std::atomic<HWND> gProgmanWindow{nullptr};

HWND CachedTopLevel(std::atomic<HWND>& slot, const char* className) {
  HWND window = slot.load();
  if (!window || !::IsWindow(window)) {
    window = ::FindWindowA(className, nullptr);
    slot.store(window);
  }
  return window;
}

// ---- SDI main windows ----------------------------------------------------------------------

struct TGetSDIEnumParams {
  DWORD ProcessId = 0;
  std::string ClassList;
  bool CheckForPowerPoint = false;
  HWND Found = nullptr;
};

BOOL CALLBACK FindSdiMainWindowProc(HWND window, LPARAM lParam) noexcept {
  auto& params = *reinterpret_cast<TGetSDIEnumParams*>(lParam);
  try {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid != params.ProcessId) return TRUE;
    const std::string name = GetNormalizedWindowClassName(window);
    if (params.ClassList.find(";" + name + ";") != std::string::npos ||
        (params.CheckForPowerPoint && IsPowerPointFrameClassName(name))) {
      params.Found = window;
      return FALSE;
    }
  } catch (...) {
  }
  return TRUE;
}

// ---- visible application windows -----------------------------------------------------------

bool VisibleAndNotCloaked(HWND window) {
  return IsWindowVisibleAndNotCloaked(window);
}

struct TNextVisibleParams {
  HWND After = nullptr;
  bool Passed = false;
  HWND Found = nullptr;
};

BOOL CALLBACK NextVisibleWindowProc(HWND window, LPARAM lParam) noexcept {
  auto& params = *reinterpret_cast<TNextVisibleParams*>(lParam);
  if (!params.Passed) {
    params.Passed = window == params.After;
    return TRUE;
  }
  if (IsVisibleAppWindow(window, &VisibleAndNotCloaked) && !::IsIconic(window)) {
    params.Found = window;
    return FALSE;
  }
  return TRUE;
}

struct TWorkerParams {
  LONG ProgmanValue = 0;
  HWND Found = nullptr;
};

BOOL CALLBACK FindWorkerProc(HWND window, LPARAM lParam) noexcept {
  auto& params = *reinterpret_cast<TWorkerParams*>(lParam);
  try {
    if (::GetWindowLongA(window, 0) == params.ProgmanValue &&
        GetNormalizedWindowClassName(window) == "WorkerW") {
      params.Found = window;
      return FALSE;
    }
  } catch (...) {
  }
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Class names and captions

std::string GetWindowClassName(HWND window) {
  return ClassNameOf<char>(window);
}
std::wstring GetWindowClassNameW(HWND window) {
  return ClassNameOf<wchar_t>(window);
}

bool IsHwndWrapperClassName(const std::string& className) {
  return IsHwndWrapper(className);
}
bool IsHwndWrapperClassName(const std::wstring& className) {
  return IsHwndWrapper(className);
}

std::string NormalizeWindowClassName(const std::string& className) {
  return Normalize(className);
}
std::wstring NormalizeWindowClassName(const std::wstring& className) {
  return Normalize(className);
}

std::string GetNormalizedWindowClassName(HWND window) {
  return NormalizedClassName<char>(window, 0);
}
std::wstring GetNormalizedWindowClassNameW(HWND window) {
  return NormalizedClassName<wchar_t>(window, 0);
}

ATOM GetWindowClassAtom(HWND window) {
  return static_cast<ATOM>(::GetClassWord(window, GCW_ATOM));
}

bool GetWindowTextInternal(HWND window, std::wstring& text) {
  text.clear();
  if (!::IsWindow(window)) return true;
  wchar_t buffer[1024] = {};
  ::SetLastError(0);
  const int n = ::InternalGetWindowText(window, buffer, 1024);
  if (::GetLastError() != 0) {
    ::SetLastError(0);
    return false;
  }
  text.assign(buffer, static_cast<size_t>(std::clamp(n, 0, 1023)));
  return true;
}

std::string GetWindowCaption(HWND window, UINT timeoutMs) {
  return WideToAnsi(CaptionOf(window, timeoutMs, 0));
}
std::wstring GetWindowCaptionW(HWND window, UINT timeoutMs) {
  return CaptionOf(window, timeoutMs, 0);
}

std::string DescribeWindow(HWND window, bool withCaption, bool withFileName, bool withThreadId,
                           bool withProcessId) {
  if (!::IsWindow(window)) return "$" + HexHandle(window) + " (non-existent)";
  std::string text = "$" + HexHandle(window) + ".[" + GetNormalizedWindowClassName(window) + "]";
  if (withCaption) text += ".{" + GetWindowCaption(window, 100) + "}";
  if (withFileName) text += ".\"" + GetWindowFileName(window, false) + "\"";
  DWORD processId = 0;
  const DWORD threadId = ::GetWindowThreadProcessId(window, &processId);
  if (withThreadId) text = std::to_string(threadId) + "." + text;
  if (withProcessId) text = std::to_string(processId) + "." + text;
  return text;
}

// ---------------------------------------------------------------------------------------------
// Program and state of a window

std::string GetProcessFileName(DWORD processId, bool allowLimitedAccess) {
  char buffer[1025] = {};
  if (processId == ::GetCurrentProcessId()) {
    const DWORD n = ::GetModuleFileNameA(nullptr, buffer, sizeof(buffer) - 1);
    return std::string(buffer, std::min<DWORD>(n, sizeof(buffer) - 1));
  }
  std::string path;
  TUniqueHandle process;
  if (!(allowLimitedAccess && IsCurrentProcessWow64()))
    process.reset(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  if (!process && allowLimitedAccess) {
    process.reset(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    const auto query = WinFuncsBindings().QueryFullProcessImageNameA;
    DWORD size = sizeof(buffer) - 1;
    if (process && query && query(process.get(), 0, buffer, &size))
      path.assign(buffer, std::min<DWORD>(size, sizeof(buffer) - 1));
  } else if (process) {
    const DWORD n = ::GetModuleFileNameExA(process.get(), nullptr, buffer, sizeof(buffer) - 1);
    path.assign(buffer, std::min<DWORD>(n, sizeof(buffer) - 1));
  }
  if (path.empty()) {
    TUniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot) {
      PROCESSENTRY32 entry{};
      entry.dwSize = sizeof(entry);
      for (BOOL more = ::Process32First(snapshot.get(), &entry); more;
           more = ::Process32Next(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == processId) {
          entry.szExeFile[MAX_PATH - 1] = 0;
          path = entry.szExeFile;
          break;
        }
      }
    }
  }
  return path;
}

std::string GetWindowFileName(HWND window, bool allowLimitedAccess) {
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  if (!processId) return {};
  return GetLongFileName(GetProcessFileName(processId, allowLimitedAccess));
}

std::string GetLongFileName(const std::string& path) {
  const std::string trimmed(TrimText(path));
  const size_t lastSlash = trimmed.find_last_of("\\:");
  const std::string folder =
      lastSlash == std::string::npos ? std::string() : trimmed.substr(0, lastSlash + 1);
  const size_t drive = folder.find(":\\");
  if (drive != std::string::npos && drive >= 1) {
    char buffer[MAX_PATH] = {};
    const DWORD n = ::GetLongPathNameA(trimmed.c_str(), buffer, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return std::string(buffer, n);
  }
  return trimmed;
}

TWindowShowState GetWindowShowState(HWND window) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!::GetWindowPlacement(window, &placement)) return wsNormal;
  if (placement.showCmd == SW_SHOWMINIMIZED) return wsMinimized;
  if (placement.showCmd == SW_SHOWMAXIMIZED) return wsMaximized;
  return wsNormal;
}

HICON GetWindowBigIcon(HWND window, bool askWindow) {
  HICON icon = nullptr;
  if (askWindow) {
    // Bounded even while the window keeps answering other messages slowly.
    DWORD_PTR result = 0;
    if (::SendMessageTimeoutA(window, WM_GETICON, ICON_BIG, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 100, &result))
      icon = reinterpret_cast<HICON>(result);
  }
  // A handle of another process that cannot be copied here counts as none.
  HICON copy = icon ? ::CopyIcon(icon) : nullptr;
  if (!copy && ::IsWindow(window))
    if (HICON classIcon = reinterpret_cast<HICON>(::GetClassLongPtrA(window, GCLP_HICON))) copy = ::CopyIcon(classIcon);
  if (!copy) copy = GetWindowProgramIcon(window, true);
  if (!copy)
    if (HICON standard = ::LoadIcon(nullptr, IDI_WINLOGO)) copy = ::CopyIcon(standard);
  return copy;
}

HICON GetWindowProgramIcon(HWND window, bool big) {
  if (!window || !::IsWindow(window)) return nullptr;
  const std::string program = GetWindowFileName(window, true);
  if (program.empty()) return nullptr;
  const int length = ::MultiByteToWideChar(CP_ACP, 0, program.c_str(), -1, nullptr, 0);
  if (length <= 1) return nullptr;
  std::wstring path(static_cast<size_t>(length - 1), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, program.c_str(), -1, path.data(), length);
  // Both sizes asked for: Wine gives no small icon when the large one is not asked for too.
  HICON large = nullptr, small = nullptr;
  if (::ExtractIconExW(path.c_str(), 0, &large, &small, 1) == 0) return nullptr;
  TUniqueIcon unwanted(big ? small : large);
  return big ? large : small;
}

bool HasWindowStyle(HWND window, DWORD mask) {
  return (static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE)) & mask) == mask;
}

bool HasWindowExStyle(HWND window, DWORD mask) {
  return (static_cast<DWORD>(::GetWindowLongA(window, GWL_EXSTYLE)) & mask) == mask;
}

std::string WindowStyleToText(DWORD style, const std::string& separator) {
  return StyleText(style, separator, "WS_OVERLAPPED", kStyleComposites, kStyleBits);
}

std::string WindowExStyleToText(DWORD exStyle, const std::string& separator) {
  return StyleText(exStyle, separator, nullptr, kExStyleComposites, kExStyleBits);
}

// ---------------------------------------------------------------------------------------------
// Special windows

bool IsConsoleWindowClassName(const std::string& className) {
  return !IsWin7OrLater() && className == "ConsoleWindowClass";
}

bool IsConsoleWindow(HWND window) {
  return !IsWin7OrLater() && IsConsoleWindowClassName(GetNormalizedWindowClassName(window));
}

bool IsApplicationFrameWindow(HWND window) {
  return IsWin10OrLater() && HasClassNameId(window, RegisterClassNameIds().ApplicationFrameWindow);
}

bool IsMetroFrameWindow(HWND window) {
  return HasClassNameId(window, RegisterClassNameIds().MetroFrameWindow);
}

bool IsPackagedProcess(DWORD processId) {
  if (!processId) return false;
  TUniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return false;
  UINT32 length = 0;
  return CallGetApplicationUserModelId(process.get(), &length, nullptr) == ERROR_INSUFFICIENT_BUFFER;
}

bool IsPackagedProcessWindow(HWND window) {
  DWORD processId = 0;
  ::GetWindowThreadProcessId(window, &processId);
  return processId != 0 && IsPackagedProcess(processId);
}

bool IsModernAppWindow(HWND window) {
  return IsApplicationFrameWindow(window) || HasClassNameId(window, RegisterClassNameIds().CoreWindow) ||
         HasClassNameId(window, RegisterClassNameIds().ModernStickyTopWindow) ||
         (IsWin10OrLater() && IsPackagedProcessWindow(window));
}

HWND GetLinkedWindowProp(HWND window) {
  return static_cast<HWND>(::GetPropA(window, LinkedWindowProp));
}

HWND GetEffectiveForegroundWindow() {
  HWND window = ::GetForegroundWindow();
  if (!IsWin10OrLater() && window && IsModernAppWindow(window)) window = GetLinkedWindowProp(window);
  if (window) {
    if (HWND redirect = static_cast<HWND>(::GetPropA(window, ForegroundRedirectProp))) window = redirect;
  }
  return window;
}

bool IsPowerPointFrameClassName(const std::string& className) {
  static const std::string suffix = "FrameClass";
  if (className.size() <= 4 || className.compare(0, 2, "PP") != 0) return false;
  const std::string rest = className.substr(2);
  if (rest.size() <= suffix.size() || rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string digits = rest.substr(0, rest.size() - suffix.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

HWND GetSdiMainWindow(HWND window) {
  const std::string name = GetNormalizedWindowClassName(window);
  TGetSDIEnumParams params;
  if (name.compare(0, 6, "MS-SDI") == 0) {
    params.ClassList = ";XLMAIN;OMain;";
    params.CheckForPowerPoint = true;
  } else if (name == "AcrobatOffscreenDocumentWnd") {
    params.ClassList = ";AdobeAcrobat;";
  } else {
    return nullptr;
  }
  ::GetWindowThreadProcessId(window, &params.ProcessId);
  if (!params.ProcessId) return nullptr;
  ::EnumWindows(&FindSdiMainWindowProc, reinterpret_cast<LPARAM>(&params));
  return params.Found;
}

HWND GetRootOwner(HWND window) {
  if (!window) return nullptr;
  const HWND desktop = ::GetDesktopWindow();
  HWND last = window;
  for (int step = 0; step < kMaxOwnerChain; ++step) {
    HWND next = ::GetWindow(last, GW_OWNER);
    if (!next) next = ::GetParent(last);
    if (!next) next = reinterpret_cast<HWND>(::GetWindowLongPtrA(last, GWLP_HWNDPARENT));
    if (!next || next == desktop || next == last) break;
    last = next;
  }
  HWND sdiMain = GetSdiMainWindow(last);
  return sdiMain ? sdiMain : last;
}

bool IsOwnedBy(HWND window, HWND owner) {
  if (!window || !owner || window == owner) return false;
  HWND next = window;
  for (int step = 0; step < kMaxOwnerChain; ++step) {
    next = ::GetWindow(next, GW_OWNER);
    if (!next) return false;
    if (next == owner) return true;
  }
  return false;
}

bool IsVisibleAppWindow(HWND window, TVisibilityTest visibilityTest) {
  if (!::IsWindow(window)) return false;
  if (visibilityTest ? !visibilityTest(window) : !::IsWindowVisible(window)) return false;
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(window, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(::GetWindowLongA(window, GWL_EXSTYLE));
  if (style & (WS_DISABLED | WS_CHILD)) return false;
  if (IsMetroFrameWindow(window)) return false;
  if (::GetAncestor(window, GA_PARENT) != ::GetDesktopWindow()) return false;
  const int band = CallGetWindowBand(window);
  if (band != 1 && band != 2 && band != 16 && !IsModernAppWindow(window)) return false;
  if (exStyle & WS_EX_APPWINDOW) return true;
  return !(exStyle & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW)) && !::GetWindow(window, GW_OWNER);
}

HWND GetNextVisibleWindow(HWND window) {
  TNextVisibleParams params;
  params.After = window;
  ::EnumWindows(&NextVisibleWindowProc, reinterpret_cast<LPARAM>(&params));
  return params.Found;
}

HWND FindNevascoMainWindow() {
  return ::FindWindowA("VelmoraTools_NevascoMainWindow", nullptr);
}

// ---------------------------------------------------------------------------------------------
// Shell windows

HWND GetTaskbarWindow() {
  return CachedTopLevel(gTaskbarWindow, "Shell_TrayWnd");
}

HWND GetTaskSwitchWindow() {
  HWND taskbar = GetTaskbarWindow();
  if (!taskbar) return nullptr;
  HWND rebar = ::FindWindowExA(taskbar, nullptr, "ReBarWindow32", nullptr);
  if (!rebar) return nullptr;
  return ::FindWindowExA(rebar, nullptr, "MSTaskSwWClass", nullptr);
}

HWND GetTaskbandWindow() {
  if (!IsWin7OrLater()) return GetTaskSwitchWindow();
  HWND taskbar = GetTaskbarWindow();
  return ::IsWindow(taskbar) ? static_cast<HWND>(::GetPropW(taskbar, L"TaskbandHWND")) : nullptr;
}

HWND GetProgmanWindow() {
  return CachedTopLevel(gProgmanWindow, "Progman");
}

HWND GetDesktopWorkerWindow() {
  HWND progman = GetProgmanWindow();
  if (!progman) return nullptr;
  TWorkerParams params;
  params.ProgmanValue = ::GetWindowLongA(progman, 0);
  ::EnumWindows(&FindWorkerProc, reinterpret_cast<LPARAM>(&params));
  return params.Found;
}

HWND GetDesktopDefView() {
  HWND progman = GetProgmanWindow();
  if (!progman) return nullptr;
  if (HWND defView = ::FindWindowExA(progman, nullptr, "SHELLDLL_DefView", nullptr)) return defView;
  // Without a worker window this looks among the top-level windows, where a desktop that
  // another program replaced may keep its view.
  return ::FindWindowExA(GetDesktopWorkerWindow(), nullptr, "SHELLDLL_DefView", nullptr);
}

HWND GetDesktopListView(HWND defView) {
  if (!defView) defView = GetDesktopDefView();
  if (!defView) return nullptr;
  return ::FindWindowExA(defView, nullptr, "SysListView32", nullptr);
}

UINT GetTaskbarEdge() {
  APPBARDATA data{};
  data.cbSize = sizeof(data);
  if (!::SHAppBarMessage(ABM_GETTASKBARPOS, &data)) return ABE_BOTTOM;
  return data.uEdge;
}

int TaskbarEdgeToPosition(UINT edge) {
  switch (edge) {
    case ABE_LEFT:
      return 4;
    case ABE_TOP:
      return 3;
    case ABE_RIGHT:
      return 2;
    default:
      return 1;
  }
}

int GetTaskbarPosition() {
  return TaskbarEdgeToPosition(GetTaskbarEdge());
}

// ---------------------------------------------------------------------------------------------
// Handle arrays

void InsertHandle(THandles& handles, HWND handle, int index) {
  if (index < 0) {
    handles.push_back(handle);
    return;
  }
  if (static_cast<size_t>(index) >= handles.size()) return;
  handles.insert(handles.begin() + index, handle);
}

int IndexOfPointer(const THandles& handles, HWND value) {
  const auto found = std::find(handles.begin(), handles.end(), value);
  return found == handles.end() ? -1 : static_cast<int>(found - handles.begin());
}

void SubtractHandles(const THandles& handles, const THandles& other, THandles& out) {
  THandles result;
  for (HWND handle : handles)
    if (std::find(other.begin(), other.end(), handle) == other.end()) result.push_back(handle);
  out = std::move(result);
}

// ---------------------------------------------------------------------------------------------
// System functions bound at run time

FARPROC GetUnnamedOrdinalAddress(HMODULE module, WORD ordinal) {
  if (!module) return nullptr;
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (!directory.VirtualAddress || !directory.Size) return nullptr;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  if (ordinal < exports->Base) return nullptr;
  const DWORD index = ordinal - exports->Base;
  if (index >= exports->NumberOfFunctions) return nullptr;
  const auto* nameOrdinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    if (nameOrdinals[i] == index) return nullptr;
  return ::GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
}

FARPROC GetProcAddressOrUnnamedOrdinal(HMODULE module, const char* name, WORD ordinal) {
  if (!module) return nullptr;
  if (FARPROC byName = ::GetProcAddress(module, name)) return byName;
  return GetUnnamedOrdinalAddress(module, ordinal);
}

namespace {

LRESULT CALLBACK MouseSonarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// Written under the lock at unit start and stop; read without it in between (the bindings
// are complete before the flag says so).
struct TWinFuncsUnit {
  std::mutex Lock;
  int StartCount = 0;
  std::atomic<bool> Started{false};
  TWinFuncsBindings Bindings;
  HMODULE Shcore = nullptr;
  HBRUSH SonarBrush = nullptr;
  bool SonarClassRegistered = false;
};

TWinFuncsUnit& Unit() {
  static TWinFuncsUnit* unit = new TWinFuncsUnit;  // outlives every static destructor
  return *unit;
}

std::atomic<bool> gRTLDesktop{false};

void BindAll(TWinFuncsUnit& unit) {
  TWinFuncsBindings& b = unit.Bindings;
  b = TWinFuncsBindings{};
  const HMODULE kernel32 = ::GetModuleHandleA("kernel32.dll");
  const HMODULE user32 = ::GetModuleHandleA("user32.dll");
  BindProc(b.QueryFullProcessImageNameA, kernel32, "QueryFullProcessImageNameA");
  BindProc(b.GetModuleHandleExA, kernel32, "GetModuleHandleExA");
  BindProc(b.GetLayeredWindowAttributes, user32, "GetLayeredWindowAttributes");
  BindProc(b.ChangeWindowMessageFilter, user32, "ChangeWindowMessageFilter");
  BindProc(b.ChangeWindowMessageFilterEx, user32, "ChangeWindowMessageFilterEx");
  BindProc(b.PrintWindow, user32, "PrintWindow");
  BindProc(b.IsProcessDPIAware, user32, "IsProcessDPIAware");
  BindProc(b.HungWindowFromGhostWindow, user32, "HungWindowFromGhostWindow");
  BindProc(b.GetWindowBand, user32, "GetWindowBand");
  BindProc(b.SetWindowBand, user32, "SetWindowBand");
  BindProc(b.GetRawInputData, user32, "GetRawInputData");
  BindProc(b.LogicalToPhysicalPoint, user32, "LogicalToPhysicalPoint");
  BindProc(b.PhysicalToLogicalPoint, user32, "PhysicalToLogicalPoint");
  BindProc(b.LogicalToPhysicalPointForPerMonitorDPI, user32, "LogicalToPhysicalPointForPerMonitorDPI");
  BindProc(b.PhysicalToLogicalPointForPerMonitorDPI, user32, "PhysicalToLogicalPointForPerMonitorDPI");
  if (IsWin10OrLater()) {
    if (OSBuild() < 21277) {
      BindProc(b.User32Ordinal2577, GetUnnamedOrdinalAddress(user32, 2577));
      BindProc(b.User32Ordinal2702, GetUnnamedOrdinalAddress(user32, 2702));
    }
    BindProc(b.IsNonClientDpiScalingEnabled,
             GetProcAddressOrUnnamedOrdinal(user32, "IsNonClientDpiScalingEnabled", 2703));
    BindProc(b.EnableChildWindowDpiMessage,
             GetProcAddressOrUnnamedOrdinal(user32, "EnableChildWindowDpiMessage", 2704));
    BindProc(b.IsWindowBroadcastingDpiToChildren,
             GetProcAddressOrUnnamedOrdinal(user32, "IsWindowBroadcastingDpiToChildren", 2706));
    BindProc(b.GetDpiForWindow, user32, "GetDpiForWindow");
    BindProc(b.EnableNonClientDpiScaling, user32, "EnableNonClientDpiScaling");
    if (OSBuild() >= 14393) {
      BindProc(b.GetSystemMetricsForDpi, user32, "GetSystemMetricsForDpi");
      BindProc(b.AdjustWindowRectExForDpi, user32, "AdjustWindowRectExForDpi");
    }
  }
  if (IsWin7OrLater()) b.User32Ordinal2005 = GetUnnamedOrdinalAddress(user32, 2005);
  if (IsWin8OrLater()) {
    unit.Shcore = ::LoadLibraryA("shcore.dll");
    if (unit.Shcore) {
      BindProc(b.GetScaleFactorForDevice, unit.Shcore, "GetScaleFactorForDevice");
      if (IsWin81OrLater()) BindProc(b.GetDpiForMonitor, unit.Shcore, "GetDpiForMonitor");
    }
  }
}

void RegisterSonarClass(TWinFuncsUnit& unit) {
  if (!unit.SonarBrush) unit.SonarBrush = ::CreateSolidBrush(RGB(0, 255, 0));
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &MouseSonarWindowProc;
  wc.hInstance = ThisModule();
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = unit.SonarBrush;
  wc.lpszClassName = MouseSonarWindowClass;
  unit.SonarClassRegistered = ::RegisterClassA(&wc) != 0;
}

void EnsureWinFuncsStarted() {
  if (!Unit().Started.load(std::memory_order_acquire)) StartWinFuncsUnit();
}

}  // namespace

const TWinFuncsBindings& WinFuncsBindings() {
  EnsureWinFuncsStarted();
  return Unit().Bindings;
}

namespace {
std::atomic<bool> gOpenSharedMessagesProcessWide{true};
}  // namespace

void SetOpenSharedMessagesProcessWide(bool open) {
  gOpenSharedMessagesProcessWide = open;
}

void StartWinFuncsUnit() {
  TWinFuncsUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  if (unit.StartCount++ > 0 || unit.Started.load()) return;
  InitOSVersionFlags();
  DetectRTLDesktop();
  BindAll(unit);
  // The pointer-locating window's class is registered when the window is first shown: making
  // its arrow cursor (or any class) starts the system's display support, which a windowless
  // process (the 64-bit host) would otherwise pay for at its start.
  unit.Started.store(true, std::memory_order_release);
  if (!gOpenSharedMessagesProcessWide) return;
  CallChangeWindowMessageFilter(RegisterSharedMessages().ServiceMessage, MSGFLT_ADD);
  CallChangeWindowMessageFilter(RegisterSharedMessages().TaskbarCreated, MSGFLT_ADD);
}

void StartWindowSystemFirst() {
  // The desktop window is the window system's first object: asking for it runs the whole start
  // (display driver, built-in classes) on this thread alone.
  (void)::GetDesktopWindow();
}

void StopWinFuncsUnit() {
  TWinFuncsUnit& unit = Unit();
  std::lock_guard<std::mutex> guard(unit.Lock);
  if (unit.StartCount == 0 || --unit.StartCount > 0) return;
  unit.Started.store(false, std::memory_order_release);
  unit.Bindings = TWinFuncsBindings{};
  if (unit.Shcore) ::FreeLibrary(std::exchange(unit.Shcore, nullptr));
  if (unit.SonarClassRegistered) ::UnregisterClassA(MouseSonarWindowClass, ThisModule());
  unit.SonarClassRegistered = false;
  if (unit.SonarBrush) ::DeleteObject(std::exchange(unit.SonarBrush, nullptr));
}

BOOL CallGetLayeredWindowAttributes(HWND window, COLORREF* key, BYTE* alpha, DWORD* flags) {
  const auto fn = WinFuncsBindings().GetLayeredWindowAttributes;
  return fn ? fn(window, key, alpha, flags) : FALSE;
}

BOOL CallChangeWindowMessageFilter(UINT message, DWORD flag) {
  // Read directly: the unit's start calls this while it holds its lock.
  const auto fn = Unit().Bindings.ChangeWindowMessageFilter;
  return fn ? fn(message, flag) : FALSE;
}

BOOL CallChangeWindowMessageFilterEx(HWND window, UINT message, DWORD action, PCHANGEFILTERSTRUCT change) {
  const auto fn = WinFuncsBindings().ChangeWindowMessageFilterEx;
  return fn ? fn(window, message, action, change) : FALSE;
}

BOOL DynPrintWindow(HWND window, HDC dc, UINT flags) {
  const auto fn = WinFuncsBindings().PrintWindow;
  return fn ? fn(window, dc, flags) : FALSE;
}

HWND CallHungWindowFromGhostWindow(HWND ghost) {
  const auto fn = WinFuncsBindings().HungWindowFromGhostWindow;
  return fn ? fn(ghost) : nullptr;
}

LONG CallGetApplicationUserModelId(HANDLE process, UINT32* length, PWSTR buffer) {
  using Fn = LONG(WINAPI*)(HANDLE, UINT32*, PWSTR);
  static const Fn fn = GetProcAddressAs<Fn>(::GetModuleHandleA("kernel32.dll"), "GetApplicationUserModelId");
  return fn ? fn(process, length, buffer) : 1;
}

int WindowBandFrom(bool windows8OrLater, TGetWindowBandFn getWindowBand, HWND window) {
  if (!windows8OrLater) return 1;
  // Where the system has no such function every window counts as an ordinary desktop window;
  // -1 would reject them all.
  if (!getWindowBand) return 1;
  DWORD band = 0;
  return getWindowBand(window, &band) ? static_cast<int>(band) : -1;
}

int CallGetWindowBand(HWND window) {
  return WindowBandFrom(IsWin8OrLater(), WinFuncsBindings().GetWindowBand, window);
}

HRESULT CallGetDpiForMonitor(HMONITOR monitor, int type, UINT* x, UINT* y) {
  const auto fn = WinFuncsBindings().GetDpiForMonitor;
  return fn ? fn(monitor, type, x, y) : E_NOTIMPL;
}

BOOL DynEnableChildWindowDpiMessage(HWND window, BOOL enable) {
  const auto fn = WinFuncsBindings().EnableChildWindowDpiMessage;
  return fn ? fn(window, enable) : FALSE;
}

void DynUser32Ordinal2577() {
  if (const auto fn = WinFuncsBindings().User32Ordinal2577) fn();
}

void CallUser32Ordinal2702() {
  if (const auto fn = WinFuncsBindings().User32Ordinal2702) fn();
}

void DetectRTLDesktop() {
  InitOSVersionFlags();
  HWND progman = GetProgmanWindow();
  gRTLDesktop.store(progman && HasWindowExStyle(progman, WS_EX_LAYOUTRTL));
}

bool IsRTLDesktop() {
  return gRTLDesktop.load();
}

// ---------------------------------------------------------------------------------------------
// The pointer-locating window

namespace {

constexpr UINT_PTR kSonarTimer = 1;
constexpr UINT kSonarPeriodMs = 60;
constexpr int kSonarSize = 200;
constexpr intptr_t kSonarLastStep = 4;

intptr_t SonarStep(HWND window) {
  return reinterpret_cast<intptr_t>(::GetPropA(window, MouseSonarProp));
}

void PaintSonar(HWND window, intptr_t step) {
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(window, &paint);
  if (dc) {
    const int a = static_cast<int>(20 * step);
    const int b = kSonarSize - a;
    TUniqueGdiObject grey(::CreatePen(PS_SOLID, 3, RGB(128, 128, 128)));
    TUniqueGdiObject white(::CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
    const HGDIOBJ old = ::SelectObject(dc, grey.get());
    ::BeginPath(dc);
    ::Arc(dc, a + 2, a + 2, b - 2, b - 2, 100, 0, 100, 1);
    ::EndPath(dc);
    ::StrokePath(dc);
    ::SelectObject(dc, white.get());
    ::BeginPath(dc);
    ::Arc(dc, a, a, b, b, 100, 0, 100, 1);
    ::Arc(dc, a + 4, a + 4, b - 4, b - 4, 100, 0, 100, 1);
    ::EndPath(dc);
    ::StrokePath(dc);
    ::SelectObject(dc, old);
  }
  ::EndPaint(window, &paint);
}

LRESULT CALLBACK MouseSonarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_TIMER: {
      ::KillTimer(window, wParam);
      if (wParam != kSonarTimer) return 0;
      const intptr_t step = SonarStep(window);
      if (step >= kSonarLastStep || step < 0) {
        ::RemovePropA(window, MouseSonarProp);
        ::DestroyWindow(window);
        return 0;
      }
      if (step == 0) ::ShowWindow(window, SW_SHOWNA);
      ::SetPropA(window, MouseSonarProp, reinterpret_cast<HANDLE>(step + 1));
      ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      ::SetTimer(window, kSonarTimer, kSonarPeriodMs, nullptr);
      return 0;
    }
    case WM_PAINT: {
      const intptr_t step = SonarStep(window);
      if (step >= 0) {
        PaintSonar(window, step);
        return 0;
      }
      break;
    }
    case WM_DESTROY:
      ::RemovePropA(window, MouseSonarProp);
      break;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void ShowMouseSonarWindow(int x, int y) {
  EnsureWinFuncsStarted();
  {
    TWinFuncsUnit& unit = Unit();
    std::lock_guard<std::mutex> guard(unit.Lock);
    if (!unit.SonarClassRegistered) RegisterSonarClass(unit);
  }
  // One animation at a time: a running one is replaced. A window of another thread cannot be
  // destroyed from here; it is asked to close instead.
  for (int i = 0; i < 8; ++i) {
    HWND old = ::FindWindowA(MouseSonarWindowClass, MouseSonarWindowClass);
    if (!old) break;
    if (!::DestroyWindow(old)) {
      ::PostMessageA(old, WM_CLOSE, 0, 0);
      break;
    }
  }
  HWND window = ::CreateWindowExA(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                  MouseSonarWindowClass, MouseSonarWindowClass, WS_POPUP | WS_DISABLED,
                                  x - kSonarSize / 2, y - kSonarSize / 2, kSonarSize, kSonarSize, nullptr,
                                  nullptr, ThisModule(), nullptr);
  if (!window) return;
  ::SetLayeredWindowAttributes(window, RGB(0, 255, 0), 0, LWA_COLORKEY);
  ::SetPropA(window, MouseSonarProp, reinterpret_cast<HANDLE>(0));
  ::SetTimer(window, kSonarTimer, kSonarPeriodMs, nullptr);
}
