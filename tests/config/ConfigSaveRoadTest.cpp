// Saving and the program's own commands, in real processes inside the virtual desktop and with real
// mouse and keyboard input, the real center running: every way out of an edit that keeps it (the
// settings window's OK, Apply and the close question's Yes; the main window's Save button, its
// Program menu, Ctrl+S and the exit question's Yes) writes the file on disk and has the center
// publish the rules again, and the ways that drop it (Cancel, No) write and publish nothing. The
// Tools page backs the configuration up through the save picker and restores it through the open
// picker. The center's first start shows the quick setup, whose Finish leaves the choices in the
// files.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "center/uApplicationRoutines.h"
#include "tests/config/ConfigRoadKit.h"
#include "tests/config/GoldenImage.h"
#include "tests/testlib/PublishedRules.h"
#include "tests/testlib/TestFiles.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

constexpr char kRules[] = R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>
      <window_rule name="Alpha notes" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
      </window_rule>
      <window_rule name="Beta paint" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
      </window_rule>
    </content>
  </window_rules>
</BL>
)";

class ConfigSaveRoad : public TConfigRoadFixture {
 public:
  TProgram& Config() { return *FConfigProgram; }

 protected:
  void SetUp() override { Prepare(kRules); }

  // The center, once it has published the rules.
  bool StartCenter() {
    if (IsCenterInstancePresent()) return false;
    FCenter = std::make_unique<TProgram>(Program("ZelquarCenter.exe"), "");
    return FCenter->Started() &&
           PumpUntil([] { return IsCenterRunning() && zqtest::PublishedGeneration() != 0; }, 60000ms);
  }
  bool StartConfig(HWND& main, HWND& list) {
    FConfigProgram = std::make_unique<TProgram>(Program("ZelquarConfig.exe"), "");
    return FConfigProgram->Started() && WaitForMainWindow(*FConfigProgram, main, list) && BringForward(main);
  }
  std::string Rules() const { return FConfig.Read("WindowRules.ini"); }

  std::unique_ptr<TProgram> FCenter, FConfigProgram;
};

// The visible button of the window with the text.
HWND ButtonWithText(HWND window, const std::string& text) {
  for (HWND b : Descendants(window, "Button"))
    if (::IsWindowVisible(b) && WindowText(b) == text) return b;
  return nullptr;
}

// Clicks the visible toolbar button of the main window with the text.
bool ClickToolButton(HWND main, HANDLE process, const std::string& text) {
  const HWND toolbar = ToolbarWithButton(main, process, text);
  if (!toolbar) return false;
  for (const auto& b : ToolButtons(toolbar, process))
    if (b.Text == text) {
      Click(b.Centre);
      return true;
    }
  return false;
}

// ---- every way out ------------------------------------------------------------------------------

// The windows that came to the foreground while it lives, in order: a key meant for one window
// that reached another shows here. (The system's foreground events do not cross processes here, so
// a thread of its own watches.)
class TForegroundTrail {
 public:
  TForegroundTrail()
      : FWatch([this] {
          HWND last = nullptr;
          while (!FStop) {
            const HWND now = ::GetForegroundWindow();
            if (now != last) {
              last = now;
              char name[64] = {};
              ::GetClassNameA(now, name, sizeof(name));
              std::lock_guard<std::mutex> guard(FLock);
              FTrail.push_back(std::to_string(::GetTickCount()) + " '" + WindowText(now) + "' " + name);
            }
            ::Sleep(1);
          }
        }) {}
  ~TForegroundTrail() {
    FStop = true;
    FWatch.join();
  }
  TForegroundTrail(const TForegroundTrail&) = delete;
  TForegroundTrail& operator=(const TForegroundTrail&) = delete;
  std::string Text() const {
    std::lock_guard<std::mutex> guard(FLock);
    std::string text = "foreground trail:\n";
    for (const auto& line : FTrail) text += "  " + line + "\n";
    return text;
  }

 private:
  mutable std::mutex FLock;
  std::vector<std::string> FTrail;
  std::atomic<bool> FStop{false};
  std::thread FWatch;
};

// One way out of an edit: where the edit is made (a rule's settings window or the main window's
// rule list), how the user leaves, and whether the edit is kept.
struct TWayOut {
  const char* Name;
  bool InSettingsWindow;
  bool Keeps;
  // Leaves the edit; the settings window or null, the main window. False when a step did not take.
  std::function<bool(ConfigSaveRoad& test, HWND editor, HWND main)> Leave;
};

// Whether the box is the window's own question: an answer to another window's would save (or drop)
// what that one holds.
bool IsQuestionOf(HWND box, HWND window) {
  if (!box) return false;
  if (::GetWindow(box, GW_OWNER) == window) return true;
  ADD_FAILURE() << "the question '" << QueryText(box) << "' is not the one of '" << WindowText(window) << "'";
  return false;
}

