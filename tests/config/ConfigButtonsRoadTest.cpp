// The user's whole road from the configuration program to a live window's title bar, in real
// processes inside the virtual desktop and with real mouse and keyboard input: the center runs
// with the 64-bit host and the hook library, a window of another program is open; in the
// configuration program the user adds a rule, aims its window picker at that window, leaves the
// rule only the roll-up and stay-on-top buttons in the editor's button list, and saves. The
// running center publishes the rule at once, the window shows exactly those two buttons, and a
// click on each does its action.
//
// Known differences under Wine (recorded here, checked on Windows by the same code):
// - Wine reports desktop composition for Windows 8 and later but does not composite; the target
//   runs as Windows 7 (the prefix's per-program version) so that the buttons paint into the frame.
// - Wine never unloads an injected hook library: the programs run from the whole-road tests' one
//   program folder, so that the library the session's long-lived processes keep is the same copy.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "center/uCenterServices.h"
#include "support/Handles.h"
#include "support/Routines.h"
#include "support/RuleImageLayout.h"
#include "support/crc_32.h"
#include "support/ServiceMappingLayout.h"
#include "support/SharedIdentifiers.h"
#include "support/WinFuncsPlacement.h"
#include "tests/config/ConfigRoadKit.h"
#include "tests/hook/ChainProgramFolder.h"
#include "tests/hook/RealInput.h"
#include "tests/hook/RuleXmlBuilder.h"
#include "tests/hook/WholeRoad.h"
#include "tests/testlib/ChildRegistry.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/WinTest.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;
using zqtest::HasExtender;
using zqtest::ScreenPixels;
using zqtest::IsTopmost;
using zqtest::PumpUntil;
using zqtest::WaitForExtender;
using zqtest::WindowHeight;

constexpr char kTargetClass[] = "ZqButtonsRoadTarget";
constexpr char kTargetCaption[] = "Buttons road target";
// Where the pointer rests while pictures are taken: a hovered button changes its face.
constexpr POINT kRest{1250, 20};

// The target: a plain top-level window of another program, until it is closed (or time is up).
ZQ_TEST_CHILD(ButtonsRoadTarget) {
  zqtest::TestWindow::Options o;
  o.className = kTargetClass;
  o.caption = kTargetCaption;
  o.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  o.rect = {620, 600, 1140, 900};
  zqtest::TestWindow target(o);
  const ULONGLONG deadline = ::GetTickCount64() + 240000;
  MSG m;
  while (::GetTickCount64() < deadline && ::IsWindow(target.hwnd())) {
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT) == WAIT_OBJECT_0)
      while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageA(&m);
      }
  }
  return 0;
}

// Two windows of one class in a program of their own, titled with characters beyond the ANSI code
// page (until both are closed, or time is up).
constexpr wchar_t kUnicodeClass[] = L"ZqUnicodeRoadTarget";
int RunUnicodeTargets(const std::wstring& right, const std::wstring& left) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kUnicodeClass;
  if (!::RegisterClassExW(&wc)) return 1;
  const HWND first = ::CreateWindowExW(0, kUnicodeClass, right.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 620, 600,
                                       520, 300, nullptr, nullptr, wc.hInstance, nullptr);
  const HWND second = ::CreateWindowExW(0, kUnicodeClass, left.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 600,
                                        520, 300, nullptr, nullptr, wc.hInstance, nullptr);
  const ULONGLONG deadline = ::GetTickCount64() + 240000;
  MSG m;
  while (::GetTickCount64() < deadline && (::IsWindow(first) || ::IsWindow(second))) {
    if (::MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT) == WAIT_OBJECT_0)
      while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&m);
        ::DispatchMessageW(&m);
      }
  }
  return 0;
}

// "東京 - Notepad" and "大阪 - Notepad".
const std::wstring kTokyo = L"\u6771\u4EAC", kOsaka = L"\u5927\u962A";
ZQ_TEST_CHILD(UnicodeRoadTargets) { return RunUnicodeTargets(kTokyo + L" - Notepad", kOsaka + L" - Notepad"); }

// "Заметка.txt - Notepad" and "Записка.txt - Notepad": of the same length, with letters none of
// which the ANSI code page holds, so that both titles read "???????.txt - Notepad" in ANSI.
const std::wstring kNoteTitle = L"\u0417\u0430\u043C\u0435\u0442\u043A\u0430.txt - Notepad",
                   kMemoTitle = L"\u0417\u0430\u043F\u0438\u0441\u043A\u0430.txt - Notepad";
ZQ_TEST_CHILD(CyrillicRoadTargets) { return RunUnicodeTargets(kNoteTitle, kMemoTitle); }

// The shown window of the Unicode target class with the title.
HWND UnicodeTarget(const std::wstring& title) {
  for (HWND w = ::FindWindowExW(nullptr, nullptr, kUnicodeClass, nullptr); w;
       w = ::FindWindowExW(nullptr, w, kUnicodeClass, nullptr))
    if (::IsWindowVisible(w) && WideText(w) == title) return w;
  return nullptr;
}

// Text put on the clipboard as Unicode text, then Ctrl+V over the whole of the focused field until
// it shows the text (Wine has no input method here: the clipboard is how such text is typed).
bool PasteWideOver(HWND field, const std::wstring& text) {
  if (!::OpenClipboard(nullptr)) return false;
  ::EmptyClipboard();
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  if (auto* wide = static_cast<wchar_t*>(::GlobalLock(memory))) {
    std::memcpy(wide, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    ::GlobalUnlock(memory);
  }
  const bool put = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  ::CloseClipboard();
  if (!put) return false;
  return PumpUntil([&] {
    if (WideText(field) == text) return true;
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(field, EM_SETSEL, 0, -1, SMTO_ABORTIFHUNG, 10000, &result);
    Keys({VK_CONTROL, 'V'});
    return PumpUntil([&] { return WideText(field) == text; }, 2000ms);
  }, 20000ms);
}

// The check box left of a criterion's field, on its row.
HWND SwitchOfRow(HWND field) {
  const RECT f = ScreenRectOf(field);
  HWND found = nullptr;
  for (HWND b : Descendants(::GetParent(field), "Button")) {
    const RECT r = ScreenRectOf(b);
    if (::IsWindowVisible(b) && r.right <= f.left + 2 && r.top <= (f.top + f.bottom) / 2 && r.bottom >= (f.top + f.bottom) / 2)
      found = b;
  }
  return found;
}

// The combo box right of a criterion's field, on its row (the caption's match mode).
HWND ModeOfRow(HWND field) {
  const RECT f = ScreenRectOf(field);
  for (HWND c : Descendants(::GetParent(field), "ComboBox")) {
    const RECT r = ScreenRectOf(c);
    if (::IsWindowVisible(c) && r.left >= f.right && r.top <= (f.top + f.bottom) / 2 && r.bottom >= (f.top + f.bottom) / 2)
      return c;
  }
  return nullptr;
}

// The rule the hook library applied to the window, as it published it on the window (the CRC of
// the rule's parameter string), found in the rule image the center published last: its name and
// parameter string, or nothing.
struct TAppliedRule {
  std::string Name, Params;
};
std::optional<TAppliedRule> AppliedRule(HWND wnd) {
  namespace ri = ruleimage;
  const TSharedAtoms& atoms = AddSharedAtoms();
  if (!::GetPropA(wnd, MAKEINTATOM(atoms.RuleCRCValid))) return std::nullopt;
  const auto crc = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(::GetPropA(wnd, MAKEINTATOM(atoms.RuleCRC))));
  TUniqueHandle mapping(
      ::OpenFileMappingA(FILE_MAP_READ, FALSE, zqtest::PublishedImageName(zqtest::PublishedGeneration()).c_str()));
  if (!mapping) return std::nullopt;
  TUniqueView view(::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
  if (!view) return std::nullopt;
  const auto* bytes = static_cast<const uint8_t*>(view.get());
  const int32_t size = ri::ReadInt32(bytes) - ri::kMappingPrefixSize;
  const uint8_t* image = bytes + ri::kMappingPrefixSize;
  const auto fits = [&](int64_t at, int64_t length) { return at >= 0 && length >= 0 && at + length <= size; };
  const auto text = [&](int64_t block, int32_t field) -> std::string {
    const int32_t offset = ri::ReadInt32(image + block + field);
    if (offset <= 0 || !fits(block + offset, 4)) return {};
    const int32_t length = ri::ReadInt32(image + block + offset);
    if (!fits(block + offset + 4, length)) return {};
    return std::string(reinterpret_cast<const char*>(image + block + offset + 4), static_cast<size_t>(length));
  };
  // The parameter string: the texts its pieces name, in order.
  const auto params = [&](int64_t rule) -> std::string {
    const int32_t list = ri::ReadInt32(image + rule + ri::kRuleParamsOffset);
    if (list <= 0 || !fits(rule + list, 4)) return {};
    const int32_t count = ri::ReadInt32(image + rule + list);
    if (count < 0 || !fits(rule + list + 4, int64_t(4) * count)) return {};
    std::string whole;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t piece = ri::ReadInt32(image + rule + list + 4 + 4 * i);
      if (piece <= 0 || !fits(rule + piece, 4)) return {};
      const int32_t length = ri::ReadInt32(image + rule + piece);
      if (!fits(rule + piece + 4, length)) return {};
      whole.append(reinterpret_cast<const char*>(image + rule + piece + 4), static_cast<size_t>(length));
    }
    return whole;
  };
  // Top-level blocks, and in a rule list its rules, each block through its "next" offset.
  for (int64_t list = 0; fits(list, ri::kCommonHeaderSize) && ri::ReadInt32(image + list) != ri::kEnd;) {
    const int32_t listNext = ri::ReadInt32(image + list + ri::kNextOffset);
    if (ri::ReadInt32(image + list) == ri::kRuleList) {
      // The library marks the window with the rule's CRC continued over the list's common text.
      const std::string common = text(list, ri::kListCommonOffset);
      for (int64_t rule = list + ri::ReadInt32(image + list + ri::kSizeOffset);
           rule < list + listNext && fits(rule, ri::kRuleHeaderSize);) {
        const int32_t kind = ri::ReadInt32(image + rule);
        const auto ruleCrc = static_cast<uint32_t>(ri::ReadInt32(image + rule + ri::kRuleCrcOffset));
        if ((kind == ri::kRule || kind == ri::kDefaultRule) && BufCrc32(common.data(), common.size(), ruleCrc) == crc)
          return TAppliedRule{text(rule, ri::kRuleNameOffset), params(rule)};
        const int32_t next = ri::ReadInt32(image + rule + ri::kNextOffset);
        if (next <= 0) break;
        rule += next;
      }
    }
    if (listNext <= 0) break;
    list += listNext;
  }
  return std::nullopt;
}

