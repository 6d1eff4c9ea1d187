// Which service messages reach the handlers of a hooked window. Any program of the user can post
// or send a hooked window the service message with any code (see support/Roads.h): the dispatcher
// asks the table of roads for the code's proof before any handler sees the message, and a message
// without its proof is turned into WM_NULL.
#pragma once

#include <windows.h>

#include <cstdint>

namespace hook {

// Whether the service message of that code and argument to the window (or, for a console, to the
// observer window that stands for it; nullptr when none) has its proof. A code posted by the
// center gets its argument replaced by what the center's ticket stood for.
bool AdmitServiceCode(HWND window, HWND observer, WPARAM code, LPARAM& argument);

// The hot key's id that the center posted with this ticket, asked once of the center's handler
// window that its service mapping names; 0 when that center posted none with it (or none runs).
uint32_t RedeemCenterTicket(uint32_t ticket);

}  // namespace hook
