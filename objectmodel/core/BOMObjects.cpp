#include "objectmodel/core/BOMObjects.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "objectmodel/core/BOMCloneScope.h"
#include "objectmodel/core/BOMContentItems.h"
#include "objectmodel/core/BOMListChanges.h"
#include "objectmodel/core/BOMLoadState.h"
#include "objectmodel/core/BOMPaths.h"
#include "objectmodel/core/BOMStorageFiles.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/AnsiCodePage.h"
#include "support/Routines.h"
#include "support/XMLStorage.h"

#include "objectmodel/uShellRoutines.h"

namespace {

bool gCenterBuild = false;

std::string& ConfigFolder() {
  static std::string folder;
  return folder;
}

// Own-storage and partial files may name further files; a document that does so without end
// (or nests elements beyond reason) is cut off here instead of overflowing the stack.
constexpr int kMaxLoadDepth = 200;
thread_local int gLoadDepth = 0;

struct TLoadDepthGuard {
  bool Ok;
  TLoadDepthGuard() : Ok(gLoadDepth < kMaxLoadDepth) { ++gLoadDepth; }
  ~TLoadDepthGuard() { --gLoadDepth; }
};

// The cross-process lock of one configuration file, held while it is read or written.
using TFileLock = TFileAccessMutex;

IBOMObjectSlave* AsSlave(IBOMObject* object) {
  if (!object) return nullptr;
  if (auto* model = object->AsBOMObject()) return model;
  return dynamic_cast<IBOMObjectSlave*>(object);
}
IBOMPersistObject* AsPersist(IBOMObject* object) {
  if (!object) return nullptr;
  if (auto* model = object->AsBOMObject()) return model;
  return dynamic_cast<IBOMPersistObject*>(object);
}
// The model object an item is (null for another implementation or none).
TBOMObject* ModelObject(const IBOMObject* object) {
  return object ? const_cast<IBOMObject*>(object)->AsBOMObject() : nullptr;
}

// A value as the model holds text: ANSI, with references for what the code page cannot hold
// (names are keys in that form). An ANSI value that reads as holding a reference is taken as the
// text it is, so that it keeps its meaning.
std::string AttrText(const IHierStoragePtr& node, std::string_view name, const std::string& def) {
  return GetParamText(*node, std::string(name), def);
}

// A loaded ANSI value: one that would read as holding a reference is kept as wide text.
Variant LoadedTextValue(std::string text) {
  if (text.find("&#") != std::string::npos) return Variant(AnsiToWide(text));
  return Variant(std::move(text));
}

// The parameter string that names an own storage file. A path with a backslash is put in braces:
// unbraced, the backslash would split the parameter string and the file would not be found again.
std::string FileParamString(const std::string& file) {
  if (file.find_first_of("\\{}") == std::string::npos) return "\\file=" + file;
  return "\\file={" + file + "}";
}

// The storage keeps values as their text; Booleans become "-1" and "0". Wide text stays wide,
// so that the storage keeps what the ANSI code page cannot hold.
TXmlValue StoredValue(const Variant& value) {
  if (value.VarType() == varOleStr) return TXmlValue::Wide(value.AsWideString());
  std::string text = value.ToStringDef();
  // A name or text with references is stored as the characters they stand for.
  if (HasCharReference(text)) return TXmlValue::Wide(AnsiTextToWide(text));
  return TXmlValue(std::move(text));
}

std::string NamedValue(const std::string& paramString, std::string_view name) {
  std::string value;
  GetNamedValue(paramString, name, '\\', value);
  return value;
}

// Reads a configuration file under its cross-process lock.
IHierStoragePtr LoadLockedStorage(const std::string& path) {
  TFileLock lock(path);
  return LoadStorageFromFile(path);
}

std::mutex gReadFailureLock;
TOwnStorageReadFailure gReadFailure;

// The file of an object's own storage, read under its lock; a failure to read it goes to the
// installed routine, which may take it over.
IHierStoragePtr ReadOwnStorageFile(IBOMObject& object, const std::string& path) {
  try {
    return LoadLockedStorage(path);
  } catch (const std::exception& error) {
    TOwnStorageReadFailure routine;
    {
      std::lock_guard<std::mutex> guard(gReadFailureLock);
      routine = gReadFailure;
    }
    if (routine && routine(object, path, error.what())) return nullptr;
    throw;
  }
}

// Writes one stored parameter: as an attribute of the node, or as a "param" element of the node's
// "params" element (created on first use).
void WriteStoredParam(const IHierStoragePtr& node, IHierStoragePtr& params, const TBOMParam& param) {
  if (param.Flags & BOM_PARAM_ATTRIBUTE) {
    node->SetParamValue(param.Name, StoredValue(param.Value));
    return;
  }
  if (!params) params = node->AddChild("params");
  auto element = params->AddChild("param");
  element->SetParamValue("name", StoredValue(Variant(param.Name)));
  element->SetValue(StoredValue(param.Value));
}

// Copies every item of mine into theirs: over the item of the same name, or as a clone.
void AssignItems(const IBOMCollectionPtr& mine, const IBOMCollectionPtr& theirs) {
  for (int i = 0; i < mine->GetCount(); ++i) {
    auto item = mine->GetItemAt(i);
    if (!item) continue;
    if (auto existing = theirs->GetItemByName(item->GetName()))
      item->AssignTo(existing);
    else if (auto copy = item->Clone(""))
      theirs->Add(copy);
  }
}

// Finalizes the initialized items, last first (an item still shared with the template was never
// initialized).
void FinalizeItems(const std::shared_ptr<TBOMSimpleCollection>& items) {
  if (!items) return;
  for (int i = items->GetCount() - 1; i >= 0; --i) {
    IBOMObjectPtr item = items->ExistingItemAt(i);
    if (item && item->IsInitialized())
      if (auto* slave = AsSlave(item.get())) slave->Finalize();
  }
}

// Forgets the changes of the changed, persistable items that are saved with their owner (an item
// still shared with the template has none).
void ResetItemsChanged(const std::shared_ptr<TBOMSimpleCollection>& items) {
  if (!items) return;
  for (int i = 0; i < items->GetCount(); ++i) {
    IBOMObjectPtr item = items->ExistingItemAt(i);
    auto* persist = AsPersist(item.get());
    if (item && persist && item->IsChanged() && persist->IsPersistable() && !persist->HasOwnStorage())
      persist->ResetChanged();
  }
}

}  // namespace

