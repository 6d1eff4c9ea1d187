#include "uicore/BOM_UI_ContentAccessor.h"

#include <mutex>

#include "support/Routines.h"
#include "support/ShownText.h"
#include "support/ScopedValue.h"

namespace {

constexpr std::string_view kFilterParams[] = {"FilteringMode", "ParamName", "ValueToCheck", "CaseSensitive",
                                              "EmptyStringMatches"};
constexpr std::string_view kCopiedParams[] = {"FilteringMode", "ParamName", "ValueToCheck"};

IUIElementPtr SourceOf(const IUIElementPtr& element) {
  if (auto proxy = Supports<IUISingleSourceProxy>(element))
    if (auto source = proxy->GetSource()) return source;
  return element;
}

}  // namespace

TUIAdvancedContentAccessor::TUIAdvancedContentAccessor() {
  FTypeName = "bomuiadvancedcontentaccessor";
  FContentType = "bomuiadvancedcontentaccessor";
  FElementName = "uiadvancedaccessor";
  FContentElementName = "uiadvancedaccessor";
  AddParam("FilteringMode", Variant("reject"), 0);
  AddParam("ParamName", Variant("-undefined-"), 0);
  AddParam("ValueToCheck", Variant(), 0);
}

TUIAdvancedContentAccessor::~TUIAdvancedContentAccessor() {
  Unsubscribe();
}

bool TUIAdvancedContentAccessor::IsFilterParam(std::string_view name) const {
  if (!FParams.HasParam(name)) return false;
  for (auto filter : kFilterParams)
    if (name == filter) return true;
  return false;
}

std::string TUIAdvancedContentAccessor::FilteredValue(const IUIElementPtr& item) {
  const std::string param = TUIElement::GetParam("ParamName", Variant("-undefined-")).ToStringDef();
  if (param == "name") return item->GetName();
  return item->GetParam(param, Variant(std::string())).ToStringDef();
}

bool TUIAdvancedContentAccessor::AcceptsItem(const IUIElementPtr& item) {
  if (!item) return false;
  const std::string value = FilteredValue(item);
  const std::string list = ";" + TUIElement::GetParam("ValueToCheck", Variant()).ToStringDef() + ";";
  const bool matches = list.find(";" + value + ";") != std::string::npos;
  const bool accept = TUIElement::GetParam("FilteringMode", Variant("reject")).ToStringDef() == "accept";
  return accept ? matches : !matches;
}

// ---- Opening and listening -------------------------------------------------------------------------

void TUIAdvancedContentAccessor::SubscribeParams() {
  if (!FOpen || FListeningToParams) return;
  FListeningToParams = true;
  FSource->AddParamListener(SelfRef<IUIElementSession>(static_cast<TBOMObject*>(this)));
}

void TUIAdvancedContentAccessor::SubscribeContent() {
  if (!FOpen || FListeningToContent) return;
  auto list = SourceList();
  if (!list) return;
  FListeningToContent = true;
  TScopedValue<bool> off(FActive, false);
  list->AddContentListener(SelfRef<IUIContentListener>(static_cast<TBOMObject*>(this)));
}

void TUIAdvancedContentAccessor::Unsubscribe() {
  if (!FSource) return;
  if (FListeningToContent)
    if (auto list = SourceList()) list->RemoveContentListener(this);
  if (FListeningToParams) FSource->RemoveParamListener(this);
  FListeningToContent = false;
  FListeningToParams = false;
}

void TUIAdvancedContentAccessor::Open(const IUIElementPtr& source) {
  if (!source) return;
  if (FOpen) Close();
  FSource = source;
  FOpen = true;
  if (!FParamListeners.empty()) SubscribeParams();
  if (!FContentListeners.empty()) SubscribeContent();
}

void TUIAdvancedContentAccessor::Close() {
  for (const auto& list : {ContentList(), SubObjectList()}) {
    if (!list) continue;
    for (int i = list->GetCount() - 1; i >= 0; --i)
      if (auto accessor = list->ItemSupports<IUISingleSourceProxy>(i)) accessor->Close();
  }
  Unsubscribe();
  FSource.reset();
  FOpen = false;
}

