// Where the user's configuration files live: one rule for the center and the configuration
// program. "ConfigFilesLocation" under the product key (the current user's value first, then the
// machine's) says "1" the program folder, "2" the common product folder, "3" (the default) the
// per-user product folder, or names a folder of its own.
#pragma once

#include <functional>
#include <string>

// What the rule reads of the system; tests replace it. Members left empty keep the system's.
struct TConfigFolderSources {
  // The value in one hive (machine: HKEY_LOCAL_MACHINE); false when it is missing or unreadable.
  std::function<bool(bool machine, std::string& value)> ReadLocation;
  // The product folders, created on demand; empty when they cannot be had.
  std::function<std::string()> UserDataFolder;
  std::function<std::string()> CommonDataFolder;
  std::function<bool(const std::string& path)> FolderExists;
};
void SetConfigFolderSources(TConfigFolderSources sources);

// The stored value, "3" when neither hive has one.
std::string ReadConfigFilesLocation();
bool IsPredefinedConfigLocation(const std::string& value);
// The stored value is no predefined one and names an existing folder.
bool IsCustomConfigLocation();
// The folder for a value, with a trailing backslash. A custom folder that does not exist falls
// back to the per-user product folder; a product folder that cannot be had to the program folder.
std::string ResolveConfigFilesLocation(const std::string& value, const std::string& programFolder);
// Read, then resolve.
std::string GetConfigFilesFolder(const std::string& programFolder);
// Copies the program folder's file of that name into the configuration folder when it is missing
// there; an existing file is never overwritten.
void CopyDefaultConfigFile(const std::string& programFolder, const std::string& configFolder,
                           const std::string& fileName);
