// Stands in for the center program that the host starts when it has no arguments: writes the
// folder it was started in to the file named by ZQ_HOSTLIB_LOG and ends.
#include <windows.h>

#include <string>

int main() {
  char log[1024] = {};
  const DWORD n = ::GetEnvironmentVariableA("ZQ_HOSTLIB_LOG", log, sizeof(log));
  if (n == 0 || n >= sizeof(log)) return 1;
  char folder[MAX_PATH + 1] = {};
  ::GetCurrentDirectoryA(MAX_PATH, folder);
  const std::string line = std::string("CenterStarted;") + folder + "\r\n";
  HANDLE file = ::CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
  return 0;
}
