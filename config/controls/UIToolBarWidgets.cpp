#include "config/controls/UIToolBarWidgets.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <climits>

#include "config/controls/BOM_UI_DisplayControls.h"
#include "config/controls/BOM_UI_NavBar.h"
#include "config/controls/BOM_UI_ToolBar.h"
#include "config/controls/UIInputWidgets.h"
#include "config/forms/Forms.h"
#include "config/forms/FormsText.h"
#include "config/forms/StdCtrls.h"
#include "objectmodel/IconImages.h"
#include "skins/ImageSources.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"

// support/MenuShortCuts: its header's modifier names clash with the form library's.
uint16_t MenuTextToShortCut(std::string_view text);

namespace {

bool TextIsTrue(const std::string& text) { return text == "True" || text == "-1" || text == "1" || text == "true"; }

// ---- menus of tool items ------------------------------------------------------------------------

class TMenuHost;

// A menu entry over an item of the form library's menu; inert once the menu is gone.
class TMenuEntry final : public IToolEntry {
 public:
  TMenuEntry(TMenuItem* item, std::weak_ptr<int> alive) : FItem(item), FAlive(std::move(alive)) {}
  bool IsAlive() const override { return !FAlive.expired(); }
  bool IsMenuItem() const override { return true; }
  void SetStyle(TToolEntryStyle style) override {
    if (IsAlive() && (style == TToolEntryStyle::Separator || style == TToolEntryStyle::Divider))
      FItem->Caption.assign(1, '-');
  }
  void SetCaption(const std::string& caption) override {
    if (IsAlive() && !FItem->IsSeparator()) FItem->Caption = caption;
  }
  void SetHint(const std::string&) override {}
  void SetEnabled(bool enabled) override {
    if (IsAlive()) FItem->Enabled = enabled;
  }
  void SetVisible(bool visible) override {
    if (IsAlive()) FItem->Visible = visible;
  }
  void SetChecked(bool checked) override {
    if (IsAlive()) FItem->Checked = checked;
  }
  void SetShortCut(const std::string& text) override {
    if (IsAlive()) FItem->ShortCut = MenuTextToShortCut(text);
  }
  // The menus of the form library carry no images.
  void SetIcon(const std::string&, const std::string&, const std::string&) override {}
  void SetOnClick(std::function<void()> handler) override {
    if (!IsAlive()) return;
    if (handler)
      FItem->OnClick = [handler = std::move(handler)](TComponent&) { handler(); };
    else
      FItem->OnClick = nullptr;
  }
  IToolEntryHost* SubMenu() override;

 private:
  TMenuItem* FItem;
  std::weak_ptr<int> FAlive;
  std::unique_ptr<TMenuHost> FSub;
};

class TMenuHost final : public IToolEntryHost {
 public:
  TMenuHost(TMenuItem* parent, std::weak_ptr<int> alive) : FParent(parent), FAlive(std::move(alive)) {}
  std::unique_ptr<IToolEntry> CreateEntry(bool) override {
    if (FAlive.expired()) return nullptr;
    return std::make_unique<TMenuEntry>(&FParent->Add(std::string()), FAlive);
  }

 private:
  TMenuItem* FParent;
  std::weak_ptr<int> FAlive;
};

IToolEntryHost* TMenuEntry::SubMenu() {
  if (!IsAlive()) return nullptr;
  FItem->Clear();
  FSub = std::make_unique<TMenuHost>(FItem, FAlive);
  return FSub.get();
}

// Shows captions as a menu at a screen point; the chosen position or -1.
int TrackCaptions(const std::vector<std::string>& captions, POINT at, HWND owner) {
  TUniqueMenu menu(::CreatePopupMenu());
  if (!menu) return -1;
  for (size_t i = 0; i < captions.size(); ++i)
    ::AppendMenuW(menu.get(), MF_STRING, i + 1, AnsiTextToWide(captions[i]).c_str());
  const int chosen = static_cast<int>(
      ::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY, at.x, at.y, 0, owner, nullptr));
  return chosen - 1;
}

// ---- toolbar ------------------------------------------------------------------------------------

struct TButtonState {
  int Id = 0;
  TToolEntryStyle Style = TToolEntryStyle::Button;
  std::string Caption, Hint;
  bool Enabled = true, Visible = true, Down = false;
  int Image = -1;
  std::function<void()> OnClick;
  std::vector<std::string> Captions;  // a value drop-down's menu
  std::unique_ptr<TToolMenuHolder> Menu;  // a described drop-down menu
};

class TToolBarWindow : public TSystemControl {
 public:
  TToolBarWindow()
      : TSystemControl(TOOLBARCLASSNAMEA, TBSTYLE_TOOLTIPS | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER |
                                              TBSTYLE_TRANSPARENT) {}
  ~TToolBarWindow() override {
    FButtons.clear();
    DropImages();
  }

