// Accelerators of the captions of a window's labels and buttons. The description gives the words;
// the window gives each caption the first letter of it that no other caption shown with it has
// taken, so that Alt and that letter reach the control without a mouse. A caption that marks its
// own letter ("&Name") keeps it, and "&&" stays a plain "&". Captions on different pages of the
// same window (children of a one-of container) are never shown together and may share a letter.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class TUIControl;

// The upper-case form of a letter for comparing accelerators (Latin, Latin-1, Greek and Cyrillic;
// other characters stay as they are).
wchar_t AcceleratorUpper(wchar_t c);
// Whether the character can stand as an accelerator: a letter that has a case, or a digit.
bool CanBeAccelerator(wchar_t c);
// The accelerator the text marks itself with a single "&" (0 when none), in its upper-case form.
wchar_t MarkedAccelerator(std::wstring_view text);

// The text (the program's ANSI text, character references included) with an "&" put before the
// first character that can be an accelerator and is free; `preferred`, when free and in the text,
// is taken first (a caption that changes keeps its letter). The chosen key (upper case) comes
// back in `key`, 0 when the text marks its own or has no free letter (the text is then unchanged).
std::string AddAccelerator(const std::string& text, const std::function<bool(wchar_t)>& isFree,
                           wchar_t preferred, wchar_t& key);

// The caption the control's widget shows: the text with the accelerator the control's window gives
// it. Controls that take none (a label that labels no control) get the text as it is.
std::string AcceleratedCaption(TUIControl& control, const std::string& text);
// The control's accelerator goes (its widget goes, or it is a window that closes).
void ReleaseAccelerator(TUIControl& control);
// The accelerator the control has in its window (upper case), 0 when none.
wchar_t AcceleratorOf(const TUIControl& control);
// The window's controls whose accelerator is the key (any case), in the order they were given one;
// `visit` returns true to stop.
void ForEachAcceleratorControl(const TUIControl& window, wchar_t key, const std::function<bool(TUIControl&)>& visit);
// The control a label's accelerator moves to: the one "ControlName" names, else the control the
// description puts right after the label when it is one that takes input; null when none.
TUIControl* LabelledControl(TUIControl& label);
