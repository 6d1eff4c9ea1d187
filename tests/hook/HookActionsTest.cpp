// Actions, triggers and agents of the hook library on a real window, with a stand-in extender
// (the window handler and the parts' owner): runs and their toggles, cycles, transient and
// hover runs, the 7-field log line, agents and their lags on a fake timer, agent parameters and
// clones; a popup menu built from a menu-structure text answered by key presses; the
// accessibility walk over a window with buttons.
#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

#include "hook/core/ActionMenuRoutines.h"
#include "hook/core/Actions.h"
#include "hook/core/Activators.h"
#include "hook/core/LocalStorage.h"
#include "hook/core/PopupMenu.h"
#include "hook/core/ServiceCodes.h"
#include "hook/support/AccessibilityWrapper.h"
#include "hook/support/Timers.h"
#include "support/SharedIdentifiers.h"
#include "tests/testlib/WinTest.h"

using namespace hook;
using namespace zqtest;

namespace {

template <class T>
class TPartList : public IWindowPartList<T> {
 public:
  std::vector<std::shared_ptr<T>> Items;
  int GetCount() const override { return static_cast<int>(Items.size()); }
  std::shared_ptr<T> GetItem(int index) const override { return Items.at(static_cast<size_t>(index)); }
  std::shared_ptr<T> GetItemByName(const std::string& name) const override {
    for (const auto& item : Items)
      if (_stricmp(item->GetName().c_str(), name.c_str()) == 0) return item;
    return nullptr;
  }
};

// The window handler and owner of the parts, as far as these tests need it.
class TFakeExtender : public TAbstractItem, public IWindowPartOwner, public IWindowHandler {
 public:
  explicit TFakeExtender(HWND wnd) : FWnd(wnd) { SetName("Extender"); }
  std::string GetName() const override { return TAbstractItem::GetName(); }
  void SetName(const std::string& name) override { TAbstractItem::SetName(name); }
  void ParseItemParams(std::string_view params) override { ParseParams(params); }

  std::shared_ptr<IWindowHandler> GetWindowHandler() const override {
    return std::dynamic_pointer_cast<IWindowHandler>(SelfRef<IItem>(static_cast<const IItem*>(this)));
  }
  std::shared_ptr<IActions> GetActions() const override { return Actions; }
  std::shared_ptr<ITriggers> GetTriggers() const override { return Triggers; }

  HWND GetWnd() const override { return FWnd; }
  std::string GetWndClassName() const override { return "ZqActionTestWindow"; }
  void AttachMessageHandler(const std::shared_ptr<IMessageHandler>& handler) override { Handlers.push_back(handler); }
  void DetachMessageHandler(const std::shared_ptr<IMessageHandler>& handler) override {
    for (auto it = Handlers.rbegin(); it != Handlers.rend(); ++it)
      if (*it == handler) {
        Handlers.erase(std::next(it).base());
        return;
      }
  }
  void CallOriginalWndProc(TMessage&) override {}
  TTimer* CreateNewTimer() override { return Timers ? Timers->CreateNewTimer() : nullptr; }
  // Timers on the service window, as the extender has them once it is attached (none unless a
  // test asks: the handler of a window not attached yet).
  void UseTimers() {
    Timers = std::make_unique<TTimerCollection>();
    Timers->SetWindowHandle(FServiceWnd.get());
    ::SetWindowLongPtrA(FServiceWnd.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FServiceProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(FServiceWnd.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ServiceProc)));
  }
  // As the extender detaches: its timers are freed and its service window destroyed, and only
  // then are its parts detached.
  void DropTimersAndServiceWindow() {
    Timers->SetWindowHandle(nullptr);
    Timers->Clear();
    FServiceWnd.reset();
  }
  std::unique_ptr<TTimerCollection> Timers;
  void SetProp(const std::string&, uintptr_t) override {}
  uintptr_t GetProp(const std::string&, uintptr_t defValue) const override { return defValue; }
  void RemoveProp(const std::string&) override {}
  void PropChangeSubscribe(const std::shared_ptr<IPropChangeSubscriber>&) override {}
  void PropChangeUnsubscribe(const std::shared_ptr<IPropChangeSubscriber>&) override {}
  void InitializeTransparency() override {}
  void FinalizeTransparency() override {}
  void Subscribe(const std::string&, const std::shared_ptr<IServerMessageReceiver>&) override {}
  void Unsubscribe(const std::string&) override {}
  void Unsubscribe(const std::shared_ptr<IServerMessageReceiver>&) override {}
  bool IsConsole() const override { return false; }
  bool IsMDI() const override { return false; }
  bool IsMetroFrame() const override { return false; }
  bool IsApplicationFrameWindow() const override { return false; }
  bool IsNevascoContainerWindow() const override { return false; }
  bool IsGoogleChromeWindow() const override { return false; }
  void SubclassChildWindow(HWND, const std::shared_ptr<IChildMessageHandler>&) override {}
  void UnsubclassChildWindow(HWND, const std::shared_ptr<IChildMessageHandler>&) override {}
  std::string GetParamDefault(const std::string& name, const std::string& defaultValue) const override {
    return name == "window_rule_name" ? "Test rule" : defaultValue;
  }
  // Like the extender's: a message-only window owns the parts' menus.
  HWND GetServiceWnd() const override { return FServiceWnd.get(); }
  void Office2007SubclassingSubscribe(const std::shared_ptr<IOffice2007MenuBarMessageHandler>&) override {}
  void Office2007SubclassingUnsubscribe(const std::shared_ptr<IOffice2007MenuBarMessageHandler>&) override {}
  HWND GetOffice2007MenuBarWnd() const override { return nullptr; }
  void RegisterSpecialAgent(const std::shared_ptr<IAgent>& agent, uintptr_t id) override { Special.emplace(id, agent); }
  void UnregisterSpecialAgent(const std::shared_ptr<IAgent>& agent) override {
    for (auto it = Special.begin(); it != Special.end();)
      it = it->second == agent ? Special.erase(it) : std::next(it);
  }
  std::shared_ptr<IAgent> GetSpecialAgent(uintptr_t id) const override {
    const auto it = Special.find(id);
    return it == Special.end() ? nullptr : it->second;
  }
  void ShowSizeMoveTooltip(int, const std::string&) override {}
  void HideSizeMoveTooltip(int) override {}
  HWND GetSizeMoveTooltipWindow() const override { return nullptr; }
  HICON GetSpecialIcon(const std::string&) const override { return nullptr; }
  std::shared_ptr<IToolbox> GetToolbox() const override { return nullptr; }
  void ResetHook() override {}
  std::string GetRegistryParamsPath() const override { return {}; }
  bool InSizeMoveLoop() const override { return false; }
  int GetWindowDPI() override { return 96; }
  int GetWindowNonClientDPI() override { return 96; }
  void SetTargetRectForDPIChange(const RECT&) override {}
  void ResetTargetRectForDPIChange() override {}

