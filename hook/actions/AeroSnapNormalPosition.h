// The size a window had before it was snapped to a screen half, shared by the geometry actions
// of one window. It is kept here by value: the window property "AeroSnapNormalPosition" only
// tells subscribers that it changed (its value is a change count, never an address).
#pragma once

#include <windows.h>

#include "support/uRectangleRoutines.h"

namespace hook {

class IWindowHandler;

// Stores the rectangle (workspace coordinates; empty: not snapped) and tells the window's
// property subscribers.
void PublishAeroSnapNormalPosition(IWindowHandler& handler, const TRect& rect);
TRect GetAeroSnapNormalPosition(HWND window);
// Forgets the window (at detach).
void ForgetAeroSnapNormalPosition(HWND window);

}  // namespace hook
