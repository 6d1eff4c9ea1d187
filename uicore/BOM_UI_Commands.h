// Commands: UI elements that name one operation of the user interface, with its caption, hint, icon,
// shortcuts, enabled state and result, and the routing classes that decide which element updates
// and executes a command: element commands, remote element commands, command links, command groups
// and commands that act on a named element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uicore/BOM_UI_Objects.h"

class TUICommand : public TUIElement, public virtual IUICommand {
 public:
  TUICommand();

  // ---- virtual operations added, in slot order ----
  std::string GetCaption() override;
  std::string GetHint() override;
  std::string GetIcon() override;
  std::string GetShortcutText() override;
  void SetShortcut(const std::string& shortcut) override;
  bool GetEnabled() override;
  void SetEnabled(bool enabled) override;
  int32_t GetResult() override;
  void SetResult(int32_t result) override;
  bool IsShortCut(const TUIKeyMessage& message) override;
  // Both reset the result to 0; descendants then compute the enabled state or act.
  void Update() override;
  void Execute() override;

  void SetCaption(const std::string& caption) override;
  void SetHint(const std::string& hint) override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;

  const std::vector<std::string>& GetShortcutTexts() const { return FShortcutTexts; }
  const std::vector<uint16_t>& GetShortcuts() const { return FShortcuts; }

 protected:
  std::vector<std::string> FShortcutTexts;
  std::vector<uint16_t> FShortcuts;
  int32_t FResult = 0;
};

// The list of commands of an element.
class TUICommands : public TBOMObject {
 public:
  TUICommands();
  // A command whose initialization fails (a static link to a missing command) stays inert on its
  // own; the other commands and the element that declares them go on.
  void InitContent() override;
};

// A command that the element which declared it updates and handles ("uicontrolcommand").
class TUIElementCommand : public TUICommand {
 public:
  TUIElementCommand();
  // The target passed to the bound element with the command; none in this class.
  virtual IUIElementPtr GetTarget();
  void Update() override;
  void Execute() override;
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  IUIElementPtr GetBoundElement() const { return FBoundElement; }

 protected:
  // The owner of the command list that holds this command, when it is a UI element.
  IUIElementPtr FindDeclaringElement();
  IUIElementPtr FBoundElement;
};

// Updated and handled by the element found at "ObjectName" from the declaring element, with itself
// as target.
class TUIRemoteElementCommand : public TUIElementCommand {
 public:
  TUIRemoteElementCommand();
  IUIElementPtr GetTarget() override { return FBoundElement; }
  void Init(const IBOMObjectOwnerPtr& owner) override;
};

// Acts on the element found at "ObjectName" from the declaring element.
class TUIElementActiveCommand : public TUIElementCommand {
 public:
  TUIElementActiveCommand();
  void Update() override;
  void Execute() override;
  virtual void ExecuteOn(const IUIElementPtr& element);
};

// Its member commands are the content of its sub-object "commands".
class TUICommandGroup : public TUICommand {
 public:
  TUICommandGroup();
  void Update() override;
  void Execute() override;
  virtual void ExecuteAll();

 protected:
  // The group rule: enabled when "AlwaysEnabled" or without members, else while every member is.
  void UpdateGroup();
  IBOMCollectionPtr Members();
};

// A group whose declaring element is asked first.
class TUIElementCommandGroup : public TUICommandGroup {
 public:
  TUIElementCommandGroup();
  void Update() override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override;

 protected:
  IUIElementPtr FBoundElement;
};

// Stands for another command, found at the path "Command".
class TUICommandLink : public TUICommand {
 public:
  TUICommandLink();
  bool Bind();
  void Unbind();
  void Update() override;
  void Execute() override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  IUICommandPtr GetBoundCommand() const { return FBoundCommand; }

 protected:
  IUICommandPtr FBoundCommand;
};

// Window commands: the window that declares them recognises them by type.
class TUIWindowCloseCommand : public TUIElementCommand {
 public:
  TUIWindowCloseCommand();
};
class TUIWindowApplyCommand : public TUIElementCommand {
 public:
  TUIWindowApplyCommand();
};

// Registers the command classes and the command list (once per process).
void RegisterUICommandClasses();
