#include "hook/actions/StateAndCommandActions.h"

#include <windows.h>
#include <commctrl.h>

#include <mutex>

#include "hook/actions/CenterRequestActions.h"
#include "hook/actions/ComboAction.h"
#include "hook/actions/CommandActions.h"
#include "hook/actions/DesktopZOrderActions.h"
#include "hook/actions/GhostWindowAction.h"
#include "hook/actions/TransparentWindowAction.h"
#include "hook/actions/WindowRollupAction.h"
#include "hook/buttons/HotKeysTrigger.h"
#include "hook/buttons/WindowMenuTrigger.h"
#include "hook/core/ItemBase.h"

namespace hook {

void RegisterStateAndCommandActions() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterItemClass<TWindowRollupAction>("WINDOWROLLUPACTION");
    RegisterItemClass<TTransparentWindowAction>("TRANSPARENTWINDOWACTION");
    RegisterItemClass<TGhostWindowAction>("GHOSTWINDOWACTION");
    RegisterItemClass<TComboAction>("COMBOACTION");
    RegisterItemClass<TSendToBottomAction>("SENDTOBOTTOMACTION");
    RegisterItemClass<TPinToDesktopAction>("PINTODESKTOPACTION");
    RegisterItemClass<TShellExecuteAction>("SHELLEXECUTEACTION");
    RegisterItemClass<TCopyPasteAction>("COPYPASTEACTION");
    RegisterItemClass<TChangeProgramPriorityAction>("CHANGEPROGRAMPRIORITYACTION");
    RegisterItemClass<TChangeWindowIconAction>("CHANGEWINDOWICONACTION");
    RegisterItemClass<TQuickSettingsAction>("QUICKSETTINGSACTION");
    RegisterItemClass<TRunMacroAction>("RUNMACROACTION");
    RegisterItemClass<TRuleSettingsAction>("RULESETTINGSACTION");
    // Rules give the rule-settings commands their own window-menu and hot-key triggers.
    RegisterItemClass<TEAWindowMenuTrigger>("RULESETTINGSWMTRIGGER");
    RegisterItemClass<THotKeysTrigger>("RULESETTINGSHKTRIGGER");
    RegisterItemClass<TSendMaximizeMessageAction>("SENDMAXIMIZEMESSAGEACTION");
    RegisterItemClass<TSendMinimizeMessageAction>("SENDMINIMIZEMESSAGEACTION");
    RegisterItemClass<TShowDisabledButtonsAction>("SHOWDISABLEDBUTTONSACTION");
    RegisterItemClass<TSpecialInactiveScrollSpeedAction>("SPECIALINACTIVESCROLLSPEEDACTION");
    RegisterItemClass<TCompatibilityInactivateScrollAction>("COMPATIBILITYINACTIVESCROLLACTION");
    RegisterItemClass<TDisableDragToScrollAction>("DISABLEDRAGTOSCROLLACTION");
  });
}

}  // namespace hook
