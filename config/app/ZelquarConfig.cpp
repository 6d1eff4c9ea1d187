// The configuration program: its whole life is the start routine.
#include <windows.h>

#include <string>
#include <vector>

#include "config/app/uConfigProgram.h"
#include "support/WinFuncs.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Before any thread of ours: the window system must not start on two threads at once.
  StartWindowSystemFirst();
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
  return RunConfiguratorProgram(args);
}
