// Every page of the configuration program's main window, reached as a user reaches it, in the
// built program inside the virtual desktop with real input: each entry of the navigation column
// (and the navigation bar's About button) opens its own page with its header and labelled
// controls, as the golden pictures under tests/config/data show them; options changed on three
// pages are saved, shown again after a restart and taken up by a running center; every command of
// the rule list's toolbar and context menu has its text and tooltip; and the smaller habits a
// Windows user expects of these windows (a query before a deletion or a lost edit, Escape, Tab,
// a scroll bar when the column is too short, the tester over its window).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "center/uCenterServices.h"
#include "tests/config/ConfigRoadKit.h"
#include "tests/config/GoldenImage.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/TestFiles.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

const std::string kRules = PlainRulesFile({{"Alpha notes"}, {"Beta paint"}});

class ConfigPagesRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override { Prepare(kRules); }
};

// The caption of a list view's first column.
std::string ColumnCaption(HWND list, HANDLE process) {
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  if (!header) return "<no header>";
  TRemoteBuffer buffer(process, 4096);
  HDITEMW item{};
  item.mask = HDI_TEXT;
  item.cchTextMax = 200;
  item.pszText = reinterpret_cast<LPWSTR>(static_cast<char*>(buffer.Address()) + 1024);
  if (!buffer.Write(&item, sizeof(item))) return "<no memory>";
  ::SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(buffer.Address()));
  wchar_t text[200] = {};
  buffer.Read(text, sizeof(text) - sizeof(wchar_t), 1024);
  return std::string(text, text + wcslen(text));
}

// The text of the tooltip that the pointer resting at the point brings up, once it is the expected
// one (the tip of the button the pointer came from may still be up for a moment).
std::string TooltipAt(DWORD pid, POINT at, const std::string& expected) {
  // A busy machine may lose a move or show the tip late: the pointer comes again until the tip
  // shows the expected text or the time is up.
  std::string text;
  for (int attempt = 0; attempt < 4; ++attempt) {
    MouseAt({at.x, at.y + 1});
    MouseAt(at);
    if (PumpUntil([&] {
          for (HWND tip : ShownOfClass(pid, "tooltips_class32"))
            if (!(text = WindowText(tip)).empty() && text == expected) return true;
          return false;
        }, 5000ms))
      break;
  }
  return text;
}

// The page of each entry of the navigation column: its header and a control that names what it
// edits.
struct TPage {
  const char* Node;
  const char* Header;
  const char* Control;
  const char* Picture;
};
constexpr TPage kPages[] = {
    {"Default rule", "Default rule", nullptr, "page_default_rule"},
    {"General", "General", "Start Zelquar with Windows", "page_general"},
    {"Window snapping", "Window snapping", "Snap to screen borders", "page_snapping"},
    {"Updates", "Updates", "Check for updates automatically", "page_updates"},
    {"Move to monitor", "Move to monitor", "Move the mouse pointer along with the window", "page_monitors"},
    {"Program", "Program", "Show the Zelquar icon in the notification area", "page_program"},
    {"User interface", "User interface", "Large icons in the navigation bar", "page_user_interface"},
    {"Title-bar buttons", "Title-bar buttons", "Use the skin that fits the window's visual style", "page_caption_buttons"},
    {"Window menu", "Window menu", "Move up", "page_window_menu"},
    {"Hot keys", "Hot keys", "Use hot keys", "page_hotkeys"},
    {"Numeric keypad", "Numeric keypad", "Align to the top-left corner", "page_numpad_hotkeys"},
    {"Mouse clicks", "Mouse clicks", "Double click", "page_mouse"},
    {"Ghost windows", "Ghost windows", "Hold keys to click a ghost window itself", "page_ghost"},
    {"Transparency", "Transparency", "Change the transparency smoothly", "page_transparency"},
    {"Rolling up", "Rolling up", "Roll windows up and down smoothly", "page_rollup"},
    {"Aligning", "Aligning", "Show the window's position while it is moved", "page_align"},
    {"Window sizes", "Window sizes", "Show the current size in the menu", "page_resize"},
    {"Programs to start", "Programs to start", "Add a program", "page_shell_execute"},
    {"Combinations of actions", "Combinations of actions", "Add a combination", "page_combo_action"},
    {"Dragging and scrolling", "Dragging and scrolling", "Scroll the other way", "page_drag_scroll"},
    {"Console windows", "Console windows", "Add title-bar buttons and actions to console windows", "page_console"},
    {"Window rules", "Window rules", nullptr, "page_rules"},
};

// The picture of a window that is shown as it is (a menu), against its golden picture.
std::string CompareShown(HWND wnd, const std::string& name) {
  const formstest::TPixels seen = SettledPicture(wnd, wnd);
  return formstest::CompareWithGolden(GoldenPath(name), name, seen, 24,
                                      40.0 / std::max<double>(1.0, static_cast<double>(seen.Data.size())));
}

