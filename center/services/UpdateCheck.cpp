#include "center/services/UpdateCheck.h"

#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>

#include "center/ControlCenterInterfaces.h"
#include "center/HtmlHelpRoutines.h"
#include "center/services/DialogDefaults.h"
#include "center/services/UpdateCheckIds.h"
#include "center/services/UpdateRules.h"
#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/InitLog.h"
#include "support/RegistryRoutines.h"
#include "support/Routines.h"
#include "support/WinFuncsPlacement.h"

#ifndef ZQ_SETUP_SIGNER_PINS
#define ZQ_SETUP_SIGNER_PINS ""
#endif

namespace {

std::mutex gLock;
std::vector<std::string> gPins;
bool gPinsSet = false;
std::function<bool(const std::wstring&)> gTrustCheck;
std::string gFolderBase;
std::string gProgramFolder;
bool gProgramFolderSet = false;
std::string gPendingVersion, gPendingPath;

TUpdateCheckerPtr gActiveChecker;
HWND gDialog = nullptr;

std::string Text(const char* key, const char* def) { return GetLanguageString(key, def); }

// The language variables are expanded before the value goes in, so that a value from outside
// is shown as it stands.
std::string Format(const std::string& pattern, const std::string& value) {
  std::string text = ExpandLanguageText(pattern, false);
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string LastErrorText(DWORD code) {
  char buffer[1000] = {};
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   buffer, sizeof(buffer) - 1, nullptr);
  std::string text(buffer, std::min<DWORD>(n, sizeof(buffer) - 1));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text.empty() ? "Error " + std::to_string(code) : text;
}

bool IsReparsePoint(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsPlainFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(AnsiTextToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string CurrentUserSid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  TUniqueHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0 || size > 4096) return {};
  std::vector<BYTE> buffer(size);
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
  std::string sid = text;
  ::LocalFree(text);
  return sid;
}

// A folder only this user, SYSTEM and the administrators can reach: the setups in it are run
// later, so nobody else may plant or change one.
bool CreatePrivateFolder(const std::string& path) {
  if (IsReparsePoint(path)) return false;
  if (IsPlainFolder(path)) return true;
  const std::string sid = CurrentUserSid();
  if (sid.empty()) return false;
  const std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + sid + ")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  const bool created = ::CreateDirectoryW(AnsiTextToWide(path).c_str(), &attributes) != 0;
  ::LocalFree(descriptor);
  return (created || ::GetLastError() == ERROR_ALREADY_EXISTS) && IsPlainFolder(path);
}

std::string LocalAppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path)))
    return {};
  return WideToAnsiText(path);
}

std::string ToHex(const BYTE* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string Sha256Hex(const BYTE* data, DWORD size) {
  HCRYPTPROV provider = 0;
  if (!::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return {};
  std::string result;
  HCRYPTHASH hash = 0;
  if (::CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
    BYTE digest[32] = {};
    DWORD length = sizeof(digest);
    if (::CryptHashData(hash, data, size, 0) && ::CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) &&
        length == 32)
      result = ToHex(digest, 32);
    ::CryptDestroyHash(hash);
  }
  ::CryptReleaseContext(provider, 0);
  return result;
}

std::string NowAsDayText() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  SYSTEMTIME utc{}, local{};
  ::FileTimeToSystemTime(&now, &utc);
  ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  double days = 0;
  ::SystemTimeToVariantTime(&local, &days);
  char text[64] = {};
  std::snprintf(text, sizeof(text), "%.6f", days);
  return text;
}

bool OptionValue(const IBOMObjectPtr& registry, const char* name, std::string& value) {
  auto item = registry ? registry->FindObject(name) : nullptr;
  if (!item) return false;
  value = item->GetParamStr("ParamValue", value);
  return true;
}

bool ParseBoolText(const std::string& text, bool def) {
  if (SameTextAscii(text, "True")) return true;
  if (SameTextAscii(text, "False")) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return (end && end != text.c_str()) ? value != 0 : def;
}

}  // namespace

// ---- Settings

void SetPinnedSetupSigners(std::vector<std::string> pins) {
  std::lock_guard<std::mutex> guard(gLock);
  for (auto& pin : pins) pin = AsciiLowerCase(pin);
  gPins = std::move(pins);
  gPinsSet = true;
}

std::vector<std::string> GetPinnedSetupSigners() {
  std::lock_guard<std::mutex> guard(gLock);
  if (gPinsSet) return gPins;
  std::vector<std::string> pins;
  std::string all = ZQ_SETUP_SIGNER_PINS;
  size_t start = 0;
  while (start <= all.size()) {
    const size_t end = std::min(all.find(';', start), all.size());
    const std::string pin(TrimText(std::string_view(all).substr(start, end - start)));
    if (!pin.empty()) pins.push_back(AsciiLowerCase(pin));
    start = end + 1;
  }
  return pins;
}

void SetSetupTrustCheck(std::function<bool(const std::wstring&)> check) {
  std::lock_guard<std::mutex> guard(gLock);
  gTrustCheck = std::move(check);
}

void SetUpdatesFolderBase(const std::string& folder) {
  std::lock_guard<std::mutex> guard(gLock);
  gFolderBase = folder;
}

void SetSetupProgramFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(gLock);
  gProgramFolder = folder;
  gProgramFolderSet = true;
}

// ---- Setups

std::string GetUpdatesFolder() {
  std::string base;
  {
    std::lock_guard<std::mutex> guard(gLock);
    base = gFolderBase;
  }
  if (base.empty()) base = LocalAppDataFolder();
  if (base.empty()) return {};
  const std::string product = GetProductDataFolderIn(base, false);
  if (product.empty()) return {};
  const std::string updates = product + "Updates";
  if (!CreatePrivateFolder(updates)) return {};
  return updates + "\\";
}

std::string GetUpdateSetupPath(const std::string& version) {
  if (!IsSafeVersionFolderName(version)) return {};
  const std::string updates = GetUpdatesFolder();
  if (updates.empty()) return {};
  const std::string folder = updates + version;
  if (!CreatePrivateFolder(folder)) return {};
  return folder + "\\" + kSetupFileName;
}

std::string GetSetupSignerKeyHash(const std::wstring& path) {
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  DWORD encoding = 0, contentType = 0, formatType = 0;
  if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &store, &message,
                          nullptr))
    return {};
  std::string result;
  DWORD size = 0;
  if (::CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size) && size > 0 && size < 65536) {
    std::vector<BYTE> info(size);
    if (::CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, info.data(), &size)) {
      const auto* certInfo = reinterpret_cast<CERT_INFO*>(info.data());
      CERT_INFO search{};
      search.Issuer = certInfo->Issuer;
      search.SerialNumber = certInfo->SerialNumber;
      PCCERT_CONTEXT cert = ::CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                         CERT_FIND_SUBJECT_CERT, &search, nullptr);
      if (cert) {
        DWORD encodedSize = 0;
        if (::CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &cert->pCertInfo->SubjectPublicKeyInfo,
                                nullptr, &encodedSize) &&
            encodedSize > 0 && encodedSize < 65536) {
          std::vector<BYTE> encoded(encodedSize);
          if (::CryptEncodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &cert->pCertInfo->SubjectPublicKeyInfo,
                                  encoded.data(), &encodedSize))
            result = Sha256Hex(encoded.data(), encodedSize);
        }
        ::CertFreeCertificateContext(cert);
      }
    }
  }
  ::CryptMsgClose(message);
  ::CertCloseStore(store, 0);
  return result;
}

