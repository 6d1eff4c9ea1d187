// The user's named combo actions ("/Options/ComboAction"): each item holds an agent list built on
// the template "ComboActionOptionsItemPredefinedStructure". The group also offers the user interface
// the predefined combo templates and, on request, the user's combo actions.
#pragma once

#include <string>

#include "model/uOptions.h"

class TComboActionOptionsItem : public TEnabledItem {
 public:
  TComboActionOptionsItem();
  // Built on its structure template once it is owned (the copy needs the object's own reference).
  void Initialize() override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  // A rename is followed by the hot keys and clicks that took the combination, in the element that
  // was renamed: the model itself, or a window's edit buffer, whose hot keys then show the new name
  // at once and save it with the rest of the buffer.
  void AfterParamChange(const IUIElementPtr& element, std::string_view name, const Variant& oldValue,
                        const Variant& newValue) override;
};

class TComboActionOptions : public TOptions {
 public:
  TComboActionOptions();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  std::string GetNewItemBaseName() override;
  std::string GetSearchableItemText(const IUIElementPtr& item) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};