void TUIAdvancedContentAccessor::Done() {
  // A finalized accessor lets go of its source, whose listener list would keep it alive.
  Close();
  TUIElement::Done();
}

void TUIAdvancedContentAccessor::CloseWhenIdle() {
  if (!FOpen || !FParamListeners.empty() || !FContentListeners.empty()) return;
  auto owner = GetOwner();
  auto sourceSlave = Supports<IBOMObjectSlave>(FSource);
  auto sourceOwner = sourceSlave ? sourceSlave->GetOwner() : nullptr;
  if (owner && sourceOwner && owner != sourceOwner) return;
  auto keep = Self();
  if (FInitialized)
    Finalize();
  else
    Close();
}

// ---- Params --------------------------------------------------------------------------------------

bool TUIAdvancedContentAccessor::ParamExists(std::string_view name) const {
  if (FParams.HasParam(name)) return true;
  return FOpen && FSource->ParamExists(name);
}

bool TUIAdvancedContentAccessor::FindParam(std::string_view name, Variant& value) const {
  if (TUIElement::FindParam(name, value)) return true;
  return FOpen && FSource->FindParam(name, value);
}

Variant TUIAdvancedContentAccessor::GetParam(std::string_view name, const Variant& def) const {
  if (FParams.HasParam(name) || !FOpen) return TUIElement::GetParam(name, def);
  return FSource->GetParam(name, def);
}

void TUIAdvancedContentAccessor::SetParam(std::string_view name, const Variant& value) {
  if (IsFilterParam(name) || !FOpen) {
    const Variant before = TUIElement::GetParam(name, Variant());
    TUIElement::SetParam(name, value);
    if (FOpen && IsFilterParam(name) && ValuesDiffer(before, TUIElement::GetParam(name, Variant())))
      Refilter();
    return;
  }
  {
    TScopedValue<bool> forwarding(FForwarding, true);
    FSource->SetParam(name, value);
  }
  if (name == "name") FollowSourceName();
}

void TUIAdvancedContentAccessor::FollowSourceName() {
  // The accessor is keyed by its item's name in its owner's list: a renamed item renames it, or the
  // list would go on showing and finding the old name.
  if (!FOpen || FSource->GetName() == FName) return;
  FName = FSource->GetName();
  FParams.SetValue("name", Variant(FName));
  if (auto owner = Supports<IBOMObject>(GetOwner()))
    for (const auto& list : {owner->GetContent(), owner->GetSubObjects()})
      if (list) list->RenameItem(this, FName);
}

bool TUIAdvancedContentAccessor::VerifyParamChange(std::string_view name, const Variant& oldValue,
                                                   IBOMObject* object, const Variant& newValue) {
  if (!FOpen || IsFilterParam(name)) return TUIElement::VerifyParamChange(name, oldValue, object, newValue);
  return FSource->VerifyParamChange(name, oldValue, object, newValue);
}

std::string TUIAdvancedContentAccessor::GetTypeName() const {
  return FOpen ? FSource->GetTypeName() : TUIElement::GetTypeName();
}

IBOMObjectPtr TUIAdvancedContentAccessor::Clone(std::string_view prefix) {
  return FOpen ? FSource->Clone(prefix) : TUIElement::Clone(prefix);
}

void TUIAdvancedContentAccessor::ParamChanged(std::string_view name, const Variant& value) {
  if (FOpen && !name.empty() && FParams.HasParam(name) && !IsFilterParam(name) && name != "name")
    FParams.SetValue(name, FSource->GetParam(name, Variant()));
  if (name == "name") FollowSourceName();
  NotifyParamListeners(name, value);
}

void TUIAdvancedContentAccessor::AddParamListener(const IUIElementSessionPtr& listener) {
  if (!listener) return;
  if (FParamListeners.empty()) SubscribeParams();
  TUIElement::AddParamListener(listener);
}

void TUIAdvancedContentAccessor::RemoveParamListener(const IUIElementSession* listener) {
  TUIElement::RemoveParamListener(listener);
  if (FParamListeners.empty() && FContentListeners.empty()) {
    Unsubscribe();
    CloseWhenIdle();
  }
}

// ---- Commands ----------------------------------------------------------------------------------------

