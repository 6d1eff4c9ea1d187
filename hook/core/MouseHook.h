// The global mouse hook that the drag, scroll and quick-settings plugins listen on: five
// handler slots asked in turn for every mouse message a hooked thread receives, the window
// test the three plugins share, and the unit start that lets the scroll messages they send
// pass the privilege filter.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace hook {

// Slots in use: 0 the drag plugin, 1 the scroll plugin, 4 the quick-settings plugin.
constexpr int kMouseSlotDrag = 0, kMouseSlotScroll = 1, kMouseSlotQuickSettings = 4;
constexpr int kMouseHandlerSlots = 5;

// Non-zero swallows the message: later slots and the next hook are not asked.
using TMouseHookHandler = LRESULT (*)(void* userData, UINT message, const MOUSEHOOKSTRUCT* data);

// A null handler empties the slot; owner (when given) stays alive as long as the pair may be read.
void SetMouseHookHandler(int index, TMouseHookHandler handler, void* userData, std::shared_ptr<void> owner = {});
LRESULT CallMouseHookHandlers(UINT message, const MOUSEHOOKSTRUCT* data);
bool AnyMouseHookHandler();

LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept;

// The exports' work.
bool InstallMouseHookImpl();
bool UninstallMouseHookImpl();
HHOOK CurrentMouseHook();

// Whether a window may be dragged, scrolled or clicked for quick settings: an ordinary desktop
// band on Windows 8 and later, and none of the tray, taskbar, switcher and desktop classes.
bool IsMouseHookTargetWindow(HWND window);
// The class test alone (normalized class name).
bool IsMouseHookExcludedClass(const char* normalizedClassName);

// The unit start: lets the wheel and scroll messages through the process's privilege filter.
void StartMouseHookUnit();
// The unit end when the library leaves the process: the filter closed again.
void StopMouseHookUnit();
// Where the filter calls go (tests record them; the default binds the system function).
using TMessageFilterFn = BOOL (*)(UINT message, DWORD flag);
void SetMessageFilterFunction(TMessageFilterFn fn);
// The messages the unit start opens.
extern const UINT kMouseHookFilterMessages[4];

}  // namespace hook
