#include "model/uSystemExclusions.h"

#include <mutex>

#include "model/uWindowRules.h"

TSystemExclusions::TSystemExclusions() {
  FTypeName = "SYSTEMEXCLUSIONS";
  FElementName = "object";
  // Never part of a saved rules file.
  FPersistable = false;
  CreateSubObject("SYSTEMEXCLUSIONSCONDITIONS", "conditions");
}

void TSystemExclusions::Save(const IHierStoragePtr&) {}

bool TSystemExclusions::SaveRelative(const IHierStoragePtr&, IPersistObject*) {
  return false;
}

TSystemExclusionsConditions::TSystemExclusionsConditions() {
  FTypeName = "SYSTEMEXCLUSIONSCONDITIONS";
  AddParam("IconValue", Variant(std::string("\\icon={\\type=icoresource\\value=ActionsUnload}")), 0);
  AddParam("ControlToContextAssignment", Variant(std::string("default=excluded_windows_detail_panel")), 0);
}

IUIListPtr TSystemExclusionsConditions::GetEditedList(const IUIElementPtr&) {
  if (auto list = Supports<IUIList>(FindObject(ModelPaths::kSystemExclusions))) return list;
  return SelfRef<IUIList>(this);
}

std::string TSystemExclusionsConditions::GetNewItemBaseName() {
  return GetParamStr("new_window_rule_prefix", "System Exclusion");
}

std::string TSystemExclusionsConditions::GetMultiSelectionCaption() {
  return ModelLanguageText("WRL_MultiSelectionName");
}

void RegisterSystemExclusionClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TSystemExclusions>("SYSTEMEXCLUSIONS");
    RegisterObjectClass<TSystemExclusionsConditions>("SYSTEMEXCLUSIONSCONDITIONS");
  });
}
