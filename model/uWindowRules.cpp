#include "model/uWindowRules.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "uicore/BOM_UI_Commands.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMContentItems.h"
#include "objectmodel/core/BOMPaths.h"
#include "objectmodel/core/BOMTemplates.h"
#include "support/Routines.h"
#include "support/XMLStorage.h"

namespace {

constexpr int kMaxOwnerWalk = 256;
constexpr char kSettingsWindow[] = "single_settings_window";
constexpr char kDetailsWindow[] = "rule_details_window";
constexpr const char* kPriorityCriteria[] = {"WINDOWCAPTIONCRITERION", "WINDOWCLASSNAMECRITERION",
                                             "WINDOWFILENAMECRITERION"};

std::string CommandName(const IUICommandPtr& command) {
  return command ? command->GetName() : std::string();
}

std::string RuleContext(const std::string& ruleName) {
  return "\\control={\\name=window_oneof/main_panel/readers/UIElement/converter\\context={\\params={"
         "\\UIElementName=BL/window_rules/" +
         ruleName + "}}}";
}

// A rule's name, switch and notes in the details window.
std::string RuleDetailsContext(const std::string& ruleName) {
  return "\\control={\\name=rule_panel/readers/UIElement/converter\\context={\\params={"
         "\\UIElementName=BL/window_rules/" +
         ruleName + "}}}";
}

// The default rule's editor: over the default rule, titled with its display name (its name is
// the model's, which the user never sees), and without a name field (the name is fixed).
std::string DefaultRuleContext() {
  std::string title = GetLanguageString("RSA_DefaultRuleName", "Default Settings");
  // The title goes into a context text: no character of that syntax.
  title.erase(std::remove_if(title.begin(), title.end(),
                             [](char c) { return c == '\\' || c == '{' || c == '}' || c == '='; }),
              title.end());
  return "\\control={\\name=window_oneof/main_panel/readers/UIElement/converter\\context={\\params={"
         "\\UIElementName=BL/DefaultWindowRule}}}"
         "\\control={\\name=window_oneof/main_panel\\context={\\params={\\RuleCaption=" +
         title +
         "}}}"
         "\\control={\\name=window_oneof/main_panel/window_rule_detail_panel/detailed_panel/"
         "window_rule_panel/name_row\\context={\\params={\\Visible=0}}}";
}

IBOMCollectionPtr ContentOf(const IBOMObjectPtr& object) {
  return object && !object->ContentEmpty() ? object->GetContent() : nullptr;
}

void DeleteListItem(const IBOMObjectPtr& list, const IBOMObjectPtr& item) {
  if (auto ui = Supports<IUIList>(list)) {
    if (auto element = Supports<IUIElement>(item)) {
      ui->DeleteItem(element);
      return;
    }
  }
  auto content = list->GetContent();
  for (int i = 0; i < content->GetCount(); ++i)
    if (content->GetItemAt(i).get() == item.get()) {
      content->Delete(Variant(i));
      return;
    }
}

void AddListItem(const IBOMObjectPtr& list, const IBOMObjectPtr& item) {
  auto ui = Supports<IUIList>(list);
  auto element = Supports<IUIElement>(item);
  if (ui && element)
    ui->AddItem(element);
  else
    list->GetContent()->Add(item);
}

}  // namespace

// ---- Shared routines ----

IBOMObjectPtr FindRulesRoot(const IBOMObjectPtr& object) {
  IBOMObjectPtr current = object;
  for (int step = 0; current && step < kMaxOwnerWalk; ++step) {
    if (current->GetTypeName() == ModelPaths::kRootName) return current;
    current = current->FindObject("..");
  }
  return object ? object->FindObject("/BL") : nullptr;
}

IRuleSettingsUIPtr FindRuleSettingsUI(const IBOMObjectPtr& object) {
  if (!object) return nullptr;
  auto ui = object->FindObject("/UI");
  if (auto settings = std::dynamic_pointer_cast<IRuleSettingsUI>(ui)) return settings;
  const auto& adapt = ModelServices().RuleSettingsUIOf;
  return ui && adapt ? adapt(ui) : nullptr;
}

