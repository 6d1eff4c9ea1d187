// A rule renamed in the rule list's rename box with keys typed through the X server, as a user's
// keyboard types them: the keys that edit text (Home, End, Delete, Backspace, Ctrl+A, Ctrl+X,
// Ctrl+V, Ctrl+Z) edit the name and nothing else (no question to delete the rule, no rule marked,
// no edit of the window undone), and a name beyond the ANSI code page keeps every character in the
// box, in the list and in the saved file. A rename box still open when the window closes (its X,
// Alt+F4) is taken as Enter and asked about with the window's other edits.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/AnsiCodePage.h"
#include "support/XMLStorage.h"
#include "tests/config/ConfigRoadKit.h"
#include "tests/testlib/WinTest.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;
using zqtest::PumpUntil;

// The name beyond the code page, in the file as UTF-8.
const std::wstring kWide = L"\u041F\u0440\u0430\u0432\u0438\u043B\u043E \u898F\u5247";

std::string RulesFile() {
  const std::string wide = UTF8Encode(kWide);
  return PlainRulesFile({{"Alpha notes"}, {"Beta paint"}, {wide.c_str()}});
}

class ConfigRenameRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override {
    if (!zqtest::x::Available()) GTEST_SKIP() << "no X display with xdotool";
    Prepare(RulesFile());
  }
  std::string Saved() const { return FConfig.Read("WindowRules.ini"); }
  // The saved rule names in their order, read as the program reads the file.
  std::vector<std::wstring> SavedNames() const {
    std::vector<std::wstring> names;
    auto storage = std::make_shared<TXMLStorage>();
    if (!storage->LoadFromFile(FConfig.File("WindowRules.ini"))) return names;
    auto rules = storage->GetChildCount("window_rules") > 0 ? storage->GetChild("window_rules", 0) : nullptr;
    auto content = rules && rules->GetChildCount("content") > 0 ? rules->GetChild("content", 0) : nullptr;
    for (int i = 0; content && i < content->GetChildCount("window_rule"); ++i)
      if (auto rule = content->GetChild("window_rule", i)) names.push_back(AnsiTextToWide(GetParamText(*rule, "name", "")));
    return names;
  }
  // Ctrl+S through the X server, again until the file changes (a press the window took before it
  // was ready to save is lost).
  bool SaveWithCtrlS() {
    const std::string before = Saved();
    return PumpUntil([&] {
      zqtest::x::Key(L"ctrl+s");
      return PumpUntil([&] { return Saved() != before; }, 5000ms);
    }, 30000ms);
  }
  // The row chosen alone by clicks through the X server (a click on the label of a chosen row
  // would start a rename by itself).
  static bool ChooseAlone(const TRemoteList& list, int row) {
    return ChooseRow(list, row, [](POINT at) { zqtest::x::Click(at); });
  }
  // The program started on the rules and brought forward, once its list shows the three rules.
  void StartOnTheRules(std::unique_ptr<TProgram>& config, HWND& main, HWND& listWindow) {
    StartForward(config, main, listWindow);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(PumpUntil([&] { return ::SendMessageW(listWindow, LVM_GETITEMCOUNT, 0, 0) == 3; }, 10000ms));
  }
  // F2 on the chosen row, once its rename box shows.
  static HWND StartRename(const TRemoteList& list) {
    HWND box = nullptr;
    PumpUntil([&] {
      if ((box = LabelEditorOf(list.Window())) != nullptr) return true;
      zqtest::x::Key(L"F2");
      return PumpUntil([&] { return (box = LabelEditorOf(list.Window())) != nullptr; }, 2000ms);
    }, 15000ms);
    return box;
  }
  static std::pair<int, int> Selection(HWND box) {
    DWORD start = 0, end = 0;
    ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
  }
  static int SelectedRows(const TRemoteList& list) {
    int n = 0;
    for (int i = 0; i < list.Count(); ++i) n += list.Selected(i) ? 1 : 0;
    return n;
  }
};

