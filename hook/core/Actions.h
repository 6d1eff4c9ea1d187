// The base of every window action of the hook library: its named operations, the current and
// next operation, runs on behalf of agents, hover effects, menus, the extended user interface
// and the event-log line of every run.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hook/core/ActionInterfaces.h"

namespace hook {

class TPopupMenu;
class TMenuItem;

enum class TLoggingPolicy { lpSuccessfulOnly, lpLogAnyway, lpSkipAnyway };

class TAction : public TAbstractItem, public IEAAction {
 public:
  TAction();
  ~TAction() override;

  std::string GetName() const override { return TAbstractItem::GetName(); }
  void SetName(const std::string& name) override { TAbstractItem::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }

  // Construction: operations first (AddOperations), then the publisher.
  void Initialize() override;
  // "localized_params" (hexadecimal of name/value message fields); the rest to the base.
  void SetParam(const std::string& key, const Variant& value) override;

  // ISlave / IWindowPart
  void Init(const std::shared_ptr<IItem>& owner) override;
  void Done() override;
  void Bind() override {}
  void Unbind() override {}
  std::shared_ptr<IItem> GetOwner() const override { return FOwner.lock(); }
  bool IsProperWindow(HWND) override { return true; }
  void AttachWindow() override { FAttached = true; }
  void DetachWindow() override;
  bool IsAttached() const override { return FAttached; }

  // IEAAction
  bool IsEnabled() const override { return FAttached && !FDisabled; }
  void SetEnabled(bool value) override;
  bool ExecuteOperation(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
  bool ExecuteNextOperation(const std::shared_ptr<IEAAgent>& context) override;
  void UpdateOperationInfo(const std::shared_ptr<IOperation>&, const std::shared_ptr<IEAAgent>&) override {}
  TOperations& GetOperations() override { return FOperations; }
  std::shared_ptr<IOperation> GetCurrentOperation() const override { return FCurrentOperation; }
  std::shared_ptr<IOperation> GetNextOperation() const override { return FNextOperation; }
  std::shared_ptr<IOperation> GetNextVisibleOperation(const std::shared_ptr<IEAAgent>&) override {
    return GetNextOperation();
  }
  std::string GetLastAppliedOperationName() const override { return FLastAppliedOperationName; }
  std::shared_ptr<IPublisher> GetPublisher() const override { return FPublisher; }
  bool ApplyHoverEffect(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;
  bool RemoveHoverEffect(const std::shared_ptr<IEAAgent>& context) override;
  std::string GetHoverOperationName() const override { return FHoverOperationName; }
  bool HasMenuOfKind(TMenuKind, const std::shared_ptr<IEAAgent>&) override { return false; }
  std::string GetMenuStructure(TMenuKind, const std::shared_ptr<IEAAgent>&) override { return {}; }
  // Records the menu in the context name of the next log line; false (descendants run the command).
  bool ExecuteMenuCommand(const std::string& commandName, const std::shared_ptr<IEAAgent>& context,
                          TMenuKind kind) override;
  bool HasExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context) override;
  void ShowExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context) override;
  void CloseExtendedUI() override;

  std::string GetLocalizedParam(const std::string& name, const std::string& defaultValue) const;
  bool HasStoredWindowPos() const { return FHaveStoredPos; }
  // The class name the log line gives ("TStayOnTopAction"); descendants return their own.
  virtual std::string GetActionClassName() const { return "TAction"; }
  TPopupMenu* GetPopupMenu() const { return FPopupMenu.get(); }
  void SetLoggingPolicy(TLoggingPolicy policy) { FLoggingPolicy = policy; }

 protected:
  // Every action makes its operations here and sets the first current and next operation.
  virtual void AddOperations() = 0;
  // The work of one operation; true on success. An std::exception is a failed run.
  virtual bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context);
  virtual void OnOperationApplied(const std::string& operationName, const std::shared_ptr<IEAAgent>& context);
  virtual void StoreWindowPos();
  virtual bool RestoreWindowPos(bool restorePosition, bool restoreSize);
  virtual void DoShowExtendedUI(TUIContext uiContext, const std::shared_ptr<IEAAgent>& context);
  virtual void DoCloseExtendedUI();
  // Hands a finished log line on (to the center's event logger).
  virtual void SendLogLine(const std::string& line);

  void SetCurrentOperation(const std::shared_ptr<IOperation>& op) { FCurrentOperation = op; }
  void SetNextOperation(const std::shared_ptr<IOperation>& op) { FNextOperation = op; }
  void NotifyObservers();
  // The context name of the next log line, for runs no agent asked for (a window message).
  void SetContextFullName(const std::string& name) { FContextFullName = name; }
  void LogOperation(const std::string& operationName, const std::shared_ptr<IEAAgent>& context);
  void LogOperationError(const std::string& operationName, const std::shared_ptr<IEAAgent>& context,
                         const std::string& message);
  std::string FormatLogLine(const std::string& operationName, const std::shared_ptr<IEAAgent>& context);
  std::shared_ptr<IWindowHandler> GetWindowHandler() const;
  HWND GetWnd() const;
  void MenuItemClick(TMenuItem& item);

 private:
  void LocalizeOperationCaptions();

  std::vector<std::array<std::string, 2>> FLocalizedParams;
  TOperations FOperations;
  std::shared_ptr<IOperation> FCurrentOperation;
  std::shared_ptr<IOperation> FNextOperation;
  std::weak_ptr<IWindowPartOwner> FOwner;  // the extender owns its actions
  std::shared_ptr<TPublisher> FPublisher;
  bool FDisabled = false;
  bool FAttached = false;
  bool FHoverInEffect = false;
  std::string FHoverOperationName;
  bool FHaveStoredPos = false;
  RECT FStoredWinPos{};
  std::string FLastAppliedOperationName;
  std::shared_ptr<IEAAgent> FLastAppliedContext;
  std::string FContextFullName;
  TLoggingPolicy FLoggingPolicy = TLoggingPolicy::lpSuccessfulOnly;
  std::shared_ptr<IEAAgent> FExtendedUIContext;
  std::shared_ptr<TPopupMenu> FPopupMenu;
};

// An action that also sees the window's messages; the base consumes the notify request
// (service sub-code 23) meant for this action or for every action of its class.
class TMessageHandlerAction : public TAction, public IMessageHandler {
 public:
  void AttachWindow() override;
  void DetachWindow() override;
  bool BeforeMessage(TMessage& message) override;
  void AfterMessage(TMessage&, bool) override {}
  // The lParam that addresses every action of this object's class in a notify request.
  LPARAM ClassIdentity() const;
};

// An action's context parameter, or the default without a context.
Variant GetAgentParamValue(const std::shared_ptr<IEAAgent>& agent, const std::string& name, const Variant& defaultValue);
// The context of a run: the given one, or the operation's last one (see ExecuteOperation).
std::shared_ptr<IEAAgent> ResolveOperationContext(const std::shared_ptr<IEAAgent>& agent,
                                                  const std::shared_ptr<IOperation>& operation);
// A modified copy of the agent as context; a new message agent from the parameters without one.
std::shared_ptr<IEAAgent> MakeContextAgent(const std::shared_ptr<IEAAgent>& agent, const std::string& paramString);
// The dotted name of the agent below stopOwner ("Trigger.Agent").
std::string GetAgentFullName(const std::shared_ptr<IEAAgent>& agent, const std::shared_ptr<IItem>& stopOwner);

}  // namespace hook