TUniqueFile OpenProductSetup(const std::string& path) {
  if (path.empty() || IsReparsePoint(path)) return TUniqueFile();
  // Readers only: no writer, no rename and no delete until the handle is closed, so the file that
  // was checked is the file that runs.
  TUniqueFile file(::CreateFileW(AnsiTextToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
  if (!file) return TUniqueFile();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return TUniqueFile();
  const std::wstring wide = Wide(path);
  std::function<bool(const std::wstring&)> trust;
  {
    std::lock_guard<std::mutex> guard(gLock);
    trust = gTrustCheck;
  }
  if (!(trust ? trust(wide) : VerifyFileSignature(wide))) return TUniqueFile();
  const std::string signer = GetSetupSignerKeyHash(wide);
  const auto pins = GetPinnedSetupSigners();
  if (signer.empty() || std::find(pins.begin(), pins.end(), signer) == pins.end()) return TUniqueFile();
  auto same = [](const std::wstring& a, const wchar_t* b) { return ::lstrcmpiW(a.c_str(), b) == 0; };
  if (!same(GetFileVersionString(wide, L"CompanyName"), L"Velmora Tools") ||
      !same(GetFileVersionString(wide, L"ProductName"), L"Zelquar"))
    return TUniqueFile();
  return file;
}

bool IsProductSetup(const std::string& path) { return static_cast<bool>(OpenProductSetup(path)); }

// ---- The center's routines

void GetPendingUpdate(std::string& version, std::string& setupPath) {
  std::lock_guard<std::mutex> guard(gLock);
  version = gPendingVersion;
  setupPath = gPendingPath;
}

void SetPendingUpdate(const std::string& version, const std::string& setupPath) {
  std::lock_guard<std::mutex> guard(gLock);
  gPendingVersion = version;
  gPendingPath = setupPath;
}

bool FindPendingUpdate() {
  bool enabled = true;
  if (RegistryReadBool(HKEY_CURRENT_USER, kProductRegistryKey, "AutoUpdateEnabled", enabled) && !enabled)
    return false;
  bool betas = false;
  if (!RegistryReadBool(HKEY_CURRENT_USER, kProductRegistryKey, "AutoUpdateCheckForBetas", betas)) betas = false;
  const std::string updates = GetUpdatesFolder();
  if (updates.empty()) return false;
  WIN32_FIND_DATAW found{};
  TUniqueFind find(::FindFirstFileW(AnsiTextToWide(updates + "*").c_str(), &found));
  if (!find) return false;
  const int32_t current = VersionToNumber(kProductVersion, 0);
  int32_t best = current;
  std::string bestName, bestPath;
  do {
    const std::string name = WideToAnsiText(found.cFileName);
    if (name == "." || name == ".." || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsSafeVersionFolderName(name))
      continue;
    if (!betas && AsciiLowerCase(name).find(" beta ") != std::string::npos) continue;
    try {
      const int32_t version = VersionToNumber(name, 0);
      if (version <= best) continue;
      const std::string setup = updates + name + "\\" + kSetupFileName;
      if (!IsProductSetup(setup)) continue;
      best = version;
      bestName = name;
      bestPath = setup;
    } catch (...) {
      // One broken folder does not hide the others.
    }
  } while (::FindNextFileW(find.get(), &found));
  if (bestName.empty()) return false;
  SetPendingUpdate(bestName, bestPath);
  return true;
}

namespace {

std::string SetupProgramFolder() {
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (gProgramFolderSet) return gProgramFolder;
  }
  return GetCenterProgramFolder();
}

}  // namespace

bool RunUpdateInstaller(bool verySilent, bool alwaysRunCenter) {
  std::string version, path;
  GetPendingUpdate(version, path);
  if (path.empty()) return false;
  TUniqueFile held = OpenProductSetup(path);
  if (!held) return false;
  const std::string switches =
      GetSetupSwitches(verySilent, alwaysRunCenter, SetupProgramFolder(), IsDebuggerAttached());
  const std::wstring widePath = AnsiTextToWide(path), wideSwitches = AnsiTextToWide(switches);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = widePath.c_str();
  info.lpParameters = wideSwitches.c_str();
  info.nShow = SW_SHOW;
  const bool started = ::ShellExecuteExW(&info) && reinterpret_cast<INT_PTR>(info.hInstApp) > 32;
  return started;  // the held handle closes only now
}

void RemoveUpdateRunOnce() { RegistryDeleteValue(HKEY_CURRENT_USER, kRunOnceKey, kUpdateRunOnceValue); }

bool GetInstallationTimeStamp(std::string& timeStamp) {
  timeStamp.clear();
  if (RegistryReadString(HKEY_CURRENT_USER, kProductRegistryKey, "InstallationTimeStamp", timeStamp) &&
      !timeStamp.empty())
    return true;
  timeStamp.clear();
  return RegistryReadString(HKEY_LOCAL_MACHINE, kProductRegistryKey, "InstallationTimeStamp", timeStamp) &&
         !timeStamp.empty();
}

// ---- The checker

namespace {

constexpr UINT kMsgLinkClicked = WM_APP + 1002;
constexpr UINT kMsgStatusPosted = WM_APP + 1003;
constexpr char kSettingsContext[] =
    "\\MainWindowUIContext={\\control={\\name=window_oneof\\context={\\params={\\CurrentChild=main_window_container}"
    "\\control={\\name=main_window_container/main_navigation_panel/navigation_panel\\context={\\params={"
    "\\CurrentPage=options_page}\\control={\\name=options_page/navigation_tree\\context={\\params={"
    "\\CurrentPath=CheckForUpdatesOptions}}}}}}}\\control={\\name=/UI/main_wnd\\context={\\params={"
    "\\ActiveControl=main_control/main_oneof/check_for_updates_options_panel/auto_check_enabled}}}}";

struct TDialogResources {
  HFONT LinkFont = nullptr;
  HFONT BoldFont = nullptr;
  HCURSOR Hand = nullptr;
  HICON MainIcon = nullptr;
  HICON UpdateIcon = nullptr;
  WNDPROC LinkProc = nullptr;
  POINT Press{};
  bool Pressed = false;
};
TDialogResources gRes;

void FreeDialogResources() {
  if (gRes.LinkFont) ::DeleteObject(gRes.LinkFont);
  if (gRes.BoldFont) ::DeleteObject(gRes.BoldFont);
  if (gRes.MainIcon) ::DestroyIcon(gRes.MainIcon);
  if (gRes.UpdateIcon) ::DestroyIcon(gRes.UpdateIcon);
  gRes = TDialogResources();
}

// The dialog's texts pass in Unicode: a language text or an address beyond the code page would
// turn into "?" through the ANSI calls.
std::string WindowTextOf(HWND control) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return WideToAnsiText(text);
}

void SetItemText(HWND dialog, int id, const std::string& text) {
  ::SetDlgItemTextW(dialog, id, AnsiTextToWide(text).c_str());
}

void CreateDialogFonts(HWND dialog) {
  if (gRes.LinkFont) ::DeleteObject(gRes.LinkFont);
  if (gRes.BoldFont) ::DeleteObject(gRes.BoldFont);
  gRes.LinkFont = gRes.BoldFont = nullptr;
  HFONT font = reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0));
  LOGFONTA log{};
  if (!font || !::GetObjectA(font, sizeof(log), &log)) return;
  LOGFONTA underlined = log;
  underlined.lfUnderline = TRUE;
  gRes.LinkFont = ::CreateFontIndirectA(&underlined);
  LOGFONTA bold = log;
  bold.lfWeight = FW_BOLD;
  bold.lfHeight += bold.lfHeight < 0 ? -2 : 2;
  gRes.BoldFont = ::CreateFontIndirectA(&bold);
  ::SendDlgItemMessageA(dialog, IDC_UPDATE_LINK, WM_SETFONT, reinterpret_cast<WPARAM>(gRes.LinkFont), TRUE);
}

