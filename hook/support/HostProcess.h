// The host process as the hook library sees it: its executable, its classification flags, its
// version data, and the per-monitor DPI switch of measuring threads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "hook/support/HostProcessFlags.h"

namespace hook {

// Computes the flags and reads the version data; the first call works, later ones do nothing.
void InitHostProcessFlags();
const THostProcessFlags& HostProcessFlags();

const std::string& GetHostExePath();
const std::string& GetHostExeFileName();
const std::string& GetHostExePathLower();
const std::string& GetHostExeName();

uint32_t GetHostFileVersionMajor();
uint32_t GetHostFileVersionMinor();
uint32_t GetHostFileVersionRelease();
const std::string& GetHostFileDescriptionA();

// The console window of the process, or 0 (also when the function is missing).
HWND GetConsoleWindowDyn();

bool UsePerMonitorV2Context();
// Switches the calling thread to per-monitor awareness v2 when the host needs it; the previous
// context goes to saved (when given).
void EnterPerMonitorV2DpiContext(DPI_AWARENESS_CONTEXT* saved);
void RestoreThreadDpiContext(DPI_AWARENESS_CONTEXT saved);

}  // namespace hook
