// Names of the persisted model that the object model, the rule model and the rule publisher share.
#pragma once

#include <string>
#include <string_view>

namespace model_names {
// Element names of the stored form.
inline constexpr char kObject[] = "object";
inline constexpr char kParams[] = "params";
inline constexpr char kParam[] = "param";
inline constexpr char kContent[] = "content";

// Boolean texts.
inline constexpr char kFalse[] = "0";
inline constexpr char kTrue[] = "-1";

// Parameter names.
inline constexpr char kName[] = "name";
inline constexpr char kChanged[] = "Changed";
inline constexpr char kOwnStorageFileName[] = "OwnStorageFileName";
inline constexpr char kOwnStorageCryptKey[] = "OwnStorageCryptKey";
inline constexpr char kEnabled[] = "Enabled";
inline constexpr char kCaption[] = "Caption";
inline constexpr char kHint[] = "Hint";
inline constexpr char kActionName[] = "action_name";
inline constexpr char kActionKind[] = "action_kind";
inline constexpr char kOperationName[] = "operation_name";
inline constexpr char kExactSearch[] = "exact_search";
inline constexpr char kCriterionText[] = "criterion_text";
inline constexpr char kNativeElement[] = "native_element";
inline constexpr char kSaveCurrentOperation[] = "save_current_operation";
inline constexpr char kItemIndex[] = "item_index";

// Collection element names.
inline constexpr char kWindowRules[] = "window_rules";
inline constexpr char kWindowRule[] = "window_rule";
inline constexpr char kConditions[] = "conditions";
inline constexpr char kCondition[] = "condition";
inline constexpr char kCriterions[] = "criterions";
inline constexpr char kCriterion[] = "criterion";
inline constexpr char kActions[] = "actions";
inline constexpr char kAction[] = "action";
inline constexpr char kOperations[] = "operations";
inline constexpr char kOperation[] = "operation";
inline constexpr char kTriggers[] = "triggers";
inline constexpr char kTrigger[] = "trigger";
inline constexpr char kAgents[] = "agents";
inline constexpr char kAgent[] = "agent";
inline constexpr char kPlugins[] = "plugins";
inline constexpr char kPlugin[] = "plugin";

// Parameters never copied into the hook library's parameter strings: ";" before and after each.
inline constexpr char kHookExcludedParams[] =
    ";Changed;Enabled;OwnStorageFileName;OwnStorageCryptKey;native_element;item_index;processed;";

// Model paths.
inline constexpr char kWindowRulesPath[] = "/BL/window_rules";
inline constexpr char kDefaultWindowRulePath[] = "/BL/DefaultWindowRule";
inline constexpr char kDefaultRuleConditionsPath[] = "/BL/DefaultWindowRule/conditions";
inline constexpr char kSystemExclusionsConditionsPath[] = "/BL/SystemExclusions/conditions";
inline constexpr char kDefaultConditionCriterionsPath[] = "conditions/DefaultCondition/criterions";
inline constexpr char kPluginsPath[] = "/plugins";
}  // namespace model_names

// Whether a parameter stays out of the hook library's parameter strings (names compare exactly).
bool IsHookExcludedParam(std::string_view name);
