#include "config/controls/BOM_UI_EditControls.h"

#include <climits>
#include <mutex>

#include "uicore/BOM_UI_Commands.h"
#include "support/Routines.h"

namespace {

bool NameIs(std::string_view name, std::string_view expected) { return SameTextAscii(name, expected); }

const char* const kKindParams[] = {nullptr, "IntegersOnly", "FloatingPoint", "FilePath", "FileName",
                                   "FilePathWithWildcards", "BOMCompatibleName"};

std::string NumberText(const Variant& value) {
  if (value.IsEmptyOrNull()) return std::string();
  if (value.IsFloat()) return FormatEditNumber(value.TryAsDouble().value_or(0));
  return value.ToStringDef();
}

}  // namespace

void InControlUndoGroup(TUIElement& control, const std::function<void()>& work) {
  IUIUndoRedoEnginePtr engine = control.GetUndoRedoEngine();
  if (engine) engine->BeginGroup();
  try {
    work();
  } catch (...) {
    if (engine) engine->EndGroup();
    throw;
  }
  if (engine) engine->EndGroup();
}

// ---- edit ----------------------------------------------------------------------------------------

TUIEditControl::TUIEditControl() {
  FTypeName = "edit";
  AddParam("Alignment", Variant("taLeftJustify"), BOM_PARAM_STORED);
  AddParam("AcceptUndefined", Variant(true), 0);
}

ITextWidget* TUIEditControl::Text() const { return dynamic_cast<ITextWidget*>(FWidget.get()); }

void TUIEditControl::AttachChange() {
  if (ITextWidget* text = Text()) text->SetOnChange([this] { TextChanged(); });
}

void TUIEditControl::SetShownText(const std::string& shown) {
  ITextWidget* text = Text();
  if (!text) return;
  text->SetOnChange(nullptr);
  text->SetText(shown);
  AttachChange();
}

void TUIEditControl::SetShownValue(const Variant& value) {
  ITextWidget* text = Text();
  if (!text || value.VarType() != varOleStr) {
    SetShownText(value.IsEmptyOrNull() ? std::string() : value.ToStringDef());
    return;
  }
  text->SetOnChange(nullptr);
  text->SetWideText(value.AsWideString());
  AttachChange();
}

void TUIEditControl::Realize() {
  TUIControl::Realize();
  ITextWidget* text = Text();
  PushWidgetText("AutoSize", BoolParam("AutoSize", false) ? "True" : "False");
  if (text) text->SetReadOnly(BoolParam("ReadOnly", false));
  RefreshParam("Caption");
  RefreshParam("Hint");
  if (text) {
    AttachChange();
    text->SetOnKeyPress([this](char& key) { FilterKey(key); });
    text->SetOnExit([this] { EditExit(); });
  }
  if (FParams.HasParam("AllowDragDrop")) FWidget->AllocateHandle();
  if (BoolParam("AutoSize", false)) {
    RefreshParam("Height");
    SetParam("MinHeight", Variant(IntParam("Height")));
    SetParam("MaxHeight", Variant(IntParam("Height")));
  }
  for (const char* name : {"IntegersOnly", "FloatingPoint", "NegativeAllowed", "Alignment", "FilePath", "FileName",
                           "FilePathWithWildcards", "BOMCompatibleName"})
    if (FParams.HasParam(name)) RefreshParam(name);
}

void TUIEditControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  const bool caption = NameIs(name, "Caption");
  const bool numeric = FInputKind == ekInteger || FInputKind == ekFloat;
  // A number the user is typing stays as typed ("1.0" on the way to "1.05"); leaving the field
  // shows the stored number.
  if (caption && numeric && FWidget && !FOwnChange) SetShownText(NumberText(newValue));
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (caption) {
    if (!numeric && !FOwnChange) SetShownValue(newValue);
    return;
  }
  if (NameIs(name, "Enabled") || NameIs(name, "ParentEnabled")) {
    FWidget->SetColor(FWidget->GetEnabled() ? clWindow : clBtnFace);
  } else if (NameIs(name, "NegativeAllowed")) {
    FNegativeAllowed = BoolParam("NegativeAllowed", false);
  } else if (NameIs(name, "Alignment")) {
    PushWidgetText("Alignment", GetParamStr("Alignment"));
  } else if (NameIs(name, "ReadOnly")) {
    if (ITextWidget* text = Text()) text->SetReadOnly(BoolParam("ReadOnly", false));
  } else {
    for (int kind = ekInteger; kind <= ekObjectName; ++kind)
      if (NameIs(name, kKindParams[kind]) && BoolParam(kKindParams[kind], false)) {
        FInputKind = static_cast<TEditInputKind>(kind);
        if (kind == ekInteger) SetParam("Alignment", Variant("taRightJustify"));
      }
  }
}

