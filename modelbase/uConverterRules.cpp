#include "modelbase/uConverterRules.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "uicore/BOM_UI_Classes.h"
#include "uicore/BOM_UI_Objects.h"
#include "objectmodel/core/BOMPaths.h"
#include "objectmodel/MultiLanguages.h"
#include "modelbase/uAgents.h"
#include "support/AnsiCodePage.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"
#include "support/XMLStorage.h"

#ifdef _WIN32
#include <windows.h>

#include "support/RegistryRoutines.h"
#endif

namespace {

constexpr char kDefaultRulesFile[] = "res:iniresource/ConfigUpgrade.ini";
constexpr char kUndefined[] = "-undefined-";
// Rules that apply other rules (by name, or through lists) nest no deeper than this, so that a
// rule naming one of its own ancestors cannot recurse without end.
constexpr int kMaxApplyDepth = 64;

IBOMObjectPtr GRules;
std::string GRulesFile = kDefaultRulesFile;
thread_local int GApplyDepth = 0;

class TApplyDepthGuard {
 public:
  TApplyDepthGuard() { ++GApplyDepth; }
  ~TApplyDepthGuard() { --GApplyDepth; }
  TApplyDepthGuard(const TApplyDepthGuard&) = delete;
  TApplyDepthGuard& operator=(const TApplyDepthGuard&) = delete;
  bool TooDeep() const { return GApplyDepth > kMaxApplyDepth; }
};

std::string Text(const Variant& value) {
  return value.ToStringDef();
}

// The items of a list as they are now: rules may add or delete items while a list is walked.
std::vector<IBOMObjectPtr> Snapshot(const IBOMCollectionPtr& list) {
  std::vector<IBOMObjectPtr> items;
  if (!list) return items;
  items.reserve(static_cast<size_t>(list->GetCount()));
  for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetItemAt(i));
  return items;
}

// Removes a content item the way the model does (finalized, reported); a plain list delete for
// objects of other kinds.
void DeleteContentItemOf(const IBOMObjectPtr& owner, const std::string& name) {
  if (auto model = std::dynamic_pointer_cast<TBOMObject>(owner)) {
    model->DeleteContentItem(Variant(name));
    return;
  }
  if (auto content = owner->GetContent()) content->Delete(Variant(name));
}

