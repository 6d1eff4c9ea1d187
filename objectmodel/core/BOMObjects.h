// The node of the persisted object model: an identity (type name, element name, name), an owner,
// named parameters with flag bits, named sub-objects, an ordered list of content items, change
// reports that climb to the root, paths, and loading from and saving to the hierarchical storage
// over templates and files of its own.
//
// Every object lives in a std::shared_ptr (it is created by type name through CreateBOMObject or
// with std::make_shared); an owner is held weakly by its children, since the owner's lists hold
// them.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objectmodel/core/BOMInterfaces.h"
#include "support/BOMParams.h"
#include "support/GeneralClasses.h"
#include "support/QRVCollection.h"

// The factory side of a model object: the class registry hands the pairs of a factory string to
// SetParam, which a model object takes as declarations of unsaved parameters.
class TBOMFactoryObject : public TAbstractObject {
 public:
  void SetParam(const std::string& name, const Variant& value) final { DeclareParam(name, value); }
  virtual void DeclareParam(std::string_view name, const Variant& value) = 0;
};

class TBOMObject;

// The keyed list of sub-objects and content items.
//
// An entry may hold an item of the template library in place of its own copy ("pending"): a copy
// of a template shares the items below it until they are reached. Any way to an item (by position,
// by name, a walk that hands items out) makes the copy first and puts it in the entry; the count,
// the names and the order are those of the copies from the start.
class TBOMSimpleCollection : public IBOMCollection, protected TBaseCollection<IBOMObjectPtr> {
 public:
  int GetCount() const override { return TBaseCollection::GetCount(); }
  void Reserve(int count) { TBaseCollection::Reserve(count); }
  IBOMObjectPtr GetItem(const Variant& key) const override;
  IBOMObjectPtr GetItemAt(int index) const override;
  IBOMObjectPtr GetItemByName(std::string_view name) const override;
  bool Add(const IBOMObjectPtr& item) override;
  // Whether Add would take an item of that name.
  bool Accepts(std::string_view name) const;
  void Delete(const Variant& key) override;
  void MoveItem(IBOMObject* item, int position) override;
  int IndexByKey(std::string_view name) const override;
  void Clear() override {
    TBaseCollection::Clear();
    FMayHavePending = false;
  }
  void RenameItem(IBOMObject* item, std::string_view newName) override;
  IBOMObjectPtr FindByElementName(std::string_view elementName) const override;
  void Sort(const std::function<int(const IBOMObjectPtr&, const IBOMObjectPtr&)>& compare) override;
  // The position of that very object, -1 when it is not in the list.
  int IndexOfItem(const IBOMObject* item) const;
  // The item at an index without a reference of its own (null outside the list), for walks that
  // only compare or read: the list keeps the item alive.
  IBOMObject* ItemPointerAt(int index) const {
    return index >= 0 && index < GetCount() ? Reach(static_cast<size_t>(index)).get() : nullptr;
  }

  // Appends an entry that stands for the template item until it is reached; exact: the copy is
  // then made as an exact clone (see TExactCloneScope).
  bool AddPending(const IBOMObjectPtr& templateItem, bool exact);
  bool HasPending() const { return FMayHavePending; }
  // The template item a pending entry stands for; null when the entry holds its own item.
  IBOMObject* PendingSourceAt(int index) const;
  // The item at an index when it is the list's own, null for a pending entry (nothing is copied):
  // for walks that concern only what exists (finalizing, notifications, resetting changes).
  IBOMObjectPtr ExistingItemAt(int index) const {
    return index >= 0 && index < GetCount() && !PendingSourceAt(index) ? FContent[static_cast<size_t>(index)].Item
                                                                        : nullptr;
  }
  // Makes the copies of every pending entry; the list then holds its own items only.
  void ReachAll() const;

 private:
  friend class TBOMObject;
  // The item at the index, its copy made first when the entry is pending.
  IBOMObjectPtr Reach(size_t index) const;
  // The object that made copies go in this list (its owner), initialized copies when it is.
  std::weak_ptr<IBOMObject> FOwner;
  // Set by AddPending until everything was reached: while it is, every entry that holds a template
  // item is pending (no count to go wrong, so a template item is never handed out as a copy).
  mutable bool FMayHavePending = false;
  bool FExact = false;
};

