// The configuration program by keyboard alone, with real keys through the X server: the rule editor
// opens with the focus on a control and Tab and Shift+Tab go round every control of its page (the
// criteria included) without turning its tab; in the main window Tab and Shift+Tab never change the
// page, F6 and Enter go between the navigation and the page; Alt and a letter act on the label or
// button that has it.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/config/ConfigRoadKit.h"
#include "tests/testlib/XInput.h"

namespace {

using namespace configroad;
using namespace std::chrono_literals;

class ConfigKeyboardRoadTest : public TConfigRoadFixture {
 protected:
  void SetUp() override {
    if (!zqtest::x::Available()) GTEST_SKIP() << "no X display with xdotool";
  }
};

bool Holds(HWND outer, HWND inner) { return outer && inner && (outer == inner || ::IsChild(outer, inner)); }

// The key pressed for real, and the focus of the window's thread once it has moved from where it was
// (the same window when it did not move within the time).
HWND PressMovingFocus(HWND top, const std::wstring& key) {
  const HWND before = FocusOf(top);
  if (!zqtest::x::Key(key)) return nullptr;
  HWND now = before;
  PumpUntil([&] { return (now = FocusOf(top)) != before && now != nullptr; }, 3000ms);
  return now;
}

// The letter after the "&" of a caption that marks one, as xdotool names the key (lower case).
std::wstring AcceleratorKeyOf(const std::wstring& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] == L'&') {
      ++i;
      continue;
    }
    return std::wstring(1, static_cast<wchar_t>(std::towlower(caption[i + 1])));
  }
  return std::wstring();
}

// The window's own text, its accelerator's mark included.
std::wstring RawText(HWND wnd) {
  wchar_t text[512] = {};
  ::GetWindowTextW(wnd, text, 512);
  return text;
}

HWND ShownButtonWithWords(HWND top, const std::wstring& words) {
  for (HWND b : Descendants(top, "Button"))
    if (::IsWindowVisible(b)) {
      std::wstring plain;
      for (wchar_t c : RawText(b))
        if (c != L'&') plain += c;
      if (plain == words) return b;
    }
  return nullptr;
}

HWND ShownTabStrip(HWND top) {
  for (HWND t : Descendants(top, "SysTabControl32"))
    if (::IsWindowVisible(t)) return t;
  return nullptr;
}

// The rule editor opened by a real double click on the rule's row.
void OpenEditor(TProgram& config, HWND main, HWND listWindow, HWND& editor, HWND& caption) {
  TRemoteList list(listWindow, config.Handle());
  ASSERT_EQ(list.Count(), 1);
  ASSERT_TRUE(ChooseRow(list, 0));
  WaitDoubleClickTime();
  ASSERT_TRUE(zqtest::x::Click(list.LabelPoint(0), 1, 2));
  ASSERT_TRUE(WaitForSettingsWindow(config.Pid(), main, editor, caption)) << WindowTree(config.Pid());
  ASSERT_TRUE(InFrontOnceSettled(editor));
}