void AddContentItemTo(const IBOMObjectPtr& owner, const IBOMObjectPtr& item) {
  if (auto model = std::dynamic_pointer_cast<TBOMObject>(owner))
    model->AddContentItem(item);
  else if (auto content = owner->GetContent())
    content->Add(item);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// The value of an attribute of an XML node, when the node has it.
bool FindNodeAttribute(IHierStorage& node, const std::string& name, std::string& value) {
  const int count = node.GetParamCount();
  for (int i = 0; i < count; ++i) {
    if (node.GetParamName(i) == name) {
      value = node.GetParamValueByIndex(i, TXmlValue());
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- TRule ----

TRule::TRule() {
  FTypeName = "Rule";
  FElementName = "Rule";
  DeclareStored("TargetObject", Variant(std::string()));
}

void TRule::DeclareStored(std::string_view name, const Variant& value) {
  AddParam(name, value, BOM_PARAM_STORED);
}

std::string TRule::ParamText(std::string_view name, const std::string& def) const {
  return Text(GetParam(name, Variant(def)));
}

void TRule::Apply(const IHierStoragePtr&, const IBOMObjectPtr&) {}

IBOMObjectPtr TRule::GetCurrentObject() {
  return nullptr;
}

void TRule::Init(const IBOMObjectOwnerPtr& owner) {
  TBOMObject::Init(owner);
  FConverter = nullptr;
  if (auto subObjects = GetSubObjects())
    FConverter = Supports<IUIDataConverter>(subObjects->GetItemByName("converter"));
}

void TRule::Done() {
  FConverter = nullptr;
  TBOMObject::Done();
}

Variant TRule::ConvertValue(const Variant& value) {
  if (!FConverter) return value;
  Variant result;
  FConverter->Convert(value, result);
  return result;
}

std::string TRule::ExpandRuleMacros(std::string_view text) const {
  std::string result;
  size_t position = 0;
  while (position < text.size()) {
    const size_t open = text.find('%', position);
    if (open == std::string_view::npos) {
      result.append(text.substr(position));
      break;
    }
    result.append(text.substr(position, open - position));
    const size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) {
      result.append(text.substr(open));
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (name.empty())
      result.push_back('%');
    else
      result.append(ParamText(name));
    position = close + 1;
  }
  return result;
}

IBOMObjectPtr TRule::ResolveRulePath(const IBOMObjectPtr& element, std::string_view path) {
  IBOMObjectPtr current = element;
  IBOMObjectOwnerPtr cursor = GetOwner();
  while (current && path.substr(0, 2) == ".." && (path.size() == 2 || path[2] == '/')) {
    auto slave = Supports<IBOMObjectSlave>(cursor);
    cursor = slave ? slave->GetOwner() : nullptr;
    auto rule = Supports<IRule>(cursor);
    current = rule ? rule->GetCurrentObject() : nullptr;
    path.remove_prefix(path.size() > 2 ? 3 : 2);
  }
  return current ? current->FindObject(path) : nullptr;
}

IConfigConverterPtr TRule::FindConfigConverter() const {
  return FindOwnerSupporting<IConfigConverter>(Self());
}

IBOMObjectPtr TRule::GetTargetObject(const IBOMObjectPtr& element) {
  if (!element) return nullptr;
  std::string path = ParamText("TargetObject");
  if (path.size() >= 2 && path.front() == '%' && path.back() == '%' && path.find('%', 1) == path.size() - 1)
    path = ParamText(std::string_view(path).substr(1, path.size() - 2));
  IBOMObjectPtr object = element->FindObject(path);
  if (!object) throw ERuleAbort();
  return object;
}

bool TRule::ReadSourceValue(const IHierStoragePtr& node, const std::string& path,
                            const IBOMObjectPtr& element, std::string& text) {
  if (path.size() >= 2 && path.front() == '%' && path.back() == '%') {
    Variant value;
    if (!FindParam(std::string_view(path).substr(1, path.size() - 2), value)) return false;
    text = Text(value);
    return true;
  }
  if (element && StartsWithNoCase(path, "BOM:")) {
    const std::string rest = ExpandRuleMacros(std::string_view(path).substr(4));
    const size_t slash = rest.rfind('/');
    if (slash == std::string::npos) return false;
    const IBOMObjectPtr object = ResolveRulePath(element, std::string_view(rest).substr(0, slash));
    Variant value;
    if (!object || !object->FindParam(std::string_view(rest).substr(slash + 1), value)) return false;
    text = Text(value);
    return true;
  }
  if (!node) return false;
  std::string selection = path;
  std::string attribute;
  const size_t last = selection.find_last_of("[]@/=");
  const bool byAttribute = last != std::string::npos && selection[last] == '@';
  if (byAttribute) {
    attribute = selection.substr(last + 1);
    selection.erase(last);
    if (!selection.empty() && selection.back() == '/') selection.pop_back();
  }
  const IHierStoragePtr found = selection.empty() ? node : node->FindChild(selection);
  if (!found) return false;
  std::string raw;
  if (byAttribute) {
    if (!FindNodeAttribute(*found, attribute, raw)) return false;
  } else {
    raw = found->GetValue();
  }
  // The documents these rules read keep their texts as UTF-8; a text that is no valid UTF-8 was
  // decoded already (the text form of a document is decoded when it is read).
  const std::wstring wide = UTF8Decode(raw);
  text = wide.empty() && !raw.empty() ? raw : WideToAnsiText(wide);
  return true;
}

// ---- TRuleListRule ----

TRuleListRule::TRuleListRule() {
  FTypeName = "RuleList";
  FContentElementName = "Rule";
  DeclareStored("SourcePath", Variant(std::string()));
  DeclareStored("Interactive", Variant(0));
}

void TRuleListRule::Init(const IBOMObjectOwnerPtr& owner) {
  TRule::Init(owner);
  FConfigConverter = FindConfigConverter();
}

void TRuleListRule::Done() {
  FConfigConverter.reset();
  TRule::Done();
}

bool TRuleListRule::QueryContinue() {
  auto converter = FConfigConverter.lock();
  return !converter || converter->QueryContinue();
}

int TRuleListRule::ApplySubRules(const IHierStoragePtr& node, const IBOMObjectPtr& target) {
  for (const IBOMObjectPtr& item : Snapshot(GetContent())) {
    auto rule = Supports<IRule>(item);
    if (!rule) continue;
    if (FCurrentIndex != -1) rule->AddParam("ObjectIndex", Variant(FCurrentIndex), BOM_PARAM_STORED);
    try {
      rule->Apply(node, target);
    } catch (const std::exception&) {
      // A rule that fails, or finds no target, has no effect; the list goes on.
    }
    if (!QueryContinue()) return RULE_RESULT_CANCELLED;
  }
  return RULE_RESULT_PROCESSED;
}

int TRuleListRule::ProcessXmlItem(const IHierStoragePtr& item, const IUIListPtr& list, int resolution,
                                  bool interactive) {
  auto converter = FConfigConverter.lock();
  std::string name;
  FindNodeAttribute(*item, "name", name);
  if (interactive && converter && converter->GetOnProcessItem()) {
    std::string displayName;
    if (!FindNodeAttribute(*item, "DisplayName", displayName)) displayName = "'" + name + "'";
    converter->GetOnProcessItem()(*converter, displayName);
  }
  int result = RULE_RESULT_PROCESSED;
  const auto reportProcessed = [&] {
    if (interactive && converter && converter->GetOnItemProcessed())
      converter->GetOnItemProcessed()(*converter, result);
  };
  try {
    IUIElementPtr existing = list->GetItem(Variant(name));
    IUIElementPtr target;
    if (!existing) {
      target = RunAddListItemCommand(&name, list, false);
    } else {
      if (resolution == RULE_CONFLICT_ASK)
        resolution = converter && converter->GetOnResolveConflict()
                         ? converter->GetOnResolveConflict()(*converter, name)
                         : RULE_CONFLICT_REPLACE;
      switch (resolution) {
        case RULE_CONFLICT_CANCEL:
        case RULE_CONFLICT_ASK:
          result = RULE_RESULT_CANCELLED;
          break;
        case RULE_CONFLICT_SKIP:
          result = RULE_RESULT_SKIPPED;
          break;
        case RULE_CONFLICT_RENAME:
          target = RunAddListItemCommand(&name, list, true);
          break;
        default:
          target = existing;
          break;
      }
    }
    if (target && ApplySubRules(item, target) == RULE_RESULT_CANCELLED) result = RULE_RESULT_CANCELLED;
  } catch (const std::exception&) {
    reportProcessed();
    throw;
  }
  reportProcessed();
  return result;
}

void TRuleListRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  TApplyDepthGuard depth;
  if (depth.TooDeep()) return;
  const IUIListPtr list = Supports<IUIList>(GetTargetObject(element));
  if (!list || !node) return;
  const bool interactive = GetParam("Interactive", Variant(false)).ToBooleanDef(false);
  const std::string mode = ParamText("ConflictResolution");
  int resolution = RULE_CONFLICT_REPLACE;
  if (SameTextAscii(mode, "Ask"))
    resolution = RULE_CONFLICT_ASK;
  else if (SameTextAscii(mode, "Rename"))
    resolution = RULE_CONFLICT_RENAME;
  else if (SameTextAscii(mode, "Skip"))
    resolution = RULE_CONFLICT_SKIP;

  const std::string source = ParamText("SourcePath");
  if (source.find('*') != std::string::npos) {
    const int count = node->GetChildCount(source);
    for (int i = 0; i < count && QueryContinue(); ++i) {
      const IHierStoragePtr item = node->GetChild(source, i);
      if (item && ProcessXmlItem(item, list, resolution, interactive) == RULE_RESULT_CANCELLED) break;
    }
    return;
  }
  const IHierStoragePtr item = source.empty() ? node : node->FindChild(source);
  if (item && resolution == RULE_CONFLICT_REPLACE) ApplySubRules(item, list);
}

// ---- TRuleListForBOMRule ----

TRuleListForBOMRule::TRuleListForBOMRule() {
  FTypeName = "RuleListForBOM";
}

int TRuleListForBOMRule::ApplyRecursively(const IHierStoragePtr& node, const IBOMObjectPtr& item, int depth) {
  if (!item || depth > kMaxApplyDepth) return RULE_RESULT_PROCESSED;
  if (ApplySubRules(node, item) == RULE_RESULT_CANCELLED) return RULE_RESULT_CANCELLED;
  for (const IBOMObjectPtr& child : Snapshot(item->GetSubObjects()))
    if (ApplyRecursively(node, child, depth + 1) == RULE_RESULT_CANCELLED) return RULE_RESULT_CANCELLED;
  for (const IBOMObjectPtr& child : Snapshot(item->GetContent()))
    if (ApplyRecursively(node, child, depth + 1) == RULE_RESULT_CANCELLED) return RULE_RESULT_CANCELLED;
  return RULE_RESULT_PROCESSED;
}

void TRuleListForBOMRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  TApplyDepthGuard depth;
  if (depth.TooDeep()) return;
  FCurrentObject = element;
  const auto restore = [this] {
    FCurrentObject.reset();
    FCurrentIndex = -1;
  };
  try {
    const std::string source = ParamText("SourcePath");
    if (source.size() >= 2 && source.compare(source.size() - 2, 2, "/*") == 0) {
      const IBOMObjectPtr list =
          ResolveRulePath(element, ExpandRuleMacros(source.substr(0, source.size() - 2)));
      if (list) {
        const bool recursively = ParamExists("ApplyRecursively");
        const std::vector<IBOMObjectPtr> items = Snapshot(list->GetContent());
        for (size_t i = 0; i < items.size(); ++i) {
          FCurrentIndex = static_cast<int>(i);
          const int result =
              recursively ? ApplyRecursively(node, items[i], 0) : ApplySubRules(node, items[i]);
          if (result == RULE_RESULT_CANCELLED) break;
        }
      }
    } else if (element) {
      if (IBOMObjectPtr object = element->FindObject(source)) ApplySubRules(node, object);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- TApplyRuleRule, TConfigConverter ----

TApplyRuleRule::TApplyRuleRule() {
  FTypeName = "ApplyRule";
  DeclareStored("SourcePath", Variant(std::string()));
  DeclareStored("RuleName", Variant(std::string()));
}

void TApplyRuleRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  TApplyDepthGuard depth;
  if (depth.TooDeep()) return;
  const IRulePtr rule = Supports<IRule>(FindObject(ParamText("RuleName")));
  // A rule that names itself would apply itself for ever.
  if (!rule || rule.get() == static_cast<IRule*>(this)) return;
  IHierStoragePtr source = node;
  if (const std::string sourcePath = ParamText("SourcePath"); !sourcePath.empty()) {
    source = node ? node->FindChild(sourcePath) : nullptr;
    if (!source) return;
  }
  rule->Apply(source, GetTargetObject(element));
}

TConfigConverter::TConfigConverter() {
  FTypeName = "ConfigConverter";
  FContentType.clear();
  FContentElementName.clear();
  AddParam("Canceled", Variant(false), 0);
}

bool TConfigConverter::QueryContinue() {
  if (!FOnQueryContinue || FOnQueryContinue(*this)) return true;
  SetParam("Canceled", Variant(true));
  return false;
}

void TConfigConverter::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  TApplyRuleRule::Apply(node, element);
  if (GetParam("Canceled", Variant(false)).ToBooleanDef(false) || !element) return;
  Variant version;
  if (!FindParam("version", version)) return;
  const std::string versionPath = ParamText("VersionObject");
  const IBOMObjectPtr versionObject = element->FindObject(versionPath);
  if (!versionObject) return;
  // Added when missing: an object left without a version would be upgraded again at every load.
  versionObject->AddParam("version", version, BOM_PARAM_STORED | BOM_PARAM_ATTRIBUTE);
  // The upgraded file must be saved: left unsaved, the next load upgrades it again, and a rule that
  // changed something outside the file (the registry) would apply a second time. The version
  // object and the objects on the way to it are marked, since the caller saves by the file's object.
  for (size_t slash = versionPath.find('/'); slash != std::string::npos; slash = versionPath.find('/', slash + 1))
    if (const IBOMObjectPtr step = element->FindObject(versionPath.substr(0, slash)))
      step->SetParam("Changed", Variant(true));
  versionObject->SetParam("Changed", Variant(true));
}

// ---- rule types ----

TSimpleRule::TSimpleRule() {
  FTypeName = "SimpleRule";
  DeclareStored("SourcePath", Variant(std::string()));
  DeclareStored("TargetParam", Variant(std::string()));
}

void TSimpleRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  const IBOMObjectPtr target = GetTargetObject(element);
  if (!target) return;
  const bool ensure = ParamExists("EnsureTargetParamPresence");
  const std::string targetParam = ParamText("TargetParam");
  if (!ensure && !target->ParamExists(targetParam)) return;
  std::string text;
  if (!ReadSourceValue(node, ParamText("SourcePath"), element, text)) return;
  const Variant value = ConvertValue(Variant(text));
  if (value.IsEmpty()) return;
  try {
    if (ensure)
      target->AddParam(targetParam, value, BOM_PARAM_STORED);
    else
      target->SetParam(targetParam, value);
  } catch (const std::exception&) {
  }
}

TMultiArgRule::TMultiArgRule() {
  FTypeName = "MultiArgRule";
  DeclareStored("SourceCount", Variant(0));
  DeclareStored("TargetParam", Variant(std::string()));
}

void TMultiArgRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  const IBOMObjectPtr target = GetTargetObject(element);
  Variant targetParam;
  if (!target || !FindParam("TargetParam", targetParam) || !target->ParamExists(Text(targetParam))) return;
  const int count = std::clamp(GetParam("SourceCount", Variant(0)).ToIntegerDef(0), 0, kMaxSources);
  Variant::Array sources;
  sources.reserve(static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) {
    std::string text;
    if (!ReadSourceValue(node, ParamText("SourcePath" + std::to_string(i)), element, text)) return;
    sources.emplace_back(text);
  }
  if (!FConverter) return;
  Variant result;
  FConverter->Convert(Variant(std::move(sources)), result);
  if (result.IsEmpty()) return;
  try {
    target->SetParam(Text(targetParam), result);
  } catch (const std::exception&) {
  }
}

TSplitterRule::TSplitterRule() {
  FTypeName = "SplitterRule";
  FContentElementName = "Rule";
  DeclareStored("SourcePath", Variant(std::string()));
  DeclareStored("Delimiters", Variant(std::string(";")));
  DeclareStored("SplitterType", Variant(std::string("Iterator")));
  DeclareStored("TokenParamPrefix", Variant(std::string("SplitterToken")));
}

void TSplitterRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  const IBOMObjectPtr target = GetTargetObject(element);
  std::string text;
  if (!ReadSourceValue(node, ParamText("SourcePath"), element, text)) return;
  const std::string delimiters = ParamText("Delimiters", ";");
  TOneArrayOfString pieces;
  const int count = SplitOutsideBraces(text, pieces, delimiters.empty() ? ';' : delimiters.front(), false);
  if (count <= 0) pieces.clear();
  std::vector<Variant> values;
  for (const std::string& piece : pieces) {
    Variant converted = ConvertValue(Variant(piece));
    values.push_back(converted.IsEmpty() ? Variant(piece) : std::move(converted));
  }
  const bool tokenizer = SameTextAscii(ParamText("SplitterType", "Iterator"), "Tokenizer");
  const std::string prefix = ParamText("TokenParamPrefix", "SplitterToken");
  for (const IBOMObjectPtr& item : Snapshot(GetContent())) {
    auto rule = Supports<IRule>(item);
    if (!rule) continue;
    try {
      if (tokenizer) {
        for (size_t i = 0; i < values.size(); ++i)
          rule->AddParam(prefix + std::to_string(i + 1), values[i], 0);
        rule->Apply(node, target);
      } else {
        for (const Variant& value : values) {
          rule->AddParam(prefix, value, 0);
          rule->Apply(node, target);
        }
      }
    } catch (const std::exception&) {
    }
  }
}

