#include "uicore/BOM_UI_Objects.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "objectmodel/core/BOMListChanges.h"
#include "objectmodel/core/BOMLoadState.h"
#include "objectmodel/core/BOMPaths.h"
#include "support/Routines.h"
#include "support/ScopedValue.h"

namespace {

TAgentActionFinder& AgentActionFinder() {
  static TAgentActionFinder finder;
  return finder;
}

// A name inside rich text: backslashes and braces are escaped.
std::string EscapeForRtf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '{' || c == '}') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string TrimLeftBlanks(const std::string& text) {
  return std::string(TrimLeftText(text));
}

// Case-insensitive comparison of names for sorting (bytes compared after upper-casing a..z).
int CompareNamesNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string FormatCopyName(const std::string& pattern, const std::string& number) {
  std::string out = pattern;
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, number);
  return out;
}

// A retry after a clash: a pattern without "%s" gets the number after a blank, or every retry
// would give the same name again.
std::string NumberedCopyName(const std::string& pattern, int number) {
  if (pattern.find("%s") == std::string::npos) return pattern + " " + std::to_string(number);
  return FormatCopyName(pattern, std::to_string(number));
}

// The record that this thread's GetSearchableItemInfo is filling: the address the command carries
// is taken only when it is this one, so that a command from a document or another element
// cannot make the list write to an address of its choice.
thread_local TSearchableItemInfo* tPendingSearchInfo = nullptr;

}  // namespace

void SetAgentActionFinder(TAgentActionFinder finder) {
  AgentActionFinder() = std::move(finder);
}

TUIElement::TUIElement() {
  FTypeName = "bomuielement";
  FContentType = "bomuielement";
}

TUIElement::~TUIElement() = default;

void TUIElement::AfterParamChange(const IUIElementPtr&, std::string_view, const Variant&, const Variant&) {}

void TUIElement::DescendantParamChanged(const IUIElementPtr&, const std::string&, IBOMObject*,
                                        const std::string&, IBOMObject*, const Variant&) {}

std::string TUIElement::GetDisplayValue(const IUIElementPtr& item) {
  return item ? item->GetParamStr("DisplayValue") : std::string();
}

std::string TUIElement::GetItemCombinedDisplayValue(const IUIElementPtr& listElement) {
  if (!listElement) return {};
  if (listElement->GetParamBool("CombiningSuspended", false))
    return listElement->GetParamStr("CombinedDisplayValue");
  auto list = Supports<IUIList>(listElement);
  // Cleared on every way out: left set, no later change would refresh the combined value.
  TScopedValue<bool> combining(FCombining, true);
  std::string text;
  const bool rtf = listElement->ParamExists("RTF");
  const int count = list ? list->GetItemCount() : 0;
  for (int i = 0; i < count; ++i) {
    auto item = list->GetItem(Variant(i));
    if (!item || !item->GetParamBool("Enabled", false)) continue;
    const std::string name = item->GetName();
    const std::string displayName = item->GetParamStr("DisplayName", name);
    if (displayName == name) continue;
    const auto& finder = AgentActionFinder();
    auto action = finder ? finder(item) : nullptr;
    if (!action || action->GetTypeName() == "BOMOBJECT") continue;
    const std::string value = item->GetParamStr("DisplayValue");
    if (!text.empty()) text += " | ";
    text += rtf ? EscapeForRtf(displayName) : displayName;
    if (!value.empty()) text += rtf ? ": \\b " + EscapeForRtf(value) + "\\b0 " : ": " + value;
  }
  return text;
}

IUIListPtr TUIElement::GetEditedList(const IUIElementPtr&) {
  return nullptr;
}

std::string TUIElement::GetNewItemBaseName() {
  return "NewItem";
}

bool TUIElement::CanAcceptData(const IUIElementPtr&, const IInterfacePtr&) {
  return false;
}

void TUIElement::AcceptData(const IUIElementPtr&, const IInterfacePtr&) {}

void TUIElement::PrepareSearchableItemList(const IUIListPtr&) {}

int TUIElement::GetSearchableItemCount(const IUIListPtr& list) {
  return list ? list->GetItemCount() : 0;
}

