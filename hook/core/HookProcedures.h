// The hook procedures: the two global hooks that bring the library into a process (message
// retrieval and shell), the per-thread window-procedure pair and the in-context event hook.
// Every procedure counts itself in the in-flight counter, catches everything and passes the
// call on; the service message sub-codes they handle come from any process and are checked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace hook {

// Host classification for the hooks (once per load), then the stubs.
void ClassifyHostForHooks();
bool DeferWindowRegistration();

LRESULT CALLBACK GetMsgHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT CALLBACK ShellHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT CALLBACK CallWndProcHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept;
LRESULT CALLBACK CallWndRetProcHookProc(int code, WPARAM wParam, LPARAM lParam) noexcept;
void CALLBACK WinEventProc(HWINEVENTHOOK hook, DWORD event, HWND hwnd, LONG idObject, LONG idChild, DWORD thread,
                           DWORD time) noexcept;

// The exports' work: true when at least one hook was set / both count as removed.
bool InstallMainHooksImpl();
bool UninstallMainHooksImpl();

// Handlers of retrieved messages (slot 1 scroll plugin, slot 3 drag plugin). A slot is written as
// one pair; owner (when given) stays alive as long as the pair may be read.
using TGetMsgHandler = bool (*)(void* userData, MSG& msg);
void SetGetMsgHookHandler(int index, TGetMsgHandler handler, void* userData, std::shared_ptr<void> owner = {});
bool CallGetMsgHandlers(MSG& msg);

// The hot-key test on raw keyboard input; never swallows the input.
bool HandleRawKeyboardInput(HRAWINPUT input);
void SetRawInputTargetWindow(HWND window);
// The hot-key value of a key-down with the held modifier byte (bit 0 Win, 1 Ctrl, 2 Shift,
// 3 Alt), and the modifier bit of a virtual key (0 for other keys).
uint32_t RawHotKeyValue(uint16_t virtualKey, uint8_t modifiers);
uint8_t ModifierBitOfKey(uint16_t virtualKey);

// The window whose extender hears the mouse over a child or owned window: the root of a child,
// the root owner of an owned window; only one of the calling thread.
bool FindExtendedRootWindow(HWND window, HWND& root);
bool IsMessageOnlyWindow(HWND window);

// Stubs of subclassed windows whose free this thread queued as a thread message.
void NoteQueuedThunkFree(void* stub);
bool TakeQueuedThunkFree(void* stub);

}  // namespace hook
