#include "center/uCenterServices.h"

#include <windows.h>

#include <mutex>

#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/uConfigFolder.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/InitLog.h"
#include "support/RegistryRoutines.h"
#include "support/ResourceReader.h"
#include "support/Routines.h"
#include "support/Win7ShellRoutines.h"

namespace {

std::mutex gLock;
std::string gProgramFolder;
std::string gConfigFolder;
TCenterMessageBox gMessageBox;
std::function<void()> gSkinReload;

std::string WithTrailingBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

TMaintenanceServices DefaultMaintenance() {
  TMaintenanceServices services;
  services.FindPendingUpdate = [](std::string& version) {
    version.clear();
    return false;
  };
  services.RunUpdateInstaller = [](bool, bool) { return false; };
  services.RemoveUpdateRunOnce = [] {};
  services.StartUpdateCheck = [](bool, std::function<void()>) {};
  services.BackupConfiguration = [](const std::string&, std::string& error) {
    error = "Backing up the configuration is not available in this build.";
    return false;
  };
  services.RestoreConfiguration = [](const std::string&, std::string& error,
                                     const TMaintenanceServices::TRestoreConfirm&, std::string&) {
    error = "Restoring the configuration is not available in this build.";
    return false;
  };
  return services;
}

TMaintenanceServices gMaintenance = DefaultMaintenance();

}  // namespace

void SetCenterProgramFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(gLock);
  gProgramFolder = WithTrailingBackslash(folder);
}

std::string GetCenterProgramFolder() {
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (!gProgramFolder.empty()) return gProgramFolder;
  }
  return GetProgramFolder();
}

// The rule is the configuration program's too: one copy of it, in the object model's routines.
std::string GetConfigFilesFolder() { return GetConfigFilesFolder(GetCenterProgramFolder()); }

void CopyDefaultConfigFile(const std::string& fileName) {
  CopyDefaultConfigFile(GetCenterProgramFolder(), GetCenterConfigFolder(), fileName);
}

void SetCenterConfigFolder(const std::string& folder) {
  const std::string withSeparator = WithTrailingBackslash(folder);
  {
    std::lock_guard<std::mutex> guard(gLock);
    gConfigFolder = withSeparator;
  }
  TBOMObject::SetConfigFolder(withSeparator);
  SetProcessConfigFolder(withSeparator);
}

std::string GetCenterConfigFolder() {
  std::lock_guard<std::mutex> guard(gLock);
  return gConfigFolder;
}

bool StartCenterUnelevated() {
  return RunProgramUnelevated(GetCenterProgramFolder() + kCenterProgramName, "", GetCenterProgramFolder());
}

TCenterMessageBox SetCenterMessageBox(TCenterMessageBox routine) {
  std::lock_guard<std::mutex> guard(gLock);
  std::swap(gMessageBox, routine);
  return routine;
}

int CenterMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  TCenterMessageBox routine;
  {
    std::lock_guard<std::mutex> guard(gLock);
    routine = gMessageBox;
  }
  if (routine) return routine(text, caption, flags);
  return ::MessageBoxW(nullptr, AnsiTextToWide(text).c_str(), AnsiTextToWide(caption).c_str(), flags);
}

void SetSkinReloadRoutine(std::function<void()> routine) {
  std::lock_guard<std::mutex> guard(gLock);
  gSkinReload = std::move(routine);
}

void ReloadCurrentSkin() {
  std::function<void()> routine;
  {
    std::lock_guard<std::mutex> guard(gLock);
    routine = gSkinReload;
  }
  if (routine) routine();
}

TMaintenanceServices& MaintenanceServices() {
  return gMaintenance;
}

void ResetMaintenanceServices() {
  gMaintenance = DefaultMaintenance();
}
