// What the center uses of its neighbours, in one place: the configuration folder and program
// folder, message boxes, the skin reload, and the maintenance services (updates, backup and
// restore). Each neighbour that is not part of this program is a replaceable routine, so that the
// center runs without it and tests can watch what the center asks of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "objectmodel/uConfigFolder.h"

constexpr char kProductKey[] = "SOFTWARE\\Velmora Tools\\Zelquar";
constexpr char kCommandCenterKey[] = "SOFTWARE\\Velmora Tools\\Zelquar\\Command Center";
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kRunValueName[] = "Zelquar";
constexpr char kCenterProgramName[] = "ZelquarCenter.exe";
constexpr char kConfiguratorProgramName[] = "ZelquarConfig.exe";
constexpr char kCenterCaption[] = "Zelquar";

// ---- Folders

// The running program's folder with a trailing "\" (stored once by the start routine; tests may
// set another).
void SetCenterProgramFolder(const std::string& folder);
std::string GetCenterProgramFolder();
// The configuration folder ("ConfigFilesLocation" under the product key, the current user's first:
// "1" the program folder, "2" the common data folder, "3" or nothing the user's data folder, any
// other text an existing folder); the program folder when nothing else applies. Trailing "\".
std::string GetConfigFilesFolder();
// Copies the program folder's file of that name into the configuration folder when it is missing there.
void CopyDefaultConfigFile(const std::string& fileName);
// Sets the configuration folder for the whole process: the model's own-storage files and the event log.
void SetCenterConfigFolder(const std::string& folder);
std::string GetCenterConfigFolder();

// Starts this program file again without elevation, in the program folder; false when it did not start.
bool StartCenterUnelevated();

// ---- Message boxes

using TCenterMessageBox = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
// Replaces the message box (null: the system's); returns the previous routine.
TCenterMessageBox SetCenterMessageBox(TCenterMessageBox routine);
int CenterMessageBox(const std::string& text, const std::string& caption, unsigned flags);

// ---- Skins

// The reload of the global skin manager's current skin, once per start cycle (none until the skin
// manager installs one).
void SetSkinReloadRoutine(std::function<void()> routine);
void ReloadCurrentSkin();

// ---- Maintenance services
// This build carries no updater and no backup: nothing is pending, backup and restore report that
// they are unavailable. The routines are replaceable for the services and for tests.
struct TMaintenanceServices {
  // A newer downloaded installer waits; version is its version text.
  std::function<bool(std::string& version)> FindPendingUpdate;
  std::function<bool(bool verySilent, bool alwaysRunCenter)> RunUpdateInstaller;
  std::function<void()> RemoveUpdateRunOnce;
  std::function<bool(const std::string& archive, std::string& error)> BackupConfiguration;
  // Before anything is written, when the archive holds settings that can start programs, confirm
  // is asked the question that names them and may stop the restore; report gets the note on the
  // members the restore left out (empty when none).
  using TRestoreConfirm = std::function<bool(const std::string& question)>;
  std::function<bool(const std::string& archive, std::string& error, const TRestoreConfirm& confirm,
                     std::string& report)>
      RestoreConfiguration;
  // Starts an update check (manual: with its dialog); onFailed runs when an automatic check could
  // not finish, so that the caller can try again soon.
  std::function<void(bool automatic, std::function<void()> onFailed)> StartUpdateCheck;
  // The about box on the owner window.
  std::function<void(void* owner)> ShowAboutBox;
};
TMaintenanceServices& MaintenanceServices();
void ResetMaintenanceServices();
