// Conversion between the system ANSI code page, in which the stored formats keep their text,
// and UTF-16 (held in std::wstring one code unit per element on every platform).
#pragma once

#include <string>
#include <string_view>

// ANSI bytes of the system code page to UTF-16. Under Windows the code page is CP_ACP; the
// native build (tools and tests) uses Windows-1252, the code page of the test machines.
std::wstring AnsiToWide(std::string_view text);

// UTF-16 to ANSI; characters the code page cannot hold become "?".
std::string WideToAnsi(std::wstring_view text);

// One UTF-16 code unit to ANSI bytes (usually one byte).
std::string WideCharToAnsi(wchar_t unit);

// Whether the code page holds every character of the text, so that its ANSI form gives the
// same text back (a best-fit look-alike does not count).
bool IsAnsiRepresentable(std::wstring_view text);
