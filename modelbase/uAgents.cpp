#include "modelbase/uAgents.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "uicore/BOM_UI_Commands.h"
#include "objectmodel/core/BOMPaths.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/Routines.h"

namespace {

constexpr char kUndefined[] = "-undefined-";
// Enough for any real model: an agent sits a few levels below its rule.
constexpr int kMaxOwnerWalk = 256;

int ItemIndex(const IBOMObjectPtr& item) {
  return item ? item->GetParam("item_index", Variant(-1)).ToIntegerDef(-1) : -1;
}

std::string CommandName(const IUICommandPtr& command) {
  return command ? command->GetName() : std::string();
}

bool IsListCommand(const std::string& name) {
  return name == "DeleteListItem" || name == "CreateNewElement" || name == "CopyFromOptionsItem" ||
         name == "MoveUpListItem" || name == "MoveDownListItem";
}

}  // namespace

IBOMObjectPtr FindAgentAction(const IBOMObjectPtr& object) {
  if (!object) return nullptr;
  const std::string name = object->GetParamStr("action_name", kUndefined);
  if (name.empty() || name == kUndefined) return nullptr;
  const auto isRule = [](const IBOMObjectPtr& item) {
    const std::string type = item->GetTypeName();
    return type == "WINDOWRULE" || type == "DEFAULTWINDOWRULE";
  };
  IBOMObjectPtr rule = object;
  for (int step = 0; rule && step < kMaxOwnerWalk && !isRule(rule); ++step) rule = rule->FindObject("..");
  IBOMObjectPtr actions = rule && isRule(rule) ? rule->FindObject("actions") : nullptr;
  if (!actions) actions = FindTemplate("ActionsPredefinedStructure");
  return actions ? actions->FindObject(name) : nullptr;
}

// ---- TAgent ----

TAgent::TAgent() {
  FTypeName = "agent";
  FElementName = "agent";
  AddParam("action_kind", Variant(std::string("next")), BOM_PARAM_STORED);
  AddParam("operation_name", Variant(std::string()), BOM_PARAM_STORED);
}

bool TAgent::VerifyParamChange(std::string_view name, const Variant& oldValue, IBOMObject* object,
                               const Variant& newValue) {
  const bool answer = TEnabledItem::VerifyParamChange(name, oldValue, object, newValue);
  if (!answer || FVerifying || name == "name") return answer;
  const std::string verifiable = GetParamStr("VerifiableParams");
  if (verifiable.find(";" + std::string(name) + ";") == std::string::npos) return answer;
  const IUIElementPtr action = Supports<IUIElement>(FindAgentAction(Self()));
  if (!action) return answer;
  // Declared on the command directly rather than through a factory string, so that values holding
  // backslashes or braces arrive unchanged.
  const IUICommandPtr command = Supports<IUICommand>(CreateBOMObject("bomuicommand", "VerifyParamChange"));
  if (!command) return answer;
  command->AddParam("ParamName", Variant(std::string(name)), 0);
  command->AddParam("OldValue", Variant(oldValue.ToStringDef()), 0);
  command->AddParam("NewValue", Variant(newValue.ToStringDef()), 0);
  action->HandleCommand(command, SelfElement());
  if (command->GetResult() != UI_RESULT_HANDLED) return answer;
  const Variant rewritten = command->GetParam("NewValue", newValue);
  if (!ValuesDiffer(rewritten, newValue)) return answer;
  // The action's interface may rewrite the value but not refuse the change: the rewritten value is
  // stored in place of the proposed one.
  FVerifying = true;
  try {
    SetParam(name, rewritten);
  } catch (...) {
    FVerifying = false;
    throw;
  }
  FVerifying = false;
  return false;
}

std::string TAgent::GetDisplayValue(const IUIElementPtr& item) {
  const IUIElementPtr action = Supports<IUIElement>(FindAgentAction(item ? IBOMObjectPtr(item) : Self()));
  if (!action) return std::string();
  const IUICommandPtr command = CreateAndRunCommand(
      action, item ? item : SelfElement(), "uigetagentdisplayvalue", "bomuicommand{\\AgentDisplayValue=}");
  if (!command || command->GetResult() != UI_RESULT_HANDLED) return std::string();
  return command->GetParamStr("AgentDisplayValue");
}

