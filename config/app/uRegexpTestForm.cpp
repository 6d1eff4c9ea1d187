#include "config/app/uRegexpTestForm.h"

#include <algorithm>
#include <exception>
#include <iterator>

#include "objectmodel/MultiLanguages.h"
#include "objectmodel/PCRE.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "support/Variants.h"

namespace {

std::string Text(const char* key, const char* fallback) { return GetLanguageString(key, fallback); }

// The language text with its "%d"/"%s" places filled in order.
std::string FillPlaces(std::string format, const std::vector<std::string>& values) {
  size_t next = 0;
  for (const std::string& value : values) {
    const size_t at = format.find('%', next);
    if (at == std::string::npos || at + 1 >= format.size()) break;
    format.replace(at, 2, value);
    next = at + value.size();
  }
  return format;
}

}  // namespace

TRegexTestResult RunRegexTest(const std::string& pattern, const std::string& text, bool utf8) {
  TRegexTestResult result;
  result.Utf8 = utf8;
  // The language texts are ANSI: a UTF-8 test's rows are UTF-8 throughout.
  const auto caption = [utf8](const std::string& ansi) { return utf8 ? WideToUtf8(AnsiToWide(ansi)) : ansi; };
  const TRegCompileOptions options = utf8 ? TRegCompileOptions{rcoUTF8} : TRegCompileOptions{0};
  try {
    int offset = 0;
    std::string error;
    if (!CheckRegexPattern(pattern, options, offset, error)) {
      // PCRE counts bytes; the caret counts the edit's characters.
      if (std::wstring before; utf8 && offset >= 0 && Utf8ToWide(pattern.substr(0, static_cast<size_t>(offset)), before))
        offset = static_cast<int>(before.size());
      result.ErrorOffset = offset;
      // Composed rather than formatted: a language text with two "%" places reads as a variable.
      result.Rows.push_back(
          {caption(Text("RETF_PatternError", "Error at position")) + " " + std::to_string(offset) + ": " + error, ""});
      return result;
    }
    auto regex = utf8 ? NewRegexEx(pattern, rcoUTF8, "C", RXLC_ALL) : NewRegex(pattern);
    auto match = regex->Match(text);
    if (!match || !match->GetMatched()) {
      result.Rows.push_back({caption(Text("RETF_NoMatch", "No match")), ""});
      return result;
    }
    result.Matched = true;
    result.Rows.push_back({caption(Text("RETF_FullMatch", "Full match")), match->GetValue()});
    if (auto groups = match->GetGroups()) {
      for (int n = 1; n < groups->GetCount(); ++n) {
        auto group = groups->GetItem(n);
        // A group that took no part in the match gets no row.
        if (!group || !group->GetMatched() || group->GetIndex() < 0) continue;
        result.Rows.push_back(
            {caption(FillPlaces(Text("RETF_Group", "Group %d"), {std::to_string(n)})), group->GetValue()});
      }
    }
    const int start = match->GetIndex(), length = match->GetLength();
    if (start >= 0 && static_cast<size_t>(start) <= text.size()) {
      result.Rows.push_back(
          {caption(Text("RETF_BeforeMatch", "Before match")), text.substr(0, static_cast<size_t>(start))});
      const size_t end = static_cast<size_t>(start) + static_cast<size_t>(length < 0 ? 0 : length);
      result.Rows.push_back(
          {caption(Text("RETF_AfterMatch", "After match")), end <= text.size() ? text.substr(end) : ""});
    }
  } catch (const std::exception& e) {
    result.Rows.clear();
    result.Matched = false;
    result.Rows.push_back({caption(e.what()), ""});
  }
  return result;
}

// ---- the form ---------------------------------------------------------------------------------------

#include <commctrl.h>

#include "center/services/uAboutDialog.h"
#include "config/controls/BOM_UI_Controls.h"
#include "config/forms/BaseModalForm.h"
#include "config/windows/BOM_UI_Root.h"
#include "objectmodel/core/BOMObjects.h"

