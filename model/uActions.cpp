#include "model/uActions.h"

#include <cstdio>
#include <mutex>

#include "uicore/BOM_UI_Commands.h"
#include "model/uModelServices.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMPaths.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/Routines.h"

namespace {

constexpr uint8_t kStored = BOM_PARAM_STORED;
constexpr char kUndefined[] = "-undefined-";

std::string Param(const IBOMObjectPtr& object, const char* name, const std::string& def = std::string()) {
  return object ? object->GetParamStr(name, def) : def;
}
int IntParam(const IBOMObjectPtr& object, const char* name, int def) {
  return object ? object->GetParamInt(name, def) : def;
}
bool BoolParam(const IBOMObjectPtr& object, const char* name, bool def) {
  return object ? object->GetParamBool(name, def) : def;
}

// Every "%" doubled, so that the language expansion leaves them in place.
std::string DoublePercents(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

std::string AgentDelayText(const IBOMObjectPtr& agent) {
  const double ms = Variant(Param(agent, "lag_interval", "0")).ToDoubleDef(0);
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.15g", ms * 0.001);
  return std::string("%CV_WithDelay% ") + seconds + " %CV_TimeUnit%";
}

// ---- TAction ----

TAction::TAction() {
  FElementName = "action";
  FTypeName.clear();
  AddParam("save_current_operation", Variant(false), kStored);
}

std::string TAction::GetAgentDisplayValue(const IBOMObjectPtr&) {
  return std::string();
}

void TAction::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TEnabledItem::HandleCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  if (command->GetName() != "uigetagentdisplayvalue") return;
  const std::string text = GetAgentDisplayValue(target);
  if (command->ParamExists("AgentDisplayValue"))
    command->SetParam("AgentDisplayValue", Variant(text));
  else
    command->AddParam("AgentDisplayValue", Variant(text), 0);
  command->SetResult(UI_RESULT_HANDLED);
}

TActions::TActions() {
  FTypeName = "actions";
  FElementName = "actions";
  FContentType.clear();
  FContentElementName = "action";
}

TPlainAction::TPlainAction(const char* typeName) {
  FTypeName = typeName;
}

// ---- Actions with agent texts ----

TAlignWindowAction::TAlignWindowAction() {
  FTypeName = "ALIGNWINDOWACTION";
}

std::string TAlignWindowAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  static constexpr const char* kTexts[] = {
      "%AWA_Alignment_TopLeft%",    "%AWA_Alignment_TopCenter%",    "%AWA_Alignment_TopRight%",
      "%AWA_Alignment_MiddleLeft%", "%AWA_Alignment_MiddleCenter%", "%AWA_Alignment_MiddleRight%",
      "%AWA_Alignment_BottomLeft%", "%AWA_Alignment_BottomCenter%", "%AWA_Alignment_BottomRight%",
      "%AWA_Alignment_Left%",       "%AWA_Alignment_Right%",        "%AWA_Alignment_Top%",
      "%AWA_Alignment_Bottom%"};
  const int value = IntParam(agent, "window_alignment", 0);
  return value >= 0 && value < static_cast<int>(std::size(kTexts)) ? kTexts[value] : std::string();
}

TAltMinimizeAction::TAltMinimizeAction() {
  FTypeName = "ALTMINIMIZEACTION";
  AddParam("tray_icon_mode", Variant(std::string("toggle")), kStored);
  AddParam("edge_icon_mode", Variant(std::string("icon")), kStored);
  AddParam("permanent_edge_icon", Variant(false), kStored);
  AddParam("use_large_icon", Variant(false), kStored);
  AddParam("keep_icon_on_top", Variant(true), kStored);
  AddParam("save_icon_pos", Variant(false), kStored);
  AddParam("use_double_click", Variant(false), kStored);
}

std::string TAltMinimizeAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  const std::string mode = Param(agent, "minimize_mode", "tray");
  if (mode == "tray") return "%AMA_ToTray%";
  if (mode == "edge") return "%AMA_OnScreen%";
  return std::string();
}

