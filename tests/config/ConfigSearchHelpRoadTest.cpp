// The settings search and the help in the built programs with real input: a word of a setting's
// label typed into the main window's search box lists the setting, and a double click on it shows
// its page with the setting's field focused; F1 in the rule editor opens the help viewer on the
// program's help file (en.chm, made by the build and placed beside the programs); and the tray
// menu's Help item of the running center opens the same file's start page. (Under Wine the viewer
// shows the file's contents but no topic, so which topic F1 asks for is checked over the shipped
// description in UISettingsSearchTest.)
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/config/ConfigRoadKit.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

const std::string kRules = PlainRulesFile({{"Alpha notes"}});

// An own size of the user's (stored as the program stores it).
constexpr char kOptions[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Options version="8.14.6">
  <content>
    <Options name="ResizeAction" type="RESIZEACTIONOPTIONS">
      <content>
        <object name="own_size" type="RESIZEACTIONOPTIONSITEM"><params><param name="window_size">1234x567</param></params></object>
      </content>
    </Options>
  </content>
</Options>
)";

// The help viewer's caption: the help file's title.
constexpr char kHelpTitle[] = "Zelquar Help";

class ConfigSearchHelpRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override {
    Prepare(kRules);
    FConfig.Write("options.ini", kOptions);
  }
};

// The search box: the topmost visible field of the main window (the pages below it have none at
// the start, on the rule list).
HWND SearchBoxOf(HWND main) {
  HWND box = nullptr;
  for (HWND e : Descendants(main, "Edit"))
    if (::IsWindowVisible(e) && (!box || ScreenRectOf(e).top < ScreenRectOf(box).top)) box = e;
  return box;
}

// The visible list view of the main window that shows the row, and the row.
HWND ListShowing(HWND main, HANDLE process, const std::string& text, int& row) {
  for (HWND l : Descendants(main, "SysListView32")) {
    if (!::IsWindowVisible(l)) continue;
    row = TRemoteList(l, process).Row(text);
    if (row >= 0) return l;
  }
  return nullptr;
}

// The help viewer's contents as its tree shows them, once it shows any.
std::vector<std::string> ContentsOf(HWND viewer, HANDLE process) {
  std::vector<std::string> shown;
  PumpUntil([&] {
    for (HWND t : Descendants(viewer, "SysTreeView32"))
      if (::SendMessageW(t, TVM_GETCOUNT, 0, 0) > 0) shown = TRemoteTree(t, process).Visible();
    return !shown.empty();
  }, 10000ms);
  return shown;
}

// A shown window of the help viewer in the process.
HWND HelpViewerOf(DWORD pid) {
  for (HWND w : VisibleTopLevelWindowsOf(pid))
    if (ClassOf(w) == "HH Parent") return w;
  return nullptr;
}

// The tabs of the help viewer's navigation pane, by their texts, once it shows any.
std::vector<std::string> TabsOf(HWND viewer, HANDLE process) {
  std::vector<std::string> tabs;
  PumpUntil([&] {
    tabs.clear();
    for (HWND t : Descendants(viewer, "SysTabControl32")) {
      TRemoteBuffer buffer(process, 1024);
      const int count = static_cast<int>(::SendMessageW(t, TCM_GETITEMCOUNT, 0, 0));
      for (int i = 0; i < count; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.cchTextMax = 100;
        item.pszText = reinterpret_cast<LPWSTR>(static_cast<char*>(buffer.Address()) + 256);
        wchar_t text[100] = {};
        if (buffer.Write(&item, sizeof(item)) &&
            ::SendMessageW(t, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(buffer.Address())))
          buffer.Read(text, sizeof(text) - sizeof(wchar_t), 256);
        std::string tab;
        for (const wchar_t* c = text; *c; ++c)
          if (*c != L'&') tab += static_cast<char>(*c);  // without the accelerator mark
        tabs.push_back(tab);
      }
    }
    return !tabs.empty();
  }, 10000ms);
  return tabs;
}

// How far the navigation pane's tab control shows its tabs: its visible width, and where its last
// tab ends (0 when it has none); once it shows any.
struct TTabRoom {
  int Width = 0;
  int LastTabRight = 0;
};
TTabRoom TabRoomOf(HWND viewer, HANDLE process) {
  TTabRoom room;
  PumpUntil([&] {
    for (HWND t : Descendants(viewer, "SysTabControl32")) {
      const int count = static_cast<int>(::SendMessageW(t, TCM_GETITEMCOUNT, 0, 0));
      if (count <= 0) continue;
      RECT client{};
      ::GetClientRect(t, &client);
      room.Width = ::IsWindowVisible(t) ? client.right : 0;
      TRemoteBuffer buffer(process, sizeof(RECT));
      RECT last{};
      if (::SendMessageW(t, TCM_GETITEMRECT, count - 1, reinterpret_cast<LPARAM>(buffer.Address())))
        buffer.Read(&last, sizeof(last));
      room.LastTabRight = last.right;
      return true;
    }
    return false;
  }, 10000ms);
  return room;
}