void TUIElement::GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info) {
  if (!list) return;
  auto item = list->GetItem(Variant(index));
  if (!item) return;
  info.Name = item->GetName();
  info.Texts = {GetSearchableItemText(item), item->GetName()};
}

std::string TUIElement::GetSearchableItemText(const IUIElementPtr& item) {
  return item ? item->GetName() : std::string();
}

void TUIElement::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (!command || !target) return;
  UpdateListCommand(command, target);
}

void TUIElement::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (!command || !target) return;
  const std::string name = command->GetName();
  if (name == "uigetdisplayvalue") {
    target->SetParam("DisplayValue", Variant(GetDisplayValue(target)));
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (name == "uigetcombineddisplayvalue") {
    target->SetParam("CombinedDisplayValue", Variant(GetItemCombinedDisplayValue(target)));
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (name == "uisuspendcombining" || name == "uiresumecombining") {
    target->SetParam("CombiningSuspended", Variant(name == "uisuspendcombining"));
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (name == "AcceptData") {
    AcceptData(target, command->GetParam("DataObject").AsInterface());
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (name == "AfterChangeParam") {
    AfterParamChange(target, command->GetParamStr("ParamName"), command->GetParam("OldValue"),
                     command->GetParam("NewValue"));
    return;
  }
  if (name == "AfterChangeFromChild") {
    auto source = Supports<IBOMObject>(command->GetParam("SourceObject").AsInterface());
    auto forwarder = Supports<IBOMObject>(command->GetParam("ForwarderObject").AsInterface());
    DescendantParamChanged(target, command->GetParamStr("SourceName", "-undefined-"), source.get(),
                           command->GetParamStr("ForwarderName", "-undefined-"), forwarder.get(),
                           command->GetParam("OldValue"));
    return;
  }
  auto list = Supports<IUIList>(target);
  if (name == "uipreparesearchableitemlist") {
    PrepareSearchableItemList(list);
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "uigetsearchableitemcount") {
    command->AddParam("ItemCount", Variant(GetSearchableItemCount(list)), 0);
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "uigetsearchableiteminfo") {
    // The caller's record travels as its address: the command never leaves this process.
    const int64_t address = command->GetParam("InfoPointer", Variant(0)).TryAsInt64().value_or(0);
    auto* info = reinterpret_cast<TSearchableItemInfo*>(static_cast<intptr_t>(address));
    if (info && info == tPendingSearchInfo)
      GetSearchableItemInfo(list, command->GetParamInt("ItemIndex", 0), *info);
    command->SetResult(UI_RESULT_HANDLED);
  }
  HandleListCommand(command, target);
}

void TUIElement::AddParamListener(const IUIElementSessionPtr& listener) {
  if (!listener) return;
  FParamListeners.push_back(listener);
  listener->ParamChanged("", Variant());
}

void TUIElement::RemoveParamListener(const IUIElementSession* listener) {
  auto it = std::find_if(FParamListeners.begin(), FParamListeners.end(),
                         [&](const IUIElementSessionPtr& p) { return p.get() == listener; });
  if (it != FParamListeners.end()) FParamListeners.erase(it);
}

std::string TUIElement::GetControlContext(std::string_view controlName) {
  const std::string assignment = GetParamStr("ControlToContextAssignment");
  if (!assignment.empty()) {
    std::string value;
    if (GetNamedValue(assignment, controlName, ';', value) && !value.empty()) return value;
  }
  return "-undefined-";
}

void TUIElement::ExecuteNamedCommand(std::string_view, const Variant&) {}

IUIUndoRedoEnginePtr TUIElement::GetUndoRedoEngine() {
  if (!FInitialized) return nullptr;
  auto owner = FindOwnerSupporting<IUIElement>(Self());
  return owner ? owner->GetUndoRedoEngine() : nullptr;
}

int TUIElement::GetItemCount() {
  return ContentList() ? ContentList()->GetCount() : 0;
}

int TUIElement::IndexOfItem(std::string_view name) {
  if (!ContentList() || name.empty()) return -1;
  return ContentList()->IndexByKey(name);
}

IUIElementPtr TUIElement::GetItem(const Variant& key) {
  if (!ContentList()) return nullptr;
  return Supports<IUIElement>(ContentList()->GetItem(key));
}

IUIElementPtr TUIElement::AddItem(const IUIElementPtr& item) {
  // A refused item (its name is held already) is not shown to the listeners.
  if (!item || !AddContentItem(item)) return nullptr;
  if (FContentNotificationsOn) {
    const auto listeners = FContentListeners;
    for (const auto& listener : listeners) listener->ItemAdded(item);
  }
  return item;
}

void TUIElement::DeleteItem(const IUIElementPtr& item) {
  if (!item || !ContentList()) return;
  int index = IndexOfItem(item->GetName());
  if (index < 0) index = ContentList()->IndexOfItem(item.get());  // an item without a name
  if (index < 0) return;
  IUIElementPtr keep = item;
  DeleteContentItem(Variant(index));
  if (FContentNotificationsOn) {
    const auto listeners = FContentListeners;
    for (const auto& listener : listeners) listener->ItemDeleted(keep);
  }
}

bool TUIElement::IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) {
  if (!a || !b || a.get() == b.get()) return false;
  auto sa = Supports<IBOMObjectSlave>(a);
  auto sb = Supports<IBOMObjectSlave>(b);
  if (!sa || !sb) return false;
  auto oa = sa->GetOwner();
  auto ob = sb->GetOwner();
  return oa && oa == ob;
}

void TUIElement::MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (!item || !target || !ContentList()) return;
  int index = ContentList()->IndexOfItem(target.get());
  if (index < 0) return;
  MoveContentItem(item.get(), index);
  if (FContentNotificationsOn) {
    const auto listeners = FContentListeners;
    for (const auto& listener : listeners) listener->ItemMoved(item, target);
  }
}

void TUIElement::AddContentListener(const IUIContentListenerPtr& listener) {
  if (listener) FContentListeners.push_back(listener);
}

void TUIElement::RemoveContentListener(const IUIContentListener* listener) {
  auto it = std::find_if(FContentListeners.begin(), FContentListeners.end(),
                         [&](const IUIContentListenerPtr& p) { return p.get() == listener; });
  if (it != FContentListeners.end()) FContentListeners.erase(it);
}

bool TUIElement::CanAcceptElement(const IUIElementPtr& element) {
  if (!element || element.get() == static_cast<IUIElement*>(this)) return false;
  if (element->GetTypeName() != GetTypeName()) return false;
  auto slave = Supports<IBOMObjectSlave>(element);
  return slave && slave->GetOwner() == GetOwner();
}

std::string TUIElement::GetMultiSelectionCaption() {
  return {};
}

void TUIElement::InitSubObjects() {
  TBOMObject::InitSubObjects();
  if (FInitialized && !SubObjectsEmpty()) {
    const auto& list = SubObjectList();
    FReaders = list->GetItemByName("readers");
    FWriters = list->GetItemByName("writers");
    FCommands = list->GetItemByName("commands");
    // The list was there before; it only now counts as this element's commands.
    if (FCommands) NoteBOMListsChanged();
  }
}

void TUIElement::AfterInit() {
  auto self = SelfElement();
  if (ParamExists("DisplayValue")) CreateAndRunCommand(self, self, "uigetdisplayvalue", "bomuicommand");
  if (ParamExists("CombinedDisplayValue"))
    CreateAndRunCommand(self, self, "uigetcombineddisplayvalue", "bomuicommand");
  TBOMObject::AfterInit();
  FParamNotificationsOn = true;
  FContentNotificationsOn = true;
}

void TUIElement::DoneSubObjects() {
  FReaders.reset();
  FWriters.reset();
  FCommands.reset();
  TBOMObject::DoneSubObjects();
}

void TUIElement::ParamChanged(std::string_view name, const Variant& oldValue, const Variant& newValue) {
  TBOMObject::ParamChanged(name, oldValue, newValue);
  // An element that a load is building (its template copied in, its stored params laid over) has
  // nobody to tell yet, and its initialization computes its display value from what the load left.
  if (!FInitialized && !FParamNotificationsOn && BOMLoadUnderWay()) return;
  auto self = SelfElement();
  if (GetParamBool("NeedAfterChangeNotifications", false)) AfterParamChange(self, name, oldValue, newValue);
  if (FParamNotificationsOn) NotifyParamListeners(name, oldValue);
  if (name != "DisplayValue" && ParamExists("DisplayValue"))
    CreateAndRunCommand(self, self, "uigetdisplayvalue", "bomuicommand");
}

void TUIElement::NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value,
                               IBOMObject* sender, const std::string& senderName) {
  TBOMObject::NotifyChanged(path, source, value, sender, senderName);
  auto self = SelfElement();
  if (FActive && GetParamBool("NeedAfterChangeNotifications", false))
    DescendantParamChanged(self, path, source, senderName, sender, value);
  if (!FCombining && ParamExists("CombinedDisplayValue") && source != static_cast<IBOMObject*>(this))
    CreateAndRunCommand(self, self, "uigetcombineddisplayvalue", "bomuicommand");
}