// The target may be a window's copy of the model, which shows its items and parts only when they
// are asked for by name or through the list: they are looked up that way, never in its collections.
void CopyElementSettings(const IBOMObjectPtr& source, const IBOMObjectPtr& target, const IBOMObjectPtr& shape) {
  if (!source || !target || source.get() == target.get()) return;
  // A window's copy names only the params it changed itself; the shape names the others.
  std::vector<std::string> names = source->GetParamNames(0, 0);
  if (shape)
    for (const std::string& name : shape->GetParamNames(0, 0))
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  for (const std::string& name : names) {
    if (name == "name" || !source->ParamExists(name)) continue;
    if (!source->IsParamStored(name) && target->ParamExists(name)) continue;
    Variant value;
    source->FindParam(name, value);
    if (!target->ParamExists(name))
      target->AddParam(name, value, source->GetParamFlags(name));
    else
      target->SetParam(name, value);
  }
  auto theirs = Supports<IUIList>(source);
  auto mine = Supports<IUIList>(target);
  if (theirs && mine) {
    for (int i = mine->GetItemCount() - 1; i >= 0; --i) {
      auto item = mine->GetItem(Variant(i));
      if (!item) continue;
      if (auto counterpart = theirs->GetItem(Variant(item->GetName()))) {
        const auto shapeList = shape ? Supports<IUIList>(shape) : nullptr;
        CopyElementSettings(counterpart, item, shapeList ? shapeList->GetItem(Variant(item->GetName())) : nullptr);
      } else {
        DeleteListItem(target, item);
      }
    }
    for (int i = 0; i < theirs->GetItemCount(); ++i) {
      auto item = theirs->GetItem(Variant(i));
      if (!item || mine->GetItem(Variant(item->GetName()))) continue;
      if (auto copy = item->Clone("")) AddListItem(target, copy);
    }
  }
  // A window's copy makes the copies of its parts only when they are asked for by name: their names
  // come from the shape then.
  const IBOMObjectPtr& parts = shape ? shape : source;
  if (parts->SubObjectsEmpty()) return;
  auto subObjects = parts->GetSubObjects();
  for (int i = 0; i < subObjects->GetCount(); ++i) {
    auto partShape = subObjects->GetItemAt(i);
    if (!partShape) continue;
    auto item = shape ? source->FindObject(partShape->GetName()) : partShape;
    if (!item || !Supports<IUIElement>(item)) continue;
    IBOMObjectPtr counterpart =
        target->SubObjectsEmpty() ? nullptr : target->GetSubObjects()->GetItemByName(item->GetName());
    if (!counterpart) {
      // Not a list item of the same name: only the target's part answers.
      counterpart = target->FindObject(item->GetName());
      if (counterpart && mine && mine->GetItem(Variant(item->GetName())).get() == counterpart.get()) counterpart.reset();
    }
    if (counterpart) CopyElementSettings(item, counterpart, shape ? partShape : nullptr);
  }
}

void PrepareConfigurationFolder(const std::string& programFolder, const std::string& configFolder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (programFolder.empty() || configFolder.empty()) return;
  if (fs::equivalent(fs::path(programFolder), fs::path(configFolder), error)) return;
  static constexpr const char* kFiles[] = {"VirtualDesktops.ini", "MultiMonitorSettings.ini",
                                           "MirroringSettings.ini", "RecentFolders.ini",
                                           ModelPaths::kRulesFileName, "Options.ini",
                                           "UIPreferences.ini"};
  for (const char* file : kFiles) {
    const fs::path from = fs::path(programFolder) / file;
    const fs::path to = fs::path(configFolder) / file;
    if (!fs::exists(from, error) || fs::exists(to, error)) continue;
    // skip_existing: a file that appeared meanwhile is never overwritten.
    fs::copy_file(from, to, fs::copy_options::skip_existing, error);
  }
}

// ---- TWindowRule ----

TWindowRule::TWindowRule() {
  FTypeName = "WINDOWRULE";
  FElementName = "window_rule";
}

void TWindowRule::ApplyTemplateNamed(const char* templateName) {
  ApplyPredefinedTemplate(*this, templateName);
}

IBOMObjectPtr TWindowRule::Clone(std::string_view prefix) {
  TExactCloneScope exact;
  return TEnabledItem::Clone(prefix);
}

void TWindowRule::ApplyPredefinedStructure() {
  ApplyTemplateNamed("WindowRulePredefinedStructure");
}

IBOMObjectPtr TWindowRule::Criterions() {
  if (auto kept = FPreparedCriterions.lock()) return kept;
  return FindObject(ModelPaths::kRuleCriterions);
}

const TWrittenChildren& TWindowRule::WrittenCriteria(TWrittenChildren& scratch) {
  if (FPreparedCriterions.expired()) return scratch = GetWrittenChildren(Criterions());
  if (!FWrittenCriteriaKept) {
    FWrittenCriteria = GetWrittenChildren(Criterions());
    FWrittenCriteriaKept = true;
  }
  return FWrittenCriteria;
}

void TWindowRule::ForgetPreparedCriterions() {
  FPreparedCriterions.reset();
  FWrittenCriteria.clear();
  FWrittenCriteriaKept = false;
}

