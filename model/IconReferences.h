// Icon references: a window's icons as image-source entries that remember the program file they
// came from. This part reads the remembered file and icon index back; the window, image-list and
// drawing routines are in IconReferencesWin.h.
#pragma once

#include <string>

// The file and index of the last "storage" entry of the reference; false, with the outputs
// untouched, when the text has none. A missing index, or one that is not a number, gives 0.
bool ParseIconReference(const std::string& text, std::string& fileName, int& iconIndex);

// One image-source entry: "\icon={" [ "\name=" name ] "\type=inline\value=" data "}", followed by
// "\storage={\name={" file "}\index=" index "}" when a file is known and the index is not -1.
std::string IconReferenceEntry(const std::string& name, const std::string& inlineData, const std::string& fileName,
                               int iconIndex);
