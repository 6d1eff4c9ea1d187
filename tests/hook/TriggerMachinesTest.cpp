// The decisions of the frame-click, hover, synchronize and automation triggers, of the
// caption-button group and of the title-bar measurement without windows: a fake host gives the agents, the held keys, the clock
// and the timers, and records what ran.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "hook/buttons/AutomationRoutines.h"
#include "hook/buttons/GroupMenuRoutines.h"
#include "hook/buttons/HitTestClickMachine.h"
#include "hook/buttons/MouseHoverMachine.h"
#include "hook/buttons/SynchronizeRoutines.h"
#include "hook/buttons/TitleBarMeasure.h"

namespace {

using namespace hook;
using namespace hook::click_messages;

// One-shot timers on a fake clock: Advance fires each due timer in time order.
class TFakeTimers {
 public:
  void Start(int id, uint32_t ms) { FDue[id] = FNow + ms; }
  void Stop(int id) { FDue.erase(id); }
  bool Running(int id) const { return FDue.count(id) != 0; }
  uint32_t Now() const { return FNow; }
  template <class Fire>
  void Advance(uint32_t ms, Fire fire) {
    const uint32_t end = FNow + ms;
    for (;;) {
      int next = -1;
      for (const auto& [id, due] : FDue)
        if (due <= end && (next < 0 || due < FDue[next])) next = id;
      if (next < 0) break;
      FNow = FDue[next];
      FDue.erase(next);
      fire(next);
    }
    FNow = end;
  }

 private:
  uint32_t FNow = 1000;
  std::map<int, uint32_t> FDue;
};

// ---- clicks on the frame

class TClickHost : public IClickMachineHost {
 public:
  enum { kButtonUp, kSysMenu };
  std::vector<TClickAgentKeys> Agents;
  int32_t HeldKeys = 0;  // 4 Shift, 8 Control
  std::vector<std::vector<int>> Runs;  // the agents of each ExecuteActions
  std::vector<intptr_t> MenusShown;
  TFakeTimers Timers;
  THitTestClickMachine Machine{*this};

  void KeyStateOf(uint32_t message, int32_t& modifiers, bool& isDoubleClick) override {
    const uint32_t kind = message >= kLButtonDown ? (message - kLButtonDown) : (message - kNcLButtonDown);
    const int32_t buttons[] = {1, 2, 16};
    modifiers = buttons[kind / 3] | HeldKeys;
    isDoubleClick = kind % 3 == 2;
  }
  int AgentCount() override { return static_cast<int>(Agents.size()); }
  TClickAgentKeys AgentKeys(int index) override { return Agents[static_cast<size_t>(index)]; }
  void ExecuteActions() override {
    std::vector<int> ran;
    for (size_t i = 0; i < Agents.size(); ++i)
      if (Machine.CurrentClickMatches(Agents[i])) ran.push_back(static_cast<int>(i));
    Runs.push_back(ran);
  }
  uint32_t TickCount() override { return Timers.Now(); }
  uint32_t DoubleClickTime() override { return 500; }
  void StartButtonUpTimer(uint32_t ms) override { Timers.Start(kButtonUp, ms); }
  void StopButtonUpTimer() override { Timers.Stop(kButtonUp); }
  void StartSysMenuTimer(uint32_t ms) override { Timers.Start(kSysMenu, ms); }
  void StopSysMenuTimer() override { Timers.Stop(kSysMenu); }
  void ShowSystemMenu(intptr_t lParam) override { MenusShown.push_back(lParam); }

