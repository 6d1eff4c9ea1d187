#include "uicore/BOM_UI_Commands.h"

#include <algorithm>
#include <mutex>

#include "support/MenuShortCuts.h"
#include "support/Routines.h"

// ---- TUICommand ----------------------------------------------------------------------------------

TUICommand::TUICommand() {
  FTypeName = "bomuicommand";
  FElementName = "command";
  AddParam("Caption", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Hint", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Shortcut", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Icon", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Enabled", Variant(true), BOM_PARAM_STORED);
  AddParam("MainShortcutIndex", Variant(0), BOM_PARAM_STORED);
}

std::string TUICommand::GetCaption() {
  return GetParamStr("Caption");
}
std::string TUICommand::GetHint() {
  return GetParamStr("Hint");
}
std::string TUICommand::GetIcon() {
  return GetParamStr("Icon");
}

std::string TUICommand::GetShortcutText() {
  const int index = GetParamInt("MainShortcutIndex", 0);
  if (index < 0 || index >= static_cast<int>(FShortcutTexts.size())) return {};
  return FShortcutTexts[static_cast<size_t>(index)];
}

void TUICommand::SetShortcut(const std::string& shortcut) {
  SetParam("Shortcut", Variant(shortcut));
}
bool TUICommand::GetEnabled() {
  return GetParamBool("Enabled", false);
}
void TUICommand::SetEnabled(bool enabled) {
  SetParam("Enabled", Variant(enabled));
}
int32_t TUICommand::GetResult() {
  return FResult;
}
void TUICommand::SetResult(int32_t result) {
  FResult = result;
}
void TUICommand::SetCaption(const std::string& caption) {
  SetParam("Caption", Variant(caption));
}
void TUICommand::SetHint(const std::string& hint) {
  SetParam("Hint", Variant(hint));
}

bool TUICommand::IsShortCut(const TUIKeyMessage& message) {
  const uint16_t value = ShortCut(message.CharCode, KeyDataToShiftState(message.KeyData));
  return value != 0 && std::ranges::find(FShortcuts, value) != FShortcuts.end();
}

void TUICommand::Update() {
  FResult = 0;
}
void TUICommand::Execute() {
  FResult = 0;
}

void TUICommand::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  if (name == "Shortcut") {
    FShortcutTexts.clear();
    FShortcuts.clear();
    TOneArrayOfString pieces;
    if (SplitOutsideBraces(newValue.ToStringDef(), pieces, ';', false) > 0) {
      for (const auto& piece : pieces) {
        const std::string text(TrimText(piece));
        if (text.empty()) continue;
        FShortcutTexts.push_back(text);
        FShortcuts.push_back(MenuTextToShortCut(text));
      }
    }
  }
  TUIElement::ParamChanged(name, oldValue, newValue);
}

// ---- TUICommands ---------------------------------------------------------------------------------

TUICommands::TUICommands() {
  FTypeName = "bomuicommands";
  FElementName = "commands";
  FContentType = "bomuicommand";
  FContentElementName = "command";
  SetName("commands");
}

void TUICommands::InitContent() {
  if (!ContentList()) return;
  auto self = SelfRef<IBOMObjectOwner>(this);
  for (int i = 0; i < ContentList()->GetCount(); ++i)
    if (auto item = ContentList()->ItemSupports<IBOMObjectSlave>(i)) item->Initialize(self);
}

// ---- TUIElementCommand ---------------------------------------------------------------------------

