#include "config/windows/UIWindowForms.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIKeyboard.h"
#include "config/forms/BaseModalForm.h"
#include "config/windows/BOM_UI_CommandTypes.h"
#include "config/windows/BOM_UI_Root.h"
#include "config/windows/BOM_UI_Window.h"
#include "support/AnsiCodePage.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

class TUIWindowFormOps final : public IUIWindowForm {
 public:
  explicit TUIWindowFormOps(TUIMainForm& form) : FForm(form) {
    FForm.OnShow = [this](TComponent&) {
      PlaceOnActiveFormMonitor();
      if (FHandler) FHandler->FormShown();
    };
    FForm.OnHide = [this](TComponent&) {
      if (FHandler) FHandler->FormHidden();
    };
    FForm.OnCloseQuery = [this](TForm&, bool& canClose) {
      if (FHandler) FHandler->FormCloseQuery(canClose);
    };
    FForm.OnClose = [this](TForm&, TCloseAction& action) {
      if (FHandler) FHandler->FormClose();
      action = caFree;
    };
    // The form goes with its window element: the element is told after the current message, and
    // frees the form itself while it is finalized.
    FForm.OnRelease = [this](TForm&) {
      std::weak_ptr<bool> alive = FAlive;
      Application().QueueCall([this, alive] {
        if (!alive.expired() && FHandler) FHandler->FormDestroyed();
      });
    };
    FForm.OnThemeChanged = [this](TUIMainForm&) {
      if (FHandler) FHandler->FormThemeChanged();
    };
    FForm.OnActivate = [this](TComponent&) {
      if (FHandler) FHandler->FormActivated();
      // A window opens with the focus on a control, not on itself, so that the keyboard works at
      // once: once its showing is through (during it the controls are not shown yet).
      if (!FFirstActivation) return;
      FFirstActivation = false;
      std::weak_ptr<bool> alive = FAlive;
      Application().QueueCall([this, alive] {
        if (alive.expired() || !FForm.HandleAllocated() || FForm.FocusChangeGuard) return;
        HWND form = FForm.WindowHandle();
        HWND focus = ::GetFocus();
        if (focus && focus != form && ::IsChild(form, focus)) return;
        if (::GetActiveWindow() != form) return;
        if (TWinControl* first = FirstWindowControl(FForm); first && first->CanFocus()) first->SetFocus();
      });
    };
    FForm.OnShortCut = [this](TForm&, const MSG& message, bool& handled) {
      if (!FHandler || handled) return;
      if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return;
      TUIKeyMessage key;
      key.CharCode = static_cast<uint16_t>(message.wParam);
      key.KeyData = static_cast<uint32_t>(message.lParam);
      // The UI control of the focused window: the nearest library control that carries one.
      TUIControl* focused = nullptr;
      for (TWinControl* c = FForm.ActiveControl(); c && c != &FForm && !focused; c = c->Parent())
        focused = reinterpret_cast<TUIControl*>(c->Tag);
      // The keys go to a window of the system inside the control (the box in which a list's row
      // is renamed): the control's own shortcuts are for the control itself, only those of the
      // controls around it and of the window act.
      if (focused && message.hwnd && !FindControl(message.hwnd)) focused = focused->GetParentControl();
      handled = FHandler->FormShortCut(key, focused);
      // What no command took: the window's own keys (Tab, F6, Ctrl+Tab, Alt and a letter).
      if (!handled) handled = HandleWindowKey(FForm, message);
    };
  }
  ~TUIWindowFormOps() override {
    FForm.OnShow = nullptr;
    FForm.OnHide = nullptr;
    FForm.OnCloseQuery = nullptr;
    FForm.OnClose = nullptr;
    FForm.OnRelease = nullptr;
    FForm.OnThemeChanged = nullptr;
    FForm.OnActivate = nullptr;
    FForm.OnShortCut = nullptr;
  }