// Closes the window by a click on its close box and answers the question it asks with the key.
bool CloseAndAnswer(DWORD pid, HWND window, WORD key) {
  if (!BringForward(window)) return false;
  const RECT r = ScreenRectOf(window);
  const POINT closeBox{r.right - ::GetSystemMetrics(SM_CXSIZEFRAME) - ::GetSystemMetrics(SM_CXSIZE) / 2,
                       r.top + ::GetSystemMetrics(SM_CYSIZEFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2};
  if (!ClickUntil([&] { return closeBox; }, [&] { return !ShownOfClass(pid, "#32770").empty(); })) return false;
  const HWND box = QueryBox(pid);
  return IsQuestionOf(box, window) && Answer(box, key);
}

class ConfigSaveWaysOut : public ConfigSaveRoad, public ::testing::WithParamInterface<TWayOut> {};

// The settings window's way: its edit is a caption criterion pasted into "Alpha notes"; the main
// window's: "Beta paint" switched off by its check box. Kept, WindowRules.ini holds it and the
// center published the rules again; dropped, the file is as it was and nothing was published.
TEST_P(ConfigSaveWaysOut, TheFileAndTheCenterHaveTheEditExactlyWhenTheWayKeepsIt) {
  const TWayOut& way = GetParam();
  const TForegroundTrail trail;
  ASSERT_TRUE(StartCenter()) << Log();
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(StartConfig(main, listWindow)) << WindowTree(Config().Pid());
  const std::string before = Rules();
  const uint32_t published = zqtest::PublishedGeneration();
  const std::string pattern = "Saved caption";
  HWND editor = nullptr;
  if (way.InSettingsWindow) {
    HWND caption = nullptr;
    ASSERT_TRUE(OpenRule(Config(), main, listWindow, "Alpha notes", editor, caption)) << WindowTree(Config().Pid());
    ASSERT_TRUE(BringForward(editor));
    Click(CentreOf(caption));
    ASSERT_TRUE(PasteOver(caption, pattern)) << WindowText(caption);
  } else {
    TRemoteList list(listWindow, Config().Handle());
    const int beta = list.Row("Beta paint");
    ASSERT_GE(beta, 0);
    const auto box = list.CheckBoxPoint(beta);
    ASSERT_TRUE(box);
    ASSERT_TRUE(ClickUntil([&] { return *box; }, [&] { return list.CheckState(beta) == 1; }))
        << "the click switches the rule off";
  }
  ASSERT_TRUE(way.Leave(*this, editor, main)) << WindowTree(Config().Pid()) << ConfigLog() << trail.Text();

  const auto edited = [&] {
    const std::string now = Rules();
    return way.InSettingsWindow ? now.find(pattern) != std::string::npos : now != before;
  };
  if (way.Keeps) {
    // The program's own log names the windows that opened and closed, each change its copy took
    // and each save: enough to tell which window asked and what it had when it saved.
    EXPECT_TRUE(PumpUntil(edited, 20000ms)) << "the file holds the edit\n"
                                            << Rules() << WindowTree(Config().Pid()) << ConfigLog()
                                            << trail.Text();
    EXPECT_TRUE(PumpUntil([&] { return zqtest::PublishedGeneration() != published; }, 30000ms))
        << "the center published the rules again\n" << Log();
  } else {
    // What the program would save it saves before its windows go: once they are gone, it is done.
    if (::IsWindow(main)) {
      ASSERT_TRUE(CloseProgram(Config(), main)) << WindowTree(Config().Pid());
    }
    EXPECT_EQ(Rules(), before);
    EXPECT_EQ(zqtest::PublishedGeneration(), published) << "nothing was published";
  }
}

const TWayOut kWaysOut[] = {
    {"SettingsOk", true, true,
     [](ConfigSaveRoad&, HWND editor, HWND) {
       const HWND ok = OkButtonOf(editor);
       return ok && ClickUntil([&] { return CentreOf(ok); }, [&] { return !::IsWindowVisible(editor); });
     }},
    {"SettingsApply", true, true,
     [](ConfigSaveRoad&, HWND editor, HWND) {
       const HWND apply = ButtonWithText(editor, "Apply");
       // Apply lights up once the pasted edit has reached the window's copy; a click before that
       // would find it already grey and seem to have worked.
       return apply && PumpUntil([&] { return ::IsWindowEnabled(apply) != FALSE; }, 10000ms) &&
              ClickUntil([&] { return CentreOf(apply); }, [&] { return !::IsWindowEnabled(apply); });
     }},
    {"SettingsCloseYes", true, true,
     [](ConfigSaveRoad& t, HWND editor, HWND) { return CloseAndAnswer(t.Config().Pid(), editor, 'Y'); }},
    {"SettingsAltF4Yes", true, true,
     [](ConfigSaveRoad& t, HWND editor, HWND) {
       if (!BringForward(editor) || !WaitForKeyboard(editor)) return false;
       if (!zqtest::x::Key(L"alt+F4")) return false;
       const HWND box = QueryBox(t.Config().Pid());
       Shot("altf4-settings-question");
       return IsQuestionOf(box, editor) && Answer(box, 'Y');
     }},
    {"SettingsCloseNo", true, false,
     [](ConfigSaveRoad& t, HWND editor, HWND) { return CloseAndAnswer(t.Config().Pid(), editor, 'N'); }},
    {"SettingsCancel", true, false,
     [](ConfigSaveRoad&, HWND editor, HWND) {
       const HWND cancel = ButtonWithText(editor, "Cancel");
       return cancel && ClickUntil([&] { return CentreOf(cancel); }, [&] { return !::IsWindowVisible(editor); });
     }},
    {"MainSaveButton", false, true,
     [](ConfigSaveRoad& t, HWND, HWND main) { return ClickToolButton(main, t.Config().Handle(), "Save"); }},
    {"MainProgramMenuSave", false, true,
     [](ConfigSaveRoad& t, HWND, HWND main) {
       if (!ClickToolButton(main, t.Config().Handle(), "Program")) return false;
       // The menu's first item is Save.
       const bool menu = PumpUntil([&] { return !ShownOfClass(t.Config().Pid(), "#32768").empty(); }, 10000ms);
       if (!menu) return false;
       Keys({VK_DOWN});
       Keys({VK_RETURN});
       return PumpUntil([&] { return ShownOfClass(t.Config().Pid(), "#32768").empty(); }, 10000ms);
     }},
    {"MainCtrlS", false, true,
     [](ConfigSaveRoad&, HWND, HWND main) {
       if (!BringForward(main)) return false;
       Keys({VK_CONTROL, 'S'});
       return true;
     }},
    {"MainExitYes", false, true,
     [](ConfigSaveRoad& t, HWND, HWND main) {
       return CloseAndAnswer(t.Config().Pid(), main, 'Y') && t.Config().Ended(30000ms);
     }},
    {"MainExitNo", false, false,
     [](ConfigSaveRoad& t, HWND, HWND main) {
       return CloseAndAnswer(t.Config().Pid(), main, 'N') && t.Config().Ended(30000ms);
     }},
};

INSTANTIATE_TEST_SUITE_P(Ways, ConfigSaveWaysOut, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<TWayOut>& info) { return std::string(info.param.Name); });

