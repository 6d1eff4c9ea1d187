// The end of a process the library is in: the system first ends the process's other threads
// wherever they stood, perhaps holding one of the library's locks, and then tells the library.
// A child program of this test, with the library's code linked in, gets a thread caught inside
// the messenger client's lock, kills it there, and ends: it must be gone within a bound, not wait
// forever for that lock.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "hook/core/LibraryStart.h"
#include "hook/support/MessengerClient.h"
#include "support/Handles.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace std::chrono_literals;

namespace {

std::atomic<bool> gHammering{true};
std::atomic<bool> gHammerInLoop{false};
std::atomic<int> gProbesEntered{0};

// Takes the messenger client's lock over and over, as the hook procedures do on a busy thread.
DWORD WINAPI HammerClientLock(void*) {
  while (gHammering) {
    (void)hook::GetProcessMessengerClient();
    gHammerInLoop.store(true);
  }
  return 0;
}

// Takes that lock exclusively, as the library's end did at process end, from a probe thread: it
// stays blocked exactly while the hammer holds the lock.
DWORD WINAPI ProbeClientLock(void*) {
  ++gProbesEntered;
  hook::ClearProcessMessengerClient();
  return 0;
}

// A thread still starting or ending holds the system's loader lock: stopped there and killed, it
// would keep the process's end waiting on that lock, not on ours. So the hammer is stopped only
// once in its loop, and a probe counts as blocked only once its own code runs.
bool WaitFor(const std::function<bool()>& condition) {
  for (int waited = 0; waited < 30000; ++waited) {
    if (condition()) return true;
    ::Sleep(1);
  }
  return condition();
}

ZQ_TEST_CHILD(end_with_killed_lock_holder) {
  HANDLE hammer = ::CreateThread(nullptr, 0, &HammerClientLock, nullptr, 0, nullptr);
  if (!hammer) return 2;
  if (!WaitFor([] { return gHammerInLoop.load(); })) return 6;
  // The hammer is stopped at random points until one is inside the lock: then a probe that takes
  // the lock does not finish.
  bool caught = false;
  for (int attempt = 0; attempt < 2000 && !caught; ++attempt) {
    ::Sleep(attempt % 3);
    if (::SuspendThread(hammer) == static_cast<DWORD>(-1)) return 3;
    const int entered = gProbesEntered.load();
    HANDLE probe = ::CreateThread(nullptr, 0, &ProbeClientLock, nullptr, 0, nullptr);
    if (!probe) return 4;
    if (!WaitFor([&] { return gProbesEntered.load() > entered; })) return 7;
    caught = ::WaitForSingleObject(probe, 50) == WAIT_TIMEOUT;
    ::CloseHandle(probe);
    if (!caught) ::ResumeThread(hammer);
  }
  if (!caught) return 5;
  // From here on the end is timed: the search before it may take long on a busy machine.
  if (HANDLE found = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(0).c_str())) {
    ::SetEvent(found);
    ::CloseHandle(found);
  }
  // Killed inside the lock, as the process's end kills it. The kill is not waited for without a
  // bound: a thread still standing suspended holds the lock all the same.
  ::TerminateThread(hammer, 0);
  ::WaitForSingleObject(hammer, 10000);
  ::CloseHandle(hammer);
  // The library's code is linked into this program: its entry's notice of the process end is
  // given here, as the loader gives it to the library; the static objects end with the program.
  hook::LibraryDllProc(DLL_PROCESS_DETACH, reinterpret_cast<void*>(1));
  if (HANDLE found = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(1).c_str())) {
    ::SetEvent(found);
    ::CloseHandle(found);
  }
  return 0;
}

TEST(HookProcessEnd, AProgramEndsThoughAThreadWasKilledInsideALockOfTheLibrary) {
  const std::string self = std::to_string(::GetCurrentProcessId());
  const std::string caughtName = "zq_hook_end_caught_" + self, detachedName = "zq_hook_end_detached_" + self;
  const TUniqueHandle caught(::CreateEventA(nullptr, TRUE, FALSE, caughtName.c_str()));
  const TUniqueHandle detached(::CreateEventA(nullptr, TRUE, FALSE, detachedName.c_str()));
  ASSERT_TRUE(caught && detached);
  zqtest::ChildProcess child("end_with_killed_lock_holder", {caughtName, detachedName});
  // The lock caught held (or the child gone without it), then the end within its bound: a minute,
  // which a busy machine's slow process end keeps to and a wait for a lock that is never freed
  // does not.
  const HANDLE either[] = {caught.get(), child.process()};
  ::WaitForMultipleObjects(2, either, FALSE, 180000);
  const DWORD code = child.Wait(60000ms);
  const bool libraryEnded = ::WaitForSingleObject(detached.get(), 0) == WAIT_OBJECT_0;
  EXPECT_EQ(code, 0u) << (code != STILL_ACTIVE ? "the lock was never caught held"
                          : libraryEnded       ? "the program did not end after the library's end returned"
                                               : "the library's end did not return");
}

}  // namespace
