#include "model/uTriggers.h"

#include <algorithm>
#include <mutex>

namespace {
constexpr uint8_t kStored = BOM_PARAM_STORED;
}  // namespace

TTrigger::TTrigger() {
  FElementName = "trigger";
  FTypeName.clear();
}

void TTrigger::Initialize() {
  if (!FindChild("agents")) CreateSubObject(GetAgentsTypeName(), "agents");
}

TTriggers::TTriggers() {
  FTypeName = "triggers";
  FElementName = "triggers";
  FContentType.clear();
  FContentElementName = "trigger";
}

TWindowMenuTrigger::TWindowMenuTrigger() {
  FTypeName = "WINDOWMENUTRIGGER";
}
TWMCreateMessageTrigger::TWMCreateMessageTrigger() {
  FTypeName = "WMCREATEMESSAGETRIGGER";
}
TWMDestroyMessageTrigger::TWMDestroyMessageTrigger() {
  FTypeName = "WMDESTROYMESSAGETRIGGER";
}
TWMNCHitTestMessageTrigger::TWMNCHitTestMessageTrigger() {
  FTypeName = "WMNCHITTESTMESSAGETRIGGER";
}
TMouseHoverTrigger::TMouseHoverTrigger() {
  FTypeName = "MOUSEHOVERTRIGGER";
  AddParam("hover_lag_enabled", Variant(false), kStored);
  AddParam("hover_lag_interval", Variant(0), kStored);
  AddParam("leave_lag_enabled", Variant(false), kStored);
  AddParam("leave_lag_interval", Variant(0), kStored);
}
TGhostInteractionTrigger::TGhostInteractionTrigger() {
  FTypeName = "GHOSTINTERACTIONTRIGGER";
}
THotKeysTrigger::THotKeysTrigger() {
  FTypeName = "HOTKEYSTRIGGER";
}
TSynchronizeActionsTrigger::TSynchronizeActionsTrigger() {
  FTypeName = "SYNCHRONIZEACTIONSTRIGGER";
  AddParam("source_action", Variant(std::string()), kStored);
}
TAutomationTrigger::TAutomationTrigger() {
  FTypeName = "AUTOMATIONTRIGGER";
}

TWindowMenuAgent::TWindowMenuAgent() {
  FTypeName = "WINDOWMENUAGENT";
}
TMessageAgent::TMessageAgent() {
  FTypeName = "MESSAGEAGENT";
}
TWMNCHitTestMessageAgent::TWMNCHitTestMessageAgent() {
  FTypeName = "WMNCHITTESTMESSAGEAGENT";
}
THotKeysAgent::THotKeysAgent() {
  FTypeName = "HOTKEYSAGENT";
}
TSynchronizeActionsAgent::TSynchronizeActionsAgent() {
  FTypeName = "SYNCHRONIZEACTIONSAGENT";
  AddParam("operation_name_map", Variant(std::string()), kStored);
}
TTransparentWindowOnInactivateAgent::TTransparentWindowOnInactivateAgent() {
  FTypeName = "TRANSPARENTWINDOWONINACTIVATEAGENT";
  AddParam("lag_enabled", Variant(false), kStored);
  AddParam("lag_interval", Variant(500), kStored);
}

void TTransparentWindowOnInactivateAgent::Init(const IBOMObjectOwnerPtr& owner) {
  TMessageAgent::Init(owner);
  if (!IsInitialized() || !TBOMObject::IsCenterBuild()) return;
  if (GetParamBool("lag_enabled", false)) {
    SetParam("lag_interval", Variant(std::max(GetParamInt("lag_interval", 500), 10)));
  } else {
    SetParam("lag_enabled", Variant(true));
    SetParam("lag_interval", Variant(10));
  }
}

void RegisterTriggerListClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TTriggers>("triggers"); });
}

void RegisterTransparentWindowOnInactivateAgentClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TTransparentWindowOnInactivateAgent>("TRANSPARENTWINDOWONINACTIVATEAGENT");
  });
}
