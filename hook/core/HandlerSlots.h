// A fixed table of (callback, user data) slots written on one thread (the messenger client's,
// when a plugin's settings arrive) and read on every input thread without a lock. Each slot is
// one atomic pointer to an immutable pair, so a reader sees either the old or the new pair and
// never one plugin's callback with another's data. Pairs are interned and never freed (a
// reader may still hold one after the slot changed); a pair keeps its owner alive, so a plugin
// outlives every slot that ever named it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace hook {

template <class TCallback, int N>
class THandlerSlots {
 public:
  struct TPair {
    TCallback Callback;
    void* UserData;
    std::shared_ptr<void> Owner;
  };

  // A null callback empties the slot; indices outside the table are ignored.
  void Set(int index, TCallback callback, void* userData, std::shared_ptr<void> owner = {}) {
    if (index < 0 || index >= N) return;
    FSlots[index].store(callback ? Intern(callback, userData, std::move(owner)) : nullptr,
                        std::memory_order_release);
  }
  const TPair* Get(int index) const {
    return index >= 0 && index < N ? FSlots[index].load(std::memory_order_acquire) : nullptr;
  }
  bool Any() const {
    for (const auto& slot : FSlots)
      if (slot.load(std::memory_order_relaxed)) return true;
    return false;
  }
  static constexpr int Count() { return N; }

 private:
  const TPair* Intern(TCallback callback, void* userData, std::shared_ptr<void> owner) {
    std::lock_guard guard(FInternLock);
    for (const TPair* pair : Pairs())
      if (pair->Callback == callback && pair->UserData == userData) return pair;
    // Deliberately never freed: see above. The set stays small (one pair per plugin and slot).
    const TPair* pair = new TPair{callback, userData, std::move(owner)};
    Pairs().push_back(pair);
    return pair;
  }
  // Leaked on purpose so that nothing runs at library unload while another thread reads.
  std::vector<const TPair*>& Pairs() {
    if (!FPairs) FPairs = new std::vector<const TPair*>();
    return *FPairs;
  }

  std::atomic<const TPair*> FSlots[N] = {};
  std::mutex FInternLock;
  std::vector<const TPair*>* FPairs = nullptr;
};

}  // namespace hook