void TypeText(const std::string& text) {
  for (char c : text) Keys({static_cast<WORD>(::toupper(static_cast<unsigned char>(c)))});
}

TEST_F(ConfigSearchHelpRoadTest, AWordOfASettingsLabelFindsItAndOpensItsPageWithTheSettingFocused) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, rules = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, rules));
  Shot("search-start");
  HWND box = SearchBoxOf(main);
  ASSERT_TRUE(box) << WindowTree(config->Pid());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(box); }, [&] { return FocusOf(main) == box; }))
      << WindowTree(config->Pid());

  TypeText("distance");
  const std::string wanted = "Window snapping - Snap distance (pixels)";
  HWND results = nullptr;
  int row = -1;
  ASSERT_TRUE(PumpUntil([&] { return (results = ListShowing(main, config->Handle(), wanted, row)) != nullptr; },
                        10000ms))
      << WindowTree(config->Pid());
  // Showing the results leaves the typing where it was: every key reached the box.
  EXPECT_EQ(WindowText(box), "distance");
  EXPECT_EQ(FocusOf(main), box);
  EXPECT_EQ(TRemoteList(results, config->Handle()).Count(), 1)
      << "only the setting whose label holds the word";
  // The one column takes the list's width: no caption is cut short of the room there is.
  RECT listClient{};
  ::GetClientRect(results, &listClient);
  EXPECT_TRUE(PumpUntil([&] {
    return ::SendMessageW(results, LVM_GETCOLUMNWIDTH, 0, 0) >= listClient.right - 2;
  }, 5000ms)) << "the column is " << ::SendMessageW(results, LVM_GETCOLUMNWIDTH, 0, 0) << " of " << listClient.right;
  Shot("search-results");

  WaitDoubleClickTime();
  Click(TRemoteList(results, config->Handle()).LabelPoint(row), 2);
  // The snapping page, its distance field focused (it shows the stored 10).
  HWND focused = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    focused = FocusOf(main);
    return focused && ClassOf(focused) == "Edit" && focused != box && WindowText(focused) == "10" &&
           ::IsWindowVisible(focused);
  }, 10000ms)) << WindowTree(config->Pid());
  bool pageShown = false;
  for (HWND b : Descendants(main, "Button"))
    pageShown = pageShown || (::IsWindowVisible(b) && WindowText(b) == "Snap to screen borders");
  EXPECT_TRUE(pageShown) << WindowTree(config->Pid());
  EXPECT_FALSE(::IsWindowVisible(results));
  Shot("search-opened");
  EXPECT_TRUE(CloseProgram(*config, main));
}

// An own size found by its name as the sizes page shows it: a double click on the result shows the
// window-sizes page with the size's row chosen and the list focused, and the event log's line of the
// search names that list as where the focus went.
TEST_F(ConfigSearchHelpRoadTest, AnOwnSizeFoundByItsNameOpensItsPageWithItsListFocused) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, rules = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, rules));
  HWND box = SearchBoxOf(main);
  ASSERT_TRUE(box) << WindowTree(config->Pid());
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(box); }, [&] { return FocusOf(main) == box; }))
      << WindowTree(config->Pid());
  TypeText("1234");
  const std::string wanted = "Window sizes - 1234 x 567";
  HWND results = nullptr;
  int row = -1;
  ASSERT_TRUE(PumpUntil([&] { return (results = ListShowing(main, config->Handle(), wanted, row)) != nullptr; },
                        10000ms))
      << WindowTree(config->Pid());
  EXPECT_EQ(TRemoteList(results, config->Handle()).Count(), 1) << "only the size holds the digits";
  Shot("search-size-results");

  WaitDoubleClickTime();
  Click(TRemoteList(results, config->Handle()).LabelPoint(row), 2);
  HWND focused = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    focused = FocusOf(main);
    return focused && focused != results && ClassOf(focused) == "SysListView32" && ::IsWindowVisible(focused);
  }, 10000ms)) << WindowTree(config->Pid());
  ASSERT_TRUE(focused);
  const TRemoteList sizes(focused, config->Handle());
  int chosen = -1;
  EXPECT_TRUE(PumpUntil([&] {
    for (int i = 0; i < sizes.Count() && chosen < 0; ++i)
      if (sizes.Selected(i)) chosen = i;
    return chosen >= 0;
  }, 5000ms));
  ASSERT_GE(chosen, 0);
  EXPECT_EQ(sizes.Text(chosen), "1234 x 567");
  EXPECT_FALSE(::IsWindowVisible(results));
  // The page came up under the pointer's double click: the picture waits for all of it to paint.
  ::RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Settle(main);
  Shot("search-size-opened");
  const std::string line =
      "search_logger;Success;window_oneof/main_window_container/main_oneof/resize_options_panel/sizes_group/"
      "sizes_list;main_wnd;";
  EXPECT_TRUE(PumpUntil([&] { return ConfigLog().find(line) != std::string::npos; }, 10000ms))
      << ConfigLog();
  EXPECT_TRUE(CloseProgram(*config, main));
}

