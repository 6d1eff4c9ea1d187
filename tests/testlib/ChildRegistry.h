// Entries that a test program runs when it is started as a helper process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zqtest {

using ChildEntry = std::function<int(const std::vector<std::string>& args)>;

// Registers an entry; used through ZQ_TEST_CHILD.
bool RegisterChild(const std::string& name, ChildEntry entry);

// When argv[1] is --zq-child=NAME, runs that entry with the remaining arguments.
std::optional<int> RunChildIfAsked(int argc, char** argv);

}  // namespace zqtest

#define ZQ_TEST_CHILD_CAT2(a, b) a##b
#define ZQ_TEST_CHILD_CAT(a, b) ZQ_TEST_CHILD_CAT2(a, b)
// ZQ_TEST_CHILD(name) { ... return exit code; }  — args holds the arguments after the name.
#define ZQ_TEST_CHILD(name)                                                           \
  static int ZQ_TEST_CHILD_CAT(zqChild_, name)(const std::vector<std::string>& args); \
  static const bool ZQ_TEST_CHILD_CAT(zqChildReg_, name) =                            \
      ::zqtest::RegisterChild(#name, &ZQ_TEST_CHILD_CAT(zqChild_, name));             \
  static int ZQ_TEST_CHILD_CAT(zqChild_, name)([[maybe_unused]] const std::vector<std::string>& args)