// ---- TAgents ----

TAgents::TAgents() {
  FTypeName = "agents";
  FElementName = "agents";
  FContentType.clear();
  FContentElementName = "agent";
}

IUIListPtr TAgents::GetEditedList(const IUIElementPtr& target) {
  if (!target) return nullptr;
  if (target->GetTypeName() == GetContentType()) return Supports<IUIList>(target->FindObject(".."));
  return Supports<IUIList>(target);
}

std::string TAgents::GetNewItemBaseName() {
  return NewGuidString();
}

std::string TAgents::GetSearchableItemText(const IUIElementPtr& item) {
  if (!item) return std::string();
  std::string text = item->GetParamStr("DisplayName");
  // An agent that carries no name of its own (a window-menu entry) goes by its action's, as the
  // lists of the rule editor show it.
  const std::string action = item->GetParamStr("action_name");
  if (text.empty() && !action.empty() && action != kUndefined) text = "%Action_" + action + "_Caption%";
  const std::string value = item->GetParamStr("DisplayValue");
  if (!value.empty()) text += ": " + value;
  return text;
}

bool TAgents::IsSiblingItem(const IUIElementPtr& a, const IUIElementPtr& b) {
  if (!a || !b || !a->IsInitialized() || !b->IsInitialized()) return false;
  const IBOMObjectPtr ownerA = a->FindObject("..");
  const IBOMObjectPtr ownerB = b->FindObject("..");
  if (!ownerA || !ownerB) return false;
  return ownerA->GetPath() == ownerB->GetPath() && a->GetName() != b->GetName();
}

void TAgents::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  const std::string name = CommandName(command);
  if (command && target && command->GetResult() == UI_RESULT_NOT_HANDLED &&
      (name == "MoveUpListItem" || name == "MoveDownListItem")) {
    const int index = ItemIndex(target);
    const bool hasIndex = target->ParamExists("item_index");
    bool enabled = false;
    if (name == "MoveUpListItem") {
      enabled = hasIndex && index > 0;
    } else if (const IUIListPtr list = GetEditedList(target); hasIndex && list) {
      enabled = index < list->GetItemCount() - 1;
    }
    command->SetEnabled(enabled);
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  TModelBaseObject::UpdateCommand(command, target);
}

void TAgents::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  const std::string name = CommandName(command);
  if (!IsListCommand(name)) {
    TModelBaseObject::HandleCommand(command, target);
    return;
  }
  if (command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  if (name == "DeleteListItem")
    DeleteListItem(command, target);
  else if (name == "CreateNewElement")
    CreateNewElement(command, target);
  else if (name == "CopyFromOptionsItem")
    CopyFromOptionsItem(command, target);
  else
    MoveListItem(command, target, name == "MoveUpListItem" ? -1 : 1);
}

void TAgents::DeleteListItem(const IUICommandPtr& command, const IUIElementPtr& target) {
  const int index = ItemIndex(target);
  if (index == -1) return;
  const IUIListPtr list = GetEditedList(target);
  if (!list) return;
  for (int i = 0; i < list->GetItemCount(); ++i) {
    const IUIElementPtr item = list->GetItem(Variant(i));
    if (const int other = ItemIndex(item); item && other > index)
      item->SetParam("item_index", Variant(other - 1));
  }
  list->DeleteItem(target);
  command->SetResult(UI_RESULT_HANDLED);
}

void TAgents::CreateNewElement(const IUICommandPtr& command, const IUIElementPtr& target) {
  const IUIListPtr list = GetEditedList(target);
  const IBOMObjectPtr library = FindTemplate(command->GetParamStr("TemplatePath", kUndefined));
  const IBOMObjectPtr source = FindNamedItem(library, command->GetParamStr("TemplateName", kUndefined));
  if (!list || !source) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  const std::string type = source->ParamExists("CreatedElementType")
                               ? source->GetParamStr("CreatedElementType")
                               : command->GetParamStr("CreatedElementType", kUndefined);
  const IUIElementPtr agent = Supports<IUIElement>(CreateBOMObject(type, GetNewItemBaseName()));
  if (!agent) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  agent->AddParam("Custom", Variant(std::string()), BOM_PARAM_STORED);
  agent->AddParam("item_index", Variant(list->GetItemCount()), BOM_PARAM_STORED);
  source->AssignTo(agent);
  CreateAndRunCommand(agent, list, "OnCreate", "bomuicommand");
  command->SetResult(list->AddItem(agent) ? UI_RESULT_HANDLED : UI_RESULT_CANCELLED);
}

