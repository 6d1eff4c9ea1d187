// Conversion between the system ANSI code page, in which the stored formats keep their text,
// and UTF-16 (held in std::wstring one code unit per element on every platform).
#pragma once

#include <cstddef>
#include <cstdint>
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

// Text in the ANSI forms (names that are keys, texts that travel as std::string) that keeps every
// character: one the code page cannot hold becomes the character reference "&#N;" (N its decimal
// code point), and an "&" that would begin one becomes "&#38;". Text the code page holds whole
// and that has no "&#" is its plain ANSI form, so names and keys stored before stay as they were.
std::string WideToAnsiText(std::wstring_view text);
// Back to UTF-16: each "&#N;" (N from 1 to 0x10FFFF, no surrogate) becomes its character; every
// other byte is ANSI.
std::wstring AnsiTextToWide(std::string_view text);
// Whether the text holds a character reference of that form (so that it is no plain ANSI text).
bool HasCharReference(std::string_view text);
// The code point of the reference "&#N;" the text starts with, as AnsiTextToWide reads one, and
// its length in bytes; 0 when the text does not start with one.
size_t ReadCharReference(std::string_view text, uint32_t& codePoint);

// The first separator at or after from that is no part of a character reference, as
// AnsiTextToWide reads them: a list of names split at ";" keeps "&#1050;" whole. npos for none.
size_t FindOutsideCharReferences(std::string_view text, std::string_view separator, size_t from = 0);

// UTF-8 of UTF-16 text (a surrogate pair is one character; a lone surrogate becomes U+FFFD).
std::string WideToUtf8(std::wstring_view text);
// UTF-16 of UTF-8 bytes; false for bytes that are no well-formed UTF-8 (overlong forms,
// surrogates and code points past U+10FFFF included).
bool Utf8ToWide(std::string_view bytes, std::wstring& text);
// Whether the bytes are well-formed UTF-8 (as Utf8ToWide reads them), without converting them.
bool IsWellFormedUtf8(std::string_view bytes);