SIZE MeasureText(HWND control, HFONT font, const std::string& text, int wrapWidth) {
  SIZE size{0, 0};
  HDC dc = ::GetDC(control);
  if (!dc) return size;
  HGDIOBJ old = ::SelectObject(dc, font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
  RECT rect{0, 0, wrapWidth, 0};
  const UINT flags = DT_CALCRECT | DT_NOPREFIX | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  const std::wstring wide = AnsiTextToWide(text);
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect, flags);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  size.cx = rect.right - rect.left;
  size.cy = rect.bottom - rect.top;
  return size;
}

RECT ChildRect(HWND dialog, int id) {
  RECT rect{};
  HWND child = ::GetDlgItem(dialog, id);
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

// Grows the dialog so that the status and link texts fit, then places the default and Settings
// buttons right to left, each as wide as its caption.
void LayoutUpdateDialog(HWND dialog) {
  HWND status = ::GetDlgItem(dialog, IDC_UPDATE_STATUS), link = ::GetDlgItem(dialog, IDC_UPDATE_LINK);
  HFONT font = reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0));
  auto textOf = [](HWND control) { return WindowTextOf(control); };
  auto toLayout = [&](int id) {
    const RECT r = ChildRect(dialog, id);
    return TLayoutRect{r.left, r.top, r.right, r.bottom};
  };
  TUpdateDialogLayout layout;
  layout.Status = toLayout(IDC_UPDATE_STATUS);
  layout.Link = toLayout(IDC_UPDATE_LINK);
  layout.OK = toLayout(IDOK);
  layout.Cancel = toLayout(IDCANCEL);
  layout.Settings = toLayout(IDC_UPDATE_SETTINGS);
  RECT client{};
  ::GetClientRect(dialog, &client);
  layout.ClientWidth = client.right;
  HWND ok = ::GetDlgItem(dialog, IDOK), settings = ::GetDlgItem(dialog, IDC_UPDATE_SETTINGS);
  layout.OKVisible = ::IsWindowVisible(ok) != 0;
  layout.SettingsVisible = ::IsWindowVisible(settings) != 0;
  layout.OKWidth = GetTextWidthWithMargin(textOf(ok), font);
  layout.SettingsWidth = GetTextWidthWithMargin(textOf(settings), font);
  const SIZE wrapped = MeasureText(status, font, textOf(status), layout.Status.Right - layout.Status.Left);
  // The link's own visibility: an answer may come before the dialog itself shows, and then no
  // child of it counts as visible.
  const bool linkShown = (::GetWindowLongW(link, GWL_STYLE) & WS_VISIBLE) != 0;
  SIZE oneLine =
      linkShown ? MeasureText(link, gRes.LinkFont ? gRes.LinkFont : font, textOf(link), 0) : SIZE{0, 0};
  // The link is an edit box: its text starts after the left margin, and the right margin and
  // the caret take room too, or the address ends cut.
  if (oneLine.cx > 0) {
    const DWORD margins = static_cast<DWORD>(::SendMessageA(link, EM_GETMARGINS, 0, 0));
    oneLine.cx += LOWORD(margins) + HIWORD(margins) + 2 * ::GetSystemMetrics(SM_CXBORDER);
  }
  LayoutUpdateDialogRects(layout, wrapped.cx, wrapped.cy, oneLine.cx);
  auto place = [&](int id, const TLayoutRect& r) {
    ::MoveWindow(::GetDlgItem(dialog, id), r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, FALSE);
  };
  place(IDC_UPDATE_STATUS, layout.Status);
  place(IDC_UPDATE_LINK, layout.Link);
  place(IDOK, layout.OK);
  place(IDCANCEL, layout.Cancel);
  place(IDC_UPDATE_SETTINGS, layout.Settings);
  if (layout.GrowWidth > 0 || layout.GrowHeight > 0) {
    RECT window{};
    ::GetWindowRect(dialog, &window);
    ::SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + layout.GrowWidth,
                   window.bottom - window.top + layout.GrowHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::InvalidateRect(dialog, nullptr, TRUE);
}

namespace {

LRESULT CALLBACK LinkClickWndProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    if (message == WM_LBUTTONDOWN) {
      gRes.Press = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      gRes.Pressed = true;
    } else if (message == WM_LBUTTONUP && gRes.Pressed) {
      gRes.Pressed = false;
      const POINT up{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      const int dx = up.x - gRes.Press.x, dy = up.y - gRes.Press.y;
      HFONT font = gRes.LinkFont;
      const SIZE size = MeasureText(control, font, WindowTextOf(control), 0);
      const RECT textRect{0, 0, size.cx, size.cy};
      if (dx * dx + dy * dy < 25 && ::PtInRect(&textRect, up))
        ::PostMessageA(::GetParent(control), kMsgLinkClicked, 0, reinterpret_cast<LPARAM>(control));
    } else if (message == WM_SETCURSOR && gRes.Hand) {
      ::SetCursor(gRes.Hand);
      return TRUE;
    }
  } catch (...) {
  }
  return ::CallWindowProcW(gRes.LinkProc, control, message, wParam, lParam);
}