// ---- TBOMSimpleCollection -------------------------------------------------------------------

namespace {
// Atomic: the center's threads build model lists of their own.
std::atomic<uint64_t> gListsGeneration{1};
}  // namespace

uint64_t BOMListsGeneration() { return gListsGeneration.load(std::memory_order_relaxed); }
void NoteBOMListsChanged() { gListsGeneration.fetch_add(1, std::memory_order_relaxed); }

IBOMObjectPtr TBOMSimpleCollection::GetItem(const Variant& key) const {
  const int index = IndexOf(TCollectionKey(key));
  return index < 0 ? nullptr : Reach(static_cast<size_t>(index));
}

IBOMObjectPtr TBOMSimpleCollection::GetItemAt(int index) const {
  return InRange(index) ? Reach(static_cast<size_t>(index)) : nullptr;
}

IBOMObjectPtr TBOMSimpleCollection::GetItemByName(std::string_view name) const {
  if (name.empty()) return nullptr;
  const int index = TBaseCollection::IndexByKey(name);
  return index < 0 ? nullptr : Reach(static_cast<size_t>(index));
}

bool TBOMSimpleCollection::AddPending(const IBOMObjectPtr& templateItem, bool exact) {
  if (!templateItem || !templateItem->IsTemplateItem()) return false;
  const std::string name = templateItem->GetName();
  NoteBOMListsChanged();
  if (!AddItem(IBOMObjectPtr(templateItem), name.empty(), -1, name)) return false;
  FMayHavePending = true;
  FExact = exact;
  return true;
}

IBOMObject* TBOMSimpleCollection::PendingSourceAt(int index) const {
  if (!FMayHavePending || !InRange(index)) return nullptr;
  IBOMObject* item = FContent[static_cast<size_t>(index)].Item.get();
  // A list with pending entries holds template items in no other way.
  return item && item->IsTemplateItem() ? item : nullptr;
}

void TBOMSimpleCollection::ReachAll() const {
  if (!FMayHavePending) return;
  for (size_t i = 0; i < FContent.size(); ++i) Reach(i);
  FMayHavePending = false;
}

IBOMObjectPtr TBOMSimpleCollection::Reach(size_t index) const {
  IBOMObjectPtr item = FContent[index].Item;
  if (!FMayHavePending || !item || !item->IsTemplateItem()) return item;
  IBOMObjectPtr copy;
  {
    // The copy a load would have made of the template: filled before anyone can observe it, so
    // it tells nobody of its values (its initialisation computes what depends on them).
    TLoadDepthGuard building;
    TExactCloneScope exact(FExact);
    copy = item->Clone("");
  }
  auto& entry = const_cast<TEntry&>(FContent[index]);
  entry.Item = copy;
  // Copied as part of its owner: initialised now if the owner already is, as a copy made with
  // the owner would have been.
  const auto owner = FOwner.lock();
  TBOMObject* const model = ModelObject(owner.get());
  if (copy && model && model->IsInitialized() && !copy->IsInitialized())
    if (auto* slave = AsSlave(copy.get())) slave->Initialize(SelfRef<IBOMObjectOwner>(model));
  return copy;
}

bool TBOMSimpleCollection::Add(const IBOMObjectPtr& item) {
  if (!item) return false;
  const std::string name = item->GetName();
  NoteBOMListsChanged();
  // An item without a name gets a key of its own, so that several unnamed items can be held.
  return AddItem(IBOMObjectPtr(item), name.empty(), -1, name) != nullptr;
}

bool TBOMSimpleCollection::Accepts(std::string_view name) const {
  return name.empty() || IndexByHash(CollectionKeyHash(name)) < 0;
}

void TBOMSimpleCollection::Delete(const Variant& key) {
  TBaseCollection::Delete(TCollectionKey(key));
}

int TBOMSimpleCollection::IndexOfItem(const IBOMObject* item) const {
  if (!item) return -1;
  for (size_t i = 0; i < FContent.size(); ++i)
    if (FContent[i].Item.get() == item) return static_cast<int>(i);
  return -1;
}

void TBOMSimpleCollection::MoveItem(IBOMObject* item, int position) {
  const int from = IndexOfItem(item);
  if (from < 0 || position < 0 || position >= GetCount() || from == position) return;
  if (from < position)
    std::rotate(FContent.begin() + from, FContent.begin() + from + 1, FContent.begin() + position + 1);
  else
    std::rotate(FContent.begin() + position, FContent.begin() + from, FContent.begin() + from + 1);
  Reindex();
}

int TBOMSimpleCollection::IndexByKey(std::string_view name) const {
  return TBaseCollection::IndexByKey(name);
}

void TBOMSimpleCollection::RenameItem(IBOMObject* item, std::string_view newName) {
  const int index = IndexOfItem(item);
  if (index < 0) return;
  uint32_t hash;
  if (newName.empty()) {
    FLastKey = qrv_detail::NextGeneratedKey(FLastKey);
    hash = CollectionKeyHash(FLastKey);
  } else {
    hash = CollectionKeyHash(newName);
  }
  const int holder = IndexByHash(hash);
  if (holder >= 0 && holder != index) return;  // the name belongs to another item
  ChangeHashAt(static_cast<size_t>(index), hash);
}

IBOMObjectPtr TBOMSimpleCollection::FindByElementName(std::string_view elementName) const {
  // A pending entry answers by its template item, which has the element name of its copy.
  for (size_t i = 0; i < FContent.size(); ++i) {
    auto* persist = dynamic_cast<IPersistObject*>(FContent[i].Item.get());
    if (persist && persist->GetElementName() == elementName) return Reach(i);
  }
  return nullptr;
}

void TBOMSimpleCollection::Sort(
    const std::function<int(const IBOMObjectPtr&, const IBOMObjectPtr&)>& compare) {
  ReachAll();
  TBaseCollection::Sort(compare);
}

// ---- TBOMObject: identity, parameters, changes ------------------------------------------------

TBOMObject::TBOMObject() {
  FParams.Add("name", Variant(std::string()), BOM_PARAM_UNDO);
}

