#include "support/WinFuncsPlacement.h"

#include <softpub.h>
#include <wintrust.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "support/AnsiCodePage.h"
#include "support/DwmApi.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/ProcAddress.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"
#include "support/WinRoutinesInternal.h"
#include "support/WindowsXPLib.h"

namespace {

// Rounds halves to the even neighbour, as the caption metrics are specified.
int RoundEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

bool SameTextNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

struct TScreenDc {
  HDC Dc = ::GetDC(nullptr);
  ~TScreenDc() {
    if (Dc) ::ReleaseDC(nullptr, Dc);
  }
  TScreenDc() = default;
  TScreenDc(const TScreenDc&) = delete;
  TScreenDc& operator=(const TScreenDc&) = delete;
};

template <typename Measure>
bool MeasureWithFont(HFONT font, Measure measure) {
  TScreenDc screen;
  if (!screen.Dc) return false;
  const HGDIOBJ old = font ? ::SelectObject(screen.Dc, font) : nullptr;
  const bool ok = measure(screen.Dc);
  if (old) ::SelectObject(screen.Dc, old);
  return ok;
}

// Functions of libraries that not every process needs: loaded on first use.
struct TLateBindings {
  LONG(WINAPI* WinVerifyTrust)(HWND, GUID*, LPVOID) = nullptr;
  CRYPT_PROVIDER_DATA*(WINAPI* WTHelperProvDataFromStateData)(HANDLE) = nullptr;
  CRYPT_PROVIDER_SGNR*(WINAPI* WTHelperGetProvSignerFromChain)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD) = nullptr;
  CRYPT_PROVIDER_CERT*(WINAPI* WTHelperGetProvCertFromChain)(CRYPT_PROVIDER_SGNR*, DWORD) = nullptr;
  DWORD(WINAPI* CertGetNameStringW)(PCCERT_CONTEXT, DWORD, DWORD, void*, LPWSTR, DWORD) = nullptr;
  BOOL(WINAPI* CertGetCertificateContextProperty)(PCCERT_CONTEXT, DWORD, void*, DWORD*) = nullptr;
  DWORD(WINAPI* GetFileVersionInfoSizeW)(LPCWSTR, LPDWORD) = nullptr;
  BOOL(WINAPI* GetFileVersionInfoW)(LPCWSTR, DWORD, DWORD, LPVOID) = nullptr;
  BOOL(WINAPI* VerQueryValueW)(LPCVOID, LPCWSTR, LPVOID*, PUINT) = nullptr;
};

// The libraries are loaded from the system folder and kept for the process.
const TLateBindings& LateBindings() {
  static const TLateBindings bindings = [] {
    TLateBindings b;
    const HMODULE wintrust = winroutines::LoadSystemLibrary("wintrust.dll");
    BindProc(b.WinVerifyTrust, wintrust, "WinVerifyTrust");
    BindProc(b.WTHelperProvDataFromStateData, wintrust, "WTHelperProvDataFromStateData");
    BindProc(b.WTHelperGetProvSignerFromChain, wintrust, "WTHelperGetProvSignerFromChain");
    BindProc(b.WTHelperGetProvCertFromChain, wintrust, "WTHelperGetProvCertFromChain");
    const HMODULE crypt32 = winroutines::LoadSystemLibrary("crypt32.dll");
    BindProc(b.CertGetNameStringW, crypt32, "CertGetNameStringW");
    BindProc(b.CertGetCertificateContextProperty, crypt32, "CertGetCertificateContextProperty");
    const HMODULE version = winroutines::LoadSystemLibrary("version.dll");
    BindProc(b.GetFileVersionInfoSizeW, version, "GetFileVersionInfoSizeW");
    BindProc(b.GetFileVersionInfoW, version, "GetFileVersionInfoW");
    BindProc(b.VerQueryValueW, version, "VerQueryValueW");
    return b;
  }();
  return bindings;
}

bool ReadFrameBounds(HWND window, RECT& bounds) {
  if (!IsCompositionEnabled()) return false;
  return SUCCEEDED(GetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof(bounds)));
}