void OpenDialogLink(HWND dialog, HWND control) {
  const std::string text = WindowTextOf(control);
  // Only addresses the loader itself would fetch are handed to the browser.
  if (IsAllowedAddress(text)) OpenURL(text);
  if (::GetDlgCtrlID(control) == IDC_UPDATE_LINK) ::PostMessageA(dialog, WM_CLOSE, 0, 0);
}

TUpdateChecker* CheckerOf(HWND dialog) {
  return reinterpret_cast<TUpdateChecker*>(::GetWindowLongPtrA(dialog, DWLP_USER));
}

INT_PTR CALLBACK UpdateDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    switch (message) {
      case WM_INITDIALOG: {
        gDialog = dialog;
        ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        auto* checker = reinterpret_cast<TUpdateChecker*>(lParam);
        // The tray's check is owned by the center's hidden window: centred on that it would sit at
        // the screen's corner; a hidden or minimised owner gives the screen instead.
        const HWND owner = checker->OwnerWindow;
        const bool ownerShown = owner && ::IsWindowVisible(owner) && !::IsIconic(owner);
        CenterWindowInParent(dialog, 0, ownerShown ? owner : ::GetDesktopWindow());
        ::SetWindowTextW(dialog, AnsiTextToWide(Text("CUF_Caption", "Check for updates")).c_str());
        HINSTANCE instance = ::GetModuleHandleA(nullptr);
        gRes.MainIcon = static_cast<HICON>(::LoadImageA(instance, "MAINICON", IMAGE_ICON, 32, 32, 0));
        gRes.UpdateIcon = static_cast<HICON>(::LoadImageA(instance, "UPDATE_ICON", IMAGE_ICON, 0, 0, 0));
        gRes.Hand = ::LoadCursor(nullptr, IDC_HAND);
        if (gRes.MainIcon) {
          ::SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(gRes.MainIcon));
          ::SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(gRes.MainIcon));
        }
        ::ShowWindow(::GetDlgItem(dialog, IDC_UPDATE_LINK), SW_HIDE);
        ::ShowWindow(::GetDlgItem(dialog, IDOK), SW_HIDE);
        CreateDialogFonts(dialog);
        HWND link = ::GetDlgItem(dialog, IDC_UPDATE_LINK);
        gRes.LinkProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(link, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LinkClickWndProc)));
        // The Settings button opens the configuration program, which only the center can ask for.
        const bool center = std::dynamic_pointer_cast<ICCApplication>(checker->Application) != nullptr;
        ::ShowWindow(::GetDlgItem(dialog, IDC_UPDATE_SETTINGS), center ? SW_SHOW : SW_HIDE);
        // Enter takes Cancel (Close once the check has ended), the button with the focus: the
        // template's default is the Update button, hidden until an update is offered.
        SetDialogDefaultButton(dialog, IDCANCEL);
        ::SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        checker->DialogShown();
        return FALSE;
      }
      case WM_DRAWITEM: {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (draw->CtlID != IDC_UPDATE_PICTURE) break;
        ::FillRect(draw->hDC, &draw->rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
        if (gRes.UpdateIcon) ::DrawIconEx(draw->hDC, 4, 0, gRes.UpdateIcon, 0, 0, 0, nullptr, DI_NORMAL);
        if (gRes.MainIcon) ::DrawIconEx(draw->hDC, 0, 0, gRes.MainIcon, 32, 32, 0, nullptr, DI_NORMAL);
        return TRUE;
      }
      case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(dialog, IDC_UPDATE_LINK)) {
          HDC dc = reinterpret_cast<HDC>(wParam);
          ::SetTextColor(dc, RGB(0, 0, 255));
          ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
          return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
      case kMsgLinkClicked:
        OpenDialogLink(dialog, reinterpret_cast<HWND>(lParam));
        return TRUE;
      case kMsgStatusPosted:
        if (auto* checker = CheckerOf(dialog)) checker->TakePostedStatus();
        return TRUE;
      case WM_COMMAND: {
        auto* checker = CheckerOf(dialog);
        if (!checker) break;
        auto keep = checker->shared_from_this();
        switch (LOWORD(wParam)) {
          case IDOK:
            // Only the Update button the dialog shows: an OK that comes while it is hidden (Enter
            // in a dialog without a default) would start a download nobody offered.
            if (HWND update = ::GetDlgItem(dialog, IDOK); update && ::IsWindowVisible(update) && ::IsWindowEnabled(update))
              checker->Accept();
            return TRUE;
          case IDCANCEL:
            checker->Cancel();
            return TRUE;
          case IDC_UPDATE_SETTINGS:
            if (auto app = std::dynamic_pointer_cast<ICCApplication>(checker->Application))
              app->RunConfiguratorCommand(kConfiguratorOpenMainWindow, "", kSettingsContext);
            return TRUE;
          default:
            break;
        }
        break;
      }
      case WM_CLOSE:
        if (auto* checker = CheckerOf(dialog)) {
          auto keep = checker->shared_from_this();
          checker->Cancel();
        }
        return TRUE;
      case WM_HELP:
        ShowHelpTopic(dialog, "userinterface/checkforupdates.htm");
        return TRUE;
      case WM_DPICHANGED:
        CreateDialogFonts(dialog);
        break;
      case WM_DESTROY:
        gDialog = nullptr;
        if (gRes.LinkProc)
          ::SetWindowLongPtrW(::GetDlgItem(dialog, IDC_UPDATE_LINK), GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(gRes.LinkProc));
        FreeDialogResources();
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    WriteInitLogFields({"UpdateCheck", "Dialog", "Error", e.what()});
  } catch (...) {
  }
  return FALSE;
}

}  // namespace

