#include "hook/core/Activators.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <mutex>

#include "hook/support/Timers.h"
#include "support/Routines.h"
#include "support/ScopedValue.h"

namespace hook {

namespace {

// An integer from the text; fallback when it is none.
int64_t TextToInteger(const std::string& text, int64_t fallback) {
  int64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && first != last ? value : fallback;
}

int64_t VariantToInteger(const Variant& value, int64_t fallback) {
  try {
    return value.AsInt64();
  } catch (const std::exception&) {
    return TextToInteger(value.AsString(), fallback);
  }
}

// Thread timers of the lag: one shot each, run in the thread that started them.
class TThreadLagTimer : public ILagTimer {
 public:
  explicit TThreadLagTimer(std::function<void()> onTimer) : FOnTimer(std::move(onTimer)) {}
  ~TThreadLagTimer() override { Stop(); }
  void Start(uint32_t milliseconds) override {
    Stop();
    FId = ::SetTimer(nullptr, 0, milliseconds, &TThreadLagTimer::TimerProc);
    if (FId) Timers()[FId] = this;
  }
  void Stop() override {
    if (!FId) return;
    ::KillTimer(nullptr, FId);
    Timers().erase(FId);
    FId = 0;
  }

 private:
  static std::map<UINT_PTR, TThreadLagTimer*>& Timers() {
    thread_local std::map<UINT_PTR, TThreadLagTimer*> timers;
    return timers;
  }
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD) noexcept {
    try {
      const auto it = Timers().find(id);
      if (it == Timers().end()) {
        ::KillTimer(nullptr, id);
        return;
      }
      TThreadLagTimer* timer = it->second;
      timer->Stop();
      const auto onTimer = timer->FOnTimer;  // the handler may delete the timer
      onTimer();
    } catch (...) {
    }
  }

  std::function<void()> FOnTimer;
  UINT_PTR FId = 0;
};

// The lag timer on the extender's service window (a timer of its collection), so that lags run
// with the window's other timers and go with the extender. The collection owns the timer and
// frees it when the extender detaches, which it does before it detaches its parts: the timer is
// touched only while the service window it was made on is still the handler's.
class TExtenderLagTimer : public ILagTimer {
 public:
  TExtenderLagTimer(const std::shared_ptr<IWindowHandler>& handler, TTimer* timer, std::function<void()> onTimer)
      : FHandler(handler), FServiceWnd(handler->GetServiceWnd()), FTimer(timer) {
    FTimer->SetOnTimer([onTimer = std::move(onTimer)](TTimer& sender) {
      sender.SetEnabled(false);  // one shot
      const auto run = onTimer;  // the handler may free this timer object
      run();
    });
  }
  ~TExtenderLagTimer() override { Stop(); }
  void Start(uint32_t milliseconds) override {
    if (!Alive()) return;
    FTimer->SetEnabled(false);
    FTimer->SetInterval(std::max<uint32_t>(milliseconds, 1));
    FTimer->SetEnabled(true);
  }
  void Stop() override {
    if (Alive()) FTimer->SetEnabled(false);
  }

 private:
  bool Alive() const {
    const auto handler = FHandler.lock();
    return handler && FServiceWnd && handler->GetServiceWnd() == FServiceWnd;
  }
  std::weak_ptr<IWindowHandler> FHandler;
  HWND FServiceWnd;
  TTimer* FTimer;
};

}  // namespace

// ---- collections -------------------------------------------------------------------------

std::shared_ptr<IEAAgent> TAgents::Add(const std::shared_ptr<IEAAgent>& item) {
  if (item) FItems.Add(item, false, -1, item->GetName());
  return item;
}

std::shared_ptr<IEAAction> FindOwnerAction(const std::shared_ptr<IItem>& owner, const std::string& actionName) {
  const auto partOwner = std::dynamic_pointer_cast<IWindowPartOwner>(owner);
  if (!partOwner) return nullptr;
  const auto actions = partOwner->GetActions();
  return actions ? std::dynamic_pointer_cast<IEAAction>(actions->GetItemByName(actionName)) : nullptr;
}

int TAgentParams::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameTextAscii(FItems[i].first, name)) return static_cast<int>(i);
  return -1;
}

void TAgentParams::Add(const std::string& name, const Variant& value) {
  if (IndexOf(name) < 0) FItems.emplace_back(name, value);
}

