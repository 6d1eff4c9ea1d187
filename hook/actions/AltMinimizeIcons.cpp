#include "hook/actions/AltMinimizeIcons.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>

#include <mutex>
#include <set>

#include "hook/core/LocalStorage.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/HostProcessFlags.h"
#include "hook/support/MMCRoutines.h"
#include "objectmodel/uPreviewClient.h"
#include "support/DwmApi.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/WindowsXPLib.h"

namespace hook::altminimize {

namespace {

constexpr wchar_t kEdgeIconClass[] = L"{57554B3D-9B00-49AC-9F77-3273F44826AE}";
constexpr UINT_PTR kSavePositionTimer = 1;
constexpr UINT kSavePositionDelay = 1000;
constexpr int kRemoveAttempts = 6;
constexpr size_t kTipCapacity = 128;  // 127 characters and the terminator

std::atomic<UINT> gNextTrayIconId{0};
std::atomic<TShellNotifyIcon> gShellNotifyIcon{nullptr};

BOOL CallShellNotifyIcon(DWORD message, NOTIFYICONDATAW* data) {
  const TShellNotifyIcon call = gShellNotifyIcon.load();
  return call ? call(message, data) : ::Shell_NotifyIconW(message, data);
}

// The ids whose removal this process has done: a sub-code 7 counts only for one of them (any
// program can post the service message to a window).
std::mutex& RemovedLock() {
  static std::mutex lock;
  return lock;
}
std::set<std::pair<HWND, UINT>>& RemovedIds() {
  static std::set<std::pair<HWND, UINT>> ids;
  return ids;
}
bool TakeRemovedId(HWND window, UINT id) {
  std::lock_guard guard(RemovedLock());
  return RemovedIds().erase({window, id}) != 0;
}

struct TRemoveRecord {
  HWND Window;
  UINT Id;
};

DWORD RemoveOnPinnedThread(void* param) {
  std::unique_ptr<TRemoveRecord> record(static_cast<TRemoveRecord*>(param));
  try {
    RemoveTrayIconWithRetries(record->Window, record->Id);
  } catch (...) {
  }
  return 0;
}

bool IsServiceMessage(const TMessage& message, unsigned code) {
  return message.Msg == RegisterSharedMessages().ServiceMessage && message.WParam == code;
}

bool CaptionChanged(const TMessage& message) {
  return (message.Msg == WM_SETTEXT && message.Result != 0) || IsServiceMessage(message, svcAltMinimizeMessage);
}

}  // namespace

// ---- TIcon ---------------------------------------------------------------------------------------

TIcon::~TIcon() {
  if (FIcon) ::DestroyIcon(FIcon);
}

void TIcon::SetIcon(HICON icon) {
  if (icon == FIcon) return;
  if (FIcon) ::DestroyIcon(FIcon);
  FIcon = icon;
}

void TIcon::Init(IIconOwner* owner) {
  FIconOwner = owner;
  if (!owner) return;
  SetIcon(owner->GetIcon());
  FToolTipText = GetWindowCaptionW(owner->MainWnd(), 100);
  CheckPermanencyState(::IsWindowVisible(owner->MainWnd()) != FALSE);
}

void TIcon::Done() {
  Hide();
  FIconOwner = nullptr;
  SetIcon(nullptr);
}

void TIcon::CheckPermanencyState(bool show) {
  if (!FPermanentIcon) return;
  if (show)
    Show();
  else
    Hide();
}

void TIcon::SetPermanentIcon(bool value) {
  if (value == FPermanentIcon) return;
  FPermanentIcon = value;
  if (!FIconOwner || !FIcon) return;
  if (value)
    Show();
  else
    Hide();
}

// ---- the notification-area icon -------------------------------------------------------------------

void SetShellNotifyIconForTesting(TShellNotifyIcon call) {
  gShellNotifyIcon = call;
}

NOTIFYICONDATAW MakeNotifyIconData(HWND window, UINT id, UINT flags, HICON icon, const std::wstring& tip) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = id;
  data.uFlags = flags;
  data.uCallbackMessage = RegisterSharedMessages().TrayIconMessage;
  data.hIcon = icon;
  const size_t count = std::min(tip.size(), kTipCapacity - 1);
  tip.copy(data.szTip, count);
  data.szTip[count] = L'\0';
  return data;
}