std::string TAltMinimizeAction::GetDisplayValue(const IUIElementPtr& item) {
  const IBOMObjectPtr source = item ? IBOMObjectPtr(item) : Self();
  const std::string tray = Param(source, "tray_icon_mode", "toggle");
  std::string first;
  if (tray == "toggle")
    first = "%AMA_Toggle%";
  else if (tray == "permanent")
    first = "%AMA_Permanent%";
  else if (tray == "nothing")
    first = "%AMA_NoIcon%";
  const bool permanent = BoolParam(source, "permanent_edge_icon", false);
  const bool large = BoolParam(source, "use_large_icon", false);
  const bool onTop = BoolParam(source, "keep_icon_on_top", true);
  const bool savePos = BoolParam(source, "save_icon_pos", false);
  std::string second = Param(source, "edge_icon_mode", "icon") == "icon" ? "%AMA_Icon%" : "%AMA_Preview%";
  if (permanent || large || onTop || savePos) {
    if (permanent) second += ", %AMA_Permanent%";
    if (large) second += ", %AMA_Large%";
    if (onTop) second += ", %AMA_OnTop%";
    if (permanent || savePos) second += ", %AMA_SavePosition%";
  }
  if (source->ParamExists("DisplayValue2"))
    source->SetParam("DisplayValue2", Variant(second));
  else
    source->AddParam("DisplayValue2", Variant(second), 0);
  return first;
}

TChangeProgramPriorityAction::TChangeProgramPriorityAction() {
  FTypeName = "CHANGEPROGRAMPRIORITYACTION";
}

std::string TChangeProgramPriorityAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  switch (IntParam(agent, "new_priority", 32)) {
    case 16384: return "%CPPA_Priority_BelowNormal%";
    case 32: return "%CPPA_Priority_Normal%";
    case 32768: return "%CPPA_Priority_AboveNormal%";
    case 128: return "%CPPA_Priority_High%";
    case 256: return "%CPPA_Priority_RealTime%";
    default: return "%CPPA_Priority_Low%";
  }
}

TChangeWindowIconAction::TChangeWindowIconAction() {
  FTypeName = "CHANGEWINDOWICONACTION";
  AddParam("new_window_icon", Variant(std::string()), kStored);
}

TComboAction::TComboAction() {
  FTypeName = "COMBOACTION";
}

std::string TComboAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  return Param(agent, "Caption", "%CV_Combo%");
}

TMoveToMonitorAction::TMoveToMonitorAction() {
  FTypeName = "MOVETOMONITORACTION";
  AddParam("move_to_monitor_mode", Variant(1), kStored);
}

std::string TMoveToMonitorAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  const std::string mode = Param(agent, "monitor_indexing_mode");
  if (mode == "mouse") return "%MMA_WhereMouse_Caption%";
  if (mode == "parent") return "%MMA_WhereParent_Caption%";
  if (mode == "primary") return "%MMA_Primary_Caption%";
  const int index = IntParam(agent, "monitor_index", 0);
  if (index < 0) return "%MMA_Next%";
  if (index == 0) return std::string();
  auto root = agent ? agent->FindObject("/") : nullptr;
  std::string name;
  if (root) GetNamedValue(root->GetParamStr("MonitorList"), std::to_string(index), ';', name);
  return name;
}

std::string TMoveToMonitorAction::GetDisplayValue(const IUIElementPtr& item) {
  switch (IntParam(item ? IBOMObjectPtr(item) : Self(), "move_to_monitor_mode", 1)) {
    case 0: return "%MMA_AsIs%";
    case 1: return "%MMA_KeepRatio%";
    case 2: return "%MMA_KeepVisible%";
    default: return std::string();
  }
}

TResizeWindowAction::TResizeWindowAction() {
  FTypeName = "RESIZEWINDOWACTION";
}

std::string TResizeWindowAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  return DoublePercents(WindowSizeDisplayName(Param(agent, "window_size", "0_100%x0_100%")));
}

TRunMacroAction::TRunMacroAction() {
  FTypeName = "RUNMACROACTION";
}

std::string TRunMacroAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  std::string text = Param(agent, "Caption");
  if (!BoolParam(agent, "lag_enabled", false)) return text;
  const std::string delay = AgentDelayText(agent);
  return text.empty() ? delay : text + " (" + delay + ")";
}

TSendMinimizeMessageAction::TSendMinimizeMessageAction() {
  FTypeName = "SENDMINIMIZEMESSAGEACTION";
}

std::string TSendMinimizeMessageAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  return BoolParam(agent, "lag_enabled", false) ? AgentDelayText(agent) : std::string();
}

TShellExecuteAction::TShellExecuteAction() {
  FTypeName = "SHELLEXECUTEACTION";
}

std::string TShellExecuteAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  const std::string hex = Param(agent, "filename");
  if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::string();
  return HexToStr(hex);
}

TSpecialInactiveScrollSpeedAction::TSpecialInactiveScrollSpeedAction() {
  FTypeName = "SPECIALINACTIVESCROLLSPEEDACTION";
}

