// The browser-like history of a window: every navigation wrapped in a group on the history becomes
// a step of the undo chain that changes no data and carries the place before it (its undo context)
// and the place where "Back" was pressed (its redo context). "Back" and "Forward" walk it.
#pragma once

#include <string>

#include "uicore/BOM_UI_UndoRedo.h"

class IUINavigationHistory : public virtual IUIBaseUndoRedo {};
using IUINavigationHistoryPtr = std::shared_ptr<IUINavigationHistory>;

class TUINavigationHistory : public TUIBaseUndoRedo, public virtual IUINavigationHistory {
 public:
  TUINavigationHistory();

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void GroupStarted() override;
  void GroupEnded() override;
  void AfterUndo(int index) override;
  void AfterRedo(int index) override;

 private:
  void Log(const std::string& event, const std::string& context);

  std::string FStartContext;
};

// Registers "navigation_history" (once per process).
void RegisterUINavigationHistoryClasses();
