// Rule dispatch across processes on the virtual desktop: this program plays the center (it
// publishes the rule image under the real mapping names and runs a messenger server), sets the
// hooks of a test copy of the library, and watches a foreign window program: the center hears the
// rule decision (code 1, then 15 on caption changes), the stand-in "WINDOWEXTENDER" reports when it
// is created, attached and closed, the program folder the center names decides whether the
// foreign process may load the regular-expression library, and two busy GUI threads of a foreign
// program finish while the center republishes in a loop.
#include <gtest/gtest.h>

#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "center/uMessengerServer.h"
#include "objectmodel/WindowInfoRoutines.h"
#include "support/AnsiCodePage.h"
#include "support/Handles.h"
#include "support/ProcAddress.h"
#include "support/Routines.h"
#include "tests/hook/ProbeProcess.h"
#include "tests/hook/RuleImageBuilder.h"
#include "tests/hook/TestRulePublisher.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/WinTest.h"

using namespace ruletest;
using namespace zqtest;

namespace {

constexpr char kRulesLibrary[] = "zqlemb64rules.dll";
constexpr ULONG_PTR kExtenderReportCode = 0x5A45;
// Asks a window of the window program to set its own caption (the text in a global atom).
// Known difference: Wine hands the hooks 0 as the result of a WM_SETTEXT sent from another
// process, so a caption set from here would count as a failed change; the program sets it in its
// own thread, as programs do.
constexpr UINT kSetCaptionMessage = WM_APP + 7;

std::string NameParam(const std::string& rule, const std::string& more) {
  return "\\window_rule_name=" + StrToHex(rule) + more;
}
TBlock Named(std::string name, std::vector<TCrit> crits, const std::string& more = "\\x=31") {
  const std::string params = NameParam(name, more);
  return Rule(std::move(name), std::move(crits), params);
}

// A window program: windows of the given class and captions, hidden until the test shows them,
// retrieving messages until it is ended.
ZQ_TEST_CHILD(rule_window_program) {
  const std::string cls = args.at(0);
  const bool show = args.at(1) == "show";
  std::vector<std::unique_ptr<TestWindow>> windows;
  for (size_t i = 2; i < args.size(); ++i)
    windows.push_back(std::make_unique<TestWindow>(
        TestWindow::Options{.className = cls, .caption = args[i], .show = show},
        [](HWND window, UINT msg, WPARAM, LPARAM lp, LRESULT&) {
          if (msg != kSetCaptionMessage) return false;
          char text[256] = {};
          ::GlobalGetAtomNameA(static_cast<ATOM>(lp), text, sizeof(text));
          ::GlobalDeleteAtom(static_cast<ATOM>(lp));
          ::SetWindowTextA(window, text);
          return true;
        }));
  ::SetTimer(nullptr, 1, 20, nullptr);
  RetrieveMessagesUntilEnded();
  return 0;
}

struct TExtenderReport {
  DWORD Pid;
  std::string Event;
  HWND Window;
  bool Visible;
  std::string Rule;
  uint32_t Argument;
};

struct TCenterReport {
  int32_t Code;
  TWindowInfo Window;
  std::string Rule;
  int32_t RuleType;
};

// The center's receiver "": rule decisions of the hooked processes.
class TDecisionReceiver : public ICCMessageReceiver {
 public:
  int HandleMessage(int32_t commandCode, const std::string& commandData, std::string&) override {
    if (commandCode != 1 && commandCode != 15) return 0;
    TCenterReport report{commandCode, {}, {}, 0};
    int position = 1;
    if (!ReadWindowInfoFields(commandData, position, report.Window) ||
        !ReadMessageStringField(commandData, position, report.Rule) ||
        !ReadMessageIntegerField(commandData, position, report.RuleType))
      report.Code = -commandCode;  // malformed: counted as such
    std::lock_guard<std::mutex> guard(Lock);
    Reports.push_back(report);
    return 0;
  }
  void HandleDeferredMessage(int32_t, const std::string&) override {}

