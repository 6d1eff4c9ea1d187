#include "config/controls/BOM_UI_ToolItems.h"

#include <mutex>

#include "config/forms/FormsLayout.h"

#include "config/controls/BOM_UI_ButtonControls.h"
#include "config/controls/BOM_UI_EditControls.h"
#include "config/controls/UIInputRoutines.h"
#include "uicore/BOM_UI_Commands.h"
#include "uicore/BOM_UI_EventLog.h"
#include "support/Routines.h"
#include "support/AnsiCodePage.h"

namespace {

bool NameIs(std::string_view name, std::string_view expected) { return SameTextAscii(name, expected); }

std::vector<std::string> SplitAtSemicolons(const std::string& text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    // A ";" that ends a character reference ("&#1050;") belongs to its name.
    const size_t end = FindOutsideCharReferences(text, ";", start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

void StopListening(IUICommandPtr& command, std::shared_ptr<IUIElementSession>& listener) {
  if (command && listener) command->RemoveParamListener(listener.get());
  if (auto l = std::dynamic_pointer_cast<TCommandListener>(listener)) l->Detach();
  listener.reset();
  command.reset();
}

}  // namespace

// ---- base ----------------------------------------------------------------------------------------

TUIToolItem::TUIToolItem() {
  FTypeName = "toolitem";
  FElementName = "toolitem";
  AddParam("SubIconName", Variant(""), BOM_PARAM_STORED);
  AddParam("SubIconNameDisabled", Variant("Disabled"), BOM_PARAM_STORED);
  AddParam("Visible", Variant(true), BOM_PARAM_STORED);
  AddParam("Enabled", Variant(true), BOM_PARAM_STORED);
}

void TUIToolItem::ForEachEntry(const std::function<void(IToolEntry&)>& work) {
  for (auto& entry : FEntries)
    if (entry->IsAlive()) work(*entry);
}

void TUIToolItem::ForgetDeadEntries() {
  std::erase_if(FEntries, [](const std::unique_ptr<IToolEntry>& e) { return !e->IsAlive(); });
}

IToolEntry* TUIToolItem::CreateToolButton(IToolEntryHost& toolbar) {
  ForgetDeadEntries();
  std::unique_ptr<IToolEntry> entry = toolbar.CreateEntry(false);
  if (!entry) return nullptr;
  IToolEntry* button = entry.get();
  FEntries.push_back(std::move(entry));
  SetupToolButton(*button);
  return button;
}

IToolEntry* TUIToolItem::CreateMenuItem(IToolEntryHost& menu) {
  ForgetDeadEntries();
  std::unique_ptr<IToolEntry> entry = menu.CreateEntry(true);
  if (!entry) return nullptr;
  IToolEntry* item = entry.get();
  FEntries.push_back(std::move(entry));
  SetupMenuItem(*item);
  return item;
}

void TUIToolItem::SetupToolButton(IToolEntry& button) {
  button.SetVisible(GetParam("Visible", Variant(true)).ToBooleanDef(true));
  button.SetEnabled(IsEnabled());
}

void TUIToolItem::SetupMenuItem(IToolEntry& item) {
  item.SetVisible(GetParam("Visible", Variant(true)).ToBooleanDef(true));
  item.SetEnabled(IsEnabled());
}

bool TUIToolItem::IsEnabled() { return GetParam("Enabled", Variant(true)).ToBooleanDef(true); }

void TUIToolItem::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIElement::ParamChanged(name, oldValue, newValue);
  if (NameIs(name, "Visible")) {
    const bool visible = newValue.ToBooleanDef(true);
    ForEachEntry([&](IToolEntry& e) { e.SetVisible(visible); });
  } else if (NameIs(name, "Enabled")) {
    const bool enabled = IsEnabled();
    ForEachEntry([&](IToolEntry& e) { e.SetEnabled(enabled); });
  }
}

// ---- command item --------------------------------------------------------------------------------

TUIToolItemCommand::TUIToolItemCommand() {
  FTypeName = "toolitemcommand";
  AddParam("Command", Variant(""), BOM_PARAM_STORED);
  AddParam("Checked", Variant(false), BOM_PARAM_STORED);
  AddParam("UIElement", Variant(), 0);
}

TUIToolItemCommand::~TUIToolItemCommand() {
  if (auto l = std::dynamic_pointer_cast<TCommandListener>(FListener)) l->Detach();
}

void TUIToolItemCommand::Init(const IBOMObjectOwnerPtr& owner) {
  TUIToolItem::Init(owner);
  if (!IsInitialized()) return;
  std::string path = GetParamStr("Command");
  if (path.empty()) path = "-undefined-";
  FCommand = Supports<IUICommand>(FindObject(path));
  if (!FCommand) return;
  FListener = std::make_shared<TCommandListener>([this](std::string_view name) { CommandParamChanged(name); });
  FCommand->AddParamListener(FListener);
}

void TUIToolItemCommand::Done() {
  StopListening(FCommand, FListener);
  FBoundElement.reset();
  TUIToolItem::Done();
}

bool TUIToolItemCommand::IsEnabled() { return TUIToolItem::IsEnabled() && FCommand && FCommand->GetEnabled(); }

std::string TUIToolItemCommand::ButtonHint() {
  if (!FCommand) return std::string();
  // Built from the command each time, so a later hint keeps the shortcut beside it.
  return CommandButtonHint(*FCommand);
}

void TUIToolItemCommand::SetupToolButton(IToolEntry& button) {
  TUIToolItem::SetupToolButton(button);
  button.SetStyle(TToolEntryStyle::Button);
  if (FCommand) button.SetOnClick([this, entry = &button] { Click(entry); });
  button.SetDown(GetParam("KeepDown", Variant(false)).ToBooleanDef(false));
  CommandParamChanged("");
}

void TUIToolItemCommand::SetupMenuItem(IToolEntry& item) {
  TUIToolItem::SetupMenuItem(item);
  if (FCommand) {
    item.SetOnClick([this, entry = &item] { Click(entry); });
    item.SetChecked(GetParam("Checked", Variant(false)).ToBooleanDef(false));
  }
  CommandParamChanged("");
}

void TUIToolItemCommand::RefreshIcon() {
  if (!FCommand) return;
  const std::string icon = FCommand->GetIcon();
  const std::string sub = GetParamStr("SubIconName"), disabled = GetParamStr("SubIconNameDisabled", "Disabled");
  ForEachEntry([&](IToolEntry& e) { e.SetIcon(icon, sub, e.IsMenuItem() ? std::string() : disabled); });
}

void TUIToolItemCommand::CommandParamChanged(std::string_view name) {
  if (!FCommand) return;
  if (name.empty()) {
    const bool enabled = IsEnabled();
    const std::string caption = FCommand->GetCaption();
    const std::string buttonHint = ButtonHint();
    const std::string hint = FCommand->GetHint();
    const std::string shortcut = FCommand->GetShortcutText();
    ForEachEntry([&](IToolEntry& e) {
      e.SetEnabled(enabled);
      e.SetCaption(caption);
      e.SetHint(e.IsMenuItem() ? hint : buttonHint);
      if (e.IsMenuItem()) e.SetShortCut(shortcut);
    });
    RefreshIcon();
  } else if (NameIs(name, "Enabled")) {
    const bool enabled = IsEnabled();
    ForEachEntry([&](IToolEntry& e) { e.SetEnabled(enabled); });
  } else if (NameIs(name, "Caption")) {
    // A command without a hint of its own is named in its buttons' tips by its caption.
    const std::string caption = FCommand->GetCaption(), buttonHint = ButtonHint();
    ForEachEntry([&](IToolEntry& e) {
      e.SetCaption(caption);
      if (!e.IsMenuItem()) e.SetHint(buttonHint);
    });
  } else if (NameIs(name, "Hint") || NameIs(name, "Shortcut")) {
    const std::string buttonHint = ButtonHint(), hint = FCommand->GetHint(), shortcut = FCommand->GetShortcutText();
    ForEachEntry([&](IToolEntry& e) {
      e.SetHint(e.IsMenuItem() ? hint : buttonHint);
      if (e.IsMenuItem()) e.SetShortCut(shortcut);
    });
  } else if (NameIs(name, "Icon")) {
    RefreshIcon();
  }
}

void TUIToolItemCommand::Click(IToolEntry* entry) {
  if (!FCommand || !FCommand->GetEnabled()) return;
  if (entry && !entry->IsMenuItem()) entry->SetDown(GetParam("KeepDown", Variant(false)).ToBooleanDef(false));
  IUICommandPtr command = FCommand;
  IUIUndoRedoEnginePtr engine = command->GetUndoRedoEngine();
  if (engine) engine->BeginGroup();
  try {
    command->Execute();
  } catch (...) {
    if (engine) engine->EndGroup();
    throw;
  }
  if (engine) engine->EndGroup();
}

void TUIToolItemCommand::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIToolItem::ParamChanged(name, oldValue, newValue);
  if (NameIs(name, "UIElement")) {
    FBoundElement = newValue.IsInterface() ? newValue.AsIntf<IUIElement>() : nullptr;
  } else if (NameIs(name, "KeepDown")) {
    const bool down = newValue.ToBooleanDef(false);
    ForEachEntry([&](IToolEntry& e) {
      if (!e.IsMenuItem()) e.SetDown(down);
    });
  } else if (FCommand && NameIs(name, "SubIconName")) {
    RefreshIcon();
  } else if (FCommand && NameIs(name, "Checked")) {
    const bool checked = newValue.ToBooleanDef(false);
    ForEachEntry([&](IToolEntry& e) {
      if (e.IsMenuItem()) e.SetChecked(checked);
    });
  }
}

