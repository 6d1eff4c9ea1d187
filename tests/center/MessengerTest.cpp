// The messenger: the center's server and the desktop programs' client, in one process and across
// processes, with the protocol's answers, malformed input and the sender check.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "center/uMessengerServer.h"
#include "objectmodel/uCommandPipe.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uMessengerProtocol.h"
#include "objectmodel/uMessengerRoutines.h"
#include "support/Routines.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;
using namespace std::chrono_literals;

namespace {

// A receiver that records its calls and answers "echo:" and the data.
class TRecordingReceiver : public ICCMessageReceiver {
 public:
  explicit TRecordingReceiver(int result = 1) : FResult(result) {}
  int HandleMessage(int32_t code, const std::string& data, std::string& reply) override {
    std::lock_guard<std::mutex> guard(FLock);
    Handled.emplace_back(code, data);
    reply = "echo:" + data;
    if (data == "boom") throw std::runtime_error("receiver failure");
    return FResult;
  }
  void HandleDeferredMessage(int32_t code, const std::string& data) override {
    std::lock_guard<std::mutex> guard(FLock);
    Deferred.emplace_back(code, data);
    DeferredThread = ::GetCurrentThreadId();
  }
  size_t HandledCount() {
    std::lock_guard<std::mutex> guard(FLock);
    return Handled.size();
  }
  size_t DeferredCount() {
    std::lock_guard<std::mutex> guard(FLock);
    return Deferred.size();
  }
  std::pair<int32_t, std::string> LastHandled() {
    std::lock_guard<std::mutex> guard(FLock);
    return Handled.empty() ? std::pair<int32_t, std::string>{} : Handled.back();
  }
  std::vector<std::pair<int32_t, std::string>> Handled, Deferred;
  std::atomic<DWORD> DeferredThread{0};

 private:
  std::mutex FLock;
  int FResult;
};

class TRecordingSender : public IMessageSender {
 public:
  void OnMessageProcessed(int32_t code, uint32_t dataId, const std::string& result) override {
    Results.push_back({code, dataId, result});
  }
  void OnSendMessageFailed(int32_t code, uint32_t dataId) override { Failures.push_back({code, dataId, ""}); }
  struct Call {
    int32_t Code;
    uint32_t DataId;
    std::string Text;
  };
  std::vector<Call> Results, Failures;
};

// A running server with the receivers "Echo", "Later" (finishes deferred) and "" (the
// application's), and a center that runs.
struct TServerFixture {
  TMessengerServer Server;
  std::shared_ptr<TRecordingReceiver> Echo = std::make_shared<TRecordingReceiver>();
  std::shared_ptr<TRecordingReceiver> Later = std::make_shared<TRecordingReceiver>(kHandleLater);
  std::shared_ptr<TRecordingReceiver> App = std::make_shared<TRecordingReceiver>();
  std::atomic<bool> Running{true};

  TServerFixture() {
    Server.SetApplicationRunningTest([this] { return Running.load(); });
    Server.RegisterReceiver("Echo", Echo);
    Server.RegisterReceiver("Later", Later);
    Server.RegisterReceiver("", App);
    Server.SetActive(true);
    if (!Server.Resume()) throw std::runtime_error("the server did not start");
  }
};

// A message-only window of one of the protocol's classes that records what arrives.
class TMessageWindow {
 public:
  struct Packet {
    ULONG_PTR DwData;
    std::string Data;
    HWND Sender;
  };

  explicit TMessageWindow(const char* className) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &TMessageWindow::Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    ::RegisterClassA(&wc);
    // The class may exist already with another procedure (the messenger's own windows): the
    // window is subclassed either way.
    FWindow.reset(::CreateWindowExA(0, className, nullptr, WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleA(nullptr), nullptr));
    ::SetWindowLongPtrA(FWindow.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrA(FWindow.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TMessageWindow::Proc));
  }
  HWND hwnd() const { return FWindow.get(); }
  std::vector<Packet> Packets;
  std::vector<std::pair<WPARAM, LPARAM>> Handshakes;
  std::string Token;  // the last token the server handed to this window
  int Tokens = 0;     // how many came

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<TMessageWindow*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (data->dwData == kClientTokenPacketCode) {
        self->Token.assign(static_cast<const char*>(data->lpData), data->cbData);
        ++self->Tokens;
        return 1;
      }
      self->Packets.push_back({data->dwData,
                               std::string(static_cast<const char*>(data->lpData), data->cbData),
                               reinterpret_cast<HWND>(wParam)});
      return 1;
    }
    if (self && message == MessengerHandshakeMessage()) {
      self->Handshakes.emplace_back(wParam, lParam);
      return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
  }
  TUniqueWindow FWindow;
};

LRESULT SendRaw(HWND server, HWND replyWindow, const std::string& packet,
                ULONG_PTR dwData = kRequestPacketCode, UINT flags = SMTO_NORMAL) {
  COPYDATASTRUCT data{dwData, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
  DWORD_PTR answer = 0;
  if (!::SendMessageTimeoutA(server, WM_COPYDATA, reinterpret_cast<WPARAM>(replyWindow),
                             reinterpret_cast<LPARAM>(&data), flags, 5000, &answer))
    return -1;
  return static_cast<LRESULT>(answer);
}

LRESULT Handshake(HWND server, THandshakeCode code, LPARAM lParam, int instance = siMain) {
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(server, MessengerHandshakeMessage(), MAKEWPARAM(code, instance), lParam, SMTO_NORMAL,
                        5000, &answer);
  return static_cast<LRESULT>(answer);
}

// A request packet with a proof field (a client's token).
std::string PackProved(const TMessengerRequest& request, const std::string& proof) {
  return PackRequest(request.Id,
                     PackRequestBody(request.Receiver, request.CommandCode, request.CommandData,
                                     request.SenderProcessId),
                     proof);
}

struct TClientScope {
  std::shared_ptr<TMessengerClient> Client = TMessengerClient::Create();
  ~TClientScope() { SetProcessMessengerClient(nullptr); }
};

}  // namespace

// ---- The client and the server in one process

