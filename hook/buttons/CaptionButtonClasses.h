// Registration of the caption-button trigger and agent and of the stay-on-top action.
#pragma once

namespace hook {

// Once per process; names already registered are left alone.
void RegisterCaptionButtonClasses();

}  // namespace hook
