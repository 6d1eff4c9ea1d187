// What the user really did with the keyboard and the mouse, as the center saw it itself: low-level
// hooks on a thread of their own note key presses and mouse-button presses.
//
// Windows does not separate two programs of one user at one integrity level: any of them can post
// the center's handler window a WM_HOTKEY with a registered id (a global atom anyone can look up)
// and its keys, or register a messenger client and ask for a macro into its own window. The goal
// is not a wall against such a program; it is that nothing it posts or sends runs an action or
// types a macro. So a hot key acts only on a press of its keys that the hook saw (the system calls
// a low-level hook before it makes the WM_HOTKEY, so even a quick tap whose key is up again when
// the WM_HOTKEY is handled on a busy machine was noted), and a macro is typed only into a program
// that the user's own click or key press made the target.
//
// The cost: every key event of the session (and, while macros exist, every mouse event) passes
// through the hook thread, which only notes the presses and passes the event on. The thread runs
// at a raised priority and does nothing else, so that the system never waits on it for long.
#pragma once

#include <windows.h>

#include <cstdint>

class TUserInputWatch {
 public:
  static TUserInputWatch& Instance();

  // The keyboard hook runs while any keyboard user holds it, the mouse hook while any mouse user
  // does; the thread ends with the last release. False when the hook could not be set.
  bool AcquireKeyboard();
  void ReleaseKeyboard();
  bool AcquireMouse();
  void ReleaseMouse();
  bool KeyboardWatched() const;
  bool MouseWatched() const;
  // Keeps the hook thread while no hook is held, so that the next hook is set without a thread
  // start (the notification area's sentinel, which must be quicker than a double click).
  void KeepThread(bool keep);

  // Hot keys: uses up the latest press of the key with exactly these modifiers (MOD_*), seen in
  // the last seconds and not used before. An auto-repeat is no new press (its key is held, which
  // KeysHeldNow sees).
  bool TakeKeyPress(UINT modifiers, UINT key);

  // Macros: uses up the latest real (not injected) click or key press of the last seconds that
  // went to a window of the process (a click on it, a key pressed while it was in front), and
  // the earlier ones of the process with it. False when there is none.
  bool TakeUserAction(DWORD processId);

  // The notification-area icon and its balloon: whether the mouse hook saw a real press of the
  // button (0 left, 1 right; kAnyButton: any) in the last withinMs, not used yet, on a window of the
  // shell's notification area. With take, that press and the earlier ones are used up. Seen only
  // while the mouse is watched.
  static constexpr int kAnyButton = -1;
  bool SeenShellClick(int button, ULONGLONG withinMs, bool take);

  // What the hook procedures cost so far: events seen and their time inside the procedures.
  struct TCost {
    uint64_t Events = 0;
    uint64_t Microseconds = 0;
  };
  TCost Cost() const;

  TUserInputWatch(const TUserInputWatch&) = delete;
  TUserInputWatch& operator=(const TUserInputWatch&) = delete;

 private:
  TUserInputWatch() = default;
  bool Acquire(int& count);
  void Release(int& count);
  bool UpdateHooks();
  void StopThread();
};

// Whether the pointer is on the shell's notification area, its overflow or a balloon (a tooltip of
// the shell's process), where the icon's clicks are made.
bool IsPointerOnNotificationArea();

// Holds the mouse watch while the pointer is on the notification area, told at once by raw mouse
// input on a thread of its own. Raw input is delivered to us after the system has placed the
// event, so it costs no input any delay (an always-on low-level hook does, and splits double
// clicks); and unlike a poll on the center's handler thread it follows the pointer when the
// center is busy or the user moves and clicks at once: the first press of such a double click
// puts the mouse watch on, which then sees the second. Both with the center's poll as a second
// holder; the watch runs while either holds it.
class TNotificationAreaWatch {
 public:
  static TNotificationAreaWatch& Instance();
  // Starts the thread (once); false when it could not register for raw input.
  bool Start();
  // Ends the thread and lets go of the mouse watch.
  void Stop();
  bool Running() const;
  // Whether it holds the mouse watch now.
  bool Holding() const;

  TNotificationAreaWatch(const TNotificationAreaWatch&) = delete;
  TNotificationAreaWatch& operator=(const TNotificationAreaWatch&) = delete;

 private:
  TNotificationAreaWatch() = default;
};

// Whether the key and exactly the modifiers (MOD_*) are held down now.
bool KeysHeldNow(UINT modifiers, UINT key);
