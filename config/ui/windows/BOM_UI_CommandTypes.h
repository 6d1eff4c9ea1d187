// Command types that ask the user or act on an element: the message-box query, the selector that
// maps an answer to a follow-up command, and setting one param of an element.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "config/ui/BOM_UI_Commands.h"

// Shows a message box (owner window handle, text, caption, the system's flags) and answers the
// id of the button pressed; the Windows build shows the system's box, natively it answers 0.
using TUIMessageBox = std::function<int(void* owner, const std::string& text, const std::string& caption,
                                        unsigned flags)>;
void SetUIMessageBox(TUIMessageBox box);
int ShowUIMessageBox(void* owner, const std::string& text, const std::string& caption, unsigned flags);

// The window handle of the form of the window that holds the object (null without one).
void* OwnerWindowHandleOf(const IBOMObjectPtr& object);

class TUIQueryCommand : public TUICommand {
 public:
  TUIQueryCommand();
  void Execute() override;
};

class TUISelectorCommand : public TUIElementCommandGroup {
 public:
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

// Registers the types above (once per process).
void RegisterUICommandTypeClasses();
