// Agents connect a trigger of a window rule to an action of the same rule: which action they drive
// ("action_name") and how ("action_kind", "operation_name"). TAgents is an agent list with the
// editing commands of the configuration program; the order the user sees is the agents'
// "item_index", which moving renumbers without moving the agents in the content list.
#pragma once

#include <string>

#include "modelbase/uModelGeneralClasses.h"

// The action object that an agent (or any model object with "action_name") drives: looked up in the
// "actions" of the enclosing window rule, or in the template "ActionsPredefinedStructure" outside
// any rule. Null when the name is empty or names nothing.
IBOMObjectPtr FindAgentAction(const IBOMObjectPtr& object);

class TAgent : public TEnabledItem {
 public:
  TAgent();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }

  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  std::string GetDisplayValue(const IUIElementPtr& item) override;

 private:
  bool FVerifying = false;
};

class TAgents : public TModelBaseObject {
 public:
  TAgents();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }

  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  std::string GetNewItemBaseName() override;
  std::string GetSearchableItemText(const IUIElementPtr& item) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  bool IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) override;
  void MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) override;

 protected:
  void DeleteListItem(const IUICommandPtr& command, const IUIElementPtr& target);
  void CreateNewElement(const IUICommandPtr& command, const IUIElementPtr& target);
  void CopyFromOptionsItem(const IUICommandPtr& command, const IUIElementPtr& target);
  void MoveListItem(const IUICommandPtr& command, const IUIElementPtr& target, int step);
};

// Registers "agent" and "agents" and the agents' action finder (once per process).
void RegisterAgentClasses();
