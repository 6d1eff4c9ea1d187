#include "config/controls/UINavWidgets.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "config/controls/BOM_UI_FindWindow.h"
#include "config/controls/UIControlWidgets.h"
#include "config/forms/FindWindow.h"
#include "config/forms/Forms.h"
#include "config/forms/Menus.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "skins/ImageSources.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/WinFuncs.h"
#include "support/WinFuncsPlacement.h"

namespace {

// ---- drawing helpers -----------------------------------------------------------------------------

COLORREF Blend(uint32_t from, uint32_t to, int step, int steps) {
  if (steps <= 1) return from;
  const auto channel = [&](int shift) {
    const int a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    return static_cast<uint32_t>(a + (b - a) * step / (steps - 1)) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

void FillGradient(HDC dc, const RECT& r, uint32_t from, uint32_t to) {
  const int height = r.bottom - r.top;
  for (int y = 0; y < height; ++y) {
    TUniqueGdiObject brush(::CreateSolidBrush(Blend(from, to, y, height)));
    RECT line{r.left, r.top + y, r.right, r.top + y + 1};
    ::FillRect(dc, &line, static_cast<HBRUSH>(brush.get()));
  }
}

void FillSolid(HDC dc, const RECT& r, uint32_t colour) {
  TUniqueGdiObject brush(::CreateSolidBrush(colour));
  ::FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
}

void FrameSolid(HDC dc, const RECT& r, uint32_t colour) {
  TUniqueGdiObject brush(::CreateSolidBrush(colour));
  ::FrameRect(dc, &r, static_cast<HBRUSH>(brush.get()));
}

int TextHeightOf(HFONT font) {
  HDC dc = ::GetDC(nullptr);
  if (!dc) return 0;
  const HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRICA metrics{};
  ::GetTextMetricsA(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

void DrawTextIn(HDC dc, HFONT font, uint32_t colour, const std::string& text, RECT r, UINT format) {
  const std::wstring wide = AnsiTextToWide(text);
  const HGDIOBJ old = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colour);
  ::DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, format | DT_NOPREFIX | DT_SINGLELINE);
  ::SelectObject(dc, old);
}

// An owned copy of a named icon at a size (none for an empty text or one that names nothing).
HICON LoadSizedIcon(const std::string& text, int size) {
  if (text.empty() || size <= 0) return nullptr;
  HICON icon = skins::LoadNamedIconFromList(text, std::string(), true);
  return icon ? static_cast<HICON>(::CopyImage(icon, IMAGE_ICON, size, size, 0)) : nullptr;
}

// ---- the style shared by a manager and its clients -------------------------------------------------

struct TNavStyleState {
  TNavPanelTheme Theme = TNavPanelTheme::nptStandard;
  std::string FontName;
  int FontSize = 0;
};
using TNavStyleStatePtr = std::shared_ptr<TNavStyleState>;

// A client's view of the style: the scheme's colours and its drawing font (the control's own font
// changed by the manager's name and size), made again when either changed.
class TStyleLink {
 public:
  TNavPanelColors Colors() const { return NavPanelColors(FState ? FState->Theme : TNavPanelTheme::nptStandard); }
  void Link(TNavStyleStatePtr state) { FState = std::move(state); }
  HFONT Font(const TFont& own, bool bold) {
    std::string name = own.Name();
    int size = own.Size();
    if (FState && !FState->FontName.empty()) name = FState->FontName;
    if (FState && FState->FontSize > 0) size = FState->FontSize;
    if (!FFont || name != FName || size != FSize || bold != FBold || own.PixelsPerInch() != FDpi) {
      FName = name, FSize = size, FBold = bold, FDpi = own.PixelsPerInch();
      FFont = std::make_unique<TFont>(own);
      FFont->SetName(name);
      FFont->SetSize(size);
      FFont->SetStyle(bold ? static_cast<TFontStyles>(fsBold) : static_cast<TFontStyles>(0));
    }
    return FFont->Handle();
  }

 private:
  TNavStyleStatePtr FState;
  std::unique_ptr<TFont> FFont;
  std::string FName;
  int FSize = 0, FDpi = 0;
  bool FBold = false;
};

// ---- the form-library controls -----------------------------------------------------------------

class TNavStyleControl : public TGraphicControl {
 public:
  TNavStyleControl() {
    SetBounds(0, 0, 0, 0);
    SetVisible(false);
  }
  void Paint(HDC) override {}
  TNavStyleStatePtr State = std::make_shared<TNavStyleState>();
  void Changed() {
    // Every window of the form repaints with the new colours.
    if (TWinControl* parent = Parent(); parent && parent->HandleAllocated())
      ::RedrawWindow(::GetAncestor(parent->WindowHandle(), GA_ROOT), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  }
};

class TNavHeaderBar : public TCustomControl {
 public:
  TNavHeaderBar() { SetBounds(0, 0, 200, 27); }
  TStyleLink Style;
  int ImageSize = 16;
  int Spacing = 8;
  TUniqueIcon Icon;

  int FontTextHeight() { return TextHeightOf(Style.Font(Font(), true)); }

 protected:
  void Paint(HDC dc, const RECT& client) override {
    const TNavPanelColors c = Style.Colors();
    FillGradient(dc, client, c.HeaderFrom, c.HeaderTo);
    int x = Spacing;
    if (Icon.get()) {
      ::DrawIconEx(dc, x, (client.bottom - ImageSize) / 2, Icon.get(), ImageSize, ImageSize, 0, nullptr, DI_NORMAL);
      x += ImageSize + Spacing;
    }
    RECT text{x, 0, client.right - Spacing, client.bottom};
    DrawTextIn(dc, Style.Font(Font(), true), c.HeaderText, Caption(), text, DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS);
  }
};

class TXPBar : public TCustomControl {
 public:
  static constexpr UINT_PTR kRollTimer = 1;
  // Checks now and then whether the pointer is still over a lit header: a leave notice is lost
  // when the pointer is moved away without a move over this window (or its tracking is taken
  // over), and the header would stay lit.
  static constexpr UINT_PTR kHotTimer = 2;
  static constexpr int kRollSteps = 8;

  TXPBar() { SetBounds(0, 0, 200, 26); }
  TStyleLink Style;
  TUniqueIcon Icon;
  int IconSize = 16;
  int HeaderMargin = 5;
  int HeaderHeight = 26;
  bool Collapsed = true;
  bool Selected = false;
  bool Hot = false;
  bool Pressed = false;
  bool Locked = false;
  std::function<void(bool)> OnCollapsedChange;
  std::function<void()> OnCaptionClick;
  std::function<void(int, bool)> OnKey;
  std::function<void()> OnBarResize;

  bool Rolling() const { return FRollTarget >= 0; }
  int FontTextHeight() { return TextHeightOf(Style.Font(Font(), true)); }

  TBounds ClientRect() const override {
    const TBounds all = TCustomControl::ClientRect();
    return {0, HeaderHeight, all.Width, std::max(0, all.Height - HeaderHeight)};
  }

  // The height that shows the whole content (the children's lowest edge), or the header alone.
  int TargetHeight() const {
    if (Collapsed) return HeaderHeight;
    int bottom = HeaderHeight;
    for (int i = 0; i < ControlCount(); ++i)
      if (TControl* child = Controls(i); child->Visible()) bottom = std::max(bottom, child->Top() + child->Height());
    return bottom + 4;
  }

  void SetCollapsed(bool collapsed, bool animate) {
    Collapsed = collapsed;
    StopRoll();
    const int target = TargetHeight();
    if (!animate || !HandleAllocated() || Height() == target) {
      SetHeight(target);
      Invalidate();
      return;
    }
    FRollTarget = target;
    FRollStart = Height();
    FRollStep = 0;
    ::SetTimer(WindowHandle(), kRollTimer, 15, nullptr);
    Invalidate();
  }

  void ClickHeader() {
    SetCollapsed(!Collapsed, MenuAnimationEnabled());
    if (OnCollapsedChange) OnCollapsedChange(Collapsed);
  }

  void Relayout() { AlignControls(); }
  void FitContent() {
    if (Rolling() || Locked) return;
    const int target = TargetHeight();
    if (Height() != target) SetHeight(target);
  }

 protected:
  // The content stacks below the header at its own heights: a rolled-up bar has no room, and
  // the usual alignment would squeeze the content to nothing and forget its height.
  void AlignControls() override {
    if (FAligning) return;
    FAligning = true;
    int y = HeaderHeight;
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* child = Controls(i);
      if (!child->Visible()) continue;
      if (child->Left() != 0 || child->Top() != y || child->Width() != Width())
        child->SetBounds(0, y, Width(), child->Height());
      y += child->Height();
    }
    FAligning = false;
    FitContent();
  }
  // Every child is stacked here, aligned or not: one shown, hidden or grown changes the bar.
  bool LaysOut(const TLayoutNode&) const override { return true; }
  void Resized() override {
    TCustomControl::Resized();
    if (OnBarResize) OnBarResize();
  }
  // Tab goes on into the bar's tree after its header. The header's arrow and the frame stand at
  // the bar's edges: a bar that changes its size is painted whole, or what it drew at the old
  // size stays beside the new (a second arrow, a line where the edge was).
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    params.ExStyle |= WS_EX_CONTROLPARENT;
    params.WinClassName = "TZqXPBar";
    params.ClassStyle |= CS_HREDRAW | CS_VREDRAW;
  }
  void HandleDestroying() override {
    StopRoll();
    TCustomControl::HandleDestroying();
  }
  void WndProc(TWindowMessage& m) override {
    switch (m.Msg) {
      case WM_TIMER:
        if (m.WParam == kRollTimer) {
          StepRoll();
          return;
        }
        if (m.WParam == kHotTimer) {
          POINT at{};
          ::GetCursorPos(&at);
          const bool over = ::WindowFromPoint(at) == WindowHandle() &&
                            ::ScreenToClient(WindowHandle(), &at) && InHeader(MAKELPARAM(at.x, at.y));
          if (!over) LeaveHeader();
          return;
        }
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (InHeader(m.LParam)) {
          Pressed = true;
          if (CanFocus()) SetFocus();
          ::SetCapture(WindowHandle());
          Invalidate();
          return;
        }
        break;
      case WM_LBUTTONUP:
        if (Pressed) {
          Pressed = false;
          if (::GetCapture() == WindowHandle()) ::ReleaseCapture();
          Invalidate();
          if (!InHeader(m.LParam)) return;
          // The arrow rolls the bar; the caption leads to the bar's pages.
          if (OnCaptionClick && !OnArrow(m.LParam)) OnCaptionClick();
          else ClickHeader();
          return;
        }
        break;
      case WM_CAPTURECHANGED:
        if (Pressed && reinterpret_cast<HWND>(m.LParam) != WindowHandle()) {
          Pressed = false;
          Invalidate();
        }
        break;
      case WM_MOUSEMOVE: {
        const bool hot = InHeader(m.LParam);
        if (hot != Hot) {
          Hot = hot;
          Invalidate();
          if (hot) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, WindowHandle(), 0};
            ::TrackMouseEvent(&track);
            ::SetTimer(WindowHandle(), kHotTimer, 250, nullptr);
          } else {
            ::KillTimer(WindowHandle(), kHotTimer);
          }
        }
        break;
      }
      case WM_MOUSELEAVE:
        LeaveHeader();
        break;
      case WM_GETDLGCODE: {
        // Enter rolls the focused bar instead of pressing the form's default button.
        const MSG* message = reinterpret_cast<const MSG*>(m.LParam);
        if (message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN) {
          m.Result = DLGC_WANTMESSAGE;
          return;
        }
        break;
      }
      case WM_KEYDOWN:
        // Auto-repeat does not press again.
        if ((m.WParam == VK_RETURN || m.WParam == VK_SPACE) && !(m.LParam & (1 << 30))) {
          if (OnKey) OnKey(static_cast<int>(m.WParam), true);
          return;
        }
        break;
      case WM_KEYUP:
        if (m.WParam == VK_RETURN || m.WParam == VK_SPACE) {
          if (OnKey) OnKey(static_cast<int>(m.WParam), false);
          return;
        }
        break;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
        Invalidate();
        break;
      default:
        break;
    }
    TCustomControl::WndProc(m);
  }
  void Paint(HDC dc, const RECT& client) override {
    const TNavPanelColors c = Style.Colors();
    RECT header{0, 0, client.right, std::min<LONG>(HeaderHeight, client.bottom)};
    uint32_t from = Selected ? c.SelectedFrom : c.ButtonFrom, to = Selected ? c.SelectedTo : c.ButtonTo;
    if (Hot && !Selected) from = c.HotFrom, to = c.HotTo;
    if (Pressed) std::swap(from, to);
    FillGradient(dc, header, from, to);
    RECT body{0, header.bottom, client.right, client.bottom};
    if (body.bottom > body.top) FillSolid(dc, body, c.BarBody);
    FrameSolid(dc, client, c.Border);
    int x = HeaderMargin;
    if (Icon.get()) {
      ::DrawIconEx(dc, x, (HeaderHeight - IconSize) / 2, Icon.get(), IconSize, IconSize, 0, nullptr, DI_NORMAL);
      x += IconSize + HeaderMargin;
    }
    const int chevron = HeaderHeight - 2 * HeaderMargin;
    RECT text{x, 0, client.right - chevron - 2 * HeaderMargin, HeaderHeight};
    DrawTextIn(dc, Style.Font(Font(), true), c.ButtonText, Caption(), text, DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS);
    DrawChevron(dc, client.right - HeaderMargin - chevron, HeaderMargin, chevron, c.ButtonText);
    if (Focused()) {
      RECT focus{2, 2, client.right - 2, HeaderHeight - 2};
      ::DrawFocusRect(dc, &focus);
    }
  }

