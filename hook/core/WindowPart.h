// The window-part protocol: how the actions, triggers, agents and the toolbox of one extended
// window talk to the window extender that owns them, and the services the extender offers them
// (timers, per-window properties, the previous window procedure, child subclassing, server
// messages, DPI values). Every call runs in the window's own thread unless a method says
// otherwise. Interfaces here only grow: new methods are added at the end, none is changed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hook/core/ItemBase.h"
#include "hook/core/ProcessHook.h"  // TMessage

namespace hook {

class TTimer;  // hook/support/Timers.h; owned by the extender's timer collection

// An item owned by another item: the life cycle after construction with its parameter string.
// Init hands the owner, Bind lets parts find each other, Unbind and Done undo both.
class ISlave : public virtual IItem {
 public:
  virtual void Init(const std::shared_ptr<IItem>& owner) = 0;
  virtual void Done() = 0;
  virtual void Bind() = 0;
  virtual void Unbind() = 0;
  virtual std::shared_ptr<IItem> GetOwner() const = 0;
};

// A part of one extended window. The extender asks IsProperWindow at attach time: a part that
// refuses the window is unbound and stays inert (it never gets AttachWindow or DetachWindow).
class IWindowPart : public virtual ISlave {
 public:
  virtual bool IsProperWindow(HWND wnd) = 0;
  virtual void AttachWindow() = 0;
  virtual void DetachWindow() = 0;
  virtual bool IsAttached() const = 0;
};

// The kinds of window parts. The action, trigger and agent bases add their own methods in
// interfaces of their own; the extender needs no more than these to drive them.
class IAction : public virtual IWindowPart {};
class ITrigger : public virtual IWindowPart {};
class IAgent : public virtual IWindowPart {};
class IToolbox : public virtual IWindowPart {};

// Parts of one kind in creation order, found by position or by name (ignoring ASCII case).
template <class T>
class IWindowPartList : public virtual IInterface {
 public:
  virtual int GetCount() const = 0;
  virtual std::shared_ptr<T> GetItem(int index) const = 0;
  // Null when no part has that name.
  virtual std::shared_ptr<T> GetItemByName(const std::string& name) const = 0;
};
using IActions = IWindowPartList<IAction>;
using ITriggers = IWindowPartList<ITrigger>;

// Receives the messages of the extended window. BeforeMessage answers true when the message is
// handled and must not reach the window's previous procedure; every registered handler still
// sees both phases, and AfterMessage learns whether any handler took the message. Some calls
// (mouse messages of child or owned windows, the synthetic caption move) have no after phase.
class IMessageHandler : public virtual IInterface {
 public:
  virtual bool BeforeMessage(TMessage& message) = 0;
  virtual void AfterMessage(TMessage& message, bool beforeHandled) = 0;
};

// Receives the messages of a child window that a part had subclassed through its window handler.
class IChildMessageHandler : public virtual IInterface {
 public:
  virtual bool BeforeChildMessage(HWND wnd, TMessage& message) = 0;
  virtual void AfterChildMessage(HWND wnd, TMessage& message, bool beforeHandled) = 0;
};

// A child handler for a menu bar drawn over the title bar; told when the bar was subclassed.
class IOffice2007MenuBarMessageHandler : public virtual IChildMessageHandler {
 public:
  virtual void WindowSubclassed() = 0;
};

// Told of every SetProp of the window handler (also when the value did not change).
class IPropChangeSubscriber : public virtual IInterface {
 public:
  virtual void OnPropChanged(const std::string& propName, uintptr_t newValue) = 0;
};

// A part that listens for the center's messages to this window under a receiver name. May be
// called on the messenger client's thread: pass work to the window's thread by posting.
class IServerMessageReceiver : public virtual IInterface {
 public:
  virtual void OnMessageFromServer(int32_t commandCode, const std::string& commandData) = 0;
};

// The extender's services to the parts of its window.
class IWindowHandler : public virtual IInterface {
 public:
  virtual HWND GetWnd() const = 0;
  virtual std::string GetWndClassName() const = 0;
  // Handlers are called in registration order; one handler may be registered twice.
  virtual void AttachMessageHandler(const std::shared_ptr<IMessageHandler>& handler) = 0;
  // Removes the last registration of the handler; nothing when absent.
  virtual void DetachMessageHandler(const std::shared_ptr<IMessageHandler>& handler) = 0;
  // Passes the message to the window's previous procedure and stores its result.
  virtual void CallOriginalWndProc(TMessage& message) = 0;
  // A disabled timer on the extender's service window (fires in the window's thread), owned
  // by the extender; null while no window is attached.
  virtual TTimer* CreateNewTimer() = 0;