bool TAgentParams::GetValue(const std::string& name, Variant& value) const {
  const int i = IndexOf(name);
  if (i < 0) return false;
  value = FItems[static_cast<size_t>(i)].second;
  return true;
}

bool TAgentParams::GetNameAndValue(int index, std::string& name, Variant& value) const {
  if (index < 0 || index >= GetCount()) return false;
  name = FItems[static_cast<size_t>(index)].first;
  value = FItems[static_cast<size_t>(index)].second;
  return true;
}

bool TAgentParams::ChangeValue(const std::string& name, const Variant& value) {
  const int i = IndexOf(name);
  if (i < 0) return false;
  FItems[static_cast<size_t>(i)].second = value;
  return true;
}

// ---- agent -------------------------------------------------------------------------------

void TAgent::SetParam(const std::string& key, const Variant& value) {
  TAbstractItem::SetParam(key, value);
  const std::string text = value.AsString();
  if (key == "action_name") {
    FActionName = text;
  } else if (key == "action_kind") {
    if (SameTextAscii(text, "concrete"))
      FActionKind = TActionKind::ak_ConcreteOperation;
    else if (SameTextAscii(text, "show_ui"))
      FActionKind = TActionKind::ak_ShowUI;
    else
      FActionKind = TActionKind::ak_NextOperation;
  } else if (key == "operation_name") {
    FOperationName = text;
  } else if (key == "lag_enabled") {
    FLagEnabled = ParamTextToBooleanDef(text, false);
  } else if (key == "lag_interval") {
    FLagInterval = static_cast<int32_t>(TextToInteger(text, 0));
  } else if (key == "combo_agent") {
    ClearSubagents();
    TTwoArrayOfString pairs;
    SplitToNameValuePairs(text, pairs, '\\', '=');
    bool any = false;
    for (const auto& row : pairs) any = any || !row[0].empty();
    if (!any) return;
    if (!FSubagents) FSubagents = std::make_unique<TAgents>();
    const auto owner = FOwner.lock();
    for (const auto& [name, params] : pairs) {
      if (name != "agent") continue;
      // Sub-agents are always of the base class, whatever "type" they name.
      auto sub = std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName(params, "agent"));
      if (!sub) continue;
      const int before = FSubagents->GetCount();
      FSubagents->Add(sub);
      // Given at run time, after Init: the new sub-agents get the owner at once.
      if (owner && FSubagents->GetCount() > before) sub->Init(owner);
    }
  } else if (!FNestedSetParam) {
    const TScopedValue<bool> nested(FNestedSetParam, true);
    // "Caption" comes as hexadecimal of the ANSI text and is kept decoded.
    SetParamValue(key, SameTextAscii(key, "Caption") ? Variant(HexToStr(text)) : value);
  }
}

void TAgent::ClearSubagents() {
  if (!FSubagents) return;
  for (int i = FSubagents->GetCount() - 1; i >= 0; --i) {
    const auto sub = FSubagents->GetItems(i);
    sub->DetachWindow();
    sub->Unbind();
    sub->Done();
    FSubagents->Delete(i);
  }
}

Variant TAgent::GetParamValue(const std::string& name, const Variant& defaultValue) const {
  Variant value;
  return FParams.GetValue(name, value) ? value : defaultValue;
}

void TAgent::SetParamValue(const std::string& name, const Variant& value) {
  if (!FParams.ChangeValue(name, value)) FParams.Add(name, value);
  if (FNestedSetParam) return;
  const TScopedValue<bool> nested(FNestedSetParam, true);
  SetParam(name, value);
}

int32_t TAgent::GetLagInterval() const {
  return FLagEnabled || FLagInterval == -1 ? FLagInterval : 0;
}

std::string TAgent::GetParamString() const {
  std::string text;
  for (int i = 0; i < FParams.GetCount(); ++i) {
    std::string name;
    Variant value;
    FParams.GetNameAndValue(i, name, value);
    text += "\\" + name + "=" + value.AsString();
  }
  return text;
}

std::shared_ptr<IEAAgent> TAgent::CloneModified(const std::string& modifications) const {
  // As GetParamString, but the caption goes back to the hexadecimal form SetParam reads.
  std::string params;
  for (int i = 0; i < FParams.GetCount(); ++i) {
    std::string name;
    Variant value;
    FParams.GetNameAndValue(i, name, value);
    params += "\\" + name + "=" + (SameTextAscii(name, "Caption") ? StrToHex(value.AsString()) : value.AsString());
  }
  return std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName(params + modifications, GetTypeName()));
}