bool RemoveTrayIconWithRetries(HWND window, UINT id) {
  for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
    NOTIFYICONDATAW data = MakeNotifyIconData(window, id, 0, nullptr, {});
    if (CallShellNotifyIcon(NIM_DELETE, &data)) {
      {
        std::lock_guard guard(RemovedLock());
        RemovedIds().insert({window, id});
      }
      PostOwnServiceCode(window, svcTrayIconRemoved, static_cast<LPARAM>(id));
      return true;
    }
  }
  return false;
}

TTrayIcon::TTrayIcon() : FID(++gNextTrayIconId) {}

void TTrayIcon::SetNoTrayIcon(bool value) {
  if (value == FNoTrayIcon) return;
  if (value) Hide();
  FNoTrayIcon = value;
}

void TTrayIcon::Show() {
  if (FIconCreated || FNoTrayIcon || !FIconOwner) return;
  NOTIFYICONDATAW data =
      MakeNotifyIconData(FIconOwner->MainWnd(), FID, NIF_MESSAGE | NIF_ICON | NIF_TIP, FIcon, FToolTipText);
  FIconCreated = CallShellNotifyIcon(NIM_ADD, &data) != FALSE;
  FIsHiding = false;
  // A restarted shell announces itself with "TaskbarCreated", which the window of an elevated
  // program hears only when it lets the message in: the library opens nothing process-wide in
  // other programs' processes, so the icon's window opens it for itself.
  if (FIconCreated)
    CallChangeWindowMessageFilterEx(FIconOwner->MainWnd(), RegisterSharedMessages().TaskbarCreated, MSGFLT_ALLOW,
                                    nullptr);
}

void TTrayIcon::Hide() {
  // A removal under way (or refused six times) is not asked for again.
  if (!FIconCreated || FIsHiding || !FIconOwner) return;
  FIsHiding = true;
  const HWND window = FIconOwner->MainWnd();
  if (HostProcessFlags().IsExplorer) {
    // The shell cannot answer its own removal request from the thread that would wait for it.
    auto record = std::make_unique<TRemoveRecord>(TRemoveRecord{window, FID});
    if (StartPinnedThread(nullptr, &RemoveOnPinnedThread, record.get())) {
      (void)record.release();
      return;
    }
  }
  RemoveTrayIconWithRetries(window, FID);
}

bool TTrayIcon::BeforeMessage(TMessage& message) {
  if (!FIconCreated || !FIconOwner) return false;
  if (message.Msg == RegisterSharedMessages().TrayIconMessage && message.WParam == FID) {
    // Another icon's callbacks, or ours after the removal started, are not ours to act on.
    if (FIsHiding) return false;
    const auto reaction = TrayMouseReaction(static_cast<uint32_t>(message.LParam), FUseDoubleClick);
    if (reaction.Capture) FIconOwner->SetIconCaptured(true);
    if (reaction.Click) FIconOwner->LeftMouseClick("tray", false);
    if (reaction.Popup) {
      POINT pt{};
      ::GetCursorPos(&pt);
      FIconOwner->PopupMenu(pt.x, pt.y, false);
    }
    if (reaction.ResultOne) message.Result = 1;
    // The click may have ended this icon (restore hides it): the owner is asked again.
    if (reaction.ReleaseCapture && FIconOwner) FIconOwner->SetIconCaptured(false);
    return true;
  }
  if (IsServiceMessage(message, svcTrayIconRemoved) && static_cast<UINT>(message.LParam) == FID) {
    if (!TakeRemovedId(FIconOwner->MainWnd(), FID)) return false;
    FIconCreated = false;
    FIsHiding = true;
    return true;
  }
  return false;
}

void TTrayIcon::AfterMessage(TMessage& message, bool) {
  if (!FIconOwner) return;
  const HWND window = FIconOwner->MainWnd();
  UINT flags = 0;
  if (CaptionChanged(message)) {
    FToolTipText = GetWindowCaptionW(window, 100);
    flags = NIF_TIP;
  }
  if (message.Msg == WM_SETICON && message.LParam != 0) {
    SetIcon(FIconOwner->GetIcon());
    flags |= NIF_ICON;
  }
  if (FIconCreated && flags != 0) {
    NOTIFYICONDATAW data = MakeNotifyIconData(window, FID, flags, FIcon, FToolTipText);
    CallShellNotifyIcon(NIM_MODIFY, &data);
  }
  if (FIconCreated && message.Msg == RegisterSharedMessages().TaskbarCreated) {
    // The shell started again without our icon.
    FIconCreated = false;
    Show();
  }
}

