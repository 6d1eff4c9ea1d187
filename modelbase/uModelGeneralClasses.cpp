#include "modelbase/uModelGeneralClasses.h"

#include <typeinfo>

#if defined(__GNUC__)
#include <cxxabi.h>

#include <cstdlib>
#endif

#include "modelbase/uAgents.h"
#ifdef _WIN32
#include "support/InitLog.h"
#endif

namespace {

TModelBaseObject::TNamedItemRegistrar& NamedItemRegistrar() {
  static TModelBaseObject::TNamedItemRegistrar registrar;
  return registrar;
}

bool IsPersistableElement(const IUIElementPtr& object) {
  auto persist = std::dynamic_pointer_cast<IBOMPersistObject>(object);
  return persist && persist->IsPersistable();
}

}  // namespace

// ---- TModelBaseObject ----

TModelBaseObject::TModelBaseObject() = default;

TModelBaseObject::~TModelBaseObject() = default;

void TModelBaseObject::SetNamedItemRegistrar(TNamedItemRegistrar registrar) {
  NamedItemRegistrar() = std::move(registrar);
}

std::string TModelBaseObject::GetClassName() const {
  const char* mangled = typeid(*this).name();
#if defined(__GNUC__)
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (demangled) {
    std::string name(demangled);
    std::free(demangled);
    return name;
  }
#endif
  return mangled;
}

void TModelBaseObject::LogEvent(const std::string& event, const std::vector<std::string>& arguments) {
#ifdef _WIN32
  if (!IsEventLoggerEnabled()) return;
  std::string line = GetClassName() + ";" + GetPath() + ";" + event;
  if (arguments.empty()) line += ";-";
  for (const std::string& argument : arguments) line += ";" + argument;
  WriteInitLog(line, true);
#else
  // The event log lives in the Windows programs only.
  (void)event;
  (void)arguments;
#endif
}

IUIUndoRedoEnginePtr TModelBaseObject::GetUndoRedoEngine() {
  if (!FInitialized) return nullptr;
  const IUIElementPtr root = Supports<IUIElement>(GetRoot());
  if (!root) return nullptr;
  // The root asks its own element base; asking it through this override again would never end.
  if (root.get() == static_cast<IUIElement*>(this)) return TUIElement::GetUndoRedoEngine();
  return root->GetUndoRedoEngine();
}

void TModelBaseObject::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  const uint8_t flags = GetParamFlags(name);
  if ((flags & (BOM_PARAM_STORED | BOM_PARAM_UNDO)) && FPersistable && FInitialized) {
    if (const IUIUndoRedoEnginePtr engine = GetUndoRedoEngine()) {
      engine->RecordParamChange(SelfElement(), std::string(name), oldValue, newValue);
      if (flags & BOM_PARAM_STORED)
        LogEvent("ParamChanged", {std::string(name), oldValue.ToStringDef(), newValue.ToStringDef()});
    }
  }
  TUIElement::ParamChanged(name, oldValue, newValue);
}

IUIUndoRedoEnginePtr TModelBaseObject::RecordingEngine(const IUIElementPtr& item) {
  if (!item || !FPersistable || !FInitialized || !IsPersistableElement(item)) return nullptr;
  return GetUndoRedoEngine();
}

IUIElementPtr TModelBaseObject::NeighbourOf(const IUIElementPtr& item) {
  if (!ContentList() || !item) return nullptr;
  const int index = ContentList()->IndexOfItem(item.get());
  if (index < 0) return nullptr;
  const int neighbour = index == ContentList()->GetCount() - 1 ? index - 1 : index + 1;
  return Supports<IUIElement>(ContentList()->GetItemAt(neighbour));
}

IUIElementPtr TModelBaseObject::AddItem(const IUIElementPtr& item) {
  // The step is recorded before the change, so an item the list will refuse is turned away first.
  if (!item || (ContentList() && !ContentList()->Accepts(item->GetName()))) return nullptr;
  if (const IUIUndoRedoEnginePtr engine = RecordingEngine(item))
    engine->RecordObjectAdded(Supports<IUIList>(SelfElement()), item);
  return TUIElement::AddItem(item);
}

void TModelBaseObject::DeleteItem(const IUIElementPtr& item) {
  if (const IUIUndoRedoEnginePtr engine = RecordingEngine(item))
    engine->RecordObjectDeleted(Supports<IUIList>(SelfElement()), item, NeighbourOf(item));
  TUIElement::DeleteItem(item);
}

