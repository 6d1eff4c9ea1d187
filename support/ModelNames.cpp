#include "support/ModelNames.h"

bool IsHookExcludedParam(std::string_view name) {
  std::string needle;
  needle.reserve(name.size() + 2);
  needle.append(1, ';').append(name).append(1, ';');
  return std::string_view(model_names::kHookExcludedParams).find(needle) != std::string_view::npos;
}
