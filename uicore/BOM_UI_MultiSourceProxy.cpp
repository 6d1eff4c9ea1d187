#include "uicore/BOM_UI_MultiSourceProxy.h"

#include <mutex>

#include "uicore/BOM_UI_Commands.h"
#include "objectmodel/core/BOMPaths.h"
#include "support/Routines.h"
#include "support/ScopedValue.h"

namespace {

// One undo group on an engine for a scope (nothing without one).
class TUndoGroup {
 public:
  explicit TUndoGroup(IUIUndoRedoEnginePtr engine) : FEngine(std::move(engine)) {
    if (FEngine) FEngine->BeginGroup();
  }
  ~TUndoGroup() {
    if (FEngine) FEngine->EndGroup();
  }
  TUndoGroup(const TUndoGroup&) = delete;
  TUndoGroup& operator=(const TUndoGroup&) = delete;

 private:
  IUIUndoRedoEnginePtr FEngine;
};

IUIElementPtr ItemOf(const IUIElementPtr& listElement, const std::string& name) {
  auto list = Supports<IUIList>(listElement);
  return list && !name.empty() ? list->GetItem(Variant(name)) : nullptr;
}

}  // namespace

TUIMultiSourceProxy::TUIMultiSourceProxy() {
  FTypeName = "bomuimultisourceproxy";
  FContentType = "bomuimultisourceproxy";
  FElementName = "uitransaction";
  FContentElementName = "uitransaction";
  FPersistable = false;
  AddParam("MultiSource", Variant(std::string()), 0);
}

TUIMultiSourceProxy::~TUIMultiSourceProxy() {
  if (FHasSources) {
    UnsubscribeParams();
    UnsubscribeContent();
  }
}

void TUIMultiSourceProxy::SetSources(const TUIElementArray& sources) {
  if (sources.empty()) return;
  for (const auto& source : sources)
    if (!source) return;
  FSources = sources;
  FHasSources = true;
  for (const char* name : {"DisplayValue", "CombinedDisplayValue"}) {
    if (!ParamExists(name)) continue;
    if (FParams.HasParam(name))
      FParams.SetValue(name, Variant(std::string()));
    else
      FParams.Add(name, Variant(std::string()), 0);
  }
}

void TUIMultiSourceProxy::ReleaseSources() {
  for (const auto& list : {ContentList(), SubObjectList()}) {
    if (!list) continue;
    for (int i = 0; i < list->GetCount(); ++i)
      if (auto proxy = list->ItemSupports<IUIMultiSourceProxy>(i)) proxy->ReleaseSources();
  }
  UnsubscribeContent();
  UnsubscribeParams();
  FSources.clear();
  FHasSources = false;
}

void TUIMultiSourceProxy::SubscribeParams() {
  if (FParamsSubscribed || !FHasSources) return;
  FParamsSubscribed = true;
  auto self = SelfRef<IUIElementSession>(static_cast<TBOMObject*>(this));
  for (const auto& source : FSources) source->AddParamListener(self);
}

void TUIMultiSourceProxy::UnsubscribeParams() {
  if (!FParamsSubscribed) return;
  FParamsSubscribed = false;
  for (const auto& source : FSources) source->RemoveParamListener(this);
}

void TUIMultiSourceProxy::SubscribeContent() {
  if (FContentSubscribed || !FHasSources) return;
  FContentSubscribed = true;
  auto self = SelfRef<IUIContentListener>(static_cast<TBOMObject*>(this));
  for (const auto& source : FSources)
    if (auto list = Supports<IUIList>(source)) list->AddContentListener(self);
}

void TUIMultiSourceProxy::UnsubscribeContent() {
  if (!FContentSubscribed) return;
  FContentSubscribed = false;
  for (const auto& source : FSources)
    if (auto list = Supports<IUIList>(source)) list->RemoveContentListener(this);
}

void TUIMultiSourceProxy::Done() {
  // Finalized: the sources' listener lists must not keep the proxy alive.
  UnsubscribeParams();
  UnsubscribeContent();
  TUIElement::Done();
}

// ---- Params ------------------------------------------------------------------------------------

bool TUIMultiSourceProxy::ParamExists(std::string_view name) const {
  if (FParams.HasParam(name)) return true;
  if (!FHasSources) return false;
  for (const auto& source : FSources)
    if (!source->ParamExists(name)) return false;
  return true;
}

