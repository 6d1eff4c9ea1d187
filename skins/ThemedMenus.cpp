#include "skins/ThemedMenus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "support/Handles.h"
#include "support/WinFuncsPlacement.h"

namespace skins {

namespace {

struct TFontCache {
  std::mutex Lock;
  HFONT Font = nullptr;
  double Scale = 0;
};
TFontCache& Fonts() {
  static TFontCache cache;
  return cache;
}

bool StylesOn() {
  using TIsThemeActive = BOOL(WINAPI*)();
  static const auto active = [] {
    HMODULE m = ::LoadLibraryW(L"uxtheme.dll");
    return m ? reinterpret_cast<TIsThemeActive>(reinterpret_cast<void*>(::GetProcAddress(m, "IsThemeActive"))) : nullptr;
  }();
  return active && active();
}

int Scaled(int length, double scale) { return static_cast<int>(std::lround(length * scale)); }

// The DC's own brush: no brush object made and freed per fill.
void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  const COLORREF old = ::SetDCBrushColor(dc, colour);
  ::FillRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
  ::SetDCBrushColor(dc, old);
}

NONCLIENTMETRICSW Metrics(bool& ok) {
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = 340;  // the size every Windows release accepts
  ok = ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0) != FALSE;
  return ncm;
}

}  // namespace

TMenuScale GetMenuScale(HWND menuWindow, POINT at) {
  HMONITOR monitor = menuWindow ? ::MonitorFromWindow(menuWindow, MONITOR_DEFAULTTONEAREST)
                                : ::MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST);
  const int dpi = GetMonitorDpi(monitor, 0);
  const int system = GetScreenDpi();
  TMenuScale s;
  if (dpi > 0 && system > 0) {
    s.Scale = double(dpi) / system;
    s.Scale96 = double(dpi) / 96;
  }
  return s;
}

void SelectMenuFont(HDC dc, double scale) {
  std::lock_guard guard(Fonts().Lock);
  if (!Fonts().Font || Fonts().Scale != scale) {
    bool ok = false;
    NONCLIENTMETRICSW ncm = Metrics(ok);
    if (!ok) {
      ::SelectObject(dc, ::GetStockObject(SYSTEM_FONT));
      return;
    }
    ncm.lfMenuFont.lfHeight = static_cast<LONG>(std::lround(ncm.lfMenuFont.lfHeight * scale));
    HFONT font = ::CreateFontIndirectW(&ncm.lfMenuFont);
    if (!font) {
      ::SelectObject(dc, ::GetStockObject(SYSTEM_FONT));
      return;
    }
    if (Fonts().Font) ::DeleteObject(Fonts().Font);
    Fonts().Font = font;
    Fonts().Scale = scale;
  }
  ::SelectObject(dc, Fonts().Font);
}

void FreeMenuFont() {
  std::lock_guard guard(Fonts().Lock);
  if (Fonts().Font) ::DeleteObject(Fonts().Font);
  Fonts().Font = nullptr;
  Fonts().Scale = 0;
}

void MeasureThemedMenuItem(HDC dc, const TMenuItemDraw& item, const TMenuScale& scale, int& width, int& height) {
  SelectMenuFont(dc, scale.Scale);
  bool ok = false;
  const NONCLIENTMETRICSW ncm = Metrics(ok);
  TMenuMeasure m;
  m.Scale = scale.Scale;
  m.Scale96 = scale.Scale96;
  m.MenuWidth = ok ? ncm.iMenuWidth : 0;
  m.MenuHeight = ok ? ncm.iMenuHeight : 0;
  m.CxMenuCheck = ::GetSystemMetrics(SM_CXMENUCHECK);
  m.TextWidth = [dc](const std::wstring& text) {
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE);
    return int(r.right - r.left);
  };
  MeasureThemedMenuItem(item.Facts, m, width, height);
}

