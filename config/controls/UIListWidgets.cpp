#include "config/controls/UIListWidgets.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "config/controls/BOM_UI_ListView.h"
#include "config/controls/BOM_UI_TreeView.h"
#include "config/controls/UIControlWidgets.h"
#include "config/forms/StdCtrls.h"
#include "objectmodel/IconImages.h"
#include "skins/ImageSources.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"

namespace {

constexpr UINT_PTR kDragTimer = 1;
constexpr UINT_PTR kGroupTimer = 2;
constexpr UINT_PTR kChangeTimer = 3;
constexpr UINT kDragInterval = 75;

// The system list's own Unicode procedure: texts go in as UTF-16 whatever the window's own
// character set (GetClassInfoW once; without it nothing is sent).
WNDPROC ListViewUnicodeProc() {
  static WNDPROC proc = [] {
    WNDCLASSW wc{};
    return ::GetClassInfoW(nullptr, WC_LISTVIEWW, &wc) ? wc.lpfnWndProc : nullptr;
  }();
  return proc;
}

bool TextIsTrue(const std::string& text) {
  return text == "True" || text == "-1" || text == "1" || text == "true";
}

// One check image of the six (unchecked, checked, mixed; then the same disabled) at a size:
// the visual style's check box when there is one, else the classic check box drawn here.
HICON MakeCheckIcon(int position, int size) {
  static const int themedStates[] = {1, 5, 9, 4, 8, 12};  // CBS_* states
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP color = ::CreateCompatibleBitmap(screen, size, size);
  HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, color);
  RECT r{0, 0, size, size};
  ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOW));
  bool drawn = false;
  if (::IsThemeActive() && ::IsAppThemed())
    if (HTHEME theme = ::OpenThemeData(nullptr, L"Button")) {
      drawn = SUCCEEDED(
          ::DrawThemeBackground(theme, dc, 3 /* BP_CHECKBOX */, themedStates[position], &r, nullptr));
      ::CloseThemeData(theme);
    }
  if (!drawn) {
    RECT box{1, 1, size - 1, size - 1};
    UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
    if (position % 3 == 1) state |= DFCS_CHECKED;
    if (position % 3 == 2) state |= DFCS_CHECKED | DFCS_BUTTON3STATE;
    if (position >= 3) state |= DFCS_INACTIVE;
    ::DrawFrameControl(dc, &box, DFC_BUTTON, state);
  }
  ::SelectObject(dc, mask);
  ::PatBlt(dc, 0, 0, size, size, BLACKNESS);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(color);
  ::DeleteObject(mask);
  return icon;
}

HIMAGELIST MakeCheckImages(int count, int dpi) {
  const int size = ::MulDiv(::GetSystemMetrics(SM_CXSMICON), dpi, 96);
  HIMAGELIST list = ::ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, count, 2);
  for (int i = 0; i < count; ++i) {
    // The tree's row of three starts with a second unchecked image (state 1 and 2 of three).
    const int position = count == 3 ? (i == 2 ? 1 : 0) : i;
    TUniqueIcon icon(MakeCheckIcon(position, size));
    ImageListAddIcon(list, icon.get());
  }
  return list;
}

// The icon texts the slots of an image list show. A text read before is put in again from the
// bitmaps of its last reading instead of read and converted again, and a text that gives no icon
// gets a blank from bitmaps too: under Wine every icon made or put into a list costs several
// server calls, and a list of rules holds one slot per row, most of them of one text. (A copy
// within the list would be cheaper still, but Wine's copy drops the alpha.)
class TIconSlots {
 public:
  int Add(HIMAGELIST list, const std::string& text) {
    if (!list) return -1;
    if (auto read = FRead.find(text); read != FRead.end())
      if (const int index = AddPicture(list, read->second); index >= 0) return index;
    HICON icon = text.empty() ? nullptr : skins::LoadNamedIconFromList(text, std::string(), true);
    if (!icon) return AddBlank(list);
    const int index = ImageListAddIcon(list, icon);
    if (index >= 0) Keep(list, text, icon);
    return index;
  }
  // The slot keeps its picture when the text gives no icon.
  void Replace(HIMAGELIST list, int index, const std::string& text) {
    if (!list || index < 0) return;
    HICON icon = text.empty() ? nullptr : skins::LoadNamedIconFromList(text, std::string(), true);
    if (icon && ImageListReplaceIcon(list, index, icon) >= 0) Keep(list, text, icon);
  }
  // For a new, empty list (its size may differ).
  void Clear() {
    FRead.clear();
    FBlank = TPicture();
  }

 private:
  struct TPicture {
    TUniqueGdiObject Color, Mask;
  };
  static int AddPicture(HIMAGELIST list, const TPicture& picture) {
    return ::ImageList_Add(list, static_cast<HBITMAP>(picture.Color.get()), static_cast<HBITMAP>(picture.Mask.get()));
  }
  // An empty slot keeps the indexes of the rows in step: black, and transparent all over.
  int AddBlank(HIMAGELIST list) {
    int width = 0, height = 0;
    ::ImageList_GetIconSize(list, &width, &height);
    if (!FBlank.Color && width > 0 && height > 0) {
      BITMAPINFO info{};
      info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      FBlank.Color.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
      const std::vector<BYTE> ones(static_cast<size_t>((width + 15) / 16 * 2 * height), 0xFF);
      FBlank.Mask.reset(::CreateBitmap(width, height, 1, 1, ones.data()));
    }
    if (FBlank.Color && FBlank.Mask)
      if (const int index = AddPicture(list, FBlank); index >= 0) return index;
    const int size = 16;
    TUniqueIcon blank(::CreateIcon(nullptr, size, size, 1, 1, std::vector<BYTE>(size * size / 8, 0xFF).data(),
                                   std::vector<BYTE>(size * size / 8, 0).data()));
    return ImageListAddIcon(list, blank.get());
  }
  // The icon's bitmaps at the list's size, as the list converts an icon it is given. A
  // monochrome icon is read again each time.
  void Keep(HIMAGELIST list, const std::string& text, HICON icon) {
    FRead.erase(text);
    int width = 0, height = 0;
    ::ImageList_GetIconSize(list, &width, &height);
    TUniqueIcon fitted(static_cast<HICON>(::CopyImage(icon, IMAGE_ICON, width, height, LR_COPYFROMRESOURCE)));
    ICONINFO info{};
    if (!fitted || !::GetIconInfo(fitted.get(), &info)) return;
    TPicture picture;
    picture.Color.reset(info.hbmColor);
    picture.Mask.reset(info.hbmMask);
    if (picture.Color && picture.Mask) FRead[text] = std::move(picture);
  }
  std::unordered_map<std::string, TPicture> FRead;
  TPicture FBlank;
};