TBOMObject::~TBOMObject() = default;

void TBOMObject::SetCenterBuild(bool center) {
  gCenterBuild = center;
}
bool TBOMObject::IsCenterBuild() {
  return gCenterBuild;
}
bool BOMLoadUnderWay() {
  return gLoadDepth > 0;
}

void TBOMObject::SetConfigFolder(const std::string& folder) {
  ConfigFolder() = folder;
}
std::string TBOMObject::GetConfigFolder() {
  return ConfigFolder();
}

std::string TBOMObject::ResolveStorageFile(const std::string& fileName) {
  const std::string& folder = ConfigFolder();
  if (folder.empty() || fileName.empty()) return fileName;
  if (fileName.find_first_of("\\/:") != std::string::npos || fileName.find('%') != std::string::npos)
    return fileName;
  const char last = folder.back();
  return (last == '\\' || last == '/') ? folder + fileName : folder + "\\" + fileName;
}

IBOMObjectPtr TBOMObject::Self() const {
  return SelfRef<IBOMObject>(this);
}

void TBOMObject::DeclareParam(std::string_view name, const Variant& value) {
  AddParam(name, value, 0);
}

std::string TBOMObject::GetContentType() const {
  return FContentType;
}
std::string TBOMObject::GetContentElementName() const {
  return FContentElementName;
}

void TBOMObject::ParamChanged(std::string_view, const Variant&, const Variant&) {}

void TBOMObject::NotifyChildrenChanged(const std::string& path, IBOMObject* source, const Variant& value) {
  const std::string childPath = "../" + path;
  // An item still shared with the template reads this object as it is when it is reached.
  for (const auto& list : {FSubObjects, FContent}) {
    if (!list) continue;
    for (int i = 0; i < list->GetCount(); ++i)
      if (auto item = list->ExistingItemAt(i)) item->ReportChange(childPath, source, value, this, "..");
  }
}

void TBOMObject::NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value, IBOMObject*,
                               const std::string&) {
  if (!FChanged && source) {
    auto* persist = AsPersist(source);
    if (persist && persist->IsPersistable()) {
      const std::string full = (!path.empty() && path.front() == '/') ? path : "/" + path;
      if (full.find("/params/") == std::string::npos)
        FChanged = true;
      else
        FChanged = source->IsParamStored(ExtractPathTail(full));
    }
  }
  if (FActive) {
    if (auto owner = GetOwner()) owner->ReportChange(FName + "/" + path, source, value, this, FName);
  }
}

bool TBOMObject::ValuesDiffer(const Variant& a, const Variant& b) const {
  return ::ValuesDiffer(a, b);
}

bool TBOMObject::NameDiffers(std::string_view newName) const {
  return !newName.empty() && newName != FName;
}

bool TBOMObject::CanChangeName(std::string_view newName) {
  if (!FInitialized) return true;
  auto owner = GetOwner();
  if (!owner) return true;
  return owner->CanRenameChild(this, newName);
}

IBOMObjectPtr TBOMObject::FindChild(std::string_view name) {
  if (const auto& content = ContentList())
    if (auto item = content->GetItemByName(name)) return item;
  if (const auto& subObjects = SubObjectList())
    if (auto item = subObjects->GetItemByName(name)) return item;
  return nullptr;
}

bool TBOMObject::AddContentItem(const IBOMObjectPtr& item) {
  if (!item || !GetContent()->Add(item)) return false;
  if (FInitialized && !item->IsInitialized())
    if (auto* slave = AsSlave(item.get())) slave->Initialize(SelfRef<IBOMObjectOwner>(this));
  if (FActive) ReportChange(item->GetName(), item.get(), Variant(), this, FName);
  return true;
}

void TBOMObject::DeleteContentItem(const Variant& key) {
  const auto& content = ContentList();
  if (!content) return;
  IBOMObjectPtr item = content->GetItem(key);
  if (!item) return;
  if (item->IsInitialized())
    if (auto* slave = AsSlave(item.get())) slave->Finalize();
  content->Delete(Variant(content->IndexOfItem(item.get())));
  if (FActive) ReportChange(item->GetName(), item.get(), key, this, FName);
}

void TBOMObject::MoveContentItem(IBOMObject* item, int newIndex) {
  const auto& content = ContentList();
  if (!content || !item) return;
  const int oldIndex = content->IndexOfItem(item);
  if (oldIndex < 0) return;
  content->MoveItem(item, newIndex);
  if (FActive) ReportChange(item->GetName(), item, Variant(oldIndex), this, FName);
}

void TBOMObject::AssignParamsTo(const IBOMObjectPtr& target) {
  if (!target) return;
  if (auto* persist = AsPersist(target.get())) persist->SetPersistable(FPersistable);
  // A clone (most targets) already has the params its constructor adds, most of them among
  // these: room for the larger set at once instead of growing step by step (a rule list's start
  // clones tens of thousands of objects).
  if (auto* object = ModelObject(target.get()))
    object->FParams.Reserve(std::max(object->FParams.GetCount(), FParams.GetCount()));
  for (int i = 0; i < FParams.GetCount(); ++i) {
    // A copy: the target may be a descendant that reacts to the change by touching this object.
    const TBOMParam param = FParams[i];
    if (param.Name == "name" || (param.Flags & BOM_PARAM_NOT_COPIED)) continue;
    target->AddParam(param.Name, param.Value, param.Flags);
  }
}

void TBOMObject::AssignSubObjectsTo(const IBOMObjectPtr& target) {
  if (!target || SubObjectsEmpty()) return;
  AssignItems(SubObjectList(), target->GetSubObjects());
}

void TBOMObject::AssignContentTo(const IBOMObjectPtr& target) {
  if (!target || ContentEmpty()) return;
  AssignItems(ContentList(), target->GetContent());
}

void TBOMObject::Init(const IBOMObjectOwnerPtr& owner) {
  FOwner = owner;
  FInitialized = true;
}

