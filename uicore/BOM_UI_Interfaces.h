// The interfaces of the data-driven user interface: elements and their list view, commands, data
// flows and converters, undo engines, and the window and transaction services that the element
// core asks for (their window-bound implementations belong to the configuration program).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uicore/BOM_UI_BL_Interfaces.h"
#include "objectmodel/core/BOMInterfaces.h"

class IUIList;
class IUICommand;
class IUIDataflow;
class IUIDataConverter;
class IUIBaseUndoRedo;
class IUIUndoRedoEngine;
class IUIWindow;
class IUITransaction;
using IUIListPtr = std::shared_ptr<IUIList>;
using IUICommandPtr = std::shared_ptr<IUICommand>;
using IUIDataflowPtr = std::shared_ptr<IUIDataflow>;
using IUIDataConverterPtr = std::shared_ptr<IUIDataConverter>;
using IUIBaseUndoRedoPtr = std::shared_ptr<IUIBaseUndoRedo>;
using IUIUndoRedoEnginePtr = std::shared_ptr<IUIUndoRedoEngine>;
using IUIWindowPtr = std::shared_ptr<IUIWindow>;
using IUITransactionPtr = std::shared_ptr<IUITransaction>;

// Elements passed as one multi-selection.
using TUIElementArray = std::vector<IUIElementPtr>;

// One entry of a searchable list.
struct TSearchableItemInfo {
  std::string Name;
  std::vector<std::string> Texts;
  std::string Caption;
  std::string Keywords;
  std::string Context;
};

// A key press as a command tests it against its shortcuts: the virtual-key code and the key data
// of the keyboard message (bit 29: Alt held). Shift and Ctrl are read from the keyboard state.
struct TUIKeyMessage {
  uint16_t CharCode = 0;
  uint32_t KeyData = 0;
};

class IUIElement : public virtual IBOMObject {
 public:
  // The element at a path relative to this one, when it is a UI element.
  virtual IUIElementPtr FindElement(std::string_view path) = 0;
  virtual IUIListPtr FindList(std::string_view path) = 0;
  virtual void UpdateCommands() = 0;
  virtual void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) = 0;
  virtual void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) = 0;
  virtual void AddParamListener(const IUIElementSessionPtr& listener) = 0;
  virtual void RemoveParamListener(const IUIElementSession* listener) = 0;
  virtual void NotifyParamListeners(std::string_view name, const Variant& value) = 0;
  virtual std::string GetControlContext(std::string_view controlName) = 0;
  virtual void ExecuteNamedCommand(std::string_view name, const Variant& data) = 0;
  virtual IUIUndoRedoEnginePtr GetUndoRedoEngine() = 0;
};

class IUIMultiSelectController : public virtual IUIElement {
 public:
  virtual bool CanAcceptElement(const IUIElementPtr& element) = 0;
  virtual std::string GetMultiSelectionCaption() = 0;
};

class IUIList : public virtual IUIElement {
 public:
  virtual int GetItemCount() = 0;
  virtual int IndexOfItem(std::string_view name) = 0;
  // By index (integer kinds) or by name (text).
  virtual IUIElementPtr GetItem(const Variant& key) = 0;
  virtual std::string MakeUniqueItemName(const std::string& base, int number, const std::string& letter,
                                         bool numbered) = 0;
  virtual IUIElementPtr AddItem(const IUIElementPtr& item) = 0;
  virtual void DeleteItem(const IUIElementPtr& item) = 0;
  virtual bool IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) = 0;
  virtual void MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) = 0;
  virtual void AddContentListener(const IUIContentListenerPtr& listener) = 0;
  virtual void RemoveContentListener(const IUIContentListener* listener) = 0;
  virtual std::string GetNewItemBaseName() = 0;
};

// The element is itself the list: the operations run commands on it.
class IUISearchableList {
 public:
  virtual ~IUISearchableList() = default;
  virtual void PrepareSearchableItemList() = 0;
  virtual int GetSearchableItemCount() = 0;
  virtual void GetSearchableItemInfo(int index, TSearchableItemInfo& info) = 0;
};

