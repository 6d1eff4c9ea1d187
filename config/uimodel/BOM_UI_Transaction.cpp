#include "config/uimodel/BOM_UI_Transaction.h"

#include <mutex>

#include "uicore/BOM_UI_Commands.h"
#include "support/Routines.h"
#include "support/ScopedValue.h"

namespace {

// Suspends an engine for a scope (nothing without one).
class TEngineSuspended {
 public:
  explicit TEngineSuspended(IUIUndoRedoEnginePtr engine) : FEngine(std::move(engine)) {
    if (FEngine) FEngine->Suspend();
  }
  ~TEngineSuspended() {
    if (FEngine) FEngine->Resume();
  }
  TEngineSuspended(const TEngineSuspended&) = delete;
  TEngineSuspended& operator=(const TEngineSuspended&) = delete;

 private:
  IUIUndoRedoEnginePtr FEngine;
};

IUICommandPtr MakeCommand(const std::string& name) {
  return Supports<IUICommand>(CreateBOMObject("bomuicommand", name));
}

}  // namespace

IUIElementPtr SourceOfTransaction(const IUIElementPtr& element) {
  if (auto transaction = Supports<IUITransaction>(element))
    if (auto source = transaction->GetSource()) return source;
  return element;
}

// ---- Change records --------------------------------------------------------------------------

void TNameChangedCommand::Execute() {
  if (FTarget) FTarget->SetParam("name", Variant(FNewName));
}

void TObjectAddedCommand::Execute() {
  if (FList && FItem) FList->AddItem(FItem);
}

void TObjectDeletedCommand::Execute() {
  if (FList && FItem) FList->DeleteItem(FItem);
}

void TObjectMovedCommand::Execute() {
  if (FList && FItem && FDestination) FList->MoveItem(FItem, FDestination);
}

// ---- TUITransaction ----------------------------------------------------------------------------

TUITransaction::TUITransaction() {
  FTypeName = "bomuitransaction";
  FElementName = "uitransaction";
  FContentType = "bomuitransaction";
  FContentElementName = "uitransaction";
}

TUITransaction::~TUITransaction() {
  // Destroyed while open: let go of the source's listener lists.
  Unsubscribe();
}

IUIListPtr TUITransaction::SourceList() const {
  return Supports<IUIList>(FSource);
}

bool TUITransaction::SourceWantsAfterChange() const {
  return FSource && FSource->GetParamBool("NeedAfterChangeNotifications", false);
}

void TUITransaction::Subscribe() {
  if (!FOpen || FSubscribed || !FSource || (FParamListeners.empty() && FContentListeners.empty())) return;
  FSubscribed = true;
  TScopedValue<bool> off(FActive, false);  // no change reports
  TScopedValue<bool> subscribing(FSubscribing, true);
  FSource->AddParamListener(SelfRef<IUIElementSession>(static_cast<TBOMObject*>(this)));
  if (auto list = SourceList())
    list->AddContentListener(SelfRef<IUIContentListener>(static_cast<TBOMObject*>(this)));
}

void TUITransaction::Unsubscribe() {
  if (!FSubscribed || !FSource) return;
  FSubscribed = false;
  if (auto list = SourceList()) list->RemoveContentListener(this);
  FSource->RemoveParamListener(this);
}

void TUITransaction::AddParamListener(const IUIElementSessionPtr& listener) {
  TModelBaseObject::AddParamListener(listener);
  if (FInitialized) Subscribe();
}

void TUITransaction::RemoveParamListener(const IUIElementSession* listener) {
  TModelBaseObject::RemoveParamListener(listener);
  if (FParamListeners.empty() && FContentListeners.empty()) Unsubscribe();
}

void TUITransaction::AddContentListener(const IUIContentListenerPtr& listener) {
  TModelBaseObject::AddContentListener(listener);
  if (FInitialized) Subscribe();
}

void TUITransaction::RemoveContentListener(const IUIContentListener* listener) {
  TModelBaseObject::RemoveContentListener(listener);
  if (FParamListeners.empty() && FContentListeners.empty()) Unsubscribe();
}