void TBOMObject::InitItems(TBOMSimpleCollection* items) {
  if (!items) return;
  auto self = SelfRef<IBOMObjectOwner>(this);
  for (int i = 0; i < items->GetCount(); ++i) {
    const auto* source = ModelObject(items->PendingSourceAt(i));
    // An item still shared with the template is initialised when it is reached, unless something
    // in it cannot wait; reaching it initialises it with this object.
    if (source && !source->InitCannotWait()) continue;
    auto item = items->GetItemAt(i);
    auto* slave = AsSlave(item.get());
    if (!slave) continue;
    if (!source || !item->IsInitialized()) slave->Initialize(self);
    if (!item->IsInitialized()) {
      FInitialized = false;
      break;
    }
  }
}

void TBOMObject::InitSubObjects() {
  if (FChildSource && !FChildSource->InitCannotWait()) return;
  InitItems(SubObjectList().get());
}

void TBOMObject::InitContent() {
  if (FChildSource && !FChildSource->InitCannotWait()) return;
  InitItems(ContentList().get());
}

void TBOMObject::AfterInit() {
  FActive = true;
}

void TBOMObject::Done() {
  FOwner.reset();
}

void TBOMObject::DoneSubObjects() {
  FinalizeItems(FSubObjects);
}

void TBOMObject::DoneContent() {
  FinalizeItems(FContent);
}

void TBOMObject::ClearChanged() {
  FChanged = false;
}

void TBOMObject::ResetContentChanged() {
  ResetItemsChanged(FContent);
}

void TBOMObject::ClearParams() {
  FParams.Clear();
}

void TBOMObject::ClearSubObjects() {
  if (const auto& list = SubObjectList()) list->Clear();
}

void TBOMObject::ClearContent() {
  if (const auto& list = ContentList()) list->Clear();
}

std::string TBOMObject::GetPath() const {
  auto owner = GetOwner();
  if (!owner) return "/";
  if (owner->IsRoot()) return "/" + FName;
  return owner->GetPath() + "/" + FName;
}

IBOMObjectPtr TBOMObject::FindObject(std::string_view path) {
  if (path.empty()) return Self();
  const TObjectPathSplit split = SplitObjectPath(path);
  if (split.Head == ".") {
    if (split.Rest.empty()) return Self();
    return FindObject(split.Rest);
  }
  if (split.Head == "..") {
    auto owner = GetOwner();
    return owner ? owner->FindObject(split.Rest) : nullptr;
  }
  if (split.Head == "/") {
    auto root = GetRoot();
    if (!root) return nullptr;
    if (root.get() == static_cast<IBOMObject*>(this))
      return split.Rest.empty() ? root : FindObject(split.Rest);
    return root->FindObject(split.Rest);
  }
  auto child = FindChild(split.Head);
  return child ? child->FindObject(split.Rest) : nullptr;
}

void TBOMObject::ReportChange(const std::string& path, IBOMObject* source, const Variant& value,
                              IBOMObject* sender, const std::string& senderName) {
  NotifyChanged(path, source, value, sender, senderName);
}

void TBOMObject::Notify(int code, int value, const std::string& text) {
  // Items still shared with the template are made and initialised as things are when reached.
  for (const auto& list : {FSubObjects, FContent}) {
    if (!list) continue;
    for (int i = 0; i < list->GetCount(); ++i)
      if (auto item = list->ExistingItemAt(i)) item->Notify(code, value, text);
  }
}

bool TBOMObject::AddParam(std::string_view name, const Variant& value, uint8_t flags) {
  try {
    if (!FParams.HasParam(name)) FParams.Add(name, value, flags);
    SetParam(name, value);
    return true;
  } catch (...) {
    return false;
  }
}

void TBOMObject::DeleteParam(std::string_view name) {
  FParams.Delete(Variant(std::string(name)));
}

bool TBOMObject::IsParamStored(std::string_view name) const {
  if (SameTextAscii(name, "name")) return true;
  const TBOMParam* param = FParams.FindParam(name);
  return param && (param->Flags & BOM_PARAM_STORED);
}

uint8_t TBOMObject::GetParamFlags(std::string_view name) const {
  const TBOMParam* param = FParams.FindParam(name);
  return param ? param->Flags : 0;
}

bool TBOMObject::ParamExists(std::string_view name) const {
  return FParams.HasParam(name);
}

bool TBOMObject::FindParam(std::string_view name, Variant& value) const {
  if (const TBOMParam* param = FParams.FindParam(name)) {
    value = param->Value;
    return true;
  }
  value = Variant();
  return false;
}

void TBOMObject::SetParam(std::string_view name, const Variant& value) {
  if (name == "Changed") {
    FChanged = value.ToBooleanDef(false);
    return;
  }
  if (name == "OwnStorageFileName") {
    FParams.SetValue(name, value);
    return;
  }
  Variant oldValue;
  FindParam(name, oldValue);
  if (!gCenterBuild && !ValuesDiffer(oldValue, value)) return;

  const bool isName = name == "name";
  std::string oldName;
  if (isName) {
    const std::string newName = value.ToStringDef();
    if (!NameDiffers(newName) || !CanChangeName(newName)) return;
    oldName = FName;
    FName = newName;
  }
  if (!VerifyParamChange(name, oldValue, this, value) || !FParams.SetValue(name, value)) {
    if (isName) {
      // A refused rename leaves the object as it was: its owner's lists go back to the old key.
      if (auto owner = Supports<IBOMObject>(GetOwner())) {
        for (const auto& list : {owner->GetContent(), owner->GetSubObjects()}) {
          auto simple = std::dynamic_pointer_cast<TBOMSimpleCollection>(list);
          if (simple && simple->IndexOfItem(this) >= 0) simple->RenameItem(this, oldName);
        }
      }
      FName = oldName;
    }
    return;
  }
  ParamChanged(name, oldValue, value);
  if (FActive) ReportChange("params/" + std::string(name), this, oldValue, this, FName);
}

Variant TBOMObject::GetParam(std::string_view name, const Variant& def) const {
  return FParams.GetValueDef(name, def);
}

std::vector<std::string> TBOMObject::GetParamNames(uint8_t mask, uint8_t value) const {
  std::vector<std::string> names;
  for (int i = 0; i < FParams.GetCount(); ++i)
    if ((FParams[i].Flags & mask) == value) names.push_back(FParams[i].Name);
  return names;
}

bool TBOMObject::VerifyParamChange(std::string_view, const Variant&, IBOMObject*, const Variant&) {
  return true;
}

