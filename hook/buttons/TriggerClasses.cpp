#include "hook/buttons/TriggerClasses.h"

#include "hook/buttons/AutomationTrigger.h"
#include "hook/buttons/CaptionButtonGroup.h"
#include "hook/buttons/HotKeysTrigger.h"
#include "hook/buttons/HoverTriggers.h"
#include "hook/buttons/MessageActivators.h"
#include "hook/buttons/SynchronizeActionsTrigger.h"
#include "hook/buttons/WindowMenuTrigger.h"

namespace hook {

void RegisterTriggerClasses() {
  RegisterMessageTriggerClasses();
  RegisterHoverTriggerClasses();
  RegisterHotKeysTriggerClasses();
  RegisterWindowMenuTriggerClasses();
  RegisterSynchronizeActionsClasses();
  RegisterAutomationTriggerClass();
  RegisterCaptionButtonGroupClasses();
}

}  // namespace hook
