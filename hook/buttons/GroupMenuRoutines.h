// The parts of a caption-button group that need no window: its visibility, the names its menu
// gives the members' items ("ZZZ<member>_<item>"), and the member used last, which a failed
// menu command leaves as it was.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hook {

// Shown only when its own "visible" holds and at least one member's action exists and is enabled.
bool GroupVisible(bool ownVisible, const std::vector<bool>& memberActionsEnabled);

// Every "{\name=" of a member's menu-structure text becomes "{\name=ZZZ<index>_".
std::string PrefixGroupMenuNames(const std::string& text, int index);
// "ZZZ2_tray" -> member 2, item "tray"; false for a name without "_" or without a number.
bool ParseGroupMenuItemName(const std::string& name, int& index, std::string& item);

// The member (and its action) whose menu command ran last. The group observes the action while
// it is recorded; a command that fails puts back what it replaced.
template <class TMember, class TAction>
class TLastMemberChoice {
 public:
  using TObserve = std::function<void(const TAction&, bool observe)>;
  explicit TLastMemberChoice(TObserve observe) : FObserve(std::move(observe)) {}

  const TMember& Member() const { return FMember; }
  const TAction& Action() const { return FAction; }

  // Runs command with the member recorded as last; returns its result.
  bool Run(const TMember& member, const TAction& action, const std::function<bool()>& command) {
    const bool actionReplaced = !(action == FAction);
    const bool memberReplaced = !(member == FMember);
    const TAction previousAction = FAction;
    const TMember previousMember = FMember;
    if (actionReplaced) {
      FObserve(action, true);
      FAction = action;
    }
    if (memberReplaced) FMember = member;
    const bool ok = command();
    if (ok) {
      if (actionReplaced && !(previousAction == TAction())) FObserve(previousAction, false);
      return true;
    }
    if (actionReplaced) {
      FObserve(action, false);
      FAction = previousAction;
    }
    if (memberReplaced) FMember = previousMember;
    return false;
  }
  // Forgets the choice (its action stopped being enabled, or the group ends).
  void Clear(bool unobserve) {
    if (unobserve && !(FAction == TAction())) FObserve(FAction, false);
    FAction = TAction();
    FMember = TMember();
  }

 private:
  TObserve FObserve;
  TMember FMember{};
  TAction FAction{};
};

}  // namespace hook
