#include "hook/actions/StayOnTopAction.h"

#include "hook/actions/ActionConventions.h"
#include "hook/core/ActionMenuRoutines.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"

namespace hook {

namespace {
constexpr const char* kOn = "STAYONTOPON";
constexpr const char* kOff = "STAYONTOPOFF";
constexpr const char* kSave = "STAYONTOPSAVE";
constexpr const char* kFreeze = "SOTA_Freeze";

bool IsExplorerFolderWindow(HWND wnd) {
  char name[32] = {};
  ::GetClassNameA(wnd, name, sizeof(name));
  return lstrcmpiA(name, "CabinetWClass") == 0 || lstrcmpiA(name, "ExploreWClass") == 0;
}

void SetTopmost(HWND wnd, HWND insertAfter) {
  ::SetWindowPos(wnd, insertAfter, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}
}  // namespace

bool IsTopmostWindow(HWND wnd) {
  return (::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void MakeWindowTopmost(HWND wnd) {
  SetTopmost(wnd, HWND_TOPMOST);
}

void MakeWindowNotTopmost(HWND wnd) {
  SetTopmost(wnd, HWND_NOTOPMOST);
}

void SetWindowTopmostState(HWND wnd, bool topmost) {
  if (!::IsWindow(wnd)) return;
  const bool now = IsTopmostWindow(wnd);
  if (topmost && !now) MakeWindowTopmost(wnd);
  if (!topmost && now) MakeWindowNotTopmost(wnd);
}

void TStayOnTopAction::AddOperations() {
  // A toggle: each operation shows the picture of the state it switches to.
  auto& operations = GetOperations();
  operations.Add(CreateOperation(kOn, kOff, "", "", 0));
  operations.Add(CreateOperation(kOff, kOn, "", "", 0));
  SetCurrentOperation(operations.GetItems(kOff));
  SetNextOperation(operations.GetItems(kOn));
}

void TStayOnTopAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "save_current_operation") {
    FSaveCurrentOperation = ActionParamToBoolean(value, FSaveCurrentOperation);
  } else if (key == "prevent_side_change") {
    FPreventSideChange = ActionParamToBoolean(value, FPreventSideChange);
  } else {
    TMessageHandlerAction::SetParam(key, value);
  }
}

bool TStayOnTopAction::IsProperWindow(HWND) {
  const auto handler = GetWindowHandler();
  return !(handler && handler->IsMDI());
}

bool TStayOnTopAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>&) {
  const HWND wnd = GetWnd();
  if (operationName == kOn) {
    TInternalChange guard(FInternalChanging);
    MakeWindowTopmost(wnd);
    return true;
  }
  if (operationName == kOff) {
    TInternalChange guard(FInternalChanging);
    MakeWindowNotTopmost(wnd);
    return true;
  }
  return false;
}

bool TStayOnTopAction::ExecuteOperation(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  return TMessageHandlerAction::ExecuteOperation(operationName == kSave ? LoadSavedOperation() : operationName,
                                                 context);
}

std::string TStayOnTopAction::LoadSavedOperation() const {
  const auto handler = GetWindowHandler();
  return LoadSavedOperationName(handler.get(), GetName());
}

void TStayOnTopAction::SaveCurrentOperation() {
  const auto handler = GetWindowHandler();
  const auto current = GetCurrentOperation();
  if (!handler || !current) return;
  SaveOperationName(handler.get(), GetName(), current->GetName());
}

void TStayOnTopAction::SetState(bool topmost) {
  auto& operations = GetOperations();
  SetCurrentOperation(operations.GetItems(topmost ? kOn : kOff));
  SetNextOperation(operations.GetItems(topmost ? kOff : kOn));
}

std::string TStayOnTopAction::CurrentName() const {
  const auto op = GetCurrentOperation();
  return op ? op->GetName() : std::string();
}

std::string TStayOnTopAction::NextName() const {
  const auto op = GetNextOperation();
  return op ? op->GetName() : std::string();
}

void TStayOnTopAction::AttachWindow() {
  TMessageHandlerAction::AttachWindow();
  const HWND wnd = GetWnd();
  // A folder window reports topmost while it is not one of ours to keep.
  FWasTopmostOnAttach = wnd && IsTopmostWindow(wnd) && !IsExplorerFolderWindow(wnd);
  SetState(FWasTopmostOnAttach);
}

void TStayOnTopAction::DetachWindow() {
  // The window gets back the state it had when we came.
  SetWindowTopmostState(GetWnd(), FWasTopmostOnAttach);
  if (FSaveCurrentOperation) SaveCurrentOperation();
  TMessageHandlerAction::DetachWindow();
}

bool TStayOnTopAction::BeforeMessage(TMessage& message) {
  if (TMessageHandlerAction::BeforeMessage(message)) return true;
  if (message.Msg != WM_WINDOWPOSCHANGING || !message.LParam) return false;
  auto& pos = *reinterpret_cast<WINDOWPOS*>(message.LParam);
  if (!ChangesZOrder(pos) || !FPreventSideChange || FInternalChanging || !GetCurrentOperation()) return false;
  const HWND after = pos.hwndInsertAfter;
  const bool afterIsWindow = after != HWND_TOP && after != HWND_BOTTOM && after != HWND_TOPMOST &&
                             after != HWND_NOTOPMOST && ::IsWindow(after);
  const std::string current = CurrentName();
  bool cancel = false;
  if (current == kOn)
    cancel = after == HWND_NOTOPMOST || (afterIsWindow && !IsTopmostWindow(after));
  else if (current == kOff)
    cancel = after == HWND_TOPMOST || (afterIsWindow && IsTopmostWindow(after));
  if (cancel) CancelZOrderChange(pos);
  return false;
}

void TStayOnTopAction::AfterMessage(TMessage& message, bool beforeHandled) {
  TMessageHandlerAction::AfterMessage(message, beforeHandled);
  if (message.Msg == WM_DESTROY) {
    if (FSaveCurrentOperation) SaveCurrentOperation();
    return;
  }
  if (message.Msg != WM_WINDOWPOSCHANGED || FInternalChanging || !message.LParam) return;
  const auto& pos = *reinterpret_cast<const WINDOWPOS*>(message.LParam);
  if (!ChangesZOrder(pos)) return;
  const bool topmost = IsTopmostWindow(GetWnd());
  const char* keep = topmost ? kOff : kOn;     // the frozen state the program just left
  const char* became = topmost ? kOn : kOff;  // the state the program chose
  if (FPreventSideChange && CurrentName() == keep) {
    if (DoExecute(keep, nullptr)) {
      SetContextFullName("WM_WINDOWPOSCHANGED");
      LogOperation(keep, nullptr);
    }
  } else if (!FPreventSideChange && NextName() == became) {
    SetState(topmost);
    NotifyObservers();
  }
}

std::string TStayOnTopAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  const auto handler = GetWindowHandler();
  if (handler && handler->IsMDI()) return {};
  const auto item = [](const std::string& entry) { return "\\item={" + entry + "}"; };
  switch (kind) {
    case TMenuKind::mkNormal: {
      const auto op = GetOperations().GetItems(kOn);
      if (!op) return {};
      std::string caption = op->GetCaption();
      if (op->GetHotKeyInfo() != 0) caption += "\t" + ShortCutToText(op->GetHotKeyInfo());
      return item(FormatMenuItem(kOn, caption, true, CurrentName() == kOn, false));
    }
    case TMenuKind::mkCaptionButton:
      return item(FormatMenuItem(kFreeze, GetLocalizedParam(kFreeze, ""), true, FPreventSideChange, false));
    case TMenuKind::mkOptions: {
      const std::string freeze =
          item(FormatMenuItem(kFreeze, GetLocalizedParam(kFreeze, ""), true, FPreventSideChange, false));
      return item(FormatSubmenu("STAYONTOPACTION_SubMenu", GetLocalizedParam("STAYONTOPON_Caption", ""), freeze));
    }
  }
  return {};
}

bool TStayOnTopAction::ExecuteMenuCommand(const std::string& commandName, const std::shared_ptr<IEAAgent>& context,
                                          TMenuKind kind) {
  TMessageHandlerAction::ExecuteMenuCommand(commandName, context, kind);
  if (commandName == kOn) return ExecuteNextOperation(context);
  if (commandName == kFreeze) FPreventSideChange = !FPreventSideChange;
  return false;
}

void RegisterStayOnTopActionClass() {
  if (!FindItemClass("STAYONTOPACTION")) RegisterItemClass<TStayOnTopAction>("STAYONTOPACTION");
}

}  // namespace hook
