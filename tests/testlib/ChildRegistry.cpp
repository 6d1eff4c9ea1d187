#include "tests/testlib/ChildRegistry.h"

#include <cstdio>
#include <map>
#include <string_view>

namespace zqtest {
namespace {
std::map<std::string, ChildEntry>& Registry() {
  static std::map<std::string, ChildEntry> entries;
  return entries;
}
}  // namespace

bool RegisterChild(const std::string& name, ChildEntry entry) {
  Registry()[name] = std::move(entry);
  return true;
}

std::optional<int> RunChildIfAsked(int argc, char** argv) {
  constexpr std::string_view prefix = "--zq-child=";
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  if (!first.starts_with(prefix)) return std::nullopt;
  const std::string name(first.substr(prefix.size()));
  const auto it = Registry().find(name);
  if (it == Registry().end()) {
    std::fprintf(stderr, "no test child named %s\n", name.c_str());
    return 125;
  }
  return it->second(std::vector<std::string>(argv + 2, argv + argc));
}

}  // namespace zqtest