  bool Send(uint32_t message, int32_t hotSpot, intptr_t lParam = 0) {
    return Machine.OnNcMouseMessage(message, static_cast<uintptr_t>(hotSpot), lParam);
  }
  void Wait(uint32_t ms) {
    Timers.Advance(ms, [this](int id) {
      if (id == kButtonUp) Machine.OnButtonUpTimer();
      if (id == kSysMenu) Machine.OnSysMenuTimer();
    });
  }
};

TEST(HitTestClickMachine, SingleAndDoubleClickOnTheMinimizeButton) {
  // Agent 0: left click on the minimize button; agent 1: left double click there.
  const std::vector<TClickAgentKeys> agents = {{kHtMinButton, 1, false}, {kHtMinButton, 1, true}};
  {
    SCOPED_TRACE("single click: the first agent, after the double-click time");
    TClickHost host;
    host.Agents = agents;
    EXPECT_TRUE(host.Send(kNcLButtonDown, kHtMinButton));  // the press never reaches the button
    EXPECT_TRUE(host.Send(kNcLButtonUp, kHtMinButton));
    EXPECT_TRUE(host.Runs.empty());
    host.Wait(499);
    EXPECT_TRUE(host.Runs.empty());
    host.Wait(1);
    EXPECT_EQ(host.Runs, (std::vector<std::vector<int>>{{0}}));
  }
  {
    SCOPED_TRACE("double click: only the second agent, the closing up swallowed");
    TClickHost host;
    host.Agents = agents;
    EXPECT_TRUE(host.Send(kNcLButtonDown, kHtMinButton));
    EXPECT_TRUE(host.Send(kNcLButtonUp, kHtMinButton));
    host.Wait(200);
    EXPECT_TRUE(host.Send(kNcLButtonDblClk, kHtMinButton));
    EXPECT_TRUE(host.Send(kNcLButtonUp, kHtMinButton));
    host.Wait(2000);
    EXPECT_EQ(host.Runs, (std::vector<std::vector<int>>{{1}}));
  }
}

TEST(HitTestClickMachine, RightClicksOnTheCaption) {
  const TClickAgentKeys plainAgent;  // no parameters: a plain right click on the caption
  struct Case {
    const char* what;
    std::vector<TClickAgentKeys> agents;
    int32_t held;
    bool pressHandled, releaseHandled;
    size_t runs;
  } cases[] = {
      {"the default agent runs at the release; neither message reaches the window", {plainAgent}, 0, true, true, 1},
      {"Shift+right reaches the window unchanged", {plainAgent}, 4, false, false, 0},
      {"Control+right agent with Control held", {{kHtCaption, 10, false}}, 8, true, true, 1},
      {"an agent of another spot takes nothing", {{kHtSysMenu, 2, false}}, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TClickHost host;
    host.Agents = c.agents;
    host.HeldKeys = c.held;
    EXPECT_EQ(host.Send(kNcRButtonDown, kHtCaption), c.pressHandled);
    EXPECT_EQ(host.Send(kNcRButtonUp, kHtCaption), c.releaseHandled);
    host.Wait(1000);
    EXPECT_EQ(host.Runs.size(), c.runs);
    EXPECT_TRUE(host.MenusShown.empty());
  }
}

TEST(HitTestClickMachine, LeftPressOnTheCaptionAlwaysReachesTheWindow) {
  TClickHost host;
  host.Agents = {{kHtCaption, 1, false}};
  EXPECT_FALSE(host.Send(kNcLButtonDown, kHtCaption));
  EXPECT_TRUE(host.Send(kNcLButtonUp, kHtCaption));
  EXPECT_EQ(host.Runs, (std::vector<std::vector<int>>{{0}}));
}

TEST(HitTestClickMachine, RightDoubleClickAgentHoldsBackTheSystemMenu) {
  const intptr_t releasePoint = (200 << 16) | 100;
  {
    SCOPED_TRACE("a single right click shows the system menu after the double-click time at the release");
    TClickHost host;
    host.Agents = {{kHtCaption, 2, true}};
    EXPECT_TRUE(host.Send(kNcRButtonDown, kHtCaption));
    EXPECT_TRUE(host.Send(kNcRButtonUp, kHtCaption, releasePoint));
    EXPECT_TRUE(host.MenusShown.empty());
    host.Wait(500);
    EXPECT_EQ(host.MenusShown, std::vector<intptr_t>{releasePoint});
    EXPECT_TRUE(host.Runs.empty());
  }
  {
    SCOPED_TRACE("a right double click runs the agent and shows no menu");
    TClickHost host;
    host.Agents = {{kHtCaption, 2, true}};
    host.Send(kNcRButtonDown, kHtCaption);
    host.Send(kNcRButtonUp, kHtCaption, releasePoint);
    host.Wait(100);
    EXPECT_TRUE(host.Send(kNcRButtonDblClk, kHtCaption));
    EXPECT_TRUE(host.Send(kNcRButtonUp, kHtCaption, releasePoint));
    host.Wait(2000);
    EXPECT_TRUE(host.MenusShown.empty());
    EXPECT_EQ(host.Runs, (std::vector<std::vector<int>>{{0}}));
  }
}

TEST(HitTestClickMachine, AnyAgentMatchesLooksAtEveryAgentForTheCaptionDoubleClick) {
  TClickHost host;
  // The first agent matches a right press on the caption; the right-double agent comes later.
  host.Agents = {{kHtCaption, 2, false}, {kHtSysMenu, 1, false}, {kHtCaption, 2, true}};
  bool captionRightDouble = false;
  EXPECT_TRUE(host.Machine.AnyAgentMatches(kNcRButtonDown, kHtCaption, false, &captionRightDouble));
  EXPECT_TRUE(captionRightDouble);
  EXPECT_TRUE(host.Machine.AnyAgentMatches(kNcRButtonDblClk, kHtCaption, true));
  EXPECT_FALSE(host.Machine.AnyAgentMatches(kNcMButtonUp, kHtCaption, true));
  // A remote click on spot 22.
  host.Agents.push_back({kHtRemote, 1, false});
  EXPECT_TRUE(host.Machine.OnRemoteHotSpotClick(kNcLButtonUp));
  EXPECT_FALSE(host.Machine.OnRemoteHotSpotClick(kNcRButtonUp));
  EXPECT_EQ(host.Runs, (std::vector<std::vector<int>>{{3}}));
}

// ---- hover effects

class THoverHost : public IHoverMachineHost {
 public:
  enum { kHover, kLeave };
  std::vector<THoverAgentLags> Agents;
  std::vector<bool> IsHoverAgent;  // false: an agent of another class
  bool Inside = false, Active = false;
  std::vector<std::string> Log;  // "+0", "-1": effect of agent 0 applied, of agent 1 removed
  TFakeTimers Timers;
  TMouseHoverMachine Machine{*this};

  int AgentCount() override { return static_cast<int>(Agents.size()); }
  THoverAgentLags* AgentLags(int index) override {
    const auto i = static_cast<size_t>(index);
    return i < IsHoverAgent.size() && !IsHoverAgent[i] ? nullptr : &Agents[i];
  }
  void ApplyEffect(int index) override { Log.push_back("+" + std::to_string(index)); }
  void RemoveEffect(int index) override { Log.push_back("-" + std::to_string(index)); }
  bool IsMouseInside() override { return Inside; }
  bool IsMouseOutside() override { return !Inside; }
  bool IsWindowActiveForHover() override { return Active; }
  void StartHoverTimer(uint32_t ms) override { Timers.Start(kHover, ms); }
  void StopHoverTimer() override { Timers.Stop(kHover); }
  void StartLeaveTimer(uint32_t ms) override { Timers.Start(kLeave, ms); }
  void StopLeaveTimer() override { Timers.Stop(kLeave); }

  // Time passes in 100 ms checks, as the trigger's check timer runs.
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) {
      Timers.Advance(100, [this](int id) {
        if (id == kHover) Machine.ApplyDueHoverEffects();
        if (id == kLeave) Machine.RemoveDueHoverEffects();
      });
      Machine.HandleHoverEvent(THoverEvent::heCheck);
    }
  }
  void Move() { Machine.HandleHoverEvent(THoverEvent::heMouseMove); }
};

