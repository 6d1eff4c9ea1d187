// The stay-on-top action: makes a window topmost or normal again, follows the program's own
// changes of that state, can freeze the chosen state and remember it for the next time.
#pragma once

#include <windows.h>

#include <string>

#include "hook/core/Actions.h"

namespace hook {

bool IsTopmostWindow(HWND wnd);
void MakeWindowTopmost(HWND wnd);
void MakeWindowNotTopmost(HWND wnd);
// Nothing for a window that no longer exists.
void SetWindowTopmostState(HWND wnd, bool topmost);

// Registered as "STAYONTOPACTION".
class TStayOnTopAction : public TMessageHandlerAction {
 public:
  // "save_current_operation", "prevent_side_change"; the rest to the base.
  void SetParam(const std::string& key, const Variant& value) override;
  bool IsProperWindow(HWND wnd) override;
  void AttachWindow() override;
  void DetachWindow() override;
  // "STAYONTOPSAVE" runs the remembered operation.
  bool ExecuteOperation(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
  bool HasMenuOfKind(TMenuKind, const std::shared_ptr<IEAAgent>&) override { return true; }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& commandName, const std::shared_ptr<IEAAgent>& context,
                          TMenuKind kind) override;
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage& message, bool beforeHandled) override;
  std::string GetActionClassName() const override { return "TStayOnTopAction"; }

  std::string LoadSavedOperation() const;
  void SaveCurrentOperation();
  bool IsFrozen() const { return FPreventSideChange; }
  bool WasTopmostOnAttach() const { return FWasTopmostOnAttach; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  void SetState(bool topmost);
  std::string CurrentName() const;
  std::string NextName() const;

  bool FSaveCurrentOperation = false;
  bool FPreventSideChange = false;
  bool FInternalChanging = false;
  bool FWasTopmostOnAttach = false;
};

void RegisterStayOnTopActionClass();

}  // namespace hook