// Whether the window's thread is another than ours: such a window is only sent messages with a
// time-out and moved with the asynchronous forms.
bool IsForeignThreadWindow(HWND window) {
  return ::GetWindowThreadProcessId(window, nullptr) != ::GetCurrentThreadId();
}

// Whether a synchronous call that sends to the window (a style change) may be made: a window of
// our thread, or one whose thread is not hung and answers a probe within a short time.
bool MaySendTo(HWND window) {
  constexpr UINT kProbeTimeoutMs = 500;
  if (!::IsWindow(window)) return false;
  if (!IsForeignThreadWindow(window)) return true;
  if (IsWindowHung(window)) return false;
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kProbeTimeoutMs, &answer) !=
         0;
}

RECT MapBounds(TMonitorHandle monitor, const RECT& bounds) {
  TPoint corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
  MapPhysicalToLogicalPoints(monitor, corners, 2);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

}  // namespace

// --- Transparency --------------------------------------------------------------------------

BYTE TransparencyToAlpha(int percent) {
  percent = std::clamp(percent, 0, 100);
  return static_cast<BYTE>((100 - percent) * 255 / 100);
}

bool SetWindowTransparency(HWND window, int percent) {
  if (!MaySendTo(window)) return false;
  const LONG exStyle = ::GetWindowLongA(window, GWL_EXSTYLE);
  if (!(exStyle & WS_EX_LAYERED)) {
    const LONG newStyle = exStyle | WS_EX_LAYERED;
    if (IsConsoleWindow(window)) {
      // The console's own helper sets the style in the console process; it is asked with a
      // time-out, as every message to a foreign window.
      DWORD_PTR result = 0;
      ::SendMessageTimeoutA(window, RegisterSharedMessages().ConsolePatchMessage, 9,
                            static_cast<LPARAM>(newStyle), SMTO_ABORTIFHUNG | SMTO_BLOCK, 1000, &result);
    } else {
      ::SetWindowLongA(window, GWL_EXSTYLE, newStyle);
    }
  }
  COLORREF key = RGB(0, 0, 0);
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!CallGetLayeredWindowAttributes(window, &key, &alpha, &flags)) {
    key = RGB(0, 0, 0);
    flags = 0;
  }
  ::SetLayeredWindowAttributes(window, key, TransparencyToAlpha(percent), flags | LWA_ALPHA);
  if (GetNormalizedWindowClassName(window) == "BaseBar")
    ::RedrawWindow(
        window, nullptr, nullptr,
        RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  return true;
}

int HiddenParkLeft(const RECT& virtualScreen, int width) {
  return virtualScreen.left - width - 50;
}

bool SetWindowTransparencyAnyState(HWND window, int percent) {
  if (::IsWindowVisible(window)) return SetWindowTransparency(window, percent);
  if (!MaySendTo(window)) return false;
  RECT r;
  if (!::GetWindowRect(window, &r)) return false;
  // A foreign window's thread moves and shows it when it comes to it: we never wait for it.
  const bool foreign = IsForeignThreadWindow(window);
  const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING |
                     SWP_DEFERERASE | (foreign ? SWP_ASYNCWINDOWPOS : 0);
  const auto show = [&](int command) { foreign ? ::ShowWindowAsync(window, command) : ::ShowWindow(window, command); };
  // Parked left of the whole virtual screen: left of the primary monitor may be another one.
  const RECT screen{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  ::SetWindowPos(window, nullptr, HiddenParkLeft(screen, r.right - r.left), r.top, 0, 0, flags);
  show(SW_SHOW);
  const bool result = SetWindowTransparency(window, percent);
  show(SW_HIDE);
  ::SetWindowPos(window, nullptr, r.left, r.top, 0, 0, flags);
  return result;
}

bool GetLayeredTransparency(HWND window, int& percent) {
  percent = 0;
  const DWORD errorBefore = ::GetLastError();
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!CallGetLayeredWindowAttributes(window, &key, &alpha, &flags)) {
    if (errorBefore == 0) ::SetLastError(0);
    return false;
  }
  if (flags & LWA_ALPHA) percent = 100 - RoundEven(alpha / 255.0 * 100.0);
  return (flags & LWA_COLORKEY) != 0;
}

