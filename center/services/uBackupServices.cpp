#include "center/services/uBackupServices.h"

#include <windows.h>

#include "center/services/uBackupRestoreConfig.h"
#include "center/uCenterServices.h"
#include "center/uEventLogUploadServices.h"

namespace {
constexpr char kNamePrefix[] = "zql";
}

bool StartBackupServices() {
  TMaintenanceServices& services = MaintenanceServices();
  services.BackupConfiguration = [](const std::string& archive, std::string& error) {
    return BackupConfiguration(kNamePrefix, archive, error);
  };
  services.RestoreConfiguration = [](const std::string& archive, std::string& error,
                                     const TMaintenanceServices::TRestoreConfirm& confirm,
                                     std::string& report) {
    TRestoreDialog dialog = AskingRestoreDialog(confirm);
    const bool restored = RestoreConfiguration(kNamePrefix, archive, error, &dialog);
    report = RestoreReportText(dialog.Report);
    return restored;
  };
  // The event log's upload sends a backup archive with its logs; the flags are the rename-links switch.
  TEventLogUploadServices upload = GetEventLogUploadServices();
  upload.BackupConfiguration = [](const std::string& archive, std::string& error, uint32_t flags,
                                  const std::vector<std::string>& extraFiles, bool monitorsReport) {
    return BackupConfiguration(kNamePrefix, archive, error, flags != 0, extraFiles, monitorsReport);
  };
  SetEventLogUploadServices(upload);
  // A restore that stopped half-way is rolled back (or, past its commit point, finished) before
  // anything reads the configuration; one that still runs is waited for.
  std::string error;
  if (RecoverInterruptedRestore(kNamePrefix, BackupEnvironment().RecoveryWaitMs, &error)) return true;
  CenterMessageBox(error, "Error restoring the configuration", MB_TOPMOST | MB_ICONERROR);
  return error != kRestoreStillRunning;
}