// Each key typed into the rename box of "Beta paint", and what the box holds after it. None of
// them asks a question, marks rows or leaves the box; Enter takes the name, and the save holds it
// beside every other rule.
TEST_F(ConfigRenameRoadTest, KeysTypedIntoTheRenameBoxEditTheNameAndNothingElse) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  StartOnTheRules(config, main, listWindow);
  ASSERT_FALSE(HasFatalFailure());
  TRemoteList list(listWindow, config->Handle());
  const int beta = list.Row("Beta paint");
  ASSERT_GE(beta, 0);
  ASSERT_TRUE(ChooseAlone(list, beta)) << WindowTree(config->Pid());
  const HWND box = StartRename(list);
  ASSERT_TRUE(box) << "F2 opens the rename box\n" << WindowTree(config->Pid());
  ASSERT_EQ(WideText(box), L"Beta paint");

  struct TStep {
    const wchar_t* Keys;
    const wchar_t* Text;  // the box's text after the keys
    bool All;             // and all of it selected
  };
  const TStep steps[] = {
      {L"Home", L"Beta paint", false},
      {L"Delete", L"eta paint", false},
      {L"End", L"eta paint", false},
      {L"BackSpace", L"eta pain", false},
      {L"ctrl+a", L"eta pain", true},
      {L"ctrl+x", L"", false},
      {L"ctrl+v", L"eta pain", false},
      {L"ctrl+a", L"eta pain", true},
      {L"Delete", L"", false},
      {L"ctrl+z", L"eta pain", false},
  };
  for (const TStep& step : steps) {
    ASSERT_TRUE(zqtest::x::Key(step.Keys)) << "xdotool";
    const auto done = [&] {
      if (WideText(box) != step.Text) return false;
      const auto [start, end] = Selection(box);
      const int length = static_cast<int>(wcslen(step.Text));
      return !step.All || (start == 0 && end == length);
    };
    EXPECT_TRUE(PumpUntil(done, 5000ms)) << "after " << ::testing::PrintToString(std::wstring(step.Keys)) << ": \""
                                         << UTF8Encode(WideText(box)) << "\", selected " << Selection(box).first << ".."
                                         << Selection(box).second;
    EXPECT_TRUE(ShownOfClass(config->Pid(), "#32770").empty()) << "no question: " << WindowTree(config->Pid());
    ASSERT_EQ(LabelEditorOf(listWindow), box) << "the rename box stays open after "
                                              << ::testing::PrintToString(std::wstring(step.Keys));
    EXPECT_EQ(SelectedRows(list), 1) << "the keys mark no rows";
    EXPECT_EQ(list.Count(), 3);
  }
  // A name typed over the selected text; Enter takes it.
  ASSERT_TRUE(zqtest::x::Key(L"ctrl+a"));
  ASSERT_TRUE(zqtest::x::Type(L"Beta tools"));
  ASSERT_TRUE(PumpUntil([&] { return WideText(box) == L"Beta tools"; }, 10000ms)) << UTF8Encode(WideText(box));
  ASSERT_TRUE(zqtest::x::Key(L"Return"));
  ASSERT_TRUE(PumpUntil([&] { return !LabelEditorOf(listWindow) && list.Row("Beta tools") >= 0; }, 10000ms))
      << ::testing::PrintToString(list.Texts());
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(ShownOfClass(config->Pid(), "#32770").empty()) << WindowTree(config->Pid());
  ASSERT_TRUE(SaveWithCtrlS());
  EXPECT_TRUE(PumpUntil([&] { return SavedNames() == std::vector<std::wstring>{L"Alpha notes", L"Beta tools", kWide}; },
                        10000ms))
      << Saved();

  // A plain field, the filter box over the list, with a rule of the list chosen: Ctrl+A selects
  // its text (Wine's edit does not by itself) and Delete deletes it, not the rule.
  const HWND filter = FilterBoxAbove(main, listWindow);
  ASSERT_TRUE(filter) << WindowTree(config->Pid());
  ASSERT_TRUE(PumpUntil([&] {
    if (FocusOf(main) == filter) return true;
    WaitDoubleClickTime();
    zqtest::x::Click(CentreOf(filter));
    return PumpUntil([&] { return FocusOf(main) == filter; }, 1000ms);
  }, 15000ms));
  ASSERT_TRUE(zqtest::x::Type(L"ta"));
  ASSERT_TRUE(PumpUntil([&] { return WideText(filter) == L"ta" && list.Count() == 1; }, 10000ms))
      << UTF8Encode(WideText(filter)) << " " << ::testing::PrintToString(list.Texts());
  ASSERT_TRUE(zqtest::x::Key(L"ctrl+a"));
  EXPECT_TRUE(PumpUntil([&] { return Selection(filter) == std::pair<int, int>{0, 2}; }, 5000ms))
      << Selection(filter).first << ".." << Selection(filter).second;
  ASSERT_TRUE(zqtest::x::Key(L"Delete"));
  EXPECT_TRUE(PumpUntil([&] { return WideText(filter).empty() && list.Count() == 3; }, 10000ms))
      << UTF8Encode(WideText(filter)) << " " << ::testing::PrintToString(list.Texts());
  EXPECT_TRUE(ShownOfClass(config->Pid(), "#32770").empty()) << WindowTree(config->Pid());
}

