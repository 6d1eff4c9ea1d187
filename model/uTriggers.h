// Triggers start actions on a window (caption buttons, window-menu items, hot keys, messages,
// hover, synchronisation, automation). Each trigger of a rule owns an agent list; each agent names
// an action of the same rule and how to run it.
#pragma once

#include <string>

#include "modelbase/uAgents.h"

class TTrigger : public TEnabledItem {
 public:
  TTrigger();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }
  using TBOMObject::Initialize;
  // The factory's construction hook: the agent list, of the trigger's own type.
  void Initialize() override;
  // The registered type name of the trigger's agent list.
  virtual std::string GetAgentsTypeName() const { return "agents"; }
};

class TTriggers : public TUIElement {
 public:
  TTriggers();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }
};

class TWindowMenuTrigger : public TTrigger {
 public:
  TWindowMenuTrigger();
};
class TWMCreateMessageTrigger : public TTrigger {
 public:
  TWMCreateMessageTrigger();
};
class TWMDestroyMessageTrigger : public TTrigger {
 public:
  TWMDestroyMessageTrigger();
};
class TWMNCHitTestMessageTrigger : public TTrigger {
 public:
  TWMNCHitTestMessageTrigger();
};
// Only the base of the ghost-interaction trigger: its own type name is not registered.
class TMouseHoverTrigger : public TTrigger {
 public:
  TMouseHoverTrigger();
};
class TGhostInteractionTrigger : public TMouseHoverTrigger {
 public:
  TGhostInteractionTrigger();
};
class THotKeysTrigger : public TTrigger {
 public:
  THotKeysTrigger();
};
class TSynchronizeActionsTrigger : public TTrigger {
 public:
  TSynchronizeActionsTrigger();
};
class TAutomationTrigger : public TTrigger {
 public:
  TAutomationTrigger();
};

class TWindowMenuAgent : public TAgent {
 public:
  TWindowMenuAgent();
};
class TMessageAgent : public TAgent {
 public:
  TMessageAgent();
};
class TWMNCHitTestMessageAgent : public TAgent {
 public:
  TWMNCHitTestMessageAgent();
};
class THotKeysAgent : public TAgent {
 public:
  THotKeysAgent();
};
class TSynchronizeActionsAgent : public TMessageAgent {
 public:
  TSynchronizeActionsAgent();
};
class TTransparentWindowOnInactivateAgent : public TMessageAgent {
 public:
  TTransparentWindowOnInactivateAgent();
  // The center publishes a lag of at least 10 ms (the hook library needs one to see the switch).
  void Init(const IBOMObjectOwnerPtr& owner) override;
};

// Registers "triggers" (once per process).
void RegisterTriggerListClass();
// Registers "TRANSPARENTWINDOWONINACTIVATEAGENT" (once per process).
void RegisterTransparentWindowOnInactivateAgentClass();
