// The configuration program's main window in the built program, with real input through the X
// server: Alt+F4 closes it wherever the focus is (asking about unsaved edits first), the program's
// own log writes a rule's name as its characters, switching the event-log upload on without an
// address is refused with a word on what is missing, a minimized window comes back to its place
// (and keeps it when it is closed minimized), and the program stays in front of another program
// after its question closes.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "center/uEventLoggerPlugin.h"
#include "tests/config/ConfigRoadKit.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

// "Правило 規則" in UTF-8: Cyrillic, a blank and two CJK characters, none of them in the ANSI code
// page of the test machines.
constexpr char kForeignName[] = "\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB2\xD0\xB8\xD0\xBB\xD0\xBE \xE8\xA6\x8F\xE5\x89\x87";

class ConfigMainWindowRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override {
    if (!zqtest::x::Available()) GTEST_SKIP() << "no X display with xdotool";
  }
  std::string Rules() const { return FConfig.Read("WindowRules.ini"); }
};

// A real click at the point until `done` holds (a first click into a window that just came
// forward may only activate it under Wine).
bool ClickThroughDisplayUntil(const std::function<POINT()>& at, const std::function<bool()>& done) {
  return PumpUntil([&] {
    if (done()) return true;
    WaitDoubleClickTime();
    zqtest::x::Click(at());
    return PumpUntil(done, 1000ms);
  }, 15000ms);
}

// Alt+F4 while the navigation tree has the focus (a real click on "Updates" gave it): the window
// asks about the unsaved edit, Yes saves it, and the program ends.
TEST_F(ConfigMainWindowRoadTest, AltF4OnTheNavigationTreeAsksAboutTheEditAndCloses) {
  Prepare(PlainRulesFile({{"Alpha notes"}, {"Beta paint"}}));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  // The unsaved edit: "Beta paint" switched off by its check box.
  TRemoteList list(listWindow, config->Handle());
  const int beta = list.Row("Beta paint");
  ASSERT_GE(beta, 0);
  const auto box = list.CheckBoxPoint(beta);
  ASSERT_TRUE(box);
  ASSERT_TRUE(ClickThroughDisplayUntil([&] { return *box; }, [&] { return list.CheckState(beta) == 1; }));
  const std::string before = Rules();

  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Updates", true)) << WindowTree(config->Pid());
  ASSERT_EQ(ClassOf(FocusOf(main)), "SysTreeView32");
  Shot("altf4-tree-focused");
  ASSERT_TRUE(zqtest::x::Key(L"alt+F4"));
  const HWND question = QueryBox(config->Pid());
  ASSERT_TRUE(question) << "no question: the window kept Alt+F4\n" << WindowTree(config->Pid());
  EXPECT_EQ(::GetWindow(question, GW_OWNER), main) << QueryText(question);
  Shot("altf4-question");
  ASSERT_TRUE(BringForward(question));
  ASSERT_TRUE(zqtest::x::Key(L"y"));
  EXPECT_TRUE(config->Ended(30000ms)) << "the program ends with its main window\n" << WindowTree(config->Pid());
  EXPECT_NE(Rules(), before) << "Yes saved the edit";
}

// A rule whose name the ANSI code page cannot hold, its window opened and closed: every line of the
// program's log that names it (the window's, the navigation's) holds the name's characters, and no
// line holds a character reference.
TEST_F(ConfigMainWindowRoadTest, TheLogWritesARuleNameAsItsCharacters) {
  Prepare(PlainRulesFile({{kForeignName}}));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  TRemoteList list(listWindow, config->Handle());
  ASSERT_EQ(list.Count(), 1);
  ASSERT_EQ(list.WideText(0), L"\x041F\x0440\x0430\x0432\x0438\x043B\x043E \x898F\x5247");
  // Opened by a real double click on its row, closed by Escape.
  ASSERT_TRUE(ChooseRow(list, 0));
  WaitDoubleClickTime();
  const POINT row = list.LabelPoint(0);
  ASSERT_TRUE(zqtest::x::Click(row, 1, 2));
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(WaitForSettingsWindow(config->Pid(), main, editor, caption)) << WindowTree(config->Pid());
  Shot("log-rule-open");
  ASSERT_TRUE(BringForward(editor));
  ASSERT_TRUE(zqtest::x::Key(L"Escape"));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(editor) || !::IsWindowVisible(editor); }, 10000ms))
      << WindowTree(config->Pid());

  // The window's close line names it by its rule (its open line comes before it has the name).
  const std::string closed = std::string("window;single_settings_window_") + kForeignName + ";Close";
  std::string log;
  EXPECT_TRUE(PumpUntil([&] { return (log = ConfigLog()).find(closed) != std::string::npos; }, 10000ms)) << log;
  EXPECT_EQ(log.find("&#"), std::string::npos) << log;
  EXPECT_TRUE(CloseProgram(*config, main));
}

