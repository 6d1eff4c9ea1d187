#pragma once
// The rule dispatcher's part for the action and trigger tests: an owner that holds one real window
// extender, makes it from a rule's parameter string and attaches it to a window as the dispatcher
// does, and tears it down as a removed rule does.
#include <windows.h>

#include <memory>
#include <string>

#include "hook/core/Actions.h"
#include "hook/core/ItemBase.h"
#include "hook/core/WindowExtender.h"
#include "tests/testlib/WinTest.h"

namespace zqtest {

class TTestExtenderOwner : public hook::TAbstractItem, public hook::IWindowExtenderOwner {
 public:
  void OnClose(const std::shared_ptr<hook::IWindowExtender>& extender, uint32_t) override {
    extender->RequestExclusiveAccess();
    extender->DetachWindow();
    extender->Unbind();
    extender->Done();
    extender->ReleaseExclusiveAccess();
    if (Extender == extender) Extender.reset();
  }
  hook::TRuleInfo GetWindowRuleInfo(HWND) override { return {}; }
  std::string GetWindowRuleSkin() override { return {}; }
  // The rule is removed: every action and trigger detaches.
  void Close() {
    if (Extender) OnClose(Extender, 1);
  }
  std::shared_ptr<hook::TWindowExtender> Extender;
};

// The extender of the parameter string ("\window_rule_name=..." and its actions and triggers) on
// the window, held by the owner; null when no extender could be made of it.
inline std::shared_ptr<hook::TWindowExtender> AttachExtender(const std::shared_ptr<TTestExtenderOwner>& owner,
                                                             HWND wnd, const std::string& params) {
  auto extender =
      std::dynamic_pointer_cast<hook::TWindowExtender>(hook::CreateItemByClassName(params, "WINDOWEXTENDER"));
  if (!extender) return nullptr;
  owner->Extender = extender;
  extender->RequestExclusiveAccess();
  extender->Init(owner);
  extender->Bind();
  extender->AttachWindow(wnd);
  extender->ReleaseExclusiveAccess();
  PumpPending();
  return extender;
}

template <class T>
std::shared_ptr<T> ActionOf(const std::shared_ptr<hook::TWindowExtender>& extender, const std::string& name) {
  return std::dynamic_pointer_cast<T>(extender->GetActions()->GetItemByName(name));
}

// An agent that carries only the parameters, as a trigger's context does.
inline std::shared_ptr<hook::IEAAgent> Context(const std::string& params) {
  return hook::MakeContextAgent(nullptr, params);
}

}  // namespace zqtest
