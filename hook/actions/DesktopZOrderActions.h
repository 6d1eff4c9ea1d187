// Two z-order actions: send a window to the bottom (and optionally hold it there), and pin it
// into the desktop's icon host so that it lies under every window and survives "show desktop".
#pragma once

#include <windows.h>

#include "hook/core/Actions.h"

namespace hook {

// A message agent (window created, destroyed, a title-bar hit) runs without the user asking,
// whatever its trigger is called.
bool IsMessageAgent(const std::shared_ptr<IEAAgent>& agent);

// Registered as "SENDTOBOTTOMACTION".
class TSendToBottomAction : public TMessageHandlerAction, public IPropChangeSubscriber {
 public:
  std::string GetActionClassName() const override { return "TSendToBottomAction"; }
  void SetParam(const std::string& key, const Variant& value) override;
  void Bind() override;
  void Unbind() override;
  bool IsProperWindow(HWND) override;
  bool HasMenuOfKind(TMenuKind, const std::shared_ptr<IEAAgent>&) override { return true; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  bool BeforeMessage(TMessage& message) override;
  void OnPropChanged(const std::string& name, uintptr_t value) override;
  bool StayAtBottom() const { return FPreventSideChange; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  bool FPreventSideChange = false;
  bool FInternalChanging = false;
};

// Registered as "PINTODESKTOPACTION".
class TPinToDesktopAction : public TMessageHandlerAction {
 public:
  std::string GetActionClassName() const override { return "TPinToDesktopAction"; }
  bool IsProperWindow(HWND) override;
  void DetachWindow() override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override { return kind == TMenuKind::mkNormal; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;
  bool IsPinned() const { return FPinned; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  bool FPinned = false;
  bool FNeedToRestoreMinimizeBox = false;
  DWORD FOldPolicy = 0;
  bool FOldPolicyValid = false;
};

// The desktop host (the parent of "SHELLDLL_DefView") for pinning; 0 when there is none.
HWND GetPinHostWindow();
// Gives every pinned child of a desktop host that is being destroyed back its top-level life,
// at the same place on the screen, before the host takes it down. Runs in the shell, where the
// host lives; nothing for a window that is no desktop host or has no pinned children.
void ReleasePinnedChildren(HWND host);

}  // namespace hook
