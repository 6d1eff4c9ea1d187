#include "model/uComboActionOptions.h"

#include <utility>
#include <vector>

#include "model/uActions.h"
#include "model/uConditions.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMTemplates.h"

namespace {

std::string CommandName(const IUICommandPtr& command) {
  return command ? command->GetName() : std::string();
}

}  // namespace

// ---- TComboActionOptionsItem ----

TComboActionOptionsItem::TComboActionOptionsItem() {
  FTypeName = "COMBOACTIONOPTIONSITEM";
  // A window's buffer over the item reports its edits here too (with itself as the element).
  AddParam("NeedAfterChangeNotifications", Variant(true), 0);
}

void TComboActionOptionsItem::Initialize() {
  ApplyPredefinedTemplate(*this, "ComboActionOptionsItemPredefinedStructure");
}

void TComboActionOptionsItem::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TEnabledItem::HandleCommand(command, target);
  if (CommandName(command) == "OnCreate")
    SetParam("Caption", Variant(GetLanguageString(GetParamStr("CaptionValue"), std::string())));
}

void TComboActionOptionsItem::AfterParamChange(const IUIElementPtr& element, std::string_view name,
                                               const Variant& oldValue, const Variant& newValue) {
  TEnabledItem::AfterParamChange(element, name, oldValue, newValue);
  // Loading sets the name before anything took it.
  if (name == "Caption" && IsInitialized() && element)
    RenameEntriesOfCombination(element, oldValue.ToStringDef(), newValue.ToStringDef());
}

// ---- TComboActionOptions ----

TComboActionOptions::TComboActionOptions() {
  FTypeName = "COMBOACTIONOPTIONS";
  FContentType = "COMBOACTIONOPTIONSITEM";
  AddParam("ItemsList", Variant(std::string()), 0);
  AddParam("ItemsListCaptions", Variant(std::string()), 0);
}

void TComboActionOptions::Init(const IBOMObjectOwnerPtr& owner) {
  TOptions::Init(owner);
  if (!IsInitialized()) return;
  const IBOMObjectPtr templates = FindTemplate("CustomComboActionTemplates");
  if (!templates || templates->ContentEmpty()) return;
  const IBOMCollectionPtr content = templates->GetContent();
  std::vector<std::pair<std::string, IBOMObjectPtr>> items;
  for (int i = 0; i < content->GetCount(); ++i)
    if (const IBOMObjectPtr item = content->GetItemAt(i))
      items.emplace_back(ExpandLanguageText(item->GetParamStr("DisplayName"), false), item);
  // An exchange sort on the shown texts, byte by byte: each place takes every later smaller one.
  for (size_t i = 0; i < items.size(); ++i)
    for (size_t j = i + 1; j < items.size(); ++j)
      if (items[j].first < items[i].first) std::swap(items[i], items[j]);
  std::string names, texts;
  for (size_t i = 0; i < items.size(); ++i) {
    const IBOMObjectPtr& item = items[i].second;
    if (item->GetName() == "ComboAction") continue;
    if (i > 0) {
      names += ";";
      texts += ";";
    }
    names += item->GetName();
    texts += item->GetParamStr("DisplayName");
  }
  AddParam("ValuesMapping", Variant(names), 0);
  AddParam("DisplayValues", Variant(texts), 0);
}

IUIListPtr TComboActionOptions::GetEditedList(const IUIElementPtr& target) {
  if (!target) return nullptr;
  if (target->GetTypeName() == GetContentType()) return Supports<IUIList>(target->FindObject(".."));
  return Supports<IUIList>(target);
}

std::string TComboActionOptions::GetNewItemBaseName() {
  return "combo_action";
}

std::string TComboActionOptions::GetSearchableItemText(const IUIElementPtr& item) {
  return item ? item->GetParamStr("Caption") : std::string();
}

void TComboActionOptions::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::UpdateCommand(command, target);
  const std::string name = CommandName(command);
  if (name == "CreateNewElement") {
    command->SetEnabled(true);
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "UpdateValues") {
    const IUIListPtr list = GetEditedList(target);
    command->SetEnabled(list && list->GetItemCount() > 0);
    command->SetResult(UI_RESULT_HANDLED);
  }
}

void TComboActionOptions::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TOptions::HandleCommand(command, target);
  const std::string name = CommandName(command);
  if (name == "UpdateValues") {
    const IUIListPtr list = GetEditedList(target);
    std::string mapping, captions;
    for (int i = 0; list && i < list->GetItemCount(); ++i) {
      const IUIElementPtr item = list->GetItem(Variant(i));
      if (!item) continue;
      mapping += list->GetPath() + "/" + item->GetName() + "/agents;";
      captions += item->GetParamStr("Caption") + ";";
    }
    command->AddParam("ValuesMapping", Variant(mapping), BOM_PARAM_STORED);
    command->AddParam("DisplayValues", Variant(captions), BOM_PARAM_STORED);
  } else if (name == "CreateNewElement" && command->GetResult() == UI_RESULT_NOT_HANDLED) {
    const IUIListPtr list = GetEditedList(target);
    if (!list) return;
    const std::string itemName = list->MakeUniqueItemName(command->GetParamStr("BaseName", GetNewItemBaseName()),
                                                          command->GetParamInt("FirstIndex", 1), "_", true);
    const IUIElementPtr item = Supports<IUIElement>(CreateBOMObject("COMBOACTIONOPTIONSITEM", itemName));
    if (!item) return;
    item->AddParam("Custom", Variant(std::string()), BOM_PARAM_STORED);
    CreateAndRunCommand(item, list, "OnCreate", "bomuicommand");
    if (list->AddItem(item)) command->SetResult(UI_RESULT_HANDLED);
  }
}
