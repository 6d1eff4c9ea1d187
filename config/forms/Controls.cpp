#include "config/forms/Controls.h"

#include <windowsx.h>

#include <algorithm>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "config/forms/Forms.h"
#include "config/forms/Menus.h"
#include "support/AnsiCodePage.h"
#include "support/InitLog.h"

namespace {

constexpr char kControlProp[] = "ZqFormsControl";

// Reading a window property is a round trip to the window server under Wine (tens of
// microseconds), and every message of every window here needs its control. Each thread keeps
// the controls of its own windows in a small table in front of the property: a window is only
// dispatched and destroyed on its own thread, so the table is exact there (filled when the
// property is set or first read, emptied at WM_NCDESTROY). Plain data, so nothing is torn down
// before the last window goes at exit.
struct TControlSlot {
  HWND Window;
  TWinControl* Control;
};
constexpr size_t kControlSlots = 512;
thread_local TControlSlot t_controlSlots[kControlSlots];

TControlSlot& ControlSlotOf(HWND window) {
  const auto value = reinterpret_cast<uintptr_t>(window);
  return t_controlSlots[(value ^ (value >> 9)) % kControlSlots];
}

void RememberControl(HWND window, TWinControl* control) {
  ControlSlotOf(window) = {window, control};
}

void ForgetControl(HWND window) {
  TControlSlot& slot = ControlSlotOf(window);
  if (slot.Window == window) slot = {};
}

// The control of a window of the calling thread.
TWinControl* OwnThreadControl(HWND window) {
  TControlSlot& slot = ControlSlotOf(window);
  if (slot.Window == window) return slot.Control;
  auto* control = static_cast<TWinControl*>(::GetPropA(window, kControlProp));
  if (control) slot = {window, control};
  return control;
}

HINSTANCE Instance() {
  return ::GetModuleHandleA(nullptr);
}

// The windows of the library are Unicode windows, so that typed text and titles reach them
// whole; the library's texts are ANSI and converted at the calls that hand them over.
void RegisterOwnClass(const std::string& name, UINT style) {
  const std::wstring wideName = AnsiToWide(name);
  WNDCLASSEXW wc{};
  if (::GetClassInfoExW(Instance(), wideName.c_str(), &wc)) return;
  wc = WNDCLASSEXW{};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = &FormsWindowProc;
  wc.hInstance = Instance();
  wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = wideName.c_str();
  if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("cannot register the window class " + name);
}

bool ParseBool(const std::string& text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "true") return true;
  if (lower == "false") return false;
  try {
    size_t used = 0;
    const long value = std::stol(text, &used);
    if (used == text.size()) return value != 0;
  } catch (const std::exception&) {
  }
  throw EConvertError("'" + text + "' is not a valid Boolean value");
}

int ParseInt(const std::string& text) {
  try {
    size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw EConvertError("'" + text + "' is not a valid integer value");
}

}  // namespace

TShiftState KeyboardShiftState() {
  TShiftState state = 0;
  if (::GetKeyState(VK_SHIFT) < 0) state |= ssShift;
  if (::GetKeyState(VK_MENU) < 0) state |= ssAlt;
  if (::GetKeyState(VK_CONTROL) < 0) state |= ssCtrl;
  if (::GetKeyState(VK_LBUTTON) < 0) state |= ssLeft;
  if (::GetKeyState(VK_RBUTTON) < 0) state |= ssRight;
  if (::GetKeyState(VK_MBUTTON) < 0) state |= ssMiddle;
  return state;
}

COLORREF ColorToRGB(TColor color) {
  if ((color & clSystemColor) == clSystemColor) return ::GetSysColor(color & 0xFF);
  if (color == clNone || color == clDefault) return ::GetSysColor(COLOR_BTNFACE);
  return static_cast<COLORREF>(color & 0xFFFFFF);
}

// --- TFont -------------------------------------------------------------------------------------

void TFont::Changed() {
  FHandle.reset();
  if (OnChange) OnChange();
}
void TFont::SetName(const std::string& value) {
  if (value == FName) return;
  FName = value;
  Changed();
}
void TFont::SetHeight(int value) {
  if (value == FHeight) return;
  FHeight = value;
  Changed();
}
int TFont::Size() const {
  return -MulDivInt(FHeight, 72, FPixelsPerInch);
}
void TFont::SetSize(int points) {
  SetHeight(-MulDivInt(points, FPixelsPerInch, 72));
}
void TFont::SetStyle(TFontStyles value) {
  if (value == FStyle) return;
  FStyle = value;
  Changed();
}
void TFont::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}
void TFont::SetPixelsPerInch(int value) {
  if (value <= 0 || value == FPixelsPerInch) return;
  const int size = Size();
  FPixelsPerInch = value;
  FHeight = -MulDivInt(size, value, 72);
  Changed();
}
void TFont::Assign(const TFont& other) {
  if (&other == this) return;
  FName = other.FName;
  FHeight = other.FHeight;
  FStyle = other.FStyle;
  FColor = other.FColor;
  FPixelsPerInch = other.FPixelsPerInch;
  Changed();
}
HFONT TFont::Handle() const {
  if (!FHandle) {
    LOGFONTA lf{};
    lf.lfHeight = FHeight;
    lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynA(lf.lfFaceName, FName.c_str(), LF_FACESIZE);
    FHandle.reset(::CreateFontIndirectA(&lf));
  }
  return static_cast<HFONT>(FHandle.get());
}

