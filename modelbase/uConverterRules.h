// The configuration upgrade: configuration files written by older versions are brought up to date
// when they load, by the converters of the built-in rules file, one per version step. Each converter
// carries a tree of rules (model objects created by type name) that read values from the loaded
// model and write parameters, create, copy or delete objects, or change registry values; value
// converters transform the values on the way.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "uicore/BOM_UI_Interfaces.h"
#include "objectmodel/core/BOMObjects.h"

class IHierStorage;
using IHierStoragePtr = std::shared_ptr<IHierStorage>;
class IConfigConverter;

// The silent abort of a rule whose target object is missing; the enclosing list catches it.
class ERuleAbort : public std::runtime_error {
 public:
  ERuleAbort() : std::runtime_error("Operation aborted") {}
};

class IRule : public virtual IBOMObject {
 public:
  // Applies the rule to an XML node (none during the upgrade) and a target element (none or a model
  // object).
  virtual void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) = 0;
  // The object the rule is processing, for the ".." paths of the rules inside it.
  virtual IBOMObjectPtr GetCurrentObject() = 0;
};
using IRulePtr = std::shared_ptr<IRule>;

// Results of applying the sub-rules of a list, and of processing one item.
enum : int { RULE_RESULT_PROCESSED = 1, RULE_RESULT_SKIPPED = 2, RULE_RESULT_CANCELLED = 3 };

// Conflict resolutions of list rules.
enum : int {
  RULE_CONFLICT_REPLACE = 0,
  RULE_CONFLICT_RENAME = 1,
  RULE_CONFLICT_SKIP = 2,
  RULE_CONFLICT_CANCEL = 3,
  RULE_CONFLICT_ASK = 4,
};

// The handlers of a converter; none is set by the system, so their defaults run.
using TProcessItemHandler = std::function<void(IConfigConverter& converter, const std::string& displayName)>;
using TItemProcessedHandler = std::function<void(IConfigConverter& converter, int result)>;
using TResolveConflictHandler = std::function<int(IConfigConverter& converter, const std::string& name)>;
using TQueryContinueHandler = std::function<bool(IConfigConverter& converter)>;
using TConfirmNewObjectHandler =
    std::function<bool(IConfigConverter& converter, const IBOMObjectPtr& newObject)>;

class IConfigConverter : public virtual IRule {
 public:
  virtual void SetOnProcessItem(TProcessItemHandler handler) = 0;
  virtual const TProcessItemHandler& GetOnProcessItem() const = 0;
  virtual void SetOnItemProcessed(TItemProcessedHandler handler) = 0;
  virtual const TItemProcessedHandler& GetOnItemProcessed() const = 0;
  virtual void SetOnResolveConflict(TResolveConflictHandler handler) = 0;
  virtual const TResolveConflictHandler& GetOnResolveConflict() const = 0;
  virtual void SetOnQueryContinue(TQueryContinueHandler handler) = 0;
  // True without a handler or when the handler answers true; otherwise the converter is cancelled.
  virtual bool QueryContinue() = 0;
  virtual void SetOnConfirmNewObject(TConfirmNewObjectHandler handler) = 0;
  virtual const TConfirmNewObjectHandler& GetOnConfirmNewObject() const = 0;
};
using IConfigConverterPtr = std::shared_ptr<IConfigConverter>;

// ---- the rule machinery ----

class TRule : public TBOMObject, public virtual IRule {
 public:
  TRule();

  // ---- added virtual operations ----
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
  IBOMObjectPtr GetCurrentObject() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;

  // The value through the rule's converter (its sub-object "converter"); the value itself without one.
  // An unassigned result is the converter's veto.
  Variant ConvertValue(const Variant& value);
  // A rule parameter ("%name%"), a model parameter ("BOM:" object path "/" name) or an XML node's
  // text or attribute; false when the source cannot be read.
  bool ReadSourceValue(const IHierStoragePtr& node, const std::string& path, const IBOMObjectPtr& element,
                       std::string& text);
  // The object that "TargetObject" names under the element; raises ERuleAbort when there is none.
  // None without an element.
  IBOMObjectPtr GetTargetObject(const IBOMObjectPtr& element);
  // Every "%name%" becomes the text of the rule's own parameter of that name; "%%" becomes "%".
  std::string ExpandRuleMacros(std::string_view text) const;
  // Leading ".." segments climb from the object the nearest enclosing list rule processes to the one
  // the next outer list rule processes; the rest of the path is looked up from there.
  IBOMObjectPtr ResolveRulePath(const IBOMObjectPtr& element, std::string_view path);
  // The converter that encloses the rule (null when none does).
  IConfigConverterPtr FindConfigConverter() const;

 protected:
  // The text of a parameter (default when absent).
  std::string ParamText(std::string_view name, const std::string& def = std::string()) const;
  // Declares a stored parameter with its default.
  void DeclareStored(std::string_view name, const Variant& value);

  IUIDataConverterPtr FConverter;
};

class TRuleListRule : public TRule {
 public:
  TRuleListRule();

  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;

  // Applies every content rule in order; RULE_RESULT_CANCELLED when the converter was cancelled.
  int ApplySubRules(const IHierStoragePtr& node, const IBOMObjectPtr& target);

 protected:
  bool QueryContinue();
  // Applies the sub-rules to one XML item with the list's conflict resolution.
  int ProcessXmlItem(const IHierStoragePtr& item, const IUIListPtr& list, int resolution, bool interactive);