// The agents of the caption-button trigger in a rule's parameter string, in their order: each
// "\\agent={\\name=NAME..." one level inside "\\trigger=CAPTIONBUTTONTRIGGER{...}".
std::vector<std::string> CaptionButtonAgents(const std::string& params) {
  const std::string trigger = "\\trigger=CAPTIONBUTTONTRIGGER{", agent = "\\agent={\\name=";
  std::vector<std::string> names;
  size_t at = params.find(trigger);
  if (at == std::string::npos) return names;
  int depth = 1;
  for (at += trigger.size(); at < params.size() && depth > 0; ++at) {
    if (depth == 1 && params.compare(at, agent.size(), agent) == 0) {
      const size_t start = at + agent.size();
      names.push_back(params.substr(start, params.find_first_of("\\}", start) - start));
    }
    depth += params[at] == '{' ? 1 : params[at] == '}' ? -1 : 0;
  }
  return names;
}

class ConfigButtonsRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitSharedIdentifiers();
    // One rule for another class (the list shows a row to start from), and the default rule off:
    // it would give every window the template's buttons.
    std::string rules = zqtest::RulesFileXml({zqtest::WindowRuleXml("Other windows", "ZqNoSuchClass", {})});
    rules.insert(rules.find("<BL>") + 4, R"(
  <DefaultWindowRule type="DEFAULTWINDOWRULE"><params><param name="Enabled">0</param></params></DefaultWindowRule>)");
    FConfig.Write("WindowRules.ini", rules);
    zqtest::WriteString(HKEY_CURRENT_USER, kProductKey, "ConfigFilesLocation", FConfig.Path().string());
    // The center's first start would open the quick setup wizard (a configuration program of its own).
    zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 1);
    zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", 1);
    const std::string self = zqtest::ThisProgramPath();
    zqtest::WriteString(HKEY_CURRENT_USER,
                        "Software\\Wine\\AppDefaults\\" + self.substr(self.find_last_of('\\') + 1), "Version", "win7");
    zqtest::WriteString(HKEY_CURRENT_USER, kCenterVersionKey, "Version", "win7");
  }
  void TearDown() override {
    EndProcessesIn(FProgram.File(""));
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kCenterVersionKey);
  }

  // The center as Windows 7 too, the system of the target's painted frames: its skin keeps the
  // glyphs' colours.
  static constexpr char kCenterVersionKey[] = "Software\\Wine\\AppDefaults\\ZelquarCenter.exe";
  std::string Log() { return FConfig.Read("CenterEvents.log"); }

  // The center started and publishing, as a user's session has it.
  void StartCenter(std::optional<TProgram>& center) {
    center.emplace(FProgram.File("ZelquarCenter.exe"), "");
    ASSERT_TRUE(center->Started());
    ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; }, 60000ms)) << Log();
  }
  // In the configuration program: a new rule from the list's toolbar, opened by a double click,
  // its criteria picked from the target.
  void NewRuleFor(TProgram& config, HWND target, HWND& main, HWND& editor, std::string& rule) {
    HWND listWindow = nullptr;
    ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid()) << Log();
    ASSERT_TRUE(BringForward(main));
    rule = AddRuleFromToolbar(main, listWindow, config.Handle());
    ASSERT_FALSE(rule.empty()) << "the toolbar adds a rule\n" << WindowTree(config.Pid());
    HWND caption = nullptr;
    ASSERT_TRUE(OpenRule(config, main, listWindow, rule, editor, caption)) << WindowTree(config.Pid());
    ASSERT_TRUE(PickWindow(editor, target)) << WindowTree(config.Pid());
    const auto fields = CriterionFieldsOf(editor);
    ASSERT_EQ(fields.size(), 3u);
    ASSERT_TRUE(PumpUntil([&] { return WindowText(fields[0]) == ClassOf(target); }, 10000ms)) << WindowText(fields[0]);
  }
  // OK in the editor, Ctrl+S in the main window until the file changes, the center publishes the
  // saved rules, and the program closes without a question.
  void SaveAndClose(TProgram& config, HWND main, HWND editor, uint32_t published) {
    const HWND ok = OkButtonOf(editor);
    ASSERT_TRUE(ok) << WindowTree(config.Pid());
    ASSERT_TRUE(ClickToClose(editor, ok)) << "OK closes the editor";
    ASSERT_TRUE(BringForward(main));
    const std::string before = FConfig.Read("WindowRules.ini");
    ASSERT_TRUE(PumpUntil([&] {
      Keys({VK_CONTROL, 'S'});
      // OK saves and publishes by itself; Ctrl+S then has nothing left to write.
      return PumpUntil([&] { return FConfig.Read("WindowRules.ini") != before || zqtest::PublishedGeneration() != published; }, 5000ms);
    }, 30000ms)) << "the rules were saved\n" << Log();
    ASSERT_TRUE(PumpUntil([&] { return zqtest::PublishedGeneration() != published; }, 20000ms))
        << "the center published the saved rules\n" << Log();
    ASSERT_TRUE(CloseProgram(config, main)) << WindowTree(config.Pid());
  }
  // The target's window once its program shows it (none in time: null).
  static HWND ShownTarget() {
    HWND target = nullptr;
    PumpUntil([&] { return (target = ::FindWindowA(kTargetClass, nullptr)) && ::IsWindowVisible(target); }, 20000ms);
    return target && ::IsWindowVisible(target) ? target : nullptr;
  }
  // The editor's page of title-bar buttons shown by a click on its tab, and the list of the rule's
  // buttons on it.
  void ShowButtonsPage(TProgram& config, HWND editor, HWND& list) {
    ASSERT_TRUE(ShowEditorPage(editor, config.Handle(), 1)) << "the title-bar buttons' page\n" << WindowTree(config.Pid());
    list = ShownListOf(editor, 2);
    ASSERT_TRUE(list) << WindowTree(config.Pid());
  }
  // The target's title bar and its picture before the center comes: active, once two pictures in a
  // row agree (the window may still be painting its frame).
  void BarBefore(HWND target, RECT& titleBar, std::vector<uint32_t>& barBefore) {
    RECT window{};
    ::GetWindowRect(target, &window);
    titleBar = {window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
    ASSERT_TRUE(zqtest::PlacePointer(kRest));
    std::vector<uint32_t> previous;
    ASSERT_TRUE(PumpUntil([&] {
      ::SetForegroundWindow(target);
      ::RedrawWindow(target, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      previous = std::move(barBefore);
      barBefore = ScreenPixels(titleBar);
      return ::GetForegroundWindow() == target && barBefore == previous;
    }, 10000ms));
  }
  // The faces of the buttons the center added to the title bar (see Faces), once the bar shows
  // some and two pictures in a row agree; none when no button was drawn in time.
  static std::vector<std::pair<int, int>> DrawnFaces(HWND target, const RECT& titleBar,
                                                     const std::vector<uint32_t>& barBefore) {
    const int barWidth = titleBar.right - titleBar.left, barHeight = titleBar.bottom - titleBar.top;
    std::vector<uint32_t> after;
    std::vector<std::pair<int, int>> faces;
    if (!PumpUntil([&] {
          ::SetForegroundWindow(target);
          ::RedrawWindow(target, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
          const auto last = after;
          after = ScreenPixels(titleBar);
          faces = Faces(barBefore, after, barWidth, barHeight);
          return !faces.empty() && after == last;
        }, 30000ms))
      return {};
    return faces;
  }
  // The rule the hook library applied to the window, once it is the named one.
  void WaitForRule(HWND target, const std::string& rule, std::optional<TAppliedRule>& applied) {
    ASSERT_TRUE(WaitForExtender(target)) << "no extender on the target\n" << Log();
    ASSERT_TRUE(PumpUntil([&] { return (applied = AppliedRule(target)) && applied->Name == rule; }, 20000ms))
        << (applied ? applied->Name + ": " + applied->Params : std::string("no rule on the window")) << "\n" << Log();
  }

  zqtest::ChainProgramFolder FProgram{{"ZelquarConfig.exe"}};
  zqtest::TempFolder FConfig{"zq_buttons_road_conf_"};
};


TEST_F(ConfigButtonsRoadTest, ANewRuleWithTwoButtonsChosenInTheEditorReachesTheLiveWindow) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targetProcess("ButtonsRoadTarget");
  const HWND target = ShownTarget();
  ASSERT_TRUE(target);
  const int height = WindowHeight(target);
  // The title bar before the center comes, in the active look as every later picture of it.
  RECT window{};
  ::GetWindowRect(target, &window);
  const RECT titleBar{window.left, window.top, window.right, window.top + ::GetSystemMetrics(SM_CYCAPTION) + 8};
  ASSERT_TRUE(zqtest::PlacePointer(kRest));
  // The window active in its own thread too, which has painted its frame so (a program may take
  // the activation a moment after the system made it the foreground window).
  const auto active = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(target, nullptr), &info) && info.hwndActive == target;
  };
  ASSERT_TRUE(PumpUntil([&] {
    ::SetForegroundWindow(target);
    if (::GetForegroundWindow() != target || !active()) return false;
    Settle(target);
    return true;
  }, 10000ms));
  // Once two pictures in a row agree (the window may still be painting its frame).
  std::vector<uint32_t> barBefore, previous;
  ASSERT_TRUE(PumpUntil([&] {
    ::RedrawWindow(target, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    previous = std::move(barBefore);
    barBefore = ScreenPixels(titleBar);
    return barBefore == previous;
  }, 10000ms));

  TProgram center(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; }, 60000ms)) << Log();
  const uint32_t published = zqtest::PublishedGeneration();

  // The configuration program, a new rule from the list's toolbar, opened by a double click.
  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, listWindow = nullptr;
  const bool shown = WaitForMainWindow(config, main, listWindow);
  Shot("a-0-main");
  ASSERT_TRUE(shown) << (config.Running() ? "running\n" : "ended\n") << WindowTree(config.Pid()) << Log();
  ASSERT_TRUE(BringForward(main));
  const std::string rule = AddRuleFromToolbar(main, listWindow, config.Handle());
  ASSERT_FALSE(rule.empty()) << "the toolbar adds a rule\n" << WindowTree(config.Pid());
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRule(config, main, listWindow, rule, editor, caption)) << WindowTree(config.Pid());
  Shot("a-1-editor");

  // The picker aimed at the target fills the rule's criteria from it.
  ASSERT_TRUE(PickWindow(editor, target)) << WindowTree(config.Pid());
  const auto fields = CriterionFieldsOf(editor);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_TRUE(PumpUntil([&] { return WindowText(fields[0]) == ClassOf(target); }, 10000ms)) << WindowText(fields[0]);

  // The rule's buttons: every row switched off but roll-up and stay-on-top, with Space on the
  // chosen row (the rows below the first are reached with the Down key, which scrolls them in).
  ASSERT_TRUE(ShowEditorPage(editor, config.Handle(), 1)) << "the title-bar buttons' page\n" << WindowTree(config.Pid());
  HWND buttonsWindow = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(editor, "SysListView32"))
      if (::IsWindowVisible(l) && ::SendMessageW(l, LVM_GETITEMCOUNT, 0, 0) > 2) buttonsWindow = l;
    return buttonsWindow != nullptr;
  }, 10000ms)) << "the list of the rule's buttons\n" << WindowTree(config.Pid());
  TRemoteList buttons(buttonsWindow, config.Handle());
  const std::set<std::string> wanted{"Roll up window", "Stay on top"};
  ASSERT_TRUE(BringForward(editor));
  ASSERT_TRUE(ChooseRow(buttons, 0));
  for (int row = 0; row < buttons.Count(); ++row) {
    SCOPED_TRACE(buttons.Text(row));
    if (row > 0) {
      ASSERT_TRUE(PumpUntil([&] {
        if (buttons.Selected(row)) return true;
        Keys({VK_DOWN});
        return PumpUntil([&] { return buttons.Selected(row); }, 1000ms);
      }, 10000ms)) << "Down chooses the next row";
    }
    const int want = wanted.count(buttons.Text(row)) ? 2 : 1;
    if (buttons.CheckState(row) == want) continue;
    // Pressed again only when a press changed nothing for a while (a key can be lost under load).
    ASSERT_TRUE(PumpUntil([&] {
      if (buttons.CheckState(row) == want) return true;
      Keys({VK_SPACE});
      return PumpUntil([&] { return buttons.CheckState(row) == want; }, 3000ms);
    }, 15000ms)) << "Space switches the row";
  }
  std::set<std::string> on;
  for (int row = 0; row < buttons.Count(); ++row)
    if (buttons.CheckState(row) == 2) on.insert(buttons.Text(row));
  EXPECT_EQ(on, wanted);
  Shot("a-2-buttons");

  // OK, and Ctrl+S in the main window (again while the file stays as it was: Wine can drop the
  // Ctrl of a chord, see Settle).
  const HWND ok = OkButtonOf(editor);
  ASSERT_TRUE(ok) << WindowTree(config.Pid());
  ASSERT_TRUE(ClickToClose(editor, ok)) << "OK closes the editor";
  ASSERT_TRUE(BringForward(main));
  const std::string before = FConfig.Read("WindowRules.ini");
  ASSERT_TRUE(PumpUntil([&] {
    Keys({VK_CONTROL, 'S'});
    // OK saves and publishes by itself; Ctrl+S then has nothing left to write.
    return PumpUntil([&] { return FConfig.Read("WindowRules.ini") != before || zqtest::PublishedGeneration() != published; }, 5000ms);
  }, 30000ms)) << "the rules were saved\n" << Log();
  ASSERT_TRUE(PumpUntil([&] { return zqtest::PublishedGeneration() != published; }, 20000ms))
      << "the center published the saved rules\n" << Log();
  // The program closes without a question: everything is saved.
  ASSERT_TRUE(CloseProgram(config, main)) << WindowTree(config.Pid());

  // The hook library in the target's process applied the new rule.
  ASSERT_TRUE(WaitForExtender(target)) << "no extender on the target\n" << Log();
  std::optional<TAppliedRule> applied;
  ASSERT_TRUE(PumpUntil([&] { return (applied = AppliedRule(target)) && applied->Name == rule; }, 20000ms))
      << (applied ? applied->Name + ": " + applied->Params : std::string("no rule on the window")) << "\n" << Log();
  // Exactly the two buttons, in the rule's parameters as the library took them...
  const std::vector<std::string> agents = CaptionButtonAgents(applied->Params);
  EXPECT_EQ(agents, (std::vector<std::string>{"WindowRollup", "StayOnTop"}))
      << applied->Params;

  // ...and on the screen: two faces in the title bar, each a run of columns that differ from the
  // bar before the center came, left of the window's own buttons.
  ASSERT_TRUE(zqtest::PlacePointer(kRest));
  std::vector<uint32_t> after;
  std::vector<std::pair<int, int>> faces;
  const int barWidth = titleBar.right - titleBar.left, barHeight = titleBar.bottom - titleBar.top;
  ASSERT_TRUE(PumpUntil([&] {
    ::SetForegroundWindow(target);
    ::RedrawWindow(target, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const auto last = after;
    after = ScreenPixels(titleBar);
    faces = Faces(barBefore, after, barWidth, barHeight);
    return !faces.empty() && after == last;
  }, 30000ms)) << "no buttons drawn\n" << Log();
  Shot("a-3-target");
  ASSERT_EQ(faces.size(), 2u) << "faces in the title bar at " << (faces.empty() ? 0 : faces[0].first) << ".."
                              << (faces.empty() ? 0 : faces.back().second) << " of " << barWidth;
  for (const auto& [left, right] : faces) {
    EXPECT_GT(right - left, 8);
    EXPECT_LE(right - left, ::GetSystemMetrics(SM_CXSIZE) + 12);
  }

  // A click on each face does its action; a second click undoes it. A click that lands while the
  // window is still being activated may be taken by that: clicked again only when nothing happened.
  enum TAction { aNone, aRolledUp, aTopmost };
  const auto seen = [&] {
    if (IsTopmost(target)) return aTopmost;
    if (WindowHeight(target) < height / 2) return aRolledUp;
    return aNone;
  };
  std::set<int> actions;
  for (const auto& [left, right] : faces) {
    const POINT centre{titleBar.left + (left + right) / 2, titleBar.top + barHeight / 2};
    ASSERT_TRUE(PumpUntil([&] {
      ::SetForegroundWindow(target);
      return ::GetAncestor(::WindowFromPoint(centre), GA_ROOT) == target;
    }, 10000ms)) << "another window covers the button";
    TAction action = aNone;
    for (int attempt = 0; attempt < 3 && action == aNone; ++attempt) {
      ASSERT_TRUE(zqtest::ClickAt(centre)) << "the pointer never reached the button";
      PumpUntil([&] { return (action = seen()) != aNone; }, 5000ms);
    }
    Shot(action == aRolledUp ? "a-4-rolled-up" : "a-5-on-top");
    ASSERT_NE(action, aNone) << "the click did nothing\n" << Log();
    actions.insert(action);
    ASSERT_TRUE(zqtest::ClickAt(centre));
    EXPECT_TRUE(PumpUntil([&] { return seen() == aNone; }, 10000ms)) << "a second click did not undo " << action;
    ASSERT_TRUE(zqtest::PlacePointer(kRest));
  }
  EXPECT_EQ(actions, (std::set<int>{aRolledUp, aTopmost}));
  EXPECT_EQ(WindowHeight(target), height);

  center.Kill();
  EXPECT_TRUE(PumpUntil([&] { return !HasExtender(target); }, 30000ms)) << "the extender stays after the center died";
}