 private:
  bool InHeader(LPARAM position) const {
    const int x = GET_X_LPARAM(position), y = GET_Y_LPARAM(position);
    return x >= 0 && x < Width() && y >= 0 && y < HeaderHeight;
  }
  // The arrow's cell at the header's right end (as wide as the header is high).
  bool OnArrow(LPARAM position) const {
    return InHeader(position) && GET_X_LPARAM(position) >= ClientRect().Width - HeaderHeight;
  }
  // One arrow: pointing down while rolled up (it opens), up while open.
  void DrawChevron(HDC dc, int left, int top, int size, uint32_t colour) const {
    if (size < 6) return;
    TUniqueGdiObject pen(::CreatePen(PS_SOLID, 2, colour));
    const HGDIOBJ old = ::SelectObject(dc, pen.get());
    const int cx = left + size / 2, cy = top + size / 2, half = size / 4;
    const int dy = Collapsed ? half / 2 + 1 : -(half / 2 + 1);
    ::MoveToEx(dc, cx - half, cy - dy, nullptr);
    ::LineTo(dc, cx, cy + dy);
    ::LineTo(dc, cx + half + 1, cy - dy - 1);
    ::SelectObject(dc, old);
  }
  void LeaveHeader() {
    if (HandleAllocated()) ::KillTimer(WindowHandle(), kHotTimer);
    if (Hot) {
      Hot = false;
      Invalidate();
    }
  }
  void StepRoll() {
    if (!Rolling()) return;
    ++FRollStep;
    if (FRollStep >= kRollSteps) {
      const int target = FRollTarget;
      StopRoll();
      SetHeight(target);
      return;
    }
    SetHeight(FRollStart + (FRollTarget - FRollStart) * FRollStep / kRollSteps);
  }
  void StopRoll() {
    if (HandleAllocated()) ::KillTimer(WindowHandle(), kRollTimer);
    FRollTarget = -1;
  }
  int FRollTarget = -1, FRollStart = 0, FRollStep = 0;
  bool FAligning = false;
};

