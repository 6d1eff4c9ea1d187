// The character references "&#N;" of the ANSI text forms (see AnsiCodePage.h), read one at a time.
#pragma once

#include <cstddef>
#include <string_view>

// The length in bytes of the character reference the text starts with, as AnsiTextToWide reads
// one; 0 when it starts with none.
size_t CharReferenceLength(std::string_view text);