// Opened, the editor has the focus on its first control (the name); Tab goes round every control of
// the page, the picker, "List...", the three criteria with their boxes and the caption's match mode
// among them, and comes back to where it started; Shift+Tab goes the same round backwards. The
// tab strip keeps its page all the way.
TEST_F(ConfigKeyboardRoadTest, TabGoesRoundEveryControlOfTheRuleEditor) {
  Prepare(PlainRulesFile({{"Alpha notes"}}));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  HWND editor = nullptr, caption = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenEditor(*config, main, listWindow, editor, caption));

  HWND first = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    first = FocusOf(editor);
    return first && first != editor && ::IsChild(editor, first);
  }, 10000ms)) << "the focus stays on the window itself\n" << WindowTree(config->Pid());
  EXPECT_EQ(ClassOf(first), "Edit") << "the name's box comes first";
  const HWND tabs = ShownTabStrip(editor);
  ASSERT_TRUE(tabs);
  const LRESULT page = ::SendMessageW(tabs, TCM_GETCURSEL, 0, 0);
  Shot("keyboard-editor-opened");

  std::vector<HWND> round{first};
  for (int i = 0; i < 60; ++i) {
    const HWND now = PressMovingFocus(editor, L"Tab");
    ASSERT_NE(now, round.back()) << "Tab did not move from " << ClassOf(round.back()) << "\n" << WindowTree(config->Pid());
    ASSERT_TRUE(Holds(editor, now)) << "Tab left the window";
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0), page) << "Tab turned the page";
    if (now == first) break;
    ASSERT_EQ(std::count(round.begin(), round.end(), now), 0) << "a control came twice in one round: " << ClassOf(now);
    round.push_back(now);
  }
  ASSERT_EQ(FocusOf(editor), first) << "Tab did not come round in 60 steps";
  const auto reached = [&](HWND w) {
    return std::any_of(round.begin(), round.end(), [&](HWND r) { return Holds(r, w) || Holds(w, r); });
  };
  const std::vector<HWND> fields = CriterionFieldsOf(editor);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_TRUE(reached(fields[0])) << "the class box";
  EXPECT_TRUE(reached(fields[1])) << "the file box";
  EXPECT_TRUE(reached(fields[2])) << "the caption box";
  const HWND listButton = ShownButtonWithWords(editor, L"List...");
  ASSERT_TRUE(listButton) << WindowTree(config->Pid());
  EXPECT_TRUE(reached(listButton)) << "the \"List...\" button";
  const HWND picker = ::GetWindow(listButton, GW_HWNDPREV);
  EXPECT_TRUE(std::any_of(round.begin(), round.end(), [&](HWND r) { return ClassOf(r).find("FindWindow") != std::string::npos; }))
      << "the window picker" << (picker ? " " + ClassOf(picker) : std::string());
  EXPECT_TRUE(std::any_of(round.begin(), round.end(),
                          [&](HWND r) { return ClassOf(r) == "ComboBox" || ClassOf(::GetParent(r)) == "ComboBox"; }))
      << "the caption's match mode";
  EXPECT_TRUE(reached(tabs)) << "the tab strip";

  // Backwards: the same round in the other direction.
  std::vector<HWND> back;
  for (size_t i = 0; i < round.size(); ++i) back.push_back(PressMovingFocus(editor, L"shift+Tab"));
  std::vector<HWND> expectedBack(round.rbegin(), round.rend() - 1);
  expectedBack.push_back(first);
  EXPECT_EQ(back, expectedBack) << "Shift+Tab goes the round backwards";
  EXPECT_EQ(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0), page);

  // Ctrl+Tab and Ctrl+Shift+Tab turn the tabs, and the page follows its tab.
  const int count = static_cast<int>(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  ASSERT_GT(count, 1);
  ASSERT_TRUE(zqtest::x::Key(L"ctrl+Tab"));
  EXPECT_TRUE(PumpUntil([&] { return ::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == (page + 1) % count; }, 5000ms));
  EXPECT_TRUE(PumpUntil([&] { return CriterionFieldsOf(editor).empty(); }, 5000ms)) << "the next page shows";
  ASSERT_TRUE(zqtest::x::Key(L"ctrl+shift+Tab"));
  EXPECT_TRUE(PumpUntil([&] { return ::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == page; }, 5000ms));
  EXPECT_TRUE(PumpUntil([&] { return CriterionFieldsOf(editor).size() == 3; }, 5000ms)) << "the first page again";
}

// What the navigation has chosen, in every tree, and the page heading: the page the window shows.
std::string PageOf(HWND main, HANDLE process) {
  std::string page;
  for (HWND t : Descendants(main, "SysTreeView32")) page += TRemoteTree(t, process).SelectedText() + "|";
  return page;
}

// From the chosen item of each kind of page, Tab and then Shift+Tab go a whole round through the
// window and never change what the navigation has chosen; the round reaches the page.
TEST_F(ConfigKeyboardRoadTest, TabAndShiftTabInTheMainWindowNeverChangeThePage) {
  Prepare(PlainRulesFile({{"Alpha notes"}, {"Beta paint"}}));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  for (const char* node : {"Window rules", "Updates", "Program", "Move to monitor"}) {
    SCOPED_TRACE(node);
    ASSERT_TRUE(ChooseNode(main, config->Handle(), node, true)) << WindowTree(config->Pid());
    const HWND tree = FocusOf(main);
    ASSERT_EQ(ClassOf(tree), "SysTreeView32");
    const std::string page = PageOf(main, config->Handle());
    for (const wchar_t* key : {L"Tab", L"shift+Tab"}) {
      std::set<HWND> seen;
      bool inPage = false;
      for (int i = 0; i < 40; ++i) {
        const HWND now = PressMovingFocus(main, key);
        ASSERT_TRUE(Holds(main, now)) << "the focus left the window";
        ASSERT_EQ(PageOf(main, config->Handle()), page) << "the page changed on " << ClassOf(now);
        seen.insert(now);
        if (!::IsChild(::GetParent(tree), now) && ClassOf(now) != "SysTreeView32") inPage = true;
        if (now == tree) break;
      }
      EXPECT_EQ(FocusOf(main), tree) << "the round came back to the navigation";
      EXPECT_TRUE(inPage) << "the round reached controls of the page";
      EXPECT_GT(seen.size(), 2u);
    }
  }
}

