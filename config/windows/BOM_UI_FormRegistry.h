// Forms and dialogs that commands open by class name: the resource-based dialogs of
// "uishowdialogcommand" ("TAboutDialog", "TCheckForUpdatesDialog"), the forms that
// "uirunvclformcommand" shows modally for an element ("TRegexpTestForm"), and the window list of
// "uiselectwindowcommand". The program registers each class at its start; the commands only find
// them here, so this library needs none of them. Names are found in any case; a later
// registration under a name replaces the earlier one.
#pragma once

#include <functional>
#include <string>

#include "uicore/BOM_UI_Commands.h"

// The class-level show operation of a resource-based dialog (the owner window handle, the element
// the command acts on, may be null). A dialog that is already open is only activated.
using TUIResourceBasedDialogShow = std::function<void(void* ownerWindow, const IUIElementPtr& element)>;
void RegisterUIResourceBasedDialog(const std::string& className, TUIResourceBasedDialogShow show);
// Null when no dialog class has that name.
TUIResourceBasedDialogShow FindUIResourceBasedDialog(const std::string& className);

// A form's modal display returns at once; its result (1 OK, 2 Cancel, ...) arrives once, through
// this handler, when the form closes.
using TUIModalResultHandler = std::function<void(int modalResult)>;

// Creates the form with the owner window as its parent window, hands it the target element,
// installs the handler, lets the form prepare itself (the message 32769 on Windows) and shows it
// modally. False when no form could be shown (the handler is then never called).
using TUIFormRunner =
    std::function<bool(void* ownerWindow, const IUIElementPtr& target, TUIModalResultHandler onResult)>;
void RegisterUIFormClass(const std::string& className, TUIFormRunner run);
// Null when no form class has that name.
TUIFormRunner FindUIFormClass(const std::string& className);
// Drops every registration (tests).
void ClearUIFormRegistry();

// The window list form: shown modally for the element; when it closes the handler gets the modal
// result and a reference to the record of the window selected in it (empty without a selection).
// The program makes the record, so that this library needs no window model.
using TUIWindowListResultHandler = std::function<void(int modalResult, const Variant& windowRecord)>;
using TUIWindowListRunner =
    std::function<bool(void* ownerWindow, const IUIElementPtr& target, TUIWindowListResultHandler onResult)>;
void SetUIWindowListForm(TUIWindowListRunner run);

// Shows the resource-based dialog registered under "ControlName" for the element; result -1.
class TUIShowDialogCommand : public TUIElementActiveCommand {
 public:
  TUIShowDialogCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

// Shows the form registered under "ControlName" modally for the element ("ObjectName" "/" by
// default); its modal result 1 makes the result -1, 2 makes it -2.
class TUIRunVCLFormCommand : public TUIElementActiveCommand {
 public:
  TUIRunVCLFormCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

// The window list into the element's "WindowHandle": on OK with a selection the param is set to 0
// and then to a reference to the window's record (valid only while that change notification
// runs), then back to 0 without notification; Cancel makes the result -2.
class TUISelectWindowCommand : public TUIElementActiveCommand {
 public:
  TUISelectWindowCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
  // What the form's modal result does to the element (also the handler the form calls).
  void TakeWindowListResult(const IUIElementPtr& element, int modalResult, const Variant& windowRecord);
};

// Registers the three command types (once per process).
void RegisterUIFormCommandClasses();