TAddObjectRule::TAddObjectRule() {
  FTypeName = "AddObjectRule";
}

void TAddObjectRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  const auto list = Supports<IUIElement>(GetTargetObject(element));
  if (!list) return;
  // The inherited rule must target the new object itself.
  const Variant targetObject = GetParam("TargetObject", Variant(std::string()));
  SetParam("TargetObject", Variant(std::string()));
  struct TRestore {
    TAddObjectRule* Rule;
    Variant Value;
    ~TRestore() { Rule->SetParam("TargetObject", Value); }
  } restore{this, targetObject};
  const IUIElementPtr added = RunAddListItemCommand(nullptr, list, false);
  if (!added) return;
  TSimpleRule::Apply(node, added);
  auto converter = FindConfigConverter();
  if (converter && converter->GetOnConfirmNewObject() &&
      !converter->GetOnConfirmNewObject()(*converter, added))
    RunDeleteListItemCommand(list, added);
}

TMultiTargetRule::TMultiTargetRule() {
  FTypeName = "MultiTargetRule";
  DeclareStored("TargetObjectWithContent", Variant(std::string()));
}

void TMultiTargetRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  if (!element) return;
  const std::string owner = ParamText("TargetObjectWithContent");
  const IBOMObjectPtr list = element->FindObject(owner);
  if (!list) return;
  for (const IBOMObjectPtr& item : Snapshot(list->GetContent())) {
    SetParam("TargetObject", Variant(owner + "/" + item->GetName()));
    TSimpleRule::Apply(node, element);
  }
}

