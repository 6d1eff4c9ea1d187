#include "config/controls/BOM_UI_ButtonControls.h"

#include "config/controls/UIAccelerators.h"

#include <algorithm>
#include <mutex>

#include "config/controls/BOM_UI_EditControls.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_EventLog.h"

namespace {

bool NameIs(std::string_view name, std::string_view expected) { return SameTextAscii(name, expected); }

constexpr int kDescriptionScale = 96 * 8;

bool AtUnitScale(const IBOMObject* object) { return GetElementDPI(object) * GetInterfaceFontSize() == kDescriptionScale; }

// A name that is no ANSI text holds references such as "&#1050;": the ";" that ends one is no
// separator, so it is held as a zero byte through the split.
std::vector<std::string> SplitList(const std::string& text) {
  std::string masked = text;
  for (size_t p = masked.find(';'); p != std::string::npos; p = masked.find(';', p + 1))
    if (FindOutsideCharReferences(masked, ";", p) != p) masked[p] = '\0';
  TOneArrayOfString pieces;
  if (SplitOutsideBraces(masked, pieces, ';', true) <= 0) return {};
  for (std::string& piece : pieces) std::replace(piece.begin(), piece.end(), '\0', ';');
  return pieces;
}

}  // namespace

// ---- check box and radio button ------------------------------------------------------------------

TUIButtonControl::TUIButtonControl() {
  FTypeName = "button";
  AddParam("AutoSize", Variant(true), BOM_PARAM_STORED);
  AddParam("Alignment", Variant("taRightJustify"), BOM_PARAM_STORED);
  AddParam("Checked", Variant(false), BOM_PARAM_STORED);
}

ICheckWidget* TUIButtonControl::Check() const { return dynamic_cast<ICheckWidget*>(FWidget.get()); }

void TUIButtonControl::Realize() {
  TUIControl::Realize();
  for (const char* name : {"Alignment", "Caption", "Hint", "Checked"}) RefreshParam(name);
}

void TUIButtonControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  // Pushed before the base and without a click: a value from the element writes nothing back.
  if (NameIs(name, "Checked"))
    if (ICheckWidget* check = Check()) check->SetState(newValue.ToBooleanDef(false) ? cbChecked : cbUnchecked);
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "Alignment")) {
    PushWidgetText("Alignment", GetParamStr("Alignment"));
  } else if (NameIs(name, "Caption")) {
    const std::string caption = GetParamStr("Caption");
    FWidget->SetCaption(AcceleratedCaption(*this, caption));
    const int width = FWidget->MeasureText(caption).Width + ScaleLength(25);
    SetParam("MinWidth", Variant(width));
    if (BoolParam("AutoSize", true)) {
      SetParam("Width", Variant(width));
      SetParam("MaxWidth", Variant(width));
    }
    const int height = FWidget->MeasureText(caption.empty() ? std::string(" ") : caption).Height + 4;
    SetParam("Height", Variant(height));
    SetParam("MinHeight", Variant(FWidget->GetBounds().Height));
    SetParam("MaxHeight", Variant(FWidget->GetBounds().Height));
  }
}

void TUIButtonControl::StoreBoundsSilently() {
  RefreshParam("Caption");
  TUIControl::StoreBoundsSilently();
}

void TUIButtonControl::ButtonClick() {
  ICheckWidget* check = Check();
  if (!check) return;
  const bool checked = check->GetState() == cbChecked;
  InControlUndoGroup(*this, [&] { SetParam("Checked", Variant(checked)); });
}

TUICheckBoxControl::TUICheckBoxControl() {
  FTypeName = "checkbox";
  AddParam("AcceptUndefined", Variant(true), 0);
}

void TUICheckBoxControl::Realize() {
  TUIButtonControl::Realize();
  if (ICheckWidget* check = Check()) {
    check->SetAllowGrayed(FMultiSource);
    if (FMultiSource && GetParam("Checked", Variant()).IsEmptyOrNull()) check->SetState(cbGrayed);
  }
  FWidget->SetOnClick([this] { CheckBoxClick(); });
}

void TUICheckBoxControl::BeforeBind() {
  if (ICheckWidget* check = Check()) check->SetAllowGrayed(FMultiSource);
}

void TUICheckBoxControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIButtonControl::ParamChanged(name, oldValue, newValue);
  if (!NameIs(name, "Checked") || !FMultiSource || !newValue.IsEmptyOrNull()) return;
  if (ICheckWidget* check = Check()) {
    check->SetAllowGrayed(true);
    check->SetState(cbGrayed);
  }
}

void TUICheckBoxControl::CheckBoxClick() {
  ICheckWidget* check = Check();
  if (!check) return;
  // The first click on a box of disagreeing elements checks it; the grayed state is gone then.
  if (FMultiSource && check->GetAllowGrayed()) {
    check->SetAllowGrayed(false);
    check->SetState(cbChecked);
  }
  ButtonClick();
}