IUIElementPtr TUIElement::FindElement(std::string_view path) {
  return Supports<IUIElement>(FindObject(path));
}

IUIListPtr TUIElement::FindList(std::string_view path) {
  return Supports<IUIList>(FindObject(path));
}

void TUIElement::UpdateCommands() {
  UpdateCommandsBelow();
}

bool TUIElement::UpdateCommandsBelow() {
  const uint64_t generation = BOMListsGeneration();
  if (FNoCommandsSince == generation) return false;
  bool met = false;
  if (FCommands && !FCommands->ContentEmpty()) {
    met = true;
    auto commands = FCommands->GetContent();
    for (int i = 0; i < commands->GetCount(); ++i)
      if (auto command = commands->ItemSupports<IUICommand>(i)) command->Update();
  }
  for (const auto& list : {SubObjectList(), ContentList()}) {
    if (!list) continue;
    for (int i = 0; i < list->GetCount(); ++i) {
      // An item still shared with its template is not made for this walk when it has no commands.
      if (const auto* source = dynamic_cast<const TUIElement*>(list->PendingSourceAt(i)))
        if (!source->TemplateHasCommandsBelow()) continue;
      const IBOMObjectPtr item = list->GetItemAt(i);
      if (auto* element = dynamic_cast<TUIElement*>(item.get())) {
        met = element->UpdateCommandsBelow() || met;
      } else if (auto other = Supports<IUIElement>(item)) {
        other->UpdateCommands();
        met = true;
      }
    }
  }
  // An item added during the walk may have brought a command into a part already walked.
  if (!met && BOMListsGeneration() == generation) FNoCommandsSince = generation;
  return met;
}

