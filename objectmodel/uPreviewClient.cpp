#include "objectmodel/uPreviewClient.h"

#include <atomic>
#include <string>
#include <utility>

#include "objectmodel/uThumbnailGeometry.h"
#include "support/DwmApi.h"
#include "support/MultiMonitorCenterIntf.h"
#include "support/UtilityWindows.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/WindowClassExclusions.h"

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS;
constexpr DWORD kChildExStyle = WS_EX_TOOLWINDOW;
constexpr DWORD kPopupStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_THICKFRAME;
constexpr DWORD kPopupExStyle = WS_EX_PALETTEWINDOW;

LRESULT AskService(UINT message, WPARAM wParam, LPARAM lParam, bool& answered) {
  answered = false;
  HWND service = FindPreviewServiceWindow();
  if (!service) return 0;
  DWORD_PTR result = 0;
  answered = ::SendMessageTimeoutA(service, message, wParam, lParam, SMTO_ABORTIFHUNG, 1000, &result) != 0;
  return answered ? static_cast<LRESULT>(result) : 0;
}

thread_local HWND tReportSender = nullptr;

}  // namespace

HWND CurrentPreviewReportSender() {
  return tReportSender;
}

bool IsPreviewableWindow(HWND window) {
  if (!window || !::IsWindow(window)) return false;
  if (::GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) return false;
  if (!::IsWindowVisible(window) || ::IsIconic(window)) return false;
  RECT client{};
  if (!::GetClientRect(window, &client) || client.right <= client.left || client.bottom <= client.top) return false;
  return !IsExcludedWindowClassName(GetNormalizedWindowClassName(window));
}

HWND FindPreviewServiceWindow() {
  static std::atomic<HWND> cached{nullptr};
  HWND window = cached.load();
  if (window && ::IsWindow(window)) return window;
  window = ::FindWindowExA(HWND_MESSAGE, nullptr, kPreviewServiceWindowClass, nullptr);
  cached.store(window);
  return window;
}

TPreviewClientWindow::TPreviewClientWindow(HWND parentWnd) : FParentWnd(parentWnd) {}

TPreviewClientWindow::~TPreviewClientWindow() {
  UnregisterThumbnailIfAny();
  DestroyUtilityWindow(FPreviewWnd);
}

bool TPreviewClientWindow::IsPreviewServiceActive() {
  return IsCompositionEnabled() || FindPreviewServiceWindow() != nullptr;
}

void TPreviewClientWindow::SetWnd(HWND wnd) {
  HWND source = wnd;
  const bool composition = IsCompositionEnabled();
  if (!(composition && IsWindowsVersionAtLeast(6, 1) && GetNormalizedWindowClassName(wnd) == "MS-SDIb")) {
    if (HWND main = GetSdiMainWindow(wnd)) source = main;
  }
  FChanged = source != FWnd;
  FWnd = source;
}

void TPreviewClientWindow::Update(bool useLastActivePopup) {
  if (IsCompositionEnabled()) return;
  bool answered = false;
  AskService(kPreviewCaptureSoonMsg, reinterpret_cast<WPARAM>(FWnd), useLastActivePopup ? 1 : 0, answered);
}

void TPreviewClientWindow::UnregisterThumbnailIfAny() {
  if (!FThumbnailId) return;
  UnregisterThumbnail(FThumbnailId);
  FThumbnailId = 0;
}

bool TPreviewClientWindow::RegisterFor(HWND source) {
  UnregisterThumbnailIfAny();
  HTHUMBNAIL id = 0;
  if (FAILED(RegisterThumbnail(FParentWnd ? FParentWnd : FPreviewWnd, source, &id)) || !id) return false;
  FThumbnailId = id;
  DWM_THUMBNAIL_PROPERTIES properties{};
  properties.dwFlags = DWM_TNP_OPACITY | DWM_TNP_SOURCECLIENTAREAONLY;
  properties.opacity = 255;
  properties.fSourceClientAreaOnly = TRUE;
  UpdateThumbnailProperties(FThumbnailId, &properties);
  return true;
}

void TPreviewClientWindow::RefreshThumbnail() {
  if (!IsCompositionEnabled()) return;
  UnregisterThumbnailIfAny();
  if (!FPreviewWnd || !FWnd) return;
  if (!RegisterFor(FWnd)) return;
  DWORD state = 0;
  const HRESULT hr = GetThumbnailState(FThumbnailId, &state);
  // States 2 and 3 (and a failed query) mean the thumbnail cannot be used: an SDI document then
  // shows through its main window.
  if (FAILED(hr) || state == 2 || state == 3)
    if (HWND main = GetSdiMainWindow(FWnd))
      if (!RegisterFor(main)) return;
  UpdateDwmDestination();
}

