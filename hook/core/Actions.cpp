#include "hook/core/Actions.h"

#include <cstdio>
#include <typeinfo>

#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/PopupMenu.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/HookRoutines.h"
#include "hook/support/HookWinFuncs.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"

namespace hook {

namespace {

constexpr UINT kMetroFrameMenuMessage = 0x87D3;
constexpr UINT kSendTimeoutMs = 1000;

bool ContextFlag(const std::shared_ptr<IEAAgent>& context, const char* name) {
  return ParamTextToBooleanDef(GetAgentParamValue(context, name, Variant(false)).AsString(), false);
}

}  // namespace

const char* MenuKindName(TMenuKind kind) {
  switch (kind) {
    case TMenuKind::mkNormal: return "WindowMenu";
    case TMenuKind::mkOptions: return "WindowMenuOptions";
    case TMenuKind::mkCaptionButton: return "CaptionButtonContextMenu";
  }
  return "";
}

TAction::TAction() = default;
TAction::~TAction() = default;

void TAction::Initialize() {
  TAbstractItem::Initialize();
  FLoggingPolicy = TLoggingPolicy::lpSuccessfulOnly;
  AddOperations();
  if (FCurrentOperation) FLastAppliedOperationName = FCurrentOperation->GetName();
  FPublisher = TAbstractObject::Create<TPublisher>();
}

void TAction::SetParam(const std::string& key, const Variant& value) {
  if (key == "localized_params") {
    FLocalizedParams.clear();
    MessageFieldsToAnsiPairs(HexToStr(value.AsString()), FLocalizedParams);
    LocalizeOperationCaptions();
    return;
  }
  TAbstractItem::SetParam(key, value);
}

void TAction::LocalizeOperationCaptions() {
  for (int i = 0; i < FOperations.GetCount(); ++i) {
    const auto operation = FOperations.GetItems(i);
    const std::string key = operation->GetName() + "_Caption";
    for (const auto& [name, text] : FLocalizedParams)
      if (SameTextAscii(name, key)) {
        operation->SetCaption(text);
        break;
      }
  }
}

std::string TAction::GetLocalizedParam(const std::string& name, const std::string& defaultValue) const {
  for (const auto& [key, text] : FLocalizedParams)
    if (SameTextAscii(key, name)) return text;
  return defaultValue;
}

void TAction::Init(const std::shared_ptr<IItem>& owner) {
  FOwner = std::dynamic_pointer_cast<IWindowPartOwner>(owner);
  FPublisher->Init(SelfRef<IItem>(static_cast<IItem*>(this)));
}

void TAction::Done() {
  FPublisher->Done();
  FLastAppliedContext.reset();
  FExtendedUIContext.reset();
  FOwner.reset();
}

void TAction::DetachWindow() {
  DoCloseExtendedUI();
  FAttached = false;
}

void TAction::SetEnabled(bool value) {
  if (!value == FDisabled) return;
  FDisabled = !value;
  NotifyObservers();
}

void TAction::NotifyObservers() {
  if (FPublisher) FPublisher->OnUpdate();
}

bool TAction::DoExecute(const std::string&, const std::shared_ptr<IEAAgent>&) {
  return true;
}

bool TAction::ExecuteOperation(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (!IsEnabled() && !ContextFlag(context, "ignore_enabled_state")) return false;
  const auto operation = FOperations.GetItems(operationName);
  const auto ctx = ResolveOperationContext(context, operation);

  bool result = true;
  if (FHoverOperationName.empty()) {
    try {
      result = DoExecute(operationName, ctx);
    } catch (const std::exception& error) {
      result = false;
      LogOperationError(operationName, ctx, error.what());
    }
  }
  FLastAppliedOperationName = operationName;
  FLastAppliedContext = ctx;
  if (FLoggingPolicy != TLoggingPolicy::lpSkipAnyway && (result || FLoggingPolicy == TLoggingPolicy::lpLogAnyway))
    LogOperation(operationName, ctx);
  if (result) {
    if (operation && !ContextFlag(ctx, "transient")) {
      operation->SetLastContext(ctx);
      OnOperationApplied(operationName, ctx);
    }
    NotifyObservers();
  }
  return result;
}

bool TAction::ExecuteNextOperation(const std::shared_ptr<IEAAgent>& context) {
  const auto next = GetNextOperation();
  if (!next) return true;
  return ExecuteOperation(next->GetName(), context);
}

void TAction::OnOperationApplied(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  FCurrentOperation.reset();
  FNextOperation.reset();
  const int index = FOperations.IndexByKey(operationName);
  if (index < 0) return;
  FCurrentOperation = FOperations.GetItems(index);
  FNextOperation = FOperations.GetItems(index + 1 < FOperations.GetCount() ? index + 1 : 0);
  UpdateOperationInfo(FCurrentOperation, context);
}

bool TAction::ApplyHoverEffect(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  FHoverOperationName.clear();
  bool result = false;
  try {
    result = DoExecute(operationName, context);
  } catch (const std::exception& error) {
    LogOperationError(operationName, context, error.what());
  }
  if (!result) return false;
  FHoverInEffect = true;
  FHoverOperationName = operationName;
  if (IsEventLogEnabled() && GetOwner()) SendLogLine(FormatLogLine(operationName, context));
  NotifyObservers();
  return true;
}

bool TAction::RemoveHoverEffect(const std::shared_ptr<IEAAgent>&) {
  if (!FHoverInEffect) return false;
  FHoverOperationName.clear();
  if (!FCurrentOperation) return false;
  // Restores the state in force before the hover, or applies a run that came meanwhile.
  const std::string name = FLastAppliedOperationName;
  const auto context = FLastAppliedContext;
  const bool result = ExecuteOperation(name, context);
  FHoverInEffect = false;
  NotifyObservers();
  return result;
}

std::shared_ptr<IWindowHandler> TAction::GetWindowHandler() const {
  const auto owner = FOwner.lock();
  return owner ? owner->GetWindowHandler() : nullptr;
}

HWND TAction::GetWnd() const {
  const auto handler = GetWindowHandler();
  return handler ? handler->GetWnd() : nullptr;
}

void TAction::StoreWindowPos() {
  const HWND wnd = GetWnd();
  FHaveStoredPos = wnd && ::GetWindowRect(wnd, &FStoredWinPos);
}

bool TAction::RestoreWindowPos(bool restorePosition, bool restoreSize) {
  const bool stored = FHaveStoredPos;
  const HWND wnd = GetWnd();
  if (stored && wnd && (restorePosition || restoreSize)) {
    RECT rect = FStoredWinPos;
    AdjustRectToParentCoordinates(wnd, rect);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!restorePosition) flags |= SWP_NOMOVE;
    if (!restoreSize) flags |= SWP_NOSIZE;
    ::SetWindowPos(wnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, flags);
  }
  FHaveStoredPos = false;
  return stored;
}

