#include "hook/actions/CenterRequestActions.h"

#include "hook/actions/ActionRoutines.h"
#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/OwnServiceCodes.h"
#include "hook/support/Timers.h"
#include "hook/core/ServiceCodes.h"
#include "hook/core/WindowExtenderOwner.h"
#include "hook/support/ConsoleProps.h"
#include "hook/support/HostProcess.h"
#include "hook/support/HostProcessFlags.h"
#include "hook/support/MessengerClient.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/KeyboardRoutines.h"
#include "support/SharedIdentifiers.h"
#include "support/Variants.h"
#include "support/WinFuncsPlacement.h"

namespace hook {

namespace {

std::string OperationItem(const std::shared_ptr<IOperation>& op, const std::string& caption) {
  std::string text = caption;
  if (op->GetHotKeyInfo()) text += "\t" + ShortCutToText(op->GetHotKeyInfo());
  return "\\item={" + FormatMenuItem(op->GetName(), text, true, false, true) + "}";
}

void SingleOperation(TOperations& ops, const std::string& name, const std::string& image,
                     const std::function<void(const std::shared_ptr<IOperation>&)>& set) {
  ops.Add(CreateOperation(name, image, "", "", 0));
  set(ops.GetItems(0));
}

}  // namespace

bool TCenterRequestAction::SendCenterRequest(const std::string& receiver, int32_t code, const std::string& data) {
  const auto client = GetProcessMessengerClient();
  // An inactive client drops what it is given.
  if (!client || !client->IsActive()) return false;
  client->SendMessage(receiver, code, data, 0, nullptr, siMain);
  return true;
}

// ---- quick settings ---------------------------------------------------------------------------

void TQuickSettingsAction::AddOperations() {
  SingleOperation(GetOperations(), "QUICKSETTINGSACTION", "", [this](const auto& op) {
    SetCurrentOperation(op);
    SetNextOperation(op);
  });
}

void TQuickSettingsAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "hotkey") {
    if (const auto op = GetOperations().GetItems("QUICKSETTINGSACTION")) op->SetHotKeyInfo(TextToHotKey(value.AsString()));
  } else {
    TAction::SetParam(key, value);
  }
}

bool TQuickSettingsAction::DoExecute(const std::string&, const std::shared_ptr<IEAAgent>&) {
  const auto window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetWnd()));
  return SendCenterRequest("QuickSettings", 31, QuickSettingsRequestData(window));
}

std::string TQuickSettingsAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  if (kind == TMenuKind::mkOptions) return {};
  const auto op = GetOperations().GetItems("QUICKSETTINGSACTION");
  return op ? OperationItem(op, op->GetCaption()) : std::string();
}

bool TQuickSettingsAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                              TMenuKind kind) {
  TAction::ExecuteMenuCommand(name, context, kind);
  return name == "QUICKSETTINGSACTION" && ExecuteNextOperation(context);
}

// ---- run macro --------------------------------------------------------------------------------

void TRunMacroAction::AddOperations() {
  SingleOperation(GetOperations(), "RUNMACRO", "", [this](const auto& op) {
    SetCurrentOperation(op);
    SetNextOperation(op);
  });
}

void TRunMacroAction::UpdateOperationInfo(const std::shared_ptr<IOperation>& op, const std::shared_ptr<IEAAgent>& context) {
  if (op) op->SetCaption(GetAgentParamValue(context, "Caption", Variant(std::string())).AsString());
}

bool TRunMacroAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (operationName != "RUNMACRO") return false;
  const std::string idText = GetAgentParamValue(context, "macro_id", Variant(-1)).AsString();
  char* end = nullptr;
  const long id = std::strtol(idText.c_str(), &end, 10);
  if (idText.empty() || !end || *end != 0 || id == -1) return false;
  uint32_t target = 0;
  const auto item = std::dynamic_pointer_cast<ISlave>(context);
  const auto owner = item ? item->GetOwner() : nullptr;
  if (owner && owner->GetName() == "CreateMessage") target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetWnd()));
  return SendCenterRequest("Macros", 22, RunMacroRequestData(target, static_cast<int32_t>(id)));
}

// ---- rule settings ----------------------------------------------------------------------------

std::string RuleSettingsRequestData(HWND wnd, bool defaultRule) {
  if (defaultRule || !wnd) return PackWindowInfo(TWindowInfo{});
  return PackWindowInfo(GetWindowInfo(wnd, false));
}

void TRuleSettingsAction::AddOperations() {
  auto& ops = GetOperations();
  ops.Add(CreateOperation("MODIFYRULE", "RULESETTINGS", "", "", 0));
  ops.Add(CreateOperation("REAPPLYRULE", "", "", "", 0));
  ops.Add(CreateOperation("NEWRULE", "", "", "", 0));
  ops.Add(CreateOperation("EXCLUDERULE", "", "", "", 0));
  SetCurrentOperation(ops.GetItems("MODIFYRULE"));
  SetNextOperation(ops.GetItems("MODIFYRULE"));
}

void TRuleSettingsAction::AttachWindow() {
  TAction::AttachWindow();
  const auto handler = GetWindowHandler();
  const std::string name = handler ? handler->GetParamDefault("window_rule_name", "") : std::string();
  FIsDefault = name == "DefaultWindowRule";
  if (!FIsDefault) {
    // The name is a key: what the code page cannot hold is in it as references, and stays so.
    FRuleName = WideToAnsiText(EllipsizeText(GetWnd(), AnsiTextToWide(name), 30, false));
  } else {
    FRuleName = handler && !handler->GetParamDefault("Enabled", "").empty()
                    ? GetLocalizedParam("RSA_DefaultRuleName", "")
                    : GetLocalizedParam("RSA_None", "");
  }
}