namespace {

constexpr char kPreferencesName[] = "RegexpTestForm";
constexpr int kColumns = 2;


int ActiveFormDPI() {
  HDC screen = ::GetDC(nullptr);
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<TGetDpiForWindow>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (HWND active = ::GetActiveWindow(); active && getDpi)
    if (const UINT value = getDpi(active)) dpi = static_cast<int>(value);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

TRegexpTestForm::TRegexpTestForm(HWND parentWindow) : TUICommandForm(parentWindow) {
  FFormDPI = ActiveFormDPI();
  FFontSize = GetInterfaceFontSize();
  SetPixelsPerInch(FFormDPI);
  Font().SetName("MS Sans Serif");
  SetBorderStyle(bsSizeable);
  SetCaption(Text("RETF_Caption", "Regular expression test"));
  // Laid out for 96 pixels per inch and the 8-point font, then rescaled as a whole.
  const int width = 440, gap = 8;
  const int buttonWidth = 75, buttonHeight = 25, editHeight = 21;
  const int labelWidth = 60, editLeft = gap + labelWidth + 5;
  SetClientSize(width, 300);

  auto& bottom = Add<TPanel>();
  bottom.SetBevelOuter(bvNone);
  bottom.SetHeight(buttonHeight + 2 * gap);
  bottom.SetAlign(alBottom);
  auto& top = Add<TPanel>();
  top.SetBevelOuter(bvNone);
  top.SetAlign(alClient);
  // Tab goes as the user reads: the pattern and the text first, the buttons below them last.
  top.SetTabOrder(0);

  auto label = [&](const char* key, const char* fallback, int y) {
    auto& l = top.Add<TLabel>();
    l.SetCaption(Text(key, fallback));
    l.SetBounds(gap, y + 3, labelWidth, editHeight);
    return &l;
  };
  auto edit = [&](int y) -> TSystemControl& {
    auto& e = top.Add<TSystemControl>("EDIT", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE);
    e.SetBounds(editLeft, y, width - editLeft - 2 * gap - buttonWidth, editHeight);
    e.SetAnchors(akLeft | akTop | akRight);
    return e;
  };
  TLabel* patternLabel = label("RETF_Pattern", "Pattern:", gap);
  FPatternEdit = &edit(gap);
  TLabel* textLabel = label("RETF_Text", "Text:", 2 * gap + editHeight);
  FTextEdit = &edit(2 * gap + editHeight);
  FTestButton = &top.Add<TButton>();
  FTestButton->SetCaption(Text("RETF_Test", "Test"));
  FTestButton->SetBounds(width - gap - buttonWidth, 2 * gap + editHeight - 2, buttonWidth, buttonHeight);
  FTestButton->SetAnchors(akTop | akRight);
  FTestButton->SetDefault(true);
  FTestButton->OnClick = [this](TComponent&) { Test(); };
  label("RETF_Matches", "Matches:", 3 * gap + 2 * editHeight);
  FMatches = &top.Add<TSystemControl>(WC_LISTVIEWA, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP,
                                      WS_EX_CLIENTEDGE);
  const int listTop = 4 * gap + 3 * editHeight;
  FMatches->SetBounds(gap, listTop, width - 2 * gap, 300 - listTop - 3 * gap - buttonHeight);
  FMatches->SetAnchors(akLeft | akTop | akRight | akBottom);

  auto button = [&](const char* key, const char* fallback, int left) -> TButton& {
    auto& b = bottom.Add<TButton>();
    b.SetCaption(Text(key, fallback));
    b.SetBounds(left, gap, buttonWidth, buttonHeight);
    return b;
  };
  FHelpButton = &button("BC_Help", "Help", gap);
  FHelpButton->OnClick = [this](TComponent&) { ShowProductHelpTopic(Handle(), "userinterface/test_regexp.htm"); };
  FOkButton = &button("BC_OK", "OK", width - 2 * (gap + buttonWidth));
  FCancelButton = &button("BC_Cancel", "Cancel", width - (gap + buttonWidth));
  FOkButton->SetAnchors(akTop | akRight);
  FCancelButton->SetAnchors(akTop | akRight);
  FOkButton->SetModalResult(mrOk);
  FCancelButton->SetModalResult(mrCancel);
  FCancelButton->SetCancel(true);
  FOkButton->OnClick = [this](TComponent&) {
    if (const auto& target = TargetElement()) {
      // The caption field keeps what the code page cannot hold: so does its pattern.
      const Variant pattern = TextVariant(WideEditText(*FPatternEdit));
      if (target->ParamExists("OutputRegexp")) target->SetParam("OutputRegexp", pattern);
      else target->AddParam("OutputRegexp", pattern, BOM_PARAM_STORED);
    }
  };
  ScaleFormToInterface(*this, FFormDPI, FFontSize);

  // Minimum sizes in letters of the scaled font: edits of ten letters and one line, a list of
  // three lines; the panels hold their rows at that size, the form holds the panels.
  const TExtent m = LetterMExtent(Font());
  TSizeConstraints editLimits;
  editLimits.MinWidth = 10 * m.Width;
  editLimits.MinHeight = m.Height;
  FPatternEdit->SetConstraints(editLimits);
  FTextEdit->SetConstraints(editLimits);
  TSizeConstraints listLimits;
  listLimits.MinHeight = 3 * m.Height;
  FMatches->SetConstraints(listLimits);
  TSizeConstraints topLimits;
  for (const TLabel* l : {patternLabel, textLabel})
    topLimits.MinWidth = std::max(topLimits.MinWidth, 3 * l->Left() + l->Width() + editLimits.MinWidth);
  topLimits.MinHeight =
      5 * FPatternEdit->Top() + 2 * editLimits.MinHeight + FTestButton->Height() + listLimits.MinHeight;
  top.SetConstraints(topLimits);
  TSizeConstraints bottomLimits;
  bottomLimits.MinWidth =
      4 * FHelpButton->Left() + FHelpButton->Width() + FOkButton->Width() + FCancelButton->Width();
  bottom.SetConstraints(bottomLimits);
  SetMinimumClientSize(*this, std::max(topLimits.MinWidth, bottomLimits.MinWidth),
                       topLimits.MinHeight + bottom.Height());
}

TRegexpTestForm::~TRegexpTestForm() { StorePreferences(); }

std::wstring TRegexpTestForm::WideEditText(TSystemControl& edit) {
  HWND window = edit.Handle();
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
  const int read = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(read > 0 ? read : 0));
  return text;
}


void TRegexpTestForm::PrepareToShow() {
  HWND list = FMatches->Handle();
  if (!FColumnsMade) {
    FColumnsMade = true;
    ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const char* keys[kColumns] = {"RETF_MatchType", "RETF_Text"};
    const char* fallbacks[kColumns] = {"Match", "Text"};
    for (int i = 0; i < kColumns; ++i) {
      std::string caption = Text(keys[i], fallbacks[i]);
      LVCOLUMNA column{};
      column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      column.cx = FormDesignScale(i == 0 ? 106 : 300, FFormDPI, FFontSize);
      column.pszText = caption.data();
      column.iSubItem = i;
      ::SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
  }
  const auto& target = TargetElement();
  if (!target) return;
  const Variant input = target->GetParam("InputRegexp");
  const std::wstring pattern = input.IsString() ? input.AsWideString() : AnsiToWide(target->GetParamStr("InputRegexp"));
  ::SetWindowTextW(FPatternEdit->Handle(), pattern.c_str());
  auto ui = FindUIRoot(std::dynamic_pointer_cast<IBOMObject>(target));
  if (!ui) return;
  FPreferences = std::dynamic_pointer_cast<TUIControl>(CreateBOMObject("bomuicontrol", kPreferencesName));
  if (!FPreferences) return;
  std::string names = "Left;Top;Width;Height;Text;";
  for (const char* name : {"Left", "Top", "Width", "Height"}) FPreferences->AddParam(name, Variant(0), BOM_PARAM_STORED);
  FPreferences->AddParam("Text", Variant(std::string()), BOM_PARAM_STORED);
  for (int i = 1; i <= kColumns; ++i) {
    FPreferences->AddParam("Width" + std::to_string(i), Variant(0), BOM_PARAM_STORED);
    names += "Width" + std::to_string(i) + ";";
  }
  FPreferences->AddParam("OriginalDPI", Variant(96), BOM_PARAM_STORED);
  FPreferences->AddParam("FontSize", Variant(8), BOM_PARAM_STORED);
  names += "OriginalDPI;FontSize";
  // A control made for its preferences alone has no such param: set, the list was lost and
  // nothing was ever stored or read back.
  FPreferences->AddParam("IntersessionParams", Variant(names), BOM_PARAM_STORED);
  ui->RegisterControl(*FPreferences);
  auto value = [&](const std::string& name, int def) { return FPreferences->GetParamInt(name, def); };
  // Values from another DPI or font size are dropped: the designed size for this DPI is used. A
  // first opening has none (its width is 0) and opens over the window that asked for it.
  SetPosition(poOwnerFormCenter);
  if (value("Width", 0) != 0 && value("OriginalDPI", 96) == FFormDPI && value("FontSize", 8) == FFontSize) {
    SetPosition(poDesigned);
    const int width = value("Width", 0), height = value("Height", 0);
    SetBounds(value("Left", Left()), value("Top", Top()), width ? width : Width(), height ? height : Height());
    for (int i = 0; i < kColumns; ++i)
      if (const int w = value("Width" + std::to_string(i + 1), 0)) ::SendMessageA(list, LVM_SETCOLUMNWIDTH, i, w);
  }
  RECT bounds{Left(), Top(), Left() + Width(), Top() + Height()};
  if (!::MonitorFromRect(&bounds, MONITOR_DEFAULTTONULL)) SetPosition(poScreenCenter);
  // The text's bytes are its ANSI form with character references for what the code page cannot
  // hold: a text stored before reads as it did, and any other comes back whole.
  const std::string stored = FPreferences->GetParamStr("Text");
  if (!stored.empty()) ::SetWindowTextW(FTextEdit->Handle(), AnsiTextToWide(HexToStr(stored)).c_str());
}

void TRegexpTestForm::Test() {
  // Matched as the hook library matches a caption criterion: a pattern whose stored form needs
  // character references (the code page cannot hold it) is matched as UTF-8 against the caption's
  // UTF-8, any other in the code page against the caption's ANSI text.
  const std::string stored = WideToAnsiText(WideEditText(*FPatternEdit));
  const std::wstring text = WideEditText(*FTextEdit);
  if (HasCharReference(stored))
    ShowRows(RunRegexTest(WideToUtf8(AnsiTextToWide(stored)), WideToUtf8(text), true));
  else
    ShowRows(RunRegexTest(stored, WideToAnsi(text)));
}

void TRegexpTestForm::ShowRows(const TRegexTestResult& result) {
  HWND list = FMatches->Handle();
  ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  // A single message row reads better as a list than as a table.
  const bool table = result.Matched;
  LONG_PTR style = ::GetWindowLongPtrA(list, GWL_STYLE) & ~static_cast<LONG_PTR>(LVS_TYPEMASK);
  ::SetWindowLongPtrA(list, GWL_STYLE, style | (table ? LVS_REPORT : LVS_LIST));
  const auto wide = [&result](const std::string& text) {
    std::wstring out;
    if (!result.Utf8) return AnsiToWide(text);
    return Utf8ToWide(text, out) ? out : AnsiToWide(text);
  };
  int index = 0;
  for (const TRegexTestRow& row : result.Rows) {
    std::wstring caption = wide(row.Caption), text = wide(row.Text);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = caption.data();
    const int at = static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    LVITEMW sub{};
    sub.iSubItem = 1;
    sub.pszText = text.data();
    ::SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&sub));
    ++index;
  }
  if (table) ::SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, LVSCW_AUTOSIZE_USEHEADER);
  if (result.ErrorOffset >= 0) {
    HWND edit = FPatternEdit->Handle();
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, result.ErrorOffset, result.ErrorOffset);
  }
}

