#include "config/controls/UIInputWidgets.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "config/controls/BOM_UI_InputWidgets.h"
#include "config/controls/UIControlWidgets.h"
#include "config/controls/UIInputRoutines.h"
#include "config/forms/StdCtrls.h"
#include "objectmodel/IconImages.h"
#include "skins/ImageSources.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"

namespace {

void SendAltRelease() {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_MENU;
  input.ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(1, &input, sizeof(INPUT));
}

TAltReleaseSender& AltReleaseSender() {
  static TAltReleaseSender sender = &SendAltRelease;
  return sender;
}

bool TextIsTrue(const std::string& text) { return text == "True" || text == "-1" || text == "1" || text == "true"; }

// The system EDIT class's Unicode procedure: the text goes in and out as UTF-16 whatever the
// window's own character set.
WNDPROC EditUnicodeProc() {
  static WNDPROC proc = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    return ::GetClassInfoExW(nullptr, L"EDIT", &wc) ? wc.lpfnWndProc : nullptr;
  }();
  return proc;
}

std::wstring GetEditTextW(HWND window) {
  WNDPROC proc = EditUnicodeProc();
  if (!window || !proc) return {};
  const LRESULT length = ::CallWindowProcW(proc, window, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = ::CallWindowProcW(proc, window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, length)));
  return text;
}

