#include "hook/core/RuleDecisionCache.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace hook {

bool ReadRuleDecisionKey(HWND window, uint32_t generation, uint32_t fileStamp, TRuleDecisionKey& key) {
  key.Generation = generation;
  key.FileStamp = fileStamp;
  key.ClassAtom = window ? static_cast<ATOM>(::GetClassWord(window, GCW_ATOM)) : 0;
  if (key.ClassAtom == 0) return false;
  // The text the system keeps for the window: read without a message, so a caption changed
  // behind the hooks' back (no WM_SETTEXT seen) is still noticed. A longer caption is compared by
  // its first part only.
  wchar_t buffer[1024];
  const int n = ::InternalGetWindowText(window, buffer, static_cast<int>(std::size(buffer)));
  key.Caption.assign(buffer, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(std::size(buffer)) - 1)));
  return true;
}

bool TRuleDecisionCache::Holds(HWND window, const TRuleDecisionKey& key) const {
  std::shared_lock guard(FLock);
  const auto it = FDecisions.find(window);
  return it != FDecisions.end() && it->second == key;
}

void TRuleDecisionCache::Keep(HWND window, TRuleDecisionKey key) {
  std::lock_guard guard(FLock);
  if (FDecisions.size() >= kPurgeAbove)
    std::erase_if(FDecisions, [](const auto& entry) { return !::IsWindow(entry.first); });
  FDecisions[window] = std::move(key);
}

void TRuleDecisionCache::Forget(HWND window) {
  std::lock_guard guard(FLock);
  FDecisions.erase(window);
}

void TRuleDecisionCache::Clear() {
  std::lock_guard guard(FLock);
  FDecisions.clear();
}

size_t TRuleDecisionCache::Size() const {
  std::shared_lock guard(FLock);
  return FDecisions.size();
}

}  // namespace hook
