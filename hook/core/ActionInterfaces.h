// What actions, triggers and agents of the hook library offer each other beyond the window-part
// protocol (hook/core/WindowPart.h): an action's operations, state and menus, an agent's
// parameters and lag, a trigger's agents. These are the hook library's own; the stored model's
// agents (modelbase/) are another thing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hook/core/Observers.h"
#include "hook/core/Operations.h"
#include "hook/core/WindowPart.h"

namespace hook {

enum class TActionKind { ak_NextOperation, ak_ConcreteOperation, ak_ShowUI };
enum class TMenuKind { mkNormal, mkOptions, mkCaptionButton };
enum class TUIContext { ucCaptionButton, ucHotkey };
// "WindowMenu", "WindowMenuOptions", "CaptionButtonContextMenu".
const char* MenuKindName(TMenuKind kind);

class IEAAgent;
class TAgents;

class IEAAction : public virtual IAction {
 public:
  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual bool ExecuteOperation(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) = 0;
  virtual bool ExecuteNextOperation(const std::shared_ptr<IEAAgent>& context) = 0;
  virtual void UpdateOperationInfo(const std::shared_ptr<IOperation>& operation,
                                   const std::shared_ptr<IEAAgent>& context) = 0;
  virtual TOperations& GetOperations() = 0;
  virtual std::shared_ptr<IOperation> GetCurrentOperation() const = 0;
  virtual std::shared_ptr<IOperation> GetNextOperation() const = 0;
  virtual std::shared_ptr<IOperation> GetNextVisibleOperation(const std::shared_ptr<IEAAgent>& context) = 0;
  virtual std::string GetLastAppliedOperationName() const = 0;
  virtual std::shared_ptr<IPublisher> GetPublisher() const = 0;
  virtual bool ApplyHoverEffect(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) = 0;
  virtual bool RemoveHoverEffect(const std::shared_ptr<IEAAgent>& context) = 0;
  virtual std::string GetHoverOperationName() const = 0;
  virtual bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) = 0;
  virtual std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) = 0;
  virtual bool ExecuteMenuCommand(const std::string& commandName, const std::shared_ptr<IEAAgent>& context,
                                  TMenuKind kind) = 0;
  virtual bool HasExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context) = 0;
  virtual void ShowExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context) = 0;
  virtual void CloseExtendedUI() = 0;
};

class IEAAgent : public virtual IAgent, public virtual IEAObserver {
 public:
  virtual void Execute() = 0;
  virtual std::string GetActionName() const = 0;
  virtual TActionKind GetActionKind() const = 0;
  virtual std::string GetOperationName() const = 0;
  virtual Variant GetParamValue(const std::string& name, const Variant& defaultValue) const = 0;
  virtual void SetParamValue(const std::string& name, const Variant& value) = 0;
  virtual int32_t GetLagInterval() const = 0;
  virtual int32_t GetCurrentLagInterval() const = 0;
  virtual void SetCurrentLagInterval(int32_t value) = 0;
  virtual std::string GetParamString() const = 0;
  virtual std::shared_ptr<IEAAgent> CloneModified(const std::string& modifications) const = 0;
  virtual TAgents* GetSubagents() = 0;
};

class IEATrigger : public virtual ITrigger {
 public:
  virtual void ExecuteActions() = 0;
  virtual TAgents& GetAgents() = 0;
};

// Agents by name (ignoring case) in creation order; a name already present (the empty name
// too) is not added again.
class TAgents {
 public:
  int GetCount() const { return FItems.GetCount(); }
  std::shared_ptr<IEAAgent> GetItems(int index) const { return FItems.GetItemsI(index); }
  std::shared_ptr<IEAAgent> Add(const std::shared_ptr<IEAAgent>& item);
  void Delete(int index) { FItems.Delete(index); }
  void Clear() { FItems.Clear(); }

 private:
  TAbstractCollection<IEAAgent> FItems;
};

// The action of that name among the owner's actions, or null.
std::shared_ptr<IEAAction> FindOwnerAction(const std::shared_ptr<IItem>& owner, const std::string& actionName);

}  // namespace hook