void TUITransaction::Open(const IUIElementPtr& source) {
  if (!source || FOpen) return;
  FSource = source;
  FOpen = true;
  Subscribe();
}

void TUITransaction::Close() {
  if (!FOpen) return;
  for (const auto& list : {ContentList(), SubObjectList()}) {
    if (!list) continue;
    for (int i = list->GetCount() - 1; i >= 0; --i)
      if (auto child = list->ItemSupports<IUITransaction>(i)) child->Close();
  }
  FChangeLog.clear();
  FPendingCount = 0;
  Unsubscribe();
  FSource.reset();
  FOpen = false;
}

std::shared_ptr<TUITransaction> TUITransaction::MakeChild(const IUIElementPtr& item,
                                                          const std::string& name) {
  auto child = std::dynamic_pointer_cast<TUITransaction>(
      CreateBOMObject("bomuitransaction", name.empty() ? item->GetName() : name));
  if (!child) child = std::make_shared<TUITransaction>();
  child->Open(item);
  return child;
}

IUIElementPtr TUITransaction::WrapContentItem(const IUIElementPtr& item, const std::string& name) {
  if (!item) return nullptr;
  auto child = MakeChild(item, name);
  AddContentItem(child);
  return child;
}

bool TUITransaction::NeedsMirror() {
  if (!FOpen || !ContentEmpty() || FPendingCount != 0) return false;
  auto list = SourceList();
  return list && list->GetItemCount() > 0;
}

void TUITransaction::MirrorList() {
  if (!NeedsMirror()) return;
  auto list = SourceList();
  TScopedValue<bool> off(FActive, false);  // no change reports
  const int count = list->GetItemCount();
  for (int i = 0; i < count; ++i)
    if (auto item = list->GetItem(Variant(i))) WrapContentItem(item, "");
}

std::shared_ptr<TUITransaction> TUITransaction::ChildFor(const IUIElementPtr& item) {
  if (!item) return nullptr;
  if (auto own = std::dynamic_pointer_cast<TUITransaction>(item)) return own;
  if (!ContentList()) return nullptr;
  for (int i = 0; i < ContentList()->GetCount(); ++i) {
    auto child = std::dynamic_pointer_cast<TUITransaction>(ContentList()->GetItemAt(i));
    if (child && child->GetSource() == item) return child;
  }
  return nullptr;
}

// ---- Reading through ---------------------------------------------------------------------------

std::string TUITransaction::GetTypeName() const {
  return FOpen && FSource ? FSource->GetTypeName() : TModelBaseObject::GetTypeName();
}

uint8_t TUITransaction::GetParamFlags(std::string_view name) const {
  if (FParams.HasParam(name) || !FOpen) return TModelBaseObject::GetParamFlags(name);
  return FSource->GetParamFlags(name);
}

bool TUITransaction::ParamExists(std::string_view name) const {
  if (FParams.HasParam(name)) return true;
  return FOpen && FSource->ParamExists(name);
}

bool TUITransaction::FindParam(std::string_view name, Variant& value) const {
  if (TModelBaseObject::FindParam(name, value)) return true;
  if (!FOpen) return false;
  return FSource->FindParam(name, value);
}

Variant TUITransaction::GetParam(std::string_view name, const Variant& def) const {
  if (FParams.HasParam(name) || !FOpen) return TModelBaseObject::GetParam(name, def);
  return FSource->GetParam(name, def);
}

bool TUITransaction::IsParamStored(std::string_view name) const {
  if (FParams.HasParam(name) || !FOpen) return TModelBaseObject::IsParamStored(name);
  return FSource->IsParamStored(name);
}

bool TUITransaction::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                       const Variant& newValue) {
  if (!FOpen) return TModelBaseObject::VerifyParamChange(name, oldValue, object, newValue);
  return FSource->VerifyParamChange(name, oldValue, object, newValue);
}

bool TUITransaction::IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) {
  if (!FOpen) return TModelBaseObject::IsSiblingItem(a, b);
  auto list = SourceList();
  return list && list->IsSiblingItem(SourceOfTransaction(a), SourceOfTransaction(b));
}