  std::shared_ptr<TButtonState> AddButton() {
    auto state = std::make_shared<TButtonState>();
    state->Id = FNextId++;
    FButtons.push_back(state);
    AppendButton(*state);
    return state;
  }
  void ClearButtons() {
    if (HandleAllocated())
      while (::SendMessageW(WindowHandle(), TB_DELETEBUTTON, 0, 0)) {
      }
    FButtons.clear();
    if (FImages) ::ImageList_RemoveAll(FImages);
    if (FDisabledImages) ::ImageList_RemoveAll(FDisabledImages);
  }
  void SetImageSize(int width, int height) {
    width = std::max(width, 1), height = std::max(height, 1);
    if (FImages && width == FImageWidth && height == FImageHeight) return;
    FImageWidth = width, FImageHeight = height;
    DropImages();
    FImages = ::ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 4, 4);
    if (FHasDisabled) FDisabledImages = ::ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 4, 4);
    for (auto& b : FButtons) b->Image = -1;
    Load();
  }
  void SetHasDisabledImages(bool has) {
    FHasDisabled = has;
    if (!has && FDisabledImages) {
      if (HandleAllocated()) ::SendMessageW(WindowHandle(), TB_SETDISABLEDIMAGELIST, 0, 0);
      ::ImageList_Destroy(FDisabledImages);
      FDisabledImages = nullptr;
    }
  }
  void SetButtonSize(int width, int height) {
    FButtonWidth = width, FButtonHeight = height;
    if (HandleAllocated()) ::SendMessageW(WindowHandle(), TB_SETBUTTONSIZE, 0, MAKELPARAM(width, height));
  }
  void SetShowCaptions(bool show) {
    if (FShowCaptions == show) return;
    FShowCaptions = show;
    Load();
  }
  void SetStyleBit(DWORD bit, bool on) {
    if (bit == TBSTYLE_LIST) FList = on;
    SetExtraStyle(on ? (ExtraStyle() | bit) : (ExtraStyle() & ~bit), 0);
    if (!HandleAllocated()) return;
    const LONG style = ::GetWindowLongW(WindowHandle(), GWL_STYLE);
    ::SetWindowLongW(WindowHandle(), GWL_STYLE, on ? (style | static_cast<LONG>(bit)) : (style & ~static_cast<LONG>(bit)));
    Load();
  }
  TExtent NeededSize() const {
    if (!HandleAllocated()) return {};
    SIZE size{};
    if (!::SendMessageW(WindowHandle(), TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size))) return {};
    return {size.cx, size.cy};
  }
  void SetIcon(TButtonState& state, const std::string& list, const std::string& sub, const std::string& disabledSub) {
    if (list.empty() || !FImages) {
      state.Image = -1;
    } else {
      // Borrowed from the image-source cache: the image lists keep copies.
      HICON icon = skins::LoadNamedIconFromList(list, sub, true);
      if (!icon) {
        state.Image = -1;
      } else if (state.Image < 0) {
        state.Image = ImageListAddIcon(FImages, icon);
        if (FDisabledImages) {
          HICON disabled = skins::LoadNamedIconFromList(list, disabledSub, true);
          ImageListAddIcon(FDisabledImages, disabled ? disabled : icon);
        }
      } else {
        ImageListReplaceIcon(FImages, state.Image, icon);
        if (FDisabledImages) {
          HICON disabled = skins::LoadNamedIconFromList(list, disabledSub, true);
          ImageListReplaceIcon(FDisabledImages, state.Image, disabled ? disabled : icon);
        }
      }
    }
    Update(state);
  }
  void Update(const TButtonState& state) {
    if (!HandleAllocated()) return;
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_STATE | TBIF_IMAGE | TBIF_TEXT;
    info.fsState = StateOf(state);
    info.iImage = ImageOf(state);
    // The text stays the button's name with captions hidden (the bar then draws it only on a
    // button without a picture), so a reader of the bar and its tooltip still know the button.
    std::wstring text = AnsiTextToWide(state.Caption);
    info.pszText = text.data();
    if (!FEqualButtons) {
      info.dwMask |= TBIF_STYLE;
      info.fsStyle = StyleOf(state);
    }
    ::SendMessageW(WindowHandle(), TB_SETBUTTONINFOW, static_cast<WPARAM>(state.Id), reinterpret_cast<LPARAM>(&info));
  }
  void UpdateState(const TButtonState& state) {
    if (!HandleAllocated()) return;
    const LRESULT now = ::SendMessageW(WindowHandle(), TB_GETSTATE, static_cast<WPARAM>(state.Id), 0);
    if (now != -1 && static_cast<BYTE>(now) == StateOf(state)) return;
    ::SendMessageW(WindowHandle(), TB_SETSTATE, static_cast<WPARAM>(state.Id), MAKELONG(StateOf(state), 0));
  }
  void Reload() { Load(); }
  // The largest button now, and every button made that size.
  TExtent LargestButton() {
    TExtent largest{};
    if (!HandleAllocated()) return largest;
    // Measured as the buttons size themselves.
    if (FEqualButtons) {
      FEqualButtons = false;
      Load();
    }
    const int count = static_cast<int>(::SendMessageW(WindowHandle(), TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      RECT r{};
      ::SendMessageW(WindowHandle(), TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
      largest.Width = std::max<int>(largest.Width, r.right - r.left);
      largest.Height = std::max<int>(largest.Height, r.bottom - r.top);
    }
    // A caption under the picture needs its line below it: the bar may have measured its buttons
    // before their captions came.
    const bool below = FShowCaptions && !(::GetWindowLongW(WindowHandle(), GWL_STYLE) & TBSTYLE_LIST);
    if (below && count > 0) {
      HDC dc = ::GetDC(WindowHandle());
      HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(WindowHandle(), WM_GETFONT, 0, 0)));
      for (const auto& b : FButtons) {
        if (b->Caption.empty()) continue;
        const std::wstring text = AnsiTextToWide(b->Caption);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        largest.Width = std::max<int>(largest.Width, extent.cx + 16);
        largest.Height = std::max<int>(largest.Height, FImageHeight + extent.cy + 12);
      }
      ::SelectObject(dc, old);
      ::ReleaseDC(WindowHandle(), dc);
    }
    return largest;
  }
  void EqualButtons(int width, int height) {
    FButtonWidth = width, FButtonHeight = height;
    FEqualButtons = true;
    if (!HandleAllocated()) return;
    for (auto& b : FButtons) {
      TBBUTTONINFOW info{};
      info.cbSize = sizeof info;
      info.dwMask = TBIF_STYLE | TBIF_SIZE;
      info.fsStyle = StyleOf(*b);
      info.cx = static_cast<WORD>(b->Style == TToolEntryStyle::Separator || b->Style == TToolEntryStyle::Divider ? 8 : width);
      ::SendMessageW(WindowHandle(), TB_SETBUTTONINFOW, static_cast<WPARAM>(b->Id), reinterpret_cast<LPARAM>(&info));
    }
    ::SendMessageW(WindowHandle(), TB_SETBUTTONWIDTH, 0, MAKELPARAM(width, width));
    ::SendMessageW(WindowHandle(), TB_SETBUTTONSIZE, 0, MAKELPARAM(width, height));
    ::InvalidateRect(WindowHandle(), nullptr, TRUE);
  }
  // Screen point under the button's bottom-left corner.
  POINT BelowButton(int id) const {
    RECT r{};
    if (HandleAllocated()) ::SendMessageW(WindowHandle(), TB_GETRECT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&r));
    POINT p{r.left, r.bottom};
    if (HandleAllocated()) ::ClientToScreen(WindowHandle(), &p);
    return p;
  }
  int Track(const TButtonState& state) {
    return TrackCaptions(state.Captions, BelowButton(state.Id), HandleAllocated() ? WindowHandle() : nullptr);
  }
  // The button's tooltip: its hint, led by its text when the bar does not draw that.
  std::string TipOf(int id) const {
    for (auto& b : FButtons)
      if (b->Id == id) return ToolTipText(b->Caption, b->Hint, FShowCaptions || b->Image < 0);
    return std::string();
  }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    Load();
  }
  bool CommandItemNotify(WORD id, WORD code) override {
    (void)code;
    if (TButtonState* state = Find(id)) {
      if (state->OnClick) {
        auto handler = state->OnClick;  // the handler may rebuild the bar
        handler();
      }
      return true;
    }
    return TSystemControl::CommandItemNotify(id, code);
  }
  bool NotifyReflect(NMHDR& header, LRESULT& result) override {
    if (header.code == static_cast<UINT>(TBN_DROPDOWN)) {
      const auto& nm = reinterpret_cast<const NMTOOLBARW&>(header);
      if (TButtonState* state = Find(nm.iItem)) {
        // The button's tip would open over the first item of the menu below it (a click before
        // the tip's delay leaves its timer running): the tip hears of a move off every button,
        // which stops a pending show, and stays shut while the menu is open.
        const HWND tip = reinterpret_cast<HWND>(::SendMessageW(WindowHandle(), TB_GETTOOLTIPS, 0, 0));
        if (tip) {
          MSG away{};
          away.hwnd = WindowHandle();
          away.message = WM_MOUSEMOVE;
          away.lParam = MAKELPARAM(-32000, -32000);
          ::SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&away));
          ::SendMessageW(tip, TTM_POP, 0, 0);
          ::SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
        }
        if (state->OnClick) {
          auto handler = state->OnClick;
          handler();
        } else if (state->Menu && state->Menu->Menu()) {
          const POINT p = BelowButton(state->Id);
          state->Menu->Menu()->Popup(p.x, p.y, this);
        }
        if (tip && ::IsWindow(tip)) ::SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
      }
      result = TBDDRET_DEFAULT;
      return true;
    }
    return TSystemControl::NotifyReflect(header, result);
  }
  void WndProc(TWindowMessage& m) override {
    if (m.Msg == WM_NOTIFY && m.LParam) {
      auto* header = reinterpret_cast<NMHDR*>(m.LParam);
      if (header->code == static_cast<UINT>(TTN_GETDISPINFOW)) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(m.LParam);
        FTipText = AnsiTextToWide(TipOf(static_cast<int>(header->idFrom)));
        info->lpszText = FTipText.data();
        info->hinst = nullptr;
        m.Result = 0;
        return;
      }
    }
    TSystemControl::WndProc(m);
  }

 private:
  TButtonState* Find(int id) {
    for (auto& b : FButtons)
      if (b->Id == id) return b.get();
    return nullptr;
  }
  BYTE StateOf(const TButtonState& s) const {
    BYTE state = 0;
    if (s.Enabled) state |= TBSTATE_ENABLED;
    if (!s.Visible) state |= TBSTATE_HIDDEN;
    if (s.Down) state |= TBSTATE_CHECKED;
    return state;
  }
  // Buttons size themselves to their content until the bar makes them equal.
  // With captions hidden only a button without a picture shows its text: never an empty button.
  BYTE StyleOf(const TButtonState& s) const {
    BYTE extra = FEqualButtons ? 0 : BTNS_AUTOSIZE;
    if (FShowCaptions || s.Image < 0) extra |= BTNS_SHOWTEXT;
    switch (s.Style) {
      case TToolEntryStyle::Separator: case TToolEntryStyle::Divider: return BTNS_SEP;
      case TToolEntryStyle::Check: return BTNS_CHECK | extra;
      case TToolEntryStyle::DropDown: return BTNS_WHOLEDROPDOWN | extra;
      default: return BTNS_BUTTON | extra;
    }
  }
  int ImageOf(const TButtonState& s) const {
    if (s.Style == TToolEntryStyle::Separator || s.Style == TToolEntryStyle::Divider) return 8;
    return s.Image >= 0 ? s.Image : I_IMAGENONE;
  }
  void AppendButton(const TButtonState& s) {
    if (!HandleAllocated()) return;
    TBBUTTON button{};
    button.idCommand = s.Id;
    button.iBitmap = ImageOf(s);
    button.fsState = StateOf(s);
    button.fsStyle = StyleOf(s);
    std::wstring text = AnsiTextToWide(s.Caption);
    button.iString = text.empty() ? -1 : reinterpret_cast<INT_PTR>(text.c_str());
    ::SendMessageW(WindowHandle(), TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&button));
  }
  void Load() {
    if (!HandleAllocated()) return;
    HWND h = WindowHandle();
    ::SendMessageW(h, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Hidden captions hide only in list mode; the text of a button without a picture then sits
    // where its picture would.
    const LONG style = ::GetWindowLongW(h, GWL_STYLE);
    const bool list = FList || !FShowCaptions;
    if (((style & TBSTYLE_LIST) != 0) != list)
      ::SetWindowLongW(h, GWL_STYLE, list ? (style | TBSTYLE_LIST) : (style & ~static_cast<LONG>(TBSTYLE_LIST)));
    ::SendMessageW(h, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
    ::SendMessageW(h, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages));
    ::SendMessageW(h, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(FDisabledImages));
    ::SendMessageW(h, TB_SETBITMAPSIZE, 0, MAKELPARAM(FImageWidth, FImageHeight));
    while (::SendMessageW(h, TB_DELETEBUTTON, 0, 0)) {
    }
    for (auto& b : FButtons) AppendButton(*b);
    // The bar's own separators: 8 pixels.
    if (FButtonWidth > 0 && FButtonHeight > 0) ::SendMessageW(h, TB_SETBUTTONSIZE, 0, MAKELPARAM(FButtonWidth, FButtonHeight));
    ::InvalidateRect(h, nullptr, TRUE);
  }
  void DropImages() {
    if (HandleAllocated()) {
      ::SendMessageW(WindowHandle(), TB_SETIMAGELIST, 0, 0);
      ::SendMessageW(WindowHandle(), TB_SETDISABLEDIMAGELIST, 0, 0);
    }
    if (FImages) ::ImageList_Destroy(FImages);
    if (FDisabledImages) ::ImageList_Destroy(FDisabledImages);
    FImages = FDisabledImages = nullptr;
  }

  std::vector<std::shared_ptr<TButtonState>> FButtons;
  int FNextId = 1000;
  HIMAGELIST FImages = nullptr, FDisabledImages = nullptr;
  int FImageWidth = 16, FImageHeight = 16, FButtonWidth = 21, FButtonHeight = 21;
  bool FHasDisabled = true, FShowCaptions = false, FEqualButtons = false, FList = false;
  std::wstring FTipText;
};