// "Exclude this window" from the menu of notepad's rule-settings button: the center has the open
// configuration program show a new exclusion made from notepad in the exclusion editor; OK and
// Ctrl+S save it, the center publishes it, and notepad loses every button, also those of the
// default rule, which gives them to every window that is not excluded.
TEST_F(ConfigButtonsRoadTest, ExcludingNotepadFromItsRuleSettingsMenuTakesAwayItsButtons) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  FConfig.Write("WindowRules.ini", zqtest::RulesFileXml({zqtest::WindowRuleXml("Notepad", "Notepad", {{"RuleSettings", true, {}}})}));
  constexpr char kNotepadVersionKey[] = "Software\\Wine\\AppDefaults\\notepad.exe";
  zqtest::WriteString(HKEY_CURRENT_USER, kNotepadVersionKey, "Version", "win7");
  struct TVersionReset {
    const char* Key;
    ~TVersionReset() { ::RegDeleteKeyA(HKEY_CURRENT_USER, Key); }
  } versionReset{kNotepadVersionKey};
  char system[MAX_PATH] = {};
  ::GetSystemDirectoryA(system, MAX_PATH);
  TProgram notepad(std::string(system) + "\\notepad.exe", "");
  ASSERT_TRUE(notepad.Started());
  HWND target = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(notepad.Pid()))
      if (ClassOf(w) == "Notepad") target = w;
    return target != nullptr;
  }, 20000ms));
  ::SetWindowPos(target, nullptr, 620, 600, 520, 300, SWP_NOZORDER);
  RECT titleBar{};
  std::vector<uint32_t> barBefore;
  ASSERT_NO_FATAL_FAILURE(BarBefore(target, titleBar, barBefore));
  const int barWidth = titleBar.right - titleBar.left, barHeight = titleBar.bottom - titleBar.top;
  // The faces the bar shows once it has settled.
  const auto facesNow = [&](std::vector<std::pair<int, int>>& faces) {
    std::vector<uint32_t> after;
    return PumpUntil([&] {
      ::SetForegroundWindow(target);
      ::RedrawWindow(target, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
      const auto last = after;
      after = ScreenPixels(titleBar);
      faces = Faces(barBefore, after, barWidth, barHeight);
      return after == last;
    }, 30000ms);
  };

  TProgram center(FProgram.File("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; }, 60000ms)) << Log();
  ASSERT_TRUE(WaitForExtender(target)) << "no extender on notepad\n" << Log();
  std::vector<std::pair<int, int>> faces;
  ASSERT_TRUE(PumpUntil([&] { return facesNow(faces) && faces.size() == 1; }, 30000ms))
      << "notepad shows its rule's one button: " << faces.size() << " faces\n" << Log();
  Shot("x-0-notepad");

  // The configuration program open on its main window, as the user keeps it.
  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, rulesList = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, main, rulesList)) << WindowTree(config.Pid());
  // Behind notepad, which it would cover.
  ::SetWindowPos(main, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(BringForward(target));

  // The button's menu (a right click), and its "Exclude this window".
  const POINT button{titleBar.left + (faces[0].first + faces[0].second) / 2, titleBar.top + barHeight / 2};
  const DWORD thread = ::GetWindowThreadProcessId(target, nullptr);
  std::string tried;  // what each try found, for a failure
  ASSERT_TRUE(PumpUntil([&] {
    if (!ShownMenusOf(thread).empty()) return true;
    HWND under = ::WindowFromPoint(button);
    tried += "under " + ClassOf(under) + " '" + WindowText(::GetAncestor(under, GA_ROOT)) + "', foreground '" +
             WindowText(::GetForegroundWindow()) + "'\n";
    // The configuration program may still come forward as it ends its start: a right click that
    // reached it instead opened its own menu, which goes, and notepad comes back over it.
    if (!under || ::GetAncestor(under, GA_ROOT) != target) {
      if (under && ClassOf(under) == "#32768") Keys({VK_ESCAPE});
      BringForward(target);
      ::SetWindowPos(main, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return false;
    }
    ::SetForegroundWindow(target);
    zqtest::PlacePointer(button);
    zqtest::SendMouseAt(MOUSEEVENTF_RIGHTDOWN, button);
    zqtest::SendMouseAt(MOUSEEVENTF_RIGHTUP, button);
    return PumpUntil([&] { return !ShownMenusOf(thread).empty(); }, 2000ms);
  }, 20000ms)) << "the right click shows the button's menu\n" << tried << (Shot("x-1-no-menu"), "") << Log();
  Shot("x-1-menu");
  // Its last item, "Exclude this window" (the configuration program that comes shows it was that).
  ASSERT_TRUE(ChooseMenuItemByKeys(thread, {VK_UP, VK_RETURN})) << "the item is chosen";

  // The configuration program shows the new exclusion in the exclusion editor.
  const DWORD configPid = config.Pid();
  HWND editor = nullptr;
  std::vector<HWND> fields;
  const bool editorShown = PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(configPid)) {
      if (w == main) continue;
      // The exclusion page: its fields and the exclusion list's toolbar (the rule editor, which
      // the window shows first, has no toolbar).
      fields = CriterionFieldsOf(w);
      bool toolbar = false;
      for (HWND t : Descendants(w, "ToolbarWindow32")) toolbar |= ::IsWindowVisible(t) != FALSE;
      if (fields.size() == 3 && toolbar) {
        editor = w;
        return true;
      }
    }
    return false;
  }, 60000ms);
  ASSERT_TRUE(editorShown) << "the exclusion editor\n" << WindowTree(configPid) << Log();
  EXPECT_TRUE(PumpUntil([&] { return WindowText(fields[0]) == "Notepad"; }, 10000ms))
      << "the exclusion takes the matching rule's criteria: " << WindowText(fields[0]);
  HWND exclusions = nullptr;
  for (HWND l : Descendants(editor, "SysListView32"))
    if (::IsWindowVisible(l)) exclusions = l;
  ASSERT_TRUE(exclusions) << WindowTree(configPid);
  TRemoteList rows(exclusions, config.Handle());
  const int added = rows.Row("Notepad");
  ASSERT_GE(added, 0) << ::testing::PrintToString(rows.Texts());
  EXPECT_TRUE(rows.Selected(added)) << "the new exclusion is the one chosen";

  // The editor as it shows the exclusion, against its picture: the window forward, the pointer away.
  ASSERT_TRUE(BringForward(editor));
  MouseAt({0, 0});
  const formstest::TPixels shown = SettledPicture(editor, editor);
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("exclusioneditor"), "exclusioneditor", shown, 24, 0.004), "");
  Shot("x-2-editor");

  // OK, and Ctrl+S in the main window while the file stays as it was (Wine can drop the Ctrl of a
  // chord): the file holds the exclusion and the center publishes it.
  const HWND ok = OkButtonOf(editor);
  ASSERT_TRUE(ok) << WindowTree(configPid);
  const uint32_t published = zqtest::PublishedGeneration();
  const std::string before = FConfig.Read("WindowRules.ini");
  ASSERT_TRUE(ClickToClose(editor, ok)) << "OK closes the editor";
  ASSERT_TRUE(BringForward(main));
  // A file read while the program writes it may be cut short: only a whole new file counts.
  const auto savedAnew = [&] {
    const std::string now = FConfig.Read("WindowRules.ini");
    return now != before && now.find("</BL>") != std::string::npos;
  };
  ASSERT_TRUE(PumpUntil([&] {
    if (savedAnew()) return true;
    Keys({VK_CONTROL, 'S'});
    return PumpUntil(savedAnew, 5000ms);
  }, 30000ms)) << "the exclusion was saved\n" << Log();
  const std::string saved = FConfig.Read("WindowRules.ini");
  EXPECT_EQ(CountOf(saved, "name=\"Notepad\""), 2u) << "the rule and its exclusion\n" << saved;
  ASSERT_TRUE(PumpUntil([&] { return zqtest::PublishedGeneration() != published; }, 20000ms))
      << "the center published the saved rules\n" << Log();

  // Notepad's title bar is as it was before the center came.
  ::SetWindowPos(main, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(BringForward(target));
  ASSERT_TRUE(zqtest::PlacePointer(kRest));
  // Where the button was, the bar shows its own colour (the bar may now be drawn active: it is
  // compared with itself, not with the picture from before).
  const std::pair<int, int> face = faces[0];
  const auto faceGone = [&] {
    ::SetForegroundWindow(target);
    ::RedrawWindow(target, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const std::vector<uint32_t> bar = ScreenPixels(titleBar);
    const uint32_t background = bar[size_t(barHeight / 2) * barWidth + face.first - 4];
    for (int y = barHeight / 2 - 4; y <= barHeight / 2 + 4; ++y)
      // The face's own inside: its outer columns may touch the window's own buttons, which
      // the frame can draw a pixel nearer once the extender has gone.
      for (int x = face.first + 2; x < face.second - 2; ++x)
        if (bar[size_t(y) * barWidth + x] != background) return false;
    return true;
  };
  EXPECT_TRUE(PumpUntil(faceGone, 30000ms)) << "the rule-settings button stays on notepad\n" << Log();
  Shot("x-3-excluded");
  EXPECT_FALSE(AppliedRule(target)) << "no rule applies to an excluded window";
}

// The user leaves the new rule only its transparency button, chooses that button in the list and
// moves its level to 50 on the slider below, and saves; a click on the button in the window's
// title bar makes the window exactly as transparent as that.
TEST_F(ConfigButtonsRoadTest, ATransparencyLevelSetOnTheSliderIsWhatTheButtonGives) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targetProcess("ButtonsRoadTarget");
  const HWND target = ShownTarget();
  ASSERT_TRUE(target);
  RECT titleBar{};
  std::vector<uint32_t> barBefore;
  ASSERT_NO_FATAL_FAILURE(BarBefore(target, titleBar, barBefore));
  std::optional<TProgram> center;
  ASSERT_NO_FATAL_FAILURE(StartCenter(center));
  const uint32_t published = zqtest::PublishedGeneration();

  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, editor = nullptr;
  std::string rule;
  ASSERT_NO_FATAL_FAILURE(NewRuleFor(config, target, main, editor, rule));
  HWND listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowButtonsPage(config, editor, listWindow));
  TRemoteList buttons(listWindow, config.Handle());
  ASSERT_TRUE(CheckRows(buttons, [](const std::string& text) { return text == "Transparency"; }));
  ASSERT_TRUE(ChooseRowByKeys(buttons, buttons.Row("Transparency")));
  // The chosen button's settings: the level's slider, from 0 to 100 in steps of ten.
  HWND slider = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND t : Descendants(editor, "msctls_trackbar32"))
      if (::IsWindowVisible(t)) slider = t;
    return slider != nullptr;
  }, 10000ms)) << "the transparency button's slider\n" << WindowTree(config.Pid());
  EXPECT_EQ(::SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 0);
  EXPECT_EQ(::SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(::SendMessageW(slider, TBM_GETPOS, 0, 0), 25) << "the template's level";
  ASSERT_TRUE(SetTrackBar(slider, config.Handle(), 50));
  Shot("b-1-level");
  ASSERT_NO_FATAL_FAILURE(SaveAndClose(config, main, editor, published));
  EXPECT_NE(FConfig.Read("WindowRules.ini").find("<param name=\"transparency_level\">50</param>"), std::string::npos);

  std::optional<TAppliedRule> applied;
  ASSERT_NO_FATAL_FAILURE(WaitForRule(target, rule, applied));
  ASSERT_EQ(CaptionButtonAgents(applied->Params), std::vector<std::string>{"TransparentWindow"}) << applied->Params;
  EXPECT_NE(applied->Params.find("\\transparency_level=50"), std::string::npos) << applied->Params;

  // The one face in the title bar: the columns that differ from the bar before the center came.
  const int barWidth = titleBar.right - titleBar.left, barHeight = titleBar.bottom - titleBar.top;
  std::vector<uint32_t> after;
  int left = -1, right = -1;
  ASSERT_TRUE(PumpUntil([&] {
    ::SetForegroundWindow(target);
    ::RedrawWindow(target, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const auto last = after;
    after = ScreenPixels(titleBar);
    left = right = -1;
    for (int x = 0; x < barWidth; ++x)
      for (int y = 0; y < barHeight; ++y)
        if (after[size_t(y) * barWidth + x] != barBefore[size_t(y) * barWidth + x]) {
          if (left < 0) left = x;
          right = x + 1;
          break;
        }
    return left >= 0 && after == last;
  }, 30000ms)) << "no button drawn\n" << Log();
  EXPECT_LE(right - left, ::GetSystemMetrics(SM_CXSIZE) + 12) << "one face";
  const auto opaque = [&] {
    BYTE level = 255;
    DWORD flags = 0;
    return !::GetLayeredWindowAttributes(target, nullptr, &level, &flags) || !(flags & LWA_ALPHA) || level == 255;
  };
  ASSERT_TRUE(opaque()) << "the window starts opaque";
  BYTE alpha = 255;
  const BYTE wanted = TransparencyToAlpha(50);
  const auto reached = [&] {
    DWORD flags = 0;
    return ::GetLayeredWindowAttributes(target, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) && alpha == wanted;
  };
  ASSERT_TRUE(zqtest::PlacePointer(kRest));
  const POINT centre{titleBar.left + (left + right) / 2, titleBar.top + barHeight / 2};
  // A click that lands while the window is still being activated may be taken by that: clicked
  // again only when nothing happened.
  bool clicked = false;
  for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
    ::SetForegroundWindow(target);
    ASSERT_TRUE(zqtest::ClickAt(centre)) << "the pointer never reached the button";
    clicked = PumpUntil([&] { return !opaque(); }, 5000ms);
  }
  ASSERT_TRUE(clicked) << "the click on the button did nothing\n" << Log();
  EXPECT_TRUE(PumpUntil(reached, 10000ms)) << "alpha " << int(alpha) << ", wanted " << int(wanted);
  Shot("b-2-transparent");
}

