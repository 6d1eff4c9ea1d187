#pragma once
// The type names of the process-wide class registry, for checks that walk every registered kind
// (the registry itself is keyed by hash and keeps no order).
#include <string>
#include <vector>

// The names registered through RegisterObjectClass that are still registered, in the order of
// their registration.
std::vector<std::string> RegisteredClassNames();
