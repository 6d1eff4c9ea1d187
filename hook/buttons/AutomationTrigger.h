// Runs agents that the center sends to the window at run time (messenger code 32 to the window's
// "Automation" receiver), one at a time, in the window's thread, in the order they arrived.
#pragma once

#include <deque>
#include <mutex>

#include "hook/core/Activators.h"

namespace hook {

class TAutomationTrigger : public TTrigger, public IServerMessageReceiver {
 public:
  static constexpr int32_t kAutomationCommand = 32;

  void Init(const std::shared_ptr<IItem>& owner) override;
  void Done() override;
  bool BeforeMessage(TMessage& message) override;
  // May run on the messenger client's thread: queues the agent text and posts to the window.
  void OnMessageFromServer(int32_t commandCode, const std::string& commandData) override;

  // Agents refused so far (their text was no allowed agent).
  int RefusedCount() const { return FRefused; }

 private:
  std::mutex FAgentQueueLock;
  std::deque<std::string> FAgentParamStrings;
  std::weak_ptr<IWindowHandler> FHandler;
  int FRefused = 0;
};

void RegisterAutomationTriggerClass();

}  // namespace hook
