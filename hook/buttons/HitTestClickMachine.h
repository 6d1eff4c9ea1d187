// The click decisions of the frame hot-spot trigger without windows: which agents a mouse
// message of the frame matches, when a single click waits for a possible double click, and when
// the window's own system menu is held back for a right double click on the caption. The host
// (the trigger, or a test) gives the agents' keys, the key state of a message, the clock and the
// two timers, and runs the agents.
#pragma once

#include <cstdint>

namespace hook {

// What an agent of the trigger asks for: "hot_spot", "modifiers" and "doubleclick".
struct TClickAgentKeys {
  int32_t HotSpot = 2;
  int32_t Modifiers = 2;
  bool DoubleClick = false;
};

class IClickMachineHost {
 public:
  virtual ~IClickMachineHost() = default;
  // The button and key flags of a mouse message and whether it is a double click.
  virtual void KeyStateOf(uint32_t message, int32_t& modifiers, bool& isDoubleClick) = 0;
  virtual int AgentCount() = 0;
  // May raise when a value is no number or Boolean.
  virtual TClickAgentKeys AgentKeys(int index) = 0;
  // Runs the agents whose keys are the current click's (the machine's CurrentClickMatches).
  virtual void ExecuteActions() = 0;
  virtual uint32_t TickCount() = 0;
  virtual uint32_t DoubleClickTime() = 0;
  virtual void StartButtonUpTimer(uint32_t milliseconds) = 0;
  virtual void StopButtonUpTimer() = 0;
  virtual void StartSysMenuTimer(uint32_t milliseconds) = 0;
  virtual void StopSysMenuTimer() = 0;
  // Asks the window to show its system menu at the screen point packed in lParam.
  virtual void ShowSystemMenu(intptr_t lParam) = 0;
};

class THitTestClickMachine {
 public:
  explicit THitTestClickMachine(IClickMachineHost& host) : FHost(host) {}

  // Whether an agent asks for this message's keys on HotSpot (and, with CheckDoubleClick, its
  // single or double click). With CaptionRightDoubleClick every agent is looked at, and it tells
  // whether one asks for a right double click on the caption.
  bool AnyAgentMatches(uint32_t message, int32_t hotSpot, bool checkDoubleClick,
                       bool* captionRightDoubleClick = nullptr);
  // A non-client button message (press, release or double click) with its hit-test code in
  // wParam; true when the window must not see it.
  bool OnNcMouseMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // A click reported from outside on hot spot 22; true when an agent took it.
  bool OnRemoteHotSpotClick(uint32_t mouseMessage);
  void OnButtonUpTimer();
  void OnSysMenuTimer();
  // Whether an agent with these keys belongs to the click being handled.
  bool CurrentClickMatches(const TClickAgentKeys& keys) const {
    return keys.HotSpot == FCurrentHotSpot && keys.Modifiers == FCurrentModifiers &&
           keys.DoubleClick == FDoubleClick;
  }
  bool NeedShowSysMenu() const { return FNeedShowSysMenu; }

 private:
  IClickMachineHost& FHost;
  int32_t FCurrentHotSpot = 0;
  int32_t FCurrentModifiers = 0;
  bool FDoubleClick = false;
  bool FNeedShowSysMenu = false;
  intptr_t FSysMenuPos = 0;
  bool FIgnoreNextButtonUp = false;
  uint32_t FDblClkTime = 0;
};

// Mouse messages by number, so that the machine needs no window headers.
namespace click_messages {
constexpr uint32_t kNcMouseMove = 0xA0, kNcLButtonDown = 0xA1, kNcLButtonUp = 0xA2, kNcLButtonDblClk = 0xA3,
                   kNcRButtonDown = 0xA4, kNcRButtonUp = 0xA5, kNcRButtonDblClk = 0xA6, kNcMButtonDown = 0xA7,
                   kNcMButtonUp = 0xA8, kNcMButtonDblClk = 0xA9;
constexpr uint32_t kLButtonDown = 0x201, kMButtonDblClk = 0x209;
// Hit-test codes.
constexpr int32_t kHtCaption = 2, kHtSysMenu = 3, kHtMinButton = 8, kHtMaxButton = 9, kHtLeft = 10,
                  kHtBottomRight = 17, kHtClose = 20, kHtHelp = 21, kHtRemote = 22;
}  // namespace click_messages

}  // namespace hook
