#include "hook/buttons/HotKeysTrigger.h"

#include "hook/core/ServiceCodes.h"
#include "support/KeyboardRoutines.h"
#include "support/SharedIdentifiers.h"
#include "support/Variants.h"

namespace hook {

std::string HotKeyAtomName(uint32_t keyInfo) {
  return std::string("VTHotkey_") + kProductGuid + HotKeyToText(keyInfo);
}

void THotKeysAgent::SetParam(const std::string& key, const Variant& value) {
  if (key == "hotkey")
    // Not kept among the free parameters: the action reads the key from its operations.
    FHotKeyInfo = TextToHotKey(value.AsString());
  else
    TAgent::SetParam(key, value);
}

void THotKeysAgent::Bind() {
  TAgent::Bind();
  if (GetParamValue("Custom", Variant("0")).AsString() != "0") return;
  const auto action = FindAction();
  if (!action) return;
  const auto self = SelfRef<IEAAgent>(static_cast<IEAAgent*>(this));
  switch (GetActionKind()) {
    case TActionKind::ak_NextOperation: {
      TOperations& operations = action->GetOperations();
      for (int i = 0; i < operations.GetCount(); ++i) operations.GetItems(i)->SetHotKeyInfo(FHotKeyInfo);
      break;
    }
    case TActionKind::ak_ConcreteOperation:
      if (const auto operation = action->GetOperations().GetItems(GetOperationName()))
        operation->SetHotKeyInfo(FHotKeyInfo);
      break;
    case TActionKind::ak_ShowUI: {
      const int32_t context = GetParamValue("context", Variant(0)).ToIntegerDef(0);
      const TUIContext uiContext = context == 1 ? TUIContext::ucHotkey : TUIContext::ucCaptionButton;
      // Without a menu for the key the agent holds no atom and never runs.
      if (!action->HasExtendedUI(uiContext, self)) FHotKeyInfo = 0;
      break;
    }
  }
}

void THotKeysAgent::AttachWindow() {
  if ((FHotKeyInfo & 0xFFFF) == 0) return;
  const std::string name = HotKeyAtomName(FHotKeyInfo);
  const std::wstring wide(name.begin(), name.end());  // the name is plain ASCII
  FAtom = ::GlobalAddAtomW(wide.c_str());
  if (FAtom != 0) TAgent::AttachWindow();
}

void THotKeysAgent::DetachWindow() {
  if (FAtom != 0) ::GlobalDeleteAtom(FAtom);
  FAtom = 0;
  TAgent::DetachWindow();
}

void THotKeysTrigger::Initialize() {
  TTrigger::Initialize();
  FAgentClassName = "HOTKEYSAGENT";
}

bool THotKeysTrigger::IsProperWindow(HWND wnd) { return TTrigger::IsProperWindow(wnd) && GetAgents().GetCount() > 0; }

bool THotKeysTrigger::BeforeMessage(TMessage& message) {
  if (message.Msg != RegisterSharedMessages().ServiceMessage || message.WParam != svcHotKey) return false;
  // The window's dispatcher let the code through only with its proof (ServiceAdmission.h): the
  // library's own raw-input road left a note, or the center the service mapping names redeemed the
  // ticket its post carried, once. Either way the argument is now the hot key's atom; an atom that
  // no agent here holds runs nothing.
  FCurrentAtom = static_cast<ATOM>(static_cast<uintptr_t>(message.LParam) & 0xFFFF);
  if (FCurrentAtom == 0) return true;
  bool held = false;
  TAgents& agents = GetAgents();
  for (int i = 0; i < agents.GetCount() && !held; ++i)
    if (const auto hotKeys = std::dynamic_pointer_cast<IHotKeysAgent>(agents.GetItems(i)))
      held = hotKeys->GetAtom() == FCurrentAtom;
  if (held) ExecuteActions();
  return true;
}

void THotKeysTrigger::ResetLagIntervals() {
  TTrigger::ResetLagIntervals();
  TAgents& agents = GetAgents();
  for (int i = 0; i < agents.GetCount(); ++i) {
    const auto agent = agents.GetItems(i);
    if (const auto hotKeys = std::dynamic_pointer_cast<IHotKeysAgent>(agent))
      if (hotKeys->GetAtom() != FCurrentAtom) agent->SetCurrentLagInterval(-1);
  }
}

void RegisterHotKeysTriggerClasses() {
  if (!FindItemClass("HOTKEYSAGENT")) RegisterItemClass<THotKeysAgent>("HOTKEYSAGENT");
  if (!FindItemClass("HOTKEYSTRIGGER")) RegisterItemClass<THotKeysTrigger>("HOTKEYSTRIGGER");
}

}  // namespace hook
