// The type names under which the hook library creates the rules' actions, agents and triggers,
// in registration order, and the names that the stored model keeps as aliases of them.
#pragma once

#include <string_view>

namespace hook {

// The 48 names the library start registers (actions, then agents and triggers).
extern const std::string_view kItemTypeNames[48];

struct TItemTypeAlias {
  std::string_view Alias;
  std::string_view Name;  // the registered name whose class the alias creates
};
// Stored names that create the class of another name.
extern const TItemTypeAlias kItemTypeAliases[2];

// Names registered by other units of the library in their own starts.
inline constexpr std::string_view kOperationTypeName = "OPERATION";
inline constexpr std::string_view kWindowExtenderTypeName = "WINDOWEXTENDER";
inline constexpr std::string_view kRuleSettingsTypeNames[] = {"RULESETTINGSACTION", "RULESETTINGSWMTRIGGER",
                                                             "RULESETTINGSHKTRIGGER"};

}  // namespace hook