// ---- the screen-edge icon --------------------------------------------------------------------------

// Files dragged over the icon bring the window back, so that they can be dropped on it.
class TEdgeIcon::TDropTarget final : public IDropTarget {
 public:
  explicit TDropTarget(TEdgeIcon* icon) : FIcon(icon) {}
  void Forget() { FIcon = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
      *object = static_cast<IDropTarget*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG refs = --FRefs;
    if (refs == 0) delete this;
    return refs;
  }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override {
    try {
      if (FIcon) FIcon->OnDragEnter();
    } catch (...) {
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return S_OK; }

 private:
  std::atomic<ULONG> FRefs{1};
  TEdgeIcon* FIcon;
};

namespace {
// Feeds the drag to the snapping object as the messages of a system drag of the icon window.
class TSnapDragAdapter final : public IDragSnap {
 public:
  TSnapDragAdapter(HWND wnd, IStandaloneSnap* snap) : FWnd(wnd), FSnap(snap) {}
  void BeginDrag(TPoint client) override {
    Send(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(client.x, client.y));
    Send(WM_ENTERSIZEMOVE, 0, 0);
  }
  void Moving(TRect& proposed) override {
    RECT rc = FromTRect<RECT>(proposed);
    Send(WM_MOVING, WMSZ_TOPLEFT, reinterpret_cast<LPARAM>(&rc));
    proposed = ToTRect(rc);
  }
  void EndDrag() override { Send(WM_EXITSIZEMOVE, 0, 0); }

 private:
  void Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!FSnap) return;
    TMessage message{msg, wParam, lParam, 0};
    FSnap->BeforeMessage(message);
  }
  HWND FWnd;
  IStandaloneSnap* FSnap;
};
}  // namespace

TEdgeIcon::TEdgeIcon() {
  // Sizes are set by switching to the large icon; the action then chooses the small one.
  SetUseLargeIcon(true);
}

TEdgeIcon::~TEdgeIcon() {
  try {
    DestroyIconWindow();
  } catch (...) {
  }
  CloseButtonTheme();
  DestroyToolTip();
}

void TEdgeIcon::SetIconSizes(bool large) {
  FIconWidth = ::GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON);
  FIconHeight = ::GetSystemMetrics(large ? SM_CYICON : SM_CYSMICON);
  FWidth = FIconWidth + 6;
  FHeight = FIconHeight + 6;
}

void TEdgeIcon::ReplaceIconFromOwner() {
  if (FIconOwner) SetIcon(FUseLargeIcon ? FIconOwner->GetLargeIcon() : FIconOwner->GetIcon());
}

void TEdgeIcon::SetUseLargeIcon(bool value) {
  if (value == FUseLargeIcon && FIconWidth != 0) return;
  SetIconSizes(value);
  FUseLargeIcon = value;
  FPreviewSizeFactor = value ? 2 : 1;
  ReplaceIconFromOwner();
  if (FWnd && ::IsWindowVisible(FWnd)) {
    Hide();
    Show();
  }
}

void TEdgeIcon::SetUsePreview(bool value) {
  if (value == FUsePreview) return;
  FUsePreview = value;
  if (!value) SetIconSizes(FUseLargeIcon);
  if (FWnd && ::IsWindowVisible(FWnd)) {
    Hide();
    Show();
  }
}

void TEdgeIcon::SetKeepIconOnTop(bool value) {
  if (value == KeepIconOnTop()) return;
  FWndTopMode = value ? HWND_TOPMOST : nullptr;
  ApplyPosition();
}

void TEdgeIcon::SetLeft(int32_t value) {
  if (value == FLeft) return;
  FLeft = value;
  ApplyPosition();
}

void TEdgeIcon::SetTop(int32_t value) {
  if (value == FTop) return;
  FTop = value;
  ApplyPosition();
}

void TEdgeIcon::SetTransparency(int value) {
  if (value == FTransparency) return;
  FTransparency = value;
  ApplyPosition();
}

void TEdgeIcon::SetIcon(HICON icon) {
  TIcon::SetIcon(icon);
  if (FWnd) {
    ::InvalidateRect(FWnd, nullptr, FALSE);
    ::UpdateWindow(FWnd);
  }
}

