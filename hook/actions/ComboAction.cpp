#include "hook/actions/ComboAction.h"

#include <vector>

#include "hook/support/Timers.h"
#include "support/Variants.h"

namespace hook {

void TComboAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("COMBOACTION", "COMBOACTION", "", "", 0));
  SetCurrentOperation(ops.GetItems(0));
  SetNextOperation(ops.GetItems(0));
}

void TComboAction::UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) {
  if (op) op->SetCaption(GetAgentParamValue(context, "Caption", Variant(std::string())).AsString());
}

bool TComboAction::DoExecute(const std::string&, const std::shared_ptr<IEAAgent>& context) {
  if (!IsEnabled() || !context) return false;
  TAgents* sub = context->GetSubagents();
  if (!sub || sub->GetCount() == 0) return false;
  std::vector<std::shared_ptr<IEAAgent>> sequence;
  for (int i = 0; i < sub->GetCount(); ++i) sequence.push_back(sub->GetItems(i));
  {
    std::lock_guard<std::mutex> guard(FAgentsQueueLock);
    FAgentsQueue.Enqueue(sequence);
  }
  ExecuteNextSubagent();
  return true;
}

void TComboAction::ExecuteNextSubagent() {
  uint32_t interval = 0;
  {
    std::lock_guard<std::mutex> guard(FAgentsQueueLock);
    if (StepTimerRunning()) return;  // the pending step continues the chain
    if (!IsEnabled() || !FAgentsQueue.TakeNext(FAgentToExecute)) return;
    interval = ComboStepInterval(FAgentToExecute ? FAgentToExecute->GetLagInterval() : 0);
  }
  StartStepTimer(interval);
}

void TComboAction::StartStepTimer(uint32_t interval) {
  if (!FExecutionTimer) {
    const auto handler = GetWindowHandler();
    FExecutionTimer = handler ? handler->CreateNewTimer() : nullptr;
    if (!FExecutionTimer) return;
    FExecutionTimer->SetOnTimer([this](TTimer&) { OnStepTimer(); });
  }
  FExecutionTimer->SetInterval(interval);
  FExecutionTimer->SetEnabled(true);
}

bool TComboAction::StepTimerRunning() const {
  return FExecutionTimer && FExecutionTimer->Enabled();
}

void TComboAction::StopStepTimer() {
  if (FExecutionTimer) FExecutionTimer->SetEnabled(false);
}

void TComboAction::OnStepTimer() {
  StopStepTimer();
  if (auto agent = std::move(FAgentToExecute)) {
    if (IsEnabled()) {
      try {
        agent->Execute();
      } catch (...) {
        // The step's own action logs its failure; the chain goes on.
      }
    }
  }
  ExecuteNextSubagent();
}

void TComboAction::DetachWindow() {
  StopStepTimer();
  FExecutionTimer = nullptr;  // the window handler owns it
  FAgentToExecute.reset();
  {
    std::lock_guard<std::mutex> guard(FAgentsQueueLock);
    FAgentsQueue.Clear();
  }
  TAction::DetachWindow();
}

}  // namespace hook
