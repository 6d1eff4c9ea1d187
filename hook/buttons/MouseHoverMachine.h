// When the hover effects of a window's agents are applied and removed, without windows: a
// four-state machine driven by mouse moves, a periodic check and window activation. Each agent
// applies its effect its own hover lag after the mouse entered and removes it its own leave lag
// after the mouse left. The host (the mouse-hover trigger, or a test) gives the agents, the
// mouse tests and the two lag timers.
#pragma once

#include <cstdint>

namespace hook {

enum class TMouseTriggerState { mts_WaitEnter, mts_Applying, mts_WaitLeave, mts_Removing };
enum class THoverEvent { heMouseMove, heCheck, heActivation };

// One agent's lags and whether its effect is applied.
struct THoverAgentLags {
  int32_t State = 0;  // 1 while the effect is applied
  bool HoverLagEnabled = false;
  int32_t HoverLagInterval = 0;
  bool LeaveLagEnabled = false;
  int32_t LeaveLagInterval = 0;
  int32_t CurrentHoverLag = -1;  // -1: nothing to apply
  int32_t CurrentLeaveLag = -1;  // -1: nothing to remove

  int32_t GetHoverLagInterval() const { return HoverLagEnabled ? HoverLagInterval : 0; }
  int32_t GetLeaveLagInterval() const { return LeaveLagEnabled ? LeaveLagInterval : 0; }
};

class IHoverMachineHost {
 public:
  virtual ~IHoverMachineHost() = default;
  virtual int AgentCount() = 0;
  // Null for an agent that has no hover lags (another class): the machine passes it over.
  virtual THoverAgentLags* AgentLags(int index) = 0;
  virtual void ApplyEffect(int index) = 0;
  virtual void RemoveEffect(int index) = 0;
  virtual bool IsMouseInside() = 0;
  virtual bool IsMouseOutside() = 0;
  virtual bool IsWindowActiveForHover() = 0;
  virtual void StartHoverTimer(uint32_t milliseconds) = 0;
  virtual void StopHoverTimer() = 0;
  virtual void StartLeaveTimer(uint32_t milliseconds) = 0;
  virtual void StopLeaveTimer() = 0;
};

class TMouseHoverMachine {
 public:
  explicit TMouseHoverMachine(IHoverMachineHost& host) : FHost(host) {}

  void HandleHoverEvent(THoverEvent event);
  // The timers' handlers.
  void ApplyDueHoverEffects();
  void RemoveDueHoverEffects();
  // Every applied effect is removed at once; lags stay as they are.
  void RemoveHoverEffects();

  TMouseTriggerState GetState() const { return FState; }
  // With it set, hover works only while the window is not active and activation removes the
  // effects.
  bool EnabledOnlyIfInactive = true;

 private:
  void Enter();
  void Leave();
  void ActivationReset(bool toWaitEnter);

  IHoverMachineHost& FHost;
  TMouseTriggerState FState = TMouseTriggerState::mts_WaitEnter;
};

}  // namespace hook
