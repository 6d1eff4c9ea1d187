// The forms and dialogs that the configuration program's commands open by class name, and the
// system dialogs behind its picker commands.
#pragma once

#include <windows.h>

#include "uicore/BOM_UI_Objects.h"

// The update check's class-level show operation: a manual check owned by the active form's
// window (the owner passed is not used). The element is the settings page's address field: the
// check asks the address it shows (the saved one when it is empty), and the option lookups start
// from the element's root.
class TCheckForUpdatesDialog {
 public:
  static void ShowDialog(HWND owner, const IUIElementPtr& element);
};

// Registers every form and dialog class and installs the system dialogs (once per process).
void RegisterConfigForms();