  std::shared_ptr<TPartList<IAction>> Actions = std::make_shared<TPartList<IAction>>();
  std::shared_ptr<TPartList<ITrigger>> Triggers = std::make_shared<TPartList<ITrigger>>();
  std::vector<std::shared_ptr<IMessageHandler>> Handlers;
  std::multimap<uintptr_t, std::shared_ptr<IAgent>> Special;

 private:
  static LRESULT CALLBACK ServiceProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<TFakeExtender*>(::GetWindowLongPtrA(wnd, GWLP_USERDATA));
    TWindowMessage message{msg, wParam, lParam, 0};
    if (self->Timers && self->Timers->ProcessMessage(message)) return 0;
    return ::CallWindowProcA(self->FServiceProc, wnd, msg, wParam, lParam);
  }
  WNDPROC FServiceProc = nullptr;
  HWND FWnd;
  TUniqueWindow FServiceWnd{::CreateWindowExA(0, "STATIC", "service", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                              nullptr, nullptr)};
};

// Shared by the test actions: what ran and what was logged.
struct TJournal {
  std::vector<std::string> Runs;      // operation names that did their work
  std::vector<std::string> LogLines;  // the action's log lines
  std::vector<std::string> MenuCommands;
  int Updates = 0;
};
TJournal* gJournal = nullptr;

// Operations from the name list given in the parameter "ops" is too late (operations come
// first), so each test action class fixes its own list.
template <int Count>
class TTestAction : public TMessageHandlerAction {
 public:
  std::string GetActionClassName() const override { return Count == 2 ? "TTestToggleAction" : "TTestCycleAction"; }
  bool HasMenuOfKind(TMenuKind kind, const std::shared_ptr<IEAAgent>&) override {
    return kind == TMenuKind::mkCaptionButton;
  }
  std::string GetMenuStructure(TMenuKind, const std::shared_ptr<IEAAgent>&) override {
    return "\\item={" + FormatMenuItem("First", "First", true, false, false) + "}\\item={" +
           FormatMenuSeparator("Line") + "}\\item={" + FormatMenuItem("Second", "Sec;ond", true, false, true) + "}";
  }
  bool ExecuteMenuCommand(const std::string& name, const std::shared_ptr<IEAAgent>& context, TMenuKind kind) override {
    TAction::ExecuteMenuCommand(name, context, kind);
    gJournal->MenuCommands.push_back(name);
    return ExecuteOperation("A", context);
  }
  using TAction::RestoreWindowPos;
  using TAction::StoreWindowPos;

