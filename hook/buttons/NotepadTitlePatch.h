// Notepad on Windows 10 build 18362 and later sets its title again and again to the text it
// already has, and every time the caption repaints (with our buttons on it). In that program the
// library redirects notepad's import of SetWindowTextW so that an unchanged title is not set
// again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace hook {

// Whether the host gets the patch: notepad.exe on Windows 10 or later from build 18362 on.
bool NotepadTitlePatchWanted(bool atLeastWindows10, uint32_t buildNumber, const std::string& hostExeName);

// Once per process, counted: the first start computes and installs, the last stop gives the
// import back. module is the program whose import is redirected (the process's main module).
void StartNotepadTitlePatch(bool wanted, HMODULE module);
void StopNotepadTitlePatch();
bool NotepadTitlePatchInstalled();
// The import given back (false) when the library is told to unload, and redirected again (true)
// when it comes back: the program must not call into a library that is about to go.
void SetNotepadTitlePatchActive(bool active);

// In the place of SetWindowTextW: an unchanged title is reported as set without setting it.
// Counted in the in-flight counter while it runs.
BOOL WINAPI PatchedSetWindowText(HWND wnd, LPCWSTR text);

// The caption unit's start and end in the library: the patch for the real host.
void StartCaptionUnit();
void StopCaptionUnit();

}  // namespace hook