TEST(Messenger, RequestsReachNamedReceiversAndRepliesComeBack) {
  TServerFixture f;
  TClientScope scope;
  auto& client = *scope.Client;
  ASSERT_TRUE(client.IsActive());
  ASSERT_TRUE(client.IsServerWindowValid(siMain));
  EXPECT_EQ(client.GetServerWindow(siMain), f.Server.GetServerWindow());

  // Consecutive ids from the tick count at construction.
  const uint32_t first = client.NextMessageId();
  auto sender = std::make_shared<TRecordingSender>();
  client.SendMessage("echo", 15, "hello", 41, sender, siMain);  // receiver names ignore case
  EXPECT_EQ(client.NextMessageId(), first + 1);
  ASSERT_TRUE(PumpUntil([&] { return !sender->Results.empty(); }));
  EXPECT_EQ(sender->Results[0].Code, 15);
  EXPECT_EQ(sender->Results[0].DataId, 41u);
  EXPECT_EQ(sender->Results[0].Text, "echo:hello");
  EXPECT_EQ(f.Echo->LastHandled(), (std::pair<int32_t, std::string>{15, "hello"}));
  EXPECT_EQ(client.PendingCount(), 0u);

  // A receiver that is not registered gives an empty reply; so does a failing receiver's
  // request with what it set before failing.
  client.SendMessage("Nobody", 23, "x", 42, sender, siMain);
  client.SendMessage("Echo", 39, "boom", 43, sender, siMain);
  ASSERT_TRUE(PumpUntil([&] { return sender->Results.size() == 3; }));
  for (const auto& r : sender->Results) {  // replies may come in any order
    if (r.DataId == 42) {
      EXPECT_EQ(r.Text, "");
    } else if (r.DataId == 43) {
      EXPECT_EQ(r.Text, "echo:boom");
    }
  }

  // Deferred work runs on a delivery thread after the reply went out (a reload: through the pipe).
  client.SendMessage("Later", 2, "reload", 44, sender, siMain);
  ASSERT_TRUE(PumpUntil([&] { return sender->Results.size() == 4 && f.Later->DeferredCount() == 1; }));
  EXPECT_EQ(sender->Results[3].Text, "echo:reload");
  EXPECT_NE(f.Later->DeferredThread.load(), f.Server.GetServerThreadId());
  EXPECT_NE(f.Later->DeferredThread.load(), ::GetCurrentThreadId());

  // Without a sender the request leaves the queue once delivered.
  client.SendMessage("Echo", 1, "fire", 0, nullptr, siMain);
  EXPECT_EQ(client.PendingCount(), 0u);
  ASSERT_TRUE(PumpUntil([&] { return f.Echo->HandledCount() == 3; }));
  EXPECT_TRUE(sender->Failures.empty());

  // The command sender goes to the application's receiver; size 0 sends empty data. (The codes
  // that steer the center never come from the center's own process, nor do the ones that name a
  // window: these are open ones.)
  SendCenterCommand(23, 1, "1");
  SendCenterCommand(39, 0, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return f.App->HandledCount() == 2; }));
  EXPECT_EQ(f.App->Handled[0], (std::pair<int32_t, std::string>{23, "1"}));
  EXPECT_EQ(f.App->Handled[1], (std::pair<int32_t, std::string>{39, ""}));
}

