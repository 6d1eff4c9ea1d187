#include "model/uModelLoadClasses.h"

#include <memory>
#include <mutex>

#include "uicore/BOM_UI_Classes.h"
#include "model/uActions.h"
#include "model/uCaptionButtonTriggers.h"
#include "model/uComboActionOptions.h"
#include "model/uConditions.h"
#include "model/uDefaultWindowRuleConditions.h"
#include "model/uHotKeysOptions.h"
#include "model/uListOptions.h"
#include "model/uMouseOptions.h"
#include "model/uOptions.h"
#include "model/uRegistryOptions.h"
#include "model/uSystemExclusions.h"
#include "model/uWindowRules.h"
#include "modelbase/uAgents.h"
#include "objectmodel/core/BOMTemplates.h"

namespace {

struct TRegistration {
  const char* TypeName;
  TAbstractObjectFactory Factory;
};

template <class T>
TRegistration Row(const char* name) {
  return {name, [] { return std::static_pointer_cast<TAbstractObject>(std::make_shared<T>()); }};
}

const std::vector<TRegistration>& CommonTable() {
  static const std::vector<TRegistration> table = {
      Row<TAeroSnapAction>("AEROSNAPACTION"),
      Row<TAlignWindowAction>("ALIGNWINDOWACTION"),
      Row<TAltMinimizeAction>("ALTMINIMIZEACTION"),
      Row<TChangeProgramPriorityAction>("CHANGEPROGRAMPRIORITYACTION"),
      Row<TChangeWindowIconAction>("CHANGEWINDOWICONACTION"),
      Row<TComboAction>("COMBOACTION"),
      Row<TCompatibilityInactiveScrollAction>("COMPATIBILITYINACTIVESCROLLACTION"),
      Row<TCopyPasteAction>("COPYPASTEACTION"),
      Row<TDisableDragToScrollAction>("DISABLEDRAGTOSCROLLACTION"),
      Row<TGhostWindowAction>("GHOSTWINDOWACTION"),
      Row<TMaximizeToDesktopAction>("MAXIMIZETODESKTOPACTION"),
      Row<TMoveToMonitorAction>("MOVETOMONITORACTION"),
      Row<TPinToDesktopAction>("PINTODESKTOPACTION"),
      Row<TQuickSettingsAction>("QUICKSETTINGSACTION"),
      Row<TResizeWindowAction>("RESIZEWINDOWACTION"),
      Row<TRuleSettingsAction>("RULESETTINGSACTION"),
      Row<TRunMacroAction>("RUNMACROACTION"),
      Row<TSendMaximizeMessageAction>("SENDMAXIMIZEMESSAGEACTION"),
      Row<TSendMinimizeMessageAction>("SENDMINIMIZEMESSAGEACTION"),
      Row<TSendToBottomAction>("SENDTOBOTTOMACTION"),
      Row<TShellExecuteAction>("SHELLEXECUTEACTION"),
      Row<TShowDisabledButtonsAction>("SHOWDISABLEDBUTTONSACTION"),
      Row<TSnapWindowAction>("SNAPWINDOWACTION"),
      Row<TSpecialInactiveScrollSpeedAction>("SPECIALINACTIVESCROLLSPEEDACTION"),
      Row<TStayOnTopAction>("STAYONTOPACTION"),
      Row<TStretchWindowAction>("STRETCHWINDOWACTION"),
      Row<TTransparentWindowAction>("TRANSPARENTWINDOWACTION"),
      Row<TWindowRollupAction>("WINDOWROLLUPACTION"),
      Row<TCaptionButtonAgents>("CAPTIONBUTTONAGENTS"),
      Row<TCaptionButtonAgent>("CAPTIONBUTTONAGENT"),
      Row<TCaptionButtonGroupAgent>("CAPTIONBUTTONGROUPAGENT"),
      Row<TShowDisabledButtonsAgent>("SHOWDISABLEDBUTTONSAGENT"),
      Row<TCaptionButtonTrigger>("CAPTIONBUTTONTRIGGER"),
      Row<TMessageAgent>("MESSAGEAGENT"),
      Row<TWMCreateMessageTrigger>("WMCREATEMESSAGETRIGGER"),
      Row<TWMDestroyMessageTrigger>("WMDESTROYMESSAGETRIGGER"),
      Row<TWMNCHitTestMessageAgent>("WMNCHITTESTMESSAGEAGENT"),
      Row<TWMNCHitTestMessageTrigger>("WMNCHITTESTMESSAGETRIGGER"),
      Row<TMessageAgent>("RUNMACROAGENT"),
      Row<TGhostInteractionTrigger>("GHOSTINTERACTIONTRIGGER"),
      Row<TWindowMenuAgent>("WINDOWMENUAGENT"),
      Row<TWindowMenuTrigger>("WINDOWMENUTRIGGER"),
      Row<THotKeysAgent>("HOTKEYSAGENT"),
      Row<THotKeysTrigger>("HOTKEYSTRIGGER"),
      Row<TSynchronizeActionsAgent>("SYNCHRONIZEACTIONSAGENT"),
      Row<TSynchronizeActionsTrigger>("SYNCHRONIZEACTIONSTRIGGER"),
      Row<TAutomationTrigger>("AUTOMATIONTRIGGER"),
      Row<TComboAgents>("COMBOAGENTS"),
      Row<TResizeActionOptions>("RESIZEACTIONOPTIONS"),
      Row<TResizeActionOptionsItem>("RESIZEACTIONOPTIONSITEM"),
      Row<THotKeysTriggerOptions>("HOTKEYSTRIGGEROPTIONS"),
      Row<THotKeysTriggerOptionsItem>("HOTKEYSTRIGGEROPTIONSITEM"),
      Row<TCaptionButtonsOptions>("CAPTIONBUTTONSOPTIONS"),
      Row<TGhostWindowOptions>("GHOSTWINDOWOPTIONS"),
      Row<TPluginsOptions>("PLUGINSOPTIONS"),
      Row<TPluginOptions>("PLUGINOPTIONS"),
      Row<TPluginOptions>("PREVIEWSERVICEPLUGINOPTIONS"),
      Row<TPluginOptions>("LOGCONSOLEWINDOWPLUGINOPTIONS"),
      Row<TTransparentWindowOptions>("TRANSPARENTWINDOWOPTIONS"),
      Row<TWindowRollupOptions>("WINDOWROLLUPOPTIONS"),
      Row<TMoveToMonitorOptions>("MOVETOMONITOROPTIONS"),
      Row<TShellExecuteOptionsItem>("SHELLEXECUTEOPTIONSITEM"),
      Row<TShellExecuteOptions>("SHELLEXECUTEOPTIONS"),
      Row<TWindowMenuOptions>("WINDOWMENUOPTIONS"),
      Row<TWindowMenuOptionsItem>("WINDOWMENUOPTIONSITEM"),
      Row<TWindowSnappingOptions>("WINDOWSNAPPINGOPTIONS"),
      Row<TMouseOptions>("MOUSEOPTIONS"),
      Row<TMouseOptionsItem>("MOUSEOPTIONSITEM"),
      Row<TAlignOptions>("ALIGNACTIONOPTIONS"),
      Row<TComboActionOptions>("COMBOACTIONOPTIONS"),
      Row<TComboActionOptionsItem>("COMBOACTIONOPTIONSITEM"),
  };
  return table;
}

}  // namespace

void RegisterModelLoadClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const auto& row : CommonTable()) RegisterObjectClass(row.TypeName, row.Factory);
  });
}

std::vector<std::string> ModelLoadTypeNames() {
  std::vector<std::string> names;
  for (const auto& row : CommonTable()) names.push_back(row.TypeName);
  return names;
}

void RegisterWindowRuleModelClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIFrameworkClasses();
    RegisterTemplateLibraryClass();
    RegisterAgentClasses();
    RegisterWindowRuleClasses();
    RegisterConditionClasses();
    RegisterDefaultWindowRuleConditionsClass();
    RegisterCriterionClasses();
    RegisterSystemExclusionClasses();
    RegisterTriggerListClass();
    RegisterActionListClass();
    RegisterTransparentWindowOnInactivateAgentClass();
    RegisterOptionsClasses();
    RegisterModelLoadClasses();
  });
}

const std::vector<std::string>& RuleModelTypeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list = {"BL",          "WINDOWRULE",  "WINDOWRULES",
                                     "DEFAULTWINDOWRULE", "condition", "conditions",
                                     "DEFAULTWINDOWRULECONDITIONS", "criterions", "WINDOWCLASSNAMECRITERION",
                                     "WINDOWCAPTIONCRITERION", "WINDOWFILENAMECRITERION", "SYSTEMEXCLUSIONS",
                                     "SYSTEMEXCLUSIONSCONDITIONS", "triggers", "actions",
                                     "TRANSPARENTWINDOWONINACTIVATEAGENT", "agent", "agents"};
    for (const auto& row : CommonTable()) list.push_back(row.TypeName);
    return list;
  }();
  return names;
}

const std::vector<std::string>& KnownUnregisteredTypeNames() {
  static const std::vector<std::string> names = {
      // Triggers of the template without a class here (the mouse-hover trigger is only a base).
      "SCMINIMIZEMESSAGETRIGGER", "SPLITWINDOWWMCREATEMESSAGETRIGGER", "WMACTIVATEWINDOWMESSAGETRIGGER",
      "WMINACTIVATEWINDOWMESSAGETRIGGER", "SCDEFAULTMESSAGETRIGGER", "WINDOWMOVINGHOVERTRIGGER",
      "WINDOWSIZINGHOVERTRIGGER", "ROLLUPDOWNTRIGGER", "MOUSEHOVERTRIGGER",
      // Agents.
      "MOVETODIVISIONRECTAGENT", "SAVESIZEPOSAGENT", "MOVETOVIRTUALDESKTOPAGENT",
      // Actions.
      "BLOCKVISIBILITYACTION", "CENTERTOPOINTACTION", "CHANGEMOUSECURSORACTION", "CHANGEPROGRAMAFFINITYACTION",
      "CHANGEWINDOWSTYLEACTION", "CHANGEWINDOWTITLEACTION", "CLIPMOUSEACTION", "CLIPBOARDACTION",
      "CLOSEQUERYACTION", "CLOSEWINDOWACTION", "COORDINATEDSIZINGACTION", "DELAYACTION",
      "ROVIVODOVEDOVIACTION", "IGNOREDEACTIVATIONACTION", "MINMAXSIZEACTION", "MIRRORINGCONTROLACTION",
      "MOVETODIVISIONRECTACTION", "MOVETOVIRTUALDESKTOPACTION", "PLACEMENTRESTRICTIONSACTION",
      "RECENTFOLDERSACTION", "REMOVEFROMTASKBARACTION", "RUNMODEACTION", "SAVESIZEPOSACTION",
      "SWITCHAUDIODEVICEACTION", "SYSTEMCOMMANDACTION"};
  return names;
}