// The main window closed while a rule's settings window holds an edit: the settings window asks
// about its edit first, and Yes saves it with every other rule.
TEST_F(ConfigSaveRoad, ClosingTheMainWindowOverAnEditedRuleAsksAboutItAndYesSavesIt) {
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(StartConfig(main, listWindow)) << WindowTree(Config().Pid());
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRule(Config(), main, listWindow, "Alpha notes", editor, caption)) << WindowTree(Config().Pid());
  ASSERT_TRUE(BringForward(editor));
  Click(CentreOf(caption));
  ASSERT_TRUE(PasteOver(caption, "Saved caption")) << WindowText(caption);
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(WaitForKeyboard(main));
  ASSERT_TRUE(zqtest::x::Key(L"alt+F4"));
  const HWND box = QueryBox(Config().Pid());
  ASSERT_TRUE(box) << "no question\n" << WindowTree(Config().Pid()) << ConfigLog();
  EXPECT_EQ(::GetWindow(box, GW_OWNER), editor) << QueryText(box);
  ASSERT_TRUE(Answer(box, 'Y'));
  EXPECT_TRUE(Config().Ended(30000ms)) << "the program ends with its main window\n" << WindowTree(Config().Pid());
  const std::string now = Rules();
  EXPECT_NE(now.find("Saved caption"), std::string::npos) << now << ConfigLog();
  EXPECT_NE(now.find("Alpha notes"), std::string::npos) << now;
  EXPECT_NE(now.find("Beta paint"), std::string::npos) << now;
}

// A box of the program answered through the X server with the key (its Enter, or the letter of
// its button), as a user's key; true once the box is gone.
bool AnswerByKeyboard(HWND box, const wchar_t* key) {
  return PumpUntil([&] {
    if (!::IsWindow(box) || !::IsWindowVisible(box)) return true;
    BringForward(box);
    zqtest::x::Key(key);
    return PumpUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 2000ms);
  }, 20000ms);
}

// Another program holds the rules file's lock while the user saves on the way out: the program
// says that the changes could not be saved (naming the file), keeps its window and the edit, and
// the next way out asks again; once the lock is free, Yes saves.
TEST_F(ConfigSaveRoad, ASaveThatCannotWriteTheLockedRulesFileSaysSoAndTheNextWayOutAsksAgain) {
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(StartConfig(main, listWindow)) << WindowTree(Config().Pid());
  HWND editor = nullptr, caption = nullptr;
  ASSERT_TRUE(OpenRule(Config(), main, listWindow, "Alpha notes", editor, caption)) << WindowTree(Config().Pid());
  ASSERT_TRUE(BringForward(editor));
  Click(CentreOf(caption));
  ASSERT_TRUE(PasteOver(caption, "Door seven")) << WindowText(caption);
  const std::string before = Rules();

  std::optional<TUniqueFile> lock(std::in_place, ::CreateFileA(FConfig.File("WindowRules.ini.lock").c_str(),
                                                             GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(*lock) << "the test holds the lock";
  // The way out: the main window closed by the keyboard, Yes to the editor's question.
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(zqtest::x::Key(L"alt+F4"));
  HWND box = QueryBox(Config().Pid());
  ASSERT_TRUE(box) << "no question\n" << WindowTree(Config().Pid()) << ConfigLog();
  ASSERT_TRUE(AnswerByKeyboard(box, L"y"));
  // The save waits out its bound for the lock, then tells.
  HWND told = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND b : ShownOfClass(Config().Pid(), "#32770"))
      if (QueryText(b).find("could not be saved") != std::string::npos) told = b;
    return told != nullptr;
  }, 40000ms)) << "the failed save told nothing\n" << WindowTree(Config().Pid()) << ConfigLog();
  const std::string text = QueryText(told);
  EXPECT_NE(text.find(FConfig.File("WindowRules.ini")), std::string::npos) << text;
  Shot("save-locked-told");
  ASSERT_TRUE(AnswerByKeyboard(told, L"Return"));
  EXPECT_EQ(Rules(), before) << "nothing was written";
  ASSERT_TRUE(PumpUntil([&] { return ShownOfClass(Config().Pid(), "#32770").empty(); }, 5000ms));
  EXPECT_TRUE(Config().Running()) << "the program ended with its edit unsaved";
  EXPECT_TRUE(::IsWindowVisible(main));

  // The lock goes; the next way out asks again, and Yes saves.
  lock.reset();
  ASSERT_TRUE(PumpUntil([&] { return ShownOfClass(Config().Pid(), "#32770").empty(); }, 5000ms));
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(zqtest::x::Key(L"alt+F4"));
  box = QueryBox(Config().Pid());
  ASSERT_TRUE(box) << "the second way out did not ask\n" << WindowTree(Config().Pid()) << ConfigLog();
  ASSERT_TRUE(AnswerByKeyboard(box, L"y"));
  EXPECT_TRUE(Config().Ended(30000ms)) << "the program ends once saved\n" << WindowTree(Config().Pid()) << ConfigLog();
  EXPECT_NE(Rules().find("Door seven"), std::string::npos) << Rules() << ConfigLog();
}

