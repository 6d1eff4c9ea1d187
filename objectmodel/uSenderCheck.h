// Whether a process or window belongs to one of our own programs: its program file lies in our
// program folder. Commands that change what the desktop programs do (reloads, closing, the
// configuration folder, delayed commands) are taken only from such senders.
//
// The check reads the program file of a process id. It proves nothing about who sent a message
// that merely names the id: a packet's process id is the sender's word. Senders are made to prove
// themselves otherwise (the center's command pipe, whose client the system names, the delayed
// command's ticket), and this check then tells whether the process they name is one of ours.
#pragma once

#include <windows.h>

#include <string>

// The folder of the module that holds this code (the program, or the hook library in another
// program's process), with a trailing backslash; empty when it cannot be read.
std::wstring GetOwnProgramFolder();

// The program file of a process, in Win32 form; empty when the process cannot be queried.
std::wstring GetProcessImagePath(DWORD processId);

// Whether the folder part of the path is the folder (compared without regard to case).
bool IsPathInFolder(const std::wstring& path, const std::wstring& folder);

bool IsOwnProgramProcess(DWORD processId);
bool IsOwnProgramWindow(HWND window);
