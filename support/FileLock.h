// The lock of one file across all processes: a lock file beside it ("<file>.lock"), opened with
// no sharing and deleted when let go. It lives where the file lives, so no other program can take
// it by a guessable name without also being able to take the file itself; one that holds it is
// told apart from a file that does not read. Every reader and writer of our shared files (the
// center, the host, the configuration program, both bitnesses) takes this lock.
//
// Holds are counted per thread: a thread that holds a file's lock takes it again at once.
#pragma once

#include <cstdint>
#include <string>

enum class TFileLockState {
  Held,        // this thread holds it (once more)
  Unlockable,  // no lock file can be made beside the file (a read-only folder): used without the lock
  Busy,        // another program (or thread) still held it when the time ran out
};

// "<file>.lock".
std::string FileLockPath(const std::string& filePath);

// Waits up to timeoutMs for the lock; a Held answer is let go with ReleaseFileLock.
TFileLockState AcquireFileLock(const std::string& filePath, uint32_t timeoutMs);
// Lets one hold of this thread go.
void ReleaseFileLock(const std::string& filePath);
// Whether somebody else holds the lock now (a look, not a wait).
bool IsFileLockBusy(const std::string& filePath);

// One hold for a scope.
class TFileLockHold {
 public:
  TFileLockHold(const std::string& filePath, uint32_t timeoutMs)
      : FPath(filePath), FState(AcquireFileLock(filePath, timeoutMs)) {}
  ~TFileLockHold() {
    if (FState == TFileLockState::Held) ReleaseFileLock(FPath);
  }
  TFileLockHold(const TFileLockHold&) = delete;
  TFileLockHold& operator=(const TFileLockHold&) = delete;
  TFileLockState State() const { return FState; }

 private:
  std::string FPath;
  TFileLockState FState;
};