TEST_F(ConfigPagesRoadTest, EveryNavigationEntryOpensItsOwnLabelledPage) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_TRUE(Start(config, main, list)) << WindowTree(config->Pid());
  EXPECT_EQ(WindowText(main), "Zelquar Settings") << "the main window's title";
  EXPECT_TRUE(ShownWithText(main, "Window rules")) << "the page header\n" << WindowTree(config->Pid());
  EXPECT_EQ(ColumnCaption(list, config->Handle()), "Window rule");
  ASSERT_TRUE(BringForward(main));
  Shot("pages-start");

  for (const TPage& page : kPages) {
    SCOPED_TRACE(page.Node);
    ASSERT_TRUE(ChooseNode(main, config->Handle(), page.Node)) << WindowTree(config->Pid());
    EXPECT_TRUE(PumpUntil([&] { return ShownWithText(main, page.Header) != nullptr; }, 10000ms))
        << "the page's header\n" << WindowTree(config->Pid());
    if (page.Control) {
      EXPECT_TRUE(PumpUntil([&] { return ShownWithText(main, page.Control) != nullptr; }, 10000ms))
          << "the page's control\n" << WindowTree(config->Pid());
    }
    EXPECT_EQ(Compare(main, page.Picture), "");
  }
  // The default rule's page lists the windows it leaves alone; the rules page lists the rules.
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Default rule"));
  HWND exclusions = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(main, "SysListView32"))
      if (::IsWindowVisible(l) && ColumnCaption(l, config->Handle()) == "Excluded windows") exclusions = l;
    return exclusions != nullptr;
  }, 10000ms)) << WindowTree(config->Pid());

  // The navigation bar's own page: the program's About.
  const HWND navbar = ToolbarWithButton(main, config->Handle(), "About");
  ASSERT_TRUE(navbar) << WindowTree(config->Pid());
  RECT navRect{};
  ::GetWindowRect(navbar, &navRect);
  EXPECT_GE(navRect.bottom - navRect.top, 32) << "the navigation bar shows its buttons";
  for (const auto& b : ToolButtons(navbar, config->Handle())) {
    EXPECT_FALSE(b.Text.empty());
    EXPECT_GE(b.Image, 0) << b.Text << ": the data gives it an icon";
  }
  for (const auto& b : ToolButtons(navbar, config->Handle()))
    if (b.Text == "About") Click(b.Centre);
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(list) == FALSE; }, 10000ms)) << "the rule list gives way";
  EXPECT_EQ(Compare(main, "page_about"), "");
  for (const auto& b : ToolButtons(navbar, config->Handle()))
    if (b.Text == "Rules and options") Click(b.Centre);
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(exclusions) != FALSE; }, 10000ms))
      << "the page chosen before comes back";
}


// Options changed on three pages by clicks are saved with Ctrl+S, taken up by the running center
// (it publishes the rules again) and shown as changed when the program starts again.
TEST_F(ConfigPagesRoadTest, OptionsChangedOnThreePagesAreKeptAndReachTheCenter) {
  ASSERT_FALSE(IsCenterInstancePresent()) << "another center runs in this session";
  TProgram center(Program("ZelquarCenter.exe"), "");
  ASSERT_TRUE(center.Started());
  ASSERT_TRUE(PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; }, 60000ms)) << Log();
  const uint32_t published = zqtest::PublishedGeneration();

  struct TOption {
    const char* Node;
    const char* Box;
    bool Was = false;
  } options[] = {{"General", "Quick settings in the window menu"},
                 {"Window snapping", "Snap to other windows"},
                 {"Updates", "Also look for beta versions"}};
  {
    std::unique_ptr<TProgram> config;
    HWND main = nullptr, list = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
    for (TOption& option : options) {
      SCOPED_TRACE(option.Node);
      ASSERT_TRUE(ChooseNode(main, config->Handle(), option.Node)) << WindowTree(config->Pid());
      HWND box = nullptr;
      ASSERT_TRUE(PumpUntil([&] { return (box = ShownWithText(main, option.Box)) != nullptr; }, 10000ms))
          << WindowTree(config->Pid());
      option.Was = Checked(box);
      Click(CentreOf(box));
      EXPECT_TRUE(PumpUntil([&] { return Checked(box) != option.Was; }, 10000ms)) << "the click switches it";
    }
    Keys({VK_CONTROL, 'S'});
    EXPECT_TRUE(PumpUntil([&] { return zqtest::PublishedGeneration() != published; }, 30000ms))
        << "the center reloads and publishes again\n" << Log();
    ASSERT_TRUE(CloseProgram(*config, main)) << "saved: nothing is asked\n" << WindowTree(config->Pid());
  }
  const std::string saved = FConfig.Read("options.ini");
  EXPECT_NE(saved.find("quick_settings_via_window_menu"), std::string::npos) << saved;
  EXPECT_NE(saved.find("snap_to_windows"), std::string::npos) << saved;

  std::unique_ptr<TProgram> again;
  HWND main = nullptr;
  // It opens on the page it showed last.
  again = std::make_unique<TProgram>(Program("ZelquarConfig.exe"), "");
  ASSERT_TRUE(again->Started());
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(again->Pid()))
      if (WindowText(w) == "Zelquar Settings") main = w;
    return main != nullptr;
  }, 60000ms)) << WindowTree(again->Pid());
  EXPECT_TRUE(PumpUntil([&] { return ShownWithText(main, "Also look for beta versions") != nullptr; }, 10000ms))
      << WindowTree(again->Pid());
  ASSERT_TRUE(BringForward(main));
  for (const TOption& option : options) {
    SCOPED_TRACE(option.Node);
    ASSERT_TRUE(ChooseNode(main, again->Handle(), option.Node)) << WindowTree(again->Pid());
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (box = ShownWithText(main, option.Box)) != nullptr; }, 10000ms));
    EXPECT_TRUE(PumpUntil([&] { return Checked(box) != option.Was; }, 10000ms)) << "kept over the restart";
  }
}