// The upload switched on with the address left empty: Ctrl+S says what is missing and saves
// nothing of it.
TEST_F(ConfigMainWindowRoadTest, SwitchingTheUploadOnWithoutAnAddressSaysWhatIsMissing) {
  Prepare(PlainRulesFile({{"Alpha notes"}}));
  const std::string key = EventLoggerOptionsKey();
  ::RegDeleteKeyValueA(HKEY_CURRENT_USER, key.c_str(), "UploadEnabled");
  ::RegDeleteKeyValueA(HKEY_CURRENT_USER, key.c_str(), "UploadEndpoint");
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Program", true)) << WindowTree(config->Pid());
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    return (box = ShownWithText(main, "Send the event log and the reliability report to the address below")) != nullptr;
  }, 10000ms)) << WindowTree(config->Pid());
  ASSERT_TRUE(ClickThroughDisplayUntil([&] { return CentreOf(box); }, [&] { return Checked(box); }));
  ASSERT_TRUE(zqtest::x::Key(L"ctrl+s"));
  const HWND message = QueryBox(config->Pid());
  ASSERT_TRUE(message) << "saved without a word\n" << WindowTree(config->Pid());
  EXPECT_NE(QueryText(message).find("needs the address to send it to"), std::string::npos) << QueryText(message);
  Settle(message);
  Shot("upload-without-address");
  ASSERT_TRUE(BringForward(message));
  ASSERT_TRUE(zqtest::x::Key(L"Return"));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(message) || !::IsWindowVisible(message); }, 10000ms));
  EXPECT_NE(RegistryText(HKEY_CURRENT_USER, key, "UploadEnabled"), "1") << "nothing of it was saved";
  EXPECT_TRUE(Checked(box)) << "the edit stays for the user to finish";
}

// The screen point of the window's caption button (HTMINBUTTON, HTCLOSE), found by asking the
// window what lies along its caption.
std::optional<POINT> CaptionButtonOf(HWND window, LRESULT part) {
  const RECT r = ScreenRectOf(window);
  const int y = r.top + ::GetSystemMetrics(SM_CYSIZEFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2;
  int right = -1;
  for (int x = r.right - 2; x > r.left; --x) {
    DWORD_PTR hit = 0;
    ::SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 5000, &hit);
    if (static_cast<LRESULT>(hit) == part && right < 0) right = x;
    if (static_cast<LRESULT>(hit) != part && right >= 0) return POINT{(x + 1 + right) / 2, y};
  }
  return std::nullopt;
}

// The value of the param in the main window's entry of the preferences file ("none" without one).
std::string MainWindowPreference(const std::string& preferences, const std::string& name) {
  const size_t entry = preferences.find("\"/UI/main_wnd\">");
  if (entry == std::string::npos) return "none";
  const size_t end = preferences.find("</control>", entry);
  const size_t at = preferences.find("<" + name + ">", entry);
  if (at == std::string::npos || at > end) return "none";
  const size_t from = at + name.size() + 2;
  return preferences.substr(from, preferences.find('<', from) - from);
}

