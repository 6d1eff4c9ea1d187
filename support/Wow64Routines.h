// Whether a process runs under WOW64 (a 32-bit process on 64-bit Windows).
#pragma once

#include <windows.h>

// True when the system's query exists, succeeds and reports WOW64.
bool IsProcessWow64(HANDLE process);
bool IsCurrentProcessWow64();