class TButtonEntry final : public IToolEntry {
 public:
  TButtonEntry(TToolBarWindow& bar, std::shared_ptr<TButtonState> state) : FBar(bar), FState(state) {}
  bool IsAlive() const override { return !FState.expired(); }
  bool IsMenuItem() const override { return false; }
  void SetStyle(TToolEntryStyle style) override {
    Change([&](TButtonState& s) { s.Style = style; }, true);
  }
  void SetCaption(const std::string& caption) override {
    Change([&](TButtonState& s) { s.Caption = caption; }, false);
  }
  void SetHint(const std::string& hint) override {
    if (auto s = FState.lock()) s->Hint = hint;
  }
  // State flags only: a text or image set again makes the system bar lay out all its buttons.
  void SetEnabled(bool enabled) override {
    ChangeState([&](TButtonState& s) { s.Enabled = enabled; });
  }
  void SetVisible(bool visible) override {
    ChangeState([&](TButtonState& s) { s.Visible = visible; });
  }
  void SetDown(bool down) override {
    ChangeState([&](TButtonState& s) { s.Down = down; });
  }
  void SetIcon(const std::string& list, const std::string& sub, const std::string& disabledSub) override {
    if (auto s = FState.lock()) FBar.SetIcon(*s, list, sub, disabledSub);
  }
  void SetOnClick(std::function<void()> handler) override {
    if (auto s = FState.lock()) s->OnClick = std::move(handler);
  }
  void SetMenu(const std::vector<std::string>& captions, std::function<void(int)>) override {
    if (auto s = FState.lock()) s->Captions = captions;
  }
  int PopupMenu() override {
    auto s = FState.lock();
    return s ? FBar.Track(*s) : -1;
  }
  IToolEntryHost* SubMenu() override {
    auto s = FState.lock();
    if (!s) return nullptr;
    if (!s->Menu) s->Menu = std::make_unique<TToolMenuHolder>();
    return &s->Menu->Reset();
  }

