#include "model/uRuleParamStrings.h"

#include <algorithm>
#include <mutex>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "model/uActions.h"
#include "model/uCaptionButtonTriggers.h"
#include "model/uModelServices.h"
#include "model/uTriggers.h"
#include "model/uWindowRules.h"
#include "objectmodel/MultiLanguages.h"
#include "modelbase/uAgents.h"
#include "objectmodel/core/BOMPaths.h"
#include "support/KeyboardRoutines.h"
#include "support/Routines.h"
#include "support/crc_32.h"

struct TRuleStringSharing::TState {
  // An icon an icon-changing action named for its rule (AddSpecialIcon): what a rule that takes
  // the action's part without building it adds for itself.
  struct TIconCall {
    std::string Key;
    uint32_t Handle = 0;
    std::shared_ptr<void> Keeper;
    std::string Pictures;
  };
  using TIconCalls = std::vector<TIconCall>;
  struct TPart {
    TRuleTextPiece Piece;  // null when none
    TIconCalls Icons;
  };
  // Key: the template item and its context; value: the rule string's part.
  std::unordered_map<std::string, TPart> Parts;
  // Every part built while this lives, each text held once (rules of the same own items).
  std::unordered_map<std::string_view, TRuleTextPiece> Texts;
  // The contexts of the rules so far, each held once (a part's key names its context by number).
  std::unordered_map<std::string, size_t> Contexts;
  // Key: a template's action or trigger list that a rule never reached, and its context; value:
  // the parts of every item of the copy a rule made of it, each part shared (the copy held the
  // template's items only, none of which changed anything outside it).
  struct TListParts {
    TRuleTextPieces Pieces;
    size_t Items = 0;
    TIconCalls Icons;
  };
  std::unordered_map<std::string, TListParts> Lists;
  // Action type: its localized params.
  std::unordered_map<std::string, std::string> Localized;
  // The options by their absolute path (the rules prepared together are of one tree).
  std::unordered_map<std::string, IBOMObjectPtr> Options;
  // Changes outside the item that building a part made (the macro registrar, icons from files):
  // such a part is the rule's own.
  uint64_t SideEffects = 0;
  // While a list's parts are built: the icons named so far, in order (the rule's own list).
  TIconCalls* Recording = nullptr;
  size_t Reused = 0;
};

namespace {

thread_local TRuleStringSharing::TState* gSharingState = nullptr;
// The rule whose string is being built on this thread.
thread_local TWindowRule* gBuildingRule = nullptr;

void NoteSideEffect() {
  if (gSharingState) ++gSharingState->SideEffects;
}

// A part taken from another rule: the icons its building named, named for this rule.
void ReplaySpecialIcons(TWindowRule& rule, const TRuleStringSharing::TState::TIconCalls& icons) {
  for (const auto& icon : icons) rule.AddSpecialIcon(icon.Key, icon.Handle, icon.Keeper, icon.Pictures);
}

// Kept with the parts being built, when a list's parts are; otherwise a change nobody repeats.
void RecordSpecialIcon(const std::string& key, uint32_t handle, const std::shared_ptr<void>& keeper,
                       const std::string& pictures) {
  if (gSharingState && gSharingState->Recording)
    gSharingState->Recording->push_back({key, handle, keeper, pictures});
  else
    NoteSideEffect();
}

}  // namespace

TRuleStringSharing::TRuleStringSharing() {
  if (!gSharingState) {
    FOwn = std::make_unique<TState>();
    gSharingState = FOwn.get();
  }
  FState = gSharingState;
}

TRuleStringSharing::~TRuleStringSharing() {
  if (FOwn) gSharingState = nullptr;
}

size_t TRuleStringSharing::Reused() const {
  return FState->Reused;
}

namespace {

constexpr char kUndefined[] = "-undefined-";
constexpr char kExcludedNames[] =
    ";Changed;Enabled;OwnStorageFileName;OwnStorageCryptKey;native_element;item_index;processed;";
constexpr int kLastSlot = 9999;

bool IsExcludedName(const std::string& name) {
  return std::string_view(kExcludedNames).find(";" + name + ";") != std::string_view::npos;
}

IBOMCollectionPtr ContentOf(const IBOMObjectPtr& object) {
  return object && !object->ContentEmpty() ? object->GetContent() : nullptr;
}

// An option: the object at the path, when it exists.
IBOMObjectPtr Option(const IBOMObjectPtr& item, const std::string& path) {
  if (!item) return nullptr;
  if (!gSharingState || path.empty() || path[0] != '/') return item->FindObject(path);
  auto [at, added] = gSharingState->Options.try_emplace(path);
  if (added) at->second = item->FindObject(path);
  return at->second;
}

bool OptionBool(const IBOMObjectPtr& item, const std::string& path, const char* name, bool def) {
  auto object = Option(item, path);
  return object && object->GetParamBool(name, def);
}

// pair name = the option's value with a default, when the object exists.
std::string OptionPair(const IBOMObjectPtr& item, const std::string& path, const char* name, const Variant& def) {
  auto object = Option(item, path);
  return object ? ParamPair(name, ParamValueText(object->GetParam(name, def))) : std::string();
}

// pair name = the option's value, when the object has that parameter.
std::string OptionPairWhenPresent(const IBOMObjectPtr& object, const char* name) {
  Variant value;
  return object && object->FindParam(name, value) ? ParamPair(name, ParamValueText(value)) : std::string();
}

std::string Hex(const std::string& text) {
  return StrToHex(text);
}

std::string LanguageHex(const char* key) {
  return Hex(GetLanguageString(key, key));
}

bool IsKind(const IBOMObjectPtr& item, const char* type) {
  return item && item->GetTypeName() == type;
}

template <class T>
bool Is(const IBOMObjectPtr& item) {
  return std::dynamic_pointer_cast<T>(item) != nullptr;
}

constexpr char kSeparatorType[] = "CAPTIONBUTTONSEPARATOR";

// A separator: a caption button written with the separator's "type", or one the user added
// without an action, which is how the configuration program saves a separator. Both are the
// hook library's separator (a gap between buttons).
bool IsSeparator(const IBOMObjectPtr& item) {
  if (!Is<TCaptionButtonAgent>(item) || Is<TCaptionButtonGroupAgent>(item)) return false;
  if (item->GetParamStr("type") == kSeparatorType) return true;
  return item->ParamExists("Custom") && item->ParamExists("action_name") && item->GetParamStr("action_name").empty();
}

TActionIconLoader& IconLoader() {
  static TActionIconLoader loader;
  return loader;
}

// The icons of an icon-changing action, made once per rule string: the rule lists them beside its
// string (their keys and handles) and keeps them alive with every image that names them.
std::string ActionIconPairs(const IBOMObjectPtr& action) {
  const std::string source = action->GetParamStr("new_window_icon");
  char key[9];
  std::snprintf(key, sizeof key, "%08X", static_cast<unsigned>(StrCrc32NoCase(source)));
  const std::string big = key, small = big + "_SMALL";
  TActionIcons icons;
  if (const auto& loader = IconLoader(); loader && !source.empty()) icons = loader(source);
  if (auto rule = std::dynamic_pointer_cast<TWindowRule>(action->FindObject("../.."))) {
    rule->AddSpecialIcon(small, icons.Small, icons.Keeper, icons.SmallPictures);
    rule->AddSpecialIcon(big, icons.Big, nullptr, icons.BigPictures);
    // A file is read again for every rule (it may change): no other rule takes these icons.
    if (source.find("storage") != std::string::npos) {
      NoteSideEffect();
      rule->NoteIconFromFile();
    }
  }
  return "\\new_window_icon=" + big + "\\new_window_icon_small=" + small;
}

// ---- The adapter ----

enum class TKind { Trigger, Agent, Action };

class TParamStringItem final : public ICCAgent, public ICCAction {
 public:
  TParamStringItem(IBOMObjectPtr item, TKind kind) : FItem(std::move(item)), FKind(kind) {}