struct TWindowRule::TMatcher {
  uint64_t Services = 0;
  uint64_t Order = 0;  // the priority order it was built under, 0 for none
  bool Enabled = false;
  int Weight = 0;
  // The enabled conditions, each with its enabled criteria (a condition without one never
  // matches and is left out); a condition of another kind is asked itself.
  std::vector<std::vector<TPreparedCriterion>> Conditions;
  std::vector<IConditionPtr> OtherConditions;
  // The criteria of the default condition that order rules of equal weight.
  bool HasCriterions = false;
  struct TPriority {
    bool Present = false;
    TPreparedCriterion Criterion;
  } Priority[std::size(kPriorityCriteria)];
  bool HasItemIndex = false;
  int ItemIndex = 0;
};

namespace {

// The criteria of a condition as matching reads them; false when one of them is of another kind.
bool PrepareCondition(const IBOMObjectPtr& condition, std::vector<TPreparedCriterion>& criteria) {
  auto list = condition->FindObject("criterions");
  if (!list || list->ContentEmpty()) return true;
  auto content = list->GetContent();
  for (int i = 0; i < content->GetCount(); ++i) {
    auto item = content->GetItemAt(i);
    auto* criterion = dynamic_cast<TCriterion*>(item.get());
    if (!criterion) {
      if (Supports<ICriterion>(item)) return false;
      continue;
    }
    const TPreparedCriterion& prepared = criterion->Prepared();
    if (prepared.Enabled) criteria.push_back(prepared);
  }
  return true;
}

}  // namespace

namespace {

std::atomic<uint64_t> gMatcherBuilds{0};
std::atomic<uint64_t> gLastOrder{0};
thread_local uint64_t tCurrentOrder = 0;

}  // namespace

TWindowRule::TPriorityOrder::TPriorityOrder() : FPrevious(tCurrentOrder) {
  tCurrentOrder = ++gLastOrder;
}

TWindowRule::TPriorityOrder::~TPriorityOrder() {
  tCurrentOrder = FPrevious;
}

uint64_t TWindowRule::MatcherBuilds() {
  return gMatcherBuilds.load();
}

const TWindowRule::TMatcher& TWindowRule::Matcher() {
  const uint64_t services = ModelServices().Generation;
  // Outside an initialized tree a change does not reach the rule: it is prepared for each use,
  // except within one priority order, which changes nothing.
  if (FMatcher && FMatcher->Services == services && (FActive || (tCurrentOrder && FMatcher->Order == tCurrentOrder)))
    return *FMatcher;
  ++gMatcherBuilds;
  auto m = std::make_shared<TMatcher>();
  m->Services = services;
  m->Order = tCurrentOrder;
  m->Enabled = IsEnabled();
  if (auto content = ContentOf(FindChild("conditions"))) {
    for (int i = 0; i < content->GetCount(); ++i) {
      auto item = content->GetItemAt(i);
      auto* condition = dynamic_cast<TCondition*>(item.get());
      if (!condition) {
        if (auto other = Supports<ICondition>(item)) m->OtherConditions.push_back(other);
        continue;
      }
      if (!condition->IsEnabled()) continue;
      std::vector<TPreparedCriterion> criteria;
      if (!PrepareCondition(item, criteria))
        m->OtherConditions.push_back(Supports<ICondition>(item));
      else if (!criteria.empty())
        m->Conditions.push_back(std::move(criteria));
    }
  }
  if (auto criterions = Criterions()) {
    m->HasCriterions = true;
    if (auto content = ContentOf(criterions))
      for (int i = 0; i < content->GetCount(); ++i)
        if (auto criterion = content->ItemSupports<ICriterion>(i)) m->Weight += criterion->GetWeight();
    for (size_t k = 0; k < std::size(kPriorityCriteria); ++k) {
      auto item = criterions->FindObject(kPriorityCriteria[k]);
      if (auto* criterion = dynamic_cast<TCriterion*>(item.get())) {
        m->Priority[k].Present = true;
        m->Priority[k].Criterion = criterion->Prepared();
      }
    }
  }
  Variant index;
  if (FindParam(ModelPaths::kItemIndex, index)) {
    m->HasItemIndex = true;
    m->ItemIndex = index.ToIntegerDef(0);
  }
  FMatcher = std::move(m);
  return *FMatcher;
}

bool TWindowRule::MatchesPrepared(const TMatcher& rule, const TModelWindowInfo& info) {
  for (const auto& criteria : rule.Conditions) {
    bool all = true;
    for (const auto& criterion : criteria)
      if (!criterion.Matches(info)) {
        all = false;
        break;
      }
    if (all) return true;
  }
  for (const auto& condition : rule.OtherConditions)
    if (condition && condition->IsEnabled() && condition->Matches(info)) return true;
  return false;
}