void TModelBaseObject::MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (item && target)
    if (const IUIUndoRedoEnginePtr engine = RecordingEngine(item))
      engine->RecordObjectMoved(Supports<IUIList>(SelfElement()), item, NeighbourOf(item), target);
  TUIElement::MoveItem(item, target);
}

void TModelBaseObject::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIElement::HandleCommand(command, target);
  if (!command || !target || command->GetName() != "AfterInit") return;
  const IUIElementPtr action = Supports<IUIElement>(FindAgentAction(target));
  if (!action) return;
  const IUIUndoRedoEnginePtr engine = target->GetUndoRedoEngine();
  if (engine) engine->Suspend();
  try {
    CreateAndRunCommand(action, target, "OnAgentInitialized", "bomuicommand");
  } catch (...) {
    if (engine) engine->Resume();
    throw;
  }
  if (engine) engine->Resume();
}

void TModelBaseObject::SubscribeToParam(const IUIElementPtr& observed, const std::string& paramName) {
  const auto self = SelfRef<IParamChangeSessionOwner>(this);
  if (!self || !observed) return;
  const auto session = MakeParamChangeSession(self, paramName, observed);
  if (!FSessions) FSessions = std::make_unique<TInterfaceCollection<IParamChangeSession>>();
  FSessions->Add(session, true, -1, {});
  session->Start();
}

void TModelBaseObject::SubscribedParamChanged(const IUIElementPtr& observed, const std::string& paramName,
                                              const Variant& newValue, const Variant& oldValue) {
  const IUIElementPtr action = Supports<IUIElement>(FindAgentAction(Self()));
  if (!action) return;
  const auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "OnSubscribedParamChanged"));
  if (!command) return;
  command->AddParam("SourceObject", Variant(observed), BOM_PARAM_STORED);
  command->AddParam("ParamName", Variant(paramName), BOM_PARAM_STORED);
  command->AddParam("OldValue", oldValue, BOM_PARAM_STORED);
  command->AddParam("NewValue", newValue, BOM_PARAM_STORED);
  action->HandleCommand(command, SelfElement());
}

void TModelBaseObject::Done() {
  if (FSessions) {
    for (int i = FSessions->GetCount() - 1; i >= 0; --i)
      if (const auto session = FSessions->GetItemsI(i)) session->Stop();
    FSessions.reset();
  }
  TUIElement::Done();
}

void TModelBaseObject::LoadParams(const IHierStoragePtr& node) {
  TUIElement::LoadParams(node);
  if (!HasOwnStorage()) return;
  if (!ParamExists("version"))
    AddParam("version", Variant(std::string(kModelVersion)), BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  if (IsCenterBuild())
    if (const auto& registrar = NamedItemRegistrar()) registrar(GetName(), Self());
}

// ---- TEnabledItem ----

TEnabledItem::TEnabledItem() {
  AddParam("Enabled", Variant(true), BOM_PARAM_STORED);
}

bool TEnabledItem::IsEnabled() {
  return GetParam("Enabled", Variant(true)).ToBooleanDef(true);
}

void TEnabledItem::SetEnabled(bool enabled) {
  SetParam("Enabled", Variant(enabled));
}

// ---- TParamChangeSession ----

TParamChangeSession::TParamChangeSession(const IParamChangeSessionOwnerPtr& owner, std::string paramName,
                                         const IUIElementPtr& observed)
    : FOwner(owner), FObserved(observed), FParamName(std::move(paramName)) {}

std::shared_ptr<TParamChangeSession> MakeParamChangeSession(const IParamChangeSessionOwnerPtr& owner,
                                                            std::string paramName,
                                                            const IUIElementPtr& observed) {
  auto session = std::make_shared<TParamChangeSession>(owner, std::move(paramName), observed);
  session->FSelf = session;
  return session;
}

void TParamChangeSession::Start() {
  if (const IUIElementPtr observed = FObserved.lock()) observed->AddParamListener(FSelf.lock());
}

void TParamChangeSession::Stop() {
  if (const IUIElementPtr observed = FObserved.lock()) observed->RemoveParamListener(this);
}

void TParamChangeSession::ParamChanged(std::string_view name, const Variant& value) {
  const IParamChangeSessionOwnerPtr owner = FOwner.lock();
  if (!owner || (!name.empty() && name != FParamName)) return;
  const IUIElementPtr observed = FObserved.lock();
  if (!observed) return;
  owner->SubscribedParamChanged(observed, FParamName, observed->GetParam(FParamName, value), value);
}