THoverAgentLags Lags(bool hoverOn, int32_t hover, bool leaveOn = false, int32_t leave = 0) {
  THoverAgentLags lags;
  lags.HoverLagEnabled = hoverOn;
  lags.HoverLagInterval = hover;
  lags.LeaveLagEnabled = leaveOn;
  lags.LeaveLagInterval = leave;
  return lags;
}

TEST(MouseHoverMachine, DisabledHoverLagAppliesOnTheFirstMove) {
  THoverHost host;
  host.Agents = {Lags(false, 500)};
  host.Inside = true;
  host.Move();
  EXPECT_EQ(host.Log, std::vector<std::string>{"+0"});
  EXPECT_EQ(host.Machine.GetState(), TMouseTriggerState::mts_WaitLeave);
}

TEST(MouseHoverMachine, LagsZeroAndThreeHundredThenLeavingEarly) {
  THoverHost host;
  host.Agents = {Lags(true, 0), Lags(true, 300)};
  host.Inside = true;
  host.Move();
  EXPECT_EQ(host.Log, std::vector<std::string>{"+0"});
  host.Inside = false;
  host.Ticks(1);  // 100 ms later the check sees the mouse gone
  host.Ticks(5);
  EXPECT_EQ(host.Log, (std::vector<std::string>{"+0", "-0"}));
  EXPECT_EQ(host.Machine.GetState(), TMouseTriggerState::mts_WaitEnter);
  {
    SCOPED_TRACE("staying in: the second agent three checks later");
    THoverHost stay;
    stay.Agents = {Lags(true, 0), Lags(true, 300)};
    stay.Inside = true;
    stay.Move();
    stay.Ticks(2);
    EXPECT_EQ(stay.Log, std::vector<std::string>{"+0"});
    stay.Ticks(1);
    EXPECT_EQ(stay.Log, (std::vector<std::string>{"+0", "+1"}));
  }
}

