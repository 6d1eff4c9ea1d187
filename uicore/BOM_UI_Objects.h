// The UI element: a model object with listeners of its parameters and of its content list, display
// values, a list view of its content, a command dispatcher (display-value, search and list-editing
// commands), the cached "readers", "writers" and "commands" sub-objects, and lookup by path.
// Every element, command, window, control, edit buffer and model class of the configuration program
// derives from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uicore/BOM_UI_Interfaces.h"
#include "objectmodel/core/BOMObjects.h"

class TUIElement : public TBOMObject,
                   public virtual IUIList,
                   public virtual IUIMultiSelectController,
                   public virtual IUISearchableList {
 public:
  TUIElement();
  ~TUIElement() override;

  // ---- virtual operations added to those of the model object, in slot order ----
  virtual void AfterParamChange(const IUIElementPtr& element, std::string_view name, const Variant& oldValue,
                                const Variant& newValue);
  virtual void DescendantParamChanged(const IUIElementPtr& element, const std::string& path,
                                      IBOMObject* source, const std::string& forwarderName,
                                      IBOMObject* forwarder, const Variant& oldValue);
  virtual std::string GetDisplayValue(const IUIElementPtr& item);
  virtual std::string GetItemCombinedDisplayValue(const IUIElementPtr& list);
  virtual IUIListPtr GetEditedList(const IUIElementPtr& target);
  std::string GetNewItemBaseName() override;
  // Dragged data (the platform's data object, held by reference).
  virtual bool CanAcceptData(const IUIElementPtr& target, const IInterfacePtr& data);
  virtual void AcceptData(const IUIElementPtr& target, const IInterfacePtr& data);
  virtual void PrepareSearchableItemList(const IUIListPtr& list);
  virtual int GetSearchableItemCount(const IUIListPtr& list);
  virtual void GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info);
  virtual std::string GetSearchableItemText(const IUIElementPtr& item);
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void AddParamListener(const IUIElementSessionPtr& listener) override;
  void RemoveParamListener(const IUIElementSession* listener) override;
  std::string GetControlContext(std::string_view controlName) override;
  void ExecuteNamedCommand(std::string_view name, const Variant& data) override;
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override;
  int GetItemCount() override;
  int IndexOfItem(std::string_view name) override;
  IUIElementPtr GetItem(const Variant& key) override;
  IUIElementPtr AddItem(const IUIElementPtr& item) override;
  void DeleteItem(const IUIElementPtr& item) override;
  bool IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) override;
  void MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) override;
  void AddContentListener(const IUIContentListenerPtr& listener) override;
  void RemoveContentListener(const IUIContentListener* listener) override;
  bool CanAcceptElement(const IUIElementPtr& element) override;
  std::string GetMultiSelectionCaption() override;

  // ---- overrides of the model object ----
  void InitSubObjects() override;
  void AfterInit() override;
  void DoneSubObjects() override;
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value, IBOMObject* sender,
                     const std::string& senderName) override;

  // ---- IUIElement / IUIList / IUISearchableList ----
  IUIElementPtr FindElement(std::string_view path) override;
  IUIListPtr FindList(std::string_view path) override;
  void UpdateCommands() override;
  void NotifyParamListeners(std::string_view name, const Variant& value) override;
  std::string MakeUniqueItemName(const std::string& base, int number, const std::string& letter,
                                 bool numbered) override;
  void PrepareSearchableItemList() override;
  int GetSearchableItemCount() override;
  void GetSearchableItemInfo(int index, TSearchableItemInfo& info) override;

  // Binds every reader's source, and every writer's target, again.
  void RunReaders();
  void RunWriters();

  bool GetParamNotificationsOn() const { return FParamNotificationsOn; }
  void SetParamNotificationsOn(bool on) { FParamNotificationsOn = on; }
  bool GetContentNotificationsOn() const { return FContentNotificationsOn; }
  void SetContentNotificationsOn(bool on) { FContentNotificationsOn = on; }
  IBOMObjectPtr GetReaders() const { return FReaders; }
  IBOMObjectPtr GetWriters() const { return FWriters; }
  IBOMObjectPtr GetCommands() const { return FCommands; }
  IUIElementPtr SelfElement() const { return SelfRef<IUIElement>(this); }

 protected:
  // The list-editing commands of the element base (add, copy, delete, move, sort, enable all).
  // Both leave commands they do not know untouched.
  void UpdateListCommand(const IUICommandPtr& command, const IUIElementPtr& target);
  void HandleListCommand(const IUICommandPtr& command, const IUIElementPtr& target);

  std::vector<IUIElementSessionPtr> FParamListeners;
  std::vector<IUIContentListenerPtr> FContentListeners;
  bool FParamNotificationsOn = false;
  bool FContentNotificationsOn = false;
  IBOMObjectPtr FReaders;
  IBOMObjectPtr FWriters;
  IBOMObjectPtr FCommands;
  bool FCombining = false;

 private:
  // UpdateCommands over this element and everything below it; whether a command list with items
  // was met.
  bool UpdateCommandsBelow();
  // The lists' generation at which nothing below this element had a command; 0: not known. Most
  // of the tree is the rules model, which has none, and the program updates every 100 ms.
  uint64_t FNoCommandsSince = 0;
  // Of a template item: whether a "commands" list lies anywhere below it, so that a copy still
  // sharing it would have commands to update (-1: not known yet; templates never change).
  bool TemplateHasCommandsBelow() const;
  mutable int8_t FTemplateCommands = -1;
};