void TBOMObject::AssignTo(const IBOMObjectPtr& target) {
  AssignParamsTo(target);
  if (ShareItemsWith(target)) return;
  AssignSubObjectsTo(target);
  AssignContentTo(target);
}

bool TBOMObject::ShareItemsWith(const IBOMObjectPtr& target) {
  if (!SharesTemplateItems()) return false;
  std::shared_ptr<TBOMObject> source = FChildSource;
  if (FTemplateItem) source = SelfRef<TBOMObject>(this);
  if (!source || (source->SubObjectsEmpty() && source->ContentEmpty())) return false;
  auto* object = ModelObject(target.get());
  if (!object || object == this || object->FChildSource || !object->SharesTemplateItems()) return false;
  // Items of its own are merged with the template's one by one (the eager way).
  if ((object->FSubObjects && object->FSubObjects->GetCount() > 0) ||
      (object->FContent && object->FContent->GetCount() > 0))
    return false;
  object->FChildSource = std::move(source);
  object->FChildSourceExact = TExactCloneScope::Active();
  return true;
}

std::shared_ptr<TBOMSimpleCollection> TBOMObject::NewList() {
  auto list = std::make_shared<TBOMSimpleCollection>();
  list->FOwner = Self();
  return list;
}

void TBOMObject::TakeSharedItems() {
  if (!FChildSource) return;
  const std::shared_ptr<TBOMObject> source = std::move(FChildSource);
  FChildSource.reset();
  const bool exact = FChildSourceExact;
  auto take = [&](const std::shared_ptr<TBOMSimpleCollection>& from, std::shared_ptr<TBOMSimpleCollection>& to) {
    if (!from || from->GetCount() == 0) return;
    if (!to) to = NewList();
    if (to->FOwner.expired()) to->FOwner = Self();
    to->Reserve(to->GetCount() + from->GetCount());
    for (int i = 0; i < from->GetCount(); ++i) {
      const IBOMObjectPtr item = from->GetItemAt(i);
      if (!item || to->AddPending(item, exact)) continue;
      // Not a template item (or a name the list holds already): copied at once, as before.
      if (item->IsTemplateItem()) continue;
      TExactCloneScope scope(exact);
      if (auto copy = item->Clone("")) to->Add(copy);
    }
  };
  take(source->FSubObjects, FSubObjects);
  take(source->FContent, FContent);
}

const std::shared_ptr<TBOMSimpleCollection>& TBOMObject::SubObjectList() {
  TakeSharedItems();
  return FSubObjects;
}

const std::shared_ptr<TBOMSimpleCollection>& TBOMObject::ContentList() {
  TakeSharedItems();
  return FContent;
}

bool TBOMObject::ListInitCannotWait(const std::shared_ptr<TBOMSimpleCollection>& list) const {
  if (!list) return false;
  for (int i = 0; i < list->GetCount(); ++i) {
    const auto* item = ModelObject(list->ItemPointerAt(i));
    if (!item || item->InitCannotWait()) return true;
  }
  return false;
}

bool TBOMObject::InitCannotWait() const {
  // Asked of template items only, which never change: the answer is kept.
  int8_t known = FInitCannotWait.load(std::memory_order_relaxed);
  if (known < 0) {
    known = !InitWaitsUntilReached() || ListInitCannotWait(FSubObjects) || ListInitCannotWait(FContent) ? 1 : 0;
    FInitCannotWait.store(known, std::memory_order_relaxed);
  }
  return known != 0;
}

void TBOMObject::FreezeAsTemplate() {
  TakeSharedItems();
  for (const auto& list : {FSubObjects, FContent}) {
    if (!list) continue;
    // Every item its own first: once frozen, the items are template items of this template.
    list->ReachAll();
    for (int i = 0; i < list->GetCount(); ++i)
      if (auto* object = dynamic_cast<TBOMObject*>(list->GetItemAt(i).get())) object->FreezeAsTemplate();
  }
  FTemplateItem = true;
}

IBOMObjectPtr TBOMObject::Clone(std::string_view prefix) {
  auto copy = CreateBOMObject(FTypeName, std::string(prefix) + FName);
  if (copy) AssignTo(copy);
  return copy;
}

IBOMCollectionPtr TBOMObject::GetSubObjects() {
  TakeSharedItems();
  if (!FSubObjects) FSubObjects = NewList();
  return FSubObjects;
}

bool TBOMObject::SubObjectsEmpty() const {
  if (FChildSource) return FChildSource->SubObjectsEmpty();
  return !FSubObjects || FSubObjects->GetCount() == 0;
}

IBOMCollectionPtr TBOMObject::GetContent() {
  TakeSharedItems();
  if (!FContent) FContent = NewList();
  return FContent;
}

bool TBOMObject::ContentEmpty() const {
  if (FChildSource) return FChildSource->ContentEmpty();
  return !FContent || FContent->GetCount() == 0;
}

void TBOMObject::Initialize(const IBOMObjectOwnerPtr& owner) {
  Init(owner);
  if (FInitialized) InitSubObjects();
  if (FInitialized) InitContent();
  if (FInitialized) AfterInit();
  if (!FInitialized) Finalize();
}

void TBOMObject::Finalize() {
  FActive = false;
  DoneContent();
  DoneSubObjects();
  Done();
  FInitialized = false;
}

void TBOMObject::SetName(std::string_view name) {
  SetParam("name", Variant(std::string(name)));
}

bool TBOMObject::CanRenameChild(IBOMObject* child, std::string_view newName) {
  if (!child) return false;
  for (const auto& list : {FContent, FSubObjects}) {
    const int index = list ? list->IndexOfItem(child) : -1;
    if (index < 0) continue;
    if (newName.empty() || newName == child->GetName()) return false;
    const int holder = list->IndexByKey(newName);
    if (holder >= 0 && holder != index) return false;
    list->RenameItem(child, newName);
    return true;
  }
  return false;
}

IBOMObjectPtr TBOMObject::GetRoot() {
  IBOMObjectPtr root = Self();
  auto owner = GetOwner();
  while (owner) {
    root = Supports<IBOMObject>(owner);
    auto slave = Supports<IBOMObjectSlave>(owner);
    owner = slave ? slave->GetOwner() : nullptr;
  }
  return root;
}