  std::vector<TCenterReport> For(HWND window, int32_t code) {
    std::lock_guard<std::mutex> guard(Lock);
    std::vector<TCenterReport> out;
    for (const TCenterReport& r : Reports)
      if (r.Window.Wnd == window && r.Code == code) out.push_back(r);
    return out;
  }
  std::mutex Lock;
  std::vector<TCenterReport> Reports;
};

class RuleDispatchProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FReceiver = MakeReportReceiver(
        "ZqRuleProbeReceiver", kExtenderReportCode, [this](const std::vector<std::string>& f) {
          if (f.size() < 6) return;
          std::lock_guard<std::mutex> guard(FLock);
          FEvents.push_back({static_cast<DWORD>(std::stoul(f[0])), f[1],
                             reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(f[2]))), f[3] == "1",
                             f[4], static_cast<uint32_t>(std::stoul(f[5]))});
        });
    // One for the whole program: the libraries loaded here and in the window programs keep the
    // service mapping open, so its name outlives a test.
    static TTestRulePublisher publisher(AnsiToWide(ThisProgramFolder()));
    FPublisher = &publisher;
    FPublisher->SetFolder(AnsiToWide(ThisProgramFolder()));
    FDecisions = std::make_shared<TDecisionReceiver>();
    FServer.SetApplicationRunningTest([] { return true; });
    FServer.RegisterReceiver("", FDecisions);
    ASSERT_TRUE(FServer.Resume());
    FServer.SetActive(true);
    // The libraries find the center only through what the mapping names.
    FPublisher->SetCenter(FServer.GetServerWindow(), nullptr);
    ASSERT_TRUE(FHooks.Load(kRulesLibrary)) << kRulesLibrary << " or its hook exports not found";
  }

  void TearDown() override {
    if (FHooks.Uninstall) {
      EXPECT_EQ(FHooks.Uninstall(), static_cast<BOOL>(-1));
    }
    FServer.UnregisterAllClients(false);
    FServer.NotifyMessengerClientsShutdown();
    FServer.Stop();
  }

  // Starts the window program and waits until the library in it is registered with our server.
  std::unique_ptr<ChildProcess> StartProgram(const std::vector<std::string>& args) {
    auto child = std::make_unique<ChildProcess>("rule_window_program", args);
    EXPECT_TRUE(PumpUntil([&] { return ::FindWindowA(args.at(0).c_str(), nullptr) != nullptr; }));
    EXPECT_EQ(FHooks.Install(), static_cast<BOOL>(-1));
    EXPECT_TRUE(PumpUntil([&] { return FServer.IsRegisteredClient(child->pid()); }, 30s))
        << "the library in the window program never registered (library "
        << (HasModule(child->pid(), L"zqlemb64rules.dll") ? "loaded" : "not loaded") << ")";
    return child;
  }
  static std::vector<HWND> WindowsOf(DWORD pid, const char* cls) {
    std::vector<HWND> out;
    HWND w = nullptr;
    while ((w = ::FindWindowExA(nullptr, w, cls, nullptr)) != nullptr) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(w, &owner);
      if (owner == pid) out.push_back(w);
    }
    return out;
  }
  int Count(const std::string& event, HWND window) {
    std::lock_guard<std::mutex> guard(FLock);
    int n = 0;
    for (const auto& e : FEvents)
      if (e.Event == event && e.Window == window) ++n;
    return n;
  }
  std::vector<TExtenderReport> Events(const std::string& event, HWND window) {
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<TExtenderReport> out;
    for (const auto& e : FEvents)
      if (e.Event == event && e.Window == window) out.push_back(e);
    return out;
  }
  void Republish(const std::vector<TBlock>& rules) {
    FPublisher->Publish(Build(rules));
    FServer.Broadcast("plugins/RuleDispatcher", 2, std::string());
  }
  static void SetCaption(HWND window, const char* caption) {
    ::PostMessageA(window, kSetCaptionMessage, 0, ::GlobalAddAtomA(caption));
  }
  std::string Dump() {
    std::ostringstream out;
    {
      std::lock_guard<std::mutex> guard(FDecisions->Lock);
      for (const auto& r : FDecisions->Reports)
        out << "center " << r.Code << " " << r.Window.Wnd << " " << r.Window.WindowCaption << " " << r.Rule << "\n";
    }
    std::lock_guard<std::mutex> guard(FLock);
    for (const auto& e : FEvents) out << "extender " << e.Event << " " << e.Window << " " << e.Visible << " " << e.Rule << " " << e.Argument << "\n";
    return out.str();
  }
  static bool HasModule(DWORD pid, const wchar_t* name) {
    TUniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Module32FirstW(snapshot.get(), &entry); more; more = ::Module32NextW(snapshot.get(), &entry))
      if (::lstrcmpiW(entry.szModule, name) == 0) return true;
    return false;
  }

  std::unique_ptr<TestWindow> FReceiver;
  TTestRulePublisher* FPublisher = nullptr;
  std::shared_ptr<TDecisionReceiver> FDecisions;
  TMessengerServer FServer;
  THookLibraryExports FHooks;
  std::mutex FLock;
  std::vector<TExtenderReport> FEvents;
};

