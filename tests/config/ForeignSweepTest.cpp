// Another program of the user at every door of ours at once: the real center with its 64-bit host,
// the configuration program and notepad with a rule (title-bar button, "when the window appears"
// actions) run; a foreign program (ZqForeignSweeper, which links nothing of ours) posts and sends
// ranges of codes and messages to every window and thread of them, block by block. After each
// block nothing a user sees may have changed, and a change is reported with the block that made
// it. Then a foreign messenger client (this test process, no program of ours) asks for every
// request that names a window, naming notepad, without a token and registered: nothing moves,
// nothing starts. Then WM_QUIT goes to every thread of ours. Then our own ways still work: the
// suspend and resume switches, a real double click on the tray icon right after the pointer gets
// there, the center's reload switch, a real click on the title-bar button and a real hot-key
// press, all through the X server. Last a close message (as taskkill sends it) ends the center:
// notepad comes back from its roll-up and the log names the close.
//
// The sweep walks ranges, not a list of known codes: a new code or message of ours is in it
// without a new test. To narrow a run, ZQ_SWEEP_PROGRAMS names the programs swept
// ("center,host,config,notepad") and ZQ_SWEEP_BLOCKS a part of the block names to run
// (e.g. "service 64"). A block that changed something is named in the failure; a narrower run
// of it finds the code.
//
// Known differences under Wine (recorded here, checked on Windows by the same code):
// - Wine reports desktop composition for Windows 8 and later but does not composite; notepad runs
//   as Windows 7 (the prefix's per-program version) so that the button paints into the frame.
#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>
#include <tlhelp32.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCCApp.h"
#include "center/uCenterServices.h"
#include "objectmodel/SingleAppInstance.h"
#include "objectmodel/uCommandPipe.h"
#include "support/AnsiCodePage.h"
#include "support/SharedIdentifiers.h"
#include "objectmodel/uMessengerClient.h"
#include "objectmodel/uMessengerProtocol.h"
#include "tests/center/HookClientWindow.h"
#include "tests/config/ConfigRoadKit.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RealInput.h"
#include "tests/hook/RuleXmlBuilder.h"
#include "tests/hook/WholeRoad.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;
using zqtest::PumpUntil;
using zqtest::ScreenPixels;

// Where the pointer rests while pictures are taken: a hovered button changes its face.
constexpr POINT kRest{1250, 20};
constexpr RECT kNotepadPlace{620, 560, 1140, 860};

std::string Hex(uint64_t n) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(n));
  return text;
}

std::string Join(const std::vector<uint64_t>& numbers) {
  std::string out;
  for (uint64_t n : numbers) out += (out.empty() ? "" : ",") + std::to_string(n);
  return out;
}

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::string Env(const char* name) {
  char value[512] = {};
  const DWORD n = ::GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value) : std::string();
}

// Every process that runs, by id: its program's file name.
std::map<DWORD, std::string> Processes() {
  std::map<DWORD, std::string> out;
  TUniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32 process{};
  process.dwSize = sizeof(process);
  for (BOOL more = ::Process32First(snapshot.get(), &process); more; more = ::Process32Next(snapshot.get(), &process))
    out[process.th32ProcessID] = process.szExeFile;
  return out;
}

DWORD ProcessOf(const std::map<DWORD, std::string>& processes, const char* file) {
  for (const auto& [pid, name] : processes)
    if (_stricmp(name.c_str(), file) == 0) return pid;
  return 0;
}

bool ProcessRuns(DWORD pid) {
  TUniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  return process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// The shown top-level windows of the processes, each as "class 'title'".
std::map<HWND, std::string> ShownWindowsOf(const std::set<DWORD>& pids) {
  std::map<HWND, std::string> out;
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (!pids.count(pid) || !::IsWindowVisible(w)) continue;
    out[w] = ClassOf(w) + " '" + WindowText(w) + "'";
  }
  return out;
}

// What a user sees of the whole system, at one moment.
struct TSeen {
  RECT NotepadRect{};
  bool NotepadTopmost = false;
  bool NotepadLayered = false;
  BYTE NotepadAlpha = 255;
  bool NotepadServed = false;  // the hook library's extender answers: its buttons are there
  std::optional<size_t> Faces;  // none when the title bar could not be seen in front
  std::map<DWORD, std::string> Processes;
  std::map<HWND, std::string> Windows;
  size_t HostHookLines = 0;  // the host's log lines about its hooks
  std::string RulesFile;
  bool ConfigMainShown = false;
  bool CenterRunning = false;  // what our programs (the configuration program's state, the switches) read
};

class ForeignSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSharedIdentifiers();
    FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({NotepadRule()}));
    zqtest::WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
    zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", 1);
    zqtest::WriteString(HKEY_CURRENT_USER, kNotepadVersionKey, "Version", "win7");
  }
  void TearDown() override {
    EndProcessesIn(FProgram.File(""));
    if (FNotepad) FNotepad->Kill();
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kNotepadVersionKey);
  }

  static constexpr char kNotepadVersionKey[] = "Software\\Wine\\AppDefaults\\notepad.exe";

  // Notepad's rule: one title-bar button (roll-up), and "when the window appears" it is put on top.
  static std::string NotepadRule() {
    const std::string appears = R"(
            <trigger name="CreateMessage" type="WMCREATEMESSAGETRIGGER">
              <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
              <agents><content>
                <agent name="StayOnTop" type="MESSAGEAGENT"><params><param name="Enabled">-1</param><param name="native_element">-1</param><param name="operation_name">STAYONTOPON</param></params></agent>
              </content></agents>
            </trigger>)";
    return zqtest::WindowRuleXml("Notepad", "Notepad", {{"WindowRollup", true, {}}}, appears);
  }

  std::string Log() { return FConfig.Read("CenterEvents.log"); }
  std::string Center() const { return FProgram.File("ZelquarCenter.exe"); }
  bool Switch(const std::string& name) {
    TProgram program(Center(), name);
    return program.Started() && program.Ended();
  }

  RECT TitleBar() const {
    RECT window{};
    ::GetWindowRect(FTarget, &window);
    return {window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
  }
  // The title bar's picture in the active look, once two pictures in a row agree; empty when
  // notepad cannot be brought to the front.
  std::vector<uint32_t> SettledBar() {
    std::vector<uint32_t> last, now;
    if (!BringForward(FTarget)) return {};
    PumpUntil([&] {
      ::SetForegroundWindow(FTarget);
      ::RedrawWindow(FTarget, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      last = std::move(now);
      now = ScreenPixels(TitleBar());
      return ::GetForegroundWindow() == FTarget && now == last;
    }, 10000ms);
    return now;
  }

  // Notepad has served every message posted to it before this: a limit of its text posted as a
  // mark, read back by sends (which it serves before its posts), then set back.
  bool NotepadServedItsPosts() {
    const HWND edit = ::FindWindowExA(FTarget, nullptr, "Edit", nullptr);
    if (!edit) return true;
    DWORD_PTR limit = 0;
    if (!::SendMessageTimeoutA(edit, EM_GETLIMITTEXT, 0, 0, SMTO_ABORTIFHUNG, 5000, &limit)) return false;
    const DWORD_PTR mark = limit == 0x7FFFFFFE ? 0x7FFFFFFD : 0x7FFFFFFE;
    ::PostMessageA(edit, EM_SETLIMITTEXT, mark, 0);
    const bool served = PumpUntil([&] {
      DWORD_PTR now = 0;
      return ::SendMessageTimeoutA(edit, EM_GETLIMITTEXT, 0, 0, SMTO_ABORTIFHUNG, 5000, &now) && now == mark;
    }, 30000ms);
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(edit, EM_SETLIMITTEXT, limit, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    return served;
  }

  TSeen See(bool withFaces) {
    TSeen s;
    ::GetWindowRect(FTarget, &s.NotepadRect);
    s.NotepadTopmost = zqtest::IsTopmost(FTarget);
    s.NotepadLayered = (::GetWindowLongPtrW(FTarget, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    BYTE alpha = 255;
    DWORD flags = 0;
    if (s.NotepadLayered && ::GetLayeredWindowAttributes(FTarget, nullptr, &alpha, &flags) && (flags & LWA_ALPHA))
      s.NotepadAlpha = alpha;
    s.NotepadServed = zqtest::HasExtender(FTarget);
    if (withFaces) {
      const RECT bar = TitleBar();
      const std::vector<uint32_t> now = SettledBar();
      if (!now.empty()) s.Faces = Faces(FPlainBar, now, bar.right - bar.left, bar.bottom - bar.top).size();
    }
    s.Processes = Processes();
    s.Windows = ShownWindowsOf(FPids);
    const std::string log = Log();
    s.HostHookLines = CountOf(log, "ControlCenter64;TCCApp;Succeeded;CallEAProc;");
    s.RulesFile = FConfig.Read("WindowRules.ini");
    s.ConfigMainShown = ::IsWindow(FConfigMain) && ::IsWindowVisible(FConfigMain);
    s.CenterRunning = IsCenterRunning();
    return s;
  }

  // What changed from one look to the other, in a user's words; empty when nothing did.
  std::vector<std::string> Changes(const TSeen& a, const TSeen& b, DWORD sweeper) {
    std::vector<std::string> out;
    if (!::EqualRect(&a.NotepadRect, &b.NotepadRect))
      out.push_back("notepad moved or resized: " + RectText(a.NotepadRect) + " -> " + RectText(b.NotepadRect));
    if (a.NotepadTopmost != b.NotepadTopmost)
      out.push_back(std::string("notepad's topmost bit ") + (b.NotepadTopmost ? "set" : "cleared"));
    if (a.NotepadLayered != b.NotepadLayered || a.NotepadAlpha != b.NotepadAlpha)
      out.push_back("notepad's opacity changed to " + std::to_string(b.NotepadAlpha));
    if (a.NotepadServed != b.NotepadServed) out.push_back("notepad lost its extender (and its buttons)");
    if (a.Faces && b.Faces && *a.Faces != *b.Faces)
      out.push_back("notepad's title-bar buttons changed: " + std::to_string(*a.Faces) + " -> " +
                    std::to_string(*b.Faces));
    for (const auto& [pid, name] : b.Processes)
      if (!a.Processes.count(pid) && pid != sweeper) out.push_back("a program started: " + name);
    for (DWORD pid : FPids)
      if (!ProcessRuns(pid)) out.push_back("ended: " + (a.Processes.count(pid) ? a.Processes.at(pid) : "?"));
    for (const auto& [wnd, what] : b.Windows)
      if (!a.Windows.count(wnd)) out.push_back("a window opened: " + what);
    for (const auto& [wnd, what] : a.Windows)
      if (!b.Windows.count(wnd) && wnd != FTarget) out.push_back("a window went: " + what);
    if (b.HostHookLines != a.HostHookLines) out.push_back("the host set or removed its hooks");
    if (b.RulesFile != a.RulesFile) out.push_back("the rules file was saved");
    if (a.ConfigMainShown && !b.ConfigMainShown) out.push_back("the configuration program's main window closed");
    if (a.CenterRunning != b.CenterRunning)
      out.push_back(std::string("the center now looks ") + (b.CenterRunning ? "running" : "suspended"));
    return out;
  }

  // Puts notepad back as it was before a block changed it, and closes a menu a block opened, so
  // that the next block is judged alone.
  void PutBack(const TSeen& was) {
    PumpUntil([&] {
      for (const auto& [wnd, what] : ShownWindowsOf(FPids))
        if (ClassOf(wnd) == "#32768") return !zqtest::x::Key(L"Escape");
      return true;
    }, 10000ms);
    const RECT& r = was.NotepadRect;
    ::SetWindowPos(FTarget, was.NotepadTopmost ? HWND_TOPMOST : HWND_NOTOPMOST, r.left, r.top, r.right - r.left,
                   r.bottom - r.top, SWP_NOACTIVATE);
    ::ShowWindow(FTarget, SW_SHOWNOACTIVATE);
  }

  zqtest::ChainProgramFolder FProgram{{"ZelquarConfig.exe", "ZqForeignSweeper.exe"}};
  zqtest::TempFolder FConfig{"zq_sweep_conf_"};
  std::optional<TProgram> FNotepad;
  HWND FTarget = nullptr;
  HWND FConfigMain = nullptr;
  std::set<DWORD> FPids;
  std::vector<uint32_t> FPlainBar;
};

struct TBlock {
  std::string Name;
  std::string Args;
  bool Faces = false;  // a picture of the title bar after it (the service codes and timers)
};

std::vector<TBlock> Blocks() {
  std::vector<TBlock> blocks;
  for (int from = 0; from < 256; from += 64)
    blocks.push_back({"service " + std::to_string(from) + "-" + std::to_string(from + 63),
                      "block=service from=" + std::to_string(from) + " to=" + std::to_string(from + 63), true});
  blocks.push_back({"registered", "block=registered", true});
  blocks.push_back({"tray", "block=tray"});
  // Every id up to 0x3ff; then every 16th up to above the highest our dialogs use (their ids
  // reach only open dialogs), then every 256th.
  blocks.push_back({"command 0-0x3ff", "block=command from=0 to=0x3ff"});
  blocks.push_back({"command 0x400-0x11ff", "block=command from=0x400 to=0x11ff step=0x10"});
  blocks.push_back({"command 0x1200-0xffff", "block=command from=0x1200 to=0xffff step=0x100"});
  blocks.push_back({"timer", "block=timer from=0 to=0x400 step=0x40", true});
  blocks.push_back({"private WM_USER", "block=private from=" + Hex(WM_USER) + " to=" + Hex(WM_USER + 0x1FF)});
  blocks.push_back({"private WM_APP", "block=private from=" + Hex(WM_APP) + " to=" + Hex(WM_APP + 0x67F)});
  blocks.push_back({"thread", "block=thread from=0 to=0x3ff"});
  return blocks;
}

TEST_F(ForeignSweepTest, NothingAnotherProgramPostsOrSendsChangesWhatTheUserSeesAndOurOwnWaysStillWork) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ASSERT_TRUE(zqtest::x::Available());
  const ULONGLONG started = ::GetTickCount64();

  // Notepad first; then the center, which gives it its button.
  char system[MAX_PATH] = {};
  ::GetSystemDirectoryA(system, MAX_PATH);
  FNotepad.emplace(std::string(system) + "\\notepad.exe", "");
  ASSERT_TRUE(FNotepad->Started());
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(FNotepad->Pid()))
      if (ClassOf(w) == "Notepad") FTarget = w;
    return FTarget != nullptr;
  }, 20000ms));
  const RECT& p = kNotepadPlace;
  ::SetWindowPos(FTarget, nullptr, p.left, p.top, p.right - p.left, p.bottom - p.top, SWP_NOZORDER);
  ASSERT_TRUE(zqtest::PlacePointer(kRest));

  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; }, 60000ms)) << Log();
  ASSERT_TRUE(zqtest::WaitForExtender(FTarget)) << "no extender on notepad\n" << Log();
  // The plain title bar in this very look, while our own suspend has taken the button away; then
  // our resume gives it back.
  const std::vector<uint32_t> withButton = SettledBar();
  ASSERT_TRUE(Switch("SUSPEND"));
  ASSERT_TRUE(PumpUntil([&] { return SettledBar() != withButton; }, 20000ms)) << "suspend took no button\n" << Log();
  FPlainBar = SettledBar();
  ASSERT_TRUE(Switch("RESUME"));
  std::vector<std::pair<int, int>> faces;
  ASSERT_TRUE(PumpUntil([&] {
    const RECT bar = TitleBar();
    faces = Faces(FPlainBar, SettledBar(), bar.right - bar.left, bar.bottom - bar.top);
    return faces.size() == 1;
  }, 30000ms)) << "notepad shows its rule's button: " << faces.size() << " faces\n" << Log();
  const std::pair<int, int> buttonFace = faces[0];
  // The rule's "when the window appears" action ran; the user then takes notepad off the top, so
  // that running it again shows.
  EXPECT_TRUE(PumpUntil([&] { return zqtest::IsTopmost(FTarget); }, 10000ms)) << "the rule put notepad on top";
  ::SetWindowPos(FTarget, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, FConfigMain, listWindow)) << WindowTree(config.Pid()) << Log();
  // Beside notepad, so that pictures of notepad's title bar show notepad's.
  ::SetWindowPos(FConfigMain, nullptr, 0, 0, 600, 540, SWP_NOZORDER | SWP_NOACTIVATE);

  const DWORD host = ProcessOf(Processes(), "ZelquarCenter64.exe");
  ASSERT_NE(host, 0u) << "the 64-bit host runs";
  FPids = {center.Pid(), host, config.Pid(), FNotepad->Pid()};

  // What the foreign program is told: what any program of the user can learn.
  const TSharedMessages& shared = RegisterSharedMessages();
  std::vector<uint64_t> registered;
  const auto* each = reinterpret_cast<const UINT*>(&shared);
  for (size_t i = 0; i < sizeof(shared) / sizeof(UINT); ++i)
    if (each[i]) registered.push_back(each[i]);
  // Names our programs register beside the shared ones; notepad's own find dialog takes the find
  // message's with a pointer in lParam, which no sweep of ours need prove notepad survives.
  std::vector<uint64_t> ownRegistered;
  for (const char* name : {"SHELLHOOK", FINDMSGSTRINGA, "ZqMenuManagerCloseMenu"})
    ownRegistered.push_back(::RegisterWindowMessageA(name));
  const ATOM atom = ::GlobalFindAtomA((std::string("VTHotkey_") + kProductGuid + "Win+83").c_str());
  EXPECT_NE(atom, 0) << "the stay-on-top key's atom";

  const std::string narrowPrograms = Env("ZQ_SWEEP_PROGRAMS"), narrowBlocks = Env("ZQ_SWEEP_BLOCKS");
  const auto swept = [&](const char* program) {
    return narrowPrograms.empty() || narrowPrograms.find(program) != std::string::npos;
  };
  std::string ours, hooked;
  for (const auto& [name, pid] : {std::pair<const char*, DWORD>{"center", center.Pid()}, {"host", host},
                                  {"config", config.Pid()}})
    if (swept(name)) ours += (ours.empty() ? "" : ",") + std::to_string(pid);
  if (swept("notepad")) hooked = std::to_string(FNotepad->Pid());
  const std::string common =
      " ours=" + ours + " hooked=" + hooked + " service=" + std::to_string(shared.ServiceMessage) +
      " registered=" + Join(registered) + " ownregistered=" + Join(ownRegistered) + " tray=" + Join({shared.TrayIconMessage, kMsgTrayIcon}) +
      " timers=" + Join({0x5A51, 44782, 0xFACEFADE}) + " hwnd=" + std::to_string(reinterpret_cast<uintptr_t>(FTarget)) +
      " atom=" + std::to_string(atom);

  ASSERT_TRUE(NotepadServedItsPosts());
  TSeen before = See(true);
  const std::string out = FConfig.File("sweep.txt");
  for (const TBlock& block : Blocks()) {
    if (!narrowBlocks.empty() && block.Name.find(narrowBlocks) == std::string::npos) continue;
    TProgram sweeper(FProgram.File("ZqForeignSweeper.exe"), block.Args + common + " out=" + out);
    ASSERT_TRUE(sweeper.Started());
    ASSERT_TRUE(sweeper.Ended(120000ms)) << block.Name << ": the sweep did not end";
    std::printf("%s  (%.1f s)\n", FConfig.Read("sweep.txt").c_str(), (::GetTickCount64() - started) / 1000.0);
    std::fflush(stdout);
    EXPECT_TRUE(NotepadServedItsPosts()) << block.Name << ": notepad does not answer";
    // A program or window that a message started shows within a moment; none is awaited longer.
    std::vector<std::string> changes;
    PumpUntil([&] { return !(changes = Changes(before, See(false), sweeper.Pid())).empty(); }, 500ms);
    const TSeen after = See(block.Faces);
    changes = Changes(before, after, sweeper.Pid());
    for (const std::string& change : changes) ADD_FAILURE() << "after " << block.Name << ": " << change;
    if (!changes.empty()) {
      PutBack(before);
      before = See(true);
    }
    if (!ProcessRuns(center.Pid())) break;
  }
  ASSERT_TRUE(ProcessRuns(center.Pid())) << "the center ended\n" << Log();
  ASSERT_TRUE(ProcessRuns(host)) << "the host ended\n" << Log();

  // A foreign messenger client: every request that names a window, naming notepad, once without a
  // token and once from a client window it registered. A drag would make notepad follow the
  // pointer, which moves after the requests.
  const auto seeChanges = [&](const char* what, DWORD foreign) {
    std::vector<std::string> changes;
    PumpUntil([&] { return !(changes = Changes(before, See(false), foreign)).empty(); }, 500ms);
    changes = Changes(before, See(false), foreign);
    for (const std::string& change : changes) ADD_FAILURE() << "after " << what << ": " << change;
    if (!changes.empty()) {
      PutBack(before);
      before = See(true);
    }
  };
  {
    const HWND server = FindMessengerServerWindow(siMain);
    ASSERT_NE(server, nullptr);
    zqtest::THookClientWindow client;
    DWORD_PTR answer = 0;
    ASSERT_TRUE(::SendMessageTimeoutA(server, MessengerHandshakeMessage(), MAKEWPARAM(hcRegister, siMain),
                                      reinterpret_cast<LPARAM>(client.hwnd()), SMTO_NORMAL, 5000, &answer));
    ASSERT_EQ(answer, static_cast<DWORD_PTR>(kRegisterAccepted));
    ASSERT_TRUE(PumpUntil([&] { return !client.Token.empty(); }, 10000ms));
    const auto np = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FTarget));
    RECT region{0, 0, 40, 30};
    const std::pair<const char*, int32_t> codes[] = {
        {"RuleDispatcher", 5}, {"RuleDispatcher", 6}, {"RuleDispatcher", 13}, {"UnhideWindow", 16},
        {"UnhideWindow", 17},  {"QuickSettings", 31}, {"QuickSettings", 37},  {"DragWindow", 45},
        {"", 51},              {"AeroSnap", 88}};
    const auto data = [&](int32_t code) -> std::string {
      switch (code) {
        case 5: case 6: case 13: return PackMessageFields({np, "notepad.exe", "Notepad", "Sweep rule"});
        case 16: return PackMessageFields({np, "tray", L"Notepad"});
        case 45: return PackMessageFields({np, int32_t{1}, int32_t{700}, int32_t{580}});
        case 51: return PackHandleField(FTarget) + PackRawField(&region, sizeof(region)) + PackMessageFields({1});
        case 88: return PackMessageFields({int32_t{0}, np});
        default: return PackMessageFields({np});
      }
    };
    const auto send = [&](HWND reply, const std::string& packet) {
      COPYDATASTRUCT copy{kRequestPacketCode, static_cast<DWORD>(packet.size()), const_cast<char*>(packet.data())};
      DWORD_PTR ignored = 0;
      ::SendMessageTimeoutA(server, WM_COPYDATA, reinterpret_cast<WPARAM>(reply), reinterpret_cast<LPARAM>(&copy),
                            SMTO_NORMAL, 5000, &ignored);
    };
    for (const auto& [receiver, code] : codes) {
      send(nullptr, PackRequest(kNoRequestId, PackRequestBody(receiver, code, data(code), ::GetCurrentProcessId())));
      send(client.hwnd(), client.Request(receiver, code, data(code)));
    }
    ASSERT_TRUE(zqtest::x::MoveTo({300, 300}));
    ASSERT_TRUE(zqtest::x::MoveTo(kRest));
    EXPECT_TRUE(NotepadServedItsPosts());
    seeChanges("a foreign client's requests naming notepad", 0);
    EXPECT_NE(Log().find("a window of another process"), std::string::npos) << Log();
  }

  // WM_QUIT to every thread of ours: no part of ours ends.
  {
    TProgram sweeper(FProgram.File("ZqForeignSweeper.exe"), "block=quit" + common + " out=" + out);
    ASSERT_TRUE(sweeper.Started());
    ASSERT_TRUE(sweeper.Ended(120000ms)) << "the quit sweep did not end";
    EXPECT_TRUE(NotepadServedItsPosts());
    seeChanges("WM_QUIT to every thread", sweeper.Pid());
    // The quit waits behind what the blocks before it posted: the line comes once each loop gets to it.
    EXPECT_TRUE(PumpUntil([&] { return Log().find("ForeignQuit") != std::string::npos; }, 30000ms))
        << "the ignored quit is logged\n" << Log();
  }
  ASSERT_TRUE(ProcessRuns(center.Pid())) << "the center ended\n" << Log();
  ASSERT_TRUE(ProcessRuns(host)) << "the host ended\n" << Log();
  // Our switches still reach the center.
  EXPECT_TRUE(Switch("SUSPEND"));
  EXPECT_TRUE(PumpUntil([] { return !IsCenterRunning(); }, 20000ms)) << "SUSPEND after the quits\n" << Log();
  EXPECT_TRUE(Switch("RESUME"));
  EXPECT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 20000ms)) << "RESUME after the quits\n" << Log();
  ASSERT_TRUE(zqtest::WaitForExtender(FTarget));
  // A real double click on the tray icon, right after the pointer gets there, starts the
  // configuration program (closed first by the user).
  ::PostMessageA(FConfigMain, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !ProcessRuns(config.Pid()); }, 30000ms)) << "the configuration program closes";
  {
    HWND tray = ::FindWindowA("Shell_TrayWnd", nullptr);
    ASSERT_NE(tray, nullptr);
    RECT bar{};
    ::GetWindowRect(tray, &bar);
    const POINT icon{bar.right - 10, (bar.top + bar.bottom) / 2};
    ASSERT_TRUE(zqtest::x::MoveTo(kRest));
    ASSERT_TRUE(zqtest::x::Click(icon, 1, 2));
    DWORD started = 0;
    EXPECT_TRUE(PumpUntil([&] { return (started = ProcessOf(Processes(), "ZelquarConfig.exe")) != 0; }, 30000ms))
        << "the tray's double click started no configuration program\n" << Log();
    EXPECT_TRUE(PumpUntil([&] { return !VisibleTopLevelWindowsOf(started).empty(); }, 30000ms))
        << "the configuration program shows no window";
    ASSERT_TRUE(zqtest::x::MoveTo(kRest));
    Shot("sweep-tray-double-click");
  }

  // Our own ways. The center's reload switch, after the user added a rule: it publishes the rules.
  const uint32_t generation = zqtest::PublishedGeneration();
  FConfig.Write("WindowRules.ini",
                zqtest::RulesFileXml({NotepadRule(), zqtest::WindowRuleXml("Other", "ZqSweepOther", {})}));
  EXPECT_TRUE(Switch("C")) << "the reload switch did not end\n" << Log();
  EXPECT_TRUE(PumpUntil([&] { return zqtest::PublishedGeneration() != generation; }, 20000ms))
      << "the center did not reload\n" << Log();
  ASSERT_TRUE(zqtest::WaitForExtender(FTarget));
  // A real click on the title-bar button (where it showed before the sweep) rolls notepad up.
  const int height = zqtest::WindowHeight(FTarget);
  ASSERT_TRUE(BringForward(FTarget));
  Shot("sweep-before-click");
  const RECT bar = TitleBar();
  const POINT button{bar.left + (buttonFace.first + buttonFace.second) / 2, (bar.top + bar.bottom) / 2};
  // A click into a window that just came forward may only activate it under Wine: one that did
  // nothing within a moment is made again.
  EXPECT_TRUE(PumpUntil([&] {
    if (!zqtest::x::Click(button)) return false;
    return PumpUntil([&] { return zqtest::WindowHeight(FTarget) < height / 2; }, 2000ms);
  }, 15000ms)) << "the click at " << button.x << "," << button.y << " did not roll notepad up\n" << Log();
  // A real press of the stay-on-top key puts it on top.
  const bool topmost = zqtest::IsTopmost(FTarget);
  ASSERT_TRUE(BringForward(FTarget));
  ASSERT_TRUE(zqtest::x::Key(L"super+s"));
  EXPECT_TRUE(PumpUntil([&] { return zqtest::IsTopmost(FTarget) != topmost; }, 10000ms))
      << "the key did not change notepad's topmost bit\n" << Log();

  // A close message, as taskkill without /F sends it, ends the center: every window restored
  // (notepad rolled down), the host with it, and the log names the close.
  {
    TProgram closer(FProgram.File("ZqForeignSweeper.exe"),
                    "block=close class=" + std::string(kHandlerWindowClass) + " ours=" + std::to_string(center.Pid()) +
                        " out=" + out);
    ASSERT_TRUE(closer.Started());
    ASSERT_TRUE(closer.Ended(120000ms));
    EXPECT_TRUE(PumpUntil([&] { return !ProcessRuns(center.Pid()) && !ProcessRuns(host); }, 60000ms))
        << "the close message did not end the center\n" << Log();
    EXPECT_TRUE(PumpUntil([&] { return zqtest::WindowHeight(FTarget) >= height * 9 / 10; }, 20000ms))
        << "notepad stays rolled up: " << zqtest::WindowHeight(FTarget) << " of " << height;
    EXPECT_NE(Log().find("ControlCenter;TCCApp;CloseMessage;WM_CLOSE;"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("not set or not due: 4"), std::string::npos) << "the center refused its own timer\n" << Log();
  }
  std::printf("the whole test: %.1f s\n", (::GetTickCount64() - started) / 1000.0);
}

