#include "center/services/uAboutDialog.h"

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "center/HtmlHelpRoutines.h"
#include "center/services/AboutDialogIds.h"
#include "center/services/DialogDefaults.h"
#include "center/services/UpdateCheck.h"
#include "center/uApplicationRoutines.h"
#include "objectmodel/MultiLanguages.h"
#include "support/AnsiCodePage.h"
#include "support/WinFuncsPlacement.h"

namespace {

std::mutex gActionsLock;
TAboutDialogActions gActions;
std::atomic<HWND> gOpenDialog{nullptr};

TAboutDialogActions Actions() {
  std::lock_guard<std::mutex> guard(gActionsLock);
  TAboutDialogActions actions = gActions;
  if (!actions.OpenUrl)
    actions.OpenUrl = [](const std::string& url) {
      ::ShellExecuteW(nullptr, L"open", AnsiTextToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
  if (!actions.CheckForUpdates)
    actions.CheckForUpdates = [](HWND owner, const IBOMObjectPtr& element) {
      StartUpdateCheck(false, owner, element, nullptr);
    };
  if (!actions.ShowHelp) actions.ShowHelp = [](HWND owner, const std::string& topic) { ShowHelpTopic(owner, topic); };
  return actions;
}

std::string Text(const char* key, const char* fallback) { return GetLanguageString(key, fallback); }

struct TDialogState {
  TAboutDialogParams Params;
  HFONT Regular = nullptr, Underlined = nullptr, Bold = nullptr, Title = nullptr;
  int Dpi = 96;

  void FreeFonts() {
    for (HFONT* font : {&Regular, &Underlined, &Bold, &Title})
      if (*font) {
        ::DeleteObject(*font);
        *font = nullptr;
      }
  }
  ~TDialogState() { FreeFonts(); }
};

HFONT MakeFont(int points, int dpi, bool bold, bool underline) {
  LOGFONTA font{};
  font.lfHeight = -::MulDiv(points, dpi, 72);
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfUnderline = underline ? TRUE : FALSE;
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(font.lfFaceName, "MS Shell Dlg", LF_FACESIZE);
  return ::CreateFontIndirectA(&font);
}

int DialogDpi(HWND dialog) {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<TGetDpiForWindow>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (getDpi)
    if (const UINT dpi = getDpi(dialog)) return static_cast<int>(dpi);
  HDC dc = ::GetDC(dialog);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::ReleaseDC(dialog, dc);
  return dpi > 0 ? dpi : 96;
}

SIZE TextExtent(HWND window, HFONT font, const std::string& text) {
  SIZE size{};
  HDC dc = ::GetDC(window);
  if (!dc) return size;
  HGDIOBJ old = ::SelectObject(dc, font);
  const std::wstring wide = AnsiTextToWide(text);
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return size;
}

RECT ChildRect(HWND dialog, int id) {
  RECT r{};
  HWND child = ::GetDlgItem(dialog, id);
  if (!child) return r;
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void MoveChild(HWND dialog, int id, int left, int top, int width, int height) {
  if (HWND child = ::GetDlgItem(dialog, id)) ::MoveWindow(child, left, top, width, height, TRUE);
}

// Fonts for the dialog's DPI, set on the controls; the version line and the update button sized
// to their texts, the logo kept at 60 by 60.
void ApplyLayout(HWND dialog, TDialogState& state) {
  state.FreeFonts();
  state.Dpi = DialogDpi(dialog);
  state.Regular = MakeFont(8, state.Dpi, false, false);
  state.Underlined = MakeFont(10, state.Dpi, false, true);
  state.Bold = MakeFont(10, state.Dpi, true, false);
  state.Title = MakeFont(16, state.Dpi, true, false);
  const int margin = ::MulDiv(10, state.Dpi, 96), gap = ::MulDiv(5, state.Dpi, 96);
  auto setFont = [&](int id, HFONT font) {
    if (HWND child = ::GetDlgItem(dialog, id)) ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  };
  setFont(IDC_ABOUT_PRODUCT, state.Title);
  for (int id : {IDC_ABOUT_VERSION, IDC_ABOUT_NOTICE1, IDC_ABOUT_NOTICE2, IDC_ABOUT_UPDATES, IDCANCEL})
    setFont(id, state.Regular);

  const RECT version = ChildRect(dialog, IDC_ABOUT_VERSION);
  const SIZE versionSize = TextExtent(dialog, state.Regular, state.Params.VersionLine);
  MoveChild(dialog, IDC_ABOUT_VERSION, version.left, version.top, versionSize.cx + 2, versionSize.cy);
  const SIZE buttonText = TextExtent(dialog, state.Regular, state.Params.CheckForUpdatesCaption);
  const RECT button = ChildRect(dialog, IDC_ABOUT_UPDATES);
  const int buttonHeight = button.bottom - button.top;
  const int buttonWidth = buttonText.cx + 2 * margin;
  MoveChild(dialog, IDC_ABOUT_UPDATES, version.left + versionSize.cx + 2 + margin,
            version.top + versionSize.cy / 2 - buttonHeight / 2, buttonWidth, buttonHeight);

  RECT client{};
  ::GetClientRect(dialog, &client);
  const SIZE closeText = TextExtent(dialog, state.Regular, state.Params.CloseCaption);
  const RECT close = ChildRect(dialog, IDCANCEL);
  const int closeWidth = std::max<int>(close.right - close.left, closeText.cx + 2 * margin);
  // The dialog grows when the close button's text would not fit.
  const int needed = closeWidth + 2 * margin + gap;
  if (client.right < needed) {
    RECT window{};
    ::GetWindowRect(dialog, &window);
    ::SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + needed - client.right,
                   window.bottom - window.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::GetClientRect(dialog, &client);
  }
  MoveChild(dialog, IDCANCEL, client.right - margin - closeWidth, close.top, closeWidth, close.bottom - close.top);
  const RECT logo = ChildRect(dialog, IDC_ABOUT_LOGO);
  MoveChild(dialog, IDC_ABOUT_LOGO, logo.left, logo.top, 60, 60);
}

bool IsLinkControl(int id) { return id == IDC_ABOUT_WEBLINK || id == IDC_ABOUT_MAILLINK || id == IDC_ABOUT_LOGO; }

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    auto* state = reinterpret_cast<TDialogState*>(::GetWindowLongPtrA(dialog, DWLP_USER));
    switch (msg) {
      case WM_INITDIALOG: {
        state = reinterpret_cast<TDialogState*>(lParam);
        ::SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
        gOpenDialog = dialog;
        const TAboutDialogParams& p = state->Params;
        // Language texts beyond the code page pass in Unicode.
        ::SetWindowTextW(dialog, AnsiTextToWide(p.Caption).c_str());
        HINSTANCE module = ::GetModuleHandleA(nullptr);
        auto icon = [&](int size) {
          return reinterpret_cast<LPARAM>(::LoadImageA(module, "MAINICON", IMAGE_ICON, size, size, LR_SHARED));
        };
        ::SendMessageA(dialog, WM_SETICON, ICON_SMALL, icon(::GetSystemMetrics(SM_CXSMICON)));
        ::SendMessageA(dialog, WM_SETICON, ICON_BIG, icon(::GetSystemMetrics(SM_CXICON)));
        ::SendDlgItemMessageA(dialog, IDC_ABOUT_LOGO, STM_SETICON, static_cast<WPARAM>(icon(48)), 0);
        ::SetDlgItemTextW(dialog, IDC_ABOUT_PRODUCT, AnsiTextToWide(p.ProductName).c_str());
        ::SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, AnsiTextToWide(p.VersionLine).c_str());
        ::SetDlgItemTextW(dialog, IDC_ABOUT_UPDATES, AnsiTextToWide(p.CheckForUpdatesCaption).c_str());
        ::SetDlgItemTextW(dialog, IDC_ABOUT_NOTICE1, AnsiTextToWide(p.Notice1).c_str());
        ::SetDlgItemTextW(dialog, IDC_ABOUT_NOTICE2, AnsiTextToWide(p.Notice2).c_str());
        ::SetDlgItemTextW(dialog, IDCANCEL, AnsiTextToWide(p.CloseCaption).c_str());
        ApplyLayout(dialog, *state);
        RECT window{};
        ::GetWindowRect(dialog, &window);
        CenterWindowInParent(dialog, window.right - window.left, ::GetParent(dialog));
        // Enter closes the box as Escape does.
        SetDialogDefaultButton(dialog, IDCANCEL);
        return FALSE;
      }
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!state || !item || (item->CtlID != IDC_ABOUT_WEBLINK && item->CtlID != IDC_ABOUT_MAILLINK)) break;
        const std::string& text =
            item->CtlID == IDC_ABOUT_WEBLINK ? state->Params.WebAddress : state->Params.SupportAddress;
        ::FillRect(item->hDC, &item->rcItem, ::GetSysColorBrush(COLOR_BTNFACE));
        ::SetBkMode(item->hDC, TRANSPARENT);
        ::SetTextColor(item->hDC, RGB(0, 0, 255));
        HGDIOBJ old = ::SelectObject(item->hDC, state->Underlined);
        RECT r = item->rcItem;
        const std::wstring wide = AnsiTextToWide(text);
        ::DrawTextW(item->hDC, wide.c_str(), static_cast<int>(wide.size()), &r,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(item->hDC, old);
        return TRUE;
      }
      case WM_SETCURSOR:
        if (IsLinkControl(::GetDlgCtrlID(reinterpret_cast<HWND>(wParam)))) {
          ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
          ::SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
          return TRUE;
        }
        break;
      case WM_COMMAND: {
        if (!state) break;
        const int id = LOWORD(wParam);
        const TAboutDialogActions actions = Actions();
        if (id == IDCANCEL) {
          ::EndDialog(dialog, IDCANCEL);
        } else if (id == IDC_ABOUT_WEBLINK || id == IDC_ABOUT_LOGO) {
          actions.OpenUrl(state->Params.WebAddress);
        } else if (id == IDC_ABOUT_MAILLINK) {
          actions.OpenUrl(BuildMailtoUrl(state->Params.SupportAddress, "", ""));
        } else if (id == IDC_ABOUT_UPDATES) {
          actions.CheckForUpdates(dialog, state->Params.OwnerElement);
        } else {
          break;
        }
        return TRUE;
      }
      case WM_HELP:
        Actions().ShowHelp(dialog, "userinterface/about.htm");
        return TRUE;
      case WM_CLOSE:
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      case WM_DPICHANGED:
        if (state) {
          const auto* suggested = reinterpret_cast<const RECT*>(lParam);
          if (suggested)
            ::SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
          ApplyLayout(dialog, *state);
        }
        return TRUE;
      default:
        break;
    }
  } catch (...) {
    // Nothing may cross the dialog manager.
  }
  return FALSE;
}

}  // namespace

