#include "config/ui/windows/BOM_UI_CommandTypes.h"

#include <mutex>

#include "config/controls/BOM_UI_Controls.h"
#include "config/ui/windows/BOM_UI_Window.h"
#include "support/GeneralClasses.h"
#include "support/Routines.h"

namespace {

TUIMessageBox& MessageBoxSeam() {
  static TUIMessageBox box;
  return box;
}

void SetOrAdd(IBOMObject& object, std::string_view name, const Variant& value, uint8_t flags) {
  if (object.ParamExists(name)) object.SetParam(name, value);
  else object.AddParam(name, value, flags);
}

TUIFolderBrowser& FolderBrowser() {
  static TUIFolderBrowser browser;
  return browser;
}

}  // namespace

void SetUIFolderBrowser(TUIFolderBrowser browser) { FolderBrowser() = std::move(browser); }

TUISelectFolderCommand::TUISelectFolderCommand() {
  FTypeName = "uiselectfoldercommand";
  AddParam("ParamName", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("Command", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("Title", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("LastUsedDir", Variant(std::string()), BOM_PARAM_STORED);
}

void TUISelectFolderCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!element || !FolderBrowser()) return;
  std::string path, lastUsed;
  if (!FolderBrowser()(OwnerWindowHandleOf(Self()), GetParamStr("Title"), GetParamStr("LastUsedDir"),
                       ParamExists("Unicode"), path, lastUsed))
    return;
  SetParam("LastUsedDir", Variant(lastUsed));
  if (path.empty()) return;
  const std::string name = GetParamStr("ParamName");
  if (!name.empty()) SetOrAdd(*element, name, Variant(path), BOM_PARAM_STORED);
  const std::string follow = GetParamStr("Command", "-undefined-");
  if (follow.empty() || follow == "-undefined-") return;
  if (auto command = Supports<IUICommand>(FindObject(follow))) command->Execute();
}

TUIControlLinkCommand::TUIControlLinkCommand() {
  FTypeName = "uicontrollinkcommand";
  AddParam("ControlName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("UIControl", Variant(), 0);
}

void TUIControlLinkCommand::Init(const IBOMObjectOwnerPtr& owner) {
  TUIElementCommand::Init(owner);
  if (!FInitialized || !FBoundElement) return;
  auto control = FBoundElement->FindElement(GetParamStr("ControlName", "-undefined-"));
  if (!std::dynamic_pointer_cast<TUIControl>(control)) return;
  FControl = control;
  SetParam("UIControl", Variant(FControl));
  RefreshTexts();
}

void TUIControlLinkCommand::Done() {
  if (FControl) SetParam("UIControl", Variant());
  FControl.reset();
  TUIElementCommand::Done();
}

void TUIControlLinkCommand::RefreshTexts() {
  if (!FControl) return;
  // Empty texts of the control never overwrite the command's own.
  const std::string caption = FControl->GetParamStr("Caption");
  if (!caption.empty() && caption != GetCaption()) SetCaption(caption);
  const std::string hint = FControl->GetParamStr("Hint");
  if (!hint.empty() && hint != GetHint()) SetHint(hint);
  const std::string icon = FControl->GetParamStr("Icon");
  if (!icon.empty()) SetOrAdd(*this, "Icon", Variant(icon), BOM_PARAM_STORED);
}

void TUIControlLinkCommand::Notify(int code, int value, const std::string& text) {
  if (code == 1 && value == 0) RefreshTexts();
  TUIElementCommand::Notify(code, value, text);
}

void TUIControlLinkCommand::Update() { SetEnabled(FControl != nullptr); }

void TUIControlLinkCommand::Execute() {
  auto control = std::dynamic_pointer_cast<TUIControl>(FControl);
  if (!control) return;
  IBOMObjectPtr window = control->GetWindow();
  auto history = window ? Supports<IUIBaseUndoRedo>(window->FindObject("navigation_history")) : nullptr;
  if (history) history->BeginGroup();
  control->BringIntoView();
  if (history) history->EndGroup();
}

void SetUIMessageBox(TUIMessageBox box) { MessageBoxSeam() = std::move(box); }

int ShowUIMessageBox(void* owner, const std::string& text, const std::string& caption, unsigned flags) {
  return MessageBoxSeam() ? MessageBoxSeam()(owner, text, caption, flags) : 0;
}

void* OwnerWindowHandleOf(const IBOMObjectPtr& object) {
  IBOMObjectPtr current = object;
  while (current) {
    if (auto window = std::dynamic_pointer_cast<TUIWindow>(current))
      return window->HasVCLControl() ? window->GetVCLControl()->NativeHandle() : nullptr;
    auto slave = std::dynamic_pointer_cast<IBOMObjectSlave>(current);
    current = slave ? std::dynamic_pointer_cast<IBOMObject>(slave->GetOwner()) : nullptr;
  }
  return nullptr;
}

TUIQueryCommand::TUIQueryCommand() {
  FTypeName = "uiquerycommand";
  AddParam("Query", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("QueryCaption", Variant(std::string()), BOM_PARAM_STORED);
}

void TUIQueryCommand::Execute() {
  TUICommand::Execute();
  const unsigned flags = static_cast<unsigned>(GetParamInt("QueryFlags", 0));
  SetResult(ShowUIMessageBox(OwnerWindowHandleOf(Self()), GetParamStr("Query"), GetParamStr("QueryCaption"), flags));
}

TUISelectorCommand::TUISelectorCommand() {
  FTypeName = "uiselectorcommand";
  AddParam("ModalResult", Variant(0), 0);
}

void TUISelectorCommand::Init(const IBOMObjectOwnerPtr& owner) {
  TUIElementCommandGroup::Init(owner);
  if (!FInitialized) return;
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(GetParamStr("ValuesMapping"), pairs, ';', '=');
  FMapping.clear();
  for (const auto& pair : pairs)
    if (!pair[0].empty()) FMapping.push_back(pair);
}

void TUISelectorCommand::Done() {
  FMapping.clear();
  TUIElementCommandGroup::Done();
}

void TUISelectorCommand::Execute() {
  TUIElementCommandGroup::Execute();
  const std::string path = GetParamStr("Command", "-undefined-");
  if (path.empty() || path == "-undefined-") return;
  auto command = Supports<IUICommand>(FindObject(path));
  if (!command) return;
  command->Execute();
  ApplyResult(command->GetResult());
}

void TUISelectorCommand::ApplyResult(int32_t result) {
  SetOrAdd(*this, "ModalResult", Variant(result), 0);
  const std::string key = std::to_string(result);
  for (const auto& pair : FMapping) {
    if (pair[0] != key) continue;
    if (auto command = Supports<IUICommand>(FindObject(pair[1]))) {
      command->Execute();
      SetResult(command->GetResult());
    }
    return;
  }
}

TUISetParamCommand::TUISetParamCommand() {
  FTypeName = "uisetparamcommand";
  AddParam("ParamName", Variant("-undefined-"), BOM_PARAM_STORED);
  AddParam("ParamValue", Variant(std::string()), BOM_PARAM_STORED);
  AddParam("AllowCreate", Variant(false), BOM_PARAM_STORED);
}

void TUISetParamCommand::ExecuteOn(const IUIElementPtr& element) {
  const std::string name = GetParamStr("ParamName", "-undefined-");
  if (!element || name.empty() || name == "-undefined-") return;
  const Variant value = GetParam("ParamValue");
  if (element->ParamExists(name)) element->SetParam(name, value);
  else if (GetParamBool("AllowCreate", false)) element->AddParam(name, value, BOM_PARAM_STORED);
}

void RegisterUICommandTypeClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUICommandClasses();
    RegisterObjectClass<TUIQueryCommand>("uiquerycommand");
    RegisterObjectClass<TUISelectorCommand>("uiselectorcommand");
    RegisterObjectClass<TUISetParamCommand>("uisetparamcommand");
    RegisterObjectClass<TUISelectFolderCommand>("uiselectfoldercommand");
    RegisterObjectClass<TUIControlLinkCommand>("uicontrollinkcommand");
  });
}