TDeleteObjectRule::TDeleteObjectRule() {
  FTypeName = "DeleteObjectRule";
}

void TDeleteObjectRule::Apply(const IHierStoragePtr&, const IBOMObjectPtr& element) {
  if (!element) return;
  const std::string name = ParamText("SourcePath");
  const IBOMCollectionPtr subObjects = element->GetSubObjects();
  if (const IBOMObjectPtr item = subObjects ? subObjects->GetItemByName(name) : nullptr) {
    if (auto slave = Supports<IBOMObjectSlave>(item); slave && slave->IsInitialized()) slave->Finalize();
    subObjects->Delete(Variant(name));
    return;
  }
  if (auto content = element->GetContent(); content && content->GetItemByName(name))
    DeleteContentItemOf(element, name);
}

TDeleteAllObjectsRule::TDeleteAllObjectsRule() {
  FTypeName = "DeleteAllObjectsRule";
}

void TDeleteAllObjectsRule::Apply(const IHierStoragePtr&, const IBOMObjectPtr& element) {
  if (!element) return;
  const IBOMObjectPtr list = element->FindObject(ParamText("SourcePath"));
  if (!list) return;
  const std::string className = ParamText("class_name");
  const std::vector<IBOMObjectPtr> items = Snapshot(list->GetContent());
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (className.empty() || className == (*it)->GetTypeName()) DeleteContentItemOf(list, (*it)->GetName());
}

