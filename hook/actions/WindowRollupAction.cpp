#include "hook/actions/WindowRollupAction.h"

#include <windowsx.h>

#include <cstring>

#include "hook/actions/ActionRoutines.h"
#include "hook/actions/ActionConventions.h"
#include "hook/actions/PlacementSystem.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "hook/support/HostProcessFlags.h"
#include "hook/support/MMCRoutines.h"
#include "support/DwmApi.h"
#include "support/KeyboardRoutines.h"
#include "support/UtilityWindows.h"
#include "support/Variants.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

constexpr UINT_PTR kAnimationTimerId = 0xFACEFADE;
constexpr int kAnimationSteps = 7;

void ResizeHeight(HWND wnd, int height, bool sendChanging) {
  RECT rc{};
  ::GetWindowRect(wnd, &rc);
  UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  if (!sendChanging) flags |= SWP_NOSENDCHANGING;
  ::SetWindowPos(wnd, nullptr, 0, 0, rc.right - rc.left, height, flags);
}

std::string MenuItemOf(const std::shared_ptr<IOperation>& op) {
  std::string caption = op->GetCaption();
  if (op->GetHotKeyInfo()) caption += "\t" + ShortCutToText(op->GetHotKeyInfo());
  return "\\item={" + FormatMenuItem(op->GetName(), caption, true, false, false) + "}";
}

}  // namespace

// ---- the animation ----------------------------------------------------------------------------

TSmoothRollupAnimation::TSmoothRollupAnimation(IAnimationOwner* owner, const std::shared_ptr<IWindowHandler>& handler,
                                               int originalWindowHeight, int titleHeight)
    : FOwner(owner), FOwnerWindowHandler(handler), FOriginalWindowHeight(originalWindowHeight),
      FTitleHeight(titleHeight) {}

TSmoothRollupAnimation::~TSmoothRollupAnimation() {
  if (FOverlayWindow) ::KillTimer(FOverlayWindow, kAnimationTimerId);
  DestroyUtilityWindow(FOverlayWindow);
  FreeSnapshot();
}

HWND TSmoothRollupAnimation::Target() const {
  const auto handler = FOwnerWindowHandler.lock();
  return handler ? handler->GetWnd() : nullptr;
}

int TSmoothRollupAnimation::OverlayHeight() const {
  RECT rc{};
  if (!FOverlayWindow || !::GetWindowRect(FOverlayWindow, &rc)) return 0;
  return rc.bottom - rc.top;
}

void TSmoothRollupAnimation::FreeSnapshot() {
  if (FOverlayMemDC) {
    if (FOldOverlayBitmap) ::SelectObject(FOverlayMemDC, FOldOverlayBitmap);
    ::DeleteDC(FOverlayMemDC);
  }
  if (FOverlayBitmap) ::DeleteObject(FOverlayBitmap);
  FOverlayMemDC = nullptr;
  FOverlayBitmap = nullptr;
  FOldOverlayBitmap = nullptr;
}

void TSmoothRollupAnimation::PrepareOverlay(bool takeSnapshot) {
  const HWND target = Target();
  if (!target) return;
  if (!FOverlayWindow)
    FOverlayWindow = CreateUtilityWindow(target, "VelmoraTools_RollupOverlay", WS_POPUP,
                                         MakeWindowMethod<&TSmoothRollupAnimation::OverlayProc>(this));
  if (!FOverlayWindow) return;
  // An owned popup: CreateUtilityWindow takes the target as owner.
  RECT rc{};
  ::GetWindowRect(target, &rc);
  const int width = rc.right - rc.left;
  ::SetWindowPos(FOverlayWindow, nullptr, rc.left, rc.top + FTitleHeight, width, FStartHeight,
                 SWP_NOSENDCHANGING | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER);
  if (::GetWindowLongPtrW(target, GWL_EXSTYLE) & WS_EX_LAYOUTRTL)
    ::SetWindowLongPtrW(FOverlayWindow, GWL_EXSTYLE, WS_EX_LAYOUTRTL);
  const auto handler = FOwnerWindowHandler.lock();
  const auto transparency = handler ? static_cast<int>(handler->GetProp("CurrentWindowTransparency", 0)) : 0;
  if (transparency != 0) SetWindowTransparency(FOverlayWindow, transparency);
  if (takeSnapshot) {
    FreeSnapshot();
    const HDC screen = ::GetDC(nullptr);
    FOverlayMemDC = ::CreateCompatibleDC(screen);
    FOverlayBitmap = ::CreateCompatibleBitmap(screen, width, FStartHeight > 0 ? FStartHeight : 1);
    if (FOverlayMemDC && FOverlayBitmap) {
      FOldOverlayBitmap = ::SelectObject(FOverlayMemDC, FOverlayBitmap);
      ::BitBlt(FOverlayMemDC, 0, 0, width, FStartHeight, screen, rc.left, rc.top + FTitleHeight, SRCCOPY | CAPTUREBLT);
    }
    ::ReleaseDC(nullptr, screen);
  }
  ::ShowWindow(FOverlayWindow, SW_SHOWNOACTIVATE);
  if (takeSnapshot) ::SendMessageW(FOverlayWindow, WM_PAINT, 0, 0);
}