bool TUITransaction::CanAcceptElement(const IUIElementPtr& element) {
  if (!FOpen) return TModelBaseObject::CanAcceptElement(element);
  auto controller = Supports<IUIMultiSelectController>(FSource);
  return controller && controller->CanAcceptElement(SourceOfTransaction(element));
}

std::string TUITransaction::GetMultiSelectionCaption() {
  if (!FOpen) return TModelBaseObject::GetMultiSelectionCaption();
  auto controller = Supports<IUIMultiSelectController>(FSource);
  return controller ? controller->GetMultiSelectionCaption() : std::string();
}

int TUITransaction::GetItemCount() {
  if (!FOpen) return TModelBaseObject::GetItemCount();
  auto list = SourceList();
  return (list ? list->GetItemCount() : 0) + FPendingCount;
}

IUIElementPtr TUITransaction::GetItem(const Variant& key) {
  try {
    if (!FFollowing) MirrorList();
    return TModelBaseObject::GetItem(key);
  } catch (...) {
    return nullptr;
  }
}

IBOMObjectPtr TUITransaction::FindChild(std::string_view name) {
  if (auto found = TModelBaseObject::FindChild(name)) return found;
  if (!FOpen || FExcludedNames.find(";" + std::string(name) + ";") != std::string::npos) return nullptr;
  // The window's own subtree is shown as it is, not buffered.
  if (SameTextAscii(name, "UI")) return FSource->FindObject("UI");
  TScopedValue<bool> off(FActive, false);  // no change reports
  MirrorList();
  if (auto found = TModelBaseObject::FindChild(name)) return found;
  if (auto list = SourceList())
    if (auto item = list->GetItem(Variant(std::string(name))))
      return WrapContentItem(item, std::string(name));
  auto element = FSource->FindElement(name);
  if (!element) return nullptr;
  auto child = MakeChild(element, std::string(name));
  GetSubObjects()->Add(child);
  if (FInitialized) child->Initialize(SelfRef<IBOMObjectOwner>(static_cast<TBOMObject*>(this)));
  return child;
}

// ---- Writing -----------------------------------------------------------------------------------

void TUITransaction::SetParam(std::string_view name, const Variant& value) {
  if (name != "Changed" && name != "OwnStorageFileName" && !FParams.HasParam(name)) {
    Variant current;
    uint8_t flags = 0;
    if (FSource) {
      current = FSource->GetParam(name, Variant());
      flags = FSource->GetParamFlags(name);
    }
    FParams.Add(name, current, flags);
  }
  TModelBaseObject::SetParam(name, value);
}

void TUITransaction::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TModelBaseObject::ParamChanged(name, oldValue, newValue);
  if (!FOpen || FFollowing || FCommitting) return;
  if (name == "name" && !Supports<IUITransaction>(GetOwner()))
    FChangeLog.push_back(std::make_unique<TNameChangedCommand>(FName, FSource));
  if (SourceWantsAfterChange()) {
    if (auto command = MakeCommand("AfterChangeParam")) {
      command->AddParam("ParamName", Variant(std::string(name)), BOM_PARAM_STORED);
      command->AddParam("OldValue", oldValue, BOM_PARAM_STORED);
      command->AddParam("NewValue", newValue, BOM_PARAM_STORED);
      HandleCommand(command, SelfElement());
    }
  }
}

void TUITransaction::NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value,
                                   IBOMObject* sender, const std::string& senderName) {
  TModelBaseObject::NotifyChanged(path, source, value, sender, senderName);
  if (!FOpen || FFollowing || FCommitting || !source || source == static_cast<IBOMObject*>(this)) return;
  if (source == sender && path.find("params") != std::string::npos) {
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last == "name") {
      auto* child = dynamic_cast<TUITransaction*>(source);
      if (child && child->GetSource())
        FChangeLog.push_back(std::make_unique<TNameChangedCommand>(child->GetName(), child->GetSource()));
    }
  }
  if (SourceWantsAfterChange()) {
    if (auto command = MakeCommand("AfterChangeFromChild")) {
      command->AddParam("SourceName", Variant(path), BOM_PARAM_STORED);
      command->AddParam("SourceObject", Variant(SelfRef<IBOMObject>(dynamic_cast<IInterface*>(source))),
                        BOM_PARAM_STORED);
      command->AddParam("ForwarderName", Variant(senderName), BOM_PARAM_STORED);
      command->AddParam(
          "ForwarderObject",
          Variant(sender ? SelfRef<IBOMObject>(dynamic_cast<IInterface*>(sender)) : IBOMObjectPtr()),
          BOM_PARAM_STORED);
      command->AddParam("OldValue", value, BOM_PARAM_STORED);
      HandleCommand(command, SelfElement());
    }
  }
}

