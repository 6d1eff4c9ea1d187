// State that outlives one load of the hook library in a process: the in-flight counter, the
// per-thread hook record and the stub page live in memory that is never freed, found again by
// every later load through a small named mapping per process. Also: threads that keep the
// library loaded while they run, and the sender of the library's event-log lines.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace hook {

// The mapping's name for a process: the fixed prefix and the id as 8 upper-case hex digits.
std::string ProcessLocalStorageName(uint32_t processId);

constexpr uint32_t kProcessLocalStorageSize = 40;
constexpr uint32_t kHookRecordSize = 48;
constexpr uint32_t kStubPageSize = 4096;

// Opens the storage of this process, or creates it (once per load, at the library start).
// False when an existing mapping could not be used: this load then runs without the counter
// and without per-thread hooks.
bool OpenProcessLocalStorage();
// Whether the storage addresses of this load are usable.
bool HasProcessLocalStorage();

// The blocks (null without storage).
volatile LONG* ActiveCallCounter();
void* HookRecordBlock();
void* StubPageBlock();

// Interlocked changes of the in-flight counter; each returns the new value (0 without storage).
LONG IncActiveCallCount() noexcept;
LONG DecActiveCallCount() noexcept;
LONG GetActiveCallCount() noexcept;

// The two pointers of the utility-window unit kept in the mapping (offsets 24 and 32).
// Reading leaves the outputs unchanged when the mapping is missing.
void ReadProcessLocalPointers(uint64_t& first, uint64_t& second);
bool WriteProcessLocalPointers(uint64_t first, uint64_t second);
// At every load: takes over the window-stub pool of an earlier load of this process (its entry
// cell then points at this load) or records this load's pool; stub calls count in the counter.
void AdoptProcessWindowThunks();

// The module that holds this code (the hook library, or a test program linking it).
HMODULE ThisModule() noexcept;

// Pin: adds a reference to the library (when pin) and counts in the in-flight counter.
void PinLibrary(bool pin) noexcept;
// Counts out; with unpin the calling thread ends and drops its library reference.
void UnpinLibrary(bool unpin, DWORD exitCode) noexcept;

using TPinnedThreadFunc = DWORD (*)(void* param);
// A thread that keeps the library loaded while it runs. With handle the caller gets the thread
// handle and closes it; otherwise the thread closes its own. False when it could not be made.
// stackReserve 0 takes the program's default.
bool StartPinnedThread(LPSECURITY_ATTRIBUTES security, TPinnedThreadFunc func, void* param,
                       HANDLE* handle = nullptr, SIZE_T stackReserve = 0) noexcept;

bool IsEventLogEnabled() noexcept;
// The center's receiver of the library's event-log lines and its command.
inline constexpr char kEventLogReceiver[] = "EventLogger";
constexpr int32_t kEventLogCode = 75;
void SetEventLogEnabled(bool enabled) noexcept;
// The event-log line as the center's "EventLogger" receiver takes it: process id and thread id
// as 8 upper-case hex digits each, then the text, joined by ";".
std::string FormatEventLogLine(uint32_t processId, uint32_t threadId, const std::string& text);
// Sends the line to the center when the log is on and a messenger client exists.
void SendEventLogLine(const std::string& text);

}  // namespace hook