// The column of bars: a frame that scrolls its content.
class TXPBarsBox : public TFrame {
 public:
  TXPBarsBox() {
    SetAutoScroll(true);
    SetColor(clWindow);
  }
  void ScrollInView(TControl& child) {
    if (!HandleAllocated()) return;
    const int clientHeight = ClientRect().Height;
    int delta = 0;
    if (child.Top() + child.Height() > clientHeight) delta = clientHeight - (child.Top() + child.Height());
    if (child.Top() + delta < 0) delta = -child.Top();
    if (delta == 0) return;
    TScrollBarState& bar = VertScrollBar();
    const int position = std::max(0, bar.Position - delta);
    const int moved = bar.Position - position;
    bar.Position = position;
    ScrollBy(0, moved);
    UpdateScrollBars();
  }
};

class TNavPageCtl : public TFrame {
 public:
  std::string PageCaption;
  TUniqueIcon LargeIcon, SmallIcon;
  std::string IconText;
  bool HasButton = true;
};

class TNavPane : public TCustomControl {
 public:
  static constexpr int kGrip = 7;

  TNavPane() { SetBounds(0, 0, 200, 300); }
  TStyleLink Style;
  int SmallImage = 16, LargeImage = 24;
  int MaximizedCount = INT_MAX;
  std::function<void()> OnChange, OnSplitterMoved;
  // The pane's menu: opened by the chevron at the right of the small-button row, which it keeps
  // shown (the control's popup menu, not a context menu).
  TPopupMenu* DropDown = nullptr;

