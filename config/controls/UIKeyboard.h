// The keyboard in a window of the UI description: Tab and Shift+Tab go through the shown and
// enabled controls in the order the description reads (parts docked at the bottom or the right
// last), inside panels, tables and pages, and never choose anything on their way; F6 and Shift+F6
// go between the window's panes (controls the description marks with "KeyboardPane"); Ctrl+Tab
// and Ctrl+Shift+Tab turn the tabs of a tab strip, or go between the panes where no strip
// stands; Enter on the chosen item of a "navigation" pane goes to the page it shows; Alt and a
// letter act on the label or button whose caption has that letter marked.
#pragma once

#include <windows.h>

#include <vector>

class TForm;
class TWinControl;

// Takes the key message of the form of a UI window when it is one of the keys above; false
// leaves it to the control and to the dialog manager.
bool HandleWindowKey(TForm& form, const MSG& message);
// The windows that Tab goes through, in order.
std::vector<TWinControl*> WindowTabOrder(TForm& form);
// The control a window that opens focuses: the chosen item of its first pane, else its first
// control that is no tab strip.
TWinControl* FirstWindowControl(TForm& form);
