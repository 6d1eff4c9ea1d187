// Registers the placing actions (move to monitor, maximize over monitors, resize, align) with
// the item classes, once per process.
#pragma once

namespace hook {

void RegisterPlacementActions();

}  // namespace hook
