// Minimize to the tray across processes: this program plays the center (the rule image under the
// real mapping names, a messenger server with a fake "UnhideWindow" receiver, the hooks of the
// real library), and a window program is the target. The rule hides the target's window as soon
// as it is attached; the center hears notice 16, and when the program shows its window itself the
// hidden state ends with exactly one notice 17. Then the library is freed in this process while
// a window is hidden, and the window comes back.
//
// The library is loaded from the shared program folder of the whole-road tests: Wine never
// unloads an injected library, so a copy from anywhere else would stay in the session's
// long-lived processes and make a later test's center refuse its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "center/uMessengerServer.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/ProcAddress.h"
#include "support/Routines.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RuleImageBuilder.h"
#include "tests/hook/TestRulePublisher.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace ruletest;
using namespace zqtest;
using namespace std::chrono_literals;

namespace {

constexpr char kTargetClass[] = "ZqAmaChainTarget";
constexpr char kRuleName[] = "AmaChainRule";
// Asks the target program to show its first window and then to open a second one of the class.
constexpr UINT kShowAndOpenMessage = WM_APP + 11;
constexpr char kEdgeIconClass[] = "{57554B3D-9B00-49AC-9F77-3273F44826AE}";

std::string RuleParams(const std::string& mode) {
  return "\\window_rule_name=" + StrToHex(kRuleName) +
         "\\action=ALTMINIMIZEACTION{\\name=Ama}"
         "\\trigger=WMCREATEMESSAGETRIGGER{\\name=OnAttach\\agent={\\name=a\\action_name=Ama"
         "\\minimize_mode=" + mode + "}}";
}

HWND EdgeIconOf(DWORD pid) {
  for (HWND wnd = ::FindWindowA(kEdgeIconClass, nullptr); wnd; wnd = ::FindWindowExA(nullptr, wnd, kEdgeIconClass, nullptr)) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(wnd, &owner);
    if (owner == pid) return wnd;
  }
  return nullptr;
}

// The target: one window of the rule's class, shown; on request it shows that window again itself
// (as a program does when its user asks for it elsewhere) and opens a second window.
ZQ_TEST_CHILD(ama_chain_target) {
  std::vector<std::unique_ptr<TestWindow>> windows;
  windows.push_back(std::make_unique<TestWindow>(
      TestWindow::Options{.className = kTargetClass, .caption = "first", .show = true},
      [&windows](HWND window, UINT msg, WPARAM, LPARAM, LRESULT& result) {
        if (msg != kShowAndOpenMessage) return false;
        ::ShowWindow(window, SW_SHOW);
        windows.push_back(std::make_unique<TestWindow>(
            TestWindow::Options{.className = kTargetClass, .caption = "second", .show = true}));
        result = 0;
        return true;
      }));
  MSG msg;
  const ULONGLONG deadline = ::GetTickCount64() + 120000;
  ::SetTimer(nullptr, 1, 50, nullptr);
  while (::GetTickCount64() < deadline && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return 0;
}

struct TNotice {
  int32_t Code;
  std::string Data;
  TRequestSender Sender;
};

// The center's "UnhideWindow" receiver, recording what it is told and by whom.
class TUnhideReceiver : public ICCMessageReceiver {
 public:
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string&) override {
    std::lock_guard<std::mutex> guard(Lock);
    Notices.push_back({commandCode, commandData, GetCurrentRequestSender()});
    return 1;
  }
  void HandleDeferredMessage(int32_t, const std::string&) override {}

  std::vector<TNotice> Copy() {
    std::lock_guard<std::mutex> guard(Lock);
    return Notices;
  }
  // The window a notice names (its first field), null when it names none.
  static HWND WindowOf(const TNotice& notice) {
    int position = 1;
    HWND wnd = nullptr;
    return ReadMessageHandleField(notice.Data, position, wnd) ? wnd : nullptr;
  }
  size_t Count(int32_t code, HWND wnd) {
    size_t n = 0;
    for (const TNotice& notice : Copy()) n += notice.Code == code && WindowOf(notice) == wnd;
    return n;
  }

  std::mutex Lock;
  std::vector<TNotice> Notices;
};

class AltMinimizeChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One for the whole program: the libraries loaded here and in the target keep the service
    // mapping open, so its name outlives a test.
    static TTestRulePublisher publisher(AnsiToWide(FProgram.File("")));
    FPublisher = &publisher;
    FPublisher->SetFolder(AnsiToWide(FProgram.File("")));
    FReceiver = std::make_shared<TUnhideReceiver>();
    FServer.SetApplicationRunningTest([] { return true; });
    FServer.RegisterReceiver("UnhideWindow", FReceiver);
    ASSERT_TRUE(FServer.Resume());
    FServer.SetActive(true);
    // The libraries find the center only through what the mapping names.
    FPublisher->SetCenter(FServer.GetServerWindow(), nullptr);
    FLibrary.reset(::LoadLibraryA(FProgram.File("zqlemb64.dll").c_str()));
    ASSERT_TRUE(FLibrary) << "no hook library in " << FProgram.File("");
    FInstall = GetProcAddressAs<BOOL(WINAPI*)()>(FLibrary.get(), "InstallMainHooks");
    FUninstall = GetProcAddressAs<BOOL(WINAPI*)()>(FLibrary.get(), "UninstallMainHooks");
    ASSERT_TRUE(FInstall && FUninstall);
  }

  void TearDown() override {
    if (FUninstall) FUninstall();
    FServer.UnregisterAllClients(false);
    FServer.NotifyMessengerClientsShutdown();
    FServer.Stop();
  }

  std::string Dump() {
    std::ostringstream out;
    for (const TNotice& n : FReceiver->Copy())
      out << "notice " << n.Code << " window " << TUnhideReceiver::WindowOf(n) << " from " << n.Sender.ProcessId
          << (n.Sender.RegisteredClient ? " (client)" : "") << " bytes " << n.Data.size() << "\n";
    return out.str();
  }

  ChainProgramFolder FProgram;
  TTestRulePublisher* FPublisher = nullptr;
  std::shared_ptr<TUnhideReceiver> FReceiver;
  TMessengerServer FServer;
  TUniqueModule FLibrary;
  BOOL(WINAPI* FInstall)() = nullptr;
  BOOL(WINAPI* FUninstall)() = nullptr;
};

TEST_F(AltMinimizeChainTest, TheProgramShowingItsHiddenWindowEndsTheStateWithOneNotice) {
  FPublisher->Publish(Build({Rule(kRuleName, {Cls(kTargetClass)}, RuleParams("tray"))}));

  ChildProcess target("ama_chain_target");
  HWND first = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (first = ::FindWindowA(kTargetClass, "first")) != nullptr; }, 20s));
  ASSERT_EQ(FInstall(), static_cast<BOOL>(-1));
  // The hook library enters the target with its next message: the program's timer brings one.
  ASSERT_TRUE(PumpUntil([&] { return FServer.IsRegisteredClient(target.pid()); }, 30s))
      << "the library in the target never registered";

  // Attached, the window is hidden to the tray and the center is told: the window (a 4-byte
  // field), the mode and the caption, from the target's registered client.
  ASSERT_TRUE(PumpUntil([&] { return FReceiver->Count(16, first) == 1 && !::IsWindowVisible(first); }, 30s))
      << Dump();
  {
    const TNotice hidden = FReceiver->Copy().front();
    EXPECT_EQ(hidden.Code, 16);
    EXPECT_EQ(hidden.Data,
              PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first)), "tray", L"first"}));
    EXPECT_EQ(hidden.Sender.ProcessId, target.pid());
    EXPECT_TRUE(hidden.Sender.RegisteredClient);
  }

  // The program shows the window itself, then opens a second one, which the rule hides in turn.
  // Notices of one process arrive in order: once the second window's 16 is here, any further
  // 17 for the first would have come before it.
  ASSERT_TRUE(::PostMessageA(first, kShowAndOpenMessage, 0, 0));
  HWND second = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    second = ::FindWindowA(kTargetClass, "second");
    return second && FReceiver->Count(16, second) == 1;
  }, 30s)) << Dump();
  EXPECT_TRUE(::IsWindowVisible(first)) << "the first window was hidden again";
  EXPECT_FALSE(::IsIconic(first));
  const std::vector<TNotice> notices = FReceiver->Copy();
  ASSERT_EQ(notices.size(), 3u) << Dump();
  EXPECT_EQ(notices[1].Code, 17) << Dump();
  EXPECT_EQ(notices[1].Data, PackMessageFields({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first))}));
  {
    int position = 1;
    uint32_t field = 0;
    EXPECT_TRUE(ReadMessageBlockField(notices[1].Data, position, &field, 4)) << "the window field is not 4 bytes";
    EXPECT_EQ(field, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first)));
  }
  EXPECT_EQ(notices[1].Sender.ProcessId, target.pid());
  EXPECT_EQ(notices[2].Code, 16);
  EXPECT_EQ(TUnhideReceiver::WindowOf(notices[2]), second);
}