bool SameRect(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// Minimized by a real click on its minimize box and restored by a real double click, the main
// window is back on its place with its size. Minimized again and closed from the taskbar, it keeps
// that place: the file holds it and the next start opens there. A stored place that no monitor
// shows (written into the file) opens on the screen.
TEST_F(ConfigMainWindowRoadTest, AMinimizedWindowComesBackToItsPlaceAndKeepsItWhenClosedMinimized) {
  Prepare(PlainRulesFile({{"Alpha notes"}}));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  const RECT placed = ScreenRectOf(main);
  const auto minimize = [&] {
    const auto button = CaptionButtonOf(main, HTMINBUTTON);
    ASSERT_TRUE(button) << "a minimize box on " << RectText(ScreenRectOf(main));
    ASSERT_TRUE(BringForward(main));
    ASSERT_TRUE(ClickThroughDisplayUntil([&] { return *button; }, [&] { return ::IsIconic(main) != FALSE; }))
        << RectText(ScreenRectOf(main));
  };
  ASSERT_NO_FATAL_FAILURE(minimize());
  // This desktop shows no taskbar while no program has a tray icon: a minimized window stands as a
  // short title bar at its bottom, and a user's double click on it restores the window.
  const RECT minimized = ScreenRectOf(main);
  Shot("main-minimized");
  EXPECT_TRUE(PumpUntil([&] {
    if (!::IsIconic(main)) return true;
    WaitDoubleClickTime();
    zqtest::x::Click({(minimized.left + minimized.right) / 2, (minimized.top + minimized.bottom) / 2}, 1, 2);
    return PumpUntil([&] { return !::IsIconic(main); }, 1000ms);
  }, 15000ms)) << "a double click on the minimized window at " << RectText(minimized);
  EXPECT_TRUE(PumpUntil([&] { return !::IsIconic(main) && SameRect(placed, ScreenRectOf(main)); }, 10000ms))
      << "restored at " << RectText(ScreenRectOf(main)) << ", placed at " << RectText(placed);
  Shot("main-restored");

  ASSERT_NO_FATAL_FAILURE(minimize());
  ::PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(config->Ended(30000ms)) << WindowTree(config->Pid());
  const std::string preferences = FConfig.Read("UIPreferences.ini");
  for (const auto& [name, value] : {std::pair<const char*, LONG>{"Left", placed.left}, {"Top", placed.top},
                                    {"Width", placed.right - placed.left}, {"Height", placed.bottom - placed.top}})
    EXPECT_EQ(MainWindowPreference(preferences, name), std::to_string(value)) << name << "\n" << preferences;
  EXPECT_EQ(MainWindowPreference(preferences, "WindowState"), "wsNormal") << preferences;

  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  EXPECT_FALSE(::IsIconic(main));
  EXPECT_TRUE(SameRect(placed, ScreenRectOf(main))) << "opened at " << RectText(ScreenRectOf(main));
  Shot("main-after-closed-minimized");
  ASSERT_TRUE(CloseProgram(*config, main));

  // The place moved off every monitor in the file.
  std::string moved = FConfig.Read("UIPreferences.ini");
  for (const char* name : {"Left", "Top"}) {
    const std::string open = std::string("<") + name + ">";
    const size_t at = moved.find(open, moved.find("\"/UI/main_wnd\">"));
    ASSERT_NE(at, std::string::npos) << moved;
    moved.replace(at + open.size(), moved.find('<', at + 1) - at - open.size(), "-32000");
  }
  FConfig.Write("UIPreferences.ini", moved);
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  const RECT opened = ScreenRectOf(main);
  EXPECT_TRUE(::MonitorFromRect(&opened, MONITOR_DEFAULTTONULL)) << "opened at " << RectText(opened);
  EXPECT_EQ(opened.right - opened.left, placed.right - placed.left) << RectText(opened);
  Shot("main-stored-off-screen");
  EXPECT_TRUE(CloseProgram(*config, main));
}

// Another program's window behind ours: after our question closes (an unsaved edit, Alt+F4,
// Cancel), our window is the one in front, not the other program's.
TEST_F(ConfigMainWindowRoadTest, AfterItsQuestionClosesTheProgramStaysInFrontOfAnotherProgram) {
  Prepare(PlainRulesFile({{"Alpha notes"}, {"Beta paint"}}));
  std::unique_ptr<zqtest::TProgram> notepad;
  ASSERT_TRUE(StartNotepad(notepad));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  TRemoteList list(listWindow, config->Handle());
  const int beta = list.Row("Beta paint");
  ASSERT_GE(beta, 0);
  const auto box = list.CheckBoxPoint(beta);
  ASSERT_TRUE(box);
  ASSERT_TRUE(ClickThroughDisplayUntil([&] { return *box; }, [&] { return list.CheckState(beta) == 1; }));
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(zqtest::x::Key(L"alt+F4"));
  const HWND question = QueryBox(config->Pid());
  ASSERT_TRUE(question) << WindowTree(config->Pid());
  ASSERT_TRUE(BringForward(question));
  ASSERT_TRUE(zqtest::x::Key(L"Escape"));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(question); }, 10000ms));
  EXPECT_TRUE(InFrontOnceSettled(main)) << "in front: " << ClassOf(::GetForegroundWindow()) << " '"
                                        << WindowText(::GetForegroundWindow()) << "'";
  Shot("question-closed-in-front");
  EXPECT_TRUE(::IsWindowVisible(main)) << "Cancel keeps the program";
}