  std::vector<TNavPageCtl*> Pages() const {
    std::vector<TNavPageCtl*> pages;
    for (int i = 0; i < ControlCount(); ++i)
      if (auto* page = dynamic_cast<TNavPageCtl*>(Controls(i))) pages.push_back(page);
    return pages;
  }
  std::vector<TNavPageCtl*> ButtonPages() const {
    std::vector<TNavPageCtl*> pages = Pages();
    std::erase_if(pages, [](TNavPageCtl* p) { return !p->HasButton; });
    return pages;
  }
  int LargeCount() const { return std::min<int>(MaximizedCount, static_cast<int>(ButtonPages().size())); }
  TNavPageCtl* Active() const {
    for (TNavPageCtl* page : Pages())
      if (page == FActive) return page;
    return nullptr;
  }
  void SetActive(TNavPageCtl* page) {
    FActive = page;
    for (TNavPageCtl* p : Pages()) p->SetVisible(p == page);
    Realign();
  }
  void Realign() {
    AlignControls();
    Invalidate();
  }
  int HeaderHeight() { return TextHeightOf(Style.Font(Font(), true)) + 8; }
  int ButtonHeight() { return std::max(LargeImage, TextHeightOf(Style.Font(Font(), false))) + 10; }
  int SmallRowHeight() const { return SmallImage + 10; }
  bool HasSmallRow() const { return DropDown || LargeCount() < static_cast<int>(ButtonPages().size()); }
  int BottomHeight() {
    const int buttons = static_cast<int>(ButtonPages().size());
    if (buttons == 0 && !DropDown) return 0;
    return kGrip + LargeCount() * ButtonHeight() + (HasSmallRow() ? SmallRowHeight() : 0);
  }
  // The chevron's cell in client coordinates (empty without a drop-down menu).
  RECT ChevronRect() const {
    if (!DropDown) return RECT{};
    const int right = Width(), bottom = Height();
    return RECT{right - SmallRowHeight(), bottom - SmallRowHeight(), right, bottom};
  }
  TBounds ClientRect() const override {
    auto* self = const_cast<TNavPane*>(this);
    const TBounds all = TCustomControl::ClientRect();
    const int top = self->HeaderHeight();
    return {0, top, all.Width, std::max(0, all.Height - top - self->BottomHeight())};
  }

