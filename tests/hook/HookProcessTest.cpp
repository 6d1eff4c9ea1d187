// The hook library across processes on the virtual desktop: hooks set from this process bring
// the library into a foreign window program, whose client registers with a real messenger
// server and whose plugins hear the registration (33), its loss (3) and the unload (44) when the
// server dies, and 33 again from a new server. Forged packets, service sub-codes and handshakes
// leave the host alive. The plugins of the test copy of the library report what they receive.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "center/uMessengerServer.h"
#include "objectmodel/uMessengerProtocol.h"
#include "support/Handles.h"
#include "support/ProcAddress.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/ProbeProcess.h"
#include "tests/hook/TestRulePublisher.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace zqtest;

namespace {

constexpr char kProbeLibrary[] = "zqlemb64probe.dll";
constexpr ULONG_PTR kProbeReportCode = 0x5A52;

std::string StopEventName(DWORD pid) {
  return "ZqHookTestStop_" + std::to_string(pid);
}
std::string SendEventName(DWORD pid) {
  return "ZqHookTestSend_" + std::to_string(pid);
}

// What the server child broadcasts when the test asks: a rule dispatcher code that the library
// does not raise itself.
constexpr int32_t kBroadcastCode = 77;

// A messenger server in its own process, until the test says stop (then it tells its clients to
// unload) or kills it; it broadcasts kBroadcastCode each time the test asks.
ZQ_TEST_CHILD(messenger_server) {
  TUniqueHandle stop(::CreateEventA(nullptr, TRUE, FALSE, StopEventName(::GetCurrentProcessId()).c_str()));
  TUniqueHandle send(::CreateEventA(nullptr, FALSE, FALSE, SendEventName(::GetCurrentProcessId()).c_str()));
  TMessengerServer server;
  server.SetApplicationRunningTest([] { return true; });
  if (!server.Resume()) return 2;
  server.SetActive(true);
  server.AnnounceToClients();
  HANDLE waits[2] = {stop.get(), send.get()};
  const ULONGLONG deadline = ::GetTickCount64() + 120000;
  while (::GetTickCount64() < deadline) {
    const DWORD woken = ::MsgWaitForMultipleObjects(2, waits, FALSE, 200, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) break;
    if (woken == WAIT_OBJECT_0 + 1) server.Broadcast("plugins/RuleDispatcher", kBroadcastCode, "real");
    PumpPending();
  }
  server.UnregisterAllClients(true);
  server.NotifyMessengerClientsShutdown();
  server.Stop();
  return 0;
}

// An ordinary window program that keeps retrieving messages.
ZQ_TEST_CHILD(window_program) {
  TestWindow window(TestWindow::Options{.className = "ZqHookTarget", .caption = "hook target"});
  ::SetTimer(window.hwnd(), 1, 20, nullptr);
  RetrieveMessagesUntilEnded();
  return 0;
}

struct TReport {
  std::string Plugin;
  int Code;
};

class HookProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FReceiver = MakeReportReceiver(
        "ZqHookProbeReceiver", kProbeReportCode, [this](const std::vector<std::string>& f) {
          if (f.size() < 3) return;
          std::lock_guard<std::mutex> guard(FLock);
          FReports[static_cast<DWORD>(std::stoul(f[0]))].push_back({f[1], std::stoi(f[2])});
        });
    ASSERT_TRUE(FHooks.Load(kProbeLibrary)) << kProbeLibrary << " or its hook exports not found";
  }

  void TearDown() override {
    if (FHooks.Uninstall) {
      EXPECT_EQ(FHooks.Uninstall(), static_cast<BOOL>(-1));
    }
  }

  // How many times the plugin of the process heard the code.
  int Count(DWORD pid, const std::string& plugin, int code) {
    std::lock_guard<std::mutex> guard(FLock);
    int n = 0;
    for (const TReport& r : FReports[pid])
      if (r.Plugin == plugin && r.Code == code) ++n;
    return n;
  }
  bool AllPluginsHeard(DWORD pid, int code, int times) {
    for (const char* plugin : {"RuleDispatcher", "DragWindow", "QuickSettings", "ScrollWindow"})
      if (Count(pid, plugin, code) < times) return false;
    return true;
  }
  std::vector<int> Codes(DWORD pid, const std::string& plugin) {
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<int> codes;
    for (const TReport& r : FReports[pid])
      if (r.Plugin == plugin) codes.push_back(r.Code);
    return codes;
  }

  static HWND ServerWindow() { return ::FindWindowExA(HWND_MESSAGE, nullptr, kMessengerServerWindowClass, nullptr); }
  // The libraries find a center only through its service mapping: it names the server child's
  // window, as a center names its own. One mapping for the whole program (the libraries in the
  // window programs keep it open, so its name outlives a test).
  static void PublishServer(const ChildProcess& server) {
    static zqtest::TTestRulePublisher publisher(AnsiToWide(zqtest::ThisProgramFolder()));
    HWND window = nullptr;
    PumpUntil([&] {
      window = ServerWindow();
      DWORD pid = 0;
      return window && ::GetWindowThreadProcessId(window, &pid) && pid == server.pid();
    });
    publisher.SetCenter(window, nullptr, server.pid());
  }
  static HWND ClientWindowOf(DWORD pid) {
    HWND child = nullptr;
    while ((child = ::FindWindowExA(HWND_MESSAGE, child, kHookMessengerClientWindowClass, nullptr)) != nullptr) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(child, &owner);
      if (owner == pid) return child;
    }
    return nullptr;
  }
  static bool Responds(HWND window) {
    DWORD_PTR answer = 0;
    return ::SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
  }
  static void StopServer(const ChildProcess& server) {
    TUniqueHandle stop(::OpenEventA(EVENT_MODIFY_STATE, FALSE, StopEventName(server.pid()).c_str()));
    if (stop) ::SetEvent(stop.get());
  }

  std::unique_ptr<TestWindow> FReceiver;
  THookLibraryExports FHooks;
  std::mutex FLock;
  std::map<DWORD, std::vector<TReport>> FReports;
};

