// Backup of the configuration into one zip archive (the configuration files, extra files and a
// dump of the product's registry key), and its restore, which loses nothing: a restore that fails
// or is interrupted leaves the configuration folder and the product key as they were.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/XMLStorage.h"

// Where the backup and restore work; the center and the configuration program use the defaults,
// tests point them at keys and folders of their own.
struct TBackupEnvironment {
  std::string ProductKey = "SOFTWARE\\Velmora Tools\\Zelquar";  // below HKEY_CURRENT_USER
  std::string ProgramFolder;  // empty: the running program's folder ("ConfigFilesLocation" "1")
  std::string JournalFolder;  // empty: the user's product data folder
  // Writes the monitors report to the path and returns it (empty on failure); empty: the real one.
  std::function<std::string(const std::string& path)> WriteMonitorsReport;
  // Called at every step of a restore with the step's name. Throwing ERestoreInterrupted stops the
  // restore as if the process had ended there (nothing is rolled back); any other exception is a
  // failure of that step.
  std::function<void(const std::string& step)> StepHook;
};
TBackupEnvironment& BackupEnvironment();

struct ERestoreInterrupted {};

// The configuration folder a "ConfigFilesLocation" text selects, with a trailing "\": "1" the
// program folder, "2" the common data folder, "3" the user's data folder, another text an existing
// folder; empty or anything else the user's data folder; the program folder when that is unusable.
std::string ResolveConfigFolder(const std::string& location);
// The current configuration folder (the product key's "ConfigFilesLocation", the user's first).
std::string CurrentConfigFolder();

// The configuration files of a folder, relative names in the order of the masks, each once.
std::vector<std::string> ListConfigFiles(const std::string& folder);

bool BackupConfiguration(const std::string& namePrefix, const std::string& archivePath, std::string& error,
                         bool renameLinks = false, const std::vector<std::string>& extraFiles = {},
                         bool withMonitorsReport = false);
bool RestoreConfiguration(const std::string& namePrefix, const std::string& archivePath, std::string& error);

// Finds the journal of a restore that did not end and rolls it back, or, past its commit point,
// finishes its clean-up. True when nothing was left or everything was put right.
bool RecoverInterruptedRestore(const std::string& namePrefix);
std::string RestoreJournalPath(const std::string& namePrefix);

// The registry dump: the product key and its subkeys (and further keys) as one storage document.
std::shared_ptr<TXMLStorage> DumpRegistry(const std::vector<std::string>& furtherKeys = {});
void DumpRegistryKey(const std::string& keyPath, IHierStorage& root);
bool DumpRegistryToFile(const std::string& file, const std::vector<std::string>& furtherKeys = {});
// Writes every element of a dump below the key (a path below HKEY_CURRENT_USER). Elements that
// name anything but the product key or its subkeys are refused before anything is written.
void RestoreRegistryDump(IHierStorage& root, const std::string& targetKey);