 private:
  // A style change needs the button made again; the rest is set in place.
  void Change(const std::function<void(TButtonState&)>& work, bool rebuild) {
    auto s = FState.lock();
    if (!s) return;
    work(*s);
    if (rebuild)
      FBar.Reload();
    else
      FBar.Update(*s);
  }
  void ChangeState(const std::function<void(TButtonState&)>& work) {
    auto s = FState.lock();
    if (!s) return;
    work(*s);
    FBar.UpdateState(*s);
  }
  TToolBarWindow& FBar;
  std::weak_ptr<TButtonState> FState;
};

class TToolBarWidget final : public TInputWidget, public IToolBarWidget {
 public:
  TToolBarWidget() : TToolBarWidget(std::make_unique<TToolBarWindow>()) {}
  std::unique_ptr<IToolEntry> CreateEntry(bool menuItem) override {
    if (menuItem) return nullptr;
    return std::make_unique<TButtonEntry>(Bar(), Bar().AddButton());
  }
  void ClearButtons() override { Bar().ClearButtons(); }
  void SetButtonSize(int width, int height) override { Bar().SetButtonSize(width, height); }
  void SetImageSize(int width, int height) override { Bar().SetImageSize(width, height); }
  void SetHasDisabledImages(bool has) override { Bar().SetHasDisabledImages(has); }
  void SetShowCaptions(bool show) override { Bar().SetShowCaptions(show); }
  TExtent NeededSize() const override { return Bar().NeededSize(); }
  void SetPropertyText(const std::string& name, const std::string& text) override {
    if (name == "List") Bar().SetStyleBit(TBSTYLE_LIST, TextIsTrue(text));
    else if (name == "Flat") Bar().SetStyleBit(TBSTYLE_FLAT, TextIsTrue(text));
    else if (name == "Transparent") Bar().SetStyleBit(TBSTYLE_TRANSPARENT, TextIsTrue(text));
    else if (name == "Wrapable") Bar().SetStyleBit(TBSTYLE_WRAPABLE, TextIsTrue(text));
    else if (name == "EdgeBorders" || name == "EdgeInner" || name == "EdgeOuter") return;  // the bar draws no edges
    else TInputWidget::SetPropertyText(name, text);
  }
  void AllocateHandle() override {
    TInputWidget::AllocateHandle();
    Bar().Reload();
  }
  TToolBarWindow& Window() const { return Bar(); }