// Whether the shell shows an icon of the window with the id: asked as the shell's own, through a
// change of its tip that the shell refuses for an icon it does not have.
bool ShellHasIcon(HWND wnd, UINT id) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = wnd;
  data.uID = id;
  data.uFlags = NIF_TIP;
  wcscpy(data.szTip, L"first");
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// The shell restarts without the icons it showed and announces itself with "TaskbarCreated": the
// window hidden to the tray has its icon again. (An elevated program's window hears the message
// only because its icon opened it for the window; Wine has no such message filter, so here the
// road of the message is what is checked.)
TEST_F(AltMinimizeChainTest, AfterTheShellRestartsAWindowInTheTrayHasItsIconAgain) {
  FPublisher->Publish(Build({Rule(kRuleName, {Cls(kTargetClass)}, RuleParams("tray"))}));
  ChildProcess target("ama_chain_target");
  HWND first = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (first = ::FindWindowA(kTargetClass, "first")) != nullptr; }, 20s));
  ASSERT_EQ(FInstall(), static_cast<BOOL>(-1));
  ASSERT_TRUE(PumpUntil([&] { return FServer.IsRegisteredClient(target.pid()); }, 30s))
      << "the library in the target never registered";
  ASSERT_TRUE(PumpUntil([&] { return FReceiver->Count(16, first) == 1 && !::IsWindowVisible(first); }, 30s))
      << Dump();
  UINT id = 0;
  ASSERT_TRUE(PumpUntil([&] {
    for (UINT candidate = 1; candidate <= 32 && !id; ++candidate)
      if (ShellHasIcon(first, candidate)) id = candidate;
    return id != 0;
  }, 10s)) << "no icon in the tray";

  // The shell's restart: the icon is gone, and the new shell says so.
  NOTIFYICONDATAW gone{};
  gone.cbSize = sizeof gone;
  gone.hWnd = first;
  gone.uID = id;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &gone));
  ASSERT_FALSE(ShellHasIcon(first, id));
  ASSERT_TRUE(::PostMessageW(first, RegisterSharedMessages().TaskbarCreated, 0, 0));
  EXPECT_TRUE(PumpUntil([&] { return ShellHasIcon(first, id); }, 15s)) << "the icon did not come back";
  EXPECT_FALSE(::IsWindowVisible(first)) << "the window stays in the tray";
}

// The library freed while a window of its process is hidden to the tray or the edge: Wine never
// unloads a library it injected, so this runs with the library loaded and freed here (a known
// difference). The window comes back visible in its place and the edge icon is gone (the tray's
// icon lives in the shell, out of sight here).
TEST_F(AltMinimizeChainTest, AWindowHiddenWhenTheLibraryIsFreedComesBack) {
  for (const char* mode : {"tray", "edge"}) {
    SCOPED_TRACE(mode);
    const std::string cls = std::string("ZqAmaUnload_") + mode;
    FPublisher->Publish(Build({Rule(kRuleName, {Cls(cls)}, RuleParams(mode))}));
    if (!FLibrary) {
      FLibrary.reset(::LoadLibraryA(FProgram.File("zqlemb64.dll").c_str()));
      ASSERT_TRUE(FLibrary);
      FInstall = GetProcAddressAs<BOOL(WINAPI*)()>(FLibrary.get(), "InstallMainHooks");
      FUninstall = GetProcAddressAs<BOOL(WINAPI*)()>(FLibrary.get(), "UninstallMainHooks");
      ASSERT_TRUE(FInstall && FUninstall);
    }
    TestWindow window(TestWindow::Options{.className = cls, .caption = mode, .rect = {120, 140, 520, 400}});
    RECT before{};
    ::GetWindowRect(window.hwnd(), &before);
    ASSERT_EQ(FInstall(), static_cast<BOOL>(-1));
    ASSERT_TRUE(PumpUntil([&] { return FServer.IsRegisteredClient(::GetCurrentProcessId()); }, 30s));
    ASSERT_TRUE(PumpUntil([&] {
      ::PostMessageW(window.hwnd(), WM_NULL, 0, 0);
      return !::IsWindowVisible(window.hwnd()) && FReceiver->Count(16, window.hwnd()) == 1;
    }, 30s)) << Dump();
    if (std::string(mode) == "edge") {
      EXPECT_TRUE(EdgeIconOf(::GetCurrentProcessId()));
    }

    EXPECT_EQ(FUninstall(), static_cast<BOOL>(-1));
    FUninstall = nullptr;
    FInstall = nullptr;
    FServer.UnregisterAllClients(true);
    FServer.NotifyMessengerClientsShutdown();
    ::FreeLibrary(FLibrary.release());
    ASSERT_TRUE(PumpUntil([] { return ::GetModuleHandleA("zqlemb64.dll") == nullptr; }, 15s))
        << "the library stayed loaded";
    PumpPending();
    EXPECT_TRUE(::IsWindowVisible(window.hwnd()));
    EXPECT_FALSE(::IsIconic(window.hwnd()));
    RECT now{};
    ::GetWindowRect(window.hwnd(), &now);
    EXPECT_TRUE(::EqualRect(&now, &before)) << now.left << "," << now.top << "," << now.right << "," << now.bottom;
    EXPECT_EQ(EdgeIconOf(::GetCurrentProcessId()), nullptr) << "the edge icon outlived the library";
    std::lock_guard<std::mutex> guard(FReceiver->Lock);
    FReceiver->Notices.clear();
  }
}

}  // namespace
