#include "model/uCaptionButtonTriggers.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "objectmodel/core/BOMTemplates.h"

namespace {

constexpr uint8_t kStored = BOM_PARAM_STORED;
constexpr char kShowDisabled[] = "SHOWDISABLEDBUTTONSAGENT";
constexpr char kUndefined[] = "-undefined-";

// The skin's picture of each action's button, as the name of the param under which the skin
// preview publishes it ("IconValue_" + the skin's button name).
struct TButtonPicture {
  const char* Action;
  const char* Icon;
};
constexpr TButtonPicture kButtonPictures[] = {
    {"AltMinimize", "IconValue_MinToTray"},
    {"WindowRollup", "IconValue_WindowRollup"},
    {"StayOnTop", "IconValue_StayOnTopOff"},
    {"SendToBottom", "IconValue_SendToBottom"},
    {"TransparentWindow", "IconValue_MakeTransparentOn"},
    {"AlignWindow", "IconValue_AlignWindow5"},
    {"ResizeWindow", "IconValue_ResizeWindow"},
    {"ChangeProgramPriority", "IconValue_PriorityNormal"},
    {"GhostWindow", "IconValue_GhostOn"},
    {"MoveToMonitor", "IconValue_MoveToMonitor"},
    {"ShowDisabledButtons", "IconValue_ShowDisabledButtons"},
    {"CopyToClipboard", "IconValue_Copy"},
    {"PasteFromClipboard", "IconValue_Paste"},
    {"CutToClipboard", "IconValue_Cut"},
    {"ShellExecute", "IconValue_ShellExecute"},
    {"MaximizeToDesktop", "IconValue_MaximizeToDesktop"},
    {"RuleSettings", "IconValue_RuleSettings"},
    {"ComboAction", "IconValue_ComboAction"},
    {"RunMacro", "IconValue_RunMacro"},
};

const char* ButtonPictureOf(const std::string& action) {
  for (const auto& picture : kButtonPictures)
    if (action == picture.Action) return picture.Icon;
  return "";
}

}  // namespace

void NameButtonPicture(const IBOMObjectPtr& agent) {
  // Only the configuration program shows buttons in a list; the center publishes every param of
  // an agent to the hook library, which has no use for these.
  if (!agent || TBOMObject::IsCenterBuild() || agent->ParamExists("Custom")) return;
  const std::string action = agent->GetParamStr("action_name", kUndefined);
  if (action == kUndefined || action.empty()) return;
  agent->AddParam("DisplayName", Variant("%Action_" + action + "_Caption%"), 0);
  agent->AddParam("IconName", Variant(std::string(ButtonPictureOf(action))), 0);
}

namespace {

int ItemIndexOf(const IBOMObjectPtr& item) {
  return item ? item->GetParamInt("item_index", -1) : -1;
}

}  // namespace

std::string ButtonsShiftText(int shift) {
  if (shift == 0) return std::string();
  return shift > 0 ? "+" + std::to_string(shift) : std::to_string(shift);
}

void NormalizeItemIndexes(const IBOMObjectPtr& list) {
  if (!list || list->ContentEmpty()) return;
  auto content = list->GetContent();
  for (int i = content->GetCount() - 1; i >= 0; --i) {
    auto item = content->GetItemAt(i);
    if (!item || !item->GetParamBool("native_element", false)) content->Delete(Variant(i));
  }
  const int count = content->GetCount();
  bool needed = false;
  for (int i = 0; i < count && !needed; ++i) needed = ItemIndexOf(content->GetItemAt(i)) >= count;
  if (!needed) return;
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  for (int p = 0; p + 1 < count; ++p) {
    int bound = count;
    int q = -1;
    for (int j = p; j < count; ++j) {
      const int index = ItemIndexOf(content->GetItemAt(order[j]));
      if (index < bound) {
        bound = index;
        q = j;
      }
    }
    if (q >= 0 && q != p) std::swap(order[p], order[q]);
  }
  for (int k = 0; k < count; ++k)
    if (auto item = content->GetItemAt(order[k])) item->AddParam("item_index", Variant(k), BOM_PARAM_STORED);
}