int GetWindowTransparency(HWND window) {
  int percent = 0;
  GetLayeredTransparency(window, percent);
  return percent;
}

// --- Processes -----------------------------------------------------------------------------

TUniqueHandle OpenWindowProcess(HWND window, DWORD access) {
  if (!window) return TUniqueHandle();
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  if (!pid) return TUniqueHandle();
  return TUniqueHandle(::OpenProcess(access, FALSE, pid));
}

DWORD GetWindowProcessPriority(HWND window) {
  TUniqueHandle process = OpenWindowProcess(window, PROCESS_QUERY_INFORMATION);
  return process ? ::GetPriorityClass(process.get()) : 0;
}

bool SetWindowProcessPriority(HWND window, DWORD priorityClass) {
  if (!priorityClass) return false;
  TUniqueHandle process = OpenWindowProcess(window, PROCESS_SET_INFORMATION);
  return process && ::SetPriorityClass(process.get(), priorityClass);
}

bool GetWindowProcessAffinity(HWND window, DWORD_PTR& processMask, DWORD_PTR& systemMask) {
  processMask = systemMask = 0;
  TUniqueHandle process = OpenWindowProcess(window, PROCESS_QUERY_INFORMATION);
  return process && ::GetProcessAffinityMask(process.get(), &processMask, &systemMask);
}

bool SetWindowProcessAffinity(HWND window, DWORD_PTR mask) {
  if (!mask) return false;
  TUniqueHandle process = OpenWindowProcess(window, PROCESS_SET_INFORMATION);
  return process && ::SetProcessAffinityMask(process.get(), mask);
}

// --- Texts ---------------------------------------------------------------------------------

bool GetTextExtent(const std::string& text, HFONT font, SIZE& size) {
  size = SIZE{};
  return MeasureWithFont(font, [&](HDC dc) {
    const std::wstring wide = AnsiTextToWide(text);
    return ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size) != FALSE;
  });
}

bool GetTextExtentW(const std::wstring& text, HFONT font, SIZE& size) {
  size = SIZE{};
  return MeasureWithFont(font, [&](HDC dc) {
    return ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size) != FALSE;
  });
}

int GetTextWidthWithMargin(const std::string& text, HFONT font) {
  SIZE size;
  GetTextExtent(text, font, size);
  return size.cx + ::MulDiv(25, GetScreenDpi(), 96);
}

std::wstring EllipsizeText(HWND window, const std::wstring& text, int charCount, bool pathEllipsis) {
  const HDC dc = ::GetWindowDC(window);
  if (!dc) return text;
  const HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  const std::wstring sample(static_cast<size_t>(std::max(charCount, 0)), L'M');
  RECT r{0, 0, 0, 0};
  ::DrawTextW(dc, sample.c_str(), static_cast<int>(sample.size()), &r,
              DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  // 260 characters of text; the system may write up to four more when it ellipsizes in place.
  wchar_t buffer[260 + 4] = {};
  const size_t length = std::min<size_t>(text.size(), 259);
  std::wmemcpy(buffer, text.c_str(), length);
  RECT bounds{0, 0, r.right - r.left, r.bottom - r.top};
  ::DrawTextW(dc, buffer, -1, &bounds,
              DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX | DT_MODIFYSTRING |
                  (pathEllipsis ? DT_PATH_ELLIPSIS : DT_WORD_ELLIPSIS));
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return std::wstring(buffer, wcsnlen(buffer, 260 + 3));
}

std::string Int32ToHex(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  return StrToHex(std::string_view(bytes, 4));
}

int32_t HexToInt32(const std::string& text) {
  if (text.size() != 8) return 0;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return 0;
    value |= static_cast<uint32_t>(high * 16 + low) << (8 * i);
  }
  return static_cast<int32_t>(value);
}

