// The trigger and agent bases of the hook library: a trigger is a message handler of the window
// that owns agents; an agent names one action of the window and what to do with it, carries the
// free parameters the action reads as its context, an optional lag and optional sub-agents.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hook/core/ActionInterfaces.h"

namespace hook {

// The agent's free parameters by name (ignoring case), in the order they were added.
class TAgentParams {
 public:
  void Add(const std::string& name, const Variant& value);
  bool GetValue(const std::string& name, Variant& value) const;
  bool GetNameAndValue(int index, std::string& name, Variant& value) const;
  bool ChangeValue(const std::string& name, const Variant& value);
  int GetCount() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  int IndexOf(const std::string& name) const;
  std::vector<std::pair<std::string, Variant>> FItems;
};

// Registered as "agent".
class TAgent : public TAbstractItem, public IEAAgent {
 public:
  std::string GetName() const override { return TAbstractItem::GetName(); }
  void SetName(const std::string& name) override { TAbstractItem::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }

  void SetParam(const std::string& key, const Variant& value) override;
  // The registered class name clones are made of; descendants return their own.
  virtual std::string GetTypeName() const { return "agent"; }

  void Init(const std::shared_ptr<IItem>& owner) override;
  void Done() override;
  void Bind() override;
  void Unbind() override;
  std::shared_ptr<IItem> GetOwner() const override { return FOwner.lock(); }
  bool IsProperWindow(HWND) override { return true; }
  void AttachWindow() override;
  void DetachWindow() override;
  bool IsAttached() const override { return FAttached; }

  void Execute() override;
  std::string GetActionName() const override { return FActionName; }
  TActionKind GetActionKind() const override { return FActionKind; }
  std::string GetOperationName() const override { return FOperationName; }
  Variant GetParamValue(const std::string& name, const Variant& defaultValue) const override;
  void SetParamValue(const std::string& name, const Variant& value) override;
  int32_t GetLagInterval() const override;
  int32_t GetCurrentLagInterval() const override { return FCurrentLagInterval; }
  void SetCurrentLagInterval(int32_t value) override { FCurrentLagInterval = value; }
  std::string GetParamString() const override;
  std::shared_ptr<IEAAgent> CloneModified(const std::string& modifications) const override;
  TAgents* GetSubagents() override { return FSubagents.get(); }
  void OnUpdate(const std::shared_ptr<IPublisher>&) override {}

  bool GetLagEnabled() const { return FLagEnabled; }

 protected:
  std::shared_ptr<IEAAction> FindAction() const;

 private:
  void ClearSubagents();
  std::shared_ptr<IWindowHandler> GetWindowHandler() const;

  std::string FActionName;
  TActionKind FActionKind = TActionKind::ak_NextOperation;
  std::string FOperationName;
  TAgentParams FParams;
  std::weak_ptr<IItem> FOwner;  // the trigger owns its agents
  bool FAttached = false;
  bool FLagEnabled = false;
  int32_t FLagInterval = 0;
  int32_t FCurrentLagInterval = 0;
  bool FNestedSetParam = false;
  std::unique_ptr<TAgents> FSubagents;
  uintptr_t FRegisteredId = 0;
};

// The timer of lagged agents: fires once per Start after the interval, in the window's thread.
class ILagTimer {
 public:
  virtual ~ILagTimer() = default;
  virtual void Start(uint32_t milliseconds) = 0;
  virtual void Stop() = 0;
};

class TTrigger : public TAbstractItem, public IEATrigger, public IWindowPartOwner, public IMessageHandler {
 public:
  std::string GetName() const override { return TAbstractItem::GetName(); }
  void SetName(const std::string& name) override { TAbstractItem::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }

  // "agent" creates one agent of its "type" (or of the trigger's agent class).
  void SetParam(const std::string& key, const Variant& value) override;

  void Init(const std::shared_ptr<IItem>& owner) override;
  void Done() override;
  void Bind() override;
  void Unbind() override;
  std::shared_ptr<IItem> GetOwner() const override { return FOwner.lock(); }
  bool IsProperWindow(HWND) override { return true; }
  void AttachWindow() override;
  void DetachWindow() override;
  bool IsAttached() const override { return FAttached; }

  bool BeforeMessage(TMessage&) override { return false; }
  void AfterMessage(TMessage&, bool) override {}

  std::shared_ptr<IWindowHandler> GetWindowHandler() const override;
  std::shared_ptr<IActions> GetActions() const override;
  std::shared_ptr<ITriggers> GetTriggers() const override;

  // Runs every agent: those without lag at once in order, the lagged ones each after its lag.
  void ExecuteActions() override;
  TAgents& GetAgents() override { return FAgents; }
  void SetAgents(std::unique_ptr<TAgents> agents);

 protected:
  // The window while attached (null otherwise), without a look through the owner.
  HWND AttachedWnd() const { return FAttachedWnd; }
  virtual bool CanExecuteAgents() { return true; }
  // Every agent's current lag := its lag; descendants may then hold some agents back (-1).
  virtual void ResetLagIntervals();
  void ProcessLaggedAgents();
  // The lag timer; the base takes a timer of the extender's service window, or one of this
  // thread when the handler has none.
  virtual std::unique_ptr<ILagTimer> CreateLagTimer(std::function<void()> onTimer);

  std::string FAgentClassName;  // descendants set the class of agents given without "type"

 private:
  TAgents FAgents;
  std::weak_ptr<IWindowPartOwner> FOwner;  // the extender owns its triggers
  // The handler attached to, while attached: asked for on every message of some triggers, where
  // the way through the owner cost several locked counts.
  std::weak_ptr<IWindowHandler> FAttachedHandler;
  HWND FAttachedWnd = nullptr;
  bool FAttached = false;
  std::unique_ptr<ILagTimer> FLagTimer;
};

// Registers "agent" and "OPERATION" (once per process).
void RegisterActivatorClasses();

}  // namespace hook
