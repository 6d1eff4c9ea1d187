#include "center/uWindowRegistryPlugin.h"

#include <algorithm>

#include "support/Routines.h"

namespace {

class TCollectionLock {
 public:
  explicit TCollectionLock(IGCCollection& collection) : FCollection(collection) { FCollection.Lock(); }
  ~TCollectionLock() { FCollection.Unlock(); }
  TCollectionLock(const TCollectionLock&) = delete;
  TCollectionLock& operator=(const TCollectionLock&) = delete;

 private:
  IGCCollection& FCollection;
};

uint32_t WindowHash(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

}  // namespace

TWindowRegistryPlugin::TWindowRegistryPlugin() : FEntries(std::make_shared<TGCObjectCollection>()) {
  FTypeName = "WindowRegistryPlugin";
}

TWindowRegistryPlugin::~TWindowRegistryPlugin() {
  if (FEntries) FEntries->Done();
}

void TWindowRegistryPlugin::Init(const IBOMObjectOwnerPtr& owner) {
  TModelBaseObject::Init(owner);
  // Becoming the receiver also puts the collection on the sweep thread.
  if (auto self = std::dynamic_pointer_cast<IGCNotificationReceiver>(Self())) FEntries->SetNotificationReceiver(self);
}

void TWindowRegistryPlugin::Done() {
  FEntries->Done();
  TModelBaseObject::Done();
}

void TWindowRegistryPlugin::SetItemClass(TWindowEntryFactory factory) {
  std::lock_guard lock(FFactoryLock);
  FFactory = std::move(factory);
}

int TWindowRegistryPlugin::IndexOf(HWND window) {
  for (int i = 0; i < FEntries->GetCount(); ++i) {
    auto entry = std::dynamic_pointer_cast<ISimpleWindowItem>(FEntries->GetItem(i));
    if (entry && entry->GetHandle() == window) return i;
  }
  return -1;
}

IWindowParamsItemPtr TWindowRegistryPlugin::GetOrCreateEntry(HWND window) {
  TWindowEntryFactory factory;
  {
    std::lock_guard lock(FFactoryLock);
    factory = FFactory;
  }
  TCollectionLock lock(*FEntries);
  if (const int at = IndexOf(window); at >= 0)
    return std::dynamic_pointer_cast<IWindowParamsItem>(FEntries->GetItem(at));
  IWindowParamsItemPtr entry = factory ? factory(window) : std::make_shared<TWindowParamsItem>(window);
  if (!entry) return nullptr;
  IGCCollectionItemPtr added;
  FEntries->Add(entry, WindowHash(window), added);
  auto result = std::dynamic_pointer_cast<IWindowParamsItem>(added);
  return result ? result : entry;
}

void TWindowRegistryPlugin::RemoveEntry(HWND window) {
  TCollectionLock lock(*FEntries);
  if (const int at = IndexOf(window); at >= 0) FEntries->Delete(at);
}

IWindowParamsItemPtr TWindowRegistryPlugin::FindEntry(HWND window) {
  TCollectionLock lock(*FEntries);
  const int at = IndexOf(window);
  return at >= 0 ? std::dynamic_pointer_cast<IWindowParamsItem>(FEntries->GetItem(at)) : nullptr;
}

void TWindowRegistryPlugin::AddListener(const std::shared_ptr<IGCNotificationReceiver>& listener) {
  if (!listener) return;
  std::lock_guard lock(FListenersLock);
  FListeners.push_back(listener);
}

void TWindowRegistryPlugin::RemoveListener(const IGCNotificationReceiver* listener) {
  std::lock_guard lock(FListenersLock);
  for (size_t i = FListeners.size(); i-- > 0;)
    if (FListeners[i].get() == listener) {
      FListeners.erase(FListeners.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

std::vector<IWindowParamsItemPtr> TWindowRegistryPlugin::GetEntries() {
  std::vector<IWindowParamsItemPtr> entries;
  TCollectionLock lock(*FEntries);
  for (int i = 0; i < FEntries->GetCount(); ++i)
    if (auto entry = std::dynamic_pointer_cast<IWindowParamsItem>(FEntries->GetItem(i))) entries.push_back(entry);
  return entries;
}

int TWindowRegistryPlugin::GetCount() {
  return FEntries->GetCount();
}

std::vector<std::shared_ptr<IGCNotificationReceiver>> TWindowRegistryPlugin::Listeners() {
  std::lock_guard lock(FListenersLock);
  return FListeners;
}

void TWindowRegistryPlugin::ItemAdded(const IGCCollectionItemPtr& item) {
  for (const auto& listener : Listeners()) listener->ItemAdded(item);
}

void TWindowRegistryPlugin::ItemRemoved(const IGCCollectionItemPtr& item) {
  for (const auto& listener : Listeners()) listener->ItemRemoved(item);
}

ICCWindowRegistryPtr FindWindowRegistry(const IBOMObjectPtr& model) {
  return model ? std::dynamic_pointer_cast<ICCWindowRegistry>(model->FindObject("/plugins/WindowRegistry")) : nullptr;
}

bool IsWindowHandledByRule(HWND window, const IBOMObjectPtr& model) {
  if (!model || !::IsWindow(window)) return false;
  auto registry = FindWindowRegistry(model);
  if (!registry) return false;
  auto entry = registry->FindEntry(window);
  return entry && !entry->GetParamDef(kWindowRuleNameParam, std::string()).empty();
}

bool ParseRuleReport(std::string_view text, TRuleReport& report) {
  TRuleReport parsed;
  int position = 1;
  if (!ReadWindowInfoFields(text, position, parsed.Window)) return false;
  if (!ReadMessageStringField(text, position, parsed.RuleName)) return false;
  if (!ReadMessageIntegerField(text, position, parsed.RuleType)) return false;
  report = std::move(parsed);
  return true;
}

void ApplyRuleReport(const TRuleReport& report, ICCWindowRegistry& registry) {
  HWND window = report.Window.Wnd;
  if (!window || !::IsWindow(window)) return;
  switch (report.RuleType) {
    case 1:
    case 2:
      if (auto entry = registry.GetOrCreateEntry(window)) entry->SetParam(kWindowRuleNameParam, report.RuleName);
      break;
    case 3:
      registry.RemoveEntry(window);
      break;
    default:
      break;
  }
}

void RegisterWindowRegistryPluginClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TWindowRegistryPlugin>("WindowRegistryPlugin"); });
}