IBOMObjectPtr TBOMObject::CreateSubObject(std::string_view typeName, std::string_view name) {
  auto item = CreateBOMObject(typeName, name);
  if (!item || !GetSubObjects()->Add(item)) return nullptr;
  if (FInitialized)
    if (auto* slave = AsSlave(item.get())) slave->Initialize(SelfRef<IBOMObjectOwner>(this));
  return item;
}

void TBOMObject::SetTemplate(std::string_view templateName) {
  FBaseTemplate = FindTemplate(templateName);
}

// ---- Persistence -----------------------------------------------------------------------------

Variant TBOMObject::AdjustLoadedValue(const Variant& value) {
  if (value.IsInterface() || value.IsArray()) return value;
  const auto text = value.TryAsString();
  if (!text) return value;
  if (*text == "-1" || *text == "0") return Variant(*text);
  if (SameTextAscii(*text, "-unassigned-")) return Variant();
  return value;
}

std::string TBOMObject::GetElementName() const {
  return FElementName;
}

bool TBOMObject::HasOwnStorage() const {
  Variant value;
  if (!FindParam("OwnStorageFileName", value)) return false;
  if (value.IsEmpty()) return false;
  if (value.IsInterface() && !value.AsInterface()) return false;
  return true;
}

void TBOMObject::ApplyTemplate(const std::string& templateName) {
  auto tmpl = FindTemplate(templateName);
  if (!tmpl) return;
  FTemplate = tmpl;
  tmpl->AssignTo(Self());
}

void TBOMObject::LoadPartial(const std::string& paramString) {
  const std::string file = NamedValue(paramString, "file");
  const std::string path = NamedValue(paramString, "path");
  IHierStoragePtr root = file.empty() ? nullptr : LoadLockedStorage(file);
  if (!root) return;
  IHierStoragePtr node = path.empty() ? root : root->FindByPath(path, "content");
  if (node) Load(node);
}

void TBOMObject::LoadOwnStorage(const std::string& paramString) {
  const std::string file = NamedValue(paramString, "file");
  AddParam("OwnStorageFileName", Variant(file), 0);
  if (file.empty()) return;
  if (IHierStoragePtr root = ReadOwnStorageFile(*this, ResolveStorageFile(file))) Load(root);
}

void TBOMObject::Load(const IHierStoragePtr& node) {
  if (!node) return;
  TLoadDepthGuard depth;
  if (!depth.Ok) return;
  const std::string templateName = AttrText(node, "template", "");
  if (!templateName.empty()) ApplyTemplate(templateName);
  const std::string partial = AttrText(node, "partial_load", "");
  if (!partial.empty()) LoadPartial(partial);
  const std::string ownStorage = AttrText(node, "ownstorage", "");
  if (!ownStorage.empty()) LoadOwnStorage(ownStorage);
  LoadParams(node);
  LoadSubObjects(node);
  LoadContent(node);
  LoadCustom(node);
}

void TBOMObject::LoadParams(const IHierStoragePtr& node) {
  SetName(AttrText(node, "name", FName));
  const int count = node->GetParamCount();
  for (int i = 0; i < count; ++i) {
    const std::string name = node->GetParamName(i);
    if (name.empty() || IsReservedParamName(name)) continue;
    std::wstring wide;
    AddParam(name,
             node->GetParamWideText(i, wide) ? Variant(std::move(wide))
                                             : AdjustLoadedValue(LoadedTextValue(node->GetParamValueByIndex(i, TXmlValue()))),
             BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  }
  const int groups = node->GetChildCount("params");
  for (int g = 0; g < groups; ++g) {
    auto params = node->GetChild("params", g);
    if (!params) continue;
    const int n = params->GetChildCount("param");
    for (int i = 0; i < n; ++i) {
      auto param = params->GetChild("param", i);
      if (!param) continue;
      const std::string name = AttrText(param, "name", "");
      if (name.empty()) continue;
      const bool stored = Variant(param->GetParamValue("persistable", TXmlValue(FPersistable ? "-1" : "0")))
                              .ToBooleanDef(FPersistable);
      std::wstring wide;
      AddParam(name, param->GetWideValue(wide) ? Variant(std::move(wide)) : AdjustLoadedValue(LoadedTextValue(param->GetValue())),
               stored ? BOM_PARAM_STORED : 0);
    }
  }
}

void TBOMObject::LoadItem(const IBOMObjectPtr& item, const IHierStoragePtr& node) {
  auto* persist = AsPersist(item.get());
  if (!persist) return;
  const std::string persistable = AttrText(node, "persistable", "-undefined-");
  if (persistable != "-undefined-")
    persist->SetPersistable(Variant(persistable).ToBooleanDef(false));
  else if (persist->IsPersistable())
    persist->SetPersistable(FPersistable);
  persist->Load(node);
}

void TBOMObject::LoadSubObjects(const IHierStoragePtr& node) {
  const int count = node->GetChildCount("");
  for (int i = 0; i < count; ++i) {
    auto child = node->GetChild("", i);
    if (!child) continue;
    const std::string elementName = child->GetName();
    // Text, comments and other nodes that are no elements carry names beginning with "#".
    if (elementName.empty() || elementName.front() == '#') continue;
    if (elementName == "params" || elementName == "content") continue;
    const std::string name = AttrText(child, "name", elementName);
    auto list = GetSubObjects();
    IBOMObjectPtr item = list->GetItemByName(name);
    if (!item && name == elementName) item = list->FindByElementName(elementName);
    const std::string type = AttrText(child, "type", elementName);
    if (!item) {
      if (type.empty() || type == "-remove-") continue;
      item = CreateBOMObject(type, name);
      if (!item || !list->Add(item)) continue;
    } else if (type == "-remove-") {
      list->Delete(Variant(SubObjectList()->IndexOfItem(item.get())));
      continue;
    }
    LoadItem(item, child);
  }
}

void TBOMObject::LoadContent(const IHierStoragePtr& node) {
  const std::string contentType = GetContentType();
  ForEachStoredContentItem(node, GetContentElementName(), [&](const IHierStoragePtr& child) {
    const std::string name = AttrText(child, "name", "");
    auto list = GetContent();
    IBOMObjectPtr item = name.empty() ? nullptr : list->GetItemByName(name);
    if (item) {
      if (AttrText(child, "type", contentType) == "-remove-") {
        list->Delete(Variant(ContentList()->IndexOfItem(item.get())));
        return;
      }
    } else {
      const std::string defaultType = contentType.empty() ? child->GetName() : contentType;
      std::string type = AttrText(child, "type", defaultType);
      if (type.empty() || type == "-remove-") return;
      if ((type == "BOMOBJECT" || type == "object") && !contentType.empty()) type = contentType;
      item = CreateBOMObject(type, name);
      if (!item || !list->Add(item)) return;
    }
    LoadItem(item, child);
  });
}

void TBOMObject::LoadCustom(const IHierStoragePtr&) {}

void TBOMObject::WriteIdentity(const IHierStoragePtr& node, bool withTemplate) const {
  const std::string elementName = GetElementName();
  if (FName != elementName) node->SetParamValue("name", StoredValue(Variant(FName)));
  if (FTypeName != elementName) node->SetParamValue("type", StoredValue(Variant(FTypeName)));
  if (withTemplate && FTemplate) node->SetParamValue("template", StoredValue(Variant(FTemplate->GetName())));
}

void TBOMObject::SaveParams(const IHierStoragePtr& node) {
  WriteIdentity(node, true);
  IHierStoragePtr params;
  for (int i = 0; i < FParams.GetCount(); ++i) {
    const TBOMParam& param = FParams[i];
    if (!(param.Flags & BOM_PARAM_STORED)) continue;
    // A reference to a live object has no stored form.
    if (param.Value.IsInterface()) continue;
    WriteStoredParam(node, params, param);
  }
}

void TBOMObject::SaveSubObjects(const IHierStoragePtr& node) {
  const auto& list = SubObjectList();
  if (!list) return;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto item = list->GetItemAt(i);
    auto* persist = AsPersist(item.get());
    if (!persist || !persist->IsPersistable()) continue;
    const std::string elementName = persist->GetElementName();
    if (elementName.empty()) continue;
    persist->Save(node->AddChild(elementName));
  }
}