TEST(Messenger, AbsentServerFailsAtOnce) {
  ASSERT_EQ(FindMessengerServerWindow(siMain), nullptr);
  TClientScope scope;
  auto& client = *scope.Client;
  auto sender = std::make_shared<TRecordingSender>();
  const auto started = std::chrono::steady_clock::now();
  client.SendMessage("Echo", 5, "x", 9, sender, siMain);
  // Reported before SendMessage returned, once, and nothing stays pending.
  ASSERT_EQ(sender->Failures.size(), 1u);
  EXPECT_EQ(sender->Failures[0].Code, 5);
  EXPECT_EQ(sender->Failures[0].DataId, 9u);
  EXPECT_EQ(client.PendingCount(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  // The shell instance is addressed only after it announced itself.
  client.SendMessage("Echo", 6, "x", 10, sender, siShell);
  EXPECT_EQ(sender->Failures.size(), 2u);
  SendCenterCommand(2, 0, nullptr);  // nothing to send to: nothing happens
}

TEST(Messenger, ClientFindsAServerThatStartsLaterAndIgnoresServerMessages) {
  TClientScope scope;
  auto& client = *scope.Client;
  ASSERT_FALSE(client.IsServerWindowValid(siMain));
  TServerFixture f;
  f.Server.AnnounceToClients();
  ASSERT_TRUE(PumpUntil([&] { return client.IsServerWindowValid(siMain); }));
  auto sender = std::make_shared<TRecordingSender>();
  client.SendMessage("Echo", 1, "late", 1, sender, siMain);
  ASSERT_TRUE(PumpUntil([&] { return !sender->Results.empty(); }));

  // A server message (dwData 2) is answered 1 and changes nothing; a reply for an id that is
  // not pending is ignored.
  EXPECT_EQ(
      SendRaw(client.GetWindow(), nullptr, PackServerMessage({0, "plugins/X", 2, "t"}), kServerPacketCode),
      1);
  EXPECT_EQ(SendRaw(client.GetWindow(), nullptr, PackReply(12345, "stray")), 1);
  EXPECT_EQ(SendRaw(client.GetWindow(), nullptr, "\x01\x02"), 1);
  EXPECT_EQ(sender->Results.size(), 1u);

  // The shell instance announces itself with the high word 1; a window of another class is not
  // taken for it.
  TMessageWindow impostor("ZqTestShellServer");
  ::SendMessageA(client.GetWindow(), MessengerHandshakeMessage(), MAKEWPARAM(hcServerStarted, siShell),
                 reinterpret_cast<LPARAM>(impostor.hwnd()));
  EXPECT_EQ(client.GetServerWindow(siShell), nullptr);
  TMessageWindow shell(kMessengerShellServerWindowClass);
  ::SendMessageA(client.GetWindow(), MessengerHandshakeMessage(), MAKEWPARAM(hcServerStarted, siShell),
                 reinterpret_cast<LPARAM>(shell.hwnd()));
  EXPECT_EQ(client.GetServerWindow(siShell), shell.hwnd());
  client.SendMessage("Any", 3, "to shell", 3, sender, siShell);
  ASSERT_TRUE(PumpUntil([&] { return !shell.Packets.empty(); }));
  TMessengerRequest request;
  bool idRead = false;
  ASSERT_TRUE(ReadRequest(shell.Packets[0].Data, request, idRead));
  EXPECT_EQ(request.Receiver, "Any");
  EXPECT_EQ(request.CommandData, "to shell");
  EXPECT_EQ(request.SenderProcessId, ::GetCurrentProcessId());
  EXPECT_EQ(shell.Packets[0].Sender, client.GetWindow());  // a reply is awaited
}

TEST(Messenger, RegistrationDuplicatesAndServerMessages) {
  TServerFixture f;
  const HWND server = f.Server.GetServerWindow();
  TMessageWindow client(kHookMessengerClientWindowClass);

  EXPECT_EQ(Handshake(server, hcRegister, 0), kRegisterBadWindow);
  f.Running = false;
  EXPECT_EQ(Handshake(server, hcRegister, reinterpret_cast<LPARAM>(client.hwnd())), kRegisterRefused);
  f.Running = true;
  EXPECT_EQ(Handshake(server, hcRegister, reinterpret_cast<LPARAM>(client.hwnd())), kRegisterAccepted);
  EXPECT_TRUE(f.Server.IsRegisteredClient(::GetCurrentProcessId()));
  EXPECT_EQ(Handshake(server, hcRegister, 0, siShell), 0);  // only instance 0 is answered
  // The client window gets its token (not the registering call's answer).
  ASSERT_TRUE(PumpUntil([&] { return !client.Token.empty(); }));
  EXPECT_EQ(client.Token.size(), kClientTokenSize);
  const std::string token = client.Token;

  // A registered process that repeats its last id is ignored, reply and all; -1 always counts.
  const DWORD pid = ::GetCurrentProcessId();
  EXPECT_EQ(SendRaw(server, client.hwnd(), PackProved({500, "Echo", 1, "a", pid}, token)), 1);
  EXPECT_EQ(SendRaw(server, client.hwnd(), PackProved({500, "Echo", 1, "b", pid}, token)), 1);
  EXPECT_EQ(SendRaw(server, nullptr, PackProved({-1, "Echo", 1, "c", pid}, token)), 1);
  EXPECT_EQ(SendRaw(server, nullptr, PackProved({-1, "Echo", 1, "d", pid}, token)), 1);
  // Replies to one process go out in order: the marker's reply comes after any for "b".
  EXPECT_EQ(SendRaw(server, client.hwnd(), PackProved({501, "Echo", 1, "marker", pid}, token)), 1);
  ASSERT_TRUE(PumpUntil([&] { return f.Echo->HandledCount() == 4 && client.Packets.size() == 2; }));
  client.Packets.pop_back();
  int32_t id = 0;
  std::string text;
  ASSERT_TRUE(ReadReply(client.Packets[0].Data, id, text));
  EXPECT_EQ(id, 500);
  EXPECT_EQ(text, "echo:a");
  // An unregistered process's repeats are all handled, and so are those that only name a client:
  // without its token nobody can make the client's next request count as a repeat.
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({600, "Echo", 1, "e", pid + 4})), 1);
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({600, "Echo", 1, "f", pid + 4})), 1);
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({700, "Echo", 1, "g", pid})), 1);
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({700, "Echo", 1, "h", pid})), 1);
  EXPECT_EQ(f.Echo->HandledCount(), 8u);

  // Server messages reach registered processes' messenger windows: directly, through a window
  // of the process, and through a window that names the process by the property.
  client.Packets.clear();
  TestWindow target(TestWindow::Options{.show = false});
  f.Server.SendToWindow(target.hwnd(), "plugins/RuleDispatcher", "data", 2);
  ASSERT_TRUE(PumpUntil([&] { return client.Packets.size() == 1; }));
  TMessengerServerMessage m;
  std::string proof;
  ASSERT_TRUE(ReadServerMessage(client.Packets[0].Data, m, &proof));
  EXPECT_EQ(client.Packets[0].DwData, kServerPacketCode);
  // With the client window's token, the proof that the center sent it.
  EXPECT_FALSE(proof.empty());
  EXPECT_EQ(proof, client.Token);
  EXPECT_EQ(m.TargetWindow, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.hwnd())));
  EXPECT_EQ(m.ReceiverPath, "plugins/RuleDispatcher");
  EXPECT_EQ(m.CommandCode, 2);
  EXPECT_EQ(m.CommandData, "data");

  f.Server.Broadcast("", 82, "");
  ASSERT_TRUE(PumpUntil([&] { return client.Packets.size() == 2; }));
  ASSERT_TRUE(ReadServerMessage(client.Packets[1].Data, m));
  EXPECT_EQ(m.TargetWindow, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(client.hwnd())));
  EXPECT_EQ(m.CommandCode, 82);

  ChildProcess other("Idle");
  TestWindow foreign(TestWindow::Options{.show = false});
  f.Server.SendToWindow(foreign.hwnd(), "", "x", 3);  // names no process: its own, ours
  ASSERT_TRUE(PumpUntil([&] { return client.Packets.size() == 3; }));
  ::SetPropA(foreign.hwnd(), "{DC1B9555-736A-4514-A849-680B9B945802}",
             reinterpret_cast<HANDLE>(static_cast<uintptr_t>(other.pid())));
  f.Server.SendToWindow(foreign.hwnd(), "", "x", 3);  // names a process that is no client: dropped
  f.Server.SendToWindow(client.hwnd(), "", "marker", 4);
  ASSERT_TRUE(PumpUntil([&] { return client.Packets.size() == 4; }));
  ASSERT_TRUE(ReadServerMessage(client.Packets[3].Data, m));
  EXPECT_EQ(m.CommandData, "marker");
  client.Packets.pop_back();
  ::RemovePropA(foreign.hwnd(), "{DC1B9555-736A-4514-A849-680B9B945802}");

  // What the server says of a window that asks before it obeys a handshake: registered only with
  // its own token, closing only once the clients were told so.
  EXPECT_EQ(SendRaw(server, client.hwnd(), token, kServerStatePacketCode), kServerStateRegistered);
  EXPECT_EQ(SendRaw(server, client.hwnd(), std::string(kClientTokenSize, 'T'), kServerStatePacketCode), 0);
  EXPECT_EQ(SendRaw(server, client.hwnd(), "", kServerStatePacketCode), 0);

  // Unregistering: one client (sent), all clients (posted) with the kept list told to shut down.
  client.Handshakes.clear();
  f.Server.UnregisterClient(pid);
  ASSERT_EQ(client.Handshakes.size(), 1u);
  EXPECT_EQ(client.Handshakes[0].first, MAKEWPARAM(hcUnregistered, 0));
  EXPECT_FALSE(f.Server.IsRegisteredClient(pid));
  f.Server.SendToWindow(client.hwnd(), "", "gone", 1);  // dropped at once: nothing is queued
  EXPECT_EQ(SendRaw(server, client.hwnd(), token, kServerProcessPacketCode), 0);  // only for clients
  EXPECT_EQ(SendRaw(server, client.hwnd(), PackRequest({502, "Echo", 1, "marker", pid})), 1);
  ASSERT_TRUE(PumpUntil([&] { return client.Packets.size() == 4; }));
  ASSERT_TRUE(ReadReply(client.Packets[3].Data, id, text));
  EXPECT_EQ(text, "echo:marker");

  EXPECT_EQ(Handshake(server, hcRegister, reinterpret_cast<LPARAM>(client.hwnd())), kRegisterAccepted);
  f.Server.UnregisterAllClients(true);
  EXPECT_EQ(f.Server.ClientCount(), 0u);
  EXPECT_EQ(SendRaw(server, client.hwnd(), token, kServerStatePacketCode), 0);
  f.Server.NotifyMessengerClientsShutdown();
  EXPECT_EQ(SendRaw(server, client.hwnd(), token, kServerStatePacketCode), kServerStateClosing);
  ASSERT_TRUE(PumpUntil([&] { return client.Handshakes.size() == 3; }));
  EXPECT_EQ(client.Handshakes[1].first, MAKEWPARAM(hcUnregistered, 0));
  EXPECT_EQ(client.Handshakes[2].first, MAKEWPARAM(hcServerClosing, 0));

  // The announcement registers hook-library clients on their behalf and tells them the window;
  // the window keeps its token.
  const int tokens = client.Tokens;
  f.Server.AnnounceToClients();
  EXPECT_TRUE(f.Server.IsRegisteredClient(pid));
  ASSERT_TRUE(PumpUntil([&] { return client.Handshakes.size() == 4 && client.Tokens > tokens; }));
  EXPECT_EQ(client.Handshakes[3],
            (std::pair<WPARAM, LPARAM>{MAKEWPARAM(hcServerStarted, 0), reinterpret_cast<LPARAM>(server)}));
  EXPECT_EQ(client.Token, token);

  // A handle of the server's process that the client can wait on: one per registration, however
  // often it is asked for.
  const auto handle = reinterpret_cast<HANDLE>(SendRaw(server, client.hwnd(), token, kServerProcessPacketCode));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(::WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ::CloseHandle(handle);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendRaw(server, client.hwnd(), token, kServerProcessPacketCode), 0);

  // A second window of a process whose client lives is refused; the first one stays its client.
  {
    TMessageWindow second(kHookMessengerClientWindowClass);
    EXPECT_EQ(Handshake(server, hcRegister, reinterpret_cast<LPARAM>(second.hwnd())), kRegisterClientExists);
    const size_t before = client.Packets.size();
    f.Server.SendToWindow(client.hwnd(), "", "still mine", 5);
    ASSERT_TRUE(PumpUntil([&] { return client.Packets.size() == before + 1; }));
    EXPECT_TRUE(second.Packets.empty());
    EXPECT_TRUE(second.Token.empty());
  }

  // A dead client window is swept (and its process may then register another window).
  f.Server.UnregisterClient(pid);
  {
    std::thread([&] {
      TMessageWindow w(kHookMessengerClientWindowClass);
      Handshake(server, hcRegister, reinterpret_cast<LPARAM>(w.hwnd()));
    }).join();
  }
  ASSERT_TRUE(PumpUntil([&] { return !f.Server.IsRegisteredClient(pid); }, 5s));
}

