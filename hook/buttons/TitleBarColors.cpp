#include "hook/buttons/TitleBarColors.h"

#include <shlwapi.h>

#include <mutex>
#include <vector>

#include "hook/buttons/StoreAppColors.h"
#include "hook/support/HitTestGeometry.h"
#include "hook/support/ImmersiveRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/DwmApi.h"
#include "support/Version.h"
#include "support/Win7ShellRoutines.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

std::mutex& SourceLock() {
  static std::mutex lock;
  return lock;
}
std::function<uint32_t(int)>& ImmersiveSource() {
  static std::function<uint32_t(int)> source;
  return source;
}

uint32_t Immersive(int index) {
  std::function<uint32_t(int)> source;
  {
    std::lock_guard guard(SourceLock());
    source = ImmersiveSource();
  }
  return source ? source(index) : GetImmersiveColor(index);
}

using TSHRegGetUSValueW = LSTATUS(WINAPI*)(LPCWSTR, LPCWSTR, DWORD*, void*, DWORD*, BOOL, void*, DWORD);

// The current user's value, else the machine's (the shell's user-first reader).
bool ReadUserFirst(const std::wstring& key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
  static const auto reader = [] {
    HMODULE shlwapi = ::LoadLibraryW(L"shlwapi.dll");
    return shlwapi ? reinterpret_cast<TSHRegGetUSValueW>(reinterpret_cast<void*>(::GetProcAddress(shlwapi, "SHRegGetUSValueW")))
                   : nullptr;
  }();
  if (!reader) return false;
  data.assign(260 + 2, 0);  // at most 260 bytes, and room for a terminator
  DWORD size = 260;
  type = 0;
  if (reader(key.c_str(), name.c_str(), &type, data.data(), &size, FALSE, nullptr, 0) != ERROR_SUCCESS) return false;
  data.resize(std::min<DWORD>(size, 260) + 2, 0);
  data.resize(std::min<DWORD>(size, 260));
  return true;
}

}  // namespace

int GetCaptionButtonHeight(bool small, bool themed) {
  SIZE inner{};
  if (!small && themed) GetSystemCaptionButtonInnerSize(true, inner);
  return CaptionButtonHeightFor(small, themed, GetOSMajorVersion(), GetOSMinorVersion(),
                                ::GetSystemMetrics(SM_CYSMSIZE), ::GetSystemMetrics(SM_CYSIZE), inner.cy);
}

bool ReadAppModelColorValue(const std::wstring& id, const std::wstring& subKey, const std::wstring& valueName,
                            uint32_t& value) {
  const std::wstring family = PackageFamilyOf(id);
  if (family.empty()) return false;
  const std::wstring key =
      L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\SystemAppData\\" +
      family + L"\\" + subKey + L"\\" + id;
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!ReadUserFirst(key, valueName, type, data)) return false;
  if (type == REG_DWORD) {
    if (data.size() < 4) return false;
    value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    return true;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
  text.resize(wcsnlen(text.c_str(), text.size()));
  const auto color = AppModelColorFromString(WideToAnsi(text));
  if (!color) return false;
  value = *color;
  return true;
}

bool ReadPersistedTitleBarValue(const std::wstring& id, const std::wstring& valueName, uint32_t& value) {
  return ReadAppModelColorValue(id, L"PersistedTitleBarData", valueName, value);
}

bool ReadPersistedTitleBarColor(const std::wstring& id, const std::wstring& valueName, uint32_t& color) {
  if (!ReadPersistedTitleBarValue(id, valueName, color)) return false;
  color = ArgbToAbgr(color);
  return true;
}

uint32_t GetSplashScreenBackgroundColor(const std::wstring& id) {
  uint32_t value = 0;
  if (ReadAppModelColorValue(id, L"SplashScreen", L"BackgroundColor", value)) return ArgbToAbgr(value);
  return Immersive(4);
}

void SetImmersiveColorSource(std::function<uint32_t(int)> source) {
  std::lock_guard guard(SourceLock());
  ImmersiveSource() = std::move(source);
}

void BuildStoreAppColorScheme(int kind, HWND window, TWin10ColorScheme& scheme) {
  TStoreAppColorFacts facts;
  facts.Windows10 = GetOSMajorVersion() >= 10;
  if (!facts.Windows10) return;
  facts.Build = GetOSBuildNumber();
  facts.Immersive = &Immersive;
  if (kind == 0) {
    BOOL dark = FALSE;
    const auto& dwm = DwmApiBindings();
    if (dwm.DwmGetWindowAttribute)
      facts.DarkMode = SUCCEEDED(dwm.DwmGetWindowAttribute(window, facts.Build >= 19023 ? 20 : 19, &dark, sizeof(dark))) &&
                       dark;
  }
  DWORD type = 0;
  std::vector<BYTE> data;
  const std::wstring dwmKey = L"Software\\Microsoft\\Windows\\DWM";
  if (ReadUserFirst(dwmKey, L"ColorPrevalence", type, data) && type == REG_DWORD && data.size() >= 4)
    facts.ColorPrevalence = (data[0] | data[1] | data[2] | data[3]) != 0;
  if (ReadUserFirst(dwmKey, L"AccentColor", type, data) && type == REG_DWORD && data.size() >= 4)
    facts.AccentColor = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  if (kind == 1 || kind == 2) GetWindowAppUserModelID(window, facts.AppUserModelId);
  facts.SplashScreenColor = &GetSplashScreenBackgroundColor;
  hook::BuildStoreAppColorScheme(kind, facts, scheme);
}

void PickColorSchemeFromPixel(bool fromScreen, HWND window, POINT point, TWin10ColorScheme& scheme,
                              uint32_t& lastColor) {
  COLORREF color = CLR_INVALID;
  if (fromScreen) {
    HDC screen = ::GetDC(nullptr);
    color = ::GetPixel(screen, point.x, point.y);
    ::ReleaseDC(nullptr, screen);
  } else {
    POINT client = point;
    if (!window || !::ScreenToClient(window, &client) || client.x < 0 || client.y < 0 || client.x > 4096 ||
        client.y > 4096)
      return;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.x + 1, client.y + 1);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    DWORD_PTR ignored = 0;
    // A window that does not answer in time keeps the last scheme.
    if (::SendMessageTimeoutW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT,
                              SMTO_ABORTIFHUNG | SMTO_BLOCK, 200, &ignored))
      color = ::GetPixel(memory, client.x, client.y);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
  }
  if (color == CLR_INVALID) return;
  ApplyPixelColorScheme(fromScreen, color, GetOSBuildNumber(), scheme, lastColor);
}

}  // namespace hook
