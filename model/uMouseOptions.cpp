#include "model/uMouseOptions.h"

#include <array>

#include "model/uActions.h"
#include "uicore/BOM_UI_Objects.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/Routines.h"

namespace {

constexpr char kUndefined[] = "-undefined-";
constexpr char kCustomTemplates[] = "CustomMouseHotkeyTemplates";

// Clicks the window system handles itself: hot spot, modifiers (1 left, 2 right, 16 middle button),
// double click.
constexpr std::array<TMouseClickTriple, 8> kSystemCombinations = {{{8, 1, false},
                                                                   {9, 1, false},
                                                                   {20, 1, false},
                                                                   {2, 2, false},
                                                                   {2, 1, true},
                                                                   {22, 1, false},
                                                                   {22, 2, false},
                                                                   {22, 16, false}}};

std::string CommandName(const IUICommandPtr& command) {
  return command ? command->GetName() : std::string();
}

bool IsTripleParam(std::string_view name) {
  return SameTextAscii(name, "modifiers") || SameTextAscii(name, "doubleclick") || SameTextAscii(name, "hot_spot");
}

int StatusOf(const IBOMObjectPtr& item) {
  return item->GetParamInt("status", 0);
}

void SetStatus(const IBOMObjectPtr& item, int status) {
  item->SetParam("status", Variant(status));
}

}  // namespace

TMouseClickTriple MouseClickTripleOf(const IBOMObjectPtr& item) {
  TMouseClickTriple triple;
  if (!item) return triple;
  triple.HotSpot = item->GetParamInt("hot_spot", 2);
  triple.Modifiers = item->GetParamInt("modifiers", 2);
  triple.DoubleClick = item->GetParamBool("doubleclick", false);
  return triple;
}

bool IsSystemMouseCombination(const TMouseClickTriple& triple) {
  for (const TMouseClickTriple& system : kSystemCombinations)
    if (system == triple) return true;
  return false;
}

// ---- TCollisionChecker ----

TCollisionChecker& CollisionChecker() {
  static TCollisionChecker checker;
  return checker;
}

void TCollisionChecker::SetRoot(const std::string& prefix) {
  std::lock_guard<std::mutex> guard(FLock);
  FRoot = prefix;
}

void TCollisionChecker::RegisterItem(const std::string& path) {
  std::lock_guard<std::mutex> guard(FLock);
  std::string kept = path;
  if (!FRoot.empty() && kept.compare(0, FRoot.size(), FRoot) == 0) kept.erase(0, FRoot.size());
  // Every load registers its items again: a path is kept once.
  for (const std::string& known : FPaths)
    if (known == kept) return;
  FPaths.push_back(kept);
}

std::vector<std::string> TCollisionChecker::RegisteredPaths() {
  std::lock_guard<std::mutex> guard(FLock);
  return FPaths;
}

void TCollisionChecker::Clear() {
  std::lock_guard<std::mutex> guard(FLock);
  FPaths.clear();
  FRoot = "/";
}