void SetEditTextW(HWND window, const std::wstring& text) {
  if (WNDPROC proc = EditUnicodeProc(); window && proc)
    ::CallWindowProcW(proc, window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// ---- the form-library controls -------------------------------------------------------------------

class TEditBox : public TSystemControl {
 public:
  explicit TEditBox(bool multiLine)
      : TSystemControl("EDIT", multiLine ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_AUTOHSCROLL
                                         : ES_AUTOHSCROLL,
                       WS_EX_CLIENTEDGE),
        FMultiLine(multiLine) {
    SetTabStop(true);
    SetColor(clWindow);
  }
  ~TEditBox() override {
    if (HandleAllocated()) ::KillTimer(WindowHandle(), kTimerId);
  }
  std::function<void()> OnChange, OnExit, OnTimer;
  std::function<void(char&)> OnFilter;
  bool Setting = false;

  std::string Text() const {
    return HandleAllocated() ? WideToAnsiText(GetEditTextW(WindowHandle())) : WideToAnsiText(FPending);
  }
  void SetText(const std::string& text) { SetWideText(AnsiTextToWide(text)); }
  std::wstring WideText() const { return HandleAllocated() ? GetEditTextW(WindowHandle()) : FPending; }
  void SetWideText(const std::wstring& text) {
    FPending = text;
    if (!HandleAllocated()) return;
    Setting = true;
    SetEditTextW(WindowHandle(), FPending);
    Setting = false;
  }
  int SelStart() const {
    if (!HandleAllocated()) return 0;
    DWORD start = 0;
    ::SendMessageA(WindowHandle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
  }
  void SetSelStart(int position) {
    if (!HandleAllocated()) return;
    const int length = static_cast<int>(GetEditTextW(WindowHandle()).size());
    const int p = std::clamp(position, 0, length);
    ::SendMessageA(WindowHandle(), EM_SETSEL, p, p);
  }
  void InsertText(const std::string& text) {
    if (!HandleAllocated()) return;
    const std::wstring wide = AnsiTextToWide(text);
    if (WNDPROC proc = EditUnicodeProc())
      ::CallWindowProcW(proc, WindowHandle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  void SetReadOnly(bool readOnly) {
    FReadOnly = readOnly;
    if (HandleAllocated()) ::SendMessageA(WindowHandle(), EM_SETREADONLY, readOnly, 0);
  }
  void SetStyleBits(DWORD mask, DWORD bits) {
    SetExtraStyle((ExtraStyle() & ~mask) | bits, WS_EX_CLIENTEDGE);
    if (!HandleAllocated()) return;
    const LONG style = ::GetWindowLongA(WindowHandle(), GWL_STYLE);
    ::SetWindowLongA(WindowHandle(), GWL_STYLE, static_cast<LONG>((style & ~mask) | bits));
    ::InvalidateRect(WindowHandle(), nullptr, TRUE);
  }
  void StartTimer(int milliseconds) {
    if (HandleAllocated()) ::SetTimer(WindowHandle(), kTimerId, static_cast<UINT>(milliseconds), nullptr);
  }
  void StopTimer() {
    if (HandleAllocated()) ::KillTimer(WindowHandle(), kTimerId);
  }
  // Borrowed from the image-source cache, like every named icon.
  void SetIcon(HICON icon) {
    FIcon = icon;
    if (HandleAllocated())
      ::SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  bool HasIcon() const { return FIcon != nullptr; }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    Setting = true;
    SetEditTextW(WindowHandle(), FPending);
    Setting = false;
    if (FReadOnly) ::SendMessageA(WindowHandle(), EM_SETREADONLY, TRUE, 0);
    if (FIcon)
      ::SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void HandleDestroying() override {
    FPending = GetEditTextW(WindowHandle());
    TSystemControl::HandleDestroying();
  }
  bool CommandNotify(WORD code) override {
    if (code == EN_CHANGE) {
      if (!Setting && OnChange) OnChange();
      return true;
    }
    return TSystemControl::CommandNotify(code);
  }
  HBRUSH CtlColor(HDC dc) override {
    ::SetBkColor(dc, ColorToRGB(Color()));
    ::SetTextColor(dc, ColorToRGB(Font().Color()));
    return ColorBrush();
  }
  void WndProc(TWindowMessage& m) override {
    switch (m.Msg) {
      case WM_CHAR:
        if (OnFilter && !FilterCharMessage(m, OnFilter)) return;
        break;
      case WM_KILLFOCUS:
        TSystemControl::WndProc(m);
        if (OnExit) OnExit();
        return;
      case WM_TIMER:
        if (m.WParam == kTimerId) {
          if (OnTimer) OnTimer();
          return;
        }
        break;
      case WM_NCCALCSIZE:
        TSystemControl::WndProc(m);
        if (FIcon && m.LParam) {
          auto* rect = reinterpret_cast<RECT*>(m.LParam);
          rect->left += ::GetSystemMetrics(SM_CXSMICON) + 4;
          m.Result = 0;
        }
        return;
      case WM_NCPAINT:
        TSystemControl::WndProc(m);
        if (FIcon) PaintIconStrip(m.WParam == 1 ? nullptr : reinterpret_cast<HRGN>(m.WParam));
        m.Result = 0;
        return;
      default:
        break;
    }
    TSystemControl::WndProc(m);
  }

 private:
  static constexpr UINT_PTR kTimerId = 0x5A51;
  void PaintIconStrip(HRGN region) {
    HWND window = WindowHandle();
    DWORD flags = DCX_WINDOW | DCX_CACHE | DCX_CLIPSIBLINGS;
    HDC dc = ::GetDCEx(window, nullptr, flags);
    if (!dc) return;
    (void)region;  // the strip is small: painted whole
    RECT windowRect{}, client{};
    ::GetWindowRect(window, &windowRect);
    ::GetClientRect(window, &client);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    const int left = origin.x - windowRect.left, top = origin.y - windowRect.top;
    const int strip = ::GetSystemMetrics(SM_CXSMICON) + 4;
    RECT fill{left - strip, top, left, top + client.bottom};
    TUniqueGdiObject brush(::CreateSolidBrush(ColorToRGB(Color())));
    ::FillRect(dc, &fill, static_cast<HBRUSH>(brush.get()));
    ::DrawIconEx(dc, fill.left + 2, top, FIcon, ::GetSystemMetrics(SM_CXSMICON),
                 ::GetSystemMetrics(SM_CYSMICON), 0, nullptr, DI_NORMAL);
    ::ReleaseDC(window, dc);
  }
  bool FMultiLine;
  bool FReadOnly = false;
  std::wstring FPending;
  HICON FIcon = nullptr;
};

class TCheckButton : public TSystemControl {
 public:
  explicit TCheckButton(bool radio) : TSystemControl("BUTTON", radio ? BS_RADIOBUTTON : BS_3STATE), FRadio(radio) {
    SetTabStop(true);
  }
  TCheckState State = cbUnchecked;
  bool AllowGrayed = false;
  void SetState(TCheckState state) {
    State = state;
    if (HandleAllocated()) ::SendMessageA(WindowHandle(), BM_SETCHECK, static_cast<WPARAM>(state), 0);
  }
  void SetLeftText(bool left) { SetExtraStyle(left ? (ExtraStyle() | BS_LEFTTEXT) : (ExtraStyle() & ~BS_LEFTTEXT), 0); }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    ::SendMessageA(WindowHandle(), BM_SETCHECK, static_cast<WPARAM>(State), 0);
  }
  bool CommandNotify(WORD code) override {
    if (code != BN_CLICKED) return TSystemControl::CommandNotify(code);
    // The user's click: the box cycles as the system's automatic boxes do (grayed only while
    // allowed); a radio button only checks.
    if (FRadio) SetState(cbChecked);
    else if (State == cbUnchecked) SetState(cbChecked);
    else if (State == cbChecked) SetState(AllowGrayed ? cbGrayed : cbUnchecked);
    else SetState(cbUnchecked);
    Click();
    return true;
  }

 private:
  bool FRadio;
};

class TComboBoxControl : public TSystemControl {
 public:
  TComboBoxControl() : TSystemControl("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | CBS_AUTOHSCROLL) {
    SetTabStop(true);
    SetColor(clWindow);
  }
  std::vector<std::string> Items;
  int ItemIndex = -1;
  int Rows = 8;
  std::string PendingText;
  bool ListStyle = true;
  std::function<void()> OnChange, OnDropDown;
  bool Setting = false;

  void Reload() {
    if (!HandleAllocated()) return;
    Setting = true;
    ::SendMessageA(WindowHandle(), CB_RESETCONTENT, 0, 0);
    for (const std::string& item : Items) {
      const std::wstring wide = AnsiTextToWide(item);
      ::SendMessageW(WindowHandle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    ::SendMessageA(WindowHandle(), CB_SETCURSEL, static_cast<WPARAM>(ItemIndex), 0);
    if (!ListStyle) ::SetWindowTextW(WindowHandle(), AnsiTextToWide(PendingText).c_str());
    Setting = false;
  }
  int CurrentIndex() const {
    if (!HandleAllocated()) return ItemIndex;
    return static_cast<int>(::SendMessageA(WindowHandle(), CB_GETCURSEL, 0, 0));
  }
  void Select(int index) {
    ItemIndex = index;
    if (!HandleAllocated()) return;
    Setting = true;
    ::SendMessageA(WindowHandle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Setting = false;
  }
  std::string CurrentText() const {
    if (!HandleAllocated()) return PendingText;
    wchar_t buffer[1024] = {};
    ::GetWindowTextW(WindowHandle(), buffer, 1023);
    return WideToAnsiText(buffer);
  }
  void SetTextShown(const std::string& text) {
    PendingText = text;
    if (!HandleAllocated()) return;
    Setting = true;
    ::SetWindowTextW(WindowHandle(), AnsiTextToWide(text).c_str());
    Setting = false;
  }
  void SetListStyle(bool list) {
    ListStyle = list;
    SetExtraStyle((ExtraStyle() & ~(CBS_DROPDOWNLIST | CBS_DROPDOWN)) | (list ? CBS_DROPDOWNLIST : CBS_DROPDOWN), 0);
    if (HandleAllocated()) RecreateWnd();
  }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    Reload();
  }
  bool CommandNotify(WORD code) override {
    if (code == CBN_DROPDOWN) {
      if (OnDropDown) OnDropDown();
      // The dropped list shows at most Rows entries: the box's height sets it.
      const int item = static_cast<int>(::SendMessageA(WindowHandle(), CB_GETITEMHEIGHT, 0, 0));
      const int closed = static_cast<int>(::SendMessageA(WindowHandle(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
      const int rows = std::max(1, std::min<int>(Rows, static_cast<int>(Items.size())));
      RECT r{};
      ::GetWindowRect(WindowHandle(), &r);
      ::SetWindowPos(WindowHandle(), nullptr, 0, 0, r.right - r.left, closed + 8 + rows * item,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      return true;
    }
    if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && !Setting) {
      ItemIndex = CurrentIndex();
      if (OnChange) OnChange();
      return true;
    }
    return TSystemControl::CommandNotify(code);
  }
};

class TRangeControl : public TSystemControl {
 public:
  explicit TRangeControl(bool trackBar)
      : TSystemControl(trackBar ? TRACKBAR_CLASSA : UPDOWN_CLASSA,
                       trackBar ? TBS_AUTOTICKS | TBS_HORZ | TBS_FIXEDLENGTH
                                : UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS),
        FTrackBar(trackBar) {
    SetTabStop(trackBar);
  }
  int Min = 0, Max = 100, Position = 0, Frequency = 1, Increment = 1, ThumbLength = 20;
  HWND Buddy = nullptr;
  std::function<void()> OnChange;

  int CurrentPosition() const {
    if (!HandleAllocated()) return Position;
    return FTrackBar ? static_cast<int>(::SendMessageA(WindowHandle(), TBM_GETPOS, 0, 0))
                     : static_cast<int>(::SendMessageA(WindowHandle(), UDM_GETPOS32, 0, 0));
  }
  void Push() {
    if (!HandleAllocated()) return;
    FSetting = true;
    HWND h = WindowHandle();
    if (FTrackBar) {
      ::SendMessageA(h, TBM_SETRANGEMIN, FALSE, Min);
      ::SendMessageA(h, TBM_SETRANGEMAX, FALSE, Max);
      ::SendMessageA(h, TBM_SETTICFREQ, static_cast<WPARAM>(std::max(1, Frequency)), 0);
      ::SendMessageA(h, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(std::max(1, ThumbLength)), 0);
      ::SendMessageA(h, TBM_SETPOS, TRUE, Position);
    } else {
      if (Buddy) ::SendMessageA(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Buddy), 0);
      ::SendMessageA(h, UDM_SETRANGE32, static_cast<WPARAM>(Min), Max);
      UDACCEL accel{0, static_cast<UINT>(std::max(1, Increment))};
      ::SendMessageA(h, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
      ::SendMessageA(h, UDM_SETPOS32, 0, Position);
    }
    FLast = CurrentPosition();
    FSetting = false;
  }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    Push();
  }
  void WndProc(TWindowMessage& m) override {
    TSystemControl::WndProc(m);
    // The position moves only by the user's input here (pushes are guarded): report each move.
    if (FSetting || !HandleAllocated()) return;
    switch (m.Msg) {
      case WM_LBUTTONUP: case WM_MOUSEMOVE: case WM_KEYDOWN: case WM_KEYUP: case WM_TIMER: case WM_MOUSEWHEEL:
      case WM_LBUTTONDOWN: {
        const int now = CurrentPosition();
        if (now != FLast) {
          FLast = now;
          Position = now;
          if (OnChange) OnChange();
        }
        break;
      }
      default:
        break;
    }
  }

 private:
  bool FTrackBar;
  bool FSetting = false;
  int FLast = INT_MIN;
};

// A push button that may carry a picture beside its caption. The system button of this program
// (without the version-6 common controls) draws either a picture or a text, never both: a
// button with a glyph is owner-drawn here, in the system button's look, its glyph placed as
// the bit button's layout and spacing say.
class TCommandPushButton : public TButton {
 public:
  enum TGlyphLayout { GlyphLeft, GlyphRight, GlyphTop, GlyphBottom };
  std::function<void()> OnPress, OnRelease;
  TUniqueIcon Glyph, DisabledGlyph;
  int GlyphWidth = 0, GlyphHeight = 0;
  TGlyphLayout Layout = GlyphLeft;
  int Spacing = 0;

  bool OwnerDrawn() const { return Glyph.get() != nullptr; }
  // After the glyph changed: the window's style follows it (the default flag is kept).
  void GlyphChanged() {
    if (!HandleAllocated()) return;
    const LONG_PTR style = ::GetWindowLongPtrW(WindowHandle(), GWL_STYLE);
    const LONG_PTR type = OwnerDrawn() ? BS_OWNERDRAW : Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((style & BS_TYPEMASK) != type) ::SetWindowLongPtrW(WindowHandle(), GWL_STYLE, (style & ~LONG_PTR{BS_TYPEMASK}) | type);
    ::InvalidateRect(WindowHandle(), nullptr, TRUE);
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TButton::CreateParams(params);
    if (OwnerDrawn()) params.Style = (params.Style & ~DWORD{BS_TYPEMASK}) | BS_OWNERDRAW;
  }
  void WndProc(TWindowMessage& m) override {
    if (OwnerDrawn()) {
      // A second quick click presses the button again, as it does a plain one (an owner-drawn
      // button would only report a double click).
      if (m.Msg == WM_LBUTTONDBLCLK) m.Msg = WM_LBUTTONDOWN;
      // The default flag shows in the drawing; the button stays owner-drawn.
      if (m.Msg == BM_SETSTYLE) {
        m.WParam = (m.WParam & ~WPARAM{BS_TYPEMASK}) | BS_OWNERDRAW;
        TButton::WndProc(m);
        ::InvalidateRect(WindowHandle(), nullptr, TRUE);
        return;
      }
    }
    if (m.Msg == WM_LBUTTONDOWN && OnPress) OnPress();
    if (m.Msg == WM_LBUTTONUP && OnRelease && ::GetCapture() == WindowHandle()) {
      TButton::WndProc(m);
      OnRelease();
      return;
    }
    TButton::WndProc(m);
  }
  bool DrawItemReflect(const DRAWITEMSTRUCT& item) override {
    if (!OwnerDrawn() || item.CtlType != ODT_BUTTON) return false;
    DrawFace(item);
    return true;
  }

 private:
  // The system push button's face (frame, pressed look, default frame, focus rectangle) with the
  // glyph and the caption centred together.
  void DrawFace(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool down = (item.itemState & ODS_SELECTED) != 0, disabled = (item.itemState & ODS_DISABLED) != 0;
    const int saved = ::SaveDC(dc);
    ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    if (Default()) {
      ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOWFRAME));
      ::InflateRect(&r, -1, -1);
    }
    UINT frame = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
    if (down) frame |= Default() ? DFCS_FLAT : DFCS_PUSHED;
    ::DrawFrameControl(dc, &r, DFC_BUTTON, frame);

    const int length = ::GetWindowTextLengthW(item.hwndItem);
    std::wstring caption(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    caption.resize(static_cast<size_t>(std::max(0, ::GetWindowTextW(item.hwndItem, caption.data(), length + 1))));
    UINT textFlags = DT_SINGLELINE;
    if (item.itemState & ODS_NOACCEL) textFlags |= DT_HIDEPREFIX;
    RECT measured{0, 0, 0, 0};
    if (!caption.empty()) ::DrawTextW(dc, caption.c_str(), -1, &measured, textFlags | DT_CALCRECT);
    const int textWidth = measured.right - measured.left, textHeight = measured.bottom - measured.top;
    const int gap = caption.empty() ? 0 : std::max(Spacing, 0);
    const bool across = Layout == GlyphLeft || Layout == GlyphRight;
    const int faceWidth = r.right - r.left, faceHeight = r.bottom - r.top;
    const int shift = down ? 1 : 0;
    // Along the layout's direction the glyph and the caption follow each other, centred together;
    // across it each is centred on its own.
    const auto along = [&](int start, int extent, int glyphSize, int textSize, bool glyphFirst, LONG& glyphAt,
                           LONG& textAt) {
      const int first = start + (extent - (glyphSize + gap + textSize)) / 2 + shift;
      glyphAt = glyphFirst ? first : first + textSize + gap;
      textAt = glyphFirst ? first + glyphSize + gap : first;
    };
    const auto centred = [&](int start, int extent, int size) { return start + (extent - size) / 2 + shift; };
    POINT glyph{}, text{};
    if (across) {
      along(r.left, faceWidth, GlyphWidth, textWidth, Layout == GlyphLeft, glyph.x, text.x);
      glyph.y = centred(r.top, faceHeight, GlyphHeight);
      text.y = centred(r.top, faceHeight, textHeight);
    } else {
      along(r.top, faceHeight, GlyphHeight, textHeight, Layout == GlyphTop, glyph.y, text.y);
      glyph.x = centred(r.left, faceWidth, GlyphWidth);
      text.x = centred(r.left, faceWidth, textWidth);
    }
    if (disabled && DisabledGlyph.get())
      ::DrawIconEx(dc, glyph.x, glyph.y, DisabledGlyph.get(), GlyphWidth, GlyphHeight, 0, nullptr, DI_NORMAL);
    else if (disabled)
      ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(Glyph.get()), 0, glyph.x, glyph.y, GlyphWidth,
                   GlyphHeight, DST_ICON | DSS_DISABLED);
    else
      ::DrawIconEx(dc, glyph.x, glyph.y, Glyph.get(), GlyphWidth, GlyphHeight, 0, nullptr, DI_NORMAL);
    if (!caption.empty()) {
      if (disabled) {
        // Engraved, as the system button writes a disabled caption.
        ::DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(caption.c_str()), static_cast<WPARAM>(caption.size()),
                     text.x, text.y, textWidth, textHeight, DST_PREFIXTEXT | DSS_DISABLED);
      } else {
        RECT box{text.x, text.y, text.x + textWidth, text.y + textHeight};
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
        ::DrawTextW(dc, caption.c_str(), -1, &box, textFlags);
      }
    }
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
      RECT focus = r;
      ::InflateRect(&focus, -2, -2);
      ::DrawFocusRect(dc, &focus);
    }
    ::RestoreDC(dc, saved);
  }
};

class THotKeyField : public TSystemControl, public IHotKeyFieldHost {
 public:
  THotKeyField() : TSystemControl(HOTKEY_CLASSA), FMachine(*this) { SetTabStop(true); }
  uint16_t Value = 0;
  uint16_t InvalidCombinations = 0, DefaultModifiers = 0;
  std::function<void()> OnChange;

  void Push() {
    if (!HandleAllocated()) return;
    ::SendMessageA(WindowHandle(), HKM_SETRULES, InvalidCombinations, DefaultModifiers);
    ::SendMessageA(WindowHandle(), HKM_SETHOTKEY, HotKeyToSystem(Value), 0);
  }
  void SetAltRefused(bool refused) { FMachine.SetAltRefused(refused); }

  // IHotKeyFieldHost
  uint16_t GetHotKey() override {
    // While a chord is being typed the field's "no key" is not the value (see Report).
    if (HandleAllocated() && !FChordPending)
      Value = HotKeyFromSystem(static_cast<uint16_t>(::SendMessageA(WindowHandle(), HKM_GETHOTKEY, 0, 0)));
    return Value;
  }
  void SetHotKey(uint16_t value) override {
    Value = value;
    if (HandleAllocated()) ::SendMessageA(WindowHandle(), HKM_SETHOTKEY, HotKeyToSystem(value), 0);
  }
  void DefaultHandling() override {
    if (FMessage) DefaultHandler(*FMessage);
  }
  void ReleaseAlt() override { AltReleaseSender()(); }
  bool HasFocus() override { return HandleAllocated() && ::GetFocus() == WindowHandle(); }
  void Changed() override { FDirty = true; }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    Push();
  }
  bool CommandNotify(WORD code) override {
    if (code != EN_CHANGE) return TSystemControl::CommandNotify(code);
    // Inside a key handled here the change is reported once, when the key is done.
    if (FMessage) FDirty = true;
    else Report();
    return true;
  }
  void WndProc(TWindowMessage& m) override {
    const uint16_t vk = static_cast<uint16_t>(m.WParam);
    switch (m.Msg) {
      case WM_GETDLGCODE:
        m.Result = DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS;
        return;
      case WM_CHAR: case WM_SYSCHAR: case WM_DEADCHAR: case WM_SYSDEADCHAR:
        // The field records keys, not characters: a character would make the system control
        // record the key again without the Alt added here.
        m.Result = 0;
        return;
      case WM_KEYDOWN:
        if (!IsModifierKey(vk)) FChordPending = false;
        Run(m, [&] { FMachine.KeyDown(vk); });
        return;
      case WM_SYSKEYDOWN:
        Run(m, [&] { FMachine.SysKeyDown(vk); });
        return;
      case WM_SYSKEYUP:
        Run(m, [&] { FMachine.SysKeyUp(vk); });
        EndUnfinishedChord();
        return;
      case WM_KEYUP:
        TSystemControl::WndProc(m);
        FMachine.KeyUp(vk);
        EndUnfinishedChord();
        return;
      case WM_KILLFOCUS:
        FMachine.FocusLost();
        break;
      default:
        break;
    }
    TSystemControl::WndProc(m);
  }

 private:
  template <class F>
  void Run(TWindowMessage& m, F step) {
    FMessage = &m;
    FDirty = false;
    try {
      step();
    } catch (...) {
      FMessage = nullptr;
      throw;
    }
    FMessage = nullptr;
    if (FDirty) Report();
    FDirty = false;
  }
  static bool ModifierHeld() {
    for (int key : {VK_CONTROL, VK_MENU, VK_SHIFT, VK_LWIN, VK_RWIN})
      if (::GetKeyState(key) < 0) return true;
    return false;
  }
  uint16_t SystemValue() const {
    return HandleAllocated() ? static_cast<uint16_t>(::SendMessageA(WindowHandle(), HKM_GETHOTKEY, 0, 0)) : 0;
  }
  // A modifier held with no key yet is a chord still being typed: the field's momentary "no key"
  // is not reported, since a shortcut of the window (Ctrl+S saving) can take the key before the
  // field sees it, and the empty value would be stored in place of the key the user had. The chord
  // stays unfinished until a key that is not a modifier goes down (Backspace still clears).
  void Report() {
    if (!OnChange) return;
    if ((SystemValue() & 0xFF) == 0 && (FChordPending || ModifierHeld())) {
      FChordPending = true;
      return;
    }
    FChordPending = false;
    OnChange();
  }
  static bool IsModifierKey(uint16_t vk) {
    return vk == VK_CONTROL || vk == VK_MENU || vk == VK_SHIFT || vk == VK_LWIN || vk == VK_RWIN ||
           (vk >= VK_LSHIFT && vk <= VK_RMENU);
  }
  // The modifiers went up without a key: the field shows the value it had again.
  void EndUnfinishedChord() {
    if (!FChordPending || ModifierHeld()) return;
    FChordPending = false;
    if ((SystemValue() & 0xFF) == 0) ::SendMessageA(WindowHandle(), HKM_SETHOTKEY, HotKeyToSystem(Value), 0);
  }
  THotKeyAltMachine FMachine;
  TWindowMessage* FMessage = nullptr;
  bool FDirty = false;
  bool FChordPending = false;
};

// ---- the widgets ---------------------------------------------------------------------------------

class TTextWidget final : public TInputWidget, public ITextWidget {
 public:
  explicit TTextWidget(bool multiLine) : TTextWidget(std::make_unique<TEditBox>(multiLine)) {}
  std::string GetText() const override { return Box().Text(); }
  void SetText(const std::string& text) override { Box().SetText(text); }
  std::wstring GetWideText() const override { return Box().WideText(); }
  void SetWideText(const std::wstring& text) override { Box().SetWideText(text); }
  int GetSelStart() const override { return Box().SelStart(); }
  void SetSelStart(int p) override { Box().SetSelStart(p); }
  void SetReadOnly(bool r) override { Box().SetReadOnly(r); }
  void SetOnChange(std::function<void()> h) override { Box().OnChange = std::move(h); }
  void SetOnKeyPress(std::function<void(char&)> h) override { Box().OnFilter = std::move(h); }
  void SetOnExit(std::function<void()> h) override { Box().OnExit = std::move(h); }
  void InsertText(const std::string& t) override { Box().InsertText(t); }
  void SetIconList(const std::string& list) override {
    Box().SetIcon(list.empty() ? nullptr : skins::LoadNamedIconFromList(list, std::string(), true));
  }
  void StartTimer(int ms, std::function<void()> h) override {
    Box().OnTimer = std::move(h);
    Box().StartTimer(ms);
  }
  void StopTimer() override { Box().StopTimer(); }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    if (name == "Alignment") {
      const bool rtl = false;
      DWORD bits = ES_LEFT;
      if (text == "taRightJustify") bits = rtl ? ES_LEFT : ES_RIGHT;
      else if (text == "taCenter") bits = ES_CENTER;
      else if (text != "taLeftJustify") throw EConvertError("'" + text + "' is not an alignment");
      Box().SetStyleBits(ES_LEFT | ES_CENTER | ES_RIGHT, bits);
    } else if (name == "WordWrap") {
      Box().SetStyleBits(ES_AUTOHSCROLL, TextIsTrue(text) ? 0 : ES_AUTOHSCROLL);
    } else if (name == "ScrollBars") {
      DWORD bits = 0;
      if (text == "ssVertical") bits = WS_VSCROLL;
      else if (text == "ssHorizontal") bits = WS_HSCROLL;
      else if (text == "ssBoth") bits = WS_VSCROLL | WS_HSCROLL;
      else if (text != "ssNone") throw EConvertError("'" + text + "' is not a scroll-bar setting");
      Box().SetStyleBits(WS_VSCROLL | WS_HSCROLL, bits);
    } else {
      TInputWidget::SetPropertyText(name, text);
    }
  }

 private:
  explicit TTextWidget(std::unique_ptr<TEditBox> box) : TInputWidget(std::move(box)) {}
  TEditBox& Box() const { return static_cast<TEditBox&>(*FControl); }
};

class TCheckWidget final : public TInputWidget, public ICheckWidget {
 public:
  explicit TCheckWidget(bool radio) : TCheckWidget(std::make_unique<TCheckButton>(radio)) {}
  TCheckState GetState() const override {
    if (Win().HandleAllocated())
      return static_cast<TCheckState>(::SendMessageA(Handle(), BM_GETCHECK, 0, 0) & 3);
    return Button().State;
  }
  void SetState(TCheckState s) override { Button().SetState(s); }
  void SetAllowGrayed(bool a) override { Button().AllowGrayed = a; }
  bool GetAllowGrayed() const override { return Button().AllowGrayed; }
  bool HasFocus() const override { return Win().HandleAllocated() && ::GetFocus() == Handle(); }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    if (name == "Alignment") Button().SetLeftText(text == "taLeftJustify");
    else TInputWidget::SetPropertyText(name, text);
  }

 private:
  explicit TCheckWidget(std::unique_ptr<TCheckButton> b) : TInputWidget(std::move(b)) {}
  TCheckButton& Button() const { return static_cast<TCheckButton&>(*FControl); }
};

class TListWidget final : public TInputWidget, public IListWidget {
 public:
  TListWidget() : TListWidget(std::make_unique<TComboBoxControl>()) {}
  void Clear() override {
    Box().Items.clear();
    Box().ItemIndex = -1;
    Box().PendingText.clear();
    Box().Reload();
  }
  void AddItem(const std::string& t) override {
    Box().Items.push_back(t);
    if (Win().HandleAllocated()) {
      const std::wstring wide = AnsiTextToWide(t);
      Box().Setting = true;
      ::SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
      Box().Setting = false;
    }
  }
  int GetItemIndex() const override { return Box().CurrentIndex(); }
  void SetItemIndex(int i) override { Box().Select(i); }
  std::string GetText() const override { return Box().CurrentText(); }
  void SetText(const std::string& t) override { Box().SetTextShown(t); }
  void SetDropDownCount(int rows) override { Box().Rows = rows; }
  int GetDropDownCount() const override { return Box().Rows; }
  bool IsListStyle() const override { return Box().ListStyle; }
  bool GetMetrics(TComboMetrics& m) const override {
    if (!Win().HandleAllocated()) return false;
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!::GetComboBoxInfo(Handle(), &info)) return false;
    m.ItemLeft = info.rcItem.left;
    m.ItemWidth = info.rcItem.right - info.rcItem.left;
    m.ItemHeight = info.rcItem.bottom - info.rcItem.top;
    m.ButtonHeight = info.rcButton.bottom - info.rcButton.top;
    return true;
  }
  void SetOnChange(std::function<void()> h) override { Box().OnChange = std::move(h); }
  void SetOnDropDown(std::function<void()> h) override { Box().OnDropDown = std::move(h); }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    if (name == "Style") {
      if (text != "csDropDownList" && text != "csDropDown") throw EConvertError("'" + text + "' is not a combo style");
      if ((text == "csDropDownList") != Box().ListStyle) Box().SetListStyle(text == "csDropDownList");
    } else if (name == "Sorted") {
      // The order is the mapping's: entries are addressed by their position.
    } else {
      TInputWidget::SetPropertyText(name, text);
    }
  }

 private:
  explicit TListWidget(std::unique_ptr<TComboBoxControl> b) : TInputWidget(std::move(b)) {}
  TComboBoxControl& Box() const { return static_cast<TComboBoxControl&>(*FControl); }
};

