// Where the host loads the 64-bit hook library from, and the check of a library of the same file
// name loaded from another path elsewhere in the logon session.
#pragma once

#include <windows.h>

#include <string>

#include "support/Handles.h"

namespace host64 {

struct TLibraryChoice {
  std::string Path;  // the file to load
  // Why the copy was not had and the program folder's file is loaded instead; empty when the copy
  // is used or was not asked for.
  std::string FallBack;
  // A handle on the chosen copy that denies writing and deleting: the bytes that were compared are
  // the bytes that get loaded. Kept until the library is loaded.
  TUniqueFile Hold;
};

// useProgramFolder: the program folder's file. Otherwise the temporary copy, used only when its
// bytes equal the program folder's file (compared through a handle that denies writing and
// deleting, so the file cannot be swapped between the check and the load); a differing copy is
// deleted and copied afresh; a copy that cannot be made, held or deleted (a file of its name that
// another program holds open) falls back to the program folder's file.
TLibraryChoice ChooseHookLibraryFile(const std::string& programFile, const std::string& tempCopy,
                                     bool useProgramFolder);

// Whether both open files hold the same bytes (read from their start).
bool FilesHaveEqualBytes(HANDLE first, HANDLE second);

}  // namespace host64
