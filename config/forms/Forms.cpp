#include "config/forms/Forms.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "config/forms/Menus.h"
#include "support/AnsiCodePage.h"
#include "support/InitLog.h"
#include "support/Roads.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {
TApplication* gApplication = nullptr;
TScreen* gScreen = nullptr;
constexpr UINT kQueuedCallMessage = WM_APP + 1;
constexpr UINT_PTR kHintTimer = 1;

// Set while this thread's own message loop hands a key the user typed to the dialog manager, which
// turns Enter and Escape into a form's OK and Cancel commands.
thread_local bool gDialogKey = false;

bool DialogMessage(HWND form, MSG& msg) {
  const bool key = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
  const bool was = gDialogKey;
  gDialogKey = key;
  const bool handled = ::IsDialogMessageW(form, &msg) != FALSE;
  gDialogKey = was;
  return handled;
}

// Whether the window is a box that text is typed into: an edit field, a combo box's edit or the
// box in which a list's row is renamed (which is a plain edit but may not say so in its dialog code).
bool IsEditBox(HWND window, MSG& msg) {
  wchar_t name[16] = {};
  if (::GetClassNameW(window, name, 16) > 0 && ::lstrcmpiW(name, L"Edit") == 0) return true;
  return (::SendMessageW(window, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) & DLGC_HASSETSEL) != 0;
}

// Keys that an edit box acts on itself: while one has the focus they are the box's, never a
// shortcut of the form or of a control around it (Delete would delete the list's rows, Ctrl+A
// mark them, in the middle of a name being typed). Ctrl+Z in a field of the program may be its
// window's Undo, which takes the field's edit back together with the window's record of changes;
// in a box the program does not hold (a list's rename box) it is the box's own.
bool IsEditingKey(WPARAM key, TShiftState shift, bool ownField) {
  if (shift & ssAlt) return false;
  switch (key) {
    case VK_DELETE: case VK_BACK: case VK_HOME: case VK_END: case VK_LEFT: case VK_RIGHT: case VK_INSERT:
      return true;
    case 'Z':
      return !ownField && shift == ssCtrl;
    case 'A': case 'C': case 'V': case 'X':
      return shift == ssCtrl;
    default:
      // A character typed without Ctrl.
      return !(shift & ssCtrl) && (::MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_CHAR) & 0xFFFF) >= 0x20;
  }
}

// One line for each Alt+F4 the loop takes, with the window's class and that of the window that had
// the focus: a window that stays open after the key shows whether the key came at all.
void LogAltF4(const TForm& form, HWND focus, const char* what) {
  if (!IsEventLoggerEnabled()) return;
  char formClass[64] = {}, focusClass[64] = {};
  ::GetClassNameA(form.WindowHandle(), formClass, sizeof(formClass));
  ::GetClassNameA(focus, focusClass, sizeof(focusClass));
  WriteInitLogFields({"Forms", "AltF4", formClass, focusClass, what});
}

// A row or node whose rename box is open when its window closes: the box is taken as Enter, so
// that the typed name joins the window's edits (and is asked about with them) instead of going
// with the window unseen.
BOOL CALLBACK CommitOpenRename(HWND child, LPARAM) {
  wchar_t name[32] = {};
  if (::GetClassNameW(child, name, 32) <= 0) return TRUE;
  if (::lstrcmpiW(name, WC_LISTVIEWW) == 0) {
    // The list's own box ends the rename as the key would: the list has no message for it.
    if (HWND box = reinterpret_cast<HWND>(::SendMessageW(child, LVM_GETEDITCONTROL, 0, 0)))
      ::SendMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
  } else if (::lstrcmpiW(name, WC_TREEVIEWW) == 0) {
    if (::SendMessageW(child, TVM_GETEDITCONTROL, 0, 0)) ::SendMessageW(child, TVM_ENDEDITLABELNOW, FALSE, 0);
  }
  return TRUE;
}
}  // namespace

void NotifyControlDestroyed(TControl* control) {
  if (gApplication) gApplication->ControlDestroyed(control);
  if (gScreen && control->IsWindowed()) gScreen->ControlDestroyed(static_cast<TWinControl*>(control));
}