// A combination made on its page (stay on top, roll up and transparency) and saved; a new rule
// for the target keeps none of its own buttons and gets a button of the kind "Combination of
// actions" added under the list, whose actions are taken from the combination with the button in
// its settings. Saved, the rule's one button in the target's title bar runs all three actions
// with one click.
TEST_F(ConfigButtonsRoadTest, AButtonOfACombinationMadeInTheProgramRunsAllItsActions) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targetProcess("ButtonsRoadTarget");
  const HWND target = ShownTarget();
  ASSERT_TRUE(target);
  const int height = WindowHeight(target);
  RECT titleBar{};
  std::vector<uint32_t> barBefore;
  ASSERT_NO_FATAL_FAILURE(BarBefore(target, titleBar, barBefore));
  std::optional<TProgram> center;
  ASSERT_NO_FATAL_FAILURE(StartCenter(center));

  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, rules = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, main, rules)) << WindowTree(config.Pid()) << Log();
  ASSERT_TRUE(BringForward(main));
  // The combination, on its page, saved.
  ASSERT_TRUE(ChooseNode(main, config.Handle(), "Combinations of actions")) << WindowTree(config.Pid());
  HWND addCombination = nullptr, addAction = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    addCombination = ShownWithText(main, "Add a combination");
    addAction = ShownWithText(main, "Add action");
    return addCombination && addAction;
  }, 10000ms)) << WindowTree(config.Pid());
  std::vector<HWND> lists;
  ASSERT_TRUE(PumpUntil([&] {
    lists.clear();
    for (HWND l : Descendants(main, "SysListView32"))
      if (::IsWindowVisible(l)) lists.push_back(l);
    std::sort(lists.begin(), lists.end(), [](HWND a, HWND b) { return ScreenRectOf(a).top < ScreenRectOf(b).top; });
    return lists.size() == 2;
  }, 10000ms));
  TRemoteList combinations(lists[0], config.Handle()), steps(lists[1], config.Handle());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(addCombination); }, [&] { return combinations.Count() == 1; }));
  ASSERT_TRUE(ChooseRow(combinations, 0));
  HWND kind = nullptr;
  for (HWND c : Descendants(main, "ComboBox"))
    if (::IsWindowVisible(c) && ScreenRectOf(c).left >= ScreenRectOf(lists[1]).right &&
        ScreenRectOf(c).bottom <= ScreenRectOf(addAction).top)
      kind = c;
  ASSERT_TRUE(kind) << WindowTree(config.Pid());
  int added = 0;
  for (const char* action : {"Stay on top", "Roll up window", "Transparency"}) {
    ASSERT_TRUE(ChooseInCombo(kind, action)) << action;
    ++added;
    ASSERT_TRUE(ClickUntil([&] { return CentreOf(addAction); }, [&] { return steps.Count() == added; })) << action;
  }
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(PumpUntil([&] {
    if (FConfig.Read("options.ini").find("TRANSPARENTON") != std::string::npos) return true;
    Keys({VK_CONTROL, 'S'});
    return PumpUntil([&] { return FConfig.Read("options.ini").find("TRANSPARENTON") != std::string::npos; }, 5000ms);
  }, 30000ms)) << "the combination was saved\n" << FConfig.Read("options.ini");
  const uint32_t published = zqtest::PublishedGeneration();

  // The rule: a new one for the target, none of its own buttons kept, a combination's added.
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(ChooseNode(main, config.Handle(), "Window rules")) << WindowTree(config.Pid());
  const std::string rule = AddRuleFromToolbar(main, rules, config.Handle());
  ASSERT_FALSE(rule.empty()) << WindowTree(config.Pid());
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRule(config, main, rules, rule, editor, caption)) << WindowTree(config.Pid());
  ASSERT_TRUE(PickWindow(editor, target)) << WindowTree(config.Pid());
  HWND listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowButtonsPage(config, editor, listWindow));
  TRemoteList buttons(listWindow, config.Handle());
  ASSERT_TRUE(CheckRows(buttons, [](const std::string&) { return false; }));
  // The list's toolbar: Add drops down the kinds of button the options know, a separator has an
  // item of its own. The combination is the last kind of the menu.
  HWND buttonsBar = nullptr;
  for (HWND t : Descendants(editor, "ToolbarWindow32"))
    if (::IsWindowVisible(t))
      for (const auto& b : ToolButtons(t, config.Handle()))
        if (b.Text == "Add separator") buttonsBar = t;
  ASSERT_TRUE(buttonsBar) << WindowTree(config.Pid());
  std::vector<std::string> barTexts;
  POINT addAt{};
  for (const auto& b : ToolButtons(buttonsBar, config.Handle())) {
    barTexts.push_back(b.Separator ? "|" : b.Text);
    if (b.Text == "Add") addAt = b.Centre;
  }
  EXPECT_EQ(barTexts, (std::vector<std::string>{"Add", "Add separator", "|", "Remove", "Move up", "Move down"}));
  const DWORD thread = ::GetWindowThreadProcessId(editor, nullptr);
  const int before = buttons.Count();
  ASSERT_TRUE(ClickUntil([&] { return addAt; }, [&] { return !ShownMenusOf(thread).empty(); }))
      << "Add drops its menu down\n" << WindowTree(config.Pid());
  const HWND menu = ShownMenusOf(thread).back();
  const RECT m = ScreenRectOf(menu);
  EXPECT_GE(m.top, ScreenRectOf(buttonsBar).top) << "the menu drops down under the button";
  // Seven kinds of the same height: the last one's middle, clicked.
  const int itemHeight = (m.bottom - m.top - 4) / 7;
  Click({(m.left + m.right) / 2, m.bottom - 2 - itemHeight / 2});
  ASSERT_TRUE(PumpUntil([&] { return buttons.Count() == before + 1; }, 10000ms))
      << buttons.Count() << " rows, " << before << " before\n" << WindowTree(config.Pid());
  const int row = buttons.Row("Combination of actions");
  ASSERT_GE(row, 0) << ::testing::PrintToString(buttons.Texts());
  ::SendMessageW(listWindow, LVM_ENSUREVISIBLE, row, FALSE);
  ASSERT_TRUE(ChooseRow(buttons, row));
  EXPECT_EQ(buttons.CheckState(row), 2) << "a new button is switched on";
  HWND take = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (take = ShownWithText(editor, "Take the actions of a combination...")) != nullptr; },
                        10000ms))
      << WindowTree(config.Pid());
  // The button's actions: the list right of the button (the skin's preview list lies below it).
  const auto takenList = [](HWND editor, HWND listWindow, HWND take) {
    HWND taken = nullptr;
    for (HWND l : Descendants(editor, "SysListView32"))
      if (::IsWindowVisible(l) && l != listWindow && ScreenRectOf(l).top >= ScreenRectOf(listWindow).bottom &&
          ScreenRectOf(l).left >= ScreenRectOf(take).right && ScreenRectOf(l).top <= ScreenRectOf(take).top)
        taken = l;
    return taken;
  };
  HWND taken = takenList(editor, listWindow, take);
  ASSERT_TRUE(taken) << WindowTree(config.Pid());
  TRemoteList takenSteps(taken, config.Handle());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(take); }, [&] { return takenSteps.Count() == 3; }))
      << WindowTree(config.Pid());
  EXPECT_EQ(takenSteps.Texts(), (std::vector<std::string>{"Stay on top", "Roll up window", "Transparency"}));
  ASSERT_TRUE(zqtest::PlacePointer(kRest));
  Shot("c-1-combination-button");
  ASSERT_NO_FATAL_FAILURE(SaveAndClose(config, main, editor, published));

  std::optional<TAppliedRule> applied;
  ASSERT_NO_FATAL_FAILURE(WaitForRule(target, rule, applied));
  EXPECT_NE(applied->Params.find("\\combo_agent={"), std::string::npos) << applied->Params;

  // The one face in the title bar, clicked once.
  const int barHeight = titleBar.bottom - titleBar.top;
  const std::vector<std::pair<int, int>> faces = DrawnFaces(target, titleBar, barBefore);
  ASSERT_FALSE(faces.empty()) << "no button drawn\n" << Log();
  ASSERT_EQ(faces.size(), 1u);
  const BYTE wanted = TransparencyToAlpha(25);
  const auto alphaIs = [&] {
    BYTE alpha = 255;
    DWORD flags = 0;
    return ::GetLayeredWindowAttributes(target, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) && alpha == wanted;
  };
  const auto allThree = [&] { return IsTopmost(target) && WindowHeight(target) < height / 2 && alphaIs(); };
  const POINT centre{titleBar.left + (faces[0].first + faces[0].second) / 2, titleBar.top + barHeight / 2};
  bool clicked = false;
  for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
    ::SetForegroundWindow(target);
    ASSERT_TRUE(zqtest::ClickAt(centre)) << "the pointer never reached the button";
    clicked = PumpUntil([&] { return IsTopmost(target) || WindowHeight(target) < height / 2; }, 5000ms);
  }
  ASSERT_TRUE(clicked) << "the click on the button did nothing\n" << Log();
  EXPECT_TRUE(PumpUntil(allThree, 10000ms)) << "on top " << IsTopmost(target) << ", height " << WindowHeight(target)
                                            << ", transparent " << alphaIs() << "\n" << Log();
  Shot("c-2-combination-run");

  // The program opened again: the rule's button lists each of its actions by name (the steps
  // without settings of their own came back as empty rows).
  TProgram again(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(again.Started());
  ASSERT_TRUE(WaitForMainWindow(again, main, rules)) << WindowTree(again.Pid());
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(OpenRule(again, main, rules, rule, editor, caption)) << WindowTree(again.Pid());
  ASSERT_NO_FATAL_FAILURE(ShowButtonsPage(again, editor, listWindow));
  TRemoteList buttonsAgain(listWindow, again.Handle());
  const int rowAgain = buttonsAgain.Row("Combination of actions");
  ASSERT_GE(rowAgain, 0) << ::testing::PrintToString(buttonsAgain.Texts());
  ::SendMessageW(listWindow, LVM_ENSUREVISIBLE, rowAgain, FALSE);
  ASSERT_TRUE(ChooseRow(buttonsAgain, rowAgain)) << WindowTree(again.Pid());
  ASSERT_TRUE(PumpUntil([&] { return (take = ShownWithText(editor, "Take the actions of a combination...")) != nullptr; },
                        10000ms))
      << WindowTree(again.Pid());
  HWND takenAgain = takenList(editor, listWindow, take);
  ASSERT_TRUE(takenAgain) << WindowTree(again.Pid());
  TRemoteList stepsAgain(takenAgain, again.Handle());
  EXPECT_TRUE(PumpUntil([&] {
    return stepsAgain.Texts() == std::vector<std::string>{"Stay on top", "Roll up window", "Transparency"};
  }, 10000ms)) << ::testing::PrintToString(stepsAgain.Texts());
  ASSERT_TRUE(zqtest::PlacePointer(kRest));
  Shot("c-3-combination-button-opened-again");
  ::PostMessageW(editor, WM_CLOSE, 0, 0);
  ASSERT_TRUE(CloseProgram(again, main)) << WindowTree(again.Pid());
}

