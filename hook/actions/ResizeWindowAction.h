// Gives a window a stored or custom size (pixels or percent, one dimension may stay) and takes
// it back to its former size; console windows get a screen buffer large enough.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "hook/core/Actions.h"
#include "support/uRectangleRoutines.h"

namespace hook {

// Registered as "RESIZEWINDOWACTION".
class TResizeWindowAction : public TMessageHandlerAction {
 public:
  std::string GetActionClassName() const override { return "TResizeWindowAction"; }
  void SetParam(const std::string& key, const Variant& value) override;
  void AttachWindow() override;
  void DetachWindow() override;
  bool IsEnabled() const override;
  void UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) override;
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override {
    return kind == TMenuKind::mkNormal || kind == TMenuKind::mkCaptionButton;
  }
  std::string GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override;
  void AfterMessage(TMessage& message, bool handled) override;

  // The custom size dialog for this window; true on OK with the composed text.
  bool ShowResizeDialog(std::string& sizeText);
  const std::vector<std::string>& StandardSizes() const { return FSizeTokens; }
  bool NeedToMove() const { return FNeedToMove; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  // A size by the name the configuration program gives it.
  std::string SizeName(const std::string& size) const;
  bool Resize(const std::string& sizeText, const std::shared_ptr<IEAAgent>& context);
  bool RestoreSize();
  void GrowConsoleBuffer(HWND wnd, const TRect& rect);
  bool IsResized() const;
  void LeaveResizedState();
  void UpdateEnabledState();
  static DWORD ConsoleDialogThread(void* param);

  std::vector<std::string> FSizeTokens;
  bool FShowCurrentSize = false;
  bool FMakeVisible = false;
  bool FShowSizingTooltip = false;
  bool FLastEnabled = false;
  bool FNeedToMove = false;
  TRect FAppliedPlacement;
  TRect FRectBeforeSizing;
};

}  // namespace hook