// --- TForm -------------------------------------------------------------------------------------

TForm::TForm() {
  SetVisible(false);
  SetParentFont(false);
  SetBounds(100, 100, 400, 300);
  FPixelsPerInch = Screen().PixelsPerInch();
  Screen().AddForm(this);
}

TForm::~TForm() {
  MarkDestroying();
  *FAlive = false;
  DestroyHandle();
  Screen().RemoveForm(this);
  if (gApplication && gApplication->MainForm() == this) gApplication->SetMainForm(nullptr);
}

void TForm::SetParentWindow(HWND window) {
  FParentWindow = window;
  if (HandleAllocated()) ::SetWindowLongPtrA(WindowHandle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(window));
}

void TForm::SetPixelsPerInch(int value) {
  if (value > 0) FPixelsPerInch = value;
}

TWindowState TForm::WindowState() const {
  if (HWND h = WindowHandle(); h && ::IsWindowVisible(h)) {
    if (::IsIconic(h)) return TWindowState::Minimized;
    if (::IsZoomed(h)) return TWindowState::Maximized;
    return TWindowState::Normal;
  }
  return FWindowState;
}

TBounds TForm::NormalBounds() const {
  HWND h = WindowHandle();
  if (!h || (!::IsIconic(h) && !::IsZoomed(h))) return Bounds();
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!::GetWindowPlacement(h, &placement)) return Bounds();
  RECT r = placement.rcNormalPosition;
  // The system keeps it in work-area coordinates for a window with a taskbar button.
  if (!(::GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (::GetMonitorInfoW(::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor))
      ::OffsetRect(&r, monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top);
  }
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void TForm::SetWindowState(TWindowState value) {
  FWindowState = value;
  if (HWND h = WindowHandle(); h && ::IsWindowVisible(h))
    ::ShowWindow(h, value == TWindowState::Maximized   ? SW_SHOWMAXIMIZED
                    : value == TWindowState::Minimized ? SW_MINIMIZE
                                                       : SW_RESTORE);
}

void TForm::SetBorderStyle(TFormBorderStyle value) {
  if (value == FBorderStyle) return;
  FBorderStyle = value;
  if (HWND h = WindowHandle()) {
    TCreateParams params;
    CreateParams(params);
    const LONG keep = ::GetWindowLongA(h, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED | WS_MAXIMIZE | WS_MINIMIZE);
    ::SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(params.Style) | keep);
    ::SetWindowLongA(h, GWL_EXSTYLE, static_cast<LONG>(params.ExStyle));
    ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

void TForm::SetClientSize(int width, int height) {
  HWND h = Handle();
  RECT window{}, client{};
  ::GetWindowRect(h, &window);
  ::GetClientRect(h, &client);
  const int dx = (window.right - window.left) - client.right;
  const int dy = (window.bottom - window.top) - client.bottom;
  SetBounds(Left(), Top(), width + dx, height + dy);
}

bool TForm::Active() const {
  return WindowHandle() && ::GetActiveWindow() == WindowHandle();
}

void TForm::SetActiveControl(TWinControl* control) {
  FActiveControl = control;
  if (control && WindowHandle() && ::IsWindowVisible(WindowHandle()) && control->CanFocus()) control->SetFocus();
}

void TForm::FocusChanged(TWinControl& control) {
  if (&control != this) FActiveControl = &control;
  Screen().SetActive(this, FActiveControl);
  MarkDefaultButton(&control);
}

void TForm::MarkDefaultButton(TWinControl* focused) {
  auto* marked = dynamic_cast<TButton*>(focused);
  if (!marked) marked = FindButton(true);
  std::vector<const TWinControl*> pending{this};
  while (!pending.empty()) {
    const TWinControl* c = pending.back();
    pending.pop_back();
    for (TWinControl* child : c->TabList()) {
      pending.push_back(child);
      auto* button = dynamic_cast<TButton*>(child);
      if (!button || !button->HandleAllocated()) continue;
      const LONG style = ::GetWindowLongW(button->WindowHandle(), GWL_STYLE) & BS_TYPEMASK;
      const LONG wanted = button == marked ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      if (style != wanted && (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON))
        ::SendMessageW(button->WindowHandle(), BM_SETSTYLE, wanted, TRUE);
    }
  }
}

void TForm::ControlDestroyed(TWinControl* control) {
  if (FActiveControl == control) FActiveControl = nullptr;
}

void TForm::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  params.ExStyle = WS_EX_CONTROLPARENT;
  switch (FBorderStyle) {
    case bsNone: params.Style |= WS_POPUP; break;
    case bsSingle: params.Style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX; break;
    case bsSizeable: params.Style |= WS_OVERLAPPEDWINDOW; break;
    case bsDialog:
      params.Style |= WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
      params.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
    case bsToolWindow:
      params.Style |= WS_CAPTION | WS_SYSMENU;
      params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      params.Style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
      params.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (!Enabled()) params.Style |= WS_DISABLED;
  params.WndParent = FParentWindow;
  params.WinClassName = WindowClassName();
  if (FPosition == poDefault || FPosition == poDefaultPosOnly) params.X = params.Y = CW_USEDEFAULT;
  if (FPosition == poDefault || FPosition == poDefaultSizeOnly) params.Width = params.Height = CW_USEDEFAULT;
}

void TForm::HandleCreated() {
  BoundsChangedOutside(WindowBounds());
  Realign();
}

void TForm::HandleDestroying() {
  if (OnDestroy) OnDestroy(*this);
}

void TForm::ScaleOwnBounds(int numerator, int denominator) {
  SetConstraints(ScaleConstraints(Constraints(), numerator, denominator));
  const TBounds client = ClientRect();
  SetClientSize(MulDivInt(client.Width, numerator, denominator), MulDivInt(client.Height, numerator, denominator));
  Font().SetHeight(MulDivInt(Font().Height(), numerator, denominator));
  HorzScrollBar().Increment = MulDivInt(HorzScrollBar().Increment, numerator, denominator);
  VertScrollBar().Increment = MulDivInt(VertScrollBar().Increment, numerator, denominator);
}

void TForm::PlaceByPosition() {
  HWND h = WindowHandle();
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      CenterWindowInParent(h, 0, ::GetDesktopWindow());
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      HWND reference = FPosition == poOwnerFormCenter ? FParentWindow : nullptr;
      if (!reference && gApplication && gApplication->MainForm() && gApplication->MainForm() != this)
        reference = gApplication->MainForm()->WindowHandle();
      if (!reference || !::IsWindowVisible(reference)) reference = ::GetDesktopWindow();
      CenterWindowInParent(h, 0, reference);
      break;
    }
    default:
      break;
  }
}