// ---- the Tools page -----------------------------------------------------------------------------

// The file name field of the common file dialog, once it shows.
HWND FileDialogNameField(DWORD pid, HWND& dialog) {
  HWND field = nullptr;
  PumpUntil([&] {
    for (HWND box : ShownOfClass(pid, "#32770"))
      for (HWND e : Descendants(box, "Edit"))
        if (::IsWindowVisible(e)) {
          dialog = box;
          field = e;
          return true;
        }
    return false;
  }, 15000ms);
  return field;
}

// Names the file in the dialog and confirms it with Enter; true once the dialog is gone.
bool ChooseFile(DWORD pid, const std::string& path) {
  HWND dialog = nullptr;
  const HWND field = FileDialogNameField(pid, dialog);
  if (!field || !BringForward(dialog)) return false;
  Click(CentreOf(field));
  if (!PasteOver(field, path)) return false;
  Keys({VK_RETURN});
  return PumpUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 15000ms);
}

// The Tools page: its picture; a backup through the save picker; a change saved after it; the
// restore through its question and the open picker, after which the rules file is the backed-up
// one again and the center runs again.
TEST_F(ConfigSaveRoad, ABackupFromTheToolsPageIsRestoredThroughIt) {
  ASSERT_TRUE(StartCenter()) << Log();
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(StartConfig(main, listWindow)) << WindowTree(Config().Pid());
  const std::string original = Rules();
  ASSERT_TRUE(ChooseNode(main, Config().Handle(), "Backup and center")) << WindowTree(Config().Pid());
  HWND backup = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (backup = ButtonWithText(main, "Back up...")) != nullptr; }, 10000ms))
      << WindowTree(Config().Pid());
  // The center runs: its buttons offer to close and to suspend it, the labels say so.
  EXPECT_TRUE(PumpUntil([&] { return ButtonWithText(main, "Close Zelquar") != nullptr; }, 10000ms))
      << WindowTree(Config().Pid());
  EXPECT_TRUE(ButtonWithText(main, "Suspend Zelquar")) << WindowTree(Config().Pid());
  // (The labels beside them are drawn by the page itself: the picture shows them.)
  MouseAt({0, 0});
  const HWND page = ::GetParent(backup);
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("page_tools"), "page_tools", SettledPicture(main, page), 24,
                                         0.002),
            "");

  zqtest::TempFolder backups{"zq_backup_"};
  const std::string archive = backups.File("zelquar-backup.zip");
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(backup); }, [&] { return !ShownOfClass(Config().Pid(), "#32770").empty(); }));
  ASSERT_TRUE(ChooseFile(Config().Pid(), archive)) << WindowTree(Config().Pid());
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(archive) && std::filesystem::file_size(archive) > 0; },
                        30000ms))
      << "the backup was written";

  // A change saved after the backup.
  ASSERT_TRUE(ChooseNode(main, Config().Handle(), "Window rules")) << WindowTree(Config().Pid());
  TRemoteList list(listWindow, Config().Handle());
  const int beta = list.Row("Beta paint");
  ASSERT_GE(beta, 0);
  const auto box = list.CheckBoxPoint(beta);
  ASSERT_TRUE(box);
  ASSERT_TRUE(ClickUntil([&] { return *box; }, [&] { return list.CheckState(beta) == 1; }));
  Keys({VK_CONTROL, 'S'});
  ASSERT_TRUE(PumpUntil([&] { return Rules() != original; }, 20000ms));

  // The restore asks first, then takes the backup from the open picker.
  ASSERT_TRUE(ChooseNode(main, Config().Handle(), "Backup and center")) << WindowTree(Config().Pid());
  HWND restore = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (restore = ButtonWithText(main, "Restore...")) != nullptr; }, 10000ms));
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(restore); }, [&] { return !ShownOfClass(Config().Pid(), "#32770").empty(); }));
  const HWND question = QueryBox(Config().Pid());
  ASSERT_TRUE(question);
  EXPECT_NE(QueryText(question).find("Restoring a backup"), std::string::npos) << QueryText(question);
  ASSERT_TRUE(Answer(question, 'Y'));
  ASSERT_TRUE(ChooseFile(Config().Pid(), archive)) << WindowTree(Config().Pid());
  EXPECT_TRUE(PumpUntil([&] { return Rules() == original; }, 60000ms)) << "the backed-up rules are back\n" << Rules();
  EXPECT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << "the center runs again\n" << Log();
  // The program closes its windows and comes back on the restored files: its new main window
  // lists the rule switched on again, and it answers the user.
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(main); }, 30000ms)) << WindowTree(Config().Pid());
  ASSERT_TRUE(WaitForMainWindow(Config(), main, listWindow)) << "the program is back\n" << WindowTree(Config().Pid());
  ASSERT_TRUE(BringForward(main));
  TRemoteList restored(listWindow, Config().Handle());
  EXPECT_TRUE(PumpUntil([&] { return restored.Row("Beta paint") >= 0 && restored.CheckState(restored.Row("Beta paint")) == 2; },
                        10000ms))
      << "the restored rules are shown";
  EXPECT_TRUE(ChooseNode(main, Config().Handle(), "Backup and center")) << WindowTree(Config().Pid());
  EXPECT_TRUE(PumpUntil([&] { return ButtonWithText(main, "Restore...") != nullptr; }, 10000ms))
      << WindowTree(Config().Pid());
  EXPECT_FALSE(Config().Ended(0ms)) << "the program stays open";
}