  std::weak_ptr<IConfigConverter> FConfigConverter;
  int FCurrentIndex = -1;
};

class TRuleListForBOMRule : public TRuleListRule {
 public:
  TRuleListForBOMRule();

  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
  IBOMObjectPtr GetCurrentObject() override { return FCurrentObject.lock(); }

 private:
  int ApplyRecursively(const IHierStoragePtr& node, const IBOMObjectPtr& item, int depth);

  std::weak_ptr<IBOMObject> FCurrentObject;
};

class TApplyRuleRule : public TRule {
 public:
  TApplyRuleRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TConfigConverter : public TApplyRuleRule, public virtual IConfigConverter {
 public:
  TConfigConverter();

  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;

  void SetOnProcessItem(TProcessItemHandler handler) override { FOnProcessItem = std::move(handler); }
  const TProcessItemHandler& GetOnProcessItem() const override { return FOnProcessItem; }
  void SetOnItemProcessed(TItemProcessedHandler handler) override { FOnItemProcessed = std::move(handler); }
  const TItemProcessedHandler& GetOnItemProcessed() const override { return FOnItemProcessed; }
  void SetOnResolveConflict(TResolveConflictHandler handler) override {
    FOnResolveConflict = std::move(handler);
  }
  const TResolveConflictHandler& GetOnResolveConflict() const override { return FOnResolveConflict; }
  void SetOnQueryContinue(TQueryContinueHandler handler) override { FOnQueryContinue = std::move(handler); }
  bool QueryContinue() override;
  void SetOnConfirmNewObject(TConfirmNewObjectHandler handler) override {
    FOnConfirmNewObject = std::move(handler);
  }
  const TConfirmNewObjectHandler& GetOnConfirmNewObject() const override { return FOnConfirmNewObject; }

 private:
  TProcessItemHandler FOnProcessItem;
  TItemProcessedHandler FOnItemProcessed;
  TResolveConflictHandler FOnResolveConflict;
  TQueryContinueHandler FOnQueryContinue;
  TConfirmNewObjectHandler FOnConfirmNewObject;
};

// ---- the rule types ----

class TSimpleRule : public TRule {
 public:
  TSimpleRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TMultiArgRule : public TRule {
 public:
  // More sources than this are not read (the count comes from a file).
  static constexpr int kMaxSources = 256;
  TMultiArgRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TSplitterRule : public TRule {
 public:
  TSplitterRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TAddObjectRule : public TSimpleRule {
 public:
  TAddObjectRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TMultiTargetRule : public TSimpleRule {
 public:
  TMultiTargetRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TDeleteObjectRule : public TSimpleRule {
 public:
  TDeleteObjectRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TDeleteAllObjectsRule : public TSimpleRule {
 public:
  TDeleteAllObjectsRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TCopyBOMObjectRule : public TSimpleRule {
 public:
  TCopyBOMObjectRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TCopyCollectionsParamsRule : public TSimpleRule {
 public:
  TCopyCollectionsParamsRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TConditionalRule : public TRuleListRule {
 public:
  TConditionalRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TCopyToRegistryRule : public TRule {
 public:
  TCopyToRegistryRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TChangeRegistrySubParamValueRule : public TRule {
 public:
  TChangeRegistrySubParamValueRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TChangeRegistrySubParamRule : public TRule {
 public:
  TChangeRegistrySubParamRule();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

class TUpdateSlideshowScreenSaverRule : public TRule {
 public:
  TUpdateSlideshowScreenSaverRule();
  void Apply(const IHierStoragePtr&, const IBOMObjectPtr&) override {}
};

class TUpdateHighestUsedIdRule : public TRule {
 public:
  TUpdateHighestUsedIdRule();
  void Apply(const IHierStoragePtr&, const IBOMObjectPtr&) override {}
};

// Turns the delay of "RunMacro" sub-agents of a combo agent list into "Delay" sub-agents.
class TRunMacroSubagentLagParamIntoDelaySubagentObject : public TRule {
 public:
  TRunMacroSubagentLagParamIntoDelaySubagentObject();
  void Apply(const IHierStoragePtr& node, const IBOMObjectPtr& element) override;
};

// Rebuilds a registry list value ("\key=value" items separated by ";"), handing each pair to the
// edit routine, which may change its key and value. Values that hold a separator or braces are
// written back in braces so that the list reads back the same.
std::string RebuildRegistrySubParams(const std::string& value,
                                     const std::function<void(std::string& key, std::string& value)>& edit);

// ---- the upgrade ----

// Registers the rule types (once per process). Loading the rules registers them, the UI framework
// and the agents, which the rules file names.
void RegisterConfigUpgradeRuleClasses();

// The rules root, loaded once from the rules file and held until freed.
IBOMObjectPtr GetConfigUpgradeRules();
void FreeConfigUpgradeRules();
// Where the rules are read from ("res:iniresource/ConfigUpgrade.ini" unless set; tests read the
// data file itself). Frees held rules.
void SetConfigUpgradeRulesFile(const std::string& path);
// Orders converters by version; at equal versions the options' converters come before those of
// the window rules.
int CompareConfigConverters(const IBOMObjectPtr& a, const IBOMObjectPtr& b);
// Applies every converter whose version is above the version of its version object.
void UpgradeConfiguration(const IBOMObjectPtr& document);
// The version objects of the document that a converter would bring up (each once, in the order of
// the converters); empty when the document is current. Leaves the rules held.
std::vector<IBOMObjectPtr> VersionObjectsToUpgrade(const IBOMObjectPtr& document);