TEST(MouseHoverMachine, OutAndBackInWithinTheLeaveLagKeepsTheEffect) {
  THoverHost host;
  host.Agents = {Lags(false, 0, true, 300)};
  host.Inside = true;
  host.Move();
  host.Inside = false;
  host.Ticks(2);  // left; the removal waits 300 ms
  EXPECT_EQ(host.Machine.GetState(), TMouseTriggerState::mts_Removing);
  host.Inside = true;
  host.Move();
  host.Ticks(10);
  EXPECT_EQ(host.Log, std::vector<std::string>{"+0"});  // neither removed nor applied again
  host.Inside = false;
  host.Ticks(5);
  EXPECT_EQ(host.Log, (std::vector<std::string>{"+0", "-0"}));
}

TEST(MouseHoverMachine, ActivationAndTheActiveWindow) {
  {
    SCOPED_TRACE("over the active window nothing applies");
    THoverHost host;
    host.Agents = {Lags(false, 0)};
    host.Inside = host.Active = true;
    host.Move();
    host.Ticks(3);
    EXPECT_TRUE(host.Log.empty());
  }
  {
    SCOPED_TRACE("activation removes an applied effect at once, without its leave lag");
    THoverHost host;
    host.Agents = {Lags(false, 0, true, 1000)};
    host.Inside = true;
    host.Move();
    host.Machine.HandleHoverEvent(THoverEvent::heActivation);
    EXPECT_EQ(host.Log, (std::vector<std::string>{"+0", "-0"}));
    EXPECT_EQ(host.Machine.GetState(), TMouseTriggerState::mts_WaitEnter);
  }
  {
    SCOPED_TRACE("without the inactive-only rule the active window is entered too");
    THoverHost host;
    host.Machine.EnabledOnlyIfInactive = false;
    host.Agents = {Lags(false, 0)};
    host.Inside = host.Active = true;
    host.Ticks(1);  // a window without mouse messages: the check enters
    EXPECT_EQ(host.Log, std::vector<std::string>{"+0"});
  }
}

TEST(MouseHoverMachine, AgentsOfAnotherClassArePassedOver) {
  THoverHost host;
  host.Agents = {Lags(false, 0), Lags(false, 0)};
  host.IsHoverAgent = {false, true};
  host.Inside = true;
  host.Move();
  host.Inside = false;
  host.Ticks(1);
  EXPECT_EQ(host.Log, (std::vector<std::string>{"+1", "-1"}));
}

// ---- synchronized actions