 protected:
  void WndProc(TWindowMessage& m) override {
    switch (m.Msg) {
      case WM_LBUTTONDOWN: {
        const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        if (InGrip(p)) {
          FSplitting = true;
          ::SetCapture(WindowHandle());
          return;
        }
        if (const RECT chevron = ChevronRect(); DropDown && ::PtInRect(&chevron, p)) {
          POINT at{chevron.left, chevron.bottom};
          ::ClientToScreen(WindowHandle(), &at);
          DropDown->Popup(at.x, at.y, this);
          return;
        }
        if (TNavPageCtl* page = ButtonAt(p); page && page != FActive) {
          SetActive(page);
          if (OnChange) OnChange();
          return;
        }
        break;
      }
      case WM_MOUSEMOVE:
        if (FSplitting) {
          // Each button height dragged up shows one more large button.
          const int y = GET_Y_LPARAM(m.LParam);
          const int bottomOfLarge = Height() - (HasSmallRow() ? SmallRowHeight() : 0);
          const int count = std::clamp((bottomOfLarge - y - kGrip / 2) / std::max(1, ButtonHeight()), 0,
                                       static_cast<int>(ButtonPages().size()));
          if (count != LargeCount()) {
            MaximizedCount = count;
            Realign();
          }
          return;
        }
        break;
      case WM_LBUTTONUP:
      case WM_CAPTURECHANGED:
        if (FSplitting) {
          FSplitting = false;
          if (m.Msg == WM_LBUTTONUP && ::GetCapture() == WindowHandle()) ::ReleaseCapture();
          if (OnSplitterMoved) OnSplitterMoved();
          if (m.Msg == WM_LBUTTONUP) return;
        }
        break;
      case WM_SETCURSOR:
        if (LOWORD(m.LParam) == HTCLIENT) {
          POINT p{};
          ::GetCursorPos(&p);
          ::ScreenToClient(WindowHandle(), &p);
          ::SetCursor(::LoadCursorA(nullptr, InGrip(p) ? IDC_SIZENS : IDC_HAND));
          m.Result = TRUE;
          return;
        }
        break;
      default:
        break;
    }
    TCustomControl::WndProc(m);
  }
  void Paint(HDC dc, const RECT& client) override {
    const TNavPanelColors c = Style.Colors();
    const int header = HeaderHeight();
    RECT top{0, 0, client.right, header};
    FillGradient(dc, top, c.HeaderFrom, c.HeaderTo);
    RECT text{6, 0, client.right - 6, header};
    if (TNavPageCtl* active = Active())
      DrawTextIn(dc, Style.Font(Font(), true), c.HeaderText, active->PageCaption, text, DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS);
    const std::vector<TNavPageCtl*> buttons = ButtonPages();
    if (buttons.empty() && !DropDown) return;
    int y = client.bottom - BottomHeight();
    RECT grip{0, y, client.right, y + kGrip};
    FillGradient(dc, grip, c.HeaderTo, c.HeaderFrom);
    y += kGrip;
    const int large = LargeCount(), height = ButtonHeight();
    for (int i = 0; i < large; ++i, y += height) {
      RECT r{0, y, client.right, y + height};
      const bool active = buttons[i] == FActive;
      FillGradient(dc, r, active ? c.SelectedFrom : c.ButtonFrom, active ? c.SelectedTo : c.ButtonTo);
      FrameSolid(dc, r, c.Border);
      int x = 6;
      if (buttons[i]->LargeIcon.get()) {
        ::DrawIconEx(dc, x, y + (height - LargeImage) / 2, buttons[i]->LargeIcon.get(), LargeImage, LargeImage, 0,
                     nullptr, DI_NORMAL);
        x += LargeImage + 6;
      }
      RECT t{x, y, client.right - 6, y + height};
      DrawTextIn(dc, Style.Font(Font(), false), c.ButtonText, buttons[i]->PageCaption, t,
                 DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS);
    }
    if (HasSmallRow()) {
      RECT row{0, y, client.right, client.bottom};
      FillGradient(dc, row, c.ButtonFrom, c.ButtonTo);
      FrameSolid(dc, row, c.Border);
      int x = client.right - SmallRowHeight();
      if (DropDown) {
        // A small downward triangle in the chevron's cell.
        const RECT cell = ChevronRect();
        const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2, h = SmallImage / 4 + 1;
        const POINT arrow[3] = {{cx - h, cy - h / 2}, {cx + h, cy - h / 2}, {cx, cy + h / 2 + 1}};
        TUniqueGdiObject brush(::CreateSolidBrush(c.ButtonText));
        TUniqueGdiObject pen(::CreatePen(PS_SOLID, 1, c.ButtonText));
        HGDIOBJ oldBrush = ::SelectObject(dc, brush.get()), oldPen = ::SelectObject(dc, pen.get());
        ::Polygon(dc, arrow, 3);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        x -= SmallRowHeight();
      }
      for (size_t i = static_cast<size_t>(large); i < buttons.size(); ++i, x -= SmallRowHeight()) {
        if (buttons[i] == FActive) {
          RECT r{x, y, x + SmallRowHeight(), client.bottom};
          FillGradient(dc, r, c.SelectedFrom, c.SelectedTo);
        }
        if (buttons[i]->SmallIcon.get())
          ::DrawIconEx(dc, x + 5, y + 5, buttons[i]->SmallIcon.get(), SmallImage, SmallImage, 0, nullptr, DI_NORMAL);
      }
    }
  }

 private:
  bool InGrip(POINT p) {
    if (ButtonPages().empty()) return false;
    const int y = Height() - BottomHeight();
    return p.y >= y && p.y < y + kGrip;
  }
  TNavPageCtl* ButtonAt(POINT p) {
    const std::vector<TNavPageCtl*> buttons = ButtonPages();
    int y = Height() - BottomHeight() + kGrip;
    const int large = LargeCount(), height = ButtonHeight();
    if (p.y < y) return nullptr;
    if (p.y < y + large * height) return buttons[static_cast<size_t>((p.y - y) / height)];
    const int index = large + (Width() - p.x) / SmallRowHeight() - (DropDown ? 1 : 0);
    return index >= large && index < static_cast<int>(buttons.size()) ? buttons[static_cast<size_t>(index)] : nullptr;
  }
  TNavPageCtl* FActive = nullptr;
  bool FSplitting = false;
};

// The picker; a deactivation of the program arrives as a posted message, so the aim ends after
// the activation change is through.
constexpr UINT kDeactivated = WM_APP + 0x4D;

class TPickerControl : public TFindWindow {
 public:
  // Reached by Tab like every other control of its window.
  TPickerControl() { SetTabStop(true); }
  std::function<void()> OnDeactivated;

 protected:
  void WndProc(TWindowMessage& m) override {
    if (m.Msg == kDeactivated) {
      if (OnDeactivated) OnDeactivated();
      return;
    }
    TFindWindow::WndProc(m);
  }
};