  bool IsEnabled() override;
  void SetEnabled(bool enabled) override { FItem->SetParam("Enabled", Variant(enabled)); }
  std::string GetParamString() override;
  void PrepareAgent(const IBOMObjectPtr& agent) override;
  bool AcceptsAgent(const IBOMObjectPtr& agent) override;

 private:
  bool OwnEnabled() const { return FItem->GetParamBool("Enabled", false); }

  // Triggers.
  bool TriggerEnabled();
  bool AnyAgentEnabled();
  std::string TriggerString();
  std::string TriggerExtraParams();
  std::string AgentsText();
  std::string WindowMenuAgentsText();
  std::string CaptionButtonAgentsText();
  void AddCustomAgents(const char* optionsPath, const char* agentType);

  // Agents.
  bool AgentEnabled();
  std::string AgentString();
  std::string AgentParams();
  std::string AgentExtraParams();
  std::string BorrowedHotKeyString();
  void CollectDisabledButtons();

  // Actions.
  std::string ActionString();
  std::string LocalizedParams();
  std::string BuildLocalizedParams();
  std::string ActionExtraParams();

  // The params of the item except the excluded names, in parameter order.
  std::string OwnParams(bool hexCaption);

  IBOMObjectPtr FItem;
  TKind FKind;
};

ICCItemWithParamStringPtr MakeItem(const IBOMObjectPtr& item) {
  if (!item) return nullptr;
  if (Is<TTrigger>(item)) return std::make_shared<TParamStringItem>(item, TKind::Trigger);
  if (Is<TAgent>(item)) return std::make_shared<TParamStringItem>(item, TKind::Agent);
  if (Is<TAction>(item)) return std::make_shared<TParamStringItem>(item, TKind::Action);
  return nullptr;
}

bool TParamStringItem::IsEnabled() {
  switch (FKind) {
    case TKind::Trigger:
      return TriggerEnabled();
    case TKind::Agent:
      return AgentEnabled();
    case TKind::Action: {
      const std::string type = FItem->GetTypeName();
      if (type == "AEROSNAPACTION") return OptionBool(FItem, "/Options/WindowSnapping", "aero_enabled", false);
      if (type == "SNAPWINDOWACTION") return OptionBool(FItem, "/Options/WindowSnapping", "classic_enabled", false);
      return OwnEnabled();
    }
  }
  return false;
}

std::string TParamStringItem::GetParamString() {
  switch (FKind) {
    case TKind::Trigger:
      return TriggerString();
    case TKind::Agent:
      return AgentString();
    case TKind::Action:
      return ActionString();
  }
  return {};
}

std::string TParamStringItem::OwnParams(bool hexCaption) {
  std::string out;
  for (const std::string& name : FItem->GetParamNames(0, 0)) {
    if (IsExcludedName(name)) continue;
    std::string value = ParamValueText(FItem->GetParam(name, Variant()));
    if (hexCaption && SameTextAscii(name, "Caption")) value = Hex(value);
    out += ParamPair(name, value);
  }
  return out;
}

// ---- Triggers ----

bool TParamStringItem::AnyAgentEnabled() {
  auto content = ContentOf(FItem->FindObject("agents"));
  if (!content) return false;
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto agent = GetCCAgent(content->GetItemAt(i)); agent && agent->IsEnabled()) return true;
  return false;
}

bool TParamStringItem::TriggerEnabled() {
  const std::string type = FItem->GetTypeName();
  if (type == "AUTOMATIONTRIGGER") return true;
  if (type == "WMNCHITTESTMESSAGETRIGGER") return OptionBool(FItem, "/Options/Mouse", "Enabled", false);
  if (type == "HOTKEYSTRIGGER") return OptionBool(FItem, "/Options/HotKeys", "Enabled", false);
  if (type == "GHOSTINTERACTIONTRIGGER") {
    auto ghost = Option(FItem, "/Options/GhostWindow");
    if (!ghost || !ghost->GetParamBool("modifiers_enabled", false)) return false;
    const uint32_t modifiers = TextToHotKey(ghost->GetParamStr("modifiers"));
    return (modifiers & (kHotKeyWin | kHotKeyCtrl | kHotKeyShift | kHotKeyAlt)) != 0;
  }
  return OwnEnabled() && AnyAgentEnabled();
}