 protected:
  void AddOperations() override {
    static const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < Count; ++i) GetOperations().Add(CreateOperation(names[i], names[i], "", names[i], 0));
    SetCurrentOperation(GetOperations().GetItems(0));
    SetNextOperation(GetOperations().GetItems(1));
  }
  bool DoExecute(const std::string& name, const std::shared_ptr<IEAAgent>&) override {
    if (name == "FAIL") throw std::runtime_error("bad; worse");
    if (name == "REFUSE") return false;
    gJournal->Runs.push_back(name);
    return true;
  }
  void SendLogLine(const std::string& line) override { gJournal->LogLines.push_back(line); }
};
using TToggleAction = TTestAction<2>;
using TCycleAction = TTestAction<3>;

struct TCountingObserver : IEAObserver {
  void OnUpdate(const std::shared_ptr<IPublisher>&) override { ++gJournal->Updates; }
};

// A lag timer the test fires itself, with a clock that jumps to the timer's time.
struct TFakeClock {
  int Now = 0;
  int DueAt = -1;
  std::function<void()> Fire;
  bool Advance() {
    if (DueAt < 0) return false;
    Now = DueAt;
    DueAt = -1;
    Fire();
    return true;
  }
};
class TFakeLagTimer : public ILagTimer {
 public:
  TFakeLagTimer(TFakeClock& clock, std::function<void()> onTimer) : FClock(clock) { FClock.Fire = std::move(onTimer); }
  void Start(uint32_t ms) override { FClock.DueAt = FClock.Now + static_cast<int>(ms); }
  void Stop() override { FClock.DueAt = -1; }

 private:
  TFakeClock& FClock;
};
class TClockTrigger : public TTrigger {
 public:
  TFakeClock* Clock = nullptr;

 protected:
  std::unique_ptr<ILagTimer> CreateLagTimer(std::function<void()> onTimer) override {
    return std::make_unique<TFakeLagTimer>(*Clock, std::move(onTimer));
  }
};

class HookActions : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterActivatorClasses();
    gJournal = &FJournal;
    SetEventLogEnabled(true);
    FExtender = std::make_shared<TFakeExtender>(FWindow.hwnd());
  }
  void TearDown() override {
    for (auto& t : FExtender->Triggers->Items) {
      t->DetachWindow();
      t->Unbind();
      t->Done();
    }
    for (auto& a : FExtender->Actions->Items) {
      a->DetachWindow();
      a->Done();
    }
    SetEventLogEnabled(false);
    gJournal = nullptr;
  }

  template <class T>
  std::shared_ptr<T> AddAction(const std::string& name, bool attach = true) {
    auto action = TAbstractObject::Create<T>("\\name=" + name);
    action->Init(FExtender);
    action->Bind();
    if (attach) action->AttachWindow();
    FExtender->Actions->Items.push_back(action);
    return action;
  }
  template <class T = TTrigger>
  std::shared_ptr<T> AddTrigger(const std::string& params) {
    auto trigger = TAbstractObject::Create<T>(params);
    FExtender->Triggers->Items.push_back(trigger);
    return trigger;
  }
  template <class T>
  void Start(const std::shared_ptr<T>& trigger) {
    trigger->Init(FExtender);
    trigger->Bind();
    trigger->AttachWindow();
  }
  std::shared_ptr<IEAAgent> Agent(const std::string& params) {
    return std::dynamic_pointer_cast<IEAAgent>(CreateItemByClassName(params, "agent"));
  }
  std::string WindowHex() const {
    char text[24];
    std::snprintf(text, sizeof(text), "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(FWindow.hwnd())));
    return text;
  }

  TJournal FJournal;
  TestWindow FWindow{TestWindow::Options{"ZqActionTestWindow", "actions", WS_OVERLAPPEDWINDOW, 0, RECT{50, 50, 350, 250},
                                         nullptr, true}};
  std::shared_ptr<TFakeExtender> FExtender;
};

std::string Names(const std::shared_ptr<IOperation>& current, const std::shared_ptr<IOperation>& next) {
  return (current ? current->GetName() : "-") + "/" + (next ? next->GetName() : "-");
}

TEST_F(HookActions, NextOperationTogglesAndCycles) {
  auto toggle = AddAction<TToggleAction>("Toggle");
  auto cycle = AddAction<TCycleAction>("Cycle");
  EXPECT_EQ(toggle->GetLastAppliedOperationName(), "A");
  const struct {
    std::shared_ptr<TAction> action;
    std::vector<std::string> states;  // current/next after each ExecuteNextOperation
  } cases[] = {{toggle, {"B/A", "A/B", "B/A"}}, {cycle, {"B/C", "C/A", "A/B"}}};
  for (const auto& c : cases) {
    for (const auto& expected : c.states) {
      ASSERT_TRUE(c.action->ExecuteNextOperation(nullptr));
      EXPECT_EQ(Names(c.action->GetCurrentOperation(), c.action->GetNextOperation()), expected);
    }
  }
  // A name that is no operation still does its work, and leaves current and next alone.
  ASSERT_TRUE(toggle->ExecuteOperation("COMMAND", nullptr));
  EXPECT_EQ(Names(toggle->GetCurrentOperation(), toggle->GetNextOperation()), "B/A");
  EXPECT_EQ(toggle->GetLastAppliedOperationName(), "COMMAND");
}