// Types the path or name into the file dialog's name field through the X server, a character at a
// time slowly enough for Wine to take the ones beyond the keyboard map, checks what arrived (again
// when a character was lost) and confirms it with Enter; true once the dialog is gone.
bool TypeFileName(DWORD pid, const std::wstring& path, const std::string& shot) {
  HWND dialog = nullptr;
  const HWND field = FileDialogNameField(pid, dialog);
  if (!field || !BringForward(dialog)) return false;
  bool typed = false;
  for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
    if (!zqtest::x::Click(CentreOf(field)) || !zqtest::x::Key(L"End") || !zqtest::x::Key(L"shift+Home") ||
        !zqtest::x::Key(L"Delete"))
      return false;
    if (!zqtest::x::Run({L"type", L"--delay", L"150", path}, 120000ms)) return false;
    typed = PumpUntil([&] { return WideText(field) == path; }, 5000ms);
  }
  Shot(shot);  // with ZQ_EDIT_ROAD_SHOTS set: the typed name, to look at
  if (!typed || !zqtest::x::Key(L"Return")) return false;
  return PumpUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 15000ms);
}

// A backup named beyond the code page, in a folder named so too, as a user types the names: the
// archive holds the rules, and its restore from there brings them back. (Through the ANSI dialog
// the name became "????? ??" and the backup was refused as an invalid name.)
TEST_F(ConfigSaveRoad, ABackupNamedBeyondTheCodePageIsSavedAndRestored) {
  ASSERT_TRUE(zqtest::x::Available()) << "xdotool on the X display";
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(StartConfig(main, listWindow)) << WindowTree(Config().Pid());
  const std::string original = Rules();
  zqtest::TempFolder backups{"zq_backup_"};
  const std::filesystem::path folder = backups.Path() / L"\u041F\u0430\u043F\u043A\u0430 \u898F\u5247";
  ASSERT_TRUE(std::filesystem::is_directory(backups.Path())) << backups.Path().string();
  ASSERT_TRUE(::CreateDirectoryW(folder.wstring().c_str(), nullptr)) << ::GetLastError();
  const std::filesystem::path archive = folder / L"\u041A\u043E\u043F\u0438\u044F \u898F\u5247.zip";

  ASSERT_TRUE(ChooseNode(main, Config().Handle(), "Backup and center", true)) << WindowTree(Config().Pid());
  HWND backup = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (backup = ButtonWithText(main, "Back up...")) != nullptr; }, 10000ms));
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(zqtest::x::Click(CentreOf(backup)));
  ASSERT_TRUE(TypeFileName(Config().Pid(), archive.wstring(), "backup_name_typed")) << WindowTree(Config().Pid());
  ASSERT_TRUE(PumpUntil(
      [&] { return std::filesystem::exists(archive) && std::filesystem::file_size(archive) > 0; }, 30000ms))
      << "the backup was written under its own name\n"
      << WindowTree(Config().Pid()) << ConfigLog();
  EXPECT_TRUE(ShownOfClass(Config().Pid(), "#32770").empty()) << "no error box\n"
                                                              << WindowTree(Config().Pid());

  // A change saved after the backup.
  ASSERT_TRUE(ChooseNode(main, Config().Handle(), "Window rules", true)) << WindowTree(Config().Pid());
  TRemoteList list(listWindow, Config().Handle());
  const int beta = list.Row("Beta paint");
  ASSERT_GE(beta, 0);
  const auto box = list.CheckBoxPoint(beta);
  ASSERT_TRUE(box);
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(zqtest::x::Click(*box));
  ASSERT_TRUE(PumpUntil([&] { return list.CheckState(beta) == 1; }, 10000ms));
  ASSERT_TRUE(zqtest::x::Key(L"ctrl+s"));
  ASSERT_TRUE(PumpUntil([&] { return Rules() != original; }, 20000ms));

  // The restore, from the same folder by the same typed name.
  ASSERT_TRUE(ChooseNode(main, Config().Handle(), "Backup and center", true)) << WindowTree(Config().Pid());
  HWND restore = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (restore = ButtonWithText(main, "Restore...")) != nullptr; }, 10000ms));
  ASSERT_TRUE(BringForward(main));
  ASSERT_TRUE(zqtest::x::Click(CentreOf(restore)));
  const HWND question = QueryBox(Config().Pid());
  ASSERT_TRUE(question) << WindowTree(Config().Pid());
  ASSERT_TRUE(BringForward(question));
  ASSERT_TRUE(zqtest::x::Key(L"y"));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(question) || !::IsWindowVisible(question); }, 10000ms));
  // The picker opens in the folder of the last backup: the name alone, as a user types it.
  ASSERT_TRUE(TypeFileName(Config().Pid(), archive.filename().wstring(), "restore_name_typed"))
      << WindowTree(Config().Pid());
  EXPECT_TRUE(PumpUntil([&] { return Rules() == original; }, 60000ms)) << "the backed-up rules are back\n"
                                                                       << Rules() << ConfigLog();
  Shot("restored");
}

