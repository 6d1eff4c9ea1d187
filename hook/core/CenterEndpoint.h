// The center as the library knows it: only through what the center itself wrote into its
// read-only service mapping (its messenger server and handler windows and its process id).
//
// Windows does not separate two programs of one user at one integrity level: any of them can make
// a window of the center's classes, before or after the center. A window is therefore never taken
// for the center's by its class; the one the mapping names counts only while it still belongs to
// the process the mapping names (a handle the system gave to another window since counts for
// nothing).
#pragma once

#include <windows.h>

#include <cstdint>

namespace hook {

struct TCenterEndpoint {
  HWND Server = nullptr;   // the messenger server window, or nullptr
  HWND Handler = nullptr;  // the handler window, or nullptr
  DWORD ProcessId = 0;     // 0 when no mapping names a running center
};

// What the mapping names now, each window checked against the process id. Read again at most every
// quarter second (the mapping is not held open: a new center must be able to make it again).
TCenterEndpoint CenterEndpoint();
// Forgets what was read, so that the next call reads the mapping again (a center just started).
void ForgetCenterEndpoint();

// Whether the window belongs to the center's process as its mapping names it.
bool IsCenterProcessWindow(HWND window);

// The window the 32-bit value names when it belongs to the process; nullptr otherwise.
HWND WindowOfProcess(uint32_t window, DWORD processId);

}  // namespace hook