// Wine's sizing loop may miss a release that comes before it starts and keep the edge on the
// pointer: a user who sees that clicks once more.
bool EndSizing(HWND window) {
  const auto sizing = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info) && (info.flags & GUI_INMOVESIZE);
  };
  return PumpUntil([&] {
    if (!sizing()) return true;
    zqtest::x::Press();
    zqtest::x::Release();
    return false;
  }, 10000ms);
}

RECT ClientScreenRect(HWND wnd) {
  RECT r{};
  ::GetClientRect(wnd, &r);
  ::MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

BOOL CALLBACK CollectShown(HWND wnd, LPARAM param) {
  if (::IsWindowVisible(wnd)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(wnd);
  return TRUE;
}

// Every shown control of the window that is not whole: empty, or not inside its parent's client
// area; and every toolbar button not inside its bar. Empty when all stand whole.
std::string ControlsNotWhole(HWND top, HANDLE process) {
  std::vector<HWND> shown;
  ::EnumChildWindows(top, CollectShown, reinterpret_cast<LPARAM>(&shown));
  std::string faults;
  const auto describe = [](HWND w) {
    return ClassOf(w) + " '" + WindowText(w) + "' " + RectText(ScreenRectOf(w));
  };
  for (HWND w : shown) {
    const RECT r = ScreenRectOf(w);
    const HWND parent = ::GetParent(w);
    // A rolled-up navigation bar keeps its tree under its header, where it rolls out from.
    if (ClassOf(parent) == "TZqXPBar") continue;
    if (r.right <= r.left || r.bottom <= r.top)
      faults += "empty: " + describe(w) + "\n";
    else if (!Inside(r, ClientScreenRect(parent)))
      faults += "cut: " + describe(w) + " in " + describe(parent) + "\n";
    if (ClassOf(w) != "ToolbarWindow32") continue;
    TRemoteBuffer buffer(process, sizeof(RECT));
    const RECT bar = ClientScreenRect(w);
    const int count = static_cast<int>(::SendMessageW(w, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      RECT button{};
      if (!::SendMessageW(w, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(buffer.Address())) ||
          !buffer.Read(&button, sizeof(button)) || button.right <= button.left)
        continue;  // a hidden button
      ::MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&button), 2);
      if (!Inside(button, bar)) faults += "button " + std::to_string(i) + " cut: " + RectText(button) + " in " + describe(w) + "\n";
    }
  }
  return faults;
}

// The right edge dragged to 200 pixels from the left, as far as a user can: the window stops at
// its narrowest width, where every control of the window and of its first page stands whole (the
// rule list, the filter box inside the list's column, the toolbars, the navigation, "Find a
// setting" and its box).
TEST_F(ConfigMainWindowRoadTest, TheNarrowestWindowKeepsEveryControlWhole) {
  Prepare(PlainRulesFile({{"Alpha notes"}, {"Beta paint"}}));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  ASSERT_TRUE(ControlsNotWhole(main, config->Handle()).empty()) << "at the start:\n"
                                                                 << ControlsNotWhole(main, config->Handle());
  const RECT start = ScreenRectOf(main);
  const POINT edge{start.right - 2, (start.top + start.bottom) / 2};
  ASSERT_TRUE(zqtest::x::Drag(edge, {start.left + 200, edge.y}));
  EXPECT_TRUE(EndSizing(main)) << "the sizing loop does not end";
  // Settled: the same width twice in a row.
  int width = 0;
  ASSERT_TRUE(PumpUntil([&] {
    const int now = ScreenRectOf(main).right - ScreenRectOf(main).left;
    const bool same = now == width && now < start.right - start.left;
    width = now;
    return same;
  }, 10000ms)) << RectText(ScreenRectOf(main));
  Shot("narrowest-window");
  EXPECT_GT(width, 201) << "the window stops at a width of its own";
  EXPECT_EQ(ControlsNotWhole(main, config->Handle()), "") << "at " << width << " pixels";
  // The filter box over the rule list stands inside the list's column.
  const HWND filter = FilterBoxAbove(main, listWindow);
  ASSERT_TRUE(filter) << WindowTree(config->Pid());
  const RECT box = ScreenRectOf(filter), column = ScreenRectOf(listWindow);
  EXPECT_LE(box.right, column.right) << "the box " << RectText(box) << ", the list below it " << RectText(column);
  EXPECT_TRUE(CloseProgram(*config, main)) << WindowTree(config->Pid());
}


}  // namespace
