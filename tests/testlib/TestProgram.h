// A program a test starts and ends (the center, the configuration program, a copy of the test
// program), and the registry values such tests set before the start.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdio>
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
    // A program file that the test before placed while its own copy was still ending may be in use
    // or not yet there for a moment: the start is tried again within a bound, and a failure is kept.
    PumpUntil([&] {
      if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           inProgramFolder && !folder.empty() ? folder.c_str() : nullptr, &startup, &info))
        return true;
      FStartError = ::GetLastError();
      return FStartError != ERROR_FILE_NOT_FOUND && FStartError != ERROR_SHARING_VIOLATION &&
             FStartError != ERROR_ACCESS_DENIED && FStartError != ERROR_PATH_NOT_FOUND;
    }, std::chrono::milliseconds(10000));
    if (info.hProcess) {
      ::CloseHandle(info.hThread);
      FProcess.reset(info.hProcess);
      FPid = info.dwProcessId;
      FStartError = 0;
    }
  }
  ~TProgram() { Kill(); }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  bool Started() const { return static_cast<bool>(FProcess); }
  // Why the program did not start (the system's error), 0 when it did.
  DWORD StartError() const { return FStartError; }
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
  // Where each thread of the running program stands, as the system's debugger traces it: for a
  // failure that shows a program that does not end. Empty when no trace could be had.
  std::string Stacks() const {
    if (!Running()) return {};
    char folder[MAX_PATH + 1] = {};
    if (!::GetTempPathA(MAX_PATH + 1, folder)) return {};
    const std::string path = std::string(folder) + "zq_stacks_" + std::to_string(FPid) + ".txt";
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    TUniqueHandle out(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (!out || out.get() == INVALID_HANDLE_VALUE) return {};
    char pid[16];
    std::snprintf(pid, sizeof pid, "0x%lx", static_cast<unsigned long>(FPid));
    std::string commandLine = std::string("winedbg.exe --command \"bt all\" ") + pid;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = out.get();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info))
      return {};
    ::CloseHandle(info.hThread);
    if (::WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0) ::TerminateProcess(info.hProcess, 1);
    ::CloseHandle(info.hProcess);
    out.reset();
    // "bt all" traces every process: only this one's threads are kept.
    std::string all;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) all.append(buffer, n);
      std::fclose(file);
    }
    ::DeleteFileA(path.c_str());
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04lx", static_cast<unsigned long>(FPid));
    const std::string mine = std::string(" in process ") + hex + " ";
    std::string kept;
    bool keep = false;
    for (size_t begin = 0, end; begin < all.size(); begin = end + 1) {
      end = all.find('\n', begin);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(begin, end - begin);
      if (line.rfind("Backtracing for thread", 0) == 0) keep = line.find(mine) != std::string::npos;
      if (keep) kept += line + "\n";
    }
    return kept.empty() ? all : kept;
  }

 private:
  TUniqueHandle FProcess;
  DWORD FStartError = 0;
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