// The size of a toolbar button of another process, by its index.
SIZE ButtonSize(HWND toolbar, HANDLE process, int index) {
  TRemoteBuffer buffer(process, 64);
  RECT r{};
  if (!buffer.Write(&r, sizeof(r)) ||
      !::SendMessageW(toolbar, TB_GETITEMRECT, index, reinterpret_cast<LPARAM>(buffer.Address())))
    return {};
  buffer.Read(&r, sizeof(r));
  return {r.right - r.left, r.bottom - r.top};
}

// The list toolbars follow the user-interface options once they are saved: by default large
// pictures without captions; with the two boxes switched on the User interface page and the
// settings saved, small pictures with their captions beside them.
TEST_F(ConfigPagesRoadTest, TheListToolbarsTakeTheirPictureSizeAndCaptionsFromTheSavedOptions) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  const auto addButton = [&] {
    const HWND toolbar = ToolbarWithButton(main, config->Handle(), "Add");
    return toolbar ? ButtonSize(toolbar, config->Handle(), 0) : SIZE{};
  };
  const SIZE before = addButton();
  ASSERT_GT(before.cy, 0) << WindowTree(config->Pid());
  EXPECT_GE(before.cy, 28) << "a 24-pixel picture";
  EXPECT_LT(before.cx, 40) << "no caption beside it";

  ASSERT_TRUE(ChooseNode(main, config->Handle(), "User interface")) << WindowTree(config->Pid());
  for (const char* text : {"Large icons in the toolbars", "Show captions in the toolbars"}) {
    SCOPED_TRACE(text);
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (box = ShownWithText(main, text)) != nullptr; }, 10000ms))
        << WindowTree(config->Pid());
    const bool was = Checked(box);
    Click(CentreOf(box));
    ASSERT_TRUE(PumpUntil([&] { return Checked(box) != was; }, 10000ms)) << "the click switches it";
  }
  const SIZE unsaved = addButton();
  EXPECT_EQ(unsaved.cx, before.cx) << "not before the settings are saved";
  EXPECT_EQ(unsaved.cy, before.cy) << "not before the settings are saved";

  Keys({VK_CONTROL, 'S'});
  SIZE after{};
  EXPECT_TRUE(PumpUntil([&] {
    after = addButton();
    return after.cx > before.cx && after.cy < before.cy;
  }, 20000ms)) << "now " << after.cx << "x" << after.cy << ", before " << before.cx << "x" << before.cy;
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Window rules")) << WindowTree(config->Pid());
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(ToolbarWithButton(main, config->Handle(), "Add")); }, 10000ms));
  EXPECT_EQ(CompareShown(ToolbarWithButton(main, config->Handle(), "Add"), "rules_toolbar_captions"), "");
  ASSERT_TRUE(CloseProgram(*config, main)) << "saved: nothing is asked\n" << WindowTree(config->Pid());
  const std::string saved = FConfig.Read("options.ini");
  EXPECT_TRUE(StoredBool(saved, "show_toolbar_captions").value_or(false)) << saved;
  EXPECT_FALSE(StoredBool(saved, "large_toolbars").value_or(true)) << saved;
}