bool TUIElement::TemplateHasCommandsBelow() const {
  if (FTemplateCommands < 0) {
    bool found = false;
    for (const bool content : {false, true}) {
      auto* self = const_cast<TUIElement*>(this);
      if (found || (content ? ContentEmpty() : SubObjectsEmpty())) continue;
      const IBOMCollectionPtr list = content ? self->GetContent() : self->GetSubObjects();
      for (int i = 0; !found && i < list->GetCount(); ++i) {
        const IBOMObjectPtr item = list->GetItemAt(i);
        const auto* element = dynamic_cast<const TUIElement*>(item.get());
        found = !element || (!content && item->GetName() == "commands") || element->TemplateHasCommandsBelow();
      }
    }
    FTemplateCommands = found ? 1 : 0;
  }
  return FTemplateCommands != 0;
}

void TUIElement::NotifyParamListeners(std::string_view name, const Variant& value) {
  // The listeners subscribed when the call starts are told, in subscription order.
  const auto listeners = FParamListeners;
  for (const auto& listener : listeners) listener->ParamChanged(name, value);
}

std::string TUIElement::MakeUniqueItemName(const std::string& base, int number, const std::string& letter,
                                           bool numbered) {
  std::string name = TrimLeftBlanks(numbered ? base + letter + std::to_string(number) : base);
  // Bounded: a list holds fewer items than this, so a free number is found long before.
  for (int guard = 0; GetItem(Variant(name)) && guard < 10000000; ++guard) {
    ++number;
    name = TrimLeftBlanks(base + letter + std::to_string(number));
  }
  return name;
}

