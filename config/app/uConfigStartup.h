// The configuration program's start: the command-line switches, the configuration folder of each
// pass, and the restart loop around the application object "App". What it asks of the system
// comes through replaceable services, so the loop also runs without windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

constexpr char kConfigDescription[] = "res:iniresource/config.ini";

struct TConfigStartServices {
  // The running instance is told to end its user interface ("UNLOAD").
  std::function<void()> UnloadRunningInstance;
  // The import of "-import": the source file exists; no import form is part of this program.
  std::function<void(const std::string& documentPath, const std::string& source, const std::string& target)>
      ImportConfiguration;
  std::function<bool(const std::string& path)> FileExists;
  // The language and the product's named texts.
  std::function<void()> SetApplicationInfo;
  std::function<void()> ReloadSkin;
  // Makes the folder the process's configuration folder and current directory.
  std::function<void(const std::string& folder)> UseConfigFolder;
  // Runs once the configuration folder is known (the rule model copies missing default files).
  std::function<void(const std::string& programFolder, const std::string& configFolder)> StartHook;
  // Between two passes: messages still queued for the old user interface are dropped.
  std::function<void()> DiscardQueuedMessages;
  // Creates, loads, runs and finalizes the application object; true when it asked for a restart.
  // May raise; the loop logs the failure and ends.
  std::function<bool(const std::string& documentPath)> RunApplicationObject;
  std::function<void(const std::string& line)> Log;
};
void SetConfigStartServices(const TConfigStartServices& services);
const TConfigStartServices& ConfigStartServices();

// The program folder (trailing backslash) and the configuration folder of the current pass.
void SetConfigProgramFolder(const std::string& folder);
const std::string& GetConfigProgramFolder();
const std::string& GetConfigFolder();

// The switches; only the first argument is examined, ignoring case. True: start-up ends here.
bool HandleConfigCommandLine(const std::string& documentPath, const std::vector<std::string>& args);

// The start routine: passes of the restart loop until the user interface asks for none.
void RunConfigProgram(const std::string& documentPath, const std::vector<std::string>& args);
