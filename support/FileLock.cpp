#include "support/FileLock.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/Routines.h"

namespace {

// How often a held lock is looked at again while waiting for it.
constexpr DWORD kPollMs = 10;

struct THold {
  DWORD Thread = 0;
  int Depth = 0;
  TUniqueFile File;
};

std::mutex& HoldsLock() {
  static std::mutex lock;
  return lock;
}
// The holds of this process, by the lock file's full upper-cased path.
std::map<std::string, THold>& Holds() {
  static std::map<std::string, THold> holds;
  return holds;
}

std::string HoldKey(const std::string& filePath) {
  const std::string lockPath = FileLockPath(filePath);
  wchar_t full[MAX_PATH + 1] = {};
  const DWORD n = ::GetFullPathNameW(AnsiTextToWide(lockPath).c_str(), MAX_PATH + 1, full, nullptr);
  return AsciiUpperCase(n > 0 && n <= MAX_PATH ? WideToAnsiText(std::wstring_view(full, n)) : lockPath);
}

enum class TTry { Held, Busy, Unlockable };

// One attempt; the caller holds HoldsLock.
TTry TryTake(const std::string& filePath, const std::string& key) {
  auto& holds = Holds();
  const DWORD self = ::GetCurrentThreadId();
  if (const auto it = holds.find(key); it != holds.end()) {
    if (it->second.Thread != self) return TTry::Busy;  // another thread of ours
    ++it->second.Depth;
    return TTry::Held;
  }
  // No sharing at all: while it is open nobody else opens it, and it goes with its last handle.
  TUniqueFile file(::CreateFileW(AnsiTextToWide(FileLockPath(filePath)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                 nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? TTry::Busy : TTry::Unlockable;
  }
  THold& hold = holds[key];
  hold.Thread = self;
  hold.Depth = 1;
  hold.File = std::move(file);
  return TTry::Held;
}

}  // namespace

std::string FileLockPath(const std::string& filePath) {
  return filePath + ".lock";
}

TFileLockState AcquireFileLock(const std::string& filePath, uint32_t timeoutMs) {
  const std::string key = HoldKey(filePath);
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    TTry result;
    {
      std::lock_guard guard(HoldsLock());
      result = TryTake(filePath, key);
    }
    if (result == TTry::Held) return TFileLockState::Held;
    if (result == TTry::Unlockable) return TFileLockState::Unlockable;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return TFileLockState::Busy;
    // A lock file gives no object to wait on: it is looked at again shortly, until the deadline.
    ::Sleep(static_cast<DWORD>(std::min<ULONGLONG>(kPollMs, deadline - now)));
  }
}

void ReleaseFileLock(const std::string& filePath) {
  const std::string key = HoldKey(filePath);
  std::lock_guard guard(HoldsLock());
  auto& holds = Holds();
  const auto it = holds.find(key);
  if (it == holds.end() || it->second.Thread != ::GetCurrentThreadId()) return;
  if (--it->second.Depth <= 0) holds.erase(it);
}

bool IsFileLockBusy(const std::string& filePath) {
  const std::string key = HoldKey(filePath);
  std::lock_guard guard(HoldsLock());
  if (Holds().count(key)) return false;  // ours
  // Taken and let go at once: only an open that asks for the access a holder shuts out tells.
  const TTry result = TryTake(filePath, key);
  if (result == TTry::Held) Holds().erase(key);
  return result == TTry::Busy;
}