// Every command of the rule list's toolbar and context menu has its text, and the toolbar's
// buttons their tooltips. Deleting from the list asks first, and No keeps the rule.
TEST_F(ConfigPagesRoadTest, EveryCommandHasItsTextAndTooltipAndDeletingAsks) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  const HWND toolbar = ToolbarWithButton(main, config->Handle(), "Add");
  ASSERT_TRUE(toolbar) << WindowTree(config->Pid());
  const std::vector<TToolButton> buttons = ToolButtons(toolbar, config->Handle());
  std::vector<std::string> texts;
  for (const auto& b : buttons) texts.push_back(b.Separator ? "-" : b.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Add", "Delete", "Copy", "Copy settings...", "Details...", "-",
                                              "Enable all", "Disable all"}));
  // The toolbar shows pictures only (the user-interface options' default): each tooltip holds the
  // button's text.
  const std::map<std::string, std::string> tips = {
      {"Add", "Add a new window rule"},  // a hint that begins with the text is not led by it again
      {"Delete", "Delete the selected window rules (Del)"},
      {"Copy", "Copy: Make a copy of the selected window rule"},
      {"Copy settings...", "Copy settings...: Copy the settings of another window rule into the selected one"},
      {"Details...", "Details...: Show the name, the switch and the notes of the selected window rule (Alt+Enter)"},
      {"Enable all", "Enable all: Switch every window rule on"},
      {"Disable all", "Disable all: Switch every window rule off"}};
  for (const auto& b : buttons) {
    if (b.Separator) continue;
    EXPECT_EQ(TooltipAt(config->Pid(), b.Centre, tips.at(b.Text)), tips.at(b.Text)) << b.Text;
  }

  // The context menu of a rule.
  TRemoteList list(listWindow, config->Handle());
  const int alpha = list.Row("Alpha notes");
  ASSERT_GE(alpha, 0);
  // A right button pressed while the pointer's move is still queued under load can land elsewhere:
  // the press is repeated until the menu shows, each time after the pointer is seen on the row.
  HWND menuWindow = nullptr;
  const auto menuShown = [&] {
    const auto menus = ShownOfClass(config->Pid(), "#32768");
    menuWindow = menus.empty() ? nullptr : menus.front();
    return menuWindow != nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] {
    if (menuShown()) return true;
    const POINT at = list.LabelPoint(alpha);
    MouseAt(at);
    if (!PumpUntil([&] { POINT now{}; return ::GetCursorPos(&now) && now.x == at.x && now.y == at.y; }, 2000ms))
      return false;
    INPUT right[2]{};
    right[0].type = right[1].type = INPUT_MOUSE;
    right[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    right[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    ::SendInput(2, right, sizeof(INPUT));
    return PumpUntil(menuShown, 3000ms);
  }, 20000ms)) << "the context menu";
  // The menu's items are the program's own (Wine answers no other process about them): its
  // picture shows their texts.
  EXPECT_EQ(CompareShown(menuWindow, "rule_menu"), "");
  Keys({VK_ESCAPE});
  ASSERT_TRUE(PumpUntil([&] { return ShownOfClass(config->Pid(), "#32768").empty(); }, 10000ms));

  // Del asks; No keeps the rule, Yes deletes it. The row is chosen by a click, which gives the list
  // the keyboard.
  WaitDoubleClickTime();
  ASSERT_TRUE(PumpUntil([&] {
    Click(list.LabelPoint(alpha));
    return PumpUntil([&] { return list.Selected(alpha) && FocusOf(main) == listWindow; }, 1000ms);
  }, 10000ms));
  Keys({VK_DELETE});
  HWND box = QueryBox(config->Pid());
  ASSERT_TRUE(box) << "Del asks first";
  EXPECT_EQ(QueryText(box), "Delete the selected window rules?");
  ASSERT_TRUE(Answer(box, 'N'));
  EXPECT_EQ(list.Count(), 2) << "No keeps the rule";
  ASSERT_TRUE(BringForward(main));
  Keys({VK_DELETE});
  box = QueryBox(config->Pid());
  ASSERT_TRUE(box);
  ASSERT_TRUE(Answer(box, 'Y'));
  EXPECT_TRUE(PumpUntil([&] { return list.Count() == 1; }, 10000ms)) << "Yes deletes it";
}


// The rule's settings window, opened by a double click on its row.
HWND OpenEditor(DWORD pid, HWND main, TRemoteList& list, const std::string& rule) {
  const int row = list.Row(rule);
  if (row < 0) return nullptr;
  WaitDoubleClickTime();
  Click(list.LabelPoint(row), 2);
  HWND editor = nullptr;
  PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(pid))
      if (w != main && WindowText(w) == rule) editor = w;
    return editor != nullptr;
  }, 20000ms);
  return editor;
}

HWND CaptionField(HWND editor) {
  return CaptionFieldOf(editor);
}

bool Paste(HWND editor, HWND field, const std::string& text) {
  if (!BringForward(editor)) return false;
  Click(CentreOf(field));
  return PasteOver(field, text);
}

// The rule's settings window as a dialog: OK, Cancel and Apply; Escape drops the edit; the close
// box asks before an edit is lost, and asks nothing once the edit is undone; the regular-expression
// tester opens over it.
TEST_F(ConfigPagesRoadTest, TheRuleEditorCancelsWithEscapeAndAsksBeforeLosingAnEdit) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  TRemoteList list(listWindow, config->Handle());
  const DWORD pid = config->Pid();

  HWND editor = OpenEditor(pid, main, list, "Alpha notes");
  ASSERT_TRUE(editor) << "the editor is titled with the rule's name\n" << WindowTree(pid);
  for (const char* button : {"OK", "Cancel", "Apply", "..."})
    EXPECT_TRUE(ShownWithText(editor, button)) << button << "\n" << WindowTree(pid);
  HWND field = CaptionField(editor);
  ASSERT_TRUE(field);

  // The tester opens over its window.
  ASSERT_TRUE(BringForward(editor));
  Click(CentreOf(ShownWithText(editor, "...")));
  HWND tester = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(pid))
      if (WindowText(w) == "Test regular expression") tester = w;
    return tester != nullptr;
  }, 10000ms)) << WindowTree(pid);
  const POINT testerCentre = CentreOf(tester), editorCentre = CentreOf(editor);
  EXPECT_LE(std::abs(testerCentre.x - editorCentre.x), 16);
  EXPECT_LE(std::abs(testerCentre.y - editorCentre.y), 16);
  ASSERT_TRUE(BringForward(tester));
  Keys({VK_ESCAPE});
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(tester); }, 10000ms)) << "Escape closes the tester";

  // Escape drops the edit.
  ASSERT_TRUE(Paste(editor, field, "Report*"));
  Keys({VK_ESCAPE});
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(editor) || !::IsWindowVisible(editor); }, 10000ms))
      << "Escape closes the editor";
  EXPECT_TRUE(ShownOfClass(pid, "#32770").empty()) << "without a question";

  // An edit undone leaves nothing to ask about.
  ASSERT_TRUE(BringForward(main));
  editor = OpenEditor(pid, main, list, "Alpha notes");
  ASSERT_TRUE(editor);
  field = CaptionField(editor);
  EXPECT_EQ(WindowText(field), "") << "the dropped edit is gone";
  ASSERT_TRUE(Paste(editor, field, "Report*"));
  Keys({VK_CONTROL, 'Z'});
  ASSERT_TRUE(PumpUntil([&] { return WindowText(field).empty(); }, 10000ms));
  Keys({VK_MENU, VK_F4});
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(editor) || !::IsWindowVisible(editor); }, 10000ms))
      << "closed without a question: " << QueryText(QueryBox(pid));

  // The close box asks before an edit is lost: Cancel stays, No closes without it.
  ASSERT_TRUE(BringForward(main));
  editor = OpenEditor(pid, main, list, "Alpha notes");
  ASSERT_TRUE(editor);
  field = CaptionField(editor);
  ASSERT_TRUE(Paste(editor, field, "Report*"));
  Keys({VK_MENU, VK_F4});
  HWND box = QueryBox(pid);
  ASSERT_TRUE(box) << "the close box asks";
  EXPECT_EQ(QueryText(box), "Save the changes to this window rule before closing?");
  ASSERT_TRUE(Answer(box, VK_ESCAPE));
  EXPECT_TRUE(::IsWindowVisible(editor)) << "Cancel keeps the editor";
  ASSERT_TRUE(BringForward(editor));
  Keys({VK_MENU, VK_F4});
  box = QueryBox(pid);
  ASSERT_TRUE(box);
  ASSERT_TRUE(Answer(box, 'N'));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(editor) || !::IsWindowVisible(editor); }, 10000ms));
  ASSERT_TRUE(BringForward(main));
  editor = OpenEditor(pid, main, list, "Alpha notes");
  ASSERT_TRUE(editor);
  EXPECT_EQ(WindowText(CaptionField(editor)), "") << "No drops the edit";
}

