// Makes a window click-through (mouse input passes to the windows below) while it stays visible
// with its transparency; off again by the toggle, at detach, or when the window is pinned.
#pragma once

#include "hook/core/Actions.h"

namespace hook {

// Registered as "GHOSTWINDOWACTION".
class TGhostWindowAction : public TAction, public IPropChangeSubscriber {
 public:
  std::string GetActionClassName() const override { return "TGhostWindowAction"; }
  void Bind() override;
  void Unbind() override;
  bool IsProperWindow(HWND) override;
  void DetachWindow() override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override { return kind == TMenuKind::mkNormal; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  void OnPropChanged(const std::string& name, uintptr_t value) override;

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  void WriteExStyle(LONG_PTR exStyle);
};

}  // namespace hook
