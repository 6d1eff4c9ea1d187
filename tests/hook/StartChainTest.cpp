// Windows that were open before the center: a program of our own that only sits in GetMessage (a
// window, no timer, no input) must get its rule's button when the center starts, resumes or is
// started again, without anybody touching it. Everything this test looks at is read from outside
// the target without a message to it (the center's log, the screen's pixels): a message sent or
// posted to the target would wake its thread and load the library through its own hooks, which is
// exactly what must not be needed.
//
// Known differences under Wine (recorded here, checked on Windows by the same code):
// - Wine reports desktop composition for Windows 8 and later but does not composite; the target
//   runs as Windows 7 (the prefix's per-program version) so that the buttons paint into the frame.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "support/Handles.h"
#include "support/SharedIdentifiers.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RuleXmlBuilder.h"
#include "tests/hook/WholeRoad.h"
#include "support/ServiceMappingLayout.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/TestProgram.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace std::chrono_literals;
using zqtest::ChildProcess;
using zqtest::PumpUntil;
using zqtest::ReadWholeFile;
using zqtest::ScreenPixels;
using zqtest::TempFolder;
using zqtest::TProgram;
using zqtest::WriteNumber;
using zqtest::WriteString;

constexpr char kIdleClass[] = "ZqStartChainIdle";
constexpr RECT kIdlePlace{60, 60, 560, 360};
// What a user waits for at most: the buttons of every matched window, counted from the moment the
// center runs (or was told to resume).
constexpr auto kReachTime = 5000ms;

RECT TitleBar(HWND wnd) {
  RECT window{};
  ::GetWindowRect(wnd, &window);
  return RECT{window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class StartChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSharedIdentifiers();
    FConfig.Write("WindowRules.ini",
                  zqtest::RulesFileXml({zqtest::WindowRuleXml("Idle window", kIdleClass, {{"WindowRollup", true, {}}})}));
    WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
    // The library from the program folder that every whole-road test of the session shares.
    WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", 1);
    const std::string self = zqtest::ThisProgramPath();
    WriteString(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\" + self.substr(self.find_last_of('\\') + 1),
                "Version", "win7");
  }
  std::string Log() { return FConfig.Read("CenterEvents.log"); }
  std::string Center() const { return FProgram.File("ZelquarCenter.exe"); }
  // A command-line switch the way a user or the configuration program sends it to the running center.
  bool Switch(const std::string& name) {
    TProgram program(Center(), name);
    return program.Started() && program.Ended();
  }
  size_t Attachments() { return CountOf(Log(), std::string(kIdleClass) + ";"); }

  // The rule's button reaches the idle window in time: the library attached to it (the center's
  // log names the window once more than before) and its title bar shows the button.
  void ExpectReached(HWND wnd, size_t attachmentsBefore, const std::vector<uint32_t>& plainTitle, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(PumpUntil([&] { return Attachments() > attachmentsBefore; }, kReachTime))
        << "not attached within " << kReachTime.count() << " ms\n" << Log();
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixels(TitleBar(wnd)) != plainTitle; }, kReachTime))
        << "the title bar shows no button";
  }
  // The button is gone: the title bar is plain again.
  void ExpectLeft(HWND wnd, const std::vector<uint32_t>& plainTitle, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixels(TitleBar(wnd)) == plainTitle; }, 20000ms))
        << "the button stays\n" << Log();
  }

  zqtest::ChainProgramFolder FProgram;
  TempFolder FConfig{"zq_startchain_conf_"};
};

