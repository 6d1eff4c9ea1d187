// A program a test starts and ends (the center, the configuration program, a copy of the test
// program), and the registry values such tests set before the start.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "support/Handles.h"
#include "tests/testlib/WinTest.h"

namespace zqtest {

class TProgram {
 public:
  // inProgramFolder: the program starts with its own folder as the current one.
  explicit TProgram(const std::string& program, const std::string& args = {}, bool inProgramFolder = false) {
    std::string commandLine = "\"" + program + "\"" + (args.empty() ? "" : " " + args);
    const std::string folder = program.substr(0, program.find_last_of('\\') + 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         inProgramFolder && !folder.empty() ? folder.c_str() : nullptr, &startup, &info)) {
      ::CloseHandle(info.hThread);
      FProcess.reset(info.hProcess);
      FPid = info.dwProcessId;
    }
  }
  ~TProgram() { Kill(); }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  bool Started() const { return static_cast<bool>(FProcess); }
  bool Running() const { return FProcess && ::WaitForSingleObject(FProcess.get(), 0) == WAIT_TIMEOUT; }
  // Whether it ended within the time (pumping this thread meanwhile).
  bool Ended(std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
    return PumpUntil([&] { return !Running(); }, timeout);
  }
  void Kill() {
    if (Running()) ::TerminateProcess(FProcess.get(), 1);
    if (FProcess) ::WaitForSingleObject(FProcess.get(), 5000);
  }
  DWORD Pid() const { return FPid; }
  HANDLE Handle() const { return FProcess.get(); }

 private:
  TUniqueHandle FProcess;
  DWORD FPid = 0;
};

inline void WriteString(HKEY root, const std::string& key, const std::string& name, const std::string& value) {
  HKEY opened = nullptr;
  if (::RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
    return;
  ::RegSetValueExA(opened, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  ::RegCloseKey(opened);
}

inline void WriteNumber(HKEY root, const std::string& key, const std::string& name, DWORD value) {
  HKEY opened = nullptr;
  if (::RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
    return;
  ::RegSetValueExA(opened, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  ::RegCloseKey(opened);
}

}  // namespace zqtest
