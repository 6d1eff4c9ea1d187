// The program folder of the test center in the whole-road tests. One fixed folder for every such
// test of a session: Wine never unloads an injected hook library, so the copy a first center
// loaded stays in the session's long-lived processes, and a later center started from another
// folder would find it there as a foreign copy and refuse to load its own.
#pragma once

#include <windows.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "tests/testlib/WinTest.h"

namespace zqtest {

class ChainProgramFolder {
 public:
  // more: further programs of the build that run beside the center (the configuration program).
  explicit ChainProgramFolder(std::initializer_list<const char*> more = {})
      : FPath(std::filesystem::temp_directory_path() / "zq_chain_program") {
    std::error_code ignored;
    std::filesystem::create_directories(FPath, ignored);
    for (const char* name : {"ZelquarCenter.exe", "ZelquarCenter64.exe", "zqlemb64.dll", "pcre64.dll"}) Place(name);
    for (const char* name : more) Place(name);
  }
  ~ChainProgramFolder() {
    // Files still loaded somewhere stay; the next test places the others again.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  ChainProgramFolder(const ChainProgramFolder&) = delete;
  ChainProgramFolder& operator=(const ChainProgramFolder&) = delete;

  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  // A file in use (the library in other processes) is the same build: it stays as it is.
  void Place(const std::string& name) {
    const std::string from = ThisProgramFolder() + name;
    const std::string to = File(name);
    if (::CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) return;
    ::CopyFileA(from.c_str(), to.c_str(), FALSE);
  }

  std::filesystem::path FPath;
};

}  // namespace zqtest