TUIRadioButtonControl::TUIRadioButtonControl() {
  FTypeName = "radiobutton";
  AddParam("AcceptUndefined", Variant(true), 0);
}

void TUIRadioButtonControl::Realize() {
  TUIButtonControl::Realize();
  FWidget->SetOnClick([this] { ButtonClick(); });
}

bool TUIRadioButtonControl::IsFocused() {
  ICheckWidget* check = Check();
  return check && check->HasFocus();
}

void TUIRadioButtonControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIButtonControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget || !NameIs(name, "Checked") || !newValue.ToBooleanDef(false)) return;
  TUIControl* parent = GetParentControl();
  IBOMCollectionPtr content = parent ? parent->GetContent() : nullptr;
  if (!content) return;
  // The focus follows the checked button within its group.
  for (int i = 0; i < content->GetCount(); ++i) {
    auto other = std::dynamic_pointer_cast<TUIRadioButtonControl>(content->GetItemAt(i));
    if (!other || other.get() == this) continue;
    if (other->IsFocused()) {
      FWidget->SetFocus();
      return;
    }
  }
}

// ---- combo box -----------------------------------------------------------------------------------

TUIComboBoxControl::TUIComboBoxControl() {
  FTypeName = "combobox";
  AddParam("AutoSize", Variant(true), BOM_PARAM_STORED);
  AddParam("Style", Variant("csDropDownList"), BOM_PARAM_STORED);
  AddParam("ValuesMapping", Variant(""), BOM_PARAM_STORED);
  AddParam("Position", Variant(""), BOM_PARAM_STORED);
  AddParam("Sorted", Variant(false), BOM_PARAM_STORED);
  AddParam("AcceptUndefined", Variant(true), 0);
  AddParam("DefaultPosition", Variant("-undefined-"), BOM_PARAM_STORED);
}

IListWidget* TUIComboBoxControl::List() const { return dynamic_cast<IListWidget*>(FWidget.get()); }

void TUIComboBoxControl::AttachChange() {
  if (IListWidget* list = List()) list->SetOnChange([this] { ComboChanged(); });
}

void TUIComboBoxControl::Init(const IBOMObjectOwnerPtr& owner) {
  TUIControl::Init(owner);
  if (!IsInitialized()) return;
  FUpdateCommand = Supports<IUICommand>(FindObject(GetParamStr("UpdateCommand", "-undefined-")));
}

void TUIComboBoxControl::Done() {
  FUpdateCommand.reset();
  TUIControl::Done();
}

std::vector<TValuePair> TUIComboBoxControl::Entries() {
  std::vector<TValuePair> entries = ParseValuesMapping(GetParamStr("ValuesMapping"), GetParamStr("ItemsDelimiter", ";"),
                                                       GetParamStr("ItemValueDelimiter", "="));
  if (!FUpdateCommand) return entries;
  // A list without entries disables its command; running it then would answer nothing anyway.
  FUpdateCommand->Update();
  if (!FUpdateCommand->GetEnabled()) return entries;
  FUpdateCommand->Execute();
  const std::vector<std::string> values = SplitList(FUpdateCommand->GetParamStr("ValuesMapping"));
  const std::vector<std::string> shown = SplitList(FUpdateCommand->GetParamStr("DisplayValues"));
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].empty() || FindMappingValue(entries, values[i]) >= 0) continue;
    entries.push_back({values[i], i < shown.size() && !shown[i].empty() ? shown[i] : values[i]});
  }
  return entries;
}

// The user may have added or changed own entries since the box was filled.
void TUIComboBoxControl::DroppingDown() {
  if (!FUpdateCommand) return;
  std::vector<TValuePair> entries = Entries();
  const bool same = entries.size() == FMapping.size() &&
                    std::equal(entries.begin(), entries.end(), FMapping.begin(), [](const auto& a, const auto& b) {
                      return a.Value == b.Value && a.Display == b.Display;
                    });
  if (same) return;
  FMapping = std::move(entries);
  FillItems();
}

void TUIComboBoxControl::Realize() {
  TUIControl::Realize();
  for (const char* name : {"Hint", "Style", "Sorted", "ValuesMapping", "Position"}) RefreshParam(name);
  AttachChange();
  if (IListWidget* list = List()) list->SetOnDropDown([this] { DroppingDown(); });
}

void TUIComboBoxControl::DestroyVCLControl() {
  FMapping.clear();
  TUIControl::DestroyVCLControl();
}

void TUIComboBoxControl::Select(int index) {
  IListWidget* list = List();
  if (!list) return;
  if (list->IsListStyle())
    list->SetItemIndex(index);
  else
    list->SetText(index >= 0 ? FMapping[static_cast<size_t>(index)].Display : std::string());
}