// "Restore the default settings..." on the editor's general page, clicked: it asks before it
// replaces anything, and No leaves the editor as it was.
TEST_F(ConfigPagesRoadTest, RestoringTheDefaultSettingsAsksFirst) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  TRemoteList list(listWindow, config->Handle());
  const DWORD pid = config->Pid();
  HWND editor = OpenEditor(pid, main, list, "Alpha notes");
  ASSERT_TRUE(editor) << WindowTree(pid);
  HWND restore = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (restore = ShownWithText(editor, "Restore the default settings...")) != nullptr; },
                        10000ms)) << WindowTree(pid);
  ASSERT_TRUE(BringForward(editor));
  Click(CentreOf(restore));
  HWND box = QueryBox(pid);
  ASSERT_TRUE(box) << "the restore asks first\n" << WindowTree(pid);
  EXPECT_NE(QueryText(box).find("back to the default settings"), std::string::npos) << QueryText(box);
  ASSERT_TRUE(Answer(box, 'N'));
  EXPECT_TRUE(::IsWindowVisible(editor)) << "No keeps the editor open";
}

// "Change icon..." on the editor's general page, clicked, then an edit kept with OK: the rule is
// saved with the edit and without an icon nobody chose. (Known difference: this Wine's icon picker
// is a stand-in that shows no dialog and answers -1; on Windows the picker opens over the editor.)
TEST_F(ConfigPagesRoadTest, ChangeIconSetsNoIconThatWasNotChosen) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  TRemoteList list(listWindow, config->Handle());
  const DWORD pid = config->Pid();
  HWND editor = OpenEditor(pid, main, list, "Alpha notes");
  ASSERT_TRUE(editor) << WindowTree(pid);
  HWND change = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (change = ShownWithText(editor, "Change icon...")) != nullptr; }, 10000ms))
      << WindowTree(pid);
  ASSERT_TRUE(BringForward(editor));
  // The button takes the focus with the press (a first click that only activates the window does
  // not); the release that runs it follows, and the edit after it in the input queue: once the
  // edit shows, the click was handled.
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(change); }, [&] { return FocusOf(editor) == change; }));
  HWND field = CaptionField(editor);
  ASSERT_TRUE(field);
  ASSERT_TRUE(Paste(editor, field, "Report*"));
  const HWND ok = OkButtonOf(editor);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(ok); }, [&] { return !::IsWindowVisible(editor); }));
  std::string saved;
  ASSERT_TRUE(PumpUntil([&] { return (saved = FConfig.Read("WindowRules.ini")).find("Report*") != std::string::npos; },
                        20000ms))
      << "the edit was not saved\n" << saved;
  EXPECT_EQ(saved.find("IconValue"), std::string::npos) << "an icon nobody chose was saved:\n" << saved;
}