void TUIElement::PrepareSearchableItemList() {
  auto self = SelfElement();
  CreateAndRunCommand(self, self, "uipreparesearchableitemlist", "bomuicommand");
}

int TUIElement::GetSearchableItemCount() {
  auto self = SelfElement();
  auto command = CreateAndRunCommand(self, self, "uigetsearchableitemcount", "bomuicommand");
  if (!command || command->GetResult() != UI_RESULT_HANDLED) return 0;
  return command->GetParamInt("ItemCount", 0);
}

void TUIElement::GetSearchableItemInfo(int index, TSearchableItemInfo& info) {
  auto self = SelfElement();
  auto command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "uigetsearchableiteminfo"));
  if (!command) return;
  command->AddParam("ItemIndex", Variant(index), BOM_PARAM_STORED);
  command->AddParam("InfoPointer", Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(&info))),
                    BOM_PARAM_STORED);
  TSearchableItemInfo* const outer = std::exchange(tPendingSearchInfo, &info);
  try {
    HandleCommand(command, self);
  } catch (...) {
    tPendingSearchInfo = outer;
    throw;
  }
  tPendingSearchInfo = outer;
}

void TUIElement::RunReaders() {
  if (!FReaders || FReaders->ContentEmpty()) return;
  auto content = FReaders->GetContent();
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto flow = content->ItemSupports<IUIDataflow>(i)) flow->BindSource();
}

void TUIElement::RunWriters() {
  if (!FWriters || FWriters->ContentEmpty()) return;
  auto content = FWriters->GetContent();
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto flow = content->ItemSupports<IUIDataflow>(i)) flow->BindTarget();
}

// ---- List commands -----------------------------------------------------------------------------

void TUIElement::UpdateListCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (command->GetName() == "AcceptData") {
    command->SetEnabled(CanAcceptData(target, command->GetParam("DataObject").AsInterface()));
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  auto list = GetEditedList(target);
  if (!list) return;
  const int index = list->IndexOfItem(target->GetName());
  const int count = list->GetItemCount();
  const std::string name = command->GetName();
  bool enabled;
  if (name == "AddListItem")
    enabled = true;
  else if (name == "EditListItem" || name == "DeleteListItem" || name == "CopyListItem")
    enabled = index >= 0;
  else if (name == "MoveUpListItem")
    enabled = index > 0;
  else if (name == "MoveDownListItem")
    enabled = index >= 0 && index < count - 1;
  else if (name == "SortListAscending" || name == "SortListDescending" || name == "EnableAllItems" ||
           name == "DisableAllItems" || name == "SelectAllItems")
    enabled = count > 0;
  else
    return;
  command->SetEnabled(enabled);
  command->SetResult(UI_RESULT_HANDLED);
}