TCopyBOMObjectRule::TCopyBOMObjectRule() {
  FTypeName = "CopyBOMObjectRule";
}

void TCopyBOMObjectRule::Apply(const IHierStoragePtr&, const IBOMObjectPtr& element) {
  if (!element) return;
  const IBOMObjectPtr source = element->FindObject(ParamText("SourcePath"));
  const IBOMObjectPtr target = ResolveRulePath(element, ParamText("TargetObject"));
  if (!source || !target) return;
  if (IBOMObjectPtr copy = source->Clone("")) AddContentItemTo(target, copy);
}

TCopyCollectionsParamsRule::TCopyCollectionsParamsRule() {
  FTypeName = "CopyCollectionsParamsRule";
}

void TCopyCollectionsParamsRule::Apply(const IHierStoragePtr&, const IBOMObjectPtr& element) {
  if (!element) return;
  const IBOMObjectPtr source = ResolveRulePath(element, ParamText("SourcePath", kUndefined));
  const IBOMObjectPtr target = element->FindObject(ParamText("TargetObject", kUndefined));
  if (!source || !target || target->ContentEmpty()) return;
  const std::string paramName = ParamText("ParamName", kUndefined);
  const IBOMCollectionPtr sourceItems = source->GetContent();
  for (const IBOMObjectPtr& item : Snapshot(target->GetContent())) {
    const IBOMObjectPtr match = sourceItems ? sourceItems->GetItemByName(item->GetName()) : nullptr;
    if (match) item->SetParam(paramName, match->GetParam(paramName, Variant()));
  }
}

