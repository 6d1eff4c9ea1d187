// Command types that ask the user or act on an element: the message-box query, the selector that
// maps an answer to a follow-up command, and setting one param of an element.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "uicore/BOM_UI_Commands.h"

// Shows a message box (owner window handle, text, caption, the system's flags) and answers the
// id of the button pressed; the Windows build shows the system's box, natively it answers 0.
using TUIMessageBox = std::function<int(void* owner, const std::string& text, const std::string& caption,
                                        unsigned flags)>;
void SetUIMessageBox(TUIMessageBox box);
int ShowUIMessageBox(void* owner, const std::string& text, const std::string& caption, unsigned flags);

// The window handle of the form of the window that holds the object (null without one).
void* OwnerWindowHandleOf(const IBOMObjectPtr& object);
// The window handle of a control's own window (null for anything else or before it has one).
void* ControlWindowHandleOf(const IBOMObjectPtr& object);

class TUIQueryCommand : public TUICommand {
 public:
  TUIQueryCommand();
  void Execute() override;
};

class TUISelectorCommand : public TUIElementCommandGroup {
 public:
  // A target that opens a window ("uirunuiwindowcommand") answers when that window closes with a
  // modal result; any other answers at once.
  TUISelectorCommand();
  void Execute() override;
  void ExecuteAll() override {}
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  // Stores the answer and runs the command mapped to it.
  void ApplyResult(int32_t result);

 private:
  std::vector<std::array<std::string, 2>> FMapping;
};

class TUISetParamCommand : public TUIElementActiveCommand {
 public:
  TUISetParamCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

// Browses for a folder (owner window, title, the last folder as item-list text, wide mode): true
// with the folder's whole path and its item-list text when the user picked one.
using TUIFolderBrowser = std::function<bool(void* owner, const std::string& title, const std::string& lastUsed,
                                            bool unicode, std::string& path, std::string& newLastUsed)>;
void SetUIFolderBrowser(TUIFolderBrowser browser);

class TUISelectFolderCommand : public TUIElementActiveCommand {
 public:
  TUISelectFolderCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

// Brings a control of the window into view, one step of the window's navigation history per jump;
// its texts follow the control's caption, hint and icon.
class TUIControlLinkCommand : public TUIElementCommand {
 public:
  TUIControlLinkCommand();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void Notify(int code, int value, const std::string& text) override;
  void Update() override;
  void Execute() override;
  IBOMObjectPtr GetBoundControl() const { return FControl; }

 private:
  void RefreshTexts();
  IBOMObjectPtr FControl;
};

// Opens a window of the UI description ("ControlName") for the element at "UIElementName", with
// the command as result element (its data flows read and write the command's params), the UI
// context "Context" and the command's window as owner.
class TUIRunUIWindowCommand : public TUIElementCommand {
 public:
  TUIRunUIWindowCommand();
  void Execute() override;
};

// Copies params of the element at "SourceObject"/"ParamValue" into the element: "SourceParam" is a
// ";" list of names, each a plain name or "source=>target".
class TUICopyParamsCommand : public TUIElementActiveCommand {
 public:
  TUICopyParamsCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

// The file dialog of the file picker: the system's open or save dialog (owner window, request);
// true with the chosen files, in order, when the user confirmed.
struct TUIFileDialogRequest {
  bool Save = false;
  std::string FileName, InitialDir, DefaultExt, Filter, Title;
  // The dialog's options as a set text ("[ofAllowMultiSelect,ofFileMustExist]").
  std::string Options;
};
using TUIFileDialog =
    std::function<bool(void* owner, const TUIFileDialogRequest& request, std::vector<std::string>& files)>;
void SetUIFileDialog(TUIFileDialog dialog);

// Existing file or folder: 1 file, 2 folder, 0 neither (replaceable for tests).
using TUIPathProbe = std::function<int(const std::string& path)>;
void SetUIPathProbe(TUIPathProbe probe);

// A file dialog into the element's "ParamName" (or "OutputParamName"); every chosen file in order
// sets the output and runs "Command".
class TUISelectFileCommand : public TUIElementActiveCommand {
 public:
  TUISelectFileCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

// The colour dialog (owner, colour in and out, options set text) and the font dialog (owner, name
// and size in points in and out, options): true when the user confirmed.
using TUIColorDialog = std::function<bool(void* owner, int32_t& color, const std::string& options)>;
using TUIFontDialog =
    std::function<bool(void* owner, std::string& fontName, int32_t& fontSize, const std::string& options)>;
void SetUIColorDialog(TUIColorDialog dialog);
void SetUIFontDialog(TUIFontDialog dialog);

class TUISelectColorCommand : public TUIElementActiveCommand {
 public:
  TUISelectColorCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

class TUISelectFontCommand : public TUIElementActiveCommand {
 public:
  TUISelectFontCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

// The icon picker (owner, file and index in and out): true when the user confirmed a choice.
using TUIIconPicker = std::function<bool(void* owner, std::string& file, int32_t& index)>;
// The small and the large icon at an index of a file as image-source texts that remember the file
// and index (the large one named "big"): false when the file gives no icon there.
using TUIIconExtractor =
    std::function<bool(const std::string& file, int32_t index, std::string& smallText, std::string& largeText)>;
// The file and index an icon text remembers: false, outputs untouched, when it remembers none. The
// reader belongs to the model, which this layer may not use: the program's start hands it in.
using TUIIconReferenceParser = std::function<bool(const std::string& text, std::string& file, int32_t& index)>;
void SetUIIconPicker(TUIIconPicker picker);
void SetUIIconExtractor(TUIIconExtractor extractor);
void SetUIIconReferenceParser(TUIIconReferenceParser parser);
// Where the picker starts when the element remembers no existing file (replaceable for tests).
void SetUIDefaultIconFile(std::string file);

// Picks an icon into the element's "IconValue"; a new "IconFileName" (from the description's data
// flow) takes the file's first icon, except the first one after the command is bound anew.
class TUIChangeIconCommand : public TUIElementActiveCommand {
 public:
  TUIChangeIconCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;

 private:
  bool FSkipFileChange = true;
};

// Pass themselves to the element, which inserts "Value" at its caret or clicks its control.
class TUIAddTextCommand : public TUIElementActiveCommand {
 public:
  TUIAddTextCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

class TUIControlClickCommand : public TUIElementActiveCommand {
 public:
  TUIControlClickCommand();
  void ExecuteOn(const IUIElementPtr& element) override;
};

// Runs the data flow at "ObjectName" once; enabled only when bound to one.
class TUIForceFlowCommand : public TUICommand {
 public:
  TUIForceFlowCommand();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void Update() override;
  void Execute() override;

 private:
  IUIDataflowPtr FFlow;
};

// Its result is the Windows major version.
class TUIGetWin32MajorVersion : public TUICommand {
 public:
  void Execute() override;
};

// Applies "Context" to the window "WindowName" (opened for "/" when needed) or to its own window,
// as one step of that window's navigation history.
class TUISetVisualContextCommand : public TUICommand {
 public:
  TUISetVisualContextCommand();
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Update() override {}
  void Execute() override;

 private:
  std::shared_ptr<class TUIWindow> FindTargetWindow(bool open);
};

// Registers the types above (once per process).
void RegisterUICommandTypeClasses();