void TBOMObject::SaveContent(const IHierStoragePtr& node) {
  if (ContentEmpty()) return;
  auto content = node->AddChild("content");
  // Items are written under the element name that the loader reads them by.
  const std::string itemElement = GetContentElementName();
  const auto& list = ContentList();
  for (int i = 0; i < list->GetCount(); ++i) {
    auto item = list->GetItemAt(i);
    auto* persist = AsPersist(item.get());
    if (!persist || !persist->IsPersistable()) continue;
    persist->Save(content->AddChild(itemElement));
  }
}

void TBOMObject::SaveCustom(const IHierStoragePtr&) {}

void TBOMObject::WriteStorageReference(const IHierStoragePtr& node, const std::string& fileName,
                                       bool withTemplate) {
  if (!node) return;
  WriteIdentity(node, withTemplate);
  node->SetParamValue("ownstorage", StoredValue(Variant(FileParamString(fileName))));
}

void TBOMObject::WriteOwnStorageFile(const IHierStoragePtr& storage, const std::string& fileName) {
  auto file = Supports<IStorageFile>(storage);
  if (file) {
    // A bare file name is written into the configuration folder by its full path: the current
    // folder belongs to the whole process and other threads read files meanwhile.
    const std::string path = ResolveStorageFile(fileName);
    TFileLock lock(path);
    // Changes stay marked when the file could not be written.
    if (!file->SaveToFile(path, false)) return;
  }
  ResetChanged();
}

void TBOMObject::Save(const IHierStoragePtr& node) {
  const std::string file = GetParam("OwnStorageFileName", Variant(std::string())).ToStringDef();
  IHierStoragePtr target = node;
  // The file name is cleared while the object writes itself and comes back on every way out: a
  // save that throws must not leave the object without its own file.
  struct TRestoreFile {
    TParamsArray& Params;
    const std::string& File;
    bool Cleared = false;
    ~TRestoreFile() {
      if (Cleared) Params.SetValue("OwnStorageFileName", Variant(File));
    }
  } restore{FParams, file};
  if (!file.empty()) {
    WriteStorageReference(node, file, true);
    target = Supports<IHierStorage>(CreateStorageFile(GetElementName()));
    if (!target) return;
    FParams.SetValue("OwnStorageFileName", Variant(std::string()));
    restore.Cleared = true;
  }
  if (target) {
    if (FTemplate || FBaseTemplate) {
      auto* tmpl = AsPersist(FTemplate ? FTemplate.get() : FBaseTemplate.get());
      SaveRelative(target, tmpl);
      // The template the object was loaded over is named again, or a reload would lose the
      // values that only the template holds.
      if (FTemplate && file.empty())
        target->SetParamValue("template", StoredValue(Variant(FTemplate->GetName())));
    } else {
      SaveParams(target);
      SaveSubObjects(target);
      SaveContent(target);
      SaveCustom(target);
    }
  }
  if (!file.empty()) {
    FParams.SetValue("OwnStorageFileName", Variant(file));
    restore.Cleared = false;
    WriteOwnStorageFile(target, file);
  }
}

bool TBOMObject::SaveRelative(const IHierStoragePtr& node, IPersistObject* tmplObject) {
  auto* tmpl = dynamic_cast<IBOMObject*>(tmplObject);
  const std::string file = GetParam("OwnStorageFileName", Variant(std::string())).ToStringDef();
  IHierStoragePtr target = node;
  if (!file.empty()) {
    if (node) node->SetParamValue("ownstorage", StoredValue(Variant(FileParamString(file))));
    target = Supports<IHierStorage>(CreateStorageFile(GetElementName()));
  }
  if (!target) return false;
  const bool a = SaveParamsRelative(target, tmpl);
  const bool b = SaveSubObjectsRelative(target, tmpl);
  const bool c = SaveContentRelative(target, tmpl);
  if (node) WriteIdentity(node, false);
  SaveCustom(target);
  if (file.empty()) return a || b || c;
  WriteOwnStorageFile(target, file);
  return true;
}

