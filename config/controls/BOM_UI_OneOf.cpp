#include "config/controls/BOM_UI_OneOf.h"

#include <mutex>

#include "uicore/BOM_UI_Dataflow.h"
#include "uicore/BOM_UI_EventLog.h"
#include "support/Routines.h"

namespace {

constexpr char kCurrentChildPath[] = "current_child";
constexpr char kUndefined[] = "-undefined-";

TDescribedControlFactory& DescribedControlFactory() {
  static TDescribedControlFactory factory;
  return factory;
}

}  // namespace

void SetDescribedControlFactory(TDescribedControlFactory factory) { DescribedControlFactory() = std::move(factory); }

// ---- the common base -----------------------------------------------------------------------------

TUIOneOfAbstract::TUIOneOfAbstract() {
  AddParam("CurrentChildObject", Variant(), 0);
  auto readers = GetSubObjects()->GetItemByName("readers");
  if (!readers) readers = CreateSubObject("readers", "readers");
  if (auto owner = std::dynamic_pointer_cast<TBOMObject>(readers)) {
    if (auto reader = CreateBOMObject("reader", "Caption")) {
      reader->SetParam("SourceObject", Variant(kCurrentChildPath));
      reader->SetParam("SourceParam", Variant("Caption"));
      reader->SetParam("TargetParam", Variant("Caption"));
      if (auto persist = Supports<IBOMPersistObject>(reader)) persist->SetPersistable(false);
      owner->AddContentItem(reader);
    }
  }
}

TUIControl* TUIOneOfAbstract::GetCurrentChild() const {
  return dynamic_cast<TUIControl*>(FCurrentChild.lock().get());
}

void TUIOneOfAbstract::SetCurrentChild(TUIControl* control) {
  TUIControl* current = GetCurrentChild();
  if (control == current) return;
  const bool shown = FWidget && FWidget->GetVisible();
  if (shown) HideChildren();
  IBOMObjectPtr next = control ? control->Self() : nullptr;
  FCurrentChild = next;
  SetParam("CurrentChildObject", next ? Variant(next) : Variant());
  CurrentChildChanged(current);
  if (shown && GetCurrentChild()) RealizeChildren();
}

void TUIOneOfAbstract::CurrentChildChanged(TUIControl*) {
  TUIControl* current = GetCurrentChild();
  if (current && IsUIEventLogEnabled()) {
    auto window = GetWindow();
    auto windowControl = std::dynamic_pointer_cast<TUIControl>(window);
    if (windowControl && windowControl->GetUIElement())
      WriteUIEventLog({GetTypeName(), GetName(), "CurrentChildChanged", current->GetName(), window->GetName()});
  }
  RebindCurrentChildReaders(false);
}

void TUIOneOfAbstract::RebindCurrentChildReaders(bool transfer) {
  if (!FReaders) return;
  IBOMCollectionPtr content = FReaders->GetContent();
  if (!content) return;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto flow = std::dynamic_pointer_cast<TUIDataflow>(content->GetItemAt(i));
    if (!flow) continue;
    const std::string source = flow->GetParamStr("SourceObject");
    if (transfer) {
      if (source == kCurrentChildPath) flow->Transfer();
    } else if (SameTextAscii(source, kCurrentChildPath)) {
      flow->BindSource();
    }
  }
}

IBOMObjectPtr TUIOneOfAbstract::FindChild(std::string_view name) {
  IBOMObjectPtr found = TUIControl::FindChild(name);
  if (!found && SameTextAscii(name, kCurrentChildPath)) found = FCurrentChild.lock();
  return found;
}

void TUIOneOfAbstract::AfterInit() {
  TUIControl::AfterInit();
  RebindCurrentChildReaders(true);
}

void TUIOneOfAbstract::DestroyVCLControl() {
  SetParamSilently("CurrentChildObject", Variant());
  if (FParams.HasParam("CurrentChild")) SetParamSilently("CurrentChild", Variant(kUndefined));
  SetCurrentChild(nullptr);
  TUIControl::DestroyVCLControl();
}

void TUIOneOfAbstract::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIControl::ParamChanged(name, oldValue, newValue);
  // A child chosen while the container was hidden was left unrealized: it comes with the container.
  if (SameTextAscii(name, "Visible") && FWidget && FWidget->GetVisible())
    if (TUIControl* current = GetCurrentChild()) current->ShowTree();
}

void TUIOneOfAbstract::RealizeChildren() {
  if (TUIControl* current = GetCurrentChild()) current->ShowTree();
}

void TUIOneOfAbstract::HideChildren() {
  if (TUIControl* current = GetCurrentChild()) current->HideTree();
}

// ---- "oneof" -------------------------------------------------------------------------------------

TUIOneOfContainerControl::TUIOneOfContainerControl() {
  FTypeName = "oneof";
  AddParam("CurrentChild", Variant(kUndefined), 0);
}