class TRangeWidget final : public TInputWidget, public IRangeWidget {
 public:
  explicit TRangeWidget(bool trackBar) : TRangeWidget(std::make_unique<TRangeControl>(trackBar)) {}
  int GetPosition() const override { return Range().CurrentPosition(); }
  void SetPosition(int p) override {
    Range().Position = p;
    Range().Push();
  }
  void SetRange(int minimum, int maximum) override {
    Range().Min = minimum;
    Range().Max = maximum;
    Range().Push();
  }
  void SetFrequency(int f) override {
    Range().Frequency = f;
    Range().Push();
  }
  int GetThumbLength() const override { return Range().ThumbLength; }
  void SetThumbLength(int l) override {
    Range().ThumbLength = l;
    Range().Push();
  }
  void SetIncrement(int i) override {
    Range().Increment = i;
    Range().Push();
  }
  void SetWrap(bool wrap) override {
    Range().SetExtraStyle(wrap ? (Range().ExtraStyle() | UDS_WRAP) : (Range().ExtraStyle() & ~UDS_WRAP), 0);
  }
  bool SetAssociate(IControlWidget* buddy, int maxLength) override {
    HWND window = buddy ? static_cast<HWND>(buddy->NativeHandle()) : nullptr;
    if (!window) return false;
    Range().Buddy = window;
    char className[32] = {};
    ::GetClassNameA(window, className, sizeof className);
    if (lstrcmpiA(className, "EDIT") == 0) ::SendMessageA(window, EM_LIMITTEXT, static_cast<WPARAM>(maxLength), 0);
    Range().Push();
    return true;
  }
  void SetOnChange(std::function<void()> h) override { Range().OnChange = std::move(h); }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    if (name == "Orientation") {
      if (text != "udVertical" && text != "udHorizontal") throw EConvertError("'" + text + "' is not an orientation");
      Range().SetExtraStyle(text == "udHorizontal" ? (Range().ExtraStyle() | UDS_HORZ)
                                                   : (Range().ExtraStyle() & ~UDS_HORZ), 0);
    } else {
      TInputWidget::SetPropertyText(name, text);
    }
  }

 private:
  explicit TRangeWidget(std::unique_ptr<TRangeControl> r) : TInputWidget(std::move(r)) {}
  TRangeControl& Range() const { return static_cast<TRangeControl&>(*FControl); }
};

