// The hook library's messenger client against the center's server in one process: the token that
// makes its requests its own is the one the server handed to its window, whoever else sends one,
// also when the server handed it before the client knew the server's window.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "center/uMessengerServer.h"
#include "hook/support/MessengerClient.h"
#include "objectmodel/uMessengerClient.h"
#include "support/Routines.h"
#include "tests/testlib/WinTest.h"

using namespace std::chrono_literals;
using zqtest::PumpUntil;

namespace {

// Records whether each request counted as one of a registered client.
class TSenderRecorder : public ICCMessageReceiver {
 public:
  int HandleMessage(int32_t code, const std::string&, std::string&) override {
    std::lock_guard<std::mutex> guard(FLock);
    FSeen.push_back(GetCurrentRequestSender().RegisteredClient);
    FCodes.push_back(code);
    return 1;
  }
  void HandleDeferredMessage(int32_t, const std::string&) override {}
  std::vector<bool> Seen() {
    std::lock_guard<std::mutex> guard(FLock);
    return FSeen;
  }
  std::vector<int32_t> Codes() {
    std::lock_guard<std::mutex> guard(FLock);
    return FCodes;
  }

 private:
  std::mutex FLock;
  std::vector<bool> FSeen;
  std::vector<int32_t> FCodes;
};

// Request codes the server takes from a hooked program (a code it does not list is refused); they
// name a window of the asking program, as those codes must.
constexpr int32_t kAskedCode = 16;

std::string OwnWindowField(hook::TMessengerClient& client) {
  return PackHandleField(client.GetWindow());
}

// Whether a request of the client reaches the server as one of its registered client's.
bool AsksAsItsClient(hook::TMessengerClient& client, TSenderRecorder& recorder) {
  const size_t sent = recorder.Seen().size() + 1;
  client.SendMessage("Who", kAskedCode, OwnWindowField(client), 0, nullptr, siMain);
  return PumpUntil([&] { return recorder.Seen().size() == sent; }, 10s) && recorder.Seen().back();
}

void SendToken(HWND window, const std::string& token) {
  COPYDATASTRUCT data{kClientTokenPacketCode, static_cast<DWORD>(token.size()), const_cast<char*>(token.data())};
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &answer);
}

}  // namespace

// A center's server whose application does not run yet, and a client of the hook library that
// has found its window: no registration, no token.
struct TCenterNotRunning {
  TMessengerServer Server;
  std::atomic<bool> Running{false};
  std::shared_ptr<TSenderRecorder> Recorder = std::make_shared<TSenderRecorder>();
  std::shared_ptr<hook::TMessengerClient> Client;

  bool Start() {
    Server.SetApplicationRunningTest([this] { return Running.load(); });
    Server.RegisterReceiver("Who", Recorder);
    if (!Server.Resume()) return false;
    Server.SetActive(true);
    Client = hook::TMessengerClient::Create();
    Client->ResumeClientThread();
    return PumpUntil([&] { return Client->GetWindow() != nullptr && Client->GetServerWindow(siMain); }, 20s) &&
           !Client->IsRegistered(siMain);
  }
  // The center runs and announces itself to the clients it finds.
  void Run() {
    Running = true;
    Server.AnnounceToClients();
  }
  ~TCenterNotRunning() {
    if (Client) Client->Done();
    hook::ClearProcessMessengerClient();
    Server.UnregisterAllClients(false);
    Server.Stop();
  }
};

// Another program that sends the client a made-up token before the center hands out the real one
// does not make the client's requests anybody's: the client keeps only the token the server
// window confirms.
TEST(HookMessengerClient, AMadeUpTokenDoesNotTakeTheRealOnesPlace) {
  TCenterNotRunning center;
  ASSERT_TRUE(center.Start());
  SendToken(center.Client->GetWindow(), std::string(kClientTokenSize, 'F'));

  center.Run();
  ASSERT_TRUE(PumpUntil([&] { return center.Client->IsRegistered(siMain); }, 20s));
  EXPECT_TRUE(AsksAsItsClient(*center.Client, *center.Recorder)) << "the client's requests carry the server's token";
  // A later made-up token changes nothing either.
  SendToken(center.Client->GetWindow(), std::string(kClientTokenSize, 'G'));
  EXPECT_TRUE(AsksAsItsClient(*center.Client, *center.Recorder));
}

