// Timers of the parts of an extended window: they run on one window of the extender (never on
// the foreign window, whose own timer ids stay untouched), with ids from a private range, and the
// window's procedure hands its WM_TIMER messages to the collection.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "support/UtilityWindows.h"

namespace hook {

class TTimer;
using TTimerNotify = std::function<void(TTimer& sender)>;

// Runs only while enabled, with a non-zero interval and a handler; every change restarts the
// period from zero. Changed only by the thread of its window (other threads' changes are
// ignored), and no longer enabled when the system refused it.
class TTimer {
 public:
  explicit TTimer(HWND wnd) : FWindowHandle(wnd) {}
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t value);
  const TTimerNotify& OnTimer() const { return FOnTimer; }
  // Re-arms even when the handler is the same.
  void SetOnTimer(TTimerNotify value);
  int32_t TimerID() const { return FTimerID; }

 private:
  friend class TTimerCollection;
  void ReArm();

  uint32_t FInterval = 1000;
  HWND FWindowHandle;
  TTimerNotify FOnTimer;
  bool FEnabled = false;
  int32_t FTimerID = -1;
};

// Timers on one window with ids IdSeed, IdSeed + 1, ...: created one by one, freed all at once.
class TTimerCollection {
 public:
  TTimerCollection() = default;
  ~TTimerCollection();
  TTimerCollection(const TTimerCollection&) = delete;
  TTimerCollection& operator=(const TTimerCollection&) = delete;

  HWND WindowHandle() const { return FWindowHandle; }
  void SetWindowHandle(HWND wnd) { FWindowHandle = wnd; }
  int32_t IdSeed() const { return FIdSeed; }
  void SetIdSeed(int32_t seed) { FIdSeed = seed; }
  int Count() const { return static_cast<int>(FTimers.size()); }

  // Frees (and so stops) every timer; ignored while a clear runs.
  void Clear();
  // A new disabled timer owned by the collection; null while the collection has no window and in
  // any thread but the window's.
  TTimer* CreateNewTimer();
  // True for a WM_TIMER of one of the timers (its handler has run).
  bool ProcessMessage(TWindowMessage& msg);

 private:
  std::vector<std::unique_ptr<TTimer>> FTimers;
  HWND FWindowHandle = nullptr;
  int32_t FIdSeed = 0;
  bool FClearing = false;
};

}  // namespace hook
