// The class names of windows that are never listed or previewed as application windows:
// hidden helper windows of the system and of common programs, shell layers, tooltips and our own
// service windows. One text that begins and ends with ";" and holds each name followed by ";",
// so that a whole name is found by searching for it between two semicolons.
#pragma once

#include <string_view>

extern const std::string_view kWindowClassExclusionText;
constexpr int kWindowClassExclusionCount = 132;

// Whether the class name is one of the names, compared whole and case-sensitively (the entries
// with "0x######## " are compared as they are written).
bool IsExcludedWindowClassName(std::string_view className);
