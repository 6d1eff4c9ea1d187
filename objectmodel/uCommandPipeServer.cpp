#include "objectmodel/uCommandPipeServer.h"

#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uMessengerRoutines.h"
#include "objectmodel/uSenderCheck.h"
#include "support/AnsiCodePage.h"
#include "support/SharedSecurity.h"

namespace {

// The thread looks at its stop now and then even when no client comes.
constexpr DWORD kConnectWaitMs = 60000;
constexpr DWORD kPipeBufferSize = 64 * 1024;

}  // namespace

std::string PipeProcessText(DWORD processId) {
  const std::wstring path = GetProcessImagePath(processId);
  return std::to_string(processId) + " " + (path.empty() ? std::string("(program not readable)") : WideToUtf8(path));
}

TCommandPipeServer::TCommandPipeServer(std::wstring pipeName, THandler handler, std::string logComponent)
    : FName(std::move(pipeName)),
      FHandler(std::move(handler)),
      FRefusals(std::make_unique<TDropLog>(std::move(logComponent), "CommandPipe")) {}

TCommandPipeServer::~TCommandPipeServer() {
  Stop();
}

bool TCommandPipeServer::Start() {
  if (FThread.joinable()) return true;
  const auto descriptor = BuildUserOnlyDescriptor("NWNR");
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
  // Every instance the name may have, made now and held for the whole run.
  for (DWORD i = 0; i < kCommandPipeInstances; ++i) {
    TUniqueFile pipe(::CreateNamedPipeW(
        FName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (i == 0 ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, kCommandPipeInstances,
        kPipeBufferSize, kPipeBufferSize, 0, descriptor ? &attributes : nullptr));
    if (!pipe) {
      const DWORD error = ::GetLastError();
      CloseInstances();
      // Windows says access denied for a first instance whose name exists; Wine says busy when
      // the other program's pipe has no instance left.
      if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) {
        FNameTaken = true;
        FindHolder();
      } else {
        FError = "the pipe could not be made (" + std::to_string(error) + ")";
      }
      return false;
    }
    FPipes.push_back(std::move(pipe));
  }
  if (!ConfirmOwnName()) {
    CloseInstances();
    FNameTaken = true;
    return false;
  }
  FStop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!FStop) {
    FError = "no event for the pipe's thread";
    CloseInstances();
    return false;
  }
  FThread = std::thread([this] { Run(); });
  return true;
}

void TCommandPipeServer::CloseInstances() {
  FPipes.clear();
}

void TCommandPipeServer::Stop() {
  if (!FThread.joinable()) return;
  ::SetEvent(FStop.get());
  FThread.join();
  CloseInstances();
}

// The name is ours only when it has no instance but ours and a client of our own that opens it
// reaches this process: under Wine another program's pipe of the same name takes clients beside
// ours, and a first-instance create does not see it.
bool TCommandPipeServer::ConfirmOwnName() {
  DWORD instances = 0;
  if (::GetNamedPipeHandleStateW(FPipes.front().get(), nullptr, &instances, nullptr, nullptr, nullptr, 0) &&
      instances > FPipes.size()) {
    FHolder = "a program that made " + std::to_string(instances - FPipes.size()) + " instance(s) of the pipe";
    // Its own instance, when the probe below meets it, names it better.
  }
  const bool otherInstances = !FHolder.empty();
  bool reached = false;
  for (int attempt = 0; attempt < 2 && !reached; ++attempt) {
    TUniqueFile probe(::CreateFileW(FName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr));
    if (!probe) {
      if (::GetLastError() == ERROR_PIPE_BUSY) ::WaitNamedPipeW(FName.c_str(), 200);
      continue;
    }
    ULONG server = 0;
    if (!::GetNamedPipeServerProcessId(probe.get(), &server)) continue;
    reached = true;
    if (server != ::GetCurrentProcessId()) FHolder = "process " + PipeProcessText(server);
  }
  // The probe's connection is no client: every instance starts afresh.
  for (const auto& pipe : FPipes) ::DisconnectNamedPipe(pipe.get());
  if (!FHolder.empty()) return false;
  if (!reached && !otherInstances) return true;  // nothing else answers to the name either
  return reached;
}

void TCommandPipeServer::FindHolder() {
  // The holder's pipe says whose it is; nothing is written to it.
  TUniqueFile pipe(::CreateFileW(FName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr));
  if (!pipe && ::GetLastError() == ERROR_PIPE_BUSY && ::WaitNamedPipeW(FName.c_str(), 500))
    pipe.reset(::CreateFileW(FName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr));
  ULONG holder = 0;
  if (pipe && ::GetNamedPipeServerProcessId(pipe.get(), &holder))
    FHolder = "process " + PipeProcessText(holder);
  else
    FHolder = "a program that could not be named (" + std::to_string(::GetLastError()) + ")";
}

