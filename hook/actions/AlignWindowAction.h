// Moves a window, without resizing it, to one of thirteen places of its work area (the 3 x 3
// grid and the four edges), optionally shifted, and back; a resize by the resize action keeps
// it aligned, a move by the user ends the aligned state.
#pragma once

#include <windows.h>

#include <string>

#include "hook/core/Actions.h"
#include "support/uRectangleRoutines.h"

namespace hook {

// Registered as "ALIGNWINDOWACTION".
class TAlignWindowAction : public TMessageHandlerAction, public IPropChangeSubscriber {
 public:
  std::string GetActionClassName() const override { return "TAlignWindowAction"; }
  void SetParam(const std::string& key, const Variant& value) override;
  void Bind() override;
  void Unbind() override;
  void AttachWindow() override;
  bool IsEnabled() const override;
  void UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override {
    return kind == TMenuKind::mkNormal || kind == TMenuKind::mkCaptionButton;
  }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  void AfterMessage(TMessage& message, bool handled) override;
  void OnPropChanged(const std::string& name, uintptr_t value) override;

  // The target top-left for the context (or the operation's last one).
  TPoint CalcAlignedPos(const std::shared_ptr<IEAAgent>& context);
  // The custom position dialog; true on OK with the chosen values.
  bool ShowAlignDialog(int& code, int& xShift, int& yShift, int& xUnit, int& yUnit);
  static std::string AlignmentCaptionKey(int code);

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  bool ApplyAlignment(int code, int xShift, int yShift, int xUnit, int yUnit, const std::shared_ptr<IEAAgent>& context);
  bool IsAligned() const;
  void LeaveAlignedState();
  std::string AlignmentCaption(int code) const;
  TPoint CorrectedNormalTopLeft() const;
  static DWORD ConsoleDialogThread(void* param);

  bool FShowTooltip = false;
  bool FLastEnabled = false;
  bool FApplyingOperation = false;
};

}  // namespace hook