std::string TSpecialInactiveScrollSpeedAction::GetDisplayValue(const IUIElementPtr& item) {
  return Param(item ? IBOMObjectPtr(item) : Self(), "Speed", "1");
}

TStayOnTopAction::TStayOnTopAction() {
  FTypeName = "STAYONTOPACTION";
}

std::string TStayOnTopAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  const std::string operation = Param(agent, "operation_name", "STAYONTOPSAVE");
  std::string text;
  if (operation == "STAYONTOPON")
    text = "%SOTA_Always%";
  else if (operation == "STAYONTOPOFF")
    text = "%SOTA_Never%";
  else if (operation == "STAYONTOPSAVE")
    text = "%SOTA_AsBefore%";
  auto action = FindAgentAction(agent);
  if (action && action->GetParamBool("prevent_side_change", false)) {
    if (!text.empty()) text += " & ";
    text += "%SOTA_Freeze%";
  }
  return text;
}

void TStayOnTopAction::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TAction::HandleCommand(command, target);
  if (!command || !target) return;
  const std::string name = command->GetName();
  if (name == "OnAgentInitialized") {
    auto action = Supports<IUIElement>(FindAgentAction(target));
    auto owner = std::dynamic_pointer_cast<IParamChangeSessionOwner>(target);
    if (action && owner && action->IsInitialized()) owner->SubscribeToParam(action, "prevent_side_change");
  } else if (name == "OnSubscribedParamChanged") {
    // The agent's text follows the action's switch without a save.
    CreateAndRunCommand(target, target, "uigetdisplayvalue", "bomuicommand");
  }
}

TTransparentWindowAction::TTransparentWindowAction() {
  FTypeName = "TRANSPARENTWINDOWACTION";
}

std::string TTransparentWindowAction::GetAgentDisplayValue(const IBOMObjectPtr& agent) {
  const int level = IntParam(agent, "transparency_level", 0);
  std::string text = std::to_string(level) + "%%";
  if (level == 0) text += " (%CV_Opaque%)";
  if (level == 100) text += " (%CV_Transparent%)";
  return text;
}

// ---- TComboAgents ----

TComboAgents::TComboAgents() {
  FTypeName = "COMBOAGENTS";
  FContentType = "agent";
}

void TComboAgents::Init(const IBOMObjectOwnerPtr& owner) {
  TAgents::Init(owner);
  auto templates = FindTemplate("CustomComboActionTemplates");
  if (!IsInitialized() || !templates || ContentEmpty()) return;
  for (int i = 0; i < ContentList()->GetCount(); ++i) {
    auto agent = ContentList()->GetItemAt(i);
    const std::string action = Param(agent, "action_name", kUndefined);
    if (!agent || action.empty() || action == kUndefined) continue;
    const std::string operation = Param(agent, "operation_name", kUndefined);
    // A step of an action without settings of its own is stored with an empty operation.
    IBOMObjectPtr source;
    if (operation != kUndefined && !SameTextAscii(operation, action)) source = FindNamedItem(templates, operation);
    if (!source) source = FindNamedItem(templates, action);
    if (!source) continue;
    for (const char* param : {"DisplayName", "Hint", "DisplayValue", "ControlToContextAssignment"}) {
      Variant value;
      if (source->FindParam(param, value)) agent->AddParam(param, value, 0);
    }
  }
}

IUIListPtr TComboAgents::GetEditedList(const IUIElementPtr& target) {
  if (!target) return nullptr;
  const std::string type = target->GetTypeName();
  if (type != "agent" && type != "MOVETODIVISIONRECTAGENT") return Supports<IUIList>(target);
  return Supports<IUIList>(target->FindObject(".."));
}

namespace {

// The step next in rank to the target in the direction, in the list as the caller sees it.
IUIElementPtr RankNeighbour(const IUIListPtr& list, const IUIElementPtr& target, int step) {
  if (!list || !target) return nullptr;
  const int rank = target->GetParamInt("item_index", -1);
  IUIElementPtr best;
  int bestRank = 0;
  for (int i = 0; rank >= 0 && i < list->GetItemCount(); ++i) {
    const IUIElementPtr item = list->GetItem(Variant(i));
    if (!item || item->GetName() == target->GetName()) continue;
    const int other = item->GetParamInt("item_index", -1);
    if (other < 0 || (step < 0 ? other >= rank : other <= rank)) continue;
    if (!best || (step < 0 ? other > bestRank : other < bestRank)) best = item, bestRank = other;
  }
  return best;
}

}  // namespace

