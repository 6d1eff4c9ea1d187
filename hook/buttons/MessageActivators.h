// Triggers that run a rule's actions on window messages: once after the extender attached the
// window, when the window is destroyed, and on clicks at hot spots of the window's frame.
#pragma once

#include <windows.h>

#include <memory>

#include "hook/buttons/HitTestClickMachine.h"
#include "hook/buttons/PartTimer.h"
#include "hook/core/Activators.h"

namespace hook {

class TMessageAgent : public TAgent {
 public:
  std::string GetTypeName() const override { return "MESSAGEAGENT"; }
};

class TMessageTrigger : public TTrigger {
 public:
  void Initialize() override;
};

// Runs its agents when the extender reports the window attached (service sub-code 1).
class TWMCreateMessageTrigger : public TMessageTrigger {
 public:
  void AfterMessage(TMessage& message, bool beforeHandled) override;
};

// Runs its agents once per end of the window: at WM_DESTROY (WM_CLOSE for console windows), or
// when the extender lets go of a window that still exists.
class TWMDestroyMessageTrigger : public TMessageTrigger {
 public:
  void AttachWindow() override;
  void DetachWindow() override;
  bool BeforeMessage(TMessage& message) override;

 protected:
  void ResetLagIntervals() override;

 private:
  bool FRan = false;  // the agents ran for this window's end
  bool FDetaching = false;
};

// Runs the agents of a click on a hot spot of the frame (caption, system-menu icon, system
// buttons, borders) with given button, keys and single or double click.
class TWMNCHitTestMessageTrigger : public TMessageTrigger,
                                   public IOffice2007MenuBarMessageHandler,
                                   private IClickMachineHost {
 public:
  TWMNCHitTestMessageTrigger();
  void AttachWindow() override;
  void DetachWindow() override;
  bool BeforeMessage(TMessage& message) override;

  bool BeforeChildMessage(HWND, TMessage& message) override { return BeforeMessage(message); }
  void AfterChildMessage(HWND, TMessage& message, bool beforeHandled) override { AfterMessage(message, beforeHandled); }
  void WindowSubclassed() override {}

  THitTestClickMachine& Machine() { return FMachine; }
  // A single click waits for a possible double click.
  bool SingleClickPending() const { return FMouseButtonUpTimer.Running(); }

 protected:
  void ResetLagIntervals() override;

 private:
  bool HandleClientMouseMessage(TMessage& message);
  HWND Wnd() const;

  // IClickMachineHost
  void KeyStateOf(uint32_t message, int32_t& modifiers, bool& isDoubleClick) override;
  int AgentCount() override { return GetAgents().GetCount(); }
  TClickAgentKeys AgentKeys(int index) override;
  void ExecuteActions() override { TTrigger::ExecuteActions(); }
  uint32_t TickCount() override { return ::GetTickCount(); }
  uint32_t DoubleClickTime() override { return ::GetDoubleClickTime(); }
  void StartButtonUpTimer(uint32_t milliseconds) override;
  void StopButtonUpTimer() override { FMouseButtonUpTimer.Stop(); }
  void StartSysMenuTimer(uint32_t milliseconds) override;
  void StopSysMenuTimer() override { FSysMenuTimer.Stop(); }
  void ShowSystemMenu(intptr_t lParam) override;

  THitTestClickMachine FMachine;
  TPartTimer FSysMenuTimer;
  TPartTimer FMouseButtonUpTimer;
};

// The keys an agent of the hit-test trigger asks for; raises on a value that is no number.
TClickAgentKeys ClickAgentKeysOf(const IEAAgent& agent);

void RegisterMessageTriggerClasses();

}  // namespace hook