void TEdgeIcon::OpenButtonTheme() {
  CloseButtonTheme();
  const auto& ux = UxThemeBindings();
  if (ThemesAvailable() && ux.OpenThemeData && ux.IsThemeActive && ux.IsThemeActive())
    FTheme = ux.OpenThemeData(FWnd, L"button");
}

void TEdgeIcon::CloseButtonTheme() {
  if (FTheme && UxThemeBindings().CloseThemeData) UxThemeBindings().CloseThemeData(static_cast<HTHEME>(FTheme));
  FTheme = nullptr;
}

void TEdgeIcon::Init(IIconOwner* owner) {
  OpenButtonTheme();
  TIcon::Init(owner);
  ReplaceIconFromOwner();
}

void TEdgeIcon::Show() {
  if (FIconCreated || !FIconOwner) return;
  CreateIconWindow();
  if (!FWnd) return;
  if (FUsePreview && FPreview && (FPreview->PreviewSize().cx == 0 || FPreview->PreviewSize().cy == 0)) {
    // No thumbnail to be had: icon mode for good.
    DestroyIconWindow();
    SetUsePreview(false);
    CreateIconWindow();
    if (!FWnd) return;
  }
  CalcInitialPosition();
  ApplyPosition();
  ::ShowWindow(FWnd, SW_SHOWNOACTIVATE);
  CreateToolTip();
  UpdateToolTipText();
  if (FToolTipWnd) ::SendMessageW(FToolTipWnd, TTM_ACTIVATE, TRUE, 0);
  FIconCreated = true;
}

void TEdgeIcon::Hide() {
  if (!FIconCreated) return;
  if (FWnd) {
    FSelfHiding = true;
    ::ShowWindow(FWnd, SW_HIDE);
    FSelfHiding = false;
  }
  DestroyToolTip();
  DestroyIconWindow();
  FIconCreated = false;
}

void TEdgeIcon::AfterMessage(TMessage& message, bool) {
  if (!FIconOwner) return;
  if (CaptionChanged(message)) {
    FToolTipText = GetWindowCaptionW(FIconOwner->MainWnd(), 100);
    UpdateToolTipText();
  }
  if (message.Msg == WM_SETICON && message.LParam != 0) ReplaceIconFromOwner();
  if ((IsServiceMessage(message, svcRelayoutCaptionButtons) || IsServiceMessage(message, svcKeepEdgeIconOnMonitor)) &&
      FWnd)
    KeepOnMonitor();
}

void TEdgeIcon::KeepOnMonitor() {
  RECT rc{};
  if (!::GetWindowRect(FWnd, &rc)) return;
  TRect work;
  MMCGetDesktopMonitorWorkRectForWindow(FWnd, work);
  TRect r = ToTRect(rc);
  if (work.right > work.left && work.bottom > work.top && MoveRectInside(work, r)) {
    FLeft = r.left;
    FTop = r.top;
    ApplyPosition();
  }
}

void TEdgeIcon::CreateIconWindow() {
  if (FWnd) return;
  const HINSTANCE module = ThisModule();
  WNDCLASSW existing{};
  if (!::GetClassInfoW(module, kEdgeIconClass, &existing)) {
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = module;
    wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = kEdgeIconClass;
    ::RegisterClassW(&wc);
  }
  const DWORD style = WS_POPUP | (FUsePreview ? WS_DLGFRAME : 0);
  FWnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, kEdgeIconClass, L"", style, 0, 0, FWidth, FHeight, nullptr, nullptr,
                           module, nullptr);
  if (!FWnd) return;
  FWndProc = AllocGuardedWindowThunk(MakeWindowMethod<&TEdgeIcon::IconWindowProc>(this).Code, this);
  if (FWndProc) ::SetWindowLongPtrW(FWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FWndProc));
  if (IsCompositionEnabled()) ExcludeFromPeek(FWnd);
  FSnapAction = CreateStandaloneSnap(kEdgeIconSnapParams);
  FSnapAction->StandaloneUseOn(FWnd);
  CreatePreview();
  // Only a successful start of OLE in this (foreign) thread is ours to end; without it there is
  // no drag and drop.
  FOleInitialized = SUCCEEDED(::OleInitialize(nullptr));
  if (FOleInitialized) {
    auto* target = new TDropTarget(this);
    FDropTarget = target;
    FDropTargetRegistered = SUCCEEDED(::RegisterDragDrop(FWnd, target));
  }
}