void SetAboutDialogActions(TAboutDialogActions actions) {
  std::lock_guard<std::mutex> guard(gActionsLock);
  gActions = std::move(actions);
}

TAboutDialogParams MakeAboutDialogParams(const IBOMObjectPtr& ownerElement) {
  TAboutDialogParams p;
  p.ProductName = "Zelquar";
  p.Caption = Text("AboutForm_Caption", "About") + " " + p.ProductName;
  p.VersionLine = Text("AboutForm_Version", "Version") + " 8.15.3";
  p.CheckForUpdatesCaption = Text("CUF_CheckForUpdates", "Check for updates");
  p.Notice1 = Text("AboutForm_Notice1", "Copyright (c) Velmora Tools.");
  p.Notice2 = Text("AboutForm_Notice2", "All rights reserved.");
  p.WebAddress = kProductWebAddress;
  p.SupportAddress = kSupportMailAddress;
  p.CloseCaption = Text("AboutForm_CloseCommand", "Close");
  p.OwnerElement = ownerElement;
  return p;
}

HWND OpenAboutDialog() { return gOpenDialog.load(); }

void ShowAboutDialog(HWND owner, const IBOMObjectPtr& ownerElement) {
  if (HWND open = gOpenDialog.load(); open && ::IsWindow(open)) {
    ::SetForegroundWindow(open);
    return;
  }
  TDialogState state;
  state.Params = MakeAboutDialogParams(ownerElement);
  ::DialogBoxParamW(::GetModuleHandleA(nullptr), L"ABOUT_DIALOG", owner, AboutDialogProc,
                    reinterpret_cast<LPARAM>(&state));
  gOpenDialog = nullptr;
}

std::string PercentEncodeMailText(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~';
    if (plain) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

std::string BuildMailtoUrl(const std::string& address, const std::string& subject, const std::string& body) {
  // The address is ours; anything in it that could start parameters is encoded as well.
  std::string url = "mailto:";
  for (char c : address) {
    if (c == '?' || c == '&' || c == '#' || c == '%' || static_cast<unsigned char>(c) <= ' ')
      url += PercentEncodeMailText(std::string(1, c));
    else
      url += c;
  }
  std::string query;
  if (!subject.empty()) query += "subject=" + PercentEncodeMailText(subject);
  if (!body.empty()) query += std::string(query.empty() ? "" : "&") + "body=" + PercentEncodeMailText(body);
  if (!query.empty()) url += "?" + query;
  return url;
}

void ShowProductHelpTopic(HWND owner, const std::string& topic) { ShowHelpTopic(owner, topic); }

void OpenProductPage(int kind, const std::string& source) {
  if (kind >= 0) OpenProductWebPage(static_cast<unsigned>(kind), source);
}