TConditionalRule::TConditionalRule() {
  FTypeName = "ConditionalRule";
}

void TConditionalRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  TApplyDepthGuard depth;
  if (depth.TooDeep()) return;
  std::string text;
  if (!ReadSourceValue(node, ParamText("SourcePath"), element, text)) return;
  Variant expected;
  if (!FindParam("ValueToCheck", expected) || text == Text(expected)) ApplySubRules(node, element);
}

TCopyToRegistryRule::TCopyToRegistryRule() {
  FTypeName = "CopyToRegistryRule";
  DeclareStored("SourcePath", Variant(std::string()));
  DeclareStored("TargetParam", Variant(std::string()));
}

void TCopyToRegistryRule::Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) {
  Variant key;
  Variant valueName;
  if (!FindParam("TargetObject", key) || !FindParam("TargetParam", valueName)) return;
  std::string text;
  if (!ReadSourceValue(node, ParamText("SourcePath"), element, text)) return;
#ifdef _WIN32
  RegistryWriteBool(HKEY_CURRENT_USER, ExpandLanguageText(Text(key), false), Text(valueName), text != "0");
#endif
}

std::string RebuildRegistrySubParams(const std::string& value,
                                     const std::function<void(std::string& key, std::string& value)>& edit) {
  TOneArrayOfString items;
  if (SplitOutsideBraces(value, items, ';', false) <= 0) return std::string();
  std::string result;
  for (const std::string& item : items) {
    TTwoArrayOfString pairs;
    SplitToNameValuePairs(item, pairs, '\\', '=');
    for (auto& pair : pairs) {
      if (pair[0].empty() && pair[1].empty()) continue;  // a piece without "="
      std::string key = pair[0];
      std::string text = pair[1];
      edit(key, text);
      // The splitter took the braces off such values; without them the list would not read back.
      const bool needsBraces = text.find_first_of("\\;{}") != std::string::npos;
      result += "\\" + key + "=" + (needsBraces ? "{" + text + "}" : text);
    }
    result += ";";
  }
  return result;
}

// Rewrites the sub-parameters of the current user's registry value named by the rule's
// "SourceObject" (key) and "SourceParam" (value); nothing when the value is absent or empty.
static void EditRegistrySubParams(const TRule& rule,
                                  const std::function<void(std::string& key, std::string& value)>& edit) {
  Variant keyName;
  Variant valueName;
  if (!rule.FindParam("SourceObject", keyName) || !rule.FindParam("SourceParam", valueName)) return;
#ifdef _WIN32
  const std::string key = ExpandLanguageText(Text(keyName), false);
  std::string value;
  if (!RegistryReadString(HKEY_CURRENT_USER, key, Text(valueName), value) || value.empty()) return;
  RegistryWriteString(HKEY_CURRENT_USER, key, Text(valueName), RebuildRegistrySubParams(value, edit));
#else
  (void)edit;
#endif
}

TChangeRegistrySubParamValueRule::TChangeRegistrySubParamValueRule() {
  FTypeName = "ChangeRegistrySubParamValueRule";
  for (const char* name : {"SourcePath", "SourceObject", "SourceParam", "SourceSubParam", "ValueToCheck",
                           "ValueToSet", "ValueToSetElse"})
    DeclareStored(name, Variant(std::string()));
}

void TChangeRegistrySubParamValueRule::Apply(const IHierStoragePtr&, const IBOMObjectPtr&) {
  const std::string subParam = ParamText("SourceSubParam");
  const std::string check = ParamText("ValueToCheck");
  const std::string set = ParamText("ValueToSet");
  const std::string setElse = ParamText("ValueToSetElse");
  EditRegistrySubParams(*this, [&](std::string& name, std::string& text) {
    // A value that is one of the results already was mapped by an earlier run: mapping it again
    // would turn it into the other one.
    if (name == subParam && text != set && text != setElse) text = text == check ? set : setElse;
  });
}

