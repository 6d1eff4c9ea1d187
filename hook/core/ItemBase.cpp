#include "hook/core/ItemBase.h"

#include "support/Variants.h"

namespace hook {

void TAbstractItem::SetParam(const std::string& key, const Variant& value) {
  if (key == "name") FName = value.AsString();
}

TClassesRegistry& ItemClassesRegistry() {
  static TClassesRegistry registry;
  return registry;
}

void RegisterItemClass(std::string_view name, TAbstractObjectFactory factory) {
  ItemClassesRegistry().Register(name, std::move(factory));
}

bool FindItemClass(std::string_view name) {
  return ItemClassesRegistry().Find(name) != nullptr;
}

std::shared_ptr<TAbstractObject> CreateItemFromString(std::string_view text) {
  return CreateObjectFromString(ItemClassesRegistry(), text);
}

std::shared_ptr<TAbstractObject> CreateItemByClassName(std::string_view params, std::string_view name) {
  return CreateObjectByClassName(ItemClassesRegistry(), name, params);
}

void TCriterionClasses::AddCriterion(const TCriterionClass& criterion, const std::string& name) {
  FItemClasses.AddItem(TCriterionClass(criterion), false, -1, name);
}

const TCriterionClass* TCriterionClasses::GetCriterion(const TCollectionKey& key) const {
  return FItemClasses.GetItem(key);
}

TCriterionClasses& CriterionClasses() {
  static TCriterionClasses classes;
  return classes;
}

}  // namespace hook