void TAgent::Init(const std::shared_ptr<IItem>& owner) {
  FOwner = owner;
  if (FSubagents)
    for (int i = 0; i < FSubagents->GetCount(); ++i) FSubagents->GetItems(i)->Init(owner);
}

void TAgent::Done() {
  if (FSubagents)
    for (int i = FSubagents->GetCount() - 1; i >= 0; --i) FSubagents->GetItems(i)->Done();
  FParams.Clear();
  FOwner.reset();
}

std::shared_ptr<IWindowHandler> TAgent::GetWindowHandler() const {
  return WindowHandlerOf(FOwner.lock());
}

std::shared_ptr<IEAAction> TAgent::FindAction() const {
  return FindOwnerAction(FOwner.lock(), FActionName);
}

void TAgent::Bind() {
  const auto self = SelfRef<IEAAgent>(static_cast<IEAAgent*>(this));
  if (const auto action = FindAction()) action->GetPublisher()->Attach(self);
  const int64_t id = VariantToInteger(GetParamValue("agent_id", Variant(0)), 0);
  if (id != 0) {
    if (const auto handler = GetWindowHandler()) {
      handler->RegisterSpecialAgent(self, static_cast<uintptr_t>(id));
      FRegisteredId = static_cast<uintptr_t>(id);
    }
  }
  if (FSubagents)
    for (int i = 0; i < FSubagents->GetCount(); ++i) FSubagents->GetItems(i)->Bind();
}

void TAgent::Unbind() {
  if (FSubagents)
    for (int i = FSubagents->GetCount() - 1; i >= 0; --i) FSubagents->GetItems(i)->Unbind();
  const auto self = SelfRef<IEAAgent>(static_cast<IEAAgent*>(this));
  if (FRegisteredId != 0) {
    if (const auto handler = GetWindowHandler()) handler->UnregisterSpecialAgent(self);
    FRegisteredId = 0;
  }
  if (const auto action = FindAction()) action->GetPublisher()->Detach(self);
}

void TAgent::AttachWindow() {
  FAttached = true;
  if (FSubagents)
    for (int i = 0; i < FSubagents->GetCount(); ++i) FSubagents->GetItems(i)->AttachWindow();
}

void TAgent::DetachWindow() {
  if (FSubagents)
    for (int i = FSubagents->GetCount() - 1; i >= 0; --i) FSubagents->GetItems(i)->DetachWindow();
  FAttached = false;
}

void TAgent::Execute() {
  const auto action = FindAction();
  if (!action) return;
  const auto self = SelfRef<IEAAgent>(static_cast<IEAAgent*>(this));
  switch (FActionKind) {
    case TActionKind::ak_NextOperation: action->ExecuteNextOperation(self); break;
    case TActionKind::ak_ConcreteOperation: action->ExecuteOperation(FOperationName, self); break;
    case TActionKind::ak_ShowUI: {
      const int64_t context = VariantToInteger(GetParamValue("context", Variant(0)), 0);
      action->ShowExtendedUI(context == 1 ? TUIContext::ucHotkey : TUIContext::ucCaptionButton, self);
      break;
    }
  }
}

// ---- trigger -----------------------------------------------------------------------------

void TTrigger::SetParam(const std::string& key, const Variant& value) {
  if (key != "agent") {
    TAbstractItem::SetParam(key, value);
    return;
  }
  const std::string params = value.AsString();
  std::string type;
  if (!GetNamedValue(params, "type", '\\', type) || type.empty()) type = FAgentClassName;
  if (type.empty()) return;
  FAgents.Add(std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName(params, type)));
}

void TTrigger::SetAgents(std::unique_ptr<TAgents> agents) {
  FAgents.Clear();
  if (!agents) return;
  for (int i = 0; i < agents->GetCount(); ++i) FAgents.Add(agents->GetItems(i));
}

void TTrigger::Init(const std::shared_ptr<IItem>& owner) {
  FOwner = std::dynamic_pointer_cast<IWindowPartOwner>(owner);
  const auto self = SelfRef<IItem>(static_cast<IEATrigger*>(this));
  for (int i = 0; i < FAgents.GetCount(); ++i) FAgents.GetItems(i)->Init(self);
}