std::string TParamStringItem::TriggerExtraParams() {
  const std::string type = FItem->GetTypeName();
  if (type == "WINDOWMENUTRIGGER") return ParamPair("Caption", LanguageHex("WMT_Options"));
  if (type == "GHOSTINTERACTIONTRIGGER")
    return OptionPairWhenPresent(Option(FItem, "/Options/GhostWindow"), "modifiers");
  if (type == "CAPTIONBUTTONTRIGGER") {
    // The skin the buttons draw with: the default skin's empty name while "use_default_skin"
    // holds (the later pair wins over the stored "skin").
    std::string out = ParamPair(
        "skin", FItem->GetParamBool("use_default_skin", true) ? std::string() : FItem->GetParamStr("skin"));
    auto options = Option(FItem, "/Options/CaptionButtons");
    if (!options) return out;
    const bool menu = options->GetParamBool("menu_on_left_click_enabled", true);
    out += ParamPair("menu_on_left_click_enabled", ParamValueText(Variant(menu)));
    if (menu)
      out += ParamPair("menu_on_left_click_delay",
                       ParamValueText(options->GetParam("menu_on_left_click_delay", Variant(200))));
    return out;
  }
  return {};
}

void TParamStringItem::AddCustomAgents(const char* optionsPath, const char* agentType) {
  try {
    auto options = ContentOf(Option(FItem, optionsPath));
    auto agents = FItem->FindObject("agents");
    if (!options || !agents) return;
    auto list = Supports<IBOMObjectOwner>(agents);
    for (int i = 0; i < options->GetCount(); ++i) {
      auto item = options->GetItemAt(i);
      if (!item || !item->ParamExists("Custom")) continue;
      auto content = agents->GetContent();
      if (content->GetItemByName(item->GetName())) continue;  // added by an earlier string
      auto agent = CreateBOMObject(agentType, item->GetName());
      if (!agent) continue;
      item->AssignTo(agent);
      if (!content->Add(agent)) continue;
      if (auto slave = Supports<IBOMObjectSlave>(agent)) slave->Initialize(list);
    }
  } catch (const std::exception& e) {
    // The trigger's string is written with the agents it has.
    ModelLog("ParamStrings", std::string("custom agents could not be added: ") + e.what());
  } catch (...) {
    ModelLog("ParamStrings", "custom agents could not be added");
  }
}

std::string TParamStringItem::AgentsText() {
  const std::string type = FItem->GetTypeName();
  if (type == "WINDOWMENUTRIGGER") return WindowMenuAgentsText();
  if (type == "CAPTIONBUTTONTRIGGER") return CaptionButtonAgentsText();
  if (type == "WMNCHITTESTMESSAGETRIGGER") AddCustomAgents("/Options/Mouse", "WMNCHITTESTMESSAGEAGENT");
  if (type == "HOTKEYSTRIGGER") AddCustomAgents("/Options/HotKeys", "HOTKEYSAGENT");
  std::string out;
  auto content = ContentOf(FItem->FindObject("agents"));
  if (!content) return out;
  for (int i = 0; i < content->GetCount(); ++i)
    if (auto agent = GetCCAgent(content->GetItemAt(i)); agent && agent->IsEnabled())
      out += "\\agent=" + agent->GetParamString();
  return out;
}

std::string TParamStringItem::WindowMenuAgentsText() {
  std::string out;
  auto agents = FItem->FindObject("agents");
  auto content = ContentOf(agents);
  if (!content) return out;
  if (auto menu = ContentOf(Option(FItem, "/Options/WindowMenu"))) {
    for (int i = 0; i < menu->GetCount(); ++i) {
      auto menuItem = menu->GetItemAt(i);
      if (!menuItem) continue;
      auto agentObject = content->GetItemByName(menuItem->GetName());
      if (!agentObject) continue;
      if (auto agent = GetCCAgent(agentObject); agent && agent->IsEnabled())
        out += "\\agent=" + agent->GetParamString();
      agentObject->AddParam("processed", Variant(true), 0);
      agentObject->SetParam("processed", Variant(true));
    }
  }
  for (int i = 0; i < content->GetCount(); ++i) {
    auto agentObject = content->GetItemAt(i);
    if (!agentObject || agentObject->GetParamBool("processed", false)) continue;
    if (auto agent = GetCCAgent(agentObject); agent && agent->IsEnabled())
      out += "\\agent=" + agent->GetParamString();
  }
  return out;
}

std::string TParamStringItem::CaptionButtonAgentsText() {
  std::string out;
  auto content = ContentOf(FItem->FindObject("agents"));
  if (content) {
    const int count = content->GetCount();
    std::vector<std::string> slots(static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
      auto object = content->GetItemAt(i);
      auto agent = GetCCAgent(object);
      if (!agent) continue;
      int index = object->GetParamInt("item_index", -1);
      if (index == -1) continue;
      if (index == kLastSlot) index = count;
      if (index < 0 || index > count) continue;
      if (!agent->IsEnabled()) continue;
      slots[static_cast<size_t>(index)] = agent->GetParamString();
    }
    for (const auto& slot : slots)
      if (!slot.empty()) out += "\\agent=" + slot;
  }
  out += ParamPair("toggle_button_hint", LanguageHex("TBTDP_ToggleButtonHint"));
  return out;
}

std::string TParamStringItem::TriggerString() {
  return FItem->GetTypeName() + "{" + OwnParams(false) + TriggerExtraParams() + AgentsText() + "}";
}

// ---- Agents ----