TChangeRegistrySubParamRule::TChangeRegistrySubParamRule() {
  FTypeName = "ChangeRegistrySubParamRule";
  for (const char* name : {"SourcePath", "SourceObject", "SourceParam", "SourceSubParam", "TargetSubParam"})
    DeclareStored(name, Variant(std::string()));
}

void TChangeRegistrySubParamRule::Apply(const IHierStoragePtr&, const IBOMObjectPtr&) {
  const std::string subParam = ParamText("SourceSubParam");
  const std::string targetSubParam = ParamText("TargetSubParam");
  EditRegistrySubParams(*this, [&](std::string& name, std::string&) {
    if (name == subParam) name = targetSubParam;
  });
}

TUpdateSlideshowScreenSaverRule::TUpdateSlideshowScreenSaverRule() {
  FTypeName = "UpdateSlideshowScreenSaver";
}

TUpdateHighestUsedIdRule::TUpdateHighestUsedIdRule() {
  FTypeName = "UpdateHighestUsedId";
}

TRunMacroSubagentLagParamIntoDelaySubagentObject::TRunMacroSubagentLagParamIntoDelaySubagentObject() {
  FTypeName = "RunMacroSubagentLagParamIntoDelaySubagentObject";
}

void TRunMacroSubagentLagParamIntoDelaySubagentObject::Apply(const IHierStoragePtr&,
                                                             const IBOMObjectPtr& element) {
  if (!element) return;
  const IBOMObjectPtr agents = element->FindObject("agents");
  if (!agents || agents->GetTypeName() != "COMBOAGENTS" || agents->ContentEmpty()) return;
  // Each pass removes the delay of one sub-agent, so the loop ends after at most one pass per agent.
  for (;;) {
    IBOMObjectPtr macro;
    for (const IBOMObjectPtr& item : Snapshot(agents->GetContent())) {
      if (Text(item->GetParam("action_name", Variant())) == "RunMacro" && item->ParamExists("lag_interval")) {
        macro = item;
        break;
      }
    }
    if (!macro) break;
    const int index = macro->GetParam("item_index", Variant(-1)).ToIntegerDef(-1);
    if (index == -1) {
      DeleteContentItemOf(agents, macro->GetName());
      continue;
    }
    const bool enabled = macro->GetParam("lag_enabled", Variant(false)).ToBooleanDef(false);
    const int lag = macro->GetParam("lag_interval", Variant(0)).ToIntegerDef(0);
    macro->DeleteParam("lag_enabled");
    macro->DeleteParam("lag_interval");
    if (lag == 0) continue;
    for (const IBOMObjectPtr& item : Snapshot(agents->GetContent())) {
      const int itemIndex = item->GetParam("item_index", Variant(-1)).ToIntegerDef(-1);
      if (itemIndex != -1 && itemIndex >= index) item->SetParam("item_index", Variant(itemIndex + 1));
    }
    const IBOMObjectPtr delay = CreateBOMObject("agent", NewGuidString());
    if (!delay) break;
    delay->AddParam("Enabled", Variant(enabled), BOM_PARAM_STORED);
    delay->AddParam("action_name", Variant(std::string("Delay")), BOM_PARAM_STORED);
    delay->AddParam("lag_enabled", Variant(true), BOM_PARAM_STORED);
    delay->AddParam("lag_interval", Variant(lag), BOM_PARAM_STORED);
    delay->AddParam("item_index", Variant(index), BOM_PARAM_STORED);
    delay->AddParam("native_element", Variant(true), BOM_PARAM_STORED);
    AddContentItemTo(agents, delay);
  }
}

// ---- the upgrade ----

void RegisterConfigUpgradeRuleClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TRule>("Rule");
    RegisterObjectClass<TSimpleRule>("SimpleRule");
    RegisterObjectClass<TRuleListRule>("RuleList");
    RegisterObjectClass<TApplyRuleRule>("ApplyRule");
    RegisterObjectClass<TMultiArgRule>("MultiArgRule");
    RegisterObjectClass<TConfigConverter>("ConfigConverter");
    RegisterObjectClass<TSplitterRule>("SplitterRule");
    RegisterObjectClass<TAddObjectRule>("AddObjectRule");
    RegisterObjectClass<TRuleListForBOMRule>("RuleListForBOM");
    RegisterObjectClass<TMultiTargetRule>("MultiTargetRule");
    RegisterObjectClass<TDeleteObjectRule>("DeleteObjectRule");
    RegisterObjectClass<TDeleteAllObjectsRule>("DeleteAllObjectsRule");
    RegisterObjectClass<TCopyBOMObjectRule>("CopyBOMObjectRule");
    RegisterObjectClass<TCopyCollectionsParamsRule>("CopyCollectionsParamsRule");
    RegisterObjectClass<TConditionalRule>("ConditionalRule");
    RegisterObjectClass<TCopyToRegistryRule>("CopyToRegistryRule");
    RegisterObjectClass<TChangeRegistrySubParamValueRule>("ChangeRegistrySubParamValueRule");
    RegisterObjectClass<TChangeRegistrySubParamRule>("ChangeRegistrySubParamRule");
    RegisterObjectClass<TUpdateSlideshowScreenSaverRule>("UpdateSlideshowScreenSaver");
    RegisterObjectClass<TUpdateHighestUsedIdRule>("UpdateHighestUsedId");
    RegisterObjectClass<TRunMacroSubagentLagParamIntoDelaySubagentObject>(
        "RunMacroSubagentLagParamIntoDelaySubagentObject");
  });
}