TEST_F(HookActions, ContextsDecideWhatARunChanges) {
  auto action = AddAction<TToggleAction>("Toggle");
  auto observer = std::make_shared<TCountingObserver>();
  action->GetPublisher()->Attach(observer);
  const auto plain = Agent("\\name=plain");
  const auto transient = Agent("\\name=brief\\transient=True");
  const auto overriding = Agent("\\name=over\\overridable_context=-1");

  // Transient: runs and notifies, but keeps current, next and the operation's last context.
  ASSERT_TRUE(action->ExecuteOperation("B", transient));
  EXPECT_EQ(Names(action->GetCurrentOperation(), action->GetNextOperation()), "A/B");
  EXPECT_EQ(action->GetOperations().GetItems("B")->GetLastContext(), nullptr);
  EXPECT_EQ(FJournal.Updates, 1);

  ASSERT_TRUE(action->ExecuteOperation("B", plain));
  EXPECT_EQ(action->GetOperations().GetItems("B")->GetLastContext(), plain);
  FJournal.LogLines.clear();
  // An overridable context gives way to the operation's last context, and the log names that one.
  ASSERT_TRUE(action->ExecuteOperation("B", overriding));
  EXPECT_EQ(action->GetOperations().GetItems("B")->GetLastContext(), plain);
  ASSERT_EQ(FJournal.LogLines.size(), 1u);
  EXPECT_EQ(FJournal.LogLines[0], "Test rule;ZqActionTestWindow;" + WindowHex() + ";TTestToggleAction;B;plain;\\name=plain");
  // Without operation (no last context) the overridable context stays.
  ASSERT_TRUE(action->ExecuteOperation("A", overriding));
  EXPECT_EQ(action->GetOperations().GetItems("A")->GetLastContext(), overriding);
  EXPECT_EQ(FJournal.Updates, 4);
}

TEST_F(HookActions, DisabledOrDetachedActionsRefuseRunsUnlessAsked) {
  auto detached = AddAction<TToggleAction>("Detached", false);
  EXPECT_FALSE(detached->ExecuteOperation("B", nullptr));
  EXPECT_FALSE(detached->ExecuteNextOperation(Agent("\\name=x")));
  EXPECT_TRUE(FJournal.Runs.empty());
  EXPECT_TRUE(FJournal.LogLines.empty());
  EXPECT_TRUE(detached->ExecuteOperation("B", Agent("\\name=x\\ignore_enabled_state=1")));
  EXPECT_EQ(FJournal.Runs, std::vector<std::string>{"B"});

  auto action = AddAction<TToggleAction>("Toggle");
  auto observer = std::make_shared<TCountingObserver>();
  action->GetPublisher()->Attach(observer);
  action->SetEnabled(false);
  action->SetEnabled(false);  // no change: no second notification
  EXPECT_EQ(FJournal.Updates, 1);
  EXPECT_FALSE(action->ExecuteOperation("A", nullptr));
}

TEST_F(HookActions, FailuresKeepStateAndAreLogged) {
  auto action = AddAction<TToggleAction>("Toggle");
  const auto agent = Agent("\\name=clicker");
  EXPECT_FALSE(action->ExecuteOperation("FAIL", agent));
  EXPECT_EQ(Names(action->GetCurrentOperation(), action->GetNextOperation()), "A/B");
  EXPECT_EQ(action->GetLastAppliedOperationName(), "FAIL");
  ASSERT_EQ(FJournal.LogLines.size(), 1u);
  EXPECT_EQ(FJournal.LogLines[0], "Test rule;ZqActionTestWindow;" + WindowHex() +
                                      ";TTestToggleAction;FAIL;clicker;\\name=clicker;{bad| worse}");
  // A plain refusal writes nothing unless the policy says so.
  FJournal.LogLines.clear();
  EXPECT_FALSE(action->ExecuteOperation("REFUSE", nullptr));
  EXPECT_TRUE(FJournal.LogLines.empty());
  action->SetLoggingPolicy(TLoggingPolicy::lpLogAnyway);
  EXPECT_FALSE(action->ExecuteOperation("REFUSE", nullptr));
  ASSERT_EQ(FJournal.LogLines.size(), 1u);
  EXPECT_EQ(FJournal.LogLines[0], "Test rule;ZqActionTestWindow;" + WindowHex() + ";TTestToggleAction;REFUSE;-;-");
  action->SetLoggingPolicy(TLoggingPolicy::lpSkipAnyway);
  EXPECT_TRUE(action->ExecuteOperation("B", nullptr));
  EXPECT_EQ(FJournal.LogLines.size(), 1u);
}