void TForm::DoShow() {
  if (OnShow) OnShow(*this);
}

void TForm::DoHide() {
  if (OnHide) OnHide(*this);
}

void TForm::VisibleChanged() {
  if (Visible()) {
    HWND h = Handle();
    if (!FPlaced) {
      PlaceByPosition();
      FPlaced = true;
    }
    SetFormState(fsShowing, true);
    DoShow();
    const int command = FWindowState == TWindowState::Maximized   ? SW_SHOWMAXIMIZED
                        : FWindowState == TWindowState::Minimized ? SW_SHOWMINIMIZED
                                                                  : SW_SHOWNORMAL;
    ::ShowWindow(h, command);
    SetFormState(fsShowing, false);
    SetFormState(fsVisible, true);
    if (FActiveControl && Active() && FActiveControl->CanFocus()) FActiveControl->SetFocus();
  } else if (HWND h = WindowHandle()) {
    SetFormState(fsVisible, false);
    DoHide();
    ::ShowWindow(h, SW_HIDE);
  }
}

void TForm::Show() {
  SetVisible(true);
  if (HWND h = WindowHandle()) ::SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

bool TForm::CloseQuery() {
  if (HWND h = WindowHandle()) ::EnumChildWindows(h, &CommitOpenRename, 0);
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(*this, canClose);
  return canClose;
}

void TForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(*this, action);
}

