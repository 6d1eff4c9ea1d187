#include "model/uHotKeysOptions.h"

#include "uicore/BOM_UI_Objects.h"
#include "model/uActions.h"
#include "model/uModelServices.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"

namespace {

constexpr char kUndefined[] = "-undefined-";
constexpr char kNoKey[] = "0";
constexpr char kCustomTemplates[] = "CustomHotkeyTemplates";
constexpr uint32_t kOffBit = 1u << 20;

std::string CommandName(const IUICommandPtr& command) {
  return command ? command->GetName() : std::string();
}

// The content items of a source's object, taken first: marking items may run verifications that
// touch the same list.
std::vector<IBOMObjectPtr> ItemsOf(const IBOMObjectPtr& object) {
  std::vector<IBOMObjectPtr> items;
  if (!object) return items;
  if (const IBOMCollectionPtr content = object->GetContent())
    for (int i = 0; i < content->GetCount(); ++i)
      if (IBOMObjectPtr item = content->GetItemAt(i)) items.push_back(std::move(item));
  return items;
}

// The hot-key source an item belongs to: its owner, or the source behind an edit buffer.
IHotkeysSourcePtr SourceOfItem(IBOMObject* item) {
  if (!item) return nullptr;
  IBOMObjectPtr owner = item->FindObject("..");
  if (auto transaction = Supports<IUITransaction>(owner)) owner = transaction->GetSourceObject();
  return Supports<IHotkeysSource>(owner);
}

IBOMObjectPtr SelfOf(IBOMObject* object) {
  auto* model = dynamic_cast<TBOMObject*>(object);
  return model ? model->Self() : nullptr;
}

// Marks every item of every source whose effective key equals the key and whose status is not 2.
// Returns how many were marked; the item named skipName in the changed item's own source is left.
int MarkHolders(const ICCHotKeySourceListPtr& list, const IBOMObjectPtr& changed, const std::string& key,
                int status, const IHotkeysSource* ownSource, const std::string& skipName) {
  int marked = 0;
  for (int s = 0; s < list->GetHotKeySourceCount(); ++s) {
    const IHotkeysSourcePtr source = list->GetHotKeySource(s);
    if (!source) continue;
    const IBOMObjectPtr object = source->FindSourceObject(changed);
    if (!object) continue;
    const std::string combinedName = source->GetItemParamName("combined_hot_key");
    const std::string statusName = source->GetItemParamName("status");
    for (const IBOMObjectPtr& item : ItemsOf(object)) {
      if (source.get() == ownSource && item->GetName() == skipName) continue;
      if (item->GetParamStr(combinedName, kNoKey) != key) continue;
      if (item->GetParamInt(statusName, 0) == 2) continue;
      item->SetParam(statusName, Variant(status));
      ++marked;
    }
  }
  return marked;
}

// The conflict test run while an item's effective key changes from oldKey to newKey.
void TestConflicts(const IHotkeysSourcePtr& source, const IBOMObjectPtr& item, const std::string& oldKey,
                   const std::string& newKey) {
  int status = HotKeyTakenByOtherProgram(newKey) ? 2 : 0;
  if (const ICCHotKeySourceListPtr list = source->GetSourceList()) {
    // The item itself still holds the old key and is counted.
    int holders = 0;
    for (int s = 0; s < list->GetHotKeySourceCount(); ++s) {
      const IHotkeysSourcePtr other = list->GetHotKeySource(s);
      const IBOMObjectPtr object = other ? other->FindSourceObject(item) : nullptr;
      if (!object) continue;
      const std::string combinedName = other->GetItemParamName("combined_hot_key");
      for (const IBOMObjectPtr& entry : ItemsOf(object))
        if (entry->GetParamStr(combinedName, kNoKey) == oldKey) ++holders;
    }
    // The one other holder of the old key is no longer a duplicate.
    if (holders == 2) MarkHolders(list, item, oldKey, 0, nullptr, std::string());
    if (status == 0 && newKey != kNoKey && MarkHolders(list, item, newKey, 1, source.get(), item->GetName()) > 0)
      status = 1;
  }
  item->SetParam(source->GetItemParamName("status"), Variant(status));
}

}  // namespace

// ---- free routines ----

void UpdateCombinedHotKeys(const IHotkeysSourcePtr& source, const IBOMObjectPtr& object, bool forced,
                           bool forcedValue) {
  if (!source) return;
  const IBOMObjectPtr target = source->FindSourceObject(object);
  if (!target) return;
  const bool groupOn = forced ? forcedValue : source->IsSourceEnabled(target);
  const std::string hotKeyName = source->GetItemParamName("hotkey");
  const std::string enabledName = source->GetItemParamName("Enabled");
  const std::string combinedName = source->GetItemParamName("combined_hot_key");
  for (const IBOMObjectPtr& item : ItemsOf(target)) {
    const std::string key = item->GetParamStr(hotKeyName, kNoKey);
    const bool itemOn = item->GetParamBool(enabledName, false);
    item->SetParam(combinedName, Variant(groupOn && itemOn ? key : std::string(kNoKey)));
  }
}