void CopyTextToClipboard(const std::string& text) {
  if (!::OpenClipboard(nullptr)) return;
  ::EmptyClipboard();
  if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1)) {
    if (void* p = ::GlobalLock(block)) {
      std::memcpy(p, text.data(), text.size());
      ::GlobalUnlock(block);
      if (!::SetClipboardData(CF_TEXT, block)) ::GlobalFree(block);
    } else {
      ::GlobalFree(block);
    }
  }
  ::CloseClipboard();
}

std::wstring GetFileVersionString(const std::wstring& file, const std::wstring& valueName) {
  const auto& b = LateBindings();
  if (!b.GetFileVersionInfoSizeW || !b.GetFileVersionInfoW || !b.VerQueryValueW) return {};
  if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  DWORD handle = 0;
  const DWORD size = b.GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return {};
  std::vector<BYTE> data(size);
  if (!b.GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return {};
  void* translation = nullptr;
  UINT translationLength = 0;
  if (!b.VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translation, &translationLength) ||
      translationLength < 4)
    return {};
  WORD language = 0, codePage = 0;
  std::memcpy(&language, translation, 2);
  std::memcpy(&codePage, static_cast<BYTE*>(translation) + 2, 2);
  wchar_t prefix[40];
  std::swprintf(prefix, 40, L"\\StringFileInfo\\%04x%04x\\", language, codePage);
  void* value = nullptr;
  UINT valueLength = 0;
  if (!b.VerQueryValueW(data.data(), (prefix + valueName).c_str(), &value, &valueLength) || !value) return {};
  // The length counts characters and may include the terminator; the text never runs past it.
  const wchar_t* text = static_cast<const wchar_t*>(value);
  std::wstring result(text, wcsnlen(text, valueLength));
  const size_t first = result.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  const size_t last = result.find_last_not_of(L" \t");
  return result.substr(first, last - first + 1);
}

namespace {
std::mutex gPublisherLock;
std::wstring gTrustedPublisher = kDefaultTrustedPublisher;

// The subject name and SHA-1 thumbprint (upper-case hexadecimal) of the verified file's signer.
bool ReadSigner(HANDLE stateData, std::wstring& subject, std::wstring& thumbprint) {
  const TLateBindings& b = LateBindings();
  if (!b.WTHelperProvDataFromStateData || !b.WTHelperGetProvSignerFromChain || !b.WTHelperGetProvCertFromChain ||
      !b.CertGetNameStringW || !b.CertGetCertificateContextProperty)
    return false;
  CRYPT_PROVIDER_DATA* data = b.WTHelperProvDataFromStateData(stateData);
  CRYPT_PROVIDER_SGNR* signer = data ? b.WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
  CRYPT_PROVIDER_CERT* cert = signer ? b.WTHelperGetProvCertFromChain(signer, 0) : nullptr;
  if (!cert || !cert->pCert) return false;
  wchar_t name[512] = {};
  if (b.CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512) <= 1) return false;
  subject = name;
  BYTE hash[20] = {};
  DWORD size = sizeof(hash);
  if (!b.CertGetCertificateContextProperty(cert->pCert, CERT_SHA1_HASH_PROP_ID, hash, &size) || size != 20)
    return false;
  thumbprint.clear();
  for (BYTE v : hash) {
    thumbprint += L"0123456789ABCDEF"[v >> 4];
    thumbprint += L"0123456789ABCDEF"[v & 15];
  }
  return true;
}
}  // namespace

void SetTrustedPublisher(const std::wstring& subjectOrThumbprint) {
  std::lock_guard<std::mutex> guard(gPublisherLock);
  gTrustedPublisher = subjectOrThumbprint;
}

std::wstring GetTrustedPublisher() {
  std::lock_guard<std::mutex> guard(gPublisherLock);
  return gTrustedPublisher;
}