bool TParamStringItem::AgentEnabled() {
  const auto action = FindAgentAction(FItem);
  auto base = [&] {
    if (!OwnEnabled() || !action) return false;
    auto cc = GetCCAction(action);
    return cc && cc->AcceptsAgent(FItem);
  };
  if (Is<TShowDisabledButtonsAgent>(FItem)) CollectDisabledButtons();
  if (Is<TCaptionButtonAgent>(FItem)) {
    if (!FItem->GetParamBool("native_element", false)) return false;
    const bool own = IsSeparator(FItem) ? OwnEnabled() : base();
    if (!own) return false;
    if (Is<TCaptionButtonGroupAgent>(FItem)) return !FItem->ContentEmpty();
    return true;
  }
  if (Is<TWindowMenuAgent>(FItem)) return base() && FItem->GetParamBool("native_element", false);
  if (Is<TWMNCHitTestMessageAgent>(FItem))
    return OptionBool(FItem, "/Options/Mouse/" + FItem->GetName(), "Enabled", false);
  if (Is<THotKeysAgent>(FItem)) {
    if (FItem->ParamExists("Custom")) return base();
    auto option = Option(FItem, "/Options/HotKeys/" + FItem->GetName());
    return option && option->GetParamBool("Enabled", false) && !option->GetParamBool("compatibility_mode", false);
  }
  return base();
}

void TParamStringItem::CollectDisabledButtons() {
  if (FItem->GetParamBool("processed", false)) return;
  FItem->AddParam("processed", Variant(true), 0);
  FItem->SetParam("processed", Variant(true));
  auto options = ContentOf(Option(FItem, "/Options/CaptionButtons"));
  auto siblings = ContentOf(FItem->FindObject(".."));
  if (!options || !siblings) return;
  for (int i = 0; i < options->GetCount(); ++i) {
    auto option = options->GetItemAt(i);
    if (!option) continue;
    auto agent = siblings->GetItemByName(option->GetName());
    if (!agent || agent.get() == FItem.get()) continue;
    if (agent->GetParamStr("action_name", kUndefined) == FItem->GetName()) continue;
    auto cc = GetCCAgent(agent);
    if (!cc || cc->IsEnabled()) continue;
    auto copy = agent->Clone("");
    if (copy) FItem->GetContent()->Add(copy);
  }
}

std::string TParamStringItem::AgentParams() {
  if (auto action = GetCCAction(FindAgentAction(FItem))) action->PrepareAgent(FItem);
  return OwnParams(true);
}

std::string TParamStringItem::AgentExtraParams() {
  std::string out;
  // A run-macro agent carries the id under which the center keeps its text.
  if (IsKind(FindAgentAction(FItem), "RUNMACROACTION"))
    if (auto registrar = GetMacroRegistrar()) {
      const std::string text = FItem->GetParamStr("macro_text");
      if (!text.empty()) {
        NoteSideEffect();
        TMacroHolder holder;
        if (auto* rule = gBuildingRule) {
          holder.Rule = rule;
          holder.Alive = std::static_pointer_cast<const void>(rule->Self());
          holder.Matches = rule->WindowTest();
        }
        out += "\\macro_id=" + std::to_string(static_cast<int32_t>(registrar(text, holder)));
      }
    }
  // The saved form names no kind of its own: the library is told it is a separator.
  if (IsSeparator(FItem) && FItem->GetParamStr("type") != kSeparatorType) out += ParamPair("type", kSeparatorType);
  const bool group = Is<TCaptionButtonGroupAgent>(FItem);
  if (group) {
    out += "\\type=CAPTIONBUTTONGROUPAGENT";
    if (auto content = ContentOf(FItem))
      for (int i = 0; i < content->GetCount(); ++i)
        if (auto agent = GetCCAgent(content->GetItemAt(i))) {
          const std::string text = agent->GetParamString();
          if (!text.empty()) out += "\\agent=" + text;
        }
  }
  // Combined agents.
  if (auto combined = ContentOf(FItem->FindObject("agents")); combined && !group) {
    const int count = combined->GetCount();
    std::vector<std::string> slots(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      auto object = combined->GetItemAt(i);
      auto agent = GetCCAgent(object);
      if (!agent) continue;
      const int index = object->GetParamInt("item_index", -1);
      if (index < 0 || index >= count) continue;
      if (agent->IsEnabled()) slots[static_cast<size_t>(index)] = agent->GetParamString();
    }
    out += "\\combo_agent={";
    for (const auto& slot : slots)
      if (!slot.empty()) out += "\\agent=" + slot;
    out += "}";
  }
  // Custom agents run one concrete operation of their action.
  if (FItem->ParamExists("Custom")) {
    const std::string action = FItem->GetParamStr("action_name", kUndefined);
    const std::string kind = FItem->GetParamStr("action_kind", "next");
    std::string custom;
    if (!action.empty() && action != kUndefined && (kind.empty() || kind == "next")) {
      std::string operation = FItem->GetParamStr("operation_name");
      if (operation.empty()) operation = CustomAgentDefaultOperation(action);
      if (operation.empty())
        throw std::runtime_error("<" + FItem->GetTypeName() + "." + FItem->GetName() +
                                 "> Custom agent operation could not be empty, automatic substitution failed: "
                                 "unknown action " +
                                 action + "  (context: " + FItem->GetPath() + ").");
      custom += "\\action_kind=concrete" + ParamPair("operation_name", operation) + "\\transient=-1";
    }
    if (action == "TransparentWindow") custom += "\\level=1";
    if (!group) out += custom;
  }
  if (Is<TWMNCHitTestMessageAgent>(FItem)) {
    auto option = Option(FItem, "/Options/Mouse/" + FItem->GetName());
    for (const char* name : {"hot_spot", "modifiers", "doubleclick"}) out += OptionPairWhenPresent(option, name);
  }
  if (Is<THotKeysAgent>(FItem)) out += OptionPairWhenPresent(Option(FItem, "/Options/HotKeys/" + FItem->GetName()), "hotkey");
  return out;
}

