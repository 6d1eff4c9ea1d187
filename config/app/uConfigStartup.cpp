#include "config/app/uConfigStartup.h"

#include <exception>
#include <mutex>

#include "config/app/uCBApp.h"
#include "objectmodel/core/BOMObjects.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/uConfigFolder.h"
#include "support/InitLog.h"
#include "support/Routines.h"

namespace {

std::mutex gLock;
TConfigStartServices gServices;
std::string gProgramFolder;
std::string gConfigFolder;

void LogLine(const std::string& line) {
  if (const auto& log = ConfigStartServices().Log) log(line);
#ifdef _WIN32
  else WriteInitLog(line);
#endif
}

bool RunApplicationObject(const std::string& documentPath) {
  auto object = CreateBOMObject("App", "App");
  auto application = Supports<IUIApplication>(object);
  auto slave = Supports<IBOMObjectSlave>(object);
  if (!application || !slave) return false;
  application->SetDocumentPath(documentPath);
  slave->Initialize(nullptr);
  bool restart = false;
  if (object->IsInitialized()) {
    application->Run();
    restart = object->GetParamBool("NeedToRestart", false);
    slave->Finalize();
  }
  return restart;
}

}  // namespace

void SetConfigStartServices(const TConfigStartServices& services) {
  std::lock_guard<std::mutex> guard(gLock);
  gServices = services;
}

const TConfigStartServices& ConfigStartServices() { return gServices; }

void SetConfigProgramFolder(const std::string& folder) { gProgramFolder = folder; }
const std::string& GetConfigProgramFolder() { return gProgramFolder; }
const std::string& GetConfigFolder() { return gConfigFolder; }

bool HandleConfigCommandLine(const std::string& documentPath, const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const TConfigStartServices& services = ConfigStartServices();
  const std::string& first = args[0];
  if (SameTextAscii(first, "-import")) {
    // Without a source the switch is ignored and the program starts as usual.
    if (args.size() < 2) return false;
    if (services.FileExists && services.FileExists(args[1])) {
      if (services.SetApplicationInfo) services.SetApplicationInfo();
      if (services.ImportConfiguration)
        services.ImportConfiguration(documentPath, args[1], args.size() > 2 ? args[2] : std::string());
    }
    return true;
  }
  if (SameTextAscii(first, "UNLOAD")) {
    if (services.UnloadRunningInstance) services.UnloadRunningInstance();
    return true;
  }
  if (SameTextAscii(first, "-translate")) {
    SetTranslationMode(true);
    return false;
  }
  if (SameTextAscii(first, "-ui_context")) {
    TCBApp::SetStartParameters(args.size() > 1 ? args[1] : std::string());
    return false;
  }
  return false;
}

void RunConfigProgram(const std::string& documentPath, const std::vector<std::string>& args) {
  const TConfigStartServices& services = ConfigStartServices();
  bool restart = false;
  do {
    restart = false;
    gConfigFolder = GetConfigFilesFolder(gProgramFolder);
    if (services.UseConfigFolder) services.UseConfigFolder(gConfigFolder);
    if (services.StartHook) services.StartHook(gProgramFolder, gConfigFolder);
    if (HandleConfigCommandLine(documentPath, args)) break;
    if (services.SetApplicationInfo) services.SetApplicationInfo();
    if (services.ReloadSkin) services.ReloadSkin();
    try {
      restart = services.RunApplicationObject ? services.RunApplicationObject(documentPath)
                                              : RunApplicationObject(documentPath);
    } catch (const ECBAppSecondInstance&) {
      // The running instance has the start now.
      restart = false;
    } catch (const std::exception& error) {
      // Nothing is shown, but the failure is on record before the program goes on or ends.
      LogLine(std::string("RunConfigProgram;App;Exception;") + error.what());
      restart = false;
    } catch (...) {
      LogLine("RunConfigProgram;App;Exception;unknown");
      restart = false;
    }
    if (restart && services.DiscardQueuedMessages) services.DiscardQueuedMessages();
  } while (restart);
}