// The rename box on a name beyond the code page shows it whole; Escape leaves the name as it was;
// a rename that adds "x" keeps every character in the list and in the saved file.
TEST_F(ConfigRenameRoadTest, ANameBeyondTheCodePageKeepsEveryCharacter) {
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  StartOnTheRules(config, main, listWindow);
  ASSERT_FALSE(HasFatalFailure());
  TRemoteList list(listWindow, config->Handle());
  int row = -1;
  for (int i = 0; i < list.Count(); ++i)
    if (list.WideText(i) == kWide) row = i;
  ASSERT_GE(row, 0) << "the list shows the name whole: " << ::testing::PrintToString(list.Texts());
  ASSERT_TRUE(ChooseAlone(list, row)) << WindowTree(config->Pid());

  HWND box = StartRename(list);
  ASSERT_TRUE(box) << WindowTree(config->Pid());
  EXPECT_EQ(WideText(box), kWide) << UTF8Encode(WideText(box));
  Shot("rename-box-beyond-code-page");
  ASSERT_TRUE(zqtest::x::Key(L"Escape"));
  ASSERT_TRUE(PumpUntil([&] { return !LabelEditorOf(listWindow); }, 10000ms));
  EXPECT_EQ(list.WideText(row), kWide) << UTF8Encode(list.WideText(row));

  box = StartRename(list);
  ASSERT_TRUE(box) << WindowTree(config->Pid());
  EXPECT_EQ(WideText(box), kWide) << UTF8Encode(WideText(box));
  ASSERT_TRUE(zqtest::x::Key(L"End"));
  ASSERT_TRUE(zqtest::x::Type(L"x"));
  ASSERT_TRUE(PumpUntil([&] { return WideText(box) == kWide + L"x"; }, 10000ms)) << UTF8Encode(WideText(box));
  ASSERT_TRUE(zqtest::x::Key(L"Return"));
  ASSERT_TRUE(PumpUntil([&] { return !LabelEditorOf(listWindow); }, 10000ms));
  int renamed = -1;
  EXPECT_TRUE(PumpUntil([&] {
    for (int i = 0; i < list.Count(); ++i)
      if (list.WideText(i) == kWide + L"x") renamed = i;
    return renamed >= 0;
  }, 10000ms)) << UTF8Encode(list.WideText(row));
  ASSERT_TRUE(SaveWithCtrlS());
  EXPECT_TRUE(PumpUntil([&] {
    return SavedNames() == std::vector<std::wstring>{L"Alpha notes", L"Beta paint", kWide + L"x"};
  }, 10000ms)) << Saved();
}

// The screen point of the window's close box, found by asking the window what lies along its
// caption.
std::optional<POINT> CloseBoxOf(HWND window) {
  const RECT r = ScreenRectOf(window);
  const int y = r.top + ::GetSystemMetrics(SM_CYSIZEFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2;
  for (int x = r.right - 2; x > r.left; --x) {
    DWORD_PTR hit = 0;
    ::SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 5000, &hit);
    if (hit == HTCLOSE) return POINT{x - 6, y};
  }
  return std::nullopt;
}

// A name typed into the rename box and the window closed while the box is open, by its close box
// or by Alt+F4: the program asks about the edit (the typed name is one of them), and the answer
// decides what the file holds.
TEST_F(ConfigRenameRoadTest, ARenameBoxOpenWhenTheWindowClosesIsAskedAboutWithTheEdits) {
  const struct {
    const char* Way;
    bool ByCloseBox;
    const wchar_t* Answer;  // the key that answers the question
    std::vector<std::wstring> Saved;
  } cases[] = {
      {"close box, Yes", true, L"y", {L"Alpha notes", L"Beta tools", kWide}},
      {"Alt+F4, No", false, L"n", {L"Alpha notes", L"Beta paint", kWide}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Way);
    Prepare(RulesFile());
    std::unique_ptr<TProgram> config;
    HWND main = nullptr, listWindow = nullptr;
    StartOnTheRules(config, main, listWindow);
    ASSERT_FALSE(HasFatalFailure());
    TRemoteList list(listWindow, config->Handle());
    const int beta = list.Row("Beta paint");
    ASSERT_GE(beta, 0);
    ASSERT_TRUE(ChooseAlone(list, beta)) << WindowTree(config->Pid());
    const HWND box = StartRename(list);
    ASSERT_TRUE(box) << WindowTree(config->Pid());
    ASSERT_TRUE(zqtest::x::Key(L"ctrl+a"));
    ASSERT_TRUE(zqtest::x::Type(L"Beta tools"));
    ASSERT_TRUE(PumpUntil([&] { return WideText(box) == L"Beta tools"; }, 10000ms)) << UTF8Encode(WideText(box));

    if (c.ByCloseBox) {
      const auto close = CloseBoxOf(main);
      ASSERT_TRUE(close);
      ASSERT_TRUE(zqtest::x::Click(*close));
    } else {
      ASSERT_TRUE(zqtest::x::Key(L"alt+F4"));
    }
    const HWND question = QueryBox(config->Pid());
    ASSERT_TRUE(question) << "the window closed without a word about the typed name\n" << WindowTree(config->Pid());
    EXPECT_EQ(list.Row("Beta tools"), beta) << "the typed name stands in the list while asked about: "
                                            << ::testing::PrintToString(list.Texts());
    Shot(std::string("rename-at-close-") + (c.ByCloseBox ? "closebox" : "altf4"));
    ASSERT_TRUE(BringForward(question));
    ASSERT_TRUE(zqtest::x::Key(c.Answer));
    EXPECT_TRUE(config->Ended(30000ms)) << WindowTree(config->Pid());
    EXPECT_EQ(SavedNames(), c.Saved) << Saved();
  }
}

}  // namespace