// --- TControl ----------------------------------------------------------------------------------

TControl::TControl() {
  FFont.OnChange = [this] {
    FParentFont = false;
    FontChanged();
  };
}

TControl::~TControl() {
  MarkDestroying();
  NotifyControlDestroyed(this);
  if (FParent) {
    if (FParent->FMouseControl == this) FParent->FMouseControl = nullptr;
    FParent->Invalidate();
  }
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (FParent) {
    if (FParent->FMouseControl == this) FParent->FMouseControl = nullptr;
    Invalidate();
  }
  FParent = parent;
  SetLayoutParent(parent);
  if (parent) {
    if (FParentFont) ParentFontChanged();
    if (FParentColor) ParentColorChanged();
    if (FParentShowHint) ParentShowHintChanged();
    Invalidate();
  }
}

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->FParent) {
    if (!c->FVisible) return false;
    if (!c->FParent && c->IsWindowed())
      return static_cast<const TWinControl*>(c)->WindowHandle() &&
             ::IsWindowVisible(static_cast<const TWinControl*>(c)->WindowHandle());
  }
  return false;
}

void TControl::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  SetLayoutVisible(value);
  VisibleChanged();
  if (!IsWindowed()) Invalidate();
}

void TControl::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  EnabledChanged();
  Invalidate();
}

void TControl::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  TextChanged();
}

void TControl::SetParentFont(bool value) {
  FParentFont = value;
  if (value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParent || !FParentFont) return;
  auto handler = std::move(FFont.OnChange);
  FFont.Assign(FParent->Font());
  FFont.OnChange = std::move(handler);
  FontChanged();
}

void TControl::SetColor(TColor value) {
  FParentColor = false;
  if (value == FColor) return;
  FColor = value;
  ColorChanged();
}

void TControl::SetParentColor(bool value) {
  FParentColor = value;
  if (value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!FParent || !FParentColor || FParent->Color() == FColor) return;
  FColor = FParent->Color();
  ColorChanged();
}

void TControl::SetShowHint(bool value) {
  FShowHint = value;
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool value) {
  FParentShowHint = value;
  if (value) ParentShowHintChanged();
}

void TControl::ParentShowHintChanged() {
  if (FParent && FParentShowHint) FShowHint = FParent->ShowHint();
}

