// Registers the state and command actions under their type names (once per process).
#pragma once

namespace hook {

void RegisterStateAndCommandActions();

}  // namespace hook
