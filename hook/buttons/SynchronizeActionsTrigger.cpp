#include "hook/buttons/SynchronizeActionsTrigger.h"

#include "support/Variants.h"

namespace hook {

void TSynchronizeActionsAgent::SetParam(const std::string& key, const Variant& value) {
  TMessageAgent::SetParam(key, value);
  if (key == "operation_name_map")
    FOperationNameMap.Parse(value.AsString());
  else if (key == "lag_interval")
    FOriginalLagInterval = value.ToIntegerDef(0);
  else if (key == "forced_sync")
    FForcedSync = ParamTextToBooleanDef(value.AsString(), false);
}

int32_t TSynchronizeActionsAgent::GetLagInterval() const {
  if (FSyncLag <= 0) return FSyncLag;
  // The configured lag, when "lag_enabled" is on.
  return TMessageAgent::GetLagInterval();
}

void TSynchronizeActionsAgent::ActionUpdated(const std::shared_ptr<IEAAction>& source) {
  FSyncLag = -1;
  const auto own = FindAction();
  // Without its own action the agent has nothing to follow with.
  if (!source || !own) return;
  const TSynchronizeStep step =
      DecideSynchronization(FOperationNameMap, FForcedSync, source->GetHoverOperationName(),
                            source->GetLastAppliedOperationName(), own->GetLastAppliedOperationName(),
                            FStoredLastOperationName, FOriginalLagInterval);
  if (!step.Run) return;
  FStoredLastOperationName = step.StoredLastOperationName;
  TMessageAgent::SetParam("operation_name", Variant(step.OperationName));
  TMessageAgent::SetParam("action_kind", Variant("concrete"));
  FSyncLag = step.Lag;
}

void TSynchronizeActionsTrigger::Initialize() {
  TMessageTrigger::Initialize();
  FAgentClassName = "SYNCHRONIZEACTIONSAGENT";
}

void TSynchronizeActionsTrigger::SetParam(const std::string& key, const Variant& value) {
  if (key == "source_action")
    FSourceActionName = value.AsString();
  else
    TMessageTrigger::SetParam(key, value);
}

std::shared_ptr<IEAAction> TSynchronizeActionsTrigger::SourceAction() const {
  const auto actions = GetActions();
  if (!actions || FSourceActionName.empty()) return nullptr;
  return std::dynamic_pointer_cast<IEAAction>(actions->GetItemByName(FSourceActionName));
}

void TSynchronizeActionsTrigger::Bind() {
  TMessageTrigger::Bind();
  if (const auto source = SourceAction()) {
    const auto publisher = source->GetPublisher();
    publisher->Attach(SelfRef<IEAObserver>(static_cast<IEAObserver*>(this)));
    FObserved = publisher;
  }
}

void TSynchronizeActionsTrigger::Unbind() {
  if (const auto publisher = FObserved.lock()) publisher->Detach(SelfRef<IEAObserver>(static_cast<IEAObserver*>(this)));
  FObserved.reset();
  TMessageTrigger::Unbind();
}

void TSynchronizeActionsTrigger::OnUpdate(const std::shared_ptr<IPublisher>& publisher) {
  const auto source = publisher ? std::dynamic_pointer_cast<IEAAction>(publisher->GetSubject()) : nullptr;
  TAgents& agents = GetAgents();
  for (int i = 0; i < agents.GetCount(); ++i)
    if (const auto agent = std::dynamic_pointer_cast<ISynchronizeAgent>(agents.GetItems(i))) agent->ActionUpdated(source);
  ExecuteActions();
}

void TSynchronizeActionsTrigger::ResetLagIntervals() {
  TMessageTrigger::ResetLagIntervals();
  // Agents of another class have no decision of their own: they sit every change out.
  TAgents& agents = GetAgents();
  for (int i = 0; i < agents.GetCount(); ++i)
    if (!std::dynamic_pointer_cast<ISynchronizeAgent>(agents.GetItems(i))) agents.GetItems(i)->SetCurrentLagInterval(-1);
}

void RegisterSynchronizeActionsClasses() {
  if (!FindItemClass("SYNCHRONIZEACTIONSAGENT"))
    RegisterItemClass<TSynchronizeActionsAgent>("SYNCHRONIZEACTIONSAGENT");
  if (!FindItemClass("SYNCHRONIZEACTIONSTRIGGER"))
    RegisterItemClass<TSynchronizeActionsTrigger>("SYNCHRONIZEACTIONSTRIGGER");
}

}  // namespace hook