void TUIAdvancedContentAccessor::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  // The source acts on its own items, not on the accessors that stand for them.
  if (FOpen)
    FSource->UpdateCommand(command, target ? SourceOf(target) : target);
  else
    TUIElement::UpdateCommand(command, target);
}

void TUIAdvancedContentAccessor::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (FOpen)
    FSource->HandleCommand(command, target ? SourceOf(target) : target);
  else
    TUIElement::HandleCommand(command, target);
}

bool TUIAdvancedContentAccessor::CanAcceptElement(const IUIElementPtr& element) {
  if (!FOpen) return TUIElement::CanAcceptElement(element);
  auto controller = Supports<IUIMultiSelectController>(FSource);
  return controller && controller->CanAcceptElement(element);
}

std::string TUIAdvancedContentAccessor::GetMultiSelectionCaption() {
  if (!FOpen) return TUIElement::GetMultiSelectionCaption();
  auto controller = Supports<IUIMultiSelectController>(FSource);
  return controller ? controller->GetMultiSelectionCaption() : std::string();
}

// ---- Content -------------------------------------------------------------------------------------------

std::shared_ptr<TUIAdvancedContentAccessor> TUIAdvancedContentAccessor::CreateItemAccessor(
    const IUIElementPtr& item, const std::string& name) {
  auto accessor = std::dynamic_pointer_cast<TUIAdvancedContentAccessor>(
      CreateBOMObject(FTypeName, name.empty() ? item->GetName() : name));
  if (!accessor) return nullptr;
  PassFilterTo(*accessor);
  accessor->Open(item);
  return accessor;
}

void TUIAdvancedContentAccessor::PassFilterTo(TUIAdvancedContentAccessor& itemAccessor) {
  for (auto param : kCopiedParams) itemAccessor.SetParam(param, TUIElement::GetParam(param, Variant()));
}

IUIElementPtr TUIAdvancedContentAccessor::CreateSubObjectAccessor(const IUIElementPtr& child,
                                                                  const std::string& name) {
  auto accessor = CreateItemAccessor(child, name);
  if (!accessor) return nullptr;
  GetSubObjects()->Add(accessor);
  if (FInitialized) accessor->Initialize(SelfRef<IBOMObjectOwner>(static_cast<TBOMObject*>(this)));
  return accessor;
}

std::shared_ptr<IUISingleSourceProxy> TUIAdvancedContentAccessor::FindAccessorOfItem(
    const IUIElementPtr& item) {
  if (!ContentList() || !item) return nullptr;
  for (int i = 0; i < ContentList()->GetCount(); ++i) {
    auto accessor = ContentList()->ItemSupports<IUISingleSourceProxy>(i);
    if (accessor && accessor->GetSource() == item) return accessor;
  }
  return nullptr;
}

IUIElementPtr TUIAdvancedContentAccessor::OwnItemFor(const IUIElementPtr& item) {
  if (!item) return nullptr;
  if (ContentList() && ContentList()->IndexOfItem(item.get()) >= 0) return item;
  return FindAccessorOfItem(item);
}

void TUIAdvancedContentAccessor::FillFromSource() {
  auto list = SourceList();
  if (!FOpen || !ContentEmpty() || !list || list->GetItemCount() == 0) return;
  TScopedValue<bool> off(FActive, false);
  const int count = list->GetItemCount();
  for (int i = 0; i < count; ++i) {
    auto item = list->GetItem(Variant(i));
    if (!AcceptsItem(item)) continue;
    if (auto accessor = CreateItemAccessor(item, "")) AddContentItem(accessor);
  }
}

void TUIAdvancedContentAccessor::Refilter() {
  TScopedValue<bool> off(FActive, false);
  if (ContentList()) {
    for (int i = ContentList()->GetCount() - 1; i >= 0; --i) {
      auto item = Supports<IUIElement>(ContentList()->GetItemAt(i));
      if (!item) continue;
      TUIElement::DeleteItem(item);
      if (auto accessor = Supports<IUISingleSourceProxy>(item)) accessor->Close();
    }
  }
  auto list = SourceList();
  if (!list) return;
  const int count = list->GetItemCount();
  for (int i = 0; i < count; ++i) {
    auto item = list->GetItem(Variant(i));
    if (!AcceptsItem(item)) continue;
    if (auto accessor = CreateItemAccessor(item, "")) TUIElement::AddItem(accessor);
  }
}

