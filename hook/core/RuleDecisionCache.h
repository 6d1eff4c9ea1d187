// The rule decisions that left a window with nothing to do, with what each was made from: the
// rule image's generation, the window's class atom, the program file's stamp and the caption as
// the system keeps it. Every move of a window asks for its rule again; while none of these
// changed, the answer stands, and neither is the caption asked of the window nor are the rules
// walked.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace hook {

struct TRuleDecisionKey {
  uint32_t Generation = 0;
  ATOM ClassAtom = 0;
  uint32_t FileStamp = 0;
  std::wstring Caption;
  friend bool operator==(const TRuleDecisionKey&, const TRuleDecisionKey&) = default;
};

// The window's key now, without sending it anything; false when the window is gone.
bool ReadRuleDecisionKey(HWND window, uint32_t generation, uint32_t fileStamp, TRuleDecisionKey& key);

class TRuleDecisionCache {
 public:
  TRuleDecisionCache() = default;
  TRuleDecisionCache(const TRuleDecisionCache&) = delete;
  TRuleDecisionCache& operator=(const TRuleDecisionCache&) = delete;

  // Whether the window's last decision left nothing to do and was made from this very key.
  bool Holds(HWND window, const TRuleDecisionKey& key) const;
  void Keep(HWND window, TRuleDecisionKey key);
  void Forget(HWND window);
  void Clear();
  size_t Size() const;

  // Above this many windows, those that are gone are dropped when the next one is kept.
  static constexpr size_t kPurgeAbove = 256;

 private:
  mutable std::shared_mutex FLock;
  std::unordered_map<HWND, TRuleDecisionKey> FDecisions;
};

}  // namespace hook
