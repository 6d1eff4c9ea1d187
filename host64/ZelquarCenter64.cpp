// ZelquarCenter64.exe: the 64-bit hook host. Windowless; reports only through named events, one
// sent message and log lines.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "host64/Center64Main.h"
#include "objectmodel/SingleAppInstance.h"
#include "support/WinFuncs.h"

namespace {

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!list) return arguments;
  for (int i = 1; i < count; ++i) {
    const int size = ::WideCharToMultiByte(CP_ACP, 0, list[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) ::WideCharToMultiByte(CP_ACP, 0, list[i], -1, text.data(), size, nullptr, nullptr);
    arguments.push_back(std::move(text));
  }
  ::LocalFree(list);
  return arguments;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Before the hook library's threads: the window system must not start on two threads at once.
  StartWindowSystemFirst();
  int code = 0;
  try {
    host64::TCenter64 host(CommandLineArguments());
    code = host.Center64Main();
  } catch (...) {
  }
  CloseSingleInstanceMapping();
  return code;
}
