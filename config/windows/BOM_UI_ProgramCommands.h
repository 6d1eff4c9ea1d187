// Commands that serve the program as a whole: starting, closing, suspending and resuming the
// center, help, web pages, backup and restore of the configuration, sending it, and switching the
// taskbars of the taskbar plugin back on. What they need of the center, the help viewer, the
// maintenance services and the registry comes through one set of services that the configuration
// program fills at its start; until then stand-ins answer failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "support/ProductAddresses.h"
#include "uicore/BOM_UI_Commands.h"

// What the send command hands to the send-configuration routine (which runs on a thread of its own).
struct TUISendConfigRequest {
  void* MainWindow = nullptr;
  std::string RecipientName;
  std::string RecipientAddress;
  bool ToSupport = false;
};

// The support team's address (kSupportMailAddress): the send command marks a request to it.

struct TUIProgramServices {
  std::function<bool()> IsCenterInstancePresent;
  std::function<bool()> IsCenterRunning;
  // A command code to the center, without data and without waiting for a reply.
  std::function<void(int32_t code)> SendCenterCommand;
  // Starts ZelquarCenter.exe from the program folder; shell failures are ignored.
  std::function<void()> StartCenter;
  std::function<void(const std::string& topic)> ShowHelpTopic;
  std::function<void(int kind, const std::string& source)> OpenProductWebPage;
  std::function<bool(const std::string& archive, std::string& error)> BackupConfiguration;
  std::function<bool(const std::string& archive, std::string& error)> RestoreConfiguration;
  // A message box with the error icon, captioned with the language text of that name.
  std::function<void(const std::string& captionName, const std::string& text)> ShowError;
  std::function<bool(const std::string& path)> FileExists;
  std::function<void(const TUISendConfigRequest& request)> SendConfiguration;
  // The taskbar plugin's "enabled_taskbars" value (empty when missing), and the change to it.
  std::function<std::string()> ReadEnabledTaskbars;
  std::function<void(const std::string& value)> WriteEnabledTaskbars;
  // Tells the taskbar plugin (receiver, code, data text) when the process has a messenger client.
  std::function<void(const std::string& receiver, int32_t code, const std::string& data)> SendToReceiver;
  // The restore's wait for the center: a millisecond clock, and one pause that handles messages.
  std::function<uint64_t()> Milliseconds;
  std::function<void(unsigned milliseconds)> PumpFor;
};
// Installs the services; every member left empty keeps its stand-in.
void SetUIProgramServices(const TUIProgramServices& services);
const TUIProgramServices& UIProgramServices();

// The restore waits this long for the center to exit before it gives up.
constexpr uint64_t kRestoreCenterWaitMs = 30000;
constexpr unsigned kRestoreCenterPollMs = 500;

class TUILoadUnloadControlCenterCommand : public TUICommand {
 public:
  TUILoadUnloadControlCenterCommand();
  void Update() override;
  void Execute() override;
};

class TUISuspendResumeControlCenterCommand : public TUICommand {
 public:
  TUISuspendResumeControlCenterCommand();
  void Update() override;
  void Execute() override;
};

class TUIShowHelpCommand : public TUICommand {
 public:
  TUIShowHelpCommand();
  void Update() override;
  void Execute() override;
  // The topic: the command's own page and id, else those of the focused control and its owners.
  std::string HelpTopic();
};

class TUIVisitWebPageCommand : public TUICommand {
 public:
  TUIVisitWebPageCommand();
  void Update() override;
  void Execute() override;
};

class TUIBackupConfigCommand : public TUICommand {
 public:
  TUIBackupConfigCommand();
  void Execute() override;
};

class TUIRestoreConfigCommand : public TUICommand {
 public:
  TUIRestoreConfigCommand();
  void Execute() override;
};

class TUISendConfigCommand : public TUICommand {
 public:
  TUISendConfigCommand();
  void Execute() override;
};

class TUIUnhideTaskbarsCommand : public TUICommand {
 public:
  TUIUnhideTaskbarsCommand();
  void Execute() override;
};

// Every name set to "1", the pairs joined again as "name=value,name=value".
std::string EnableAllTaskbars(const std::string& value);

// The focused control's object, for the help command (the window seam; none natively).
using TUIFocusedObjectProvider = std::function<IBOMObjectPtr()>;
void SetUIFocusedObjectProvider(TUIFocusedObjectProvider provider);

// Registers the program and center commands (once per process).
void RegisterUIProgramCommandClasses();