bool TUIMultiSourceProxy::FindParam(std::string_view name, Variant& value) const {
  if (TUIElement::FindParam(name, value)) return true;
  value = Variant();
  if (!FHasSources) return false;
  Variant first;
  if (!FSources.front()->FindParam(name, first)) return false;
  for (size_t i = 1; i < FSources.size(); ++i) {
    Variant other;
    if (!FSources[i]->FindParam(name, other)) return false;
    if (ValuesDiffer(first, other)) {
      value = Variant();
      return true;
    }
  }
  value = first;
  return true;
}

Variant TUIMultiSourceProxy::GetParam(std::string_view name, const Variant& def) const {
  Variant value;
  return FindParam(name, value) ? value : def;
}

std::string TUIMultiSourceProxy::GetTypeName() const {
  return FHasSources ? FSources.front()->GetTypeName() : TUIElement::GetTypeName();
}

bool TUIMultiSourceProxy::VerifyParamChange(std::string_view name, const Variant& oldValue,
                                            IBOMObject* object, const Variant& newValue) {
  for (const auto& source : FSources)
    if (!source->VerifyParamChange(name, oldValue, object, newValue)) return false;
  return true;
}

bool TUIMultiSourceProxy::OwnerCombines() {
  auto owner = GetOwner();
  return owner && owner->ParamExists("CombinedDisplayValue");
}

void TUIMultiSourceProxy::RunOnOwner(std::string_view commandName) {
  auto owner = Supports<IUIElement>(GetOwner());
  if (owner) CreateAndRunCommand(owner, owner, commandName, "bomuicommand");
}

void TUIMultiSourceProxy::SetParam(std::string_view name, const Variant& value) {
  if (FParams.HasParam(name)) {
    TUIElement::SetParam(name, value);
    return;
  }
  if (FDistributing || !FHasSources) return;
  Variant old;
  FindParam(name, old);
  if (!ValuesDiffer(old, value)) return;
  TScopedValue<bool> distributing(FDistributing, true);
  TUndoGroup group(GetUndoRedoEngine());
  const bool combines = OwnerCombines();
  if (combines) RunOnOwner("uisuspendcombining");
  for (const auto& source : FSources) source->SetParam(name, value);
  NotifyParamListeners(name, old);
  if (name.find("DisplayValue") == std::string_view::npos && FParams.HasParam("DisplayValue")) {
    const Variant oldDisplay = TUIElement::GetParam("DisplayValue", Variant());
    FParams.SetValue("DisplayValue", Variant(GetDisplayValue(SelfElement())));
    NotifyParamListeners("DisplayValue", oldDisplay);
  }
  if (combines) {
    RunOnOwner("uiresumecombining");
    RunOnOwner("uigetcombineddisplayvalue");
  }
}

void TUIMultiSourceProxy::ParamChanged(std::string_view name, const Variant& value) {
  if (FDistributing || name == "DisplayValue" || name == "CombinedDisplayValue") return;
  NotifyParamListeners(name, value);
}

void TUIMultiSourceProxy::AddParamListener(const IUIElementSessionPtr& listener) {
  if (!listener) return;
  if (FParamListeners.empty()) SubscribeParams();
  TUIElement::AddParamListener(listener);
}

void TUIMultiSourceProxy::RemoveParamListener(const IUIElementSession* listener) {
  TUIElement::RemoveParamListener(listener);
  if (FParamListeners.empty()) UnsubscribeParams();
}

bool TUIMultiSourceProxy::CanChangeName(std::string_view newName) {
  if (TUIElement::CanChangeName(newName)) return true;
  return !Supports<IUIMultiSourceProxy>(GetOwner());
}

// ---- Display values and commands ------------------------------------------------------------------

std::string TUIMultiSourceProxy::GetDisplayValue(const IUIElementPtr&) {
  if (!FHasSources) return {};
  Variant first;
  if (!FSources.front()->FindParam("DisplayValue", first)) return {};
  for (size_t i = 1; i < FSources.size(); ++i) {
    Variant other;
    if (!FSources[i]->FindParam("DisplayValue", other) || ValuesDiffer(first, other)) return {};
  }
  return first.ToStringDef();
}

