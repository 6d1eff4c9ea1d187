// The program folder of every test that starts the built center with the real hook library. One
// fixed folder for all of them, in every run of a session: under Wine the copy a first center
// loaded stays in the session's long-lived processes (the desktop, the desktop keeper) also after
// the center quit or was killed, and a later center started from another folder finds it there as
// a foreign copy and refuses to load its own (the "log off" warning, which waits for a click).
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace zqtest {

class ChainProgramFolder {
 public:
  enum class THost { Real, Stub };
  // more: further programs of the build that run beside the center (the configuration program).
  // THost::Stub: a stub under the 64-bit host's name (tests/center/StubHost.cpp).
  explicit ChainProgramFolder(std::initializer_list<const char*> more = {}, THost host = THost::Real)
      : FPath(std::filesystem::temp_directory_path() / "zq_chain_program") {
    std::error_code ignored;
    std::filesystem::create_directories(FPath, ignored);
    for (const char* name : {"ZelquarCenter.exe", "zqlemb64.dll", "pcre64.dll"}) Place(name, name);
    Place(host == THost::Stub ? "ZqStubHost.exe" : "ZelquarCenter64.exe", "ZelquarCenter64.exe");
    for (const char* name : more) Place(name, name);
  }
  ~ChainProgramFolder() {
    // Files still loaded somewhere stay; the next test places the others again. One pass.
    RemoveTreeWithin(FPath, std::chrono::milliseconds(0));
  }
  ChainProgramFolder(const ChainProgramFolder&) = delete;
  ChainProgramFolder& operator=(const ChainProgramFolder&) = delete;

  std::string File(const std::string& name) const { return (FPath / name).string(); }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  // A file in use (the library in other processes) is the same build: it stays as it is. Any other
  // file an earlier test left (the stub under the host's name, or the real host) goes first: the
  // file placed is always the one asked for, and no copy is written through a link into the build.
  // A file that a program of the test before still held as it ended may be deleted but not yet
  // gone: it can be neither replaced nor started until that program has quite ended, so the
  // placing is tried again until the file opens.
  void Place(const std::string& source, const std::string& target) {
    const std::string from = ThisProgramFolder() + source;
    const std::string to = File(target);
    PumpUntil([&] {
      ::DeleteFileA(to.c_str());
      if (::CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) return true;
      ::CopyFileA(from.c_str(), to.c_str(), FALSE);
      HANDLE file = ::CreateFileA(to.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE) return false;
      ::CloseHandle(file);
      return true;
    }, std::chrono::milliseconds(20000));
  }

  std::filesystem::path FPath;
};

}  // namespace zqtest
