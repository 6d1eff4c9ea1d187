#include "config/windows/BOM_UI_FormRegistry.h"

#include <map>
#include <mutex>

#include "config/windows/BOM_UI_CommandTypes.h"
#include "objectmodel/core/BOMObjects.h"
#include "support/GeneralClasses.h"
#include "support/Routines.h"

namespace {

template <class T>
std::map<std::string, T>& Registry() {
  static std::map<std::string, T> classes;
  return classes;
}

TUIWindowListRunner& WindowListRunner() {
  static TUIWindowListRunner runner;
  return runner;
}

template <class T>
T Find(const std::string& className) {
  auto& classes = Registry<T>();
  auto it = classes.find(AsciiUpperCase(className));
  return it == classes.end() ? T() : it->second;
}

// Pulse params go back to their idle value without telling anyone: the reference they carried is
// valid only while its own change notification runs.
struct TParamsAccess : TBOMObject {
  using TBOMObject::FParams;
};

void ResetPulseParam(const IUIElementPtr& element, std::string_view name, const Variant& idle) {
  if (auto object = std::dynamic_pointer_cast<TBOMObject>(element)) {
    TParamsArray& params = (*object).*(&TParamsAccess::FParams);
    if (params.SetValue(name, idle)) return;
  }
  if (element->ParamExists(name)) element->SetParam(name, idle);
}

}  // namespace

void RegisterUIResourceBasedDialog(const std::string& className, TUIResourceBasedDialogShow show) {
  Registry<TUIResourceBasedDialogShow>()[AsciiUpperCase(className)] = std::move(show);
}

TUIResourceBasedDialogShow FindUIResourceBasedDialog(const std::string& className) {
  return Find<TUIResourceBasedDialogShow>(className);
}

void RegisterUIFormClass(const std::string& className, TUIFormRunner run) {
  Registry<TUIFormRunner>()[AsciiUpperCase(className)] = std::move(run);
}

TUIFormRunner FindUIFormClass(const std::string& className) { return Find<TUIFormRunner>(className); }

void ClearUIFormRegistry() {
  Registry<TUIFormRunner>().clear();
  Registry<TUIResourceBasedDialogShow>().clear();
  WindowListRunner() = nullptr;
}

void SetUIWindowListForm(TUIWindowListRunner run) { WindowListRunner() = std::move(run); }

TUIShowDialogCommand::TUIShowDialogCommand() {
  FTypeName = "uishowdialogcommand";
  AddParam("ControlName", Variant("-undefined-"), BOM_PARAM_STORED);
}

void TUIShowDialogCommand::ExecuteOn(const IUIElementPtr& element) {
  if (auto show = FindUIResourceBasedDialog(GetParamStr("ControlName", "-undefined-")))
    show(OwnerWindowHandleOf(Self()), element);
}

TUIRunVCLFormCommand::TUIRunVCLFormCommand() {
  FTypeName = "uirunvclformcommand";
  AddParam("ControlName", Variant("-undefined-"), BOM_PARAM_STORED);
  SetParam("ObjectName", Variant("/"));
}

void TUIRunVCLFormCommand::ExecuteOn(const IUIElementPtr& element) {
  auto run = FindUIFormClass(GetParamStr("ControlName", "-undefined-"));
  if (!run) return;
  std::weak_ptr<IBOMObject> self = Self();
  run(OwnerWindowHandleOf(Self()), element, [self](int modalResult) {
    auto command = Supports<IUICommand>(self.lock());
    if (!command) return;
    if (modalResult == 1) command->SetResult(UI_RESULT_HANDLED);
    else if (modalResult == 2) command->SetResult(UI_RESULT_CANCELLED);
  });
}

TUISelectWindowCommand::TUISelectWindowCommand() { FTypeName = "uiselectwindowcommand"; }

void TUISelectWindowCommand::ExecuteOn(const IUIElementPtr& element) {
  if (!WindowListRunner()) return;
  std::weak_ptr<IBOMObject> self = Self();
  std::weak_ptr<IUIElement> target = element;
  WindowListRunner()(OwnerWindowHandleOf(Self()), element, [self, target](int modalResult, const Variant& record) {
    auto command = std::dynamic_pointer_cast<TUISelectWindowCommand>(self.lock());
    if (command) command->TakeWindowListResult(target.lock(), modalResult, record);
  });
}

void TUISelectWindowCommand::TakeWindowListResult(const IUIElementPtr& element, int modalResult,
                                                   const Variant& windowRecord) {
  if (modalResult == 2) {
    SetResult(UI_RESULT_CANCELLED);
    return;
  }
  if (modalResult != 1) return;
  SetResult(UI_RESULT_HANDLED);
  if (!element || windowRecord.IsEmpty()) return;
  // 0 first, so that listeners see a change even when the same window is picked again.
  if (element->ParamExists("WindowHandle")) element->SetParam("WindowHandle", Variant(0));
  else element->AddParam("WindowHandle", Variant(0), 0);
  element->SetParam("WindowHandle", windowRecord);
  ResetPulseParam(element, "WindowHandle", Variant(0));
}

void RegisterUIFormCommandClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUICommandClasses();
    RegisterObjectClass<TUIRunVCLFormCommand>("uirunvclformcommand");
    RegisterObjectClass<TUISelectWindowCommand>("uiselectwindowcommand");
    RegisterObjectClass<TUIShowDialogCommand>("uishowdialogcommand");
  });
}