TEST_F(RuleDispatchProcessTest, ForeignWindowIsReportedExtendedOnceVisibleAndFollowsTheCenter) {
  const std::vector<TBlock> rules = {Named("AlphaRule", {Cls("ZqlTestWindow"), Cap("alpha", 0)}),
                                     Named("TestRule", {Cls("ZqlTestWindow")})};
  FPublisher->Publish(Build(rules));
  const auto program = StartProgram({"ZqlTestWindow", "hide", "gamma A1", "gamma B1"});
  const HWND a = ::FindWindowA("ZqlTestWindow", "gamma A1"), b = ::FindWindowA("ZqlTestWindow", "gamma B1");
  ASSERT_TRUE(a && b);

  // A hidden window that moves is registered: the center hears the decision, with the window's
  // identity, the rule's name and its type (specific), but no extender comes yet.
  for (HWND w : {a, b}) ::SetWindowPos(w, nullptr, 50, 50, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return FDecisions->For(a, 1).size() == 1 && FDecisions->For(b, 1).size() == 1; }, 20s));
  const TCenterReport decision = FDecisions->For(a, 1)[0];
  EXPECT_EQ(decision.Rule, "TestRule");
  EXPECT_EQ(decision.RuleType, 2);
  EXPECT_EQ(decision.Window.WindowClass, "ZqlTestWindow");
  EXPECT_EQ(decision.Window.WindowCaption, "gamma A1");

  // Shown: the extender is made by its registered name and attached to a visible window.
  for (HWND w : {a, b}) ::ShowWindow(w, SW_SHOWNA);
  ASSERT_TRUE(PumpUntil([&] { return Count("attach", a) == 1 && Count("attach", b) == 1; }, 20s));
  EXPECT_TRUE(Events("attach", a)[0].Visible) << "the extender came while the window was hidden";
  EXPECT_EQ(Events("attach", a)[0].Rule, "TestRule");
  EXPECT_EQ(Count("create", nullptr), 2) << "one extender per window";

  // Rules republished unchanged: nothing is sent to the windows. Then changed: each window is
  // detached and registered again (sub-code 3 with 4), so the center hears it a second time.
  Republish(rules);
  // A message the center addresses to the window reaches its extender through the dispatcher;
  // it is handled after the reload, so once it is heard the reload has been looked at.
  FServer.SendToClientProcess(program->pid(), a, std::string(), 77, "plugins/RuleDispatcher/probe");
  ASSERT_TRUE(PumpUntil([&] { return Count("server", a) == 1; }, 20s));
  EXPECT_EQ(Events("server", a)[0].Argument, 77u);
  ::SendMessageTimeoutW(a, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);  // after anything sent to it
  EXPECT_EQ(Count("close", a), 0) << "the unchanged rule sent a close request";
  Republish({Named("AlphaRule", {Cls("ZqlTestWindow"), Cap("alpha", 0)}), Named("TestRule", {Cls("ZqlTestWindow")}, "\\x=32")});
  ASSERT_TRUE(PumpUntil([&] { return Count("attach", a) == 2 && Count("attach", b) == 2; }, 20s));
  ASSERT_EQ(Count("close", a), 1);
  EXPECT_EQ(Events("close", a)[0].Argument, 4u);
  EXPECT_TRUE(PumpUntil([&] { return FDecisions->For(a, 1).size() == 2; }));

  // Caption changes: the first three are checked against the rules, the fourth no longer. B's
  // four come first; A's third moves it to AlphaRule, and by then B's would have arrived.
  for (const char* caption : {"gamma B2", "gamma B3", "gamma B4", "alpha B5"}) SetCaption(b, caption);
  for (const char* caption : {"gamma A2", "gamma A3", "alpha A4"}) SetCaption(a, caption);
  ASSERT_TRUE(PumpUntil([&] { return FDecisions->For(a, 15).size() == 1; }, 20s)) << Dump();
  EXPECT_EQ(FDecisions->For(a, 15)[0].Rule, "AlphaRule");
  EXPECT_TRUE(PumpUntil([&] { return Count("attach", a) == 3; })) << Dump();
  EXPECT_EQ(Events("attach", a).back().Rule, "AlphaRule");
  EXPECT_TRUE(FDecisions->For(b, 15).empty()) << "the fourth caption change registered the window again";
  EXPECT_EQ(Count("attach", b), 2) << Dump();

  // The center drops the client: the library stops (3) and detaches every window (kind 1).
  FServer.UnregisterClient(program->pid());
  ASSERT_TRUE(PumpUntil([&] { return Count("done", a) == 3 && Count("done", b) == 2; }, 20s)) << Dump();
  EXPECT_EQ(Events("close", a).back().Argument, 1u);
  EXPECT_EQ(Events("close", b).back().Argument, 1u);
  DWORD exitCode = 0;
  EXPECT_TRUE(::GetExitCodeProcess(program->process(), &exitCode) && exitCode == STILL_ACTIVE);
}