// ---- TCaptionButtonTrigger ----

TCaptionButtonTrigger::TCaptionButtonTrigger() {
  FTypeName = "CAPTIONBUTTONTRIGGER";
  AddParam("buttons_shift", Variant(0), kStored);
  AddParam("skin", Variant(std::string()), kStored);
  AddParam("use_default_skin", Variant(true), kStored);
  AddParam("toggle_button", Variant(0), kStored);
  AddParam("vertical_shift_enabled", Variant(false), kStored);
  AddParam("vertical_shift_mode", Variant(std::string("1")), kStored);
  AddParam("vertical_buttons_shift", Variant(0), kStored);
}

std::string TCaptionButtonTrigger::GetDisplayValue(const IUIElementPtr& item) {
  const IBOMObjectPtr source = item ? IBOMObjectPtr(item) : Self();
  return ButtonsShiftText(source->GetParamInt("buttons_shift", 0));
}

// ---- TCaptionButtonAgents ----

TCaptionButtonAgents::TCaptionButtonAgents() {
  FTypeName = "CAPTIONBUTTONAGENTS";
}

void TCaptionButtonAgents::InitContent() {
  NormalizeItemIndexes(Self());
  TAgents::InitContent();
}

void TCaptionButtonAgents::AssignContentTo(const IBOMObjectPtr& target) {
  TAgents::AssignContentTo(target);
  NormalizeItemIndexes(target);
  // The copies took the template's empty picture names.
  if (const IBOMCollectionPtr content = target ? target->GetContent() : nullptr)
    for (int i = 0; i < content->GetCount(); ++i) NameButtonPicture(content->GetItemAt(i));
}

IUIListPtr TCaptionButtonAgents::GetEditedList(const IUIElementPtr& target) {
  if (!target) return nullptr;
  if (target->GetTypeName() == "CAPTIONBUTTONAGENTS") return Supports<IUIList>(target);
  return Supports<IUIList>(target->FindObject(".."));
}

void TCaptionButtonAgents::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  if (command && target && command->GetName() == "DeleteListItem" &&
      command->GetResult() == UI_RESULT_NOT_HANDLED) {
    // Only the buttons that the user added may go.
    command->SetEnabled(target->ParamExists("Custom"));
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  TAgents::UpdateCommand(command, target);
}

void TCaptionButtonAgents::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  const std::string name = command ? command->GetName() : std::string();
  if ((name == "MoveUpListItem" || name == "MoveDownListItem") && command->GetResult() == UI_RESULT_NOT_HANDLED) {
    MoveButton(command, target, name == "MoveUpListItem" ? -1 : 1);
    return;
  }
  TAgents::HandleCommand(command, target);
}

void TCaptionButtonAgents::MoveButton(const IUICommandPtr& command, const IUIElementPtr& target, int step) {
  command->SetResult(UI_RESULT_HANDLED);
  const int index = ItemIndexOf(target);
  const IUIListPtr list = GetEditedList(target);
  if (index == -1 || !list) return;
  const int count = list->GetItemCount();
  IUIElementPtr partner;
  for (int k = index + step; !partner && k >= 0 && k < count; k += step) {
    for (int i = 0; i < count && !partner; ++i) {
      const IUIElementPtr item = list->GetItem(Variant(i));
      if (item && item.get() != target.get() && ItemIndexOf(item) == k && item->GetTypeName() != kShowDisabled)
        partner = item;
    }
  }
  if (!partner) return;
  // The buttons take each other's ranks through their "item_index" params, here as the list's own
  // move does it: in a settings window's copy of the list a move would only be replayed on the
  // model at commit, and the copy, shown in rank order, would not change before.
  const int from = ItemIndexOf(target), to = ItemIndexOf(partner);
  const int low = std::min(from, to), high = std::max(from, to);
  for (int i = 0; i < count; ++i) {
    const IUIElementPtr other = list->GetItem(Variant(i));
    if (!other || other.get() == target.get()) continue;
    const int rank = ItemIndexOf(other);
    if (rank >= low && rank <= high) other->SetParam("item_index", Variant(from < to ? rank - 1 : rank + 1));
  }
  target->SetParam("item_index", Variant(to));
}