void TUIEditControl::WriteFromText() {
  ITextWidget* text = Text();
  if (!text) return;
  std::string shown = text->GetText();
  if (FInputKind == ekInteger) {
    // A text that is no number (or out of range) writes nothing: the stored value stays and
    // comes back when the user leaves the field.
    if (const auto value = ReadEditInteger(shown, FNegativeAllowed)) {
      FOwnChange = true;
      InControlUndoGroup(*this, [&] { SetParam("Caption", Variant(*value)); });
      FOwnChange = false;
    }
    return;
  }
  if (FInputKind == ekFloat) {
    if (const auto value = ReadEditFloat(shown, FNegativeAllowed)) {
      FOwnChange = true;
      InControlUndoGroup(*this, [&] { SetParam("Caption", Variant(*value)); });
      FOwnChange = false;
    }
    return;
  }
  if (FInputKind == ekObjectName && shown.find('/') != std::string::npos) {
    const int caret = text->GetSelStart();
    for (char& c : shown)
      if (c == '/') c = '\\';
    SetShownText(shown);
    text->SetSelStart(caret);
  }
  // Plain text keeps what the code page cannot hold; names and paths stay ANSI, as the
  // programs and files that use them take them.
  const Variant value = FInputKind == ekText ? TextVariant(text->GetWideText()) : Variant(shown);
  FOwnChange = true;
  try {
    InControlUndoGroup(*this, [&] { SetParam("Caption", value); });
  } catch (...) {
    FOwnChange = false;
    throw;
  }
  FOwnChange = false;
}

void TUIEditControl::TextChanged() {
  ITextWidget* text = Text();
  if (!text) return;
  if (IsIncompleteNumber(FInputKind, text->GetText(), FNegativeAllowed)) return;
  WriteFromText();
}

void TUIEditControl::FilterKey(char& key) {
  ITextWidget* text = Text();
  if (!text) return;
  key = FilterEditKey(FInputKind, key, text->GetText(), text->GetSelStart(), FNegativeAllowed);
}

void TUIEditControl::EditExit() {
  if (FInputKind == ekInteger || FInputKind == ekFloat) RefreshParam("Caption");
}

void TUIEditControl::ClearDisplay() {
  SetShownText(std::string());
  TUIControl::ClearDisplay();
}

void TUIEditControl::RefreshDisplay() {
  TUIControl::RefreshDisplay();
  RefreshParam("Caption");
}

void TUIEditControl::ChangeScale(int numerator, int denominator) {
  TUIControl::ChangeScale(numerator, denominator);
  ScaleIntParam("MinWidth", numerator, denominator);
  ScaleIntParam("MinHeight", numerator, denominator);
}

// ---- incremental search edit ---------------------------------------------------------------------

TUIIncrementalSearchEditControl::TUIIncrementalSearchEditControl() {
  FTypeName = "incrementalsearchedit";
  AddParam("IconValue", Variant(""), BOM_PARAM_STORED);
}

void TUIIncrementalSearchEditControl::Init(const IBOMObjectOwnerPtr& owner) {
  TUIEditControl::Init(owner);
  if (!IsInitialized()) return;
  FShowSearch = Supports<IUICommand>(FindObject(GetParamStr("ShowSearchPageCommand", "-undefined-")));
  FHideSearch = Supports<IUICommand>(FindObject(GetParamStr("HideSearchPageCommand", "-undefined-")));
}