TEST_F(StartChainTest, AnIdleWindowOpenBeforeTheCenterGetsItsButtonsAtStartResumeAndRestart) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ChildProcess target("IdleWindow", {std::to_string(::GetCurrentProcessId())});
  HWND wnd = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (wnd = ::FindWindowA(kIdleClass, nullptr)) != nullptr && ::IsWindowVisible(wnd); },
                        20000ms));
  // The plain title bar, once Wine has painted it.
  std::vector<uint32_t> plain = ScreenPixels(TitleBar(wnd)), now;
  PumpUntil([&] {
    now = ScreenPixels(TitleBar(wnd));
    const bool same = now == plain;
    plain = now;
    return same;
  }, 5000ms);

  {
    TProgram center(Center());
    ASSERT_TRUE(center.Started());
    ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
    ExpectReached(wnd, 0, plain, "start");

    ASSERT_TRUE(Switch("SUSPEND"));
    ExpectLeft(wnd, plain, "suspend");
    const size_t attachments = Attachments();
    ASSERT_TRUE(Switch("RESUME"));
    ExpectReached(wnd, attachments, plain, "resume");

    ASSERT_TRUE(Switch("UNLOAD"));
    ASSERT_TRUE(center.Ended()) << Log();
    ExpectLeft(wnd, plain, "close");
  }
  const size_t attachments = Attachments();
  TProgram again(Center());
  ASSERT_TRUE(again.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  ExpectReached(wnd, attachments, plain, "start again");

  ASSERT_TRUE(Switch("UNLOAD"));
  EXPECT_TRUE(again.Ended()) << Log();
  ExpectLeft(wnd, plain, "end");
  ::PostMessageA(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(target.Wait(), 0u);
}

// ---- Another program of the user at the center's doors

// The id of the 64-bit host's process, 0 when none runs.
DWORD HostProcessId() {
  TUniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 process{};
  process.dwSize = sizeof(process);
  for (BOOL more = ::Process32First(snapshot.get(), &process); more; more = ::Process32Next(snapshot.get(), &process))
    if (_stricmp(process.szExeFile, "ZelquarCenter64.exe") == 0) return process.th32ProcessID;
  return 0;
}

bool ProcessRuns(DWORD pid) {
  TUniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  return process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

constexpr char kOldEventPrefix[] = "Local\\{0FB69C10-4AB2-45C6-BF5A-067655B0311A}_";

// Before the center starts: the host's need-relogin event under the name it once had, made and
// set; held until the file named by the argument appears.
ZQ_TEST_CHILD(ForeignSquatter) {
  TUniqueHandle relogin(::CreateEventA(nullptr, TRUE, TRUE, (std::string(kOldEventPrefix) + "CC64NeedReloginEvent").c_str()));
  zqtest::WriteWholeFile(args.at(0) + ".ready", "ready");
  while (::GetFileAttributesA(args.at(0).c_str()) == INVALID_FILE_ATTRIBUTES) ::Sleep(20);
  return 0;
}

// While the center runs: sets the host's shut-down event under the name it once had, and tries to
// write 0 at the service mapping's generation. Exit code 1 when it could.
ZQ_TEST_CHILD(ForeignWriter) {
  TUniqueHandle shutdown(::CreateEventA(nullptr, TRUE, FALSE, (std::string(kOldEventPrefix) + "CC64ShutdownEvent").c_str()));
  ::SetEvent(shutdown.get());
  const auto writeZero = [](HANDLE mapping) {
    TUniqueView view(::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, servicemapping::kServiceMappingSize));
    if (!view) return false;
    std::memset(static_cast<char*>(view.get()) + servicemapping::kGenerationOffset, 0, 4);
    return true;
  };
  int managed = 0;
  if (TUniqueHandle mapping(::OpenFileMappingA(FILE_MAP_WRITE, FALSE, servicemapping::kServiceMappingName));
      mapping && writeZero(mapping.get()))
    managed |= 1;
  return managed;
}

// The center's doors as another program of the user tries them: a need-relogin event taken
// before the start, a shut-down event set and the service mapping written
// while it runs. None of it shows: the center starts without a false box, the host stays, the
// generation stays, a window opened afterwards gets its button, and our own SUSPEND, RESUME and
// UNLOAD still work.
TEST_F(StartChainTest, AnotherProgramsEventsNamesAndWritesChangeNothingAndOurOwnSwitchesWork) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string done = FConfig.File("foreign-done");
  ChildProcess squatter("ForeignSquatter", {done});
  ASSERT_TRUE(PumpUntil([&] { return !ReadWholeFile(done + ".ready").empty(); }, 60000ms));

  TProgram center(Center());
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; }, 60000ms))
      << "no false log-off box, the rules published\n" << Log();
  const uint32_t generation = zqtest::PublishedGeneration();
  const DWORD host = HostProcessId();
  ASSERT_NE(host, 0u) << "the 64-bit host runs";

  ChildProcess writer("ForeignWriter");
  EXPECT_EQ(writer.Wait(), 0u) << "the service mapping opened for writing";
  EXPECT_EQ(zqtest::PublishedGeneration(), generation);

  // A window opened now gets its button (the host's hooks reach it, the rules are there): the
  // library attaches to it, and its title bar loses a face when our own SUSPEND takes the button
  // away and shows it again at our RESUME.
  const size_t before = Attachments();
  ChildProcess target("IdleWindow", {std::to_string(::GetCurrentProcessId())});
  HWND wnd = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (wnd = ::FindWindowA(kIdleClass, nullptr)) != nullptr && ::IsWindowVisible(wnd); },
                        20000ms));
  EXPECT_TRUE(PumpUntil([&] { return Attachments() > before; }, kReachTime)) << "not attached\n" << Log();
  const auto settled = [&] {
    std::vector<uint32_t> last, now = ScreenPixels(TitleBar(wnd));
    PumpUntil([&] {
      last = now;
      now = ScreenPixels(TitleBar(wnd));
      return now == last;
    }, 5000ms);
    return now;
  };
  const std::vector<uint32_t> withButton = settled();
  EXPECT_TRUE(ProcessRuns(host)) << "the host stays";

  ASSERT_TRUE(Switch("SUSPEND"));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixels(TitleBar(wnd)) != withButton; }, 20000ms))
      << "our own suspend took no button away\n" << Log();
  const std::vector<uint32_t> plain = settled();
  EXPECT_EQ(zqtest::PublishedGeneration(), 0u);
  const size_t attachments = Attachments();
  ASSERT_TRUE(Switch("RESUME"));
  ExpectReached(wnd, attachments, plain, "our own resume");
  ASSERT_TRUE(Switch("UNLOAD"));
  EXPECT_TRUE(center.Ended()) << Log();
  EXPECT_TRUE(PumpUntil([&] { return !ProcessRuns(host); }, 20000ms)) << "the host ends with the center";
  ::PostMessageA(wnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(target.Wait(), 0u);
  zqtest::WriteWholeFile(done, "done");
  EXPECT_EQ(squatter.Wait(), 0u);
}

// The target: one window and GetMessage, nothing else; it ends when its window closes, or when the
// test that started it is gone (waited for on another thread, so that its own thread stays idle).
ZQ_TEST_CHILD(IdleWindow) {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND window, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_DESTROY) ::PostQuitMessage(0);
    return ::DefWindowProcA(window, msg, wParam, lParam);
  };
  wc.hInstance = instance;
  wc.lpszClassName = kIdleClass;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ::RegisterClassA(&wc);
  const RECT& r = kIdlePlace;
  HWND wnd = ::CreateWindowExA(0, kIdleClass, "Idle", WS_OVERLAPPEDWINDOW, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (!wnd) return 1;
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  ::UpdateWindow(wnd);
  const DWORD thread = ::GetCurrentThreadId();
  const DWORD parent = args.empty() ? 0 : static_cast<DWORD>(std::stoul(args[0]));
  std::thread([thread, parent] {
    TUniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, parent));
    if (process) ::WaitForSingleObject(process.get(), 180000);
    ::PostThreadMessageA(thread, WM_QUIT, 0, 0);
  }).detach();
  MSG msg;
  while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return 0;
}

}  // namespace