IUIElementPtr TUITransaction::AddItem(const IUIElementPtr& item) {
  if (!FOpen || !item) return TModelBaseObject::AddItem(item);
  if (!FFollowing) MirrorList();
  std::shared_ptr<TUITransaction> child = std::dynamic_pointer_cast<TUITransaction>(item);
  if (!child) child = MakeChild(item, "");
  std::unique_ptr<TEngineSuspended> suspended;
  if (FFollowing) {
    suspended = std::make_unique<TEngineSuspended>(GetUndoRedoEngine());
  } else {
    FChangeLog.push_back(std::make_unique<TObjectAddedCommand>(SourceOfTransaction(child), SourceList()));
    ++FPendingCount;
  }
  return TModelBaseObject::AddItem(child);
}

void TUITransaction::DeleteItem(const IUIElementPtr& item) {
  if (!FOpen) {
    TModelBaseObject::DeleteItem(item);
    return;
  }
  auto child = ChildFor(item);
  if (!child) return;
  std::unique_ptr<TEngineSuspended> suspended;
  if (FFollowing) {
    suspended = std::make_unique<TEngineSuspended>(GetUndoRedoEngine());
  } else {
    auto source = SourceOfTransaction(child);
    if (source && source->IsInitialized()) {
      const std::string key = source->GetName() + ";";
      if (FExcludedNames.find(";" + key) == std::string::npos) FExcludedNames += key;
    }
    FChangeLog.push_back(std::make_unique<TObjectDeletedCommand>(source, SourceList()));
  }
  // The undo step is recorded while the count still holds the item: the step finds the item's
  // place by index, and the last item would be out of range (it came back first, not last).
  if (const IUIUndoRedoEnginePtr engine = RecordingEngine(child))
    engine->RecordObjectDeleted(Supports<IUIList>(SelfElement()), child, NeighbourOf(child));
  if (!FFollowing) --FPendingCount;
  TUIElement::DeleteItem(child);
  // Without an engine no undo step keeps the child open.
  if (!GetUndoRedoEngine()) child->Close();
}

void TUITransaction::MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (!FOpen) {
    TModelBaseObject::MoveItem(item, target);
    return;
  }
  std::unique_ptr<TEngineSuspended> suspended;
  if (FFollowing)
    suspended = std::make_unique<TEngineSuspended>(GetUndoRedoEngine());
  else if (item && target)
    FChangeLog.push_back(std::make_unique<TObjectMovedCommand>(SourceOfTransaction(item), SourceList(),
                                                               SourceOfTransaction(target)));
  TModelBaseObject::MoveItem(item, target);
}

// ---- Following the source ----------------------------------------------------------------------

void TUITransaction::ParamChanged(std::string_view name, const Variant& value) {
  if (FCommitting || !FOpen) return;
  // The source's greeting when the buffer starts listening again (a control shows it anew, an
  // undo brings a deleted item back) changes nothing: taking every value from the source then
  // would drop the buffer's own edits.
  if (FSubscribing && name.empty()) return;
  auto self = SelfElement();
  if (name == "DisplayValue") {
    CreateAndRunCommand(self, self, "uigetdisplayvalue", "bomuicommand");
    return;
  }
  if (name == "CombinedDisplayValue") {
    CreateAndRunCommand(self, self, "uigetcombineddisplayvalue", "bomuicommand");
    return;
  }
  TScopedValue<bool> off(FActive, false);  // no change reports
  if (name.empty()) {
    for (int i = 0; i < FParams.GetCount(); ++i) {
      TBOMParam& param = FParams[i];
      // The name stays the transaction's own: the lists key it.
      if (param.Name == "name") continue;
      param.Value = FSource->GetParam(param.Name, param.Value);
    }
    NotifyParamListeners("", Variant());
  } else if (FParams.HasParam(name)) {
    TScopedValue<bool> following(FFollowing, true);
    TEngineSuspended suspended(GetUndoRedoEngine());
    const bool notifications = FParamNotificationsOn;
    FParamNotificationsOn = false;
    try {
      TModelBaseObject::SetParam(name, FSource->GetParam(name, Variant()));
    } catch (...) {
      FParamNotificationsOn = notifications;
      throw;
    }
    FParamNotificationsOn = notifications;
  } else {
    NotifyParamListeners(name, value);
  }
}