void TUIOneOfContainerControl::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TUIOneOfAbstract::ParamChanged(name, oldValue, newValue);
  if (!IsInitialized() || !SameTextAscii(name, "CurrentChild")) return;
  const std::string wanted = newValue.AsString();
  TUIControl* current = GetCurrentChild();
  if (current && current->GetName() == wanted) return;
  TUIControl* child = nullptr;
  if (IBOMCollectionPtr content = GetContent())
    if (wanted != kUndefined) child = dynamic_cast<TUIControl*>(content->GetItemByName(wanted).get());
  SetCurrentChild(child);
  // A name no child has leaves no child; the param says so rather than keep the unknown name.
  if (!child && GetParamStr("CurrentChild") != kUndefined) SetParam("CurrentChild", Variant(kUndefined));
}

void TUIOneOfContainerControl::Realize() {
  TUIOneOfAbstract::Realize();
  RefreshParam("CurrentChild");
}

void TUIOneOfContainerControl::CurrentChildChanged(TUIControl* previous) {
  TUIOneOfAbstract::CurrentChildChanged(previous);
  TUIControl* current = GetCurrentChild();
  SetParam("CurrentChild", Variant(current ? current->GetName() : std::string(kUndefined)));
}

void TUIOneOfContainerControl::ChildAttached(TUIControl& child) {
  SetCurrentChild(&child);
  TUIOneOfAbstract::ChildAttached(child);
}

TUIControl* TUIOneOfContainerControl::NextVisibleChild(bool forward) const {
  TUIControl* current = GetCurrentChild();
  IBOMCollectionPtr content = const_cast<TUIOneOfContainerControl*>(this)->GetContent();
  if (!current || !content) return nullptr;
  int index = -1;
  for (int i = 0; i < content->GetCount(); ++i)
    if (content->GetItemAt(i).get() == static_cast<IBOMObject*>(current)) index = i;
  if (index < 0) return nullptr;
  for (int i = index + (forward ? 1 : -1); i >= 0 && i < content->GetCount(); i += forward ? 1 : -1) {
    auto* child = dynamic_cast<TUIControl*>(content->GetItemAt(i).get());
    if (child && !child->GetParamBool("Hidden", false)) return child;
  }
  return nullptr;
}

void TUIOneOfContainerControl::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIOneOfAbstract::UpdateCommand(command, target);
  if (!command || !GetCurrentChild()) return;
  const std::string name = command->GetName();
  const bool next = SameTextAscii(name, "NextChild");
  if (!next && !SameTextAscii(name, "PrevChild")) return;
  command->SetParam("Enabled", Variant(NextVisibleChild(next) != nullptr));
  command->SetResult(UI_RESULT_HANDLED);
}

void TUIOneOfContainerControl::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TUIOneOfAbstract::HandleCommand(command, target);
  if (!command) return;
  const std::string name = command->GetName();
  const bool next = SameTextAscii(name, "NextChild");
  if (!next && !SameTextAscii(name, "PrevChild")) return;
  // The step never leaves the children: at either end there is nothing to switch to.
  if (TUIControl* child = NextVisibleChild(next)) SetCurrentChild(child);
  command->SetResult(UI_RESULT_HANDLED);
}

bool TUIOneOfContainerControl::HasOwnContext() const {
  return !ContentEmpty() && GetParamStr("CurrentChild") != kUndefined;
}

std::string TUIOneOfContainerControl::GetOwnContext() {
  return "\\params={\\CurrentChild=" + GetParamStr("CurrentChild") + "}";
}

// ---- "dynamic" -----------------------------------------------------------------------------------

TUIDynamicContentControl::TUIDynamicContentControl() {
  FTypeName = "dynamic";
  AddParam("DynamicContext", Variant("default"), BOM_PARAM_STORED);
}

TUIControl* TUIDynamicContentControl::ChildForElement(const IUIElementPtr& element) {
  if (!element) return nullptr;
  const std::string name = element->GetControlContext(GetParamStr("DynamicContext"));
  if (name.empty() || name == kUndefined) return nullptr;
  if (IBOMCollectionPtr content = GetContent())
    if (auto* child = dynamic_cast<TUIControl*>(content->GetItemByName(name).get())) return child;
  const auto& factory = DescribedControlFactory();
  if (!factory) return nullptr;
  IBOMObjectPtr made = factory(*this, name);
  auto* child = dynamic_cast<TUIControl*>(made.get());
  if (!child) return nullptr;
  AddContentItem(made);
  return child;
}

void TUIDynamicContentControl::BindElement(const IUIElementPtr& previous) {
  TUIOneOfAbstract::BindElement(previous);
  IUIElementPtr element = GetUIElement();
  TUIControl* child = ChildForElement(element);
  if (child) {
    IUIElementPtr sub;
    if (element) sub = element->FindElement(child->GetParamStr("DynamicContext"));
    child->SetParam("UIElement", sub ? Variant(sub) : Variant());
  }
  SetCurrentChild(child);
}

void RegisterUIOneOfClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterUIControlClasses();
    RegisterObjectClass<TUIOneOfContainerControl>("oneof");
    RegisterObjectClass<TUIDynamicContentControl>("dynamic");
  });
}
