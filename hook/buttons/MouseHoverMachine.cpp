#include "hook/buttons/MouseHoverMachine.h"

#include <climits>

namespace hook {

void TMouseHoverMachine::HandleHoverEvent(THoverEvent event) {
  switch (FState) {
    case TMouseTriggerState::mts_WaitEnter:
    case TMouseTriggerState::mts_Removing:
      if (event == THoverEvent::heActivation) {
        ActivationReset(FState == TMouseTriggerState::mts_Removing);
      } else if (event == THoverEvent::heMouseMove || FHost.IsMouseInside()) {
        Enter();
      }
      break;
    case TMouseTriggerState::mts_Applying:
    case TMouseTriggerState::mts_WaitLeave:
      if (event == THoverEvent::heActivation) {
        FHost.StopHoverTimer();
        RemoveHoverEffects();
        FState = TMouseTriggerState::mts_WaitEnter;
      } else if (event == THoverEvent::heCheck && FHost.IsMouseOutside()) {
        Leave();
      }
      break;
  }
}

void TMouseHoverMachine::ActivationReset(bool toWaitEnter) {
  FHost.StopLeaveTimer();
  RemoveHoverEffects();
  if (toWaitEnter) FState = TMouseTriggerState::mts_WaitEnter;
}

void TMouseHoverMachine::Enter() {
  if (EnabledOnlyIfInactive && FHost.IsWindowActiveForHover()) return;
  FHost.StopLeaveTimer();
  FState = TMouseTriggerState::mts_Applying;
  FHost.StopHoverTimer();
  const int count = FHost.AgentCount();
  for (int i = 0; i < count; ++i)
    if (THoverAgentLags* lags = FHost.AgentLags(i))
      // An effect still applied (the mouse came back within its leave lag) is not applied again.
      lags->CurrentHoverLag = lags->State != 0 ? -1 : lags->GetHoverLagInterval();
  ApplyDueHoverEffects();
}

void TMouseHoverMachine::Leave() {
  FHost.StopHoverTimer();
  FState = TMouseTriggerState::mts_Removing;
  FHost.StopLeaveTimer();
  const int count = FHost.AgentCount();
  for (int i = 0; i < count; ++i)
    if (THoverAgentLags* lags = FHost.AgentLags(i))
      lags->CurrentLeaveLag = lags->State == 1 ? lags->GetLeaveLagInterval() : -1;
  RemoveDueHoverEffects();
}

void TMouseHoverMachine::ApplyDueHoverEffects() {
  FHost.StopHoverTimer();
  if (FState != TMouseTriggerState::mts_Applying) return;
  int32_t minimum = INT32_MAX;
  const int count = FHost.AgentCount();
  for (int i = 0; i < count; ++i) {
    THoverAgentLags* lags = FHost.AgentLags(i);
    if (!lags) continue;
    if (lags->CurrentHoverLag == 0) {
      FHost.ApplyEffect(i);
      lags->State = 1;
      lags->CurrentHoverLag = -1;
    } else if (lags->CurrentHoverLag > 0 && lags->CurrentHoverLag < minimum) {
      minimum = lags->CurrentHoverLag;
    }
  }
  if (minimum == INT32_MAX) {
    FState = TMouseTriggerState::mts_WaitLeave;
    return;
  }
  for (int i = 0; i < count; ++i)
    if (THoverAgentLags* lags = FHost.AgentLags(i))
      if (lags->CurrentHoverLag > 0) lags->CurrentHoverLag -= minimum;
  FHost.StartHoverTimer(static_cast<uint32_t>(minimum));
}

void TMouseHoverMachine::RemoveDueHoverEffects() {
  FHost.StopLeaveTimer();
  if (FState != TMouseTriggerState::mts_Removing) return;
  int32_t minimum = INT32_MAX;
  const int count = FHost.AgentCount();
  for (int i = 0; i < count; ++i) {
    THoverAgentLags* lags = FHost.AgentLags(i);
    if (!lags) continue;
    if (lags->CurrentLeaveLag == 0) {
      FHost.RemoveEffect(i);
      lags->State = 0;
      lags->CurrentLeaveLag = -1;
    } else if (lags->CurrentLeaveLag > 0 && lags->CurrentLeaveLag < minimum) {
      minimum = lags->CurrentLeaveLag;
    }
  }
  if (minimum == INT32_MAX) {
    FState = TMouseTriggerState::mts_WaitEnter;
    return;
  }
  for (int i = 0; i < count; ++i)
    if (THoverAgentLags* lags = FHost.AgentLags(i))
      if (lags->CurrentLeaveLag > 0) lags->CurrentLeaveLag -= minimum;
  FHost.StartLeaveTimer(static_cast<uint32_t>(minimum));
}

void TMouseHoverMachine::RemoveHoverEffects() {
  const int count = FHost.AgentCount();
  for (int i = 0; i < count; ++i) {
    THoverAgentLags* lags = FHost.AgentLags(i);
    if (!lags || lags->State != 1) continue;
    FHost.RemoveEffect(i);
    lags->State = 0;
  }
}

}  // namespace hook