TEST(Messenger, InactiveServerRefusesRequestsAndRegistrations) {
  TServerFixture f;
  f.Server.SetActive(false);
  const HWND server = f.Server.GetServerWindow();
  TMessageWindow client(kHookMessengerClientWindowClass);
  EXPECT_EQ(SendRaw(server, client.hwnd(), PackRequest({-1, "Echo", 1, "x", 1})), kRequestRefused);
  EXPECT_EQ(Handshake(server, hcRegister, reinterpret_cast<LPARAM>(client.hwnd())), kRegisterRefused);
  EXPECT_EQ(f.Echo->HandledCount(), 0u);
  // While the center is suspended (server active) requests are still handled; the reply to this
  // one is the first and only packet the client sees.
  f.Server.SetActive(true);
  f.Running = false;
  const DWORD pid = ::GetCurrentProcessId();
  EXPECT_EQ(SendRaw(server, client.hwnd(), PackRequest({-1, "Echo", 1, "y", pid})), 1);
  EXPECT_EQ(f.Echo->HandledCount(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return !client.Packets.empty(); }));
  EXPECT_EQ(client.Packets.size(), 1u);
  int32_t id = 0;
  std::string text;
  ASSERT_TRUE(ReadReply(client.Packets[0].Data, id, text));
  EXPECT_EQ(text, "echo:y");
}

// Unreadable requests are dropped (and counted for the log); a reply window still gets an empty
// reply with the id that could be read, always with the reply code.
TEST(Messenger, MalformedRequestsAreDropped) {
  TServerFixture f;
  const HWND server = f.Server.GetServerWindow();
  TMessageWindow reply(kConfigMessengerClientWindowClass);
  const std::string good = PackRequest({77, "Echo", 1, "x", 1});
  EXPECT_EQ(SendRaw(server, reply.hwnd(), good.substr(0, good.size() - 2)), 1);
  EXPECT_EQ(SendRaw(server, reply.hwnd(), "abc"), 1);
  EXPECT_EQ(SendRaw(server, reply.hwnd(), good, 9), 1);  // a request is dwData 1
  ASSERT_TRUE(PumpUntil([&] { return reply.Packets.size() == 3; }));
  std::multiset<std::tuple<ULONG_PTR, int32_t, std::string>> replies;  // (dwData, id, text)
  for (const auto& p : reply.Packets) {
    int32_t id = -5;
    std::string text = "x";
    ASSERT_TRUE(ReadReply(p.Data, id, text));
    replies.emplace(p.DwData, id, text);
  }
  EXPECT_EQ(replies, (std::multiset<std::tuple<ULONG_PTR, int32_t, std::string>>{
                         {1, 77, ""}, {1, 0, ""}, {1, 77, ""}}));
  EXPECT_EQ(f.Echo->HandledCount(), 0u);
  EXPECT_EQ(f.Server.MalformedRequestCount(), 3u);
}

// Replies go only to messenger client windows of the process that sent the request: the server
// passes nothing on to other windows.
TEST(Messenger, RepliesGoOnlyToClientWindowsOfTheSender) {
  TServerFixture f;
  const HWND server = f.Server.GetServerWindow();
  const DWORD pid = ::GetCurrentProcessId();
  TMessageWindow client(kConfigMessengerClientWindowClass);
  TMessageWindow other("ZqTestNotAClient");
  ChildProcess idle("Idle");
  struct Case {
    const char* name;
    HWND window;
    DWORD namedPid;
  } cases[] = {
      {"a window of another class", other.hwnd(), pid},
      {"a client window of another process than the one named", client.hwnd(), idle.pid()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SendRaw(server, c.window, PackRequest({10, "Echo", 1, c.name, c.namedPid})), 1);
    // The marker goes the same road afterwards: once its reply is in, the other would be too.
    EXPECT_EQ(SendRaw(server, client.hwnd(), PackRequest({11, "Echo", 1, "marker", pid})), 1);
    ASSERT_TRUE(PumpUntil([&] { return !client.Packets.empty(); })) << c.name;
    EXPECT_TRUE(other.Packets.empty()) << c.name;
    ASSERT_EQ(client.Packets.size(), 1u) << c.name;
    int32_t id = 0;
    std::string text;
    ASSERT_TRUE(ReadReply(client.Packets[0].Data, id, text));
    EXPECT_EQ(text, "echo:marker") << c.name;
    client.Packets.clear();
  }
  EXPECT_EQ(f.Echo->HandledCount(), 4u);  // the requests are served all the same
}

// The commands that steer the center count only through its pipe, where the system names the
// client: at the server window, with or without a proof and naming a program of our folder, they
// are refused; a code the table of roads does not list is refused everywhere.
TEST(Messenger, CenterCommandsCountOnlyThroughThePipe) {
  TServerFixture f;
  const HWND server = f.Server.GetServerWindow();
  ChildProcess ours("Idle");  // a process of our folder
  const int32_t steering[] = {2, 3, 4, 10, 11, 12, 33, 35};
  // What a program of the user can put in the proof field: nothing, or bytes it read somewhere.
  const std::string forgedProof(32, '\x5A');
  uint64_t refused = 0;
  for (const int32_t code : steering)
    for (const std::string& proof : {std::string(), forgedProof}) {
      const std::string body = PackRequestBody("", code, "at a window", ours.pid());
      EXPECT_EQ(SendRaw(server, nullptr, PackRequest(kNoRequestId, body, proof)), 1) << code;
      EXPECT_EQ(f.Server.RefusedRequestCount(), ++refused) << code;
    }
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({-1, "Echo", 52, "not listed", ours.pid()})), 1);
  EXPECT_EQ(f.Server.RefusedRequestCount(), ++refused);
  EXPECT_EQ(f.App->HandledCount(), 0u);
  EXPECT_EQ(f.Echo->HandledCount(), 0u);

  // Open codes stay open to every client (the hook library in every program).
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({-1, "", 39, "", 0x7FFFFFF0})), 1);
  EXPECT_EQ(f.App->HandledCount(), 1u);

  // Through the pipe each is served, with its reply.
  for (const int32_t code : steering) {
    std::string reply;
    EXPECT_EQ(SendRequestThroughPipe(PackRequestBody("Echo", code, "piped", ours.pid()), &reply),
              TPipeSendResult::Served)
        << code;
    EXPECT_EQ(reply, "echo:piped") << code;
  }
  EXPECT_EQ(f.Echo->HandledCount(), std::size(steering));
  EXPECT_EQ(f.Server.RefusedRequestCount(), refused);
}