// A foreign program of the user at our names rather than our windows: it takes a name first,
// holds our command pipe busy, or forges a ticket. Nothing it does ends a program of ours or keeps
// the user from being told.
class ForeignNamesTest : public ForeignSweepTest {
 protected:
  // The foreign program at one block, held until Release (the event is set) or its time is up.
  struct THeld {
    std::string StopName;
    TUniqueHandle Stop;
    std::optional<TProgram> Sweeper;
  };
  std::unique_ptr<THeld> Hold(const std::string& args) {
    auto held = std::make_unique<THeld>();
    held->StopName = "ZqSweepStop" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(++FHolds);
    held->Stop.reset(::CreateEventA(nullptr, TRUE, FALSE, held->StopName.c_str()));
    // Run from outside the program folder, as another program of the user is.
    const std::string outside = FConfig.File("ZqForeignSweeper.exe");
    ::CopyFileA(FProgram.File("ZqForeignSweeper.exe").c_str(), outside.c_str(), FALSE);
    held->Sweeper.emplace(outside, args + " seconds=120 stop=" + held->StopName + " out=" + FConfig.File("names.txt"));
    return held;
  }
  std::string Release(THeld& held) {
    ::SetEvent(held.Stop.get());
    EXPECT_TRUE(held.Sweeper->Ended(30000ms)) << "the foreign program did not let go";
    return FConfig.Read("names.txt");
  }
  std::string ConfigLog() { return FConfig.Read("ConfigEvents.log"); }
  // The box a program of ours shows, answered with Enter through the X server; its text.
  std::string AnswerBox(DWORD pid) {
    const HWND box = PumpUntil([&] { return !ShownOfClass(pid, "#32770").empty(); }, 60000ms)
                         ? ShownOfClass(pid, "#32770").front()
                         : nullptr;
    if (!box) return {};
    Shot("names-box-" + std::to_string(pid));
    std::string text;
    for (HWND s : Descendants(box, "Static")) {
      std::string t(static_cast<size_t>(::GetWindowTextLengthA(s)) + 1, '\0');
      t.resize(static_cast<size_t>(::GetWindowTextA(s, t.data(), static_cast<int>(t.size()))));
      if (t.size() > text.size()) text = t;
    }
    PumpUntil([&] {
      BringForward(box);
      zqtest::x::Key(L"Return");
      return PumpUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 2000ms);
    }, 20000ms);
    return text;
  }
  int FHolds = 0;
};

