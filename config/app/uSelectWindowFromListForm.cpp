#include "config/app/uSelectWindowFromListForm.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>

#include "config/controls/BOM_UI_Controls.h"
#include "config/forms/BaseModalForm.h"
#include "config/windows/BOM_UI_Root.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMObjects.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"

namespace {

constexpr char kPreferencesName[] = "SelectWindowFromListForm";
const char* const kColumnTexts[TSelectWindowFromListForm::kColumnCount] = {
    "SWFLF_WindowTitleListViewColumn", "SWFLF_FileNameListViewColumn", "SWFLF_PathListViewColumn",
    "SWFLF_WindowClassListViewColumn"};
const char* const kColumnDefaults[TSelectWindowFromListForm::kColumnCount] = {"Window title", "File", "Path",
                                                                              "Window class"};
const int kColumnWidths[TSelectWindowFromListForm::kColumnCount] = {225, 100, 140, 100};

std::string Text(const char* key, const char* fallback) { return GetLanguageString(key, fallback); }


int EffectiveDPIOfActiveForm() {
  HWND active = ::GetActiveWindow();
  HDC screen = ::GetDC(nullptr);
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<TGetDpiForWindow>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (active && getDpi)
    if (const UINT value = getDpi(active)) dpi = static_cast<int>(value);
  return dpi > 0 ? dpi : 96;
}

// Inverts a frame 3 pixels wide inside the rectangle (screen coordinates); nothing when empty.
void InvertFrame(HDC dc, RECT r) {
  if (r.right - r.left <= 0 || r.bottom - r.top <= 0) return;
  const int w = r.right - r.left, h = r.bottom - r.top, t = 3;
  ::PatBlt(dc, r.left, r.top, w, std::min(t, h), DSTINVERT);
  if (h > t) ::PatBlt(dc, r.left, r.bottom - std::min(t, h - t), w, std::min(t, h - t), DSTINVERT);
  if (h > 2 * t) {
    ::PatBlt(dc, r.left, r.top + t, std::min(t, w), h - 2 * t, DSTINVERT);
    if (w > t) ::PatBlt(dc, r.right - std::min(t, w - t), r.top + t, std::min(t, w - t), h - 2 * t, DSTINVERT);
  }
}

void FlashWindowFrame(HWND window) {
  if (!::IsWindow(window)) return;
  ::FlashWindow(window, TRUE);
  for (int i = 0; i < 3; ++i) {
    RECT r{};
    if (!::IsWindow(window) || !::GetWindowRect(window, &r)) break;
    ::OffsetRect(&r, 1, 1);
    ::InflateRect(&r, -2, -2);
    HDC dc = ::GetDC(nullptr);
    if (!dc) break;
    InvertFrame(dc, r);
    ::Sleep(50);
    InvertFrame(dc, r);
    ::ReleaseDC(nullptr, dc);
    ::Sleep(100);
  }
  if (::IsWindow(window)) ::FlashWindow(window, FALSE);
}

}  // namespace

// ---- sorting ---------------------------------------------------------------------------------------

void TWindowListSort::HeaderClicked(int column) {
  if (column == Column) {
    Direction = Direction < 0 ? 1 : -1;
  } else {
    Column = column;
    Direction = 1;
  }
}

int TWindowListSort::Compare(const std::wstring& a, const std::wstring& b) const {
  const int order = ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), static_cast<int>(a.size()),
                                     b.c_str(), static_cast<int>(b.size())) -
                    CSTR_EQUAL;
  return Direction < 0 ? -order : order;
}

const std::wstring& TWindowListRow::Column(int index) const {
  switch (index) {
    case 1: return File;
    case 2: return Folder;
    case 3: return ClassName;
    default: return Title;
  }
}

TWindowListRow WindowListRowOf(const TWindowData& data) {
  TWindowListRow row;
  row.Title = data.Caption;
  row.ClassName = AnsiToWide(data.ClassName);
  const std::wstring file = AnsiToWide(data.FileName);
  const auto slash = file.find_last_of(L"\\/");
  row.File = slash == std::wstring::npos ? file : file.substr(slash + 1);
  row.Folder = slash == std::wstring::npos ? std::wstring() : file.substr(0, slash);
  return row;
}

// ---- the form ---------------------------------------------------------------------------------------

