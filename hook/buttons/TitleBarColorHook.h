// The application frame's title-bar notification, hooked so that a store app's caption buttons
// hear when its title bar changes: the frame's title-bar object gets one method pointer of its
// method table replaced by a forwarder that calls the method and then posts the frame window the
// service message that restarts the buttons' colour timer.
#pragma once

#include <windows.h>

#include <cstdint>

namespace hook {

// Positions in the title-bar object's method table (the three basic COM methods are 0 to 2).
struct TTitleBarHookLayout {
  int NotifyMethod = 8;        // the method replaced
  int FrameWindowMethod = 23;  // HRESULT (this, HWND*): the frame window
};
TTitleBarHookLayout TitleBarHookLayoutFor(uint32_t build);

// Whether the forwarder exists in this build of the library (x86 and x64: see the source).
bool TitleBarHookAvailable();

// Replaces the object's notification method when its method table and that method both lie in
// frameModule; false (nothing replaced) otherwise, or when a method is already replaced.
bool HookTitleBarObject(void* object, HMODULE frameModule, const TTitleBarHookLayout& layout);
// Writes the replaced method back (nothing when none is replaced).
void UnhookTitleBarObject();

}  // namespace hook
