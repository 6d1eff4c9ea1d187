// The caption-button trigger of a rule: its agents are the buttons on the title bar, ordered by
// their "item_index", some predefined, some added by the user from templates, and one that shows
// the disabled buttons and always sorts last.
#pragma once

#include "model/uTriggers.h"

class TCaptionButtonTrigger : public TTrigger {
 public:
  TCaptionButtonTrigger();
  std::string GetAgentsTypeName() const override { return "CAPTIONBUTTONAGENTS"; }
  std::string GetDisplayValue(const IUIElementPtr& item) override;
};

class TCaptionButtonAgents : public TAgents {
 public:
  TCaptionButtonAgents();
  // Its copies are renumbered and named as they are made (AssignContentTo): made whole. Its own
  // initialisation only renumbers its items, so it waits like the rest of the rule.
  bool SharesTemplateItems() const override { return false; }
  bool InitWaitsUntilReached() const override { return true; }
  void InitContent() override;
  void AssignContentTo(const IBOMObjectPtr& target) override;
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;

 protected:
  // Moves the button to the next button above or below it, skipping the show-disabled agent.
  void MoveButton(const IUICommandPtr& command, const IUIElementPtr& target, int step);
};

class TCaptionButtonAgent : public TAgent {
 public:
  TCaptionButtonAgent();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;

 private:
  void AddOwnButtonSettings(const std::string& action);
};

class TCaptionButtonGroupAgent : public TCaptionButtonAgent {
 public:
  TCaptionButtonGroupAgent();
};

class TShowDisabledButtonsAgent : public TCaptionButtonGroupAgent {
 public:
  TShowDisabledButtonsAgent();
  void LoadCustom(const IHierStoragePtr& node) override;
};

// What the configuration program's button list shows of a predefined button: "DisplayName", the
// language text of its action's name, and "IconName", the skin preview's param that holds the
// skin's picture of it (a custom button has both from its template). Nothing in the center.
void NameButtonPicture(const IBOMObjectPtr& agent);

// Drops the items that this system did not write (no "native_element") and, when an index is at
// or past the number of items, renumbers the items 0, 1, 2, ... in the order of their indexes,
// without moving them in the list.
void NormalizeItemIndexes(const IBOMObjectPtr& list);

// The text of a "buttons_shift": empty for 0, "+n" above 0, "-n" below.
std::string ButtonsShiftText(int shift);