void TUIComboBoxControl::ShowPosition(const Variant& value) {
  if (FMultiSource && value.IsEmptyOrNull()) {
    Select(-1);
    return;
  }
  int index = FindMappingValue(FMapping, value.ToStringDef());
  // An own entry made after the box was filled.
  if (index < 0 && FUpdateCommand && !FRefreshing) {
    FRefreshing = true;
    DroppingDown();
    FRefreshing = false;
    index = FindMappingValue(FMapping, value.ToStringDef());
  }
  if (index >= 0) {
    Select(index);
    return;
  }
  const std::string fallback = GetParamStr("DefaultPosition", "-undefined-");
  // The fallback selects only a value the list has (and never loops on one it lacks).
  if (fallback != "-undefined-" && FindMappingValue(FMapping, fallback) >= 0 && fallback != value.ToStringDef())
    SetParam("Position", Variant(fallback));
  else
    Select(-1);
}

void TUIComboBoxControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "Sorted")) {
    PushWidgetText("Sorted", BoolParam("Sorted", false) ? "True" : "False");
  } else if (NameIs(name, "Style")) {
    PushWidgetText("Style", GetParamStr("Style"));
  } else if (NameIs(name, "ValuesMapping")) {
    FMapping = Entries();
    FillItems();
  } else if (NameIs(name, "Position")) {
    if (IListWidget* list = List()) {
      list->SetOnChange(nullptr);
      ShowPosition(newValue);
      AttachChange();
    }
  }
}

void TUIComboBoxControl::FillItems() {
  IListWidget* list = List();
  if (!list) return;
  list->SetOnChange(nullptr);
  list->Clear();
  int widest = 0, tallest = 0;
  for (const TValuePair& pair : FMapping) {
    list->AddItem(pair.Display);
    const TExtent e = FWidget->MeasureText(pair.Display);
    widest = std::max(widest, e.Width);
    tallest = std::max(tallest, e.Height);
  }
  if (!FMapping.empty()) {
    const Variant position = GetParam("Position", Variant(""));
    const std::string pos = position.IsEmptyOrNull() ? FMapping.front().Value : position.ToStringDef();
    if (FindMappingValue(FMapping, pos) < 0 && FParams.HasParam("PositionFromMapping")) {
      Select(0);
      SetParam("Position", Variant(FMapping.front().Value));
    } else {
      ShowPosition(position);
    }
  }
  if (BoolParam("AutoSize", true) && !FMapping.empty()) {
    IListWidget::TComboMetrics m;
    if (list->GetMetrics(m)) {
      SetParam("Width", Variant(IntParam("Width") - m.ItemWidth + widest + m.ItemLeft));
      SetParam("Height", Variant(std::max(m.ItemHeight, m.ButtonHeight) + 2));
    } else {
      SetParam("Width", Variant(widest + 25));
      SetParam("Height", Variant(tallest + 2));
    }
  }
  list->SetDropDownCount(std::min<int>(static_cast<int>(FMapping.size()), 20));
  AttachChange();
}

void TUIComboBoxControl::ComboChanged() {
  IListWidget* list = List();
  if (!list) return;
  const int index = list->IsListStyle() ? list->GetItemIndex() : FindMappingDisplay(FMapping, list->GetText());
  if (index < 0 || static_cast<size_t>(index) >= FMapping.size()) return;
  const std::string value = FMapping[static_cast<size_t>(index)].Value;
  InControlUndoGroup(*this, [&] { SetParam("Position", Variant(value)); });
}

bool TUIComboBoxControl::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                           const Variant& newValue) {
  if (!TUIControl::VerifyParamChange(name, oldValue, object, newValue)) return false;
  if (BoolParam("AutoSize", true)) {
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

void TUIComboBoxControl::ApplyConstraints() { FFlags &= static_cast<uint8_t>(~cfLimitsPending); }

void TUIComboBoxControl::ClearDisplay() {
  if (IListWidget* list = List()) {
    list->SetOnChange(nullptr);
    list->Clear();
    AttachChange();
  }
  TUIControl::ClearDisplay();
}

void TUIComboBoxControl::RefreshDisplay() {
  TUIControl::RefreshDisplay();
  RefreshParam("ValuesMapping");
  RefreshParam("Position");
}

// ---- track bar -----------------------------------------------------------------------------------

TUITrackBarControl::TUITrackBarControl() {
  FTypeName = "trackbar";
  AddParam("Min", Variant(0), BOM_PARAM_STORED);
  AddParam("Max", Variant(100), BOM_PARAM_STORED);
  AddParam("Position", Variant(100), BOM_PARAM_STORED);
  AddParam("Frequency", Variant(1), BOM_PARAM_STORED);
  AddParam("AcceptUndefined", Variant(true), 0);
}

IRangeWidget* TUITrackBarControl::Range() const { return dynamic_cast<IRangeWidget*>(FWidget.get()); }

void TUITrackBarControl::Realize() {
  if (IRangeWidget* range = Range(); range && !AtUnitScale(this))
    range->SetThumbLength(ScaleLength(range->GetThumbLength()));
  TUIControl::Realize();
  for (const char* name : {"Min", "Max", "Position", "Frequency"}) RefreshParam(name);
  if (IRangeWidget* range = Range()) range->SetOnChange([this] { TrackChanged(); });
}

void TUITrackBarControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  IRangeWidget* range = Range();
  if (!FWidget || !range) return;
  FPushing = true;
  if (NameIs(name, "Min") || NameIs(name, "Max")) range->SetRange(IntParam("Min"), IntParam("Max", 100));
  else if (NameIs(name, "Position")) range->SetPosition(IntParam("Position", 100));
  else if (NameIs(name, "Frequency")) range->SetFrequency(IntParam("Frequency", 1));
  FPushing = false;
}

bool TUITrackBarControl::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                           const Variant& newValue) {
  if (!TUIControl::VerifyParamChange(name, oldValue, object, newValue)) return false;
  if (NameIs(name, "Width")) {
    SetParamSilently("MinWidth", newValue);
    FFlags |= cfLimitsPending;
  } else if (NameIs(name, "Height")) {
    SetParamSilently("MinHeight", newValue);
    SetParamSilently("MaxHeight", newValue);
    FFlags |= cfLimitsPending;
  }
  return true;
}

