// Where the host loads the 64-bit hook library from, and the check of a library of the same file
// name loaded from another path elsewhere in the logon session.
#pragma once

#include <windows.h>

#include <string>

#include "support/Handles.h"

namespace host64 {

struct TLibraryChoice {
  std::string Path;        // the file to load; empty when nothing may be loaded
  bool NeedRelogin = false;  // the temporary copy differs and cannot be replaced
  // A handle on the chosen copy that denies writing and deleting: the bytes that were compared are
  // the bytes that get loaded. Kept until the library is loaded.
  TUniqueFile Hold;
};

// useProgramFolder: the program folder's file. Otherwise the temporary copy, used only when its
// bytes equal the program folder's file (compared through a handle that denies writing and
// deleting, so the file cannot be swapped between the check and the load); a differing copy is
// deleted and copied afresh; a copy that cannot be made or held falls back to the program
// folder's file; a differing copy that cannot be deleted gives NeedRelogin.
TLibraryChoice ChooseHookLibraryFile(const std::string& programFile, const std::string& tempCopy,
                                     bool useProgramFolder);

// Whether both open files hold the same bytes (read from their start).
bool FilesHaveEqualBytes(HANDLE first, HANDLE second);

// A process of this logon session has a module of the same file name as path loaded from another
// full path.
bool FindForeignModuleInSession(const std::string& path);

}  // namespace host64