// F6 goes from the navigation to the page and back to the chosen item; Enter on the chosen item goes
// to its page, as Ctrl+Tab does where no tab strip stands; none of them changes the page.
TEST_F(ConfigKeyboardRoadTest, F6AndEnterGoBetweenTheNavigationAndThePage) {
  Prepare(PlainRulesFile({{"Alpha notes"}}));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Window rules", true)) << WindowTree(config->Pid());
  const HWND tree = FocusOf(main);
  const std::string page = PageOf(main, config->Handle());
  struct TStep {
    const wchar_t* Key;
    bool ToPage;
  };
  for (const TStep& step : {TStep{L"F6", true}, TStep{L"F6", false}, TStep{L"Return", true}, TStep{L"shift+F6", false},
                            TStep{L"ctrl+Tab", true}, TStep{L"ctrl+shift+Tab", false}}) {
    const HWND now = PressMovingFocus(main, step.Key);
    if (step.ToPage) {
      EXPECT_NE(now, tree) << "the key stayed in the navigation";
      EXPECT_TRUE(Holds(main, now) && ClassOf(now) != "SysTreeView32") << ClassOf(now);
    } else {
      EXPECT_EQ(now, tree) << "back on the chosen item";
    }
    EXPECT_EQ(PageOf(main, config->Handle()), page);
  }
  // F6 comes back to the control the page had last, not to the page's first one.
  const HWND first = PressMovingFocus(main, L"F6");
  ASSERT_NE(first, tree);
  const HWND second = PressMovingFocus(main, L"Tab");
  ASSERT_NE(second, first);
  ASSERT_NE(second, tree) << "the page has more than one control";
  EXPECT_EQ(PressMovingFocus(main, L"F6"), tree);
  EXPECT_EQ(PressMovingFocus(main, L"F6"), second) << "the control the page had last";
  Shot("keyboard-main-f6");
  EXPECT_TRUE(CloseProgram(*config, main));
}

// Alt and a letter: on a label it focuses the control the label names ("Find a setting:" and its
// box in the main window), on a check box it turns and focuses it (the rule editor's "Window
// class"). Each caption shows its letter marked, and no two controls shown together share one.
TEST_F(ConfigKeyboardRoadTest, AltAndALetterActsOnTheLabelOrButton) {
  Prepare(PlainRulesFile({{"Alpha notes"}}));
  std::unique_ptr<TProgram> config;
  HWND main = nullptr, listWindow = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartForward(config, main, listWindow));
  ASSERT_TRUE(ChooseNode(main, config->Handle(), "Window rules", true)) << WindowTree(config->Pid());
  const HWND search = FilterBoxAbove(main, listWindow);
  // The first label of the window takes the first letter of its words.
  const HWND box = PressMovingFocus(main, L"alt+f");
  EXPECT_TRUE(box && (box == search || ClassOf(box) == "Edit")) << ClassOf(box) << "\n" << WindowTree(config->Pid());
  Shot("keyboard-main-alt");

  HWND editor = nullptr, caption = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenEditor(*config, main, listWindow, editor, caption));
  std::set<std::wstring> letters;
  for (HWND b : Descendants(editor, "Button")) {
    if (!::IsWindowVisible(b)) continue;
    const std::wstring key = AcceleratorKeyOf(RawText(b));
    if (key.empty()) continue;
    EXPECT_TRUE(letters.insert(key).second) << "two buttons share " << WindowText(b);
  }
  const HWND classBox = ShownButtonWithWords(editor, L"Window class");
  ASSERT_TRUE(classBox) << WindowTree(config->Pid());
  const std::wstring key = AcceleratorKeyOf(RawText(classBox));
  ASSERT_FALSE(key.empty()) << "\"Window class\" has no letter";
  const bool checked = Checked(classBox);
  ASSERT_TRUE(zqtest::x::Key(L"alt+" + key));
  EXPECT_TRUE(PumpUntil([&] { return Checked(classBox) != checked && FocusOf(editor) == classBox; }, 5000ms))
      << "Alt+" << std::string(key.begin(), key.end()) << " did not turn the box";
  Settle(editor);
  Shot("keyboard-editor-accelerators");
  ASSERT_TRUE(zqtest::x::Key(L"Escape"));
}

}  // namespace