TUpdateChecker::TUpdateChecker(uint8_t flags, HWND owner, IBOMObjectPtr application, TUpdateFailedHandler onFailed)
    : Flags(flags), OwnerWindow(owner), Application(std::move(application)), OnFailed(std::move(onFailed)) {}

TUpdateChecker::~TUpdateChecker() {
  if (FLoader) {
    FLoader->SetOnStatus(nullptr);
    FLoader->SetOnDone(nullptr);
    FLoader->Abort();
  }
}

bool TUpdateChecker::IsManual() const { return (Flags & kUpdateManual) != 0; }

void TUpdateChecker::AfterConstruction() {
  if (IsManual()) {
    ShowDialog();
  } else if (IsInternetConnected()) {
    StartQuery();
  } else {
    Failed();
    ReleaseIfIdle();
  }
}

void TUpdateChecker::ReleaseIfIdle() {
  // An automatic check that ends with no loader and no dialog has nothing left to do.
  if (!FLoader && !gDialog && !PromptOpen && gActiveChecker.get() == this) gActiveChecker.reset();
}

void TUpdateChecker::Failed() {
  if (OnFailed) OnFailed();
}

void TUpdateChecker::Cancel() {
  if (!PromptOpen) {
    if (FLoader) {
      FLoader->SetOnStatus(nullptr);
      FLoader->SetOnDone(nullptr);
      FLoader->Abort();
      FLoader.reset();
    }
    if (gActiveChecker.get() == this) gActiveChecker.reset();
  }
  if (gDialog) ::EndDialog(gDialog, IDCANCEL);
}

void TUpdateChecker::Accept() {
  if (!PromptOpen) StartDownload();
  if (gDialog && !IsManual()) ::EndDialog(gDialog, IDOK);
}

int TUpdateChecker::ShowDialog() {
  if (gDialog) {
    ::SetForegroundWindow(gDialog);
    return 0;
  }
  auto keep = shared_from_this();
  const INT_PTR result = ::DialogBoxParamW(::GetModuleHandleA(nullptr), L"CHECK_FOR_UPDATES_DIALOG", OwnerWindow,
                                           UpdateDialogProc, reinterpret_cast<LPARAM>(this));
  return static_cast<int>(result);
}

void TUpdateChecker::DialogShown() {
  UpdateDialog();
  if (IsManual()) StartQuery();
}

void TUpdateChecker::UpdateDialog() {
  HWND dialog = gDialog;
  if (!dialog) return;
  SetItemText(dialog, IDC_UPDATE_STATUS, StatusText);
  SetItemText(dialog, IDC_UPDATE_LINK, LinkText);
  ::ShowWindow(::GetDlgItem(dialog, IDC_UPDATE_LINK), LinkText.empty() ? SW_HIDE : SW_SHOW);
  SetItemText(dialog, IDCANCEL, CancelCaption.empty() ? Text("BC_Cancel", "Cancel") : CancelCaption);
  SetItemText(dialog, IDOK, OKCaption);
  ::ShowWindow(::GetDlgItem(dialog, IDOK), OKVisible ? SW_SHOW : SW_HIDE);
  ::EnableWindow(::GetDlgItem(dialog, IDOK), OKVisible);
  SetItemText(dialog, IDC_UPDATE_SETTINGS, Text("MMDPDP_ScreensaverSettings_Caption", "Settings"));
  LayoutUpdateDialog(dialog);
}

void TUpdateChecker::TakePostedStatus() {
  std::string text;
  {
    std::lock_guard<std::mutex> guard(FStatusLock);
    text.swap(FPostedStatus);
  }
  if (text.empty()) return;
  StatusText = text;
  UpdateDialog();
}

void TUpdateChecker::LoaderStatus(const std::string& text) {
  // Runs on the loader's thread: the text goes to the dialog's thread, which shows it.
  if (!IsManual()) return;
  {
    std::lock_guard<std::mutex> guard(FStatusLock);
    FPostedStatus = Text("CUF_Status", "Status") + ": " + text;
  }
  if (HWND dialog = gDialog) ::PostMessageA(dialog, kMsgStatusPosted, 0, 0);
}

void TUpdateChecker::StartLoader(const std::string& url, bool download,
                                 void (TUpdateChecker::*done)(TURLLoaderThread&)) {
  FLoader = TURLLoaderThread::Create();
  FLoader->UserAgent = GetUserAgent();
  FLoader->Download = download;
  std::weak_ptr<TUpdateChecker> weak = shared_from_this();
  FLoader->SetOnStatus([weak](TURLLoaderThread&, const std::string& text) {
    if (auto self = weak.lock()) self->LoaderStatus(text);
  });
  FLoader->SetOnDone([weak, done](TURLLoaderThread& loader) {
    if (auto self = weak.lock()) ((*self).*done)(loader);
  });
  FLoader->Start(url);
}

