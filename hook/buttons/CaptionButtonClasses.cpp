#include "hook/buttons/CaptionButtonClasses.h"

#include "hook/actions/StayOnTopAction.h"
#include "hook/buttons/CaptionButtonAgent.h"
#include "hook/buttons/CaptionButtonTrigger.h"
#include "hook/buttons/TriggerClasses.h"
#include "hook/core/ItemBase.h"

namespace hook {

void RegisterCaptionButtonClasses() {
  if (!FindItemClass("CAPTIONBUTTONTRIGGER")) RegisterItemClass<TEACaptionButtonTrigger>("CAPTIONBUTTONTRIGGER");
  if (!FindItemClass("CAPTIONBUTTONAGENT")) RegisterItemClass<TEACaptionButtonAgent>("CAPTIONBUTTONAGENT");
  RegisterStayOnTopActionClass();
  // The other triggers of the caption unit and their agents.
  RegisterTriggerClasses();
}

}  // namespace hook