void TUIElement::HandleListCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  auto list = GetEditedList(target);
  if (!list) return;
  const std::string name = command->GetName();
  const auto base = [&] { return command->GetParamStr("BaseName", GetNewItemBaseName()); };
  const auto first = [&] { return command->GetParamInt("FirstIndex", 1); };
  const auto numbered = [&] { return command->GetParamBool("AddFirstIndex", true); };
  auto newItemName = [&] { return list->MakeUniqueItemName(base(), first(), " ", numbered()); };
  if (name == "AddListItem") {
    const std::string itemName = newItemName();
    // The item that holds the last name tried before the free one, when the caller wants the new
    // item placed after it (as a copy follows its source's last copy).
    IUIElementPtr lastConflict;
    if (command->ParamExists("InsertAfterLastConflict")) {
      int n = first();
      std::string tried = TrimLeftBlanks(numbered() ? base() + " " + std::to_string(n) : base());
      for (int guard = list->GetItemCount(); tried != itemName && guard >= 0; --guard) {
        if (auto holder = list->GetItem(Variant(tried))) lastConflict = holder;
        tried = TrimLeftBlanks(base() + " " + std::to_string(++n));
      }
    }
    std::string extra =
        command->ParamExists("NewItemParams") ? command->GetParamStr("NewItemParams") : std::string();
    if (!extra.empty() && extra.front() != '{') extra = "{" + extra + "}";
    auto created = CreateBOMObject(GetContentType() + extra, itemName);
    IUIElementPtr item;
    if (created) {
      item = Supports<IUIElement>(created);
      if (!item) throw EBOMInterfaceCast();
      CreateAndRunCommand(item, Supports<IUIElement>(list), "OnCreate", "bomuicommand");
    }
    IUIElementPtr added = item ? list->AddItem(item) : nullptr;
    if (added && lastConflict) {
      const int p = list->IndexOfItem(added->GetName());
      const int q = list->IndexOfItem(lastConflict->GetName()) + 1;
      if (q > 0 && q != p && q < list->GetItemCount())
        if (auto at = list->GetItem(Variant(q))) list->MoveItem(added, at);
    }
    command->AddParam("AddedObject", Variant(added), 0);
    if (command->ParamExists("AddedObjectName")) command->SetParam("AddedObjectName", Variant(itemName));
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "DeleteListItem") {
    list->DeleteItem(target);
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "GetNewListItemName") {
    command->AddParam("ObjectName", Variant(newItemName()), 0);
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "CopyListItem") {
    int n = command->GetParamInt("FirstIndex", 1);
    const std::string prefix = command->GetParamStr("CopyPrefix", "Copy %s of");
    const bool useSourceName = command->GetParamBool("UseSourceName", true);
    const std::string pattern = TrimLeftBlanks(useSourceName ? prefix + " " + target->GetName() : prefix);
    const bool numbered = command->GetParamBool("AddFirstIndex", true);
    std::string copyName = FormatCopyName(pattern, numbered ? std::to_string(n) : std::string());
    IUIElementPtr lastConflict = target;
    for (int guard = 0; guard < 10000000; ++guard) {
      auto holder = list->GetItem(Variant(copyName));
      if (!holder) break;
      if (useSourceName) lastConflict = holder;
      ++n;
      copyName = std::string(TrimText(NumberedCopyName(pattern, n)));
    }
    auto copy = Supports<IUIElement>(target->Clone(prefix));
    if (!copy) {
      command->SetResult(UI_RESULT_HANDLED);
      return;
    }
    copy->SetParam("name", Variant(copyName));
    CreateAndRunCommand(copy, Supports<IUIElement>(list), "OnCopy", "bomuicommand");
    copy = list->AddItem(copy);
    if (copy) {
      const int p = list->IndexOfItem(copy->GetName());
      const int q = list->IndexOfItem(lastConflict->GetName()) + 1;
      if (q != p && q < list->GetItemCount())
        if (auto at = list->GetItem(Variant(q))) list->MoveItem(copy, at);
    }
    command->AddParam("AddedObject", Variant(copy), 0);
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "MoveUpListItem" || name == "MoveDownListItem") {
    const int index = list->IndexOfItem(target->GetName());
    if (index >= 0) {
      auto neighbour = list->GetItem(Variant(name == "MoveUpListItem" ? index - 1 : index + 1));
      if (neighbour) list->MoveItem(target, neighbour);
    }
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "SortListAscending" || name == "SortListDescending") {
    SortListItems(list, name == "SortListAscending");
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "EnableAllItems" || name == "DisableAllItems") {
    SetAllItemsEnabled(list, name == "EnableAllItems");
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "MoveElement") {
    auto source = command->GetParam("SourceObject").AsInterface();
    auto targetObject = command->GetParam("TargetObject").AsInterface();
    auto sourceElement = Supports<IUIElement>(source);
    auto targetElement = Supports<IUIElement>(targetObject);
    if ((source && !sourceElement) || (targetObject && !targetElement)) throw EBOMInterfaceCast();
    MoveItem(sourceElement, targetElement);
  }
}

// ---- Free functions ----------------------------------------------------------------------------

IUICommandPtr CreateAndRunCommand(const IUIElementPtr& element, const IUIElementPtr& target,
                                  std::string_view commandName, std::string_view commandType) {
  if (!element || commandName.empty()) return nullptr;
  auto command = Supports<IUICommand>(CreateBOMObject(commandType, commandName));
  if (command) element->HandleCommand(command, target);
  return command;
}