RECT TPreviewClientWindow::DwmDestinationRect() const {
  RECT dest{};
  if (!FPreviewWnd) return dest;
  if (FParentWnd) {
    ::GetWindowRect(FPreviewWnd, &dest);
    ::MapWindowPoints(HWND_DESKTOP, FParentWnd, reinterpret_cast<POINT*>(&dest), 2);
    const SIZE source = GetSourceSize();
    const LONG width = dest.right - dest.left, height = dest.bottom - dest.top;
    if (source.cx > 0 && source.cy > 0 && height > 0 && int64_t{width} * source.cy > int64_t{height} * source.cx) {
      const LONG narrowed = static_cast<LONG>(int64_t{height} * source.cx / source.cy);
      dest.left += (width - narrowed) / 2;
      dest.right = dest.left + narrowed;
    }
  } else {
    RECT client{};
    ::GetClientRect(FPreviewWnd, &client);
    dest = client;
  }
  return dest;
}

void TPreviewClientWindow::UpdateDwmDestination() {
  if (!FThumbnailId) return;
  DWM_THUMBNAIL_PROPERTIES properties{};
  properties.dwFlags = DWM_TNP_VISIBLE | DWM_TNP_RECTDESTINATION;
  properties.fVisible = TRUE;
  properties.rcDestination = DwmDestinationRect();
  // An owned, sizable (or maximized) source: only its client area, relative to its own window.
  if (::GetWindow(FWnd, GW_OWNER) && !::IsIconic(FWnd) && ::IsWindowVisible(FWnd) &&
      ((::GetWindowLongPtrA(FWnd, GWL_STYLE) & WS_THICKFRAME) || ::IsZoomed(FWnd))) {
    RECT window{}, client{};
    ::GetWindowRect(FWnd, &window);
    ::GetClientRect(FWnd, &client);
    ::MapWindowPoints(FWnd, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    ::OffsetRect(&client, -window.left, -window.top);
    properties.dwFlags |= DWM_TNP_RECTSOURCE;
    properties.rcSource = client;
  }
  UpdateThumbnailProperties(FThumbnailId, &properties);
}

SIZE TPreviewClientWindow::GetSourceSize() const {
  SIZE size{};
  if (IsCompositionEnabled()) {
    if (!FThumbnailId || FAILED(QueryThumbnailSourceSize(FThumbnailId, &size))) size = SIZE{};
    return size;
  }
  bool answered = false;
  const LRESULT answer = AskService(kPreviewSizeMsg, reinterpret_cast<WPARAM>(FWnd), 0, answered);
  if (!answered) return size;
  size.cx = SignedWord(LOWORD(static_cast<DWORD>(answer)));
  size.cy = SignedWord(HIWORD(static_cast<DWORD>(answer)));
  return size;
}

void TPreviewClientWindow::Show(int maxWidth, int maxHeight, const TAdjustWindowPositionProc& adjust, LPARAM lParam,
                                const POINT* pt) {
  if (!IsPreviewServiceActive()) return;
  const bool child = FParentWnd != nullptr;
  if (!FPreviewWnd) {
    FPreviewWnd = CreateUtilityWindow(child ? FParentWnd : nullptr, nullptr, child ? kChildStyle : kPopupStyle,
                                      MakeWindowMethod<&TPreviewClientWindow::WndProc>(this),
                                      child ? kChildExStyle : kPopupExStyle);
    if (!FPreviewWnd) return;
    if (child) ::SetWindowRgn(FPreviewWnd, ::CreateRectRgn(0, 0, 0, 0), FALSE);
    if (IsCompositionEnabled()) ExcludeFromPeek(FPreviewWnd);
  }
  if (!IsVisible() || FChanged) {
    Update(true);
    RefreshThumbnail();
  }
  FSize = GetSourceSize();
  if (FSize.cx >= 1 && FSize.cy >= 1) {
    const TThumbnailSize fitted = FitThumbnailSize(FSize.cx, FSize.cy, maxWidth, maxHeight);
    if (fitted.Width != FPreviewSize.cx || fitted.Height != FPreviewSize.cy) {
      FPreviewSize = SIZE{fitted.Width, fitted.Height};
      FChanged = true;
    }
    RECT rc{0, 0, fitted.Width, fitted.Height};
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrA(FPreviewWnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrA(FPreviewWnd, GWL_EXSTYLE));
    ::AdjustWindowRectEx(&rc, style, FALSE, exStyle);
    if (adjust)
      adjust(rc, lParam);
    else if (pt)
      ::OffsetRect(&rc, pt->x, pt->y);
    if (!child) RepositionWindow(rc);
    if (FChanged) ::InvalidateRect(FPreviewWnd, nullptr, TRUE);
  } else {
    // Nothing to show: the size says so to the caller.
    FPreviewSize = SIZE{};
  }
  FChanged = false;
  if (FEventSet) {
    TRACKMOUSEEVENT track{sizeof(track), TME_CANCEL | TME_HOVER | TME_LEAVE, FPreviewWnd, 0};
    ::TrackMouseEvent(&track);
    FEventSet = false;
  }
}

void TPreviewClientWindow::Hide() {
  if (FPreviewWnd) ::ShowWindow(FPreviewWnd, SW_HIDE);
  UnregisterThumbnailIfAny();
}

bool TPreviewClientWindow::IsVisible() const {
  return FPreviewWnd && ::IsWindowVisible(FPreviewWnd);
}

void TPreviewClientWindow::RepositionWindow(const RECT& rc) {
  if (!FPreviewWnd) return;
  HWND after = FParentWnd ? FInsertAfterWnd : HWND_TOPMOST;
  ::SetWindowPos(FPreviewWnd, after, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | (FParentWnd && !FInsertAfterWnd ? SWP_NOZORDER : 0));
  UpdateDwmDestination();
}

bool TPreviewClientWindow::IsSizeNormal() const {
  bool answered = false;
  const LRESULT answer = AskService(kPreviewIsSizeNormalMsg, reinterpret_cast<WPARAM>(FWnd), 0, answered);
  return answered && answer != 0;
}

void TPreviewClientWindow::PlacePreviewWindowRectNearIconAndTooltip(const RECT& iconRc, const RECT& tooltipRc,
                                                                    RECT& wndRc) const {
  TRect area;
  const auto center = GetMultiMonitorCenter();
  if (!center || !center->GetDesktopMonitorWorkRectForRect(ToTRect(iconRc), area)) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (HMONITOR monitor = ::MonitorFromRect(&iconRc, MONITOR_DEFAULTTONEAREST);
        monitor && ::GetMonitorInfoA(monitor, &info)) {
      area = ToTRect(info.rcWork);
    } else {
      RECT work{};
      ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
      area = ToTRect(work);
    }
  }
  RECT widened = FromTRect<RECT>(area);
  if (FPreviewWnd) AdjustRectForFrameBounds(FPreviewWnd, widened, -1);
  wndRc = FromTRect<RECT>(PlaceRectNearIconAndTooltip(ToTRect(iconRc), ToTRect(tooltipRc), ToTRect(widened),
                                                      ::GetSystemMetrics(SM_CYEDGE), ToTRect(wndRc)));
}

