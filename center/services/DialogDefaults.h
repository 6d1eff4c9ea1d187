// What Enter does in the dialogs of the system's dialog manager (the about box, the update
// check): the button it takes.
#pragma once

#include <windows.h>

// Makes the button the dialog's default and gives it the focus, as Tab onto it would: the dialog
// manager's default id (which Enter takes) and the default frame move to it, away from the button
// that had them (a hidden or disabled one would otherwise keep Enter doing nothing).
void SetDialogDefaultButton(HWND dialog, int id);