// Finds the action that a list item (an agent) drives, for the combined display value of a list.
// The agents model installs it; without one no item takes part in combined display values.
using TAgentActionFinder = std::function<IBOMObjectPtr(const IBOMObjectPtr& item)>;
void SetAgentActionFinder(TAgentActionFinder finder);

// Creates a command of the type (usually "bomuicommand" or "uicontrolcommand"; a factory string
// passes params) named after the command, and lets the element handle it with the target. Null
// when the element is null, the name empty or the type not a registered command.
IUICommandPtr CreateAndRunCommand(const IUIElementPtr& element, const IUIElementPtr& target,
                                  std::string_view commandName, std::string_view commandType);

// Appends to the readers object a "reader" named after the parameter, reading the language
// element "/ML" into that parameter; its source parameter stays "-undefined-" until
// InitReaderSourceParam sets it.
void AddLanguageReader(const std::string& paramName, const IBOMObjectPtr& readers);
// Sets the source parameter of the item's reader "readers/" + reader name when it is still unset:
// prefix ("" for index 0, "Action_" for index 1) + (the text when useText is set or the item has
// "Custom", else the item's name) + suffix.
void InitReaderSourceParam(const std::string& readerName, const std::string& suffix, const std::string& text,
                           int prefixIndex, bool useText, const IBOMObjectPtr& item);

// A negative index appends; 0..length-1 inserts there; an index at or past the end inserts nothing.
void InsertElementAt(TUIElementArray& elements, const IUIElementPtr& element, int index);
void ClearElementArray(TUIElementArray& elements);
template <class T>
int IndexOfPointer(const std::vector<std::shared_ptr<T>>& items, const T* value) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == value) return static_cast<int>(i);
  return -1;
}
// Closes the object when it is an open transaction.
template <class T>
void CloseTransactionOf(const std::shared_ptr<T>& object) {
  if (auto transaction = Supports<IUITransaction>(object))
    if (transaction->IsOpen()) transaction->Close();
}

// List commands run from code: add an item (named after the base name, or the list's base name),
// delete one, or ask for the name a new item would get.
IUIElementPtr RunAddListItemCommand(const std::string* baseName, const IUIElementPtr& list,
                                    bool insertAfterLastConflict);
void RunDeleteListItemCommand(const IUIElementPtr& list, const IUIElementPtr& item);
std::string RunGetNewListItemNameCommand(const std::string* baseName, const IUIElementPtr& list);
// A selection sort through the list interface, by name ignoring case; every move goes through
// MoveItem, so listeners and undo see each one.
void SortListItems(const IUIListPtr& list, bool ascending);
void SetAllItemsEnabled(const IUIListPtr& list, bool enabled);

// The owner of the list object ("commands", "readers", "writers") that holds the object, when it
// has the interface I.
template <class I>
std::shared_ptr<I> FindListOwner(const IBOMObjectSlave& object) {
  auto list = Supports<IBOMObjectSlave>(object.GetOwner());
  return list ? Supports<I>(list->GetOwner()) : nullptr;
}

// Registers "bomuielement" as the UI element, unless the program registered it first
// (RegisterElementClass).
void RegisterUIElementClasses();