// A request made while the server has not yet handed the client its token (a busy center that
// answers the registration late) waits for the token and reaches the server as the client's own:
// sent at once, it was served as anybody's, and a snap right after a window came under the hook
// library got no snap assist. The requests keep their order.
TEST(HookMessengerClient, ARequestMadeBeforeTheTokenWaitsForIt) {
  TCenterNotRunning center;
  ASSERT_TRUE(center.Start());
  center.Client->SendMessage("Who", kAskedCode, OwnWindowField(*center.Client), 0, nullptr, siMain);
  center.Client->SendMessage("Who", kAskedCode + 1, OwnWindowField(*center.Client), 0, nullptr, siMain);
  center.Run();
  ASSERT_TRUE(PumpUntil([&] { return center.Recorder->Seen().size() == 2; }, 20s)) << center.Recorder->Seen().size();
  EXPECT_EQ(center.Recorder->Seen(), (std::vector<bool>{true, true})) << "both went as the client's, after the token";
  EXPECT_EQ(center.Recorder->Codes(), (std::vector<int32_t>{kAskedCode, kAskedCode + 1}));
  EXPECT_TRUE(AsksAsItsClient(*center.Client, *center.Recorder));
}

// A program that runs before the center gets the hook library, and with it a client, before the
// center's server window exists. The center, once started, registers that client on its behalf,
// which sends the client its token, and then posts its announcement: here the token is read
// first, while the client knows no server yet. It is kept until the announcement names the server,
// whose window confirms it; the client's requests then carry it (as the center's messages to the
// client must, or the client drops them).
TEST(HookMessengerClient, ATokenThatComesBeforeTheCentersAnnouncementIsKept) {
  auto client = hook::TMessengerClient::Create();
  client->ResumeClientThread();
  ASSERT_TRUE(PumpUntil([&] { return client->GetWindow() != nullptr; }, 20s));
  ASSERT_EQ(client->GetServerWindow(siMain), nullptr) << "no server runs yet";

  TMessengerServer server;
  server.SetApplicationRunningTest([] { return true; });
  auto recorder = std::make_shared<TSenderRecorder>();
  server.RegisterReceiver("Who", recorder);
  ASSERT_TRUE(server.Resume());
  server.SetActive(true);
  ASSERT_TRUE(PumpUntil([&] { return server.GetServerWindow() != nullptr; }, 20s));
  const HWND clientWindow = client->GetWindow();
  // The center's start registers the client it finds; the token goes out from a delivery thread,
  // which is done once the client has read it.
  DWORD_PTR answer = 0;
  ASSERT_TRUE(::SendMessageTimeoutA(server.GetServerWindow(), MessengerHandshakeMessage(), MAKEWPARAM(hcRegister, siMain),
                                    reinterpret_cast<LPARAM>(clientWindow), SMTO_NORMAL, 5000, &answer));
  ASSERT_EQ(answer, static_cast<DWORD_PTR>(kRegisterAccepted));
  ASSERT_TRUE(PumpUntil([] { return GetRunningDeliveryThreads() == 0; }, 20s));
  ASSERT_FALSE(server.TokenOfWindow(clientWindow).empty());
  // Then the announcement.
  ::PostMessageA(clientWindow, MessengerHandshakeMessage(), MAKEWPARAM(hcServerStarted, siMain),
                 reinterpret_cast<LPARAM>(server.GetServerWindow()));
  ASSERT_TRUE(PumpUntil([&] { return client->IsRegistered(siMain); }, 20s));
  EXPECT_TRUE(AsksAsItsClient(*client, *recorder)) << "the client's requests carry the server's token";

  client->Done();
  hook::ClearProcessMessengerClient();
  server.UnregisterAllClients(false);
  server.Stop();
}
