#include "center/uLockedFileRetry.h"

#include <windows.h>

#include <mutex>
#include <thread>
#include <vector>

#include "support/FileLock.h"
#include "support/Handles.h"
#include "support/InitLog.h"
#include "support/Routines.h"

namespace {

constexpr DWORD kLookEveryMs = 250;

struct TRetry {
  std::string Path;
  std::function<bool()> ReadAgain;
  ULONGLONG Deadline = 0;
};

struct TRetries {
  std::mutex Lock;
  std::vector<TRetry> Waiting;
  std::thread Looker;
  bool Looking = false;
  TUniqueHandle Stop{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};

  ~TRetries() {
    if (Stop) ::SetEvent(Stop.get());
    if (Looker.joinable()) Looker.join();
  }
};

TRetries& Retries() {
  static TRetries retries;
  return retries;
}

// One look at every waiting file; false once none is left.
bool LookOnce(TRetries& retries) {
  std::vector<TRetry> due;
  {
    std::lock_guard guard(retries.Lock);
    const ULONGLONG now = ::GetTickCount64();
    for (auto it = retries.Waiting.begin(); it != retries.Waiting.end();) {
      if (!IsFileLockBusy(it->Path)) {
        due.push_back(std::move(*it));
        it = retries.Waiting.erase(it);
      } else if (now >= it->Deadline) {
        WriteInitLogFields({"ControlCenter", "LockedFile", "StillLocked", it->Path, "not read again"});
        it = retries.Waiting.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Asked outside the lock: the request may post and log.
  std::vector<TRetry> notYet;
  for (auto& retry : due) {
    bool asked = false;
    try {
      asked = retry.ReadAgain();
    } catch (...) {
    }
    if (asked)
      WriteInitLogFields({"ControlCenter", "LockedFile", "Unlocked", retry.Path, "read again"});
    else
      notYet.push_back(std::move(retry));
  }
  std::lock_guard guard(retries.Lock);
  for (auto& retry : notYet) retries.Waiting.push_back(std::move(retry));
  if (retries.Waiting.empty()) retries.Looking = false;
  return retries.Looking;
}

void LookerThread(TRetries* retries) noexcept {
  try {
    while (::WaitForSingleObject(retries->Stop.get(), kLookEveryMs) == WAIT_TIMEOUT)
      if (!LookOnce(*retries)) return;
  } catch (...) {
    std::lock_guard guard(retries->Lock);
    retries->Looking = false;
  }
}

}  // namespace

void ReadAgainWhenUnlocked(const std::string& path, std::function<bool()> readAgain, unsigned lookForMs) {
  TRetries& retries = Retries();
  std::lock_guard guard(retries.Lock);
  bool replaced = false;
  for (auto& retry : retries.Waiting)
    if (AsciiUpperCase(retry.Path) == AsciiUpperCase(path)) {
      retry.ReadAgain = std::move(readAgain);
      retry.Deadline = ::GetTickCount64() + lookForMs;
      replaced = true;
    }
  if (!replaced) retries.Waiting.push_back({path, std::move(readAgain), ::GetTickCount64() + lookForMs});
  if (retries.Looking || !retries.Stop) return;
  if (::WaitForSingleObject(retries.Stop.get(), 0) == WAIT_OBJECT_0) return;  // the center ends
  // The thread of an earlier round has ended (it set Looking false as its last act) or is ending.
  if (retries.Looker.joinable()) retries.Looker.join();
  retries.Looking = true;
  retries.Looker = std::thread(LookerThread, &retries);
}

void StopLockedFileRetries() {
  TRetries& retries = Retries();
  if (retries.Stop) ::SetEvent(retries.Stop.get());
  std::thread looker;
  {
    std::lock_guard guard(retries.Lock);
    retries.Waiting.clear();
    looker = std::move(retries.Looker);
  }
  if (looker.joinable()) looker.join();
  std::lock_guard guard(retries.Lock);
  retries.Looking = false;
  // A center started again in this process waits afresh.
  if (retries.Stop) ::ResetEvent(retries.Stop.get());
}
