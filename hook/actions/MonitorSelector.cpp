#include "hook/actions/MonitorSelector.h"

#include <windowsx.h>

#include <algorithm>

#include "hook/actions/PlacementSystem.h"
#include "hook/core/LocalStorage.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/MMCRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

constexpr COLORREF kPointColor = RGB(110, 255, 110);
enum : UINT_PTR { tmHot = 1, tmGrow = 2, tmShrink = 3, tmFade = 4, tmSnap = 5, tmThumb = 6 };

RECT ToRECT(const TRect& r) {
  return FromTRect<RECT>(r);
}

TRect Inflated(TRect r, int d) {
  return TRect{r.left - d, r.top - d, r.right + d, r.bottom + d};
}

bool DesktopIsRightToLeft() {
  return (::GetWindowLongPtrW(::GetDesktopWindow(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

// The product's modern-app frame keeps itself in front; it is told that a selector opens for it
// (the property is read by the frame's own program) and pushed to the back so the selector shows.
void PushBackMetroFrame(HWND frame) {
  if (::GetWindowLongPtrW(frame, GWL_EXSTYLE) & WS_EX_TOPMOST) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(frame, WM_NCACTIVATE, FALSE, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
  ::SetPropA(frame, TMonitorSelector::kMetroFrameSelectorProp, reinterpret_cast<HANDLE>(1));
  PlacementSendAltEscape();
}

}  // namespace

TMonitorSelector::TMonitorSelector(const std::shared_ptr<IMonitorSelectorOwner>& owner, HWND subjectWnd,
                                   const std::string& caption, bool drawThumbnail, bool actionsEnable)
    : FOwner(owner), FSubjectWnd(subjectWnd), FCaption(caption), FDrawThumbnail(drawThumbnail),
      FExtendedMoveMode(actionsEnable) {
  if (FExtendedMoveMode) FActionRects.resize(9);
  if (FSubjectWnd && ::IsWindow(FSubjectWnd)) {
    const TMonitorHandle monitor = PlacementMonitorOfWindow(FSubjectWnd);
    FMonitorDPI = PlacementMonitorDpi(monitor);
    FPreviewMonitorIndex = PlacementMonitorPosition(monitor);
    const LONG_PTR style = ::GetWindowLongPtrW(FSubjectWnd, GWL_STYLE);
    FWindowStylesOk = (style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX);
    if (IsMetroFrameWindow(FSubjectWnd)) PushBackMetroFrame(FSubjectWnd);
  } else {
    POINT cursor{};
    ::GetCursorPos(&cursor);
    FMonitorDPI = PlacementMonitorDpi(PlacementMonitorOfPoint(cursor));
  }
}

TMonitorSelector::~TMonitorSelector() {
  HWND wnd = FWnd.exchange(nullptr);
  if (wnd) DestroyUtilityWindow(wnd);
  if (FSubjectIcon) ::DestroyIcon(FSubjectIcon);
  if (FThread) ::CloseHandle(FThread);
}

void TMonitorSelector::LoadMonitors() {
  FDrawNumbers = true;
  FScreenRects = FExtendedMoveMode ? MMCGetDesktopMonitorsWorkRects() : MMCGetDesktopMonitorsRects();
  const std::vector<int> numbers =
      SelectorDisplayNumbers(MMCGetDesktopMonitorsRects(), MMCGetMonitorRects(true, cfmMakeEmpty));
  FMonitorIndexes.clear();
  for (size_t i = 0; i < FScreenRects.size(); ++i)
    FMonitorIndexes.push_back(i < numbers.size() && numbers[i] > 0 ? numbers[i] - 1 : static_cast<int>(i));
  FPreviewAlpha = 255;
  FPreviewSnap = skNone;
  FPreviewActive = false;
}

void TMonitorSelector::Init() {
  LoadMonitors();
  FLayout = CalcSelectorLayout(FScreenRects, PlacementVirtualScreen(), FMonitorDPI, DesktopIsRightToLeft());
  if (FSubjectWnd && ::IsWindow(FSubjectWnd)) {
    FSubjectRect = WindowRectOf(FSubjectWnd);
    if (HICON icon = GetWindowSmallIcon(FSubjectWnd)) FSubjectIcon = ::CopyIcon(icon);
  }
  auto* keep = new std::shared_ptr<TMonitorSelector>(
      std::dynamic_pointer_cast<TMonitorSelector>(shared_from_this()));
  if (!StartPinnedThread(nullptr, &TMonitorSelector::SelectorThreadProc, keep, &FThread)) {
    delete keep;
    return;
  }
  FThreadId = ::GetThreadId(FThread);
}

bool TMonitorSelector::ThreadEnded() const {
  return !FThread || ::WaitForSingleObject(FThread, 0) == WAIT_OBJECT_0;
}

DWORD TMonitorSelector::SelectorThreadProc(void* param) {
  std::unique_ptr<std::shared_ptr<TMonitorSelector>> keep(static_cast<std::shared_ptr<TMonitorSelector>*>(param));
  try {
    (*keep)->RunThread();
  } catch (...) {
  }
  return 0;
}

void TMonitorSelector::RunThread() {
  CreateWnd();
  if (FWnd.load() && !FClosed.load()) {
    if (auto owner = Owner()) owner->OnSelectorOpened();
    MSG msg;
    while (!FClosed.load() && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  if (auto owner = Owner()) owner->OnSelectorClosed();
  // An owner that did not call Done still gets no window left behind.
  DestroyWnd();
}

void TMonitorSelector::Done() {
  DestroyWnd();
  std::lock_guard<std::mutex> guard(FOwnerLock);
  FOwner.reset();
}

void TMonitorSelector::Close() {
  FClosed = true;
  if (const DWORD thread = FThreadId.load()) ::PostThreadMessageW(thread, WM_QUIT, 0, 0);
}

std::shared_ptr<IMonitorSelectorOwner> TMonitorSelector::Owner() const {
  std::lock_guard<std::mutex> guard(FOwnerLock);
  return FOwner;
}

std::shared_ptr<IExtendedMonitorSelectorOwner> TMonitorSelector::ExtendedOwner() const {
  return std::dynamic_pointer_cast<IExtendedMonitorSelectorOwner>(Owner());
}

void TMonitorSelector::CreateWnd() {
  HWND wnd = CreateUtilityWindow(nullptr, kClassName, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                 MakeWindowMethod<&TMonitorSelector::WndProc>(this),
                                 WS_EX_TOOLWINDOW | (FLayout.RightToLeft ? WS_EX_LAYOUTRTL : 0));
  if (!wnd) return;
  FWnd = wnd;
  if (GetOSVersionFlags().AtLeast10) PlacementEnableChildWindowDpiMessage(wnd, TRUE);
  ::SetWindowTextW(wnd, AnsiToWide(FCaption).c_str());
  const LONG_PTR style = ::GetWindowLongPtrW(wnd, GWL_STYLE);
  const LONG_PTR exStyle = ::GetWindowLongPtrW(wnd, GWL_EXSTYLE);
  RECT rc = ToRECT(Inflated(FLayout.UnionRect, FLayout.FrameSize));
  if (!DynAdjustWindowRectExForDpi(&rc, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle), FMonitorDPI))
    ::AdjustWindowRectEx(&rc, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(exStyle));
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // The client centre at the pointer.
  const int cx = RectWidth(FLayout.UnionRect) / 2, cy = RectHeight(FLayout.UnionRect) / 2;
  ::OffsetRect(&rc, cursor.x - cx, cursor.y - cy);
  TRect moved = ToTRect(rc);
  TRect work{};
  MMCGetDesktopMonitorWorkRectForPoint(TPoint{cursor.x, cursor.y}, work);
  MoveRectInside(work, moved);
  rc = AdjustWindowBounds(ToRECT(moved));
  ::SetWindowPos(wnd, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_SHOWWINDOW);
  if (GetConsoleWindowDyn() && !GetOSVersionFlags().AtLeast7) {
    // Before Windows 7 the console window belongs to the system's console process, so this
    // process may not take the foreground by asking: it is forced, and the selector drawn at once.
    ForceForegroundWindow(wnd, true);
    ::RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  } else {
    ::SetForegroundWindow(wnd);
  }
}

void DrawSelectorNumber(HDC dc, const RECT& rect, const std::wstring& number, bool outlined) {
  HFONT font = ::CreateFontW(rect.bottom - rect.top, 0, 0, 0, 800, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_SWISS | VARIABLE_PITCH,
                             nullptr);
  const HGDIOBJ oldFont = ::SelectObject(dc, font);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  HRGN clip = ::CreateRectRgnIndirect(&rect);
  ::SelectClipRgn(dc, clip);
  RECT r = rect;
  constexpr UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (outlined) {
    // The glyphs as a path: outlined in the pen, filled with the brush.
    const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
    const HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(DC_BRUSH));
    if (::BeginPath(dc)) {
      ::DrawTextW(dc, number.c_str(), -1, &r, kFormat);
      if (::EndPath(dc)) ::StrokeAndFillPath(dc);
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
  } else {
    ::DrawTextW(dc, number.c_str(), -1, &r, kFormat);
  }
  ::SelectClipRgn(dc, nullptr);
  ::DeleteObject(clip);
  ::SetBkMode(dc, oldMode);
  ::SelectObject(dc, oldFont);
  ::DeleteObject(font);
}

void TMonitorSelector::DestroyWnd() {
  HWND wnd = FWnd.exchange(nullptr);
  if (wnd) DestroyUtilityWindow(wnd);
}

POINT TMonitorSelector::ToScreen(POINT p) const {
  const TPoint s = SelectorClientToScreenPoint(FLayout, TPoint{p.x, p.y});
  return POINT{s.x, s.y};
}

TRect TMonitorSelector::ClientThumbnail() const {
  return SelectorScreenToClientRect(FLayout, FSubjectRect, FPreviewActive);
}

void TMonitorSelector::InvalidateClient(const TRect& r) {
  if (HWND wnd = FWnd.load()) {
    const RECT rc = ToRECT(r);
    ::InvalidateRect(wnd, &rc, FALSE);
  }
}

void TMonitorSelector::SetWindowRect(const RECT& rect) {
  const TRect r = ToTRect(rect);
  if (FPreviewSnap != skNone && FPreviewMovingStopped) {
    FPreviewSnapCounter = 0;
    FPreviewDeltaSizes = TRect{(r.left - FSubjectRect.left) / 4, (r.top - FSubjectRect.top) / 4,
                               (r.right - FSubjectRect.right) / 4, (r.bottom - FSubjectRect.bottom) / 4};
    FPreviewMaxRc = r;
    if (HWND wnd = FWnd.load()) ::SetTimer(wnd, tmThumb, 10, nullptr);
    return;
  }
  if (r == FSubjectRect) return;
  const int extra = FPreviewActive ? 2 : 0;
  InvalidateClient(Inflated(ClientThumbnail(), extra));
  FSubjectRect = r;
  InvalidateClient(Inflated(ClientThumbnail(), extra));
}

void TMonitorSelector::DoSetWindowShadowRect(const RECT& rect) {
  const TRect r = ToTRect(rect);
  if (r == FPreviewShadowRect) return;
  if (!IsRectEmpty(FPreviewShadowRect)) InvalidateClient(SelectorScreenToClientRect(FLayout, FPreviewShadowRect, false));
  FPreviewShadowRect = r;
  if (!IsRectEmpty(r)) InvalidateClient(SelectorScreenToClientRect(FLayout, r, false));
}

void TMonitorSelector::DoSetWindowIcon(HICON icon) {
  if (FSubjectIcon) ::DestroyIcon(FSubjectIcon);
  FSubjectIcon = icon;
  InvalidateClient(Inflated(ClientThumbnail(), 2));
}

std::vector<int> TMonitorSelector::GetSelectedMonitorsIndexes() const {
  if (!FPushingState) return {};
  return SelectedMonitorsIndexes(FLayout.MonitorRects, FFirstPoint, FLastPoint);
}

bool TMonitorSelector::UpdateSelectedMonitorSet() {
  std::vector<int> set = GetSelectedMonitorsIndexes();
  std::sort(set.begin(), set.end());
  if (set == FSelectedMonitorIndexes) return false;
  FSelectedMonitorIndexes = std::move(set);
  return true;
}

void TMonitorSelector::LayoutActionRects(int index) {
  if (index < 0 || index >= static_cast<int>(FLayout.MonitorRects.size())) return;
  const TRect r = FLayout.MonitorRects[index];
  const int f = FLayout.FrameSize;
  const TRect area{r.left + f, r.top + f, r.right - f, r.bottom - f};
  for (int n = 0; n < 9; ++n) {
    int size = f;
    if (n == FActionRectMaximizedIndex) size = std::max(f, FHotSize);
    if (n == FOldActionRectMaximizedIndex) size = std::max(f, FOldHotSize);
    FActionRects[n] = LayoutActionRect(area, n, size, f);
  }
}

bool TMonitorSelector::UpdateHotActionPoint(int index, POINT p) {
  HWND wnd = FWnd.load();
  const auto hotAt = [&]() {
    for (int n = 0; n < 9; ++n)
      if (PtInRect(Inflated(FActionRects[n], 1), TPoint{p.x, p.y})) return n;
    return -1;
  };
  if (index != -1 && index != FSelectedIndex) {
    for (UINT_PTR t : {tmHot, tmGrow, tmShrink}) ::KillTimer(wnd, t);
    FActionRectMaximizedIndex = FOldActionRectMaximizedIndex = -1;
    FHotSize = FOldHotSize = FLayout.FrameSize;
    LayoutActionRects(index);
    FActionRectMaximizedIndex = hotAt();
    if (FActionRectMaximizedIndex != -1) ::SetTimer(wnd, tmHot, 50, nullptr);
    InvalidateClient(FLayout.MonitorRects[index]);
    return true;
  }
  if (index != -1) {
    const int hot = hotAt();
    if (hot == FActionRectMaximizedIndex) return false;
    FOldActionRectMaximizedIndex = FActionRectMaximizedIndex;
    FOldHotSize = FHotSize;
    FActionRectMaximizedIndex = hot;
    FHotSize = FLayout.FrameSize;
    if (hot != -1) ::SetTimer(wnd, tmHot, 50, nullptr);
    if (FOldActionRectMaximizedIndex != -1) ::SetTimer(wnd, tmShrink, 10, nullptr);
    InvalidateClient(FLayout.MonitorRects[index]);
    return true;
  }
  if (FSelectedIndex == -1) return false;
  for (UINT_PTR t : {tmHot, tmGrow, tmShrink}) ::KillTimer(wnd, t);
  const bool wasHot = FActionRectMaximizedIndex != -1;
  FActionRectMaximizedIndex = FOldActionRectMaximizedIndex = -1;
  return wasHot;
}

void TMonitorSelector::OnMouseMove(POINT p) {
  HWND wnd = FWnd.load();
  FLastPoint = TPoint{p.x, p.y};
  int index = SelectorMonitorIndexAt(FLayout, FLastPoint);
  if (FExtendedMoveMode && FPreviewMoveState) {
    if (index == -1) {
      if (FSelectedIndex >= 0 && FSelectedIndex < static_cast<int>(FLayout.MonitorRects.size())) {
        const TRect m = FLayout.MonitorRects[FSelectedIndex];
        const int f = FLayout.FrameSize;
        p.x = std::clamp<LONG>(p.x, m.left + f + 1, m.right - f - 2);
        p.y = std::clamp<LONG>(p.y, m.top + f + 1, m.bottom - f - 2);
        index = FSelectedIndex;
      }
      FPreviewMovingStopped = true;
      FPreviewSnap = skNone;
    } else {
      TSnapKind snap = skNone;
      if (FWindowStylesOk) {
        const TRect m = FLayout.MonitorRects[index];
        const int f = FLayout.FrameSize;
        if (p.y >= m.top && p.y < m.top + f)
          snap = skMax;
        else if (p.x >= m.left && p.x < m.left + f)
          snap = skLeft;
        else if (p.x < m.right && p.x >= m.right - f)
          snap = skRight;
      }
      if (snap != FPreviewSnap) {
        FPreviewSnap = snap;
        if (snap != skNone) ::SetTimer(wnd, tmSnap, 200, nullptr);
      }
      if (snap == skNone) FPreviewMovingStopped = false;
    }
    if (!FPreviewMovingStopped)
      if (auto owner = ExtendedOwner()) owner->OnMovePreview(ToScreen(p));
  } else if (FExtendedMoveMode) {
    if (UpdateHotActionPoint(index, p) && FActionRectMaximizedIndex == -1) {
      DoSetWindowShadowRect(RECT{});
      if (auto owner = ExtendedOwner()) owner->OnActivePointChange(index, -1);
      if (index != -1 && index != FPreviewMonitorIndex) {
        FPreviewAlpha = 0;
        ::SetTimer(wnd, tmFade, 10, nullptr);
      }
    }
    const bool overThumb =
        FActionRectMaximizedIndex == -1 && PtInRect(ClientThumbnail(), TPoint{p.x, p.y});
    if (overThumb != FPreviewActive) {
      InvalidateClient(Inflated(ClientThumbnail(), 4));
      FPreviewActive = overThumb;
      InvalidateClient(Inflated(ClientThumbnail(), 4));
    }
    if (index == -1) DoSetWindowShadowRect(RECT{});
  }
  const bool bandChanged = FPushingState && (index == -1 || UpdateSelectedMonitorSet());
  if (bandChanged || index != FSelectedIndex) {
    if (FPushingState && index == -1) FSelectedMonitorIndexes.clear();
    if (auto owner = Owner()) owner->OnHotItemChanged(index);
    if (index != FSelectedIndex) {
      FOldSelectedIndex = FSelectedIndex;
      FSelectedIndex = index;
      if (FOldSelectedIndex >= 0 && FOldSelectedIndex < static_cast<int>(FLayout.MonitorRects.size()))
        InvalidateClient(Inflated(FLayout.MonitorRects[FOldSelectedIndex], FLayout.FrameSize));
      if (index >= 0) InvalidateClient(Inflated(FLayout.MonitorRects[index], FLayout.FrameSize));
    }
  }
  if (!FMouseTrackActive) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, wnd, 0};
    FMouseTrackActive = ::TrackMouseEvent(&track) != FALSE;
  }
  ::UpdateWindow(wnd);
}

void TMonitorSelector::OnLButtonDown(POINT p) {
  FFirstPoint = FLastPoint = TPoint{p.x, p.y};
  FPushingState = true;
  FSelectedMonitorIndexes.clear();
  if (FExtendedMoveMode && FActionRectMaximizedIndex == -1 && PtInRect(ClientThumbnail(), FFirstPoint)) {
    FPreviewMoveState = true;
    FPreviewMovingStopped = false;
    if (FSelectedIndex >= 0) InvalidateClient(Inflated(FLayout.MonitorRects[FSelectedIndex], FLayout.FrameSize));
  }
  if (auto owner = Owner()) owner->OnMouseButtonDown(SelectorMonitorIndexAt(FLayout, FFirstPoint), ToScreen(p));
  ::SetCapture(FWnd.load());
}

void TMonitorSelector::OnLButtonUp(POINT p) {
  ::ReleaseCapture();
  FPushingState = false;
  FSelectedMonitorIndexes.clear();
  const int align = FExtendedMoveMode ? FActionRectMaximizedIndex : -1;
  const int index = SelectorMonitorIndexAt(FLayout, TPoint{p.x, p.y});
  const bool dragging = FPreviewMoveState;
  if (dragging && index == -1) FPreviewActive = false;
  const TSnapKind snap = FPreviewSnap;
  FPreviewMoveState = false;
  if (auto owner = Owner()) owner->OnMouseButtonUp(index, align, dragging, ToScreen(p), snap);
  FPreviewSnap = skNone;
  FPreviewMovingStopped = false;
}

void TMonitorSelector::OnTimer(UINT_PTR id) {
  HWND wnd = FWnd.load();
  ::KillTimer(wnd, id);
  const int f = FLayout.FrameSize;
  switch (id) {
    case tmHot:
      ::SetTimer(wnd, tmGrow, 10, nullptr);
      FPreviewAlpha = 0;
      ::SetTimer(wnd, tmFade, 10, nullptr);
      if (auto owner = ExtendedOwner()) owner->OnActivePointChange(FSelectedIndex, FActionRectMaximizedIndex);
      break;
    case tmGrow:
      if (FActionRectMaximizedIndex != -1 && FHotSize < 2 * f) {
        FHotSize = std::min(2 * f, FHotSize + std::max(1, f / 3));
        LayoutActionRects(FSelectedIndex);
        if (FSelectedIndex >= 0) InvalidateClient(Inflated(FLayout.MonitorRects[FSelectedIndex], f));
        ::SetTimer(wnd, tmGrow, 10, nullptr);
      }
      break;
    case tmShrink:
      if (FOldActionRectMaximizedIndex != -1 && FOldHotSize > f) {
        FOldHotSize = std::max(f, FOldHotSize - std::max(1, f / 3));
        LayoutActionRects(FSelectedIndex);
        if (FSelectedIndex >= 0) InvalidateClient(Inflated(FLayout.MonitorRects[FSelectedIndex], f));
        ::SetTimer(wnd, tmShrink, 10, nullptr);
      } else {
        FOldActionRectMaximizedIndex = -1;
      }
      break;
    case tmFade:
      if (FPreviewAlpha < 170) {
        FPreviewAlpha = static_cast<BYTE>(std::min(170, FPreviewAlpha + 34));
        if (!IsRectEmpty(FPreviewShadowRect))
          InvalidateClient(SelectorScreenToClientRect(FLayout, FPreviewShadowRect, false));
        if (FPreviewAlpha < 170) ::SetTimer(wnd, tmFade, 10, nullptr);
      }
      break;
    case tmSnap:
      if (FPreviewMoveState && FPreviewSnap != skNone) {
        FPreviewMovingStopped = true;
        if (auto owner = ExtendedOwner()) owner->OnActiveBorderChange(FPreviewSnap);
      }
      break;
    case tmThumb: {
      const int extra = FPreviewActive ? 2 : 0;
      InvalidateClient(Inflated(ClientThumbnail(), extra));
      if (++FPreviewSnapCounter >= 4) {
        FSubjectRect = FPreviewMaxRc;
      } else {
        FSubjectRect.left += FPreviewDeltaSizes.left;
        FSubjectRect.top += FPreviewDeltaSizes.top;
        FSubjectRect.right += FPreviewDeltaSizes.right;
        FSubjectRect.bottom += FPreviewDeltaSizes.bottom;
        ::SetTimer(wnd, tmThumb, 10, nullptr);
      }
      InvalidateClient(Inflated(ClientThumbnail(), extra));
      break;
    }
    default:
      break;
  }
}

void TMonitorSelector::Paint(HDC dc) {
  HWND wnd = FWnd.load();
  RECT client{};
  ::GetClientRect(wnd, &client);
  ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_APPWORKSPACE));
  ::SetBkMode(dc, TRANSPARENT);
  const int f = FLayout.FrameSize;
  const bool showPoints = FExtendedMoveMode && !FPreviewMoveState && FSelectedIndex >= 0;
  for (size_t i = 0; i < FLayout.MonitorRects.size(); ++i) {
    RECT r = ToRECT(FLayout.MonitorRects[i]);
    ::FillRect(dc, &r, ::GetSysColorBrush(static_cast<int>(i) == FSelectedIndex ? COLOR_HIGHLIGHT : COLOR_APPWORKSPACE));
    ::InflateRect(&r, -f, -f);
    HBRUSH screen = ::CreateSolidBrush(::GetSysColor(COLOR_BACKGROUND));
    HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    HGDIOBJ oldBrush = ::SelectObject(dc, screen), oldPen = ::SelectObject(dc, pen);
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(screen);
    ::DeleteObject(pen);
  }
  HBRUSH green = ::CreateSolidBrush(kPointColor);
  if (showPoints)
    for (int n = 0; n < 9; ++n)
      if (n != 4) {
        const RECT r = ToRECT(FActionRects[n]);
        ::FillRect(dc, &r, green);
      }
  if (FDrawNumbers) {
    ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    ::SetDCPenColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    ::SetDCBrushColor(dc, ::GetSysColor(COLOR_BACKGROUND));
    for (size_t i = 0; i < FLayout.MonitorRects.size(); ++i) {
      RECT r = ToRECT(FLayout.MonitorRects[i]);
      ::InflateRect(&r, -f, -f);
      const std::wstring number = std::to_wstring(i < FMonitorIndexes.size() ? FMonitorIndexes[i] + 1 : i + 1);
      DrawSelectorNumber(dc, r, number, FExtendedMoveMode);
    }
  }
  if (FDrawThumbnail && !IsRectEmpty(FSubjectRect)) {
    RECT t = ToRECT(ClientThumbnail());
    if (FPreviewActive) {
      RECT s = t;
      ::OffsetRect(&s, 2, 2);
      ::FillRect(dc, &s, ::GetSysColorBrush(COLOR_BTNSHADOW));
    }
    HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_ACTIVEBORDER));
    HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, ::GetSysColorBrush(COLOR_BTNFACE));
    ::Rectangle(dc, t.left, t.top, t.right, t.bottom);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(pen);
    RECT strip{t.left, t.top, t.right, std::min(t.bottom, t.top + 4)};
    ::FillRect(dc, &strip, ::GetSysColorBrush(COLOR_ACTIVECAPTION));
    int size = std::min({static_cast<int>(t.right - t.left), static_cast<int>(t.bottom - t.top) - 4,
                         ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON)});
    if (FSubjectIcon && size > 4)
      ::DrawIconEx(dc, (t.left + t.right - size) / 2, t.top + 4 + (t.bottom - t.top - 4 - size) / 2, FSubjectIcon,
                   size, size, 0, nullptr, DI_NORMAL);
  }
  if ((FActionRectMaximizedIndex != -1 || (FSelectedIndex != -1 && FSelectedIndex != FPreviewMonitorIndex)) &&
      !IsRectEmpty(FPreviewShadowRect)) {
    const RECT s = ToRECT(SelectorScreenToClientRect(FLayout, FPreviewShadowRect, false));
    HDC mem = ::CreateCompatibleDC(dc);
    HBITMAP bmp = ::CreateCompatibleBitmap(dc, 1, 1);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    ::SetPixel(mem, 0, 0, kPointColor);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, FPreviewAlpha, 0};
    ::GdiAlphaBlend(dc, s.left, s.top, s.right - s.left, s.bottom - s.top, mem, 0, 0, 1, 1, blend);
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
  }
  if (showPoints) {
    const RECT r = ToRECT(FActionRects[4]);
    ::FillRect(dc, &r, green);
  }
  ::DeleteObject(green);
}