int TWindowRule::ComparePrepared(const TMatcher& mine, const TMatcher& theirs) {
  const int d = theirs.Weight - mine.Weight;
  if (d != 0) return d;
  if (mine.HasCriterions && theirs.HasCriterions) {
    for (size_t k = 0; k < std::size(kPriorityCriteria); ++k) {
      const auto& own = mine.Priority[k];
      if (!own.Present || own.Criterion.Weight == 0) continue;
      const auto& other = theirs.Priority[k];
      const int c = own.Criterion.CompareText(other.Present ? other.Criterion.StoredText : std::string());
      if (c != 0) return c;
    }
  }
  if (mine.HasItemIndex && theirs.HasItemIndex) return mine.ItemIndex - theirs.ItemIndex;
  return 0;
}

void TWindowRule::NotifyChanged(const std::string& path, IBOMObject* source, const Variant& value,
                                IBOMObject* sender, const std::string& senderName) {
  FMatcher.reset();
  ForgetPreparedCriterions();
  TEnabledItem::NotifyChanged(path, source, value, sender, senderName);
}

void TWindowRule::AfterInit() {
  FMatcher.reset();
  TEnabledItem::AfterInit();
}

void TWindowRule::Done() {
  FMatcher.reset();
  ForgetPreparedCriterions();
  TEnabledItem::Done();
}

bool TWindowRule::Matches(const TModelWindowInfo& info) {
  return MatchesPrepared(Matcher(), info);
}

std::function<bool(const TModelWindowInfo&)> TWindowRule::WindowTest() {
  if (dynamic_cast<TDefaultWindowRule*>(this)) return {};
  Matcher();
  std::shared_ptr<const TMatcher> matcher = FMatcher;
  if (!matcher || !matcher->OtherConditions.empty()) return {};
  for (const auto& criteria : matcher->Conditions)
    for (const auto& criterion : criteria)
      if (criterion.Kind == TPreparedCriterion::Other) return {};
  return [matcher](const TModelWindowInfo& info) { return matcher->Enabled && MatchesPrepared(*matcher, info); };
}

int TWindowRule::GetWeight() {
  return Matcher().Weight;
}

int TWindowRule::ComparePriority(const IWindowRulePtr& other) {
  auto* rule = dynamic_cast<TWindowRule*>(other.get());
  return rule ? ComparePriorityWith(*rule) : 0;
}

int TWindowRule::ComparePriorityWith(TWindowRule& rule) {
  // Held: preparing the other rule may prepare this one again when it is the same rule.
  Matcher();
  const auto mine = FMatcher;
  rule.Matcher();
  const auto theirs = rule.FMatcher;
  return ComparePrepared(*mine, *theirs);
}

std::string TWindowRule::GetMultiSelectionCaption() {
  return ModelLanguageText("WRL_MultiSelectionName");
}

void TWindowRule::CopySettingsFrom(const IUIElementPtr& target, const IBOMObjectPtr& sourceRule) {
  if (!target || !sourceRule) return;
  auto clone = sourceRule->Clone("");
  if (!clone) return;
  for (const char* part : {"actions", "triggers"})
    CopyElementSettings(clone->FindObject(part), target->FindObject(part));
  // A window's copy of the source clones as it was saved: its edits live in the copies of its parts,
  // which show them when asked through the copy itself. They are copied over the saved settings,
  // the clone naming the parts.
  if (std::dynamic_pointer_cast<IUITransaction>(sourceRule))
    for (const char* part : {"actions", "triggers"})
      CopyElementSettings(sourceRule->FindObject(part), target->FindObject(part), clone->FindObject(part));
  auto root = sourceRule->FindObject("/");
  if (!root) return;
  if (auto window = root->GetParam("WindowObject").AsIntf<IBOMObject>())
    window->Notify(6, 0, target->GetName());
}

void TWindowRule::CopySettingsFromPath(const IUIElementPtr& target, const std::string& path) {
  if (!target) return;
  CopySettingsFrom(target, target->FindObject(path));
}

void TWindowRule::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TEnabledItem::UpdateCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  const std::string name = CommandName(command);
  if (name != "RestoreToDefault" && name != "CopyRuleSettings") return;
  auto root = FindRulesRoot(Self());
  auto rules = root ? Supports<IUIElement>(root->FindObject("window_rules")) : nullptr;
  if (rules) rules->UpdateCommand(command, target ? target : SelfElement());
}

