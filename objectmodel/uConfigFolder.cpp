#include "objectmodel/uConfigFolder.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "objectmodel/uShellRoutines.h"
#include "support/Routines.h"

#ifdef _WIN32
#include <windows.h>

#include "support/RegistryRoutines.h"
#endif

namespace {

constexpr char kProductKeyPath[] = "SOFTWARE\\Velmora Tools\\Zelquar";
constexpr char kLocationValue[] = "ConfigFilesLocation";

std::mutex gSourcesLock;
TConfigFolderSources gSources;

TConfigFolderSources Sources() {
  TConfigFolderSources sources;
  {
    std::lock_guard<std::mutex> guard(gSourcesLock);
    sources = gSources;
  }
  if (!sources.ReadLocation)
    sources.ReadLocation = [](bool machine, std::string& value) {
#ifdef _WIN32
      return RegistryReadString(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kProductKeyPath, kLocationValue,
                                value);
#else
      (void)machine;
      (void)value;
      return false;
#endif
    };
#ifdef _WIN32
  if (!sources.UserDataFolder) sources.UserDataFolder = [] { return GetUserDataFolder(); };
  if (!sources.CommonDataFolder) sources.CommonDataFolder = [] { return GetCommonDataFolder(); };
#else
  // Without Windows there are no product folders: the program folder serves.
  if (!sources.UserDataFolder) sources.UserDataFolder = [] { return std::string(); };
  if (!sources.CommonDataFolder) sources.CommonDataFolder = [] { return std::string(); };
#endif
  if (!sources.FolderExists) sources.FolderExists = [](const std::string& path) { return IsExistingDirectory(path); };
  return sources;
}

std::string WithBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

}  // namespace

void SetConfigFolderSources(TConfigFolderSources sources) {
  std::lock_guard<std::mutex> guard(gSourcesLock);
  gSources = std::move(sources);
}

std::string ReadConfigFilesLocation() {
  const TConfigFolderSources sources = Sources();
  std::string value;
  if (sources.ReadLocation(false, value)) return value;
  value.clear();
  if (sources.ReadLocation(true, value)) return value;
  return "3";
}

bool IsPredefinedConfigLocation(const std::string& value) { return value == "1" || value == "2" || value == "3"; }

bool IsCustomConfigLocation() {
  const std::string value = ReadConfigFilesLocation();
  return !IsPredefinedConfigLocation(value) && !value.empty() && Sources().FolderExists(value);
}

std::string ResolveConfigFilesLocation(const std::string& value, const std::string& programFolder) {
  const TConfigFolderSources sources = Sources();
  std::string candidate;
  if (value == "1")
    candidate = programFolder;
  else if (value == "2")
    candidate = sources.CommonDataFolder();
  else if (value != "3" && !value.empty() && sources.FolderExists(value))
    candidate = value;
  else
    candidate = sources.UserDataFolder();
  if (candidate.empty() || !sources.FolderExists(candidate)) candidate = programFolder;
  return WithBackslash(candidate);
}

std::string GetConfigFilesFolder(const std::string& programFolder) {
  return ResolveConfigFilesLocation(ReadConfigFilesLocation(), programFolder);
}

void CopyDefaultConfigFile(const std::string& programFolder, const std::string& configFolder,
                           const std::string& fileName) {
  namespace fs = std::filesystem;
  const fs::path source = fs::u8path(WithBackslash(programFolder) + fileName);
  const fs::path target = fs::u8path(WithBackslash(configFolder) + fileName);
  std::error_code error;
  if (fs::is_regular_file(source, error) && !fs::exists(target, error))
    fs::copy_file(source, target, fs::copy_options::skip_existing, error);
}