void TUIToolItemCommand::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIToolItem::HandleCommand(command, target);
  if (FBoundElement) FBoundElement->HandleCommand(command, target);
}

// ---- separator and divider -----------------------------------------------------------------------

TUIToolItemSeparator::TUIToolItemSeparator() { FTypeName = "toolitemseparator"; }

void TUIToolItemSeparator::SetupToolButton(IToolEntry& button) {
  TUIToolItem::SetupToolButton(button);
  button.SetStyle(TToolEntryStyle::Separator);
}

void TUIToolItemSeparator::SetupMenuItem(IToolEntry& item) {
  TUIToolItem::SetupMenuItem(item);
  item.SetStyle(TToolEntryStyle::Separator);
  item.SetCaption("-");
}

TUIToolItemDivider::TUIToolItemDivider() { FTypeName = "toolitemdivider"; }

void TUIToolItemDivider::SetupToolButton(IToolEntry& button) {
  TUIToolItem::SetupToolButton(button);
  button.SetStyle(TToolEntryStyle::Divider);
}

// ---- dynamic drop-down ---------------------------------------------------------------------------

TUIToolItemDynamicDropDown::TUIToolItemDynamicDropDown() {
  FTypeName = "toolitemdynamicdropdown";
  AddParam("ValuesMapping", Variant(""), BOM_PARAM_STORED);
  AddParam("DisplayValues", Variant(""), BOM_PARAM_STORED);
  AddParam("UIElement", Variant(), 0);
  AddParam("Command", Variant("-undefined-"), BOM_PARAM_STORED);
}

