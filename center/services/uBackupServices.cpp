#include "center/services/uBackupServices.h"

#include "center/services/uBackupRestoreConfig.h"
#include "center/uCenterServices.h"

namespace {
constexpr char kNamePrefix[] = "zql";
}

void StartBackupServices() {
  TMaintenanceServices& services = MaintenanceServices();
  services.BackupConfiguration = [](const std::string& archive, std::string& error) {
    return BackupConfiguration(kNamePrefix, archive, error);
  };
  services.RestoreConfiguration = [](const std::string& archive, std::string& error) {
    return RestoreConfiguration(kNamePrefix, archive, error);
  };
  // A restore that stopped half-way is rolled back (or, past its commit point, finished) before
  // anything reads the configuration.
  RecoverInterruptedRestore(kNamePrefix);
}
