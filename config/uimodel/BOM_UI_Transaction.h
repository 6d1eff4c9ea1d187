// The edit buffer of a settings window: a transaction stands in front of one model element (its
// source) and reads through to it until the window writes. Writes become private copies, list edits
// go to a mirror of the source's list and to a change log; Commit replays the log on the source and
// copies the private params into it, Close drops everything. Children get child transactions of
// their own on first use, so a whole tree is buffered. A root transaction owns its window's undo
// engine. A transaction listens to its source only while something listens to it, and stops when
// it is finalized: the source's listener lists would otherwise keep it alive.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uicore/BOM_UI_Interfaces.h"
#include "modelbase/uModelGeneralClasses.h"

// One logged list or name change, replayed on the source at commit. Items, lists and destinations
// are always source objects, never child transactions.
class TTransactionCommand {
 public:
  virtual ~TTransactionCommand() = default;
  virtual void Execute() = 0;
};

class TNameChangedCommand : public TTransactionCommand {
 public:
  TNameChangedCommand(std::string newName, IBOMObjectPtr target)
      : FNewName(std::move(newName)), FTarget(std::move(target)) {}
  void Execute() override;

 private:
  std::string FNewName;
  IBOMObjectPtr FTarget;
};

class TListCommand : public TTransactionCommand {
 public:
  TListCommand(IUIElementPtr item, IUIListPtr list) : FItem(std::move(item)), FList(std::move(list)) {}

 protected:
  IUIElementPtr FItem;
  IUIListPtr FList;
};

class TObjectAddedCommand : public TListCommand {
 public:
  using TListCommand::TListCommand;
  void Execute() override;
};

class TObjectDeletedCommand : public TListCommand {
 public:
  using TListCommand::TListCommand;
  void Execute() override;
};

class TObjectMovedCommand : public TListCommand {
 public:
  TObjectMovedCommand(IUIElementPtr item, IUIListPtr list, IUIElementPtr destination)
      : TListCommand(std::move(item), std::move(list)), FDestination(std::move(destination)) {}
  void Execute() override;

 private:
  IUIElementPtr FDestination;
};

class TUITransaction : public TModelBaseObject,
                       public virtual IUITransaction,
                       public virtual IUIElementSession,
                       public virtual IUIContentListener {
 public:
  TUITransaction();
  ~TUITransaction() override;

  // Creates a child transaction for a source list item (named like the item when no name is
  // given), opens it on the item and appends it to the content without recording.
  virtual IUIElementPtr WrapContentItem(const IUIElementPtr& item, const std::string& name);

  // IUITransaction
  IUIElementPtr GetSource() override { return FSource; }
  void Open(const IUIElementPtr& source) override;
  void Close() override;
  bool IsOpen() override { return FOpen; }
  void Commit() override;
  IBOMObjectPtr GetSourceObject() override { return FSource; }

  // Callbacks from the source.
  void ParamChanged(std::string_view name, const Variant& value) override;
  void ItemAdded(const IUIElementPtr& item) override;
  void ItemDeleted(const IUIElementPtr& item) override;
  void ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) override;

  // Model object
  void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) override;
  void NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value, IBOMObject* sender,
                     const std::string& senderName) override;
  IBOMObjectPtr FindChild(std::string_view name) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void AfterInit() override;
  void Done() override;
  std::string GetTypeName() const override;
  uint8_t GetParamFlags(std::string_view name) const override;
  bool ParamExists(std::string_view name) const override;
  bool FindParam(std::string_view name, Variant& value) const override;
  using TBOMObject::GetParam;
  Variant GetParam(std::string_view name, const Variant& def) const override;
  bool IsParamStored(std::string_view name) const override;
  void SetParam(std::string_view name, const Variant& value) override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  IBOMObjectPtr Clone(std::string_view prefix) override;

  // UI element
  void UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
  IUIUndoRedoEnginePtr GetUndoRedoEngine() override;
  void AddParamListener(const IUIElementSessionPtr& listener) override;
  void RemoveParamListener(const IUIElementSession* listener) override;
  void AddContentListener(const IUIContentListenerPtr& listener) override;
  void RemoveContentListener(const IUIContentListener* listener) override;
  int GetItemCount() override;
  IUIElementPtr GetItem(const Variant& key) override;
  IUIElementPtr AddItem(const IUIElementPtr& item) override;
  void DeleteItem(const IUIElementPtr& item) override;
  bool IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) override;
  void MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) override;
  bool CanAcceptElement(const IUIElementPtr& element) override;
  std::string GetMultiSelectionCaption() override;

  int GetPendingCount() const { return FPendingCount; }
  int GetLogSize() const { return static_cast<int>(FChangeLog.size()); }

 private:
  // A new child transaction opened on the item (not yet added anywhere).
  std::shared_ptr<TUITransaction> MakeChild(const IUIElementPtr& item, const std::string& name);
  bool NeedsMirror();
  void MirrorList();
  IUIListPtr SourceList() const;
  // The own content item that stands for a source item (the item itself when it is ours).
  std::shared_ptr<TUITransaction> ChildFor(const IUIElementPtr& item);
  void Subscribe();
  void Unsubscribe();
  bool SourceWantsAfterChange() const;

  IUIElementPtr FSource;
  bool FOpen = false;
  bool FSubscribed = false;
  // Set while subscribing: the source greets a new listener with a change of every param.
  bool FSubscribing = false;
  int32_t FPendingCount = 0;
  std::vector<std::unique_ptr<TTransactionCommand>> FChangeLog;
  std::string FExcludedNames = ";";
  bool FCommitting = false;
  bool FFollowing = false;
  IUIUndoRedoEnginePtr FEngine;
};

// The source of an element that is a transaction, else the element itself.
IUIElementPtr SourceOfTransaction(const IUIElementPtr& element);

// Registers "bomuitransaction" (once per process).
void RegisterUITransactionClasses();
