// Registration of the message, hover, ghost-interaction, hot-key, window-menu, synchronize and
// automation triggers and their agents.
#pragma once

namespace hook {

// Once per process; names already registered are left alone.
void RegisterTriggerClasses();

}  // namespace hook