bool TAction::ExecuteMenuCommand(const std::string&, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) {
  FContextFullName = GetAgentFullName(context, FOwner.lock()) + "." + MenuKindName(kind);
  return false;
}

bool TAction::HasExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context) {
  switch (uiContext) {
    case TUIContext::ucCaptionButton:
    case TUIContext::ucHotkey: return HasMenuOfKind(TMenuKind::mkCaptionButton, context);
  }
  return false;
}

void TAction::ShowExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context) {
  if (!IsEnabled()) return;
  DoCloseExtendedUI();
  if (!HasExtendedUI(uiContext, context)) return;
  FExtendedUIContext = context;
  DoShowExtendedUI(uiContext, context);
}

void TAction::CloseExtendedUI() {
  DoCloseExtendedUI();
  FExtendedUIContext.reset();
}

void TAction::MenuItemClick(TMenuItem& item) {
  if (FExtendedUIContext) ExecuteMenuCommand(item.Name, FExtendedUIContext, static_cast<TMenuKind>(item.Tag));
}

void TAction::DoShowExtendedUI(TUIContext, const std::shared_ptr<IEAAgent>& context) {
  try {
    const std::string text = GetMenuStructure(TMenuKind::mkCaptionButton, context);
    if (text.empty()) return;
    const auto handler = GetWindowHandler();
    if (!handler) return;
    const HWND wnd = handler->GetWnd();
    DWORD_PTR answer = 0;
    if (handler->IsMetroFrame())
      ::SendMessageTimeoutA(wnd, kMetroFrameMenuMessage, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer);

    auto menu = std::make_shared<TPopupMenu>(handler->GetServiceWnd());
    FillMenuFromStructure(&menu->Items(), text, [this](TMenuItem& item) { MenuItemClick(item); },
                          static_cast<int>(TMenuKind::mkCaptionButton));
    FPopupMenu = menu;  // the menu stays alive while it is shown, even when a click closes the UI
    POINT cursor{};
    ::GetCursorPos(&cursor);
    if (handler->IsConsole()) {
      const UINT patch = RegisterSharedMessages().ConsolePatchMessage;
      const LPARAM position = MAKELPARAM(cursor.x, cursor.y);
      ::SendMessageTimeoutA(wnd, patch, 4, position, SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer);
      answer = 0;
      const HMENU handle = menu->Handle();
      if (::SendMessageTimeoutA(wnd, patch, 5, reinterpret_cast<LPARAM>(handle), SMTO_ABORTIFHUNG, 30000, &answer))
        menu->ClickCommand(static_cast<UINT>(answer));
    } else {
      menu->Popup(cursor.x, cursor.y);
    }
  } catch (const std::exception&) {
    // A menu that cannot be shown is no failure of the action.
  }
}

