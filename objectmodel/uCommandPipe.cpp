#include "objectmodel/uCommandPipe.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uSenderCheck.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/InitLog.h"
#include "support/Roads.h"
#include "support/SharedIdentifiers.h"

namespace {

DWORD TimeLeft(ULONGLONG deadline) {
  const ULONGLONG now = ::GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0x7FFFFFFF));
}

// Waits for an overlapped operation; one not done in time is cancelled and waited out, since its
// buffer lives in the caller's frame.
bool FinishOverlapped(HANDLE pipe, OVERLAPPED& overlapped, DWORD timeoutMs, DWORD& bytes, DWORD& error) {
  bytes = 0;
  error = 0;
  if (::WaitForSingleObject(overlapped.hEvent, timeoutMs) != WAIT_OBJECT_0) {
    ::CancelIoEx(pipe, &overlapped);
    ::GetOverlappedResult(pipe, &overlapped, &bytes, TRUE);
    error = WAIT_TIMEOUT;
    return false;
  }
  if (::GetOverlappedResult(pipe, &overlapped, &bytes, FALSE)) return true;
  error = ::GetLastError();
  return false;
}

// Why a request was not sent or not answered, whatever the log setting: the sender says that it
// could not tell the center, and this says where it stopped.
void LogPipeGiveUp(const std::string& stage, DWORD error) {
  WriteInitLogFields({"Messenger", "CommandPipe", "NotTold", stage, std::to_string(error)});
}

void LogPipeClient(const std::string& reason, DWORD processId) {
  if (IsEventLoggerEnabled())
    WriteInitLogFields({"Messenger", "CommandPipe", reason, std::to_string(processId),
                        WideToUtf8(GetProcessImagePath(processId))});
}

}  // namespace

std::wstring CenterCommandPipeName() {
  return L"\\\\.\\pipe\\zql_CenterCommands_" + std::to_wstring(GetCurrentSessionId());
}

bool NeedsCommandPipe(int32_t commandCode) {
  return roads::RequiredProof(roads::TProgram::Center, roads::TRoadKind::CommandCode,
                              static_cast<uint32_t>(commandCode)) == roads::TProof::PipeClient;
}

bool WritePipeMessage(HANDLE pipe, const std::string& message, DWORD timeoutMs) {
  TUniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event || message.size() > 0x7FFFFFFF) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  if (!::WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), nullptr, &overlapped) &&
      ::GetLastError() != ERROR_IO_PENDING)
    return false;
  DWORD bytes = 0, error = 0;
  return FinishOverlapped(pipe, overlapped, timeoutMs, bytes, error) && bytes == message.size();
}

bool ReadPipeMessage(HANDLE pipe, size_t maxBytes, std::string& message, DWORD timeoutMs) {
  message.clear();
  TUniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return false;
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  std::vector<char> chunk(std::min<size_t>(maxBytes + 1, 64u * 1024u));
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    ::ResetEvent(event.get());
    if (!::ReadFile(pipe, chunk.data(), static_cast<DWORD>(chunk.size()), nullptr, &overlapped)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return false;
    }
    DWORD bytes = 0, error = 0;
    const bool whole = FinishOverlapped(pipe, overlapped, TimeLeft(deadline), bytes, error);
    if (!whole && error != ERROR_MORE_DATA) return false;
    if (message.size() + bytes > maxBytes) return false;
    message.append(chunk.data(), bytes);
    if (whole) return true;
  }
}

bool IsRunningCenterProcess(DWORD processId) {
  if (processId == 0 || !IsOwnProgramProcess(processId)) return false;
  // The center's single-instance mapping names it, read without a window call: under Wine a
  // switch's window calls can wait behind its own display queries.
  TSingleAppInstance center(kCenterAppId);
  if (center.CheckApp() && center.StoredData().ProcessID == processId) return true;
  // A center's server in this very process names no other instance: its server window tells.
  const HWND server = FindMessengerServerWindow(siMain);
  DWORD serverProcess = 0;
  return IsGenuineServerWindow(siMain, server) && ::GetWindowThreadProcessId(server, &serverProcess) &&
         serverProcess == processId;
}

TPipeSendResult SendPacketThroughPipe(const std::wstring& name, const std::function<bool(DWORD)>& isServer,
                                      const std::string& packet, std::string* reply, DWORD timeoutMs) {
  if (reply) reply->clear();
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  if (packet.size() > kMaxPipeRequestSize) return TPipeSendResult::NoCenter;
  // Tried again within the bound: every instance busy (a program that connects in a loop takes
  // one now and then), another program's instance of the name met, or the request not taken.
  for (;;) {
    // Identification only: the server may read who we are, not act as us.
    TUniqueFile pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!pipe) {
      // No name: nobody serves it.
      const DWORD error = ::GetLastError();
      if (error != ERROR_PIPE_BUSY || TimeLeft(deadline) == 0) {
        if (error != ERROR_FILE_NOT_FOUND) LogPipeGiveUp("open", error);
        return TPipeSendResult::NoCenter;
      }
      ::WaitNamedPipeW(name.c_str(), std::min<DWORD>(TimeLeft(deadline), 500) + 1);
      continue;
    }
    ULONG server = 0;
    if (!::GetNamedPipeServerProcessId(pipe.get(), &server) || !isServer(server)) {
      // Whoever holds the name hears nothing from us.
      LogPipeClient("ForeignServer", server);
      pipe.reset();
      if (TimeLeft(deadline) == 0) {
        LogPipeGiveUp("server", server);
        return TPipeSendResult::NoCenter;
      }
      ::Sleep(std::min<DWORD>(TimeLeft(deadline), 50));
      continue;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    std::string answer, text;
    int32_t outcome = kPipeAnswerRefused;
    if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr) ||
        !WritePipeMessage(pipe.get(), packet, TimeLeft(deadline))) {
      if (TimeLeft(deadline) == 0) {
        LogPipeGiveUp("write", ::GetLastError());
        return TPipeSendResult::NoCenter;
      }
      ::Sleep(std::min<DWORD>(TimeLeft(deadline), 50));
      continue;
    }
    // Written: not sent twice, since the server may have acted on it.
    if (!ReadPipeMessage(pipe.get(), kMaxPipeAnswerSize, answer, TimeLeft(deadline))) {
      LogPipeGiveUp("answer", ::GetLastError());
      return TPipeSendResult::NoCenter;
    }
    if (!ReadReply(answer, outcome, text)) {
      LogPipeGiveUp("answer unreadable", static_cast<DWORD>(answer.size()));
      return TPipeSendResult::NoCenter;
    }
    if (outcome != kPipeAnswerServed) {
      LogPipeGiveUp("refused", static_cast<DWORD>(outcome));
      return TPipeSendResult::Refused;
    }
    if (reply) *reply = std::move(text);
    return TPipeSendResult::Served;
  }
}

TPipeSendResult SendRequestThroughPipe(const std::string& requestBody, std::string* reply, DWORD timeoutMs) {
  return SendPacketThroughPipe(CenterCommandPipeName(), IsRunningCenterProcess, PackRequest(kNoRequestId, requestBody),
                               reply, timeoutMs);
}