void TUITrackBarControl::ApplyConstraints() { FFlags &= static_cast<uint8_t>(~cfLimitsPending); }

void TUITrackBarControl::DPIChanged(int newDPI, int oldDPI) {
  TUIControl::DPIChanged(newDPI, oldDPI);
  if (IRangeWidget* range = Range(); range && oldDPI > 0)
    range->SetThumbLength(MulDivInt(range->GetThumbLength(), newDPI, oldDPI));
}

void TUITrackBarControl::TrackChanged() {
  IRangeWidget* range = Range();
  if (!range || FPushing) return;
  const int position = range->GetPosition();
  InControlUndoGroup(*this, [&] { SetParam("Position", Variant(position)); });
}

// ---- up-down -------------------------------------------------------------------------------------

TUIUpDownControl::TUIUpDownControl() {
  FTypeName = "updown";
  AddParam("Min", Variant(0), BOM_PARAM_STORED);
  AddParam("Max", Variant(2147483647), BOM_PARAM_STORED);
  AddParam("Position", Variant(0), BOM_PARAM_STORED);
  AddParam("Orientation", Variant("udVertical"), BOM_PARAM_STORED);
  AddParam("Wrap", Variant(false), BOM_PARAM_STORED);
  AddParam("Increment", Variant(1), BOM_PARAM_STORED);
  AddParam("ControlName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("AcceptUndefined", Variant(true), 0);
}

IRangeWidget* TUIUpDownControl::Range() const { return dynamic_cast<IRangeWidget*>(FWidget.get()); }

void TUIUpDownControl::Realize() {
  TUIControl::Realize();
  for (const char* name : {"Min", "Max", "Position", "Orientation", "Wrap", "Increment"}) RefreshParam(name);
  if (IRangeWidget* range = Range()) range->SetOnChange([this] { UpDownClick(); });
}

void TUIUpDownControl::Associate() { RefreshParam("ControlName"); }

void TUIUpDownControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  IRangeWidget* range = Range();
  if (!FWidget || !range) return;
  if (NameIs(name, "Height")) {
    SetParam("MinHeight", Variant(IntParam("Height")));
    SetParam("MaxHeight", Variant(IntParam("Height")));
  } else if (NameIs(name, "ControlName")) {
    const std::string path = GetParamStr("ControlName", "-undefined-");
    TUIControl* buddy = path == "-undefined-" ? nullptr : FindControl(path);
    IControlWidget* widget = buddy ? buddy->GetVCLControl() : nullptr;
    if (!widget || !widget->IsWindowed()) return;  // left unassociated
    const int maxLength = static_cast<int>(std::to_string(IntParam("Max", 2147483647)).size());
    if (!range->SetAssociate(widget, maxLength)) return;
    if (widget->GetBounds().Height != FWidget->GetBounds().Height) SetParam("Height", Variant(widget->GetBounds().Height));
  } else if (NameIs(name, "Min") || NameIs(name, "Max")) {
    range->SetRange(IntParam("Min"), IntParam("Max", 2147483647));
  } else if (NameIs(name, "Position")) {
    range->SetPosition(IntParam("Position"));
  } else if (NameIs(name, "Wrap")) {
    range->SetWrap(BoolParam("Wrap", false));
  } else if (NameIs(name, "Increment")) {
    range->SetIncrement(IntParam("Increment", 1));
  } else if (NameIs(name, "Orientation")) {
    PushWidgetText("Orientation", GetParamStr("Orientation"));
  }
}

void TUIUpDownControl::UpDownClick() {
  IRangeWidget* range = Range();
  if (!range) return;
  const int position = range->GetPosition();
  InControlUndoGroup(*this, [&] { SetParam("Position", Variant(position)); });
}

// ---- command button ------------------------------------------------------------------------------