TSelectWindowFromListForm::TSelectWindowFromListForm(HWND parentWindow, IUIElementPtr target)
    : TBaseModalForm(parentWindow), FTarget(std::move(target)) {
  FFormDPI = EffectiveDPIOfActiveForm();
  FFontSize = GetInterfaceFontSize();
  SetPixelsPerInch(FFormDPI);
  Font().SetName("MS Sans Serif");
  SetBorderStyle(bsSizeable);
  SetCaption(Text("SWFLF_Caption", "Select window"));
  // Over the window that opened it, until the user has placed it once (see RestorePreferences).
  SetPosition(poOwnerFormCenter);
  // Laid out for 96 pixels per inch and the 8-point font, then rescaled as a whole.
  SetClientSize(492, 266);

  FCommandPanel = &Add<TPanel>();
  FCommandPanel->SetBevelOuter(bvNone);
  FCommandPanel->SetHeight(41);
  FCommandPanel->SetAlign(alBottom);

  FListView = &Add<TSystemControl>(WC_LISTVIEWA, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_TABSTOP,
                                   WS_EX_CLIENTEDGE);
  FListView->SetAlign(alClient);
  // Tab goes as the user reads: the list first, the buttons below it last.
  FListView->SetTabOrder(0);
  FListView->OnNotify = [this](TWinControl&, NMHDR& header, LRESULT& result) { return ListNotify(header, result); };

  const int buttonWidth = 75, buttonHeight = 25, gap = 8, top = 8;
  auto makeButton = [&](const char* key, const char* fallback, int left) -> TButton& {
    auto& button = FCommandPanel->Add<TButton>();
    button.SetCaption(Text(key, fallback));
    button.SetBounds(left, top, buttonWidth, buttonHeight);
    return button;
  };
  FFlashButton = &makeButton("SWFLF_FlashWindowCommand", "Flash", gap);
  FRefreshButton = &makeButton("SWFLF_RefreshCommand", "Refresh", 2 * gap + buttonWidth);
  const int right = 492;
  FOkButton = &makeButton("BC_OK", "OK", right - 2 * (gap + buttonWidth));
  FCancelButton = &makeButton("BC_Cancel", "Cancel", right - (gap + buttonWidth));
  FOkButton->SetAnchors(akTop | akRight);
  FCancelButton->SetAnchors(akTop | akRight);
  FOkButton->SetModalResult(mrOk);
  FOkButton->SetDefault(true);
  FCancelButton->SetModalResult(mrCancel);
  FCancelButton->SetCancel(true);
  FFlashButton->OnClick = [this](TComponent&) { FlashSelectedWindow(); };
  FRefreshButton->OnClick = [this](TComponent&) { Populate(); };
  ScaleFormToInterface(*this, FFormDPI, FFontSize);

  // Minimum sizes in letters of the scaled font: three lines of the list, and the four buttons
  // with the room the flash button has on its left five times over.
  const TExtent m = LetterMExtent(Font());
  TSizeConstraints listLimits;
  listLimits.MinHeight = 3 * m.Height;
  FListView->SetConstraints(listLimits);
  TSizeConstraints panelLimits;
  panelLimits.MinWidth = 5 * FFlashButton->Left() + FFlashButton->Width() + FRefreshButton->Width() +
                         FOkButton->Width() + FCancelButton->Width();
  FCommandPanel->SetConstraints(panelLimits);
  SetMinimumClientSize(*this, panelLimits.MinWidth, listLimits.MinHeight + FCommandPanel->Height());
  UpdateActions();
}

TSelectWindowFromListForm::~TSelectWindowFromListForm() {
  // The flash thread reads nothing of the form, but it must not outlive it.
  JoinFlash();
  StorePreferences();
}

void TSelectWindowFromListForm::HandleCreated() {
  TBaseModalForm::HandleCreated();
}

void TSelectWindowFromListForm::EnsureColumns() {
  if (FColumnsMade || !FListView) return;
  FColumnsMade = true;
  HWND list = FListView->Handle();
  ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  for (int i = 0; i < kColumnCount; ++i) {
    std::string caption = Text(kColumnTexts[i], kColumnDefaults[i]);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = FormDesignScale(kColumnWidths[i], FFormDPI, FFontSize);
    column.pszText = caption.data();
    column.iSubItem = i;
    ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
  }
}

