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
  // How long the center's start waits for a restore that runs to end before it settles the
  // journal (StartBackupServices).
  unsigned RecoveryWaitMs = 30000;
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
// What a restore asks its user and tells them besides its result.
struct TRestoreDialog {
  // Asked once the archive is checked, before anything is written, with what the archive's
  // configuration can start (programs and macros, one line each; empty when nothing); false
  // stops the restore with nothing changed.
  std::function<bool(const std::vector<std::string>& programStarters)> Confirm;
  // Lines for the user about the archive's members that the restore left out.
  std::vector<std::string> Report;
};
// A dialog that asks the question (the user's yes) only when the archive can start programs.
TRestoreDialog AskingRestoreDialog(std::function<bool(const std::string& question)> ask);
// The question that names what an archive can start, and the note on the members left out
// (empty when none).
std::string ProgramStartersQuestion(const std::vector<std::string>& programStarters);
std::string RestoreReportText(const std::vector<std::string>& report);
constexpr char kRestoreCancelled[] = "The restore was cancelled; nothing was changed.";

// One restore at a time in a session: a restore, or the settling of an interrupted one, holds a
// named lock meanwhile; a second restore is refused while it is held.
bool RestoreConfiguration(const std::string& namePrefix, const std::string& archivePath, std::string& error,
                          TRestoreDialog* dialog = nullptr);

// Waits up to waitMs for a restore that runs (it holds the lock), then finds the journal of a
// restore that did not end and rolls it back, or, past its commit point, finishes its clean-up.
// True when nothing was left or everything was put right; false, with the reason in error, while
// a restore still runs or when the journal cannot be acted on. A journal is outside input: it is
// acted on only when it names the product's keys, the configuration folder, names of
// configuration files and a staging folder of ours in the temporary folder.
bool RecoverInterruptedRestore(const std::string& namePrefix, unsigned waitMs = 0, std::string* error = nullptr);
constexpr char kRestoreStillRunning[] = "A restore of the configuration is still running.";
std::string RestoreJournalPath(const std::string& namePrefix);
// The name of the lock the restores of that journal take (its security: the session's user only).
std::string RestoreLockName(const std::string& journalPath);

// The registry dump: the product key and its subkeys (and further keys) as one storage document.
std::shared_ptr<TXMLStorage> DumpRegistry(const std::vector<std::string>& furtherKeys = {});
void DumpRegistryKey(const std::string& keyPath, IHierStorage& root);
bool DumpRegistryToFile(const std::string& file, const std::vector<std::string>& furtherKeys = {});
// Writes every element of a dump below the key (a path below HKEY_CURRENT_USER). Elements that
// name anything but the product key or its subkeys are refused before anything is written.
void RestoreRegistryDump(IHierStorage& root, const std::string& targetKey);