TUIToolItemDynamicDropDown::~TUIToolItemDynamicDropDown() {
  if (auto l = std::dynamic_pointer_cast<TCommandListener>(FListener)) l->Detach();
}

void TUIToolItemDynamicDropDown::Init(const IBOMObjectOwnerPtr& owner) {
  TUIToolItem::Init(owner);
  if (!IsInitialized()) return;
  FCommand = Supports<IUICommand>(FindObject(GetParamStr("Command", "-undefined-")));
  if (!FCommand) return;
  FListener = std::make_shared<TCommandListener>([this](std::string_view name) { CommandParamChanged(name); });
  FCommand->AddParamListener(FListener);
}

void TUIToolItemDynamicDropDown::Done() {
  StopListening(FCommand, FListener);
  FBoundElement.reset();
  FButton = nullptr;
  TUIToolItem::Done();
}

bool TUIToolItemDynamicDropDown::IsEnabled() { return TUIToolItem::IsEnabled() && FCommand && FCommand->GetEnabled(); }

void TUIToolItemDynamicDropDown::SetupToolButton(IToolEntry& button) {
  TUIToolItem::SetupToolButton(button);
  button.SetStyle(TToolEntryStyle::DropDown);
  FButton = &button;
  FValues = SplitAtSemicolons(GetParamStr("ValuesMapping"));
  FDisplayValues = SplitAtSemicolons(GetParamStr("DisplayValues"));
  RebuildMenu();
  button.SetOnClick([this] { DropDownClick(); });
  CommandParamChanged("");
}

