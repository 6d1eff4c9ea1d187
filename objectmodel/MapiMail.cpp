#include "objectmodel/MapiMail.h"

#include <mapi.h>

#include <vector>

#include "support/AnsiCodePage.h"
#include "support/RegistryRoutines.h"

namespace {

using TMapiSendMail = ULONG(WINAPI*)(LHANDLE, ULONG_PTR, lpMapiMessage, FLAGS, ULONG);

struct TMapiLibrary {
  bool LookedFor = false;
  std::string Path;
  HMODULE Module = nullptr;
  TMapiSendMail SendMail = nullptr;
  bool EntryLookedFor = false;
};

TMapiLibrary& Library() {
  static TMapiLibrary library;
  return library;
}

TMapiLibraryLoader& Loader() {
  static TMapiLibraryLoader loader;
  return loader;
}

HMODULE LoadFrom(const std::string& path) {
  if (path.empty()) return nullptr;
  if (Loader()) return Loader()(path);
  // An absolute path brings its own folder into the search for the library's dependencies.
  return ::LoadLibraryExW(AnsiTextToWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::string ReadUserThenMachine(const std::string& key, const std::string& name) {
  std::string text;
  if (!RegistryReadString(HKEY_CURRENT_USER, key, name, text) || text.empty()) {
    text.clear();
    if (!RegistryReadString(HKEY_LOCAL_MACHINE, key, name, text)) text.clear();
  }
  return text;
}

// Expanded whole, whatever its length (a fixed buffer would cut long paths).
std::string ExpandEnvironment(const std::string& text) {
  if (text.empty()) return text;
  const std::wstring wide = AnsiTextToWide(text);
  DWORD size = ::ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::vector<wchar_t> buffer(size + 1);
  size = ::ExpandEnvironmentStringsW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (size == 0 || size > buffer.size()) return text;
  return WideToAnsiText(buffer.data());
}

std::string SystemMapiPath() {
  char folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  std::string path(folder, length);
  if (path.back() != '\\') path += '\\';
  return path + "mapi32.dll";
}

void LookForLibrary() {
  TMapiLibrary& library = Library();
  if (library.LookedFor) return;
  library.LookedFor = true;
  const std::string client = ReadUserThenMachine("SOFTWARE\\Clients\\Mail", "");
  std::string path;
  // The mail program's own library is the user's choice; it loads from where it says.
  if (!client.empty()) path = ExpandEnvironment(ReadUserThenMachine("SOFTWARE\\Clients\\Mail\\" + client, "DLLPath"));
  HMODULE module = LoadFrom(path);
  if (module == nullptr) {
    // The system's library by its full path: never one planted in the current or program folder.
    path = SystemMapiPath();
    module = LoadFrom(path);
  }
  if (module != nullptr) {
    library.Module = module;
    library.Path = path;
  }
}

void FillRecipient(MapiRecipDesc& record, ULONG recipientClass, const std::string& name, const std::string& address,
                   std::string& nameStore, std::string& addressStore) {
  nameStore = name.empty() ? address : name;
  addressStore = "SMTP:" + address;
  record.ulRecipClass = recipientClass;
  record.lpszName = nameStore.data();
  record.lpszAddress = addressStore.data();
}

}  // namespace

void SetMapiLibraryLoader(TMapiLibraryLoader loader) { Loader() = std::move(loader); }

std::string MapiLibraryPath() { return Library().Path; }

void UnloadMapiLibrary() {
  TMapiLibrary& library = Library();
  if (library.Module != nullptr && !Loader()) ::FreeLibrary(library.Module);
  library = TMapiLibrary();
}

uint32_t CallMapiSendMail(ULONG_PTR session, ULONG_PTR window, void* message, ULONG flags, ULONG reserved) {
  LookForLibrary();
  TMapiLibrary& library = Library();
  if (library.Module == nullptr) return MAPI_HANDLER_NOT_INSTALLED;
  if (!library.EntryLookedFor) {
    library.EntryLookedFor = true;
    library.SendMail = reinterpret_cast<TMapiSendMail>(
        reinterpret_cast<void*>(::GetProcAddress(library.Module, "MAPISendMail")));
  }
  if (library.SendMail == nullptr) return MAPI_HANDLER_NOT_INSTALLED;
  return library.SendMail(session, window, static_cast<lpMapiMessage>(message), flags, reserved);
}

uint32_t SendMailMessage(const std::string& recipientName, const std::string& recipientAddress,
                         const std::string& senderName, bool showDialog, const std::string& attachmentName,
                         const std::string& attachmentPath, const std::string& noteText, const std::string& subject,
                         const std::string& senderAddress) {
  if (noteText.empty() && attachmentPath.empty())
    throw tMailFileException(
        "Unable to send email message.\n\nReason: Tried to send an empty message (no content or attachment).");
  // The library reads the texts only; the copies keep them writable for its record types.
  std::string subjectStore = subject, noteStore = noteText;
  std::string senderNameStore, senderAddressStore, recipientNameStore, recipientAddressStore;
  std::string pathStore = attachmentPath, fileNameStore = attachmentName;
  MapiMessage message{};
  MapiRecipDesc sender{};
  MapiRecipDesc recipient{};
  MapiFileDesc file{};
  message.lpszSubject = subjectStore.data();
  message.lpszNoteText = noteStore.data();
  if (!senderAddress.empty()) {
    FillRecipient(sender, MAPI_ORIG, senderName, senderAddress, senderNameStore, senderAddressStore);
    message.lpOriginator = &sender;
  }
  if (!recipientAddress.empty()) {
    FillRecipient(recipient, MAPI_TO, recipientName, recipientAddress, recipientNameStore, recipientAddressStore);
    message.nRecipCount = 1;
    message.lpRecips = &recipient;
  }
  if (!attachmentPath.empty()) {
    file.nPosition = static_cast<ULONG>(-1);
    file.lpszPathName = pathStore.data();
    file.lpszFileName = fileNameStore.data();
    message.nFileCount = 1;
    message.lpFiles = &file;
  }
  ULONG flags = MAPI_LOGON_UI;
  if (showDialog) flags |= MAPI_DIALOG;
  return CallMapiSendMail(0, 0, &message, flags, 0);
}

std::string MapiErrorText(uint32_t result) {
  switch (result) {
    case 2: return "General MAPI failure";
    case 3: return "Logon failure";
    case 4: return "Disk full";
    case 5: return "Insufficient memory";
    case 6: return "Access denied";
    case 8: return "Too many sessions";
    case 9: return "Too many files open";
    case 10: return "Too many recipients";
    case 11: return "Attachment not found";
    case 12: return "Failed to open attachment";
    case 13: return "Failed to write attachment";
    case 14: return "Unknown recipient";
    case 15: return "Invalid recipient type";
    case 16: return "No messages";
    case 17: return "Invalid message";
    case 18: return "Text too large.";
    case 19: return "Invalid session";
    case 20: return "Type not supported";
    case 21: return "Ambiguous recipient";
    case 22: return "Message in use";
    case 23: return "Network failure";
    case 24: return "Invalid edit fields";
    case 25: return "Invalid recipients";
    case 26: return "Not supported";
    case MAPI_HANDLER_NOT_INSTALLED: return "MAPI handler not installed";
    default: return "Unknown Error Code: " + std::to_string(result);
  }
}
