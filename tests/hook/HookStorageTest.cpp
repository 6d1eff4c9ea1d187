// The per-process storage, pinned threads and the event-log line, linked into this program.
#include <gtest/gtest.h>

#include <stdexcept>

#include "hook/core/LocalStorage.h"
#include "support/Handles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;
using namespace hook;

namespace {

TEST(HookStorage, NamesAndLogLines) {
  const std::string name = ProcessLocalStorageName(0x1A2B);
  EXPECT_EQ(name, "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_EALocalStorageV8147_00001A2B");
  EXPECT_EQ(FormatEventLogLine(0x10, 0x20, "rule;window"), "00000010;00000020;rule;window");
}

DWORD RaisingThread(void* param) {
  ::SetEvent(static_cast<HANDLE>(param));
  throw std::runtime_error("a thread function that fails");
}

TEST(HookStorage, PinnedThreadThatRaisesStillCountsOut) {
  ASSERT_TRUE(OpenProcessLocalStorage());
  ASSERT_TRUE(HasProcessLocalStorage());
  const LONG before = GetActiveCallCount();
  TUniqueHandle ran(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
  HANDLE thread = nullptr;
  ASSERT_TRUE(StartPinnedThread(nullptr, &RaisingThread, ran.get(), &thread));
  TUniqueHandle owned(thread);
  EXPECT_EQ(::WaitForSingleObject(owned.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(::WaitForSingleObject(ran.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(GetActiveCallCount(), before);

  // The utility-window pointers live in the mapping too.
  ASSERT_TRUE(WriteProcessLocalPointers(0x1111, 0x2222));
  uint64_t first = 7, second = 7;
  ReadProcessLocalPointers(first, second);
  EXPECT_EQ(first, 0x1111u);
  EXPECT_EQ(second, 0x2222u);
  EXPECT_EQ(IncActiveCallCount(), before + 1);
  EXPECT_EQ(DecActiveCallCount(), before);
}

}  // namespace