void TControl::Click() {
  if (OnClick) OnClick(*this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}

RECT TControl::BoundsRect() const {
  return {Left(), Top(), Left() + Width(), Top() + Height()};
}

void TControl::Invalidate() {
  if (FParent && FParent->HandleAllocated()) {
    const RECT r = BoundsRect();
    ::InvalidateRect(FParent->WindowHandle(), &r, TRUE);
  }
}

void TControl::ApplyBounds() {
  if (FParent && FParent->HandleAllocated()) {
    ::InvalidateRect(FParent->WindowHandle(), &FLastPaintRect, TRUE);
    FLastPaintRect = BoundsRect();
    ::InvalidateRect(FParent->WindowHandle(), &FLastPaintRect, TRUE);
  }
}

void TControl::Resized() {
  if (!Loading() && OnResize) OnResize(*this);
}

void TControl::Loaded() {
  if (FParent) FParent->Realign();
}

void TControl::ScaleOwnBounds(int numerator, int denominator) {
  TLayoutNode::ScaleOwnBounds(numerator, denominator);
  if (!FParentFont) {
    auto handler = std::move(FFont.OnChange);
    FFont.SetHeight(MulDivInt(FFont.Height(), numerator, denominator));
    FFont.OnChange = std::move(handler);
    FontChanged();
  }
}

POINT TControl::ClientToScreen(POINT p) const {
  if (IsWindowed() && static_cast<const TWinControl*>(this)->WindowHandle()) {
    ::ClientToScreen(static_cast<const TWinControl*>(this)->WindowHandle(), &p);
    return p;
  }
  p.x += Left();
  p.y += Top();
  return FParent ? FParent->ClientToScreen(p) : p;
}

POINT TControl::ScreenToClient(POINT p) const {
  const POINT origin = ClientToScreen({0, 0});
  return {p.x - origin.x, p.y - origin.y};
}

void TControl::BringToFront() {
  SetLayoutIndex(1 << 30);
  Invalidate();
}

void TControl::SetPropertyText(const std::string& name, const std::string& text) {
  if (name == "Align") SetAlign(AlignFromText(text));
  else if (name == "Anchors") SetAnchors(AnchorsFromText(text));
  else if (name == "Color") SetColor(ColorFromText(text));
  else if (name == "Caption") SetCaption(text);
  else if (name == "Hint") SetHint(text);
  else if (name == "Visible") SetVisible(ParseBool(text));
  else if (name == "Enabled") SetEnabled(ParseBool(text));
  else if (name == "ShowHint") SetShowHint(ParseBool(text));
  else if (name == "Cursor") SetCursor(CursorFromText(text));
  else if (name == "ParentFont") SetParentFont(ParseBool(text));
  else if (name == "ParentColor") SetParentColor(ParseBool(text));
  else if (name == "Left") SetLeft(ParseInt(text));
  else if (name == "Top") SetTop(ParseInt(text));
  else if (name == "Width") SetWidth(ParseInt(text));
  else if (name == "Height") SetHeight(ParseInt(text));
  else if (name == "Font.Name") FFont.SetName(text);
  else if (name == "Font.Style") FFont.SetStyle(FontStylesFromText(text));
  else if (name == "Font.Color") FFont.SetColor(ColorFromText(text));
  else if (name == "Font.Size") FFont.SetSize(ParseInt(text));
  else if (name == "TabStop" && IsWindowed()) static_cast<TWinControl*>(this)->SetTabStop(ParseBool(text));
  else throw EConvertError("'" + name + "' is not a property of " + std::string(typeid(*this).name()));
}

TForm* GetParentForm(const TControl& control) {
  const TControl* c = &control;
  while (c->Parent()) c = c->Parent();
  return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

bool FilterCharMessage(TWindowMessage& message, const std::function<void(char& key)>& handler) {
  const wchar_t unit = static_cast<wchar_t>(message.WParam);
  const std::wstring_view typed(&unit, 1);
  const std::string ansi = WideToAnsi(typed);
  const bool single = ansi.size() == 1 && IsAnsiRepresentable(typed);
  char key = single ? ansi[0] : '?';
  const char before = key;
  handler(key);
  if (key == 0) return false;
  if (single && key != before) {
    const std::wstring changed = AnsiToWide(std::string(1, key));
    if (changed.size() == 1) message.WParam = static_cast<WPARAM>(changed[0]);
  }
  return true;
}

TWinControl* FindControl(HWND window) {
  if (!window || !::IsWindow(window)) return nullptr;
  DWORD pid = 0;
  const DWORD thread = ::GetWindowThreadProcessId(window, &pid);
  if (pid != ::GetCurrentProcessId()) return nullptr;
  if (thread == ::GetCurrentThreadId()) return OwnThreadControl(window);
  return static_cast<TWinControl*>(::GetPropA(window, kControlProp));
}

// --- TWinControl -------------------------------------------------------------------------------

LRESULT CALLBACK FormsWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  auto* control = OwnThreadControl(hwnd);
  if (!control && msg == WM_NCCREATE) {
    control = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (control) {
      ::SetPropA(hwnd, kControlProp, control);
      RememberControl(hwnd, control);
      control->FHandle = hwnd;
      control->FDefWndProc = &::DefWindowProcW;
    }
  }
  if (!control) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  TWindowMessage message{msg, wParam, lParam, 0};
  try {
    control->Dispatch(message);
  } catch (const std::exception& e) {
    WriteInitLogException("Forms", typeid(*control).name(), e.what(), "WndProc", std::to_string(msg));
  } catch (...) {
    WriteInitLogException("Forms", typeid(*control).name(), "unknown exception", "WndProc", std::to_string(msg));
  }
  return message.Result;
}

TWinControl::TWinControl() = default;

TWinControl::~TWinControl() {
  MarkDestroying();
  NotifyControlDestroyed(this);
  for (TControl* c = FParent; c; c = c->Parent())
    if (!c->Parent())
      if (auto* form = dynamic_cast<TForm*>(c)) form->ControlDestroyed(this);
  while (!FOwned.empty()) {
    std::unique_ptr<TControl> child = std::move(FOwned.back());
    FOwned.pop_back();
    child.reset();
  }
  const std::vector<TLayoutNode*> rest = LayoutChildren();
  for (TLayoutNode* child : rest) static_cast<TControl*>(child)->SetParent(nullptr);
  DestroyHandle();
}

bool TWinControl::Remove(TControl& child) {
  for (auto it = FOwned.begin(); it != FOwned.end(); ++it)
    if (it->get() == &child) {
      std::unique_ptr<TControl> owned = std::move(*it);
      FOwned.erase(it);
      owned.reset();
      return true;
    }
  return false;
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (FHandle && parent && parent->HandleAllocated() && (::GetWindowLongA(FHandle, GWL_STYLE) & WS_CHILD)) {
    TControl::SetParent(parent);
    ::SetParent(FHandle, parent->FHandle);
    ApplyBounds();
    return;
  }
  if (FHandle && (::GetWindowLongA(FHandle, GWL_STYLE) & WS_CHILD)) DestroyHandle();
  TControl::SetParent(parent);
  if (parent && parent->HandleAllocated()) Handle();
}

void TWinControl::Dispatch(TWindowMessage& message) {
  if (message.Msg == WM_NCDESTROY) {
    DefaultHandler(message);
    HWND hwnd = FHandle;
    const WNDPROC previous = FDefWndProc;
    ::RemovePropA(hwnd, kControlProp);
    ForgetControl(hwnd);
    if (previous != &::DefWindowProcW) ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    FHandle = nullptr;
    FDefWndProc = nullptr;
    FMouseControl = nullptr;
    return;
  }
  WndProc(message);
}

void TWinControl::DefaultHandler(TWindowMessage& message) {
  if (!FHandle) return;
  message.Result = ::CallWindowProcW(FDefWndProc ? FDefWndProc : &::DefWindowProcW, FHandle, message.Msg,
                                     message.WParam, message.LParam);
}

HWND TWinControl::Handle() {
  if (!FHandle) {
    if (FParent) FParent->Handle();
    if (!FHandle) CreateWnd();
  }
  return FHandle;
}

void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = Caption();
  params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (Visible()) params.Style |= WS_VISIBLE;
  if (FTabStop) params.Style |= WS_TABSTOP;
  if (!Enabled()) params.Style |= WS_DISABLED;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  params.WndParent = FParent ? FParent->Handle() : nullptr;
  params.WinClassName = "TZqWinControl";
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  const bool own = params.SystemClassName.empty();
  if (own) RegisterOwnClass(params.WinClassName, params.ClassStyle);
  static UINT nextId = 100;
  HMENU id = (params.Style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nextId++ & 0x7FFF)) : nullptr;
  FCreating = true;
  HWND hwnd = ::CreateWindowExW(params.ExStyle, AnsiToWide(own ? params.WinClassName : params.SystemClassName).c_str(),
                                AnsiTextToWide(params.Caption).c_str(), params.Style, params.X, params.Y, params.Width,
                                params.Height, params.WndParent, id, Instance(), own ? this : nullptr);
  FCreating = false;
  if (!hwnd) throw std::runtime_error("cannot create a window of the class " +
                                      (own ? params.WinClassName : params.SystemClassName));
  if (!own) {
    ::SetPropA(hwnd, kControlProp, this);
    RememberControl(hwnd, this);
    FHandle = hwnd;
    FDefWndProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FormsWindowProc)));
  }
  ::SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), FALSE);
  // The window may have been sized by its class (a minimum, a fixed height): take what it is.
  if (params.Style & WS_CHILD) BoundsChangedOutside(WindowBounds());
  CreateChildHandles();
  HandleCreated();
}