int TUIAdvancedContentAccessor::GetItemCount() {
  if (!FOpen) return TUIElement::GetItemCount();
  auto list = SourceList();
  if (!list) return 0;
  int count = 0;
  const int total = list->GetItemCount();
  for (int i = 0; i < total; ++i)
    if (AcceptsItem(list->GetItem(Variant(i)))) ++count;
  return count;
}

IUIElementPtr TUIAdvancedContentAccessor::GetItem(const Variant& key) {
  try {
    FillFromSource();
    if (auto own = TUIElement::GetItem(key)) return own;
    // A name the accessor has not met yet; an index always counts in the filtered list.
    if (!FOpen || !key.IsString()) return nullptr;
    auto list = SourceList();
    auto item = list ? list->GetItem(key) : nullptr;
    if (!AcceptsItem(item)) return nullptr;
    auto accessor = CreateItemAccessor(item, "");
    AddContentItem(accessor);
    return accessor;
  } catch (...) {
    return nullptr;
  }
}

IBOMObjectPtr TUIAdvancedContentAccessor::FindChild(std::string_view name) {
  if (auto found = TUIElement::FindChild(name)) return found;
  if (!FOpen) return nullptr;
  FillFromSource();
  if (auto found = TUIElement::FindChild(name)) return found;
  const std::string key(name);
  if (auto list = SourceList())
    if (auto item = list->GetItem(Variant(key))) {
      if (!AcceptsItem(item)) return nullptr;
      auto accessor = CreateItemAccessor(item, key);
      AddContentItem(accessor);
      return accessor;
    }
  auto child = FSource->FindElement(name);
  return child ? CreateSubObjectAccessor(child, key) : nullptr;
}

IUIElementPtr TUIAdvancedContentAccessor::AddItem(const IUIElementPtr& item) {
  if (!item) return nullptr;
  if (!FMirroring) FillFromSource();
  IUIElementPtr added = item;
  if (FOpen && !FMirroring) {
    auto list = SourceList();
    if (!list) return nullptr;
    TScopedValue<bool> forwarding(FForwarding, true);
    added = list->AddItem(SourceOf(item));
  }
  if (!FOpen) return TUIElement::AddItem(item);
  if (!AcceptsItem(added)) return nullptr;
  auto accessor = CreateItemAccessor(added, "");
  if (!accessor) return nullptr;
  TUIElement::AddItem(accessor);
  return accessor;
}

void TUIAdvancedContentAccessor::DeleteItem(const IUIElementPtr& item) {
  if (!item) return;
  if (!FOpen) {
    TUIElement::DeleteItem(item);
    return;
  }
  IUIElementPtr own = OwnItemFor(item);
  const IUIElementPtr sourceItem = own ? SourceOf(own) : item;
  if (!FMirroring)
    if (auto list = SourceList()) {
      TScopedValue<bool> forwarding(FForwarding, true);
      list->DeleteItem(sourceItem);
    }
  if (!own) return;
  TUIElement::DeleteItem(own);
  if (auto accessor = Supports<IUISingleSourceProxy>(own)) accessor->Close();
}

bool TUIAdvancedContentAccessor::IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) {
  const IUIElementPtr x = SourceOf(a), y = SourceOf(b);
  if (!AcceptsItem(x) || !AcceptsItem(y)) return false;
  if (!FOpen) return TUIElement::IsSiblingItem(a, b);
  auto list = SourceList();
  return list && list->IsSiblingItem(x, y);
}

void TUIAdvancedContentAccessor::MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (!item || !target) return;
  if (!FOpen) {
    TUIElement::MoveItem(item, target);
    return;
  }
  auto own = OwnItemFor(item), destination = OwnItemFor(target);
  if (own && destination) TUIElement::MoveItem(own, destination);
  if (FMirroring) return;
  if (auto list = SourceList()) {
    TScopedValue<bool> forwarding(FForwarding, true);
    list->MoveItem(SourceOf(item), SourceOf(target));
  }
}