void AddLanguageReader(const std::string& paramName, const IBOMObjectPtr& readers) {
  if (!readers) return;
  auto reader = CreateBOMObject("reader", paramName);
  if (!reader) return;
  reader->SetParam("SourceObject", Variant("/ML"));
  reader->SetParam("TargetParam", Variant(paramName));
  if (auto owner = std::dynamic_pointer_cast<TBOMObject>(readers))
    owner->AddContentItem(reader);
  else
    readers->GetContent()->Add(reader);
}

void InitReaderSourceParam(const std::string& readerName, const std::string& suffix, const std::string& text,
                           int prefixIndex, bool useText, const IBOMObjectPtr& item) {
  if (!item) return;
  auto reader = item->FindObject("readers/" + readerName);
  if (!reader || reader->GetParamStr("SourceParam", "-undefined-") != "-undefined-") return;
  const std::string prefix = prefixIndex == 1 ? "Action_" : "";
  const std::string middle = (useText || item->ParamExists("Custom")) ? text : item->GetName();
  reader->SetParam("SourceParam", Variant(prefix + middle + suffix));
}

void InsertElementAt(TUIElementArray& elements, const IUIElementPtr& element, int index) {
  if (index < 0)
    elements.push_back(element);
  else if (index < static_cast<int>(elements.size()))
    elements.insert(elements.begin() + index, element);
}

void ClearElementArray(TUIElementArray& elements) {
  elements.clear();
}

IUIElementPtr RunAddListItemCommand(const std::string* baseName, const IUIElementPtr& list,
                                    bool insertAfterLastConflict) {
  if (!list) return nullptr;
  auto command = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "AddListItem"));
  if (!command) return nullptr;
  if (baseName) {
    command->AddParam("BaseName", Variant(*baseName), 0);
    command->AddParam("AddFirstIndex", Variant(false), 0);
  }
  if (insertAfterLastConflict) command->AddParam("InsertAfterLastConflict", Variant(), 0);
  list->HandleCommand(command, list);
  if (command->GetResult() != UI_RESULT_HANDLED) return nullptr;
  return command->GetParam("AddedObject").AsIntf<IUIElement>();
}

void RunDeleteListItemCommand(const IUIElementPtr& list, const IUIElementPtr& item) {
  if (!list) return;
  auto command = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "DeleteListItem"));
  if (command) list->HandleCommand(command, item);
}

std::string RunGetNewListItemNameCommand(const std::string* baseName, const IUIElementPtr& list) {
  if (!list) return {};
  auto command = Supports<IUICommand>(CreateBOMObject("uicontrolcommand", "GetNewListItemName"));
  if (!command) return {};
  if (baseName) {
    command->AddParam("BaseName", Variant(*baseName), 0);
    command->AddParam("AddFirstIndex", Variant(false), 0);
  }
  list->HandleCommand(command, list);
  if (command->GetResult() != UI_RESULT_HANDLED) return {};
  return command->GetParamStr("ObjectName");
}

void SortListItems(const IUIListPtr& list, bool ascending) {
  if (!list) return;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    auto atI = list->GetItem(Variant(i));
    auto candidate = atI;
    for (int j = i; j < list->GetItemCount(); ++j) {
      auto item = list->GetItem(Variant(j));
      if (!item || !candidate) continue;
      const int c = CompareNamesNoCase(item->GetName(), candidate->GetName());
      if (ascending ? c < 0 : c > 0) candidate = item;
    }
    if (candidate && atI && candidate != atI) list->MoveItem(candidate, atI);
  }
}

void SetAllItemsEnabled(const IUIListPtr& list, bool enabled) {
  if (!list) return;
  for (int i = 0; i < list->GetItemCount(); ++i)
    if (auto item = list->GetItem(Variant(i))) item->SetParam("Enabled", Variant(enabled));
}

void RegisterUIElementClasses() {
  RegisterElementClass(
      [] { return std::static_pointer_cast<TAbstractObject>(std::make_shared<TUIElement>()); });
}