 private:
  explicit TToolBarWidget(std::unique_ptr<TToolBarWindow> bar) : TInputWidget(std::move(bar)) {}
  TToolBarWindow& Bar() const { return static_cast<TToolBarWindow&>(*FControl); }
};

// ---- navigation bar -------------------------------------------------------------------------------

// The system's page scroller around the scrolled bar; its steps snap from button to button along
// its own direction.
class TPageScroller : public TSystemControl {
 public:
  TPageScroller() : TSystemControl(WC_PAGESCROLLERA, PGS_HORZ) {}
  bool Vertical = false;
  TToolBarWindow* Bar = nullptr;

  void Attach() {
    if (!HandleAllocated() || !Bar || !Bar->HandleAllocated()) return;
    ::SendMessageW(WindowHandle(), PGM_SETCHILD, 0, reinterpret_cast<LPARAM>(Bar->WindowHandle()));
    ::SendMessageW(WindowHandle(), PGM_RECALCSIZE, 0, 0);
  }
  void ScrollTo(int position) {
    if (HandleAllocated()) ::SendMessageW(WindowHandle(), PGM_SETPOS, 0, position);
  }
  std::vector<TNavButtonSpan> Spans() const {
    std::vector<TNavButtonSpan> spans;
    if (!Bar || !Bar->HandleAllocated()) return spans;
    const int count = static_cast<int>(::SendMessageW(Bar->WindowHandle(), TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      RECT r{};
      ::SendMessageW(Bar->WindowHandle(), TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
      spans.push_back(Vertical ? TNavButtonSpan{r.top, r.bottom - r.top} : TNavButtonSpan{r.left, r.right - r.left});
    }
    return spans;
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TSystemControl::CreateParams(params);
    params.Style = (params.Style & ~(PGS_HORZ | PGS_VERT)) | (Vertical ? PGS_VERT : PGS_HORZ);
  }
  bool NotifyReflect(NMHDR& header, LRESULT& result) override {
    if (header.code == static_cast<UINT>(PGN_CALCSIZE)) {
      auto& calc = reinterpret_cast<NMPGCALCSIZE&>(header);
      const TExtent need = Bar ? Bar->NeededSize() : TExtent{};
      if (calc.dwFlag == PGF_CALCWIDTH) calc.iWidth = need.Width;
      else calc.iHeight = need.Height;
      result = 0;
      return true;
    }
    if (header.code == static_cast<UINT>(PGN_SCROLL)) {
      auto& scroll = reinterpret_cast<NMPGSCROLL&>(header);
      const bool forward = scroll.iDir == PGF_SCROLLDOWN || scroll.iDir == PGF_SCROLLRIGHT;
      const int position = Vertical ? scroll.iYpos : scroll.iXpos;
      const int cross = Vertical ? scroll.iXpos : scroll.iYpos;
      const TExtent need = Bar ? Bar->NeededSize() : TExtent{};
      const int border = static_cast<int>(::SendMessageW(WindowHandle(), PGM_GETBORDER, 0, 0));
      const int arrow = static_cast<int>(::SendMessageW(WindowHandle(), PGM_GETBUTTONSIZE, 0, 0));
      const int delta = NavBarSnapDelta(Spans(), position, cross, Vertical ? need.Width : need.Height,
                                        forward ? scroll.iScroll : -scroll.iScroll, border + 4, arrow);
      scroll.iScroll = delta < 0 ? -delta : delta;
      result = 0;
      return true;
    }
    return TSystemControl::NotifyReflect(header, result);
  }
};

class TNavBarWidget final : public TInputWidget, public INavBarWidget {
 public:
  TNavBarWidget() : TInputWidget(std::make_unique<TFrame>()) {}
  ~TNavBarWidget() override {
    // The bars go before their scroller and the frame.
    FScrolled.reset();
    FFixed.reset();
    FPager.reset();
  }
  IToolBarWidget* FixedBar(bool create) override {
    if (!FFixed && create) {
      FFixed = std::make_unique<TToolBarWidget>();
      FFixed->Window().SetAlign(FVertical ? alTop : alLeft);
      FFixed->SetParentWidget(FBase.get());
      FFixed->SetVisible(true);
    }
    return FFixed.get();
  }
  IToolBarWidget* ScrolledBar(bool create) override {
    if (!FScrolled && create) {
      auto pager = std::make_unique<TPageScroller>();
      FPagerWindow = pager.get();
      FPagerWindow->Vertical = FVertical;
      FPager = WrapFormsControl(std::move(pager));
      FPagerWindow->SetAlign(alClient);
      FPager->SetParentWidget(FBase.get());
      FScrolled = std::make_unique<TToolBarWidget>();
      FPagerWindow->Bar = &FScrolled->Window();
      FScrolled->SetParentWidget(FPager.get());
      FPager->SetVisible(true);
      FScrolled->SetVisible(true);
    }
    return FScrolled.get();
  }
  void SetVertical(bool vertical) override {
    FVertical = vertical;
    for (auto* bar : {FFixed.get(), FScrolled.get()})
      if (bar) bar->SetPropertyText("Wrapable", vertical ? "True" : "False");
  }
  void ScrollToButton(int index) override {
    if (!FPagerWindow) return;
    const auto spans = FPagerWindow->Spans();
    if (index >= 0 && index < static_cast<int>(spans.size())) FPagerWindow->ScrollTo(spans[static_cast<size_t>(index)].Start);
  }
  TExtent EqualizeButtons() override {
    TExtent largest{};
    for (auto* bar : {FFixed.get(), FScrolled.get()})
      if (bar) {
        const TExtent e = bar->Window().LargestButton();
        largest.Width = std::max(largest.Width, e.Width);
        largest.Height = std::max(largest.Height, e.Height);
      }
    if (largest.Width <= 0) return largest;
    for (auto* bar : {FFixed.get(), FScrolled.get()})
      if (bar) bar->Window().EqualButtons(largest.Width, largest.Height);
    // The fixed bar takes its side of the frame: as long as its buttons along the bar.
    if (FFixed) {
      const TExtent need = FFixed->Window().NeededSize();
      if (FVertical && need.Height > 0) FFixed->Window().SetHeight(need.Height);
      if (!FVertical && need.Width > 0) FFixed->Window().SetWidth(need.Width);
    }
    if (FPagerWindow) FPagerWindow->Attach();
    return largest;
  }
  void AllocateHandle() override {
    TInputWidget::AllocateHandle();
    for (auto* bar : {FFixed.get(), FScrolled.get()})
      if (bar) {
        bar->SetVisible(true);
        bar->AllocateHandle();
      }
    if (FPager) FPager->AllocateHandle();
    if (FPagerWindow) FPagerWindow->Attach();
  }

 private:
  bool FVertical = false;
  std::unique_ptr<IControlWidget> FPager;
  TPageScroller* FPagerWindow = nullptr;
  std::unique_ptr<TToolBarWidget> FFixed, FScrolled;
};

// ---- read-only rich text --------------------------------------------------------------------------

// The rich-edit library from the system folder only.
bool LoadRichEditLibrary() {
  static const bool loaded = [] {
    return ::LoadLibraryExW(L"msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr;
  }();
  return loaded;
}

// Our own texts, shown read-only: no OLE callback (so no embedded object is ever made), no link
// detection and no link notifications (so nothing opens itself), only the resize request.
class TRichTextBox : public TSystemControl {
 public:
  TRichTextBox()
      : TSystemControl(LoadRichEditLibrary() ? "RICHEDIT50W" : "EDIT", ES_MULTILINE | ES_READONLY, 0) {
    SetTabStop(false);
  }
  std::string Text;
  bool Grayed = false;
  std::function<void(int)> OnResizeRequest;

  void Load() {
    if (!HandleAllocated()) return;
    HWND h = WindowHandle();
    ::SendMessageW(h, EM_AUTOURLDETECT, FALSE, 0);
    ::SendMessageW(h, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
    ::SendMessageW(h, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(::GetSysColor(COLOR_BTNFACE)));
    const bool rich = Text.rfind("{\\rtf", 0) == 0;
    SETTEXTEX set{ST_DEFAULT, CP_ACP};
    ::SendMessageW(h, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(Text.c_str()));
    if (!rich) {
      CHARFORMAT2W format{};
      format.cbSize = sizeof format;
      format.dwMask = CFM_COLOR;
      format.crTextColor = ::GetSysColor(Grayed ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
      ::SendMessageW(h, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&format));
    }
  }
  void RequestResize() {
    if (HandleAllocated()) ::SendMessageW(WindowHandle(), EM_REQUESTRESIZE, 0, 0);
  }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    Load();
    if (OnResizeRequest) RequestResize();
  }
  bool NotifyReflect(NMHDR& header, LRESULT& result) override {
    if (header.code == static_cast<UINT>(EN_REQUESTRESIZE)) {
      const auto& request = reinterpret_cast<const REQRESIZE&>(header);
      if (OnResizeRequest) OnResizeRequest(request.rc.bottom - request.rc.top);
      result = 0;
      return true;
    }
    return TSystemControl::NotifyReflect(header, result);
  }
};

class TRichTextWidget final : public TInputWidget, public IRichTextWidget {
 public:
  TRichTextWidget() : TRichTextWidget(std::make_unique<TRichTextBox>()) {}
  void SetRichText(const std::string& text, bool grayed) override {
    Box().Text = text;
    Box().Grayed = grayed;
    Box().Load();
  }
  void RequestResize() override { Box().RequestResize(); }
  void SetOnResizeRequest(std::function<void(int)> handler) override { Box().OnResizeRequest = std::move(handler); }
  // The caption goes in as rich text, not as the window text.
  void SetCaption(const std::string&) override {}

 private:
  explicit TRichTextWidget(std::unique_ptr<TRichTextBox> box) : TInputWidget(std::move(box)) {}
  TRichTextBox& Box() const { return static_cast<TRichTextBox&>(*FControl); }
};

// ---- icon ---------------------------------------------------------------------------------------

class TIconView : public TCustomControl {
 public:
  ~TIconView() override = default;
  void SetIconList(const std::string& list) {
    FIcon = list.empty() ? nullptr : skins::LoadNamedIconFromList(list, std::string(), true);
    Invalidate();
  }
  TColor Background = clBtnFace;
  HICON Icon() const { return FIcon; }

 protected:
  void EraseBackground(HDC) override {}
  void Paint(HDC dc, const RECT& client) override {
    TUniqueGdiObject brush(::CreateSolidBrush(ColorToRGB(Background)));
    ::FillRect(dc, &client, static_cast<HBRUSH>(brush.get()));
    if (FIcon)
      ::DrawIconEx(dc, 0, 0, FIcon, client.right - client.left, client.bottom - client.top, 0, nullptr, DI_NORMAL);
  }

 private:
  HICON FIcon = nullptr;  // borrowed from the image-source cache
};

class TIconWidget final : public TInputWidget, public IIconWidget {
 public:
  TIconWidget() : TIconWidget(std::make_unique<TIconView>()) {}
  void SetIconList(const std::string& list) override { View().SetIconList(list); }
  void SetBackground(const std::string& color) override {
    TColor value = clBtnFace;
    if (!color.empty()) {
      try {
        value = ColorFromText(color);
      } catch (const std::exception&) {
        // An unknown colour text keeps the button face.
      }
    }
    View().Background = value;
    View().Invalidate();
  }

 private:
  explicit TIconWidget(std::unique_ptr<TIconView> view) : TInputWidget(std::move(view)) {}
  TIconView& View() const { return static_cast<TIconView&>(*FControl); }
};

// ---- status line --------------------------------------------------------------------------------

class TStatusLine : public TCustomControl {
 public:
  TStatusLine() {
    FListener = Application().AddHintListener([this](const std::string& hint) {
      FText = AnsiTextToWide(StatusLineText(hint));
      Invalidate();
    });
  }
  ~TStatusLine() override { Application().RemoveHintListener(FListener); }
  const std::wstring& Text() const { return FText; }

 protected:
  void Paint(HDC dc, const RECT& client) override {
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    RECT r = client;
    r.left += 2, r.right -= 2;
    const HGDIOBJ old = ::SelectObject(dc, Font().Handle());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    ::DrawTextW(dc, FText.c_str(), static_cast<int>(FText.size()), &r,
                DT_WORD_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    ::SelectObject(dc, old);
  }

 private:
  std::wstring FText;
  int FListener = 0;
};

}  // namespace

// ---- menu holder ----------------------------------------------------------------------------------

TToolMenuHolder::TToolMenuHolder() = default;
TToolMenuHolder::~TToolMenuHolder() = default;

IToolEntryHost& TToolMenuHolder::Reset() {
  FHost.reset();
  FMenu.reset();
  FAlive = std::make_shared<int>(0);
  FMenu = std::make_unique<TPopupMenu>();
  FMenu->SetAutoPopup(true);
  FHost = std::make_unique<TMenuHost>(&FMenu->Items(), FAlive);
  return *FHost;
}

std::string ToolTipText(const std::string& caption, const std::string& hint, bool captionDrawn) {
  std::string name;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;  // "&&" stands for one "&"
    else if (caption[i] == '&') continue;
    name += caption[i];
  }
  if (hint.empty()) return name;
  if (captionDrawn || name.empty() || hint.rfind(name, 0) == 0) return hint;
  return name + ": " + hint;
}

std::unique_ptr<IControlWidget> CreateToolBarWidget(const std::string& kind) {
  if (kind == "toolbar") return std::make_unique<TToolBarWidget>();
  if (kind == "navbar") return std::make_unique<TNavBarWidget>();
  if (kind == "richedit") return std::make_unique<TRichTextWidget>();
  if (kind == "icon") return std::make_unique<TIconWidget>();
  if (kind == "statusbar") return WrapFormsControl(std::make_unique<TStatusLine>());
  return nullptr;
}