void TWindowRule::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TEnabledItem::HandleCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  const std::string name = CommandName(command);
  if (name == "EditListItem") {
    EditRule(command, target);
  } else if (name == "ShowRuleDetails") {
    ShowDetails(command, target);
  } else if (name == "UpdateCriterions") {
    UpdateCriterions(command, target);
  } else if (name == "StoreContext" || name == "RestoreContext") {
    if (!target) return;
    if (auto list = Supports<IUIElement>(target->FindObject(ModelPaths::kRuleCriterions)))
      list->HandleCommand(command, list);
  } else if (name == "RestoreToDefault" || name == "OnCreate") {
    // "OnCreate" arrives before the new rule joins the list: the list (its target) leads to the root.
    const IUIElementPtr into = name == "OnCreate" ? SelfElement() : target;
    auto root = FindRulesRoot(name == "OnCreate" && target ? IBOMObjectPtr(target) : IBOMObjectPtr(into));
    auto source = root ? root->FindObject(ModelPaths::kDefaultRuleName) : nullptr;
    if (!into || !source || source.get() == static_cast<IBOMObject*>(into.get())) return;
    CopySettingsFrom(into, source);
    command->SetResult(UI_RESULT_HANDLED);
  } else if (name == "CopyRuleSettings") {
    if (!target) return;
    const std::string source = command->GetParamStr("SourceRuleName");
    if (source.empty() || source == target->GetName()) return;
    auto root = FindRulesRoot(target);
    auto rule = root ? root->FindObject(std::string("window_rules/") + source) : nullptr;
    if (!rule) return;
    CopySettingsFrom(target, rule);
    command->SetResult(UI_RESULT_HANDLED);
  }
}