void TSmoothRollupAnimation::RollUp() {
  FStartHeight = FOriginalWindowHeight - FTitleHeight;
  FFinalHeight = 0;
  PrepareOverlay(true);
  FStepCount = 0;
  if (FOverlayWindow) ::SetTimer(FOverlayWindow, kAnimationTimerId, 10, nullptr);
}

void TSmoothRollupAnimation::Unroll() {
  FStartHeight = 0;
  FFinalHeight = FOriginalWindowHeight - FTitleHeight;
  PrepareOverlay(false);
  FStepCount = 0;
  if (FOverlayWindow) ::SetTimer(FOverlayWindow, kAnimationTimerId, 10, nullptr);
}

void TSmoothRollupAnimation::Reverse() {
  std::swap(FStartHeight, FFinalHeight);
  FStepCount = kAnimationSteps - FStepCount;
}

void TSmoothRollupAnimation::UpdatePosition(POINT newPos) {
  if (FOverlayWindow)
    ::SetWindowPos(FOverlayWindow, nullptr, newPos.x, newPos.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void TSmoothRollupAnimation::Step() {
  ++FStepCount;
  const HWND target = Target();
  RECT rc{};
  if (target) ::GetWindowRect(target, &rc);
  if (FStepCount < kAnimationSteps) {
    const int height = FStartHeight + MulDivRound(FFinalHeight - FStartHeight, FStepCount, kAnimationSteps);
    if (FOverlayWindow)
      ::SetWindowPos(FOverlayWindow, nullptr, 0, 0, rc.right - rc.left, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return;
  }
  if (FOverlayWindow) ::KillTimer(FOverlayWindow, kAnimationTimerId);
  if (FFinalHeight == 0) {
    if (FOverlayWindow) ::ShowWindow(FOverlayWindow, SW_HIDE);
    return;
  }
  if (target)
    ::SetWindowPos(target, nullptr, 0, 0, rc.right - rc.left, FOriginalWindowHeight,
                   SWP_NOSENDCHANGING | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
  if (FOverlayWindow) ::ShowWindow(FOverlayWindow, SW_HIDE);
  if (FOwner) FOwner->OnAnimationFinished();
}

void TSmoothRollupAnimation::OverlayProc(HWND wnd, TWindowMessage& message) {
  switch (message.Msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      ::BeginPaint(wnd, &ps);
      ::EndPaint(wnd, &ps);
      RECT rc{};
      ::GetClientRect(wnd, &rc);
      if (FOverlayMemDC) {
        const HDC dc = ::GetDC(wnd);
        ::BitBlt(dc, 0, 0, rc.right, rc.bottom, FOverlayMemDC, 0, 0, SRCCOPY);
        ::ReleaseDC(wnd, dc);
      }
      ::ValidateRect(wnd, nullptr);
      message.Result = 0;
      return;
    }
    case WM_TIMER:
      if (message.WParam == kAnimationTimerId) {
        if (FStepCount < kAnimationSteps) {
          ++FInTimer;
          Step();
          --FInTimer;
        }
        message.Result = 0;
        return;
      }
      break;
    default:
      break;
  }
  message.Result = ::DefWindowProcW(wnd, message.Msg, message.WParam, message.LParam);
}

// ---- the action ------------------------------------------------------------------------------

void TWindowRollupAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "smooth_rollup")
    FSmoothRollup = ActionParamToBoolean(value, false);
  else if (key == "rollup_to_navigation_bar")
    FRollupToNavigationBar = ActionParamToBoolean(value, false);
  else
    TAction::SetParam(key, value);
}

void TWindowRollupAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("WINDOWROLLUP", "WINDOWROLLUP", "", "", 0));
  ops.Add(CreateOperation("WINDOWUNROLL", "WINDOWUNROLL", "", "", 0));
  SetNextOperation(ops.GetItems("WINDOWROLLUP"));
  SetCurrentOperation(ops.GetItems("WINDOWUNROLL"));
}

void TWindowRollupAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  const auto handler = GetWindowHandler();
  if (!handler) return;
  const std::string cls = handler->GetWndClassName();
  FNeedSendChanging = HostProcessFlags().IsMaxqda || handler->IsGoogleChromeWindow() || cls == "MozillaWindowClass";
  FIsUltraEdit = cls.rfind("Afx:400000:8:10011:0:", 0) == 0 && _stricmp(GetHostExeFileName().c_str(), "ultraedit.exe") == 0;
  FPreview = std::make_unique<TPreviewClientWindow>(nullptr);
  FPreview->SetWnd(handler->GetWnd());
  FMouseHoverPt = POINT{kNoHoverPoint, kNoHoverPoint};
}

void TWindowRollupAction::DetachWindow() {
  SetContextFullName("DetachWindow");
  UnrollNow();
  FSmoothRollupAnimation.reset();
  FRetiredAnimation.reset();
  FPreview.reset();
  FIsUltraEdit = false;
  TMessageHandlerAction::DetachWindow();
}

bool TWindowRollupAction::IsRolledUp() const {
  const auto current = GetCurrentOperation();
  return current && current->GetName() == "WINDOWROLLUP" && GetHoverOperationName().empty();
}

std::shared_ptr<IOperation> TWindowRollupAction::GetNextVisibleOperation(const std::shared_ptr<IEAAgent>&) {
  return GetOperations().GetItems(IsRolledUp() ? "WINDOWUNROLL" : "WINDOWROLLUP");
}

void TWindowRollupAction::UnrollNow() {
  const HWND wnd = GetWnd();
  if (!wnd || !::IsWindow(wnd) || !IsRolledUp()) return;
  FSmoothRollup = false;
  ExecuteOperation("WINDOWUNROLL", nullptr);
}

int TWindowRollupAction::MeasureTitleHeight(int mode) {
  const auto handler = GetWindowHandler();
  const HWND wnd = GetWnd();
  if (!handler || !wnd) return 0;
  return RolledUpHeight(GetCaptionHeight(wnd, mode), handler->GetWindowNonClientDPI(), GetScreenDpi());
}

void TWindowRollupAction::SetState(bool rolledUp) {
  auto& ops = GetOperations();
  SetCurrentOperation(ops.GetItems(rolledUp ? "WINDOWROLLUP" : "WINDOWUNROLL"));
  SetNextOperation(ops.GetItems(rolledUp ? "WINDOWUNROLL" : "WINDOWROLLUP"));
}

void TWindowRollupAction::ReleaseRetiredAnimation() {
  if (FRetiredAnimation && !FRetiredAnimation->InTimerMessage()) FRetiredAnimation.reset();
}

void TWindowRollupAction::OnAnimationFinished() {
  // Called from the overlay's own timer message: the overlay must outlive that message.
  FRetiredAnimation = std::move(FSmoothRollupAnimation);
  if (const HWND wnd = GetWnd()) ::PostMessageW(wnd, WM_NULL, 0, 0);
}