// At the smallest size the navigation column scrolls to its last entry, and Tab reaches its trees.
TEST_F(ConfigPagesRoadTest, TheNavigationColumnScrollsWhenShortAndTakesTheFocusByTab) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));

  // Tab from the rule list goes round the window and reaches the trees.
  Click(CentreOf(listWindow));
  ASSERT_TRUE(PumpUntil([&] { return FocusOf(main) == listWindow; }, 10000ms));
  bool reached = false;
  std::string visited;
  for (int i = 0; i < 20 && !reached; ++i) {
    Keys({VK_TAB});
    HWND focus = nullptr;
    PumpUntil([&] { return (focus = FocusOf(main)) != nullptr; }, 2000ms);
    visited += ClassOf(focus) + " ";
    reached = ClassOf(focus) == "SysTreeView32";
  }
  EXPECT_TRUE(reached) << visited;

  // Every bar opened, as the user opens them, in the smallest window: the column scrolls.
  for (const char* node : {"General", "Move to monitor"}) ASSERT_TRUE(ChooseNode(main, config->Handle(), node));
  ::SetWindowPos(main, nullptr, 0, 0, 570, 414, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  HWND lastTree = nullptr;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (TRemoteTree(t, config->Handle()).Find("Move to monitor")) lastTree = t;
  ASSERT_TRUE(lastTree);
  // The column's box is the bars' parent.
  HWND box = ::GetParent(::GetParent(lastTree));
  EXPECT_TRUE(PumpUntil([&] { return (::GetWindowLongW(box, GWL_STYLE) & WS_VSCROLL) != 0; }, 10000ms))
      << "the column shows a scroll bar\n" << WindowTree(config->Pid());
  // The pointer away, so that no bar header shows its hot colour.
  MouseAt({0, 0});
  EXPECT_EQ(Compare(main, "navigation_short"), "");

  // The scroll bar's arrows, used as the user uses them: a click moves the column by a step (the
  // scrolling frame's line step, 8 pixels: at this size the bars stand about fifty steps beyond
  // the view), and the arrow held down takes it to its end, then the other one back to its start.
  HWND firstTree = nullptr;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (TRemoteTree(t, config->Handle()).Find("Window rules")) firstTree = t;
  ASSERT_TRUE(firstTree);
  const RECT column = ScreenRectOf(box);
  const int arrow = ::GetSystemMetrics(SM_CYVSCROLL) / 2, barX = column.right - ::GetSystemMetrics(SM_CXVSCROLL) / 2 - 1;
  const POINT down{barX, column.bottom - arrow - 1}, up{barX, column.top + arrow + 1};
  const auto top = [&] { return ScreenRectOf(::GetParent(firstTree)).top; };
  const auto atEnd = [&] { return ScreenRectOf(::GetParent(lastTree)).bottom <= column.bottom; };
  const auto atStart = [&] { return top() >= column.top; };
  // Held as long as the column moves; a press that moved nothing (lost under load) is made again.
  const auto hold = [&](POINT at, const std::function<bool()>& done) {
    for (int press = 0; press < 5 && !done(); ++press) {
      MouseAt(at);
      zqtest::SendMouseAt(MOUSEEVENTF_LEFTDOWN, at);
      for (int last = top(); !done() && PumpUntil([&] { return top() != last; }, 3000ms);) last = top();
      zqtest::SendMouseAt(MOUSEEVENTF_LEFTUP, at);
      WaitDoubleClickTime();
    }
    return done();
  };
  ASSERT_TRUE(BringForward(main));
  // The column keeps the chosen entry (in the last bar) in view as the window shrinks: the up arrow
  // takes it to its start first.
  ASSERT_TRUE(atStart() || hold(up, atStart)) << "the up arrow held reaches the first bar: " << top() - column.top;
  const int start = top();
  // A click moves by one step (clicked again should the click be lost).
  ASSERT_TRUE(PumpUntil([&] {
    WaitDoubleClickTime();
    Click(down);
    return PumpUntil([&] { return top() != start; }, 2000ms);
  }, 20000ms)) << "a click on the down arrow moves the column\n" << WindowTree(config->Pid());
  EXPECT_EQ(start - top(), 8);
  EXPECT_TRUE(hold(down, atEnd)) << "the down arrow held reaches the last bar: " << top() - column.top;
  EXPECT_TRUE(hold(up, atStart)) << "the up arrow held reaches the first bar: " << top() - column.top;
  EXPECT_EQ(top(), start);
}

// The default rule with two exclusions (windows of the classes ZqEditor and ZqViewer).
constexpr char kRulesWithExclusions[] = R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>
      <window_rule name="Alpha notes" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
      </window_rule>
    </content>
  </window_rules>
  <DefaultWindowRule type="DEFAULTWINDOWRULE">
    <conditions type="conditions">
      <content>
        <condition name="Editor" type="condition">
          <criterions><content>
            <criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION">
              <params><param name="Enabled">-1</param><param name="criterion_text">ZqEditor</param></params>
            </criterion>
          </content></criterions>
        </condition>
        <condition name="Viewer" type="condition">
          <criterions><content>
            <criterion name="WINDOWCLASSNAMECRITERION" type="WINDOWCLASSNAMECRITERION">
              <params><param name="Enabled">-1</param><param name="criterion_text">ZqViewer</param></params>
            </criterion>
          </content></criterions>
        </condition>
      </content>
    </conditions>
  </DefaultWindowRule>
</BL>
)";

// The trees of the navigation column that show a chosen node: the one that has the keyboard, and
// those that show their choice without it.
int HighlightingTrees(HWND main, HANDLE process) {
  int count = 0;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (::IsWindowVisible(t) && TRemoteTree(t, process).Selected() &&
        (FocusOf(main) == t || (::GetWindowLongW(t, GWL_STYLE) & TVS_SHOWSELALWAYS)))
      ++count;
  return count;
}

