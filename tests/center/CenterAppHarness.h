#pragma once
// A center application object run inside a test process: its own program and settings folders, the fake
// hook library, and a message box that answers No so that nothing waits for a user.
#include <windows.h>

#include <memory>
#include <string>

#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "center/uCenterStart.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace zqtest {

class TCenterAppHarness {
 public:
  // Prepares the folders and writes the description as center.ini; Start creates the object.
  TCenterAppHarness(const std::string& tag, const char* description)
      : Program(tag + "prog_"), Config(tag + "conf_") {
    RegisterCenterClasses();
    SetCenterProgramFolder(Program.Path().string());
    SetCenterConfigFolder(Config.Path().string());
    Config.Write("center.ini", description);
    FPreviousBox = SetCenterMessageBox([](const std::string&, const std::string&, unsigned) { return IDNO; });
    Settings.ProgramFolder = ThisProgramFolder();
    Settings.TempFolder = Config.Path().string() + "\\";
    Settings.OwnLibrary = "zqfakehook.dll";
    Settings.Is64BitWindows = false;
    Settings.InstallOwnHooks = true;
  }
  ~TCenterAppHarness() {
    Stop();
    TCCApp::SetHookLibrarySettings(nullptr);
    SetCenterMessageBox(FPreviousBox);
    SetCenterConfigFolder("");
  }
  TCenterAppHarness(const TCenterAppHarness&) = delete;
  TCenterAppHarness& operator=(const TCenterAppHarness&) = delete;

  // Creates and initializes the application object over center.ini; false when it did not initialize.
  bool Start() {
    TCCApp::SetHookLibrarySettings(&Settings);
    Object = CreateBOMObject("App", "App");
    App = std::dynamic_pointer_cast<TCCApp>(Object);
    if (!App) return false;
    App->SetDocumentPath(Config.File("center.ini"));
    Supports<IBOMObjectSlave>(Object)->Initialize(nullptr);
    return App->IsInitialized();
  }
  // Finalizing saves what is pending, as the center does when it ends.
  void Stop() {
    if (Object && Object->IsInitialized()) Supports<IBOMObjectSlave>(Object)->Finalize();
    App.reset();
    Object.reset();
  }

  TempFolder Program;
  TempFolder Config;
  THookLibrary::TSettings Settings;
  IBOMObjectPtr Object;
  std::shared_ptr<TCCApp> App;

 private:
  TCenterMessageBox FPreviousBox;
};

}  // namespace zqtest
