#include "hook/buttons/MessageActivators.h"

#include <stdexcept>

#include "hook/core/ServiceCodes.h"
#include "hook/support/HookWinFuncs.h"
#include "hook/support/HostProcess.h"
#include "support/ScopedValue.h"
#include "support/SharedIdentifiers.h"
#include "support/Variants.h"

namespace hook {

namespace {

constexpr UINT kShowSystemMenuAt = 0x313;  // the system's own request to show the system menu at a point

bool IsServiceMessage(const TMessage& message, unsigned code) {
  return message.Msg == RegisterSharedMessages().ServiceMessage && message.WParam == code;
}

int32_t StrictInteger(const Variant& value) { return value.AsInteger(); }

bool StrictBoolean(const Variant& value) {
  if (value.IsBoolean()) return value.AsBoolean();
  if (const auto parsed = ParamTextToBoolean(value.AsString())) return *parsed;
  throw std::runtime_error("Not a Boolean: " + value.AsString());
}

}  // namespace

TClickAgentKeys ClickAgentKeysOf(const IEAAgent& agent) {
  TClickAgentKeys keys;
  keys.HotSpot = StrictInteger(agent.GetParamValue("hot_spot", Variant(2)));
  keys.Modifiers = StrictInteger(agent.GetParamValue("modifiers", Variant(2)));
  keys.DoubleClick = StrictBoolean(agent.GetParamValue("doubleclick", Variant(false)));
  return keys;
}

void TMessageTrigger::Initialize() {
  TTrigger::Initialize();
  FAgentClassName = "MESSAGEAGENT";
}

void TWMCreateMessageTrigger::AfterMessage(TMessage& message, bool) {
  // Only the library's own "attached" gets here: the extender drops one that another program
  // posted (see OwnServiceCodes.h), which would run the actions again.
  if (IsServiceMessage(message, svcWindowAttached)) ExecuteActions();
}

void TWMDestroyMessageTrigger::AttachWindow() {
  FRan = false;
  TMessageTrigger::AttachWindow();
}

void TWMDestroyMessageTrigger::DetachWindow() {
  const auto handler = GetWindowHandler();
  const HWND wnd = handler ? handler->GetWnd() : nullptr;
  // The extender lets go of a window that lives on (the rule was removed, the library stops):
  // that too ends the window for this rule, once. The extender has freed the timers of its
  // parts by now, so every agent runs at once.
  if (!FRan && wnd && ::IsWindow(wnd)) {
    FRan = true;
    const TScopedValue<bool> detaching(FDetaching, true);
    ExecuteActions();
  }
  TMessageTrigger::DetachWindow();
}

bool TWMDestroyMessageTrigger::BeforeMessage(TMessage& message) {
  bool end = message.Msg == WM_DESTROY;
  if (message.Msg == WM_CLOSE) {
    const auto handler = GetWindowHandler();
    end = (handler && handler->IsConsole()) || HostProcessFlags().IsConhost;
  }
  if (end && !FRan) {
    FRan = true;
    ExecuteActions();
  }
  return false;
}

void TWMDestroyMessageTrigger::ResetLagIntervals() {
  TMessageTrigger::ResetLagIntervals();
  if (!FDetaching) return;
  TAgents& agents = GetAgents();
  for (int i = 0; i < agents.GetCount(); ++i) {
    const auto agent = agents.GetItems(i);
    if (agent->GetCurrentLagInterval() > 0) agent->SetCurrentLagInterval(0);
  }
}

TWMNCHitTestMessageTrigger::TWMNCHitTestMessageTrigger() : FMachine(*this) {}

HWND TWMNCHitTestMessageTrigger::Wnd() const {
  const auto handler = GetWindowHandler();
  return handler ? handler->GetWnd() : nullptr;
}

void TWMNCHitTestMessageTrigger::AttachWindow() {
  TMessageTrigger::AttachWindow();
  if (const auto handler = GetWindowHandler())
    handler->Office2007SubclassingSubscribe(
        SelfRef<IOffice2007MenuBarMessageHandler>(static_cast<IOffice2007MenuBarMessageHandler*>(this)));
}

void TWMNCHitTestMessageTrigger::DetachWindow() {
  if (const auto handler = GetWindowHandler())
    handler->Office2007SubclassingUnsubscribe(
        SelfRef<IOffice2007MenuBarMessageHandler>(static_cast<IOffice2007MenuBarMessageHandler*>(this)));
  FSysMenuTimer.Reset();
  FMouseButtonUpTimer.Reset();
  TMessageTrigger::DetachWindow();
}

void TWMNCHitTestMessageTrigger::ResetLagIntervals() {
  TMessageTrigger::ResetLagIntervals();
  TAgents& agents = GetAgents();
  for (int i = 0; i < agents.GetCount(); ++i) {
    const auto agent = agents.GetItems(i);
    if (!FMachine.CurrentClickMatches(ClickAgentKeysOf(*agent))) agent->SetCurrentLagInterval(-1);
  }
}

void TWMNCHitTestMessageTrigger::KeyStateOf(uint32_t message, int32_t& modifiers, bool& isDoubleClick) {
  uint32_t flags = 0;
  isDoubleClick = false;
  MouseMessageToKeyState(message, flags, isDoubleClick);
  modifiers = static_cast<int32_t>(flags);
}

TClickAgentKeys TWMNCHitTestMessageTrigger::AgentKeys(int index) {
  return ClickAgentKeysOf(*GetAgents().GetItems(index));
}

void TWMNCHitTestMessageTrigger::StartButtonUpTimer(uint32_t milliseconds) {
  const auto weak = std::weak_ptr<IEATrigger>(SelfRef<IEATrigger>(static_cast<IEATrigger*>(this)));
  FMouseButtonUpTimer.Start(GetWindowHandler(), milliseconds, [this, weak] {
    if (const auto alive = weak.lock()) FMachine.OnButtonUpTimer();
  });
}

void TWMNCHitTestMessageTrigger::StartSysMenuTimer(uint32_t milliseconds) {
  const auto weak = std::weak_ptr<IEATrigger>(SelfRef<IEATrigger>(static_cast<IEATrigger*>(this)));
  FSysMenuTimer.Start(GetWindowHandler(), milliseconds, [this, weak] {
    if (const auto alive = weak.lock()) FMachine.OnSysMenuTimer();
  });
}

void TWMNCHitTestMessageTrigger::ShowSystemMenu(intptr_t lParam) {
  if (const HWND wnd = Wnd()) ::PostMessageW(wnd, kShowSystemMenuAt, 0, lParam);
}

bool TWMNCHitTestMessageTrigger::BeforeMessage(TMessage& message) {
  using namespace click_messages;
  if (message.Msg >= kNcLButtonDown && message.Msg <= kNcMButtonDblClk)
    return FMachine.OnNcMouseMessage(message.Msg, message.WParam, message.LParam);
  if (message.Msg >= kLButtonDown && message.Msg <= kMButtonDblClk) return HandleClientMouseMessage(message);
  if (IsServiceMessage(message, svcRemoteHotSpotClick)) {
    const auto mouseMessage = static_cast<uint32_t>(static_cast<uint64_t>(message.LParam) & 0xFFFFFFFFu);
    int32_t modifiers = 0;
    bool isDouble = false;
    KeyStateOf(mouseMessage, modifiers, isDouble);
    if (!FMachine.AnyAgentMatches(mouseMessage, kHtRemote, true)) return false;
    // The sender waits for nothing more.
    ::ReplyMessage(1);
    FMachine.OnRemoteHotSpotClick(mouseMessage);
    message.Result = 1;
    return true;
  }
  return false;
}

bool TWMNCHitTestMessageTrigger::HandleClientMouseMessage(TMessage& message) {
  using namespace click_messages;
  const HWND wnd = Wnd();
  POINT point{};
  if (!wnd || !::GetCursorPos(&point)) return false;
  auto hotSpot = static_cast<int32_t>(SendNcHitTest(wnd, point));
  if (hotSpot == 0) return false;
  if (hotSpot == HTCLIENT || hotSpot == HTCAPTION) {
    const int frame = GetFrameHitTest(point, wnd);
    if (frame >= kHtLeft && frame <= kHtBottomRight) hotSpot = frame;
  }
  if (hotSpot == HTCLIENT || hotSpot == HTCAPTION) {
    const int button = GetCaptionButtonHitTest(point, wnd);
    if (button != 0 && button != hotSpot) hotSpot = button;
  }
  const bool frameSpot = hotSpot == kHtCaption || hotSpot == kHtSysMenu ||
                         (hotSpot >= kHtMinButton && hotSpot <= kHtBottomRight) || hotSpot == kHtClose;
  if (!frameSpot) return false;
  // The non-client message of the same button and kind (0x201 becomes 0xA1).
  const uint32_t ncMessage = message.Msg - 352;
  if (!FMachine.OnNcMouseMessage(ncMessage, static_cast<uintptr_t>(hotSpot), MAKELPARAM(point.x, point.y))) return false;
  message.Result = 0;
  return true;
}

void RegisterMessageTriggerClasses() {
  if (!FindItemClass("MESSAGEAGENT")) RegisterItemClass<TMessageAgent>("MESSAGEAGENT");
  if (!FindItemClass("WMNCHITTESTMESSAGEAGENT")) RegisterItemClass<TMessageAgent>("WMNCHITTESTMESSAGEAGENT");
  if (!FindItemClass("WMCREATEMESSAGETRIGGER")) RegisterItemClass<TWMCreateMessageTrigger>("WMCREATEMESSAGETRIGGER");
  if (!FindItemClass("WMDESTROYMESSAGETRIGGER")) RegisterItemClass<TWMDestroyMessageTrigger>("WMDESTROYMESSAGETRIGGER");
  if (!FindItemClass("WMNCHITTESTMESSAGETRIGGER"))
    RegisterItemClass<TWMNCHitTestMessageTrigger>("WMNCHITTESTMESSAGETRIGGER");
}

}  // namespace hook