// The user gives the new rule the automatic action "Stay on top" on its page of automatic
// actions and saves; a window of the rule that opens afterwards is top-most at once.
TEST_F(ConfigButtonsRoadTest, AnAutomaticStayOnTopMakesANewWindowTopmost) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targetProcess("ButtonsRoadTarget");
  const HWND target = ShownTarget();
  ASSERT_TRUE(target);
  std::optional<TProgram> center;
  ASSERT_NO_FATAL_FAILURE(StartCenter(center));
  const uint32_t published = zqtest::PublishedGeneration();

  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, editor = nullptr;
  std::string rule;
  ASSERT_NO_FATAL_FAILURE(NewRuleFor(config, target, main, editor, rule));
  ASSERT_TRUE(ShowEditorPage(editor, config.Handle(), 2)) << "the automatic actions' page";
  HWND listWindow = ShownListOf(editor, 10);
  ASSERT_TRUE(listWindow) << WindowTree(config.Pid());
  TRemoteList actions(listWindow, config.Handle());
  const int row = actions.Row("Stay on top");
  ASSERT_GE(row, 0) << "the automatic actions name their action";
  EXPECT_EQ(actions.CheckState(row), 1) << "nothing runs on a new window unasked";
  ASSERT_TRUE(ChooseRow(actions, 0));
  ASSERT_TRUE(ChooseRowByKeys(actions, row));
  ASSERT_TRUE(PumpUntil([&] {
    if (actions.CheckState(row) == 2) return true;
    Keys({VK_SPACE});
    return PumpUntil([&] { return actions.CheckState(row) == 2; }, 3000ms);
  }, 15000ms)) << "Space checks the row";
  Shot("c-1-automatic");
  ASSERT_NO_FATAL_FAILURE(SaveAndClose(config, main, editor, published));

  // A new window of the rule's class, in a process of its own.
  zqtest::ChildProcess secondProcess("ButtonsRoadTarget");
  HWND second = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w = ::FindWindowExA(nullptr, nullptr, kTargetClass, nullptr); w && !second;
         w = ::FindWindowExA(nullptr, w, kTargetClass, nullptr))
      if (w != target && ::IsWindowVisible(w)) second = w;
    return second != nullptr;
  }, 20000ms));
  std::optional<TAppliedRule> applied;
  ASSERT_NO_FATAL_FAILURE(WaitForRule(second, rule, applied));
  EXPECT_NE(applied->Params.find("STAYONTOPON"), std::string::npos) << applied->Params;
  EXPECT_TRUE(PumpUntil([&] { return IsTopmost(second); }, 20000ms)) << "the new window is not top-most\n" << Log();
  Shot("c-2-topmost");
}