bool HotKeyTakenByOtherProgram(const std::string& hotKeyText) {
  // "0" is no hot key at all: the system's answer for key code 0 says nothing about a conflict.
  if (hotKeyText.empty() || hotKeyText == kNoKey) return false;
  const uint32_t value = StoredTextToHotKey(hotKeyText);
  const uint32_t keyCode = value & 0xFFFF;
  if (keyCode == 0 || (value & kOffBit)) return false;
  const uint32_t flags = HotKeyModifiersToFlags(static_cast<uint8_t>(value >> 16));
  const auto& services = ModelServices();
  if (!services.HotKeyIsFree || services.HotKeyIsFree(flags, keyCode)) return false;
  // The center holds the keys it registered under its atom: those are ours, not another program's.
  return !(services.ProductHotKeyAtomExists && services.ProductHotKeyAtomExists(hotKeyText));
}

// ---- THotKeysTriggerOptionsItem ----

THotKeysTriggerOptionsItem::THotKeysTriggerOptionsItem() {
  FTypeName = "HOTKEYSTRIGGEROPTIONSITEM";
  AddParam("hotkey", Variant(std::string(kNoKey)), BOM_PARAM_STORED);
  AddParam("Caption", Variant(std::string()), 0);
  AddParam("Hint", Variant(std::string()), 0);
  AddParam("status", Variant(0), 0);
  AddParam("combined_hot_key", Variant(std::string(kNoKey)), 0);
  AddParam("DisplayValue", Variant(std::string()), 0);
  AddParam("ControlToContextAssignment", Variant(std::string()), 0);
  const IBOMObjectPtr readers = CreateSubObject("readers", "readers");
  if (auto persist = Supports<IBOMPersistObject>(readers)) persist->SetPersistable(false);
  AddLanguageReader("Caption", readers);
  AddLanguageReader("Hint", readers);
}

void THotKeysTriggerOptionsItem::Init(const IBOMObjectOwnerPtr& owner) {
  TEnabledItem::Init(owner);
  if (!IsInitialized()) return;
  const std::string action = GetParamStr("action_name", kUndefined);
  if (!action.empty() && action != kUndefined && owner) {
    const IBOMObjectPtr templates = FindTemplate(kCustomTemplates);
    if (const IBOMObjectPtr source = templates ? templates->FindObject(action) : nullptr) {
      for (const char* name : {"Caption", "Hint", "ControlToContextAssignment"})
        AddParam(name, Variant(source->GetParamStr(name, kUndefined)), 0);
    }
  }
  const IBOMObjectPtr self = Self();
  InitReaderSourceParam("Caption", "_Caption", action, 1, false, self);
  InitReaderSourceParam("Hint", "_Hint", action, 1, false, self);
  NameEntryByItsCombination(self);
}

bool THotKeysTriggerOptionsItem::VerifyParamChange(std::string_view name, const Variant& oldValue,
                                                   IBOMObject* object, const Variant& newValue) {
  const bool answer = TEnabledItem::VerifyParamChange(name, oldValue, object, newValue);
  const bool isKey = SameTextAscii(name, "hotkey");
  const bool isEnabled = SameTextAscii(name, "Enabled");
  const bool isCombined = SameTextAscii(name, "combined_hot_key");
  // Loading sets params before the group computes every effective key at once (AfterInit).
  if (!answer || !object || !object->IsInitialized() || !(isKey || isEnabled || isCombined)) return answer;
  const IHotkeysSourcePtr source = SourceOfItem(object);
  const IBOMObjectPtr item = SelfOf(object);
  if (!source || !item) return answer;
  if (isCombined) {
    TestConflicts(source, item, oldValue.ToStringDef(), newValue.ToStringDef());
    return answer;
  }
  std::string key;
  bool itemOn = false;
  if (isKey) {
    key = newValue.ToStringDef();
    itemOn = item->GetParamBool(source->GetItemParamName("Enabled"), true);
  } else {
    key = item->GetParamStr(source->GetItemParamName("hotkey"), kNoKey);
    itemOn = newValue.ToBooleanDef(false);
  }
  const bool groupOn = source->IsSourceEnabled(source->FindSourceObject(item));
  item->SetParam(source->GetItemParamName("combined_hot_key"),
                 Variant(groupOn && itemOn ? key : std::string(kNoKey)));
  return answer;
}

std::string THotKeysTriggerOptionsItem::GetDisplayValue(const IUIElementPtr& item) {
  if (!item || !item->IsInitialized()) return std::string();
  return OptionsItemDisplayValue(item);
}

// ---- THotKeysTriggerOptions ----

THotKeysTriggerOptions::THotKeysTriggerOptions() {
  FTypeName = "HOTKEYSTRIGGEROPTIONS";
  FContentType = "HOTKEYSTRIGGEROPTIONSITEM";
  AddParam("Enabled", Variant(true), BOM_PARAM_STORED);
}

THotKeysTriggerOptions::~THotKeysTriggerOptions() = default;

void THotKeysTriggerOptions::Init(const IBOMObjectOwnerPtr& owner) {
  TOptions::Init(owner);
  if (!IsInitialized()) return;
  AddHotKeySource(SelfRef<IHotkeysSource>(this));
  SetTemplateValueLists(Self(), kCustomTemplates, "Caption");
}

