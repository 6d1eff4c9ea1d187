// The conditions of a window rule: a rule applies to a window when one of its enabled conditions
// matches, and a condition matches when it has at least one enabled criterion and all of its
// enabled criteria match.
#pragma once

#include <memory>

#include "model/uCriterions.h"
#include "objectmodel/core/BOMCloneScope.h"

class ICondition : public virtual IEnabledItem {
 public:
  virtual bool Matches(const TModelWindowInfo& info) = 0;
};
using IConditionPtr = std::shared_ptr<ICondition>;

// Gives the object the template of that name as the base it is saved against, and copies the
// template into it unless an exact clone is being made.
void ApplyPredefinedTemplate(TBOMObject& object, const char* templateName);

class TConditions : public TModelBaseObject {
 public:
  TConditions();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }
  std::string GetMultiSelectionCaption() override;
  void GetSearchableItemInfo(const IUIListPtr& list, int index, TSearchableItemInfo& info) override;
  // Whether an enabled condition of the list matches the window.
  virtual bool AnyMatches(const TModelWindowInfo& info);
};

class TCondition : public TEnabledItem, public virtual ICondition, public IRuleImageWriter {
 public:
  TCondition();
  // Rule content: its copies share the template's items until reached.
  bool SharesTemplateItems() const override { return true; }
  // The rule image: an exclusion condition with its enabled criteria.
  void WriteImage(TRuleImageStream& stream) override;
  int32_t GetImageSize() override;
  bool IsWrittenToImage() override { return IsEnabled(); }
  using TBOMObject::Initialize;
  // The factory's construction hook: the condition takes its predefined structure.
  void Initialize() override { ApplyPredefinedStructure(); }
  // Copies the template "ConditionPredefinedStructure" (params and the three criteria).
  virtual void ApplyPredefinedStructure();
  bool Matches(const TModelWindowInfo& info) override;
  IBOMObjectPtr Clone(std::string_view prefix) override;
  // "EditListItem" on an exclusion (a condition of the default rule) opens its own details window.
  void HandleCommand(const IUICommandPtr& command, const IUIElementPtr& target) override;
};

// The text of an element by its language key (the key itself when there is no text).
std::string ModelLanguageText(const std::string& key);

// The search keywords of a condition or rule: name, name, and the name followed by a blank and
// the pattern of every criterion of the list.
// The criteria of a list's item at the path, for the settings search: the item's own, else (an edit
// copy that holds none yet) those of the list's item of that name.
IBOMObjectPtr SearchedCriterions(TBOMObject& list, const IUIElementPtr& item, const std::string& path);
void FillCriterionKeywords(const std::string& name, const IBOMObjectPtr& criterions, TSearchableItemInfo& info);

// Registers "condition" and "conditions" (once per process).
void RegisterConditionClasses();