namespace {

}  // namespace

std::string GetUpdateServer() {
  // The user's own address first (the Updates page sets it); empty or missing, the machine's.
  std::string server;
  if (RegistryReadString(HKEY_CURRENT_USER, kProductRegistryKey, kUpdateServerValue, server) && !TrimText(server).empty())
    return std::string(TrimText(server));
  server.clear();
  RegistryReadString(HKEY_LOCAL_MACHINE, kProductRegistryKey, kUpdateServerValue, server);
  return std::string(TrimText(server));
}

namespace {

std::string QueryAddress(const std::string& server, const std::string& mode) {
  std::string stamp;
  if (!mode.empty()) GetInstallationTimeStamp(stamp);
  const std::string shown(TrimText(server));
  return BuildUpdateQuery(shown.empty() ? GetUpdateServer() : shown, kProductVersion, GetAffiliateId(), mode, stamp);
}

}  // namespace

void TUpdateChecker::StartQuery() {
  const std::string query = QueryAddress(Server, IsManual() ? "manual" : "auto");
  if (query.empty()) {
    // No update server is configured: nothing failed, so nothing is retried; a user who asked is
    // told why there is no answer, and an automatic check leaves one line in the log.
    StatusText = Text("CUF_NoUpdateServer", "No update server is configured, so %appname% cannot check for updates.") +
                 "\r\n";
    CancelCaption = Text("BC_Close", "Close");
    if (IsManual()) {
      UpdateDialog();
    } else {
      WriteInitLogFields({"UpdateCheck", "TUpdateChecker", "Skipped", "no update server configured"});
      ReleaseIfIdle();
    }
    return;
  }
  StartLoader(query, false, &TUpdateChecker::QueryDone);
}

void TUpdateChecker::QueryDone(TURLLoaderThread& loader) {
  auto keep = shared_from_this();
  const bool succeeded = loader.Succeeded();
  const std::string data = loader.Data();
  FLoader.reset();
  PromptOpen = false;
  bool prompt = false;
  TUpdateDecision decision;
  if (succeeded) decision = DecideUpdate(data, kProductVersion, Flags);
  // An answer that names no version at all is no update description (a page of the server's, an
  // error text): "you have the latest version" would be a guess.
  const bool described = succeeded && !decision.Failed && decision.Described;
  if (described) {
    RegistryWriteString(HKEY_CURRENT_USER, kProductRegistryKey, "AutoUpdateLastCheckDateTime", NowAsDayText());
    StatusText = Text("CUF_NotUpdated", "You have the latest version of %appname%.");
    LinkText.clear();
    NewVersion.clear();
    SetupURL.clear();
    if (decision.Found) {
      LinkText = decision.Link;
      SetupURL = decision.SetupURL;
      NewVersion = decision.Version;
      StatusText = Format(decision.Beta ? Text("CUF_BetaUpdate", "A new beta version of %appname% is available: %s.")
                                        : Text("CUF_Updated", "A new version of %appname% is available: %s."),
                          decision.Version);
      OKCaption = Text("BC_UpdateNow", "Update now");
      OKVisible = true;
      prompt = decision.Prompt;
    }
    if (!decision.AdditionalInfo.empty())
      StatusText += "\r\n\r\n" + Text("CUF_AdditionalInfo", "Additional information") + ": " + decision.AdditionalInfo;
  } else if (succeeded && (!decision.Failed || data.find_first_not_of(" \t\r\n\\") != std::string::npos)) {
    // The server answered, but with text that is no update description: saying it could not be
    // reached would send the user looking for a network fault. (An empty answer stays a network
    // error.)
    StatusText = Text("CUF_BadAnswer", "The update server's answer is no update description; nothing was installed.");
    LinkText = QueryAddress(Server, "");
    Failed();
  } else {
    const std::string detail = (succeeded || data.empty()) ? std::string() : ": " + data;
    StatusText = Format(Text("CUF_NetworkError", "Could not reach the update server%s"), detail);
    LinkText = QueryAddress(Server, "");
    Failed();
  }
  StatusText += "\r\n";
  CancelCaption = Text("BC_Close", "Close");
  if (IsManual()) {
    UpdateDialog();
    return;
  }
  int result = IDOK;
  if (prompt) {
    PromptOpen = true;
    result = ShowDialog();
    PromptOpen = false;
  }
  if (result == IDCANCEL) {
    Cancel();
  } else if (result == IDOK) {
    Accept();
  }
  ReleaseIfIdle();
}

void TUpdateChecker::StartDownload() {
  OKVisible = false;
  CancelCaption.clear();
  LinkText.clear();
  if (IsManual()) UpdateDialog();
  if (SetupURL.empty() || FLoader) return;
  const std::string target = GetUpdateSetupPath(NewVersion);
  if (!target.empty() && IsProductSetup(target)) {
    UseExistingSetup = true;
    TURLLoaderThreadPtr none = TURLLoaderThread::Create();
    DownloadDone(*none);
    return;
  }
  UseExistingSetup = false;
  StartLoader(SetupURL, true, &TUpdateChecker::DownloadDone);
}