void TForm::Close() {
  if (FFormState & fsModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  const bool mainForm = gApplication && gApplication->MainForm() == this;
  TCloseAction action = mainForm ? caFree : caHide;
  DoClose(action);
  if (action == caNone) return;
  if (mainForm) gApplication->Terminate();
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: if (WindowHandle()) ::ShowWindow(WindowHandle(), SW_MINIMIZE); break;
    case caFree: Release(); break;
    default: break;
  }
}

void TForm::Release() {
  std::weak_ptr<bool> alive = FAlive;
  Application().QueueCall([this, alive] {
    if (alive.expired()) return;
    if (Application().FreeForm(*this)) return;
    if (OnRelease) OnRelease(*this);
    else DestroyHandle();
  });
}

bool TForm::IsShortCut(const MSG& message) {
  bool handled = false;
  if (OnShortCut) OnShortCut(*this, message, handled);
  if (!handled && PopupMenu()) handled = PopupMenu()->IsShortCut(message);
  return handled;
}

void TForm::Activated(bool active) {
  if (active) {
    Screen().SetActive(this, FActiveControl);
    if (FActiveControl && FActiveControl->CanFocus() && !FActiveControl->Focused()) FActiveControl->SetFocus();
    if (OnActivate) OnActivate(*this);
  } else if (OnDeactivate) {
    OnDeactivate(*this);
  }
}

TButton* TForm::FindButton(bool defaultButton) const {
  std::vector<const TWinControl*> pending{this};
  while (!pending.empty()) {
    const TWinControl* c = pending.back();
    pending.pop_back();
    for (TWinControl* child : c->TabList()) {
      if (auto* button = dynamic_cast<TButton*>(child))
        if ((defaultButton ? button->Default() : button->Cancel()) && button->Visible() && button->Enabled())
          return button;
      pending.push_back(child);
    }
  }
  return nullptr;
}

void TForm::WndProc(TWindowMessage& m) {
  switch (m.Msg) {
    case WM_CLOSE:
      Close();
      return;
    case WM_ACTIVATE:
      DefaultHandler(m);
      Activated(LOWORD(m.WParam) != WA_INACTIVE);
      return;
    case WM_COMMAND:
      if ((LOWORD(m.WParam) == IDOK || LOWORD(m.WParam) == IDCANCEL) &&
          (m.LParam == 0 || !FindControl(reinterpret_cast<HWND>(m.LParam)))) {
        // Any program can post or send this form an OK or a Cancel naming no control of ours; the
        // default button (which saves) is clicked only for an Enter or Escape that this thread's
        // loop handed the dialog manager (a posted key is one too: Windows does not tell them apart).
        roads::TFacts facts;
        facts.QueuedKey = gDialogKey;
        if (!roads::Admit(roads::TProgram::Config, roads::TRoadKind::WindowMessage, WM_COMMAND, facts).Admitted)
          return;
        if (TButton* button = FindButton(LOWORD(m.WParam) == IDOK)) button->Click();
        return;
      }
      break;
    case WM_GETMINMAXINFO: {
      DefaultHandler(m);
      auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
      const TSizeConstraints& c = Constraints();
      if (c.MinWidth > 0) info->ptMinTrackSize.x = c.MinWidth;
      if (c.MinHeight > 0) info->ptMinTrackSize.y = c.MinHeight;
      if (c.MaxWidth > 0) info->ptMaxTrackSize.x = c.MaxWidth;
      if (c.MaxHeight > 0) info->ptMaxTrackSize.y = c.MaxHeight;
      return;
    }
    case WM_SIZE:
      if (m.WParam == SIZE_MAXIMIZED) FWindowState = TWindowState::Maximized;
      else if (m.WParam == SIZE_MINIMIZED) FWindowState = TWindowState::Minimized;
      else if (m.WParam == SIZE_RESTORED) FWindowState = TWindowState::Normal;
      break;
    default:
      break;
  }
  TScrollingWinControl::WndProc(m);
}

void TForm::SetPropertyText(const std::string& name, const std::string& text) {
  if (name == "Position") SetPosition(PositionFromText(text));
  else if (name == "WindowState") SetWindowState(WindowStateFromText(text));
  else if (name == "BorderStyle") SetBorderStyle(BorderStyleFromText(text));
  else TScrollingWinControl::SetPropertyText(name, text);
}

// --- TApplication ------------------------------------------------------------------------------