std::string TParamStringItem::BorrowedHotKeyString() {
  const std::string name = FItem->GetName();
  auto button = FItem->FindObject("../../../CaptionButtons/agents/" + name);
  auto menu = FItem->FindObject("../../../WindowMenu/agents/" + name);
  auto enabled = [](const IBOMObjectPtr& o) {
    auto agent = GetCCAgent(o);
    return agent && agent->IsEnabled();
  };
  IBOMObjectPtr source;
  if (enabled(button))
    source = button;
  else if (enabled(menu))
    source = menu;
  else
    source = button ? button : menu;
  if (!source) return {};
  auto agent = GetCCAgent(source);
  if (!agent) return {};
  std::string text = agent->GetParamString();
  if (text.empty()) return {};
  text.pop_back();  // the closing brace
  text += AgentExtraParams();
  Variant override;
  if (FItem->FindParam("params_to_override", override)) {
    const std::string extra = ParamValueText(override);
    // Only a balanced text: an unbalanced one would reach past the agent's own braces.
    if (BracesBalance(extra))
      text += extra;
    else
      ModelLog("ParamStrings", "params_to_override of " + FItem->GetPath() + " left out: unbalanced braces");
  }
  return text + "}";
}

std::string TParamStringItem::AgentString() {
  if (Is<THotKeysAgent>(FItem) && !FItem->ParamExists("Custom")) {
    std::string borrowed = BorrowedHotKeyString();
    if (!borrowed.empty()) return borrowed;
  }
  // The action adjusts the agent before its params are read.
  std::string params = AgentParams();
  return "{" + params + AgentExtraParams() + "}";
}

// ---- Actions ----

bool TParamStringItem::AcceptsAgent(const IBOMObjectPtr& agent) {
  if (IsKind(FItem, "RUNMACROACTION")) return agent && !agent->GetParamStr("macro_text").empty();
  return true;
}

void TParamStringItem::PrepareAgent(const IBOMObjectPtr&) {
  // Macro numbers are handed out by the center's macro plugin; nothing to adjust here.
}

std::string TParamStringItem::LocalizedParams() {
  if (!gSharingState) return BuildLocalizedParams();
  auto [at, added] = gSharingState->Localized.try_emplace(FItem->GetTypeName());
  if (added) at->second = BuildLocalizedParams();
  return at->second;
}

std::string TParamStringItem::BuildLocalizedParams() {
  const std::string key = "Action_" + FItem->GetTypeName() + "_LocalizedParams";
  if (!LanguageStringExists(key)) return {};
  const std::string list = GetLanguageString(key, std::string());
  TTwoArrayOfString pairs;
  if (SplitToNameValuePairs(list, pairs, ';', '=') <= 0) return {};
  std::string packed;
  for (const auto& pair : pairs) {
    if (pair[0].empty() && pair[1].empty()) continue;
    packed += PackStringPair(ExpandLanguageText(pair[0], false), ExpandLanguageText(pair[1], false));
  }
  return "\\localized_params={" + Hex(packed) + "}";
}

std::string TParamStringItem::ActionExtraParams() {
  const std::string type = FItem->GetTypeName();
  const auto& item = FItem;
  auto own = [&](const char* name, const Variant& def) { return ParamPair(name, ParamValueText(item->GetParam(name, def))); };
  if (type == "STAYONTOPACTION") return own("prevent_side_change", Variant(false));
  if (type == "ALTMINIMIZEACTION") {
    std::string out;
    for (const char* name : {"tray_icon_mode", "edge_icon_mode", "permanent_edge_icon", "use_large_icon",
                             "keep_icon_on_top", "save_icon_pos", "use_double_click"})
      out += own(name, Variant());
    out += own("prevent_restore", Variant(false));
    const bool custom = item->GetParamBool("use_custom_icon", false);
    out += std::string("\\use_custom_icon=") + (custom ? "-1" : "0");
    if (custom) out += ActionIconPairs(item);
    return out;
  }
  if (type == "CHANGEWINDOWICONACTION") return ActionIconPairs(item);
  if (type == "AEROSNAPACTION" || type == "SNAPWINDOWACTION") {
    auto snap = Option(item, "/Options/WindowSnapping");
    std::string out;
    if (!snap) return out;
    const char* const aero[] = {"use_preview", "preview_color", "preview_transparency_level"};
    const char* const classic[] = {"snap_to_borders", "snap_margin",  "snap_to_windows",      "from_inside",
                                   "snap_to_grid",    "grid_unit",    "snap_to_divider_rects"};
    if (type == "AEROSNAPACTION")
      for (const char* name : aero) out += OptionPairWhenPresent(snap, name);
    else
      for (const char* name : classic) out += OptionPairWhenPresent(snap, name);
    if (snap->GetParamBool("modifiers_enabled", false)) out += OptionPairWhenPresent(snap, "modifiers");
    return out;
  }
  if (type == "ALIGNWINDOWACTION") return OptionPair(item, "/Options/AlignWindow", "show_moving_tooltip", Variant("0"));
  if (type == "COPYPASTEACTION") return "\\operation_name=" + item->GetParamStr("operation_name");
  if (type == "MOVETOMONITORACTION") {
    std::string out = own("move_to_monitor_mode", Variant(1));
    if (Option(item, "/Options/MoveToMonitor")) {
      out += OptionPair(item, "/Options/MoveToMonitor", "compatibility_mode", Variant("0"));
      out += OptionPair(item, "/Options/MoveToMonitor", "move_mouse_to_window", Variant("0"));
      out += OptionPair(item, "/Options/MoveToMonitor", "modifiers", Variant(std::string()));
    }
    return out;
  }
  if (type == "QUICKSETTINGSACTION")
    return OptionPair(item, "/Options/HotKeys/QuickSettings", "hotkey", Variant(std::string()));
  if (type == "RESIZEWINDOWACTION") {
    auto options = Option(item, "/Options/ResizeAction");
    if (item->GetName() != "ResizeWindow" || !options) return {};
    std::string out;
    for (const char* name : {"standard_window_sizes", "show_current_size", "make_visible", "show_sizing_tooltip"})
      out += OptionPairWhenPresent(options, name);
    return out;
  }
  if (type == "SHELLEXECUTEACTION") {
    auto content = ContentOf(Option(item, "/Options/ShellExecute"));
    if (!content) return {};
    std::string out = "\\predefined={";
    for (int i = 0; i < content->GetCount(); ++i) {
      auto entry = content->GetItemAt(i);
      if (!entry) continue;
      out += "\\" + Hex(entry->GetName()) + "={" + ParamPair("filename", entry->GetParamStr("filename")) +
             ParamPair("path", entry->GetParamStr("path")) + ParamPair("params", entry->GetParamStr("params")) +
             ParamPair("show_command", ParamValueText(entry->GetParam("show_command", Variant("1")))) +
             ParamPair("verb", ParamValueText(entry->GetParam("verb", Variant("open")))) + "}";
    }
    return out + "}";
  }
  if (type == "SPECIALINACTIVESCROLLSPEEDACTION") return own("Speed", Variant("1"));
  if (type == "TRANSPARENTWINDOWACTION")
    return OptionPair(item, "/Options/TransparentWindow", "smooth_transparency", Variant("0"));
  if (type == "WINDOWROLLUPACTION") {
    auto options = Option(item, "/Options/WindowRollup");
    if (!options) return {};
    return OptionPair(item, "/Options/WindowRollup", "smooth_rollup", Variant("0")) +
           OptionPair(item, "/Options/WindowRollup", "rollup_to_navigation_bar", Variant("0"));
  }
  return {};
}