bool SignerMatchesPublisher(const std::wstring& subject, const std::wstring& thumbprint,
                            const std::wstring& publisher) {
  if (publisher.empty()) return false;
  // A thumbprint may be written with blanks and in either case.
  std::wstring compact;
  for (wchar_t c : publisher)
    if (c != L' ') compact += c;
  if (!thumbprint.empty() && SameTextNoCase(compact, thumbprint)) return true;
  return !subject.empty() && SameTextNoCase(subject, publisher);
}

bool VerifyFileSignature(const std::wstring& file) {
  const auto winVerifyTrust = LateBindings().WinVerifyTrust;
  if (!winVerifyTrust) return false;
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof(fileInfo);
  fileInfo.pcwszFilePath = file.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  // The whole policy: the file's hash, the signature and the signer's certificate chain to a
  // trusted root, with revocation checked for the chain below the root.
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG result = winVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // A valid signature is not enough: anybody can sign. The signer must be our publisher.
  std::wstring subject, thumbprint;
  const bool signer = result == ERROR_SUCCESS && ReadSigner(data.hWVTStateData, subject, thumbprint) &&
                      SignerMatchesPublisher(subject, thumbprint, GetTrustedPublisher());
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  winVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return signer;
}

bool LoadStringFromModule(HMODULE module, UINT id, std::wstring& text, int capacity) {
  text.clear();
  if (capacity <= 0) return false;
  std::vector<wchar_t> buffer(static_cast<size_t>(capacity) + 1, L'\0');
  const int n = ::LoadStringW(module, id, buffer.data(), capacity);
  if (n <= 0) return false;
  text.assign(buffer.data(), static_cast<size_t>(std::min(n, capacity)));
  return true;
}

bool LoadModuleString(const std::string& moduleName, UINT id, std::wstring& text, int capacity) {
  text.clear();
  if (HMODULE loaded = ::GetModuleHandleA(moduleName.c_str()))
    return LoadStringFromModule(loaded, id, text, capacity);
  TUniqueModule module(
      ::LoadLibraryExW(AnsiTextToWide(moduleName).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!module) return false;
  return LoadStringFromModule(module.get(), id, text, capacity);
}

// --- Metrics -------------------------------------------------------------------------------

int GetScreenDpi() {
  static const int dpi = [] {
    TScreenDc screen;
    return screen.Dc ? ::GetDeviceCaps(screen.Dc, LOGPIXELSY) : 96;
  }();
  return dpi;
}

int GetMonitorDpi(HMONITOR monitor, int dpiType) {
  if (GetOSVersionFlags().AtLeast81) {
    UINT x = 0, y = 0;
    if (SUCCEEDED(CallGetDpiForMonitor(monitor, dpiType, &x, &y))) return static_cast<int>(x);
  }
  return GetScreenDpi();
}

bool GetCurrentThemeNames(std::wstring& fileName, std::wstring& colorName) {
  fileName.clear();
  colorName.clear();
  if (!ThemesAvailable()) return false;
  const auto getName = UxThemeBindings().GetCurrentThemeName;
  if (!getName) return false;
  wchar_t file[260] = {}, color[256] = {};
  if (FAILED(getName(file, 260, color, 256, nullptr, 0))) return false;
  const std::wstring path(file, wcsnlen(file, 260));
  const size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) return false;
  fileName = path.substr(slash + 1);
  std::wstring upper = fileName;
  ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  const size_t extension = upper.find(L".MSSTYLES");
  if (extension != std::wstring::npos) fileName.erase(extension, 9);
  colorName.assign(color, wcsnlen(color, 256));
  return true;
}

SIZE CaptionButtonSizeFor(int captionWidth, int captionHeight, bool themeActive,
                          const std::wstring& themeFile, const TOSVersionFlags& version,
                          bool windows10Adjustment) {
  SIZE size{captionWidth, captionHeight};
  if (!themeActive) return size;
  if (!version.AtLeastVista) {
    if (themeFile.compare(0, 10, L"Aero Style") != 0) size.cx = captionHeight;
    return size;
  }
  if ((version.IsWin8 || version.IsWin81) && SameTextNoCase(themeFile, L"AeroLite")) {
    size.cx = RoundEven(captionHeight * 1.6);
  } else if (windows10Adjustment && version.AtLeast10) {
    size.cx = RoundEven(captionWidth * 1.3) + 4;
    size.cy = RoundEven(captionHeight * 1.35) + 4;
  }
  return size;
}

