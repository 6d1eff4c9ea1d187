// The interfaces through which the persisted object model is used: a node (IBOMObject), the views of
// it that its owner and its children hold (IBOMObjectSlave, IBOMObjectOwner), its persistence
// (IBOMPersistObject) and the keyed lists of sub-objects and content (IBOMCollection).
//
// Objects live in std::shared_ptr. Arguments that only pass through a call (the source and sender of
// a change report) are plain pointers; everything that is kept is a shared pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/PersistenceService.h"
#include "support/Variants.h"

class IHierStorage;
using IHierStoragePtr = std::shared_ptr<IHierStorage>;
class IBOMObject;
class IBOMObjectSlave;
class IBOMObjectOwner;
class IBOMCollection;
class TBOMObject;
using IBOMObjectPtr = std::shared_ptr<IBOMObject>;
using IBOMObjectOwnerPtr = std::shared_ptr<IBOMObjectOwner>;
using IBOMCollectionPtr = std::shared_ptr<IBOMCollection>;

// Parameter flag bits.
enum : uint8_t {
  BOM_PARAM_STORED = 0x01,      // written by Save; its changes mark the object changed
  BOM_PARAM_ATTRIBUTE = 0x02,   // stored as an attribute of the object's element
  BOM_PARAM_UNDO = 0x04,        // recorded for undo
  BOM_PARAM_NOT_COPIED = 0x08,  // not copied by AssignTo (run-time values; private to an edit buffer)
  BOM_PARAM_PREFERENCE = 0x10,  // restored from the user preferences
};

class IBOMObject {
 public:
  virtual ~IBOMObject() = default;

  virtual std::string GetName() const = 0;
  virtual std::string GetPath() const = 0;
  virtual std::string GetTypeName() const = 0;
  virtual IBOMObjectPtr FindObject(std::string_view path) = 0;
  // A change at path (relative to this object) made by source; value is the old value (or the key of
  // a list change); sender is the object that passes the report on, under senderName.
  virtual void ReportChange(const std::string& path, IBOMObject* source, const Variant& value,
                            IBOMObject* sender, const std::string& senderName) = 0;
  // A tree notification passed to every sub-object and content item.
  virtual void Notify(int code, int value, const std::string& text) = 0;
  virtual bool IsInitialized() const = 0;
  virtual bool IsChanged() const = 0;
  virtual bool AddParam(std::string_view name, const Variant& value, uint8_t flags) = 0;
  virtual void DeleteParam(std::string_view name) = 0;
  virtual bool IsParamStored(std::string_view name) const = 0;
  virtual uint8_t GetParamFlags(std::string_view name) const = 0;
  virtual bool ParamExists(std::string_view name) const = 0;
  virtual bool FindParam(std::string_view name, Variant& value) const = 0;
  virtual void SetParam(std::string_view name, const Variant& value) = 0;
  virtual Variant GetParam(std::string_view name, const Variant& def) const = 0;
  // Names of the parameters whose flags masked with mask equal value, in array order.
  virtual std::vector<std::string> GetParamNames(uint8_t mask, uint8_t value) const = 0;
  virtual bool VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                 const Variant& newValue) = 0;
  virtual void AssignTo(const IBOMObjectPtr& target) = 0;
  virtual IBOMObjectPtr Clone(std::string_view prefix) = 0;
  virtual IBOMCollectionPtr GetSubObjects() = 0;
  virtual bool SubObjectsEmpty() const = 0;
  virtual IBOMCollectionPtr GetContent() = 0;
  virtual bool ContentEmpty() const = 0;
  // An item of the template library once it has loaded: never changed again, so that copies may
  // share what lies below it until they are reached.
  virtual bool IsTemplateItem() const { return false; }
  // The model object this is, null for any other implementation: the model's walks ask it of
  // every item, where a dynamic cast through the virtual bases costs more than their own work.
  virtual TBOMObject* AsBOMObject() noexcept { return nullptr; }

  // Convenience readings of GetParam.
  Variant GetParam(std::string_view name) const { return GetParam(name, Variant()); }
  std::string GetParamStr(std::string_view name, const std::string& def = std::string()) const {
    return GetParam(name, Variant(def)).ToStringDef(def);
  }
  bool GetParamBool(std::string_view name, bool def) const {
    return GetParam(name, Variant(def)).ToBooleanDef(def);
  }
  int32_t GetParamInt(std::string_view name, int32_t def) const {
    return GetParam(name, Variant(def)).ToIntegerDef(def);
  }
};

// The view of a child that its owner and loaders hold.
class IBOMObjectSlave : public virtual IBOMObject {
 public:
  virtual void Initialize(const IBOMObjectOwnerPtr& owner) = 0;
  virtual void Finalize() = 0;
  virtual void SetName(std::string_view name) = 0;
  virtual IBOMObjectOwnerPtr GetOwner() const = 0;
};

// The view of an owner that its children hold.
class IBOMObjectOwner : public virtual IBOMObject {
 public:
  virtual bool CanRenameChild(IBOMObject* child, std::string_view newName) = 0;
  virtual bool IsRoot() const = 0;
  virtual IBOMObjectPtr GetRoot() = 0;
};

class IBOMPersistObject : public virtual IPersistObject {
 public:
  // Writes what differs from the template; true when something differs.
  virtual bool SaveRelative(const IHierStoragePtr& node, IPersistObject* tmpl) = 0;
  virtual bool HasOwnStorage() const = 0;
  virtual void ResetChanged() = 0;
  virtual bool IsPersistable() const = 0;
  virtual void SetPersistable(bool value) = 0;
  virtual void Clear() = 0;
  // Reads the file again (an empty name: the object's own storage file), after emptying the
  // content and sub-objects when clear is set.
  virtual void Reload(const std::string& fileName, bool clear) = 0;
};

// The keyed, ordered list of sub-objects or content items. Items are keyed by their name at the
// time they were added; an item without a name is held under a generated key and found by none.
class IBOMCollection {
 public:
  virtual ~IBOMCollection() = default;
  virtual int GetCount() const = 0;
  // A small-integer, integer or byte key is an index, a text key a name; other kinds give null.
  virtual IBOMObjectPtr GetItem(const Variant& key) const = 0;
  virtual IBOMObjectPtr GetItemAt(int index) const = 0;
  virtual IBOMObjectPtr GetItemByName(std::string_view name) const = 0;
  // False when the list refuses the item (its name, or the name's CRC-32, is held already): the
  // item was not added, and the caller must not treat it as part of the list.
  virtual bool Add(const IBOMObjectPtr& item) = 0;
  virtual void Delete(const Variant& key) = 0;
  // Moves the item (found by its name) to the position.
  virtual void MoveItem(IBOMObject* item, int position) = 0;
  virtual int IndexByKey(std::string_view name) const = 0;
  virtual void Clear() = 0;
  // Re-keys the item under a new name at the same index, when its current name is a key.
  virtual void RenameItem(IBOMObject* item, std::string_view newName) = 0;
  virtual IBOMObjectPtr FindByElementName(std::string_view elementName) const = 0;
  virtual void Sort(const std::function<int(const IBOMObjectPtr&, const IBOMObjectPtr&)>& compare) = 0;

  // The interface I of the item at an index, or null (the list's ItemSupports).
  template <class I>
  std::shared_ptr<I> ItemSupports(int index) const {
    return Supports<I>(GetItemAt(index));
  }
};
