#include "hook/buttons/CaptionButtonAgent.h"

#include <windowsx.h>

#include <algorithm>

#include "hook/actions/ActionConventions.h"
#include "hook/buttons/CaptionButtonLayout.h"
#include "hook/buttons/TitleBarColors.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "support/Version.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"
#include "support/WindowsXPLib.h"

namespace hook {

namespace {

constexpr int kWindowPartCaption = 1;     // WP_CAPTION
constexpr int kWindowPartMinButton = 15;  // WP_MINBUTTON
constexpr UINT kServiceCaptionButtonsChanged = 4;

const std::string& HostExeNameLower() {
  static const std::string name = AsciiLowerCase(GetHostExeName());
  return name;
}

// The DC's state saved for the life of the scope.
class TSavedDC {
 public:
  explicit TSavedDC(HDC dc) : FDC(dc), FState(::SaveDC(dc)) {}
  ~TSavedDC() {
    if (FState) ::RestoreDC(FDC, FState);
  }
  TSavedDC(const TSavedDC&) = delete;
  TSavedDC& operator=(const TSavedDC&) = delete;

 private:
  HDC FDC;
  int FState;
};

// The DC's window origin as it was, put back at the end of the scope.
class TWindowOrigin {
 public:
  explicit TWindowOrigin(HDC dc) : FDC(dc) { ::GetWindowOrgEx(dc, &FSaved); }
  ~TWindowOrigin() { ::SetWindowOrgEx(FDC, FSaved.x, FSaved.y, nullptr); }
  TWindowOrigin(const TWindowOrigin&) = delete;
  TWindowOrigin& operator=(const TWindowOrigin&) = delete;
  POINT Saved() const { return FSaved; }

