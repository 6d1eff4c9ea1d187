// Marks that a module of ours is loaded, and from where, which any process of the logon session
// can read with a few named-object opens. Walking every process's module list answers the same
// question but takes seconds; a mark lives exactly as long as some process holds the module
// loaded from that path (the kernel drops it with the last handle, also when a process dies).
#pragma once

#include <windows.h>

#include <string>

// How many different paths of one file name are marked; a further path sets the overflow mark.
constexpr int kModuleMarkSlots = 16;

// Marks the module's path for this process (once per module; nothing when it cannot).
void MarkLoadedModule(HMODULE module);
// Lets this process's mark of the module go (the module leaves the process).
void UnmarkLoadedModule(HMODULE module);

struct TMarkedModuleAnswer {
  bool Foreign = false;   // a module of that file name is marked from another full path
  bool Complete = true;   // false: some path found no slot; only a module walk answers for sure
};
// Whether a module of path's file name is marked loaded from another full path (case ignored).
TMarkedModuleAnswer FindMarkedForeignModule(const std::string& path);

// A copy of a module of ours loaded from another path, as a process's own module list shows it.
struct TForeignModule {
  bool Found = false;
  unsigned long ProcessId = 0;
  std::string ProcessPath;  // that process's program file (its name alone when the path is not to be had)
  std::string ModulePath;   // where that process has the module from
  // A mark named another path but no process has the module from there: a name another program
  // took first, or a mark of a process that is ending. Passed over; its path, for the log.
  std::string UnconfirmedMark;
};
// Whether a process of this logon session has a module of path's file name loaded from another
// full path (case ignored). The marks are a hint: only a process's module list confirms one, and
// it is walked only when a mark names another path or some path found no slot.
TForeignModule FindForeignModule(const std::string& path);