void GetSystemCaptionButtonSize(bool windows10Adjustment, SIZE& size) {
  // The metrics record without its last field, as every release since 2000 accepts it.
  NONCLIENTMETRICSA metrics{};
  constexpr UINT kMetricsSize = 340;
  static_assert(sizeof(NONCLIENTMETRICSA) >= kMetricsSize);
  metrics.cbSize = kMetricsSize;
  ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, kMetricsSize, &metrics, 0);
  const auto isThemeActive = UxThemeBindings().IsThemeActive;
  const bool themed = ThemesAvailable() && isThemeActive && isThemeActive();
  std::wstring file, color;
  if (themed) GetCurrentThemeNames(file, color);
  size = CaptionButtonSizeFor(metrics.iCaptionWidth, metrics.iCaptionHeight, themed, file,
                              GetOSVersionFlags(), windows10Adjustment);
}

void GetSystemCaptionButtonInnerSize(bool windows10Adjustment, SIZE& size) {
  GetSystemCaptionButtonSize(windows10Adjustment, size);
  size.cx -= 4;
  size.cy -= 4;
}

void GetSmallCaptionButtonSize(SIZE& size) {
  size.cx = ::GetSystemMetrics(SM_CXSMSIZE) - 4;
  size.cy = ::GetSystemMetrics(SM_CYSMSIZE) - 4;
}