bool TWindowRollupAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  ReleaseRetiredAnimation();
  if (FDisableAutoRollup &&
      ActionParamToBoolean(GetAgentParamValue(context, "auto_action", Variant(false)), false))
    return false;
  const auto handler = GetWindowHandler();
  const HWND wnd = GetWnd();
  if (!handler || !wnd) return false;
  FTitleHeight = MeasureTitleHeight(2);
  auto* animation = FSmoothRollupAnimation.get();

  if (operationName == "WINDOWROLLUP") {
    if (::IsIconic(wnd)) return false;
    const bool unrolling = animation && animation->InProgress() && animation->RollingDown();
    if (IsRolledUp() && !unrolling) return true;
    RECT rc{};
    ::GetWindowRect(wnd, &rc);
    if (!(animation && animation->InProgress())) {
      FOriginalWindowHeight = rc.bottom - rc.top;
      handler->SetProp("LastWindowHeight", static_cast<uintptr_t>(FOriginalWindowHeight));
      FOriginalWindowDPI = handler->GetWindowNonClientDPI();
    }
    {
      const TInternalChange rolling(FRollingUp);
      if (FSmoothRollup) {
        if (!animation) {
          FSmoothRollupAnimation = std::make_unique<TSmoothRollupAnimation>(this, handler, FOriginalWindowHeight,
                                                                             MeasureTitleHeight(1));
          FSmoothRollupAnimation->RollUp();
        } else if (animation->InProgress()) {
          animation->Reverse();
        }
      }
      int target = FTitleHeight;
      // Only a themed folder window shows its navigation bar in the worker child; in the classic
      // look the plain roll-up height applies.
      if (FRollupToNavigationBar && PlacementThemeActive() && handler->GetWndClassName() == "CabinetWClass") {
        if (const HWND worker = ::FindWindowExA(wnd, nullptr, "WorkerW", nullptr)) {
          RECT child{};
          ::GetClientRect(worker, &child);
          ::MapWindowPoints(worker, wnd, reinterpret_cast<POINT*>(&child), 2);
          child.top = 0;
          ::AdjustWindowRectEx(&child, static_cast<DWORD>(::GetWindowLongPtrW(wnd, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(::GetWindowLongPtrW(wnd, GWL_EXSTYLE)));
          target = child.bottom - child.top;
        }
      }
      ResizeHeight(wnd, target, FNeedSendChanging);
      if (handler->GetWndClassName().find("HwndWrapper[X1.exe;;") != std::string::npos)
        ::PostMessageW(wnd, WM_SIZE, SIZE_RESTORED, 0);
    }
    handler->SetProp("RolledUp", 1);
    return true;
  }

  if (operationName == "WINDOWUNROLL") {
    if (IsRolledUp()) {
      if (::IsIconic(wnd)) ::ShowWindow(wnd, SW_SHOWNOACTIVATE);
      HidePreview();
      const int dpi = handler->GetWindowNonClientDPI();
      FOriginalWindowHeight = UnrollHeight(FOriginalWindowHeight, FOriginalWindowDPI, dpi, FTitleHeight);
      FOriginalWindowDPI = dpi;
      if (FSmoothRollup && animation) {
        animation->SetOriginalWindowHeight(FOriginalWindowHeight);
        if (animation->InProgress())
          animation->Reverse();
        else
          animation->Unroll();
      } else {
        ResizeHeight(wnd, FOriginalWindowHeight, FNeedSendChanging);
      }
      handler->SetProp("LastWindowHeight", static_cast<uintptr_t>(FOriginalWindowHeight));
      handler->SetProp("RolledUp", 0);
    }
    if (FIsUltraEdit) {
      RECT client{};
      ::GetClientRect(wnd, &client);
      TMessage size{WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom), 0};
      handler->CallOriginalWndProc(size);
    }
    return true;
  }
  return false;
}

void TWindowRollupAction::DropRollupOnMaximize() {
  const HWND wnd = GetWnd();
  const auto handler = GetWindowHandler();
  if (!wnd || !handler) return;
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (::GetWindowPlacement(wnd, &placement)) {
    if (FTitleHeight >= FOriginalWindowHeight)
      FOriginalWindowHeight = UnrollHeight(FOriginalWindowHeight, 0, handler->GetWindowNonClientDPI(), FTitleHeight);
    placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + FOriginalWindowHeight;
    ::SetWindowPlacement(wnd, &placement);
  }
  SetState(false);
  handler->SetProp("RolledUp", 0);
  NotifyObservers();
}

bool TWindowRollupAction::BeforeMessage(TMessage& message) {
  if (TMessageHandlerAction::BeforeMessage(message)) return true;
  ReleaseRetiredAnimation();
  const HWND wnd = GetWnd();
  auto* animation = FSmoothRollupAnimation.get();
  const bool inProgress = animation && animation->InProgress();
  switch (message.Msg) {
    case WM_MOVE:
      if (inProgress) {
        RECT rc{};
        ::GetWindowRect(wnd, &rc);
        animation->UpdatePosition(POINT{rc.left, rc.top + FTitleHeight});
      }
      break;
    case WM_SIZE:
      if (FRollingUp) return true;
      break;
    case WM_CLOSE:
      SetContextFullName("WM_CLOSE");
      UnrollNow();
      break;
    case WM_GETMINMAXINFO:
      if (IsRolledUp()) {
        reinterpret_cast<MINMAXINFO*>(message.LParam)->ptMinTrackSize.y = FTitleHeight;
        return true;
      }
      break;
    case WM_WINDOWPOSCHANGING:
      if (IsRolledUp()) {
        const auto handler = GetWindowHandler();
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(message.LParam);
        if (handler && handler->IsConsole() && pos && !(pos->flags & SWP_NOSIZE)) {
          message.Result = -1;
          return true;
        }
      }
      break;
    case WM_SYSCOMMAND: {
      const WPARAM command = message.WParam & 0xFFF0;
      if ((command == SC_MOVE || command == SC_RESTORE) && ::IsZoomed(wnd) && IsRolledUp()) {
        SetState(false);
        NotifyObservers();
      } else if (command == SC_MAXIMIZE && IsRolledUp()) {
        DropRollupOnMaximize();
      }
      break;
    }
    case WM_SIZING:
      FMovingWhileRollup = false;
      break;
    case WM_MOVING:
      if (FMovingWhileRollup && !inProgress) {
        FMovingWhileRollup = false;
        auto* rect = reinterpret_cast<RECT*>(message.LParam);
        rect->bottom = rect->top + FOriginalWindowHeight;
      }
      break;
    case WM_ENTERSIZEMOVE:
      if (inProgress && animation->RollingDown()) FMovingWhileRollup = true;
      break;
    case WM_EXITSIZEMOVE:
      FMovingWhileRollup = false;
      if (IsRolledUp() && ::IsZoomed(wnd)) DropRollupOnMaximize();
      break;
    case WM_DPICHANGED:
      if (IsRolledUp()) {
        FTitleHeight = RolledUpHeight(GetCaptionHeight(wnd, 2), LOWORD(message.WParam), GetScreenDpi());
        auto* rect = reinterpret_cast<RECT*>(message.LParam);
        rect->bottom = rect->top + FTitleHeight;
      }
      break;
    default:
      break;
  }
  return false;
}

