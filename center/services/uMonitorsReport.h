// The monitors report: a plain-text diagnosis of the display set-up for support staff.
#pragma once

#include <string>

// The report of this machine (lines end with CR LF).
std::string BuildMonitorsReport();
// Writes the report into the file (created or replaced); the path, or empty on an I/O error.
std::string WriteMonitorsReport(const std::string& path);