void DrawThemedMenuItem(HDC dc, const RECT& rect, const TMenuItemDraw& item, bool selected, const TMenuScale& scale,
                        HANDLE theme) {
  const int saved = ::SaveDC(dc);
  SelectMenuFont(dc, scale.Scale);
  const bool styles = StylesOn();
  const TMenuColors c = ChooseMenuColors(styles, [](int index) { return uint32_t(::GetSysColor(index)); });
  const bool rtl = item.Facts.RightToLeft;
  const int columnWidth = MenuImageColumnWidth(item.Images != nullptr, scale.Scale96);
  RECT column = rect, text = rect;
  if (rtl) {
    column.left = rect.right - columnWidth;
    text.right = column.left;
  } else {
    column.right = rect.left + columnWidth;
    text.left = column.right;
  }
  const std::wstring caption = L" " + item.Facts.Caption;
  Fill(dc, text, c.Window);
  bool plainBar = false;
  if (item.MainMenuBarItem) {
    Fill(dc, rect, c.Menu);
    if (item.Facts.ImageIndex == -1 && !item.HasBitmap) {
      text = rect;
      plainBar = true;
    }
  }
  if (!plainBar) {
    using TDrawThemeBackground = HRESULT(WINAPI*)(HANDLE, HDC, int, int, const RECT*, const RECT*);
    static const auto drawBackground = [] {
      HMODULE m = ::LoadLibraryW(L"uxtheme.dll");
      return m ? reinterpret_cast<TDrawThemeBackground>(reinterpret_cast<void*>(::GetProcAddress(m, "DrawThemeBackground")))
               : nullptr;
    }();
    if (styles && item.Images && theme && drawBackground) {
      RECT header = column;
      if (rtl) header.right += 1, header.left -= 5;
      else header.left -= 1, header.right += 5;
      drawBackground(theme, dc, 8, 1, &header, &column);
    } else {
      Fill(dc, column, c.Menu);
    }
  }
  COLORREF textColour = item.Enabled ? c.Text : c.DisabledText;
  if (selected) {
    RECT selection = text;
    if (!plainBar) {
      if (rtl) selection.right = column.right;
      else selection.left = column.left;
    }
    Fill(dc, selection, item.Enabled ? c.Selection : c.Window);
    HBRUSH frame = ::CreateSolidBrush(item.Enabled ? c.SelectedText : c.DisabledFrame);
    ::FrameRect(dc, &selection, frame);
    ::DeleteObject(frame);
    if (item.Enabled) textColour = c.SelectedText;
  }
  if (item.Facts.ImageIndex != -1 && item.Images) {
    int w = 0, h = 0;
    ImageList_GetIconSize(item.Images, &w, &h);
    const int top = column.top + (column.bottom - column.top - h) / 2;
    ImageList_DrawEx(item.Images, item.Facts.ImageIndex, dc, column.left + 2, top, 0, 0, CLR_NONE, CLR_NONE,
                     item.Enabled ? ILD_NORMAL : ILD_BLEND50);
  }
  if (item.Checked) {
    TUniqueGdiObject check(::LoadBitmapW(nullptr, MAKEINTRESOURCEW(32760)));  // OBM_CHECK
    BITMAP info{};
    if (check && ::GetObjectW(check.get(), sizeof(info), &info)) {
      const int w = Scaled(info.bmWidth, scale.Scale), h = Scaled(info.bmHeight, scale.Scale);
      const int x = column.left + (column.right - column.left - w) / 2, y = column.top + (column.bottom - column.top - h) / 2;
      HDC from = ::CreateCompatibleDC(dc);
      HGDIOBJ old = ::SelectObject(from, check.get());
      ::SetTextColor(dc, c.SelectedText);
      ::SetBkColor(dc, c.Menu);
      if (styles || selected)
        ::StretchBlt(dc, x, y, w, h, from, 0, 0, info.bmWidth, info.bmHeight, SRCAND);
      else
        ::BitBlt(dc, x, y, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
      ::SelectObject(from, old);
      ::DeleteDC(from);
    }
  }
  if (item.Facts.Caption == L"-") {
    HPEN pen = ::CreatePen(PS_SOLID, 1, c.Separator);
    HGDIOBJ old = ::SelectObject(dc, pen);
    const int y = (rect.top + rect.bottom) / 2;
    ::MoveToEx(dc, text.left + Scaled(7, scale.Scale96), y, nullptr);
    ::LineTo(dc, rect.right - Scaled(2, scale.Scale96), y);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
  } else {
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, textColour);
    HFONT bold = nullptr;
    if (item.Default || rtl) {
      LOGFONTW lf{};
      ::GetObjectW(::GetCurrentObject(dc, OBJ_FONT), sizeof(lf), &lf);
      if (item.Default) lf.lfWeight = FW_BOLD;
      if (rtl) lf.lfCharSet = ARABIC_CHARSET;
      bold = ::CreateFontIndirectW(&lf);
      ::SelectObject(dc, bold);
    }
    text.left += Scaled(plainBar ? 3 : 4, scale.Scale96);
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS;
    if (rtl) flags |= DT_RTLREADING | DT_RIGHT;
    ::DrawTextW(dc, caption.c_str(), int(caption.size()), &text, flags);
    if (!item.Facts.ShortCut.empty()) {
      RECT shortcut = text;
      UINT f = DT_SINGLELINE | DT_VCENTER;
      if (rtl) {
        shortcut.left += Scaled(25, scale.Scale96);
        f |= DT_LEFT | DT_RTLREADING;
      } else {
        shortcut.right -= Scaled(15, scale.Scale96);
        f |= DT_RIGHT;
      }
      ::DrawTextW(dc, item.Facts.ShortCut.c_str(), int(item.Facts.ShortCut.size()), &shortcut, f);
    }
    if (bold) {
      ::SelectObject(dc, Fonts().Font ? static_cast<HGDIOBJ>(Fonts().Font) : ::GetStockObject(SYSTEM_FONT));
      ::DeleteObject(bold);
    }
  }
  ::RestoreDC(dc, saved);
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr wchar_t kPopupListClass[] = L"ZqThemedPopupList";
}