void TUIToolItemDynamicDropDown::RebuildMenu() {
  if (FButton) FButton->SetMenu(FDisplayValues, [this](int index) { MenuItemClick(index); });
}

void TUIToolItemDynamicDropDown::ParamChanged(std::string_view name, const Variant& oldValue,
                                              const Variant& newValue) {
  TUIToolItem::ParamChanged(name, oldValue, newValue);
  if (NameIs(name, "UIElement")) {
    FBoundElement = newValue.IsInterface() ? newValue.AsIntf<IUIElement>() : nullptr;
  } else if (NameIs(name, "DisplayValues")) {
    FDisplayValues = SplitAtSemicolons(newValue.ToStringDef());
    RebuildMenu();
  } else if (NameIs(name, "ValuesMapping")) {
    // The menu stays empty until the display values are set again.
    FValues = SplitAtSemicolons(newValue.ToStringDef());
    FDisplayValues.clear();
    RebuildMenu();
  }
}

void TUIToolItemDynamicDropDown::CommandParamChanged(std::string_view name) {
  if (!FCommand || !FButton) return;
  const std::string hint = CommandButtonHint(*FCommand);
  if (name.empty()) {
    FButton->SetIcon(FCommand->GetIcon(), GetParamStr("SubIconName"), GetParamStr("SubIconNameDisabled", "Disabled"));
    FButton->SetCaption(FCommand->GetCaption());
    FButton->SetHint(hint);
    FButton->SetEnabled(IsEnabled());
  } else if (NameIs(name, "Caption")) {
    FButton->SetCaption(FCommand->GetCaption());
    FButton->SetHint(hint);
  } else if (NameIs(name, "Hint") || NameIs(name, "Shortcut")) {
    FButton->SetHint(hint);
  } else if (NameIs(name, "Icon")) {
    FButton->SetIcon(FCommand->GetIcon(), GetParamStr("SubIconName"), GetParamStr("SubIconNameDisabled", "Disabled"));
  } else if (NameIs(name, "Enabled")) {
    FButton->SetEnabled(IsEnabled());
  }
}

void TUIToolItemDynamicDropDown::DropDownClick() {
  if (FDisplayValues.empty() || !FButton) return;
  FSelectedIndex = -1;
  if (FDisplayValues.size() == 1) {
    MenuItemClick(0);
    return;
  }
  const int index = FButton->PopupMenu();
  if (index >= 0) MenuItemClick(index);
}

void TUIToolItemDynamicDropDown::MenuItemClick(int index) {
  FSelectedIndex = index;
  if (index < 0 || !FCommand) return;
  // An entry without a value at its position runs nothing (no read past the values).
  const auto value = ValueAtPosition(FValues, index);
  if (!value) {
    static std::once_flag logged;
    std::call_once(logged, [&] {
      WriteUIEventLog({"UIToolItem", GetPath(), "ValuesMapping", std::to_string(index), "No value for the entry"});
    });
    return;
  }
  FCommand->SetParam("ParamValue", Variant(*value));
  FCommand->Execute();
}

void TUIToolItemDynamicDropDown::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIToolItem::HandleCommand(command, target);
  if (FBoundElement) FBoundElement->HandleCommand(command, target);
  if (command && SameTextAscii(command->GetTypeName(), "uicontrolclickcommand") && FButton) {
    DropDownClick();
    command->SetResult(UI_RESULT_HANDLED);
  }
}

// ---- list ----------------------------------------------------------------------------------------

TUIToolItems::TUIToolItems() {
  FTypeName = "toolitems";
  FElementName = "toolitems";
  FContentType = "toolitem";
  FContentElementName = "toolitem";
}

void FillToolItemMenu(IBOMObject* list, IToolEntryHost& menu) {
  IBOMCollectionPtr content = list ? list->GetContent() : nullptr;
  if (!content) return;
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto item = std::dynamic_pointer_cast<IUIToolItem>(content->GetItemAt(i))) item->CreateMenuItem(menu);
}