// The center's two buttons on the Tools page, each used with the mouse: every click is followed by
// the page within a second or so (the program refreshes its commands ten times a second while it
// is in front; the wait allows a loaded machine more), and the next click does what the new text
// says. Suspended, the center keeps its instance and only the running event says so.
TEST_F(ConfigSaveRoad, TheToolsPageSuspendsResumesClosesAndStartsTheCenter) {
  ASSERT_TRUE(StartCenter()) << Log();
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(StartConfig(main, listWindow)) << WindowTree(Config().Pid());
  ASSERT_TRUE(ChooseNode(main, Config().Handle(), "Backup and center")) << WindowTree(Config().Pid());
  const auto shows = [&](const char* loadUnload, const char* suspendResume, bool suspendEnabled) {
    return PumpUntil([&] {
      const HWND first = ButtonWithText(main, loadUnload), second = ButtonWithText(main, suspendResume);
      return first && second && (::IsWindowEnabled(second) != FALSE) == suspendEnabled;
    }, 5000ms);
  };
  // Clicks the button with the text until the center is in the state that the click asks for. A
  // click is made again only after a long wait: one made while the center has changed but the
  // page not yet would undo the first.
  const auto click = [&](const char* text, const std::function<bool()>& done) {
    const HWND button = ButtonWithText(main, text);
    if (!button || !BringForward(main)) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (ButtonWithText(main, text) != button) return done();
      Click(CentreOf(button));
      if (PumpUntil(done, 10000ms)) return true;
    }
    return false;
  };
  ASSERT_TRUE(shows("Close Zelquar", "Suspend Zelquar", true)) << WindowTree(Config().Pid());

  // The labels beside the buttons are drawn by the page itself: its picture shows them.
  const auto pictured = [&](const char* golden) {
    MouseAt({0, 0});
    const HWND page = ::GetParent(ButtonWithText(main, "Back up..."));
    return formstest::CompareWithGolden(GoldenPath(golden), golden, SettledPicture(main, page), 24, 0.002);
  };
  ASSERT_TRUE(click("Suspend Zelquar", [] { return !IsCenterRunning(); })) << Log();
  EXPECT_TRUE(IsCenterInstancePresent());
  EXPECT_TRUE(shows("Close Zelquar", "Resume Zelquar", true)) << WindowTree(Config().Pid());
  EXPECT_EQ(pictured("page_tools_suspended"), "");

  ASSERT_TRUE(click("Resume Zelquar", [] { return IsCenterRunning(); })) << Log();
  EXPECT_TRUE(shows("Close Zelquar", "Suspend Zelquar", true)) << WindowTree(Config().Pid());

  ASSERT_TRUE(click("Close Zelquar", [] { return !IsCenterInstancePresent(); })) << Log();
  ASSERT_TRUE(FCenter->Ended(30000ms));
  // Without a center there is nothing to suspend or resume.
  EXPECT_TRUE(shows("Start Zelquar", "Resume Zelquar", false)) << WindowTree(Config().Pid());
  EXPECT_EQ(pictured("page_tools_stopped"), "");

  ASSERT_TRUE(click("Start Zelquar", [] { return IsCenterInstancePresent(); })) << Log();
  EXPECT_TRUE(PumpUntil([] { return IsCenterRunning(); }, 60000ms)) << Log();
  EXPECT_TRUE(shows("Close Zelquar", "Suspend Zelquar", true)) << WindowTree(Config().Pid());

  // The program keeps its log apart from the center's.
  EXPECT_NE(ConfigLog().find(";TCBApp;App;Started"), std::string::npos) << ConfigLog();
  EXPECT_EQ(Log().find(";TCBApp;"), std::string::npos) << Log();
}

// ---- the rule list's windows -------------------------------------------------------------------

// "Alpha notes" with a skin of its own for its title-bar buttons; "Beta paint" with the default.
constexpr char kRulesWithSkin[] = R"(<?xml version="1.0" encoding="utf-8"?>
<BL>
  <window_rules type="WINDOWRULES">
    <content>
      <window_rule name="Alpha notes" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
        <triggers><content>
          <trigger name="CaptionButtons" type="CAPTIONBUTTONTRIGGER">
            <params><param name="skin">Office2007_Silver</param></params>
          </trigger>
        </content></triggers>
      </window_rule>
      <window_rule name="Beta paint" type="WINDOWRULE">
        <params><param name="Enabled">-1</param><param name="native_element">-1</param></params>
      </window_rule>
    </content>
  </window_rules>
</BL>
)";

