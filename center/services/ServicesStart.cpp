#include "center/services/ServicesStart.h"

#include <windows.h>

#include "center/ControlCenterInterfaces.h"
#include "center/services/URLLoader.h"
#include "center/services/uReliabilityReport.h"
#include "center/services/uAboutDialog.h"
#include "center/services/UpdateCheck.h"
#include "center/uEventLogUploadServices.h"
#include "center/uCenterServices.h"

void StartCenterServices() {
  // Update check and URL loader.
  TMaintenanceServices& services = MaintenanceServices();
  services.FindPendingUpdate = [](std::string& version) {
    std::string path;
    if (!FindPendingUpdate()) {
      version.clear();
      return false;
    }
    GetPendingUpdate(version, path);
    return true;
  };
  services.RunUpdateInstaller = [](bool verySilent, bool alwaysRunCenter) {
    return RunUpdateInstaller(verySilent, alwaysRunCenter);
  };
  services.RemoveUpdateRunOnce = [] { RemoveUpdateRunOnce(); };
  services.ShowAboutBox = [](void* owner) {
    ShowAboutDialog(static_cast<HWND>(owner), std::dynamic_pointer_cast<IBOMObject>(GetCCApplication()));
  };
  services.StartUpdateCheck = [](bool automatic, std::function<void()> onFailed) {
    ICCApplicationPtr app = GetCCApplication();
    HWND owner = app ? app->GetHandlerWindow() : nullptr;
    StartUpdateCheck(automatic, owner, std::dynamic_pointer_cast<IBOMObject>(app), std::move(onFailed));
  };

  // The event log's opt-in upload posts through the URL loader; the backup half fills its own slot,
  // so both read, change and set the routines.
  TEventLogUploadServices upload = GetEventLogUploadServices();
  upload.UploadFileHttp = UploadFileHttpToPort;
  upload.IsOnline = [] { return IsInternetConnected(); };
  upload.WriteReliabilityReport = [](const std::string& path, int year, int month, int day) {
    return WriteReliabilityReport(path, year, month, day);
  };
  SetEventLogUploadServices(upload);
}