// Watches the thread's activation while one picker aims (one aim at a time per program).
HWND g_deactivationTarget = nullptr;
HHOOK g_deactivationHook = nullptr;

LRESULT CALLBACK DeactivationHook(int code, WPARAM wParam, LPARAM lParam) noexcept {
  if (code == HC_ACTION && lParam) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (message->message == WM_ACTIVATEAPP && message->wParam == FALSE && g_deactivationTarget)
      ::PostMessageA(g_deactivationTarget, kDeactivated, 0, 0);
  }
  return ::CallNextHookEx(g_deactivationHook, code, wParam, lParam);
}

void StopWatchingDeactivation(HWND target) {
  if (g_deactivationTarget != target) return;
  if (g_deactivationHook) ::UnhookWindowsHookEx(g_deactivationHook);
  g_deactivationHook = nullptr;
  g_deactivationTarget = nullptr;
}

// ---- widgets -------------------------------------------------------------------------------------

// A control widget over a control of the form library, with the navigation interfaces on top.
class TNavWidget : public TForwardingWidget {
 public:
  explicit TNavWidget(std::unique_ptr<TControl> owned) : TForwardingWidget(std::move(owned)) {}
  HWND Window() const { return TForwardingWidget::Window(); }
};

TNavStyleStatePtr StateOf(INavStyleWidget* manager);

class TNavStyleWidget final : public TNavWidget, public INavStyleWidget {
 public:
  TNavStyleWidget() : TNavWidget(std::make_unique<TNavStyleControl>()) {}
  TNavStyleControl& Manager() const { return static_cast<TNavStyleControl&>(Ctl()); }
  // Never shown: it only holds the style.
  void SetVisible(bool) override {}
  bool GetVisible() const override { return false; }
  void SetTheme(TNavPanelTheme theme) override {
    Manager().State->Theme = theme;
    Manager().Changed();
  }
  TNavPanelTheme GetTheme() const override { return Manager().State->Theme; }
  void SetFonts(const std::string& name, int size) override {
    if (!name.empty()) Manager().State->FontName = name;
    if (size > 0) Manager().State->FontSize = size;
    Manager().Changed();
  }
  std::string FontName() const override { return Manager().State->FontName; }
  int FontSize() const override { return Manager().State->FontSize; }
};

TNavStyleStatePtr StateOf(INavStyleWidget* manager) {
  auto* widget = dynamic_cast<TNavStyleWidget*>(manager);
  return widget ? widget->Manager().State : nullptr;
}

class THeaderWidget final : public TNavWidget, public INavHeaderWidget {
 public:
  THeaderWidget() : TNavWidget(std::make_unique<TNavHeaderBar>()) {}
  TNavHeaderBar& Bar() const { return static_cast<TNavHeaderBar&>(Ctl()); }
  void SetStyleManager(INavStyleWidget* manager) override {
    Bar().Style.Link(StateOf(manager));
    Bar().Invalidate();
  }
  void SetImageSize(int size) override { Bar().ImageSize = size; }
  void SetSpacing(int spacing) override {
    Bar().Spacing = spacing;
    Bar().Invalidate();
  }
  int GetSpacing() const override { return Bar().Spacing; }
  void SetHeaderIcon(const std::string& iconText) override {
    FIconText = iconText;
    Bar().Icon.reset(LoadSizedIcon(iconText, Bar().ImageSize));
    Bar().Invalidate();
  }
  int FontTextHeight() const override { return Bar().FontTextHeight(); }
  void SetCaption(const std::string& c) override {
    TNavWidget::SetCaption(c);
    Bar().Invalidate();
  }

 private:
  std::string FIconText;
};

class TXPBarWidget final : public TNavWidget, public IXPBarWidget {
 public:
  TXPBarWidget() : TNavWidget(std::make_unique<TXPBar>()) {}
  TXPBar& Bar() const { return static_cast<TXPBar&>(Ctl()); }
  void SetStyleManager(INavStyleWidget* manager) override {
    Bar().Style.Link(StateOf(manager));
    Bar().Invalidate();
  }
  void SetCollapsed(bool collapsed, bool animate) override { Bar().SetCollapsed(collapsed, animate); }
  bool GetCollapsed() const override { return Bar().Collapsed; }
  bool Rolling() const override { return Bar().Rolling(); }
  void SetSelected(bool selected) override {
    if (Bar().Selected == selected) return;
    Bar().Selected = selected;
    Bar().Invalidate();
  }
  bool GetSelected() const override { return Bar().Selected; }
  void SetBarIcon(const std::string& iconText) override {
    Bar().Icon.reset(LoadSizedIcon(iconText, Bar().IconSize));
    Bar().Invalidate();
  }
  int IconSize() const override { return Bar().IconSize; }
  int HeaderMargin() const override { return Bar().HeaderMargin; }
  int GetHeaderHeight() const override { return Bar().HeaderHeight; }
  void SetHeaderHeight(int height) override {
    Bar().HeaderHeight = std::max(1, height);
    Bar().Relayout();
    Bar().FitContent();
    Bar().Invalidate();
  }
  int FontTextHeight() const override { return Bar().FontTextHeight(); }
  void SetHeaderPressed(bool pressed) override {
    Bar().Pressed = pressed;
    Bar().Invalidate();
  }
  void ClickHeader() override { Bar().ClickHeader(); }
  void SetLocked(bool locked) override {
    Bar().Locked = locked;
    if (!locked) Bar().FitContent();
  }
  void SetOnCollapsedChange(std::function<void(bool)> h) override { Bar().OnCollapsedChange = std::move(h); }
  void SetOnKey(std::function<void(int, bool)> h) override { Bar().OnKey = std::move(h); }
  void SetOnBarResize(std::function<void()> h) override { Bar().OnBarResize = std::move(h); }
  void SetOnCaptionClick(std::function<void()> h) override { Bar().OnCaptionClick = std::move(h); }
  void SetCaption(const std::string& c) override {
    TNavWidget::SetCaption(c);
    Bar().Invalidate();
  }
};