std::string TParamStringItem::ActionString() {
  return FItem->GetTypeName() + "{" + ParamPair("name", FItem->GetName()) +
         ParamPair("save_current_operation", ParamValueText(FItem->GetParam("save_current_operation", Variant(false)))) +
         LocalizedParams() + ActionExtraParams() + "}";
}

}  // namespace

ICCItemWithParamStringPtr GetParamStringItem(const IBOMObjectPtr& item) {
  return MakeItem(item);
}

ICCAgentPtr GetCCAgent(const IBOMObjectPtr& item) {
  if (!item || !(Is<TTrigger>(item) || Is<TAgent>(item))) return nullptr;
  return std::dynamic_pointer_cast<ICCAgent>(MakeItem(item));
}

ICCActionPtr GetCCAction(const IBOMObjectPtr& item) {
  if (!Is<TAction>(item)) return nullptr;
  return std::dynamic_pointer_cast<ICCAction>(MakeItem(item));
}

namespace {
std::mutex gMacroRegistrarLock;
TMacroRegistrar gMacroRegistrar;
}  // namespace

void SetMacroRegistrar(TMacroRegistrar registrar) {
  std::lock_guard lock(gMacroRegistrarLock);
  gMacroRegistrar = std::move(registrar);
}

TMacroRegistrar GetMacroRegistrar() {
  std::lock_guard lock(gMacroRegistrarLock);
  return gMacroRegistrar;
}

std::string ParamValueText(const Variant& value) {
  if (value.IsBoolean()) return value.AsBoolean() ? "True" : "False";
  return value.ToStringDef(std::string());
}