void TPreviewClientWindow::WndProc(HWND window, TWindowMessage& message) {
  const bool composition = IsCompositionEnabled();
  switch (message.Msg) {
    case WM_PAINT:
      if (!composition) {
        PAINTSTRUCT paint{};
        ::BeginPaint(window, &paint);
        if (FPaintingEnabled) {
          bool answered = false;
          AskService(kPreviewPaintMsg, reinterpret_cast<WPARAM>(FWnd), reinterpret_cast<LPARAM>(window), answered);
        }
        ::EndPaint(window, &paint);
        return;
      }
      break;
    case WM_ERASEBKGND:
      if (composition && !FParentWnd) {
        RECT client{};
        ::GetClientRect(window, &client);
        ::FillRect(reinterpret_cast<HDC>(message.WParam), &client, ::GetSysColorBrush(COLOR_BACKGROUND));
        message.Result = 1;
        return;
      }
      break;
    case WM_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
      message.Result = TRUE;
      return;
    case WM_NCHITTEST:
      message.Result = FParentWnd ? HTTRANSPARENT : HTCLIENT;
      return;
    case WM_MOUSEACTIVATE:
      message.Result = MA_NOACTIVATE;
      return;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE: {
      if (message.Msg == WM_MOUSEMOVE && !FParentWnd && !FEventSet) {
        TRACKMOUSEEVENT track{sizeof(track), TME_HOVER | TME_LEAVE, window, FHoverDelay};
        if (::TrackMouseEvent(&track)) FEventSet = true;
      }
      const UINT msg = message.Msg;
      if (msg == WM_MOUSELEAVE) FEventSet = false;
      if (FOwnerWnd && ::IsWindow(FOwnerWnd)) {
        DWORD_PTR ignored = 0;
        HWND previous = std::exchange(tReportSender, window);
        ::SendMessageTimeoutA(FOwnerWnd, kPreviewMouseReportMsg, msg, FID, SMTO_ABORTIFHUNG, 1000, &ignored);
        tReportSender = previous;
      }
      // The owner may have freed this object while handling the report: nothing of it is touched
      // any more.
      message.Result = ::DefWindowProcA(window, msg, message.WParam, message.LParam);
      return;
    }
    default:
      break;
  }
  message.Result = ::DefWindowProcA(window, message.Msg, message.WParam, message.LParam);
}