TApplication::TApplication() {
  Screen();  // made first, so that it outlives the application's forms
  FWindow = CreateUtilityWindow(GetMessageOnlyParent(), nullptr, 0,
                                MakeWindowMethod<&TApplication::WindowMethod>(this));
  gApplication = this;
}

TApplication::~TApplication() {
  FHintWindow.reset();
  while (!FForms.empty()) {
    std::unique_ptr<TForm> form = std::move(FForms.back());
    FForms.pop_back();
    form.reset();
  }
  gApplication = nullptr;
  DestroyUtilityWindow(FHintOwner);
  DestroyUtilityWindow(FWindow);
}

HWND TApplication::HintOwner() {
  if (!FHintOwner || !::IsWindow(FHintOwner))
    FHintOwner = CreateUtilityWindow(nullptr, nullptr, WS_POPUP, TWindowMethod{}, WS_EX_TOOLWINDOW);
  return FHintOwner;
}

TApplication& Application() {
  static TApplication application;
  return application;
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  if (!form) return;
  if (!FMainForm) FMainForm = form.get();
  FForms.push_back(std::move(form));
}

bool TApplication::OwnsForm(const TForm& form) const {
  return std::any_of(FForms.begin(), FForms.end(), [&](const auto& f) { return f.get() == &form; });
}

bool TApplication::FreeForm(TForm& form) {
  for (auto it = FForms.begin(); it != FForms.end(); ++it)
    if (it->get() == &form) {
      std::unique_ptr<TForm> owned = std::move(*it);
      FForms.erase(it);
      owned.reset();
      return true;
    }
  return false;
}

void TApplication::ControlDestroyed(TControl* control) {
  if (FHintControl == control) CancelHint();
}

void TApplication::Terminate() {
  FTerminated = true;
  if (FWindow) ::PostMessageA(FWindow, WM_NULL, 0, 0);
}

void TApplication::Restart() {
  CancelHint();
  FQueue.clear();
  // Its posted message went with the queue: the next call posts one again.
  FCallPosted = false;
  FTerminated = false;
}

void TApplication::Run() {
  while (!FTerminated && HandleMessage()) {
  }
}

void TApplication::PostQuit(int code) {
  FQuitPosted = true;
  ::PostQuitMessage(code);
}

// Whether a WM_QUIT taken from the queue ends the loop: only the program's own.
static bool OwnQuit(bool posted) {
  roads::TFacts facts;
  facts.OwnNote = posted;
  if (roads::Admit(roads::TProgram::Config, roads::TRoadKind::ThreadMessage, WM_QUIT, facts).Admitted) return true;
  if (IsEventLoggerEnabled())
    WriteInitLogFields({"Configurator", "TApplication", "ForeignQuit", "a WM_QUIT the program did not post: ignored"});
  return false;
}