// Command results: 0 nobody handled the command, -1 handled (a dialog: confirmed), -2 cancelled;
// other values are reported by the command.
enum : int32_t { UI_RESULT_NOT_HANDLED = 0, UI_RESULT_HANDLED = -1, UI_RESULT_CANCELLED = -2 };

class IUICommand : public virtual IUIElement {
 public:
  virtual std::string GetCaption() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string GetHint() = 0;
  virtual void SetHint(const std::string& hint) = 0;
  virtual std::string GetIcon() = 0;
  virtual std::string GetShortcutText() = 0;
  virtual void SetShortcut(const std::string& shortcut) = 0;
  virtual bool IsShortCut(const TUIKeyMessage& message) = 0;
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual int32_t GetResult() = 0;
  virtual void SetResult(int32_t result) = 0;
  virtual void Update() = 0;
  virtual void Execute() = 0;
};

class IUIDataConverter : public virtual IBOMObject {
 public:
  // Turns the source value into the target value; result comes in as the target's current value
  // (or unassigned) and what is left in it is written.
  virtual void Convert(const Variant& source, Variant& result) = 0;
};

class IUIDataflow : public virtual IBOMObject {
 public:
  virtual IUIDataConverterPtr GetConverter() = 0;
  virtual void SetConverter(const IUIDataConverterPtr& converter) = 0;
  virtual IBOMObjectPtr GetSource() = 0;
  virtual void SetSource(const IBOMObjectPtr& source) = 0;
  virtual void BindSource() = 0;
  virtual bool HasSourceParam() = 0;
  virtual IBOMObjectPtr GetTarget() = 0;
  virtual void SetTarget(const IBOMObjectPtr& target) = 0;
  virtual void BindTarget() = 0;
  virtual void Transfer() = 0;
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
};

// What the element core needs of a window: its UI context (the page and control that show the
// data, as text) and the element it shows. Windows implement it with the configuration program.
class IUIWindow {
 public:
  virtual ~IUIWindow() = default;
  virtual std::string GetUIContext(bool withoutActiveControl) = 0;
  virtual void ApplyUIContext(const std::string& context) = 0;
  virtual IUIElementPtr GetWindowElement() = 0;
};

// The edit buffer of a settings window: it stands in front of its source until it commits.
class IUITransaction {
 public:
  virtual ~IUITransaction() = default;
  virtual IUIElementPtr GetSource() = 0;
  virtual void Open(const IUIElementPtr& source) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual void Commit() = 0;
  virtual IBOMObjectPtr GetSourceObject() = 0;
};

class IUIBaseUndoRedo {
 public:
  virtual ~IUIBaseUndoRedo() = default;
  virtual void BeginGroup() = 0;
  virtual void EndGroup() = 0;
  virtual void Clear() = 0;
  virtual IUIWindowPtr GetWindow() = 0;
  virtual void SetWindow(const IUIWindowPtr& window) = 0;
  virtual void Suspend() = 0;
  virtual bool Resume() = 0;
  virtual bool IsSuspended() = 0;
};

class IUIUndoRedoEngine : public virtual IUIBaseUndoRedo {
 public:
  virtual void RecordParamChange(const IUIElementPtr& object, const std::string& name,
                                 const Variant& oldValue, const Variant& newValue) = 0;
  virtual void RecordObjectAdded(const IUIListPtr& list, const IUIElementPtr& item) = 0;
  virtual void RecordObjectDeleted(const IUIListPtr& list, const IUIElementPtr& item,
                                   const IUIElementPtr& neighbour) = 0;
  virtual void RecordObjectMoved(const IUIListPtr& list, const IUIElementPtr& item,
                                 const IUIElementPtr& neighbour, const IUIElementPtr& destination) = 0;
};

// An element that stands in for another one, its source (the content filter accessors).
class IUISingleSourceProxy : public virtual IUIElement {
 public:
  virtual IUIElementPtr GetSource() = 0;
  virtual void Open(const IUIElementPtr& source) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
};