TUICommandButtonControl::TUICommandButtonControl() {
  FTypeName = "commandbutton";
  const struct {
    const char* name;
    Variant value;
  } params[] = {{"Width", 75},      {"MinWidth", 75},    {"Height", 25},     {"MinHeight", 25},
                {"MaxHeight", 25},  {"Command", "-undefined-"}, {"Cancel", false}, {"ModalResult", 0},
                {"BorderWidth", 8}, {"BorderHeight", 6}, {"CommandChanging", false}};
  for (const auto& p : params) {
    if (FParams.HasParam(p.name)) FParams.SetValue(p.name, p.value);
    else AddParam(p.name, p.value, BOM_PARAM_STORED);
  }
}

TUICommandButtonControl::~TUICommandButtonControl() {
  if (FListener) FListener->Detach();
}

IButtonWidget* TUICommandButtonControl::Button() const { return dynamic_cast<IButtonWidget*>(FWidget.get()); }

void TUICommandButtonControl::Listen(const IUICommandPtr& command) {
  FCommand = command;
  if (!FCommand) return;
  FListener = std::make_shared<TCommandListener>([this](std::string_view name) { CommandParamChanged(name); });
  FCommand->AddParamListener(FListener);
}

void TUICommandButtonControl::StopListening() {
  if (FCommand && FListener) FCommand->RemoveParamListener(FListener.get());
  if (FListener) FListener->Detach();
  FListener.reset();
  FCommand.reset();
}

void TUICommandButtonControl::Init(const IBOMObjectOwnerPtr& owner) {
  TUIControl::Init(owner);
  if (!IsInitialized()) return;
  Listen(Supports<IUICommand>(FindObject(GetParamStr("Command", "-undefined-"))));
  FCommandChanging = IntParam("CommandChanging") != 0;
}

void TUICommandButtonControl::Done() {
  StopListening();
  TUIControl::Done();
}

void TUICommandButtonControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  // The button's own caption shows where its command has none (a data flow may keep it up to
  // date with the command's state, as the center's buttons do with the hint).
  if (NameIs(name, "Caption") && FWidget && FCommand && FCommand->GetCaption().empty()) {
    FWidget->SetCaption(AcceleratedCaption(*this, ButtonCaption()));
    Resize();
  }
  if (NameIs(name, "Command") && FCommandChanging && IsInitialized()) {
    StopListening();
    Listen(Supports<IUICommand>(FindObject(GetParamStr("Command", "-undefined-"))));
    if (FWidget) {
      FWidget->SetOnClick(FCommand ? std::function<void()>([this] { ButtonClick(); }) : std::function<void()>());
      CommandParamChanged("");
    }
  }
}

void TUICommandButtonControl::Realize() {
  if (!AtUnitScale(this)) {
    const int scale = GetElementDPI(this) * GetInterfaceFontSize();
    ScaleParamSilently("BorderWidth", scale, kDescriptionScale);
    ScaleParamSilently("BorderHeight", scale, kDescriptionScale);
  }
  TUIControl::Realize();
  if (IButtonWidget* button = Button()) {
    button->SetDefault(FParams.HasParam("DefaultButton"));
    button->SetCancel(BoolParam("Cancel", false));
    button->SetModalResult(IntParam("ModalResult"));
  }
  if (FCommand) FWidget->SetOnClick([this] { ButtonClick(); });
  CommandParamChanged("");
}

bool TUICommandButtonControl::GetEnabled() {
  return BoolParam("Enabled", true) && FCommand && FCommand->GetEnabled();
}

std::string CommandButtonHint(IUICommand& command) {
  const std::string shortcut = command.GetShortcutText();
  std::string hint = command.GetHint();
  if (shortcut.empty()) return hint;
  if (hint.empty()) {
    const std::string caption = command.GetCaption();
    for (size_t i = 0; i < caption.size(); ++i) {
      if (caption[i] == '&' && i + 1 < caption.size()) ++i;  // "&&" stands for one "&"
      else if (caption[i] == '&') continue;
      hint += caption[i];
    }
  }
  return hint.empty() ? shortcut : hint + " (" + shortcut + ")";
}

std::string TUICommandButtonControl::ButtonHint() {
  // Built from the command each time: a later hint change never keeps an old shortcut suffix.
  return FCommand ? CommandButtonHint(*FCommand) : std::string();
}

std::string TUICommandButtonControl::ButtonCaption() {
  // A command without a text of its own (a dialog's OK group, the tester's command) leaves the
  // button the caption its description gives it.
  const std::string caption = FCommand ? FCommand->GetCaption() : std::string();
  return caption.empty() ? GetParamStr("Caption") : caption;
}

void TUICommandButtonControl::Resize() {
  if (!BoolParam("AutoSize", false)) return;
  const TButtonExtent e = MeasureButton();
  for (const char* name : {"MinWidth", "MaxWidth", "Width"}) SetParam(name, Variant(e.Width));
  for (const char* name : {"MinHeight", "MaxHeight", "Height"}) SetParam(name, Variant(e.Height));
}