// The navigation column stands for one page: one tree shows its chosen node, and a section the
// user opens by its header shows its page at once.
TEST_F(ConfigPagesRoadTest, OneHighlightedEntryStandsForThePageAndOpeningASectionShowsItsPage) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "General")) << WindowTree(config->Pid());
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Window rules")) << WindowTree(config->Pid());
  EXPECT_TRUE(PumpUntil([&] { return HighlightingTrees(main, config->Handle()) == 1; }, 10000ms))
      << HighlightingTrees(main, config->Handle()) << " trees show a chosen node";

  // The options section rolled up by the arrow of its header, then opened again: its page shows.
  HWND optionsTree = nullptr;
  for (HWND t : Descendants(main, "SysTreeView32"))
    if (TRemoteTree(t, config->Handle()).Find("General")) optionsTree = t;
  ASSERT_TRUE(optionsTree);
  const HWND bar = ::GetParent(optionsTree);
  const auto arrow = [&] {
    const RECT r = ScreenRectOf(bar);
    return POINT{r.right - 12, r.top + 10};
  };
  const auto rolledUp = [&] { return ScreenRectOf(bar).bottom - ScreenRectOf(bar).top < 40; };
  ASSERT_TRUE(ClickUntil(arrow, rolledUp)) << "a click on the header's arrow rolls the section up";
  ASSERT_TRUE(ClickUntil(arrow, [&] { return !rolledUp(); })) << "and another opens it";
  EXPECT_TRUE(PumpUntil([&] { return ShownWithText(main, "Start Zelquar with Windows") != nullptr; }, 10000ms))
      << "the opened section's page shows\n" << WindowTree(config->Pid());
  EXPECT_FALSE(::IsWindowVisible(list)) << "in place of the rule list";
  EXPECT_TRUE(PumpUntil([&] { return HighlightingTrees(main, config->Handle()) == 1; }, 10000ms))
      << HighlightingTrees(main, config->Handle()) << " trees show a chosen node";
}

// A click on a section's title opens the section and shows its first page, whichever page of it
// was chosen before and whether it was rolled up or not; the arrow alone rolls it up and down.
// Two sections open leave every header in view, whole (the column's golden picture).
TEST_F(ConfigPagesRoadTest, ASectionsTitleShowsItsFirstPageAndTwoOpenSectionsLeaveEveryHeaderInView) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  // The bar of the section whose tree holds the node, and the point of its title.
  const auto barOf = [&](const char* node) -> HWND {
    for (HWND t : Descendants(main, "SysTreeView32"))
      if (TRemoteTree(t, config->Handle()).Find(node)) return ::GetParent(t);
    return nullptr;
  };
  const auto title = [](HWND bar) {
    const RECT r = ScreenRectOf(bar);
    return POINT{r.left + 40, r.top + 10};
  };
  const HWND options = barOf("General"), tools = barOf("Backup and center"), rules = barOf("Window rules");
  ASSERT_TRUE(options && tools && rules) << WindowTree(config->Pid());
  // A page of the options further down chosen first: the title leads to the first one all the same.
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Window snapping")) << WindowTree(config->Pid());
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Window rules")) << WindowTree(config->Pid());
  ASSERT_TRUE(ClickUntil([&] { return title(options); },
                         [&] { return ShownWithText(main, "Start Zelquar with Windows") != nullptr; }))
      << "the options' title shows the General page\n" << WindowTree(config->Pid());
  EXPECT_FALSE(::IsWindowVisible(list));

  // The rule and option sections are open now. Every header stands in the column, whole: no scroll
  // bar takes the arrows' place.
  const HWND column = ::GetParent(options);
  const RECT columnRect = ScreenRectOf(column);
  for (HWND bar : {rules, options, barOf("Move to monitor"), tools}) {
    const RECT r = ScreenRectOf(bar);
    EXPECT_GE(r.top, columnRect.top);
    EXPECT_LE(r.top + 26, columnRect.bottom) << "a header out of view";
  }
  RECT client{};
  ::GetClientRect(column, &client);
  EXPECT_EQ(ScreenRectOf(options).right - ScreenRectOf(options).left, client.right) << "the bars fit the column";
  EXPECT_EQ(::GetWindowLongW(column, GWL_STYLE) & WS_VSCROLL, 0) << "no scroll bar";
  MouseAt({0, 0});
  EXPECT_EQ(CompareShown(column, "navigation_two_open"), "");

  // The rolled-up tools section: its title opens it on its page.
  ASSERT_LT(ScreenRectOf(tools).bottom - ScreenRectOf(tools).top, 40) << "rolled up at the start";
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(ClickUntil([&] { return title(tools); }, [&] { return ShownWithText(main, "Back up...") != nullptr; }))
      << "the tools' title shows their page\n" << WindowTree(config->Pid());
  EXPECT_GT(ScreenRectOf(tools).bottom - ScreenRectOf(tools).top, 40) << "and opens the section";
}

