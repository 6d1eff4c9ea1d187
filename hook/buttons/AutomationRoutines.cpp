#include "hook/buttons/AutomationRoutines.h"

#include "support/Routines.h"

namespace hook {

namespace {

// The keys that name the action and operation, and the extra values that the center's requests
// carry (the window caption, a transient run, the monitor and snap targets).
constexpr std::string_view kAllowedKeys[] = {"name",          "action_name", "action_kind",
                                             "operation_name", "Caption",    "transient",
                                             "monitor_index", "monitor_indexing_mode", "snap_kind"};

bool IsAllowedKey(std::string_view key) {
  for (const auto allowed : kAllowedKeys)
    if (SameTextAscii(key, allowed)) return true;
  return false;
}

}  // namespace

TAutomationAgentText CheckAutomationAgentText(std::string_view text) {
  TAutomationAgentText result;
  const size_t brace = text.find('{');
  if (brace == std::string_view::npos || text.size() < brace + 2 || text.back() != '}') return result;
  result.TypeName = std::string(text.substr(0, brace));
  // Read exactly as the object factory reads it: everything between the first brace and the last
  // character.
  result.Params = std::string(text.substr(brace + 1, text.size() - brace - 2));
  if (!SameTextAscii(result.TypeName, "MESSAGEAGENT")) return result;
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(result.Params, pairs, '\\', '=');
  std::string actionName, operationName, actionKind;
  for (const auto& [key, value] : pairs) {
    if (key.empty()) {
      // A piece without "=" names nothing; one with an empty name would be ignored by the
      // factory, but it has no business here either.
      if (!value.empty()) return result;
      continue;
    }
    if (!IsAllowedKey(key)) return result;
    if (SameTextAscii(key, "action_name")) actionName = value;
    if (SameTextAscii(key, "operation_name")) operationName = value;
    if (SameTextAscii(key, "action_kind")) actionKind = value;
  }
  result.Allowed = !actionName.empty() && !operationName.empty() && SameTextAscii(actionKind, "concrete");
  return result;
}

}  // namespace hook
