// The timers a window of ours set, and when: a WM_TIMER is only a message, and any program of the
// user can post one with any id. It acts only for a timer that was set here and is due; a
// one-shot timer is forgotten when it acts.
//
// Platform-free: the caller gives the time (GetTickCount64) and sets the system's timers itself.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

class TOwnTimers {
 public:
  // The system's timers may come this much before their interval as this clock sees it.
  static constexpr uint64_t kEarlyMs = 32;

  // A timer set (or set again) at now.
  void Set(uintptr_t id, uint32_t intervalMs, bool oneShot, uint64_t now);
  void Kill(uintptr_t id);
  bool IsSet(uintptr_t id) const;

  // Whether a WM_TIMER with this id acts now. A one-shot timer is due once its interval is over
  // and is then forgotten (the caller kills the system's timer). A repeating one is due from half
  // its interval after it last acted (the system shortens the next round after a late message)
  // and counts from now again.
  bool TakeDue(uintptr_t id, uint64_t now);

 private:
  struct TTimer {
    uint32_t IntervalMs = 0;
    bool OneShot = false;
    uint64_t Since = 0;  // set, or last acted
  };
  mutable std::mutex FLock;
  std::map<uintptr_t, TTimer> FTimers;
};
