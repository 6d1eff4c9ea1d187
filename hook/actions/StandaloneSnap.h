// The snapping object that a window of the library's own (the edge icon) uses while the user drags
// it: bound to a window no rule extends, then fed synthetic messages of that window
// (WM_NCLBUTTONDOWN with HTCAPTION, WM_ENTERSIZEMOVE, WM_MOVING with the proposed rectangle that it
// may change, WM_EXITSIZEMOVE). Until the geometry actions provide one, a pass-through object
// stands in: it leaves every rectangle as proposed.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "hook/core/ProcessHook.h"

namespace hook {

inline constexpr char kEdgeIconSnapParams[] = "\\snap_to_borders=-1\\snap_to_windows=-1\\snap_margin=10";

class IStandaloneSnap {
 public:
  virtual ~IStandaloneSnap() = default;
  virtual void StandaloneUseOn(HWND wnd) = 0;
  // True when the message was handled; a WM_MOVING rectangle may have been changed.
  virtual bool BeforeMessage(TMessage& message) = 0;
};

// Makes a snapping object from its parameter string.
using TStandaloneSnapFactory = std::function<std::unique_ptr<IStandaloneSnap>(const std::string& params)>;
// An empty factory brings the pass-through object back. Set once at library start (or by tests).
void SetStandaloneSnapFactory(TStandaloneSnapFactory factory);
std::unique_ptr<IStandaloneSnap> CreateStandaloneSnap(const std::string& params);

}  // namespace hook