class TXPBarsWidget final : public TNavWidget, public IXPBarsWidget {
 public:
  TXPBarsWidget() : TNavWidget(std::make_unique<TXPBarsBox>()) {}
  void ScrollInView(IControlWidget* child) override {
    auto* nav = dynamic_cast<TNavWidget*>(child);
    if (nav) static_cast<TXPBarsBox&>(Ctl()).ScrollInView(nav->Ctl());
  }
  void SetBorderless() override {}
};

class TPaneWidget final : public TNavWidget, public INavPaneWidget {
 public:
  TPaneWidget() : TNavWidget(std::make_unique<TNavPane>()) {}
  TNavPane& Pane() const { return static_cast<TNavPane&>(Ctl()); }
  void SetStyleManager(INavStyleWidget* manager) override {
    Pane().Style.Link(StateOf(manager));
    Pane().Realign();
  }
  int PageCount() const override { return static_cast<int>(Pane().ButtonPages().size()); }
  std::string ActivePageName() const override {
    TNavPageCtl* page = Pane().Active();
    return page ? page->Name() : std::string();
  }
  void SetActivePage(const std::string& name) override {
    for (TNavPageCtl* page : Pane().Pages())
      if (page->Name() == name) Pane().SetActive(page);
  }
  int GetMaximizedCount() const override { return Pane().LargeCount(); }
  void SetMaximizedCount(int count) override {
    Pane().MaximizedCount = std::max(0, count);
    Pane().Realign();
  }
  void SetOnChange(std::function<void()> h) override { Pane().OnChange = std::move(h); }
  // The pane's popup menu is its drop-down menu, not a context menu.
  IToolEntryHost* ResetContextMenu() override {
    Pane().DropDown = nullptr;
    IToolEntryHost* host = TNavWidget::ResetContextMenu();
    Pane().DropDown = Pane().PopupMenu();
    Pane().SetPopupMenu(nullptr);
    Pane().Realign();
    return host;
  }
  void SetOnSplitterMoved(std::function<void()> h) override { Pane().OnSplitterMoved = std::move(h); }
  void SetImageSizes(int small, int large) override {
    Pane().SmallImage = small;
    Pane().LargeImage = large;
    for (TNavPageCtl* page : Pane().Pages()) LoadPageIcons(*page);
    Pane().Realign();
  }
  void LoadPageIcons(TNavPageCtl& page) const {
    page.LargeIcon.reset(LoadSizedIcon(page.IconText, Pane().LargeImage));
    page.SmallIcon.reset(LoadSizedIcon(page.IconText, Pane().SmallImage));
  }
};

class TPageWidget final : public TNavWidget, public INavPageWidget {
 public:
  TPageWidget() : TNavWidget(std::make_unique<TNavPageCtl>()) {}
  TNavPageCtl& Page() const { return static_cast<TNavPageCtl&>(Ctl()); }
  void SetParentWidget(IControlWidget* parent) override {
    TNavWidget::SetParentWidget(parent);
    FPane = dynamic_cast<TPaneWidget*>(parent);
    Page().SetAlign(alClient);
    if (FPane) {
      // A page is shown only while it is the active one; the first page starts active.
      if (!FPane->Pane().Active() && Page().HasButton) FPane->Pane().SetActive(&Page());
      else Page().SetVisible(FPane->Pane().Active() == &Page());
      FPane->Pane().Realign();
    }
  }
  void SetVisible(bool v) override {
    if (FPane && v && FPane->Pane().Active() != &Page()) return;
    TNavWidget::SetVisible(v);
  }
  void JoinPane(IControlWidget* pane) override {
    Page().HasButton = pane != nullptr;
    if (FPane) FPane->Pane().Realign();
  }
  void SetPageCaption(const std::string& caption) override {
    Page().PageCaption = caption;
    if (FPane) FPane->Pane().Invalidate();
  }
  void SetPageIcon(const std::string& iconText) override {
    Page().IconText = iconText;
    if (FPane) {
      FPane->LoadPageIcons(Page());
      FPane->Pane().Invalidate();
    }
  }

 private:
  TPaneWidget* FPane = nullptr;
};

