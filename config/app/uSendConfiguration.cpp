#include "config/app/uSendConfiguration.h"

#include <commdlg.h>
#include <shellapi.h>

#include "center/services/uBackupRestoreConfig.h"
#include "center/services/uZipRoutines.h"
#include "objectmodel/MapiMail.h"
#include "objectmodel/MultiLanguages.h"
#include "objectmodel/uShellRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/Version.h"

namespace {

constexpr char kProductName[] = "Zelquar";
constexpr char kProductAbbreviation[] = "zql";
constexpr char kProductVersion[] = "8.15.3";
constexpr char kDefaultSubject[] = "Configuration Files";

std::string Text(const char* key, const char* fallback) {
  return GetLanguageString(key, fallback);
}

TSendConfigSeams DefaultSeams() {
  TSendConfigSeams seams;
  // The default mail program through Simple MAPI, which shows its own dialog.
  seams.SendMailMessage = [](const std::string& recipientName, const std::string& recipientAddress,
                             const std::string& attachmentName, const std::string& attachmentPath,
                             const std::string& body, const std::string& subject) {
    return static_cast<unsigned>(::SendMailMessage(recipientName, recipientAddress, "", true, attachmentName,
                                                   attachmentPath, body, subject, ""));
  };
  seams.MapiErrorText = [](unsigned result) { return ::MapiErrorText(result); };
  seams.MessageBox = [](HWND owner, const std::string& text, const std::string& caption, unsigned flags) {
    return ::MessageBoxW(owner, AnsiTextToWide(text).c_str(), AnsiTextToWide(caption).c_str(), flags);
  };
  seams.SaveDialog = [](HWND owner, const std::string& proposedName, std::string& chosen) {
    wchar_t file[MAX_PATH] = {};
    AnsiTextToWide(proposedName).copy(file, MAX_PATH - 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"ZIP archives (*.zip)\0*.zip\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    if (!::GetSaveFileNameW(&dialog)) return false;
    chosen = WideToAnsiText(file);
    return true;
  };
  seams.OpenUrl = [](const std::string& url) {
    ::ShellExecuteW(nullptr, L"open", AnsiTextToWide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  };
  return seams;
}

TSendConfigSeams gSeams = DefaultSeams();

// Copies with the shell's file operation, without confirmation (the dialog asked already).
bool ShellCopyFile(const std::string& from, const std::string& to) {
  std::wstring source = AnsiTextToWide(from) + L'\0';
  std::wstring target = AnsiTextToWide(to) + L'\0';
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_COPY;
  operation.pFrom = source.c_str();
  operation.pTo = target.c_str();
  operation.fFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT | FOF_NOERRORUI;
  return ::SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

// A failure that ends the sending, told on the main window.
void TellFailure(HWND owner, const std::string& text) {
  gSeams.MessageBox(owner, text, Text("SCC_ErrorTitle", "Sending the configuration"),
                    MB_OK | MB_TOPMOST | MB_ICONERROR);
}

// Deletes the temporary archive on every way out.
struct TDeleteOnExit {
  std::string Path;
  ~TDeleteOnExit() {
    if (!Path.empty()) ::DeleteFileW(AnsiTextToWide(Path).c_str());
  }
};

}  // namespace

TSendConfigSeams& SendConfigSeams() {
  return gSeams;
}

void ResetSendConfigSeams() {
  gSeams = DefaultSeams();
}

std::string URLEscapeMailText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case ' ': escaped += "%20"; break;
      case '\r': escaped += "%0D"; break;
      case '\n': escaped += "%0A"; break;
      case '&': escaped += "%26"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string WriteSystemInfoLog(const std::string& folder, const std::string& osName, const std::string& osVersion) {
  if (folder.empty()) return {};
  const std::string path = folder + "systeminfo.log";
  const std::string text = "OS Name: " + osName + "\r\nOS Version: " + osVersion + "\r\nVelmora Tools Program: " +
                           kProductName + " (" + kProductAbbreviation + "), " + kProductVersion + "\r\n";
  TUniqueFile file(::CreateFileW(AnsiTextToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file || !::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size())
    return {};
  return path;
}

std::string BuildSendConfigBody(const std::string& osName, const std::string& osVersion, const std::string& extra) {
  return "OS Name: " + osName + "\r\n\r\nOS Version: " + osVersion + "\r\n\r\nVelmora Tools Program Name: " +
         kProductName + "\r\n\r\nVelmora Tools Program Version: " + kProductVersion +
         "\r\n\r\nConflicting Program Name: \r\n\r\nConflicting Program Version: \r\n\r\n"
         "Actions Required to Reproduce the Problem: \r\n" +
         extra;
}

DWORD SendConfiguration(std::unique_ptr<TSendConfigParams> params) {
  TDeleteOnExit archive;
  try {
    if (!params) return 0;
    const TSendConfigParams& p = *params;
    const std::string folder = CurrentConfigFolder();
    std::vector<std::string> files;
    for (const std::string& name : p.ExtraFiles)
      files.push_back(name.find(":\\") == std::string::npos ? folder + name : name);
    std::string subject, body;
    // The report keeps its name in the archive; its own folder keeps it apart from the one
    // another program writes at the same time.
    TPrivateTempFolder reports(kProductAbbreviation);
    if (!p.RecipientName.empty() || !p.RecipientAddress.empty()) {
      std::string osName, osVersion;
      GetOSNames(osName, osVersion);
      const std::string info = WriteSystemInfoLog(reports.Path(), osName, osVersion);
      if (!info.empty()) files.push_back(info);
      subject = p.Subject.empty() ? kDefaultSubject : p.Subject;
      body = BuildSendConfigBody(osName, osVersion, p.ExtraBody);
    }
    archive.Path = GetTempFileNameWithPrefix("cfg");
    std::string error;
    if (archive.Path.empty()) error = "Cannot create a temporary file (error " + std::to_string(::GetLastError()) + ")";
    else BackupConfiguration(kProductAbbreviation, archive.Path, error, false, files, p.Diagnostics);
    if (!error.empty()) {
      // Nothing was sent: the user who asked to send must learn that, and why.
      TellFailure(p.OwnerWindow, Text("SCC_ArchiveErrorText", "The configuration archive could not be written, so nothing was sent.") +
                                     "\r\n\t" + error);
      return 0;
    }
    const std::string attachmentName = "Configuration Files" + p.ArchiveNameSuffix + ".zip";
    const unsigned result =
        gSeams.SendMailMessage(p.RecipientName, p.RecipientAddress, attachmentName, archive.Path, body, subject);
    if (result == 0 || result == 1) return 0;
    std::string text;
    unsigned flags = MB_YESNO | MB_TOPMOST;
    if (result == static_cast<unsigned>(-1)) {
      text = Text("SCC_EmailerNotFoundText", "No e-mail program was found to send the configuration.");
      flags |= MB_ICONQUESTION;
    } else {
      text = Text("SCC_ErrorText", "The e-mail program could not send the configuration.") + "\r\n\t" +
             gSeams.MapiErrorText(result);
      flags |= MB_ICONERROR;
    }
    text += "\r\n\r\n" + Text("SCC_ErrorTextPrompt",
                              "Do you want to save the configuration archive and attach it to a message yourself?");
    if (gSeams.MessageBox(p.OwnerWindow, text, Text("SCC_ErrorTitle", "Sending the configuration"), flags) != IDYES)
      return 0;
    std::string chosen;
    if (!gSeams.SaveDialog(p.OwnerWindow, attachmentName, chosen)) return 0;
    if (!ShellCopyFile(archive.Path, chosen)) {
      TellFailure(p.OwnerWindow,
                  Text("SCC_SaveErrorText", "The configuration archive could not be saved to the chosen file.") + "\r\n\t" + chosen);
      return 0;
    }
    // The subject is escaped like the body: an "&" or a line break in it would cut the message short.
    gSeams.OpenUrl("mailto:" + p.RecipientAddress + "?Subject=" + URLEscapeMailText(subject) +
                   "&Body=" + URLEscapeMailText(body));
  } catch (...) {
    // The thread ends silently; the archive goes with it.
  }
  return 0;
}

DWORD WINAPI SendConfigurationThread(void* params) {
  return SendConfiguration(std::unique_ptr<TSendConfigParams>(static_cast<TSendConfigParams*>(params)));
}
