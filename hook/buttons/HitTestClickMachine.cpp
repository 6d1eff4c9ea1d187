#include "hook/buttons/HitTestClickMachine.h"

namespace hook {

using namespace click_messages;

bool THitTestClickMachine::AnyAgentMatches(uint32_t message, int32_t hotSpot, bool checkDoubleClick,
                                           bool* captionRightDoubleClick) {
  if (captionRightDoubleClick) *captionRightDoubleClick = false;
  int32_t modifiers = 0;
  bool isDouble = false;
  FHost.KeyStateOf(message, modifiers, isDouble);
  bool matched = false;
  const int count = FHost.AgentCount();
  for (int i = 0; i < count; ++i) {
    const TClickAgentKeys keys = FHost.AgentKeys(i);
    if (keys.HotSpot == hotSpot && keys.Modifiers == modifiers && (!checkDoubleClick || keys.DoubleClick == isDouble))
      matched = true;
    if (captionRightDoubleClick && keys.HotSpot == kHtCaption && keys.Modifiers == 2 && keys.DoubleClick)
      *captionRightDoubleClick = true;
    if (matched && (!captionRightDoubleClick || *captionRightDoubleClick)) break;
  }
  return matched;
}

bool THitTestClickMachine::OnNcMouseMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const auto hotSpot = static_cast<int32_t>(wParam);
  switch (message) {
    case kNcLButtonDown:
      // Only a claimed press of a system button is kept from the window (it would press the
      // button); presses on the caption and borders always reach it.
      if (hotSpot == kHtMinButton || hotSpot == kHtMaxButton || hotSpot == kHtClose || hotSpot == kHtHelp)
        return AnyAgentMatches(message, hotSpot, false);
      return false;
    case kNcRButtonDown: {
      if (hotSpot == 0) return false;
      bool captionRightDouble = false;
      const bool handled = AnyAgentMatches(message, hotSpot, false, &captionRightDouble);
      if (handled && captionRightDouble && hotSpot == kHtCaption) FNeedShowSysMenu = true;
      return handled;
    }
    case kNcLButtonUp:
    case kNcLButtonDblClk:
    case kNcRButtonUp:
    case kNcRButtonDblClk:
    case kNcMButtonUp:
    case kNcMButtonDblClk:
      break;
    default:
      return false;
  }
  const bool isDoubleMessage = message == kNcLButtonDblClk || message == kNcRButtonDblClk || message == kNcMButtonDblClk;
  if (isDoubleMessage) {
    FHost.StopButtonUpTimer();
    FIgnoreNextButtonUp = true;
    FDblClkTime = FHost.TickCount();
  } else if (FIgnoreNextButtonUp) {
    FIgnoreNextButtonUp = false;
    const int32_t elapsed = static_cast<int32_t>(FHost.TickCount() - FDblClkTime);
    const int64_t distance = elapsed < 0 ? -static_cast<int64_t>(elapsed) : elapsed;
    // The up that ends a double click.
    if (distance < static_cast<int64_t>(FHost.DoubleClickTime())) return true;
  }
  FCurrentHotSpot = hotSpot;
  FHost.KeyStateOf(message, FCurrentModifiers, FDoubleClick);
  bool handled = false;
  const bool matched = AnyAgentMatches(message, FCurrentHotSpot, true);
  if (matched && !isDoubleMessage && AnyAgentMatches(message + 1, FCurrentHotSpot, true)) {
    // A double-click agent waits on the same spot and keys: the single click runs only when no
    // double click follows in time.
    FHost.StopButtonUpTimer();
    FHost.StartButtonUpTimer(FHost.DoubleClickTime());
    return true;
  }
  if (matched) {
    FHost.ExecuteActions();
    handled = true;
  }
  if (handled) {
    if (FNeedShowSysMenu && message == kNcRButtonDblClk) {
      FHost.StopSysMenuTimer();
      FNeedShowSysMenu = false;
    }
  } else if (FNeedShowSysMenu && message == kNcRButtonUp) {
    // The window's own menu for this click waits for a possible double click.
    handled = true;
    FSysMenuPos = lParam;
    FHost.StopSysMenuTimer();
    FHost.StartSysMenuTimer(FHost.DoubleClickTime());
  }
  return handled;
}

bool THitTestClickMachine::OnRemoteHotSpotClick(uint32_t mouseMessage) {
  if (!AnyAgentMatches(mouseMessage, kHtRemote, true)) return false;
  FCurrentHotSpot = kHtRemote;
  FHost.KeyStateOf(mouseMessage, FCurrentModifiers, FDoubleClick);
  FHost.ExecuteActions();
  return true;
}

void THitTestClickMachine::OnButtonUpTimer() {
  FHost.StopButtonUpTimer();
  FHost.ExecuteActions();
}

void THitTestClickMachine::OnSysMenuTimer() {
  FHost.StopSysMenuTimer();
  if (!FNeedShowSysMenu) return;
  FNeedShowSysMenu = false;
  FHost.ShowSystemMenu(FSysMenuPos);
}

}  // namespace hook