// Found and opened with the keyboard alone: the words typed into the search box, Tab to the
// results, the row chosen with the arrow keys and Enter. A rule found by its name opens in its
// editor; a hot key found by its action's name shows the hot-keys page with its row chosen.
TEST_F(ConfigSearchHelpRoadTest, ARuleAndAHotKeyFoundByNameOpenWhereTheyAreEditedByKeyboard) {
  const struct {
    const char* Typed;
    const char* Result;
    const char* Shot;
    bool Editor;
    const char* Row;
  } cases[] = {
      {"alpha", "Window rule - Alpha notes", "search-rule-opened", true, nullptr},
      {"send to bottom", "Hot keys - Send to bottom", "search-hotkey-opened", false, "Send to bottom"},
      {"stay on top", "Hot keys - Stay on top", "search-stayontop-opened", false, "Stay on top"},
  };
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, rules = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, rules));
  HWND box = SearchBoxOf(main);
  ASSERT_TRUE(box) << WindowTree(config->Pid());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    ASSERT_TRUE(BringForward(main));
    ASSERT_TRUE(ClickUntil([&] { return CentreOf(box); }, [&] { return FocusOf(main) == box; }))
        << WindowTree(config->Pid());
    // Whatever an earlier row left in the box goes first.
    Keys({VK_END});
    for (size_t n = WindowText(box).size(); n > 0; --n) Keys({VK_BACK});
    for (char ch : std::string(c.Typed)) Keys({ch == ' ' ? static_cast<WORD>(VK_SPACE) : static_cast<WORD>(::toupper(ch))});
    HWND results = nullptr;
    int row = -1;
    ASSERT_TRUE(PumpUntil([&] {
      for (HWND l : Descendants(main, "SysListView32")) {
        if (!::IsWindowVisible(l)) continue;
        const auto texts = TRemoteList(l, config->Handle()).Texts();
        for (size_t i = 0; i < texts.size(); ++i)
          if (texts[i].rfind(c.Result, 0) == 0) {
            results = l;
            row = static_cast<int>(i);
            return true;
          }
      }
      return false;
    }, 10000ms)) << WindowTree(config->Pid());
    EXPECT_EQ(WindowText(box), c.Typed);
    ASSERT_TRUE(PumpUntil([&] {
      if (FocusOf(main) == results) return true;
      Keys({VK_TAB});
      return PumpUntil([&] { return FocusOf(main) == results; }, 500ms);
    }, 10000ms)) << "Tab does not reach the results";
    const TRemoteList list(results, config->Handle());
    ASSERT_TRUE(ChooseRowByKeys(list, row));
    Keys({VK_RETURN});
    if (c.Editor) {
      HWND editor = nullptr, caption = nullptr;
      ASSERT_TRUE(WaitForSettingsWindow(config->Pid(), main, editor, caption)) << WindowTree(config->Pid());
      EXPECT_NE(WindowText(editor).find("Alpha notes"), std::string::npos) << WindowText(editor);
      Settle(editor);
      Shot(c.Shot);
      ::PostMessageW(editor, WM_CLOSE, 0, 0);
      EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(editor) || !::IsWindowVisible(editor); }, 10000ms));
    } else {
      // The page of the list, the list focused with the action's row chosen.
      HWND focused = nullptr;
      EXPECT_TRUE(PumpUntil([&] {
        focused = FocusOf(main);
        return focused && focused != results && ClassOf(focused) == "SysListView32" && ::IsWindowVisible(focused);
      }, 10000ms)) << WindowTree(config->Pid());
      const TRemoteList shown(focused, config->Handle());
      int chosen = -1;
      for (int i = 0; i < shown.Count() && chosen < 0; ++i)
        if (shown.Selected(i)) chosen = i;
      ASSERT_GE(chosen, 0);
      EXPECT_EQ(shown.Text(chosen).rfind(c.Row, 0), 0u) << shown.Text(chosen);
      EXPECT_FALSE(::IsWindowVisible(results));
      Settle(main);
      Shot(c.Shot);
    }
  }
  EXPECT_TRUE(CloseProgram(*config, main));
}