// A receiver may register receivers while it handles a request (a plugin's reload does, on the
// main thread that the receiver waits for): the server does not hold its lock during the call.
TEST(Messenger, AReceiverMayRegisterReceiversWhileItHandlesARequest) {
  TServerFixture f;
  const HWND server = f.Server.GetServerWindow();
  const DWORD pid = ::GetCurrentProcessId();
  auto added = std::make_shared<TRecordingReceiver>();
  class TRegistrar : public ICCMessageReceiver {
   public:
    TRegistrar(TMessengerServer& server, std::shared_ptr<ICCMessageReceiver> added)
        : FServer(server), FAdded(std::move(added)) {}
    int HandleMessage(int32_t, const std::string&, std::string&) override {
      FServer.RegisterReceiver("Added", FAdded);
      return 1;
    }
    void HandleDeferredMessage(int32_t, const std::string&) override {}

   private:
    TMessengerServer& FServer;
    std::shared_ptr<ICCMessageReceiver> FAdded;
  };
  f.Server.RegisterReceiver("Registrar", std::make_shared<TRegistrar>(f.Server, added));
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({-1, "Registrar", 1, "", pid})), 1);
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({-1, "Added", 1, "here", pid})), 1);
  EXPECT_EQ(added->HandledCount(), 1u);
}

// ---- Across processes

ZQ_TEST_CHILD(Idle) {
  ::Sleep(30000);
  return 0;
}

// Sends one request through a client and waits for its reply: 0 when "echo:" + data came back.
ZQ_TEST_CHILD(ClientRequest) {
  TClientScope scope;
  auto sender = std::make_shared<TRecordingSender>();
  scope.Client->SendMessage(args.at(0), std::stoi(args.at(1)), args.at(2), 1, sender, siMain);
  if (!PumpUntil([&] { return !sender->Results.empty() || !sender->Failures.empty(); }, 20s)) return 2;
  if (!sender->Failures.empty()) return 1;
  return sender->Results[0].Text == "echo:" + args.at(2) ? 0 : 3;
}

// A command to the application's receiver without a client, then exits.
ZQ_TEST_CHILD(CenterCommand) {
  SendCenterCommand(std::stoi(args.at(0)), static_cast<int32_t>(args.at(1).size()), args.at(1).data());
  return 0;
}

// Sends the command through the pipe as our programs do (within the client's bound); 0 when the
// center served it.
ZQ_TEST_CHILD(PipeRequest) {
  const std::string body = PackRequestBody("", std::stoi(args.at(0)), args.at(1), ::GetCurrentProcessId());
  return SendRequestThroughPipe(body) == TPipeSendResult::Served ? 0 : 1;
}

// Sends the command of the arguments naming the process id given to the server window, the way a
// forger would.
ZQ_TEST_CHILD(ForgeCenterCommand) {
  const HWND server = FindMessengerServerWindow(siMain);
  if (!server) return 2;
  const auto pid = static_cast<uint32_t>(std::stoul(args.at(1)));
  const std::string body = PackRequestBody("", std::stoi(args.at(0)), "forged", pid);
  SendRaw(server, nullptr, PackRequest(kNoRequestId, body));
  return 0;
}

// Writes a request for the application's receiver (code, data) straight into the center's pipe,
// without asking who serves it. Exit code 0 when served, 1 when refused, 2 without an answer.
ZQ_TEST_CHILD(RawPipeRequest) {
  TUniqueFile pipe(::CreateFileW(CenterCommandPipeName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
  if (!pipe) return 2;
  DWORD mode = PIPE_READMODE_MESSAGE;
  ::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
  const std::string body = PackRequestBody("", std::stoi(args.at(0)), args.at(1), ::GetCurrentProcessId());
  std::string answer, text;
  int32_t outcome = -1;
  if (!WritePipeMessage(pipe.get(), PackRequest(kNoRequestId, body), 5000) ||
      !ReadPipeMessage(pipe.get(), kMaxPipeAnswerSize, answer, 5000) || !ReadReply(answer, outcome, text))
    return 2;
  return outcome == kPipeAnswerServed ? 0 : 1;
}

// A foreign client that connects to the center's pipe again and again from three threads until
// the file named first appears. Exit code: 0 when it connected at all.
ZQ_TEST_CHILD(PipeLooper) {
  std::atomic<bool> done{false};
  std::atomic<uint64_t> connections{0};
  std::vector<std::thread> loops;
  const std::wstring name = CenterCommandPipeName();
  for (int i = 0; i < 3; ++i)
    loops.emplace_back([&] {
      while (!done) {
        TUniqueFile pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe) ++connections;
      }
    });
  while (::GetFileAttributesA(args.at(0).c_str()) == INVALID_FILE_ATTRIBUTES) ::Sleep(20);
  done = true;
  for (auto& t : loops) t.join();
  return connections > 0 ? 0 : 1;
}

// Another program that takes the center's pipe name first and serves it until the file named
// first appears (it writes "<name>.ready" once it holds the name). Exit code: the bytes clients
// wrote to it, 100 + n when it could not take the name. With "unlimited" as its second argument
// it leaves room for other instances, as a program that wants our clients' requests would.
ZQ_TEST_CHILD(PipeSquatter) {
  const bool unlimited = args.size() > 1 && args[1] == "unlimited";
  TUniqueFile pipe(::CreateNamedPipeW(CenterCommandPipeName().c_str(),
                                      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE,
                                      unlimited ? PIPE_UNLIMITED_INSTANCES : 1, 4096, 4096, 0, nullptr));
  if (!pipe) return 100 + static_cast<int>(::GetLastError() % 100);
  zqtest::WriteWholeFile(args.at(0) + ".ready", "ready");
  TUniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  size_t written = 0;
  while (::GetFileAttributesA(args.at(0).c_str()) == INVALID_FILE_ATTRIBUTES) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    ::ResetEvent(event.get());
    if (!::ConnectNamedPipe(pipe.get(), &overlapped) && ::GetLastError() == ERROR_IO_PENDING &&
        ::WaitForSingleObject(event.get(), 50) != WAIT_OBJECT_0) {
      ::CancelIoEx(pipe.get(), &overlapped);
      DWORD bytes = 0;
      ::GetOverlappedResult(pipe.get(), &overlapped, &bytes, TRUE);
      continue;
    }
    // Whatever the client writes before it lets go.
    std::string heard;
    if (ReadPipeMessage(pipe.get(), 64 * 1024, heard, 2000)) written += heard.size();
    ::DisconnectNamedPipe(pipe.get());
  }
  return static_cast<int>(written);
}

// What a foreign program tries against another process's client: registering that process's
// main window, registering its client window on its behalf (which hands it no token), and
// requests naming the process without the token. Exit code 0 when the server answered as it must.
ZQ_TEST_CHILD(HijackClient) {
  const HWND server = FindMessengerServerWindow(siMain);
  if (!server) return 2;
  const auto window = [&](size_t i) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args.at(i)))); };
  const auto pid = static_cast<uint32_t>(std::stoul(args.at(0)));
  TMessageWindow mine(kHookMessengerClientWindowClass);
  if (Handshake(server, hcRegister, reinterpret_cast<LPARAM>(window(1))) != kRegisterBadWindow) return 3;
  if (Handshake(server, hcRegister, reinterpret_cast<LPARAM>(window(2))) != kRegisterAccepted) return 4;
  SendRaw(server, nullptr, PackRequest({-1, "Who", 39, "", pid}));
  SendRaw(server, nullptr, PackProved({-1, "Who", 39, "", pid}, std::string(kClientTokenSize, '\0')));
  // Its own client window is a client of its own process, with a token of its own.
  if (Handshake(server, hcRegister, reinterpret_cast<LPARAM>(mine.hwnd())) != kRegisterAccepted) return 5;
  if (!PumpUntil([&] { return !mine.Token.empty(); })) return 6;
  SendRaw(server, nullptr, PackProved({-1, "Who", 39, "", pid}, mine.Token));
  return 0;
}

