// Registration of the message, hover, ghost-interaction, hot-key, window-menu, synchronize and
// automation triggers and their agents, and of
// the group, member and separator caption buttons.
#pragma once

namespace hook {

// Once per process; names already registered are left alone.
void RegisterTriggerClasses();

}  // namespace hook