TEST_F(ConfigSearchHelpRoadTest, F1InTheRuleEditorOpensTheHelpViewer) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, rules = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, rules));
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRule(*config, main, rules, "Alpha notes", editor, caption)) << WindowTree(config->Pid());
  ASSERT_TRUE(BringForward(editor));
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(caption); }, [&] { return FocusOf(editor) == caption; }));
  EXPECT_EQ(HelpViewerOf(config->Pid()), nullptr);

  // The key through the display, as a keyboard's arrives.
  if (zqtest::x::Available())
    ASSERT_TRUE(zqtest::x::Key(L"F1"));
  else
    Keys({VK_F1});
  HWND viewer = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (viewer = HelpViewerOf(config->Pid())) != nullptr; }, 20000ms))
      << WindowTree(config->Pid());
  EXPECT_EQ(WindowText(viewer), kHelpTitle);
  const auto contents = ContentsOf(viewer, config->Handle());
  EXPECT_NE(std::find(contents.begin(), contents.end(), "The settings program"), contents.end())
      << ::testing::PrintToString(contents);
  // The file's window shows its keyword index and its full-text search beside the contents.
  EXPECT_EQ(TabsOf(viewer, config->Handle()), (std::vector<std::string>{"Contents", "Index", "Search"}));
  // The navigation pane opens wide enough to show the three tabs whole (the help file's window
  // names its width; without one it opened 0 px wide).
  const TTabRoom room = TabRoomOf(viewer, config->Handle());
  EXPECT_GT(room.LastTabRight, 0) << WindowTree(config->Pid());
  EXPECT_GE(room.Width, room.LastTabRight) << "the tabs end at " << room.LastTabRight << " of " << room.Width;
  Settle(viewer);
  Shot("help-rule-editor");
  ::PostMessageW(viewer, WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return HelpViewerOf(config->Pid()) == nullptr; }, 10000ms));
}

TEST_F(ConfigSearchHelpRoadTest, TheTrayMenusHelpItemOpensTheHelpFilesStartPage) {
  // The library from the program folder: under Wine the session's long-lived processes keep a
  // copy that an earlier test's center loaded from there, and a temporary copy of another folder
  // would rightly be refused as a second copy.
  zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "force_ea_in_program_folder", 1);
  TProgram center(Program("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; }, 60000ms)) << Log();
  // The icon in the taskbar's notification area, at its right end (the center's is the only one):
  // a real right click there opens the center's menu; then the keys a user presses in it: the
  // first entry (Info), into its submenu, its first entry (Help).
  // The taskbar of a desktop that just came up may not have its place yet: the icon is looked for
  // at each try.
  HWND tray = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    tray = ::FindWindowA("Shell_TrayWnd", nullptr);
    return tray && ::IsWindowVisible(tray) && ScreenRectOf(tray).right > 10;
  }, 10000ms));
  HWND menu = nullptr;
  // Through the X server, as a hand does: the pointer rests on the icon (the center watches the
  // mouse only while it is on the notification area) and clicks.
  ASSERT_TRUE(PumpUntil([&] {
    const RECT bar = ScreenRectOf(tray);
    const POINT icon{bar.right - 10, (bar.top + bar.bottom) / 2};
    zqtest::x::MoveTo(icon);
    WaitDoubleClickTime();
    zqtest::x::Click(icon, 3);
    return PumpUntil([&] { return (menu = ::FindWindowA("#32768", nullptr)) != nullptr && ::IsWindowVisible(menu); },
                     2000ms);
  }, 20000ms)) << "no menu from the tray icon";
  Settle(menu);
  Shot("tray-menu");
  Keys({VK_DOWN});
  Keys({VK_RIGHT});
  Keys({VK_RETURN});
  HWND viewer = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (viewer = HelpViewerOf(center.Pid())) != nullptr; }, 20000ms))
      << WindowTree(center.Pid());
  EXPECT_EQ(WindowText(viewer), kHelpTitle);
  const auto contents = ContentsOf(viewer, center.Handle());
  EXPECT_NE(std::find(contents.begin(), contents.end(), "Getting started with Zelquar"), contents.end())
      << ::testing::PrintToString(contents);
  Settle(viewer);
  Shot("help-tray");
  ::PostMessageW(viewer, WM_CLOSE, 0, 0);
}

}  // namespace
