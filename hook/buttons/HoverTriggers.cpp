#include "hook/buttons/HoverTriggers.h"

#include "hook/support/HookWinFuncs.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/Variants.h"

namespace hook {

namespace {

constexpr UINT kContainerActivated = 0x88A1;  // the sibling file manager's container: activated
constexpr UINT kContainerGetWindow = 0x889B;  // the sibling file manager's container: the window it shows
constexpr uint32_t kMouseCheckInterval = 100;

}  // namespace

void THoverAgent::ApplyHoverEffect() {
  const auto action = FindAction();
  if (!action) return;
  std::string name;
  switch (GetActionKind()) {
    case TActionKind::ak_NextOperation:
      if (const auto next = action->GetNextOperation()) name = next->GetName();
      break;
    case TActionKind::ak_ConcreteOperation: name = GetOperationName(); break;
    case TActionKind::ak_ShowUI: break;
  }
  action->ApplyHoverEffect(name, SelfRef<IEAAgent>(static_cast<IEAAgent*>(this)));
}

void THoverAgent::RemoveHoverEffect() {
  if (const auto action = FindAction()) action->RemoveHoverEffect(SelfRef<IEAAgent>(static_cast<IEAAgent*>(this)));
}

void TMouseHoverAgent::SetParam(const std::string& key, const Variant& value) {
  if (key == "hover_lag_enabled") {
    FLags.HoverLagEnabled = ParamTextToBooleanDef(value.AsString(), false);
  } else if (key == "hover_lag_interval") {
    FLags.HoverLagInterval = value.ToIntegerDef(0);
  } else if (key == "leave_lag_enabled") {
    FLags.LeaveLagEnabled = ParamTextToBooleanDef(value.AsString(), false);
  } else if (key == "leave_lag_interval") {
    FLags.LeaveLagInterval = value.ToIntegerDef(0);
  } else {
    THoverAgent::SetParam(key, value);
  }
}

void THoverTrigger::Initialize() {
  TTrigger::Initialize();
  FAgentClassName = "HOVERAGENT";
}

void THoverTrigger::RemoveHoverEffects() {
  if (!FIsApplyingHoverEffects) return;
  FIsApplyingHoverEffects = false;
  TAgents& agents = GetAgents();
  for (int i = agents.GetCount() - 1; i >= 0; --i)
    if (const auto hover = std::dynamic_pointer_cast<IHoverAgent>(agents.GetItems(i))) hover->RemoveHoverEffect();
}

TMouseHoverTrigger::TMouseHoverTrigger() : FMachine(*this) {}

void TMouseHoverTrigger::Initialize() {
  THoverTrigger::Initialize();
  FAgentClassName = "MOUSEHOVERAGENT";
  FMachine.EnabledOnlyIfInactive = true;
}

HWND TMouseHoverTrigger::Wnd() const {
  const auto handler = GetWindowHandler();
  return handler ? handler->GetWnd() : nullptr;
}

template <class F>
std::function<void()> TMouseHoverTrigger::Guarded(F step) {
  const auto weak = std::weak_ptr<IEATrigger>(SelfRef<IEATrigger>(static_cast<IEATrigger*>(this)));
  return [weak, step] {
    if (const auto alive = weak.lock()) step();
  };
}

void TMouseHoverTrigger::AttachWindow() {
  THoverTrigger::AttachWindow();
  StartMouseCheckTimer();
}

void TMouseHoverTrigger::StartMouseCheckTimer() {
  // Re-armed after each check: the part timer is a one-shot.
  FMouseCheckTimer.Start(GetWindowHandler(), kMouseCheckInterval, Guarded([this] {
                           StartMouseCheckTimer();
                           ++FCheckCount;
                           FMachine.HandleHoverEvent(THoverEvent::heCheck);
                         }));
}

void TMouseHoverTrigger::DetachWindow() {
  FHoverLagTimer.Reset();
  FLeaveLagTimer.Reset();
  FMouseCheckTimer.Reset();
  // The effects give back what the user set before the window is let go.
  FMachine.RemoveHoverEffects();
  THoverTrigger::DetachWindow();
}

bool TMouseHoverTrigger::BeforeMessage(TMessage& message) {
  if (!FMachine.EnabledOnlyIfInactive) return false;
  bool activation = false;
  if (message.Msg == WM_ACTIVATE) {
    activation = LOWORD(message.WParam) == WA_ACTIVE || LOWORD(message.WParam) == WA_CLICKACTIVE;
  } else if (message.Msg == WM_ACTIVATEAPP) {
    activation = message.WParam != 0;
  } else if (message.Msg == kContainerActivated) {
    const auto handler = GetWindowHandler();
    activation = handler && handler->IsNevascoContainerWindow() && message.WParam != 0;
  }
  if (activation) FMachine.HandleHoverEvent(THoverEvent::heActivation);
  return false;
}

void TMouseHoverTrigger::AfterMessage(TMessage& message, bool) {
  if (message.Msg == WM_MOUSEMOVE || message.Msg == WM_NCMOUSEMOVE) FMachine.HandleHoverEvent(THoverEvent::heMouseMove);
}

bool TMouseHoverTrigger::BaseIsMouseInside() {
  const HWND wnd = Wnd();
  if (!wnd) return false;
  if (IsCursorOverWindow(wnd)) return true;
  const auto handler = GetWindowHandler();
  if (!handler || !handler->IsNevascoContainerWindow()) return false;
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(wnd, kContainerGetWindow, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer)) return false;
  const auto shown = reinterpret_cast<HWND>(answer);
  return shown && IsCursorOverWindow(shown);
}

