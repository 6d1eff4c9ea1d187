// The named block through which the center hands the physical rectangle of every display
// device to the hook libraries (which run inside programs that see scaled coordinates).
#pragma once

#include <memory>
#include <string>

#include "support/MonitorDataFormat.h"

constexpr char kMonitorDataMappingName[] = "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_MMCData_8144";

// A publisher that writes the block into the named mapping and keeps it alive until it is
// destroyed. A block larger than the one an earlier instance of this process still holds is
// published as a fresh object: the earlier instances give up their handles first.
std::unique_ptr<TMonitorDataPublisher> CreateMonitorDataMappingPublisher(
    const std::string& name = kMonitorDataMappingName);

// Reads the records; false (records untouched) when there is no block, it holds no records, or
// its count does not fit the object.
bool ReadMonitorDataMapping(TMonitorDataRecords& records, const std::string& name = kMonitorDataMappingName);
