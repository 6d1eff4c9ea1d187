// Stretches the side or corner of a window that the user clicked (the hot spot a trigger reports)
// to the work area of its monitor; a second run for the same side or corner puts it back.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "hook/actions/SnapGeometry.h"
#include "hook/core/Actions.h"

namespace hook {

// Registered as "STRETCHWINDOWACTION".
class TStretchWindowAction : public TMessageHandlerAction {
 public:
  std::string GetActionClassName() const override { return "TStretchWindowAction"; }
  void AfterMessage(TMessage& message, bool handled) override;

  // Tests.
  const TStretchState& State() const { return FState; }

 protected:
  void AddOperations() override;
  bool DoExecute(const std::string& operationName, const std::shared_ptr<IEAAgent>& context) override;

 private:
  TRect StretchTargetArea(HWND wnd) const;

  TStretchState FState;
  bool FSelfSizing = false;
  bool FManualSizing = false;
};

}  // namespace hook