void TAgents::CopyFromOptionsItem(const IUICommandPtr& command, const IUIElementPtr& target) {
  const IUIListPtr list = GetEditedList(target);
  if (!list) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  // The source is looked up before the list is emptied: a path that names nothing must not cost
  // the user the agents the list holds.
  const IBOMObjectPtr source = list->FindObject(command->GetParamStr("ParamValue", kUndefined));
  if (!source) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  // Taken before the list is emptied, so that a source inside the list survives it too; through
  // the list interface where there is one (a settings window's copy shows its source's items).
  std::vector<IBOMObjectPtr> items;
  if (const IUIListPtr from = Supports<IUIList>(source)) {
    for (int i = 0; i < from->GetItemCount(); ++i)
      if (const IUIElementPtr item = from->GetItem(Variant(i))) items.push_back(item);
  } else if (const IBOMCollectionPtr content = source->GetContent()) {
    for (int i = 0; i < content->GetCount(); ++i) items.push_back(content->GetItemAt(i));
  }
  // In the order the user sees and runs them (moves change the ranks, not the entries); the
  // copies are numbered afresh in that order.
  std::stable_sort(items.begin(), items.end(), [](const IBOMObjectPtr& a, const IBOMObjectPtr& b) {
    const int x = ItemIndex(a), y = ItemIndex(b);
    return (x < 0 ? INT_MAX : x) < (y < 0 ? INT_MAX : y);
  });
  while (list->GetItemCount() > 0) {
    const IUIElementPtr first = list->GetItem(Variant(0));
    if (!first) break;
    const int before = list->GetItemCount();
    list->DeleteItem(first);
    if (list->GetItemCount() >= before) break;  // an item the list would not give up
  }
  for (const IBOMObjectPtr& item : items) {
    const IUIElementPtr copy = Supports<IUIElement>(item ? item->Clone("") : nullptr);
    if (!copy) continue;
    copy->AddParam("item_index", Variant(list->GetItemCount()), BOM_PARAM_STORED);
    CreateAndRunCommand(copy, list, "OnCreate", "bomuicommand");
    list->AddItem(copy);
  }
  command->SetResult(UI_RESULT_HANDLED);
}

void TAgents::MoveListItem(const IUICommandPtr& command, const IUIElementPtr& target, int step) {
  int index = ItemIndex(target);
  if (index == -1) return;
  const IUIListPtr list = GetEditedList(target);
  if (!list) return;
  const int last = list->GetItemCount() - 1;
  IUIElementPtr partner;
  while (!partner && (step < 0 ? index > 0 : index < last)) {
    index += step;
    for (int i = 0; i <= last && !partner; ++i) {
      const IUIElementPtr item = list->GetItem(Variant(i));
      if (item && item.get() != target.get() && ItemIndex(item) == index) partner = item;
    }
  }
  if (partner) list->MoveItem(target, partner);
  command->SetResult(UI_RESULT_HANDLED);
}

void TAgents::MoveItem(const IUIElementPtr& item, const IUIElementPtr& target) {
  if (!item || !target || !item->ParamExists("item_index") || !target->ParamExists("item_index")) return;
  const int a = ItemIndex(item);
  const int b = ItemIndex(target);
  if (a == -1 || b == -1) return;
  const int low = std::min(a, b);
  const int high = std::max(a, b);
  for (int i = 0; i < GetItemCount(); ++i) {
    const IUIElementPtr other = TUIElement::GetItem(Variant(i));
    if (!other || other.get() == item.get()) continue;
    const int d = ItemIndex(other);
    if (d >= low && d <= high) other->SetParam("item_index", Variant(a < b ? d - 1 : d + 1));
  }
  item->SetParam("item_index", Variant(b));
}

void RegisterAgentClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TAgent>("agent");
    RegisterObjectClass<TAgents>("agents");
    SetAgentActionFinder(FindAgentAction);
  });
}
