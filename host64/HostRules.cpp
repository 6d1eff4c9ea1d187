#include "host64/HostRules.h"

#include <cstdio>
#include <limits>

namespace host64 {

THostStart ClassifyHostArguments(size_t argumentCount) {
  if (argumentCount == 0) return THostStart::StartCenter;
  if (argumentCount == 5) return THostStart::Serve;
  return THostStart::Quit;
}

uint64_t ParseDecimalArgument(std::string_view text) {
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

bool ParseEventHandles(std::string_view text, uint64_t (&handles)[4]) {
  for (int i = 0; i < 4; ++i) {
    const size_t comma = i < 3 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return false;
    handles[i] = ParseDecimalArgument(text.substr(0, comma));
    if (handles[i] == 0) return false;
    text.remove_prefix(i < 3 ? comma + 1 : comma);
  }
  return true;
}

bool UseProgramFolderLibrary(std::string_view flag) {
  return flag != "0";
}

uint32_t HostWaitMask(bool atLeastWindows8) {
  // QS_KEY | QS_MOUSE | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_SENDMESSAGE | QS_HOTKEY | QS_RAWINPUT
  constexpr uint32_t kBaseMask = 0x04FF;
  constexpr uint32_t kTouchAndPointer = 0x0800 | 0x1000;  // QS_TOUCH | QS_POINTER
  return atLeastWindows8 ? (kBaseMask | kTouchAndPointer) : kBaseMask;
}

namespace {
std::string WithTrailingBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}
}  // namespace

std::string ResolveConfigFolder(const std::string& location, const TConfigFolderSources& sources) {
  std::string folder;
  if (location == "1") {
    folder = sources.ProgramFolder;
  } else if (location == "2") {
    folder = sources.CommonDataFolder ? sources.CommonDataFolder() : std::string();
  } else if (location == "3") {
    folder = sources.UserDataFolder ? sources.UserDataFolder() : std::string();
  } else if (!location.empty() && sources.FolderExists && sources.FolderExists(location)) {
    folder = location;
  } else {
    folder = sources.UserDataFolder ? sources.UserDataFolder() : std::string();
  }
  folder = WithTrailingBackslash(folder);
  if (folder.empty() || !sources.FolderExists || !sources.FolderExists(folder)) return sources.ProgramFolder;
  return folder;
}

std::string FormatModuleHandleDetail(uint64_t handle) {
  char text[20];
  std::snprintf(text, sizeof(text), "$%016llX", static_cast<unsigned long long>(handle));
  return text;
}

}  // namespace host64