void TComboAgents::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  const std::string name = command ? command->GetName() : std::string();
  if ((name == "MoveUpListItem" || name == "MoveDownListItem") && target && target->GetTypeName() == "agent" &&
      command->GetResult() == UI_RESULT_NOT_HANDLED) {
    // The ranks change places rather than the list's entries: the steps run and show by rank,
    // and in a settings window's copy a move of entries would only be replayed at commit.
    command->SetResult(UI_RESULT_HANDLED);
    if (const IUIElementPtr partner = RankNeighbour(GetEditedList(target), target, name == "MoveUpListItem" ? -1 : 1)) {
      const Variant mine = target->GetParam("item_index"), theirs = partner->GetParam("item_index");
      target->SetParam("item_index", theirs);
      partner->SetParam("item_index", mine);
    }
    return;
  }
  if (name == "CopyFromOptionsItem" && command->GetResult() == UI_RESULT_NOT_HANDLED) {
    TAgents::HandleCommand(command, target);
    if (command->GetResult() == UI_RESULT_HANDLED) NameEntryByCombination(command, target);
    return;
  }
  if (name != "CreateNewElement" || command->GetResult() != UI_RESULT_NOT_HANDLED) {
    TAgents::HandleCommand(command, target);
    return;
  }
  // The list, or the step chosen in it when Add is pressed.
  const IUIListPtr list = GetEditedList(target);
  const IBOMObjectPtr library = FindTemplate(command->GetParamStr("TemplatePath", kUndefined));
  // No kind chosen yet (an empty name) makes no step.
  const IBOMObjectPtr source = FindNamedItem(library, command->GetParamStr("TemplateName", kUndefined));
  if (!list || !source) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  const std::string type = source->ParamExists("CreatedElementType") ? source->GetParamStr("CreatedElementType")
                                                                      : command->GetParamStr("CreatedElementType", "agent");
  const IUIElementPtr agent = Supports<IUIElement>(CreateBOMObject(type, GetNewItemBaseName()));
  if (!agent) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  agent->AddParam("item_index", Variant(list->GetItemCount()), kStored);
  source->AssignTo(agent);
  CreateAndRunCommand(agent, Supports<IUIElement>(list), "OnCreate", "bomuicommand");
  list->AddItem(agent);
  command->SetResult(UI_RESULT_HANDLED);
}

void TComboAgents::NameEntryByCombination(const IUICommandPtr& command, const IUIElementPtr& target) {
  // The edited list's owner is the custom hot key or click; the taken steps' owner the combination.
  const IUIListPtr list = GetEditedList(target);
  const IBOMObjectPtr entry = list ? list->FindObject("..") : nullptr;
  const IBOMObjectPtr steps = list ? list->FindObject(command->GetParamStr("ParamValue", kUndefined)) : nullptr;
  const IBOMObjectPtr combination = steps ? steps->FindObject("..") : nullptr;
  if (!entry || !combination || !entry->ParamExists(kCombinationName)) return;
  const std::string caption = combination->GetParamStr("Caption");
  entry->SetParam(kCombinationName, Variant(caption));
  if (!caption.empty()) entry->SetParam("Caption", Variant(caption));
}

void NameEntryByItsCombination(const IBOMObjectPtr& entry) {
  const std::string caption = entry ? entry->GetParamStr(kCombinationName) : std::string();
  if (caption.empty()) return;
  // The caption no longer follows the language's name of the action.
  const auto readers = std::dynamic_pointer_cast<TBOMObject>(entry->FindObject("readers"));
  if (readers && readers->FindObject("Caption")) readers->DeleteContentItem(Variant(std::string("Caption")));
  entry->SetParam("Caption", Variant(caption));
}

void RenameEntriesOfCombination(const IBOMObjectPtr& combination, const std::string& oldName,
                                const std::string& newName) {
  if (!combination || oldName.empty() || newName.empty() || oldName == newName) return;
  for (const char* group : {"/Options/HotKeys", "/Options/Mouse"}) {
    const IBOMObjectPtr entries = combination->FindObject(group);
    const IBOMCollectionPtr content = entries && !entries->ContentEmpty() ? entries->GetContent() : nullptr;
    for (int i = 0; content && i < content->GetCount(); ++i) {
      const IBOMObjectPtr entry = content->GetItemAt(i);
      if (!entry || !entry->ParamExists(kCombinationName) || entry->GetParamStr(kCombinationName) != oldName) continue;
      entry->SetParam(kCombinationName, Variant(newName));
      NameEntryByItsCombination(entry);
    }
  }
}

void RegisterActionListClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TActions>("actions"); });
}