// The user keeps only "Stay on top" in the new rule's window menu and saves; notepad's system menu,
// opened with Alt+Space, then holds one item and a separator more than before, and choosing that
// item makes notepad top-most.
TEST_F(ConfigButtonsRoadTest, AnItemKeptInTheWindowMenuShowsInNotepadsSystemMenuAndRuns) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  constexpr char kNotepadVersionKey[] = "Software\\Wine\\AppDefaults\\notepad.exe";
  zqtest::WriteString(HKEY_CURRENT_USER, kNotepadVersionKey, "Version", "win7");
  struct TVersionReset {
    const char* Key;
    ~TVersionReset() { ::RegDeleteKeyA(HKEY_CURRENT_USER, Key); }
  } versionReset{kNotepadVersionKey};
  char system[MAX_PATH] = {};
  ::GetSystemDirectoryA(system, MAX_PATH);
  TProgram notepad(std::string(system) + "\\notepad.exe", "");
  ASSERT_TRUE(notepad.Started());
  HWND target = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(notepad.Pid()))
      if (ClassOf(w) == "Notepad") target = w;
    return target != nullptr;
  }, 20000ms));
  ::SetWindowPos(target, nullptr, 620, 600, 520, 300, SWP_NOZORDER);
  const DWORD thread = ::GetWindowThreadProcessId(target, nullptr);
  // The system menu opened by Alt+Space: its height on the screen (Wine tells no other process
  // about a menu's items), then closed with Escape.
  const auto menuHeight = [&](const std::string& shot) {
    int height = 0;
    EXPECT_TRUE(PumpUntil([&] {
      if (!BringForward(target)) return false;
      Keys({VK_MENU, VK_SPACE});
      return PumpUntil([&] { return !ShownMenusOf(thread).empty(); }, 3000ms);
    }, 20000ms)) << "Alt+Space opens the system menu";
    const auto menus = ShownMenusOf(thread);
    if (!menus.empty()) height = zqtest::WindowHeight(menus.back());
    if (!shot.empty()) Shot(shot);
    return height;
  };
  const auto closeMenus = [&] {
    return PumpUntil([&] {
      if (ShownMenusOf(thread).empty()) return true;
      Keys({VK_ESCAPE});
      return PumpUntil([&] { return ShownMenusOf(thread).empty(); }, 1000ms);
    }, 10000ms);
  };
  const int before = menuHeight("");
  ASSERT_GT(before, 0);
  ASSERT_TRUE(closeMenus());
  EXPECT_FALSE(IsTopmost(target));
  // Known difference: Wine keeps the X pointer grabbed for notepad after its menu was closed by a
  // key, and the next press of the real mouse goes to notepad, which ends the grab. That press is
  // spent here, in notepad's own text, so that the picker's press below reaches the program.
  ASSERT_TRUE(zqtest::x::Click(CentreOf(target)));

  std::optional<TProgram> center;
  ASSERT_NO_FATAL_FAILURE(StartCenter(center));
  const uint32_t published = zqtest::PublishedGeneration();
  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, editor = nullptr;
  std::string rule;
  ASSERT_NO_FATAL_FAILURE(NewRuleFor(config, target, main, editor, rule));
  // No title-bar buttons: the title bar keeps notepad's own.
  HWND buttonsWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowButtonsPage(config, editor, buttonsWindow));
  ASSERT_TRUE(CheckRows(TRemoteList(buttonsWindow, config.Handle()), [](const std::string&) { return false; }));
  ASSERT_TRUE(ShowEditorPage(editor, config.Handle(), 3)) << "the window menu's page";
  HWND listWindow = ShownListOf(editor, 5);
  ASSERT_TRUE(listWindow) << WindowTree(config.Pid());
  TRemoteList items(listWindow, config.Handle());
  ASSERT_GE(items.Row("Stay on top"), 0) << "the window menu's items name their action";
  ASSERT_TRUE(CheckRows(items, [](const std::string& text) { return text == "Stay on top"; }));
  Shot("d-1-window-menu");
  ASSERT_NO_FATAL_FAILURE(SaveAndClose(config, main, editor, published));
  std::optional<TAppliedRule> applied;
  ASSERT_NO_FATAL_FAILURE(WaitForRule(target, rule, applied));
  EXPECT_NE(applied->Params.find("WINDOWMENUTRIGGER"), std::string::npos) << applied->Params;

  // The menu grows by the item and the separator above it.
  const int after = menuHeight("d-2-system-menu");
  EXPECT_GT(after, before + ::GetSystemMetrics(SM_CYMENUSIZE) / 2) << "before " << before << ", after " << after;
  // The items go in at the menu's first separator, below Restore, Move, Size, Minimize and Maximize:
  // first the rule-settings menu's "Window settings" (its trigger comes later and inserts on top),
  // then the item kept. Home, six times Down, Enter.
  Keys({VK_HOME});
  for (int step = 0; step < 6; ++step) Keys({VK_DOWN});
  Shot("d-3-item-chosen");
  Keys({VK_RETURN});
  ASSERT_TRUE(PumpUntil([&] { return ShownMenusOf(thread).empty(); }, 10000ms));
  EXPECT_TRUE(PumpUntil([&] { return IsTopmost(target); }, 10000ms)) << "the item did not run\n" << Log();
  Shot("d-4-topmost");
}