void TUICommandButtonControl::CommandParamChanged(std::string_view name) {
  if (!FCommand || !FWidget) return;
  if (name.empty()) {
    RefreshEnabled();
    FWidget->SetCaption(AcceleratedCaption(*this, ButtonCaption()));
    FWidget->SetHint(ButtonHint());
    Resize();
  } else if (NameIs(name, "Enabled")) {
    RefreshEnabled();
  } else if (NameIs(name, "Caption")) {
    FWidget->SetCaption(AcceleratedCaption(*this, ButtonCaption()));
    FWidget->SetHint(ButtonHint());  // a command without a hint is named by its caption
    Resize();
  } else if (NameIs(name, "Hint") || NameIs(name, "Shortcut")) {
    FWidget->SetHint(ButtonHint());
  }
}

TButtonExtent TUICommandButtonControl::MeasureButton() {
  // The words of the caption: the accelerator's mark takes no room.
  const std::string caption = FWidget ? ButtonCaption() : std::string();
  const TExtent text = FWidget ? FWidget->MeasureText(caption) : TExtent{};
  return MeasureButtonExtent(text.Width, text.Height, caption.size(), IntParam("BorderWidth", 8),
                             IntParam("BorderHeight", 6));
}

void TUICommandButtonControl::ButtonClick() {
  if (!FCommand) return;
  IUICommandPtr command = FCommand;  // the command may replace this control's params
  InControlUndoGroup(*this, [&] { command->Execute(); });
}

void TUICommandButtonControl::ChangeScale(int numerator, int denominator) {
  TUIControl::ChangeScale(numerator, denominator);
  ScaleIntParam("BorderWidth", numerator, denominator);
  ScaleIntParam("BorderHeight", numerator, denominator);
}

void TUICommandButtonControl::DPIChanged(int newDPI, int oldDPI) {
  TUIControl::DPIChanged(newDPI, oldDPI);
  ScaleParamSilently("BorderWidth", newDPI, oldDPI);
  ScaleParamSilently("BorderHeight", newDPI, oldDPI);
}

void TUICommandButtonControl::StoreBoundsSilently() {
  CommandParamChanged("");
  TUIControl::StoreBoundsSilently();
}

// ---- bit button ----------------------------------------------------------------------------------

TUICommandBitButtonControl::TUICommandBitButtonControl() {
  FTypeName = "bitbutton";
  AddParam("ImageWidth", Variant(16), BOM_PARAM_STORED);
  AddParam("ImageHeight", Variant(16), BOM_PARAM_STORED);
  AddParam("Spacing", Variant(0), BOM_PARAM_STORED);
  AddParam("Layout", Variant("blGlyphLeft"), BOM_PARAM_STORED);
}

void TUICommandBitButtonControl::Realize() {
  if (!AtUnitScale(this)) {
    const int scale = GetElementDPI(this) * GetInterfaceFontSize();
    for (const char* name : {"ImageWidth", "ImageHeight", "Spacing"}) ScaleParamSilently(name, scale, kDescriptionScale);
  }
  TUICommandButtonControl::Realize();
  RefreshParam("Layout");
  RefreshParam("Spacing");
  if (FParams.HasParam("Icon")) RefreshParam("Icon");
  CommandParamChanged("");
}

void TUICommandBitButtonControl::ParamChanged(std::string_view name, const Variant& oldValue,
                                              const Variant& newValue) {
  TUICommandButtonControl::ParamChanged(name, oldValue, newValue);
  if (!FWidget) return;
  if (NameIs(name, "Icon")) SetGlyphFromIcon(newValue.ToStringDef());
  else if (NameIs(name, "Layout")) PushWidgetText("Layout", GetParamStr("Layout"));
  else if (NameIs(name, "Spacing")) PushWidgetText("Spacing", std::to_string(IntParam("Spacing")));
}

void TUICommandBitButtonControl::SetGlyphFromIcon(const std::string& iconList) {
  IButtonWidget* button = Button();
  if (!FWidget || !button) return;
  button->SetGlyph(iconList, GetParamStr("SubIconName"), IntParam("ImageWidth", 16), IntParam("ImageHeight", 16),
                   FGlyphWidth, FGlyphHeight, FGlyphParts);
  if (FGlyphParts < 1) FGlyphParts = 1;
}

void TUICommandBitButtonControl::CommandParamChanged(std::string_view name) {
  if (FCommand && (name.empty() || NameIs(name, "Icon"))) SetGlyphFromIcon(FCommand->GetIcon());
  TUICommandButtonControl::CommandParamChanged(name);
}

TButtonExtent TUICommandBitButtonControl::MeasureButton() {
  TButtonExtent e = TUICommandButtonControl::MeasureButton();
  const std::string layout = GetParamStr("Layout", "blGlyphLeft");
  const int spacing = IntParam("Spacing");
  const int glyph = FGlyphWidth / FGlyphParts;
  if (layout == "blGlyphTop" || layout == "blGlyphBottom") {
    e.Width = std::max(e.Width, 2 * IntParam("BorderWidth", 8) + glyph);
    e.Height += FGlyphHeight + (spacing > 0 ? spacing : 0);
  } else {
    e.Width += glyph + (spacing > 0 ? spacing : 0);
    e.Height = std::max(e.Height, 2 * IntParam("BorderHeight", 6) + FGlyphHeight);
  }
  return e;
}

