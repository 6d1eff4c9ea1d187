#include "support/OwnTimers.h"

void TOwnTimers::Set(uintptr_t id, uint32_t intervalMs, bool oneShot, uint64_t now) {
  std::lock_guard guard(FLock);
  FTimers[id] = TTimer{intervalMs, oneShot, now};
}

void TOwnTimers::Kill(uintptr_t id) {
  std::lock_guard guard(FLock);
  FTimers.erase(id);
}

bool TOwnTimers::IsSet(uintptr_t id) const {
  std::lock_guard guard(FLock);
  return FTimers.count(id) != 0;
}

bool TOwnTimers::TakeDue(uintptr_t id, uint64_t now) {
  std::lock_guard guard(FLock);
  const auto timer = FTimers.find(id);
  if (timer == FTimers.end()) return false;
  const uint64_t wait = timer->second.OneShot ? timer->second.IntervalMs : timer->second.IntervalMs / 2;
  if (now + kEarlyMs < timer->second.Since + wait) return false;
  if (timer->second.OneShot)
    FTimers.erase(timer);
  else
    timer->second.Since = now;
  return true;
}