bool TMouseHoverTrigger::IsMouseInside() { return BaseIsMouseInside(); }

bool TMouseHoverTrigger::IsMouseOutside() { return !BaseIsMouseInside(); }

bool TMouseHoverTrigger::IsWindowActiveForHoverImpl() {
  const HWND wnd = Wnd();
  if (!wnd) return false;
  if (IsForegroundWindow(wnd)) return true;
  const auto handler = GetWindowHandler();
  if (!handler || !handler->IsNevascoContainerWindow()) return false;
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutW(wnd, kContainerGetWindow, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer)) return false;
  const auto shown = reinterpret_cast<HWND>(answer);
  return shown && IsForegroundWindow(shown);
}

THoverAgentLags* TMouseHoverTrigger::AgentLags(int index) {
  // Agents of another class have no lags: they take no part (the machine passes them over).
  const auto agent = std::dynamic_pointer_cast<TMouseHoverAgent>(GetAgents().GetItems(index));
  return agent ? &agent->Lags() : nullptr;
}

void TMouseHoverTrigger::ApplyEffect(int index) {
  if (const auto agent = std::dynamic_pointer_cast<IHoverAgent>(GetAgents().GetItems(index))) agent->ApplyHoverEffect();
}

void TMouseHoverTrigger::RemoveEffect(int index) {
  if (const auto agent = std::dynamic_pointer_cast<IHoverAgent>(GetAgents().GetItems(index))) agent->RemoveHoverEffect();
}

void TMouseHoverTrigger::StartHoverTimer(uint32_t milliseconds) {
  FHoverLagTimer.Start(GetWindowHandler(), milliseconds, Guarded([this] { FMachine.ApplyDueHoverEffects(); }));
}

void TMouseHoverTrigger::StartLeaveTimer(uint32_t milliseconds) {
  FLeaveLagTimer.Start(GetWindowHandler(), milliseconds, Guarded([this] { FMachine.RemoveDueHoverEffects(); }));
}

void TGhostInteractionTrigger::Initialize() {
  TMouseHoverTrigger::Initialize();
  Machine().EnabledOnlyIfInactive = false;
}

void TGhostInteractionTrigger::SetParam(const std::string& key, const Variant& value) {
  if (key == "modifiers")
    FModifierKeys = TextToHotKey(value.AsString());
  else
    TMouseHoverTrigger::SetParam(key, value);
}

bool TGhostInteractionTrigger::IsMouseInside() {
  if (!ModifierKeysMatch(FModifierKeys, false)) return false;
  const HWND wnd = Wnd();
  POINT point{};
  RECT rect{};
  return wnd && ::GetCursorPos(&point) && ::GetWindowRect(wnd, &rect) && ::PtInRect(&rect, point);
}

void RegisterHoverTriggerClasses() {
  if (!FindItemClass("MOUSEHOVERAGENT")) RegisterItemClass<TMouseHoverAgent>("MOUSEHOVERAGENT");
  if (!FindItemClass("GHOSTINTERACTIONTRIGGER"))
    RegisterItemClass<TGhostInteractionTrigger>("GHOSTINTERACTIONTRIGGER");
}

}  // namespace hook