// Asks for the server's process handle in another process's name: by its process id (the old
// handshake), with its client window and no token, and with that window and a token of its own
// client window. Exit code 0 when none was answered with a handle.
ZQ_TEST_CHILD(AskServerProcessInAnothersName) {
  const HWND server = FindMessengerServerWindow(siMain);
  if (!server) return 2;
  const auto pid = static_cast<uint32_t>(std::stoul(args.at(0)));
  const auto victim = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args.at(1))));
  TMessageWindow mine(kHookMessengerClientWindowClass);
  if (Handshake(server, hcRegister, reinterpret_cast<LPARAM>(mine.hwnd())) != kRegisterAccepted) return 3;
  if (!PumpUntil([&] { return !mine.Token.empty(); })) return 4;
  int answered = 0;
  answered += Handshake(server, static_cast<THandshakeCode>(5), static_cast<LPARAM>(pid)) != 0;
  answered += SendRaw(server, victim, std::string(kClientTokenSize, '\0'), kServerProcessPacketCode) != 0;
  answered += SendRaw(server, victim, mine.Token, kServerProcessPacketCode) != 0;
  return answered == 0 ? 0 : 10 + answered;
}

// Posts a server announcement of a window of the server class made here to the client window.
ZQ_TEST_CHILD(AnnounceStandInServer) {
  TMessageWindow standIn(kMessengerServerWindowClass);
  const auto client = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(args.at(0))));
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(client, MessengerHandshakeMessage(), MAKEWPARAM(hcServerStarted, siMain),
                        reinterpret_cast<LPARAM>(standIn.hwnd()), SMTO_NORMAL, 5000, &answer);
  return 0;
}

// Floods the server with malformed packets, with and without reply windows; returns how many.
ZQ_TEST_CHILD(Flood) {
  const HWND server = FindMessengerServerWindow(siMain);
  if (!server) return -1;
  TMessageWindow reply(kConfigMessengerClientWindowClass);
  std::mt19937 random(12345);
  int sent = 0;
  auto send = [&](const std::string& packet, ULONG_PTR dwData, bool withReply) {
    SendRaw(server, withReply ? reply.hwnd() : nullptr, packet, dwData);
    ++sent;
  };
  const std::string good = PackRequest({5, "Echo", 1, "payload", ::GetCurrentProcessId()});
  for (size_t cut = 0; cut < good.size(); ++cut) send(good.substr(0, cut), 1, cut % 3 == 0);
  send(good, 0, true);
  send(good, 0xFFFFFFFF, false);
  std::string lying = good;
  lying[8] = '\xFF';  // the receiver name's count
  lying[11] = '\x7F';
  send(lying, 1, true);
  for (int i = 0; i < 1500; ++i) {
    std::string junk(random() % 64, '\0');
    for (auto& c : junk) c = static_cast<char>(random());
    if (junk.size() >= 8 && (i % 2)) junk.replace(0, 8, good.substr(0, 8));  // a readable id
    send(junk, 1, i % 10 == 0);
  }
  return sent;
}

TEST(Messenger, RequestFromAClientProcessReachesTheReceiver) {
  TServerFixture f;
  ChildProcess child("ClientRequest", {"Echo", "12", "from child"});
  EXPECT_EQ(child.Wait(), 0u);
  ASSERT_EQ(f.Echo->HandledCount(), 1u);
  EXPECT_EQ(f.Echo->LastHandled(), (std::pair<int32_t, std::string>{12, "from child"}));
}

TEST(Messenger, FloodOfMalformedPacketsLeavesTheServerServing) {
  TServerFixture f;
  ChildProcess flood("Flood");
  const DWORD sent = flood.Wait(60s);
  ASSERT_GT(sent, 1000u);
  ASSERT_LT(sent, 100000u);
  EXPECT_EQ(f.Echo->HandledCount(), 0u);
  EXPECT_EQ(f.Server.MalformedRequestCount(), sent);
  EXPECT_LE(GetMaxDeliveryThreads(), kMaxDeliveryThreads);

  ChildProcess child("ClientRequest", {"Echo", "1", "still here"});
  EXPECT_EQ(child.Wait(), 0u);
}

// A program of our folder may reload the center; the same program copied elsewhere may not, and
// neither may a program of our folder that names the center's own process id.
TEST(Messenger, CenterCommandsFromAProgramOutsideOurFolderAreRefused) {
  namespace fs = std::filesystem;
  TServerFixture f;
  {
    ChildProcess ours("CenterCommand", {"2", "C:\\folder"});
    EXPECT_EQ(ours.Wait(), 0u);
  }
  ASSERT_EQ(f.App->HandledCount(), 1u);
  EXPECT_EQ(f.App->LastHandled(), (std::pair<int32_t, std::string>{2, "C:\\folder"}));

  const std::string centerPid = std::to_string(::GetCurrentProcessId());
  {
    ChildProcess forger("ForgeCenterCommand", {"2", centerPid});
    EXPECT_EQ(forger.Wait(), 0u);
  }
  EXPECT_EQ(f.App->HandledCount(), 1u);
  EXPECT_EQ(f.Server.RefusedRequestCount(), 1u);

  const zqtest::TempFolder folder("zq_foreign_");
  const fs::path copy = folder.Path() / "Foreign.exe";
  fs::copy_file(ThisProgramPath(), copy, fs::copy_options::overwrite_existing);
  {
    // Its client finds no server of its own program and sends nothing.
    ChildProcess foreign("CenterCommand", {"3", ""}, copy.string());
    EXPECT_EQ(foreign.Wait(), 0u);
  }
  for (const std::string& named : {centerPid, std::string("0")}) {
    ChildProcess forger("ForgeCenterCommand", {"3", named}, copy.string());
    EXPECT_EQ(forger.Wait(), 0u);
  }
  EXPECT_EQ(f.App->HandledCount(), 1u);
  EXPECT_EQ(f.Server.RefusedRequestCount(), 3u);

  // Straight into the pipe: the system names the copy's process, whose program is not ours.
  {
    // Let go at once: not even an answer to read.
    ChildProcess piped("RawPipeRequest", {"3", "from outside"}, copy.string());
    EXPECT_EQ(piped.Wait(), 2u) << "refused";
  }
  EXPECT_EQ(f.App->HandledCount(), 1u);
  {
    ChildProcess piped("RawPipeRequest", {"10", "from our folder"});
    EXPECT_EQ(piped.Wait(), 0u) << "served";
  }
  ASSERT_EQ(f.App->HandledCount(), 2u);
  EXPECT_EQ(f.App->LastHandled(), (std::pair<int32_t, std::string>{10, "from our folder"}));
}

// A program that took the pipe's name before the center is found and named, and our client,
// finding that the pipe's server is not the center, writes nothing to it. Where the holder left
// room for instances of ours (Windows refuses them; this Wine makes them beside the holder's
// without a word) the center finds it by a client connection of its own.
TEST(Messenger, APipeNameTakenFirstIsFoundNamedAndToldNothing) {
  for (const char* kind : {"one instance", "unlimited"}) {
    SCOPED_TRACE(kind);
    TempFolder folder("zq_pipe_squat_");
    const std::string done = folder.File("done");
    ChildProcess squatter("PipeSquatter", {done, kind});
    ASSERT_TRUE(PumpUntil([&] { return !zqtest::ReadWholeFile(done + ".ready").empty(); }));
    {
      TServerFixture f;
      EXPECT_TRUE(f.Server.CommandPipeNameTaken());
      if (std::string(kind) == "one instance")
        EXPECT_EQ(f.Server.CommandPipeHolder().rfind("process " + std::to_string(squatter.pid()) + " ", 0), 0u)
            << f.Server.CommandPipeHolder();
      else
        EXPECT_FALSE(f.Server.CommandPipeHolder().empty());
      EXPECT_EQ(SendRequestThroughPipe(PackRequestBody("", 3, "secret", ::GetCurrentProcessId()), nullptr, 3000),
                TPipeSendResult::NoCenter);
      EXPECT_EQ(f.App->HandledCount(), 0u);
    }
    zqtest::WriteWholeFile(done, "done");
    EXPECT_EQ(squatter.Wait(), 0u) << "bytes the squatter heard";
  }
}