bool TApplication::HandleMessage() {
  MSG msg;
  const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
  if (got == -1 || (got == 0 && OwnQuit(FQuitPosted))) {
    FTerminated = true;
    return false;
  }
  if (got == 0) return true;
  if (!PreProcessMessage(msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return true;
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      if (!OwnQuit(FQuitPosted)) continue;
      FTerminated = true;
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (!PreProcessMessage(msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

bool TApplication::PreProcessMessage(MSG& msg) {
  if (OnMessage) {
    bool handled = false;
    OnMessage(msg, handled);
    if (handled) return true;
  }
  TrackHint(msg);
  if (!msg.hwnd) return false;
  auto* form = dynamic_cast<TForm*>(FindControl(::GetAncestor(msg.hwnd, GA_ROOT)));
  if (!form) return false;
  if (msg.message == WM_KEYDOWN && IsEditBox(msg.hwnd, msg)) {
    const TShiftState shift = KeyboardShiftState() & (ssShift | ssAlt | ssCtrl);
    // Ctrl+A selects the whole text, as in every edit on Windows, where the system's edit does
    // not (an older one, or Wine's).
    if (msg.wParam == 'A' && shift == ssCtrl) {
      ::SendMessageW(msg.hwnd, EM_SETSEL, 0, -1);
      return true;
    }
    if (IsEditingKey(msg.wParam, shift, FindControl(msg.hwnd) != nullptr)) return form->WindowHandle() && DialogMessage(form->WindowHandle(), msg);
  }
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    const bool altF4 = msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4 && (HIWORD(msg.lParam) & KF_ALTDOWN);
    if (form->IsShortCut(msg)) {
      // The window then stays open: the log says who kept the key.
      if (altF4) LogAltF4(*form, msg.hwnd, "TakenByShortCut");
      return true;
    }
    // Alt+F4 closes the window wherever the focus is, as Windows does: under Wine a tree view
    // keeps the key for itself, and the window stayed while the navigation had the focus.
    if (altF4 && form->WindowHandle()) {
      LogAltF4(*form, msg.hwnd, "Close");
      if (msg.hwnd != form->WindowHandle()) {
        ::PostMessageW(form->WindowHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      }
    }
    if (form->KeyPreview && form->OnKeyDown && msg.hwnd != form->WindowHandle()) {
      WORD key = static_cast<WORD>(msg.wParam);
      form->OnKeyDown(*form, key, KeyboardShiftState());
      if (key == 0) return true;
      msg.wParam = key;
    }
  }
  const bool handled = form->WindowHandle() && DialogMessage(form->WindowHandle(), msg);
  // Tab's move of the focus: the dialog manager may take the default frames off the buttons as
  // for a dialog of its own, which the form is not.
  if (handled && msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && form->WindowHandle())
    form->MarkDefaultButton(FindControl(::GetFocus()));
  return handled;
}

void TApplication::QueueCall(std::function<void()> call) {
  FQueue.push_back(std::move(call));
  if (!FCallPosted && FWindow) FCallPosted = ::PostMessageA(FWindow, kQueuedCallMessage, 0, 0) != FALSE;
}

void TApplication::RunQueued() {
  FCallPosted = false;
  std::vector<std::function<void()>> calls;
  calls.swap(FQueue);
  for (auto& call : calls) {
    try {
      call();
    } catch (const std::exception& e) {
      if (OnException) OnException(e);
      else WriteInitLogException("Forms", "TApplication", e.what(), "QueueCall", "");
    }
  }
}

void TApplication::WindowMethod(HWND, TWindowMessage& m) {
  if (m.Msg == kQueuedCallMessage) {
    RunQueued();
  } else if (m.Msg == WM_TIMER && m.WParam == kHintTimer) {
    ::KillTimer(FWindow, kHintTimer);
    if (!FHintControl || FHintControl->Hint().empty()) return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    if (!FHintWindow) FHintWindow = std::make_unique<THintWindow>();
    if (OnShowHint) OnShowHint(*FHintWindow, *FHintControl);
    FHintWindow->ActivateHint({cursor.x, cursor.y + 20}, FHintControl->Hint());
  } else {
    m.Result = ::DefWindowProcA(FWindow, m.Msg, m.WParam, m.LParam);
  }
}

void TApplication::CancelHint() {
  FHintControl = nullptr;
  if (FWindow) ::KillTimer(FWindow, kHintTimer);
  if (FHintWindow) FHintWindow->ReleaseHint();
}

void TApplication::SetHint(const std::string& hint) {
  if (hint == FHint) return;
  FHint = hint;
  const auto listeners = FHintListeners;  // a listener may remove itself
  for (auto& [id, listener] : listeners)
    if (listener) listener(FHint);
}

int TApplication::AddHintListener(std::function<void(const std::string&)> listener) {
  FHintListeners.emplace_back(FNextHintListener, std::move(listener));
  return FNextHintListener++;
}

void TApplication::RemoveHintListener(int id) {
  std::erase_if(FHintListeners, [id](const auto& entry) { return entry.first == id; });
}

void TApplication::TrackHint(const MSG& msg) {
  switch (msg.message) {
    case WM_MOUSEMOVE: {
      // No hint while a drag holds the mouse: it would open under the pointer, and a window picker
      // would take it for the window it points at.
      if (::GetCapture()) {
        if (FHintControl) CancelHint();
        break;
      }
      TControl* control = FindControl(msg.hwnd);
      if (control) {
        const POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
        if (TControl* child = static_cast<TWinControl*>(control)->ControlAtPos(p, true)) control = child;
      }
      SetHint(control ? control->Hint() : std::string());
      if (control == FHintControl) return;
      CancelHint();
      if (control && ShowHint && control->ShowHint() && !control->Hint().empty()) {
        FHintControl = control;
        ::SetTimer(FWindow, kHintTimer, static_cast<UINT>(HintPause), nullptr);
      }
      break;
    }
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_KEYDOWN: case WM_SYSKEYDOWN:
    case WM_MOUSELEAVE: case WM_NCMOUSEMOVE:
      if (FHintControl) CancelHint();
      break;
    default:
      break;
  }
}

// --- TScreen -----------------------------------------------------------------------------------

TScreen& Screen() {
  static TScreen screen;
  gScreen = &screen;
  return screen;
}

bool TScreen::HasForm(const TForm* form) const {
  return std::find(FForms.begin(), FForms.end(), form) != FForms.end();
}

void TScreen::AddForm(TForm* form) {
  if (!HasForm(form)) FForms.push_back(form);
}

void TScreen::RemoveForm(TForm* form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
  if (FActiveForm == form) SetActive(nullptr, nullptr);
}

void TScreen::ControlDestroyed(TWinControl* control) {
  if (FActiveControl == control) {
    FActiveControl = nullptr;
    if (OnActiveControlChange) OnActiveControlChange();
  }
}

void TScreen::SetActive(TForm* form, TWinControl* control) {
  const bool formChanged = form != FActiveForm;
  const bool controlChanged = control != FActiveControl;
  FActiveForm = form;
  FActiveControl = control;
  if (formChanged && OnActiveFormChange) OnActiveFormChange();
  if (controlChanged && OnActiveControlChange) OnActiveControlChange();
}

int TScreen::PixelsPerInch() const {
  return GetScreenDpi();
}

namespace {
BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}
}  // namespace

std::vector<HMONITOR> TScreen::Monitors() const {
  std::vector<HMONITOR> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

int TScreen::MonitorDpi(HMONITOR monitor) const {
  UINT x = 0, y = 0;
  if (monitor && SUCCEEDED(CallGetDpiForMonitor(monitor, 0, &x, &y)) && y > 0) return static_cast<int>(y);
  return GetScreenDpi();
}

RECT TScreen::WorkAreaRect(HMONITOR monitor) const {
  MONITORINFO info{sizeof(info), {}, {}, 0};
  if (!monitor) monitor = ::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  ::GetMonitorInfoA(monitor, &info);
  return info.rcWork;
}

// --- THintWindow -------------------------------------------------------------------------------

THintWindow::THintWindow() {
  SetVisible(false);
  SetColor(clInfoBk);
  Font().SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  params.WndParent = Application().HintOwner();
  params.WinClassName = "THintWindow";
}

void THintWindow::ActivateHint(POINT at, const std::string& text) {
  SetCaption(text);
  HDC dc = ::GetDC(nullptr);
  RECT r{0, 0, 300, 0};
  const HGDIOBJ old = ::SelectObject(dc, Font().Handle());
  // The hint's text may hold characters beyond the code page: it is measured and drawn in Unicode.
  ::DrawTextW(dc, AnsiTextToWide(text).c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  SetBounds(at.x, at.y, r.right + 8, r.bottom + 6);
  Handle();
  SetVisible(true);
  ::SetWindowPos(WindowHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void THintWindow::ReleaseHint() {
  SetVisible(false);
}

void THintWindow::WndProc(TWindowMessage& message) {
  // A hint is looked at, never pointed at: the point under it belongs to the window below, so a
  // window picker aimed through a hint that follows the pointer finds that window, not the hint.
  if (message.Msg == WM_NCHITTEST) {
    message.Result = HTTRANSPARENT;
    return;
  }
  TCustomControl::WndProc(message);
}

void THintWindow::Paint(HDC dc, const RECT& client) {
  RECT r = client;
  ::InflateRect(&r, -3, -2);
  ::DrawTextW(dc, AnsiTextToWide(Caption()).c_str(), -1, &r, DT_WORDBREAK | DT_NOPREFIX);
}