// A rule whose name and caption pattern hold characters beyond the ANSI code page, typed into the
// editor's fields (pasted, as a user of an input method does): the list, the editor's title and
// WindowRules.ini keep every character, the center publishes the rule under its whole name, and of
// two windows of one class only the one whose title the pattern matches gets the rule's buttons.
TEST_F(ConfigButtonsRoadTest, ARuleNamedAndMatchedBeyondTheCodePageReachesOnlyItsWindow) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targets("UnicodeRoadTargets");
  HWND tokyo = nullptr, osaka = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    tokyo = UnicodeTarget(kTokyo + L" - Notepad");
    osaka = UnicodeTarget(kOsaka + L" - Notepad");
    return tokyo && osaka;
  }, 20000ms));
  std::optional<TProgram> center;
  ASSERT_NO_FATAL_FAILURE(StartCenter(center));
  const uint32_t published = zqtest::PublishedGeneration();

  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, editor = nullptr;
  std::string rule;
  ASSERT_NO_FATAL_FAILURE(NewRuleFor(config, tokyo, main, editor, rule));

  // The name typed over the new rule's name in the editor's name field.
  const std::wstring name = L"Notepad " + kTokyo + L" rule", pattern = L".*" + kTokyo + L".*";
  const auto fields = CriterionFieldsOf(editor);
  ASSERT_EQ(fields.size(), 3u);
  HWND nameField = nullptr;
  for (HWND e : Descendants(editor, "Edit"))
    if (::IsWindowVisible(e) && std::find(fields.begin(), fields.end(), e) == fields.end() && WindowText(e) == rule)
      nameField = e;
  ASSERT_TRUE(nameField) << "the name field shows the rule's name\n" << WindowTree(config.Pid());
  ASSERT_TRUE(BringForward(editor));
  Click(CentreOf(nameField));
  ASSERT_TRUE(PasteWideOver(nameField, name)) << WindowText(nameField);

  // The caption switched on, compared as a regular expression, and the pattern typed.
  const HWND captionSwitch = SwitchOfRow(fields[2]), captionMode = ModeOfRow(fields[2]);
  ASSERT_TRUE(captionSwitch && captionMode) << WindowTree(config.Pid());
  EXPECT_EQ(WideText(fields[2]), kTokyo + L" - Notepad") << "the picker takes the title whole";
  ASSERT_TRUE(PumpUntil([&] {
    if (Checked(captionSwitch)) return true;
    BringForward(editor);
    Click(CentreOf(captionSwitch));
    return PumpUntil([&] { return Checked(captionSwitch); }, 2000ms);
  }, 15000ms)) << "the click switches the caption on";
  ASSERT_TRUE(PumpUntil([&] {
    if (::SendMessageW(captionMode, CB_GETCURSEL, 0, 0) == 2) return true;
    Click(CentreOf(captionMode));
    Keys({VK_END});
    Keys({VK_RETURN});
    return PumpUntil([&] { return ::SendMessageW(captionMode, CB_GETCURSEL, 0, 0) == 2; }, 2000ms);
  }, 15000ms)) << "the caption is compared as a regular expression";
  Click(CentreOf(fields[2]));
  ASSERT_TRUE(PasteWideOver(fields[2], pattern)) << WindowText(fields[2]);
  // The editor's title follows the name once the field hands it on (on leaving the field).
  Click(CentreOf(fields[0]));
  EXPECT_TRUE(PumpUntil([&] { return WideText(editor).find(name) != std::wstring::npos; }, 10000ms))
      << "the editor's title: " << WindowText(editor);
  Shot("e-1-unicode-editor");

  ASSERT_NO_FATAL_FAILURE(SaveAndClose(config, main, editor, published));
  const std::string saved = FConfig.Read("WindowRules.ini");
  EXPECT_NE(saved.find("name=\"Notepad &#26481;&#20140; rule\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<param name=\"criterion_text\">.*&#26481;&#20140;.*</param>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("??"), std::string::npos) << "no character became \"?\"";

  // The center published the rule under its whole name (its key keeps what the code page cannot
  // hold as references), and the hook library in the targets' process applied it to Tokyo alone.
  std::optional<TAppliedRule> applied;
  ASSERT_NO_FATAL_FAILURE(WaitForRule(tokyo, "Notepad &#26481;&#20140; rule", applied));
  EXPECT_FALSE(CaptionButtonAgents(applied->Params).empty()) << applied->Params;
  // Both windows were weighed against the same image; the other one stays without the rule.
  EXPECT_FALSE(PumpUntil([&] { return AppliedRule(osaka).has_value(); }, 3000ms))
      << AppliedRule(osaka)->Name << ": the pattern was widened";

  // The list shows the name whole after a new start of the program.
  TProgram again(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(again.Started());
  HWND listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(again, main, listWindow)) << WindowTree(again.Pid());
  TRemoteList list(listWindow, again.Handle());
  EXPECT_TRUE(PumpUntil([&] {
    for (int row = 0; row < list.Count(); ++row)
      if (list.WideText(row) == name) return true;
    return false;
  }, 10000ms)) << ::testing::PrintToString(list.Texts());
  Shot("e-2-unicode-list");
  ASSERT_TRUE(CloseProgram(again, main)) << WindowTree(again.Pid());
}

// A window titled beyond the code page, chosen from the window list ("List..." beside the picker):
// the list shows the title whole and the caption criterion takes it whole. Saved, the rule reaches
// that window (its title bar shows the rule's buttons) and not the other one, whose title reads the
// same in ANSI ("???????.txt - Notepad").
TEST_F(ConfigButtonsRoadTest, ATitleChosenFromTheWindowListMatchesItsWindowAndNotOneAlikeInAnsi) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  zqtest::ChildProcess targets("CyrillicRoadTargets");
  HWND note = nullptr, memo = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    note = UnicodeTarget(kNoteTitle);
    memo = UnicodeTarget(kMemoTitle);
    return note && memo;
  }, 20000ms));
  RECT titleBar{};
  std::vector<uint32_t> barBefore;
  ASSERT_NO_FATAL_FAILURE(BarBefore(note, titleBar, barBefore));
  std::optional<TProgram> center;
  ASSERT_NO_FATAL_FAILURE(StartCenter(center));
  const uint32_t published = zqtest::PublishedGeneration();

  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(WaitForMainWindow(config, main, listWindow)) << WindowTree(config.Pid()) << Log();
  ASSERT_TRUE(BringForward(main));
  const std::string rule = AddRuleFromToolbar(main, listWindow, config.Handle());
  ASSERT_FALSE(rule.empty()) << "the toolbar adds a rule\n" << WindowTree(config.Pid());
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRule(config, main, listWindow, rule, editor, caption)) << WindowTree(config.Pid());

  // "List...", the note's row, OK.
  HWND listButton = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (listButton = ShownWithText(editor, "List...")) != nullptr; }, 10000ms))
      << WindowTree(config.Pid());
  ASSERT_TRUE(BringForward(editor));
  HWND form = nullptr;
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(listButton); }, [&] {
    for (HWND w : VisibleTopLevelWindowsOf(config.Pid()))
      if (WindowText(w) == "Select window") form = w;
    return form != nullptr;
  })) << WindowTree(config.Pid());
  HWND windows = nullptr;
  int row = -1;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(form, "SysListView32")) {
      const TRemoteList rows(l, config.Handle());
      for (int r = 0; ::IsWindowVisible(l) && r < rows.Count(); ++r)
        if (rows.WideText(r) == kNoteTitle) windows = l, row = r;
    }
    return windows != nullptr;
  }, 10000ms)) << "the list shows the title whole\n" << WindowTree(config.Pid());
  const TRemoteList rows(windows, config.Handle());
  ASSERT_TRUE(ChooseRow(rows, row));
  MouseAt({0, 0});
  Shot("f-1-window-list-beyond-the-code-page");
  HWND ok = nullptr;
  for (HWND b : Descendants(form, "Button"))
    if (::IsWindowVisible(b) && WindowText(b) == "OK") ok = b;
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(ok); }, [&] { return !::IsWindow(form) || !::IsWindowVisible(form); }));
  const auto fields = CriterionFieldsOf(editor);
  ASSERT_EQ(fields.size(), 3u) << WindowTree(config.Pid());
  EXPECT_TRUE(PumpUntil([&] { return WideText(fields[2]) == kNoteTitle; }, 10000ms))
      << "the caption takes the title whole: " << WindowText(fields[2]);
  // The caption criterion switched on (a new one starts off), compared whole.
  const HWND captionSwitch = SwitchOfRow(fields[2]);
  ASSERT_TRUE(captionSwitch) << WindowTree(config.Pid());
  ASSERT_TRUE(PumpUntil([&] {
    if (Checked(captionSwitch)) return true;
    BringForward(editor);
    Click(CentreOf(captionSwitch));
    return PumpUntil([&] { return Checked(captionSwitch); }, 2000ms);
  }, 15000ms)) << "the click switches the caption on";
  Shot("f-2-caption-from-the-list");

  ASSERT_NO_FATAL_FAILURE(SaveAndClose(config, main, editor, published));
  const std::string saved = FConfig.Read("WindowRules.ini");
  EXPECT_NE(saved.find(">&#1047;&#1072;&#1084;&#1077;&#1090;&#1082;&#1072;.txt - Notepad<"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("??"), std::string::npos) << "no character became \"?\"";

  std::optional<TAppliedRule> applied;
  ASSERT_NO_FATAL_FAILURE(WaitForRule(note, rule, applied));
  EXPECT_FALSE(DrawnFaces(note, titleBar, barBefore).empty()) << "the rule's buttons on its window\n" << Log();
  ASSERT_TRUE(zqtest::PlacePointer(kRest));
  Shot("f-3-buttons-on-the-chosen-window");
  EXPECT_FALSE(PumpUntil([&] { return AppliedRule(memo).has_value(); }, 3000ms))
      << AppliedRule(memo)->Name << ": matched through \"?\"";
}