 private:
  HDC FDC;
  POINT FSaved{};
};

int ScaleBy(int value, int to, int from) {
  return from > 0 && to > 0 && to != from ? ::MulDiv(value, to, from) : value;
}

bool Valid(const TIconRef& icon) {
  return icon && icon->IsValid();
}

}  // namespace

void TEACaptionButtonAgent::Init(const std::shared_ptr<IItem>& owner) {
  FButtonOwner = std::dynamic_pointer_cast<IEACaptionButtonAgentOwner>(owner);
  FPartOwner = std::dynamic_pointer_cast<IWindowPartOwner>(owner);
  TAgent::Init(owner);
}

void TEACaptionButtonAgent::Done() {
  TAgent::Done();
  FButtonOwner.reset();
  FPartOwner.reset();
}

std::shared_ptr<IEACaptionButtonAgentOwner> TEACaptionButtonAgent::ButtonOwner() const {
  return FButtonOwner.lock();
}

std::shared_ptr<IWindowHandler> TEACaptionButtonAgent::Handler() const {
  if (auto handler = FAttachedHandler.lock()) return handler;
  const auto owner = FPartOwner.lock();
  return owner ? owner->GetWindowHandler() : nullptr;
}

HWND TEACaptionButtonAgent::Wnd() const {
  const auto handler = Handler();
  return handler ? handler->GetWnd() : nullptr;
}

std::shared_ptr<IEACaptionButtonAgent> TEACaptionButtonAgent::Self() {
  return SelfRef<IEACaptionButtonAgent>(static_cast<IEACaptionButtonAgent*>(this));
}

bool TEACaptionButtonAgent::ToolWindowFrame() const {
  const auto owner = ButtonOwner();
  return owner && IsToolWindowFrame(owner->GetBorderStyle());
}

bool TEACaptionButtonAgent::IsVisible() const {
  return ActionParamToBoolean(GetParamValue("visible", Variant(true)), true);
}

void TEACaptionButtonAgent::SetVisible(bool value) {
  SetParamValue("visible", Variant(std::string(value ? "True" : "False")));
}

void TEACaptionButtonAgent::AttachWindow() {
  const auto owner = ButtonOwner();
  if (owner) FHitGate = owner->GetHitGate();
  if (const auto handler = Handler()) {
    const auto self = SelfRef<IMessageHandler>(static_cast<IMessageHandler*>(this));
    if (owner)
      owner->AttachButtonHandler(self);
    else
      handler->AttachMessageHandler(self);
    FAttachedHandler = handler;
  }
  TAgent::AttachWindow();  // attached before the first drawing below
  if (const auto action = FindAction()) {
    if (!ActionParamToBoolean(GetParamValue("transient", Variant(false)), false))
      action->UpdateOperationInfo(action->GetNextOperation(), SelfRef<IEAAgent>(static_cast<IEAAgent*>(this)));
    UpdateHint(action);
    UpdateImagesAndRedraw(action);
    SetVisible(action->IsEnabled());
  } else {
    SetVisible(false);
  }
  FActiveState = false;
  const auto handler = Handler();
  const std::string cls = handler ? handler->GetWndClassName() : std::string();
  FIsQuickbooksWindow = cls == "MauiForm" || cls == "MauiFrame";
}

void TEACaptionButtonAgent::DetachWindow() {
  if (FMouseLButtonDown || FMouseRButtonDown) Capture(false);
  FMouseLButtonDown = FMouseRButtonDown = FPressed = false;
  const auto self = SelfRef<IMessageHandler>(static_cast<IMessageHandler*>(this));
  if (const auto owner = ButtonOwner()) owner->DetachButtonHandler(self);
  if (const auto handler = Handler()) handler->DetachMessageHandler(self);
  FAttachedHandler.reset();
  FHitGate.reset();
  TAgent::DetachWindow();
}

std::shared_ptr<IOperation> TEACaptionButtonAgent::GetOperation(const std::shared_ptr<IEAAction>& action) {
  if (!action) return nullptr;
  const auto self = SelfRef<IEAAgent>(static_cast<IEAAgent*>(this));
  switch (GetActionKind()) {
    case TActionKind::ak_NextOperation:
      return action->GetNextVisibleOperation(self);
    case TActionKind::ak_ConcreteOperation: {
      auto op = action->GetOperations().GetItems(GetOperationName());
      if (op && ActionParamToBoolean(GetParamValue("transient", Variant(false)), false)) {
        auto copy = CreateOperation(GetOperationName(), op->GetImage(), op->GetDownImage(), op->GetCaption(),
                                    op->GetHotKeyInfo());
        action->UpdateOperationInfo(copy, self);
        return copy;
      }
      return op;
    }
    default:
      return nullptr;
  }
}

void TEACaptionButtonAgent::UpdateHint(const std::shared_ptr<IEAAction>& action) {
  const auto op = GetOperation(action);
  if (!op) return;
  FHint = op->GetCaption();
  if (op->GetHotKeyInfo() != 0) FHint += " (" + ShortCutToText(op->GetHotKeyInfo()) + ")";
}

bool TEACaptionButtonAgent::UpdateImages(const std::shared_ptr<IEAAction>& action) {
  const auto op = GetOperation(action);
  if (!op) return false;
  FImage.reset();
  FDownImage.reset();
  const auto owner = ButtonOwner();
  if (const auto icons = owner ? owner->GetIconManager() : nullptr) {
    if (ToolWindowFrame()) {
      if (!op->GetImageSmall().empty()) FImage = icons->GetIcon(op->GetImageSmall());
      if (!op->GetDownImageSmall().empty()) FDownImage = icons->GetIcon(op->GetDownImageSmall());
      if (Valid(FImage) && !Valid(FDownImage)) FDownImage = FImage;
    }
    if (!Valid(FImage)) FImage = icons->GetIcon(op->GetImage());
    if (!Valid(FDownImage)) FDownImage = icons->GetIcon(op->GetDownImage());
    if (Valid(FImage) && !Valid(FDownImage)) FDownImage = FImage;
  }
  UpdateBackgroundIconSet();
  return true;
}

void TEACaptionButtonAgent::UpdateImagesAndRedraw(const std::shared_ptr<IEAAction>& action) {
  if (UpdateImages(action) && IsAttached() && IsVisible()) Draw(nullptr);
}

void TEACaptionButtonAgent::UpdateBackgroundIconSet() {
  const auto owner = ButtonOwner();
  const auto icons = owner ? owner->GetIconManager() : nullptr;
  if (!icons) return;
  const TBackgroundIconSize size = ToolWindowFrame() ? bgsSmall : FIsToggleAgent ? bgsTight : bgsNormal;
  FBackgroundIconSet = icons->GetBackgroundIconSetForAgent(owner->CheckComposition(), size, FButtonCorner);
}

void TEACaptionButtonAgent::SetCorner(int value) {
  if (value == FButtonCorner) return;
  FButtonCorner = value;
  const auto owner = ButtonOwner();
  if (owner && owner->CheckComposition()) UpdateBackgroundIconSet();
}

void TEACaptionButtonAgent::OnUpdate(const std::shared_ptr<IPublisher>&) {
  const auto action = FindAction();
  if (!action) return;
  bool visibilityChanged = false;
  if (action->IsEnabled() != IsVisible()) {
    SetVisible(action->IsEnabled());
    visibilityChanged = true;
  }
  UpdateHint(action);
  UpdateImagesAndRedraw(action);
  const auto owner = ButtonOwner();
  if (!owner) return;
  owner->UpdateHintText(Self());
  if (!owner->DrawExpected()) return;
  if (visibilityChanged) {
    owner->Changed();
    owner->UpdateMainWindowFrame(0);
  }
  if (owner->CheckComposition() && owner->GetWindow() != Wnd()) owner->Draw(true);
}

int TEACaptionButtonAgent::GetWidth() {
  const auto owner = ButtonOwner();
  const auto handler = Handler();
  const bool composited = owner && owner->CheckComposition();
  const bool toolOrToggle = ToolWindowFrame() || FIsToggleAgent;
  int width;
  if (toolOrToggle) {
    width = ::GetSystemMetrics(SM_CXSMSIZE);
    if (FIsToggleAgent && GetOSVersionFlags().AtLeast8) width /= 2;
  } else {
    SIZE size{};
    if (owner)
      size = owner->CaptionButtonSize(composited);
    else
      GetSystemCaptionButtonSize(composited, size);
    width = size.cx;
  }
  if (owner && owner->GetThemeHandle() && !(toolOrToggle && composited)) {
    width -= 2;
    const auto icons = owner->GetIconManager();
    const TBackgroundIconSize bgSize = ToolWindowFrame() ? bgsSmall : FIsToggleAgent ? bgsTight : bgsNormal;
    if (const auto main = icons ? icons->GetMainBackgroundIcon(bgSize) : nullptr; Valid(main))
      width += 2 - main->Margins();
  }
  if (composited && !toolOrToggle) width -= 4;
  if (handler) width = ScaleBy(width, handler->GetWindowNonClientDPI(), GetScreenDpi());
  return width;
}

int TEACaptionButtonAgent::GetHeight() {
  const auto owner = ButtonOwner();
  const auto handler = Handler();
  const bool composited = owner && owner->CheckComposition();
  const bool tool = ToolWindowFrame();
  int height = owner ? owner->CaptionButtonHeight(tool, composited) : GetCaptionButtonHeight(tool, composited);
  const HWND wnd = Wnd();
  if (GetOSVersionFlags().AtLeast10 && composited && !tool && wnd && handler) {
    TButtonHeightFacts facts;
    facts.Maximized = GetWindowShowState(wnd) == wsMaximized;
    facts.StoreAppFrame = handler->IsApplicationFrameWindow();
    facts.ChromiumType = handler->IsGoogleChromeWindow();
    facts.ThickFrame = (::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_THICKFRAME) != 0;
    facts.PickColor = owner->ShouldPickColorFromWindow();
    facts.MozillaQuantum = owner->IsMozillaQuantumInWin10();
    facts.HostExe = HostExeNameLower();
    facts.Edge = ::GetSystemMetrics(SM_CYEDGE);
    height = Windows10ButtonHeight(height, facts);
  }
  if (handler) height = ScaleBy(height, handler->GetWindowNonClientDPI(), GetScreenDpi());
  return height;
}

void TEACaptionButtonAgent::SetLeft(int value) {
  FLeft = value;
  FRect = RECT{FLeft, FTop, FLeft + GetWidth(), FTop + GetHeight()};
  if (FHitGate) FHitGate->BlocksValid = false;
}

void TEACaptionButtonAgent::SetTop(int value) {
  FTop = value;
  FRect = RECT{FLeft, FTop, FLeft + GetWidth(), FTop + GetHeight()};
  if (FHitGate) FHitGate->BlocksValid = false;
}

void TEACaptionButtonAgent::SetIsSqueezed(bool value) {
  if (FHitGate && value != FIsSqueezed) FHitGate->BlocksValid = false;
  FIsSqueezed = value;
}

RECT FrameRectOnScreen(RECT layout, const TButtonFrameGeometry& geometry, const IEACaptionButtonAgentOwner& owner) {
  RECT result = layout;
  int dx = geometry.Offset.x, dy = geometry.Offset.y;
  if (owner.IsVerticalShiftEnabled()) {
    if (owner.GetVerticalShiftMode() == TVerticalShiftMode::vsmAboutWindowTop)
      dy = owner.GetVerticalShift();
    else
      dy += owner.GetVerticalShift();
  }
  const RECT& window = geometry.Window;
  ::OffsetRect(&result, window.left + dx, window.top + dy);
  if (geometry.ExStyle & WS_EX_LAYOUTRTL) {
    const int left = window.left + window.right - result.right;
    const int right = window.left + window.right - result.left;
    result.left = left;
    result.right = right;
  }
  return result;
}

RECT TEACaptionButtonAgent::FrameScreenRect(const TButtonFrameGeometry& geometry,
                                            IEACaptionButtonAgentOwner& owner) const {
  RECT layout = FRect;
  if (owner.CheckComposition()) layout.right -= 1;
  return FrameRectOnScreen(layout, geometry, owner);
}

RECT TEACaptionButtonAgent::GetScreenRect() {
  const auto owner = ButtonOwner();
  const HWND wnd = Wnd();
  if (!owner || !wnd) return RECT{};
  if (!FIsSqueezed)
    if (const TButtonFrameGeometry* geometry = owner->GetFrameGeometry()) return FrameScreenRect(*geometry, *owner);
  const HWND reference = FIsSqueezed ? wnd : owner->GetWindow();
  RECT window{};
  if (!::GetWindowRect(reference, &window)) return RECT{};
  RECT result = FRect;
  const POINT offset = owner->CalcOffset(false);
  int dx = offset.x, dy = offset.y;
  if (owner->IsVerticalShiftEnabled()) {
    if (owner->GetVerticalShiftMode() == TVerticalShiftMode::vsmAboutWindowTop)
      dy = owner->GetVerticalShift();
    else
      dy += owner->GetVerticalShift();
  }
  if (!FIsSqueezed) {
    if (owner->CheckComposition()) result.right -= 1;
  } else {
    const HWND toggle = owner->GetToggleWindow();
    RECT client{};
    if (!toggle || !::GetClientRect(toggle, &client)) return RECT{};
    ::MapWindowPoints(toggle, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const bool rtl = (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    if (owner->IsVerticalShiftEnabled() && owner->GetVerticalShiftMode() == TVerticalShiftMode::vsmAboutWindowTop &&
        owner->GetBorderStyle() == TFormBorderStyle::bsSizeable)
      dy += GetWindowShowState(wnd) == wsMaximized ? 2 * ::GetSystemMetrics(SM_CYEDGE) + 2 : 0;
    else
      dy += owner->GetFloatingWindowVerticalOffset();
    dx = rtl ? window.left - client.right + owner->GetSqueezedButtonsBlockWidth()
             : client.left - window.right + owner->GetSqueezedButtonsBlockWidth();
    if (owner->CheckComposition()) result.left += 1;
  }
  ::OffsetRect(&result, window.left + dx, window.top + dy);
  if (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) {
    const int left = window.left + window.right - result.right;
    const int right = window.left + window.right - result.left;
    result.left = left;
    result.right = right;
  }
  return result;
}

bool TEACaptionButtonAgent::MouseOnButton(int x, int y) {
  const auto owner = ButtonOwner();
  if (!owner) return false;
  if (FIsSqueezed && owner->IsToggleWindowSizing()) return false;
  // The geometry exists only for an attached window.
  const TButtonFrameGeometry* geometry = FIsSqueezed ? nullptr : owner->GetFrameGeometry();
  RECT window{};
  if (geometry) {
    window = geometry->Window;
  } else {
    const HWND wnd = Wnd();
    if (!wnd || !::GetWindowRect(wnd, &window)) return false;
  }
  // The top sizing row always stays with the window.
  if (y == window.top) return false;
  const RECT rect = geometry ? FrameScreenRect(*geometry, *owner) : GetScreenRect();
  const POINT point{x, y};
  if (!::PtInRect(&rect, point)) return false;
  // The handler and the states last: each state is a lookup by name, and most points a window
  // is asked about are on no button.
  const auto handler = Handler();
  if (!handler || !handler->GetWnd()) return false;
  if (FIsToggleAgent && !owner->IsToggleButtonVisible()) return false;
  return handler->GetProp("IsInGhostMode", 0) != 1;
}

bool TEACaptionButtonAgent::TakesMouse() const {
  if (FIsToggleAgent || !FIsSqueezed) return true;
  const auto owner = ButtonOwner();
  return owner && owner->IsToggleButtonVisible() && owner->IsToggleWindowOpened();
}

bool TEACaptionButtonAgent::OnButton(LPARAM screenPoint) {
  return MouseOnButton(GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint));
}

bool TEACaptionButtonAgent::OnButtonClient(LPARAM clientPoint) {
  POINT point{GET_X_LPARAM(clientPoint), GET_Y_LPARAM(clientPoint)};
  ::ClientToScreen(Wnd(), &point);
  return MouseOnButton(point.x, point.y);
}

void TEACaptionButtonAgent::Capture(bool on) {
  const auto handler = Handler();
  const HWND wnd = Wnd();
  if (!handler || !wnd) return;
  if (handler->IsConsole()) {
    SendToWindow(wnd, RegisterSharedMessages().ConsolePatchMessage, 3, on ? 1 : 0);
  } else if (on) {
    ::SetCapture(wnd);
  } else if (::GetCapture() == wnd) {
    ::ReleaseCapture();
  }
}

void TEACaptionButtonAgent::AfterMessage(TMessage& message, bool) {
  if (message.Msg != WM_NCHITTEST || !TakesMouse()) return;
  // The owner's answer for this point, when it has one: outside all the buttons in the frame.
  if (!FIsSqueezed && FHitGate && FHitGate->Answered && FHitGate->OutsideButtons && FHitGate->Point == message.LParam)
    return;
  if (!OnButton(message.LParam)) return;
  const auto owner = ButtonOwner();
  if (!owner || owner->HasNetUIHWnd()) return;
  // The button is part of the caption, except where the sizing border runs through it.
  const int frame = GetFrameHitTest(POINT{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)}, Wnd());
  message.Result = frame >= HTLEFT && frame <= HTBOTTOMRIGHT ? frame : HTCAPTION;
}

bool IsButtonMouseMessage(UINT msg) {
  switch (msg) {
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
      return true;
    default:
      return false;
  }
}

bool TEACaptionButtonAgent::BeforeMessage(TMessage& message) {
  // Registered messages lie above WM_APP (the service message's fallback too): below it the
  // lookup of the message number is skipped.
  if (message.Msg >= WM_APP && message.Msg == RegisterSharedMessages().ServiceMessage) {
    if (message.WParam == kServiceCaptionButtonsChanged && message.LParam == 1)
      if (const auto action = FindAction()) UpdateImagesAndRedraw(action);
    return false;
  }
  if (message.Msg == WM_DWMCOMPOSITIONCHANGED) {
    UpdateBackgroundIconSet();
    return false;
  }
  // The owner is looked up only for the mouse.
  if (!IsButtonMouseMessage(message.Msg) || !TakesMouse()) return false;
  const auto owner = ButtonOwner();
  if (!owner) return false;
  switch (message.Msg) {
    case WM_NCMOUSEMOVE:
      if (message.WParam != HTCAPTION || !OnButton(message.LParam) || owner->IsFullscreenWindow()) return false;
      if (!FIsSqueezed) owner->Draw(true);  // the hot look
      owner->ActivateToolTip(Self());
      return false;
    case WM_NCLBUTTONDOWN: {
      if (message.WParam != HTCAPTION || !OnButton(message.LParam) || owner->IsFullscreenWindow()) return false;
      if (owner->CheckComposition()) ::SetActiveWindow(Wnd());
      owner->HideToolTipWindow(true);
      Capture(true);
      FMouseLButtonDown = FPressed = true;
      if (HasMenu()) owner->StartTimer_MenuOnLeftButtonHold(Self());
      Draw(nullptr);
      return true;
    }
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP: {
      if (!FMouseLButtonDown) return false;
      const bool on = message.Msg == WM_LBUTTONUP ? OnButtonClient(message.LParam) : OnButton(message.LParam);
      Capture(false);
      FMouseLButtonDown = FPressed = false;
      owner->StopTimer_MenuOnLeftButtonHold();
      Draw(nullptr);
      if (!on) return false;
      Click();
      return true;
    }
    case WM_NCLBUTTONDBLCLK:
      if (message.WParam != HTCAPTION || !OnButton(message.LParam)) return false;
      // A double click is a second press.
      ::SendMessageW(Wnd(), WM_NCLBUTTONDOWN, message.WParam, message.LParam);
      return true;
    case WM_NCRBUTTONDOWN:
      if (message.WParam != HTCAPTION || !OnButton(message.LParam) || owner->IsFullscreenWindow()) return false;
      owner->HideToolTipWindow(true);
      if (!FIsQuickbooksWindow) Capture(true);
      FMouseRButtonDown = true;
      return true;
    case WM_NCRBUTTONUP:
    case WM_RBUTTONUP: {
      if (!FMouseRButtonDown) return false;
      if (message.Msg == WM_NCRBUTTONUP) {
        const auto handler = Handler();
        if (!FIsQuickbooksWindow && !(handler && handler->IsMetroFrame())) return false;
      }
      const bool on = message.Msg == WM_RBUTTONUP ? OnButtonClient(message.LParam) : OnButton(message.LParam);
      if (!FIsQuickbooksWindow) Capture(false);
      FMouseRButtonDown = false;
      if (!on) return false;
      PopupMenu();
      return true;
    }
    case WM_MOUSEMOVE:
      if (FMouseLButtonDown) {
        const bool pressed = OnButtonClient(message.LParam);
        if (pressed != FPressed) {
          FPressed = pressed;
          Draw(nullptr);
        }
        return true;
      }
      return FMouseRButtonDown;
    default:
      return false;
  }
}

void TEACaptionButtonAgent::Click() {
  if (ActionParamToBoolean(GetParamValue("menu_on_left_click", Variant(false)), false))
    PopupMenu();
  else
    Execute();
}

bool TEACaptionButtonAgent::HasMenu() {
  const auto action = FindAction();
  return action && action->HasExtendedUI(TUIContext::ucCaptionButton, SelfRef<IEAAgent>(static_cast<IEAAgent*>(this)));
}

void TEACaptionButtonAgent::PopupMenu() {
  if (const auto action = FindAction())
    action->ShowExtendedUI(TUIContext::ucCaptionButton, SelfRef<IEAAgent>(static_cast<IEAAgent*>(this)));
}

void TEACaptionButtonAgent::Draw(HDC dc) {
  const auto owner = ButtonOwner();
  const HWND wnd = Wnd();
  if (!owner || !wnd || !owner->DrawExpected()) return;
  if (!owner->WindowStyleChecked() && (::GetWindowLongPtrW(wnd, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) return;
  const auto icons = owner->GetIconManager();
  const TBackgroundIconSize bgSize = ToolWindowFrame() ? bgsSmall : FIsToggleAgent ? bgsTight : bgsNormal;
  if (owner->GetThemeHandle() && ThemesAvailable()) {
    const auto main = icons ? icons->GetMainBackgroundIcon(bgSize) : nullptr;
    if (!Valid(main)) return;  // the skin has not arrived yet
  }
  const HWND target = owner->GetWindow();
  if (!::IsWindow(target)) return;
  if (FIsSqueezed) {
    DrawSqueezed(dc, owner);
    return;
  }
  if (owner->CheckComposition()) {
    // A composited frame shows buttons only through the floating window.
    if (target != wnd) DrawFloating(dc, owner);
    return;
  }
  if (FRect.right <= FRect.left || FRect.bottom <= FRect.top) return;

  const bool ownDC = dc == nullptr;
  if (ownDC) dc = owner->GetWindowDC(false);
  if (!dc) return;
  {
    const POINT offset = owner->CalcOffset(false);
    int dx = offset.x, dy = offset.y;
    if (owner->IsVerticalShiftEnabled()) {
      if (owner->GetVerticalShiftMode() == TVerticalShiftMode::vsmAboutWindowTop)
        dy = -1 + owner->GetVerticalShift();
      else
        dy += owner->GetVerticalShift();
    }
    // Only the origin changes on the window's DC, and only the origin is put back: a restored
    // DC selects its font again, which under Wine reads the X resources anew each time.
    TWindowOrigin origin(dc);
    ::SetWindowOrgEx(dc, origin.Saved().x - dx, origin.Saved().y - dy, nullptr);
    const int width = FRect.right - FRect.left, height = FRect.bottom - FRect.top;
    const bool rtl = (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    const HDC buffer = owner->ButtonPaintBuffer(dc, width, height, rtl);
    // Composed over a copy of what the frame shows there, then copied back in one step.
    if (buffer && ::BitBlt(buffer, 0, 0, width, height, dc, FRect.left, FRect.top, SRCCOPY)) {
      RECT d{0, 0, width, height};
      d.left += 1;
      d.right -= 1;
      d.right -= 1;
      d.bottom -= 2;
      // The whole caption (the window's top and one frame), placed as the window shows it.
      RECT window{};
      ::GetWindowRect(wnd, &window);
      const auto handler = Handler();
      int captionHeight = owner->PaintCaptionHeight();
      if (handler) captionHeight = ScaleBy(captionHeight, handler->GetWindowNonClientDPI(), GetScreenDpi());
      RECT caption{0, 0, window.right - window.left, captionHeight};
      ::OffsetRect(&caption, origin.Saved().x - dx - FRect.left, origin.Saved().y - dy - FRect.top);
      DrawInto(buffer, d, owner, &caption);
      ::BitBlt(dc, FRect.left, FRect.top, width, height, buffer, 0, 0, SRCCOPY);
    }
  }
  if (ownDC) owner->ReleaseWindowDC(dc, false);
}

// Into the floating window's bitmap, which the owner hands to the screen after the pass.
void TEACaptionButtonAgent::DrawFloating(HDC dc, const std::shared_ptr<IEACaptionButtonAgentOwner>& owner) {
  const bool ownDC = dc == nullptr;
  if (ownDC) dc = owner->GetWindowDC(false);
  if (!dc) return;
  {
    const POINT offset = owner->CalcOffset(false);
    int dx = offset.x, dy = offset.y;
    if (owner->IsVerticalShiftEnabled()) {
      if (owner->GetVerticalShiftMode() == TVerticalShiftMode::vsmAboutWindowTop)
        dy = owner->GetVerticalShift();
      else
        dy += owner->GetVerticalShift();
    }
    TSavedDC saved(dc);
    ::SetWindowOrgEx(dc, -dx, -dy, nullptr);
    RECT d = FRect;
    if (GetOSVersionFlags().AtLeast8)
      d.bottom += 2;
    else if (!ToolWindowFrame())
      d.top -= 1;
    const POINT cursor = owner->PaintCursorPos();
    const TIconRef& glow = FBackgroundIconSet[bgiGlow];
    if (d.right > d.left && d.bottom > d.top && MouseOnButton(cursor.x, cursor.y) && Valid(glow)) {
      int grow = std::max(glow->Width() - GetWidth(), glow->Height() - GetHeight());
      if (ToolWindowFrame())
        grow /= 2;
      else if (FIsToggleAgent)
        grow /= 3;
      RECT g = d;
      ::InflateRect(&g, grow, grow);
      ::DrawIconEx(dc, g.left, g.top, glow->Handle(iiMain), g.right - g.left, g.bottom - g.top, 0, nullptr, DI_NORMAL);
    }
    DrawInto(dc, d, owner);
  }
  if (ownDC) owner->ReleaseWindowDC(dc, false);
}

// A button that did not fit paints into the toggle window, and only while that window shows.
void TEACaptionButtonAgent::DrawSqueezed(HDC dc, const std::shared_ptr<IEACaptionButtonAgentOwner>& owner) {
  const HWND toggle = owner->GetToggleWindow();
  if (!toggle || !owner->IsToggleButtonVisible() || !(owner->IsToggleWindowOpened() || owner->IsToggleWindowSizing()))
    return;
  RECT client{};
  if (!::GetClientRect(toggle, &client)) return;
  const bool ownDC = dc == nullptr;
  if (ownDC) dc = owner->GetWindowDC(true);
  if (!dc) return;
  {
    const bool composited = owner->CheckComposition();
    const int dx = GetOSVersionFlags().AtLeast8 ? 0 : composited ? 0 : -1;
    const int dy = GetOSVersionFlags().AtLeast8 ? -1 : 0;
    TSavedDC saved(dc);
    ::SetWindowOrgEx(dc, -dx, -dy, nullptr);
    RECT d = FRect;
    ::OffsetRect(&d, -owner->GetToggleWindowOffset(), 0);
    d.bottom = d.top + (client.bottom - client.top);
    if (!composited) {
      d.left += 1;
      d.right -= 1;
    }
    DrawInto(dc, d, owner);
  }
  if (ownDC) owner->ReleaseWindowDC(dc, true);
}

void TEACaptionButtonAgent::DrawInto(HDC dc, const RECT& rect, const std::shared_ptr<IEACaptionButtonAgentOwner>& owner,
                                    const RECT* caption) {
  RECT d = rect;
  const POINT cursor = owner->PaintCursorPos();
  const bool hot = MouseOnButton(cursor.x, cursor.y);
  const bool active = owner->GetWindowActive();
  if (d.right < d.left || d.bottom < d.top) return;

  TIconRef glyph;
  TIconIndex glyphIndex = iiMain;
  if (FPressed || hot) {
    owner->PrepareHotTimer();
    glyph = FDownImage;
    glyphIndex = iiInverted;
  } else {
    glyph = FImage;
  }

  const auto handler = Handler();
  const int dpi = handler ? handler->GetWindowNonClientDPI() : 96;
  // Colour schemes: a white glyph tinted with the state's colours over the state's background.
  if (const TWin10ColorScheme* scheme = owner->GetColorScheme()) {
    const int state = FPressed ? 1 : hot ? (active ? 2 : 4) : (active ? 0 : 3);
    ::OffsetRect(&d, 0, 1);
    if (handler && handler->IsApplicationFrameWindow()) {
      if (GetWindowShowState(Wnd()) == wsMaximized) {
        ::OffsetRect(&d, 0, 1);
        d.bottom += 2;
      } else {
        d.bottom += 1;
      }
    } else {
      d.bottom -= 1;
    }
    if (!Valid(glyph)) return;
    const HICON icon = glyph->GetGlyph(glyphIndex);
    if (!icon) return;
    const SIZE source{glyph->Width(), glyph->Height()};
    const SIZE drawing{ScaleBy(source.cx, dpi, 96), ScaleBy(source.cy, dpi, 96)};
    DrawIconTinted(dc, d, icon, source, drawing, scheme->Buttons[state].Background, scheme->Buttons[state].Foreground);
    return;
  }

  TIconRef background;
  if (FPressed && Valid(FBackgroundIconSet[bgiPressed]))
    background = FBackgroundIconSet[bgiPressed];
  else if (hot)
    background = FBackgroundIconSet[active ? bgiHot : bgiInactiveHot];
  else if (!active)
    background = FBackgroundIconSet[bgiInactive];
  if (!Valid(background)) background = FBackgroundIconSet[bgiMain];

  int glyphShift = 0;
  const HANDLE theme = owner->GetThemeHandle();
  bool painted = false;
  if (Valid(background)) {
    const int margins = background->Margins();
    RECT inflated = d;
    ::InflateRect(&inflated, (2 - margins) / 2, 2 - margins);
    // What an earlier face left under a see-through background goes: the caption first.
    if (caption && theme && UxThemeBindings().DrawThemeBackground)
      UxThemeBindings().DrawThemeBackground(static_cast<HTHEME>(theme), dc, kWindowPartCaption, active ? 1 : 2, caption,
                                            &inflated);
    // A picture the system cannot draw here (a handle it does not know in this process) leaves
    // the plain face below rather than no button at all.
    painted = ::DrawIconEx(dc, inflated.left, inflated.top, background->Handle(iiMain), inflated.right - inflated.left,
                           inflated.bottom - inflated.top, 0, nullptr, DI_NORMAL) != FALSE;
    if (painted) d = inflated;
  }
  if (painted) {
  } else if (theme && UxThemeBindings().DrawThemeBackground) {
    const int state = (FPressed ? 3 : hot ? 2 : 1) + (active ? 0 : 4);
    UxThemeBindings().DrawThemeBackground(static_cast<HTHEME>(theme), dc, kWindowPartMinButton, state, &d, nullptr);
  } else {
    ::DrawFrameControl(dc, &d, DFC_BUTTON, DFCS_BUTTONPUSH | (FPressed ? DFCS_PUSHED : 0));
    if (FPressed) glyphShift = 1;
  }

  if (!Valid(glyph)) return;
  const HICON icon = glyph->GetGlyph(glyphIndex);
  if (!icon) return;
  int w = ScaleBy(glyph->Width(), dpi, 96), h = ScaleBy(glyph->Height(), dpi, 96);
  w = std::min<int>(w, d.right - d.left);
  h = std::min<int>(h, d.bottom - d.top);
  if (w <= 0 || h <= 0) return;
  const int x = d.left + (d.right - d.left - w) / 2 + glyphShift;
  const int y = d.top + (d.bottom - d.top - h) / 2 + glyphShift;
  // A skin made for the title bars of Windows 10 has white silhouettes for glyphs, which a colour
  // scheme tints. Where none applies (a painted frame, or this program told of an older system
  // than the center runs on) they take the button text colour, as on any painted button face:
  // drawn as they are, they would vanish on a light face.
  if (const auto icons = owner->GetIconManager(); icons && icons->DesaturatedIcons()) {
    const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
    const uint32_t tint = (uint32_t(GetRValue(text)) << 16) | (uint32_t(GetGValue(text)) << 8) | GetBValue(text);
    if (DrawIconTinted(dc, RECT{x, y, x + w, y + h}, icon, SIZE{glyph->Width(), glyph->Height()}, SIZE{w, h}, 0, tint))
      return;
  }
  ::DrawIconEx(dc, x, y, icon, w, h, 0, nullptr, DI_NORMAL | (GetOSVersionFlags().AtLeastVista ? DI_NOMIRROR : 0));
}

}  // namespace hook