class TBOMObject : public TBOMFactoryObject,
                   public virtual IBOMObjectSlave,
                   public virtual IBOMObjectOwner,
                   public virtual IBOMPersistObject {
 public:
  TBOMObject();
  ~TBOMObject() override;

  // The center builds the model with one difference: SetParam does not compare the new value with
  // the old one, so setting a parameter to its current value still reports a change.
  static void SetCenterBuild(bool center);
  static bool IsCenterBuild();

  // The folder against which own-storage files named without a folder are read and written (the
  // configuration folder; empty: the current folder).
  static void SetConfigFolder(const std::string& folder);
  static std::string GetConfigFolder();
  // The full path of an own-storage file: a bare file name lands in the configuration folder.
  static std::string ResolveStorageFile(const std::string& fileName);

  // ---- virtual operations, in the order of the model's slots ----
  void DeclareParam(std::string_view name, const Variant& value) override;
  virtual std::string GetContentType() const;
  virtual std::string GetContentElementName() const;
  // After a parameter changed its stored value.
  virtual void ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue);
  virtual void NotifyChildrenChanged(const std::string& path, IBOMObject* source, const Variant& value);
  virtual void NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value,
                             IBOMObject* sender, const std::string& senderName);
  virtual bool ValuesDiffer(const Variant& a, const Variant& b) const;
  virtual bool NameDiffers(std::string_view newName) const;
  virtual bool CanChangeName(std::string_view newName);
  virtual IBOMObjectPtr FindChild(std::string_view name);
  // False when the content list refuses the item: it is then neither initialized nor reported.
  virtual bool AddContentItem(const IBOMObjectPtr& item);
  virtual void DeleteContentItem(const Variant& key);
  virtual void MoveContentItem(IBOMObject* item, int newIndex);
  virtual void AssignParamsTo(const IBOMObjectPtr& target);
  virtual void AssignSubObjectsTo(const IBOMObjectPtr& target);
  virtual void AssignContentTo(const IBOMObjectPtr& target);
  virtual void Init(const IBOMObjectOwnerPtr& owner);
  virtual void InitSubObjects();
  virtual void InitContent();
  // Initialises the slaves of a collection; the object stays uninitialised when one does not.
  void InitItems(TBOMSimpleCollection* items);
  virtual void AfterInit();
  virtual void Done();
  virtual void DoneSubObjects();
  virtual void DoneContent();
  virtual void LoadParams(const IHierStoragePtr& node);
  virtual void LoadSubObjects(const IHierStoragePtr& node);
  virtual void LoadContent(const IHierStoragePtr& node);
  virtual void LoadCustom(const IHierStoragePtr& node);
  virtual void SaveParams(const IHierStoragePtr& node);
  virtual void SaveSubObjects(const IHierStoragePtr& node);
  virtual void SaveContent(const IHierStoragePtr& node);
  virtual void SaveCustom(const IHierStoragePtr& node);
  virtual void ClearChanged();
  virtual void ResetContentChanged();
  virtual bool SaveParamsRelative(const IHierStoragePtr& node, IBOMObject* tmpl);
  virtual bool SaveSubObjectsRelative(const IHierStoragePtr& node, IBOMObject* tmpl);
  virtual bool SaveContentRelative(const IHierStoragePtr& node, IBOMObject* tmpl);
  virtual void ClearParams();
  virtual void ClearSubObjects();
  virtual void ClearContent();

  // IPersistObject / IBOMPersistObject
  void Load(const IHierStoragePtr& node) override;
  void Save(const IHierStoragePtr& node) override;
  std::string GetElementName() const override;
  bool SaveRelative(const IHierStoragePtr& node, IPersistObject* tmpl) override;
  bool HasOwnStorage() const override;
  void ResetChanged() override;
  bool IsPersistable() const override { return FPersistable; }
  void SetPersistable(bool value) override { FPersistable = value; }
  void Clear() override;
  void Reload(const std::string& fileName, bool clear) override;

  // IBOMObject
  std::string GetName() const override { return FName; }
  std::string GetPath() const override;
  std::string GetTypeName() const override { return FTypeName; }
  IBOMObjectPtr FindObject(std::string_view path) override;
  void ReportChange(const std::string& path, IBOMObject* source, const Variant& value, IBOMObject* sender,
                    const std::string& senderName) override;
  void Notify(int code, int value, const std::string& text) override;
  bool IsInitialized() const override { return FInitialized; }
  bool IsChanged() const override { return FChanged; }
  bool AddParam(std::string_view name, const Variant& value, uint8_t flags) override;
  void DeleteParam(std::string_view name) override;
  bool IsParamStored(std::string_view name) const override;
  uint8_t GetParamFlags(std::string_view name) const override;
  bool ParamExists(std::string_view name) const override;
  bool FindParam(std::string_view name, Variant& value) const override;
  void SetParam(std::string_view name, const Variant& value) override;
  using IBOMObject::GetParam;
  Variant GetParam(std::string_view name, const Variant& def) const override;
  std::vector<std::string> GetParamNames(uint8_t mask, uint8_t value) const override;
  bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                         const Variant& newValue) override;
  void AssignTo(const IBOMObjectPtr& target) override;
  IBOMObjectPtr Clone(std::string_view prefix) override;
  IBOMCollectionPtr GetSubObjects() override;
  bool SubObjectsEmpty() const override;
  IBOMCollectionPtr GetContent() override;
  bool ContentEmpty() const override;

  // IBOMObjectSlave
  void Initialize(const IBOMObjectOwnerPtr& owner) override;
  void Finalize() override;
  void SetName(std::string_view name) override;
  IBOMObjectOwnerPtr GetOwner() const override { return FOwner.lock(); }

  // IBOMObjectOwner
  bool CanRenameChild(IBOMObject* child, std::string_view newName) override;
  bool IsRoot() const override { return FOwner.expired(); }
  IBOMObjectPtr GetRoot() override;

  // The factory's construction hook; model objects do their construction in their constructors.
  void Initialize() override {}

  // Creates a sub-object by type name; initialized at once when this object is.
  IBOMObjectPtr CreateSubObject(std::string_view typeName, std::string_view name);
  // The base template set by model code (a template of the template library, by name).
  void SetTemplate(std::string_view templateName);
  IBOMObjectPtr GetTemplate() const { return FTemplate; }
  IBOMObjectPtr GetBaseTemplate() const { return FBaseTemplate; }
  bool IsActive() const { return FActive; }
  // This object as a shared pointer (null for an object that no shared pointer owns).
  IBOMObjectPtr Self() const;

  // ---- items shared with the template until reached ----
  // Whether copies of this class may share the items below them with their template until they
  // are reached: true for classes whose copying is plain (the rule content). Asked of the template
  // item and of the copy.
  virtual bool SharesTemplateItems() const { return false; }
  // Whether an item of this class that a copy still shares may be initialised when it is reached
  // rather than with its owner (its initialisation touches only itself and what is below it).
  virtual bool InitWaitsUntilReached() const { return SharesTemplateItems(); }
  bool IsTemplateItem() const override { return FTemplateItem; }
  TBOMObject* AsBOMObject() noexcept override { return this; }
  // Marks this object and everything below it as template items, after copying in what it still
  // shared: the library does it once it has loaded.
  void FreezeAsTemplate();
  // Whether nothing below this object is shared with a template any more.
  bool ChildrenReached() const { return !FChildSource; }

 protected:
  // Reading of one attribute or param value: "-1" and "0" become those texts, "-unassigned-" the
  // unassigned value; other values keep their kind.
  static Variant AdjustLoadedValue(const Variant& value);
  void ApplyTemplate(const std::string& templateName);
  void LoadPartial(const std::string& paramString);
  void LoadOwnStorage(const std::string& paramString);
  // Writes the name and type (where they differ from the element name) and, when asked, the template.
  void WriteIdentity(const IHierStoragePtr& node, bool withTemplate) const;
  // Writes the reference that a parent's file keeps for an object with a file of its own.
  void WriteStorageReference(const IHierStoragePtr& node, const std::string& fileName, bool withTemplate);
  // Writes the storage of an own file under its lock, then forgets the changes.
  void WriteOwnStorageFile(const IHierStoragePtr& storage, const std::string& fileName);
  void LoadItem(const IBOMObjectPtr& item, const IHierStoragePtr& node);
  // Writes the items as far as they differ from the template's, and the removals; content items all
  // share one element name, sub-objects each write their own.
  bool SaveItemsRelative(const IHierStoragePtr& node, const IBOMCollectionPtr& mine,
                         const IBOMCollectionPtr& theirs, const std::string& elementName, bool contentItems);
  // Writes elements that delete the items that the template has and this object no longer has.
  bool SaveRemovedItems(const IHierStoragePtr& node, const IBOMCollectionPtr& mine,
                        const IBOMCollectionPtr& theirs, const std::string& elementName, bool contentItems);

  std::string FName;
  bool FChanged = false;
  std::string FTypeName = "object";
  std::string FElementName = "object";
  // The lists, with the template's items put in first when this copy still shares them (null
  // when the object has no such list).
  const std::shared_ptr<TBOMSimpleCollection>& SubObjectList();
  const std::shared_ptr<TBOMSimpleCollection>& ContentList();

  IBOMObjectPtr FBaseTemplate;
  IBOMObjectPtr FTemplate;
  std::weak_ptr<IBOMObjectOwner> FOwner;
  TParamsArray FParams;
  bool FPersistable = true;
  bool FInitialized = false;
  bool FActive = false;
  std::string FContentType;
  std::string FContentElementName = "object";

 private:
  friend class TBOMSimpleCollection;
  // Puts the items of the template this copy shares into its lists, as pending entries.
  void TakeSharedItems();
  std::shared_ptr<TBOMSimpleCollection> NewList();
  // Shares the template's items with the target instead of copying them, where both sides allow.
  bool ShareItemsWith(const IBOMObjectPtr& target);
  // Whether an item of the template must be copied and initialised with its owner: something
  // below it (or itself) does not wait.
  bool InitCannotWait() const;
  bool ListInitCannotWait(const std::shared_ptr<TBOMSimpleCollection>& list) const;

  std::shared_ptr<TBOMSimpleCollection> FSubObjects;
  std::shared_ptr<TBOMSimpleCollection> FContent;
  // The template item whose items this copy shares (its lists are then empty), and whether they
  // are copied as an exact clone.
  std::shared_ptr<TBOMObject> FChildSource;
  bool FChildSourceExact = false;
  bool FTemplateItem = false;
  // Kept on template items, which threads that load models of their own read side by side.
  mutable std::atomic<int8_t> FInitCannotWait{-1};
};
using TBOMObjectPtr = std::shared_ptr<TBOMObject>;

// Creates a model object by registered type name (which may carry a parameter string in braces,
// declared as unsaved parameters) and names it. Null for an unregistered name. Raises when the
// registered class is not a model object.
IBOMObjectPtr CreateBOMObject(std::string_view typeName, std::string_view name);

// Loads an object from binary or text XML held in a string; every error is swallowed.
void LoadObjectFromString(const IBOMObjectPtr& object, const std::string& text);

// Registers the model object under "BOMOBJECT" and "object" (once per process; later calls do
// nothing). The center registers it also as "bomuielement" (RegisterCenterUIElementClass).
void RegisterBOMObjectClasses();
void RegisterCenterUIElementClass();

// "bomuielement" names one class per process: the UI element in the configuration program, the
// plain model object in the center. The first registration holds and later ones do nothing, so
// either program may go on to register the UI framework (as the upgrade does) after its own.
void RegisterElementClass(TAbstractObjectFactory factory);

// Thrown when a registered class is not a model object.
class EBOMInterfaceCast : public std::runtime_error {
 public:
  EBOMInterfaceCast() : std::runtime_error("Interface not supported") {}
};