void TMonitorSelector::WndProc(HWND window, TWindowMessage& message) {
  try {
    switch (message.Msg) {
      case WM_ERASEBKGND:
        message.Result = 0;
        return;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        if (dc) Paint(dc);
        ::EndPaint(window, &ps);
        return;
      }
      case WM_MOUSEMOVE:
        OnMouseMove(POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)});
        return;
      case WM_LBUTTONDOWN:
        OnLButtonDown(POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)});
        return;
      case WM_LBUTTONUP:
        OnLButtonUp(POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)});
        return;
      case WM_MOUSELEAVE:
        if (FExtendedMoveMode) {
          FPreviewActive = false;
          DoSetWindowShadowRect(RECT{});
        }
        if (auto owner = Owner()) owner->OnHotItemChanged(-1);
        FOldSelectedIndex = FSelectedIndex;
        FSelectedIndex = -1;
        FMouseTrackActive = false;
        ::InvalidateRect(window, nullptr, FALSE);
        return;
      case WM_KEYDOWN:
        if (auto owner = Owner()) owner->OnKeyDown(message.WParam);
        return;
      case WM_TIMER:
        OnTimer(message.WParam);
        return;
      case WM_ACTIVATE:
        message.Result = ::DefWindowProcW(window, message.Msg, message.WParam, message.LParam);
        if (LOWORD(message.WParam) == WA_INACTIVE) {
          if (HWND other = reinterpret_cast<HWND>(message.LParam)) {
            ::SetForegroundWindow(other);
            ::SetFocus(other);
          }
          ::ShowWindow(window, SW_HIDE);
          Close();
        }
        return;
      case WM_DESTROY:
        Close();
        break;
      default:
        break;
    }
  } catch (...) {
    // Nothing leaves the window procedure.
  }
  message.Result = ::DefWindowProcW(window, message.Msg, message.WParam, message.LParam);
}

}  // namespace hook
