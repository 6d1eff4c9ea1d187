// The parameter strings that the center publishes for the hook library: each rule, trigger, agent
// and action of the model turned into the text from which the hook library creates the live item
// by its registered name. What each trigger, agent and action class adds (its enabled test, the
// option values it copies, the order of its agents) is the per-class table of the .cpp.
//
// Values are written in their text form (Booleans "True"/"False"). A value that holds "\" travels
// in braces, so that it cannot start a pair of its own; one whose braces do not balance cannot be
// braced safely and is left out (and logged).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "objectmodel/core/BOMInterfaces.h"

class ICCItemWithParamString {
 public:
  virtual ~ICCItemWithParamString() = default;
  virtual bool IsEnabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual std::string GetParamString() = 0;
};
using ICCItemWithParamStringPtr = std::shared_ptr<ICCItemWithParamString>;

// Triggers and agents.
class ICCAgent : public virtual ICCItemWithParamString {};
using ICCAgentPtr = std::shared_ptr<ICCAgent>;

// Actions.
class ICCAction : public virtual ICCItemWithParamString {
 public:
  // Lets the action adjust an agent before the agent's string is written.
  virtual void PrepareAgent(const IBOMObjectPtr& agent) = 0;
  virtual bool AcceptsAgent(const IBOMObjectPtr& agent) = 0;
};
using ICCActionPtr = std::shared_ptr<ICCAction>;

// The item's side of the strings: a trigger or an agent as ICCAgent, an action as ICCAction, null
// for anything else.
ICCItemWithParamStringPtr GetParamStringItem(const IBOMObjectPtr& item);
ICCAgentPtr GetCCAgent(const IBOMObjectPtr& item);
ICCActionPtr GetCCAction(const IBOMObjectPtr& item);

struct TModelWindowInfo;

// The rule whose string holds a run-macro agent: which rule it is (null outside a rule's string),
// kept alive as long as the rule is, and the test of a window against the rule's conditions as
// they stood when the string was built (empty where the rule names no windows of its own, as the
// default rule does). The test holds its own copy and may run on any thread.
struct TMacroHolder {
  const void* Rule = nullptr;
  std::weak_ptr<const void> Alive;
  std::function<bool(const TModelWindowInfo&)> Matches;
};

// The center's macro store: a run-macro agent's text and the rule that holds it in, the id the
// hook library asks for out. Unset (the configuration program) writes no id.
using TMacroRegistrar = std::function<uint32_t(const std::string& macroText, const TMacroHolder& holder)>;
void SetMacroRegistrar(TMacroRegistrar registrar);
TMacroRegistrar GetMacroRegistrar();

// A value in its text form: Booleans "True"/"False", other values as their text.
std::string ParamValueText(const Variant& value);
// "\" + name + "=" + value, the value braced when it holds "\"; empty (and logged) when it holds
// "\" or a brace and its braces do not balance.
std::string ParamPair(const std::string& name, const std::string& value);
// Whether every "}" closes an earlier "{" and every "{" is closed.
bool BracesBalance(const std::string& text);

// The text of an automation request: a message agent that runs the operation of the named action
// once, with the extra pairs appended in order (each written as ParamPair).
std::string AutomationRequestText(const std::string& actionName, const std::string& operationName,
                                  const std::vector<std::pair<std::string, std::string>>& extra);

// The trigger text that switches on the rule-settings and quick-settings window-menu items and the
// re-apply hot key in every ruled window, from the options under "/Options" (empty when all three
// are off).
std::string BuildBuiltInTriggerText(bool ruleSettings, bool quickSettings, bool reapplyHotKey,
                                    const std::string& hotKey);

// While one lives on a thread (the center preparing the rules of a load), a rule's action or
// trigger that is still its template's item (nothing of the rule's stored data reached it) has its
// part of the rule string built once and reused by every other rule where the same template item
// stands in the same context: for an action the item alone, for a trigger also what the rule holds
// of its actions and triggers (its agents find their actions there and borrow from their sibling
// triggers). A part whose building changed anything outside the item (icons listed beside the rule,
// a macro registered) is built for every rule. A rule's action or trigger list that is still its
// template's item whole takes the parts a copy of the same list gave in the same context, without a
// copy of its own, when every part of that copy was shared. Options and language texts stay as they
// are while it lives. One made while another lives on the thread joins it.
class TRuleStringSharing {
 public:
  TRuleStringSharing();
  ~TRuleStringSharing();
  TRuleStringSharing(const TRuleStringSharing&) = delete;
  TRuleStringSharing& operator=(const TRuleStringSharing&) = delete;
  // Parts reused so far.
  size_t Reused() const;

  struct TState;

 private:
  std::unique_ptr<TState> FOwn;
  TState* FState;
};

// Icons that actions make in the center from an icon-list text: handles as 32-bit values (0 when
// an icon could not be made) and an object that destroys them when the last image naming them is
// gone, and each icon's pictures as text (empty when none), which the image carries in place of
// the handle: a handle of the center is no icon in another process. The center installs the
// loader; without one no icon is made and the handles are 0.
struct TActionIcons {
  uint32_t Big = 0;
  uint32_t Small = 0;
  std::shared_ptr<void> Keeper;
  std::string BigPictures, SmallPictures;
};
using TActionIconLoader = std::function<TActionIcons(const std::string& iconListText)>;
void SetActionIconLoader(TActionIconLoader loader);

// The default operation of a custom agent's action; empty when the action has none.
std::string CustomAgentDefaultOperation(const std::string& actionName);