TEST_F(HookActions, HoverEffectRecordsRunsAndAppliesThemWhenRemoved) {
  auto action = AddAction<TToggleAction>("Toggle");
  EXPECT_FALSE(action->RemoveHoverEffect(nullptr)) << "no hover in force";
  ASSERT_TRUE(action->ApplyHoverEffect("B", nullptr));
  EXPECT_EQ(action->GetHoverOperationName(), "B");
  EXPECT_EQ(Names(action->GetCurrentOperation(), action->GetNextOperation()), "A/B");
  FJournal.Runs.clear();
  // A click during the hover is only recorded...
  EXPECT_TRUE(action->ExecuteNextOperation(nullptr));
  EXPECT_TRUE(FJournal.Runs.empty());
  EXPECT_EQ(action->GetLastAppliedOperationName(), "B");
  // ...and applied when the hover ends.
  EXPECT_TRUE(action->RemoveHoverEffect(nullptr));
  EXPECT_EQ(FJournal.Runs, std::vector<std::string>{"B"});
  EXPECT_EQ(action->GetHoverOperationName(), "");
  EXPECT_FALSE(action->RemoveHoverEffect(nullptr));
}

TEST_F(HookActions, LocalizedCaptionsAndStoredPositions) {
  // Message fields: 4-byte length, then the bytes (name, value, name, value).
  auto field = [](const std::string& s) {
    const uint32_t n = static_cast<uint32_t>(s.size());
    return std::string(reinterpret_cast<const char*>(&n), 4) + s;
  };
  const std::string fields = field("A_Caption") + field("Always on top") + field("Other") + field("text");
  std::string hex;
  for (unsigned char c : fields) {
    char two[3];
    std::snprintf(two, sizeof(two), "%02X", c);
    hex += two;
  }
  auto action = TAbstractObject::Create<TToggleAction>("\\name=Toggle\\localized_params=" + hex);
  EXPECT_EQ(action->GetOperations().GetItems("A")->GetCaption(), "Always on top");
  EXPECT_EQ(action->GetOperations().GetItems("B")->GetCaption(), "B");
  EXPECT_EQ(action->GetLocalizedParam("other", "none"), "text");
  EXPECT_EQ(action->GetLocalizedParam("missing", "none"), "none");

  auto attached = AddAction<TToggleAction>("Stored");
  EXPECT_FALSE(attached->RestoreWindowPos(true, true));
  attached->StoreWindowPos();
  RECT before{};
  ::GetWindowRect(FWindow.hwnd(), &before);
  ::SetWindowPos(FWindow.hwnd(), nullptr, 0, 0, 200, 120, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(attached->RestoreWindowPos(false, false)) << "stored, but nothing restored";
  RECT after{};
  ::GetWindowRect(FWindow.hwnd(), &after);
  EXPECT_EQ(after.right - after.left, 200);
  EXPECT_FALSE(attached->RestoreWindowPos(true, true)) << "the stored position was forgotten";
}

TEST_F(HookActions, NotifyRequestReachesOnlyTheAddressedActions) {
  auto first = AddAction<TToggleAction>("First");
  auto second = AddAction<TToggleAction>("Second");
  auto cycle = AddAction<TCycleAction>("Cycle");
  auto observer = std::make_shared<TCountingObserver>();
  first->GetPublisher()->Attach(observer);
  const UINT service = RegisterSharedMessages().ServiceMessage;
  TMessage toSecond{service, svcNotifyObservers, reinterpret_cast<LPARAM>(static_cast<TAction*>(second.get())), 0};
  EXPECT_FALSE(first->BeforeMessage(toSecond));
  EXPECT_TRUE(second->BeforeMessage(toSecond));
  TMessage toClass{service, svcNotifyObservers, first->ClassIdentity(), 0};
  EXPECT_TRUE(first->BeforeMessage(toClass));
  EXPECT_TRUE(second->BeforeMessage(toClass));
  EXPECT_FALSE(cycle->BeforeMessage(toClass));
  TMessage otherCode{service, svcPing, first->ClassIdentity(), 0};
  EXPECT_FALSE(first->BeforeMessage(otherCode));
  EXPECT_EQ(FJournal.Updates, 1);
  // Attached message-handler actions are registered with the window handler.
  EXPECT_EQ(FExtender->Handlers.size(), 3u);
}

TEST_F(HookActions, TriggerRunsItsAgentsInOrderAndTheLogNamesThem) {
  auto action = AddAction<TToggleAction>("Toggle");
  auto trigger = AddTrigger(
      "\\name=Trig\\agent={\\type=agent\\name=first\\action_name=Toggle}"
      "\\agent={\\type=agent\\name=second\\action_name=toggle\\action_kind=Concrete\\operation_name=A}"
      "\\agent={\\type=agent\\name=third\\action_name=Missing}\\agent={\\type=agent\\name=first}"
      "\\agent={\\type=NOSUCHAGENT\\name=fourth}\\agent={\\name=untyped}");
  Start(trigger);
  ASSERT_EQ(trigger->GetAgents().GetCount(), 3) << "duplicate names, unknown types and untyped agents are left out";
  trigger->ExecuteActions();
  EXPECT_EQ(FJournal.Runs, (std::vector<std::string>{"B", "A"}));
  ASSERT_EQ(FJournal.LogLines.size(), 2u);
  EXPECT_EQ(FJournal.LogLines[0], "Test rule;ZqActionTestWindow;" + WindowHex() +
                                      ";TTestToggleAction;B;Trig.first;\\type=agent\\name=first");
  // Agents observe their action: a run notifies both agents of "Toggle" (the missing action's
  // agent observes nothing).
  EXPECT_EQ(action->GetPublisher()->GetObservers().GetCount(), 2);
  trigger->Unbind();
  EXPECT_EQ(action->GetPublisher()->GetObservers().GetCount(), 0);
  trigger->Bind();
}

TEST_F(HookActions, LaggedAgentsRunInOrderOfTheirLags) {
  AddAction<TToggleAction>("Toggle");
  auto trigger = AddTrigger<TClockTrigger>(
      "\\name=Lagged\\agent={\\type=agent\\name=zero\\action_name=Toggle\\action_kind=concrete\\operation_name=A}"
      "\\agent={\\type=agent\\name=slow\\action_name=Toggle\\action_kind=concrete\\operation_name=B\\lag_enabled=True\\lag_interval=300}"
      "\\agent={\\type=agent\\name=quick\\action_name=Toggle\\action_kind=concrete\\operation_name=C\\lag_enabled=-1\\lag_interval=100}"
      "\\agent={\\type=agent\\name=never\\action_name=Toggle\\action_kind=concrete\\operation_name=NEVER\\lag_interval=-1}"
      "\\agent={\\type=agent\\name=off\\action_name=Toggle\\action_kind=concrete\\operation_name=OFF\\lag_enabled=false\\lag_interval=500}");
  TFakeClock clock;
  trigger->Clock = &clock;
  Start(trigger);
  std::vector<std::string> timeline;
  trigger->ExecuteActions();
  auto record = [&] {
    for (const auto& run : FJournal.Runs) timeline.push_back(run + "@" + std::to_string(clock.Now));
    FJournal.Runs.clear();
  };
  record();
  while (clock.Advance()) record();
  EXPECT_EQ(timeline, (std::vector<std::string>{"A@0", "OFF@0", "C@100", "B@300"}));

  // A new firing before the last lag starts every lag afresh.
  timeline.clear();
  trigger->ExecuteActions();
  record();
  ASSERT_TRUE(clock.Advance());  // 100 ms later
  record();
  trigger->ExecuteActions();
  record();
  while (clock.Advance()) record();
  EXPECT_EQ(timeline, (std::vector<std::string>{"A@300", "OFF@300", "C@400", "A@400", "OFF@400", "C@500", "B@700"}));

  // The "never" agent still runs when executed directly.
  const auto never = trigger->GetAgents().GetItems(3);
  ASSERT_EQ(never->GetName(), "never");
  EXPECT_EQ(never->GetLagInterval(), -1);
  never->Execute();
  EXPECT_EQ(FJournal.Runs, std::vector<std::string>{"NEVER"});
}

bool gMarker = false;
void CALLBACK MarkerTimer(HWND, UINT, UINT_PTR, DWORD) {
  gMarker = true;
}

constexpr char kTimedTrigger[] =
    "\\name=Timed\\agent={\\type=agent\\name=now\\action_name=Cycle\\action_kind=concrete\\operation_name=A}"
    "\\agent={\\type=agent\\name=later\\action_name=Cycle\\action_kind=concrete\\operation_name=C"
    "\\lag_enabled=1\\lag_interval=60}"
    "\\agent={\\type=agent\\name=soon\\action_name=Cycle\\action_kind=concrete\\operation_name=B"
    "\\lag_enabled=1\\lag_interval=20}";

// Pumps until a timer of this thread, started now, has fired: a lag shorter than it has long
// passed by then.
void PumpPast(UINT ms) {
  gMarker = false;
  const UINT_PTR id = ::SetTimer(nullptr, 0, ms, &MarkerTimer);
  ASSERT_TRUE(PumpUntil([&] { return gMarker; }));
  ::KillTimer(nullptr, id);
}

TEST_F(HookActions, TheRealLagTimerFiresInThisThread) {
  // Attached to an extender, the lag runs on a timer of its service window; before that on one
  // of the thread.
  AddAction<TCycleAction>("Cycle");
  for (const bool extenderTimers : {false, true}) {
    SCOPED_TRACE(extenderTimers ? "the extender's timer" : "a thread timer");
    if (extenderTimers) FExtender->UseTimers();
    FJournal.Runs.clear();
    auto trigger = AddTrigger(kTimedTrigger);
    Start(trigger);
    trigger->ExecuteActions();
    EXPECT_EQ(FJournal.Runs, std::vector<std::string>{"A"});
    ASSERT_TRUE(PumpUntil([&] { return FJournal.Runs.size() == 3; }));
    EXPECT_EQ(FJournal.Runs, (std::vector<std::string>{"A", "B", "C"}));
    if (extenderTimers) {
      EXPECT_EQ(FExtender->Timers->Count(), 1) << "one timer, taken again for every lag";
    }
    // Detached, the trigger drops its timer: a pending lag never runs.
    FJournal.Runs.clear();
    trigger->ExecuteActions();
    trigger->DetachWindow();
    PumpPast(150);
    EXPECT_EQ(FJournal.Runs, std::vector<std::string>{"A"});
    trigger->AttachWindow();
  }
}

TEST_F(HookActions, ALagPendingWhenTheExtenderDetachesNeverRunsAndTheFreedTimerIsNotTouched) {
  FExtender->UseTimers();
  AddAction<TCycleAction>("Cycle");
  auto trigger = AddTrigger(kTimedTrigger);
  Start(trigger);
  trigger->ExecuteActions();
  EXPECT_EQ(FJournal.Runs, std::vector<std::string>{"A"});
  FExtender->DropTimersAndServiceWindow();
  trigger->DetachWindow();
  PumpPast(150);
  EXPECT_EQ(FJournal.Runs, std::vector<std::string>{"A"});
}

TEST_F(HookActions, AgentParameters) {
  const struct {
    const char* kind;
    TActionKind expected;
  } kinds[] = {{"Concrete", TActionKind::ak_ConcreteOperation}, {"SHOW_UI", TActionKind::ak_ShowUI},
               {"next", TActionKind::ak_NextOperation}, {"other", TActionKind::ak_NextOperation}};
  for (const auto& k : kinds) EXPECT_EQ(Agent(std::string("\\action_kind=") + k.kind)->GetActionKind(), k.expected) << k.kind;

  // Set at run time, "action_name" changes the action and becomes a free parameter.
  const auto agent = Agent("\\name=a\\action_name=First\\Caption=48656C6C6F\\lag_enabled=0");
  EXPECT_EQ(agent->GetActionName(), "First");
  EXPECT_EQ(agent->GetParamString(), "\\name=a\\Caption=Hello");
  agent->SetParamValue("action_name", Variant("Second"));
  EXPECT_EQ(agent->GetActionName(), "Second");
  EXPECT_EQ(agent->GetParamString(), "\\name=a\\Caption=Hello\\action_name=Second");

  // A clone keeps the free parameters, the caption as text, and takes the modifications.
  const auto clone = agent->CloneModified("\\transient=1");
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetParamValue("Caption", Variant()).AsString(), "Hello");
  EXPECT_EQ(clone->GetParamValue("transient", Variant()).AsString(), "1");
  EXPECT_EQ(clone->GetActionName(), "Second");
  EXPECT_EQ(clone->GetOwner(), nullptr);
  const auto plain = Agent("\\name=p\\action_name=First")->CloneModified("\\transient=1");
  EXPECT_EQ(plain->GetActionName(), "") << "a creation parameter is no free parameter";
  EXPECT_EQ(plain->GetParamString(), "\\name=p\\transient=1");

  // "combo_agent" twice: the second list replaces the first; sub-agents are always plain agents.
  const auto combo = Agent("\\name=c\\combo_agent={\\agent={\\name=x}\\agent={\\name=y}}"
                           "\\combo_agent={\\agent={\\name=z\\type=NOSUCHAGENT}}");
  ASSERT_NE(combo->GetSubagents(), nullptr);
  ASSERT_EQ(combo->GetSubagents()->GetCount(), 1);
  EXPECT_EQ(combo->GetSubagents()->GetItems(0)->GetName(), "z");
}

