// The Windows routines behind the window-rule model's services.
#pragma once

#include <windows.h>

#include "model/uModelServices.h"

// Installs the real window tests, string resources, long file names, center notification, window
// icon references, window size texts and the log. center: the program is the center, which
// has no regular-expression captions in its own matching and logs an invalid rules file instead
// of showing a box.
void InstallWindowsModelServices(bool center);

// The record of a live window for the criteria.
TModelWindowInfo ModelWindowInfoOf(HWND window);