TEST_F(HookProcessTest, ForeignProcessRegistersHearsLossAndRegistersWithNewServer) {
  ASSERT_EQ(ServerWindow(), nullptr) << "another messenger server is running on this desktop";
  auto serverA = std::make_unique<ChildProcess>("messenger_server");
  ASSERT_TRUE(PumpUntil([] { return ServerWindow() != nullptr; }));
  PublishServer(*serverA);
  ChildProcess target("window_program");
  ASSERT_TRUE(PumpUntil([] { return ::FindWindowA("ZqHookTarget", nullptr) != nullptr; }));

  ASSERT_EQ(FHooks.Install(), static_cast<BOOL>(-1));
  ASSERT_TRUE(PumpUntil([&] { return AllPluginsHeard(target.pid(), 33, 1); }, 30s))
      << "the foreign process's plugins never heard the registration";

  // The server dies: the client counts as unregistered (3) and told to unload (44), in that order.
  serverA->Terminate();
  ASSERT_TRUE(PumpUntil([&] { return AllPluginsHeard(target.pid(), 3, 1) && AllPluginsHeard(target.pid(), 44, 1); },
                        20s));
  EXPECT_EQ(Codes(target.pid(), "RuleDispatcher"), (std::vector<int>{33, 3, 44}));

  // A new center: the library's next message hook call restarts its client, which registers.
  ChildProcess serverB("messenger_server");
  PublishServer(serverB);
  ASSERT_TRUE(PumpUntil([&] { return AllPluginsHeard(target.pid(), 33, 2); }, 30s))
      << "the client did not register with the new server";
  const HWND client = ClientWindowOf(target.pid());
  ASSERT_TRUE(client);

  // Forgeries at the client window: a server message with a code only the library raises, a
  // truncated one, a handshake naming a window that is no server; none of them is obeyed.
  const UINT handshake = RegisterSharedMessages().Handshake;
  const std::string unload =
      PackServerMessage({0, "plugins/RuleDispatcher", 44, std::string()});
  const std::string truncated = unload.substr(0, unload.size() - 3);
  for (const std::string& packet : {unload, truncated, std::string("\x7f\xff\xff\xff", 4)}) {
    COPYDATASTRUCT data{kServerPacketCode, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
    DWORD_PTR answer = 0;
    EXPECT_TRUE(::SendMessageTimeoutA(client, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                      5000, &answer));
  }
  ::SendMessageTimeoutA(client, handshake, MAKEWPARAM(0, 0), reinterpret_cast<LPARAM>(FReceiver->hwnd()),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
  ::SendMessageTimeoutA(client, handshake, MAKEWPARAM(0, 7), 0, SMTO_ABORTIFHUNG, 5000, nullptr);

  // A server message with a code the plugins act on, and the handshakes that switch a client off:
  // from this program, which is no server, they change nothing. Windows does not say who sent
  // them; the center's own carry the client's token, and the client asks the center before it
  // takes a handshake from outside.
  for (const std::string& proof : {std::string(), std::string(kClientTokenSize, 'T')}) {
    const std::string automation =
        PackServerMessage({0, "plugins/RuleDispatcher", kBroadcastCode, "forged"}, proof);
    COPYDATASTRUCT data{kServerPacketCode, static_cast<DWORD>(automation.size()),
                        const_cast<char*>(automation.data())};
    DWORD_PTR answer = 0;
    EXPECT_TRUE(::SendMessageTimeoutA(client, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                      5000, &answer));
  }
  EXPECT_EQ(Count(target.pid(), "RuleDispatcher", kBroadcastCode), 0) << "a forged server message was obeyed";
  const int registrations = Count(target.pid(), "RuleDispatcher", 33);
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutA(client, handshake, MAKEWPARAM(hcUnregistered, siMain), 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  ::SendMessageTimeoutA(client, handshake, MAKEWPARAM(hcServerClosing, siMain), 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  ::PostMessageA(client, handshake, MAKEWPARAM(hcUnregistered, siMain), 0);
  ::PostMessageA(client, handshake, MAKEWPARAM(hcServerClosing, siMain), 0);
  // The real server's announcement, posted after them, is handled after them: the plugins hear
  // the registration once more.
  ::PostMessageA(client, handshake, MAKEWPARAM(hcServerStarted, siMain), reinterpret_cast<LPARAM>(ServerWindow()));
  ASSERT_TRUE(PumpUntil([&] { return Count(target.pid(), "RuleDispatcher", 33) > registrations; }, 20s))
      << "the client no longer runs: a forged handshake switched it off";
  // The server's own message still arrives.
  {
    TUniqueHandle send(::OpenEventA(EVENT_MODIFY_STATE, FALSE, SendEventName(serverB.pid()).c_str()));
    ASSERT_TRUE(send);
    ::SetEvent(send.get());
  }
  ASSERT_TRUE(PumpUntil([&] { return Count(target.pid(), "RuleDispatcher", kBroadcastCode) == 1; }, 20s));

  // Service sub-codes with arbitrary arguments, to the window and as thread messages.
  const UINT service = RegisterSharedMessages().ServiceMessage;
  const HWND window = ::FindWindowA("ZqHookTarget", nullptr);
  const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
  for (const WPARAM code : {WPARAM{65}, WPARAM{66}, WPARAM{19}, WPARAM{33}})
    for (const LPARAM value : {LPARAM{0}, LPARAM{1}, LPARAM{0x7FFF0000}, reinterpret_cast<LPARAM>(window)}) {
      ::PostMessageA(window, service, code, value);
      ::PostThreadMessageA(thread, service, code, value);
    }
  // A valid request afterwards shows the host and its client are both still working.
  EXPECT_TRUE(Responds(window));
  EXPECT_TRUE(Responds(client));
  EXPECT_EQ(Count(target.pid(), "RuleDispatcher", 44), 1) << "a forged unload reached the plugins";
  EXPECT_EQ(Count(target.pid(), "RuleDispatcher", 3), 1) << "a forged handshake unregistered the client";
  DWORD exitCode = 0;
  EXPECT_TRUE(::GetExitCodeProcess(target.process(), &exitCode) && exitCode == STILL_ACTIVE);

  // End: hooks off, every client (here and in the desktop's other programs) told to unload.
  EXPECT_EQ(FHooks.Uninstall(), static_cast<BOOL>(-1));
  FHooks.Uninstall = nullptr;
  StopServer(serverB);
  EXPECT_EQ(serverB.Wait(20s), 0u);
}

}  // namespace