void TCollisionChecker::CheckChange(const IBOMObjectPtr& item, const std::string& name, const Variant& newValue,
                                    const Variant& oldValue) {
  if (!item) return;
  const bool isEnabled = SameTextAscii(name, "Enabled");
  const bool inactive = isEnabled ? !newValue.ToBooleanDef(false) : !item->GetParamBool("Enabled", false);
  TMouseClickTriple oldTriple = MouseClickTripleOf(item);
  TMouseClickTriple newTriple = oldTriple;
  const auto member = [&](TMouseClickTriple& triple, const Variant& value) {
    if (SameTextAscii(name, "modifiers"))
      triple.Modifiers = value.ToIntegerDef(2);
    else if (SameTextAscii(name, "hot_spot"))
      triple.HotSpot = value.ToIntegerDef(2);
    else if (SameTextAscii(name, "doubleclick"))
      triple.DoubleClick = value.ToBooleanDef(false);
  };
  member(oldTriple, oldValue);
  member(newTriple, newValue);
  int status = !inactive && IsSystemMouseCombination(newTriple) ? 2 : 0;

  // The other enabled clicks, resolved from the item's root.
  std::vector<IBOMObjectPtr> others;
  const IBOMObjectPtr root = item->FindObject("/");
  const std::string itemPath = item->GetPath();
  for (const std::string& path : RegisteredPaths()) {
    const IBOMObjectPtr other = root ? root->FindObject(path) : nullptr;
    if (!other || other.get() == item.get() || other->GetPath() == itemPath) continue;
    if (!other->GetParamBool("Enabled", false)) continue;
    others.push_back(other);
  }

  // Clicks that collided with the old triple. A click that collides with a system combination
  // keeps its status 2 either way.
  if (inactive) {
    for (const IBOMObjectPtr& other : others)
      if (MouseClickTripleOf(other) == oldTriple && StatusOf(other) != 2) SetStatus(other, 0);
  } else {
    IBOMObjectPtr single;
    int count = 0;
    for (const IBOMObjectPtr& other : others) {
      if (!(MouseClickTripleOf(other) == oldTriple)) continue;
      ++count;
      single = other;
    }
    if (count == 1 && StatusOf(single) != 2) SetStatus(single, 0);
  }
  if (status == 0 && !inactive) {
    for (const IBOMObjectPtr& other : others) {
      if (!(MouseClickTripleOf(other) == newTriple)) continue;
      SetStatus(other, 1);
      status = 1;
    }
  }
  SetStatus(item, status);
}

// ---- TMouseOptionsItem ----

TMouseOptionsItem::TMouseOptionsItem() {
  FTypeName = "MOUSEOPTIONSITEM";
  AddParam("Enabled", Variant(false), BOM_PARAM_STORED);
  AddParam("hot_spot", Variant(2), BOM_PARAM_STORED);
  AddParam("modifiers", Variant(2), BOM_PARAM_STORED);
  AddParam("doubleclick", Variant(false), BOM_PARAM_STORED);
  AddParam("Caption", Variant(std::string()), 0);
  AddParam("Hint", Variant(std::string()), 0);
  AddParam("status", Variant(0), 0);
  AddParam("DisplayValue", Variant(std::string()), 0);
  AddParam("ControlToContextAssignment", Variant(std::string()), 0);
  const IBOMObjectPtr readers = CreateSubObject("readers", "readers");
  if (auto persist = Supports<IBOMPersistObject>(readers)) persist->SetPersistable(false);
  AddLanguageReader("Caption", readers);
  AddLanguageReader("Hint", readers);
}

void TMouseOptionsItem::Init(const IBOMObjectOwnerPtr& owner) {
  TEnabledItem::Init(owner);
  if (!IsInitialized()) return;
  std::string base;
  if (ParamExists("Custom")) {
    base = ParamExists("ObjectName") ? GetParamStr("ObjectName") : GetParamStr("action_name", kUndefined);
    if (owner && !base.empty() && base != kUndefined) {
      const IBOMObjectPtr templates = FindTemplate(kCustomTemplates);
      if (const IBOMObjectPtr source = templates ? templates->FindObject(base) : nullptr)
        for (const char* name : {"Caption", "Hint", "ControlToContextAssignment"})
          AddParam(name, Variant(source->GetParamStr(name, kUndefined)), 0);
    }
  } else {
    base = GetName().substr(0, GetName().find('_'));
  }
  const IBOMObjectPtr self = Self();
  InitReaderSourceParam("Caption", "_Caption", base, 1, true, self);
  InitReaderSourceParam("Hint", "_Hint", base, 1, true, self);
  NameEntryByItsCombination(self);
  CollisionChecker().RegisterItem(GetPath());
}

