#include "uicore/BOM_UI_NavigationHistory.h"

#include <mutex>

#include "uicore/BOM_UI_EventLog.h"

TUINavigationHistory::TUINavigationHistory() {
  FTypeName = "navigation_history";
  FElementName = "navigation_history";
  FUndoCommandName = "Back";
  FRedoCommandName = "Forward";
  FContextWithoutActiveControl = true;
}

void TUINavigationHistory::Init(const IBOMObjectOwnerPtr& owner) {
  TUIBaseUndoRedo::Init(owner);
  if (FInitialized) SetWindow(Supports<IUIWindow>(owner));
}

void TUINavigationHistory::Log(const std::string& event, const std::string& context) {
  if (!IsUIEventLogEnabled()) return;
  auto owner = GetOwner();
  WriteUIEventLog(
      {"navigation_history", event, owner ? owner->GetName() : std::string(), UIEventLogField(context)});
}

void TUINavigationHistory::GroupStarted() {
  FStartContext = WindowContext();
}

void TUINavigationHistory::GroupEnded() {
  const std::string context = WindowContext();
  if (context.empty() || FStartContext.empty() || context == FStartContext) return;
  AddStep(std::make_unique<TUIUndoRedoCommand>());
  FChain[static_cast<size_t>(FCurrent)].UndoContext = FStartContext;
  Log("UIContextChanged", context);
}

void TUINavigationHistory::AfterUndo(int index) {
  TChainItem& item = FChain[static_cast<size_t>(index)];
  if (!FLastContext.empty()) item.RedoContext = FLastContext;
  Log("Back", item.UndoContext);
}

void TUINavigationHistory::AfterRedo(int index) {
  Log("Forward", FChain[static_cast<size_t>(index)].RedoContext);
}

void RegisterUINavigationHistoryClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TUINavigationHistory>("navigation_history"); });
}
