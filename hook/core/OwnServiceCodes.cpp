#include "hook/core/OwnServiceCodes.h"

#include <deque>

#include "hook/support/NeverFreed.h"
#include "support/SharedIdentifiers.h"

namespace hook {

namespace {

struct TNote {
  HWND Window;
  WPARAM Code;
  LPARAM Argument;
  uint64_t Number;
};

// A window destroyed before its message came leaves its note behind: the oldest go first.
constexpr size_t kMostNotes = 1024;

SRWLOCK gNotesLock = SRWLOCK_INIT;
// Never freed: a hook procedure may still ask while the process ends.
TNeverFreed<std::deque<TNote>> gNotesStorage;
uint64_t gLastNumber = 0;

class TNotesGuard {
 public:
  TNotesGuard() { ::AcquireSRWLockExclusive(&gNotesLock); }
  ~TNotesGuard() { ::ReleaseSRWLockExclusive(&gNotesLock); }
  TNotesGuard(const TNotesGuard&) = delete;
  TNotesGuard& operator=(const TNotesGuard&) = delete;
};

template <class Match>
bool RemoveNote(const Match& match) {
  TNotesGuard guard;
  auto& notes = *gNotesStorage;
  for (auto it = notes.begin(); it != notes.end(); ++it)
    if (match(*it)) {
      notes.erase(it);
      return true;
    }
  return false;
}

UINT ServiceMessage() {
  return RegisterSharedMessages().ServiceMessage;
}

}  // namespace

uint64_t ExpectOwnServiceCode(HWND window, WPARAM code, LPARAM argument) {
  if (!window) return 0;
  TNotesGuard guard;
  auto& notes = *gNotesStorage;
  if (notes.size() >= kMostNotes) notes.pop_front();
  notes.push_back({window, code, argument, ++gLastNumber});
  return gLastNumber;
}

bool TakeOwnServiceCode(HWND window, WPARAM code, LPARAM argument) {
  return window && RemoveNote([&](const TNote& note) {
           return note.Window == window && note.Code == code && note.Argument == argument;
         });
}

void WithdrawOwnServiceCode(uint64_t number) {
  if (number != 0) RemoveNote([&](const TNote& note) { return note.Number == number; });
}

BOOL PostOwnServiceCode(HWND window, WPARAM code, LPARAM argument) {
  const uint64_t note = ExpectOwnServiceCode(window, code, argument);
  const BOOL posted = ::PostMessageW(window, ServiceMessage(), code, argument);
  if (!posted) WithdrawOwnServiceCode(note);
  return posted;
}

BOOL SendNotifyOwnServiceCode(HWND window, WPARAM code, LPARAM argument) {
  const uint64_t note = ExpectOwnServiceCode(window, code, argument);
  const BOOL sent = ::SendNotifyMessageW(window, ServiceMessage(), code, argument);
  if (!sent) WithdrawOwnServiceCode(note);
  return sent;
}

LRESULT SendOwnServiceCode(HWND window, WPARAM code, LPARAM argument) {
  const uint64_t note = ExpectOwnServiceCode(window, code, argument);
  const LRESULT result = ::SendMessageW(window, ServiceMessage(), code, argument);
  // Served by now: the note still there was not used, and is no pass for a later message.
  WithdrawOwnServiceCode(note);
  return result;
}

}  // namespace hook
