// Calls into functions that raise structured exceptions instead of returning.
#include "support/GuardedCall.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>

namespace {

uintptr_t WINAPI Sum(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  return a + 10 * b + 100 * c + 1000 * d;
}
HRESULT WINAPI Twice(int* value) {
  *value *= 2;
  return S_FALSE;
}
void WINAPI Raise(uintptr_t code) {
  ::RaiseException(static_cast<DWORD>(code), 0, 0, nullptr);
}
void WINAPI Fault(int* address) {
  *static_cast<volatile int*>(address) = 1;
}

// Raises from a deeper frame of its own that holds registers the guard must give back.
__attribute__((noinline)) uintptr_t WINAPI RaiseDeep(uintptr_t depth) {
  volatile uintptr_t keep = depth * 3;
  if (depth == 0) {
    ::RaiseException(0xE0000002, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return 0;
  }
  return RaiseDeep(depth - 1) + keep;
}

}  // namespace

#if defined(__x86_64__)
// Raises the way Wine's unimplemented entries do: a non-continuable exception of code
// 0x80000100 from code that has no unwind data, so that no stack walk passes through it.
extern "C" void ZqTestRaiseWithoutUnwindData();
extern "C" void ZqTestRaiseAsUnimplemented() {
  static const char kModule[] = "zqtest";
  static const char kFunction[] = "ZqTestRaiseWithoutUnwindData";
  const ULONG_PTR names[2] = {reinterpret_cast<ULONG_PTR>(kModule), reinterpret_cast<ULONG_PTR>(kFunction)};
  ::RaiseException(0x80000100, EXCEPTION_NONCONTINUABLE, 2, names);
}
asm(R"(
    .text
    .globl ZqTestRaiseWithoutUnwindData
ZqTestRaiseWithoutUnwindData:
    subq $0x28, %rsp
    callq ZqTestRaiseAsUnimplemented
    addq $0x28, %rsp
    retq
)");

TEST(GuardedCall, UnimplementedEntryWithoutUnwindData) {
  uintptr_t result = 5;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(
        GuardedCall(reinterpret_cast<const void*>(&ZqTestRaiseWithoutUnwindData), 0, 0, 0, 0, result));
    EXPECT_EQ(result, 0u);
  }
}
#endif

TEST(GuardedCall, ReturnsTheResultOrReportsTheException) {
  uintptr_t result = 99;
  EXPECT_TRUE(GuardedCall(reinterpret_cast<const void*>(&Sum), 1, 2, 3, 4, result));
  EXPECT_EQ(result, 4321u);
  int value = 21;
  EXPECT_EQ(GuardedHResult(&Twice, E_FAIL, &value), S_FALSE);
  EXPECT_EQ(value, 42);

  struct Case {
    const void* fn;
    uintptr_t argument;
  };
  const Case raising[] = {
      {reinterpret_cast<const void*>(&Raise), 0xE0000001},
      {reinterpret_cast<const void*>(&Fault), 0},  // access violation
      {reinterpret_cast<const void*>(&RaiseDeep), 20},
  };
  for (const Case& c : raising) {
    // Values held in registers across the call must survive it.
    volatile int before = 1234;
    result = 77;
    EXPECT_FALSE(GuardedCall(c.fn, c.argument, 0, 0, 0, result));
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(before, 1234);
  }
  EXPECT_EQ(GuardedHResult(&Raise, E_ABORT, 0xE0000003u), E_ABORT);
  EXPECT_FALSE(GuardedCall(nullptr, 0, 0, 0, 0, result));
  // The thread goes on working normally afterwards, C++ exceptions included.
  EXPECT_THROW(throw std::runtime_error("still fine"), std::runtime_error);
  EXPECT_TRUE(GuardedCall(reinterpret_cast<const void*>(&Sum), 5, 0, 0, 0, result));
  EXPECT_EQ(result, 5u);
}
