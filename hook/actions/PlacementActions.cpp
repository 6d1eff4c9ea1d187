#include "hook/actions/PlacementActions.h"

#include <mutex>

#include "hook/actions/AlignWindowAction.h"
#include "hook/actions/MaximizeToDesktopAction.h"
#include "hook/actions/MoveToMonitorAction.h"
#include "hook/actions/ResizeWindowAction.h"
#include "hook/core/ItemBase.h"
#include "hook/support/HookWinFuncs.h"

namespace hook {

void RegisterPlacementActions() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterItemClass<TMoveToMonitorAction>("MOVETOMONITORACTION");
    RegisterItemClass<TMaximizeToDesktopAction>("MAXIMIZETODESKTOPACTION");
    RegisterItemClass<TResizeWindowAction>("RESIZEWINDOWACTION");
    RegisterItemClass<TAlignWindowAction>("ALIGNWINDOWACTION");
  });
}

}  // namespace hook