void THotKeysTriggerOptions::AfterInit() {
  // A copy: computing a source's keys may not change the list under the walk.
  const auto sources = FSources;
  for (const IHotkeysSourcePtr& source : sources) {
    auto* object = dynamic_cast<TBOMObject*>(source.get());
    UpdateCombinedHotKeys(source, object ? object->Self() : nullptr, false, false);
  }
  TOptions::AfterInit();
}

void THotKeysTriggerOptions::Done() {
  FSources.clear();
  TOptions::Done();
}

bool THotKeysTriggerOptions::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                               const Variant& newValue) {
  const bool answer = TOptions::VerifyParamChange(name, oldValue, object, newValue);
  if (answer && IsInitialized() && SameTextAscii(name, "Enabled"))
    UpdateCombinedHotKeys(SelfRef<IHotkeysSource>(this), SelfOf(object), true, newValue.ToBooleanDef(false));
  return answer;
}

IUIListPtr THotKeysTriggerOptions::GetEditedList(const IUIElementPtr& target) {
  if (!target) return nullptr;
  if (target->GetTypeName() == GetContentType() || target->ParamExists("Custom"))
    return Supports<IUIList>(target->FindObject(".."));
  return Supports<IUIList>(target);
}

std::string THotKeysTriggerOptions::GetNewItemBaseName() {
  return "custom_hotkey";
}

void THotKeysTriggerOptions::PrepareSearchableItemList(const IUIListPtr& list) {
  FSearchable.clear();
  if (!list || !list->GetParamBool("Enabled", true)) return;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    const IUIElementPtr item = list->GetItem(Variant(i));
    if (item && item->GetParamInt("HK_Group", 0) != 0) FSearchable.push_back(i);
  }
}

int THotKeysTriggerOptions::GetSearchableItemCount(const IUIListPtr&) {
  return static_cast<int>(FSearchable.size());
}

void THotKeysTriggerOptions::GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info) {
  if (!list || index < 0 || index >= static_cast<int>(FSearchable.size())) return;
  const IUIElementPtr item = list->GetItem(Variant(FSearchable[index]));
  if (!item) return;
  std::string caption = item->GetParamStr("Caption");
  const std::string value = item->GetParamStr("DisplayValue");
  if (!value.empty()) caption += ": " + value;
  info.Name = item->GetName();
  info.Caption = item->GetName();
  info.Texts = {caption, item->GetName(), item->GetParam("HK_Group", Variant(0)).ToStringDef()};
}

void THotKeysTriggerOptions::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::UpdateCommand(command, target);
  UpdateCustomItemCommand(command, target);
}

void THotKeysTriggerOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  const std::string name = CommandName(command);
  // A deleted key first gives up its effective value, so the duplicate marks it caused go.
  if (name == "DeleteListItem" && target) target->SetParam("combined_hot_key", Variant(std::string(kNoKey)));
  TOptions::HandleCommand(command, target);
  if (name == "CreateNewElement" && command->GetResult() == UI_RESULT_NOT_HANDLED)
    CreateCustomHotKey(command, target);
}

void THotKeysTriggerOptions::CreateCustomHotKey(const IUICommandPtr& command, const IUIElementPtr& target) {
  const IUIListPtr list = GetEditedList(target);
  if (!list) return;
  // A template name that names nothing creates nothing (the command stays unhandled).
  const IBOMObjectPtr source = CommandTemplateItem(command);
  if (!source) return;
  if (CreateCustomListItem(command, list, source, GetNewItemBaseName())) command->SetResult(UI_RESULT_HANDLED);
}

// ---- the source list ----

ICCHotKeySourceListPtr THotKeysTriggerOptions::GetSourceList() {
  return SelfRef<ICCHotKeySourceList>(this);
}

std::string THotKeysTriggerOptions::GetItemParamName(const std::string& name) {
  return name;
}

bool THotKeysTriggerOptions::IsSourceEnabled(const IBOMObjectPtr& object) {
  return object && object->GetParamBool("Enabled", false);
}

IBOMObjectPtr THotKeysTriggerOptions::FindSourceObject(const IBOMObjectPtr& object) {
  if (!object) return nullptr;
  IBOMObjectPtr options = object->FindObject("/Options");
  if (!options) options = object->FindObject("/");
  return options ? options->FindObject(GetName()) : nullptr;
}

void THotKeysTriggerOptions::AddHotKeySource(const IHotkeysSourcePtr& source) {
  if (source) FSources.push_back(source);
}

void THotKeysTriggerOptions::RemoveHotKeySource(const IHotkeysSource* source) {
  for (size_t i = FSources.size(); i-- > 0;) {
    if (FSources[i].get() == source) {
      FSources.erase(FSources.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

int THotKeysTriggerOptions::GetHotKeySourceCount() {
  return static_cast<int>(FSources.size());
}

IHotkeysSourcePtr THotKeysTriggerOptions::GetHotKeySource(int index) {
  if (index < 0 || index >= static_cast<int>(FSources.size())) return nullptr;
  return FSources[index];
}
