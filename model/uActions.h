// The actions of a rule, one per kind of window action, with the settings that apply to the rule's
// windows, the type name under which the hook library creates the real action, and the display
// texts of the agents that drive them. Texts are language references ("%KEY%").
#pragma once

#include <string>

#include "modelbase/uAgents.h"

class TAction : public TEnabledItem {
 public:
  TAction();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }
  // The display text of an agent of this action, from the agent's params.
  virtual std::string GetAgentDisplayValue(const IBOMObjectPtr& agent);
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};

class TActions : public TUIElement {
 public:
  TActions();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }
};

// The actions whose agents show nothing of their own.
class TPlainAction : public TAction {
 public:
  explicit TPlainAction(const char* typeName);
};

#define ZQ_PLAIN_ACTION(Class, Type)      \
  class Class : public TPlainAction {     \
   public:                                \
    Class() : TPlainAction(Type) {}       \
  };
ZQ_PLAIN_ACTION(TAeroSnapAction, "AEROSNAPACTION")
ZQ_PLAIN_ACTION(TCompatibilityInactiveScrollAction, "COMPATIBILITYINACTIVESCROLLACTION")
ZQ_PLAIN_ACTION(TCopyPasteAction, "COPYPASTEACTION")
ZQ_PLAIN_ACTION(TDisableDragToScrollAction, "DISABLEDRAGTOSCROLLACTION")
ZQ_PLAIN_ACTION(TGhostWindowAction, "GHOSTWINDOWACTION")
ZQ_PLAIN_ACTION(TMaximizeToDesktopAction, "MAXIMIZETODESKTOPACTION")
ZQ_PLAIN_ACTION(TPinToDesktopAction, "PINTODESKTOPACTION")
ZQ_PLAIN_ACTION(TQuickSettingsAction, "QUICKSETTINGSACTION")
ZQ_PLAIN_ACTION(TRuleSettingsAction, "RULESETTINGSACTION")
ZQ_PLAIN_ACTION(TSendMaximizeMessageAction, "SENDMAXIMIZEMESSAGEACTION")
ZQ_PLAIN_ACTION(TSendToBottomAction, "SENDTOBOTTOMACTION")
ZQ_PLAIN_ACTION(TShowDisabledButtonsAction, "SHOWDISABLEDBUTTONSACTION")
ZQ_PLAIN_ACTION(TSnapWindowAction, "SNAPWINDOWACTION")
ZQ_PLAIN_ACTION(TStretchWindowAction, "STRETCHWINDOWACTION")
ZQ_PLAIN_ACTION(TWindowRollupAction, "WINDOWROLLUPACTION")
#undef ZQ_PLAIN_ACTION

class TAlignWindowAction : public TAction {
 public:
  TAlignWindowAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
};

class TAltMinimizeAction : public TAction {
 public:
  TAltMinimizeAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
  // The tray text; the edge-icon text goes into the item's "DisplayValue2".
  std::string GetDisplayValue(const IUIElementPtr& item) override;
};

class TChangeProgramPriorityAction : public TAction {
 public:
  TChangeProgramPriorityAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
};

class TChangeWindowIconAction : public TAction {
 public:
  TChangeWindowIconAction();
};

class TComboAction : public TAction {
 public:
  TComboAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
};

class TMoveToMonitorAction : public TAction {
 public:
  TMoveToMonitorAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
  std::string GetDisplayValue(const IUIElementPtr& item) override;
};

class TResizeWindowAction : public TAction {
 public:
  TResizeWindowAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
};

class TRunMacroAction : public TAction {
 public:
  TRunMacroAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
};

class TSendMinimizeMessageAction : public TAction {
 public:
  TSendMinimizeMessageAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
};

class TShellExecuteAction : public TAction {
 public:
  TShellExecuteAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
};

class TSpecialInactiveScrollSpeedAction : public TAction {
 public:
  TSpecialInactiveScrollSpeedAction();
  std::string GetDisplayValue(const IUIElementPtr& item) override;
};

class TStayOnTopAction : public TAction {
 public:
  TStayOnTopAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};

class TTransparentWindowAction : public TAction {
 public:
  TTransparentWindowAction();
  std::string GetAgentDisplayValue(const IBOMObjectPtr& agent) override;
};

// The agent list of a combo action item.
class TComboAgents : public TAgents {
 public:
  TComboAgents();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  IUIListPtr GetEditedList(const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;

 private:
  // A custom hot key or click that took a combination's steps goes by the combination's name.
  void NameEntryByCombination(const IUICommandPtr& command, const IUIElementPtr& target);
};

// The stored name of the combination whose steps a custom hot key or click took (declared by
// their "ComboAction" templates; empty until one is taken).
inline constexpr char kCombinationName[] = "combination_name";
// Shows such an entry by that name (after its action's caption was set at load).
void NameEntryByItsCombination(const IBOMObjectPtr& entry);
// A combination renamed: the custom hot keys and clicks of its model that took it (by its old name)
// go by the new one.
void RenameEntriesOfCombination(const IBOMObjectPtr& combination, const std::string& oldName,
                                const std::string& newName);

// The delay of an agent as text: "%CV_WithDelay% " + seconds + " %CV_TimeUnit%"; seconds in the
// general floating-point form (1500 ms gives 1.5).
std::string AgentDelayText(const IBOMObjectPtr& agent);

// Registers "actions" (once per process).
void RegisterActionListClass();