void TWinControl::CreateChildHandles() {
  for (TLayoutNode* node : LayoutChildren()) {
    auto* control = static_cast<TControl*>(node);
    if (control->IsWindowed()) static_cast<TWinControl*>(control)->Handle();
  }
}

void TWinControl::DestroyHandle() {
  if (FHandle) ::DestroyWindow(FHandle);
}

void TWinControl::RecreateWnd() {
  if (!FHandle) return;
  DestroyHandle();
  Handle();
}

TBounds TWinControl::WindowBounds() const {
  RECT r{};
  ::GetWindowRect(FHandle, &r);
  if (::GetWindowLongA(FHandle, GWL_STYLE) & WS_CHILD) {
    HWND parent = ::GetParent(FHandle);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TBounds TWinControl::ClientRect() const {
  if (FHandle) {
    // The frame's share from the window as it is, the size from the bounds: inside a batch of
    // deferred moves the window has not taken its new size yet.
    RECT window{}, client{};
    ::GetWindowRect(FHandle, &window);
    ::GetClientRect(FHandle, &client);
    const int frameWidth = (window.right - window.left) - client.right;
    const int frameHeight = (window.bottom - window.top) - client.bottom;
    return {0, 0, std::max(0, Width() - frameWidth), std::max(0, Height() - frameHeight)};
  }
  return TControl::ClientRect();
}

void TWinControl::ApplyBounds() {
  if (!FHandle) return;
  const TBounds& b = Bounds();
  if (FParent && FParent->FDefer) {
    FParent->FDefer = ::DeferWindowPos(FParent->FDefer, FHandle, nullptr, b.Left, b.Top, b.Width, b.Height,
                                       SWP_NOZORDER | SWP_NOACTIVATE);
    if (FParent->FDefer) return;  // a failed batch is gone: move this one at once
  }
  FApplyingBounds = true;
  ::SetWindowPos(FHandle, nullptr, b.Left, b.Top, b.Width, b.Height, SWP_NOZORDER | SWP_NOACTIVATE);
  FApplyingBounds = false;
}

void TWinControl::BeginAlignBatch(size_t count) {
  if (FDeferDepth++ == 0 && FHandle && count > 1) FDefer = ::BeginDeferWindowPos(static_cast<int>(count));
}

void TWinControl::EndAlignBatch() {
  if (FDeferDepth > 0 && --FDeferDepth == 0 && FDefer) {
    HDWP batch = FDefer;
    FDefer = nullptr;
    ::EndDeferWindowPos(batch);
  }
}

void TWinControl::VisibleChanged() {
  if (!FHandle) return;
  if (Visible() && FParent && !FParent->HandleAllocated()) return;
  ::ShowWindow(FHandle, Visible() ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::EnabledChanged() {
  if (FHandle) ::EnableWindow(FHandle, Enabled());
}

void TWinControl::SetEnabled(bool value) {
  TControl::SetEnabled(value);
}

void TWinControl::TextChanged() {
  if (FHandle) ::SetWindowTextW(FHandle, AnsiTextToWide(Caption()).c_str());
  Invalidate();
}

void TWinControl::FontChanged() {
  if (FHandle) ::SendMessageA(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), TRUE);
  for (TLayoutNode* node : LayoutChildren()) static_cast<TControl*>(node)->ParentFontChanged();
  Invalidate();
}

void TWinControl::ParentFontChanged() {
  TControl::ParentFontChanged();
}

void TWinControl::ColorChanged() {
  for (TLayoutNode* node : LayoutChildren()) static_cast<TControl*>(node)->ParentColorChanged();
  Invalidate();
}

void TWinControl::ParentColorChanged() {
  TControl::ParentColorChanged();
}

void TWinControl::ChildrenChanged() {
  if (FHandle) Invalidate();
}

HBRUSH TWinControl::ColorBrush() {
  const TColor color = Color();
  if ((color & clSystemColor) == clSystemColor) return ::GetSysColorBrush(color & 0xFF);
  if (!FBrush || FBrushColor != color) {
    FBrush.reset(::CreateSolidBrush(ColorToRGB(color)));
    FBrushColor = color;
  }
  return static_cast<HBRUSH>(FBrush.get());
}

HBRUSH TWinControl::CtlColor(HDC) {
  return nullptr;
}

bool TWinControl::CommandNotify(WORD code) {
  return OnCommand && OnCommand(*this, code);
}

bool TWinControl::NotifyReflect(NMHDR& header, LRESULT& result) {
  return OnNotify && OnNotify(*this, header, result);
}

void TWinControl::EraseBackground(HDC dc) {
  RECT r{};
  ::GetClientRect(FHandle, &r);
  ::FillRect(dc, &r, ColorBrush());
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintControls(HDC dc) {
  RECT clip{};
  ::GetClipBox(dc, &clip);
  for (TLayoutNode* node : LayoutChildren()) {
    auto* control = static_cast<TControl*>(node);
    if (control->IsWindowed() || !control->Visible()) continue;
    const RECT r = control->BoundsRect();
    RECT common{};
    if (!::IntersectRect(&common, &r, &clip)) continue;
    const int saved = ::SaveDC(dc);
    POINT origin{};
    ::GetViewportOrgEx(dc, &origin);
    ::SetViewportOrgEx(dc, origin.x + r.left, origin.y + r.top, nullptr);
    ::IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
    static_cast<TGraphicControl*>(control)->Paint(dc);
    ::RestoreDC(dc, saved);
  }
}

TControl* TWinControl::ControlAtPos(POINT p, bool allowDisabled) const {
  const auto& children = LayoutChildren();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* control = static_cast<TControl*>(*it);
    if (control->IsWindowed() || !control->Visible() || (!allowDisabled && !control->Enabled())) continue;
    const RECT r = control->BoundsRect();
    if (::PtInRect(&r, p)) return control;
  }
  return nullptr;
}

void TWinControl::HandleMouse(TWindowMessage& m) {
  const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
  const bool own = FDefWndProc == &::DefWindowProcW;
  TMouseButton button = TMouseButton::Left;
  bool down = false;
  switch (m.Msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: down = true; break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: down = true; button = TMouseButton::Right; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: down = true; button = TMouseButton::Middle; break;
    case WM_RBUTTONUP: button = TMouseButton::Right; break;
    case WM_MBUTTONUP: button = TMouseButton::Middle; break;
    default: break;
  }
  const TShiftState shift = KeyboardShiftState();
  if (own && down) {
    if (TControl* child = ControlAtPos(p, false)) {
      FMouseControl = child;
      ::SetCapture(FHandle);
      child->MouseDown(button, shift, p.x - child->Left(), p.y - child->Top());
      return;
    }
  } else if (own && FMouseControl) {
    TControl* child = FMouseControl;
    FMouseControl = nullptr;
    if (::GetCapture() == FHandle) ::ReleaseCapture();
    child->MouseUp(button, shift, p.x - child->Left(), p.y - child->Top());
    const RECT r = child->BoundsRect();
    if (button == TMouseButton::Left && ::PtInRect(&r, p)) child->Click();
    return;
  }
  DefaultHandler(m);
  if (!FHandle) return;
  if (down) MouseDown(button, shift, p.x, p.y);
  else MouseUp(button, shift, p.x, p.y);
}

void TWinControl::WndProc(TWindowMessage& m) {
  const bool own = FDefWndProc == &::DefWindowProcW;
  switch (m.Msg) {
    case WM_SETCURSOR:
      // Over this window (not a child asking its parent first): the cursor of the windowless
      // child under the pointer, else this control's own.
      if (reinterpret_cast<HWND>(m.WParam) == FHandle && LOWORD(m.LParam) == HTCLIENT) {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(FHandle, &p);
        const TControl* over = ControlAtPos(p, false);
        const int cursor = over && over->Cursor() ? over->Cursor() : Cursor();
        if (cursor) {
          ::SetCursor(::LoadCursorA(nullptr, MAKEINTRESOURCEA(cursor)));
          m.Result = TRUE;
          return;
        }
      }
      break;
    case WM_WINDOWPOSCHANGED: {
      DefaultHandler(m);
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(m.LParam);
      // A minimized window's rectangle is its icon's: the bounds stay the normal place, which the
      // system keeps for the restore (taken as the bounds, a layout pass pushed the icon's place
      // and a minimum height back as the normal place).
      if (FHandle && !FApplyingBounds && pos && (pos->flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE) &&
          !::IsIconic(FHandle))
        BoundsChangedOutside(WindowBounds());
      return;
    }
    case WM_COMMAND:
      if (m.LParam) {
        TWinControl* child = FindControl(reinterpret_cast<HWND>(m.LParam));
        if (child && child != this && child->CommandItemNotify(LOWORD(m.WParam), HIWORD(m.WParam))) return;
      }
      break;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(m.LParam);
      if (header && header->hwndFrom) {
        TWinControl* child = FindControl(header->hwndFrom);
        LRESULT result = 0;
        if (child && child != this && child->NotifyReflect(*header, result)) {
          m.Result = result;
          return;
        }
      }
      break;
    }
    case WM_DRAWITEM: {
      // Menus' items (no control id) are the menu owner's business.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
      if (m.WParam && item && item->CtlType != ODT_MENU) {
        TWinControl* child = FindControl(item->hwndItem);
        if (child && child != this && child->DrawItemReflect(*item)) {
          m.Result = TRUE;
          return;
        }
      }
      break;
    }
    case WM_CTLCOLORSTATIC: case WM_CTLCOLORBTN: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: {
      TWinControl* child = FindControl(reinterpret_cast<HWND>(m.LParam));
      if (child && child != this)
        if (HBRUSH brush = child->CtlColor(reinterpret_cast<HDC>(m.WParam))) {
          m.Result = reinterpret_cast<LRESULT>(brush);
          return;
        }
      break;
    }
    case WM_PAINT:
      if (own) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(FHandle, &ps);
        PaintWindow(dc);
        PaintControls(dc);
        ::EndPaint(FHandle, &ps);
        return;
      }
      break;
    case WM_ERASEBKGND:
      if (own) {
        EraseBackground(reinterpret_cast<HDC>(m.WParam));
        m.Result = 1;
        return;
      }
      break;
    case WM_SETFOCUS: {
      DefaultHandler(m);
      TControl* top = this;
      while (top->Parent()) top = top->Parent();
      if (auto* form = dynamic_cast<TForm*>(top)) form->FocusChanged(*this);
      return;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
      HandleMouse(m);
      return;
    case WM_CONTEXTMENU:
      if (PopupMenu()) {
        POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        if (p.x == -1 && p.y == -1) p = ClientToScreen({0, 0});
        if (PopupMenu()->AutoPopup()) PopupMenu()->Popup(p.x, p.y, this);
        return;
      }
      break;
    case WM_MOUSEWHEEL: {
      const short delta = GET_WHEEL_DELTA_WPARAM(m.WParam);
      auto& handler = delta > 0 ? OnMouseWheelUp : OnMouseWheelDown;
      if (handler) {
        bool handled = false;
        handler(*this, KeyboardShiftState(), POINT{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}, handled);
        if (handled) return;
      }
      break;
    }
    case WM_KEYDOWN: case WM_SYSKEYDOWN:
      if (OnKeyDown) {
        WORD key = static_cast<WORD>(m.WParam);
        OnKeyDown(*this, key, KeyboardShiftState());
        if (key == 0) return;
        m.WParam = key;
      }
      break;
    case WM_CHAR:
      if (OnKeyPress && !FilterCharMessage(m, [&](char& key) { OnKeyPress(*this, key); })) return;
      break;
    case WM_NOTIFYFORMAT:
      // Common controls on our windows keep sending the ANSI notifications that the controls
      // of the library read.
      if (FDefWndProc == &::DefWindowProcW && m.LParam == NF_QUERY) {
        m.Result = NFR_ANSI;
        return;
      }
      break;
    case WM_DESTROY:
      HandleDestroying();
      break;
    default:
      break;
  }
  DefaultHandler(m);
}

int TWinControl::TabOrder() const {
  if (!FParent) return -1;
  const auto list = FParent->TabList();
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int value) {
  if (!FParent) return;
  auto list = FParent->TabList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  value = std::clamp(value, 0, static_cast<int>(list.size()));
  const int index = value < static_cast<int>(list.size()) ? list[value]->LayoutIndex() : 1 << 30;
  const int own = LayoutIndex();
  SetLayoutIndex(own < index && index != (1 << 30) ? index - 1 : index);
  FParent->UpdateZOrder();
}

void TWinControl::SetTabStop(bool value) {
  FTabStop = value;
  if (FHandle) {
    LONG style = ::GetWindowLongA(FHandle, GWL_STYLE);
    style = value ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    ::SetWindowLongA(FHandle, GWL_STYLE, style);
  }
}

std::vector<TWinControl*> TWinControl::TabList() const {
  std::vector<TWinControl*> list;
  for (TLayoutNode* node : LayoutChildren()) {
    auto* control = static_cast<TControl*>(node);
    if (control->IsWindowed()) list.push_back(static_cast<TWinControl*>(control));
  }
  return list;
}

void TWinControl::UpdateZOrder() {
  HWND after = HWND_TOP;
  for (TWinControl* child : TabList()) {
    if (!child->FHandle) continue;
    ::SetWindowPos(child->FHandle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = child->FHandle;
  }
}

bool TWinControl::Focused() const {
  return FHandle && ::GetFocus() == FHandle;
}

bool TWinControl::CanFocus() const {
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  ::SetFocus(Handle());
}

void TWinControl::Invalidate() {
  if (FHandle) ::InvalidateRect(FHandle, nullptr, TRUE);
}

void TWinControl::Update() {
  if (FHandle) ::UpdateWindow(FHandle);
}

void TWinControl::BringToFront() {
  TControl::BringToFront();
  if (FHandle) ::SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT TWinControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageA(Handle(), msg, wParam, lParam);
}

// --- TCustomControl ----------------------------------------------------------------------------

void TCustomControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.WinClassName = "TZqCustomControl";
}

void TCustomControl::PaintWindow(HDC dc) {
  RECT r{};
  ::GetClientRect(WindowHandle(), &r);
  const int saved = ::SaveDC(dc);
  ::SelectObject(dc, Font().Handle());
  ::SetTextColor(dc, ColorToRGB(Font().Color()));
  ::SetBkMode(dc, TRANSPARENT);
  Paint(dc, r);
  ::RestoreDC(dc, saved);
}

// --- TScrollingWinControl ----------------------------------------------------------------------

void TScrollingWinControl::SetAutoScroll(bool value) {
  if (value == FAutoScroll) return;
  FAutoScroll = value;
  if (!value) ScrollBy(FHorz.Position, FVert.Position);
  UpdateScrollBars();
}

void TScrollingWinControl::AlignControls() {
  TWinControl::AlignControls();
  UpdateScrollBars();
}

TBounds TScrollingWinControl::AlignRect() const {
  // Aligned children scroll with the rest: they stack from the content's top, not the view's.
  TBounds rect = ClientRect();
  if (FAutoScroll) {
    rect.Left -= FHorz.Position;
    rect.Top -= FVert.Position;
  }
  return rect;
}

void TScrollingWinControl::HandleCreated() {
  // A new window without scroll-bar styles shows no bars: nothing to hide.
  const LONG_PTR style = ::GetWindowLongPtrA(WindowHandle(), GWL_STYLE);
  FShown[SB_HORZ] = {!(style & WS_HSCROLL), 0, 0, 0};
  FShown[SB_VERT] = {!(style & WS_VSCROLL), 0, 0, 0};
  UpdateScrollBars();
}

void TScrollingWinControl::ScaleOwnBounds(int numerator, int denominator) {
  TWinControl::ScaleOwnBounds(numerator, denominator);
  FHorz.Increment = MulDivInt(FHorz.Increment, numerator, denominator);
  FVert.Increment = MulDivInt(FVert.Increment, numerator, denominator);
}

void TScrollingWinControl::UpdateScrollBars() {
  if (FUpdatingBars || !HandleAllocated()) return;
  FUpdatingBars = true;
  int right = 0, bottom = 0;
  if (FAutoScroll)
    for (TLayoutNode* node : LayoutChildren()) {
      // Children aligned to the top or bottom stack along the height and fill the width; those
      // aligned to a side the other way round; a client-aligned one always fits.
      const TAlign align = node->Align();
      if (!node->LayoutVisible() || align == alClient) continue;
      if (align != alTop && align != alBottom) right = std::max(right, node->Bounds().Right() + FHorz.Position);
      if (align != alLeft && align != alRight) bottom = std::max(bottom, node->Bounds().Bottom() + FVert.Position);
    }
  const TBounds client = ClientRect();
  auto apply = [&](int bar, TScrollBarState& state, int extent, int page) {
    state.Range = extent;
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    const bool needed = FAutoScroll && state.Visible && extent > page;
    if (needed) {
      si.nMax = extent - 1;
      si.nPage = static_cast<UINT>(page);
      si.nPos = state.Position;
    } else if (state.Position != 0) {
      const int back = state.Position;
      state.Position = 0;
      if (bar == SB_HORZ) ScrollBy(back, 0);
      else ScrollBy(0, back);
    }
    TShownBar& shown = FShown[bar];
    if (shown.Known && shown.Max == si.nMax && shown.Page == si.nPage && shown.Position == si.nPos) return;
    shown = {true, si.nMax, si.nPage, si.nPos};
    ::SetScrollInfo(WindowHandle(), bar, &si, TRUE);
  };
  apply(SB_HORZ, FHorz, right, client.Width);
  apply(SB_VERT, FVert, bottom, client.Height);
  FUpdatingBars = false;
  // A bar that came or went changed the client area, not the window: the aligned children are
  // laid out again, or they would reach under the new bar (or leave a gap where the old one was).
  // Once per control: a layout that makes the bar go again is not chased back and forth.
  static thread_local std::vector<const TScrollingWinControl*> realigning;
  const TBounds now = ClientRect();
  if ((now.Width != client.Width || now.Height != client.Height) &&
      std::find(realigning.begin(), realigning.end(), this) == realigning.end()) {
    realigning.push_back(this);
    try {
      AlignControls();
    } catch (...) {
      realigning.pop_back();
      throw;
    }
    realigning.pop_back();
  }
}

void TScrollingWinControl::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  DisableAlign();
  for (TLayoutNode* node : LayoutChildren()) {
    const TBounds& b = node->Bounds();
    node->SetBounds(b.Left + dx, b.Top + dy, b.Width, b.Height);
  }
  EnableAlign();
  Invalidate();
}

void TScrollingWinControl::Scroll(bool vertical, WORD code) {
  TScrollBarState& state = vertical ? FVert : FHorz;
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  ::GetScrollInfo(WindowHandle(), vertical ? SB_VERT : SB_HORZ, &si);
  int position = state.Position;
  switch (code) {
    case SB_LINEUP: position -= state.Increment; break;
    case SB_LINEDOWN: position += state.Increment; break;
    case SB_PAGEUP: position -= static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: position += static_cast<int>(si.nPage); break;
    case SB_THUMBTRACK: if (!state.Tracking) return; position = si.nTrackPos; break;
    case SB_THUMBPOSITION: position = si.nTrackPos; break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = si.nMax; break;
    default: return;
  }
  position = std::clamp(position, 0, std::max(0, si.nMax - static_cast<int>(si.nPage) + 1));
  const int delta = state.Position - position;
  state.Position = position;
  if (vertical) ScrollBy(0, delta);
  else ScrollBy(delta, 0);
  UpdateScrollBars();
}

void TScrollingWinControl::WndProc(TWindowMessage& m) {
  if ((m.Msg == WM_VSCROLL || m.Msg == WM_HSCROLL) && m.LParam == 0) {
    Scroll(m.Msg == WM_VSCROLL, LOWORD(m.WParam));
    return;
  }
  TWinControl::WndProc(m);
}

// --- TFrame ------------------------------------------------------------------------------------

TFrame::TFrame() {
  SetBounds(0, 0, 320, 240);
}

void TFrame::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  params.WinClassName = "TZqFrame";
  params.ExStyle |= WS_EX_CONTROLPARENT;
}