void TUITransaction::ItemAdded(const IUIElementPtr& item) {
  if (FCommitting || !FOpen || FContentListeners.empty() || !item) return;
  TScopedValue<bool> off(FActive, false);  // no change reports
  TScopedValue<bool> following(FFollowing, true);
  if (auto same = std::dynamic_pointer_cast<TUITransaction>(TModelBaseObject::FindChild(item->GetName()))) {
    auto source = same->GetSource();
    if (source && !source->IsInitialized()) {
      auto list = SourceList();
      same->SetParam(
          "name", Variant(MakeUniqueItemName(list ? list->GetNewItemBaseName() : "NewItem", 1, " ", true)));
    }
  }
  AddItem(item);
}

void TUITransaction::ItemDeleted(const IUIElementPtr& item) {
  if (FCommitting || !FOpen || FContentListeners.empty()) return;
  TScopedValue<bool> off(FActive, false);  // no change reports
  TScopedValue<bool> following(FFollowing, true);
  DeleteItem(item);
}

void TUITransaction::ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (FCommitting || !FOpen || FContentListeners.empty()) return;
  TScopedValue<bool> off(FActive, false);  // no change reports
  TScopedValue<bool> following(FFollowing, true);
  auto child = ChildFor(item), destination = ChildFor(target);
  if (child && destination) MoveItem(child, destination);
}

// ---- Commit, commands, life cycle ---------------------------------------------------------------

void TUITransaction::Commit() {
  if (!FOpen || !IsChanged()) return;
  auto self = SelfElement();
  {
    TScopedValue<bool> committing(FCommitting, true);
    const bool afterChange = FSource->GetParamBool("NeedAfterChangeNotifications", false);
    if (afterChange) FSource->SetParam("NeedAfterChangeNotifications", Variant(false));
    const bool combined = FParams.HasParam("CombinedDisplayValue");
    if (combined) {
      CreateAndRunCommand(FSource, FSource, "uisuspendcombining", "bomuicommand");
      CreateAndRunCommand(self, self, "uisuspendcombining", "bomuicommand");
    }
    auto log = std::move(FChangeLog);
    FChangeLog.clear();
    for (const auto& record : log) record->Execute();
    FPendingCount = 0;

    std::vector<std::string> copied;
    for (int i = 0; i < FParams.GetCount(); ++i) {
      const TBOMParam& param = FParams[i];
      if (param.Flags & BOM_PARAM_NOT_COPIED) continue;
      copied.push_back(param.Name);
    }
    for (const std::string& name : copied) {
      const TBOMParam* param = FParams.FindParam(name);
      if (!param) continue;
      const Variant value = param->Value;
      const uint8_t flags = param->Flags;
      if (FSource->ParamExists(name))
        FSource->SetParam(name, value);
      else
        FSource->AddParam(name, value, flags);
    }
    for (auto it = copied.rbegin(); it != copied.rend(); ++it) FParams.Delete(Variant(*it));
    FParams.Add("name", Variant(FName), BOM_PARAM_UNDO);
    FCommitting = false;

    for (const auto& list : {SubObjectList(), ContentList()}) {
      if (!list) continue;
      for (int i = 0; i < list->GetCount(); ++i)
        if (auto child = list->ItemSupports<IUITransaction>(i)) child->Commit();
    }
    if (combined) {
      CreateAndRunCommand(self, self, "uiresumecombining", "bomuicommand");
      CreateAndRunCommand(FSource, FSource, "uiresumecombining", "bomuicommand");
    }
    if (afterChange) FSource->SetParam("NeedAfterChangeNotifications", Variant(true));
  }
  ClearChanged();
}