// A foreign client that connects to the pipe in a loop from three threads costs the pipe only its
// refusals: our own requests are served meanwhile, each within the client's bound.
TEST(Messenger, AForeignClientConnectingInALoopKeepsNoRequestOfOursOut) {
  namespace fs = std::filesystem;
  TServerFixture f;
  const zqtest::TempFolder folder("zq_pipe_loop_");
  const fs::path copy = folder.Path() / "Looper.exe";
  fs::copy_file(ThisProgramPath(), copy, fs::copy_options::overwrite_existing);
  const std::string done = folder.File("done");
  ChildProcess looper("PipeLooper", {done}, copy.string());
  ASSERT_TRUE(PumpUntil([&] { return f.Server.CommandPipeRefusedCount() > 20; }, 20s)) << "the loop reached the pipe";
  for (int i = 0; i < 5; ++i) {
    const ULONGLONG asked = ::GetTickCount64();
    ChildProcess ours("PipeRequest", {"10", "round " + std::to_string(i)});
    EXPECT_EQ(ours.Wait(), 0u) << "not served";
    EXPECT_LT(::GetTickCount64() - asked, static_cast<ULONGLONG>(kPipeClientTimeoutMs)) << i;
  }
  EXPECT_EQ(f.App->HandledCount(), 5u);
  zqtest::WriteWholeFile(done, "done");
  EXPECT_EQ(looper.Wait(), 0u);
}

// The configuration program's client takes a server announcement only for a server window of our
// own program.
TEST(Messenger, ClientIgnoresAnAnnouncedServerOfAnotherProgram) {
  namespace fs = std::filesystem;
  TServerFixture f;
  TClientScope scope;
  const HWND genuine = f.Server.GetServerWindow();
  ASSERT_EQ(scope.Client->GetServerWindow(siMain), genuine);
  const zqtest::TempFolder folder("zq_standin_");
  const fs::path copy = folder.Path() / "StandIn.exe";
  fs::copy_file(ThisProgramPath(), copy, fs::copy_options::overwrite_existing);
  ChildProcess standIn("AnnounceStandInServer",
                       {std::to_string(reinterpret_cast<uintptr_t>(scope.Client->GetWindow()))}, copy.string());
  EXPECT_EQ(standIn.Wait(), 0u);
  EXPECT_EQ(scope.Client->GetServerWindow(siMain), genuine);
  // The genuine server's announcement is still taken.
  ::SendMessageA(scope.Client->GetWindow(), MessengerHandshakeMessage(), MAKEWPARAM(hcServerStarted, siMain),
                 reinterpret_cast<LPARAM>(genuine));
  EXPECT_EQ(scope.Client->GetServerWindow(siMain), genuine);
}

// ---- Delivery threads

namespace {

LRESULT CALLBACK SlowReplyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message == WM_COPYDATA) {
    ::Sleep(static_cast<DWORD>(::GetWindowLongPtrA(window, GWLP_USERDATA)));  // a slow client
    return 1;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Floods the server with requests whose replies go to a client window that takes its time with
// each one; sets the event once all are sent and then waits to be ended.
ZQ_TEST_CHILD(SlowReplyFlood) {
  const HWND server = FindMessengerServerWindow(siMain);
  if (!server) return 2;
  std::atomic<HWND> slow{nullptr};
  std::thread replies([&] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &SlowReplyProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kConfigMessengerClientWindowClass;
    ::RegisterClassA(&wc);
    const HWND window = ::CreateWindowExA(0, kConfigMessengerClientWindowClass, nullptr, WS_POPUP, 0, 0, 0, 0,
                                          HWND_MESSAGE, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, std::stoi(args.at(1)));
    slow = window;
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
  });
  replies.detach();
  if (!PumpUntil([&] { return slow.load() != nullptr; })) return 3;
  const int count = std::stoi(args.at(2));
  for (int i = 0; i < count; ++i)
    SendRaw(server, slow, PackRequest({i, "Echo", 1, "flood", ::GetCurrentProcessId()}));
  TUniqueHandle flooded(::OpenEventA(EVENT_MODIFY_STATE, FALSE, args.at(0).c_str()));
  if (flooded) ::SetEvent(flooded.get());
  ::Sleep(60000);  // the parent ends us
  return 0;
}

// A window that answers each reply just inside the time-out holds one delivery thread: a
// registered client still gets its reply and the center's messages at once.
TEST(Messenger, ASlowReplyWindowHoldsOnlyItsOwnLane) {
  TServerFixture f;
  const HWND server = f.Server.GetServerWindow();
  const DWORD pid = ::GetCurrentProcessId();
  TMessageWindow client(kHookMessengerClientWindowClass);
  ASSERT_EQ(Handshake(server, hcRegister, reinterpret_cast<LPARAM>(client.hwnd())), kRegisterAccepted);
  const std::string eventName = "ZqTestFlooded-" + std::to_string(pid);
  TUniqueHandle flooded(::CreateEventA(nullptr, TRUE, FALSE, eventName.c_str()));
  ChildProcess flood("SlowReplyFlood", {eventName, "300", "400"});
  ASSERT_TRUE(PumpUntil([&] { return ::WaitForSingleObject(flooded.get(), 0) == WAIT_OBJECT_0; }, 60s));

  EXPECT_EQ(SendRaw(server, client.hwnd(), PackRequest({1, "Echo", 1, "mine", pid})), 1);
  f.Server.Broadcast("", 82, "");
  // Behind 400 replies of 300 ms on 16 threads this would take over seven seconds.
  ASSERT_TRUE(PumpUntil([&] { return client.Packets.size() == 2; }, 4s));
  std::set<ULONG_PTR> codes;
  for (const auto& p : client.Packets) codes.insert(p.DwData);
  EXPECT_EQ(codes, (std::set<ULONG_PTR>{kRequestPacketCode, kServerPacketCode}));
  EXPECT_LE(GetMaxDeliveryThreads(), kMaxDeliveryThreads);
  flood.Terminate();
}