class TButtonWidget final : public TInputWidget, public IButtonWidget {
 public:
  TButtonWidget() : TButtonWidget(std::make_unique<TCommandPushButton>()) {}
  void SetDefault(bool d) override { Push().SetDefault(d); }
  void SetCancel(bool c) override { Push().SetCancel(c); }
  void SetModalResult(int r) override { Push().SetModalResult(r); }
  void SetGlyph(const std::string& iconList, const std::string& subIcon, int width, int height, int& glyphWidth,
                int& glyphHeight, int& parts) override {
    glyphWidth = glyphHeight = 0;
    parts = 1;
    TCommandPushButton& push = Push();
    push.Glyph.reset();
    push.DisabledGlyph.reset();
    push.GlyphWidth = push.GlyphHeight = 0;
    // Both borrowed from the image-source cache; the button draws copies of its own.
    HICON icon = iconList.empty() ? nullptr : skins::LoadNamedIconFromList(iconList, subIcon, true);
    if (icon) {
      HICON disabled = skins::LoadNamedIconFromList(iconList, "Disabled", false);
      parts = disabled ? 2 : 1;
      glyphWidth = width * parts;
      glyphHeight = height;
      // The resource's own image of that size where there is one; else the icon stretched.
      const auto copy = [&](HICON from) {
        HANDLE made = ::CopyImage(from, IMAGE_ICON, width, height, LR_COPYFROMRESOURCE);
        return static_cast<HICON>(made ? made : ::CopyImage(from, IMAGE_ICON, width, height, 0));
      };
      push.Glyph.reset(copy(icon));
      if (disabled) push.DisabledGlyph.reset(copy(disabled));
      push.GlyphWidth = width;
      push.GlyphHeight = height;
    }
    push.GlyphChanged();
  }
  void SetOnMouseDown(std::function<void()> h) override { Push().OnPress = std::move(h); }
  void SetOnMouseUp(std::function<void()> h) override { Push().OnRelease = std::move(h); }
  int PopupMenu(const std::vector<std::string>& captions) override {
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return -1;
    for (size_t i = 0; i < captions.size(); ++i)
      ::AppendMenuW(menu, MF_STRING, i + 1, AnsiTextToWide(captions[i]).c_str());
    const POINT p = Win().ClientToScreen({0, Win().Height()});
    HWND owner = Win().HandleAllocated() ? Handle() : nullptr;
    const int chosen = static_cast<int>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY, p.x, p.y, 0, owner, nullptr));
    ::DestroyMenu(menu);
    return chosen - 1;
  }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    if (name == "Layout") {
      static const char* const layouts[] = {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"};
      const auto* found = std::find(std::begin(layouts), std::end(layouts), text);
      if (found == std::end(layouts)) throw EConvertError("'" + text + "' is not a glyph layout");
      Push().Layout = static_cast<TCommandPushButton::TGlyphLayout>(found - std::begin(layouts));
      Push().Invalidate();
    } else if (name == "Spacing") {
      Push().Spacing = std::atoi(text.c_str());
      Push().Invalidate();
    } else {
      TInputWidget::SetPropertyText(name, text);
    }
  }

 private:
  explicit TButtonWidget(std::unique_ptr<TCommandPushButton> b) : TInputWidget(std::move(b)) {}
  TCommandPushButton& Push() const { return static_cast<TCommandPushButton&>(*FControl); }
};

