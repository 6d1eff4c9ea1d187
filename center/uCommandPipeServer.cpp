#include "center/uCommandPipeServer.h"

#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uMessengerRoutines.h"
#include "objectmodel/uSenderCheck.h"
#include "support/AnsiCodePage.h"
#include "support/SharedSecurity.h"

namespace {

// The connection wait is for a client or the stop; it is looked at again now and then.
constexpr DWORD kConnectWaitMs = 60000;
constexpr DWORD kPipeBufferSize = 64 * 1024;

std::string ProcessText(DWORD processId) {
  const std::wstring path = GetProcessImagePath(processId);
  return std::to_string(processId) + " " + (path.empty() ? std::string("(program not readable)") : WideToUtf8(path));
}

TDropLog& RefusalLog() {
  static TDropLog log("ControlCenter", "CommandPipe");
  return log;
}

}  // namespace

TCommandPipeServer::TCommandPipeServer(THandler handler) : FHandler(std::move(handler)) {}

TCommandPipeServer::~TCommandPipeServer() {
  Stop();
}

bool TCommandPipeServer::Start() {
  if (FThread.joinable()) return true;
  const std::wstring name = CenterCommandPipeName();
  const auto descriptor = BuildUserOnlyDescriptor("NWNR");
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
  // One instance, held for the whole run: nobody can add an instance of their own beside it.
  FPipe.reset(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 kPipeBufferSize, kPipeBufferSize, 0, descriptor ? &attributes : nullptr));
  if (!FPipe) {
    const DWORD error = ::GetLastError();
    // Windows says access denied for a first instance whose name exists; Wine says busy.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) {
      FNameTaken = true;
      FindHolder();
    } else {
      FError = "the pipe could not be made (" + std::to_string(error) + ")";
    }
    return false;
  }
  FStop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!FStop) {
    FError = "no event for the pipe's thread";
    FPipe.reset();
    return false;
  }
  FThread = std::thread([this] { Run(); });
  return true;
}

void TCommandPipeServer::Stop() {
  if (!FThread.joinable()) return;
  ::SetEvent(FStop.get());
  FThread.join();
  FPipe.reset();
}

void TCommandPipeServer::FindHolder() {
  // The holder's pipe says whose it is; nothing is written to it.
  const std::wstring name = CenterCommandPipeName();
  TUniqueFile pipe(::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr));
  if (!pipe && ::GetLastError() == ERROR_PIPE_BUSY && ::WaitNamedPipeW(name.c_str(), 500))
    pipe.reset(::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr));
  ULONG holder = 0;
  if (pipe && ::GetNamedPipeServerProcessId(pipe.get(), &holder))
    FHolder = "process " + ProcessText(holder);
  else
    FHolder = "a program that could not be named (" + std::to_string(::GetLastError()) + ")";
}

void TCommandPipeServer::Run() noexcept {
  TUniqueHandle connected(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!connected) return;
  for (;;) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected.get();
    ::ResetEvent(connected.get());
    bool client = ::ConnectNamedPipe(FPipe.get(), &overlapped) != FALSE;
    const DWORD error = client ? 0 : ::GetLastError();
    if (error == ERROR_PIPE_CONNECTED) {
      client = true;
    } else if (error == ERROR_IO_PENDING) {
      const HANDLE waits[] = {FStop.get(), connected.get()};
      DWORD woken = WAIT_TIMEOUT;
      while ((woken = ::WaitForMultipleObjects(2, waits, FALSE, kConnectWaitMs)) == WAIT_TIMEOUT) {
      }
      if (woken != WAIT_OBJECT_0 + 1) {
        ::CancelIoEx(FPipe.get(), &overlapped);
        DWORD bytes = 0;
        ::GetOverlappedResult(FPipe.get(), &overlapped, &bytes, TRUE);
        return;
      }
      DWORD bytes = 0;
      client = ::GetOverlappedResult(FPipe.get(), &overlapped, &bytes, FALSE) != FALSE;
    }
    if (client) {
      try {
        ServeClient();
      } catch (...) {
        // One client's failure ends neither the pipe nor the center.
      }
    }
    ::DisconnectNamedPipe(FPipe.get());
    // A pipe that cannot connect is not spun on.
    if (::WaitForSingleObject(FStop.get(), client ? 0 : 100) == WAIT_OBJECT_0) return;
  }
}

void TCommandPipeServer::ServeClient() {
  ULONG client = 0;
  std::string answer;
  if (!::GetNamedPipeClientProcessId(FPipe.get(), &client)) {
    ++FRefused;
    RefusalLog().Dropped("RefusedClient", "0 (the system named no client process)");
    answer = PackReply(kPipeAnswerRefused, {});
  } else if (!IsPathInFolder(GetProcessImagePath(client), GetOwnProgramFolder())) {
    // Its request is not even read.
    ++FRefused;
    RefusalLog().Dropped("RefusedClient", ProcessText(client) + ",its program is not in the program folder");
    answer = PackReply(kPipeAnswerRefused, {});
  } else {
    std::string request;
    if (!ReadPipeMessage(FPipe.get(), kMaxPipeRequestSize, request, kPipeServerIoTimeoutMs)) {
      RefusalLog().Dropped("UnreadRequest", ProcessText(client) + ",no whole request in time or too long");
      return;
    }
    answer = FHandler(client, request);
  }
  if (!WritePipeMessage(FPipe.get(), answer, kPipeServerIoTimeoutMs)) return;
  // The answer stays readable until the client lets go (a disconnect would throw it away); a
  // client that never does is given up.
  TUniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  char byte = 0;
  if (!::ReadFile(FPipe.get(), &byte, 1, nullptr, &overlapped) && ::GetLastError() != ERROR_IO_PENDING) return;
  if (::WaitForSingleObject(event.get(), kPipeServerIoTimeoutMs) != WAIT_OBJECT_0) ::CancelIoEx(FPipe.get(), &overlapped);
  DWORD bytes = 0;
  ::GetOverlappedResult(FPipe.get(), &overlapped, &bytes, TRUE);
}
