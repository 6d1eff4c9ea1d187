// Moving a foreign window to another monitor for the center (the quick settings dialog): a window
// that a rule handles is moved by the hook library inside its own process (an automation request
// to its move-to-monitor action); any other window is moved here with the positioning calls.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "objectmodel/core/BOMInterfaces.h"

// index: zero-based in the monitor list (-1: none chosen, the window's own monitor).
bool MoveWindowToMonitor(HWND window, int index, const IBOMObjectPtr& model);

// number: 1-based in the monitor list, 0 the window's own monitor, below 0 the monitor after the
// window's own one. False without touching the window when there is one monitor or the number is
// past the count.
bool MoveWindowToMonitorByCenter(HWND window, int number, bool restoreMaximized);

// The rectangle's position mapped proportionally from the source work area to the target's, its
// size kept.
RECT MapRectToMonitor(const RECT& window, const RECT& source, const RECT& target);

// Asks the hook library in the window's process to run one operation of the named action on it
// (receiver "plugins/RuleDispatcher/Automation", code 32). False without a messenger server.
bool SendAutomationRequest(HWND window, const std::string& actionName, const std::string& operationName,
                           const std::vector<std::pair<std::string, std::string>>& extra);
