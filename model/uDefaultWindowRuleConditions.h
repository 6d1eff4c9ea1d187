// The excluded windows: the conditions of the default rule. A new configuration starts with the
// factory list; a list without "native_element" was not written by this system.
#pragma once

#include "model/uConditions.h"

inline constexpr char kInvalidRulesFileText[] =
    "Error: invalid WindowRules.ini. Make sure it's saved in the internal version of Configurator.";

class TDefaultWindowRuleConditions : public TConditions {
 public:
  TDefaultWindowRuleConditions();
  // Its initialisation reports a broken rules file: never left waiting.
  bool SharesTemplateItems() const override { return false; }
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  std::string GetNewItemBaseName() override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  std::string GetMultiSelectionCaption() override;
  // Leaves a list this system did not write inactive and reports it.
  void Init(const IBOMObjectOwnerPtr& owner) override;
};

// Registers "DEFAULTWINDOWRULECONDITIONS" (once per process).
void RegisterDefaultWindowRuleConditionsClass();