  void SetHandler(IUIWindowFormHandler* handler) override { FHandler = handler; }
  void SetOwnerWindow(void* window) override {
    if (!FForm.HandleAllocated()) FForm.SetParentWindow(static_cast<HWND>(window));
  }
  void Show(bool modal) override {
    if (modal) FForm.ShowModal();
    else FForm.Show();
  }
  void Close() override { FForm.Close(); }
  int GetModalResult() const override { return FForm.ModalResult(); }
  void SetModalResult(int result) override { FForm.SetModalResult(static_cast<TModalResult>(result)); }
  TUIFormShowState GetShowState() const override {
    if (!FForm.HandleAllocated()) return TUIFormShowState::Normal;
    switch (GetWindowShowState(FForm.WindowHandle())) {
      case wsMinimized: return TUIFormShowState::Minimized;
      case wsMaximized: return TUIFormShowState::Maximized;
      default: return TUIFormShowState::Normal;
    }
  }
  bool GetNormalPlace(TBounds& bounds, bool& restoresMaximized) const override {
    if (!FForm.HandleAllocated()) return false;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!::GetWindowPlacement(FForm.WindowHandle(), &placement)) return false;
    bounds = FForm.NormalBounds();
    restoresMaximized = placement.showCmd == SW_SHOWMAXIMIZED ||
                        (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED));
    return true;
  }
  bool HasFocusIn(void* nativeHandle) const override {
    HWND focus = ::GetFocus();
    HWND window = static_cast<HWND>(nativeHandle);
    return focus && window && (focus == window || ::IsChild(window, focus));
  }
  bool GetFocusChain(std::vector<void*>& chain) const override {
    chain.clear();
    HWND focus = ::GetFocus();
    if (!focus || !FForm.HandleAllocated()) return true;
    HWND form = FForm.WindowHandle();
    HWND w = focus;
    for (; w && w != form; w = ::GetAncestor(w, GA_PARENT)) chain.push_back(w);
    // Outside the form: the walk never met it.
    if (w != form) chain.clear();
    return true;
  }
  bool IsOnAnyMonitor() const override {
    const TBounds b = FForm.Bounds();
    RECT r{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
    if (FForm.HandleAllocated()) ::GetWindowRect(FForm.WindowHandle(), &r);
    return ::MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr;
  }
  void CenterOnParent() override {
    HWND window = FForm.Handle();
    if (!window) return;
    CenterWindowInParent(window, 0, FForm.ParentWindow());
    RECT r{};
    ::GetWindowRect(window, &r);
    TBounds b = FForm.Bounds();
    b.Left = r.left;
    b.Top = r.top;
    FForm.SetBounds(b);
  }
  void ForceForeground() override {
    if (HWND window = FForm.Handle()) ForceForegroundWindow(window, false);
  }
  void Restore() override {
    if (FForm.HandleAllocated()) ::SendMessageA(FForm.WindowHandle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  }
  void BringToFront() override {
    if (FForm.HandleAllocated() && ::GetForegroundWindow() != FForm.WindowHandle())
      ::SetForegroundWindow(FForm.WindowHandle());
  }
  void DetachFromOwner() override {
    if (!FForm.HandleAllocated()) return;
    HWND window = FForm.WindowHandle();
    ::SetWindowLongPtrA(window, GWLP_HWNDPARENT, 0);
    ::SetWindowLongPtrA(window, GWL_EXSTYLE, ::GetWindowLongPtrA(window, GWL_EXSTYLE) | WS_EX_APPWINDOW);
  }
  void SetApplicationTitle(const std::string& title) override { Application().Title = title; }
  void SetDefaultMonitor(TUIFormDefaultMonitor monitor) override {
    FDefaultMonitor = monitor;
    FActiveFormWindow = monitor == TUIFormDefaultMonitor::ActiveForm ? ActiveFormWindow() : nullptr;
  }
  bool SharesMonitorWithActiveForm() const override {
    HWND active = ActiveFormWindow();
    return !active || ::MonitorFromWindow(active, MONITOR_DEFAULTTONEAREST) == FormMonitor();
  }
  void ApplyDefaultFont(const std::string& name, int size) override {
    const int systemDpi = GetScreenDpi();
    const int dpi = Screen().MonitorDpi(FormMonitor());
    TFont& font = FForm.Font();
    font.SetName(name);
    // Points at the screen's resolution, as the layout is: at 96 the font would stay small while
    // every control grows with the DPI.
    if (systemDpi > 0) font.SetPixelsPerInch(systemDpi);
    font.SetSize(size);
    if (dpi > 0 && systemDpi > 0 && dpi != systemDpi) font.SetHeight(MulDiv(font.Height(), dpi, systemDpi));
    FForm.SetPixelsPerInch(dpi);
  }
  void FocusControl(IControlWidget& widget) override {
    const bool guard = FForm.FocusChangeGuard;
    FForm.FocusChangeGuard = true;
    widget.SetFocus();
    FForm.FocusChangeGuard = guard;
  }

 private:
  // The form of ours the user works in, other than this one.
  HWND ActiveFormWindow() const {
    TForm* active = Screen().ActiveForm();
    if (!active || active == &FForm || !active->HandleAllocated()) return nullptr;
    return active->WindowHandle();
  }
  HMONITOR FormMonitor() const {
    const TBounds b = FForm.Bounds();
    RECT r{b.Left, b.Top, b.Left + b.Width, b.Top + b.Height};
    if (FForm.HandleAllocated()) ::GetWindowRect(FForm.WindowHandle(), &r);
    return ::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST);
  }
  // A form placed by the desktop's rule that belongs over the active form: when it came out on
  // another monitor than that form's, it is centred on the work area of that form's monitor.
  void PlaceOnActiveFormMonitor() {
    if (FDefaultMonitor != TUIFormDefaultMonitor::ActiveForm || !FActiveFormWindow) return;
    HWND reference = FActiveFormWindow;
    FActiveFormWindow = nullptr;
    if (!::IsWindow(reference) || !FForm.HandleAllocated()) return;
    HMONITOR target = ::MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST);
    if (target == FormMonitor()) return;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoA(target, &info)) return;
    const RECT& work = info.rcWork;
    TBounds b = FForm.Bounds();
    b.Left = work.left + ((work.right - work.left) - b.Width) / 2;
    b.Top = work.top + ((work.bottom - work.top) - b.Height) / 2;
    FForm.SetBounds(b);
  }

  TUIFormDefaultMonitor FDefaultMonitor = TUIFormDefaultMonitor::Desktop;
  HWND FActiveFormWindow = nullptr;
  TUIMainForm& FForm;
  IUIWindowFormHandler* FHandler = nullptr;
  bool FFirstActivation = true;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace

void InstallUIWindowForms() {
  InstallFormsWidgets();
  SetUIWindowFormFactory([](IControlWidget* widget) -> std::unique_ptr<IUIWindowForm> {
    auto* form = dynamic_cast<TUIMainForm*>(FormsControlOf(widget));
    if (!form) return nullptr;
    return std::make_unique<TUIWindowFormOps>(*form);
  });
  SetUIMessageLoop({[] { Application().Run(); }, [] { Application().Terminate(); }});
  SetUIMessageBox([](void* owner, const std::string& text, const std::string& caption, unsigned flags) {
    // A message may quote a rule's name or pattern: its references are the characters they stand for.
    return ::MessageBoxW(static_cast<HWND>(owner), AnsiTextToWide(text).c_str(), AnsiTextToWide(caption).c_str(),
                         flags);
  });
}