void TUIMultiSourceProxy::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (!FHasSources || !command) {
    TUIElement::HandleCommand(command, target);
    return;
  }
  const std::string name = command->GetName();
  if (name == "uigetdisplayvalue" || name == "uigetcombineddisplayvalue") {
    for (const auto& source : FSources) source->HandleCommand(command, source);
    const bool display = name == "uigetdisplayvalue";
    const char* param = display ? "DisplayValue" : "CombinedDisplayValue";
    const Variant value(display ? GetDisplayValue(SelfElement()) : GetItemCombinedDisplayValue(target));
    if (FParams.HasParam(param))
      TUIElement::SetParam(param, value);
    else
      AddParam(param, value, 0);
    return;
  }
  for (const auto& source : FSources) source->HandleCommand(command, target);
}

void TUIMultiSourceProxy::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (!command) return;
  if (!FHasSources) {
    TUIElement::UpdateCommand(command, target);
    return;
  }
  for (const auto& source : FSources) source->UpdateCommand(command, target);
}

std::string TUIMultiSourceProxy::GetControlContext(std::string_view controlName) {
  if (!FHasSources) return "-undefined-";
  const std::string first = FSources.front()->GetControlContext(controlName);
  for (size_t i = 1; i < FSources.size(); ++i)
    if (!SameTextAscii(FSources[i]->GetControlContext(controlName), first)) return "-undefined-";
  return first;
}

// ---- Children ------------------------------------------------------------------------------------

std::shared_ptr<TUIMultiSourceProxy> TUIMultiSourceProxy::MakeProxy(const TUIElementArray& sources,
                                                                    const std::string& name) {
  auto proxy = std::dynamic_pointer_cast<TUIMultiSourceProxy>(
      CreateBOMObject(FTypeName, name.empty() ? sources.front()->GetName() : name));
  if (!proxy) proxy = std::make_shared<TUIMultiSourceProxy>();
  proxy->SetSources(sources);
  return proxy;
}

TUIElementArray TUIMultiSourceProxy::ItemsNamed(const std::string& name) {
  TUIElementArray items;
  for (const auto& source : FSources) {
    auto item = ItemOf(source, name);
    if (!item) return {};
    items.push_back(item);
  }
  return items;
}

bool TUIMultiSourceProxy::ContentMustBeBuilt() {
  if (!FHasSources || !ContentEmpty()) return false;
  for (const auto& source : FSources) {
    auto list = Supports<IUIList>(source);
    if (!list || list->GetItemCount() <= 0) return false;
  }
  return true;
}

void TUIMultiSourceProxy::BuildContent() {
  if (!ContentMustBeBuilt()) return;
  std::vector<std::pair<std::string, size_t>> counts;
  for (const auto& source : FSources) {
    auto list = Supports<IUIList>(source);
    for (int i = 0; i < list->GetItemCount(); ++i) {
      auto item = list->GetItem(Variant(i));
      if (!item) continue;
      const std::string name = item->GetName();
      bool met = false;
      for (auto& [known, count] : counts)
        if (SameTextAscii(known, name)) {
          ++count;
          met = true;
          break;
        }
      if (!met) counts.emplace_back(name, 1);
    }
  }
  for (const auto& [name, count] : counts) {
    if (count != FSources.size()) continue;
    auto items = ItemsNamed(name);
    if (!items.empty()) AddContentItem(MakeProxy(items, ""));
  }
}

IBOMObjectPtr TUIMultiSourceProxy::FindChild(std::string_view name) {
  if (auto found = TUIElement::FindChild(name)) return found;
  if (!FHasSources) return nullptr;
  if (ContentMustBeBuilt()) {
    BuildContent();
    if (auto found = TUIElement::FindChild(name)) return found;
  }
  const std::string key(name);
  auto items = ItemsNamed(key);
  if (!items.empty()) {
    auto proxy = MakeProxy(items, key);
    AddContentItem(proxy);
    return proxy;
  }
  TUIElementArray subObjects;
  for (const auto& source : FSources) {
    auto sub = source->SubObjectsEmpty() ? nullptr
                                         : Supports<IUIElement>(source->GetSubObjects()->GetItemByName(key));
    if (!sub) return nullptr;
    subObjects.push_back(sub);
  }
  auto proxy = MakeProxy(subObjects, key);
  GetSubObjects()->Add(proxy);
  if (FInitialized) proxy->Initialize(SelfRef<IBOMObjectOwner>(static_cast<TBOMObject*>(this)));
  return proxy;
}

int TUIMultiSourceProxy::GetItemCount() {
  BuildContent();
  return TUIElement::GetItemCount();
}