TThemedPopupList::TThemedPopupList() {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TThemedPopupList::WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kPopupListClass;
    return ::RegisterClassW(&wc);
  }();
  (void)atom;
  FWindow = ::CreateWindowExW(0, kPopupListClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
  if (FWindow) ::SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TThemedPopupList::~TThemedPopupList() {
  CloseTheme();
  if (FMeasureDc) {
    ::SelectObject(FMeasureDc, FMeasureDcFont);
    ::DeleteDC(FMeasureDc);
  }
  if (FWindow) {
    ::SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
    ::DestroyWindow(FWindow);
  }
}

void TThemedPopupList::Measure(const TMenuItemDraw& item, POINT at, int& width, int& height) {
  // A hundred items were measured each with its own screen DC, metrics and monitor query: under
  // a busy window system that made opening a long menu several times slower than the system's.
  if (!FMeasureDc) {
    FMeasureDc = ::CreateCompatibleDC(nullptr);
    if (FMeasureDc) FMeasureDcFont = ::GetCurrentObject(FMeasureDc, OBJ_FONT);
  }
  if (!FMeasureDc) {
    HDC screen = ::GetDC(nullptr);
    const int saved = ::SaveDC(screen);
    MeasureThemedMenuItem(screen, item, GetMenuScale(nullptr, at), width, height);
    ::RestoreDC(screen, saved);
    ::ReleaseDC(nullptr, screen);
    return;
  }
  if (!FMeasured) {
    FMeasured = true;
    FMeasureScale = GetMenuScale(nullptr, at);
    bool ok = false;
    const NONCLIENTMETRICSW ncm = Metrics(ok);
    FMeasure.Scale = FMeasureScale.Scale;
    FMeasure.Scale96 = FMeasureScale.Scale96;
    FMeasure.MenuWidth = ok ? ncm.iMenuWidth : 0;
    FMeasure.MenuHeight = ok ? ncm.iMenuHeight : 0;
    FMeasure.CxMenuCheck = ::GetSystemMetrics(SM_CXMENUCHECK);
    HDC dc = FMeasureDc;
    FMeasure.TextWidth = [dc](const std::wstring& text) {
      RECT r{0, 0, 0, 0};
      ::DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE);
      return int(r.right - r.left);
    };
  }
  // The shared font may have been remade for another scale meanwhile: select it every time.
  SelectMenuFont(FMeasureDc, FMeasureScale.Scale);
  MeasureThemedMenuItem(item.Facts, FMeasure, width, height);
}

