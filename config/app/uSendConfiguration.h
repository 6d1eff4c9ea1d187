// Sending the configuration to the maker's support: the configuration folder packed into a zip
// archive with a short system-information file, handed to the default mail program; when no mail
// program answers, the user may save the archive and gets a "mailto:" message to fill in by hand.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>


struct TSendConfigParams {
  HWND OwnerWindow = nullptr;
  std::string RecipientName;
  std::string RecipientAddress;
  std::string Subject;                  // empty: "Configuration Files"
  std::vector<std::string> ExtraFiles;  // names without ":\" are in the configuration folder
  std::string ExtraBody;
  std::string ArchiveNameSuffix;
  bool Diagnostics = false;  // adds the monitors report (set for the support address)
};

// What the routine needs of its neighbours; tests replace them.
struct TSendConfigSeams {
  // Simple MAPI: 0 sent, 1 cancelled by the user, -1 (as unsigned) no mail program, else an error.
  std::function<unsigned(const std::string& recipientName, const std::string& recipientAddress,
                         const std::string& attachmentName, const std::string& attachmentPath,
                         const std::string& body, const std::string& subject)>
      SendMailMessage;
  std::function<std::string(unsigned result)> MapiErrorText;
  std::function<int(HWND owner, const std::string& text, const std::string& caption, unsigned flags)> MessageBox;
  // The save-file dialog; false when the user chose nothing.
  std::function<bool(HWND owner, const std::string& proposedName, std::string& chosen)> SaveDialog;
  std::function<void(const std::string& url)> OpenUrl;
};
TSendConfigSeams& SendConfigSeams();
void ResetSendConfigSeams();

// The thread routine: collects, archives and sends; returns 0. It owns the record.
DWORD SendConfiguration(std::unique_ptr<TSendConfigParams> params);
// For CreateThread: params is a TSendConfigParams the thread takes over.
DWORD WINAPI SendConfigurationThread(void* params);

// Writes "systeminfo.log" into the folder (with a trailing "\"); its path, or empty when writing failed.
std::string WriteSystemInfoLog(const std::string& folder, const std::string& osName, const std::string& osVersion);
// The prepared problem report and its extra text.
std::string BuildSendConfigBody(const std::string& osName, const std::string& osVersion, const std::string& extra);
// Space "%20", CR "%0D", LF "%0A", "&" "%26".
std::string URLEscapeMailText(const std::string& text);