IUIElementPtr TUIMultiSourceProxy::GetItem(const Variant& key) {
  try {
    BuildContent();
    return TUIElement::GetItem(key);
  } catch (...) {
    return nullptr;
  }
}

// ---- List editing ----------------------------------------------------------------------------------

IUIElementPtr TUIMultiSourceProxy::AddItem(const IUIElementPtr& item) {
  if (!item || !FHasSources) return TUIElement::AddItem(item);
  BuildContent();
  if (FMirroring) {
    auto items = ItemsNamed(item->GetName());
    if (items.empty()) return nullptr;
    return TUIElement::AddItem(MakeProxy(items, ""));
  }
  TUIElementArray copies;
  for (size_t i = 0; i < FSources.size(); ++i) {
    auto copy = Supports<IUIElement>(item->Clone(""));
    if (!copy) return nullptr;
    copies.push_back(copy);
  }
  auto proxy = MakeProxy(copies, "");
  TUIElement::AddItem(proxy);
  TScopedValue<bool> distributing(FDistributing, true);
  TUndoGroup group(GetUndoRedoEngine());
  for (size_t i = 0; i < FSources.size(); ++i)
    if (auto list = Supports<IUIList>(FSources[i])) list->AddItem(copies[i]);
  return proxy;
}

void TUIMultiSourceProxy::DeleteItem(const IUIElementPtr& item) {
  if (!item || !FHasSources) {
    TUIElement::DeleteItem(item);
    return;
  }
  const std::string name = item->GetName();
  if (!FMirroring) {
    TScopedValue<bool> distributing(FDistributing, true);
    TUndoGroup group(GetUndoRedoEngine());
    // Each source deletes its own item of that name, so that its undo record holds the real item.
    for (const auto& source : FSources)
      if (auto own = ItemOf(source, name)) Supports<IUIList>(source)->DeleteItem(own);
  }
  auto mine = TUIElement::GetItem(Variant(name));
  if (!mine) return;
  TUIElement::DeleteItem(mine);
  if (auto proxy = Supports<IUIMultiSourceProxy>(mine)) proxy->ReleaseSources();
}

bool TUIMultiSourceProxy::IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) {
  if (!FHasSources || !a || !b) return false;
  for (const auto& source : FSources) {
    auto list = Supports<IUIList>(source);
    auto x = ItemOf(source, a->GetName()), y = ItemOf(source, b->GetName());
    if (!list || !x || !y || !list->IsSiblingItem(x, y)) return false;
  }
  return true;
}

void TUIMultiSourceProxy::MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (!item || !target) return;
  if (!FHasSources) {
    TUIElement::MoveItem(item, target);
    return;
  }
  const std::string itemName = item->GetName(), targetName = target->GetName();
  auto mine = TUIElement::GetItem(Variant(itemName)), destination = TUIElement::GetItem(Variant(targetName));
  if (mine && destination) TUIElement::MoveItem(mine, destination);
  if (FMirroring) return;
  TScopedValue<bool> distributing(FDistributing, true);
  TUndoGroup group(GetUndoRedoEngine());
  for (const auto& source : FSources) {
    auto x = ItemOf(source, itemName), y = ItemOf(source, targetName);
    if (x && y) Supports<IUIList>(source)->MoveItem(x, y);
  }
}

void TUIMultiSourceProxy::AddContentListener(const IUIContentListenerPtr& listener) {
  if (!listener) return;
  if (FContentListeners.empty()) SubscribeContent();
  TUIElement::AddContentListener(listener);
}

void TUIMultiSourceProxy::RemoveContentListener(const IUIContentListener* listener) {
  TUIElement::RemoveContentListener(listener);
  if (FContentListeners.empty()) UnsubscribeContent();
}

void TUIMultiSourceProxy::ItemAdded(const IUIElementPtr& item) {
  if (FDistributing || !item) return;
  TScopedValue<bool> mirroring(FMirroring, true);
  if (!ItemsNamed(item->GetName()).empty()) AddItem(item);
}

void TUIMultiSourceProxy::ItemDeleted(const IUIElementPtr& item) {
  if (FDistributing || !item) return;
  TScopedValue<bool> mirroring(FMirroring, true);
  DeleteItem(item);
}

void TUIMultiSourceProxy::ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (FDistributing) return;
  TScopedValue<bool> mirroring(FMirroring, true);
  MoveItem(item, target);
}

void RegisterUIMultiSourceProxyClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TUIMultiSourceProxy>("bomuimultisourceproxy"); });
}
