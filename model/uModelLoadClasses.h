// Registration of the window-rule model's classes under the type names that stored files and
// templates use. Both programs that load the model call RegisterWindowRuleModelClasses before
// any document loads.
#pragma once

#include <string>
#include <vector>

// The common registration table: the action, trigger, agent and option classes, in table order.
void RegisterModelLoadClasses();
// The table's type names, in its order.
std::vector<std::string> ModelLoadTypeNames();

// Everything the rules subtree needs: the model core and UI framework, agents, and every class of
// the rules model (the units' own registrations and the common table) except the root "BL",
// which each program registers itself (RegisterVelmoraWindowsClass, or the center's own root).
// Once per process.
void RegisterWindowRuleModelClasses();

// The type names of the rules model registered above, and the type names that the built-in data
// names without a class in this system (the loader skips them; the hook library's registrations
// are checked against the same lists).
const std::vector<std::string>& RuleModelTypeNames();
const std::vector<std::string>& KnownUnregisteredTypeNames();
