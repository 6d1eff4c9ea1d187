// The configuration program: its whole life is the start routine.
#include <windows.h>

#include <string>
#include <vector>

#include "config/app/uConfigProgram.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
  return RunConfiguratorProgram(args);
}