// The part of the rules file that stores the rule.
std::string StoredRule(const std::string& rules, const std::string& name) {
  const size_t start = rules.find("<window_rule name=\"" + name + "\"");
  if (start == std::string::npos) return {};
  const size_t end = rules.find("</window_rule>", start);
  return rules.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The shown top-level window of the process with the title.
HWND ShownWindowTitled(DWORD pid, const std::string& title) {
  HWND found = nullptr;
  PumpUntil([&] {
    for (HWND w : VisibleTopLevelWindowsOf(pid))
      if (WindowText(w) == title) found = w;
    return found != nullptr;
  }, 15000ms);
  return found;
}

// "Copy settings..." on the rule list's toolbar opens the copy dialog over the chosen rule; the
// rule chosen on its left gives its settings to the one on its right, and OK saves them: the file
// holds the copied skin for "Beta paint" and the center publishes the rules again.
TEST_F(ConfigSaveRoad, CopyingARulesSettingsFromTheRuleListSavesThemIntoTheOtherRule) {
  FConfig.Write("WindowRules.ini", kRulesWithSkin);
  ASSERT_TRUE(StartCenter()) << Log();
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(StartConfig(main, listWindow)) << WindowTree(Config().Pid());
  ASSERT_EQ(StoredRule(Rules(), "Beta paint").find("Office2007_Silver"), std::string::npos);
  const uint32_t published = zqtest::PublishedGeneration();
  TRemoteList list(listWindow, Config().Handle());
  ASSERT_TRUE(ChooseRow(list, list.Row("Beta paint")));
  ASSERT_TRUE(ClickToolButton(main, Config().Handle(), "Copy settings...")) << WindowTree(Config().Pid());
  const HWND dialog = ShownWindowTitled(Config().Pid(), "Copy rule settings");
  ASSERT_TRUE(dialog) << WindowTree(Config().Pid());
  ASSERT_TRUE(BringForward(dialog));

  // The source on the left, the target on the right, where the rule chosen in the main window is
  // chosen already.
  std::vector<HWND> lists = Descendants(dialog, "SysListView32");
  ASSERT_EQ(lists.size(), 2u) << WindowTree(Config().Pid());
  if (ScreenRectOf(lists[0]).left > ScreenRectOf(lists[1]).left) std::swap(lists[0], lists[1]);
  TRemoteList source(lists[0], Config().Handle()), target(lists[1], Config().Handle());
  ASSERT_TRUE(PumpUntil([&] { return target.Count() == 2 && source.Count() == 2; }, 10000ms));
  EXPECT_TRUE(PumpUntil([&] { return target.Selected(target.Row("Beta paint")); }, 10000ms));
  ASSERT_TRUE(ChooseRow(source, source.Row("Alpha notes")));
  const HWND ok = ButtonWithText(dialog, "OK");
  ASSERT_TRUE(ok && ButtonWithText(dialog, "Cancel")) << WindowTree(Config().Pid());
  ASSERT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(ok) != FALSE; }, 10000ms));
  MouseAt({0, 0});
  EXPECT_EQ(formstest::CompareWithGolden(GoldenPath("copy_rule_window"), "copy_rule_window",
                                         SettledPicture(dialog, dialog), 24, 0.002),
            "");

  ASSERT_TRUE(ClickUntil([&] { return CentreOf(ok); }, [&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }));
  EXPECT_TRUE(PumpUntil([&] { return StoredRule(Rules(), "Beta paint").find("Office2007_Silver") != std::string::npos; },
                        20000ms))
      << Rules();
  EXPECT_NE(StoredRule(Rules(), "Alpha notes").find("Office2007_Silver"), std::string::npos) << Rules();
  EXPECT_TRUE(PumpUntil([&] { return zqtest::PublishedGeneration() != published; }, 30000ms)) << Log();
}

// "Details..." on the rule list's toolbar opens the chosen rule's name, switch and notes; notes typed
// there and confirmed with OK are in the file.
TEST_F(ConfigSaveRoad, TheRuleDetailsOpenFromTheRuleListAndOkSavesTheNotes) {
  ASSERT_TRUE(StartCenter()) << Log();
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_TRUE(StartConfig(main, listWindow)) << WindowTree(Config().Pid());
  TRemoteList list(listWindow, Config().Handle());
  ASSERT_TRUE(ChooseRow(list, list.Row("Alpha notes")));
  ASSERT_TRUE(ClickToolButton(main, Config().Handle(), "Details...")) << WindowTree(Config().Pid());
  const HWND details = ShownWindowTitled(Config().Pid(), "Alpha notes");
  ASSERT_TRUE(details) << WindowTree(Config().Pid());
  ASSERT_TRUE(BringForward(details));
  std::vector<HWND> fields;
  for (HWND e : Descendants(details, "Edit"))
    if (::IsWindowVisible(e)) fields.push_back(e);
  ASSERT_EQ(fields.size(), 2u) << WindowTree(Config().Pid());
  if (ScreenRectOf(fields[0]).top > ScreenRectOf(fields[1]).top) std::swap(fields[0], fields[1]);
  EXPECT_EQ(WindowText(fields[0]), "Alpha notes");
  Click(CentreOf(fields[1]));
  ASSERT_TRUE(PasteOver(fields[1], "Kept for the notes"));
  const HWND ok = ButtonWithText(details, "OK");
  ASSERT_TRUE(ok);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(ok); }, [&] { return !::IsWindow(details) || !::IsWindowVisible(details); }));
  EXPECT_TRUE(PumpUntil([&] { return StoredRule(Rules(), "Alpha notes").find("Kept for the notes") != std::string::npos; },
                        20000ms))
      << Rules();
}