void TUICommandBitButtonControl::ChangeScale(int numerator, int denominator) {
  TUICommandButtonControl::ChangeScale(numerator, denominator);
  ScaleIntParam("Spacing", numerator, denominator);
}

void TUICommandBitButtonControl::DPIChanged(int newDPI, int oldDPI) {
  TUICommandButtonControl::DPIChanged(newDPI, oldDPI);
  for (const char* name : {"ImageWidth", "ImageHeight", "Spacing"}) ScaleParamSilently(name, newDPI, oldDPI);
}

// ---- drop-down button ----------------------------------------------------------------------------

TUIDropdownButtonControl::TUIDropdownButtonControl() {
  FTypeName = "dropdownbutton";
  FParams.SetValue("Layout", Variant("blGlyphRight"));
  FParams.SetValue("Spacing", Variant(4));
  AddParam("ValuesMapping", Variant(""), BOM_PARAM_STORED);
  AddParam("DisplayValues", Variant(""), BOM_PARAM_STORED);
}

void TUIDropdownButtonControl::Init(const IBOMObjectOwnerPtr& owner) {
  TUICommandBitButtonControl::Init(owner);
  if (!IsInitialized()) return;
  FUpdateCommand = Supports<IUICommand>(FindObject(GetParamStr("UpdateCommand", "-undefined-")));
  if (FUpdateCommand) {
    FUpdateListener = std::make_shared<TCommandListener>([this](std::string_view name) {
      if (name.empty() || NameIs(name, "Enabled")) RefreshEnabled();
    });
    FUpdateCommand->AddParamListener(FUpdateListener);
  }
}

void TUIDropdownButtonControl::Done() {
  if (FUpdateCommand && FUpdateListener) FUpdateCommand->RemoveParamListener(FUpdateListener.get());
  if (FUpdateListener) FUpdateListener->Detach();
  FUpdateListener.reset();
  FUpdateCommand.reset();
  TUICommandBitButtonControl::Done();
}

bool TUIDropdownButtonControl::GetEnabled() {
  if (!TUICommandBitButtonControl::GetEnabled()) return false;
  return FUpdateCommand ? FUpdateCommand->GetEnabled() : !FDisplayValues.empty();
}

void TUIDropdownButtonControl::Realize() {
  TUICommandBitButtonControl::Realize();
  RefreshParam("ValuesMapping");
  RefreshParam("DisplayValues");
  FWidget->SetOnClick([this] { DropDown(); });
}

void TUIDropdownButtonControl::ParamChanged(std::string_view name, const Variant& oldValue,
                                            const Variant& newValue) {
  TUICommandBitButtonControl::ParamChanged(name, oldValue, newValue);
  // Lists built entry by entry end in ";": that last separator makes no entry of its own.
  const auto entries = [this](const char* param) {
    std::vector<std::string> list = SplitList(GetParamStr(param));
    if (!list.empty() && list.back().empty()) list.pop_back();
    return list;
  };
  if (NameIs(name, "DisplayValues")) {
    FDisplayValues = entries("DisplayValues");
    RefreshEnabled();
  } else if (NameIs(name, "ValuesMapping")) {
    FValues = entries("ValuesMapping");
  }
}

void TUIDropdownButtonControl::UpdateLists() {
  if (!FUpdateCommand) return;
  FUpdateCommand->Execute();
  SetParam("ValuesMapping", FUpdateCommand->GetParam("ValuesMapping", Variant("")));
  SetParam("DisplayValues", FUpdateCommand->GetParam("DisplayValues", Variant("")));
}

void TUIDropdownButtonControl::DropDown() {
  UpdateLists();
  if (FDisplayValues.empty()) return;
  FChosenIndex = -1;
  if (FDisplayValues.size() == 1) {
    MenuItemClick(0);
    return;
  }
  IButtonWidget* button = Button();
  if (!button) return;
  const int index = button->PopupMenu(FDisplayValues);
  if (index >= 0) MenuItemClick(index);
}

void TUIDropdownButtonControl::MenuItemClick(int index) {
  FChosenIndex = index;
  if (index < 0 || !FCommand) return;
  // An entry without a value at its position runs nothing (the lists are the description's).
  const auto value = ValueAtPosition(FValues, index);
  if (!value) {
    static std::once_flag logged;
    std::call_once(logged, [&] {
      WriteUIEventLog({"UIControl", GetPath(), "ValuesMapping", std::to_string(index), "No value for the entry"});
    });
    return;
  }
  FCommand->SetParam("ParamValue", Variant(*value));
  IUICommandPtr command = FCommand;
  InControlUndoGroup(*this, [&] { command->Execute(); });
}

// ---- two-state button ----------------------------------------------------------------------------

TUITwoStateButtonControl::TUITwoStateButtonControl() { FTypeName = "twostatebutton"; }