int CompareConfigConverters(const IBOMObjectPtr& a, const IBOMObjectPtr& b) {
  if (a == b) return 0;
  const auto number = [](const IBOMObjectPtr& item) {
    if (!Supports<IConfigConverter>(item)) return int64_t{0};
    return int64_t{VersionToNumber(Text(item->GetParam("version", Variant(0))), 0)};
  };
  const int64_t difference = number(a) - number(b);
  if (difference != 0) return difference < 0 ? -1 : 1;
  const std::string headA = ExtractPathHead(Text(a->GetParam("VersionObject", Variant(std::string()))));
  const std::string headB = ExtractPathHead(Text(b->GetParam("VersionObject", Variant(std::string()))));
  if (headA == "BL" && headB == "Options") return 1;
  if (headA == "Options" && headB == "BL") return -1;
  return 0;
}

IBOMObjectPtr GetConfigUpgradeRules() {
  if (GRules) return GRules;
  // The rules file names rule types, model objects and value converters.
  RegisterConfigUpgradeRuleClasses();
  RegisterUIFrameworkClasses();
  RegisterAgentClasses();
  GRules = CreateBOMObject("BOMOBJECT", "");
  if (!GRules) return nullptr;
  LoadObjectFromString(GRules, ReadFileToString(GRulesFile));
  if (auto slave = Supports<IBOMObjectSlave>(GRules)) slave->Initialize(nullptr);
  if (auto content = GRules->GetContent()) content->Sort(CompareConfigConverters);
  return GRules;
}

void FreeConfigUpgradeRules() {
  IBOMObjectPtr rules = std::move(GRules);
  GRules = nullptr;
  if (auto slave = Supports<IBOMObjectSlave>(rules); slave && slave->IsInitialized()) slave->Finalize();
}

void SetConfigUpgradeRulesFile(const std::string& path) {
  FreeConfigUpgradeRules();
  GRulesFile = path.empty() ? std::string(kDefaultRulesFile) : path;
}

std::vector<IBOMObjectPtr> VersionObjectsToUpgrade(const IBOMObjectPtr& document) {
  std::vector<IBOMObjectPtr> stale;
  const IBOMObjectPtr rules = document ? GetConfigUpgradeRules() : nullptr;
  if (!rules) return stale;
  for (const IBOMObjectPtr& item : Snapshot(rules->GetContent())) {
    const IConfigConverterPtr converter = Supports<IConfigConverter>(item);
    Variant version;
    if (!converter || !converter->FindParam("version", version)) continue;
    const IBOMObjectPtr versionObject =
        document->FindObject(Text(converter->GetParam("VersionObject", Variant())));
    if (!versionObject || std::find(stale.begin(), stale.end(), versionObject) != stale.end()) continue;
    const std::string current = Text(versionObject->GetParam("version", Variant(std::string("3.0"))));
    if (VersionToNumber(current, 0) < VersionToNumber(Text(version), 0)) stale.push_back(versionObject);
  }
  return stale;
}

void UpgradeConfiguration(const IBOMObjectPtr& document) {
  if (!document) return;
  const bool held = GRules != nullptr;
  struct TRelease {
    bool Held;
    ~TRelease() {
      if (!Held) FreeConfigUpgradeRules();
    }
  } release{held};
  const IBOMObjectPtr rules = GetConfigUpgradeRules();
  if (!rules) return;
  for (const IBOMObjectPtr& item : Snapshot(rules->GetContent())) {
    const IConfigConverterPtr converter = Supports<IConfigConverter>(item);
    Variant version;
    if (!converter || !converter->FindParam("version", version)) continue;
    const IBOMObjectPtr versionObject =
        document->FindObject(Text(converter->GetParam("VersionObject", Variant())));
    if (!versionObject) continue;
    const std::string current = Text(versionObject->GetParam("version", Variant(std::string("3.0"))));
    if (VersionToNumber(current, 0) < VersionToNumber(Text(version), 0)) converter->Apply(nullptr, document);
  }
}
