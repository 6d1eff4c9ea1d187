#include "model/uConditions.h"

#include <mutex>

#include "model/uWindowRules.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/core/BOMTemplates.h"

std::string ModelLanguageText(const std::string& key) {
  return GetLanguageString(key, key);
}

IBOMObjectPtr SearchedCriterions(TBOMObject& list, const IUIElementPtr& item, const std::string& path) {
  IBOMObjectPtr criterions = item ? item->FindObject(path) : nullptr;
  const IBOMCollectionPtr content = criterions ? criterions->GetContent() : nullptr;
  if (content && content->GetCount() > 0) return criterions;
  // A window's edit copy of the item may not have copied its criteria yet: the list's own item has.
  IBOMCollectionPtr own = list.GetContent();
  for (int i = 0; own && item && i < own->GetCount(); ++i)
    if (auto mine = own->GetItemAt(i); mine && mine->GetName() == item->GetName()) return mine->FindObject(path);
  return criterions;
}

void FillCriterionKeywords(const std::string& name, const IBOMObjectPtr& criterions, TSearchableItemInfo& info) {
  // The name too: a source's filter and its results go by it.
  info.Name = name;
  info.Caption = name;
  std::string all = name;
  if (criterions)
    if (auto content = criterions->GetContent())
      for (int i = 0; i < content->GetCount(); ++i)
        if (auto item = content->GetItemAt(i)) {
          all += ' ';
          all += item->GetParamStr("criterion_text");
        }
  info.Texts = {name, name, all};
  info.Keywords = all;
}

void ApplyPredefinedTemplate(TBOMObject& object, const char* templateName) {
  auto tmpl = FindTemplate(templateName);
  auto self = object.Self();
  if (!tmpl || !self) return;
  if (!TExactCloneScope::Active()) tmpl->AssignTo(self);
  // Saved relative to it, without naming it in the file.
  object.SetTemplate(templateName);
}

// ---- TConditions ----

TConditions::TConditions() {
  FTypeName = "conditions";
  FElementName = "conditions";
  FContentType = "condition";
  FContentElementName = "condition";
}

std::string TConditions::GetMultiSelectionCaption() {
  return ModelLanguageText("WRL_MultiSelectionName");
}

void TConditions::GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info) {
  auto item = list ? list->GetItem(Variant(index)) : nullptr;
  if (!item) return;
  FillCriterionKeywords(item->GetName(), SearchedCriterions(*this, item, "criterions"), info);
}

bool TConditions::AnyMatches(const TModelWindowInfo& info) {
  if (ContentEmpty()) return false;
  for (int i = 0; i < ContentList()->GetCount(); ++i) {
    auto condition = ContentList()->ItemSupports<ICondition>(i);
    if (condition && condition->IsEnabled() && condition->Matches(info)) return true;
  }
  return false;
}

// ---- TCondition ----

TCondition::TCondition() {
  FTypeName = "condition";
  FElementName = "condition";
  AddParam("IconValue", Variant(std::string("\\icon={\\type=icoresource\\value=RulesWindow}")), 0);
  AddParam("ControlToContextAssignment", Variant(std::string("default=exclusion_detail_panel")), 0);
}

void TCondition::ApplyPredefinedStructure() {
  ApplyPredefinedTemplate(*this, "ConditionPredefinedStructure");
}

IBOMObjectPtr TCondition::Clone(std::string_view prefix) {
  TExactCloneScope exact;
  return TEnabledItem::Clone(prefix);
}

bool TCondition::Matches(const TModelWindowInfo& info) {
  // A direct child: this runs for every rule and window, so no path is parsed.
  auto criterions = FindChild("criterions");
  auto content = criterions ? criterions->GetContent() : nullptr;
  if (!content) return false;
  bool anyEnabled = false;
  for (int i = 0; i < content->GetCount(); ++i) {
    auto criterion = content->ItemSupports<ICriterion>(i);
    if (!criterion || !criterion->IsEnabled()) continue;
    anyEnabled = true;
    if (!criterion->Matches(info)) return false;
  }
  return anyEnabled;
}

void TCondition::HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) {
  TEnabledItem::HandleCommand(command, target);
  if (!command || command->GetResult() != UI_RESULT_NOT_HANDLED || command->GetName() != "EditListItem") return;
  const IUIElementPtr condition = target ? target : SelfElement();
  // A rule's own conditions are edited with the rule.
  auto rule = condition->FindObject("../..");
  if (!rule || rule->GetTypeName() != "DEFAULTWINDOWRULE") return;
  auto ui = FindRuleSettingsUI(condition);
  if (!ui) {
    command->SetResult(UI_RESULT_CANCELLED);
    return;
  }
  constexpr char kWindow[] = "exclusion_details_window";
  const std::string name = condition->GetName();
  if (ui->ShowWindowInstance(std::string(kWindow) + "_" + name)) {
    command->SetResult(UI_RESULT_HANDLED);
    return;
  }
  const std::string context =
      "\\control={\\name=exclusion_oneof/readers/UIElement/converter\\context={\\params={"
      "\\UIElementName=BL/DefaultWindowRule/conditions/" + name + "}}}";
  const bool opened = ui->OpenSettingsWindow(kWindow, name, condition->FindObject("/"), context, nullptr);
  command->SetResult(opened ? UI_RESULT_HANDLED : UI_RESULT_CANCELLED);
}

void RegisterConditionClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterObjectClass<TCondition>("condition");
    RegisterObjectClass<TConditions>("conditions");
  });
}
