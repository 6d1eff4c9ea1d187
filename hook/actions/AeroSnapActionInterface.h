// What the window's own snapping action offers the other geometry actions of the same window:
// whether it snaps at all here, and a way to forget its snap state after another action placed
// the window itself. The move-to-monitor action finds it by the action name "AeroSnap".
#pragma once

#include "hook/core/WindowPart.h"
#include "support/uAeroSnapRoutines.h"

namespace hook {

class IAeroSnapAction : public virtual IInterface {
 public:
  // Snapping works for this window on this system (its styles and the system settings allow it).
  virtual bool IsActive() const = 0;
  // Drops the half, corner and stretch modes: the window was placed by someone else.
  virtual void ResetAeroSnap() = 0;
};

}  // namespace hook