TEST_F(HookActions, SpecialAgentIsKnownWhileBound) {
  AddAction<TToggleAction>("Toggle");
  auto trigger = AddTrigger("\\name=T\\agent={\\type=agent\\name=seven\\action_name=Toggle\\agent_id=7}");
  trigger->Init(FExtender);
  EXPECT_EQ(FExtender->GetSpecialAgent(7), nullptr);
  trigger->Bind();
  ASSERT_NE(FExtender->GetSpecialAgent(7), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<IEAAgent>(FExtender->GetSpecialAgent(7))->GetName(), "seven");
  trigger->Unbind();
  EXPECT_EQ(FExtender->GetSpecialAgent(7), nullptr);
  trigger->Done();
  FExtender->Triggers->Items.clear();
}

TEST_F(HookActions, ContextMenuFromStructureAnsweredByKeys) {
  auto action = AddAction<TToggleAction>("Toggle");
  auto trigger = AddTrigger("\\name=Button\\agent={\\type=agent\\name=menu\\action_name=Toggle\\action_kind=show_ui}");
  Start(trigger);
  ::SetForegroundWindow(FWindow.hwnd());
  // Once this thread's menu is up: down, down (over the separator), Enter.
  std::atomic<bool> sent{false};
  const DWORD menuThread = ::GetCurrentThreadId();
  std::thread keys([&] {
    for (int i = 0; i < 400 && !sent; ++i) {
      if (HWND menu = zqtest::OwnShownMenu(menuThread)) {
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) ::PostMessageA(menu, WM_KEYDOWN, key, 0);
        sent = true;
      }
      ::Sleep(25);  // polling for the menu window of another thread's modal loop
    }
  });
  trigger->GetAgents().GetItems(0)->Execute();
  keys.join();
  ASSERT_TRUE(sent);
  EXPECT_EQ(FJournal.MenuCommands, std::vector<std::string>{"Second"});
  ASSERT_FALSE(FJournal.LogLines.empty());
  EXPECT_NE(FJournal.LogLines.back().find(";A;Button.menu.CaptionButtonContextMenu;"), std::string::npos)
      << FJournal.LogLines.back();
  ASSERT_NE(action->GetPopupMenu(), nullptr);
  const TMenuItem* second = action->GetPopupMenu()->Items().Find("Second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Caption, "Sec;ond");
}

