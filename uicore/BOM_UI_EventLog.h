// The program's event log as the UI framework writes to it: one line of ";"-separated fields per
// event, written only while the event logger is enabled. Tests and the native build put a sink of
// their own in place of the log file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

using TUIEventLogSink = std::function<void(const std::vector<std::string>& fields)>;

// Installs a sink that takes every line (and counts as an enabled logger); null goes back to the
// program's own event log (none in the native build).
void SetUIEventLogSink(TUIEventLogSink sink);
bool IsUIEventLogEnabled();
void WriteUIEventLog(const std::vector<std::string>& fields);

// A free text as one log field: ";" and control characters (line breaks above all) become "_", so
// that the text can neither add fields nor start a line of its own. A character reference "&#N;"
// of the ANSI text forms stays whole, for the log to write as its character.
std::string UIEventLogField(std::string_view text);