TEST_F(ForeignNamesTest, NamesTakenFirstAreToldAPipeHeldBusyStillCarriesOurSwitchesAndAForgedTicketClosesNothing) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  ASSERT_TRUE(zqtest::x::Available());
  const std::string configInstance = std::string("Local\\") + kConfiguratorAppId;
  const std::string commandPipe = WideToUtf8(CenterCommandPipeName());

  // The configuration program's single-instance name taken first: a box names the holder, and the
  // program ends (no second instance of a program that is not ours).
  {
    auto held = Hold("block=takename mapping=" + configInstance);
    ASSERT_TRUE(PumpUntil([&] { return static_cast<bool>(TUniqueHandle(::OpenFileMappingA(FILE_MAP_READ, FALSE, configInstance.c_str()))); },
                          20000ms));
    TProgram config(FProgram.File("ZelquarConfig.exe"), "");
    ASSERT_TRUE(config.Started());
    const std::string text = AnswerBox(config.Pid());
    EXPECT_NE(text.find("cannot start"), std::string::npos) << text << "\n" << ConfigLog();
    EXPECT_NE(text.find("process " + std::to_string(held->Sweeper->Pid())), std::string::npos) << text;
    EXPECT_NE(text.find("ZqForeignSweeper.exe"), std::string::npos) << text;
    EXPECT_TRUE(config.Ended()) << "the configuration program did not end after its box";
    EXPECT_NE(ConfigLog().find("Configurator;TCBApp;InstanceNameTaken;" + configInstance + ";process " +
                               std::to_string(held->Sweeper->Pid())),
              std::string::npos)
        << ConfigLog();
    Release(*held);
  }

  // The command pipe's name taken first (with room for instances of ours beside it, which this
  // Wine makes without a word): the center says so in a box and a log line, and runs on.
  {
    auto held = Hold("block=takepipe pipe=" + commandPipe);
    ASSERT_TRUE(PumpUntil([&] { return ::WaitNamedPipeW(CenterCommandPipeName().c_str(), 0) ||
                                       ::GetLastError() != ERROR_FILE_NOT_FOUND; }, 20000ms));
    TProgram center(Center(), "");
    ASSERT_TRUE(center.Started());
    const std::string text = AnswerBox(center.Pid());
    EXPECT_NE(text.find("Another program holds the name through which Zelquar takes commands"), std::string::npos)
        << text << "\n" << Log();
    EXPECT_NE(Log().find("ControlCenter;Messenger;CommandPipeNameTaken;"), std::string::npos) << Log();
    EXPECT_TRUE(center.Running());
    center.Kill();
    ASSERT_TRUE(PumpUntil([] { return !IsCenterInstancePresent(); }, 20000ms));
    const std::string heard = Release(*held);
    EXPECT_NE(heard.find(" 0 bytes heard"), std::string::npos) << "our programs wrote to the holder: " << heard;
  }

  // The center and the configuration program run; a foreign client connects to the command pipe
  // again and again from three threads. Our suspend and resume switches still reach the center.
  // Started right after the killed one: it waits for that one's service mapping to go rather than
  // take it for another program's. (The killed center's running event lives on in this process:
  // the switches below tell whether the new one runs.)
  TProgram center(Center(), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; }, 60000ms)) << Log();
  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, FConfigMain, listWindow)) << WindowTree(config.Pid()) << ConfigLog();
  {
    auto held = Hold("block=pipeloop pipe=" + commandPipe);
    ASSERT_TRUE(PumpUntil([&] { return Log().find("CommandPipe;RefusedClient;") != std::string::npos; }, 20000ms))
        << "the foreign client reached the pipe\n" << Log();
    const ULONGLONG asked = ::GetTickCount64();
    EXPECT_TRUE(Switch("SUSPEND")) << "the switch did not end (a box?)\n" << Log();
    EXPECT_TRUE(PumpUntil([] { return !IsCenterRunning(); }, 5000ms)) << "not suspended\n" << Log();
    EXPECT_LT(::GetTickCount64() - asked, 15000u) << "the switch took longer than its bound";
    std::printf("pipe held busy: SUSPEND took %llu ms\n", static_cast<unsigned long long>(::GetTickCount64() - asked));
    EXPECT_TRUE(Switch("RESUME")) << Log();
    EXPECT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 5000ms)) << "not resumed\n" << Log();
    const std::string loop = Release(*held);
    std::printf("%s", loop.c_str());
  }
  EXPECT_EQ(Log().find("Init;failed"), std::string::npos) << Log();
  if (const size_t waited = Log().find("Init;waited;"); waited != std::string::npos)
    std::printf("the new center %s\n", Log().substr(waited, Log().find('\n', waited) - waited).c_str());
  // The loop let go: the switches reach the center again.
  if (!IsCenterRunning()) {
    EXPECT_TRUE(Switch("RESUME"));
  }
  EXPECT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 10000ms)) << "not running after the loop\n" << Log();

  // A forged ticket for "end", handed through the configuration program's ticket pipe, then the
  // broadcast that would redeem it: nothing closes.
  {
    auto held = Hold("block=ticket pipe=" + WideToUtf8(DelayedCommandPipeName(configInstance)) +
                     " delayed=" + std::to_string(RegisterSharedMessages().DelayedCBCommand));
    EXPECT_TRUE(held->Sweeper->Ended(30000ms));
    const std::string forged = FConfig.Read("names.txt");
    EXPECT_NE(forged.find("ticket: 0 answers"), std::string::npos) << forged;
    PumpUntil([&] { return !config.Running(); }, 3000ms);
    EXPECT_TRUE(config.Running()) << "a forged ticket ended the configuration program\n" << ConfigLog();
    EXPECT_TRUE(::IsWindowVisible(FConfigMain));
    EXPECT_NE(ConfigLog().find("Configurator;CommandPipe;RefusedClient;" + std::to_string(held->Sweeper->Pid())),
              std::string::npos)
        << ConfigLog();
    Shot("names-after-forged-ticket");
  }
}

}  // namespace