// On the default rule's page: the exclusion chosen in the list is edited below it; Del asks first,
// No keeps the exclusion and Yes deletes it; one Ctrl+Z brings it back and leaves an older edit.
TEST_F(ConfigPagesRoadTest, DeletingAnExclusionAsksAndOneUndoBringsItBack) {
  FConfig.Write("WindowRules.ini", kRulesWithExclusions);
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, list = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, list));
  // An older edit: an option switched on its page.
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Window snapping")) << WindowTree(config->Pid());
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = ShownWithText(main, "Snap to other windows")) != nullptr; }, 10000ms));
  const bool was = Checked(box);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(box); }, [&] { return Checked(box) != was; }));

  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Default rule")) << WindowTree(config->Pid());
  HWND exclusions = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND l : Descendants(main, "SysListView32"))
      if (::IsWindowVisible(l) && ColumnCaption(l, config->Handle()) == "Excluded windows") exclusions = l;
    return exclusions != nullptr;
  }, 10000ms)) << WindowTree(config->Pid());
  TRemoteList rows(exclusions, config->Handle());
  ASSERT_TRUE(PumpUntil([&] { return rows.Row("Viewer") >= 0 && rows.Row("Editor") >= 0; }, 10000ms))
      << ::testing::PrintToString(rows.Texts());
  const int count = rows.Count();
  // The shipped exclusions come first: the user reaches "Viewer" by the keys from the first row.
  const auto chooseViewer = [&] {
    const int viewer = rows.Row("Viewer");
    if (rows.Selected(viewer) && FocusOf(main) == exclusions) return true;
    return ChooseRow(rows, 0) && ChooseRowByKeys(rows, viewer);
  };
  ASSERT_TRUE(chooseViewer()) << ::testing::PrintToString(rows.Texts());
  // The editor below the list shows the chosen exclusion.
  const auto fields = CriterionFieldsOf(main);
  ASSERT_EQ(fields.size(), 3u) << WindowTree(config->Pid());
  EXPECT_TRUE(PumpUntil([&] { return WindowText(fields[0]) == "ZqViewer"; }, 10000ms)) << WindowText(fields[0]);

  Keys({VK_DELETE});
  HWND query = QueryBox(config->Pid());
  ASSERT_TRUE(query) << "Del asks first";
  EXPECT_EQ(QueryText(query), "Delete the selected exclusions?");
  ASSERT_TRUE(Answer(query, 'N'));
  EXPECT_EQ(rows.Count(), count) << "No keeps it";
  EXPECT_GE(rows.Row("Viewer"), 0) << "No keeps it";
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(chooseViewer());
  Keys({VK_DELETE});
  query = QueryBox(config->Pid());
  ASSERT_TRUE(query);
  ASSERT_TRUE(Answer(query, 'Y'));
  EXPECT_TRUE(PumpUntil([&] { return rows.Count() == count - 1 && rows.Row("Viewer") < 0; }, 10000ms))
      << "Yes deletes it";

  ASSERT_TRUE(BringForward(main));
  Keys({VK_CONTROL, 'Z'});
  EXPECT_TRUE(PumpUntil([&] { return rows.Count() == count && rows.Row("Viewer") >= 0; }, 10000ms))
      << "one undo brings it back: " << ::testing::PrintToString(rows.Texts());
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Window snapping"));
  ASSERT_TRUE(PumpUntil([&] { return (box = ShownWithText(main, "Snap to other windows")) != nullptr; }, 10000ms));
  EXPECT_NE(Checked(box), was) << "the older edit stays";
}

// Each page of the rule editor, reached by a real click on its tab, as its golden picture shows it:
// the general settings with the criteria, the title-bar buttons with the chosen button's settings,
// the automatic actions, the window menu, ghost and synchronisation, the actions, the frame clicks.
TEST_F(ConfigPagesRoadTest, EveryPageOfTheRuleEditorShowsItsSettings) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  TRemoteList list(listWindow, config->Handle());
  const DWORD pid = config->Pid();
  HWND editor = OpenEditor(pid, main, list, "Alpha notes");
  ASSERT_TRUE(editor) << WindowTree(pid);
  struct TEditorPage {
    const char* Shown;  // a control's text the page shows, if it has one of its own
    const char* Picture;
  };
  const TEditorPage pages[] = {
      {"Change icon...", "editor_general"},  {"Show the rule's title-bar buttons", "editor_buttons"},
      {"The checked actions run on each window of this rule as it opens.", "editor_automatic"},
      {"Add the checked items to the window menu", "editor_window_menu"},
      {"A rolled-up window stays on top", "editor_ghost_sync"},
      {nullptr, "editor_actions"},
      {"Run the checked actions on clicks on the window's frame", "editor_frame_clicks"},
  };
  std::string problems;
  for (int index = 0; index < static_cast<int>(std::size(pages)); ++index) {
    SCOPED_TRACE(pages[index].Picture);
    ASSERT_TRUE(ShowEditorPage(editor, config->Handle(), index)) << WindowTree(pid);
    if (index == 1) {
      // The transparency button chosen: its level's slider shows below the list.
      HWND buttons = ShownListOf(editor, 2);
      ASSERT_TRUE(buttons);
      TRemoteList rows(buttons, config->Handle());
      ASSERT_TRUE(ChooseRow(rows, 0));
      ASSERT_TRUE(ChooseRowByKeys(rows, rows.Row("Transparency")));
    }
    if (index == 6) {
      // A border's click chosen: its button and keys show below the list.
      HWND clicks = ShownListOf(editor, 2);
      ASSERT_TRUE(clicks);
      ASSERT_TRUE(ChooseRow(TRemoteList(clicks, config->Handle()), 0));
      EXPECT_TRUE(PumpUntil([&] { return ShownWithText(editor, "Double click") != nullptr; }, 10000ms)) << WindowTree(pid);
    }
    if (pages[index].Shown) {
      EXPECT_TRUE(PumpUntil([&] { return ShownWithText(editor, pages[index].Shown) != nullptr; }, 10000ms))
          << pages[index].Shown << "\n" << WindowTree(pid);
    }
    MouseAt({0, 0});
    const std::string problem = Compare(editor, pages[index].Picture);
    if (!problem.empty()) problems += std::string(pages[index].Picture) + ": " + problem + "\n";
  }
  EXPECT_EQ(problems, "");
}

}  // namespace
