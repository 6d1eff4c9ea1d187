// One main for every test program: a test that needs a second process starts its own
// program again with --zq-child=NAME, and the child runs the entry registered under NAME.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/testlib/ChildRegistry.h"

namespace {
// Before any other static initializer of ours: the runner (scripts/wine-run) names a file here, and
// its presence tells a program that ran and died early from one the system never started. A child
// process inherits the name and only writes the same file again.
__attribute__((constructor(101))) void NoteTheProgramStarted() {
  if (const char* path = std::getenv("ZQ_TEST_STARTED_FILE"); path && *path) {
    if (std::FILE* f = std::fopen(path, "w")) std::fclose(f);
  }
}
}  // namespace

int main(int argc, char** argv) {
  // Written as it comes: a program that dies keeps what it printed, so a run that failed can be
  // told apart from one that never started.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (auto code = zqtest::RunChildIfAsked(argc, argv)) return *code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