void TUpdateChecker::DownloadDone(TURLLoaderThread& loader) {
  auto keep = shared_from_this();
  bool ok = UseExistingSetup || loader.Succeeded();
  FLoader.reset();
  LinkText = IsAllowedAddress(SetupURL) ? SetupURL : std::string();
  const std::string target = GetUpdateSetupPath(NewVersion);
  std::string error;
  if (!UseExistingSetup) {
    if (ok && target.empty()) {
      error = LastErrorText(ERROR_ACCESS_DENIED);
      ok = false;
    } else if (ok) {
      // A temporary name in the same private folder, renamed only once the file is accepted.
      const std::string folder = target.substr(0, target.rfind('\\') + 1);
      const std::string temporary = folder + kProductAbbreviation + RandomHexBytes(8) + ".tmp";
      {
        TUniqueFile file(::CreateFileW(AnsiTextToWide(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        const std::string& data = loader.Data();
        DWORD written = 0;
        if (!file || !::WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) ||
            written != data.size()) {
          error = LastErrorText(::GetLastError());
          ok = false;
        }
      }
      if (ok && !IsProductSetup(temporary)) {
        error = Text("CUF_BrokenFile", "The downloaded file is not a setup program signed by the maker.");
        ok = false;
      }
      if (ok && !::MoveFileExW(AnsiTextToWide(temporary).c_str(), AnsiTextToWide(target).c_str(),
                               MOVEFILE_REPLACE_EXISTING)) {
        error = LastErrorText(::GetLastError());
        ok = false;
      }
      if (!ok) ::DeleteFileW(AnsiTextToWide(temporary).c_str());
    } else {
      const std::string detail = loader.Data().empty() ? std::string() : ": " + loader.Data();
      StatusText = Format(Text("CUF_NetworkError", "Could not reach the update server%s"), detail);
    }
  }
  if (ok && !(Flags & kUpdateRunsAtStartup)) {
    const std::string command = "\"" + target + "\" " + GetSetupSwitches(true, false, SetupProgramFolder(),
                                                                           IsDebuggerAttached());
    ok = RegistryWriteString(HKEY_CURRENT_USER, kRunOnceKey, kUpdateRunOnceValue, command);
    if (!ok) error = LastErrorText(::GetLastError());
  }
  if (ok) {
    SetPendingUpdate(NewVersion, target);
    LinkText.clear();
    StatusText = Format(Text("CUF_UpdatePending", "%appname% %s will be installed the next time it starts."), NewVersion);
  }
  if (!error.empty()) StatusText = Format(Text("CUF_UpdateError", "The update could not be prepared: %s"), error);
  if (ok) {
    if (auto app = std::dynamic_pointer_cast<ICCApplication>(Application)) app->ShowUpdateBalloonSoon();
  } else {
    Failed();
  }
  CancelCaption = Text("BC_Close", "Close");
  if (IsManual()) {
    UpdateDialog();
    if (HWND dialog = gDialog) SetDialogDefaultButton(dialog, IDCANCEL);
  } else if (!ok) {
    ShowDialog();
  }
  ReleaseIfIdle();
}

// ---- Starting a check

uint8_t ComputeUpdateFlags(bool automatic, const IBOMObjectPtr& application) {
  uint8_t flags = kUpdateConfirmBeta;
  if (!automatic) flags |= kUpdateManual;
  IBOMObjectPtr registry = application ? application->FindObject("/Options/Registry") : nullptr;
  if (!registry) return flags;
  std::string value = "auto";
  if (automatic && OptionValue(registry, "AutoUpdateInstallMode", value) && SameTextAscii(value, "auto"))
    flags |= kUpdateAutoInstall;
  value = "False";
  if (OptionValue(registry, "AutoUpdateCheckForBetas", value) && ParseBoolText(value, false)) flags |= kUpdateBetas;
  value = "True";
  if (automatic && OptionValue(registry, "AutoUpdateConfirmSwitchToBeta", value) && !ParseBoolText(value, true))
    flags &= static_cast<uint8_t>(~kUpdateConfirmBeta);
  if (auto general = application->FindObject("/Options/General"))
    if (ParseBoolText(general->GetParamStr("run_at_startup", "True"), true)) flags |= kUpdateRunsAtStartup;
  return flags;
}

void StartUpdateCheck(bool automatic, HWND owner, const IBOMObjectPtr& application, TUpdateFailedHandler onFailed,
                      const std::string& server) {
  if (gActiveChecker) {
    if (!automatic && gDialog) ::SetForegroundWindow(gDialog);
    return;
  }
  auto checker = std::make_shared<TUpdateChecker>(ComputeUpdateFlags(automatic, application), owner, application,
                                                  std::move(onFailed));
  checker->Server = server;
  gActiveChecker = checker;
  checker->AfterConstruction();
  // A manual check lives as long as its dialog.
  if (checker->IsManual() && gActiveChecker == checker && !gDialog) {
    checker->Cancel();
  }
}

TUpdateCheckerPtr GetActiveUpdateChecker() { return gActiveChecker; }
HWND GetUpdateDialog() { return gDialog; }