void TUITransaction::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (FOpen)
    FSource->UpdateCommand(command, target);
  else
    TModelBaseObject::UpdateCommand(command, target);
}

namespace {
// Forgets every change below the object, whatever storage its items keep.
void ForgetChanges(const IBOMObjectPtr& object) {
  if (!object) return;
  for (const bool content : {false, true}) {
    if (content ? object->ContentEmpty() : object->SubObjectsEmpty()) continue;
    const IBOMCollectionPtr list = content ? object->GetContent() : object->GetSubObjects();
    for (int i = 0; i < list->GetCount(); ++i)
      if (auto item = list->GetItemAt(i); item && item->IsChanged()) ForgetChanges(item);
  }
  object->SetParam("Changed", Variant(false));
}
}  // namespace

void TUITransaction::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (command && command->GetName() == "uiresetchangedstatus" && target == SelfElement()) {
    // Undone back to where its window opened: this copy holds nothing left to apply. A copy it
    // was made from (another window's) keeps its own changes: the command reaches it with this
    // copy as its target.
    ForgetChanges(Self());
    if (FOpen) FSource->HandleCommand(command, target);
    return;
  }
  if (command && target && command->GetName() == "Reopen") {
    auto source = FSource;
    Close();
    for (const auto& list : {ContentList(), SubObjectList()}) {
      if (!list) continue;
      for (int i = list->GetCount() - 1; i >= 0; --i) {
        auto item = list->GetItemAt(i);
        if (item && item->IsInitialized())
          if (auto slave = Supports<IBOMObjectSlave>(item)) slave->Finalize();
      }
      list->Clear();
    }
    FExcludedNames = ";";
    // The steps of the dropped edits would undo into children that are gone.
    if (FEngine) FEngine->Clear();
    Open(source);
    ClearChanged();
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (FOpen)
    FSource->HandleCommand(command, target);
  else
    TModelBaseObject::HandleCommand(command, target);
}

IUIUndoRedoEnginePtr TUITransaction::GetUndoRedoEngine() {
  if (FEngine) return FEngine;
  return TModelBaseObject::GetUndoRedoEngine();
}

void TUITransaction::Init(const IBOMObjectOwnerPtr& owner) {
  TModelBaseObject::Init(owner);
  if (!FInitialized) return;
  Subscribe();
  if (!owner && !FEngine) {
    FEngine = Supports<IUIUndoRedoEngine>(CreateBOMObject("undo_redo", "undo_redo"));
    if (auto slave = Supports<IBOMObjectSlave>(FEngine))
      slave->Initialize(SelfRef<IBOMObjectOwner>(static_cast<TBOMObject*>(this)));
  }
}

void TUITransaction::AfterInit() {
  TModelBaseObject::AfterInit();
  if (FOpen) CreateAndRunCommand(FSource, SelfElement(), "AfterInit", "bomuicommand");
}

void TUITransaction::Done() {
  if (FEngine) {
    if (auto slave = Supports<IBOMObjectSlave>(FEngine)) slave->Finalize();
    FEngine.reset();
  }
  // A finalized transaction stays open (an undo step may add it again) but listens no more: the
  // source's listener list would keep it alive.
  Unsubscribe();
  TModelBaseObject::Done();
}

IBOMObjectPtr TUITransaction::Clone(std::string_view prefix) {
  if (!FOpen) return TModelBaseObject::Clone(prefix);
  auto copy = FSource->Clone(prefix);
  if (!copy) return nullptr;
  // The copy carries the pending param edits; its name stays the clone's.
  for (int i = 0; i < FParams.GetCount(); ++i) {
    const TBOMParam& param = FParams[i];
    if (param.Name == "name" || (param.Flags & BOM_PARAM_NOT_COPIED)) continue;
    if (copy->ParamExists(param.Name))
      copy->SetParam(param.Name, param.Value);
    else
      copy->AddParam(param.Name, param.Value, param.Flags);
  }
  return copy;
}

void RegisterUITransactionClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TUITransaction>("bomuitransaction"); });
}
