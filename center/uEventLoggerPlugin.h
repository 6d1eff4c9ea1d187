// The event logger: the messenger receiver "EventLogger" that writes the hook libraries' lines
// (code 75) into the center's log, and the opt-in upload of the logs with the configuration and
// a system description. Nothing leaves the machine unless "UploadEnabled" is set and
// "UploadEndpoint" names an allowed address (see uEventLogRoutines).
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "center/uPlugins.h"

constexpr int32_t kEventLogLineCode = 75;

class IUploadResult {
 public:
  virtual ~IUploadResult() = default;
  virtual void OnUploadDone(bool success, const std::string& error, const std::string& response) = 0;
};

class TEventLoggerPlugin : public TPlugin, public ICCWindowMessageListener, public IUploadResult {
 public:
  TEventLoggerPlugin();
  ~TEventLoggerPlugin() override;

  void Init(const IBOMObjectOwnerPtr& owner) override;
  void Done() override;
  void BindOptions(bool optionsToo) override;
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string& reply) override;
  void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnUploadDone(bool success, const std::string& error, const std::string& response) override;

  // The upload timer's run (public for the handler window's listener and tests).
  void OnUploadTimer();
  bool IsUploadArmed() const { return FArmed; }
  // Waits for a running upload thread to end.
  void WaitForUpload();
  // Reads "Enabled" and the upload opt-in again and arms or stops the upload timer.
  void UpdateEnabled();

 private:
  bool UploadAllowed();
  void StartUploadThread();
  void UploadThread();

  std::atomic<bool> FEnabled{false};
  bool FArmed = false;
  bool FFirstRound = true;
  bool FListening = false;
  bool FReceiverRegistered = false;
  std::mutex FThreadLock;
  std::thread FUploadThread;
  std::atomic<bool> FUploading{false};
};

// Uploads the configuration folder's logs with the configuration and a system description to the
// configured endpoint, when the upload is switched on; the sent part of each log is removed, lines
// written meanwhile stay. False (error says why) when off, refused or failed.
// The registry key of the event logger's options (its plugin options live there, so a start
// without an application object, like the uninstall switch, reads the same opt-in).
std::string EventLoggerOptionsKey();

// The uninstall report: only with event logging on, the upload opt-in set and the machine on line;
// writes "ReliabilityReport.log" into a private temporary folder, uploads it with the logs, marked
// "&uninstall=1", and removes it. The options are read from optionsKey under HKEY_CURRENT_USER.
bool UploadUninstallReport(const std::string& optionsKey = EventLoggerOptionsKey());

bool UploadEventLogs(const std::vector<std::string>& extraFiles, const std::string& querySuffix, std::string& error,
                     std::string& response);

// The same with the opt-in given (the options' "UploadEnabled" and "UploadEndpoint").
bool UploadEventLogsTo(bool uploadEnabled, const std::string& endpointText, const std::vector<std::string>& extraFiles,
                       const std::string& querySuffix, std::string& error, std::string& response);

// The current local date-time as days since 30 December 1899.
double NowDateTime();

// Registers "EventLoggerPlugin" (once per process).
void RegisterEventLoggerPluginClass();
