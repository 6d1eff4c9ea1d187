// The run's token: a random number the center hands the processes it starts (the 64-bit host)
// through an inherited handle, never on a command line or in a name, and that they then ask of
// every request before they act on it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/Handles.h"

// Bytes from the system's random generator; false when it gives none.
bool SystemRandom(void* buffer, size_t size);

// A new token, never 0; 0 only when the system gives no random bytes. 32 bits: a 32-bit center
// posts it in an LPARAM.
uint32_t NewRunToken();

// An unnamed, inheritable section that holds the token: its handle, given to a child started
// with inheritance, is the only way to it.
TUniqueHandle CreateInheritedToken(uint32_t token);

// The child's side: the token in the section whose handle the argument names in decimal, or 0
// when the argument names no such section of this process. The handle is closed once read.
uint32_t TakeInheritedToken(std::string_view handleArgument);
