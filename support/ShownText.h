// Texts as the user sees them: stored names and keys keep characters beyond the code page as
// references ("&#1055;"), and what the user types, filters and sorts by is the text they stand for.
#pragma once

#include <string>
#include <string_view>

// The text in lower case (the system's case mapping; ASCII only off Windows).
std::wstring ShownLowerCase(std::wstring text);
// The order of two stored texts by the characters they show, case ignored: the user locale's order
// under Windows (CompareStringW), the code points of the lower-case texts elsewhere. -1, 0 or 1.
int CompareShownTexts(std::string_view a, std::string_view b);
// Whether the stored text shows the typed word (both in the stored form), case ignored unless asked.
bool ShownTextHolds(std::string_view text, std::string_view word, bool caseSensitive);