void TCommandPipeServer::Run() noexcept {
  const size_t count = FPipes.size();
  std::vector<TUniqueHandle> events;
  for (size_t i = 0; i < count; ++i) {
    events.emplace_back(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!events.back()) return;
  }
  std::vector<OVERLAPPED> overlapped(count);
  std::vector<bool> pending(count, false);
  const auto finish = [&](size_t i) {
    try {
      ServeClient(FPipes[i].get());
    } catch (...) {
      // One client's failure ends neither the pipe nor the program.
    }
    ::DisconnectNamedPipe(FPipes[i].get());
  };
  for (;;) {
    bool again = false, failed = false;
    for (size_t i = 0; i < count; ++i) {
      if (pending[i]) continue;
      overlapped[i] = OVERLAPPED{};
      overlapped[i].hEvent = events[i].get();
      ::ResetEvent(events[i].get());
      const bool connected = ::ConnectNamedPipe(FPipes[i].get(), &overlapped[i]) != FALSE;
      const DWORD error = connected ? 0 : ::GetLastError();
      if (connected || error == ERROR_PIPE_CONNECTED) {
        finish(i);
        again = true;  // armed again on the next round, after the stop is looked at
      } else if (error == ERROR_IO_PENDING) {
        pending[i] = true;
      } else {
        ::DisconnectNamedPipe(FPipes[i].get());
        failed = true;  // a pipe that cannot connect is not spun on
      }
    }
    std::vector<HANDLE> waits{FStop.get()};
    for (size_t i = 0; i < count; ++i)
      if (pending[i]) waits.push_back(events[i].get());
    const DWORD timeout = again ? 0 : failed ? 100 : kConnectWaitMs;
    const DWORD woken = ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, timeout);
    if (woken == WAIT_OBJECT_0) break;
    // Every instance whose client came, not only the first: none waits behind a busy one.
    for (size_t i = 0; i < count; ++i) {
      if (!pending[i] || ::WaitForSingleObject(events[i].get(), 0) != WAIT_OBJECT_0) continue;
      pending[i] = false;
      DWORD bytes = 0;
      if (::GetOverlappedResult(FPipes[i].get(), &overlapped[i], &bytes, FALSE))
        finish(i);
      else
        ::DisconnectNamedPipe(FPipes[i].get());
    }
    if (::WaitForSingleObject(FStop.get(), 0) == WAIT_OBJECT_0) break;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!pending[i]) continue;
    ::CancelIoEx(FPipes[i].get(), &overlapped[i]);
    DWORD bytes = 0;
    ::GetOverlappedResult(FPipes[i].get(), &overlapped[i], &bytes, TRUE);
  }
}

void TCommandPipeServer::ServeClient(HANDLE pipe) {
  TDropLog& refusals = *FRefusals;
  ULONG client = 0;
  if (!::GetNamedPipeClientProcessId(pipe, &client)) {
    ++FRefused;
    refusals.Dropped("RefusedClient", "0 (the system named no client process)");
    return;
  }
  if (!IsPathInFolder(GetProcessImagePath(client), GetOwnProgramFolder())) {
    // Let go at once: its request is not even read, and it waits for nothing of ours.
    ++FRefused;
    refusals.Dropped("RefusedClient", PipeProcessText(client) + ",its program is not in the program folder");
    return;
  }
  std::string request;
  if (!ReadPipeMessage(pipe, kMaxPipeRequestSize, request, kPipeServerIoTimeoutMs)) {
    refusals.Dropped("UnreadRequest", PipeProcessText(client) + ",no whole request in time or too long");
    return;
  }
  const std::string answer = FHandler(client, request);
  if (!WritePipeMessage(pipe, answer, kPipeServerIoTimeoutMs)) return;
  // The answer stays readable until the client lets go (a disconnect would throw it away); a
  // client that never does is given up.
  TUniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return;
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  char byte = 0;
  if (!::ReadFile(pipe, &byte, 1, nullptr, &overlapped) && ::GetLastError() != ERROR_IO_PENDING) return;
  if (::WaitForSingleObject(event.get(), kPipeServerIoTimeoutMs) != WAIT_OBJECT_0) ::CancelIoEx(pipe, &overlapped);
  DWORD bytes = 0;
  ::GetOverlappedResult(pipe, &overlapped, &bytes, TRUE);
}
