#include "hook/actions/SnapActions.h"

#include <mutex>

#include "hook/actions/AeroSnapAction.h"
#include "hook/actions/SnapWindowAction.h"
#include "hook/actions/StandaloneSnap.h"
#include "hook/actions/StretchWindowAction.h"
#include "hook/core/ItemBase.h"

namespace hook {

void RegisterSnapActions() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterItemClass<TSnapWindowAction>("SNAPWINDOWACTION");
    RegisterItemClass<TAeroSnapAction>("AEROSNAPACTION");
    RegisterItemClass<TStretchWindowAction>("STRETCHWINDOWACTION");
    // The edge icon's drag snaps to borders and windows through the snapping action.
    SetStandaloneSnapFactory(&CreateStandaloneSnapAction);
  });
}

}  // namespace hook