std::vector<TRegexTestRow> TRegexpTestForm::Rows() {
  std::vector<TRegexTestRow> rows;
  HWND list = FMatches->Handle();
  const int count = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    TRegexTestRow row;
    for (int column = 0; column < kColumns; ++column) {
      wchar_t buffer[1024] = {};
      LVITEMW item{};
      item.iSubItem = column;
      item.pszText = buffer;
      item.cchTextMax = static_cast<int>(std::size(buffer));
      ::SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
      (column == 0 ? row.Caption : row.Text) = WideToUtf8(buffer);
    }
    rows.push_back(row);
  }
  return rows;
}

void TRegexpTestForm::HandleDestroying() {
  StorePreferences();
  TUICommandForm::HandleDestroying();
}

void TRegexpTestForm::StorePreferences() {
  if (!FPreferences) return;
  auto preferences = std::move(FPreferences);
  FPreferences.reset();
  // Minimized or maximized, the place it comes back to.
  const TBounds place = NormalBounds();
  preferences->SetParam("Left", Variant(place.Left));
  preferences->SetParam("Top", Variant(place.Top));
  preferences->SetParam("Width", Variant(place.Width));
  preferences->SetParam("Height", Variant(place.Height));
  if (FTextEdit->HandleAllocated())
    preferences->SetParam("Text", Variant(StrToHex(WideToAnsiText(WideEditText(*FTextEdit)))));
  if (FMatches->HandleAllocated())
    for (int i = 0; i < kColumns; ++i)
      preferences->SetParam("Width" + std::to_string(i + 1),
                            Variant(static_cast<int>(::SendMessageA(FMatches->WindowHandle(), LVM_GETCOLUMNWIDTH, i, 0))));
  preferences->SetParam("OriginalDPI", Variant(FFormDPI));
  preferences->SetParam("FontSize", Variant(FFontSize));
  if (auto ui = TargetElement() ? FindUIRoot(std::dynamic_pointer_cast<IBOMObject>(TargetElement())) : nullptr)
    ui->UnregisterControl(*preferences);
}