bool TMouseOptionsItem::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                                          const Variant& newValue) {
  const bool answer = TEnabledItem::VerifyParamChange(name, oldValue, object, newValue);
  if (!answer || !object || !object->IsInitialized()) return answer;
  if (!SameTextAscii(name, "Enabled") && !IsTripleParam(name)) return answer;
  auto* model = dynamic_cast<TBOMObject*>(object);
  if (const IBOMObjectPtr item = model ? model->Self() : nullptr)
    CollisionChecker().CheckChange(item, std::string(name), newValue, oldValue);
  return answer;
}

std::string TMouseOptionsItem::GetDisplayValue(const IUIElementPtr& item) {
  return OptionsItemDisplayValue(item ? item : SelfElement());
}

void TMouseOptionsItem::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TEnabledItem::HandleCommand(command, target);
  // A new click starts switched off.
  if (CommandName(command) == "OnCreate") SetParam("Enabled", Variant(false));
}

// ---- TMouseOptions ----

TMouseOptions::TMouseOptions() {
  FTypeName = "MOUSEOPTIONS";
  FContentType = "MOUSEOPTIONSITEM";
}

void TMouseOptions::Init(const IBOMObjectOwnerPtr& owner) {
  TOptions::Init(owner);
  if (!IsInitialized()) return;
  SetTemplateValueLists(Self(), kCustomTemplates, "Caption");
  CollisionChecker().SetRoot(GetParamStr("RootName", "/"));
}

void TMouseOptions::AfterInit() {
  CheckAll();
  TOptions::AfterInit();
}

void TMouseOptions::CheckAll() {
  if (ContentEmpty()) return;
  std::vector<IBOMObjectPtr> items;
  for (int i = 0; i < ContentList()->GetCount(); ++i)
    if (IBOMObjectPtr item = ContentList()->GetItemAt(i); item && item->GetParamBool("Enabled", false))
      items.push_back(std::move(item));
  // Every enabled click the system handles itself is marked, wherever it stands in the list (also
  // alone or last); the others are compared in pairs.
  for (size_t i = 0; i < items.size(); ++i) {
    const TMouseClickTriple first = MouseClickTripleOf(items[i]);
    if (IsSystemMouseCombination(first)) {
      SetStatus(items[i], 2);
      continue;
    }
    for (size_t j = i + 1; j < items.size(); ++j) {
      if (!(first == MouseClickTripleOf(items[j]))) continue;
      SetStatus(items[i], 1);
      SetStatus(items[j], 1);
    }
  }
}

IUIListPtr TMouseOptions::GetEditedList(const IUIElementPtr& target) {
  if (!target) return nullptr;
  const std::string type = target->GetTypeName();
  if (type == GetContentType() || type == "MOVETODIVISIONRECTMOUSEOPTIONSITEM")
    return Supports<IUIList>(target->FindObject(".."));
  return Supports<IUIList>(target);
}

std::string TMouseOptions::GetNewItemBaseName() {
  return "Custom Mouse Click";
}

int TMouseOptions::GetSearchableItemCount(const IUIListPtr& list) {
  if (!list || !list->GetParamBool("Enabled", true)) return 0;
  return TOptions::GetSearchableItemCount(list);
}

std::string TMouseOptions::GetSearchableItemText(const IUIElementPtr& item) {
  if (!item) return std::string();
  std::string text = item->GetParamStr("Caption");
  const std::string value = item->GetParamStr("DisplayValue");
  if (!value.empty()) text += ": " + value;
  return text;
}

void TMouseOptions::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::UpdateCommand(command, target);
  UpdateCustomItemCommand(command, target);
}

void TMouseOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::HandleCommand(command, target);
  if (CommandName(command) != "CreateNewElement" || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  const IUIListPtr list = GetEditedList(target);
  const IBOMObjectPtr source = CommandTemplateItem(command);
  const IUIElementPtr item = list && source ? CreateCustomListItem(command, list, source, GetNewItemBaseName())
                                            : nullptr;
  command->SetResult(item ? UI_RESULT_HANDLED : UI_RESULT_CANCELLED);
}