void TWindowRollupAction::HidePreview() {
  if (FPreview) FPreview->Hide();
}

void TWindowRollupAction::PlacePreview(RECT& rect) {
  const HWND wnd = GetWnd();
  TRect area;
  MMCGetDesktopMonitorWorkRectForWindow(wnd, area);
  RECT work = FromTRect<RECT>(area);
  if (FPreview && FPreview->PreviewWnd()) AdjustRectForFrameBounds(FPreview->PreviewWnd(), work, -1);
  rect = FromTRect<RECT>(PlacePreviewBelowCaption(ToTRect(rect), WindowRectOf(wnd), ToTRect(work), FMouseHoverPt.x,
                                                  ::GetSystemMetrics(SM_CYEDGE)));
}

void TWindowRollupAction::AfterMessage(TMessage& message, bool beforeHandled) {
  TMessageHandlerAction::AfterMessage(message, beforeHandled);
  if (!FPreview || !IsRolledUp() || IsCompositionEnabled()) return;
  const HWND wnd = GetWnd();
  switch (message.Msg) {
    case WM_NCMOUSEMOVE:
      if (!FPreview->IsVisible() && FMouseHoverPt.x == kNoHoverPoint) {
        TRACKMOUSEEVENT track{sizeof(track), TME_HOVER | TME_LEAVE | TME_NONCLIENT, wnd, HOVER_DEFAULT};
        ::TrackMouseEvent(&track);
        FMouseHoverPt = POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
      }
      break;
    case WM_NCMOUSEHOVER:
      if (!FPreview->IsVisible()) {
        const int side = 2 * ::GetSystemMetrics(SM_CXMINIMIZED);
        FPreview->Show(side, side, [this](RECT& rect, LPARAM) { PlacePreview(rect); });
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_NONCLIENT, wnd, HOVER_DEFAULT};
        ::TrackMouseEvent(&track);
      }
      break;
    case WM_NCMOUSELEAVE: {
      HidePreview();
      TRACKMOUSEEVENT track{sizeof(track), TME_CANCEL | TME_HOVER | TME_NONCLIENT, wnd, HOVER_DEFAULT};
      ::TrackMouseEvent(&track);
      FMouseHoverPt = POINT{kNoHoverPoint, kNoHoverPoint};
      break;
    }
    default:
      break;
  }
}

std::string TWindowRollupAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) {
  std::string text;
  if (kind != TMenuKind::mkOptions)
    if (const auto next = GetNextVisibleOperation(context)) text += MenuItemOf(next);
  if (kind != TMenuKind::mkNormal)
    text += "\\item={" +
            FormatMenuItem("disable", GetLocalizedParam("WRA_Disable", ""), true, FDisableAutoRollup, false) + "}";
  if (kind == TMenuKind::mkOptions)
    text = "\\item={" +
           FormatSubmenu("WindowRollupAction_SubMenu", GetLocalizedParam("WRA_SystemSubMenu", ""), text) + "}";
  return text;
}

bool TWindowRollupAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                             TMenuKind kind) {
  TAction::ExecuteMenuCommand(name, context, kind);
  if (name == "WINDOWROLLUP" || name == "WINDOWUNROLL") return ExecuteOperation(name, context);
  if (name == "disable") {
    FDisableAutoRollup = !FDisableAutoRollup;
    LogOperation(FDisableAutoRollup ? "AUTOROLLUP_OFF" : "AUTOROLLUP_ON", nullptr);
  }
  return false;
}

}  // namespace hook