// ---- group ---------------------------------------------------------------------------------------

TUIToolItemGroup::TUIToolItemGroup() {
  FTypeName = "toolitemgroup";
  AddParam("Caption", Variant(""), BOM_PARAM_STORED);
  AddParam("Icon", Variant(""), BOM_PARAM_STORED);
  CreateSubObject("toolitems", "toolitems");
}

void TUIToolItemGroup::Fill(IToolEntry& entry) {
  if (IToolEntryHost* menu = entry.SubMenu()) FillToolItemMenu(GetSubObjects()->GetItemByName("toolitems").get(), *menu);
}

void TUIToolItemGroup::SetupToolButton(IToolEntry& button) {
  TUIToolItem::SetupToolButton(button);
  button.SetStyle(TToolEntryStyle::DropDown);
  button.SetCaption(GetParamStr("Caption"));
  button.SetIcon(GetParamStr("Icon"), GetParamStr("SubIconName"), GetParamStr("SubIconNameDisabled", "Disabled"));
  Fill(button);
}

void TUIToolItemGroup::SetupMenuItem(IToolEntry& item) {
  TUIToolItem::SetupMenuItem(item);
  item.SetCaption(GetParamStr("Caption"));
  item.SetIcon(GetParamStr("Icon"), GetParamStr("SubIconName"), GetParamStr("SubIconNameDisabled", "Disabled"));
  Fill(item);
}

void TUIToolItemGroup::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIToolItem::ParamChanged(name, oldValue, newValue);
  if (NameIs(name, "Caption")) {
    const std::string caption = newValue.ToStringDef();
    ForEachEntry([&](IToolEntry& e) { e.SetCaption(caption); });
  } else if (NameIs(name, "Icon") || NameIs(name, "SubIconName")) {
    const std::string icon = GetParamStr("Icon");
    ForEachEntry([&](IToolEntry& e) {
      e.SetIcon(icon, GetParamStr("SubIconName"), GetParamStr("SubIconNameDisabled", "Disabled"));
    });
  }
}

// ---- drop-down with a described menu ---------------------------------------------------------------

TUIToolItemDropDown::TUIToolItemDropDown() { FTypeName = "toolitemdropdown"; }

void TUIToolItemDropDown::SetupToolButton(IToolEntry& button) {
  TUIToolItem::SetupToolButton(button);
  button.SetStyle(TToolEntryStyle::DropDown);
  if (auto menu = std::dynamic_pointer_cast<TUIPopupMenu>(GetSubObjects()->GetItemByName("popupmenu")))
    if (IToolEntryHost* host = button.SubMenu()) menu->FillMenu(*host);
}

void TUIToolItemDropDown::SetupMenuItem(IToolEntry& item) {
  TUIToolItem::SetupMenuItem(item);
  if (auto menu = std::dynamic_pointer_cast<TUIPopupMenu>(GetSubObjects()->GetItemByName("popupmenu")))
    if (IToolEntryHost* host = item.SubMenu()) menu->FillMenu(*host);
}

// ---- popup menu ----------------------------------------------------------------------------------

TUIPopupMenu::TUIPopupMenu() {
  FTypeName = "popupmenu";
  FElementName = "popupmenu";
  FContentType = "toolitem";
  FContentElementName = "toolitem";
}

int PopupMenuImageSize(int dpi) { return MulDivInt(16, dpi > 0 ? dpi : 96, 96); }

void RegisterUIToolItemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TUIToolItemCommand>("toolitemcommand");
    RegisterObjectClass<TUIToolItemSeparator>("toolitemseparator");
    RegisterObjectClass<TUIToolItemDivider>("toolitemdivider");
    RegisterObjectClass<TUIToolItemDynamicDropDown>("toolitemdynamicdropdown");
    RegisterObjectClass<TUIToolItemGroup>("toolitemgroup");
    RegisterObjectClass<TUIToolItemDropDown>("toolitemdropdown");
    RegisterObjectClass<TUIToolItems>("toolitems");
    RegisterObjectClass<TUIPopupMenu>("popupmenu");
  });
}