namespace {

// A receiver whose deferred part holds its delivery thread until the test lets it go.
class TBlockingReceiver : public ICCMessageReceiver {
 public:
  TBlockingReceiver() : FRelease(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  int HandleMessage(int32_t, const std::string&, std::string&) override { return 1; }
  void HandleDeferredMessage(int32_t, const std::string&) override {
    ::WaitForSingleObject(FRelease.get(), 60000);  // a safety net only: the test releases it
    ++Calls;
  }
  void Release() { ::SetEvent(FRelease.get()); }
  std::atomic<int> Calls{0};

 private:
  TUniqueHandle FRelease;
};

}  // namespace

// Held deliveries use at most the bounded number of threads; the queue behind them is bounded
// too, and everything queued goes out once the holders are released.
TEST(Messenger, DeliveryThreadsAreBounded) {
  // Earlier tests' threads end on their own once idle.
  ASSERT_TRUE(PumpUntil([] { return GetRunningDeliveryThreads() == 0; }, 10s));
  auto receiver = std::make_shared<TBlockingReceiver>();
  const uint64_t droppedBefore = GetDroppedDeliveries();
  constexpr int kBurst = 200;
  for (int i = 0; i < kBurst; ++i) {
    TDeferredProcessingThreadData record;
    record.Receiver = receiver;
    ASSERT_TRUE(StartDeliveryThread(std::move(record)));
  }
  // Every thread is held by the receiver, so a burst starts exactly the bound of the center's own
  // lane, at once; the other threads stay free for sends to the clients.
  EXPECT_EQ(GetRunningDeliveryThreads(), kOwnLaneDeliveryThreads);
  EXPECT_LE(GetMaxDeliveryThreads(), kMaxDeliveryThreads);

  // A full queue refuses more work instead of growing without end.
  int refused = 0;
  for (size_t i = 0; i < kMaxQueuedDeliveries; ++i) {
    TDeferredProcessingThreadData record;  // nothing to send: only queued
    if (!StartDeliveryThread(std::move(record))) ++refused;
  }
  EXPECT_GE(refused, kBurst - kMaxDeliveryThreads);
  EXPECT_EQ(GetDroppedDeliveries() - droppedBefore, static_cast<uint64_t>(refused));

  receiver->Release();
  ASSERT_TRUE(PumpUntil([&] { return receiver->Calls.load() == kBurst; }, 30s));
  ASSERT_TRUE(PumpUntil([] { return GetRunningDeliveryThreads() == 0; }, 10s));
  EXPECT_LE(GetMaxDeliveryThreads(), kMaxDeliveryThreads);
}

// ---- Who sent the request being handled

namespace {
class TSenderRecorder : public ICCMessageReceiver {
 public:
  int HandleMessage(int32_t, const std::string&, std::string&) override {
    Seen.push_back(GetCurrentRequestSender());
    return 1;
  }
  void HandleDeferredMessage(int32_t, const std::string&) override {}
  std::vector<TRequestSender> Seen;
};

// A server whose receiver "Who" writes down who sent each request, and this process's client
// window, registered and holding its token.
struct TSenderFixture : TServerFixture {
  std::shared_ptr<TSenderRecorder> Recorder = std::make_shared<TSenderRecorder>();
  TMessageWindow Client{kHookMessengerClientWindowClass};
  TSenderFixture() { Server.RegisterReceiver("Who", Recorder); }
  bool RegisterClient() {
    return Handshake(Server.GetServerWindow(), hcRegister, reinterpret_cast<LPARAM>(Client.hwnd())) ==
               kRegisterAccepted &&
           PumpUntil([&] { return !Client.Token.empty(); });
  }
};
}  // namespace

TEST(Messenger, AReceiverLearnsWhetherTheNamedSenderIsARegisteredClient) {
  TSenderFixture f;
  auto& recorder = f.Recorder;
  auto& client = f.Client;
  const HWND server = f.Server.GetServerWindow();
  const DWORD pid = ::GetCurrentProcessId();
  ChildProcess idle("Idle");

  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({-1, "Who", 39, "", pid})), 1);
  ASSERT_TRUE(f.RegisterClient());
  EXPECT_EQ(SendRaw(server, nullptr, PackProved({-1, "Who", 39, "", pid}, client.Token)), 1);
  EXPECT_EQ(SendRaw(server, client.hwnd(), PackProved({-1, "Who", 39, "", pid}, client.Token)), 1);
  // A packet may name any process: one that is no registered client is not taken as the sender.
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({-1, "Who", 39, "", idle.pid()})), 1);
  // Naming a registered client is not enough either: without its token, or with another one, the
  // request is nobody's in particular.
  std::string wrong = client.Token;
  wrong[0] = static_cast<char>(wrong[0] ^ 1);
  EXPECT_EQ(SendRaw(server, nullptr, PackRequest({-1, "Who", 39, "", pid})), 1);
  EXPECT_EQ(SendRaw(server, nullptr, PackProved({-1, "Who", 39, "", pid}, wrong)), 1);
  EXPECT_EQ(SendRaw(server, nullptr, PackProved({-1, "Who", 39, "", pid}, client.Token.substr(1))), 1);
  ASSERT_EQ(recorder->Seen.size(), 7u);
  EXPECT_FALSE(recorder->Seen[0].RegisteredClient) << "not registered yet";
  EXPECT_TRUE(recorder->Seen[1].RegisteredClient);
  EXPECT_TRUE(recorder->Seen[2].RegisteredClient) << "its own reply window";
  EXPECT_FALSE(recorder->Seen[3].RegisteredClient);
  EXPECT_EQ(recorder->Seen[3].ProcessId, idle.pid());
  for (size_t i = 4; i < 7; ++i) EXPECT_FALSE(recorder->Seen[i].RegisteredClient) << "forged #" << i;
  EXPECT_EQ(GetCurrentRequestSender().ProcessId, 0u) << "nothing outside a request";
}

// A foreign program cannot make another process's main window that process's client, nor pass for
// that process's client: the center keeps serving the real client window.
TEST(Messenger, AForeignProgramCannotTakeOverAnotherProcesssClient) {
  TSenderFixture f;
  auto& recorder = f.Recorder;
  auto& client = f.Client;
  const DWORD pid = ::GetCurrentProcessId();
  TestWindow main(TestWindow::Options{.show = false});
  ASSERT_TRUE(f.RegisterClient());
  const std::string token = client.Token;

  ChildProcess hijack("HijackClient",
                      {std::to_string(pid), std::to_string(reinterpret_cast<uintptr_t>(main.hwnd())),
                       std::to_string(reinterpret_cast<uintptr_t>(client.hwnd()))});
  EXPECT_EQ(hijack.Wait(), 0u);
  ASSERT_EQ(recorder->Seen.size(), 3u);
  for (const auto& seen : recorder->Seen) {
    EXPECT_EQ(seen.ProcessId, pid);
    EXPECT_FALSE(seen.RegisteredClient);
  }
  EXPECT_EQ(client.Token, token) << "the same token, to the client window only";
  const size_t before = client.Packets.size();
  f.Server.SendToWindow(main.hwnd(), "", "region", 7);
  ASSERT_TRUE(PumpUntil([&] { return client.Packets.size() == before + 1; }));
}

// The center's process handle goes once per registration to the registered client window that
// asks with its token: another program that asks in that client's name gets nothing and leaves
// the client its turn.
TEST(Messenger, OnlyTheRegisteredClientWindowGetsTheServersProcessHandle) {
  TSenderFixture f;
  ASSERT_TRUE(f.RegisterClient());
  const HWND server = f.Server.GetServerWindow();
  ChildProcess foreign("AskServerProcessInAnothersName",
                       {std::to_string(::GetCurrentProcessId()),
                        std::to_string(reinterpret_cast<uintptr_t>(f.Client.hwnd()))});
  EXPECT_EQ(foreign.Wait(), 0u);
  const auto handle = reinterpret_cast<HANDLE>(SendRaw(server, f.Client.hwnd(), f.Client.Token, kServerProcessPacketCode));
  ASSERT_NE(handle, nullptr) << "the client's turn is still its own";
  EXPECT_EQ(::WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ::CloseHandle(handle);
}