TEST_F(RuleDispatchProcessTest, RegularExpressionLibraryComesOnlyFromAPlainLocalFolder) {
  const std::vector<TBlock> rules = {Named("RegexRule", {Cls("ZqlRegexWindow"), Cap("^rx[0-9]+$", -2)}),
                                     Named("PlainRule", {Cls("ZqlRegexWindow")})};
  FPublisher->Publish(Build(rules));
  const std::wstring folder = AnsiToWide(ThisProgramFolder());
  struct Case {
    std::wstring folder;
    const char* rule;
    bool loaded;
  };
  const Case cases[] = {
      {folder, "RegexRule", true},
      {L"\\\\localhost\\" + folder.substr(0, 1) + L"$" + folder.substr(2), "PlainRule", false},
      {folder + L"..\\bin\\", "PlainRule", false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToAnsi(c.folder));
    FPublisher->SetFolder(c.folder);
    const std::string number = std::to_string(++round);
    const std::string cls = "ZqlRegexWindow" + number;  // a class of its own per program
    const auto program = StartProgram({cls, "hide", "rx" + number});
    const auto windows = WindowsOf(program->pid(), cls.c_str());
    ASSERT_EQ(windows.size(), 1u);
    const HWND window = windows[0];
    ::ShowWindow(window, SW_SHOWNA);
    // Registered once shown, when the library is there and the center knows it.
    ASSERT_TRUE(PumpUntil([&] { return !FDecisions->For(window, 1).empty(); }, 30s)) << WideToAnsi(c.folder);
    EXPECT_EQ(FDecisions->For(window, 1)[0].Rule, c.rule) << WideToAnsi(c.folder);
    EXPECT_EQ(HasModule(program->pid(), L"pcre64.dll"), c.loaded) << WideToAnsi(c.folder);
    program->Terminate();
  }
}