// Hot-key set texts: "[hcShift,hcCtrl]" and "[hkCtrl,hkAlt]".
uint16_t SetBits(const std::string& text, const char* const* names, const uint16_t* bits, size_t count) {
  uint16_t value = 0;
  std::string item;
  for (char c : text + ",") {
    if (c == '[' || c == ']' || c == ' ') continue;
    if (c != ',') {
      item += c;
      continue;
    }
    if (item.empty()) continue;
    size_t i = 0;
    while (i < count && item != names[i]) ++i;
    if (i == count) throw EConvertError("'" + item + "' is not a hot-key set member");
    value |= bits[i];
    item.clear();
  }
  return value;
}

class THotKeyWidget final : public TInputWidget, public IHotKeyWidget {
 public:
  THotKeyWidget() : THotKeyWidget(std::make_unique<THotKeyField>()) {}
  uint16_t GetHotKey() const override { return Field().GetHotKey(); }
  void SetHotKey(uint16_t v) override { Field().SetHotKey(v); }
  void SetInvalidKeys(const std::string& text) override {
    static const char* const names[] = {"hcNone", "hcShift", "hcCtrl", "hcAlt", "hcShiftCtrl", "hcShiftAlt",
                                        "hcCtrlAlt", "hcShiftCtrlAlt"};
    static const uint16_t bits[] = {HKCOMB_NONE, HKCOMB_S, HKCOMB_C, HKCOMB_A, HKCOMB_SC, HKCOMB_SA, HKCOMB_CA,
                                    HKCOMB_SCA};
    Field().InvalidCombinations = SetBits(text, names, bits, 8);
    Field().SetAltRefused((Field().InvalidCombinations & (HKCOMB_A | HKCOMB_SA | HKCOMB_CA | HKCOMB_SCA)) != 0);
    Field().Push();
  }
  void SetModifiers(const std::string& text) override {
    static const char* const names[] = {"hkShift", "hkCtrl", "hkAlt", "hkExt"};
    static const uint16_t bits[] = {HOTKEYF_SHIFT, HOTKEYF_CONTROL, HOTKEYF_ALT, HOTKEYF_EXT};
    Field().DefaultModifiers = SetBits(text, names, bits, 4);
    Field().Push();
  }
  void SetOnChange(std::function<void()> h) override { Field().OnChange = std::move(h); }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    if (name == "AutoSize") return;  // the system control keeps its own height
    TInputWidget::SetPropertyText(name, text);
  }

 private:
  explicit THotKeyWidget(std::unique_ptr<THotKeyField> f) : TInputWidget(std::move(f)) {}
  THotKeyField& Field() const { return static_cast<THotKeyField&>(*FControl); }
};