class TPickerWidget final : public TNavWidget, public IFindWindowWidget {
 public:
  TPickerWidget() : TNavWidget(std::make_unique<TPickerControl>()) {
    TPickerControl& picker = Picker();
    picker.SetCanSelectChildWindows(false);
    picker.DragStarted = [this](TFindWindow&) {
      if (FEvents.AimStarted) FEvents.AimStarted();
    };
    picker.BeforeSelectWindow = [this](TFindWindow&, HWND& window, bool& cancel) {
      if (FEvents.BeforeSelect) FEvents.BeforeSelect(reinterpret_cast<uintptr_t>(window), cancel);
    };
    picker.AfterSelectWindow = [this](TFindWindow&, HWND window) {
      if (FEvents.AfterSelect) FEvents.AfterSelect(reinterpret_cast<uintptr_t>(window));
    };
    picker.CancelSelectWindow = [this](TFindWindow&) {
      if (FEvents.Cancelled) FEvents.Cancelled();
    };
    picker.DragEnded = [this](TFindWindow&) {
      if (FEvents.AimEnded) FEvents.AimEnded();
    };
    picker.OnDeactivated = [this] {
      // A copy runs: the end of the aim stops the watching, which drops the handler.
      if (auto handler = FOnDeactivate) handler();
    };
  }
  ~TPickerWidget() override {
    // The picker ends its drag as it goes; nothing of the control may hear of it any more.
    TPickerControl& picker = Picker();
    picker.DragStarted = nullptr;
    picker.BeforeSelectWindow = nullptr;
    picker.AfterSelectWindow = nullptr;
    picker.CancelSelectWindow = nullptr;
    picker.DragEnded = nullptr;
    picker.OnDeactivated = nullptr;
    StopWatchingDeactivation(Window());
  }
  TPickerControl& Picker() const { return static_cast<TPickerControl&>(Ctl()); }
  void SetFindEvents(TEvents events) override { FEvents = std::move(events); }
  void SetCanSelectMDIWindows(bool value) override { Picker().SetCanSelectMDIWindows(value); }
  void StopAim() override { Picker().StopDrag(); }
  uintptr_t ActiveFormHandle() const override { return reinterpret_cast<uintptr_t>(::GetActiveWindow()); }
  void ShowTip(const std::string& text) override {
    if (!FTip) FTip = std::make_unique<THintWindow>();
    POINT p{};
    ::GetCursorPos(&p);
    p.y += 10;
    FTip->ActivateHint(p, text);
  }
  void HideTip() override {
    if (FTip) FTip->ReleaseHint();
  }
  void WatchDeactivation(std::function<void()> handler) override {
    FOnDeactivate = std::move(handler);
    HWND window = Window();
    if (!FOnDeactivate || !window) {
      StopWatchingDeactivation(window);
      return;
    }
    StopWatchingDeactivation(g_deactivationTarget);
    g_deactivationTarget = window;
    g_deactivationHook = ::SetWindowsHookExA(WH_CALLWNDPROC, &DeactivationHook, nullptr, ::GetCurrentThreadId());
  }

 private:
  TEvents FEvents;
  std::function<void()> FOnDeactivate;
  std::unique_ptr<THintWindow> FTip;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM list) noexcept {
  try {
    if (::IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  } catch (...) {
  }
  return TRUE;
}

constexpr UINT kHideFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW;  // 0x97
constexpr UINT kShowFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW;  // 0x57

}  // namespace

std::function<void()> HideThreadWindows() {
  auto windows = std::make_shared<std::vector<HWND>>();
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectVisible, reinterpret_cast<LPARAM>(windows.get()));
  for (HWND window : *windows) ::SetWindowPos(window, nullptr, 0, 0, 0, 0, kHideFlags);
  return [windows] {
    for (HWND window : *windows)
      if (::IsWindow(window)) ::SetWindowPos(window, nullptr, 0, 0, 0, 0, kShowFlags);
  };
}

std::unique_ptr<IControlWidget> CreateNavWidget(const std::string& kind) {
  if (kind == "navpanelstylemanager") return std::make_unique<TNavStyleWidget>();
  if (kind == "navpanelheader") return std::make_unique<THeaderWidget>();
  if (kind == "xpbar") return std::make_unique<TXPBarWidget>();
  if (kind == "xpbars") return std::make_unique<TXPBarsWidget>();
  if (kind == "navpanel") return std::make_unique<TPaneWidget>();
  if (kind == "navpage") return std::make_unique<TPageWidget>();
  if (kind == "findwindow") return std::make_unique<TPickerWidget>();
  return nullptr;
}

HWND NavWidgetWindow(IControlWidget* widget) {
  auto* nav = dynamic_cast<TNavWidget*>(widget);
  return nav ? nav->Window() : nullptr;
}

void InstallNavWidgets() {
  SetMenuAnimationSource([] {
    BOOL on = FALSE;
    return ::SystemParametersInfoA(SPI_GETMENUANIMATION, 0, &on, 0) && on;
  });
  SetThemeNamesSource([](std::string& styleName, std::string& colorName) {
    std::wstring file, colour;
    if (!GetCurrentThemeNames(file, colour)) return false;
    styleName = WideToAnsi(file);
    colorName = WideToAnsi(colour);
    return true;
  });
  SetPickedWindowReader([](uintptr_t window) {
    // The caption is read with W calls under a time-out: a hung window cannot stop the program.
    const TWindowInfo info = GetWindowInfo(reinterpret_cast<HWND>(window), false);
    TModelWindowInfo record;
    record.Wnd = window;
    record.FileName = info.FileName;
    record.WindowClass = info.WindowClass;
    record.WindowCaption = info.WindowCaption;
    record.WideCaption = GetWindowCaptionW(reinterpret_cast<HWND>(window), 100);
    return record;
  });
  SetUIWindowsHider([] { return HideThreadWindows(); });
}