void TTrigger::Done() {
  for (int i = FAgents.GetCount() - 1; i >= 0; --i) FAgents.GetItems(i)->Done();
  FOwner.reset();
}

void TTrigger::Bind() {
  for (int i = 0; i < FAgents.GetCount(); ++i) FAgents.GetItems(i)->Bind();
}

void TTrigger::Unbind() {
  for (int i = FAgents.GetCount() - 1; i >= 0; --i) FAgents.GetItems(i)->Unbind();
}

void TTrigger::AttachWindow() {
  if (const auto handler = GetWindowHandler()) {
    handler->AttachMessageHandler(SelfRef<IMessageHandler>(static_cast<IMessageHandler*>(this)));
    FAttachedHandler = handler;
    FAttachedWnd = handler->GetWnd();
  }
  for (int i = 0; i < FAgents.GetCount(); ++i) FAgents.GetItems(i)->AttachWindow();
  FAttached = true;
}

void TTrigger::DetachWindow() {
  FLagTimer.reset();
  for (int i = FAgents.GetCount() - 1; i >= 0; --i) FAgents.GetItems(i)->DetachWindow();
  if (const auto handler = GetWindowHandler())
    handler->DetachMessageHandler(SelfRef<IMessageHandler>(static_cast<IMessageHandler*>(this)));
  FAttachedHandler.reset();
  FAttachedWnd = nullptr;
  FAttached = false;
}

std::shared_ptr<IWindowHandler> TTrigger::GetWindowHandler() const {
  if (auto handler = FAttachedHandler.lock()) return handler;
  const auto owner = FOwner.lock();
  return owner ? owner->GetWindowHandler() : nullptr;
}

std::shared_ptr<IActions> TTrigger::GetActions() const {
  const auto owner = FOwner.lock();
  return owner ? owner->GetActions() : nullptr;
}

std::shared_ptr<ITriggers> TTrigger::GetTriggers() const {
  const auto owner = FOwner.lock();
  return owner ? owner->GetTriggers() : nullptr;
}

void TTrigger::ResetLagIntervals() {
  for (int i = 0; i < FAgents.GetCount(); ++i) {
    const auto agent = FAgents.GetItems(i);
    agent->SetCurrentLagInterval(agent->GetLagInterval());
  }
}

void TTrigger::ExecuteActions() {
  if (FLagTimer) FLagTimer->Stop();
  ResetLagIntervals();
  ProcessLaggedAgents();
}

void TTrigger::ProcessLaggedAgents() {
  if (FLagTimer) FLagTimer->Stop();
  if (!CanExecuteAgents()) return;
  // The agents as they are now: an agent's run may change the trigger's collection.
  std::vector<std::shared_ptr<IEAAgent>> agents;
  for (int i = 0; i < FAgents.GetCount(); ++i) agents.push_back(FAgents.GetItems(i));
  int32_t minimum = INT32_MAX;
  for (const auto& agent : agents) {
    const int32_t lag = agent->GetCurrentLagInterval();
    if (lag == 0) {
      agent->SetCurrentLagInterval(-1);
      agent->Execute();
    } else if (lag > 0) {
      minimum = std::min(minimum, lag);
    }
  }
  if (minimum == INT32_MAX) return;
  for (const auto& agent : agents)
    if (agent->GetCurrentLagInterval() > 0) agent->SetCurrentLagInterval(agent->GetCurrentLagInterval() - minimum);
  if (!FLagTimer) {
    const std::weak_ptr<IInterface> weak = weak_from_this();
    FLagTimer = CreateLagTimer([this, weak] {
      if (const auto alive = weak.lock()) ProcessLaggedAgents();
    });
  }
  if (FLagTimer) FLagTimer->Start(static_cast<uint32_t>(minimum));
}

std::unique_ptr<ILagTimer> TTrigger::CreateLagTimer(std::function<void()> onTimer) {
  if (const auto handler = GetWindowHandler())
    if (TTimer* timer = handler->CreateNewTimer())
      return std::make_unique<TExtenderLagTimer>(handler, timer, std::move(onTimer));
  // A handler without timers (none attached yet): a timer of this thread.
  return std::make_unique<TThreadLagTimer>(std::move(onTimer));
}

void RegisterActivatorClasses() {
  RegisterOperationClasses();
  static std::once_flag once;
  std::call_once(once, [] { RegisterItemClass<TAgent>("agent"); });
}

}  // namespace hook