void TSelectWindowFromListForm::HandleDestroying() {
  JoinFlash();
  StorePreferences();
  TBaseModalForm::HandleDestroying();
}

void TSelectWindowFromListForm::Execute() {
  FSelected = nullptr;
  Populate();
  RestorePreferences();
  ShowModal();
}

void TSelectWindowFromListForm::Populate() {
  FWindows.Clear();
  EnumTopLevelWindows(&FWindows);
  FSelected = nullptr;
  FillListView();
  UpdateActions();
}

void TSelectWindowFromListForm::FillListView() {
  EnsureColumns();
  HWND list = FListView->Handle();
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  for (int i = 0; i < FWindows.GetCount(); ++i) {
    const TWindowData* data = FWindows.FindItem(TCollectionKey(i));
    if (!data) continue;
    const TWindowListRow row = WindowListRowOf(*data);
    std::wstring title = row.Title;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = i;
    item.pszText = title.data();
    item.lParam = i;
    const int at = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) continue;
    for (int column = 1; column < kColumnCount; ++column) {
      std::wstring text = row.Column(column);
      LVITEMW sub{};
      sub.iSubItem = column;
      sub.pszText = text.data();
      ::SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&sub));
    }
  }
  ::SendMessageA(list, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&CompareRows));
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

int CALLBACK TSelectWindowFromListForm::CompareRows(LPARAM a, LPARAM b, LPARAM form) {
  auto* self = reinterpret_cast<TSelectWindowFromListForm*>(form);
  const TWindowData* first = self->FWindows.FindItem(TCollectionKey(static_cast<int>(a)));
  const TWindowData* second = self->FWindows.FindItem(TCollectionKey(static_cast<int>(b)));
  if (!first || !second) return 0;
  const int column = self->FSort.Column;
  return self->FSort.Compare(WindowListRowOf(*first).Column(column), WindowListRowOf(*second).Column(column));
}

void TSelectWindowFromListForm::SortByColumn(int column) {
  if (column < 0 || column >= kColumnCount) return;
  FSort.HeaderClicked(column);
  ::SendMessageA(FListView->Handle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
                 reinterpret_cast<LPARAM>(&CompareRows));
}

