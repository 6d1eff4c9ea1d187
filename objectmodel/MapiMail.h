// Sending one message through the user's default mail program (Simple MAPI): finding and loading
// the mail program's library, filling the message record, and the texts of the result codes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// An empty message (no text and no attachment); nothing was loaded or sent.
class tMailFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The result of a send that found no mail library or no MAPISendMail in it.
constexpr uint32_t MAPI_HANDLER_NOT_INSTALLED = static_cast<uint32_t>(-1);

// Sends one message with at most one attachment; 0 on success, else the library's result (or
// MAPI_HANDLER_NOT_INSTALLED). The recipient and the sender are left out when their address is
// empty; a recipient given only by address is shown with the address as its name.
uint32_t SendMailMessage(const std::string& recipientName, const std::string& recipientAddress,
                         const std::string& senderName, bool showDialog, const std::string& attachmentName,
                         const std::string& attachmentPath, const std::string& noteText, const std::string& subject,
                         const std::string& senderAddress);

// The English text of a result.
std::string MapiErrorText(uint32_t result);

// The library's MAPISendMail, or MAPI_HANDLER_NOT_INSTALLED without one. The library is looked
// for once per process (at the first call).
uint32_t CallMapiSendMail(ULONG_PTR session, ULONG_PTR window, void* message, ULONG flags, ULONG reserved);

// The path of the library that the lookup chose (empty before the lookup or when none loaded).
std::string MapiLibraryPath();
// Frees the library; the next send looks it up again. Called at program end.
void UnloadMapiLibrary();

// How a library is loaded from a path (LoadLibraryEx by default); tests watch the paths here.
using TMapiLibraryLoader = std::function<HMODULE(const std::string& path)>;
void SetMapiLibraryLoader(TMapiLibraryLoader loader);
