#include "hook/buttons/SynchronizeRoutines.h"

#include "support/Routines.h"

namespace hook {

void TOperationNameMap::Parse(std::string_view text) {
  TTwoArrayOfString pairs;
  SplitToNameValuePairs(text, pairs, ';', '=');
  for (const auto& row : pairs)
    if (!row[0].empty() && !row[1].empty()) FItems.emplace_back(row[0], row[1]);
}

std::string TOperationNameMap::Find(const std::string& sourceOperation) const {
  for (const auto& [name, value] : FItems)
    if (SameTextAscii(name, sourceOperation)) return value;
  return {};
}

TSynchronizeStep DecideSynchronization(const TOperationNameMap& map, bool forcedSync, const std::string& sourceHover,
                                       const std::string& sourceLastApplied, const std::string& ownLast,
                                       const std::string& stored, int32_t originalLag) {
  TSynchronizeStep step;
  step.StoredLastOperationName = stored;
  std::string name = forcedSync ? sourceHover : std::string();
  if (name.empty()) name = sourceLastApplied;
  std::string target = map.Find(name);
  const bool restore = SameTextAscii(target, "_RESTORE_");
  if (restore) target = stored;
  if (target.empty() || target == ownLast) return step;
  step.Run = true;
  step.OperationName = target;
  step.StoredLastOperationName = ownLast;
  step.Lag = originalLag;
  if (restore) {
    step.Lag = 0;
    step.StoredLastOperationName.clear();
  }
  return step;
}

}  // namespace hook