// The label of the descriptions: the form library's label plus a visible part, an ellipsis at
// a word boundary, a vertical layout and the control its accelerator focuses.
class TExtendedLabel : public TLabel {
 public:
  bool WordEllipsis = false;
  int VisibleWidth = 0, VisibleHeight = 0;
  int Layout = 0;  // tlTop, tlCenter, tlBottom
  TWinControl* FocusControl = nullptr;
  bool Link = false;

  UINT Flags() const {
    UINT flags = DT_EXPANDTABS | (WordWrap() ? DT_WORDBREAK : 0);
    if (Alignment() == taCenter) flags |= DT_CENTER;
    else if (Alignment() == taRightJustify) flags |= DT_RIGHT;
    return flags;
  }
  TExtent Measure(const std::string& caption, int width, bool wrap) const {
    HDC dc = ::GetDC(nullptr);
    if (!dc) return {};
    const HGDIOBJ old = ::SelectObject(dc, Font().Handle());
    RECT r{0, 0, wrap ? width : 0, 0};
    // An empty label keeps the height of one line.
    const std::wstring text = AnsiTextToWide(caption.empty() || caption == "&" ? caption + " " : caption);
    UINT flags = DT_EXPANDTABS | DT_CALCRECT | (wrap ? DT_WORDBREAK : 0);
    if (Alignment() == taCenter) flags |= DT_CENTER;
    else if (Alignment() == taRightJustify) flags |= DT_RIGHT;
    ::DrawTextW(dc, text.c_str(), -1, &r, flags);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return {r.right - r.left, r.bottom - r.top};
  }
  void Paint(HDC dc) override {
    RECT r{0, 0, Width(), Height()};
    if (!Transparent()) {
      TUniqueGdiObject brush(::CreateSolidBrush(ColorToRGB(Color())));
      ::FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
    }
    if (VisibleWidth > 0) r.right = std::min<LONG>(r.right, VisibleWidth);
    if (VisibleHeight > 0) r.bottom = std::min<LONG>(r.bottom, VisibleHeight);
    UINT flags = Flags();
    if (!WordWrap()) flags |= DT_SINGLELINE;
    if (Layout != 0) {
      const TExtent e = Measure(Caption(), r.right - r.left, WordWrap());
      const int shift = Layout == 1 ? (Height() - e.Height) / 2 : Height() - e.Height;
      ::OffsetRect(&r, 0, shift);
    }
    if (WordEllipsis) flags |= DT_WORD_ELLIPSIS;
    ::SetBkMode(dc, TRANSPARENT);
    const HGDIOBJ old = ::SelectObject(dc, Font().Handle());
    // The text's characters, not the references that stand for them (whose "&" would draw as an
    // underline under "#").
    const std::wstring text = AnsiTextToWide(Caption());
    if (Enabled()) {
      ::SetTextColor(dc, ColorToRGB(Font().Color()));
      ::DrawTextW(dc, text.c_str(), -1, &r, flags);
    } else {
      RECT shifted = r;
      ::OffsetRect(&shifted, 1, 1);
      ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
      ::DrawTextW(dc, text.c_str(), -1, &shifted, flags);
      ::SetTextColor(dc, ::GetSysColor(COLOR_BTNSHADOW));
      ::DrawTextW(dc, text.c_str(), -1, &r, flags);
    }
    ::SelectObject(dc, old);
  }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    if (name == "WordEllipsis") WordEllipsis = TextIsTrue(text);
    else if (name == "VisibleWidth") VisibleWidth = std::atoi(text.c_str());
    else if (name == "VisibleHeight") VisibleHeight = std::atoi(text.c_str());
    else if (name == "WordWrap") SetWordWrap(TextIsTrue(text));
    else if (name == "AutoSize") SetAutoSize(TextIsTrue(text));
    else if (name == "Layout") {
      if (text == "tlTop") Layout = 0;
      else if (text == "tlCenter") Layout = 1;
      else if (text == "tlBottom") Layout = 2;
      else throw EConvertError("'" + text + "' is not a layout");
    } else {
      TLabel::SetPropertyText(name, text);
      return;
    }
    Invalidate();
  }
  void Click() override {
    if (FocusControl && FocusControl->CanFocus() && !Link) FocusControl->SetFocus();
    TLabel::Click();
  }
};

