#include "hook/buttons/AutomationTrigger.h"

#include "hook/buttons/AutomationRoutines.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/core/ServiceCodes.h"
#include "support/SharedIdentifiers.h"

namespace hook {

namespace {
constexpr char kReceiverName[] = "Automation";
}

void TAutomationTrigger::Init(const std::shared_ptr<IItem>& owner) {
  TTrigger::Init(owner);
  if (const auto handler = GetWindowHandler()) {
    handler->Subscribe(kReceiverName, SelfRef<IServerMessageReceiver>(static_cast<IServerMessageReceiver*>(this)));
    FHandler = handler;
  }
}

void TAutomationTrigger::Done() {
  if (const auto handler = FHandler.lock())
    handler->Unsubscribe(SelfRef<IServerMessageReceiver>(static_cast<IServerMessageReceiver*>(this)));
  FHandler.reset();
  TTrigger::Done();
}

void TAutomationTrigger::OnMessageFromServer(int32_t commandCode, const std::string& commandData) {
  if (commandCode != kAutomationCommand || commandData.empty()) return;
  const auto handler = FHandler.lock();
  const HWND wnd = handler ? handler->GetWnd() : nullptr;
  {
    std::lock_guard<std::mutex> guard(FAgentQueueLock);
    FAgentParamStrings.push_back(commandData);
  }
  if (wnd) PostOwnServiceCode(wnd, svcRunAutomationAgent, 0);
}

bool TAutomationTrigger::BeforeMessage(TMessage& message) {
  if (message.Msg != RegisterSharedMessages().ServiceMessage || message.WParam != svcRunAutomationAgent) return false;
  std::string text;
  {
    std::lock_guard<std::mutex> guard(FAgentQueueLock);
    if (FAgentParamStrings.empty()) return true;
    text = std::move(FAgentParamStrings.front());
    FAgentParamStrings.pop_front();
  }
  const TAutomationAgentText checked = CheckAutomationAgentText(text);
  if (!checked.Allowed) {
    ++FRefused;
    return true;
  }
  const auto agent = std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName(checked.Params, checked.TypeName));
  if (!agent) return true;
  // One complete life, with the trigger as owner: never attached to the window.
  agent->Init(SelfRef<IItem>(static_cast<IEATrigger*>(this)));
  agent->Bind();
  try {
    agent->Execute();
  } catch (...) {
    agent->Unbind();
    agent->Done();
    throw;
  }
  agent->Unbind();
  agent->Done();
  return true;
}

void RegisterAutomationTriggerClass() {
  if (!FindItemClass("AUTOMATIONTRIGGER")) RegisterItemClass<TAutomationTrigger>("AUTOMATIONTRIGGER");
}

}  // namespace hook