// ---- the first start ----------------------------------------------------------------------------

// The configuration program the center started (the process of the wizard's window).
HWND FindWizard(DWORD& pid) {
  HWND found = nullptr;
  PumpUntil([&] {
    for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT))
      if (::IsWindowVisible(w) && WindowText(w) == "Zelquar Quick Setup") {
        found = w;
        ::GetWindowThreadProcessId(w, &pid);
        return true;
      }
    return false;
  }, 90000ms);
  return found;
}

// The center's first start opens the quick setup on its welcome step; each step shows its labelled
// controls (against its picture), Next and Back walk them, and Finish saves the hot keys switched
// off on their step into options.ini and closes the program.
TEST_F(ConfigSaveRoad, TheFirstStartShowsTheQuickSetupAndFinishSavesItsChoices) {
  zqtest::WriteNumber(HKEY_CURRENT_USER, kCommandCenterKey, "QuickSetupWizardShown", 0);
  ASSERT_TRUE(StartCenter()) << Log();
  DWORD pid = 0;
  const HWND wizard = FindWizard(pid);
  ASSERT_TRUE(wizard) << Log();
  ASSERT_TRUE(BringForward(wizard));
  // Each step by a control only it shows (the headings and texts are drawn by the step itself, and
  // its picture shows them); the welcome step is the one whose Back is disabled.
  const auto welcome = [&] {
    const HWND back = ButtonWithText(wizard, "< Back");
    return back && !::IsWindowEnabled(back);
  };
  const struct {
    const char* Control;
    const char* Picture;
  } steps[] = {{nullptr, "wizard_welcome"},
               {"Show the rule settings button", "wizard_title_bars"},
               {"Use hot keys", "wizard_hot_keys"},
               {"Start Zelquar with Windows", "wizard_start"}};
  const auto showing = [&](size_t i) { return steps[i].Control ? ShownWithText(wizard, steps[i].Control) != nullptr : welcome(); };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].Picture);
    EXPECT_TRUE(PumpUntil([&] { return showing(i); }, 10000ms)) << WindowTree(pid);
    MouseAt({0, 0});
    EXPECT_EQ(formstest::CompareWithGolden(GoldenPath(steps[i].Picture), steps[i].Picture,
                                           SettledPicture(wizard, wizard), 24, 0.002),
              "");
    if (i + 1 < std::size(steps)) {
      const HWND next = ButtonWithText(wizard, "Next >");
      ASSERT_TRUE(next) << WindowTree(pid);
      ASSERT_TRUE(ClickUntil([&] { return CentreOf(next); }, [&] { return showing(i + 1); })) << WindowTree(pid);
    }
  }
  // Back and forth once more.
  HWND back = ButtonWithText(wizard, "< Back");
  ASSERT_TRUE(back);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(back); }, [&] { return showing(2); }));
  HWND next = ButtonWithText(wizard, "Next >");
  ASSERT_TRUE(next);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(next); }, [&] { return showing(3); }));

  // Hot keys switched off on their step (a choice away from the default, which the file stores).
  back = ButtonWithText(wizard, "< Back");
  ASSERT_TRUE(back);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(back); }, [&] { return showing(2); }));
  const HWND hotKeys = ShownWithText(wizard, "Use hot keys");
  ASSERT_TRUE(hotKeys);
  ASSERT_EQ(::SendMessageW(hotKeys, BM_GETCHECK, 0, 0), BST_CHECKED) << "hot keys start switched on";
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(hotKeys); },
                         [&] { return ::SendMessageW(hotKeys, BM_GETCHECK, 0, 0) != BST_CHECKED; }));
  const HWND finish = ButtonWithText(wizard, "Finish");
  ASSERT_TRUE(finish);
  const RECT placed = ScreenRectOf(wizard);
  ASSERT_TRUE(ClickUntil([&] { return CentreOf(finish); }, [&] { return !::IsWindow(wizard) || !::IsWindowVisible(wizard); }));
  const std::string options = FConfig.Read("options.ini");
  const size_t hotKeysAt = options.find("HotKeys");
  ASSERT_NE(hotKeysAt, std::string::npos) << options;
  EXPECT_EQ(StoredBool(options.substr(hotKeysAt), "Enabled"), std::optional<bool>(false)) << options;

  // The wizard keeps the place it closed at (never moved, it was centred): a real position.
  TUniqueHandle program(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (program) ::WaitForSingleObject(program.get(), 30000);
  std::string stored;
  PumpUntil([&] {
    const std::string preferences = FConfig.Read("UIPreferences.ini");
    const size_t at = preferences.find("quick_setup_wizard_window");
    stored = at == std::string::npos ? std::string() : preferences.substr(at, 600);
    return stored.find("<Top>") != std::string::npos;
  }, 10000ms);
  const auto value = [&](const std::string& name) {
    const size_t at = stored.find("<" + name + ">");
    return at == std::string::npos ? std::string("none") : stored.substr(at + name.size() + 2, stored.find('<', at + 1) - at - name.size() - 2);
  };
  EXPECT_EQ(value("Left"), std::to_string(placed.left)) << stored;
  EXPECT_EQ(value("Top"), std::to_string(placed.top)) << stored;
}

}  // namespace