void TUIIncrementalSearchEditControl::Done() {
  if (ITextWidget* text = Text()) text->StopTimer();
  FShowSearch.reset();
  FHideSearch.reset();
  TUIEditControl::Done();
}

void TUIIncrementalSearchEditControl::Realize() {
  TUIEditControl::Realize();
  if (ITextWidget* text = Text()) text->StopTimer();
  RefreshParam("IconValue");
}

void TUIIncrementalSearchEditControl::ParamChanged(std::string_view name, const Variant& oldValue,
                                                   const Variant& newValue) {
  TUIEditControl::ParamChanged(name, oldValue, newValue);
  if (!NameIs(name, "IconValue")) return;
  if (ITextWidget* text = Text()) {
    text->SetIconList(GetParamStr("IconValue"));
    FWidget->Invalidate();
  }
}

void TUIIncrementalSearchEditControl::TextChanged() {
  // Nothing is written per keystroke: the pause after the last one writes and searches once.
  if (ITextWidget* text = Text()) {
    text->StopTimer();
    text->StartTimer(250, [this] { SearchTimer(); });
  }
}

void TUIIncrementalSearchEditControl::SearchTimer() {
  ITextWidget* text = Text();
  if (!text) return;
  text->StopTimer();
  TUIEditControl::TextChanged();
  if (!text->GetText().empty()) {
    if (FShowSearch) FShowSearch->Execute();
  } else if (FHideSearch) {
    FHideSearch->Execute();
  }
}

void TUIIncrementalSearchEditControl::FilterKey(char& key) {
  TUIEditControl::FilterKey(key);
  if (key != '\r') return;
  key = 0;
  ITextWidget* text = Text();
  if (FShowSearch && text && !text->GetText().empty()) FShowSearch->Execute();
}

// ---- memo ----------------------------------------------------------------------------------------

TUIMemoControl::TUIMemoControl() {
  FTypeName = "memo";
  AddParam("Lines", Variant(""), BOM_PARAM_STORED);
  AddParam("WordWrap", Variant(false), BOM_PARAM_STORED);
  AddParam("ScrollBars", Variant("ssNone"), BOM_PARAM_STORED);
  AddParam("AcceptUndefined", Variant(true), 0);
}

ITextWidget* TUIMemoControl::Text() const { return dynamic_cast<ITextWidget*>(FWidget.get()); }

void TUIMemoControl::AttachChange() {
  if (ITextWidget* text = Text()) text->SetOnChange([this] { MemoChanged(); });
}

void TUIMemoControl::Realize() {
  TUIControl::Realize();
  for (const char* name : {"Lines", "WordWrap", "ScrollBars"}) RefreshParam(name);
  AttachChange();
}

void TUIMemoControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "Lines")) {
    ITextWidget* text = Text();
    if (FOwnChange || !text) return;
    text->SetOnChange(nullptr);
    text->SetText(newValue.IsEmptyOrNull() ? std::string() : newValue.ToStringDef());
    text->SetSelStart(INT_MAX);
    AttachChange();
  } else if (NameIs(name, "WordWrap")) {
    PushWidgetText("WordWrap", BoolParam("WordWrap", false) ? "True" : "False");
  } else if (NameIs(name, "ScrollBars")) {
    PushWidgetText("ScrollBars", GetParamStr("ScrollBars"));
  }
}

void TUIMemoControl::MemoChanged() {
  ITextWidget* text = Text();
  if (!text) return;
  const std::string lines = text->GetText();
  FOwnChange = true;
  try {
    InControlUndoGroup(*this, [&] { SetParam("Lines", Variant(lines)); });
  } catch (...) {
    FOwnChange = false;
    throw;
  }
  FOwnChange = false;
}

void TUIMemoControl::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIControl::HandleCommand(command, target);
  if (!command || !SameTextAscii(command->GetTypeName(), "uiaddtextcommand")) return;
  if (ITextWidget* text = Text()) {
    text->InsertText(command->GetParam("Value", Variant("")).ToStringDef());
    command->SetResult(UI_RESULT_HANDLED);
  }
}

