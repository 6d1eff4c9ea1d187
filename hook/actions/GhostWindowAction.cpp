#include "hook/actions/GhostWindowAction.h"

#include "hook/core/ActionMenuRoutines.h"
#include "support/KeyboardRoutines.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

void TGhostWindowAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("GHOSTON", "GHOSTON", "", "", 0));
  ops.Add(CreateOperation("GHOSTOFF", "GHOSTOFF", "", "", 0));
  SetNextOperation(ops.GetItems("GHOSTON"));
  SetCurrentOperation(ops.GetItems("GHOSTOFF"));
}

void TGhostWindowAction::Bind() {
  if (const auto handler = GetWindowHandler())
    handler->PropChangeSubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
}

void TGhostWindowAction::Unbind() {
  if (const auto handler = GetWindowHandler())
    handler->PropChangeUnsubscribe(std::dynamic_pointer_cast<IPropChangeSubscriber>(shared_from_this()));
}

bool TGhostWindowAction::IsProperWindow(HWND) {
  const auto handler = GetWindowHandler();
  return !(handler && (handler->IsMDI() || handler->IsMetroFrame()));
}

void TGhostWindowAction::WriteExStyle(LONG_PTR exStyle) {
  const auto handler = GetWindowHandler();
  const HWND wnd = GetWnd();
  if (handler && handler->IsConsole())
    ::SendMessageTimeoutW(wnd, RegisterSharedMessages().ConsolePatchMessage, 9, exStyle, SMTO_ABORTIFHUNG, 1000,
                          nullptr);
  else
    ::SetWindowLongPtrW(wnd, GWL_EXSTYLE, exStyle);
}

bool TGhostWindowAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>&) {
  const auto handler = GetWindowHandler();
  const HWND wnd = GetWnd();
  if (!handler || !wnd) return false;
  if (operationName == "GHOSTON") {
    WriteExStyle(::GetWindowLongPtrW(wnd, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TRANSPARENT);
    handler->InitializeTransparency();
    handler->SetProp("IsInGhostMode", 1);
    return true;
  }
  if (operationName == "GHOSTOFF") {
    if (handler->GetProp("IsInGhostMode", 0) != 1) return false;
    handler->SetProp("IsInGhostMode", 0);
    WriteExStyle(::GetWindowLongPtrW(wnd, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT));
    SetWindowTransparency(wnd, static_cast<int>(handler->GetProp("CurrentWindowTransparency", 0)));
    return true;
  }
  return false;
}

void TGhostWindowAction::DetachWindow() {
  const HWND wnd = GetWnd();
  const auto next = GetNextOperation();
  if (wnd && ::IsWindow(wnd) && next && next->GetName() == "GHOSTOFF") {
    SetContextFullName("DetachWindow");
    ExecuteOperation("GHOSTOFF", nullptr);
  }
  TAction::DetachWindow();
}

void TGhostWindowAction::OnPropChanged(const std::string& name, uintptr_t value) {
  if (_stricmp(name.c_str(), "IsTransparencyDisabled") != 0) return;
  const auto next = GetNextOperation();
  if (value != 0 && next && next->GetName() == "GHOSTOFF") {
    SetContextFullName("PinToDesktop");
    ExecuteOperation(next->GetName(), nullptr);
  }
  SetEnabled(value == 0);
  NotifyObservers();
}

std::string TGhostWindowAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  const auto handler = GetWindowHandler();
  if (!IsEnabled() || (handler && handler->IsMDI()) || kind != TMenuKind::mkNormal) return {};
  const auto op = GetOperations().GetItems("GHOSTON");
  if (!op) return {};
  std::string caption = op->GetCaption();
  if (op->GetHotKeyInfo()) caption += "\t" + ShortCutToText(op->GetHotKeyInfo());
  const auto current = GetCurrentOperation();
  return "\\item={" +
         FormatMenuItem("GHOSTON", caption, true, current && current->GetName() == "GHOSTON", false) + "}";
}

bool TGhostWindowAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                            TMenuKind kind) {
  TAction::ExecuteMenuCommand(name, context, kind);
  if (name == "GHOSTON") return ExecuteNextOperation(context);
  return false;
}

}  // namespace hook
