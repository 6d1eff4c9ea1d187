// Runs the sub-agents of the agent that invokes it one after another, each after its own lag,
// through a timer of the window handler, so that every step sees the effects of the one before.
#pragma once

#include <mutex>

#include "hook/actions/ActionRoutines.h"
#include "hook/core/Actions.h"

namespace hook {

// Registered as "COMBOACTION".
class TComboAction : public TAction {
 public:
  std::string GetActionClassName() const override { return "TComboAction"; }
  void DetachWindow() override;
  void UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) override;
  // What the step timer runs when it fires.
  void OnStepTimer();

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
  // Arms the one-shot step timer (a seam for a fake clock).
  virtual void StartStepTimer(uint32_t interval);
  virtual bool StepTimerRunning() const;
  virtual void StopStepTimer();

 private:
  void ExecuteNextSubagent();

  std::mutex FAgentsQueueLock;
  TComboQueue<std::shared_ptr<IEAAgent>> FAgentsQueue;
  TTimer* FExecutionTimer = nullptr;
  std::shared_ptr<IEAAgent> FAgentToExecute;
};

}  // namespace hook
