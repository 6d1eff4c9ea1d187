// The reliability report: Windows' daily stability index and reliability records since a date,
// read from WMI, as plain text.
#pragma once

#include <string>

// True when the file was written (also when WMI gave nothing); false when it cannot be created or
// written. The start date is year, month and day.
bool WriteReliabilityReport(const std::string& path, int year, int month, int day);