TEST(HookMenus, AlignPicturesAreCutFromTheLibraryBitmap) {
  TPopupMenu menu(nullptr);
  FillMenuFromStructure(&menu.Items(),
                        "\\image_list={\\mask_color=16777215\\width=18\\res_name=WINDOWALIGNIMAGES}"
                        "\\item={\\name=P0\\image_index=0}\\item={\\name=P8\\image_index=8}\\item={\\name=P9\\image_index=9}",
                        nullptr, 0);
  HMENU handle = menu.Handle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(::GetMenuItemCount(handle), 3);
  for (UINT i = 0; i < 3; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_BITMAP;
    ASSERT_TRUE(::GetMenuItemInfoA(handle, i, TRUE, &info));
    if (i < 2) {
      ASSERT_NE(info.hbmpItem, nullptr) << i;
      BITMAP bm{};
      ::GetObjectA(info.hbmpItem, sizeof(bm), &bm);
      EXPECT_EQ(bm.bmWidth, 18);
      EXPECT_EQ(bm.bmHeight, 18);
      // The corner is white in the strip: transparent here.
      std::vector<uint32_t> pixels(18 * 18);
      std::memcpy(pixels.data(), bm.bmBits, pixels.size() * 4);
      EXPECT_EQ(pixels[0] >> 24, 0u);
    } else {
      EXPECT_EQ(info.hbmpItem, nullptr) << "only nine pictures";
    }
  }
}

