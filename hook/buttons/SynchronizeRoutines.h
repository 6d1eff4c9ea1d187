// How a synchronize agent follows its source action, without windows: the operation-name map and
// the decision, for one change of the source, whether and how the agent's own action runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hook {

// Source operation name -> own operation name ("_RESTORE_": what was in force before).
class TOperationNameMap {
 public:
  // "A=B;C=_RESTORE_": entries separated by ";", name and value by "=", a value in braces
  // unwrapped; entries without "=" or with an empty side are left out.
  void Parse(std::string_view text);
  // The own operation for a source operation (names ignoring ASCII case); empty when absent.
  std::string Find(const std::string& sourceOperation) const;
  int GetCount() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

struct TSynchronizeStep {
  bool Run = false;           // false: the agent sits this change out (lag -1)
  std::string OperationName;  // what the own action runs
  int32_t Lag = -1;
  std::string StoredLastOperationName;  // what to go back to at the next restore
};

// sourceHover and sourceLastApplied: the source action's hover operation and last applied one;
// ownLast: the own action's last applied operation; stored: what the agent kept before.
TSynchronizeStep DecideSynchronization(const TOperationNameMap& map, bool forcedSync, const std::string& sourceHover,
                                       const std::string& sourceLastApplied, const std::string& ownLast,
                                       const std::string& stored, int32_t originalLag);

}  // namespace hook