void TEdgeIcon::DestroyIconWindow() {
  if (FWnd) {
    if (FDropTargetRegistered) ::RevokeDragDrop(FWnd);
    FDropTargetRegistered = false;
    if (FDropTarget) {
      static_cast<TDropTarget*>(FDropTarget)->Forget();
      FDropTarget->Release();
      FDropTarget = nullptr;
    }
    if (FOleInitialized) ::OleUninitialize();
    FOleInitialized = false;
    FPreview.reset();
    FSnapAction.reset();
    ::KillTimer(FWnd, kSavePositionTimer);
    const HWND wnd = FWnd;
    if (!::DestroyWindow(wnd) && ::IsWindow(wnd)) {
      // Only the window's own thread may destroy it, and the library may be stopping on its
      // client thread: the plain procedure closes it there.
      ::SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
      ::PostMessageW(wnd, WM_CLOSE, 0, 0);
    }
    FWnd = nullptr;
  }
  if (FWndProc) {
    FreeWindowThunk(FWndProc);
    FWndProc = nullptr;
  }
  FDrag.Cancel();
  FRightPending = FMiddlePending = false;
}

void TEdgeIcon::CreatePreview() {
  if (!FIconOwner) return;
  const int side = ::GetSystemMetrics(SM_CXMINIMIZED) * FPreviewSizeFactor;
  if (!FUsePreview) {
    FPreview = std::make_unique<TPreviewClientWindow>(nullptr);
    FPreview->SetWnd(FIconOwner->MainWnd());
    return;
  }
  FPreview = std::make_unique<TPreviewClientWindow>(FWnd);
  FPreview->SetWnd(FIconOwner->MainWnd());
  FPreview->Show(side, side);
  const SIZE size = FPreview->PreviewSize();
  if (size.cx == 0 || size.cy == 0) return;
  RECT r{0, 0, size.cx, size.cy};
  ::AdjustWindowRectEx(&r, WS_POPUP | WS_DLGFRAME, FALSE, WS_EX_TOOLWINDOW);
  RECT preview{0, 0, size.cx, size.cy};
  if (IsCompositionEnabled()) ::OffsetRect(&preview, -r.left, -r.top);
  FPreview->RepositionWindow(preview);
  FWidth = r.right - r.left;
  FHeight = r.bottom - r.top;
}

void TEdgeIcon::CalcInitialPosition() {
  if (!FIconOwner) return;
  TEdgePlacementInput in;
  in.KeepPosition = FPermanentIcon || FSaveIconPosition;
  in.Left = FLeft;
  in.Top = FTop;
  in.Width = FWidth;
  in.Height = FHeight;
  in.MainRect = FIconOwner->MainWndRect();
  POINT cursor{};
  in.CursorKnown = ::GetCursorPos(&cursor) != FALSE;
  in.Cursor = {cursor.x, cursor.y};
  const auto placement = CalcInitialEdgePosition(in, [](const TRect& r) {
    TRect work;
    MMCGetDesktopMonitorWorkRectForRect(r, work);
    return work;
  });
  FLeft = placement.Left;
  FTop = placement.Top;
  FHasDelta = placement.HasDelta;
  if (placement.HasDelta) FMainWndTopLeftDelta = placement.Delta;
}

void TEdgeIcon::ApplyPosition() {
  if (!FWnd) return;
  ::SetWindowPos(FWnd, FWndTopMode, FLeft, FTop, FWidth, FHeight, SWP_NOACTIVATE);
  if (FTransparency != 0)
    SetWindowTransparency(FWnd, FTransparency);
  else
    RemoveWindowTransparency(FWnd);
}

void TEdgeIcon::Paint(HDC given) {
  HDC dc = given ? given : ::GetDC(FWnd);
  if (!dc) return;
  RECT rc{0, 0, FWidth, FHeight};
  ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_WINDOW));
  const auto& ux = UxThemeBindings();
  const HTHEME theme = static_cast<HTHEME>(FTheme);
  if (theme && ux.DrawThemeBackground) {
    if (ux.IsThemeBackgroundPartiallyTransparent &&
        ux.IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, PBS_NORMAL) && ux.DrawThemeParentBackground)
      ux.DrawThemeParentBackground(FWnd, dc, &rc);
    ux.DrawThemeBackground(theme, dc, BP_PUSHBUTTON, PBS_NORMAL, &rc, nullptr);
  } else {
    ::DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  if (FIcon)
    ::DrawIconEx(dc, (FWidth - FIconWidth) / 2, (FHeight - FIconHeight) / 2, FIcon, FIconWidth, FIconHeight, 0, nullptr,
                 DI_NORMAL);
  if (!given) ::ReleaseDC(FWnd, dc);
}

