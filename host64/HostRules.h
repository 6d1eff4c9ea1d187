// Decisions of the 64-bit hook host that need no window: what its command line asks for, how its
// numbers are read, which library file the flag selects, the wake mask of its wait and the
// configuration folder a "ConfigFilesLocation" value names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace host64 {

enum class THostStart {
  StartCenter,  // no arguments: start the center next to the host and end
  Serve,        // center process id, handler window, library flag, the center's events, the run's token
  Quit,         // any other count
};
THostStart ClassifyHostArguments(size_t argumentCount);

// A decimal argument; text that is not a plain decimal number (or does not fit) gives 0.
uint64_t ParseDecimalArgument(std::string_view text);

// The four inherited event handles, "startup,shutdown,relogin,proceed" in decimal; false unless
// there are exactly four and none is 0.
bool ParseEventHandles(std::string_view text, uint64_t (&handles)[4]);

// "0" asks for the copy in the temporary folder; any other text for the program folder's file.
bool UseProgramFolderLibrary(std::string_view flag);

// The wake mask of the host's wait. Windows 7 refuses a mask with QS_POINTER or QS_TOUCH (the
// wait fails at once and the host would end), so those bits are added from Windows 8 on only.
uint32_t HostWaitMask(bool atLeastWindows8);

// How a "ConfigFilesLocation" value is resolved; the folders are supplied by the caller.
struct TConfigFolderSources {
  std::string ProgramFolder;                                // with a trailing "\"
  std::function<std::string()> CommonDataFolder;            // "2"
  std::function<std::string()> UserDataFolder;              // "3" and the fall-back
  std::function<bool(const std::string&)> FolderExists;
};
// The folder with a trailing "\"; the program folder when the chosen one is empty or missing.
std::string ResolveConfigFolder(const std::string& location, const TConfigFolderSources& sources);

// "$" + the module handle as 16 upper-case hexadecimal digits (the detail of a failed free).
std::string FormatModuleHandleDetail(uint64_t handle);

}  // namespace host64
