#include "model/uDefaultWindowRuleConditions.h"

#include <mutex>

#include "model/uWindowRules.h"

TDefaultWindowRuleConditions::TDefaultWindowRuleConditions() {
  FTypeName = "DEFAULTWINDOWRULECONDITIONS";
  AddParam("new_window_rule_prefix", Variant(std::string("Excluded window")), 0);
  // Chosen on its own in the navigation, the list shows the default rule's page of exclusions.
  AddParam("ControlToContextAssignment", Variant(std::string("default=excluded_windows_detail_panel")), 0);
}

IUIListPtr TDefaultWindowRuleConditions::GetEditedList(const IUIElementPtr& target) {
  // A window's copy of the exclusions edits the copy, as a copy of the rule list does: the model
  // changes only when the window commits, and the window's undo takes the step back.
  if (Supports<IUITransaction>(target)) {
    if (target->GetTypeName() == FTypeName) return Supports<IUIList>(target);
    if (auto copy = Supports<IUIList>(target->FindObject(".."))) return copy;
  }
  if (auto list = Supports<IUIList>(FindObject(ModelPaths::kExcludedWindows))) return list;
  return SelfRef<IUIList>(this);
}

std::string TDefaultWindowRuleConditions::GetNewItemBaseName() {
  return GetParamStr("new_window_rule_prefix", "Excluded window");
}

std::string TDefaultWindowRuleConditions::GetMultiSelectionCaption() {
  return ModelLanguageText("WRL_MultiSelectionName");
}

void TDefaultWindowRuleConditions::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TConditions::UpdateCommand(command, target);
  if (!command || command->GetName() != "AddRule") return;
  command->SetEnabled(false);
  command->SetResult(UI_RESULT_HANDLED);
}

void TDefaultWindowRuleConditions::Init(const IBOMObjectOwnerPtr& owner) {
  TConditions::Init(owner);
  if (ParamExists("native_element")) return;
  // Its conditions are neither initialized nor activated; the rest of the model loads.
  FInitialized = false;
  if (const auto& report = ModelServices().ReportInvalidRulesFile) report(kInvalidRulesFileText);
}

void RegisterDefaultWindowRuleConditionsClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TDefaultWindowRuleConditions>("DEFAULTWINDOWRULECONDITIONS"); });
}
