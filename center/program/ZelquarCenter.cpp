// The center program: its whole life is the start routine.
#include <windows.h>

#include <string>
#include <vector>

#include "center/services/ServicesStart.h"
#include "center/services/uBackupServices.h"
#include "center/uCenterStart.h"
#include "support/WinFuncs.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Before any thread of ours: the window system must not start on two threads at once.
  StartWindowSystemFirst();
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
  StartCenterServices();
  if (!StartBackupServices()) return 1;
  return RunCenterProgram(args);
}