void CollectElement(void* userData, const std::wstring& name, int32_t role, int32_t, const RECT& rect, IAccessible* object,
                    int) {
  auto* names = static_cast<std::vector<std::string>*>(userData);
  if (object && rect.right > rect.left && rect.bottom > rect.top)
    names->push_back(std::string(name.begin(), name.end()) + ":" + std::to_string(role));
}

// Known difference: Wine's accessible objects for child windows (the children of a client area)
// answer get_accState with E_NOTIMPL, so a walk over a dialog's client area reports nothing
// there, while Windows reports the buttons. Under Wine the buttons' own client objects do
// answer, so the test walks the dialog and then each button from its own root.
TEST(HookAccessibility, WalkOverAWindowReportsItsButtons) {
  ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
  {
    TestWindow dialog(TestWindow::Options{"ZqAccTestDialog", "Walk me", WS_OVERLAPPEDWINDOW, 0, RECT{60, 60, 360, 260},
                                          nullptr, true});
    std::vector<HWND> buttons;
    for (const auto& [text, x] : {std::pair{"OK", 20}, std::pair{"Cancel", 120}})
      buttons.push_back(::CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x, 100, 80, 26,
                                          dialog.hwnd(), nullptr, nullptr, nullptr));
    PumpPending();
    std::vector<std::string> names;
    WalkAccessibleTree(dialog.hwnd(), 0, 1, &CollectElement, &names, false, false, false);
    for (HWND button : buttons) WalkAccessibleTree(button, 0, 0, &CollectElement, &names, true, false, false);
    auto has = [&](const std::string& prefix) {
      for (const auto& n : names)
        if (n.rfind(prefix, 0) == 0) return true;
      return false;
    };
    EXPECT_TRUE(has("OK:")) << ::testing::PrintToString(names);
    EXPECT_TRUE(has("Cancel:")) << ::testing::PrintToString(names);
    // A root index outside the table walks nothing.
    names.clear();
    WalkAccessibleTree(dialog.hwnd(), 3, 1, &CollectElement, &names, true, false, false);
    EXPECT_TRUE(names.empty());
  }
  ::CoUninitialize();
}

}  // namespace
