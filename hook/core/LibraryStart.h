// The library's start and end in a process, in a fixed order of steps, and the handler of the
// loader's later notices. Called from the library entry; nothing here waits, uses COM or runs
// a thread (threads are created suspended and released later, outside the loader lock).
#pragma once

#include <windows.h>

namespace hook {

// Process attach: the start steps in order. False only when the library must not stay.
bool StartLibrary(HINSTANCE instance);
// The loader's notices after the start (process detach, thread attach and detach).
void LibraryDllProc(DWORD reason, void* reserved);
// Whether the process is ending (set by the detach handler).
bool IsTerminating();

}  // namespace hook