  // Per-window properties (names ignore ASCII case).
  virtual void SetProp(const std::string& name, uintptr_t value) = 0;
  virtual uintptr_t GetProp(const std::string& name, uintptr_t defValue) const = 0;
  virtual void RemoveProp(const std::string& name) = 0;
  virtual void PropChangeSubscribe(const std::shared_ptr<IPropChangeSubscriber>& subscriber) = 0;
  virtual void PropChangeUnsubscribe(const std::shared_ptr<IPropChangeSubscriber>& subscriber) = 0;
  virtual void InitializeTransparency() = 0;
  virtual void FinalizeTransparency() = 0;

  // Server messages by receiver name; a name already taken keeps its first receiver.
  virtual void Subscribe(const std::string& name, const std::shared_ptr<IServerMessageReceiver>& receiver) = 0;
  virtual void Unsubscribe(const std::string& name) = 0;
  virtual void Unsubscribe(const std::shared_ptr<IServerMessageReceiver>& receiver) = 0;

  virtual bool IsConsole() const = 0;
  virtual bool IsMDI() const = 0;
  virtual bool IsMetroFrame() const = 0;
  virtual bool IsApplicationFrameWindow() const = 0;
  virtual bool IsNevascoContainerWindow() const = 0;
  virtual bool IsGoogleChromeWindow() const = 0;

  // Child windows: subclassed while at least one handler is registered for them.
  virtual void SubclassChildWindow(HWND childWnd, const std::shared_ptr<IChildMessageHandler>& handler) = 0;
  // A null handler removes every handler of the child.
  virtual void UnsubclassChildWindow(HWND childWnd, const std::shared_ptr<IChildMessageHandler>& handler) = 0;

  // A plain parameter of the rule (decoded), or the default.
  virtual std::string GetParamDefault(const std::string& name, const std::string& defaultValue) const = 0;
  // The message-only window that owns the timers and the parts' menus.
  virtual HWND GetServiceWnd() const = 0;

  virtual void Office2007SubclassingSubscribe(const std::shared_ptr<IOffice2007MenuBarMessageHandler>& handler) = 0;
  virtual void Office2007SubclassingUnsubscribe(const std::shared_ptr<IOffice2007MenuBarMessageHandler>& handler) = 0;
  virtual HWND GetOffice2007MenuBarWnd() const = 0;

  // Agents under numeric ids; an id already taken keeps its first agent.
  virtual void RegisterSpecialAgent(const std::shared_ptr<IAgent>& agent, uintptr_t id) = 0;
  virtual void UnregisterSpecialAgent(const std::shared_ptr<IAgent>& agent) = 0;
  virtual std::shared_ptr<IAgent> GetSpecialAgent(uintptr_t id) const = 0;

  // The tooltip shown while the window is sized or moved: two lines (index 0 and 1).
  virtual void ShowSizeMoveTooltip(int index, const std::string& caption) = 0;
  virtual void HideSizeMoveTooltip(int index) = 0;
  virtual HWND GetSizeMoveTooltipWindow() const = 0;

  // A copy of the icon the center named (the caller destroys it); 0 when absent.
  virtual HICON GetSpecialIcon(const std::string& name) const = 0;
  virtual std::shared_ptr<IToolbox> GetToolbox() const = 0;
  // The window falls back to its class procedure, bypassing whatever was chained behind us.
  virtual void ResetHook() = 0;
  // Registry path (under HKEY_CURRENT_USER) of the rule's own settings.
  virtual std::string GetRegistryParamsPath() const = 0;
  virtual bool InSizeMoveLoop() const = 0;
  virtual int GetWindowDPI() = 0;
  virtual int GetWindowNonClientDPI() = 0;
  // The next WM_DPICHANGED moves the window to this rectangle instead of the suggested one.
  virtual void SetTargetRectForDPIChange(const RECT& rc) = 0;
  virtual void ResetTargetRectForDPIChange() = 0;
};

// What a part's owner gives it: the window handler and the other parts of the window. The
// extender implements it; triggers implement it too and forward to their own owner.
class IWindowPartOwner : public virtual IItem {
 public:
  virtual std::shared_ptr<IWindowHandler> GetWindowHandler() const = 0;
  virtual std::shared_ptr<IActions> GetActions() const = 0;
  virtual std::shared_ptr<ITriggers> GetTriggers() const = 0;
};

// The window handler of a part's owner (walking up through owners that forward), or null.
inline std::shared_ptr<IWindowHandler> WindowHandlerOf(const std::shared_ptr<IItem>& owner) {
  const auto partOwner = std::dynamic_pointer_cast<IWindowPartOwner>(owner);
  return partOwner ? partOwner->GetWindowHandler() : nullptr;
}

}  // namespace hook