// The list widgets paint their own background: a colour goes to the system control too.
class TWrappedWidget : public TForwardingWidget {
 public:
  explicit TWrappedWidget(std::unique_ptr<TWinControl> owned) : TForwardingWidget(std::move(owned)) {}
  TWinControl& Win() const { return static_cast<TWinControl&>(*FControl); }

  bool IsWindowed() const override { return true; }
  void SetColor(TColor c) override {
    FBase->SetColor(c);
    if (HWND h = Handle()) ::SendMessageW(h, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(c)));
    FBase->Invalidate();
  }

 protected:
  HWND Handle() const { return Window(); }
};

// ---- the report list --------------------------------------------------------------------------

class TReportList : public TSystemControl {
 public:
  TReportList()
      : TSystemControl(WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | LVS_SINGLESEL) {
    SetTabStop(true);
    SetBounds(0, 0, 250, 150);
  }
  ~TReportList() override {
    if (FStates) ::ImageList_Destroy(FStates);
    if (FIcons) ::ImageList_Destroy(FIcons);
  }
  IListViewEvents* Events = nullptr;
  int DragRow = -1;
  bool Dragging = false;
  bool EnterPressed = false;  // the list itself took the press of the Enter key now held
  bool WantsEnter = false;    // Enter opens the focused row (the list has a double-click command)
  bool DragAccepted = false;
  HIMAGELIST FStates = nullptr;
  HIMAGELIST FIcons = nullptr;
  TIconSlots FIconSlots;