void VerifyRules(const IUICommandPtr& command, const IBOMObjectPtr& element) {
  if (!command || !element || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  IUIListPtr rules;
  if (element->GetTypeName() == "WINDOWRULES") rules = Supports<IUIList>(element);
  for (const char* path : {"window_rules", "BL/window_rules"})
    if (!rules) rules = Supports<IUIList>(element->FindObject(path));
  for (int i = 0; rules && i < rules->GetItemCount(); ++i) {
    const IUIElementPtr rule = rules->GetItem(Variant(i));
    if (!rule) continue;
    // The list keeps names unique, but a name typed into the editor may be blank.
    if (!TrimText(rule->GetName()).empty()) continue;
    command->AddParam("Message", Variant(GetLanguageString("WRL_EmptyRuleName", "A window rule needs a name.")), 0);
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  VerifyCaptionPatterns(command, element);
}

void TWindowRule::UpdateCriterions(const IUICommandPtr& command, const IUIElementPtr& target) {
  const IUIElementPtr rule = target ? target : SelfElement();
  if (auto list = Supports<IUIElement>(rule->FindObject(ModelPaths::kRuleCriterions)))
    list->HandleCommand(command, list);
  std::string icon;
  auto record = command->GetParam("WindowHandle").AsIntf<TWindowInfoObject>();
  if (record && record->Info.Wnd != 0 && record->Info.Wnd != static_cast<uintptr_t>(-1))
    if (const auto& reference = ModelServices().WindowIconReference) icon = reference(record->Info.Wnd);
  if (icon.empty())
    if (auto ui = rule->FindObject("/UI")) icon = ui->GetParamStr("EmptyRuleIcon");
  if (!icon.empty()) rule->SetParam("IconValue", Variant(icon));
  command->SetResult(UI_RESULT_HANDLED);
}

void TWindowRule::EditRule(const IUICommandPtr& command, const IUIElementPtr& target) {
  const IUIElementPtr rule = target ? target : SelfElement();
  // A rule in a window's edit buffer has no "/UI" of its own: the model's root has it.
  auto ui = FindRuleSettingsUI(rule);
  if (!ui) ui = FindRuleSettingsUI(Self());
  if (!ui) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  const std::string name = rule->GetName();
  if (ui->ShowWindowInstance(std::string(kSettingsWindow) + "_" + name)) {
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  const std::string context = GetTypeName() == "DEFAULTWINDOWRULE" ? DefaultRuleContext() : RuleContext(name);
  const bool opened = ui->OpenSettingsWindow(kSettingsWindow, name, rule->FindObject("/"), context, nullptr);
  command->SetResult(opened ? UI_RESULT_HANDLED : UI_RESULT_CANCELLED);
}

void TWindowRule::ShowDetails(const IUICommandPtr& command, const IUIElementPtr& target) {
  const IUIElementPtr rule = target ? target : SelfElement();
  auto ui = FindRuleSettingsUI(rule);
  if (!ui) ui = FindRuleSettingsUI(Self());
  // The default rule has no name or notes of its own to show.
  if (!ui || rule->GetTypeName() != "WINDOWRULE") {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  const std::string name = rule->GetName();
  if (ui->ShowWindowInstance(std::string(kDetailsWindow) + "_" + name)) {
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  const bool opened = ui->OpenSettingsWindow(kDetailsWindow, name, rule->FindObject("/"), RuleDetailsContext(name), nullptr);
  command->SetResult(opened ? UI_RESULT_HANDLED : UI_RESULT_CANCELLED);
}

// ---- TDefaultWindowRule ----

TDefaultWindowRule::TDefaultWindowRule() {
  FTypeName = "DEFAULTWINDOWRULE";
  AddParam("NeedAfterChangeNotifications", Variant(true), 0);
}

bool TDefaultWindowRule::CanChangeName(std::string_view newName) {
  // Rules, the center and the stored file find the default rule by its name.
  return newName == ModelPaths::kDefaultRuleName && TWindowRule::CanChangeName(newName);
}

void TDefaultWindowRule::ApplyPredefinedStructure() {
  ApplyTemplateNamed("DefaultWindowRule");
}

void TDefaultWindowRule::DescendantParamChanged(const IUIElementPtr& element, const std::string& path,
                                                IBOMObject* source, const std::string& forwarderName,
                                                IBOMObject* forwarder, const Variant& oldValue) {
  TWindowRule::DescendantParamChanged(element, path, source, forwarderName, forwarder, oldValue);
  const std::string full = (!path.empty() && path.front() == '/') ? path : "/" + path;
  const size_t at = full.rfind("/params/");
  if (!source || at == std::string::npos) return;
  const std::string param = ExtractPathTail(full);
  Variant newValue;
  if (!source->IsParamStored(param) || !source->FindParam(param, newValue)) return;
  const std::string relative = full.substr(1, at == 0 ? 0 : at - 1);
  auto root = FindRulesRoot(Self());
  auto rules = ContentOf(root ? root->FindObject("window_rules") : nullptr);
  if (!rules) return;
  for (int i = 0; i < rules->GetCount(); ++i) {
    auto rule = rules->GetItemAt(i);
    auto object = rule ? rule->FindObject(relative) : nullptr;
    Variant current;
    if (object && object->FindParam(param, current) && !::ValuesDiffer(current, oldValue))
      object->SetParam(param, newValue);
  }
}

// ---- TWindowRules ----

TWindowRules::TWindowRules() {
  FTypeName = "WINDOWRULES";
  FElementName = "window_rules";
  FContentType = "WINDOWRULE";
  FContentElementName = "window_rule";
  AddParam("new_window_rule_prefix", Variant(std::string("Window rule")), 0);
}

namespace {
thread_local TPreparedRulePool* gOfferedRules = nullptr;

// An element that reads other files may load differently although its own text is the same.
bool ReadsOtherFiles(const std::string& storedText) {
  return storedText.find("partial_load") != std::string::npos || storedText.find("ownstorage") != std::string::npos;
}
}  // namespace

void TWindowRules::LoadContent(const IHierStoragePtr& node) {
  if (!TBOMObject::IsCenterBuild()) {
    TModelBaseObject::LoadContent(node);
    return;
  }
  struct TStoredRule {
    std::string Name;
    std::string Text;
  };
  std::vector<TStoredRule> stored;
  std::vector<IBOMObjectPtr> takenOver;
  std::string others;
  TPreparedRulePool* pool = gOfferedRules;
  ForEachStoredContentItem(node, GetContentElementName(), [&](const IHierStoragePtr& child) {
    TStoredRule rule{GetParamText(*child, "name", std::string()), child->GetXML()};
    IBOMObjectPtr taken;
    if (pool && !rule.Name.empty() && !ReadsOtherFiles(rule.Text) && !GetContent()->GetItemByName(rule.Name))
      taken = pool->Take(rule.Text);
    if (taken)
      takenOver.push_back(taken);
    else
      others += rule.Text;
    stored.push_back(std::move(rule));
  });
  if (takenOver.empty()) {
    TModelBaseObject::LoadContent(node);
  } else {
    // The changed rules load as before, from their own elements; the rules taken over join them
    // and the list is put back in the file's order (the order breaks ties of priority).
    auto rest = std::make_shared<TXMLStorage>();
    if (!others.empty() && rest->LoadFromString("<" + GetElementName() + "><content>" + others + "</content></" +
                                                 GetElementName() + ">"))
      TModelBaseObject::LoadContent(rest);
    auto list = GetContent();
    for (const auto& rule : takenOver) list->Add(rule);
    for (const auto& rule : stored)
      if (auto item = list->GetItemByName(rule.Name)) list->MoveItem(item.get(), list->GetCount() - 1);
  }
  auto list = GetContent();
  for (auto& rule : stored)
    if (auto item = std::dynamic_pointer_cast<TWindowRule>(list->GetItemByName(rule.Name)))
      item->SetStoredText(std::move(rule.Text));
}

// ---- TPreparedRulePool ----

void TPreparedRulePool::TakeFrom(const IBOMObjectPtr& rulesRoot) {
  auto rules = rulesRoot ? rulesRoot->FindObject("window_rules") : nullptr;
  if (!rules || rules->ContentEmpty()) return;
  auto content = rules->GetContent();
  for (int i = content->GetCount(); i-- > 0;) {
    auto rule = std::dynamic_pointer_cast<TWindowRule>(content->GetItemAt(i));
    if (!rule || rule->IsInitialized() || !rule->CanBeTakenOver()) continue;
    FRules.emplace(rule->GetStoredText(), rule);
    content->Delete(Variant(i));
  }
}

IBOMObjectPtr TPreparedRulePool::Take(const std::string& storedText) {
  auto found = FRules.find(storedText);
  if (found == FRules.end()) return nullptr;
  IBOMObjectPtr rule = std::move(found->second);
  FRules.erase(found);
  return rule;
}

TPreparedRuleOffer::TPreparedRuleOffer(TPreparedRulePool& pool) : FPrevious(gOfferedRules) {
  gOfferedRules = &pool;
}

TPreparedRuleOffer::~TPreparedRuleOffer() {
  gOfferedRules = FPrevious;
}

TPreparedRulePool* TPreparedRuleOffer::Current() {
  return gOfferedRules;
}

IUIListPtr TWindowRules::GetEditedList(const IUIElementPtr& target) {
  // A window's copy of the list edits the copy: the model changes only when it commits. The target
  // is that copy (adding) or one of its rules (deleting, copying), whose owner is the copy.
  if (Supports<IUITransaction>(target)) {
    if (target->GetTypeName() == FTypeName) return Supports<IUIList>(target);
    if (auto copy = Supports<IUIList>(target->FindObject(".."))) return copy;
  }
  if (auto list = Supports<IUIList>(FindObject(ModelPaths::kRuleList))) return list;
  return SelfRef<IUIList>(this);
}

std::string TWindowRules::GetNewItemBaseName() {
  return GetParamStr("new_window_rule_prefix", "Window rule");
}

std::string TWindowRules::GetMultiSelectionCaption() {
  return ModelLanguageText("WRL_MultiSelectionName");
}

void TWindowRules::GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info) {
  auto item = list ? list->GetItem(Variant(index)) : nullptr;
  if (!item) return;
  FillCriterionKeywords(item->GetName(), SearchedCriterions(*this, item, ModelPaths::kRuleCriterions), info);
}

void TWindowRules::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TModelBaseObject::UpdateCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  const std::string name = CommandName(command);
  const bool isRule = target && target->GetTypeName() == "WINDOWRULE";
  if (name == "RestoreToDefault" || name == "ShowRuleDetails") {
    command->SetEnabled(isRule);
  } else if (name == "CopyRuleSettings") {
    auto list = GetEditedList(target);
    command->SetEnabled(isRule && list && list->GetItemCount() > 1);
  } else {
    return;
  }
  command->SetResult(UI_RESULT_HANDLED);
}

void TWindowRules::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  // A new rule in its own settings window replaces the plain list addition of the base.
  if (command && CommandName(command) == "AddListItem" && command->ParamExists("AutoOpenWindow") &&
      command->GetResult() == UI_RESULT_NOT_HANDLED) {
    AddRuleInOwnWindow(command);
    return;
  }
  TModelBaseObject::HandleCommand(command, target);
}

void TWindowRules::AddRuleInOwnWindow(const IUICommandPtr& command) {
  auto list = GetEditedList(nullptr);
  const std::string base = command->GetParamStr("BaseName", GetNewItemBaseName());
  const std::string name = list->MakeUniqueItemName(base, command->GetParamInt("FirstIndex", 1), " ",
                                                    command->GetParamBool("AddFirstIndex", true));
  auto ui = FindRuleSettingsUI(Self());
  if (!ui) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  if (ui->ShowWindowInstance(std::string(kSettingsWindow) + "_" + name)) {
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  const std::string context = RuleContext(name) +
                              "\\control={\\name=window_oneof/main_panel/window_rule_detail_panel/detailed_panel"
                              "\\context={\\params={\\CurrentChild=window_rule_panel}}}";
  const bool opened = ui->OpenSettingsWindow(
      kSettingsWindow, name, FindObject("/"), context, [&name](const IUIElementPtr& transactionRoot) {
        auto rules = transactionRoot ? transactionRoot->FindElement("BL/window_rules") : nullptr;
        return rules && RunAddListItemCommand(&name, rules, false) != nullptr;
      });
  command->SetResult(opened ? UI_RESULT_HANDLED : UI_RESULT_CANCELLED);
}

void TWindowRules::RefreshRuleRefs() {
  const int count = ContentList() ? ContentList()->GetCount() : 0;
  bool same = FRuleRefs.size() == static_cast<size_t>(count);
  for (int i = 0; same && i < count; ++i) same = ContentList()->ItemPointerAt(i) == FRuleRefs[static_cast<size_t>(i)].Item.get();
  if (same) return;
  FRuleRefs.clear();
  for (int i = 0; i < count; ++i) {
    auto item = ContentList()->GetItemAt(i);
    auto* rule = dynamic_cast<TWindowRule*>(item.get());
    FRuleRefs.push_back({std::move(item), rule});
  }
}

IWindowRulePtr TWindowRules::FindBestRule(const TModelWindowInfo& info) {
  IWindowRulePtr best;
  if (ContentEmpty()) return best;
  RefreshRuleRefs();
  // The best rule and what was prepared of it, held: preparing a rule outside an initialized
  // tree replaces what it prepared before.
  TWindowRule* bestRule = nullptr;
  std::shared_ptr<const TWindowRule::TMatcher> bestMatcher;
  for (const auto& ref : FRuleRefs) {
    if (!ref.Rule) {
      // Another kind of rule is asked itself.
      auto rule = Supports<IWindowRule>(ref.Item);
      if (!rule || !rule->IsEnabled() || !rule->Matches(info)) continue;
      if (!best || best->ComparePriority(rule) > 0) best = rule, bestRule = nullptr, bestMatcher.reset();
      continue;
    }
    const auto& m = ref.Rule->Matcher();
    if (!m.Enabled || !TWindowRule::MatchesPrepared(m, info)) continue;
    bool better = !best;
    if (!better && bestRule) better = TWindowRule::ComparePrepared(*bestMatcher, m) > 0;
    // The list holds the rule: the pointer shares its ownership.
    IWindowRulePtr rule(ref.Item, static_cast<IWindowRule*>(ref.Rule));
    if (!better && !bestRule) better = best->ComparePriority(rule) > 0;
    if (!better) continue;
    bestRule = ref.Rule;
    bestMatcher = ref.Rule->FMatcher;
    best = std::move(rule);
  }
  return best;
}

// ---- TVelmoraWindows ----

TVelmoraWindows::TVelmoraWindows() {
  FTypeName = ModelPaths::kRootName;
  FElementName = ModelPaths::kRootName;
  FName = ModelPaths::kRootName;
  CreateSubObject("WINDOWRULES", "window_rules");
  CreateSubObject("DEFAULTWINDOWRULE", ModelPaths::kDefaultRuleName);
}

void TVelmoraWindows::ClearChanged() {
  FWritten = true;
  if (FNotifyCenter) {
    FNotifyCenter = false;
    const auto& notify = ModelServices().NotifyCenterRulesSaved;
    if (notify && notify() == TCenterNotifyResult::Failed)
      ModelLog("SaveSettings", "the center could not be told that the window rules were saved");
  }
  TModelBaseObject::ClearChanged();
}

void TVelmoraWindows::UpdateCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TModelBaseObject::UpdateCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  if (CommandName(command) == "SaveSettings") {
    command->SetEnabled(target && target->IsChanged());
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  if (auto rules = Supports<IUIElement>(FindObject("window_rules"))) rules->UpdateCommand(command, target);
}

void TVelmoraWindows::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TModelBaseObject::HandleCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED) return;
  if (CommandName(command) != "SaveSettings") {
    if (auto rules = Supports<IUIElement>(FindObject("window_rules"))) rules->HandleCommand(command, target);
    return;
  }
  FNotifyCenter = !command->ParamExists("no_center_notify");
  const bool notifyHere = FNotifyCenter;
  const bool written = SaveRules();
  // A save that did not reach the disk is not reported as done, and tells nobody.
  FNotifyCenter = false;
  if (!written) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  command->SetResult(UI_RESULT_HANDLED);
  if (!notifyHere) command->AddParam("reload_flags", Variant(std::string()), 0);
}

bool TVelmoraWindows::SaveRules() {
  if (!HasOwnStorage())
    AddParam("OwnStorageFileName", Variant(std::string(ModelPaths::kRulesFileName)), 0);
  FWritten = false;
  Save(nullptr);
  return FWritten;
}

void RegisterWindowRuleClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TWindowRule>("WINDOWRULE");
    RegisterObjectClass<TWindowRules>("WINDOWRULES");
    RegisterObjectClass<TDefaultWindowRule>("DEFAULTWINDOWRULE");
  });
}

void RegisterVelmoraWindowsClass() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterObjectClass<TVelmoraWindows>(ModelPaths::kRootName); });
}