void TAction::DoCloseExtendedUI() {
  FPopupMenu.reset();
}

void TAction::SendLogLine(const std::string& line) {
  SendEventLogLine(line);
}

std::string TAction::FormatLogLine(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  const auto handler = GetWindowHandler();
  char handle[24];
  std::snprintf(handle, sizeof(handle), "%08llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handler ? handler->GetWnd() : nullptr)));
  std::string contextName;
  if (!FContextFullName.empty()) {
    contextName = std::exchange(FContextFullName, std::string());
  } else if (context) {
    contextName = GetAgentFullName(context, FOwner.lock());
  } else {
    contextName = "-";
  }
  std::string params = context ? context->GetParamString() : std::string();
  if (params.empty()) params = "-";
  return (handler ? handler->GetParamDefault("window_rule_name", "") : std::string()) + ";" +
         (handler ? handler->GetWndClassName() : std::string()) + ";" + handle + ";" + GetActionClassName() + ";" +
         operationName + ";" + contextName + ";" + params;
}

void TAction::LogOperation(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) {
  if (!IsEventLogEnabled() || !GetOwner()) return;
  SendLogLine(FormatLogLine(operationName, context));
}

void TAction::LogOperationError(const std::string& operationName, const std::shared_ptr<IEAAgent>& context,
                                const std::string& message) {
  if (!IsEventLogEnabled() || !GetOwner()) return;
  std::string text = message;
  for (char& c : text)
    if (c == ';') c = '|';
  SendLogLine(FormatLogLine(operationName, context) + ";{" + text + "}");
}

void TMessageHandlerAction::AttachWindow() {
  TAction::AttachWindow();
  if (const auto handler = GetWindowHandler())
    handler->AttachMessageHandler(SelfRef<IMessageHandler>(static_cast<IMessageHandler*>(this)));
}

void TMessageHandlerAction::DetachWindow() {
  if (const auto handler = GetWindowHandler())
    handler->DetachMessageHandler(SelfRef<IMessageHandler>(static_cast<IMessageHandler*>(this)));
  TAction::DetachWindow();
}

LPARAM TMessageHandlerAction::ClassIdentity() const {
  return reinterpret_cast<LPARAM>(&typeid(*this));
}

bool TMessageHandlerAction::BeforeMessage(TMessage& message) {
  if (message.Msg != RegisterSharedMessages().ServiceMessage || message.WParam != svcNotifyObservers) return false;
  if (message.LParam != reinterpret_cast<LPARAM>(static_cast<const TAction*>(this)) &&
      message.LParam != ClassIdentity())
    return false;
  NotifyObservers();
  return true;
}

Variant GetAgentParamValue(const std::shared_ptr<IEAAgent>& agent, const std::string& name, const Variant& defaultValue) {
  return agent ? agent->GetParamValue(name, defaultValue) : defaultValue;
}

std::shared_ptr<IEAAgent> ResolveOperationContext(const std::shared_ptr<IEAAgent>& agent,
                                                  const std::shared_ptr<IOperation>& operation) {
  if (!operation) return agent;
  const auto last = std::dynamic_pointer_cast<IEAAgent>(operation->GetLastContext());
  if (!agent) return last;
  if (last && ContextFlag(agent, "overridable_context")) return last;
  return agent;
}

std::shared_ptr<IEAAgent> MakeContextAgent(const std::shared_ptr<IEAAgent>& agent, const std::string& paramString) {
  if (agent) return agent->CloneModified(paramString);
  auto made = std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName(paramString, "MESSAGEAGENT"));
  if (!made) made = std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName(paramString, "agent"));
  return made;
}

std::string GetAgentFullName(const std::shared_ptr<IEAAgent>& agent, const std::shared_ptr<IItem>& stopOwner) {
  if (!agent) return {};
  std::string name = agent->GetName();
  auto owner = agent->GetOwner();
  while (owner && owner != stopOwner) {
    name = owner->GetName() + "." + name;
    const auto part = std::dynamic_pointer_cast<IWindowPart>(owner);
    if (!part) break;
    owner = part->GetOwner();
  }
  return name;
}

}  // namespace hook