TMenuScale TThemedPopupList::DrawScale(POINT at) {
  if (!FHaveDrawScale) {
    FHaveDrawScale = true;
    FDrawScale = GetMenuScale(nullptr, at);
  }
  return FDrawScale;
}

TThemedPopupList& TThemedPopupList::ForThisThread() {
  thread_local TThemedPopupList list;
  return list;
}

void TThemedPopupList::Add(HMENU menu, TLookup lookup) {
  FMeasured = false;
  FHaveDrawScale = false;
  FMenus.emplace_back(menu, std::move(lookup));
}

void TThemedPopupList::Remove(HMENU menu) {
  std::erase_if(FMenus, [&](const auto& entry) { return entry.first == menu; });
}

bool TThemedPopupList::Find(UINT itemId, TMenuItemDraw& item) const {
  for (const auto& [menu, lookup] : FMenus)
    if (lookup && lookup(itemId, item)) return true;
  return false;
}

HANDLE TThemedPopupList::Theme() {
  if (!FOpened) {
    FOpened = true;
    using TOpenThemeData = HANDLE(WINAPI*)(HWND, LPCWSTR);
    HMODULE m = ::LoadLibraryW(L"uxtheme.dll");
    const auto open = m ? reinterpret_cast<TOpenThemeData>(reinterpret_cast<void*>(::GetProcAddress(m, "OpenThemeData")))
                        : nullptr;
    FTheme = open && StylesOn() ? open(FWindow, L"ExplorerBar") : nullptr;
  }
  return FTheme;
}

void TThemedPopupList::CloseTheme() {
  if (FTheme) {
    using TCloseThemeData = HRESULT(WINAPI*)(HANDLE);
    HMODULE m = ::GetModuleHandleW(L"uxtheme.dll");
    const auto close =
        m ? reinterpret_cast<TCloseThemeData>(reinterpret_cast<void*>(::GetProcAddress(m, "CloseThemeData"))) : nullptr;
    if (close) close(FTheme);
  }
  FTheme = nullptr;
  FOpened = false;
}

LRESULT CALLBACK TThemedPopupList::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  try {
    auto* self = reinterpret_cast<TThemedPopupList*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
      const DWORD pos = ::GetMessagePos();
      const POINT at{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
      if (message == WM_DRAWITEM && lParam) {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        TMenuItemDraw item;
        if (draw->CtlType == ODT_MENU && self->Find(draw->itemID, item)) {
          const TMenuScale scale = item.MainMenuBarItem ? GetMenuScale(window, at) : self->DrawScale(at);
          DrawThemedMenuItem(draw->hDC, draw->rcItem, item, (draw->itemState & ODS_SELECTED) != 0, scale,
                             self->Theme());
          return TRUE;
        }
      } else if (message == WM_MEASUREITEM && lParam) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        TMenuItemDraw item;
        if (measure->CtlType == ODT_MENU && self->Find(measure->itemID, item)) {
          int width = 0, height = 0;
          self->Measure(item, at, width, height);
          // The message's sizes are unsigned: a separator's negative width counts as none.
          measure->itemWidth = static_cast<UINT>(std::max(width, 0));
          measure->itemHeight = static_cast<UINT>(std::max(height, 0));
          return TRUE;
        }
      } else if (message == WM_THEMECHANGED) {
        self->CloseTheme();
      }
    }
  } catch (...) {
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace skins