class TLabelWidget final : public TForwardingWidget, public ILabelWidget {
 public:
  explicit TLabelWidget(bool link) : TLabelWidget(MakeLabel(link)) {}
  TExtent MeasureCaption(const std::string& text, int width, bool wrap) const override {
    return Label().Measure(text, width, wrap);
  }
  void SetFocusControl(IControlWidget* control) override { Label().FocusControl = InputWindowOf(control); }

  // Drawn on the parent: no window of its own.
  bool IsWindowed() const override { return false; }
  TExtent MeasureText(const std::string& t) const override { return Label().Measure(t, 0, false); }

 private:
  explicit TLabelWidget(std::unique_ptr<TExtendedLabel> label) : TForwardingWidget(std::move(label)) {}
  static std::unique_ptr<TExtendedLabel> MakeLabel(bool link) {
    auto label = std::make_unique<TExtendedLabel>();
    label->Link = link;
    return label;
  }
  TExtendedLabel& Label() const { return static_cast<TExtendedLabel&>(*FControl); }
};

// A strip of tabs over the system tab control; the tabs are kept here and loaded into each new
// window.
class TTabStrip : public TSystemControl {
 public:
  TTabStrip() : TSystemControl(WC_TABCONTROLA, TCS_TABS | TCS_SINGLELINE | TCS_HOTTRACK) { SetTabStop(true); }
  ~TTabStrip() override {
    if (FImages) ::ImageList_Destroy(FImages);
  }
  std::vector<ITabWidget::TTab> Tabs;
  int Index = -1;
  std::function<void()> OnChange;