// Two GUI threads, each making windows of the rule's class again and again and changing their
// captions in their own thread, until each has done its rounds; exit code 0 when both finished.
ZQ_TEST_CHILD(caption_threads_program) {
  auto gui = [](int id) {
    for (int round = 0; round < 25; ++round) {
      TestWindow window(TestWindow::Options{.className = "ZqlBusyWindow", .caption = "gamma"});
      for (int i = 0; i < 5; ++i) {
        const std::string caption = (i % 2 ? "alpha " : "gamma ") + std::to_string(id * 1000 + round * 10 + i);
        ::SetWindowTextA(window.hwnd(), caption.c_str());
        PumpPending();
      }
    }
  };
  // The class is registered once, here, before the threads race to use it. The threads start once
  // the test saw the library in this process register with its center (the window brought the
  // library in): otherwise they could finish before any window was looked at.
  {
    TestWindow first(TestWindow::Options{.className = "ZqlBusyWindow", .caption = "gamma", .show = false});
    const std::string name = "ZqBusyGo" + std::to_string(::GetCurrentProcessId());
    TUniqueHandle go(::CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    const ULONGLONG deadline = ::GetTickCount64() + 60000;
    HANDLE handle = go.get();
    while (::GetTickCount64() < deadline &&
           ::MsgWaitForMultipleObjects(1, &handle, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0)
      PumpPending();
  }
  std::thread first(gui, 1), second(gui, 2);
  first.join();
  second.join();
  return 0;
}

TEST_F(RuleDispatchProcessTest, TwoGuiThreadsAndARepublishingCenterFinish) {
  const std::vector<TBlock> rulesA = {Named("AlphaRule", {Cls("ZqlBusyWindow"), Cap("alpha", 0)}),
                                      Named("BusyRule", {Cls("ZqlBusyWindow")})};
  const std::vector<TBlock> rulesB = {Named("AlphaRule", {Cls("ZqlBusyWindow"), Cap("alpha", 0)}, "\\x=32"),
                                      Named("BusyRule", {Cls("ZqlBusyWindow")}, "\\y=33")};
  FPublisher->Publish(Build(rulesA));
  ASSERT_EQ(FHooks.Install(), static_cast<BOOL>(-1));
  ChildProcess program("caption_threads_program");
  TUniqueHandle go(::CreateEventA(nullptr, TRUE, FALSE, ("ZqBusyGo" + std::to_string(program.pid())).c_str()));
  ASSERT_TRUE(PumpUntil([&] { return FServer.IsRegisteredClient(program.pid()); }, 30s))
      << "the library in the window program never registered";
  ::SetEvent(go.get());
  // The center republishes changed rules as fast as it can while the threads work.
  const ULONGLONG deadline = ::GetTickCount64() + 90000;
  DWORD exitCode = STILL_ACTIVE;
  for (int i = 0; ::GetTickCount64() < deadline; ++i) {
    Republish(i % 2 ? rulesA : rulesB);
    exitCode = program.Wait(50ms);
    if (exitCode != STILL_ACTIVE) break;
  }
  EXPECT_EQ(exitCode, 0u) << "the window program's threads did not finish (a deadlock?)";
  std::lock_guard<std::mutex> guard(FDecisions->Lock);
  EXPECT_TRUE(std::any_of(FDecisions->Reports.begin(), FDecisions->Reports.end(),
                          [](const TCenterReport& r) { return r.Window.WindowClass == "ZqlBusyWindow"; }))
      << "no window was ever registered: the run proved nothing";
}

}  // namespace