TEST(SynchronizeRoutines, FollowingTheSourceAction) {
  TOperationNameMap map;
  map.Parse("ROLLUP=TOPMOST;UNROLL = _restore_;broken;=x;y=;WRAPPED={NORMAL}");
  EXPECT_EQ(map.GetCount(), 3);
  struct Case {
    const char* what;
    bool forced;
    const char* hover;
    const char* applied;
    const char* own;
    const char* stored;
    bool run;
    const char* operation;
    int32_t lag;
    const char* newStored;
  } cases[] = {
      {"mapped: runs with the lag, remembers the own state", false, "", "ROLLUP", "NORMAL", "", true, "TOPMOST", 250,
       "NORMAL"},
      {"restore: back to the remembered one at once", false, "", "UNROLL", "TOPMOST", "NORMAL", true, "NORMAL", 0, ""},
      {"restore with nothing remembered sits out", false, "", "UNROLL", "TOPMOST", "", false, "", -1, ""},
      {"target already in force sits out", false, "", "ROLLUP", "TOPMOST", "X", false, "", -1, "X"},
      {"unmapped source operation sits out", false, "", "OTHER", "NORMAL", "", false, "", -1, ""},
      {"forced sync follows the hover effect", true, "ROLLUP", "UNROLL", "NORMAL", "", true, "TOPMOST", 250, "NORMAL"},
      {"without forced sync the hover effect is ignored", false, "ROLLUP", "WRAPPED", "TOPMOST", "", true, "NORMAL",
       250, "TOPMOST"},
      {"names ignore case", false, "", "rollup", "NORMAL", "", true, "TOPMOST", 250, "NORMAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TSynchronizeStep step = DecideSynchronization(map, c.forced, c.hover, c.applied, c.own, c.stored, 250);
    EXPECT_EQ(step.Run, c.run);
    EXPECT_EQ(step.Lag, c.lag);
    if (c.run) {
      EXPECT_EQ(step.OperationName, c.operation);
    }
    EXPECT_EQ(step.StoredLastOperationName, c.newStored);
  }
}

// ---- automation requests

TEST(AutomationRoutines, OnlyNamedActionsAndOperationsRun) {
  struct Case {
    const char* text;
    bool allowed;
  } cases[] = {
      {"MESSAGEAGENT{\\action_name=WindowRollup\\action_kind=concrete\\operation_name=WINDOWROLLUP}", true},
      {"MESSAGEAGENT{\\action_name=MoveToMonitor\\action_kind=concrete\\operation_name=MOVETOMONITOR"
       "\\monitor_index=2\\monitor_indexing_mode=}",
       true},
      {"MESSAGEAGENT{\\action_name=AeroSnap\\action_kind=concrete\\operation_name=SNAPTORECT\\snap_kind=3"
       "\\monitor_index=1\\Caption=4142\\transient=True}",
       true},
      // A program and its arguments, a sub-agent, another class, or no operation: refused.
      {"MESSAGEAGENT{\\action_name=Run\\action_kind=concrete\\operation_name=RUN\\filename=cmd.exe}", false},
      {"MESSAGEAGENT{\\action_name=Run\\action_kind=concrete\\operation_name=RUN\\PARAMS=/c}", false},
      {"MESSAGEAGENT{\\action_name=A\\action_kind=concrete\\operation_name=B\\combo_agent={\\agent=x}}", false},
      {"HOTKEYSAGENT{\\action_name=A\\action_kind=concrete\\operation_name=B}", false},
      {"MESSAGEAGENT{\\action_name=A\\action_kind=concrete}", false},
      {"MESSAGEAGENT{\\action_name=A\\operation_name=B}", false},  // next operation: not named
      {"MESSAGEAGENT{\\action_name=A\\action_kind=concrete\\operation_name=B", false},  // unclosed
      {"MESSAGEAGENT", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CheckAutomationAgentText(c.text).Allowed, c.allowed);
  }
}

// ---- caption-button groups

TEST(GroupMenuRoutines, VisibilityNeedsItsOwnFlagAndAnEnabledMember) {
  struct Case {
    bool own;
    std::vector<bool> members;
    bool visible;
  } cases[] = {
      {true, {false, false}, false},  // every member's action disabled: hidden although "visible"
      {true, {false, true}, true},
      {false, {true, true}, false},  // a hidden group stays hidden
      {true, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupVisible(c.own, c.members), c.visible);
}

TEST(GroupMenuRoutines, MemberItemNamesAndTheirReading) {
  EXPECT_EQ(PrefixGroupMenuNames("\\item={\\name=tray\\caption=T}\\item={\\name=edge}", 2),
            "\\item={\\name=ZZZ2_tray\\caption=T}\\item={\\name=ZZZ2_edge}");
  EXPECT_EQ(PrefixGroupMenuNames("", 0), "");
  struct Case {
    const char* name;
    bool ok;
    int index;
    const char* item;
  } cases[] = {
      {"ZZZ0_tray", true, 0, "tray"},   {"ZZZ12_a_b", true, 12, "a_b"}, {"ZZZ_tray", false, -1, "tray"},
      {"ZZZx_tray", false, -1, "tray"}, {"tray", false, -1, ""},        {"ZZZ-1_tray", false, -1, "tray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int index = 99;
    std::string item;
    EXPECT_EQ(ParseGroupMenuItemName(c.name, index, item), c.ok);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(item, c.item);
  }
}

TEST(GroupMenuRoutines, FailedCommandPutsBackTheLastMember) {
  std::vector<std::string> observed;  // "+action" / "-action"
  TLastMemberChoice<int, std::string> last([&observed](const std::string& action, bool on) {
    observed.push_back((on ? "+" : "-") + action);
  });
  EXPECT_TRUE(last.Run(1, "tray", [] { return true; }));
  EXPECT_EQ(last.Member(), 1);
  EXPECT_EQ(last.Action(), "tray");
  {
    SCOPED_TRACE("another member and action fail: both come back, the new action is let go");
    EXPECT_FALSE(last.Run(2, "edge", [] { return false; }));
    EXPECT_EQ(last.Member(), 1);
    EXPECT_EQ(last.Action(), "tray");
    EXPECT_EQ(observed, (std::vector<std::string>{"+tray", "+edge", "-edge"}));
  }
  {
    SCOPED_TRACE("the recorded member fails again: nothing changes");
    observed.clear();
    EXPECT_FALSE(last.Run(1, "tray", [] { return false; }));
    EXPECT_EQ(last.Member(), 1);
    EXPECT_EQ(last.Action(), "tray");
    EXPECT_TRUE(observed.empty());
  }
  {
    SCOPED_TRACE("success with another action: the old one is let go");
    EXPECT_TRUE(last.Run(0, "edge", [] { return true; }));
    EXPECT_EQ(observed, (std::vector<std::string>{"+edge", "-tray"}));
    EXPECT_EQ(last.Member(), 0);
  }
}

// ---- title-bar measurement

TEST(TitleBarMeasure, ButtonGroupsAndTheFreeSpaceBetweenThem) {
  const auto rect = [](int32_t l, int32_t r) { return TBandRect{l, 0, r, 30}; };
  struct Case {
    const char* what;
    std::vector<TBandRect> rects;
    int32_t width;
    bool split;
    int32_t right, left;
  } cases[] = {
      {"tabs, a wide gap, the window's three buttons", {rect(10, 200), rect(210, 240), rect(700, 745), rect(745, 790),
                                                        rect(790, 835)}, 30, true, 240, 700},
      {"a gap narrower than the width joins two controls", {rect(10, 200), rect(220, 260)}, 30, false, 0, 0},
      {"a gap just wider splits them", {rect(10, 200), rect(231, 260)}, 30, true, 200, 231},
      {"order does not matter", {rect(700, 745), rect(10, 100), rect(400, 420)}, 10, true, 420, 700},
      {"one rectangle is one group", {rect(10, 20)}, 10, false, 0, 0},
      {"nothing", {}, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t right = 0, left = 0;
    EXPECT_EQ(SplitButtonGroups(c.rects, c.width, right, left), c.split);
    if (c.split) {
      EXPECT_EQ(right, c.right);
      EXPECT_EQ(left, c.left);
    }
  }
}

TEST(TitleBarMeasure, CheckIntervalAndWalkDepth) {
  struct Interval {
    uint32_t duration;
    bool office;
    uint32_t next;
  } intervals[] = {{120, false, 1200}, {20, false, 500}, {20, true, 1000}, {900, false, 5000}, {0, false, 500},
                   {500, true, 5000},  {499, true, 4990}, {UINT32_MAX, false, 5000}};
  for (const Interval& c : intervals) EXPECT_EQ(NextAccessibilityCheckInterval(c.duration, c.office), c.next);
  struct Depth {
    bool chromium;
    const char* host;
    uint32_t major, minor;
    int depth;
  } depths[] = {{false, "firefox.exe", 120, 0, 4}, {true, "slack.exe", 4, 19, 9},  {true, "slack.exe", 4, 20, 10},
                {true, "slack.exe", 3, 0, 0},      {true, "chrome.exe", 75, 0, 7}, {true, "chrome.exe", 74, 0, 0},
                {true, "msedge.exe", 120, 0, 7},   {true, "vivaldi.exe", 3, 0, 14}, {true, "opera.exe", 90, 0, 9},
                {true, "opera.exe", 89, 0, 0},     {true, "brave.exe", 120, 0, 0}};
  for (const Depth& c : depths) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(ClientWalkDepth(c.chromium, c.host, c.major, c.minor), c.depth);
  }
}

}  // namespace