// A program-start panel's fields left of its "Shortcuts..." button, top to bottom: program,
// parameters, folder (its labels are drawn on the panel and have no window to find them by).
std::vector<HWND> ProgramStartFields(HWND take) {
  std::vector<HWND> fields;
  for (HWND e : Descendants(::GetParent(take), "Edit"))
    if (::IsWindowVisible(e) && ScreenRectOf(e).right <= ScreenRectOf(take).left) fields.push_back(e);
  std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) { return ScreenRectOf(a).top < ScreenRectOf(b).top; });
  return fields;
}

// Two shortcuts of the user's in the options (their texts stored as hexadecimal, as the program
// keeps them): the user gives the new rule's "Start program" button the second one through the
// button's "Shortcuts..." menu, opened with the mouse; the panel shows the shortcut's program,
// parameters and folder as texts, the saved rule holds them, and a click on the button in the
// live window's title bar starts that program (this test program, which opens a second target).
TEST_F(ConfigButtonsRoadTest, AShortcutTakenFromTheMenuIsWhatTheStartProgramButtonStarts) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  const std::string self = zqtest::ThisProgramPath(), folder = self.substr(0, self.find_last_of('\\'));
  const std::string params = "--zq-child=ButtonsRoadTarget";
  FConfig.Write("options.ini", R"(<?xml version="1.0" encoding="utf-8"?>
<Options version="8.14.6">
  <content>
    <Options name="ShellExecute" type="SHELLEXECUTEOPTIONS">
      <content>
        <object name="Morning notes" type="SHELLEXECUTEOPTIONSITEM"><params>
          <param name="filename">)" + StrToHex("notepad.exe") + R"(</param></params></object>
        <object name="Second target" type="SHELLEXECUTEOPTIONSITEM"><params>
          <param name="filename">)" + StrToHex(self) + R"(</param>
          <param name="params">)" + StrToHex(params) + R"(</param>
          <param name="path">)" + StrToHex(folder) + R"(</param>
          <param name="show_command">1</param><param name="verb">open</param></params></object>
      </content>
    </Options>
  </content>
</Options>
)");
  zqtest::ChildProcess targetProcess("ButtonsRoadTarget");
  const HWND target = ShownTarget();
  ASSERT_TRUE(target);
  RECT titleBar{};
  std::vector<uint32_t> barBefore;
  ASSERT_NO_FATAL_FAILURE(BarBefore(target, titleBar, barBefore));
  std::optional<TProgram> center;
  ASSERT_NO_FATAL_FAILURE(StartCenter(center));
  const uint32_t published = zqtest::PublishedGeneration();

  TProgram config(FProgram.File("ZelquarConfig.exe"), "");
  ASSERT_TRUE(config.Started());
  HWND main = nullptr, editor = nullptr;
  std::string rule;
  ASSERT_NO_FATAL_FAILURE(NewRuleFor(config, target, main, editor, rule));
  HWND listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(ShowButtonsPage(config, editor, listWindow));
  TRemoteList buttons(listWindow, config.Handle());
  ASSERT_GE(buttons.Row("Start program"), 0) << ::testing::PrintToString(buttons.Texts());
  ASSERT_TRUE(CheckRows(buttons, [](const std::string& text) { return text == "Start program"; }));
  ASSERT_TRUE(ChooseRowByKeys(buttons, buttons.Row("Start program")));

  // The button's panel, its "Shortcuts..." button clicked: a menu of the two names.
  HWND take = nullptr;
  std::vector<HWND> fields;
  ASSERT_TRUE(PumpUntil([&] {
    take = ShownWithText(editor, "Shortcuts...");
    if (take) fields = ProgramStartFields(take);
    return fields.size() == 3;
  }, 10000ms)) << WindowTree(config.Pid());
  const HWND file = fields[0], arguments = fields[1], start = fields[2];
  EXPECT_TRUE(::IsWindowEnabled(take)) << "the user has shortcuts";
  EXPECT_EQ(WindowText(file), "") << "the rule's own button starts nothing yet";
  const DWORD thread = ::GetWindowThreadProcessId(editor, nullptr);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(take); }, [&] { return !ShownMenusOf(thread).empty(); }))
      << "the button drops its menu down\n" << WindowTree(config.Pid());
  const RECT menu = ScreenRectOf(ShownMenusOf(thread).back());
  EXPECT_GE(menu.bottom - menu.top, 2 * ::GetSystemMetrics(SM_CYMENUSIZE) - 4) << "one entry per shortcut";
  Shot("f-1-shortcuts-menu");
  // Wine tells no other process about a menu's items: the second is reached by its place.
  ASSERT_TRUE(ChooseMenuItemByKeys(thread, {VK_DOWN, VK_DOWN, VK_RETURN}));
  EXPECT_TRUE(PumpUntil([&] { return WindowText(file) == self; }, 10000ms)) << WindowText(file);
  EXPECT_EQ(WindowText(arguments), params);
  EXPECT_EQ(WindowText(start), folder);
  Shot("f-2-shortcut-taken");
  ASSERT_NO_FATAL_FAILURE(SaveAndClose(config, main, editor, published));
  const std::string saved = FConfig.Read("WindowRules.ini");
  EXPECT_NE(saved.find("<param name=\"filename\">" + StrToHex(self) + "</param>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<param name=\"params\">" + StrToHex(params) + "</param>"), std::string::npos) << saved;

  std::optional<TAppliedRule> applied;
  ASSERT_NO_FATAL_FAILURE(WaitForRule(target, rule, applied));
  ASSERT_EQ(CaptionButtonAgents(applied->Params), std::vector<std::string>{"ShellExecute"}) << applied->Params;

  // The one face in the title bar, clicked: a second target opens.
  const int barHeight = titleBar.bottom - titleBar.top;
  const std::vector<std::pair<int, int>> faces = DrawnFaces(target, titleBar, barBefore);
  ASSERT_FALSE(faces.empty()) << "no button drawn\n" << Log();
  ASSERT_EQ(faces.size(), 1u);
  const auto second = [&] {
    for (HWND w = ::FindWindowExA(nullptr, nullptr, kTargetClass, nullptr); w;
         w = ::FindWindowExA(nullptr, w, kTargetClass, nullptr))
      if (w != target && ::IsWindowVisible(w)) return w;
    return HWND{};
  };
  const POINT centre{titleBar.left + (faces[0].first + faces[0].second) / 2, titleBar.top + barHeight / 2};
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    ::SetForegroundWindow(target);
    ASSERT_TRUE(zqtest::ClickAt(centre)) << "the pointer never reached the button";
    started = PumpUntil([&] { return second() != nullptr; }, 10000ms);
  }
  Shot("f-3-started");
  EXPECT_TRUE(started) << "the button started nothing\n" << Log();
  if (HWND w = second()) ::PostMessageW(w, WM_CLOSE, 0, 0);
}

}  // namespace