bool IsMdiChildStyle(DWORD style, DWORD exStyle) {
  if (exStyle & WS_EX_MDICHILD) return true;
  return (style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION && !(style & WS_POPUP);
}

// --- Activation and placement --------------------------------------------------------------

HWND ForceForegroundWindow(HWND window, bool keepZOrder) {
  const HWND foreground = ::GetForegroundWindow();
  if (window == foreground) return foreground;
  // A hung window cannot come forward, and nothing here may wait for it.
  if (!::IsWindow(window) || IsWindowHung(window)) return foreground;
  const DWORD ownThread = ::GetCurrentThreadId();
  const DWORD foregroundThread = foreground ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
  if (!foreground || foregroundThread == ownThread) {
    ::SetForegroundWindow(window);
    return foreground;
  }
  const bool windowTopmost = (::GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  const bool foregroundTopmost = (::GetWindowLongA(foreground, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  // Sharing input with a hung thread would tie ours to it.
  const bool attach = !IsWindowHung(foreground);
  if (attach) ::AttachThreadInput(ownThread, foregroundThread, TRUE);
  ::SetForegroundWindow(window);
  if (attach) ::AttachThreadInput(ownThread, foregroundThread, FALSE);
  if (windowTopmost == foregroundTopmost && keepZOrder) {
    const auto async = [](HWND w) { return IsForeignThreadWindow(w) ? UINT{SWP_ASYNCWINDOWPOS} : 0u; };
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | async(window));
    ::SetWindowPos(foreground, window, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | async(foreground));
  }
  return foreground;
}

void CenterWindowInParent(HWND window, int width, HWND reference) {
  HWND ref = reference ? reference : ::GetParent(window);
  if (!ref) ref = ::GetDesktopWindow();
  RECT windowRect, refRect;
  if (!::GetWindowRect(window, &windowRect) || !::GetWindowRect(ref, &refRect)) return;
  if (width) windowRect.right = windowRect.left + width;
  const int w = windowRect.right - windowRect.left, h = windowRect.bottom - windowRect.top;
  const int left = refRect.left + ((refRect.right - refRect.left) - w) / 2;
  const int top = refRect.top + ((refRect.bottom - refRect.top) - h) / 2;
  TRect r{left, top, left + w, top + h};
  TRect work;
  GetWindowMonitorWorkRect(ref == ::GetDesktopWindow() ? window : ref, work);
  MoveRectInside(work, r);
  POINT position{r.left, r.top};
  // A child window is placed in its parent's client coordinates.
  if (::GetWindowLongA(window, GWL_STYLE) & WS_CHILD)
    if (HWND parent = ::GetParent(window)) ::ScreenToClient(parent, &position);
  ::SetWindowPos(window, HWND_TOP, position.x, position.y, w, h, 0);
}

void OffsetWindows(HWND parent, const std::vector<HWND>& windows, const TRect& delta, bool repaint) {
  for (HWND w : windows) {
    RECT r;
    if (!::GetWindowRect(w, &r)) continue;
    if (w != parent) ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    ::MoveWindow(w, r.left + delta.left, r.top + delta.top, (r.right - r.left) + delta.right,
                 (r.bottom - r.top) + delta.bottom, repaint);
  }
}

bool IsWindowHung(HWND window) {
  return ::IsWindow(window) && ::IsHungAppWindow(window);
}

void FillGradientRect(HDC dc, const RECT& rect, BYTE topLevel, BYTE bottomLevel) {
  if (topLevel == bottomLevel) {
    TUniqueGdiObject brush(::CreateSolidBrush(RGB(topLevel, topLevel, topLevel)));
    ::FillRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
    return;
  }
  TRIVERTEX vertices[2] = {};
  vertices[0].x = rect.left;
  vertices[0].y = rect.top;
  vertices[0].Red = vertices[0].Green = vertices[0].Blue = static_cast<COLOR16>(topLevel << 8);
  vertices[1].x = rect.right;
  vertices[1].y = rect.bottom;
  vertices[1].Red = vertices[1].Green = vertices[1].Blue = static_cast<COLOR16>(bottomLevel << 8);
  GRADIENT_RECT gradient{0, 1};
  ::GdiGradientFill(dc, vertices, 2, &gradient, 1, GRADIENT_FILL_RECT_V);
}

bool WaitForHandle(HANDLE handle, DWORD milliseconds) {
  return ::WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0;
}

// --- Visible frame -------------------------------------------------------------------------

void GetWindowVisibleRect(HWND window, RECT& rect) {
  rect = RECT{};
  if (!::GetWindowRect(window, &rect)) return;
  RECT bounds;
  if (ReadFrameBounds(window, bounds)) ConvertFrameBounds(RECT(rect), bounds, rect);
}

void AdjustRectForFrameBounds(HWND window, RECT& rect, int factor) {
  RECT windowRect, bounds;
  if (!::GetWindowRect(window, &windowRect) || !ReadFrameBounds(window, bounds)) return;
  RECT visible;
  ConvertFrameBounds(windowRect, bounds, visible);
  rect.left += factor * (visible.left - windowRect.left);
  rect.top += factor * (visible.top - windowRect.top);
  rect.right += factor * (visible.right - windowRect.right);
  rect.bottom += factor * (visible.bottom - windowRect.bottom);
}

void ConvertFrameBounds(const RECT& windowRect, const RECT& frameBounds, RECT& out) {
  out = frameBounds;
  if (GetOSVersionFlags().AtLeast81) {
    FindFrameBoundsMonitor(windowRect, frameBounds, out);
    return;
  }
  out = MapBounds(::MonitorFromRect(&windowRect, MONITOR_DEFAULTTONEAREST), frameBounds);
}

HMONITOR FindFrameBoundsMonitor(const RECT& windowRect, const RECT& frameBounds, RECT& out) {
  out = frameBounds;
  TMonitors monitors;
  GetMonitors(monitors);
  HMONITOR best = nullptr;
  long long bestDistance = -1;
  for (TMonitorHandle m : monitors) {
    const RECT converted = MapBounds(m, frameBounds);
    const long long distance = std::llabs(static_cast<long long>(converted.left) - windowRect.left) +
                               std::llabs(static_cast<long long>(converted.top) - windowRect.top) +
                               std::llabs(static_cast<long long>(converted.right) - windowRect.right) +
                               std::llabs(static_cast<long long>(converted.bottom) - windowRect.bottom);
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<HMONITOR>(m);
      out = converted;
    }
  }
  return best;
}
