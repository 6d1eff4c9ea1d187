// A stand-in mail program library: MAPISendMail keeps what it was given and answers the result
// that the test asked for, so that a test can read the message record back in one process.
#include <windows.h>
#include <mapi.h>

#include <string>

namespace {
std::string gRecord;
ULONG gResult = 0;

std::string Text(const char* text) { return text == nullptr ? std::string("(null)") : std::string(text); }
}  // namespace

extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR window, lpMapiMessage message,
                                                           FLAGS flags, ULONG reserved) {
  std::string r = "session=" + std::to_string(session) + ";window=" + std::to_string(window) +
                  ";flags=" + std::to_string(flags) + ";reserved=" + std::to_string(reserved);
  r += ";subject=" + Text(message->lpszSubject) + ";note=" + Text(message->lpszNoteText);
  if (message->lpOriginator != nullptr)
    r += ";from=" + std::to_string(message->lpOriginator->ulRecipClass) + "," + Text(message->lpOriginator->lpszName) +
         "," + Text(message->lpOriginator->lpszAddress);
  r += ";recips=" + std::to_string(message->nRecipCount);
  for (ULONG i = 0; i < message->nRecipCount; ++i)
    r += ";to=" + std::to_string(message->lpRecips[i].ulRecipClass) + "," + Text(message->lpRecips[i].lpszName) + "," +
         Text(message->lpRecips[i].lpszAddress);
  r += ";files=" + std::to_string(message->nFileCount);
  for (ULONG i = 0; i < message->nFileCount; ++i)
    r += ";file=" + std::to_string(static_cast<LONG>(message->lpFiles[i].nPosition)) + "," +
         Text(message->lpFiles[i].lpszPathName) + "," + Text(message->lpFiles[i].lpszFileName);
  gRecord = r;
  return gResult;
}

// The record of the last message (empty before the first) and the result of the next sends.
extern "C" __declspec(dllexport) const char* WINAPI FakeMapiLastMessage() { return gRecord.c_str(); }
extern "C" __declspec(dllexport) void WINAPI FakeMapiSetResult(ULONG result) { gResult = result; }