bool TSelectWindowFromListForm::ListNotify(NMHDR& header, LRESULT& result) {
  result = 0;
  if (!FListView || !FOkButton) return false;
  switch (header.code) {
    case LVN_ITEMCHANGED: {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      if (!(change.uChanged & LVIF_STATE)) return false;
      const int selected = static_cast<int>(::SendMessageA(FListView->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                           LVNI_SELECTED));
      FSelected = nullptr;
      if (selected >= 0) {
        LVITEMA item{};
        item.mask = LVIF_PARAM;
        item.iItem = selected;
        if (::SendMessageA(FListView->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
          if (const TWindowData* data = FWindows.FindItem(TCollectionKey(static_cast<int>(item.lParam))))
            FSelected = data->Window;
      }
      UpdateActions();
      return true;
    }
    case LVN_COLUMNCLICK:
      SortByColumn(reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
      return true;
    case NM_DBLCLK:
      FlashSelectedWindow();
      return true;
    default:
      return false;
  }
}

bool TSelectWindowFromListForm::Lists(HWND window) const {
  for (int i = 0; i < FWindows.GetCount(); ++i)
    if (const TWindowData* data = FWindows.FindItem(TCollectionKey(i)); data && data->Window == window) return true;
  return false;
}

HWND TSelectWindowFromListForm::WindowAtRow(int row) {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!::SendMessageA(FListView->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  const TWindowData* data = FWindows.FindItem(TCollectionKey(static_cast<int>(item.lParam)));
  return data ? data->Window : nullptr;
}

void TSelectWindowFromListForm::UpdateActions() {
  if (!FOkButton || !FFlashButton) return;
  FOkButton->SetEnabled(FSelected != nullptr);
  FFlashButton->SetEnabled(FSelected != nullptr);
}

void TSelectWindowFromListForm::FlashSelectedWindow() {
  if (!FSelected) return;
  JoinFlash();
  HWND window = FSelected;
  FFlashThread = std::thread([this, window] {
    try {
      FlashWindowFrame(window);
    } catch (...) {
    }
    ++FFlashes;
  });
}

void TSelectWindowFromListForm::JoinFlash() {
  if (FFlashThread.joinable()) FFlashThread.join();
}

void TSelectWindowFromListForm::RestorePreferences() {
  auto ui = FTarget ? FindUIRoot(FTarget) : nullptr;
  if (!ui) return;
  FPreferences = std::dynamic_pointer_cast<TUIControl>(CreateBOMObject("bomuicontrol", kPreferencesName));
  if (!FPreferences) return;
  std::string names = "Left;Top;Width;Height;ColumnToSort;SortDirection;";
  for (const char* name : {"Left", "Top", "Width", "Height", "ColumnToSort"})
    FPreferences->AddParam(name, Variant(0), BOM_PARAM_STORED);
  FPreferences->AddParam("SortDirection", Variant(1), BOM_PARAM_STORED);
  for (int i = 1; i <= kColumnCount; ++i) {
    const std::string name = "Width" + std::to_string(i);
    FPreferences->AddParam(name, Variant(0), BOM_PARAM_STORED);
    names += name + ";";
  }
  FPreferences->AddParam("OriginalDPI", Variant(96), BOM_PARAM_STORED);
  FPreferences->AddParam("FontSize", Variant(8), BOM_PARAM_STORED);
  names += "OriginalDPI;FontSize";
  // A control made for its preferences alone has no such param: set, the list was lost and
  // nothing was ever stored or read back.
  FPreferences->AddParam("IntersessionParams", Variant(names), BOM_PARAM_STORED);
  ui->RegisterControl(*FPreferences);
  auto value = [&](const char* name, int def) { return FPreferences->GetParamInt(name, def); };
  // Values from another DPI or font size are dropped: the designed size for this DPI is used. A
  // place is remembered only with the size stored beside it; without one the form opens over the
  // window that opened it.
  if (value("OriginalDPI", 96) == FFormDPI && value("FontSize", 8) == FFontSize) {
    const int width = value("Width", 0), height = value("Height", 0);
    if (width && height) {
      SetPosition(poDesigned);
      SetBounds(value("Left", Left()), value("Top", Top()), width, height);
    }
    HWND list = FListView->Handle();
    for (int i = 0; i < kColumnCount; ++i)
      if (const int w = value(("Width" + std::to_string(i + 1)).c_str(), 0))
        ::SendMessageA(list, LVM_SETCOLUMNWIDTH, i, w);
  }
  RECT bounds{Left(), Top(), Left() + Width(), Top() + Height()};
  if (Position() == poDesigned && !::MonitorFromRect(&bounds, MONITOR_DEFAULTTONULL)) SetPosition(poScreenCenter);
  FSort.Column = value("ColumnToSort", 0);
  if (FSort.Column < 0 || FSort.Column >= kColumnCount) FSort.Column = 0;
  FSort.Direction = value("SortDirection", 1) < 0 ? -1 : 1;
  ::SendMessageA(FListView->Handle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
                 reinterpret_cast<LPARAM>(&CompareRows));
}

void TSelectWindowFromListForm::StorePreferences() {
  if (FPreferencesStored || !FPreferences) return;
  FPreferencesStored = true;
  // Minimized or maximized, the place it comes back to.
  const TBounds place = NormalBounds();
  FPreferences->SetParam("Left", Variant(place.Left));
  FPreferences->SetParam("Top", Variant(place.Top));
  FPreferences->SetParam("Width", Variant(place.Width));
  FPreferences->SetParam("Height", Variant(place.Height));
  FPreferences->SetParam("ColumnToSort", Variant(FSort.Column));
  FPreferences->SetParam("SortDirection", Variant(FSort.Direction));
  if (FListView->HandleAllocated())
    for (int i = 0; i < kColumnCount; ++i)
      FPreferences->SetParam("Width" + std::to_string(i + 1),
                             Variant(static_cast<int>(::SendMessageA(FListView->WindowHandle(), LVM_GETCOLUMNWIDTH, i, 0))));
  FPreferences->SetParam("OriginalDPI", Variant(FFormDPI));
  FPreferences->SetParam("FontSize", Variant(FFontSize));
  if (auto ui = FTarget ? FindUIRoot(FTarget) : nullptr) ui->UnregisterControl(*FPreferences);
  FPreferences.reset();
}