void TUIAdvancedContentAccessor::AddContentListener(const IUIContentListenerPtr& listener) {
  if (!listener) return;
  if (FContentListeners.empty()) SubscribeContent();
  TUIElement::AddContentListener(listener);
}

void TUIAdvancedContentAccessor::RemoveContentListener(const IUIContentListener* listener) {
  TUIElement::RemoveContentListener(listener);
  if (FContentListeners.empty() && FParamListeners.empty()) {
    Unsubscribe();
    CloseWhenIdle();
  }
}

void TUIAdvancedContentAccessor::ItemAdded(const IUIElementPtr& item) {
  if (FForwarding) return;
  TScopedValue<bool> mirroring(FMirroring, true);
  AddItem(item);
}

void TUIAdvancedContentAccessor::ItemDeleted(const IUIElementPtr& item) {
  if (FForwarding) return;
  TScopedValue<bool> mirroring(FMirroring, true);
  DeleteItem(item);
}

void TUIAdvancedContentAccessor::ItemMoved(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (FForwarding || !FOpen) return;
  // The moved item takes its place among the items that pass, wherever the source put it: the item
  // it was moved onto may be hidden, and a sort moves items past hidden ones.
  auto list = SourceList();
  auto own = Supports<IUIElement>(FindAccessorOfItem(item));
  // An item not shown yet is placed when the list is filled, in the source's order.
  if (!list || !own || !ContentList() || !AcceptsItem(item) || !target) return;
  int place = 0;
  const int total = list->GetItemCount();
  for (int i = 0; i < total; ++i) {
    auto sourceItem = list->GetItem(Variant(i));
    if (sourceItem == item) break;
    if (AcceptsItem(sourceItem)) ++place;
  }
  const int index = ContentList()->IndexOfItem(own.get());
  if (index < 0 || place == index || place >= ContentList()->GetCount()) return;
  auto destination = Supports<IUIElement>(ContentList()->GetItemAt(place));
  if (!destination) return;
  TScopedValue<bool> mirroring(FMirroring, true);
  TUIElement::MoveItem(own, destination);
}

// ---- Text filter -----------------------------------------------------------------------------------------

TUITextFilterAccessor::TUITextFilterAccessor() {
  FTypeName = "bomuitextfilteraccessor";
  FContentType = "bomuitextfilteraccessor";
  // Declared so that they stay the accessor's own, like the other filter params.
  AddParam("CaseSensitive", Variant(false), 0);
  AddParam("EmptyStringMatches", Variant(false), 0);
}

bool TUITextFilterAccessor::AcceptsItem(const IUIElementPtr& item) {
  if (!item) return false;
  std::string words(TrimText(TUIElement::GetParam("ValueToCheck", Variant()).ToStringDef()));
  if (words.empty()) return TUIElement::GetParam("EmptyStringMatches", Variant(false)).ToBooleanDef(false);
  const std::string value = FilteredValue(item);
  const bool caseSensitive = TUIElement::GetParam("CaseSensitive", Variant(false)).ToBooleanDef(false);
  TOneArrayOfString pieces;
  SplitOutsideBraces(words, pieces, ' ', false);
  for (std::string word : pieces) {
    // A braced group is one word, blanks and all.
    if (word.size() >= 2 && word.front() == '{' && word.back() == '}') word = word.substr(1, word.size() - 2);
    // Compared as shown: "108" is no word of a name stored as "&#1055;&#1088;...".
    if (!word.empty() && !ShownTextHolds(value, word, caseSensitive)) return false;
  }
  return true;
}

void TUITextFilterAccessor::PassFilterTo(TUIAdvancedContentAccessor& itemAccessor) {
  itemAccessor.SetParam("FilteringMode", TUIElement::GetParam("FilteringMode", Variant()));
  itemAccessor.SetParam("ParamName", TUIElement::GetParam("ParamName", Variant()));
  itemAccessor.SetParam("EmptyStringMatches", Variant(true));
}

void RegisterUIContentAccessorClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TUIAdvancedContentAccessor>("bomuiadvancedcontentaccessor");
    RegisterObjectClass<TUITextFilterAccessor>("bomuitextfilteraccessor");
  });
}
