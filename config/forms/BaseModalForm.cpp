#include "config/forms/BaseModalForm.h"

#include <algorithm>

#include "support/WinFuncs.h"

void ScaleFormDPI(TForm& form, int newDpi, int currentDpi) {
  ScaleLayoutTree(form, newDpi, currentDpi);
}

int FormDesignScale(int value, int dpi, int fontPoints) {
  return MulDivInt(value, std::max(1, dpi) * std::max(1, fontPoints), 96 * 8);
}

void ScaleFormToInterface(TForm& form, int dpi, int fontPoints) {
  ScaleFormDPI(form, std::max(1, dpi) * std::max(1, fontPoints), 96 * 8);
}

TExtent LetterMExtent(const TFont& font) {
  HDC dc = ::GetDC(nullptr);
  if (!dc) return {};
  HGDIOBJ old = ::SelectObject(dc, font.Handle());
  SIZE size{};
  ::GetTextExtentPoint32A(dc, "M", 1, &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return {size.cx, size.cy};
}

void SetMinimumClientSize(TForm& form, int width, int height) {
  const TBounds client = form.ClientRect();
  TSizeConstraints limits = form.Constraints();
  limits.MinWidth = width + std::max(0, form.Width() - client.Width);
  limits.MinHeight = height + std::max(0, form.Height() - client.Height);
  form.SetConstraints(limits);
}

namespace {
void CollectInTabOrder(const TWinControl& parent, std::vector<TControl*>& out) {
  std::vector<TControl*> windowless;
  for (int i = 0; i < parent.ControlCount(); ++i)
    if (!parent.Controls(i)->IsWindowed()) windowless.push_back(parent.Controls(i));
  for (TWinControl* child : parent.TabList()) {
    out.push_back(child);
    CollectInTabOrder(*child, out);
  }
  out.insert(out.end(), windowless.begin(), windowless.end());
}
}  // namespace

std::vector<TControl*> ControlsInTabOrder(const TWinControl& root) {
  std::vector<TControl*> out;
  CollectInTabOrder(root, out);
  return out;
}

TWinControl* FirstTabStop(const TWinControl& root) {
  for (TWinControl* child : root.TabList()) {
    // The root itself may not be shown yet (a form about to open).
    if (!child->Visible() || !child->Enabled()) continue;
    // A system control may carry its tab stop in the style it was made with.
    const bool stop = child->HandleAllocated() ? (::GetWindowLongW(child->WindowHandle(), GWL_STYLE) & WS_TABSTOP) != 0
                                               : child->TabStop();
    if (stop) return child;
    if (TWinControl* inner = FirstTabStop(*child)) return inner;
  }
  return nullptr;
}

// --- TBaseModalForm ----------------------------------------------------------------------------

TBaseModalForm::TBaseModalForm(HWND parentWindow) {
  SetParentWindow(parentWindow);
}

TBaseModalForm::~TBaseModalForm() {
  // The handle goes while the form is still this class, so that its owner comes back.
  DestroyHandle();
}

int TBaseModalForm::ShowModal() {
  if (Visible() || !Enabled() || IsModal()) throw EInvalidOperation("Cannot make a visible window modal");
  if (HWND capture = ::GetCapture()) {
    ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
    ::ReleaseCapture();
  }
  SetFormState(fsModal, true);
  FPreviousActive = ::GetActiveWindow();
  FDisabledWindow = ParentWindow() ? ParentWindow() : FPreviousActive;
  if (FDisabledWindow == WindowHandle()) FDisabledWindow = nullptr;
  if (FDisabledWindow) ::EnableWindow(FDisabledWindow, FALSE);
  SetModalResult(mrNone);
  if (HWND h = WindowHandle()) {
    if (const LONG style = ::GetWindowLongW(h, GWL_STYLE); style & WS_MINIMIZEBOX) {
      ::SetWindowLongW(h, GWL_STYLE, style & ~WS_MINIMIZEBOX);
      ::SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
  // Opened with the focus on its first control, never on the form itself.
  if (!ActiveControl()) SetActiveControl(FirstTabStop(*this));
  Show();
  Perform(CM_ACTIVATE, 0, 0);
  FModalTimer = ::SetTimer(Handle(), kModalTimerId, kModalTimerInterval, nullptr);
  return 0;
}

void TBaseModalForm::ModalTimer() {
  if (!IsModal() || ModalResult() == mrNone) return;
  Perform(CM_DEACTIVATE, 0, 0);
  if (::GetActiveWindow() != WindowHandle() && !ParentWindow()) FPreviousActive = nullptr;
  // No second round while the release waits.
  SetFormState(fsModal, false);
  // Before the form hides: hidden while its owner is still disabled, the system would activate
  // another program's window, and the user's next click would land there.
  GiveBackActivation();
  Hide();
  TCloseAction action = caFree;
  DoClose(action);
  Release();
}

void TBaseModalForm::HandleDestroying() {
  if (FModalTimer) {
    ::KillTimer(WindowHandle(), kModalTimerId);
    FModalTimer = 0;
  }
  if (ModalResult() != mrNone && OnModalResult) OnModalResult(*this, ModalResult());
  GiveBackActivation();
  SetFormState(fsModal, false);
  TForm::HandleDestroying();
}

void TBaseModalForm::GiveBackActivation() {
  if (FDisabledWindow) {
    ::EnableWindow(FDisabledWindow, TRUE);
    FDisabledWindow = nullptr;
  }
  if (FPreviousActive && ::IsWindow(FPreviousActive) && ::GetActiveWindow() != FPreviousActive)
    ::SetActiveWindow(FPreviousActive);
  FPreviousActive = nullptr;
}

void TBaseModalForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  if (IsModal()) params.Style &= ~WS_MINIMIZEBOX;
}

void TBaseModalForm::WndProc(TWindowMessage& m) {
  switch (m.Msg) {
    case WM_SYSCOMMAND:
      // The system menu's item, Win+Down or another program's request: a modal form stays in sight.
      if (IsModal() && (m.WParam & 0xFFF0) == SC_MINIMIZE) {
        m.Result = 0;
        return;
      }
      break;
    case WM_SIZE:
      // Minimized all the same (ShowWindow from outside): back once the minimizing has ended.
      if (IsModal() && m.WParam == SIZE_MINIMIZED) ::ShowWindowAsync(WindowHandle(), SW_RESTORE);
      break;
    case WM_NCCREATE:
      // Captions and frames follow the monitor's DPI where the system can do it.
      if (auto enable = WinFuncsBindings().EnableNonClientDpiScaling) enable(WindowHandle());
      break;
    case WM_SETCURSOR:
      // The form sets no cursor of its own: a disabled form gets the system's handling.
      DefaultHandler(m);
      return;
    case WM_DPICHANGED: {
      if (const auto* suggested = reinterpret_cast<const RECT*>(m.LParam))
        SetBounds(suggested->left, suggested->top, Width(), Height());
      const int newDpi = HIWORD(m.WParam);
      ScaleFormDPI(*this, newDpi, PixelsPerInch());
      SetPixelsPerInch(newDpi);
      m.Result = 0;
      return;
    }
    case WM_TIMER:
      if (m.WParam == kModalTimerId) {
        ModalTimer();
        return;
      }
      break;
    default:
      break;
  }
  TForm::WndProc(m);
}

// --- TUIMainForm -------------------------------------------------------------------------------

TUIMainForm::TUIMainForm(HWND parentWindow) : TBaseModalForm(parentWindow) {}

TUIMainForm::~TUIMainForm() {
  DestroyHandle();
}

int TUIMainForm::MonitorDpi() const {
  HWND h = WindowHandle();
  HMONITOR monitor = h ? ::MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST) : nullptr;
  return Screen().MonitorDpi(monitor);
}

void TUIMainForm::RunDPIChange(int newDpi) {
  FDPIChangeInProgress = true;
  FOwner->NotifyDPIChange(kDPIChangeBegins, newDpi, PixelsPerInch());
  const int oldDpi = PixelsPerInch();
  SetPixelsPerInch(newDpi);
  FOwner->NotifyDPIChange(kDPIChanged, newDpi, oldDpi);
  ScaleFormDPI(*this, newDpi, oldDpi);
  FOwner->NotifyDPIChange(kDPIChangeEnds, newDpi, oldDpi);
  FDPIChangeInProgress = false;
}

void TUIMainForm::BuildFinished() {
  if (FDPIChangeInProgress || !FOwner || FOwner->IsRealizingControl()) return;
  const int monitorDpi = MonitorDpi();
  if (monitorDpi > 0 && monitorDpi != PixelsPerInch()) RunDPIChange(monitorDpi);
}

void TUIMainForm::AddSizeMoveListener(TWinControl& control) {
  if (std::find(FListeners.begin(), FListeners.end(), &control) == FListeners.end()) FListeners.push_back(&control);
}

void TUIMainForm::RemoveSizeMoveListener(TWinControl& control) {
  FListeners.erase(std::remove(FListeners.begin(), FListeners.end(), &control), FListeners.end());
}

void TUIMainForm::ControlDestroyed(TWinControl* control) {
  RemoveSizeMoveListener(*control);
  TBaseModalForm::ControlDestroyed(control);
}

void TUIMainForm::SetActiveControl(TWinControl* control) {
  if (FormState() & fsShowing) {
    FFocusDeferred = true;
    TBaseModalForm::SetActiveControl(nullptr);
    TBaseModalForm::SetActiveControl(control);
    return;
  }
  TBaseModalForm::SetActiveControl(control);
}

void TUIMainForm::VisibleChanged() {
  TBaseModalForm::VisibleChanged();
  if (Visible() && FFocusDeferred && WindowHandle() && ::IsWindowVisible(WindowHandle())) {
    FFocusDeferred = false;
    if (ActiveControl() && ActiveControl()->CanFocus()) ActiveControl()->SetFocus();
  }
}

void TUIMainForm::Activated(bool active) {
  TBaseModalForm::Activated(active);
  if (!active || !FFirstActivationPending) return;
  FFirstActivationPending = false;
  if (FocusChangeGuard || !FOwner) return;
  if (TWinControl* control = FOwner->FirstActivationControl(*this); control && control->CanFocus())
    control->SetFocus();
}

void TUIMainForm::WndProc(TWindowMessage& m) {
  switch (m.Msg) {
    case WM_MOVE:
      TBaseModalForm::WndProc(m);
      // Controls that follow the window's position hear of a move as of a resize.
      if (OnResize) OnResize(*this);
      return;
    case WM_SYSCOMMAND: {
      const WPARAM command = m.WParam & 0xFFF0;
      const bool aligned = Align() != alNone;
      if (command == SC_MOVE && aligned && !::IsIconic(WindowHandle())) return;
      TBaseModalForm::WndProc(m);
      if (aligned && (command == SC_MINIMIZE || command == SC_RESTORE)) Realign();
      return;
    }
    case WM_THEMECHANGED:
      DefaultHandler(m);
      if (OnThemeChanged) OnThemeChanged(*this);
      return;
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE: {
      const std::vector<TWinControl*> listeners = FListeners;
      for (TWinControl* listener : listeners)
        if (listener->HandleAllocated()) ::SendMessageA(listener->WindowHandle(), m.Msg, m.WParam, m.LParam);
      return;
    }
    case WM_DPICHANGED: {
      const int newDpi = HIWORD(m.WParam);
      if (!FDPIChangeInProgress && PixelsPerInch() != newDpi && FOwner && !FOwner->IsRealizingControl())
        RunDPIChange(newDpi);
      // Otherwise dropped: a build in progress is made up for by BuildFinished.
      m.Result = 0;
      return;
    }
    default:
      break;
  }
  TBaseModalForm::WndProc(m);
}

void AddSizeMoveListener(TWinControl& control) {
  if (auto* form = dynamic_cast<TUIMainForm*>(GetParentForm(control))) form->AddSizeMoveListener(control);
}

void RemoveSizeMoveListener(TWinControl& control) {
  if (auto* form = dynamic_cast<TUIMainForm*>(GetParentForm(control))) form->RemoveSizeMoveListener(control);
}