// ---- TCaptionButtonAgent ----

TCaptionButtonAgent::TCaptionButtonAgent() {
  FTypeName = "CAPTIONBUTTONAGENT";
  AddParam("IconName", Variant(std::string()), 0);
  AddParam("IconValue", Variant(std::string()), 0);
}

void TCaptionButtonAgent::Init(const IBOMObjectOwnerPtr& owner) {
  TAgent::Init(owner);
  if (!IsInitialized()) return;
  NameButtonPicture(Self());
  std::string action = GetParamStr("action_name", kUndefined);
  if (action == kUndefined || !ParamExists("Custom")) return;
  if (action.empty()) action = "Separator";
  auto templates = FindTemplate("CustomCaptionButtonsTemplates");
  auto source = templates ? templates->FindObject(action) : nullptr;
  if (!source) return;
  for (const char* param : {"DisplayName", "Hint", "DisplayValue", "ControlToContextAssignment", "IconName"})
    AddParam(param, Variant(source->GetParamStr(param)), 0);
  AddOwnButtonSettings(action);
}

void TCaptionButtonAgent::AddOwnButtonSettings(const std::string& action) {
  // An added button takes the settings of the rule's own button of its action (a level, a size,
  // an alignment, a monitor, a program to start), starting from that button's template values, so
  // that its settings panel has them to edit and the stored button carries them. What only says
  // which action runs, and how, stays as the added button's template has it.
  static const std::set<std::string> kNotSettings = {"Enabled",         "native_element", "item_index",
                                                     "action_name",     "action_kind",    "operation_name",
                                                     "transient",       "overridable_context", "level"};
  // The template's list as a list (its items may still be shared, which a path does not reach).
  auto structure = FindTemplate("WindowRulePredefinedStructure");
  auto agents = structure ? Supports<IUIList>(structure->FindObject("triggers/CaptionButtons/agents")) : nullptr;
  IBOMObjectPtr own;
  for (int i = 0; agents && i < agents->GetItemCount() && !own; ++i)
    if (auto item = agents->GetItem(Variant(i)); item && item->GetName() == action) own = item;
  if (!own) return;
  for (const std::string& param : own->GetParamNames(0, 0))
    if (own->IsParamStored(param) && !kNotSettings.count(param) && !ParamExists(param))
      AddParam(param, own->GetParam(param, Variant()), kStored);
}

void TCaptionButtonAgent::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TAgent::HandleCommand(command, target);
  if (!command || command->GetName() != "OnCreate") return;
  if (!ParamExists("DisplayValue")) AddParam("DisplayValue", Variant(std::string()), 0);
  // A button the user adds is marked as such only as it is created, after its initialisation.
  const std::string action = GetParamStr("action_name", kUndefined);
  if (ParamExists("Custom") && action != kUndefined && !action.empty()) AddOwnButtonSettings(action);
}

TCaptionButtonGroupAgent::TCaptionButtonGroupAgent() {
  FTypeName = "CAPTIONBUTTONGROUPAGENT";
}

TShowDisabledButtonsAgent::TShowDisabledButtonsAgent() {
  FTypeName = kShowDisabled;
}

void TShowDisabledButtonsAgent::LoadCustom(const IHierStoragePtr& node) {
  TCaptionButtonGroupAgent::LoadCustom(node);
  // Sorts after every other button; the list renumbers it to the last rank.
  AddParam("item_index", Variant(9999), BOM_PARAM_STORED);
}
