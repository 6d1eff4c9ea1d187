// One main for every test program: a test that needs a second process starts its own
// program again with --zq-child=NAME, and the child runs the entry registered under NAME.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/testlib/ChildRegistry.h"

int main(int argc, char** argv) {
  // Written as it comes: a program that dies keeps what it printed, so a run that failed can be
  // told apart from one that never started.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (auto code = zqtest::RunChildIfAsked(argc, argv)) return *code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