bool TBOMObject::SaveParamsRelative(const IHierStoragePtr& node, IBOMObject* tmpl) {
  bool written = false;
  IHierStoragePtr params;
  for (int i = 0; i < FParams.GetCount(); ++i) {
    const TBOMParam& param = FParams[i];
    if (!(param.Flags & BOM_PARAM_STORED)) continue;
    if (param.Value.IsInterface()) continue;
    if (tmpl) {
      Variant inherited;
      if (tmpl->FindParam(param.Name, inherited) && !ValuesDiffer(param.Value, inherited)) continue;
    }
    WriteStoredParam(node, params, param);
    written = true;
  }
  return written;
}

bool TBOMObject::SaveRemovedItems(const IHierStoragePtr& node, const IBOMCollectionPtr& mine,
                                  const IBOMCollectionPtr& theirs, const std::string& elementName,
                                  bool contentItems) {
  if (!theirs) return false;
  bool written = false;
  for (int i = 0; i < theirs->GetCount(); ++i) {
    auto inherited = theirs->GetItemAt(i);
    if (!inherited) continue;
    const std::string name = inherited->GetName();
    if (name.empty() || (mine && mine->IndexByKey(name) >= 0)) continue;
    std::string element = elementName;
    if (!contentItems) {
      auto* persist = AsPersist(inherited.get());
      if (!persist || persist->GetElementName().empty()) continue;
      element = persist->GetElementName();
    }
    // The loader deletes an inherited item of this name when it meets this form.
    auto child = node->AddChild(element);
    if (contentItems || name != element) child->SetParamValue("name", StoredValue(Variant(name)));
    child->SetParamValue("type", StoredValue(Variant("-remove-")));
    written = true;
  }
  return written;
}

bool TBOMObject::SaveItemsRelative(const IHierStoragePtr& node, const IBOMCollectionPtr& mine,
                                   const IBOMCollectionPtr& theirs, const std::string& elementName,
                                   bool contentItems) {
  bool written = false;
  const auto* simple = dynamic_cast<const TBOMSimpleCollection*>(mine.get());
  if (mine) {
    for (int i = 0; i < mine->GetCount(); ++i) {
      // Still shared with the very item it is saved against: an unchanged copy, which writes
      // nothing, and is not made for that.
      if (const IBOMObject* source = simple ? simple->PendingSourceAt(i) : nullptr)
        if (theirs && theirs->GetItemByName(source->GetName()).get() == source) continue;
      auto item = mine->GetItemAt(i);
      auto* persist = AsPersist(item.get());
      if (!persist || !persist->IsPersistable()) continue;
      const std::string element = contentItems ? elementName : persist->GetElementName();
      if (!contentItems && element.empty()) continue;
      auto child = node->AddChild(element);
      auto inherited = theirs ? theirs->GetItemByName(item->GetName()) : nullptr;
      if (inherited) {
        if (!persist->SaveRelative(child, AsPersist(inherited.get()))) {
          node->DeleteChild(child);
          continue;
        }
      } else {
        persist->Save(child);
      }
      written = true;
    }
  }
  if (SaveRemovedItems(node, mine, theirs, elementName, contentItems)) written = true;
  return written;
}

bool TBOMObject::SaveSubObjectsRelative(const IHierStoragePtr& node, IBOMObject* tmpl) {
  IBOMCollectionPtr theirs = tmpl && !tmpl->SubObjectsEmpty() ? tmpl->GetSubObjects() : nullptr;
  return SaveItemsRelative(node, SubObjectList(), theirs, std::string(), false);
}

bool TBOMObject::SaveContentRelative(const IHierStoragePtr& node, IBOMObject* tmpl) {
  auto content = node->AddChild("content");
  IBOMCollectionPtr theirs = tmpl && !tmpl->ContentEmpty() ? tmpl->GetContent() : nullptr;
  const bool written = SaveItemsRelative(content, ContentList(), theirs, GetContentElementName(), true);
  if (!written) node->DeleteChild(content);
  return written;
}

void TBOMObject::ResetChanged() {
  ResetContentChanged();
  ResetItemsChanged(FSubObjects);
  ClearChanged();
}

void TBOMObject::Clear() {
  ClearContent();
  ClearSubObjects();
  ClearParams();
}

void TBOMObject::Reload(const std::string& fileName, bool clear) {
  std::string file = fileName;
  if (file.empty() && HasOwnStorage())
    file = GetParam("OwnStorageFileName", Variant(std::string())).ToStringDef();
  const bool wasInitialized = FInitialized;
  IBOMObjectOwnerPtr owner = GetOwner();
  if (wasInitialized) Finalize();
  if (clear) {
    ClearContent();
    ClearSubObjects();
  }
  if (!file.empty())
    if (IHierStoragePtr root = ReadOwnStorageFile(*this, ResolveStorageFile(file))) Load(root);
  if (wasInitialized) Initialize(owner);
}

// ---- Creation by type name -------------------------------------------------------------------

TOwnStorageReadFailure SetOwnStorageReadFailure(TOwnStorageReadFailure routine) {
  std::lock_guard<std::mutex> guard(gReadFailureLock);
  std::swap(gReadFailure, routine);
  return routine;
}

IBOMObjectPtr CreateBOMObject(std::string_view typeName, std::string_view name) {
  auto object = CreateObjectFromString(typeName);
  if (!object) return nullptr;
  auto model = Supports<IBOMObject>(object);
  if (!model) throw EBOMInterfaceCast();
  if (!name.empty())
    if (auto* slave = AsSlave(model.get())) slave->SetName(name);
  return model;
}

void LoadObjectFromString(const IBOMObjectPtr& object, const std::string& text) {
  try {
    auto persist = Supports<IPersistObject>(object);
    if (!persist) return;
    auto root = LoadStorageFromString(text);
    if (root) persist->Load(root);
  } catch (...) {
  }
}

void RegisterBOMObjectClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TBOMObject>("BOMOBJECT");
    RegisterObjectClass<TBOMObject>("object");
  });
}

void RegisterElementClass(TAbstractObjectFactory factory) {
  static std::once_flag once;
  std::call_once(once, [&] { RegisterObjectClass("bomuielement", std::move(factory)); });
}

void RegisterCenterUIElementClass() {
  RegisterElementClass(
      [] { return std::static_pointer_cast<TAbstractObject>(std::make_shared<TBOMObject>()); });
}
