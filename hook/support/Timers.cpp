#include "hook/support/Timers.h"

#include <utility>


namespace hook {

namespace {
// Timers are made and changed on the thread of their window alone: SetTimer refuses another
// thread's window, and the collection is walked by that thread without a lock.
bool IsWindowOfThisThread(HWND wnd) {
  return wnd && ::GetWindowThreadProcessId(wnd, nullptr) == ::GetCurrentThreadId();
}
}  // namespace

TTimer::~TTimer() {
  FOnTimer = nullptr;
  FEnabled = false;
  ReArm();
}

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled || !IsWindowOfThisThread(FWindowHandle)) return;
  FEnabled = value;
  ReArm();
}

void TTimer::SetInterval(uint32_t value) {
  if (value == FInterval || !IsWindowOfThisThread(FWindowHandle)) return;
  FInterval = value;
  ReArm();
}

void TTimer::SetOnTimer(TTimerNotify value) {
  if (!IsWindowOfThisThread(FWindowHandle)) return;
  FOnTimer = std::move(value);
  ReArm();
}

void TTimer::ReArm() {
  if (FTimerID != -1) ::KillTimer(FWindowHandle, static_cast<UINT_PTR>(static_cast<uint32_t>(FTimerID)));
  // Enabled means running: a timer the system refused is not enabled.
  if (FInterval != 0 && FEnabled && FOnTimer &&
      !::SetTimer(FWindowHandle, static_cast<UINT_PTR>(static_cast<uint32_t>(FTimerID)), FInterval, nullptr))
    FEnabled = false;
}

TTimerCollection::~TTimerCollection() {
  FWindowHandle = nullptr;
  FClearing = true;
  FTimers.clear();
}

void TTimerCollection::Clear() {
  if (FClearing) return;
  FClearing = true;
  // Freed outside the vector: a timer's destructor may lead back here (or to ProcessMessage).
  auto timers = std::move(FTimers);
  FTimers.clear();
  timers.clear();
  FClearing = false;
}

TTimer* TTimerCollection::CreateNewTimer() {
  if (!IsWindowOfThisThread(FWindowHandle)) return nullptr;
  auto timer = std::make_unique<TTimer>(FWindowHandle);
  timer->FTimerID = FIdSeed + Count();
  FTimers.push_back(std::move(timer));
  return FTimers.back().get();
}

bool TTimerCollection::ProcessMessage(TWindowMessage& msg) {
  if (msg.Msg != WM_TIMER || !FWindowHandle || FClearing) return false;
  const int64_t index = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(msg.WParam))) - FIdSeed;
  if (index < 0 || index >= Count()) return false;
  TTimer& timer = *FTimers[static_cast<size_t>(index)];
  if (timer.FOnTimer) {
    // A copy: the handler may replace itself or clear the collection.
    const TTimerNotify handler = timer.FOnTimer;
    handler(timer);
  }
  return true;
}

}  // namespace hook