void TEdgeIcon::CreateToolTip() {
  if (FToolTipWnd || !FWnd) return;
  InitAllCommonControls();  // the tooltip class; bound here, never at the library's start
  FToolTipWnd = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, FWnd, nullptr,
                                  ThisModule(), nullptr);
  if (!FToolTipWnd) return;
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = FWnd;
  info.uId = reinterpret_cast<UINT_PTR>(FWnd);
  info.lpszText = const_cast<wchar_t*>(FToolTipText.c_str());
  ::SendMessageW(FToolTipWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void TEdgeIcon::DestroyToolTip() {
  if (FToolTipWnd) ::DestroyWindow(FToolTipWnd);
  FToolTipWnd = nullptr;
}

void TEdgeIcon::UpdateToolTipText() {
  if (!FToolTipWnd || !FWnd) return;
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.hwnd = FWnd;
  info.uId = reinterpret_cast<UINT_PTR>(FWnd);
  info.lpszText = const_cast<wchar_t*>(FToolTipText.c_str());
  ::SendMessageW(FToolTipWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void TEdgeIcon::MoveMainWindowToIcon(POINT cursor) {
  if (!FIconOwner || FPermanentIcon || FSaveIconPosition || !FHasDelta) return;
  const HWND main = FIconOwner->MainWnd();
  if (FIconOwner->MainWndState() != wsNormal) return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!::GetWindowPlacement(main, &placement)) return;
  const bool toolWindow = (::GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
  TRect monitorRect, workRect;
  const HMONITOR monitor = ::MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
  MMCGetDesktopMonitorRect(reinterpret_cast<TMonitorHandle>(monitor), monitorRect);
  MMCGetDesktopMonitorWorkRect(reinterpret_cast<TMonitorHandle>(monitor), workRect);
  const TPoint topLeft =
      RestoredTopLeft({cursor.x, cursor.y}, FMainWndTopLeftDelta, toolWindow, monitorRect, workRect);
  RECT& normal = placement.rcNormalPosition;
  ::OffsetRect(&normal, topLeft.x - normal.left, topLeft.y - normal.top);
  placement.flags = 0;
  // The placement's show command is the window's state (minimized while hidden): setting it on a
  // hidden window would show it before the restore does.
  if (!::IsWindowVisible(main)) placement.showCmd = SW_HIDE;
  ::SetWindowPlacement(main, &placement);
}

void TEdgeIcon::OnDragEnter() {
  if (!FIconOwner) return;
  POINT cursor{};
  if (::GetCursorPos(&cursor)) MoveMainWindowToIcon(cursor);
  FIconOwner->LeftMouseClick("edge", FPermanentIcon);
}

void TEdgeIcon::StartAnotherInstance() {
  // Only the host's own program, from its own folder: nothing of the message decides what runs.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return;
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
  ::ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
}

void TEdgeIcon::IconWindowProc(HWND window, TWindowMessage& message) {
  const auto passOn = [&] { message.Result = ::DefWindowProcW(window, message.Msg, message.WParam, message.LParam); };
  if ((message.Msg == WM_LBUTTONDOWN || message.Msg == WM_RBUTTONDOWN || message.Msg == WM_MBUTTONDOWN) &&
      FToolTipWnd) {
    // Hides a tip in view.
    ::SendMessageW(FToolTipWnd, TTM_ACTIVATE, FALSE, 0);
    ::SendMessageW(FToolTipWnd, TTM_ACTIVATE, TRUE, 0);
  }
  const TPoint client{static_cast<int16_t>(LOWORD(message.LParam)), static_cast<int16_t>(HIWORD(message.LParam))};
  // A button message's own point on the screen.
  const auto clickedAt = [&] {
    POINT at{client.x, client.y};
    ::ClientToScreen(window, &at);
    return at;
  };
  switch (message.Msg) {
    case WM_MOVE:
      FLeft = client.x;
      FTop = client.y;
      passOn();
      return;
    case WM_PAINT:
      if (FUsePreview && FPreview && FPreview->PreviewWnd()) {
        ::SendMessageW(FPreview->PreviewWnd(), WM_PAINT, 0, 0);
        passOn();
      } else {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(window, &ps);
        Paint(dc);
        ::EndPaint(window, &ps);
      }
      return;
    case WM_CLOSE:
      if (FIconOwner) FIconOwner->IconicModeOff();
      return;
    case WM_ERASEBKGND:
      message.Result = 1;
      return;
    case WM_SHOWWINDOW:
      if (message.WParam == 0 && !FSelfHiding) {
        passOn();
        Hide();
        return;
      }
      passOn();
      return;
    case WM_MOUSEACTIVATE:
      message.Result = MA_NOACTIVATE;
      return;
    case WM_NOTIFY:
      if (!FUsePreview && message.LParam && FPreview) {
        const auto* header = reinterpret_cast<const NMHDR*>(message.LParam);
        if (header->code == TTN_SHOW) {
          RECT iconRc{}, tipRc{};
          ::GetWindowRect(window, &iconRc);
          if (FToolTipWnd) ::GetWindowRect(FToolTipWnd, &tipRc);
          const int side = ::GetSystemMetrics(SM_CXMINIMIZED) * 2;
          TPreviewClientWindow* preview = FPreview.get();
          FPreview->Show(side, side, [preview, iconRc, tipRc](RECT& rc, LPARAM) {
            preview->PlacePreviewWindowRectNearIconAndTooltip(iconRc, tipRc, rc);
          });
        } else if (header->code == TTN_POP) {
          FPreview->Hide();
        }
      }
      passOn();
      return;
    case WM_TIMER:
      ::KillTimer(window, message.WParam);
      if (message.WParam == kSavePositionTimer && FIconOwner) FIconOwner->SaveParamsToRegistry();
      passOn();
      return;
    case WM_LBUTTONDOWN:
      if (message.WParam == MK_LBUTTON) {
        FDrag.Press(client);
        ::SetCapture(window);
      }
      return;
    case WM_MOUSEMOVE:
      if (message.WParam == MK_LBUTTON && FDrag.Pending()) {
        TSnapDragAdapter snap(window, FSnapAction.get());
        if (FDrag.Move(client, FLeft, FTop, FWidth, FHeight, snap)) {
          ApplyPosition();
          ::SetTimer(window, kSavePositionTimer, kSavePositionDelay, nullptr);
        }
      }
      return;
    case WM_LBUTTONUP: {
      TSnapDragAdapter snap(window, FSnapAction.get());
      const auto release = FDrag.Release(snap);
      if (release == TEdgeDragTracker::TRelease::NoPress) {
        passOn();
        return;
      }
      ::ReleaseCapture();
      if (release == TEdgeDragTracker::TRelease::Click && !FUseDoubleClick && FIconOwner) {
        MoveMainWindowToIcon(clickedAt());
        FIconOwner->LeftMouseClick("edge", false);
      }
      return;
    }
    case WM_LBUTTONDBLCLK:
      if (FUseDoubleClick) {
        if (FIconOwner) {
          MoveMainWindowToIcon(clickedAt());
          FIconOwner->LeftMouseClick("edge", false);
        }
        message.Result = 1;
        return;
      }
      // The second press of a double click counts as a press of its own.
      if (message.WParam == MK_LBUTTON) FDrag.Press(client);
      passOn();
      return;
    case WM_RBUTTONDOWN:
      if (message.WParam == MK_RBUTTON) FRightPending = true;
      return;
    case WM_RBUTTONUP:
      if (FRightPending) {
        FRightPending = false;
        if (FIconOwner) FIconOwner->PopupMenu(client.x + FLeft, client.y + FTop, true);
      }
      passOn();
      return;
    case WM_MBUTTONDOWN:
      if (message.WParam == MK_MBUTTON) FMiddlePending = true;
      return;
    case WM_MBUTTONUP:
      if (FMiddlePending) {
        FMiddlePending = false;
        StartAnotherInstance();
      }
      passOn();
      return;
    case WM_THEMECHANGED:
      OpenButtonTheme();
      passOn();
      return;
    default:
      passOn();
      return;
  }
}

}  // namespace hook::altminimize