TUIElementCommand::TUIElementCommand() {
  FTypeName = "uicontrolcommand";
  AddParam("ControlName", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("UIElement", Variant(), BOM_PARAM_STORED);
}

IUIElementPtr TUIElementCommand::FindDeclaringElement() {
  return FindListOwner<IUIElement>(*this);
}

void TUIElementCommand::Init(const IBOMObjectOwnerPtr& owner) {
  TUICommand::Init(owner);
  if (!FInitialized) return;
  FBoundElement = FindDeclaringElement();
  if (FBoundElement) SetParam("UIElement", Variant(FBoundElement));
}

void TUIElementCommand::Done() {
  if (FBoundElement) SetParam("UIElement", Variant());
  FBoundElement.reset();
  TUICommand::Done();
}

IUIElementPtr TUIElementCommand::GetTarget() {
  return nullptr;
}

void TUIElementCommand::Update() {
  const bool wasEnabled = GetEnabled();
  const std::string wasCaption = GetCaption();
  const bool notifying = FParamNotificationsOn;
  FParamNotificationsOn = false;
  FResult = 0;
  if (FBoundElement) FBoundElement->UpdateCommand(SelfRef<IUICommand>(this), GetTarget());
  FParamNotificationsOn = notifying;
  // Listeners hear at most one change per parameter and update, with the value from before it.
  if (GetEnabled() != wasEnabled) NotifyParamListeners("Enabled", Variant(wasEnabled));
  if (GetCaption() != wasCaption) NotifyParamListeners("Caption", Variant(wasCaption));
}

void TUIElementCommand::Execute() {
  FResult = 0;
  if (FBoundElement) FBoundElement->HandleCommand(SelfRef<IUICommand>(this), GetTarget());
}

IUIUndoRedoEnginePtr TUIElementCommand::GetUndoRedoEngine() {
  return FBoundElement ? FBoundElement->GetUndoRedoEngine() : nullptr;
}

// ---- TUIRemoteElementCommand ---------------------------------------------------------------------

TUIRemoteElementCommand::TUIRemoteElementCommand() {
  FTypeName = "uiremoteelementcommand";
  AddParam("ObjectName", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIRemoteElementCommand::Init(const IBOMObjectOwnerPtr& owner) {
  TUIElementCommand::Init(owner);
  if (FBoundElement) FBoundElement = FBoundElement->FindElement(GetParamStr("ObjectName"));
}

// ---- TUIElementActiveCommand ---------------------------------------------------------------------

TUIElementActiveCommand::TUIElementActiveCommand() {
  AddParam("ObjectName", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIElementActiveCommand::Update() {
  SetEnabled(true);
  FResult = 0;
}

void TUIElementActiveCommand::Execute() {
  if (!FBoundElement) return;
  if (auto element = FBoundElement->FindElement(GetParamStr("ObjectName"))) ExecuteOn(element);
  FResult = UI_RESULT_HANDLED;
}

void TUIElementActiveCommand::ExecuteOn(const IUIElementPtr&) {}

// ---- TUICommandGroup -----------------------------------------------------------------------------

TUICommandGroup::TUICommandGroup() {
  FTypeName = "uicommandgroup";
  GetSubObjects()->Add(std::make_shared<TUICommands>());
}

IBOMCollectionPtr TUICommandGroup::Members() {
  auto list = SubObjectList() ? SubObjectList()->GetItemByName("commands") : nullptr;
  return list && !list->ContentEmpty() ? list->GetContent() : nullptr;
}

void TUICommandGroup::UpdateGroup() {
  auto members = Members();
  bool enabled = GetParamBool("AlwaysEnabled", false) || !members || members->GetCount() == 0;
  if (!enabled) {
    enabled = true;
    for (int i = 0; i < members->GetCount(); ++i) {
      auto member = members->ItemSupports<IUICommand>(i);
      if (!member) continue;
      member->Update();
      if (!member->GetEnabled()) {
        enabled = false;
        break;
      }
    }
  }
  SetEnabled(enabled);
  FResult = UI_RESULT_HANDLED;
}

void TUICommandGroup::Update() {
  FResult = 0;
  UpdateGroup();
}

void TUICommandGroup::Execute() {
  FResult = 0;
  IBOMObjectPtr self = Self();  // a member may close the window that holds the group
  ExecuteAll();
  FResult = UI_RESULT_HANDLED;
}

void TUICommandGroup::ExecuteAll() {
  auto members = Members();
  if (!members) return;
  // A member that was refused (cancelled) stops the rest: OK does not close, Save does not save
  // what the window would not commit.
  for (int i = 0; i < members->GetCount(); ++i)
    if (auto member = members->ItemSupports<IUICommand>(i)) {
      member->Execute();
      if (member->GetResult() == UI_RESULT_CANCELLED) return;
    }
}

// ---- TUIElementCommandGroup ----------------------------------------------------------------------

TUIElementCommandGroup::TUIElementCommandGroup() {
  FTypeName = "uicontrolcommandgroup";
  AddParam("UIElement", Variant(), BOM_PARAM_STORED);
}

void TUIElementCommandGroup::Init(const IBOMObjectOwnerPtr& owner) {
  TUICommandGroup::Init(owner);
  if (!FInitialized) return;
  FBoundElement = FindListOwner<IUIElement>(*this);
  if (FBoundElement) SetParam("UIElement", Variant(FBoundElement));
}

void TUIElementCommandGroup::Done() {
  if (FBoundElement) SetParam("UIElement", Variant());
  FBoundElement.reset();
  TUICommandGroup::Done();
}

void TUIElementCommandGroup::Update() {
  if (FBoundElement) {
    FResult = 0;
    FBoundElement->UpdateCommand(SelfRef<IUICommand>(this), nullptr);
    if (FResult != 0) return;
  }
  TUICommandGroup::Update();
}

IUIUndoRedoEnginePtr TUIElementCommandGroup::GetUndoRedoEngine() {
  return FBoundElement ? FBoundElement->GetUndoRedoEngine() : nullptr;
}

// ---- TUICommandLink ------------------------------------------------------------------------------

TUICommandLink::TUICommandLink() {
  FTypeName = "uicommandlink";
  AddParam("Command", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("UICommand", Variant(), BOM_PARAM_STORED);
  AddParam("DynamicBind", Variant(false), BOM_PARAM_STORED);
}

bool TUICommandLink::Bind() {
  auto command = Supports<IUICommand>(FindObject(GetParamStr("Command", "-undefined-")));
  if (!command) return false;
  FBoundCommand = command;
  SetParam("UICommand", Variant(command));
  return true;
}

void TUICommandLink::Unbind() {
  SetParam("UICommand", Variant());
  FBoundCommand.reset();
}

void TUICommandLink::Init(const IBOMObjectOwnerPtr& owner) {
  TUICommand::Init(owner);
  if (FInitialized && !GetParamBool("DynamicBind", false)) FInitialized = Bind();
}

void TUICommandLink::Done() {
  Unbind();
  TUICommand::Done();
}

void TUICommandLink::Update() {
  const bool dynamic = GetParamBool("DynamicBind", false);
  if (dynamic ? !Bind() : !FBoundCommand) return;
  FBoundCommand->Update();
  SetEnabled(FBoundCommand->GetEnabled());
  FResult = FBoundCommand->GetResult();
  if (ParamExists("SyncParams")) {
    SetCaption(FBoundCommand->GetCaption());
    SetHint(FBoundCommand->GetHint());
  }
  if (dynamic) Unbind();
}

void TUICommandLink::Execute() {
  const bool dynamic = GetParamBool("DynamicBind", false);
  if (dynamic ? !Bind() : !FBoundCommand) return;
  // The command may close the window that holds this link (OK's Close), which unbinds it.
  const IUICommandPtr command = FBoundCommand;
  IBOMObjectPtr self = Self();
  command->Execute();
  FResult = command->GetResult();
  if (dynamic) Unbind();
}

// ---- Window commands -----------------------------------------------------------------------------

TUIWindowCloseCommand::TUIWindowCloseCommand() {
  FTypeName = "uiwindowclosecommand";
}
TUIWindowApplyCommand::TUIWindowApplyCommand() {
  FTypeName = "uiwindowapplycommand";
}

void RegisterUICommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TUICommand>("bomuicommand");
    RegisterObjectClass<TUICommands>("bomuicommands");
    RegisterObjectClass<TUICommands>("commands");
    RegisterObjectClass<TUICommandLink>("uicommandlink");
    RegisterObjectClass<TUICommandGroup>("uicommandgroup");
    RegisterObjectClass<TUIElementCommand>("uicontrolcommand");
    RegisterObjectClass<TUIElementCommandGroup>("uicontrolcommandgroup");
    RegisterObjectClass<TUIRemoteElementCommand>("uiremoteelementcommand");
    RegisterObjectClass<TUIWindowCloseCommand>("uiwindowclosecommand");
    RegisterObjectClass<TUIWindowApplyCommand>("uiwindowapplycommand");
  });
}
