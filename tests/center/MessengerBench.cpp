// Requests through the messenger server: the latency of one request with its reply, and requests
// per second from 1 and from 8 client processes at once (this program started again as clients).
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "center/uMessengerServer.h"
#include "objectmodel/uMessengerClient.h"
#include "support/Handles.h"
#include "tests/testlib/WinBench.h"

namespace {

constexpr char kClientSwitch[] = "--zq-bench-client";
constexpr int kRequestsPerRound = 200;

// The names of this run's semaphores and event.
std::string Name(const char* what) {
  return std::string("ZqMessengerBench") + what + std::to_string(::GetCurrentProcessId());
}

class TEchoReceiver : public ICCMessageReceiver {
 public:
  int HandleMessage(int32_t, const std::string& data, std::string& reply) override {
    reply = data;
    return 1;
  }
  void HandleDeferredMessage(int32_t, const std::string&) override {}
};

class TCountingSender : public IMessageSender {
 public:
  void OnMessageProcessed(int32_t, uint32_t, const std::string&) override { ++Replies; }
  void OnSendMessageFailed(int32_t, uint32_t) override { ++Failures; }
  int Replies = 0;
  int Failures = 0;
};

// Pumps this thread's messages (the replies arrive as sent messages) until the count is reached.
bool PumpUntilReplies(const TCountingSender& sender, int count) {
  const DWORD started = ::GetTickCount();
  while (sender.Replies + sender.Failures < count) {
    if (::GetTickCount() - started > 30000) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  }
  return true;
}

// One request after the other, each awaiting its reply.
bool RunRequests(TMessengerClient& client, int count) {
  auto sender = std::make_shared<TCountingSender>();
  for (int i = 0; i < count; ++i) {
    client.SendMessage("Bench", 1, "payload", static_cast<uint32_t>(i), sender, siMain);
    if (!PumpUntilReplies(*sender, i + 1)) return false;
  }
  return sender->Failures == 0;
}

// As a client process: a round of requests each time the parent releases one, until it quits.
int RunClient(const std::string& parent) {
  TUniqueHandle go(::OpenSemaphoreA(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, ("Go" + parent).c_str()));
  TUniqueHandle done(::OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, ("Done" + parent).c_str()));
  TUniqueHandle quit(::OpenEventA(SYNCHRONIZE, FALSE, ("Quit" + parent).c_str()));
  if (!go || !done || !quit) return 2;
  auto client = TMessengerClient::Create();
  for (;;) {
    const HANDLE handles[] = {quit.get(), go.get()};
    const DWORD r = ::WaitForMultipleObjects(2, handles, FALSE, 60000);
    if (r != WAIT_OBJECT_0 + 1) break;
    RunRequests(*client, kRequestsPerRound);
    ::ReleaseSemaphore(done.get(), 1, nullptr);
  }
  SetProcessMessengerClient(nullptr);
  return 0;
}

// Started again with the switch, this program is a client and never reaches the benchmarks.
const bool kIsClient = [] {
  const std::string line = ::GetCommandLineA();
  const auto at = line.find(kClientSwitch);
  if (at == std::string::npos) return false;
  ::ExitProcess(static_cast<UINT>(RunClient(line.substr(at + sizeof(kClientSwitch)))));
  return true;
}();

struct TBenchServer {
  TMessengerServer Server;
  TBenchServer() {
    Server.SetApplicationRunningTest([] { return true; });
    Server.RegisterReceiver("Bench", std::make_shared<TEchoReceiver>());
    Server.SetActive(true);
    Server.Resume();
  }
};

void ClientProcesses(zqbench::State& state, int processes) {
  TBenchServer server;
  TUniqueHandle go(::CreateSemaphoreA(nullptr, 0, processes, ("Go" + Name("")).c_str()));
  TUniqueHandle done(::CreateSemaphoreA(nullptr, 0, processes, ("Done" + Name("")).c_str()));
  TUniqueHandle quit(::CreateEventA(nullptr, TRUE, FALSE, ("Quit" + Name("")).c_str()));
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::vector<TUniqueHandle> children;
  for (int i = 0; i < processes; ++i) {
    std::string cmd = "\"" + std::string(path) + "\" " + kClientSwitch + " " + Name("");
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      return;
    ::CloseHandle(pi.hThread);
    children.emplace_back(pi.hProcess);
  }
  state.SetItemsPerCall(processes * kRequestsPerRound);
  state.Run([&] {
    ::ReleaseSemaphore(go.get(), processes, nullptr);
    for (int i = 0; i < processes; ++i) ::WaitForSingleObject(done.get(), 60000);
  });
  ::SetEvent(quit.get());
  for (auto& child : children) ::WaitForSingleObject(child.get(), 10000);
}

}  // namespace

// One request and its reply, client and server in one process (the client on this thread).
ZQ_WINBENCH(MessengerRequestLatency) {
  TBenchServer server;
  auto client = TMessengerClient::Create();
  state.Run([&] { RunRequests(*client, 1); });
  SetProcessMessengerClient(nullptr);
}

ZQ_WINBENCH(MessengerRequests1Client) {
  ClientProcesses(state, 1);
}
ZQ_WINBENCH(MessengerRequests8Clients) {
  ClientProcesses(state, 8);
}
