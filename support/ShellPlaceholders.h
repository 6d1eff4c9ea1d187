// Placeholders of a command line ("%hwnd%", "%caption%", ...) replaced by facts about a window.
// The values come from other programs (captions, class names, paths), so each one is inserted
// as one quoted argument: it can neither split into several arguments nor end the quoting.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Name without the percent signs ("hwnd") and the raw value to insert.
using TShellPlaceholder = std::pair<std::string, std::string>;

// The value as one argument for CommandLineToArgvW and the C runtime's parser: in double
// quotes, an embedded quote as \" and the backslashes in front of a quote (or of the closing
// quote) doubled.
std::string QuoteCommandLineArgument(std::string_view value);

// One left-to-right pass over the text: every "%name%" of the list, in any letter case, becomes
// its quoted value; text that a value brings in is never scanned again (a caption holding
// "%pid%" stays as it is). Inside a part the template quoted itself the value is only escaped,
// so "\"%caption%\"" gives one argument too. Unknown "%...%" stay untouched.
std::string ExpandShellPlaceholders(std::string_view text, const std::vector<TShellPlaceholder>& values);