  void Load() {
    if (!HandleAllocated()) return;
    HWND h = WindowHandle();
    ::SendMessageA(h, TCM_DELETEALLITEMS, 0, 0);
    if (FImages) {
      ::SendMessageA(h, TCM_SETIMAGELIST, 0, 0);
      ::ImageList_Destroy(FImages);
      FImages = nullptr;
    }
    HIMAGELIST images = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 4);
    for (size_t i = 0; i < Tabs.size(); ++i) {
      const std::wstring caption = AnsiTextToWide(Tabs[i].Caption);
      TCITEMW item{};
      item.mask = TCIF_TEXT | TCIF_IMAGE;
      item.pszText = const_cast<wchar_t*>(caption.c_str());
      item.iImage = -1;
      if (!Tabs[i].Icon.empty() && images)
        if (HICON icon = skins::LoadNamedIconFromList(Tabs[i].Icon, std::string(), true))  // borrowed
          item.iImage = ImageListAddIcon(images, icon);
      ::SendMessageW(h, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    // Without any icon the strip has no image list.
    if (images && ::ImageList_GetImageCount(images) > 0) {
      FImages = images;
      ::SendMessageA(h, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    } else if (images) {
      ::ImageList_Destroy(images);
    }
    ::SendMessageA(h, TCM_SETCURSEL, static_cast<WPARAM>(Index), 0);
  }
  int CurrentIndex() const {
    return HandleAllocated() ? static_cast<int>(::SendMessageA(WindowHandle(), TCM_GETCURSEL, 0, 0)) : Index;
  }
  void Select(int index) {
    Index = index;
    if (HandleAllocated()) ::SendMessageA(WindowHandle(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  int StripHeight() const {
    if (!HandleAllocated() || Tabs.empty()) return 0;
    RECT r{};
    if (!::SendMessageA(WindowHandle(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r))) return 0;
    return r.top + r.bottom;
  }
  bool HasImages() const { return FImages != nullptr; }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    Load();
  }
  bool NotifyReflect(NMHDR& header, LRESULT& result) override {
    if (header.code == static_cast<UINT>(TCN_SELCHANGE)) {
      Index = CurrentIndex();
      if (OnChange) OnChange();
      result = 0;
      return true;
    }
    return TSystemControl::NotifyReflect(header, result);
  }

 private:
  HIMAGELIST FImages = nullptr;
};

class TTabWidget final : public TInputWidget, public ITabWidget {
 public:
  TTabWidget() : TTabWidget(std::make_unique<TTabStrip>()) {}
  void SetTabs(const std::vector<TTab>& tabs) override {
    Strip().Tabs = tabs;
    Strip().Index = -1;
    Strip().Load();
  }
  int GetTabIndex() const override { return Strip().CurrentIndex(); }
  void SetTabIndex(int index) override { Strip().Select(index); }
  int StripHeight() const override { return Strip().StripHeight(); }
  void SetOnChange(std::function<void()> h) override { Strip().OnChange = std::move(h); }
  void AllocateHandle() override {
    TInputWidget::AllocateHandle();
    Strip().Load();
  }

 private:
  explicit TTabWidget(std::unique_ptr<TTabStrip> t) : TInputWidget(std::move(t)) {}
  TTabStrip& Strip() const { return static_cast<TTabStrip&>(*FControl); }
};

}  // namespace

std::unique_ptr<IControlWidget> CreateInputWidget(const std::string& kind) {
  if (kind == "edit" || kind == "incrementalsearchedit") return std::make_unique<TTextWidget>(false);
  if (kind == "memo") return std::make_unique<TTextWidget>(true);
  if (kind == "checkbox") return std::make_unique<TCheckWidget>(false);
  if (kind == "radiobutton") return std::make_unique<TCheckWidget>(true);
  if (kind == "combobox") return std::make_unique<TListWidget>();
  if (kind == "trackbar") return std::make_unique<TRangeWidget>(true);
  if (kind == "updown") return std::make_unique<TRangeWidget>(false);
  if (kind == "commandbutton" || kind == "bitbutton" || kind == "dropdownbutton" || kind == "twostatebutton")
    return std::make_unique<TButtonWidget>();
  if (kind == "hotkey") return std::make_unique<THotKeyWidget>();
  if (kind == "hyperlink") return std::make_unique<TLabelWidget>(true);
  if (kind == "label") return std::make_unique<TLabelWidget>(false);
  if (kind == "tabcontrol") return std::make_unique<TTabWidget>();
  return nullptr;
}

TWinControl* InputWindowOf(IControlWidget* widget) {
  auto* input = dynamic_cast<TInputWidget*>(widget);
  return input ? &input->Win() : nullptr;
}

void SetAltReleaseSender(TAltReleaseSender sender) { AltReleaseSender() = sender ? sender : &SendAltRelease; }