void TUITwoStateButtonControl::Realize() {
  TUICommandButtonControl::Realize();
  FWidget->SetOnClick(nullptr);
  if (IButtonWidget* button = Button()) {
    button->SetOnMouseDown([this] { ButtonDown(); });
    button->SetOnMouseUp([this] { ButtonUp(); });
  }
}

void TUITwoStateButtonControl::Send(const char* valueParam) {
  if (!FCommand) return;
  FCommand->SetParam(GetParamStr("ParamName", "-undefined-"), GetParam(valueParam, Variant("-undefined-")));
  FCommand->Execute();
}

void TUITwoStateButtonControl::ButtonDown() { Send("PressedValue"); }
void TUITwoStateButtonControl::ButtonUp() { Send("ReleasedValue"); }

// ---- hyperlink -----------------------------------------------------------------------------------

TUIHyperlinkControl::TUIHyperlinkControl() {
  FTypeName = "hyperlink";
  AddParam("Command", Variant("-undefined-"), BOM_PARAM_STORED);
}

TUIHyperlinkControl::~TUIHyperlinkControl() {
  if (FListener) FListener->Detach();
}

void TUIHyperlinkControl::Realize() {
  TUIControl::Realize();
  FCommand = Supports<IUICommand>(FindObject(GetParamStr("Command", "-undefined-")));
  PushWidgetText("AutoSize", "True");
  PushWidgetText("WordWrap", "False");
  PushWidgetText("Cursor", "crHandPoint");
  FWidget->SetFontColor(clBlue);
  FWidget->SetFontStyle(fsUnderline);
  FWidget->SetOnClick([this] { LinkClick(); });
  if (FCommand) {
    FListener = std::make_shared<TCommandListener>([this](std::string_view name) { CommandParamChanged(name); });
    FCommand->AddParamListener(FListener);
  } else {
    CommandParamChanged("");
  }
}

void TUIHyperlinkControl::DestroyVCLControl() {
  if (FCommand && FListener) FCommand->RemoveParamListener(FListener.get());
  if (FListener) FListener->Detach();
  FListener.reset();
  FCommand.reset();
  TUIControl::DestroyVCLControl();
}

std::string TUIHyperlinkControl::GetCaption() {
  if (FCommand && !FParams.HasParam("UseOwnData")) return FCommand->GetCaption();
  return GetParamStr("Caption");
}

std::string TUIHyperlinkControl::GetHint() {
  if (FCommand && !FParams.HasParam("UseOwnData")) return FCommand->GetHint();
  return GetParamStr("Hint");
}

bool TUIHyperlinkControl::GetEnabled() { return BoolParam("Enabled", true) && FCommand && FCommand->GetEnabled(); }

void TUIHyperlinkControl::SizeToCaption() {
  const TExtent e = FWidget->MeasureText(FWidget->GetCaption());
  for (const char* name : {"MinWidth", "MaxWidth", "Width"}) SetParam(name, Variant(e.Width));
  for (const char* name : {"MinHeight", "MaxHeight", "Height"}) SetParam(name, Variant(e.Height));
}

void TUIHyperlinkControl::CommandParamChanged(std::string_view name) {
  if (!FWidget) return;
  const bool shown = FCommand && FCommand->GetEnabled();
  if (name.empty()) {
    SetParam("Visible", Variant(shown));
    RefreshEnabled();
    FWidget->SetCaption(GetCaption());
    FWidget->SetHint(GetHint());
    SizeToCaption();
  } else if (NameIs(name, "Enabled")) {
    SetParam("Visible", Variant(shown));
    RefreshEnabled();
  } else if (NameIs(name, "Caption")) {
    FWidget->SetCaption(GetCaption());
    SizeToCaption();
  } else if (NameIs(name, "Hint")) {
    FWidget->SetHint(GetHint());
  }
}

void TUIHyperlinkControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  if (FWidget && FParams.HasParam("UseOwnData") && (NameIs(name, "Caption") || NameIs(name, "Hint")))
    CommandParamChanged(name);
}

void TUIHyperlinkControl::StoreBoundsSilently() {
  CommandParamChanged("Caption");
  TUIControl::StoreBoundsSilently();
}

void TUIHyperlinkControl::LinkClick() {
  if (FCommand) FCommand->Execute();
}

void RegisterUIButtonControlClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterObjectClass<TUICheckBoxControl>("checkbox");
    RegisterObjectClass<TUIRadioButtonControl>("radiobutton");
    RegisterObjectClass<TUIComboBoxControl>("combobox");
    RegisterObjectClass<TUITrackBarControl>("trackbar");
    RegisterObjectClass<TUIUpDownControl>("updown");
    RegisterObjectClass<TUICommandButtonControl>("commandbutton");
    RegisterObjectClass<TUICommandBitButtonControl>("bitbutton");
    RegisterObjectClass<TUIDropdownButtonControl>("dropdownbutton");
    RegisterObjectClass<TUITwoStateButtonControl>("twostatebutton");
    RegisterObjectClass<TUIHyperlinkControl>("hyperlink");
  });
}
