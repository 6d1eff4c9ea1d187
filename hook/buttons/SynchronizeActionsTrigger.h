// Makes one action of the window follow another: whenever the source action changes, each agent
// maps the source's operation to one of its own action and runs it when it differs from what its
// action last applied ("_RESTORE_" goes back to what was in force before).
#pragma once

#include "hook/buttons/MessageActivators.h"
#include "hook/buttons/SynchronizeRoutines.h"

namespace hook {

class ISynchronizeAgent : public virtual IInterface {
 public:
  virtual void ActionUpdated(const std::shared_ptr<IEAAction>& source) = 0;
};

class TSynchronizeActionsAgent : public TMessageAgent, public ISynchronizeAgent {
 public:
  std::string GetTypeName() const override { return "SYNCHRONIZEACTIONSAGENT"; }
  void SetParam(const std::string& key, const Variant& value) override;
  int32_t GetLagInterval() const override;
  void ActionUpdated(const std::shared_ptr<IEAAction>& source) override;

 private:
  TOperationNameMap FOperationNameMap;
  int32_t FOriginalLagInterval = 0;
  bool FForcedSync = false;
  std::string FStoredLastOperationName;
  // What the last change decided: -1 sits out, 0 at once, otherwise the configured lag.
  int32_t FSyncLag = -1;
};

class TSynchronizeActionsTrigger : public TMessageTrigger, public IEAObserver {
 public:
  void Initialize() override;
  void SetParam(const std::string& key, const Variant& value) override;
  void Bind() override;
  void Unbind() override;
  void OnUpdate(const std::shared_ptr<IPublisher>& publisher) override;

 protected:
  void ResetLagIntervals() override;

 private:
  std::shared_ptr<IEAAction> SourceAction() const;
  std::string FSourceActionName;
  std::weak_ptr<IPublisher> FObserved;
};

void RegisterSynchronizeActionsClasses();

}  // namespace hook