bool TRuleSettingsAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>&) {
  if (operationName == "REAPPLYRULE") {
    if (const auto extender = std::dynamic_pointer_cast<IWindowExtender>(GetOwner())) extender->ReapplyRule();
    return true;
  }
  int code = 0;
  if (operationName == "MODIFYRULE") code = 6;
  if (operationName == "NEWRULE") code = 5;
  if (operationName == "EXCLUDERULE") code = 13;
  if (!code) return false;
  const auto client = GetProcessMessengerClient();
  // The configuration the center opens may come to the front.
  if (client && client->GetServerProcessId()) ::AllowSetForegroundWindow(client->GetServerProcessId());
  return SendCenterRequest("RuleDispatcher", code, RuleSettingsRequestData(GetWnd(), code == 6 && FIsDefault));
}

std::string TRuleSettingsAction::GetMenuStructure(TMenuKind kind, const std::shared_ptr<IEAAgent>&) {
  if (kind == TMenuKind::mkOptions) return {};
  std::string items;
  auto& ops = GetOperations();
  for (int i = 0; i < ops.GetCount(); ++i) {
    const auto op = ops.GetItems(i);
    if (op->GetName() == "NEWRULE") items += "\\item={" + FormatMenuSeparator("RuleSettingsAction_Separator1") + "}";
    if (op->GetName() == "EXCLUDERULE") items += "\\item={" + FormatMenuSeparator("RuleSettingsAction_Separator2") + "}";
    std::string caption = op->GetCaption();
    if (op->GetName() == "MODIFYRULE") caption += ": \"" + FRuleName + "\"";
    items += OperationItem(op, caption);
  }
  if (kind == TMenuKind::mkNormal)
    return "\\item={" + FormatSubmenu("RuleSettings_SubMenu", GetLocalizedParam("RSA_Manage", ""), items) + "}";
  return items;
}

bool TRuleSettingsAction::ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context,
                                             TMenuKind kind) {
  const bool base = TAction::ExecuteMenuCommand(name, context, kind);
  return ExecuteOperation(name, context) || base;
}

// ---- small message actions --------------------------------------------------------------------

void TSendMaximizeMessageAction::AddOperations() {
  SingleOperation(GetOperations(), "SENDMAXIMIZEMESSAGE", "", [this](const auto& op) {
    SetCurrentOperation(op);
    SetNextOperation(op);
  });
}

bool TSendMaximizeMessageAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>&) {
  const HWND wnd = GetWnd();
  if (operationName != "SENDMAXIMIZEMESSAGE" || !wnd || !::IsWindowVisible(wnd)) return false;
  ::SendMessageW(wnd, WM_SYSCOMMAND, ::IsZoomed(wnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
  return true;
}

void TSendMinimizeMessageAction::AddOperations() {
  SingleOperation(GetOperations(), "SENDMINIMIZEMESSAGE", "", [this](const auto& op) {
    SetCurrentOperation(op);
    SetNextOperation(op);
  });
}

void TSendMinimizeMessageAction::AttachWindow() {
  TAction::AttachWindow();
  const auto handler = GetWindowHandler();
  FIsOutlookMessageBox = HostProcessFlags().IsOutlook && handler && handler->GetWndClassName() == "#32770";
}

bool TSendMinimizeMessageAction::DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>&) {
  const HWND wnd = GetWnd();
  if (operationName != "SENDMINIMIZEMESSAGE" || !wnd || !::IsWindowVisible(wnd) || ::IsIconic(wnd)) return false;
  if (FIsOutlookMessageBox) {
    ::ShowWindow(wnd, SW_SHOWMINNOACTIVE);
    SendOwnServiceCode(wnd, svcAltMinimized, 0);
  } else {
    ::SendMessageW(wnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
  return true;
}

void TShowDisabledButtonsAction::AddOperations() {
  SingleOperation(GetOperations(), "SHOWDISABLEDBUTTONS", "SHOWDISABLEDBUTTONS", [this](const auto& op) {
    SetCurrentOperation(op);
    SetNextOperation(op);
  });
}

// ---- window marks -----------------------------------------------------------------------------

template <class TBase>
void TWindowMarkAction<TBase>::AttachWindow() {
  TBase::AttachWindow();
  if (const HWND wnd = this->GetWnd())
    SetWindowPropConsoleAware(wnd, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(MarkAtom())), reinterpret_cast<HANDLE>(MarkValue()));
}

template <class TBase>
void TWindowMarkAction<TBase>::DetachWindow() {
  if (const HWND wnd = this->GetWnd())
    if (::IsWindow(wnd)) RemoveWindowPropConsoleAware(wnd, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(MarkAtom())));
  TBase::DetachWindow();
}

template class TWindowMarkAction<TAction>;
template class TWindowMarkAction<TMessageHandlerAction>;

void TSpecialInactiveScrollSpeedAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "Speed")
    FSpeed = value.AsInteger();
  else
    TAction::SetParam(key, value);
}

uint32_t TSpecialInactiveScrollSpeedAction::MarkAtom() const {
  return AddSharedAtoms().InactiveScrollSpeed;
}

uint32_t TCompatibilityInactivateScrollAction::MarkAtom() const {
  return AddSharedAtoms().InactivateScroll;
}

uint32_t TDisableDragToScrollAction::MarkAtom() const {
  return AddSharedAtoms().DragToScrollDisabled;
}

}  // namespace hook