bool BracesBalance(const std::string& text) {
  int depth = 0;
  for (char c : text) {
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

std::string ParamPair(const std::string& name, const std::string& value) {
  const bool backslash = value.find('\\') != std::string::npos;
  const bool braces = value.find_first_of("{}") != std::string::npos;
  if ((backslash || braces) && !BracesBalance(value)) {
    ModelLog("ParamStrings", "the value of " + name + " was left out: its braces do not balance");
    return {};
  }
  // A value that already is one braced group travels as it is.
  if (backslash && !(value.front() == '{' && FindClosingBrace(value, 1) == value.size()))
    return "\\" + name + "={" + value + "}";
  return "\\" + name + "=" + value;
}

std::string AutomationRequestText(const std::string& actionName, const std::string& operationName,
                                  const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string text = "MESSAGEAGENT{" + ParamPair("action_name", actionName) + "\\action_kind=concrete" +
                     ParamPair("operation_name", operationName);
  for (const auto& [name, value] : extra) text += ParamPair(name, value);
  return text + "}";
}

std::string BuildBuiltInTriggerText(bool ruleSettings, bool quickSettings, bool reapplyHotKey,
                                    const std::string& hotKey) {
  std::string text;
  if (ruleSettings || quickSettings) {
    text += "\\trigger=RULESETTINGSWMTRIGGER{";
    if (ruleSettings) text += "\\agent={\\name=RuleSettings\\action_name=RuleSettings}";
    if (quickSettings) text += "\\agent={\\name=QuickSettings\\action_name=QuickSettings}";
    text += "}";
  }
  if (reapplyHotKey)
    text += "\\trigger=RULESETTINGSHKTRIGGER{\\name=HotKeys\\agent={\\name=REAPPLYRULE\\action_name=RuleSettings"
            "\\operation_name=REAPPLYRULE\\action_kind=concrete" +
            ParamPair("hotkey", hotKey) + "}}";
  return text;
}

void SetActionIconLoader(TActionIconLoader loader) {
  IconLoader() = std::move(loader);
}

std::string CustomAgentDefaultOperation(const std::string& actionName) {
  if (actionName == "TransparentWindow") return "TRANSPARENTON";
  if (actionName == "MirroringControl") return "MIRRORCONTROL";
  for (const char* name : {"AlignWindow", "ComboAction", "MoveToMonitor", "MoveToVirtualDesktop", "ResizeWindow",
                           "RunMacro", "ShellExecute"})
    if (actionName == name) return AsciiUpperCase(actionName);
  return {};
}

// ---- Rules ----

namespace {

void AppendPointer(std::string& out, const void* pointer) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[1 + 2 * sizeof(void*)];
  text[0] = '@';
  auto value = reinterpret_cast<uintptr_t>(pointer);
  for (size_t i = sizeof text; i-- > 1; value >>= 4) text[i] = kDigits[value & 15];
  out.append(text, sizeof text);
}

// A text with its length first, so that no text can pass for the end of another.
void AppendText(std::string& out, std::string_view text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
}

bool AppendFingerprint(std::string& out, const IBOMObjectPtr& object, int depth);

// The entries of a list: a template item by its address (it does not change), an item of the
// rule's own by its content. False when the list cannot be told apart from another.
bool AppendListFingerprint(std::string& out, const IBOMCollectionPtr& list, int depth) {
  auto* entries = dynamic_cast<TBOMSimpleCollection*>(list.get());
  if (!entries) return false;
  out += "[";
  for (int i = 0; i < entries->GetCount(); ++i) {
    if (IBOMObject* source = entries->PendingSourceAt(i))
      AppendPointer(out, source);
    else if (!AppendFingerprint(out, entries->ExistingItemAt(i), depth + 1))
      return false;
  }
  out += "]";
  return true;
}

// Everything of an object that a part of the rule string can read: its type, name and params
// (with their kinds), and its lists. False when the object cannot be told apart from another (a
// model nested beyond reason): its rule then shares nothing that depends on it.
bool AppendFingerprint(std::string& out, const IBOMObjectPtr& object, int depth) {
  if (depth > 64) return false;
  if (!object) {
    out += "~";
    return true;
  }
  out += "{";
  AppendText(out, object->GetTypeName());
  AppendText(out, object->GetName());
  for (const std::string& name : object->GetParamNames(0, 0)) {
    const Variant value = object->GetParam(name, Variant());
    AppendText(out, name);
    out += std::to_string(static_cast<int>(value.VarType())) + ";";
    AppendText(out, value.ToStringDef(std::string()));
  }
  if (!object->SubObjectsEmpty() && !AppendListFingerprint(out, object->GetSubObjects(), depth)) return false;
  out += "|";
  if (!object->ContentEmpty() && !AppendListFingerprint(out, object->GetContent(), depth)) return false;
  out += "}";
  return true;
}

}  // namespace

namespace {

// A part as a piece: one object for every equal part while a sharing lives.
// The skin a caption-button trigger names of its own (empty while it keeps the default skin), as
// its string sends it to the hook libraries.
std::string OwnButtonSkin(const IBOMObjectPtr& item) {
  if (!item || item->GetTypeName() != "CAPTIONBUTTONTRIGGER" || item->GetParamBool("use_default_skin", true)) return {};
  return item->GetParamStr("skin");
}

TRuleTextPiece MakePiece(std::string text, std::string skin = {}) {
  if (text.empty()) return nullptr;
  auto* state = gSharingState;
  if (!state) return std::make_shared<const TRuleText>(std::move(text), std::move(skin));
  if (auto found = state->Texts.find(text); found != state->Texts.end()) return found->second;
  auto piece = std::make_shared<const TRuleText>(std::move(text), std::move(skin));
  state->Texts.emplace(std::string_view(piece->Text), piece);
  return piece;
}

}  // namespace

TRuleTextPieces TWindowRule::BuildRuleString(std::string_view prefix) {
  struct TBuilding {
    TWindowRule* Outer;
    ~TBuilding() { gBuildingRule = Outer; }
  } building{gBuildingRule};
  gBuildingRule = this;
  TRuleTextPieces pieces;
  pieces.push_back(MakePiece(std::string(prefix) + "\\window_rule_name={" + StrToHex(GetName()) + "}"));
  auto* state = gSharingState;
  const char* const names[2] = {"actions", "triggers"};
  // A list the rule still shares whole with its template stands for the copy that reaching it
  // would make (the template does not change): while rules are prepared together, it is copied
  // only when its parts are not known yet.
  IBOMObject* const templates[2] = {state ? SharedTemplateList(names[0]) : nullptr,
                                    state ? SharedTemplateList(names[1]) : nullptr};
  // What the rule holds of its actions and triggers as loaded, before any part is built.
  IBOMObjectPtr lists[2];
  for (int k = 0; k < 2; ++k)
    if (!templates[k]) lists[k] = FindObject(names[k]);
  std::string context;
  auto appendList = [&context](IBOMObject* tmpl, const IBOMObjectPtr& list) {
    if (!tmpl) return AppendFingerprint(context, list, 0);
    AppendPointer(context, tmpl);
    return true;
  };
  const bool inContext = state && appendList(templates[0], lists[0]) && appendList(templates[1], lists[1]);
  if (inContext) {
    const size_t number = state->Contexts.try_emplace(std::move(context), state->Contexts.size()).first->second;
    context = "#" + std::to_string(number);
  }
  // True when every item of the list was a template item whose part is kept for sharing.
  auto append = [&](const IBOMObjectPtr& list, const char* key, bool needsContext,
                    TRuleStringSharing::TState::TIconCalls& icons) {
    auto content = ContentOf(list);
    if (!content) return true;
    bool allShared = true;
    // The icons the list's items name for this rule, each item's among them kept with its part.
    TRuleStringSharing::TState::TIconCalls* const outer = state ? state->Recording : nullptr;
    if (state) state->Recording = &icons;
    struct TRestore {
      TRuleStringSharing::TState* State;
      TRuleStringSharing::TState::TIconCalls* Outer;
      ~TRestore() {
        if (State) State->Recording = Outer;
      }
    } restore{state, outer};
    auto* entries = state ? dynamic_cast<TBOMSimpleCollection*>(content.get()) : nullptr;
    for (int i = 0; i < content->GetCount(); ++i) {
      std::string shareKey;
      IBOMObject* source = entries ? entries->PendingSourceAt(i) : nullptr;
      if (source && (!needsContext || inContext)) {
        shareKey = key;
        AppendPointer(shareKey, source);
        if (needsContext) shareKey += context;
        if (auto found = state->Parts.find(shareKey); found != state->Parts.end()) {
          if (found->second.Piece) pieces.push_back(found->second.Piece);
          ReplaySpecialIcons(*this, found->second.Icons);
          ++state->Reused;
          continue;
        }
      }
      const uint64_t sideEffects = state ? state->SideEffects : 0;
      const size_t firstIcon = icons.size();
      std::string part;
      std::string skin;
      auto object = content->GetItemAt(i);
      auto item = GetParamStringItem(object);
      if (item && item->IsEnabled()) {
        const std::string string = item->GetParamString();
        if (!string.empty()) part = std::string("\\") + key + "=" + string;
        skin = OwnButtonSkin(object);
      }
      TRuleTextPiece piece = MakePiece(std::move(part), std::move(skin));
      if (piece) pieces.push_back(piece);
      if (!shareKey.empty() && state->SideEffects == sideEffects)
        state->Parts.emplace(std::move(shareKey),
                             TRuleStringSharing::TState::TPart{
                                 std::move(piece), TRuleStringSharing::TState::TIconCalls(
                                                       icons.begin() + static_cast<std::ptrdiff_t>(firstIcon), icons.end())});
      else
        allShared = false;
    }
    return allShared;
  };
  const char* const keys[2] = {"action", "trigger"};
  for (int k = 0; k < 2; ++k) {
    const bool needsContext = k == 1;
    std::string listKey;
    if (templates[k] && (!needsContext || inContext)) {
      listKey = names[k];
      AppendPointer(listKey, templates[k]);
      if (needsContext) listKey += context;
      if (auto found = state->Lists.find(listKey); found != state->Lists.end()) {
        pieces.insert(pieces.end(), found->second.Pieces.begin(), found->second.Pieces.end());
        ReplaySpecialIcons(*this, found->second.Icons);
        state->Reused += found->second.Items;
        continue;
      }
    }
    if (templates[k]) lists[k] = FindObject(names[k]);
    const size_t first = pieces.size();
    auto content = ContentOf(lists[k]);
    TRuleStringSharing::TState::TIconCalls icons;
    const bool allShared = append(lists[k], keys[k], needsContext, icons);
    if (!listKey.empty() && allShared)
      state->Lists.emplace(std::move(listKey),
                           TRuleStringSharing::TState::TListParts{
                               TRuleTextPieces(pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end()),
                               content ? static_cast<size_t>(content->GetCount()) : 0, std::move(icons)});
  }
  return pieces;
}

TRuleTextPieces TWindowRule::BuildParameterPieces() {
  return BuildRuleString();
}

TRuleTextPieces TDefaultWindowRule::BuildParameterPieces() {
  if (!IsEnabled()) return {};
  return BuildRuleString("\\Enabled=" + StrToHex("1"));
}

const TRuleTextPieces& TWindowRule::GetParameterPieces() {
  if (!FParamStringCached) {
    FParamPieces = BuildParameterPieces();
    uint32_t crc = 0;
    for (const auto& piece : FParamPieces) crc = CombineCrc32(crc, piece->Crc, piece->Shift);
    FParamCrc = crc;
    FParamStringCached = true;
    GetSpecialIconsPiece();
  }
  return FParamPieces;
}

const TRuleTextPiece& TWindowRule::GetSpecialIconsPiece() {
  if (!FSpecialIcons.empty()) {
    std::string text = FSpecialIconsPiece ? FSpecialIconsPiece->Text + FSpecialIcons : std::move(FSpecialIcons);
    FSpecialIcons.clear();
    FSpecialIconsPiece = MakePiece(std::move(text));
  }
  return FSpecialIconsPiece;
}

std::string TWindowRule::GetParameterString() {
  std::string text;
  for (const auto& piece : GetParameterPieces())
    text += piece->Text;
  return text;
}

void TWindowRule::LoadSubObjects(const IHierStoragePtr& node) {
  // The parameters are loaded by now, so the rule knows whether it is enabled.
  if (TBOMObject::IsCenterBuild() && !NeedsSubObjects()) return;
  TEnabledItem::LoadSubObjects(node);
}

IBOMObject* TWindowRule::SharedTemplateList(const char* name) {
  // A list of the rule's content would be found first.
  if (!ContentEmpty()) return nullptr;
  const auto& list = SubObjectList();
  return list ? list->PendingSourceAt(list->IndexByKey(name)) : nullptr;
}

void TWindowRule::PrepareRule() {
  GetParameterPieces();
  for (const char* part : {"actions", "triggers"}) {
    // Never reached: nothing was made of it, so there is nothing to finalize or clear.
    if (SharedTemplateList(part)) {
      SubObjectList()->Delete(Variant(std::string(part)));
      continue;
    }
    auto object = FindChild(part);
    if (!object) continue;
    if (auto slave = Supports<IBOMObjectSlave>(object); slave && object->IsInitialized()) slave->Finalize();
    if (auto persist = Supports<IBOMPersistObject>(object)) persist->Clear();
    if (auto subObjects = GetSubObjects()) subObjects->Delete(Variant(std::string(part)));
  }
  ForgetPreparedCriterions();
  FPreparedCriterions = FindObject(ModelPaths::kRuleCriterions);
}

void TWindowRule::AddSpecialIcon(const std::string& key, uint32_t handle, std::shared_ptr<void> keeper,
                                 const std::string& pictures) {
  RecordSpecialIcon(key, handle, keeper, pictures);
  static constexpr char kHex[] = "0123456789ABCDEF";
  FSpecialIcons += key;
  FSpecialIcons += '=';
  // Pictures run to kilobytes and every rule of a template names the same ones: one pass, no copy.
  const auto hexDigit = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  if (!pictures.empty() && std::all_of(pictures.begin(), pictures.end(), hexDigit)) {
    FSpecialIcons += pictures;
    FSpecialIcons += ';';
    if (keeper) FSpecialIconKeepers.push_back(std::move(keeper));
    return;
  }
  for (int i = 0; i < 4; ++i) {
    const uint8_t byte = static_cast<uint8_t>(handle >> (8 * i));
    FSpecialIcons += kHex[byte >> 4];
    FSpecialIcons += kHex[byte & 15];
  }
  FSpecialIcons += ";";
  if (keeper) FSpecialIconKeepers.push_back(std::move(keeper));
}