void TUIMemoControl::ClearDisplay() {
  if (ITextWidget* text = Text()) {
    text->SetOnChange(nullptr);
    text->SetText(std::string());
    AttachChange();
  }
  TUIControl::ClearDisplay();
}

void TUIMemoControl::RefreshDisplay() {
  TUIControl::RefreshDisplay();
  RefreshParam("Lines");
}

// ---- hot key -------------------------------------------------------------------------------------

TUIHotkeyControl::TUIHotkeyControl() {
  FTypeName = "hotkey";
  AddParam("Shortcut", Variant(0), BOM_PARAM_STORED);
  AddParam("InvalidKeys", Variant("[]"), BOM_PARAM_STORED);
  AddParam("Modifiers", Variant("[]"), BOM_PARAM_STORED);
  AddParam("AutoSize", Variant(false), BOM_PARAM_STORED);
  AddParam("AcceptUndefined", Variant(true), 0);
}

IHotKeyWidget* TUIHotkeyControl::HotKey() const { return dynamic_cast<IHotKeyWidget*>(FWidget.get()); }

void TUIHotkeyControl::Realize() {
  TUIControl::Realize();
  for (const char* name : {"Hint", "Shortcut", "InvalidKeys", "Modifiers", "AutoSize"}) RefreshParam(name);
  if (IHotKeyWidget* hotKey = HotKey()) hotKey->SetOnChange([this] { HotKeyChanged(); });
}

void TUIHotkeyControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  IHotKeyWidget* hotKey = HotKey();
  if (!FWidget || !hotKey) return;
  if (NameIs(name, "Shortcut")) {
    const auto value = newValue.TryAsInt64();
    hotKey->SetHotKey(value ? static_cast<uint16_t>(*value & 0xFFFF) : 0);
  } else if (NameIs(name, "InvalidKeys")) {
    hotKey->SetInvalidKeys(GetParamStr("InvalidKeys"));
  } else if (NameIs(name, "Modifiers")) {
    hotKey->SetModifiers(GetParamStr("Modifiers"));
  } else if (NameIs(name, "AutoSize")) {
    const bool autoSize = BoolParam("AutoSize", false);
    if (autoSize == FAutoSized) return;
    SetParam("MinHeight", Variant(0));
    SetParam("MaxHeight", Variant(0));
    FAutoSized = autoSize;
    PushWidgetText("AutoSize", autoSize ? "True" : "False");
    const int width = FWidget->GetBounds().Width;
    if (autoSize && width != 0) {
      SetParam("MinWidth", Variant(width));
      SetParam("MaxWidth", Variant(width));
    }
  }
}

bool TUIHotkeyControl::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                         const Variant& newValue) {
  if (!TUIControl::VerifyParamChange(name, oldValue, object, newValue)) return false;
  if (BoolParam("AutoSize", false)) {
    if (NameIs(name, "Width")) {
      SetParamSilently("MinWidth", newValue);
      SetParamSilently("MaxWidth", newValue);
      FFlags |= cfLimitsPending;
    } else if (NameIs(name, "Height")) {
      SetParamSilently("MinHeight", newValue);
      SetParamSilently("MaxHeight", newValue);
      FFlags |= cfLimitsPending;
    }
  }
  return true;
}

void TUIHotkeyControl::ApplyConstraints() { FFlags &= static_cast<uint8_t>(~cfLimitsPending); }

void TUIHotkeyControl::HotKeyChanged() {
  IHotKeyWidget* hotKey = HotKey();
  if (!hotKey) return;
  const uint16_t value = hotKey->GetHotKey();
  InControlUndoGroup(*this, [&] { SetParam("Shortcut", Variant(static_cast<int>(value))); });
}

void RegisterUIEditControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterObjectClass<TUIEditControl>("edit");
    RegisterObjectClass<TUIIncrementalSearchEditControl>("incrementalsearchedit");
    RegisterObjectClass<TUIMemoControl>("memo");
    RegisterObjectClass<TUIHotkeyControl>("hotkey");
  });
}