  HWND H() const { return HandleAllocated() ? WindowHandle() : nullptr; }
  void ApplyImages() {
    if (HWND h = H()) {
      ::SendMessageW(h, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(FStates));
      ::SendMessageW(h, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FIcons));
    }
  }
  void SetStyleBit(DWORD bit, bool on) {
    const DWORD style = on ? (ExtraStyle() | bit) : (ExtraStyle() & ~bit);
    SetExtraStyle(style, 0);
    if (HWND h = H()) {
      const LONG_PTR now = ::GetWindowLongPtrW(h, GWL_STYLE);
      ::SetWindowLongPtrW(h, GWL_STYLE,
                          on ? (now | static_cast<LONG_PTR>(bit)) : (now & ~static_cast<LONG_PTR>(bit)));
    }
  }
  void SetExStyleBit(DWORD bit, bool on) {
    FExStyle = on ? (FExStyle | bit) : (FExStyle & ~bit);
    if (HWND h = H()) ::SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, bit, on ? bit : 0);
  }
  DWORD FExStyle = LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP | LVS_EX_LABELTIP;
  // The columns that size themselves; the last of the list fills the width the others leave,
  // again whenever the list's width changes (a list made on a hidden page starts narrow).
  std::vector<bool> AutoColumns;
  void FitLastAutoColumn() {
    HWND h = H();
    HWND header = h ? reinterpret_cast<HWND>(::SendMessageW(h, LVM_GETHEADER, 0, 0)) : nullptr;
    const int count = header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    if (count <= 0 || static_cast<int>(AutoColumns.size()) < count || !AutoColumns[static_cast<size_t>(count - 1)])
      return;
    ::SendMessageW(h, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(count - 1), static_cast<LPARAM>(LVSCW_AUTOSIZE_USEHEADER));
  }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    // The list tells in UTF-16 (the forms ask their controls for ANSI notifications): a name typed
    // into its rename box would reach us with every character beyond the code page made "?".
    ::SendMessageW(WindowHandle(), CCM_SETUNICODEFORMAT, TRUE, 0);
    ::SendMessageW(WindowHandle(), LVM_SETEXTENDEDLISTVIEWSTYLE, ~0u, FExStyle);
    ApplyImages();
    if (Events) Events->ListWindowCreated();
  }
  void WndProc(TWindowMessage& m) override {
    switch (m.Msg) {
      case WM_KEYUP: {
        // An Enter whose press went elsewhere (the field that ends a rename, a menu that it
        // chose from) is no Enter for the list: its release alone opens nothing.
        const bool ownEnter = EnterPressed;
        if (m.WParam == VK_RETURN) EnterPressed = false;
        TSystemControl::WndProc(m);
        if (Events && (m.WParam != VK_RETURN || ownEnter)) Events->ListKeyUp(static_cast<uint16_t>(m.WParam));
        return;
      }
      case WM_KILLFOCUS:
        EnterPressed = false;
        break;
      case WM_GETDLGCODE: {
        // A list that opens its row on Enter takes the key itself, not as the form's default
        // button.
        const MSG* message = reinterpret_cast<const MSG*>(m.LParam);
        if (WantsEnter && message && message->message == WM_KEYDOWN && message->wParam == VK_RETURN) {
          m.Result = DLGC_WANTMESSAGE;
          return;
        }
        break;
      }
      case WM_TIMER:
        if (m.WParam == kDragTimer) {
          DragScrollStep();
          return;
        }
        break;
      case WM_MOUSEMOVE:
        if (Dragging) {
          TrackDrag(GET_X_LPARAM_(m.LParam), GET_Y_LPARAM_(m.LParam));
          return;
        }
        break;
      case WM_LBUTTONUP:
        if (Dragging) {
          EndDrag(true, GET_X_LPARAM_(m.LParam), GET_Y_LPARAM_(m.LParam));
          return;
        }
        break;
      case WM_CAPTURECHANGED:
        if (Dragging && reinterpret_cast<HWND>(m.LParam) != WindowHandle()) EndDrag(false, 0, 0);
        break;
      case WM_KEYDOWN:
        if (m.WParam == VK_RETURN) EnterPressed = true;
        if (Dragging && m.WParam == VK_ESCAPE) {
          EndDrag(false, 0, 0);
          return;
        }
        break;
      case WM_NOTIFY: {
        // The header's notifications come to the list itself.
        TSystemControl::WndProc(m);
        auto* header = reinterpret_cast<NMHDR*>(m.LParam);
        if (header && Events && (header->code == HDN_ITEMCHANGEDW || header->code == HDN_ITEMCHANGEDA)) {
          auto* change = reinterpret_cast<NMHEADERW*>(m.LParam);
          if (change->pitem && (change->pitem->mask & HDI_WIDTH))
            Events->ListColumnResized(
                change->iItem, static_cast<int>(::SendMessageW(WindowHandle(), LVM_GETCOLUMNWIDTH,
                                                               static_cast<WPARAM>(change->iItem), 0)));
        }
        return;
      }
      case WM_THEMECHANGED:
        TSystemControl::WndProc(m);
        if (Events) Events->ListThemeChanged();
        return;
      case WM_SIZE:
        TSystemControl::WndProc(m);
        FitLastAutoColumn();
        return;
      default:
        break;
    }
    TSystemControl::WndProc(m);
  }
  bool NotifyReflect(NMHDR& header, LRESULT& result) override {
    if (!Events) return TSystemControl::NotifyReflect(header, result);
    switch (header.code) {
      case LVN_ITEMCHANGED: {
        auto& change = reinterpret_cast<NMLISTVIEW&>(header);
        if ((change.uChanged & LVIF_STATE) && ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) &&
            change.iItem >= 0)
          Events->ListSelectItem(change.iItem, (change.uNewState & LVIS_SELECTED) != 0);
        result = 0;
        return true;
      }
      case NM_CLICK: {
        auto& click = reinterpret_cast<NMITEMACTIVATE&>(header);
        Events->ListClick(click.ptAction.x, click.ptAction.y);
        result = 0;
        return true;
      }
      case NM_DBLCLK:
        Events->ListDoubleClick();
        result = 0;
        return true;
      case LVN_DELETEALLITEMS:
        // Nothing is kept per row in the system list: no deletion notice for each of them.
        result = TRUE;
        return true;
      case LVN_COLUMNCLICK:
        Events->ListColumnClick(reinterpret_cast<NMLISTVIEW&>(header).iSubItem);
        result = 0;
        return true;
      case LVN_BEGINLABELEDITA:
      case LVN_BEGINLABELEDITW:
        // Only a list that allows renaming has the label-editing style at all.
        result = FALSE;
        return true;
      case LVN_ENDLABELEDITA:
      case LVN_ENDLABELEDITW: {
        // The row's text follows the element's new name by itself: the system list never keeps
        // what was typed (a refused name goes back to the old one).
        std::string text;
        bool typed = false;
        if (header.code == LVN_ENDLABELEDITW) {
          const auto& edit = reinterpret_cast<NMLVDISPINFOW&>(header);
          if ((typed = edit.item.pszText != nullptr)) text = WideToAnsiText(edit.item.pszText);
          if (typed) Events->ListLabelEdited(edit.item.iItem, text);
        } else {
          const auto& edit = reinterpret_cast<NMLVDISPINFOA&>(header);
          if ((typed = edit.item.pszText != nullptr)) text = edit.item.pszText;
          if (typed) Events->ListLabelEdited(edit.item.iItem, text);
        }
        result = FALSE;
        return true;
      }
      case LVN_BEGINDRAG:
        DragRow = reinterpret_cast<NMLISTVIEW&>(header).iItem;
        Dragging = true;
        DragAccepted = false;
        ::SetCapture(WindowHandle());
        Events->ListStartDrag();
        result = 0;
        return true;
      case LVN_GETINFOTIPW: {
        auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(header);
        const std::wstring text = AnsiTextToWide(Events->ListInfoTip(tip.iItem));
        if (tip.pszText && tip.cchTextMax > 0) {
          const size_t n = std::min(text.size(), static_cast<size_t>(tip.cchTextMax - 1));
          std::copy_n(text.c_str(), n, tip.pszText);
          tip.pszText[n] = L'\0';
        }
        result = 0;
        return true;
      }
      case NM_CUSTOMDRAW: {
        auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(header);
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
          result = CDRF_NOTIFYITEMDRAW;
          return true;
        }
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
          TColor color = clBlack;
          if (Events->ListRowColor(static_cast<int>(draw.nmcd.dwItemSpec), color))
            draw.clrText = ColorToRGB(color);
          result = CDRF_DODEFAULT;
          return true;
        }
        result = CDRF_DODEFAULT;
        return true;
      }
      default:
        return TSystemControl::NotifyReflect(header, result);
    }
  }

 private:
  static int GET_X_LPARAM_(LPARAM l) { return static_cast<int>(static_cast<short>(LOWORD(l))); }
  static int GET_Y_LPARAM_(LPARAM l) { return static_cast<int>(static_cast<short>(HIWORD(l))); }
  int RowAt(int x, int y) const {
    LVHITTESTINFO hit{};
    hit.pt = {x, y};
    return static_cast<int>(::SendMessageW(WindowHandle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  }
  void SetDropHighlight(int row) {
    LVITEMW item{};
    item.stateMask = LVIS_DROPHILITED;
    item.state = 0;
    ::SendMessageW(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(&item));
    if (row < 0) return;
    item.state = LVIS_DROPHILITED;
    ::SendMessageW(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
  }
  void TrackDrag(int x, int y) {
    const int row = RowAt(x, y);
    DragAccepted = Events && Events->ListDragOver(row);
    SetDropHighlight(DragAccepted ? row : -1);
    ::SetCursor(::LoadCursorA(nullptr, DragAccepted ? IDC_ARROW : IDC_NO));
  }
  void EndDrag(bool drop, int x, int y) {
    Dragging = false;
    if (::GetCapture() == WindowHandle()) ::ReleaseCapture();
    if (drop && Events) {
      const int row = RowAt(x, y);
      if (Events->ListDragOver(row)) Events->ListDragDrop(row);
    }
    if (Events) Events->ListEndDrag();
  }
  void DragScrollStep() {
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(WindowHandle(), &p);
    RECT r{};
    ::GetClientRect(WindowHandle(), &r);
    if (p.y < r.top)
      ::SendMessageW(WindowHandle(), WM_VSCROLL, SB_LINEUP, 0);
    else if (p.y >= r.bottom)
      ::SendMessageW(WindowHandle(), WM_VSCROLL, SB_LINEDOWN, 0);
  }
};

class TListViewWidget final : public TWrappedWidget, public IListViewWidget {
 public:
  TListViewWidget() : TListViewWidget(std::make_unique<TReportList>()) {}

  void SetPropertyText(const std::string& name, const std::string& text) override {
    TReportList& list = List();
    const bool on = TextIsTrue(text);
    if (name == "GridLines")
      list.SetExStyleBit(LVS_EX_GRIDLINES, on);
    else if (name == "RowSelect")
      list.SetExStyleBit(LVS_EX_FULLROWSELECT, on);
    else if (name == "HideSelection")
      list.SetStyleBit(LVS_SHOWSELALWAYS, !on);
    else if (name == "ShowColumnHeaders")
      list.SetStyleBit(LVS_NOCOLUMNHEADER, !on);
    else if (name == "MultiSelect")
      list.SetStyleBit(LVS_SINGLESEL, !on);
    else if (name == "ColumnClick")
      list.SetStyleBit(LVS_NOSORTHEADER, !on);
    else if (name == "OpensOnEnter")
      list.WantsEnter = on;
    else if (name == "BorderStyle") {
      if (HWND h = Handle()) {
        const LONG_PTR ex = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
        ::SetWindowLongPtrW(h, GWL_EXSTYLE,
                            text == "bsNone" ? (ex & ~WS_EX_CLIENTEDGE) : (ex | WS_EX_CLIENTEDGE));
        ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      }
    } else if (name == "SortType" || name == "DragMode") {
      // Sorting is the control's own; drags start from the list's own notification.
    } else {
      SetCommonProperty(name, text);
    }
  }
  void AllocateHandle() override {
    TWrappedWidget::AllocateHandle();
    List().ApplyImages();
  }

  // IListViewWidget
  void SetEvents(IListViewEvents* events) override { List().Events = events; }
  void BeginUpdate() override {
    if (FUpdates++ == 0)
      if (HWND h = Handle()) ::SendMessageW(h, WM_SETREDRAW, FALSE, 0);
  }
  void EndUpdate() override {
    if (FUpdates > 0 && --FUpdates == 0)
      if (HWND h = Handle()) {
        ::SendMessageW(h, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(h, nullptr, TRUE);
      }
  }
  void SetColumns(int count) override {
    HWND h = Handle();
    if (!h) return;
    while (::SendMessageW(h, LVM_DELETECOLUMN, 0, 0)) {
    }
    List().AutoColumns.clear();
    for (int i = 0; i < count; ++i) {
      LVCOLUMNW column{};
      column.mask = LVCF_WIDTH | LVCF_TEXT;
      column.cx = 50;
      column.pszText = const_cast<wchar_t*>(L"");
      ::SendMessageW(h, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
  }
  void SetColumnWidth(int column, int width) override {
    if (HWND h = Handle())
      ::SendMessageW(h, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0));
  }
  int GetColumnWidth(int column) const override {
    HWND h = Handle();
    return h ? static_cast<int>(::SendMessageW(h, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0)) : 0;
  }
  void SetColumnCaption(int column, const std::string& caption) override {
    HWND h = Handle();
    if (!h) return;
    const std::wstring text = AnsiTextToWide(caption);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = const_cast<wchar_t*>(text.c_str());
    ::SendMessageW(h, LVM_SETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
  }
  void SetColumnAlignment(int column, TUIColumnAlignment alignment) override {
    HWND h = Handle();
    if (!h || column == 0) return;  // the first column is always left-aligned by the system
    LVCOLUMNW c{};
    c.mask = LVCF_FMT;
    c.fmt = alignment == TUIColumnAlignment::Right    ? LVCFMT_RIGHT
            : alignment == TUIColumnAlignment::Center ? LVCFMT_CENTER
                                                      : LVCFMT_LEFT;
    ::SendMessageW(h, LVM_SETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
  }
  void SetColumnAutoSize(int column, bool autoSize) override {
    if (column < 0) return;
    std::vector<bool>& autoColumns = List().AutoColumns;
    if (autoColumns.size() <= static_cast<size_t>(column)) autoColumns.resize(static_cast<size_t>(column) + 1, false);
    autoColumns[static_cast<size_t>(column)] = autoSize;
    if (autoSize)
      if (HWND h = Handle())
        ::SendMessageW(h, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column),
                       static_cast<LPARAM>(LVSCW_AUTOSIZE_USEHEADER));
  }
  void InsertRow(int index) override {
    HWND h = Handle();
    if (!h) return;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = index;
    item.iImage = -1;
    item.pszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(h, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  void DeleteRow(int index) override {
    if (HWND h = Handle()) ::SendMessageW(h, LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
  }
  void ClearRows() override {
    if (HWND h = Handle()) ::SendMessageW(h, LVM_DELETEALLITEMS, 0, 0);
  }
  int GetRowCount() const override {
    HWND h = Handle();
    return h ? static_cast<int>(::SendMessageW(h, LVM_GETITEMCOUNT, 0, 0)) : 0;
  }
  void ReorderRows(const std::vector<int>& newIndexOfOld) override {
    HWND h = Handle();
    if (!h) return;
    // Each row carries its old index; the system sorts by the new one, so states go along.
    for (size_t i = 0; i < newIndexOfOld.size(); ++i) {
      LVITEMW item{};
      item.mask = LVIF_PARAM;
      item.iItem = static_cast<int>(i);
      item.lParam = static_cast<LPARAM>(i);
      ::SendMessageW(h, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    FOrder = &newIndexOfOld;
    ::SendMessageW(h, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
                   reinterpret_cast<LPARAM>(&CompareByOrder));
    FOrder = nullptr;
  }
  void SetCellText(int row, int column, const std::string& text, bool) override {
    HWND h = Handle();
    WNDPROC proc = ListViewUnicodeProc();
    if (!h || !proc) return;
    const std::wstring wide = AnsiTextToWide(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(wide.c_str());
    ::CallWindowProcW(proc, h, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  void SetRowImage(int row, int image) override {
    HWND h = Handle();
    if (!h) return;
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = image;
    ::SendMessageW(h, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  void SetRowStateImage(int row, int state) override {
    HWND h = Handle();
    if (!h) return;
    LVITEMW item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(state < 0 ? 0 : state + 1);
    ::SendMessageW(h, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  void RedrawRow(int row) override {
    if (HWND h = Handle(); h && FUpdates == 0)
      ::SendMessageW(h, LVM_REDRAWITEMS, static_cast<WPARAM>(row), row);
  }
  bool IsRowSelected(int row) const override {
    HWND h = Handle();
    return h && (::SendMessageW(h, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
                 LVIS_SELECTED) != 0;
  }
  // Every list command asks this on every command update: one question per selected row, not
  // one per row.
  std::vector<int> SelectedRowsBelow(int count) const override {
    std::vector<int> rows;
    HWND h = Handle();
    if (!h) return rows;
    int row = -1;
    for (;;) {
      const int next =
          static_cast<int>(::SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
      if (next <= row || next >= count) break;
      rows.push_back(row = next);
    }
    return rows;
  }
  void SetRowSelected(int row, bool selected) override {
    SetState(row, selected ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }
  int GetFocusedRow() const override {
    HWND h = Handle();
    return h ? static_cast<int>(::SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED))
             : -1;
  }
  void SetFocusedRow(int row) override {
    if (row < 0) {
      const int focused = GetFocusedRow();
      if (focused >= 0) SetState(focused, 0, LVIS_FOCUSED);
      return;
    }
    SetState(row, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  void MakeRowVisible(int row) override {
    if (HWND h = Handle()) ::SendMessageW(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  }
  int HitTest(int x, int y, bool& onStateIcon) const override {
    onStateIcon = false;
    HWND h = Handle();
    if (!h) return -1;
    LVHITTESTINFO hit{};
    hit.pt = {x, y};
    const int row =
        static_cast<int>(::SendMessageW(h, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    onStateIcon = (hit.flags & LVHT_ONITEMSTATEICON) != 0;
    return row;
  }
  bool GetRowPoint(int row, int& x, int& y) const override {
    HWND h = Handle();
    RECT r{};
    r.left = LVIR_LABEL;
    if (!h || !::SendMessageW(h, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)))
      return false;
    x = r.left + 2;
    y = (r.top + r.bottom) / 2;
    return true;
  }
  void GetCursorPoint(int& x, int& y) const override {
    POINT p{};
    ::GetCursorPos(&p);
    if (HWND h = Handle()) ::ScreenToClient(h, &p);
    x = p.x;
    y = p.y;
  }
  void SetCheckImages(bool on, int dpi) override {
    TReportList& list = List();
    if (list.FStates) {
      if (HWND h = Handle()) ::SendMessageW(h, LVM_SETIMAGELIST, LVSIL_STATE, 0);
      ::ImageList_Destroy(list.FStates);
      list.FStates = nullptr;
    }
    if (on) list.FStates = MakeCheckImages(6, dpi);
    list.ApplyImages();
  }
  void SetIconList(bool on, int dpi) override {
    TReportList& list = List();
    const int count = list.FIcons ? ::ImageList_GetImageCount(list.FIcons) : 0;
    if (list.FIcons) {
      if (HWND h = Handle()) ::SendMessageW(h, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
      ::ImageList_Destroy(list.FIcons);
      list.FIcons = nullptr;
    }
    if (on) {
      const int size = ::MulDiv(::GetSystemMetrics(SM_CXSMICON), dpi, 96);
      list.FIcons = ::ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, count, 8);
      list.FIconSlots.Clear();
      // Same count as before: the rows' indexes stay valid until their icons come again.
      for (int i = 0; i < count; ++i) list.FIconSlots.Add(list.FIcons, std::string());
    }
    list.ApplyImages();
  }
  bool HasIconList() const override { return List().FIcons != nullptr; }
  int AddIcon(const std::string& iconText) override {
    TReportList& list = List();
    return list.FIconSlots.Add(list.FIcons, iconText);
  }
  void ReplaceIcon(int index, const std::string& iconText) override {
    TReportList& list = List();
    list.FIconSlots.Replace(list.FIcons, index, iconText);
  }
  int ApproximateViewHeight() const override {
    HWND h = Handle();
    if (!h) return 0;
    const LRESULT size =
        ::SendMessageW(h, LVM_APPROXIMATEVIEWRECT, static_cast<WPARAM>(-1), MAKELPARAM(-1, -1));
    return HIWORD(size);
  }
  void SetShowSelectionAlways(bool on) override { List().SetStyleBit(LVS_SHOWSELALWAYS, on); }
  void SetDropTarget(int) override {
    if (HWND h = Handle()) {
      LVITEMW item{};
      item.stateMask = LVIS_DROPHILITED;
      ::SendMessageW(h, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    }
  }
  void DragScroll(int direction) override {
    if (HWND h = Handle()) ::SendMessageW(h, WM_VSCROLL, direction < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
  }
  int CursorAgainstClient() const override {
    int x = 0, y = 0;
    GetCursorPoint(x, y);
    RECT r{};
    if (HWND h = Handle()) ::GetClientRect(h, &r);
    return y < r.top ? -1 : (y >= r.bottom ? 1 : 0);
  }
  void SetLabelEditing(bool on) override { List().SetStyleBit(LVS_EDITLABELS, on); }
  void EditRowLabel(int row) override {
    HWND h = Handle();
    if (!h || row < 0) return;
    ::SetFocus(h);
    ::SendMessageW(h, LVM_EDITLABELW, static_cast<WPARAM>(row), 0);
  }
  void StartDragTimer(bool on) override {
    HWND h = Handle();
    if (!h) return;
    if (on)
      ::SetTimer(h, kDragTimer, kDragInterval, nullptr);
    else
      ::KillTimer(h, kDragTimer);
  }

  TReportList& List() const { return static_cast<TReportList&>(*FControl); }

 private:
  explicit TListViewWidget(std::unique_ptr<TReportList> list) : TWrappedWidget(std::move(list)) {}
  void SetState(int row, UINT state, UINT mask) {
    HWND h = Handle();
    if (!h) return;
    LVITEMW item{};
    item.stateMask = mask;
    item.state = state;
    ::SendMessageW(h, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  }
  static int CALLBACK CompareByOrder(LPARAM a, LPARAM b, LPARAM self) {
    const auto* widget = reinterpret_cast<const TListViewWidget*>(self);
    const auto& order = *widget->FOrder;
    const size_t x = static_cast<size_t>(a), y = static_cast<size_t>(b);
    if (x >= order.size() || y >= order.size()) return 0;
    return order[x] - order[y];
  }
  int FUpdates = 0;
  const std::vector<int>* FOrder = nullptr;
};

// ---- the tree ---------------------------------------------------------------------------------

class TSystemTree : public TSystemControl {
 public:
  TSystemTree()
      : TSystemControl(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                                         TVS_FULLROWSELECT) {
    SetTabStop(true);
    SetBounds(0, 0, 200, 200);
  }
  ~TSystemTree() override {
    if (FStates) ::ImageList_Destroy(FStates);
    if (FIcons) ::ImageList_Destroy(FIcons);
  }
  ITreeViewEvents* Events = nullptr;
  HIMAGELIST FStates = nullptr;
  HIMAGELIST FIcons = nullptr;
  TIconSlots FIconSlots;
  int ChangeDelay = 50;
  TUITreeItem* PendingChange = nullptr;
  bool HasPendingChange = false;
  bool Dragging = false;

  HWND H() const { return HandleAllocated() ? WindowHandle() : nullptr; }
  void ApplyImages() {
    if (HWND h = H()) {
      ::SendMessageW(h, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(FIcons));
      ::SendMessageW(h, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(FStates));
    }
  }
  static TUITreeItem* ItemOf(HWND h, HTREEITEM handle) {
    if (!handle) return nullptr;
    TVITEMW item{};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = handle;
    if (!::SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<TUITreeItem*>(item.lParam);
  }
  void FireChange() {
    HasPendingChange = false;
    if (HWND h = H()) ::KillTimer(h, kChangeTimer);
    if (Events) Events->TreeChange(PendingChange, (::GetKeyState(VK_SHIFT) & 0x8000) != 0);
  }

 protected:
  void HandleCreated() override {
    TSystemControl::HandleCreated();
    ApplyImages();
    if (Events) Events->TreeWindowCreated();
  }
  void WndProc(TWindowMessage& m) override {
    switch (m.Msg) {
      case WM_APP: {
        // Bursts of auto-height requests collapse into one computation.
        MSG pending{};
        while (::PeekMessageW(&pending, WindowHandle(), WM_APP, WM_APP, PM_REMOVE)) {
        }
        if (Events) Events->TreeAutoHeight();
        m.Result = 0;
        return;
      }
      case WM_TIMER:
        if (m.WParam == kGroupTimer) {
          if (Events) Events->TreeGroupTimer();
          return;
        }
        if (m.WParam == kChangeTimer) {
          FireChange();
          return;
        }
        if (m.WParam == kDragTimer) {
          POINT p{};
          ::GetCursorPos(&p);
          ::ScreenToClient(WindowHandle(), &p);
          RECT r{};
          ::GetClientRect(WindowHandle(), &r);
          if (p.y < r.top)
            ::SendMessageW(WindowHandle(), WM_VSCROLL, SB_LINEUP, 0);
          else if (p.y >= r.bottom)
            ::SendMessageW(WindowHandle(), WM_VSCROLL, SB_LINEDOWN, 0);
          return;
        }
        break;
      case WM_SETFOCUS:
        TSystemControl::WndProc(m);
        if (Events) Events->TreeEnter();
        return;
      case WM_LBUTTONDOWN: {
        const int x = static_cast<short>(LOWORD(m.LParam)), y = static_cast<short>(HIWORD(m.LParam));
        TVHITTESTINFO hit{};
        hit.pt = {x, y};
        ::SendMessageW(WindowHandle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        TUITreeItem* item = (hit.flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))
                                ? ItemOf(WindowHandle(), hit.hItem)
                                : nullptr;
        if (Events)
          Events->TreeMouseDown(item, x, y, (m.WParam & MK_SHIFT) != 0, (m.WParam & MK_CONTROL) != 0);
        // The system tree selects while it handles the press, after it has followed the button up;
        // the keys of that selection are the ones held at the press, whatever the key state says
        // by then (a quick hand, or a release already read, lets go of them before).
        PressKeys = static_cast<int>(m.WParam & (MK_SHIFT | MK_CONTROL));
        TSystemControl::WndProc(m);
        PressKeys = -1;
        return;
      }
      case WM_MOUSEMOVE:
        if (Events && !Dragging)
          Events->TreeMouseMove(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)),
                                (m.WParam & MK_LBUTTON) != 0);
        if (Dragging) {
          TrackDrag();
          return;
        }
        break;
      case WM_LBUTTONUP:
        if (Dragging) {
          EndDrag(true);
          return;
        }
        if (Events)
          Events->TreeMouseUp(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
        break;
      case WM_CAPTURECHANGED:
        if (Dragging && reinterpret_cast<HWND>(m.LParam) != WindowHandle()) EndDrag(false);
        break;
      case WM_KEYDOWN:
        if (Dragging && m.WParam == VK_ESCAPE) {
          EndDrag(false);
          return;
        }
        if (Events &&
            Events->TreeKeyDown(static_cast<uint16_t>(m.WParam), (::GetKeyState(VK_SHIFT) & 0x8000) != 0)) {
          m.Result = 0;
          return;
        }
        break;
      case WM_KEYUP:
        TSystemControl::WndProc(m);
        if (Events) Events->TreeKeyUp(static_cast<uint16_t>(m.WParam));
        return;
      case WM_THEMECHANGED:
        TSystemControl::WndProc(m);
        if (Events) Events->TreeThemeChanged();
        return;
      default:
        break;
    }
    TSystemControl::WndProc(m);
  }
  bool NotifyReflect(NMHDR& header, LRESULT& result) override {
    if (!Events) return TSystemControl::NotifyReflect(header, result);
    HWND h = WindowHandle();
    switch (header.code) {
      case TVN_SELCHANGINGW:
      case TVN_SELCHANGINGA: {
        auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
        const bool byPress = PressKeys >= 0 && change.action == TVC_BYMOUSE;
        const bool ctrl = byPress ? (PressKeys & MK_CONTROL) != 0 : (::GetKeyState(VK_CONTROL) & 0x8000) != 0,
                   shift = byPress ? (PressKeys & MK_SHIFT) != 0 : (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
        result = Events->TreeChanging(ItemOf(h, change.itemNew.hItem), ctrl, shift) ? FALSE : TRUE;
        return true;
      }
      case TVN_SELCHANGEDW:
      case TVN_SELCHANGEDA: {
        auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
        PendingChange = ItemOf(h, change.itemNew.hItem);
        HasPendingChange = true;
        // A keyboard move reports after the delay, so fast moves report once.
        if (ChangeDelay > 0 && change.action == TVC_BYKEYBOARD)
          ::SetTimer(h, kChangeTimer, static_cast<UINT>(ChangeDelay), nullptr);
        else
          FireChange();
        result = 0;
        return true;
      }
      case TVN_ITEMEXPANDINGW:
      case TVN_ITEMEXPANDINGA: {
        auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
        if (change.action & TVE_EXPAND) Events->TreeExpanding(ItemOf(h, change.itemNew.hItem));
        result = FALSE;
        return true;
      }
      case TVN_ITEMEXPANDEDW:
      case TVN_ITEMEXPANDEDA: {
        auto& change = reinterpret_cast<NMTREEVIEWW&>(header);
        Events->TreeExpandedOrCollapsed(ItemOf(h, change.itemNew.hItem),
                                        (change.itemNew.state & TVIS_EXPANDED) != 0);
        result = 0;
        return true;
      }
      case NM_CLICK: {
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(h, &p);
        Events->TreeClick(p.x, p.y);
        result = 0;
        return true;
      }
      case TVN_BEGINDRAGW:
      case TVN_BEGINDRAGA:
        Dragging = true;
        ::SetCapture(h);
        Events->TreeStartDrag();
        result = 0;
        return true;
      case NM_CUSTOMDRAW: {
        auto& draw = reinterpret_cast<NMTVCUSTOMDRAW&>(header);
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
          result = CDRF_NOTIFYITEMDRAW;
          return true;
        }
        if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT &&
            Events->TreeItemMarked(reinterpret_cast<TUITreeItem*>(draw.nmcd.lItemlParam))) {
          draw.clrText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
          draw.clrTextBk = ::GetSysColor(COLOR_HIGHLIGHT);
        }
        result = CDRF_DODEFAULT;
        return true;
      }
      default:
        return TSystemControl::NotifyReflect(header, result);
    }
  }

 private:
  TUITreeItem* ItemAtCursor() {
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(WindowHandle(), &p);
    TVHITTESTINFO hit{};
    hit.pt = p;
    ::SendMessageW(WindowHandle(), TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    return (hit.flags & TVHT_ONITEM) ? ItemOf(WindowHandle(), hit.hItem) : nullptr;
  }
  // The modifier keys of the press the system tree is handling (-1: none).
  int PressKeys = -1;
  void TrackDrag() {
    TUITreeItem* target = ItemAtCursor();
    const bool accepted = Events && Events->TreeDragOver(target);
    ::SendMessageW(WindowHandle(), TVM_SELECTITEM, TVGN_DROPHILITE,
                   accepted && target ? static_cast<LPARAM>(target->Handle) : 0);
    ::SetCursor(::LoadCursorA(nullptr, accepted ? IDC_ARROW : IDC_NO));
  }
  void EndDrag(bool drop) {
    Dragging = false;
    ::SendMessageW(WindowHandle(), TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    if (::GetCapture() == WindowHandle()) ::ReleaseCapture();
    if (drop && Events) {
      TUITreeItem* target = ItemAtCursor();
      if (Events->TreeDragOver(target)) Events->TreeDragDrop(target, (::GetKeyState(VK_SHIFT) & 0x8000) != 0);
    }
    if (Events) Events->TreeEndDrag();
  }
};

class TTreeViewWidget final : public TWrappedWidget, public ITreeViewWidget {
 public:
  TTreeViewWidget() : TTreeViewWidget(std::make_unique<TSystemTree>()) {}

  void SetPropertyText(const std::string& name, const std::string& text) override {
    const bool on = TextIsTrue(text);
    if (name == "ShowButtons")
      SetStyleBit(TVS_HASBUTTONS, on);
    else if (name == "ShowLines")
      SetStyleBit(TVS_HASLINES, on);
    else if (name == "HideSelection") {
      SetStyleBit(TVS_SHOWSELALWAYS, !on);
      // The tree paints its chosen node anew: the style alone repaints nothing.
      if (HWND h = Handle()) ::InvalidateRect(h, nullptr, TRUE);
    }
    else if (name == "HotTrack")
      SetStyleBit(TVS_TRACKSELECT, on);
    else if (name == "DragMode")
      SetStyleBit(TVS_DISABLEDRAGDROP, text != "dmAutomatic" && text != "dmManual");
    else if (name == "BorderStyle") {
      if (HWND h = Handle()) {
        const LONG_PTR ex = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
        ::SetWindowLongPtrW(h, GWL_EXSTYLE,
                            text == "bsNone" ? (ex & ~WS_EX_CLIENTEDGE) : (ex | WS_EX_CLIENTEDGE));
        ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      }
    } else {
      SetCommonProperty(name, text);
    }
  }
  void AllocateHandle() override {
    TWrappedWidget::AllocateHandle();
    Tree().ApplyImages();
  }

  void SetEvents(ITreeViewEvents* events) override { Tree().Events = events; }
  void BeginUpdate() override {
    if (FUpdates++ == 0)
      if (HWND h = Handle()) ::SendMessageW(h, WM_SETREDRAW, FALSE, 0);
  }
  void EndUpdate() override {
    if (FUpdates > 0 && --FUpdates == 0)
      if (HWND h = Handle()) {
        ::SendMessageW(h, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(h, nullptr, TRUE);
      }
  }
  void InsertItem(TUITreeItem* item, TUITreeItem* before) override {
    HWND h = Handle();
    if (!h || !item) return;
    TVINSERTSTRUCTW insert{};
    insert.hParent =
        item->Parent && item->Parent->Inserted ? reinterpret_cast<HTREEITEM>(item->Parent->Handle) : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    if (before) {
      // The item before "before" among the siblings, or the first place.
      HTREEITEM previous = reinterpret_cast<HTREEITEM>(
          ::SendMessageW(h, TVM_GETNEXTITEM, TVGN_PREVIOUS, static_cast<LPARAM>(before->Handle)));
      insert.hInsertAfter = previous ? previous : TVI_FIRST;
    }
    insert.item.mask = TVIF_PARAM | TVIF_TEXT | TVIF_CHILDREN;
    insert.item.lParam = reinterpret_cast<LPARAM>(item);
    insert.item.pszText = const_cast<wchar_t*>(L"");
    insert.item.cChildren = item->HasChildren ? 1 : 0;
    item->Handle =
        static_cast<uintptr_t>(::SendMessageW(h, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  }
  void DeleteItem(TUITreeItem* item) override {
    HWND h = Handle();
    if (!h || !item || !item->Handle) return;
    if (Tree().PendingChange == item) Tree().PendingChange = nullptr;
    ::SendMessageW(h, TVM_DELETEITEM, 0, static_cast<LPARAM>(item->Handle));
    std::function<void(TUITreeItem*)> forget = [&](TUITreeItem* i) {
      i->Handle = 0;
      for (const auto& c : i->Children) forget(c.get());
    };
    forget(item);
  }
  void ClearItems() override {
    Tree().PendingChange = nullptr;
    if (HWND h = Handle()) ::SendMessageW(h, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  }
  void UpdateItem(TUITreeItem* item) override {
    HWND h = Handle();
    if (!h || !item || !item->Handle) return;
    const std::wstring text = AnsiTextToWide(item->Text);
    TVITEMW tv{};
    tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
    tv.hItem = reinterpret_cast<HTREEITEM>(item->Handle);
    tv.pszText = const_cast<wchar_t*>(text.c_str());
    tv.cChildren = item->HasChildren || !item->Children.empty() ? 1 : 0;
    tv.iImage = tv.iSelectedImage = item->ImageIndex;
    tv.stateMask = TVIS_STATEIMAGEMASK;
    // State 3 is a check box without a checked param: no image.
    tv.state = INDEXTOSTATEIMAGEMASK(item->StateIndex >= 1 && item->StateIndex <= 2 ? item->StateIndex : 0);
    ::SendMessageW(h, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  }
  void Expand(TUITreeItem* item, bool expand) override {
    HWND h = Handle();
    if (h && item && item->Handle)
      ::SendMessageW(h, TVM_EXPAND, expand ? TVE_EXPAND : TVE_COLLAPSE, static_cast<LPARAM>(item->Handle));
  }
  void SelectItem(TUITreeItem* item) override {
    HWND h = Handle();
    if (!h) return;
    ::SendMessageW(h, TVM_SELECTITEM, TVGN_CARET, item ? static_cast<LPARAM>(item->Handle) : 0);
    if (Tree().ChangeDelay == 0 && Tree().HasPendingChange) Tree().FireChange();
  }
  TUITreeItem* GetSelected() const override {
    HWND h = Handle();
    if (!h) return nullptr;
    return TSystemTree::ItemOf(
        h, reinterpret_cast<HTREEITEM>(::SendMessageW(h, TVM_GETNEXTITEM, TVGN_CARET, 0)));
  }
  void SetTopItem(TUITreeItem* item) override {
    if (HWND h = Handle(); h && item && item->Handle)
      ::SendMessageW(h, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, static_cast<LPARAM>(item->Handle));
  }
  void InvalidateItem(TUITreeItem* item) override {
    RECT r{};
    if (HWND h = Handle(); h && item && item->Handle) {
      // The rectangle carries the item's handle in (the tree's own protocol).
      const HTREEITEM handle = reinterpret_cast<HTREEITEM>(item->Handle);
      std::memcpy(&r, &handle, sizeof handle);
      if (::SendMessageW(h, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)))
        ::InvalidateRect(h, &r, TRUE);
    }
  }
  void Repaint() override {
    if (HWND h = Handle()) {
      ::InvalidateRect(h, nullptr, TRUE);
      ::UpdateWindow(h);
    }
  }
  TUITreeItem* HitTest(int x, int y, bool& onStateIcon) const override {
    onStateIcon = false;
    HWND h = Handle();
    if (!h) return nullptr;
    TVHITTESTINFO hit{};
    hit.pt = {x, y};
    ::SendMessageW(h, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    onStateIcon = (hit.flags & TVHT_ONITEMSTATEICON) != 0;
    return (hit.flags & TVHT_ONITEM) ? TSystemTree::ItemOf(h, hit.hItem) : nullptr;
  }
  bool GetItemRect(TUITreeItem* item, int& left, int& top, int& right, int& bottom) const override {
    HWND h = Handle();
    RECT r{};
    if (!h || !item || !item->Handle) return false;
    // The rectangle carries the item's handle in (the tree's own protocol).
    const HTREEITEM handle = reinterpret_cast<HTREEITEM>(item->Handle);
    std::memcpy(&r, &handle, sizeof handle);
    if (!::SendMessageW(h, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r))) return false;
    left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    return true;
  }
  int GetItemHeight() const override {
    HWND h = Handle();
    return h ? static_cast<int>(::SendMessageW(h, TVM_GETITEMHEIGHT, 0, 0)) : 0;
  }
  bool HorizontalScrollBarVisible() const override {
    HWND h = Handle();
    if (!h) return false;
    SCROLLBARINFO info{};
    info.cbSize = sizeof info;
    return ::GetScrollBarInfo(h, OBJID_HSCROLL, &info) && !(info.rgstate[0] & STATE_SYSTEM_INVISIBLE);
  }
  int HorizontalScrollBarHeight() const override { return ::GetSystemMetrics(SM_CYHSCROLL); }
  bool HasWindow() const override { return Handle() != nullptr; }
  void PostAutoHeight() override {
    if (HWND h = Handle()) ::PostMessageW(h, WM_APP, 0, 0);
  }
  void SetChangeDelay(int milliseconds) override { Tree().ChangeDelay = std::max(0, milliseconds); }
  void SetIconList(int dpi) override {
    TSystemTree& tree = Tree();
    const int count = tree.FIcons ? ::ImageList_GetImageCount(tree.FIcons) : 0;
    if (tree.FIcons) {
      if (HWND h = Handle()) ::SendMessageW(h, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
      ::ImageList_Destroy(tree.FIcons);
    }
    const int size = ::MulDiv(::GetSystemMetrics(SM_CXSMICON), dpi, 96);
    tree.FIcons = ::ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, count, 8);
    tree.FIconSlots.Clear();
    for (int i = 0; i < count; ++i) tree.FIconSlots.Add(tree.FIcons, std::string());
    tree.ApplyImages();
  }
  int AddIcon(const std::string& iconText) override {
    TSystemTree& tree = Tree();
    return tree.FIconSlots.Add(tree.FIcons, iconText);
  }
  void ReplaceIcon(int index, const std::string& iconText) override {
    TSystemTree& tree = Tree();
    tree.FIconSlots.Replace(tree.FIcons, index, iconText);
  }
  void SetCheckImages(int dpi) override {
    TSystemTree& tree = Tree();
    if (tree.FStates) {
      if (HWND h = Handle()) ::SendMessageW(h, TVM_SETIMAGELIST, TVSIL_STATE, 0);
      ::ImageList_Destroy(tree.FStates);
    }
    tree.FStates = MakeCheckImages(3, dpi);
    tree.ApplyImages();
  }
  void StartGroupTimer(int milliseconds) override {
    if (HWND h = Handle()) {
      ::SetTimer(h, kGroupTimer, static_cast<UINT>(std::max(1, milliseconds)), nullptr);
      FGroupTimer = true;
    }
  }
  void StopGroupTimer() override {
    if (HWND h = Handle()) ::KillTimer(h, kGroupTimer);
    FGroupTimer = false;
  }
  bool GroupTimerRunning() const override { return FGroupTimer; }
  void StartDragTimer(bool on) override {
    HWND h = Handle();
    if (!h) return;
    if (on)
      ::SetTimer(h, kDragTimer, kDragInterval, nullptr);
    else
      ::KillTimer(h, kDragTimer);
  }
  bool HasFocus() const override { return Handle() && ::GetFocus() == Handle(); }
  void SetCapture(bool on) override {
    HWND h = Handle();
    if (!h) return;
    if (on) {
      FPreviousCapture = ::GetCapture();
      ::SetCapture(h);
    } else {
      if (::GetCapture() == h) ::ReleaseCapture();
      if (FPreviousCapture && ::IsWindow(FPreviousCapture)) ::SetCapture(FPreviousCapture);
      FPreviousCapture = nullptr;
    }
  }
  void DrawBand(int left, int top, int right, int bottom) override {
    HWND h = Handle();
    if (!h) return;
    HDC dc = ::GetDC(h);
    RECT r{left, top, right, bottom};
    ::DrawFocusRect(dc, &r);
    ::ReleaseDC(h, dc);
  }
  int ClientWidth() const override { return GetClientSize().Width; }
  int ClientHeight() const override { return GetClientSize().Height; }

  TSystemTree& Tree() const { return static_cast<TSystemTree&>(*FControl); }

 private:
  explicit TTreeViewWidget(std::unique_ptr<TSystemTree> tree) : TWrappedWidget(std::move(tree)) {}
  void SetStyleBit(DWORD bit, bool on) {
    TSystemTree& tree = Tree();
    tree.SetExtraStyle(on ? (tree.ExtraStyle() | bit) : (tree.ExtraStyle() & ~bit), 0);
    if (HWND h = Handle()) {
      const LONG_PTR now = ::GetWindowLongPtrW(h, GWL_STYLE);
      ::SetWindowLongPtrW(h, GWL_STYLE,
                          on ? (now | static_cast<LONG_PTR>(bit)) : (now & ~static_cast<LONG_PTR>(bit)));
    }
  }
  int FUpdates = 0;
  bool FGroupTimer = false;
  HWND FPreviousCapture = nullptr;
};

}  // namespace

std::unique_ptr<IControlWidget> CreateListWidget(const std::string& kind) {
  if (kind == "listview") return std::make_unique<TListViewWidget>();
  if (kind == "treeview") return std::make_unique<TTreeViewWidget>();
  return nullptr;
}

TWinControl* ListWindowOf(IControlWidget* widget) {
  if (auto* wrapped = dynamic_cast<TWrappedWidget*>(widget)) return &wrapped->Win();
  return nullptr;
}
