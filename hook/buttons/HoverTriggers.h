// Hover effects: an action's operation applied only while the mouse stays over the window. The
// hover agent applies and removes its action's effect; the mouse-hover trigger decides when,
// from mouse moves, a 100 ms check and window activation, each agent with its own hover and
// leave lags.
#pragma once

#include <windows.h>

#include "hook/buttons/MouseHoverMachine.h"
#include "hook/buttons/PartTimer.h"
#include "hook/core/Activators.h"

namespace hook {

class IHoverAgent : public virtual IInterface {
 public:
  virtual void ApplyHoverEffect() = 0;
  virtual void RemoveHoverEffect() = 0;
};

class THoverAgent : public TAgent, public IHoverAgent {
 public:
  std::string GetTypeName() const override { return "HOVERAGENT"; }
  void ApplyHoverEffect() override;
  void RemoveHoverEffect() override;
};

// An agent with its own hover and leave lags.
class TMouseHoverAgent : public THoverAgent {
 public:
  std::string GetTypeName() const override { return "MOUSEHOVERAGENT"; }
  void SetParam(const std::string& key, const Variant& value) override;
  THoverAgentLags& Lags() { return FLags; }

 private:
  THoverAgentLags FLags;
};

class THoverTrigger : public TTrigger {
 public:
  void Initialize() override;
  virtual void RemoveHoverEffects();

 protected:
  bool FIsApplyingHoverEffects = false;
};

class TMouseHoverTrigger : public THoverTrigger, private IHoverMachineHost {
 public:
  TMouseHoverTrigger();
  void Initialize() override;
  void AttachWindow() override;
  void DetachWindow() override;
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;
  void RemoveHoverEffects() override { FMachine.RemoveHoverEffects(); }

  virtual bool IsMouseInside();
  // The negation of this class's own inside test, also where a descendant replaces IsMouseInside.
  virtual bool IsMouseOutside();

  TMouseHoverMachine& Machine() { return FMachine; }
  // How many 100 ms checks ran since attach.
  int CheckCount() const { return FCheckCount; }

 protected:
  HWND Wnd() const;
  bool BaseIsMouseInside();
  bool IsWindowActiveForHoverImpl();

 private:
  // IHoverMachineHost
  int AgentCount() override { return GetAgents().GetCount(); }
  THoverAgentLags* AgentLags(int index) override;
  void ApplyEffect(int index) override;
  void RemoveEffect(int index) override;
  bool IsWindowActiveForHover() override { return IsWindowActiveForHoverImpl(); }
  void StartHoverTimer(uint32_t milliseconds) override;
  void StopHoverTimer() override { FHoverLagTimer.Stop(); }
  void StartLeaveTimer(uint32_t milliseconds) override;
  void StopLeaveTimer() override { FLeaveLagTimer.Stop(); }
  void StartMouseCheckTimer();
  template <class F>
  std::function<void()> Guarded(F step);

  TMouseHoverMachine FMachine;
  TPartTimer FHoverLagTimer;
  TPartTimer FLeaveLagTimer;
  TPartTimer FMouseCheckTimer;
  int FCheckCount = 0;
};

// The mouse-hover trigger that enters only while the user holds the given modifier keys with the
// cursor inside the window's rectangle, whether or not the window is active: for windows that
// the mouse passes through and that so get no mouse messages.
class TGhostInteractionTrigger : public TMouseHoverTrigger {
 public:
  void Initialize() override;
  void SetParam(const std::string& key, const Variant& value) override;
  bool IsMouseInside() override;

 private:
  uint32_t FModifierKeys = 0;
};

void RegisterHoverTriggerClasses();

}  // namespace hook
